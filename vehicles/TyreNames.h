#pragma once
#include <string>
#include <vector>

// The tyre names of "tyre_names.xml", in file order; the game world points to this list.
extern std::vector<std::string> g_TyreNames;

// Reads "tyre_names.xml" (root "table", rows "tyre" with "name") from group
// "table". A missing table leaves the list empty.
void LoadTyreNames();
