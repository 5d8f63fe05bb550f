#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Streamed background music: one track at a time, decoded from the engine's
// resource streams and fed to one OpenAL source of the music player's own
// device through a few queued buffers. The end of a track is noticed by
// polling in the per-frame volume update, never from another thread.
using MusicEndCallback = void (*)(void* argument);

// ---- The player ----

// What MusicPlay did.
enum E_MusicPlayResult : int {
    MUSIC_NO_DEVICE = 0,       // music is off
    MUSIC_ALREADY_PLAYING = 1, // the same file (any letter case) is playing: nothing changed
    MUSIC_STOPPED = 2,         // no file, or it could not be opened or decoded: music stopped
    MUSIC_STARTED = 3,
};

// Stops any music, drops an old device and opens the default one. When no
// device opens, "Music init failed" is logged and music stays off. Called at
// the end of the sound start-up.
void MusicInit();
// Starts a file (a resource name, searched in every resource group). The end
// callback is called with its argument from the volume update once the track
// has ended by itself.
int MusicPlay(const char* file, MusicEndCallback callback, void* argument);
// Stops the current track and clears the end callback, its argument and the paused flag.
void MusicStop();
// Called every frame by the sound update with main x level x music volume:
// keeps the volume, refills the stream and, when the track has ended by
// itself (not paused), stops and calls the end callback.
void MusicSetVolume(float volume);
// Pauses a playing track or resumes a paused one.
void MusicTogglePause();
// Stops the music and drops the device (end of the program). Safe to call twice.
void MusicShutdown();

// True while the music device is open.
bool IsMusicOpen();
// The current end-of-track callback and its argument (null when none).
void GetMusicEndCallback(MusicEndCallback* callback, void** argument);
// True while the current track plays (not paused, not ended).
bool IsMusicPlaying();
bool IsMusicPaused();
// The file name of the last track started ("" before any).
const char* GetMusicFileName();
// The last volume handed in by the sound update.
float GetMusicVolume();
// The gain the music source plays at now (0 without a device).
float GetMusicSourceGain();

// ---- Play list and track queues ----

// One entry of "music.xml": the ID (also the prefix of the text keys of its
// author and title) and the resource name of its file.
struct S_MusicTrack {
    std::string id;
    std::string file;
};

// A queue of play-list entries that plays on by itself.
struct S_MusicQueue {
    uint32_t position = 0;         // the next entry to play
    std::vector<uint32_t> tracks;  // indices into the play list
    uint8_t smallSelector = 0;     // when set the selector shows in its small form
};

constexpr int kMusicMissionTypes = 10;

extern S_MusicQueue g_FreeRideMusicQueue;
extern S_MusicQueue g_GarageMusicQueue;
extern S_MusicQueue g_MenuMusicQueue;
extern S_MusicQueue g_MissionMusicQueues[kMusicMissionTypes];

// Reads the play list "music.xml" (group "table") at start-up; a missing
// table leaves the list empty.
void LoadMusicList();
// The same from another resource group (tests, fuzzing).
void LoadMusicListFrom(const char* group);
// The play-list entry of an index, null outside the list.
const S_MusicTrack* GetMusicTrack(int index);
int GetMusicTrackCount();
// Plays one play-list entry for a queue; an index outside the list stops the
// music, hides the selector and forgets the custom music list. Custom music,
// when the player has any, takes over from the play list.
void PlayMusicTrack(int index, S_MusicQueue* queue);
// Plays the queue's next entry and moves its position on (wrapping).
// Every queued track has this as its end callback, with its queue.
void PlayNextQueuedTrack(void* queue);
// Appends the play-list entries of the names (IDs, any case; unknown ones
// skipped) and starts the queue at a random entry.
void FillMusicQueue(S_MusicQueue* queue, const std::vector<std::string>& names);
// Scene start: fills the free-ride, garage and mission queues from the
// master game's record of the current scene.
void StartSceneMusic();
// Scene stop: stops the music and empties the scene's queues.
void StopSceneMusic();
// The menus: plays the menu queue (filled once from the master game's own
// list), never custom music.
void ResumeMusicQueue();
// Plays the custom track after the given one (a random one without it).
// The end callback of every custom track, so the folder plays on in order.
void PlayCustomTrack(void* currentFile);

// ---- The music selector (author and title of a new track) ----

// Mode 1 the large form, 2 the small form, 3 the custom-music form, 0 none.
void ShowMusicSelector(int mode, const char* prefix);
// Per-frame update: the selector slides out six seconds after it showed.
void UpdateMusicSelector(float seconds);
// Seconds left before the selector slides out (0 when hidden).
float GetMusicSelectorTimer();
