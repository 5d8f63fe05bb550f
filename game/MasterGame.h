#pragma once
#include <string>
#include <vector>

// Least form of the master game: the per-scene music lists and the game's
// own music list, as track IDs of "music.xml". The master-game table fills
// them once it is read; until then no scene has a record.
struct S_MasterScene {
    std::string name;
    std::vector<std::string> freeRideMusic;
    std::vector<std::string> garageMusic;
    std::vector<std::string> missionMusic[10];  // one list per mission type 0..9
};

struct S_MasterGame {
    std::vector<S_MasterScene> scenes;
    std::vector<std::string> music;  // the menus' own list

    // Case-insensitive search of the scenes; null when none matches.
    S_MasterScene* FindScene(const char* sceneName);
};

// The master game of the profiles manager.
S_MasterGame* GetMasterGame();
