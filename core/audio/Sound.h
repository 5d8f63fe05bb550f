#pragma once
// The effects side of the audio system: one OpenAL device and context, a pool
// of at most 16 sources shared by every playing sound (the nearest win), WAVE
// samples from the "sound" resource group cached by name, and the sound table
// "sound_table.xml" that menus, the HUD, game types and vehicles play from.
// Main thread only.
#include "core/Math.h"
#include "scene/Frame.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {
namespace audio {

// Source parameters a sound must send at its next update.
constexpr uint32_t SOUND_DIRTY_BUFFER = 0x1;
constexpr uint32_t SOUND_DIRTY_OFFSET = 0x2;
constexpr uint32_t SOUND_DIRTY_DISTANCE = 0x4; // reference distance, max distance, rolloff
constexpr uint32_t SOUND_DIRTY_LOOP = 0x8;
constexpr uint32_t SOUND_DIRTY_RELATIVE = 0x10;
constexpr uint32_t SOUND_DIRTY_PITCH = 0x20;
constexpr uint32_t SOUND_DIRTY_ALL = 0xFFFFFF; // a new source gets everything

constexpr int kMaxSoundSources = 16;
// The sound table category of the interface sounds (ids 0..34).
constexpr int kInterfaceSoundCategory = 2000;

enum E_InterfaceSound : int {
    SOUND_CLICK = 0,
    SOUND_CLICK_POPUP = 1,
    SOUND_DISABLED = 2,
    SOUND_EVNT_SWITCH = 3,
    SOUND_MES_CLOSE = 4,
    SOUND_MES_POPUP = 5,
    SOUND_SLIDE_IN = 6,
    SOUND_SLIDE_OUT = 7,
    SOUND_CLICK_F = 8,
    SOUND_F_BUY = 9,
    SOUND_F_SELL = 10,
    SOUND_NEW_INFO = 11,
    SOUND_EVNT_ACTIVATE = 12,
    SOUND_WARNING = 13,
    SOUND_CHECKPOINT_CLICK = 14,
    SOUND_CHECKPOINT = 15,
    SOUND_MISSION_FINISH = 16,
    SOUND_ITM_SWITCH = 17,
    SOUND_NO_5 = 18,
    SOUND_NO_4 = 19,
    SOUND_NO_3 = 20,
    SOUND_NO_2 = 21,
    SOUND_NO_1 = 22,
    SOUND_RACE_START = 23,
    SOUND_RACE_OVER = 24,
    SOUND_RECOVERY_REQUEST = 25,
    SOUND_RECOVERY_DONE = 26,
    SOUND_CHECKPOINT_WRONG = 27,
    SOUND_OUT_OF_TRACK = 28,
    SOUND_WRONG_WAY = 29,
    SOUND_STAR = 30,
    SOUND_PENALTY = 31,
    SOUND_SHIFT_LOW = 32,
    SOUND_SHIFT_GOOD = 33,
    SOUND_SHIFT_HI = 34,
    INTERFACE_SOUND_COUNT = 35,
};
// The interface sound names by id ("click" ... "shift_hi").
extern const char* const kInterfaceSoundNames[INTERFACE_SOUND_COUNT];

class C_Sound;
struct S_SoundModule;

// The playback state of one sound. A sound is idle, pending (waiting for a
// random pause before it plays once more) or playing (wants a source; it is
// silent until the per-frame update gives it one).
class C_SoundBase {
public:
    C_SoundBase();
    // Takes the sound off the pending list, stops it and gives its source back.
    virtual ~C_SoundBase();
    C_SoundBase(const C_SoundBase&) = delete;
    C_SoundBase& operator=(const C_SoundBase&) = delete;

    // Stops the sound, ends its pending state, loads the sample "name.wav"
    // through the cache and turns loop on. True when a buffer was obtained.
    bool SetSample(const char* name);
    // Into the active list (and the positional list unless relative or
    // stereo); nothing when already playing.
    void Play();
    // Out of the active and positional lists, source given back; nothing
    // when not playing.
    void Stop();
    // Both delays 0: loop and play. Otherwise stop, loop off, and play once
    // after each random pause between the two delays (seconds).
    void Start(float minDelay, float maxDelay);
    // Seconds into the sample of the source, 0 without one.
    float GetPlayOffset() const;

    // Sends the parameters whose dirty bits are set, then clears them.
    void ApplyParams();
    // Serves the sound for this frame: want = it should hold a source. False
    // when it wanted one and none was free, or did not want one and held none.
    bool UpdateSource(bool want);
    // Gives the source back to the pool (the sound stays playing, silent).
    void ReleaseSource();

    // ---- Parameters (each marks what must be sent) ----
    void SetBaseGain(float gain) { m_baseGain = gain; }
    float GetBaseGain() const { return m_baseGain; }
    void SetDistances(float referenceDistance, float maxDistance, float rolloff);
    float GetReferenceDistance() const { return m_referenceDistance; }
    float GetMaxDistance() const { return m_maxDistance; }
    float GetRolloff() const { return m_rolloff; }
    void SetStartOffset(float seconds);
    float GetStartOffset() const { return m_startOffset; }
    void SetLoop(bool loop);
    bool IsLooping() const { return m_loop != 0; }
    void SetRelative(bool relative);
    bool IsRelative() const { return m_relative != 0; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_pitch; }

    // ---- State ----
    const std::string& GetSampleName() const { return m_sampleName; }
    bool IsPlaying() const { return m_playing != 0; }
    bool IsStereo() const { return m_stereo != 0; }
    bool IsPending() const;
    uint32_t GetSource() const { return m_source; }
    float GetEffectiveGain() const { return m_effectiveGain; }
    uint32_t GetDirtyBits() const { return m_dirty; }
    float GetMinDelay() const { return m_minDelay; }
    float GetMaxDelay() const { return m_maxDelay; }
    float GetCountdown() const { return m_countdown; }
    // The placed sound this state belongs to, or null.
    C_Sound* GetOwnerSound() const { return m_owner; }

protected:
    C_Sound* m_owner = nullptr; // set by C_Sound; not counted

private:
    friend struct S_SoundModule;
    friend class C_Sound;

    uint32_t m_source = 0;
    std::string m_sampleName;
    float m_referenceDistance = 1.0f;
    float m_maxDistance = 10.0f;
    float m_rolloff = 1.0f;
    float m_startOffset = 0.0f;
    float m_minDelay = 0.0f;
    float m_maxDelay = 0.0f;
    float m_countdown = 0.0f;
    float m_baseGain = 1.0f;
    uint8_t m_loop = 1;
    uint8_t m_relative = 0;
    uint8_t m_playing = 0;
    uint8_t m_stereo = 0;
    float m_effectiveGain = 0.0f;
    float m_pitch = 1.0f;
    uint32_t m_dirty = SOUND_DIRTY_DISTANCE;
};

// A placed sound: a scene frame (kind 15) that is also a sound. Whoever
// plays one releases it with C_Frame::Release.
class C_Sound : public C_Frame, public C_SoundBase {
public:
    // Over a new unattached node named by the game's generator.
    C_Sound();
    // Over a new unattached node of that name.
    explicit C_Sound(const char* name);

    int GetType() const override { return FRAME_SOUND; }
    C_Frame* Create(const char* name) override { return new C_Sound(name); }
    // The frame copy, then the source's sample, gain, distances, start
    // offset and pending delays. Returns 1, copying no sound, when source is
    // not a sound.
    int CopyFrom(C_Frame* source, bool deep, C_Frame* root) override;

    // Sends the position (and the velocity since the last one) of a sound
    // that holds a source. Unless forced, an unchanged position sends nothing.
    void UpdateSourcePosition(bool force, float frameTime);

    // A position used instead of the frame's (game axes).
    void SetFixedPosition(const S_Vector3& position);
    void ClearFixedPosition() { m_fixedPositionSet = 0; }
    bool HasFixedPosition() const { return m_fixedPositionSet != 0; }
    const S_Vector3& GetFixedPosition() const { return m_fixedPosition; }
    const S_Vector3& GetLastSentPosition() const { return m_lastSentPosition; }
    // Squared distance to the listener at the last re-sort.
    float GetDistanceKey() const { return m_distanceKey; }

    // ---- The module ----
    // Opens the device and context, sets the listener defaults and starts the
    // music player. The game goes on silently when no device opens.
    static void Init();
    // Frees buffers and sources, closes the context and the device, then shuts the music player down.
    static void Shutdown();
    // Reads "sound_table.xml" of the group "table".
    static void LoadSoundTable();

protected:
    ~C_Sound() override;

private:
    friend struct S_SoundModule;

    S_Vector3 m_lastSentPosition;
    uint8_t m_fixedPositionSet = 0;
    S_Vector3 m_fixedPosition;
    float m_distanceKey = 0.0f;
};

// One sample choice of a sound table entry.
struct S_SoundVariant {
    std::string fileName;
    float referenceDistance = 1.0f;
    float maxDistance = 10.0f;
    float rolloff = 0.5f;
    int id = 0;
    uint8_t loop = 1;
    uint8_t positional = 1;
};

// Reads the sound table from another group (tools, tests, fuzzing); the
// table is emptied first.
void LoadSoundTableFrom(const char* group);
// The variants of (category, id), or null when the table has none.
const std::vector<S_SoundVariant>* FindSoundTableEntry(int category, int id);
// Number of entries (category, id pairs) in the table.
size_t GetSoundTableSize();

// What the module holds, for tests and the log.
struct S_SoundStats {
    bool deviceOpen = false;
    size_t active = 0;
    size_t positional = 0;
    size_t pending = 0;
    size_t sourcesInUse = 0;
    size_t sourcesFree = 0;
    size_t cachedSamples = 0;
    size_t sampleLookups = 0; // resource-group look-ups of samples since start
    float level = 1.0f;        // the global sound level now
    float effectsVolume = 0.0f;
    float musicVolume = 0.0f;
};
S_SoundStats GetSoundStats();
// The active list in its current order.
const std::vector<C_SoundBase*>& GetActiveSounds();

} // namespace audio
} // namespace sys

// Per-frame sound update (gains, positions, pending sounds, music volume).
void UpdateSounds(float seconds);

// A new sound for a sound table entry, with a random one of its variants,
// not yet playing (null for an unknown category or id). The caller plays or
// starts it, places it and releases it.
sys::audio::C_Sound* PlayTableSound(int category, int id);

// The global sound level fades toward this target: 1.0 normally, 0.35 under
// a menu over the running game, 0.15 while the window is inactive.
void SetSoundLevelTarget(float target);
float GetSoundLevelTarget();
