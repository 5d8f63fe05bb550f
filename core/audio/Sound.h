#pragma once

namespace sys {
namespace audio {

// The effects side of the audio system.
class C_Sound {
public:
    // Opens the device and context, sets the listener defaults and starts the
    // music player. The game goes on silently when no device opens.
    static void Init();
    // Frees buffers and sources, closes the context and the device, then shuts the music player down.
    static void Shutdown();
    // Reads "sound_table.xml".
    static void LoadSoundTable();
};

} // namespace audio
} // namespace sys

// Per-frame sound update (gains, positions, pending sounds, music volume).
void UpdateSounds(float seconds);

// The global sound level fades toward this target: 1.0 normally, 0.35 under
// a menu over the running game, 0.15 while the window is inactive.
void SetSoundLevelTarget(float target);
float GetSoundLevelTarget();
