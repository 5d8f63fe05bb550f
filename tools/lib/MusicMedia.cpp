/*
 * Synthesises short tone sequences and encodes them with libsndfile entirely in memory, then
 * registers a play list, two tracks and their captions with the media builder. The Memory
 * callbacks implement libsndfile's virtual I/O over a string with a cursor, including the seeks
 * back that encoders use to patch headers. The bytes are complete only after sf_close, so they are
 * taken last.
 */
#include "tools/lib/MusicMedia.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tooling {

namespace {

// libsndfile writing into a string; the FLAC writer seeks back for its header.
struct S_MemoryFile {
    std::string bytes;
    // Read/write cursor. A seek may move it past the end; the next write zero-fills the gap up to
    // it.
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<S_MemoryFile*>(user)->bytes.size());
}

// Any whence other than SEEK_CUR or SEEK_END counts as SEEK_SET. Negative results are clamped to
// 0.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    S_MemoryFile& file = *static_cast<S_MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? file.position
                      : whence == SEEK_END ? static_cast<sf_count_t>(file.bytes.size())
                                           : 0;
    file.position = std::max<sf_count_t>(0, base + offset);
    return file.position;
}

sf_count_t MemoryRead(void* buffer, sf_count_t count, void* user)
{
    S_MemoryFile& file = *static_cast<S_MemoryFile*>(user);
    const sf_count_t size = static_cast<sf_count_t>(file.bytes.size());
    // A cursor past the end makes the remaining count negative, which is clamped to a zero-byte
    // read.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - file.position));
    if (n > 0)
        std::memcpy(buffer, file.bytes.data() + file.position, static_cast<size_t>(n));
    file.position += n;
    return n;
}

// Writes at the cursor, overwriting in place or growing the string. After a seek beyond the end,
// resize leaves the skipped bytes zero.
sf_count_t MemoryWrite(const void* buffer, sf_count_t count, void* user)
{
    S_MemoryFile& file = *static_cast<S_MemoryFile*>(user);
    const size_t end = static_cast<size_t>(file.position + count);
    if (file.bytes.size() < end)
        file.bytes.resize(end);
    std::memcpy(&file.bytes[static_cast<size_t>(file.position)], buffer, static_cast<size_t>(count));
    file.position += count;
    return count;
}

sf_count_t MemoryTell(void* user)
{
    return static_cast<S_MemoryFile*>(user)->position;
}

} // namespace

std::string SynthesiseToneTrack(const std::string& format, int sampleRate, int channels, float seconds,
                                const std::vector<float>& notes)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    info.samplerate = sampleRate;
    info.channels = channels;
    // Any unrecognised format name falls back to 16-bit PCM WAV.
    if (format == "flac")
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    else if (format == "ogg")
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    else if (format == "opus")
        info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;  // rates of 8, 12, 16, 24 or 48 kHz only
    else if (format == "mp3")
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    else
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    S_MemoryFile memory;
    SF_VIRTUAL_IO io = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    // Empty when libsndfile rejects the format, rate or channel combination.
    if (!file)
        return std::string();

    // Always at least one frame. At 22050 Hz, 8 s gives 176400 frames; with eight notes each note
    // lasts 22050 frames.
    const sf_count_t frames = std::max<sf_count_t>(1, static_cast<sf_count_t>(seconds * sampleRate));
    const sf_count_t noteFrames = std::max<sf_count_t>(1, frames / std::max<sf_count_t>(1, notes.size()));
    const double twoPi = 6.283185307179586;
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        // Frames left after the last whole note keep the last note instead of indexing past the
        // list. An empty list plays silence.
        const size_t note = std::min(static_cast<size_t>(i / noteFrames), notes.empty() ? 0 : notes.size() - 1);
        const double hz = notes.empty() ? 0.0 : notes[note];
        const double t = static_cast<double>(i) / sampleRate;
        // Each note swells in and fades out over its length: no clicks.
        const double phase = static_cast<double>(i % noteFrames) / static_cast<double>(noteFrames);
        // Half a sine period: zero at the note's start, full at its middle, and falling back
        // toward zero at its end.
        const double envelope = std::sin(phase * twoPi * 0.5);
        // Fundamental plus an octave at 0.3 strength, so the peak stays near 0.3 * 1.3 = 0.39,
        // well inside [-1, 1]. A 0 Hz note gives silence.
        const double value = hz > 0.0 ? 0.3 * envelope * (std::sin(twoPi * hz * t) + 0.3 * std::sin(twoPi * hz * 2 * t)) : 0.0;
        // Every channel gets the same sample, interleaved frame by frame.
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i * channels + c)] = static_cast<float>(value);
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    // A short write yields an empty string. The bytes are read only after sf_close has flushed
    // them.
    return written == frames ? memory.bytes : std::string();
}

void AddMusicMedia(MediaBuilder& media)
{
    // The file names here must match the names under which the tracks are added to the sound
    // package below.
    media.AddToPackage("table", "music.xml2",
                       "<table>\n"
                       "  <music ID=\"MusicHighway\" file=\"music_highway.flac\"/>\n"
                       "  <music ID=\"MusicValley\" file=\"music_valley.wav\"/>\n"
                       "</table>\n");
    // A slow arpeggio in A minor and one in C major, each eight seconds.
    media.AddToPackage("sound", "music_highway.flac",
                       SynthesiseToneTrack("flac", 22050, 1, 8.0f,
                                           {220.0f, 261.63f, 329.63f, 440.0f, 329.63f, 261.63f, 220.0f, 0.0f}));
    media.AddToPackage("sound", "music_valley.wav",
                       SynthesiseToneTrack("wav", 11025, 1, 8.0f,
                                           {261.63f, 329.63f, 392.0f, 523.25f, 392.0f, 329.63f, 261.63f, 0.0f}));
    // Caption tags are each play-list ID followed by Author or Title.
    media.WriteFile("texts/texts_music.xml",
                    "<table>\n"
                    "  <a tag=\"MusicHighwayAuthor\" value=\"TrakVolt\"/>\n"
                    "  <a tag=\"MusicHighwayTitle\" value=\"Highway tone\"/>\n"
                    "  <a tag=\"MusicValleyAuthor\" value=\"TrakVolt\"/>\n"
                    "  <a tag=\"MusicValleyTitle\" value=\"Valley tone\"/>\n"
                    "  <a tag=\"CustomPlaylistAuthor\" value=\"Your music\"/>\n"
                    "  <a tag=\"CustomPlaylistTitle\" value=\"custom_music\"/>\n"
                    "</table>\n");
}

} // namespace tooling
