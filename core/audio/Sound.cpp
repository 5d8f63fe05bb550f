#include "core/audio/Sound.h"

namespace {
float g_soundLevelTarget = 1.0f;
}

namespace sys {
namespace audio {

void C_Sound::Init() {}
void C_Sound::Shutdown() {}
void C_Sound::LoadSoundTable() {}

} // namespace audio
} // namespace sys

void UpdateSounds(float seconds) {}

void SetSoundLevelTarget(float target)
{
    g_soundLevelTarget = target;
}

float GetSoundLevelTarget()
{
    return g_soundLevelTarget;
}
