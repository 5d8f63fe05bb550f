/*
 * Makes the sample sounds: sine tones rendered to PCM samples and wrapped in a WAVE header, plus
 * the sound table that maps every interface sound id and the ambience variants onto those tones.
 * AddSoundMedia puts the table into table.dtf and each tone into sound.dtf as name + ".wav".
 */
#include "tools/lib/SoundMedia.h"

#include "core/audio/Sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tooling {

namespace {

// Little-endian, as RIFF fields are.
void Put16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

} // namespace

std::string BuildWave(uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample, const std::string& data)
{
    const uint32_t blockAlign = channels * (bitsPerSample / 8);
    std::string out = "RIFF";
    // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk, 8
    // for the data header, then the data and its pad byte. For example, 240 bytes of data give
    // 276.
    Put32(out, static_cast<uint32_t>(36 + data.size() + (data.size() & 1)));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1); // plain PCM
    Put16(out, channels);
    Put32(out, sampleRate);
    // Bytes per second: 8000 Hz, one channel and 8 bits give 8000, while stereo 16-bit would give
    // 32000.
    Put32(out, sampleRate * blockAlign);
    Put16(out, blockAlign);
    Put16(out, bitsPerSample);
    out += "data";
    // The data chunk's size leaves out the pad byte added below.
    Put32(out, static_cast<uint32_t>(data.size()));
    out += data;
    if (data.size() & 1)
        out.push_back('\0'); // chunks end on even offsets
    return out;
}

std::string BuildToneWave(float frequency, float seconds, uint32_t sampleRate, uint32_t channels,
                          uint32_t bitsPerSample, float amplitude)
{
    // The frame count is truncated: 0.25 s at 8000 Hz gives 2000 frames.
    const uint32_t frames = static_cast<uint32_t>(seconds * static_cast<float>(sampleRate));
    // At 8000 Hz the fade lasts 32 frames.
    const float fade = 0.004f * static_cast<float>(sampleRate); // 4 ms
    const double twoPi = 6.283185307179586;
    std::string data;
    data.reserve(frames * channels * (bitsPerSample / 8));
    for (uint32_t i = 0; i < frames; ++i) {
        // A linear ramp at both ends: with 2000 frames, frame 0 gets 0, frames 16 and 1984 get
        // 0.5, and frames at least 32 from either end get 1.
        const float edge = std::min({1.0f, static_cast<float>(i) / fade, static_cast<float>(frames - i) / fade});
        for (uint32_t c = 0; c < channels; ++c) {
            const double f = c == 0 ? frequency : frequency * 1.5;
            const double v = amplitude * edge * std::sin(twoPi * f * i / sampleRate);
            if (bitsPerSample == 8) {
                // 8-bit WAVE samples are unsigned and centred on 128, so v = 0.5 gives
                // lround(191.5) = 192.
                data.push_back(static_cast<char>(static_cast<uint8_t>(std::lround(128.0 + 127.0 * v))));
            } else {
                // 16-bit samples are signed and written little-endian.
                const int16_t s = static_cast<int16_t>(std::lround(32767.0 * v));
                Put16(data, static_cast<uint16_t>(s));
            }
        }
    }
    return BuildWave(channels, sampleRate, bitsPerSample, data);
}

std::vector<SampleSound> SampleSounds()
{
    // The defaults are 8000 Hz, mono and 8 bits; only ui_fanfare is stereo.
    return {
        {"ui_click", BuildToneWave(1760.0f, 0.03f)},
        {"ui_popup", BuildToneWave(880.0f, 0.08f)},
        {"ui_slide", BuildToneWave(660.0f, 0.12f)},
        {"ui_alert", BuildToneWave(440.0f, 0.2f)},
        {"ui_count", BuildToneWave(1320.0f, 0.1f)},
        {"ui_fanfare", BuildToneWave(523.25f, 0.3f, 8000, 2)},
        {"amb_hum_a", BuildToneWave(110.0f, 0.25f)},
        {"amb_hum_b", BuildToneWave(123.47f, 0.25f)},
        {"amb_hum_c", BuildToneWave(130.81f, 0.25f)},
    };
}

std::string SampleSoundTable()
{
    // Which tone each interface sound uses, by id.
    static const char* const kInterfaceSamples[sys::audio::INTERFACE_SOUND_COUNT] = {
        "ui_click", "ui_popup", "ui_click", "ui_click", "ui_popup", "ui_popup", "ui_slide", "ui_slide",
        "ui_click", "ui_fanfare", "ui_popup", "ui_alert", "ui_popup", "ui_alert", "ui_click", "ui_count",
        "ui_fanfare", "ui_click", "ui_count", "ui_count", "ui_count", "ui_count", "ui_count", "ui_fanfare",
        "ui_fanfare", "ui_alert", "ui_popup", "ui_alert", "ui_alert", "ui_alert", "ui_fanfare", "ui_alert",
        "ui_click", "ui_popup", "ui_alert"};
    std::string xml = "<table>\n  <category id=\"2000\">\n";
    char line[160];
    // One row per interface id, with that id's entry of kInterfaceSamples as the file and its name
    // from kInterfaceSoundNames as an XML comment. snprintf cuts any row longer than the 160-byte
    // buffer.
    for (int id = 0; id < sys::audio::INTERFACE_SOUND_COUNT; ++id) {
        std::snprintf(line, sizeof line, "    <sound id=\"%d\" filename=\"%s\" loop=\"0\" positional=\"0\"/> <!-- %s -->\n",
                      id, kInterfaceSamples[id], sys::audio::kInterfaceSoundNames[id]);
        xml += line;
    }
    xml += "  </category>\n  <category id=\"1\">\n";
    // All three variants share id 0 in category 1.
    for (const char* variant : {"amb_hum_a", "amb_hum_b", "amb_hum_c"}) {
        std::snprintf(line, sizeof line, "    <sound id=\"0\" filename=\"%s\" ref=\"2\" max=\"40\" rolloff=\"1\"/>\n",
                      variant);
        xml += line;
    }
    xml += "  </category>\n</table>\n";
    return xml;
}

void AddSoundMedia(MediaBuilder& media)
{
    // The table is stored as "sound_table.xml2", the name RequestedNameForFile gives it.
    media.AddToPackage("table", RequestedNameForFile("sound_table.xml"), SampleSoundTable());
    for (SampleSound& sound : SampleSounds())
        media.AddToPackage("sound", sound.name + ".wav", std::move(sound.bytes));
}

} // namespace tooling
