#pragma once
#include "tools/lib/SampleMedia.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tooling {

// A plain PCM WAVE file (canonical 44-byte header).
std::string BuildWave(uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample, const std::string& data);

// A sine tone as a WAVE file: frequency in Hz, length in seconds, 8 or 16
// bits, one or two channels (the second a fifth above the first), faded in
// and out over a few milliseconds so that it does not click.
std::string BuildToneWave(float frequency, float seconds, uint32_t sampleRate = 8000, uint32_t channels = 1,
                          uint32_t bitsPerSample = 8, float amplitude = 0.5f);

// The samples of the sample media: name (without ".wav") and WAVE bytes.
struct SampleSound {
    std::string name;
    std::string bytes;
};
std::vector<SampleSound> SampleSounds();

// The sample "sound_table.xml": every interface sound (category 2000, ids
// 0..34) on one of the sample tones, and a positional looping ambience with
// three variants (category 1, id 0).
std::string SampleSoundTable();

// The sound table into table.dtf and the samples into sound.dtf.
void AddSoundMedia(MediaBuilder& media);

} // namespace tooling
