/*
 * Loads named atlases of named rectangles from the table group's XML and finds them by name hash.
 * Load clears the list and reads each child of the root element as one atlas and each of that
 * atlas's children as one element; a missing document or root element leaves the list empty.
 */
#include "core/AtlasManager.h"

#include "core/Log.h"
#include "core/Resources.h"

#include <tinyxml.h>

#include <cstdlib>
#include <memory>

namespace {
float Number(const TiXmlElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    // A missing attribute reads as 0, and so does text that atof cannot parse.
    return v ? static_cast<float>(atof(v)) : 0.0f;
}
} // namespace

void AtlasManager::Load()
{
    LogMessage("AtlasManager::Load");
    m_atlases.clear();
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("table", "atlas.xml", false));
    if (!document)
        return;
    TiXmlElement* root = document->FirstChildElement();
    if (!root)
        return;
    for (TiXmlElement* a = root->FirstChildElement(); a; a = a->NextSiblingElement()) {
        S_Atlas atlas;
        const char* name = a->Attribute("name");
        atlas.name = S_HashedName(name);
        // An atlas without a name attribute is still stored, but it gets no elements.
        if (name) {
            for (TiXmlElement* e = a->FirstChildElement(); e; e = e->NextSiblingElement()) {
                S_AtlasElement element;
                element.x = Number(e, "x");
                element.y = Number(e, "y");
                element.width = Number(e, "w");
                element.height = Number(e, "h");
                element.name = S_HashedName(e->Attribute("name"));
                atlas.elements.push_back(std::move(element));
            }
        }
        m_atlases.push_back(std::move(atlas));
    }
}

const S_Atlas* AtlasManager::FindAtlas(const S_HashedName& name) const
{
    // Searching from the end lets the later of two atlases with the same hash win; FindElement
    // does the same for elements.
    for (auto it = m_atlases.rbegin(); it != m_atlases.rend(); ++it)
        if (it->name.hash == name.hash)
            return &*it;
    return nullptr;
}

const S_AtlasElement* AtlasManager::FindElement(const S_Atlas* atlas, const S_HashedName& name) const
{
    if (!atlas)
        return nullptr;
    for (auto it = atlas->elements.rbegin(); it != atlas->elements.rend(); ++it)
        if (it->name.hash == name.hash)
            return &*it;
    return nullptr;
}
