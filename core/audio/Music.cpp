/*
 * Streams music tracks through an OpenAL device and context of its own, keeping four buffers
 * queued on one source and refilling them from a C_MusicDecoder as they finish. The stream is
 * serviced only when IsMusicPlaying, MusicSetVolume or MusicTogglePause is called. MusicSetVolume
 * also notices a finished track, stops it and calls the end callback that MusicPlay stored. On top
 * sit the play list read from music.xml, and queues of play-list indices that advance through
 * PlayNextQueuedTrack as that end callback. A custom-music mode plays the files of group
 * "custom_music" instead, and an on-screen selector names each new track for six seconds.
 */
#include "core/audio/Music.h"

#include "core/Log.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/XmlAttributes.h"
#include "core/audio/MusicStream.h"
#include "game/GameWorld.h"
#include "game/MasterGame.h"
#include "scene/Scene.h"
#include "ui/OverlayLayer.h"
#include "ui/OverlayManager.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <OgreResourceGroupManager.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <strings.h>

// Each queue holds indices into the play list, so reloading the play list leaves them pointing at
// whatever the new list has at those positions.
S_MusicQueue g_FreeRideMusicQueue;
S_MusicQueue g_GarageMusicQueue;
S_MusicQueue g_MenuMusicQueue;
S_MusicQueue g_MissionMusicQueues[kMusicMissionTypes];

namespace {

// Four buffers of 16384 frames hold about 1.5 s at 44.1 kHz: enough to ride
// out a slow frame or a scene load that only pumps the sound now and then.
constexpr int kStreamBuffers = 4;
constexpr size_t kChunkFrames = C_MusicDecoder::kMaxChunkFrames;
// Seconds the selector stays in after a new track starts.
constexpr float kSelectorSeconds = 6.0f;
// The selector's slide value when it comes in; going out uses 0.
constexpr float kSelectorSlideIn = 2.0f;
// Interface sound "slide_in".
constexpr int kSelectorSound = 6;

// The player keeps a device and context of its own, so the effects side
// never has to know about it. Its context is made current only around its
// own calls; the thread context wins over the process-wide one, so whatever
// the effects side made current stays untouched.
struct S_MusicPlayer {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    ALuint source = 0;
    ALuint buffers[kStreamBuffers] = {};

    std::unique_ptr<C_MusicDecoder> stream;  // the current track
    bool streamPlaying = false;              // started and neither stopped, paused nor ended
    bool streamEnded = false;                // the decoder has handed out its last frames
    ALenum format = 0;
    std::vector<int16_t> chunk;              // one buffer's worth of samples, sized at init

    // Name of the last track started; MusicStop keeps it, so MusicPlay trusts it only together
    // with StreamIsPlaying.
    std::string fileName;
    // Called with argument once MusicSetVolume finds the track finished; MusicStop clears it, so
    // stopping a track never calls it.
    MusicEndCallback callback = nullptr;
    void* argument = nullptr;
    // 1 only while MusicTogglePause holds a playing track paused; MusicStop and resuming set it
    // back to 0.
    uint8_t paused = 0;
    // Stored as given; ApplyVolume turns non-finite or non-positive values into gain 0.
    float volume = 1.0f;
};

S_MusicPlayer g_player;
// Filled by LoadMusicListFrom; the queues refer into it by index.
std::vector<S_MusicTrack> g_playList;
// The custom track playing now; its text is the argument of its end callback.
std::string g_customCurrent;
// Set only inside ResumeMusicQueue, so the menu queue plays play-list tracks even when custom
// music exists.
bool g_customSuppressed = false;
// Seconds left before the selector slides out; 0 means no selector is showing.
float g_selectorTimer = 0.0f;
bool g_selectorLayerMissingLogged = false;

PFNALCSETTHREADCONTEXTPROC g_setThreadContext = nullptr;
PFNALCGETTHREADCONTEXTPROC g_getThreadContext = nullptr;

class MusicContextScope {
public:
    // Saves the context that was current and makes the player's current; with the thread-local
    // extension only this thread's context changes.
    MusicContextScope()
    {
        if (g_setThreadContext) {
            m_previous = g_getThreadContext();
            g_setThreadContext(g_player.context);
        } else {
            m_previous = alcGetCurrentContext();
            alcMakeContextCurrent(g_player.context);
        }
    }
    // Restores whatever was current before, even null.
    ~MusicContextScope()
    {
        if (g_setThreadContext)
            g_setThreadContext(m_previous);
        else
            alcMakeContextCurrent(m_previous);
    }
    MusicContextScope(const MusicContextScope&) = delete;
    MusicContextScope& operator=(const MusicContextScope&) = delete;

private:
    ALCcontext* m_previous = nullptr;
};

void FindThreadContextFunctions()
{
    // Looked up once; without the extension the process-wide calls are used.
    if (g_setThreadContext || !alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context"))
        return;
    g_setThreadContext =
        reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    g_getThreadContext =
        reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    // Both or neither: a half-found pair is discarded, so the scope never mixes the two methods.
    if (!g_setThreadContext || !g_getThreadContext)
        g_setThreadContext = nullptr, g_getThreadContext = nullptr;
}

// Takes every buffer off the source. Needs the player's context.
void ClearSource()
{
    // The source is stopped first so that setting AL_BUFFER to 0 detaches every queued buffer,
    // processed or not.
    alSourceStop(g_player.source);
    alSourcei(g_player.source, AL_BUFFER, 0);
}

// Decodes into one buffer and queues it; false once the track has nothing more.
bool FillBuffer(ALuint buffer)
{
    C_MusicDecoder& decoder = *g_player.stream;
    // chunk holds kChunkFrames frames of up to two channels, as sized by MusicInit.
    const size_t frames = decoder.Read(g_player.chunk.data(), kChunkFrames);
    if (frames == 0) {
        if (decoder.failed())
            LogMessage("Music track '%s' ends early: %s", g_player.fileName.c_str(), decoder.error().c_str());
        g_player.streamEnded = true;
        return false;
    }
    // Example: 16384 stereo frames give 16384 * 2 * 2 = 65536 bytes.
    const size_t bytes = frames * static_cast<size_t>(decoder.channels()) * sizeof(int16_t);
    alBufferData(buffer, g_player.format, g_player.chunk.data(), static_cast<ALsizei>(bytes), decoder.sampleRate());
    alSourceQueueBuffers(g_player.source, 1, &buffer);
    return true;
}

// Refills the buffers the source has finished with, restarts a source that
// ran dry before the end of the track, and notices the end. Needs the context.
void ServiceStream()
{
    if (!g_player.stream)
        return;
    ALint processed = 0;
    alGetSourcei(g_player.source, AL_BUFFERS_PROCESSED, &processed);
    // Finished buffers are unqueued. While the decoder still has frames, each is refilled and
    // queued again; after the end they stay off, so the queue drains.
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(g_player.source, 1, &buffer);
        if (!g_player.streamEnded)
            FillBuffer(buffer);
    }
    if (!g_player.streamPlaying)
        return;
    ALint state = AL_STOPPED;
    alGetSourcei(g_player.source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return;
    ALint queued = 0;
    alGetSourcei(g_player.source, AL_BUFFERS_QUEUED, &queued);
    // A stopped source with buffers still queued ran dry before a refill and is restarted; one
    // with nothing queued has played the whole track.
    if (queued > 0)
        alSourcePlay(g_player.source);
    else
        g_player.streamPlaying = false;
}

bool StreamIsPlaying()
{
    // No track or no device answers false without servicing.
    if (!g_player.stream || !g_player.context)
        return false;
    MusicContextScope scope;
    // Asking the state also refills the buffers, so regular calls keep the music going.
    ServiceStream();
    return g_player.streamPlaying;
}

void ApplyVolume()
{
    // NaN, infinity and values at or below 0 all give silence.
    const float gain = std::isfinite(g_player.volume) && g_player.volume > 0.0f ? g_player.volume : 0.0f;
    alSourcef(g_player.source, AL_GAIN, gain);
}

void CloseDevice()
{
    if (g_player.context) {
        {
            // The source and buffers are deleted while the player's context is current; the
            // context is destroyed only after the scope has restored the previous one.
            MusicContextScope scope;
            ClearSource();
            alDeleteSources(1, &g_player.source);
            alDeleteBuffers(kStreamBuffers, g_player.buffers);
        }
        alcDestroyContext(g_player.context);
    }
    if (g_player.device)
        alcCloseDevice(g_player.device);
    // All handles are zeroed, so IsMusicOpen reports false and a later MusicInit starts afresh.
    g_player.device = nullptr;
    g_player.context = nullptr;
    g_player.source = 0;
    g_player.stream.reset();
    g_player.streamPlaying = false;
}

// The resource of that name in the first group that holds it.
Ogre::DataStreamPtr OpenMusicResource(const std::string& name)
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups)
        return Ogre::DataStreamPtr();
    // Groups are searched in the order the resource manager lists them; the first that holds and
    // opens the name wins.
    for (const Ogre::String& group : groups->getResourceGroups())
        if (ResourceExistsInGroup(group, name))
            if (Ogre::DataStreamPtr stream = OpenResourceInGroup(group, name))
                return stream;
    return Ogre::DataStreamPtr();
}

// Starts the track; false (logged) when it cannot be opened or decoded.
bool StartStream(const char* file)
{
    // Checked before any lookup, so a name with a path part or ".." is refused.
    if (!IsPlainFileName(file)) {
        LogMessage("Music track '%s' is not a file name", file);
        return false;
    }
    Ogre::DataStreamPtr data = OpenMusicResource(file);
    if (!data) {
        LogMessage("Music track '%s' not found", file);
        return false;
    }
    auto decoder = std::make_unique<C_MusicDecoder>();
    if (!decoder->Open(data)) {
        LogMessage("Music track '%s' cannot be decoded: %s", file, decoder->error().c_str());
        return false;
    }
    // The decoder becomes the current track before any buffer is filled, because FillBuffer reads
    // from g_player.stream.
    g_player.stream = std::move(decoder);
    g_player.streamEnded = false;
    g_player.streamPlaying = false;
    // Any channel count other than 2 is sent as mono.
    g_player.format = g_player.stream->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    g_player.fileName = file;

    MusicContextScope scope;
    // Clears an older pending error, so the check below only sees errors from this start.
    alGetError();
    ClearSource();
    int filled = 0;
    for (ALuint buffer : g_player.buffers)
        if (FillBuffer(buffer))
            ++filled;
    // A short track may start with fewer than four buffers; only none at all, or a device error,
    // fails.
    if (filled == 0 || alGetError() != AL_NO_ERROR) {
        if (filled == 0)
            LogMessage("Music track '%s' holds no sound", file);
        else
            LogMessage("Music track '%s' refused by the device", file);
        ClearSource();
        g_player.stream.reset();
        return false;
    }
    ApplyVolume();
    // Looping is off: ServiceStream detects the end of the track, and the end callback handles it.
    alSourcei(g_player.source, AL_LOOPING, AL_FALSE);
    alSourcePlay(g_player.source);
    g_player.streamPlaying = true;
    return true;
}

C_OverlayLayer* SelectorLayer()
{
    // A missing layer is logged once per MusicInit; later calls just return null.
    C_OverlayLayer* layer = g_OverlayManager.FindLayer("special_layer");
    if (!layer && !g_selectorLayerMissingLogged) {
        LogMessage("Music selector: no layer 'special_layer', the track names are not shown");
        g_selectorLayerMissingLogged = true;
    }
    return layer;
}

void SlideSelectorsOut()
{
    C_OverlayLayer* layer = SelectorLayer();
    if (!layer)
        return;
    S_LayerElement::StartSlide(C_OverlayLayer::FindElement(layer, "music_selector"), false, 0.0f);
    S_LayerElement::StartSlide(C_OverlayLayer::FindElement(layer, "music_selector_s"), false, 0.0f);
}

void SetSelectorText(C_OverlayLayer* layer, const char* element, const char* prefix, const char* suffix)
{
    char key[256];
    // The key is the prefix and suffix joined, so prefix "x" gives "xAuthor". A null prefix gives
    // just the suffix, and keys past 255 characters are cut.
    std::snprintf(key, sizeof(key), "%s%s", prefix ? prefix : "", suffix);
    S_LayerElement::SetTextKey(key, C_OverlayLayer::FindElement(layer, element));
}

// Plays the queue entry at its position; the result of MusicPlay, or -1 when
// custom music took over or the index lies outside the play list.
int PlayListTrack(int index, S_MusicQueue* queue);

} // namespace

// ---- The player ----

void MusicInit()
{
    // MusicStop runs before CloseDevice because it needs the old context to clear the source.
    MusicStop();
    CloseDevice();
    g_selectorLayerMissingLogged = false;
    FindThreadContextFunctions();
    g_player.device = alcOpenDevice(nullptr);
    if (g_player.device)
        g_player.context = alcCreateContext(g_player.device, nullptr);
    // Any failure below leaves neither device nor context, so every other entry point returns
    // early on the null context.
    bool ready = g_player.context != nullptr;
    if (ready) {
        MusicContextScope scope;
        alGetError();
        alGenSources(1, &g_player.source);
        alGenBuffers(kStreamBuffers, g_player.buffers);
        // Music is not placed in the world: it plays at the listener.
        alSourcei(g_player.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(g_player.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(g_player.source, AL_ROLLOFF_FACTOR, 0.0f);
        ready = alGetError() == AL_NO_ERROR;
    }
    if (!ready) {
        if (g_player.context)
            alcDestroyContext(g_player.context);
        if (g_player.device)
            alcCloseDevice(g_player.device);
        g_player.context = nullptr;
        g_player.device = nullptr;
        LogMessage("Music init failed");
        return;
    }
    // Room for two channels of one buffer; set only once the device is ready.
    g_player.chunk.assign(kChunkFrames * 2, 0);
}

int MusicPlay(const char* file, MusicEndCallback callback, void* argument)
{
    if (!g_player.context)
        return MUSIC_NO_DEVICE;
    // The same name in any letter case, while it still plays, leaves the track and its callback
    // alone.
    if (file && strcasecmp(file, g_player.fileName.c_str()) == 0 && StreamIsPlaying())
        return MUSIC_ALREADY_PLAYING;
    // Stopping first clears the old callback, so the track being replaced does not call it.
    MusicStop();
    // A null file just stops the music.
    if (!file)
        return MUSIC_STOPPED;
    if (!StartStream(file)) {
        // Clears any leftover state. The MUSIC_STOPPED result is what the queue and custom-track
        // loops read as "skip to the next".
        MusicStop();
        return MUSIC_STOPPED;
    }
    // The callback is stored only after a successful start.
    g_player.callback = callback;
    g_player.argument = argument;
    return MUSIC_STARTED;
}

void MusicStop()
{
    if (!g_player.context)
        return;
    {
        MusicContextScope scope;
        ClearSource();
    }
    // A stopped track is let go: the pause key never brings it back.
    g_player.stream.reset();
    g_player.streamPlaying = false;
    g_player.callback = nullptr;
    g_player.argument = nullptr;
    g_player.paused = 0;
}

void MusicSetVolume(float volume)
{
    if (!g_player.context)
        return;
    g_player.volume = volume;
    {
        MusicContextScope scope;
        ServiceStream();
        ApplyVolume();
    }
    // While a track plays or is paused nothing more happens; otherwise the track has ended or
    // never started.
    if (g_player.streamPlaying || g_player.paused)
        return;
    // Copied before MusicStop clears them. Example: a queued track finishes, ServiceStream sets
    // streamPlaying false, and this call stops the player and calls PlayNextQueuedTrack with the
    // queue.
    MusicEndCallback callback = g_player.callback;
    void* argument = g_player.argument;
    // With neither a track nor a callback the player is idle and stays so.
    if (!g_player.stream && !callback)
        return;
    MusicStop();
    if (callback)
        callback(argument);
}

void MusicTogglePause()
{
    if (!g_player.context || !g_player.stream)
        return;
    MusicContextScope scope;
    // Serviced first so that streamPlaying tells whether the track is playing right now.
    ServiceStream();
    if (g_player.streamPlaying) {
        alSourcePause(g_player.source);
        g_player.streamPlaying = false;
        g_player.paused = 1;
    } else {
        alSourcePlay(g_player.source);
        g_player.streamPlaying = true;
        g_player.paused = 0;
    }
}

void MusicShutdown()
{
    MusicStop();
    CloseDevice();
}

bool IsMusicOpen()
{
    return g_player.context != nullptr;
}

void GetMusicEndCallback(MusicEndCallback* callback, void** argument)
{
    if (callback)
        *callback = g_player.callback;
    if (argument)
        *argument = g_player.argument;
}

bool IsMusicPlaying()
{
    return StreamIsPlaying();
}

bool IsMusicPaused()
{
    return g_player.paused != 0;
}

const char* GetMusicFileName()
{
    return g_player.fileName.c_str();
}

float GetMusicVolume()
{
    return g_player.volume;
}

float GetMusicSourceGain()
{
    if (!g_player.context)
        return 0.0f;
    MusicContextScope scope;
    ALfloat gain = 0.0f;
    // Read back from the source, so it shows the gain after ApplyVolume's clamping.
    alGetSourcef(g_player.source, AL_GAIN, &gain);
    return gain;
}

// ---- Play list and queues ----

void LoadMusicList()
{
    LoadMusicListFrom("table");
}

void LoadMusicListFrom(const char* group)
{
    // Cleared first: a missing or broken file leaves an empty play list.
    g_playList.clear();
    // With keepName false, the file looked up is "music.xml2".
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument(group, "music.xml", false));
    if (!document)
        return;
    TiXmlElement* root = document->RootElement();
    // The root name is compared without regard to letter case.
    if (!root || strcasecmp(root->Value(), "table") != 0) {
        LogMessage("music.xml: the root element is not 'table'");
        return;
    }
    for (TiXmlElement* music = root->FirstChildElement("music"); music; music = music->NextSiblingElement("music")) {
        // Attribute names are matched by hash through FindAttributeByHash.
        const char* id = FindAttributeByHash(music, "ID");
        const char* file = FindAttributeByHash(music, "file");
        if (!id || !file) {
            LogMessage("music.xml: a track on line %d lacks its ID or file, skipped", music->Row());
            continue;
        }
        // Kept in file order; a track's index is its position among the accepted rows.
        g_playList.push_back({id, file});
    }
}

const S_MusicTrack* GetMusicTrack(int index)
{
    if (index < 0 || index >= GetMusicTrackCount())
        return nullptr;
    return &g_playList[static_cast<size_t>(index)];
}

int GetMusicTrackCount()
{
    return static_cast<int>(g_playList.size());
}

namespace {

int PlayListTrack(int index, S_MusicQueue* queue)
{
    const S_MusicTrack* track = GetMusicTrack(index);
    // Custom music wins unless suppressed: if its names are already listed, the play-list track is
    // not started at all.
    if (track && !g_customSuppressed) {
        if (!g_CustomMusicList.empty())
            return -1;  // the player's own music is in charge
        // The custom group is listed only while an engine resource manager exists.
        if (Ogre::ResourceGroupManager::getSingletonPtr())
            ListCustomMusic();
        if (!g_CustomMusicList.empty()) {
            // A null argument makes PlayCustomTrack pick a random starting point.
            PlayCustomTrack(nullptr);
            return -1;
        }
    }
    if (track) {
        // Copies: a callback may reload the play list.
        const std::string id = track->id;
        const int result = MusicPlay(track->file.c_str(), PlayNextQueuedTrack, queue);
        // A track that is already playing keeps the selector as it is.
        if (result == MUSIC_ALREADY_PLAYING)
            return result;
        // Mode 2, the small selector, is used when the queue asks for it, otherwise the large one;
        // the text keys start with the track's id.
        ShowMusicSelector(queue && queue->smallSelector ? 2 : 1, id.c_str());
        return result;
    }
    // An index outside the play list, such as -1, stops the music, slides the selectors out and
    // forgets the custom list, so that list is read again on the next play.
    if (IsMusicOpen())
        MusicStop();
    SlideSelectorsOut();
    g_CustomMusicList.clear();
    return -1;
}

} // namespace

void PlayMusicTrack(int index, S_MusicQueue* queue)
{
    PlayListTrack(index, queue);
}

void PlayNextQueuedTrack(void* argument)
{
    S_MusicQueue* queue = static_cast<S_MusicQueue*>(argument);
    if (!queue)
        return;
    // A track that cannot be played is skipped for the next one, once round
    // the queue at most, so one bad file does not silence the queue.
    for (size_t attempt = 0; attempt < queue->tracks.size(); ++attempt) {
        // A position past the end, as after the queue shrank, resets to the start without playing
        // anything.
        if (queue->position >= queue->tracks.size()) {
            queue->position = 0;
            return;
        }
        const int result = PlayListTrack(static_cast<int>(queue->tracks[queue->position]), queue);
        // Example: tracks {4, 7, 2} at position 2 play play-list track 2 and wrap the position to
        // 0.
        queue->position = queue->position + 1 >= queue->tracks.size() ? 0 : queue->position + 1;
        // Any result but MUSIC_STOPPED ends the loop, including -1 when custom music took over,
        // and MUSIC_NO_DEVICE.
        if (result != MUSIC_STOPPED)
            return;
    }
}

void FillMusicQueue(S_MusicQueue* queue, const std::vector<std::string>& names)
{
    if (!queue)
        return;
    // Names are added after what the queue holds. Each name takes the last play-list entry with
    // that id in any letter case; unknown names are dropped.
    for (const std::string& name : names)
        for (size_t i = g_playList.size(); i-- > 0;)
            if (strcasecmp(g_playList[i].id.c_str(), name.c_str()) == 0) {
                queue->tracks.push_back(static_cast<uint32_t>(i));
                break;
            }
    // A random first track; the list's order from there, round and round.
    queue->position = queue->tracks.empty() ? 0 : static_cast<uint32_t>(GameRand()) % queue->tracks.size();
}

void StartSceneMusic()
{
    // The queues are emptied first because FillMusicQueue appends.
    StopSceneMusic();
    const char* sceneName = g_GameWorld.scene ? g_GameWorld.scene->GetName() : nullptr;
    // A scene the master game does not know leaves every queue empty.
    if (S_MasterScene* scene = GetMasterGame()->FindScene(sceneName)) {
        FillMusicQueue(&g_FreeRideMusicQueue, scene->freeRideMusic);
        FillMusicQueue(&g_GarageMusicQueue, scene->garageMusic);
        for (int k = 0; k < kMusicMissionTypes; ++k)
            FillMusicQueue(&g_MissionMusicQueues[k], scene->missionMusic[k]);
    }
    g_selectorTimer = 0.0f;
}

void StopSceneMusic()
{
    // -1 lies outside the play list, so the music stops and the selectors slide out.
    PlayMusicTrack(-1, nullptr);
    // The menu queue is not cleared here.
    for (S_MusicQueue* queue : {&g_FreeRideMusicQueue, &g_GarageMusicQueue}) {
        queue->tracks.clear();
        queue->position = 0;
    }
    for (S_MusicQueue& queue : g_MissionMusicQueues) {
        queue.tracks.clear();
        queue.position = 0;
    }
}

void ResumeMusicQueue()
{
    // Custom music is held off only for this call, so the menu queue plays its own track.
    g_customSuppressed = true;
    // The menu queue is filled once and then kept, position included, across calls.
    if (g_MenuMusicQueue.tracks.empty())
        FillMusicQueue(&g_MenuMusicQueue, GetMasterGame()->music);
    // Makes PlayListTrack show the small selector for menu tracks.
    g_MenuMusicQueue.smallSelector = 1;
    PlayNextQueuedTrack(&g_MenuMusicQueue);
    g_customSuppressed = false;
}

void PlayCustomTrack(void* currentFile)
{
    const std::vector<std::string>& list = g_CustomMusicList;
    if (list.empty())
        return;
    // A copy: the argument may be the text of the track playing now.
    std::string current = currentFile ? static_cast<const char*>(currentFile) : "";
    // With no current name a random entry is taken, and the track after it plays first.
    if (current.empty())
        current = list[static_cast<size_t>(GameRand()) % list.size()];
    size_t next = 0;
    // The next track is the one after the current name; a name not in the list starts from the
    // first entry. Example: list {a, b, c} with current "b" gives "c"; current "c" wraps to "a".
    for (size_t i = list.size(); i-- > 0;)
        if (strcasecmp(list[i].c_str(), current.c_str()) == 0) {
            next = i + 1 >= list.size() ? 0 : i + 1;
            break;
        }
    // Files that cannot be played are skipped, once round the list at most.
    for (size_t attempt = 0; attempt < list.size(); ++attempt) {
        // g_customCurrent is passed as the callback argument, so the end callback receives the
        // name of the track that ended.
        g_customCurrent = list[next];
        if (MusicPlay(g_customCurrent.c_str(), PlayCustomTrack, const_cast<char*>(g_customCurrent.c_str())) !=
            MUSIC_STOPPED)
            break;
        next = next + 1 >= list.size() ? 0 : next + 1;
    }
    // Mode 3 shows the custom playlist captions rather than a track's own.
    ShowMusicSelector(3, nullptr);
}

// ---- The music selector ----

void ShowMusicSelector(int mode, const char* prefix)
{
    C_OverlayLayer* layer = SelectorLayer();
    if (!layer)
        return;
    S_LayerElement* large = C_OverlayLayer::FindElement(layer, "music_selector");
    S_LayerElement* small = C_OverlayLayer::FindElement(layer, "music_selector_s");
    bool largeChosen = false;
    bool smallChosen = false;
    // Modes 1 and 3 use the large selector: mode 1 with keys prefix + "Author" and prefix +
    // "Title", mode 3 with the CustomPlaylist keys.
    if (mode == 1 || mode == 3) {
        if (mode == 1) {
            SetSelectorText(layer, "music_selector_a", prefix, "Author");
            SetSelectorText(layer, "music_selector_t", prefix, "Title");
        } else {
            SetSelectorText(layer, "music_selector_a", "CustomPlaylist", "Author");
            SetSelectorText(layer, "music_selector_t", "CustomPlaylist", "Title");
        }
        g_selectorTimer = kSelectorSeconds;
        S_LayerElement::Show(large, false, 0.0f);
        g_OverlayManager.PlaySound(kSelectorSound);
        largeChosen = true;
    } else if (mode == 2 && small) {
        SetSelectorText(layer, "music_selector_a_s", prefix, "Author");
        SetSelectorText(layer, "music_selector_t_s", prefix, "Title");
        g_selectorTimer = kSelectorSeconds;
        S_LayerElement::Show(small, false, 0.0f);
        g_OverlayManager.PlaySound(kSelectorSound);
        smallChosen = true;
    }
    // The chosen selector slides in with value 2 and the other slides out, so at most one is
    // shown.
    S_LayerElement::StartSlide(large, largeChosen, largeChosen ? kSelectorSlideIn : 0.0f);
    S_LayerElement::StartSlide(small, smallChosen, smallChosen ? kSelectorSlideIn : 0.0f);
}

void UpdateMusicSelector(float seconds)
{
    // 0 means no selector is up.
    if (g_selectorTimer == 0.0f)
        return;
    g_selectorTimer -= seconds;
    // A non-finite step, as from a NaN frame time, also ends the display, so the timer never
    // sticks.
    if (g_selectorTimer <= 0.0f || !std::isfinite(g_selectorTimer)) {
        g_selectorTimer = 0.0f;
        SlideSelectorsOut();
    }
}

float GetMusicSelectorTimer()
{
    return g_selectorTimer;
}
