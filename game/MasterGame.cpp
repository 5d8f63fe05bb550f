#include "game/MasterGame.h"

#include "core/audio/Music.h"

#include <strings.h>

S_MasterScene* S_MasterGame::FindScene(const char* sceneName)
{
    if (!sceneName)
        return nullptr;
    for (S_MasterScene& scene : scenes)
        if (strcasecmp(scene.name.c_str(), sceneName) == 0)
            return &scene;
    return nullptr;
}

S_MasterGame* GetMasterGame()
{
    static S_MasterGame masterGame;
    // No master-game table is read yet: until one is, the menus' own list
    // is the whole play list, so the menus play music.
    if (masterGame.music.empty())
        for (int i = 0; i < GetMusicTrackCount(); ++i)
            masterGame.music.push_back(GetMusicTrack(i)->id);
    return &masterGame;
}
