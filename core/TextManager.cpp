/*
 * Reads twelve XML text tables from resource group "table" into one map from hashed tag to
 * caption. Later files and later rows overwrite earlier ones with the same hash. Lookups go
 * through Find, which adds an empty caption for any unknown hash. A GetText pointer therefore
 * stays valid until its entry is replaced or Clear empties the map.
 */
#include "core/TextManager.h"

#include "core/Log.h"
#include "core/Resources.h"

#include <tinyxml.h>

#include <memory>

namespace {
const char* const kTextFiles[] = {
    "texts_cars.xml",
    "texts_garage.xml",
    "texts_ingame.xml",
    "texts_loader.xml",
    "texts_help.xml",
    "texts_menu.xml",
    "texts_mission_arctic_circle.xml",
    "texts_mission_mountain_breeze.xml",
    "texts_mission_shady_sands.xml",
    "texts_music.xml",
    "texts_pda.xml",
    "texts_questioner.xml",
};
} // namespace

void TextManager::Load()
{
    LogMessage("TextManager::Load");
    for (const char* file : kTextFiles)
        LoadFile(file);
}

void TextManager::LoadFile(const char* fileName)
{
    // The text files are plain files of a folder location, not package
    // entries: their names are kept as they are.
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("table", fileName, true));
    if (!document)
        return;
    TiXmlElement* root = document->FirstChildElement();
    if (!root)
        return;
    for (TiXmlElement* row = root->FirstChildElement("a"); row; row = row->NextSiblingElement("a")) {
        const char* value = row->Attribute("value");
        // A row without a value stores an empty caption rather than being skipped.
        Find(HashName(row->Attribute("tag"))) = value ? value : "";
    }
}

std::string& TextManager::Find(uint32_t hash)
{
    return m_texts[hash];
}

const char* TextManager::GetText(const char* id)
{
    return GetTextByName(S_HashedName(id));
}

const char* TextManager::GetTextByName(const S_HashedName& id)
{
    return Find(id.hash).c_str();
}
