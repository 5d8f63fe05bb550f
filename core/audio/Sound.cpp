/*
 * Plays sound effects through OpenAL. One module object owns the device, the sample cache, a
 * capped pool of sources and the lists of active, positional and delayed sounds. Sounds join and
 * leave those lists through Play, Stop and Start. Each frame, UpdateSounds fades the overall
 * level, turns profile volumes into effect and music gains, moves the listener to the camera,
 * re-sorts the active sounds by distance and hands out sources nearest first, taking them from the
 * farthest holders when the pool is empty. Parameter changes are only flagged on a sound and are
 * written once it holds a source.
 */
#include "core/audio/Sound.h"

#include "core/Log.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/XmlAttributes.h"
#include "core/audio/Music.h"
#include "core/audio/WaveReader.h"
#include "game/GameWorld.h"
#include "game/Profiles.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "vehicles/Car.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <OgreCamera.h>
#include <OgreSceneNode.h>
#include <tinyxml.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

namespace sys {
namespace audio {

// Indexed by the interface sound enum. The array length is INTERFACE_SOUND_COUNT, so the names and
// the enum must stay in step.
const char* const kInterfaceSoundNames[INTERFACE_SOUND_COUNT] = {
    "click",         "click_popup",      "disabled",        "evnt_switch",      "mes_close",      "mes_popup",
    "slide_in",      "slide_out",        "click_F",         "F_buy",            "F_Sell",         "new_info",
    "evnt_activate", "warning",          "checkpoint_click", "checkpoint",      "mission_finish", "itm_switch",
    "no_5",          "no_4",             "no_3",            "no_2",             "no_1",           "race_start",
    "race_over",     "recovery_request", "recovery_done",   "checkpoint_wrong", "out_of_track",   "wrong_way",
    "star",          "penalty",          "shift_low",       "shift_good",       "shift_hi"};

namespace {

constexpr float kResortInterval = 0.25f;  // seconds between re-sorts of the active list
constexpr float kRandScale = 3.051851e-5f; // 1 / 32767: a GameRand() draw as 0..1
constexpr int kProbeSourceLimit = 256;     // the device probe counts sources up to this
constexpr size_t kListReserve = 64;

const char* const kSampleGroup = "sound";

// One read of the error state after each OpenAL call: true when it failed.
bool AlFailed()
{
    // Reading the error also clears it, so a failure is not blamed on a later call. Many callers
    // ignore the result and call this only to clear the error.
    return alGetError() != AL_NO_ERROR;
}

// The cached result of loading one sample name. A stereo buffer makes its sound heard everywhere
// instead of placed in the world.
struct S_SampleRecord {
    ALuint buffer = 0; // 0 when the sample could not be loaded
    uint8_t stereo = 0;
};

// Replaces the first match with the last element. The search is linear, but the list's order is
// not kept afterwards.
template <typename T>
bool RemoveSwapLast(std::vector<T*>& list, T* item)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == item) {
            list[i] = list.back();
            list.pop_back();
            return true;
        }
    }
    return false;
}

} // namespace

// Everything the module keeps between calls. Made once and never destroyed,
// so that sounds released after the program's globals are gone still find it.
struct S_SoundModule {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;

    // Keyed by the sample name without ".wav". Entries stay until Shutdown, including failed ones
    // with buffer 0.
    std::unordered_map<std::string, S_SampleRecord> samples;
    // Counts cache misses only, which are the names actually searched for in the resources.
    size_t sampleLookups = 0;

    // freeSources are reused before new sources are generated. AcquireSource refuses once
    // usedSources reaches kMaxSoundSources.
    std::vector<ALuint> freeSources;
    std::vector<ALuint> usedSources;

    // Sounds between Play and Stop, in the order set by Resort. The front of the list gets sources
    // first.
    std::vector<C_SoundBase*> active;
    // Owners of active sounds that are placed in the world. Their source positions are refreshed
    // every frame.
    std::vector<C_Sound*> positional;
    // Sounds started with a delay. They stay here while playing, and UpdatePending replays them
    // after each random wait.
    std::vector<C_SoundBase*> pending;

    // level moves toward levelTarget at one unit per second and scales both effects and music.
    float level = 1.0f;
    float levelTarget = 1.0f;
    float effectsVolume = 0.0f;
    float musicVolume = 0.0f;
    float resortTimer = 0.0f;
    // Set by Play so the next update re-sorts at once instead of waiting for the timer.
    bool started = false;

    // False until the first camera position is seen, so the first velocity is zero instead of a
    // jump from the origin.
    bool listenerKnown = false;
    Ogre::Vector3 listenerPrevious = Ogre::Vector3::ZERO;

    // Maps category id to sound id to the variants read from sound_table.xml.
    std::map<int, std::map<int, std::vector<S_SoundVariant>>> table;

    S_SoundModule()
    {
        active.reserve(kListReserve);
        positional.reserve(kListReserve);
        pending.reserve(kListReserve);
        freeSources.reserve(kMaxSoundSources);
        usedSources.reserve(kMaxSoundSources);
    }

    static S_SoundModule& Get()
    {
        static S_SoundModule* module = new S_SoundModule();
        return *module;
    }

    // ---- Source pool ----
    ALuint AcquireSource()
    {
        // When the cap is reached the caller gets 0 and must take a source from another sound.
        if (usedSources.size() >= static_cast<size_t>(kMaxSoundSources))
            return 0;
        ALuint source = 0;
        if (!freeSources.empty()) {
            // The newest released source first.
            source = freeSources.back();
            freeSources.pop_back();
        } else {
            alGenSources(1, &source);
            // A failed generation, for example when the device has no sources left, also returns
            // 0.
            if (AlFailed() || source == 0)
                return 0;
        }
        usedSources.push_back(source);
        return source;
    }

    void ReleaseSource(ALuint source)
    {
        // The source is stopped and detached from its buffer, so the next sound starts from a
        // clean source.
        alSourceStop(source);
        AlFailed();
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        AlFailed();
        alSourcei(source, AL_BUFFER, 0);
        AlFailed();
        // The source goes to the back, so the next AcquireSource hands out this one again.
        freeSources.push_back(source);
        for (size_t i = 0; i < usedSources.size(); ++i) {
            if (usedSources[i] == source) {
                usedSources[i] = usedSources.back();
                usedSources.pop_back();
                break;
            }
        }
    }

    // ---- Samples ----
    static ALuint UploadWave(const std::vector<uint8_t>& bytes, size_t size, const char* name, uint8_t& stereo)
    {
        S_WaveInfo wave;
        if (!ParseWave(bytes.data(), size, wave, name))
            return 0;
        ALenum format;
        // A channel count other than 1 is uploaded as stereo, and a bit depth other than 8 as
        // 16-bit.
        if (wave.channels == 1) {
            format = wave.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
            stereo = 0;
        } else {
            format = wave.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
            stereo = 1;
        }
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (AlFailed() || buffer == 0)
            return 0;
        alBufferData(buffer, format, bytes.data() + wave.dataOffset, static_cast<ALsizei>(wave.dataSize),
                     static_cast<ALsizei>(wave.sampleRate));
        if (AlFailed()) {
            // The buffer is deleted so a refused sample leaves no OpenAL object behind. The caller
            // then caches 0 for the name.
            LogMessage("sample %s: the sound device refused its data", name);
            alDeleteBuffers(1, &buffer);
            AlFailed();
            return 0;
        }
        return buffer;
    }

    // Name to buffer through the cache: a name is looked up only once, a
    // missing or refused sample is kept as buffer 0.
    const S_SampleRecord& LoadSample(const std::string& name)
    {
        auto found = samples.find(name);
        if (found != samples.end())
            return found->second;
        S_SampleRecord record;
        const std::string fileName = name + ".wav";
        ++sampleLookups;
        // An empty name never touches the resources and is cached as missing, like any unknown
        // name.
        if (!name.empty() && ResourceExistsInGroup(kSampleGroup, fileName)) {
            try {
                Ogre::DataStreamPtr stream = OpenResourceInGroup(kSampleGroup, fileName);
                if (stream) {
                    const size_t size = stream->size();
                    // One zero byte past the end, as the sample has always been read.
                    std::vector<uint8_t> bytes(size + 1, 0);
                    const size_t got = stream->read(bytes.data(), size);
                    stream->close();
                    // got may be smaller than size if the stream ends early. Only the bytes
                    // actually read are parsed.
                    record.buffer = UploadWave(bytes, got, name.c_str(), record.stereo);
                }
            } catch (const Ogre::Exception& e) {
                LogMessage("sample %s: %s", name.c_str(), e.getDescription().c_str());
                // An exception while reading leaves an empty record, so the name is still cached
                // and is not tried again.
                record = S_SampleRecord{};
            }
        } else {
            LogMessage("sample %s: no \"%s\" in group \"%s\"", name.c_str(), fileName.c_str(), kSampleGroup);
        }
        // The insertion always succeeds because the find above missed. The returned reference
        // stays valid, because unordered_map keeps its elements in place when it rehashes.
        return samples.emplace(name, record).first->second;
    }

    // ---- Lists ----
    bool IsPending(const C_SoundBase* sound) const
    {
        return std::find(pending.begin(), pending.end(), sound) != pending.end();
    }

    // ---- Listener ----
    static Ogre::Camera* ListenerCamera()
    {
        C_Scene* scene = g_GameWorld.scene;
        if (!scene || !scene->camera || !scene->camera->GetNode())
            return nullptr;
        return scene->camera->GetCamera();
    }

    void UpdateListener(float seconds)
    {
        Ogre::Camera* camera = ListenerCamera();
        // Without a camera the listener keeps its last settings, and listenerPrevious is not
        // moved.
        if (!camera)
            return;
        const Ogre::Vector3 position = camera->getDerivedPosition();
        if (!listenerKnown) {
            listenerPrevious = position;
            listenerKnown = true;
        }
        alListener3f(AL_POSITION, position.x, position.y, position.z);
        AlFailed();
        Ogre::Vector3 velocity = Ogre::Vector3::ZERO;
        // Velocity comes from the camera's movement. For example, 0.5 units in 0.02 s gives 25
        // units per second. With zero seconds it stays zero.
        if (seconds > 0.0f)
            velocity = (position - listenerPrevious) / seconds;
        C_Car* car = g_GameWorld.playerCar;
        // When seat 0 of the player car is occupied, the car's velocity is used instead. Its
        // second and third components are swapped, as for source positions.
        if (car && car->GetSeatOccupant(0))
            velocity = Ogre::Vector3(car->velocity[0], car->velocity[2], car->velocity[1]);
        alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
        AlFailed();
        const Ogre::Vector3 at = camera->getDerivedDirection();
        const Ogre::Vector3 up = camera->getDerivedUp();
        const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
        alListenerfv(AL_ORIENTATION, orientation);
        AlFailed();
        listenerPrevious = position;
    }

    // ---- Ordering ----
    static bool HeardEverywhere(const C_SoundBase* sound) { return sound->m_relative || sound->m_stereo; }

    // Uses squared distance, which sorts the same way as distance. A sound without an owner gets
    // 0, and an owner without a node sorts last.
    static float DistanceKeyOf(C_SoundBase* sound, const Ogre::Vector3& listener)
    {
        C_Sound* owner = sound->m_owner;
        if (!owner)
            return 0.0f;
        Ogre::SceneNode* node = owner->GetNode();
        if (!node)
            return FLT_MAX;
        const float key = node->_getDerivedPosition().squaredDistance(listener);
        // A position gone wild (NaN) sorts last instead of breaking the order.
        return std::isnan(key) ? FLT_MAX : key;
    }

    void Resort()
    {
        Ogre::Camera* camera = ListenerCamera();
        const Ogre::Vector3 listener = camera ? camera->getDerivedPosition() : Ogre::Vector3::ZERO;
        // Keys are stored on the owners once per re-sort, so the comparator only reads them.
        for (C_SoundBase* sound : active)
            if (sound->m_owner)
                sound->m_owner->m_distanceKey = DistanceKeyOf(sound, listener);
        // Heard-everywhere sounds come first and rank equal among themselves; placed sounds
        // follow, nearest first. For example, a relative click, a sound at 4 units (key 16) and
        // one at 10 units (key 100) sort as click, 16, 100.
        std::sort(active.begin(), active.end(), [](const C_SoundBase* a, const C_SoundBase* b) {
            const bool aEverywhere = HeardEverywhere(a);
            const bool bEverywhere = HeardEverywhere(b);
            if (aEverywhere != bEverywhere)
                return aEverywhere;
            if (aEverywhere)
                return false;
            const float aKey = a->m_owner ? a->m_owner->m_distanceKey : 0.0f;
            const float bKey = b->m_owner ? b->m_owner->m_distanceKey : 0.0f;
            return aKey < bKey;
        });
    }

    // The nearest sounds get the sources; when none is left, the farthest
    // holder gives its source up to a nearer sound.
    void AssignSources()
    {
        // holder starts at the farthest sound that holds a source. Sources are taken back from the
        // end of the list.
        int holder = static_cast<int>(active.size()) - 1;
        while (holder >= 0 && !active[holder]->m_source)
            --holder;
        int i = 0;
        while (i < static_cast<int>(active.size())) {
            C_SoundBase* sound = active[i];
            // True when the sound holds a source or has just got one. UpdateSource may also Stop a
            // non-looping sound whose sample has ended.
            const bool served = sound->UpdateSource(true);
            if (!sound->m_playing)
                return; // it ended and left the list: the order is gone for this frame
            if (served) {
                ++i;
                continue;
            }
            // If no farther holder is left, every source belongs to a nearer sound, and the rest
            // of the list goes without one this frame.
            if (holder <= i)
                return;
            // The farthest holder gives up its source, and the same index is tried again. For
            // example, with an empty pool and the list [A none, B has a source, C has a source], C
            // releases its source and A takes it on the retry.
            active[holder]->ReleaseSource();
            do
                --holder;
            while (holder >= 0 && !active[holder]->m_source);
        }
    }

    void UpdatePending(float seconds)
    {
        // A pending sound is skipped while it plays. Once a non-looping sound has ended, a new
        // delay is drawn and it plays again.
        for (int i = static_cast<int>(pending.size()) - 1; i >= 0; --i) {
            C_SoundBase* sound = pending[i];
            if (sound->m_playing)
                continue;
            // A zero countdown means no delay has been drawn yet. For example, delays of 2 and 6
            // with a draw of 16384 give 2 + 4 x 0.5 = 4 seconds.
            if (sound->m_countdown == 0.0f)
                sound->m_countdown =
                    sound->m_minDelay + (sound->m_maxDelay - sound->m_minDelay) * GameRand() * kRandScale;
            sound->m_countdown -= seconds;
            if (sound->m_countdown > 0.0f)
                continue;
            sound->m_countdown = 0.0f;
            sound->Play();
        }
    }

    void Update(float seconds)
    {
        if (level < levelTarget)
            level = std::min(level + seconds, levelTarget);
        else if (level > levelTarget)
            level = std::max(level - seconds, levelTarget);

        static const S_HashedName kMainVolume("OptionsSoundsMainVolume");
        static const S_HashedName kSoundVolume("OptionsSoundsSoundVolume");
        static const S_HashedName kMusicVolume("OptionsSoundsMusicVolume");
        const S_Profile* profile = GetCurrentProfile();
        // With no profile every volume is 0, which silences both effects and music.
        const float main = profile ? profile->GetOptionValue(OPTIONS_SOUNDS, kMainVolume) : 0.0f;
        const float effects = profile ? profile->GetOptionValue(OPTIONS_SOUNDS, kSoundVolume) : 0.0f;
        const float music = profile ? profile->GetOptionValue(OPTIONS_SOUNDS, kMusicVolume) : 0.0f;

        // Options are percentages.
        musicVolume = main * level * 0.01f * music * 0.01f;
        MusicSetVolume(musicVolume);

        effectsVolume = main * level * 0.01f * effects * 0.01f;
        // Only active sounds get the new gain. UpdateSource writes it to their sources while they
        // play.
        for (C_SoundBase* sound : active)
            sound->m_effectiveGain = sound->m_baseGain * effectsVolume;

        UpdateListener(seconds);

        if (!active.empty()) {
            resortTimer += seconds;
            // Re-sorts at most every quarter second, or right after any Play so a new sound
            // competes for a source in the same frame.
            if (resortTimer > kResortInterval || started) {
                resortTimer = 0.0f;
                started = false;
                Resort();
            }
            // Sources are assigned every frame, using the last order between re-sorts.
            AssignSources();
        }

        // Only owners holding a source send their position. Unforced updates skip positions that
        // have not changed.
        for (C_Sound* sound : positional)
            if (sound->m_source)
                sound->UpdateSourcePosition(false, seconds);

        // Delayed sounds start last, so a sound that starts now first gets a source in the next
        // update.
        UpdatePending(seconds);
    }
};

namespace {

S_SoundModule& Module()
{
    return S_SoundModule::Get();
}

// Device probe: what every listed device offers, written to the log only.
void ProbeDevice(const std::string& name)
{
    // Opens the device with its own context, counts the sources it can create and closes it again.
    // Only the log keeps the result.
    ALCdevice* device = alcOpenDevice(name.c_str());
    if (!device)
        return;
    if (ALCcontext* context = alcCreateContext(device, nullptr)) {
        alcMakeContextCurrent(context);
        const ALCchar* specifier = alcGetString(device, ALC_DEVICE_SPECIFIER);
        ALCint major = 0, minor = 0;
        alcGetIntegerv(device, ALC_MAJOR_VERSION, 1, &major);
        alcGetIntegerv(device, ALC_MINOR_VERSION, 1, &minor);
        std::vector<ALuint> sources;
        // Sources are created one at a time until OpenAL refuses or kProbeSourceLimit is reached.
        while (static_cast<int>(sources.size()) < kProbeSourceLimit) {
            ALuint source = 0;
            alGenSources(1, &source);
            if (AlFailed())
                break;
            sources.push_back(source);
        }
        if (!sources.empty())
            alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
        AlFailed();
        ALCint attributeCount = 0;
        alcGetIntegerv(device, ALC_ATTRIBUTES_SIZE, 1, &attributeCount);
        // The attribute count is bounded before the vector is allocated.
        if (attributeCount > 0 && attributeCount < 1024) {
            std::vector<ALCint> attributes(static_cast<size_t>(attributeCount), 0);
            alcGetIntegerv(device, ALC_ALL_ATTRIBUTES, attributeCount, attributes.data());
        }
        LogMessage("sound device \"%s\": OpenAL %d.%d, %d sources", specifier ? specifier : name.c_str(), major,
                   minor, static_cast<int>(sources.size()));
        // The probe context is released so it is no longer current when Init creates the main one.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
    }
    alcCloseDevice(device);
}

} // namespace

// ---- C_SoundBase --------------------------------------------------------------------------

C_SoundBase::C_SoundBase() = default;

C_SoundBase::~C_SoundBase()
{
    S_SoundModule& module = Module();
    // The sound leaves every module list before it goes. A pointer left in a list would be used by
    // the next update.
    RemoveSwapLast(module.pending, this);
    Stop();
    ReleaseSource();
}

bool C_SoundBase::SetSample(const char* name)
{
    // Changing the sample stops the sound, cancels any delayed start and switches looping back on.
    Stop();
    RemoveSwapLast(Module().pending, this);
    m_sampleName = name ? name : "";
    const S_SampleRecord& record = Module().LoadSample(m_sampleName);
    m_stereo = record.stereo;
    m_loop = 1;
    // The buffer is attached only when the sound next holds a source. The return value tells
    // whether the sample loaded.
    m_dirty |= SOUND_DIRTY_BUFFER | SOUND_DIRTY_LOOP;
    return record.buffer != 0;
}

void C_SoundBase::Play()
{
    if (m_playing)
        return;
    S_SoundModule& module = Module();
    module.started = true;
    m_playing = 1;
    module.active.push_back(this);
    // Only placed sounds need position updates each frame: they have an owner and are neither
    // relative nor stereo.
    if (m_owner && !m_relative && !m_stereo)
        module.positional.push_back(m_owner);
}

void C_SoundBase::Stop()
{
    if (!m_playing)
        return;
    m_playing = 0;
    ReleaseSource();
    S_SoundModule& module = Module();
    RemoveSwapLast(module.active, this);
    if (m_owner)
        RemoveSwapLast(module.positional, m_owner);
}

// Delays of 0 and 0 mean play now and loop. Any other delays stop the sound, make it non-looping
// and put it in pending.
void C_SoundBase::Start(float minDelay, float maxDelay)
{
    S_SoundModule& module = Module();
    RemoveSwapLast(module.pending, this);
    m_minDelay = minDelay;
    m_maxDelay = maxDelay;
    m_countdown = 0.0f;
    if (minDelay == 0.0f && maxDelay == 0.0f) {
        SetLoop(true);
        Play();
        return;
    }
    Stop();
    SetLoop(false);
    module.pending.push_back(this);
}

bool C_SoundBase::IsPending() const
{
    return Module().IsPending(this);
}

float C_SoundBase::GetPlayOffset() const
{
    // Without a source there is no play position, so 0 is returned. A failed query also gives 0.
    if (!m_source)
        return 0.0f;
    ALfloat offset = 0.0f;
    alGetSourcef(m_source, AL_SEC_OFFSET, &offset);
    if (AlFailed())
        return 0.0f;
    return offset;
}

// Like the other setters, this only stores values and sets a flag. ApplyParams writes flagged
// values once a source is held.
void C_SoundBase::SetDistances(float referenceDistance, float maxDistance, float rolloff)
{
    m_referenceDistance = referenceDistance;
    m_maxDistance = maxDistance;
    m_rolloff = rolloff;
    m_dirty |= SOUND_DIRTY_DISTANCE;
}

void C_SoundBase::SetStartOffset(float seconds)
{
    m_startOffset = seconds;
    m_dirty |= SOUND_DIRTY_OFFSET;
}

void C_SoundBase::SetLoop(bool loop)
{
    m_loop = loop ? 1 : 0;
    m_dirty |= SOUND_DIRTY_LOOP;
}

void C_SoundBase::SetRelative(bool relative)
{
    m_relative = relative ? 1 : 0;
    m_dirty |= SOUND_DIRTY_RELATIVE;
}

void C_SoundBase::SetPitch(float pitch)
{
    m_pitch = pitch;
    m_dirty |= SOUND_DIRTY_PITCH;
}

void C_SoundBase::ApplyParams()
{
    const uint32_t dirty = m_dirty;
    m_dirty = 0;
    // Without a source the flags are simply dropped. A source taken later still gets every
    // parameter, because UpdateSource sets all flags first.
    if (!m_source)
        return;
    if (dirty & SOUND_DIRTY_BUFFER) {
        const S_SampleRecord& record = Module().LoadSample(m_sampleName);
        m_stereo = record.stereo;
        alSourcei(m_source, AL_BUFFER, static_cast<ALint>(record.buffer));
        AlFailed();
        // Placed at once with force, so the new buffer does not start at the source's old
        // position.
        if (record.buffer && m_owner)
            m_owner->UpdateSourcePosition(true, 1.0f);
    }
    if (dirty & SOUND_DIRTY_OFFSET) {
        alSourcef(m_source, AL_SEC_OFFSET, m_startOffset);
        AlFailed();
    }
    if (dirty & SOUND_DIRTY_DISTANCE) {
        alSourcef(m_source, AL_REFERENCE_DISTANCE, m_referenceDistance);
        AlFailed();
        alSourcef(m_source, AL_MAX_DISTANCE, m_maxDistance);
        AlFailed();
        alSourcef(m_source, AL_ROLLOFF_FACTOR, m_rolloff);
        AlFailed();
    }
    if (dirty & SOUND_DIRTY_LOOP) {
        alSourcei(m_source, AL_LOOPING, m_loop ? AL_TRUE : AL_FALSE);
        AlFailed();
    }
    if (dirty & SOUND_DIRTY_RELATIVE) {
        alSourcei(m_source, AL_SOURCE_RELATIVE, m_relative ? AL_TRUE : AL_FALSE);
        AlFailed();
    }
    if (dirty & SOUND_DIRTY_PITCH) {
        alSourcef(m_source, AL_PITCH, m_pitch);
        AlFailed();
    }
}

// With want false, drops the source and returns whether there was one. With want true, returns
// whether the sound holds a source afterwards.
bool C_SoundBase::UpdateSource(bool want)
{
    if (!want) {
        if (!m_source)
            return false;
        ReleaseSource();
        return true;
    }
    if (m_source) {
        ALint state = 0;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        AlFailed();
        // The gain is written every frame while the source plays. Other parameters are written
        // only when flagged.
        if (state == AL_PLAYING) {
            alSourcef(m_source, AL_GAIN, m_effectiveGain);
            AlFailed();
            if (m_dirty)
                ApplyParams();
        } else if (!m_loop) {
            Stop(); // the sample ended
        }
        return true;
    }
    const ALuint source = Module().AcquireSource();
    if (!source)
        return false;
    m_source = source;
    // A reused source may still carry another sound's settings, so every parameter is written
    // before it plays.
    m_dirty = SOUND_DIRTY_ALL;
    ApplyParams();
    alSourcef(m_source, AL_GAIN, m_effectiveGain);
    AlFailed();
    alSourcePlay(m_source);
    AlFailed();
    return true;
}

void C_SoundBase::ReleaseSource()
{
    if (!m_source)
        return;
    Module().ReleaseSource(m_source);
    m_source = 0;
}

// ---- C_Sound ------------------------------------------------------------------------------

C_Sound::C_Sound() : C_Frame(static_cast<Ogre::SceneNode*>(nullptr))
{
    // A C_Sound is its own owner, so it takes part in distance sorting and positioning.
    m_owner = this;
}

C_Sound::C_Sound(const char* name) : C_Frame(name)
{
    m_owner = this;
}

C_Sound::~C_Sound()
{
    S_SoundModule& module = Module();
    RemoveSwapLast(module.positional, this);
    RemoveSwapLast(module.pending, static_cast<C_SoundBase*>(this));
    Stop();
    ReleaseSource();
    // With m_owner cleared, the base destructor's calls no longer reach this object as a C_Sound.
    m_owner = nullptr;
}

void C_Sound::SetFixedPosition(const S_Vector3& position)
{
    m_fixedPosition = position;
    m_fixedPositionSet = 1;
}

int C_Sound::CopyFrom(C_Frame* source, bool deep, C_Frame* root)
{
    // Returns 1 and copies nothing for a null source, this object itself or a source that is not a
    // sound. Otherwise it returns 0.
    if (!source || source == this || source->GetType() != FRAME_SOUND)
        return 1;
    C_Frame::CopyFrom(source, deep, root);
    auto* other = static_cast<C_Sound*>(source);
    Start(0.0f, 0.0f);
    Stop();
    if (SetSample(other->m_sampleName.c_str())) {
        SetLoop(true);
        Play();
    }
    m_baseGain = other->m_baseGain;
    SetDistances(other->m_referenceDistance, other->m_maxDistance, other->m_rolloff);
    SetStartOffset(other->m_startOffset);
    Stop();
    Play();
    // The final Start leaves the copy looping and playing if both of the source's delays are 0.
    // Otherwise the copy waits in pending with those delays.
    Start(other->m_minDelay, other->m_maxDelay);
    UpdateSourcePosition(true, 1.0f);
    return 0;
}

void C_Sound::UpdateSourcePosition(bool force, float frameTime)
{
    if (!m_source)
        return;
    S_Vector3 p;
    // A fixed position overrides the frame's world matrix.
    if (m_fixedPositionSet) {
        p = m_fixedPosition;
    } else {
        const S_Matrix34& world = GetWorldMatrix();
        // These are the translation entries of the 3x4 world matrix.
        p = S_Vector3{world.m[3], world.m[7], world.m[11]};
    }
    if (!force && p.x == m_lastSentPosition.x && p.y == m_lastSentPosition.y && p.z == m_lastSentPosition.z)
        return;
    // The listener lives in the engine's Y-up space: game Y and Z exchange.
    alSource3f(m_source, AL_POSITION, p.x, p.z, p.y);
    AlFailed();
    // A forced update records the position first, so the velocity below comes out zero.
    if (force)
        m_lastSentPosition = p;
    S_Vector3 v;
    if (frameTime > 0.0f) {
        v.x = (p.x - m_lastSentPosition.x) / frameTime;
        v.y = (p.y - m_lastSentPosition.y) / frameTime;
        v.z = (p.z - m_lastSentPosition.z) / frameTime;
    }
    // Velocity is sent only when forced or nonzero. For example, moving 0.1 units in 0.02 s gives
    // 5 units per second.
    if (force || v.x * v.x + v.y * v.y + v.z * v.z != 0.0f) {
        alSource3f(m_source, AL_VELOCITY, v.x, v.z, v.y);
        AlFailed();
    }
    m_lastSentPosition = p;
}

// ---- The module ---------------------------------------------------------------------------

void C_Sound::Init()
{
    S_SoundModule& module = Module();
    module.level = 1.0f;
    module.levelTarget = 1.0f;
    module.listenerKnown = false;
    LogMessage("C_Sound::Init");

    // Every listed device is probed for the log before the default device is opened.
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT")) {
        // The list is copied first: opening devices may change the text behind it.
        std::vector<std::string> names;
        if (const ALCchar* list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER))
            for (const ALCchar* name = list; *name; name += std::strlen(name) + 1)
                names.emplace_back(name);
        const ALCchar* defaultName = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
        LogMessage("sound devices: %d, default \"%s\"", static_cast<int>(names.size()),
                   defaultName ? defaultName : "");
        for (const std::string& name : names)
            ProbeDevice(name);
    }

    module.device = alcOpenDevice(nullptr);
    if (module.device) {
        module.context = alcCreateContext(module.device, nullptr);
        if (module.context)
            alcMakeContextCurrent(module.context);
        else
            LogMessage("C_Sound::Init: no sound context; the game goes on without sound");
    } else {
        LogMessage("C_Sound::Init: no sound device; the game goes on without sound");
    }
    alGetError(); // start with a clean error state

    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    AlFailed();
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    AlFailed();
    // The listener looks along +X with +Y up until the first camera update.
    const ALfloat orientation[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    AlFailed();
    // Gain falls linearly from the reference distance to the max distance and stays there beyond
    // it. For example, with ref 1, max 10 and rolloff 0.5, a distance of 5.5 gives 1 - 0.5 x 4.5 /
    // 9 = 0.75.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    AlFailed();

    // Music has its own device and is started after effects.
    MusicInit();
}

void C_Sound::Shutdown()
{
    S_SoundModule& module = Module();
    // Playing sounds give their sources back first, so that no sound keeps
    // the name of a source that is gone.
    for (C_SoundBase* sound : module.active)
        sound->ReleaseSource();
    // Buffers are deleted only after the playing sounds have detached them. The cache is emptied
    // so later lookups load again.
    for (auto& [name, record] : module.samples) {
        if (record.buffer) {
            alDeleteBuffers(1, &record.buffer);
            AlFailed();
        }
    }
    module.samples.clear();
    if (!module.freeSources.empty()) {
        // Only pooled sources are deleted here. The sources of playing sounds were put into the
        // pool just above.
        alDeleteSources(static_cast<ALsizei>(module.freeSources.size()), module.freeSources.data());
        AlFailed();
    }
    module.freeSources.clear();
    module.usedSources.clear();
    if (module.context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(module.context);
        module.context = nullptr;
    }
    if (module.device) {
        alcCloseDevice(module.device);
        module.device = nullptr;
    }
    MusicShutdown();
}

void C_Sound::LoadSoundTable()
{
    LoadSoundTableFrom("table");
}

namespace {

float FloatAttribute(const TiXmlElement* element, const char* name, float fallback)
{
    const char* value = FindAttributeByHash(element, name);
    // A missing attribute gives the fallback. A value that is not a number reads as 0 through
    // atof.
    return value ? static_cast<float>(std::atof(value)) : fallback;
}

} // namespace

void LoadSoundTableFrom(const char* group)
{
    LogMessage("C_Sound::LoadSoundTable()");
    S_SoundModule& module = Module();
    // The table is cleared before loading, so a missing or empty file leaves no sounds.
    module.table.clear();
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument(group, "sound_table.xml", false));
    if (!document)
        return;
    const TiXmlElement* root = document->FirstChildElement();
    if (!root)
        return;
    for (const TiXmlElement* category = root->FirstChildElement("category"); category;
         category = category->NextSiblingElement("category")) {
        const char* categoryId = FindAttributeByHash(category, "id");
        if (!categoryId) {
            LogMessage("sound_table.xml: a category without \"id\" is skipped (row %d)", category->Row());
            continue;
        }
        // A non-numeric id reads as 0 through atoi, and categories with the same id merge.
        auto& sounds = module.table[std::atoi(categoryId)];
        for (const TiXmlElement* sound = category->FirstChildElement("sound"); sound;
             sound = sound->NextSiblingElement("sound")) {
            const char* id = FindAttributeByHash(sound, "id");
            const char* fileName = FindAttributeByHash(sound, "filename");
            if (!id || !fileName || !*fileName) {
                LogMessage("sound_table.xml: a sound without \"id\" or \"filename\" is skipped (row %d)",
                           sound->Row());
                continue;
            }
            S_SoundVariant variant;
            variant.fileName = fileName;
            variant.id = std::atoi(id);
            variant.referenceDistance = FloatAttribute(sound, "ref", 1.0f);
            variant.maxDistance = FloatAttribute(sound, "max", 10.0f);
            variant.rolloff = FloatAttribute(sound, "rolloff", 0.5f);
            const char* loop = FindAttributeByHash(sound, "loop");
            // loop and positional default to 1 when absent, and any nonzero number turns them on.
            variant.loop = loop ? (std::atoi(loop) != 0) : 1;
            const char* positional = FindAttributeByHash(sound, "positional");
            variant.positional = positional ? (std::atoi(positional) != 0) : 1;
            // Sounds sharing one id become variants of that id. PlayTableSound picks among them at
            // random.
            sounds[variant.id].push_back(std::move(variant));
        }
    }
}

const std::vector<S_SoundVariant>* FindSoundTableEntry(int category, int id)
{
    const auto& table = Module().table;
    auto c = table.find(category);
    if (c == table.end())
        return nullptr;
    auto s = c->second.find(id);
    // An id with no variants counts as missing, so PlayTableSound never takes a remainder by zero.
    if (s == c->second.end() || s->second.empty())
        return nullptr;
    return &s->second;
}

size_t GetSoundTableSize()
{
    size_t count = 0;
    // Counts distinct sound ids across all categories, not variants.
    for (const auto& [category, sounds] : Module().table)
        count += sounds.size();
    return count;
}

S_SoundStats GetSoundStats()
{
    const S_SoundModule& module = Module();
    S_SoundStats stats;
    // The device counts as open only when a context exists too.
    stats.deviceOpen = module.device != nullptr && module.context != nullptr;
    stats.active = module.active.size();
    stats.positional = module.positional.size();
    stats.pending = module.pending.size();
    stats.sourcesInUse = module.usedSources.size();
    stats.sourcesFree = module.freeSources.size();
    stats.cachedSamples = module.samples.size();
    stats.sampleLookups = module.sampleLookups;
    stats.level = module.level;
    stats.effectsVolume = module.effectsVolume;
    stats.musicVolume = module.musicVolume;
    return stats;
}

const std::vector<C_SoundBase*>& GetActiveSounds()
{
    return Module().active;
}

} // namespace audio
} // namespace sys

void UpdateSounds(float seconds)
{
    sys::audio::S_SoundModule::Get().Update(seconds);
}

sys::audio::C_Sound* PlayTableSound(int category, int id)
{
    using namespace sys::audio;
    const std::vector<S_SoundVariant>* variants = FindSoundTableEntry(category, id);
    if (!variants)
        return nullptr;
    // For example, with 3 variants a draw of 7 picks index 1.
    const S_SoundVariant& variant = (*variants)[static_cast<size_t>(GameRand()) % variants->size()];
    // No sound is created without a scene manager, because a C_Sound is a frame.
    if (!GetFrameSceneManager()) {
        LogMessage("sound %d/%d: no scene to place it in", category, id);
        return nullptr;
    }
    // The new sound is returned to the caller and is not played here. The caller starts it with
    // Play or Start.
    auto* sound = new C_Sound();
    sound->SetSample(variant.fileName.c_str());
    // Non-positional variants are relative to the listener. Positional ones take the table's
    // distances.
    if (!variant.positional) {
        sound->SetRelative(true);
    } else {
        sound->SetDistances(variant.referenceDistance, variant.maxDistance, variant.rolloff);
    }
    sound->SetLoop(variant.loop != 0);
    return sound;
}

void SetSoundLevelTarget(float target)
{
    // The update moves the level toward this target at one unit per second. For example, a target
    // of 0 fades every sound out.
    sys::audio::S_SoundModule::Get().levelTarget = target;
}

float GetSoundLevelTarget()
{
    return sys::audio::S_SoundModule::Get().levelTarget;
}
