#pragma once

// Streamed background music: one track at a time, with an end-of-track callback.
using MusicEndCallback = void (*)(void* argument);

// Opens the music device (end of the sound device opening). Logs
// "Music init failed" and leaves music off when no device opens.
void MusicInit();
// Per-frame volume hand-over from the sound update (main x level x music
// volume, 0..1); also where the end of a track is noticed.
void MusicSetVolume(float volume);

// True while the music device is open.
bool IsMusicOpen();
// The current end-of-track callback and its argument (null when none).
void GetMusicEndCallback(MusicEndCallback* callback, void** argument);
// Stops the current track and clears the end callback, its argument and the paused flag.
void MusicStop();
// Pauses a playing track or resumes a paused one.
void MusicTogglePause();
// Stops the music and drops the device (end of the program).
void MusicShutdown();

// Reads the play list "music.xml" at start-up.
void LoadMusicList();
// Per-frame update of the music selector display.
void UpdateMusicSelector(float seconds);
