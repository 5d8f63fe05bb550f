#include "core/audio/Music.h"

void MusicInit() {}
void MusicSetVolume(float volume) {}

bool IsMusicOpen()
{
    return false;
}

void GetMusicEndCallback(MusicEndCallback* callback, void** argument)
{
    if (callback)
        *callback = nullptr;
    if (argument)
        *argument = nullptr;
}

void MusicStop() {}
void MusicTogglePause() {}
void MusicShutdown() {}
void LoadMusicList() {}
void UpdateMusicSelector(float seconds) {}
