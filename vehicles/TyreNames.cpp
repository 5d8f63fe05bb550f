/*
 * Fills the global tyre-name list from the XML table, clearing it first so that a reload replaces
 * the names instead of appending to them.
 */
#include "vehicles/TyreNames.h"

#include "core/Resources.h"

#include <tinyxml.h>

#include <memory>

std::vector<std::string> g_TyreNames;

void LoadTyreNames()
{
    g_TyreNames.clear();
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("table", "tyre_names.xml", false));
    if (!document)
        return;
    TiXmlElement* root = document->RootElement();
    if (!root)
        return;
    for (TiXmlElement* row = root->FirstChildElement("tyre"); row; row = row->NextSiblingElement("tyre")) {
        const char* name = row->Attribute("name");
        // A row without a name still takes a slot as an empty string, so each name's index stays
        // its row's position in the file.
        g_TyreNames.emplace_back(name ? name : "");
    }
}
