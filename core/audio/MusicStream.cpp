/*
 * Decodes streamed music tracks with libsndfile, reading straight from an engine data stream. A
 * table of callbacks lets libsndfile treat the stream as a file with length, seek, read and tell.
 * Open checks the detected layout, keeps the stream alive for as long as the file handle, and
 * sizes the scratch space. Read then hands out interleaved 16-bit frames, keeping only the first
 * two channels of wider tracks. Close resets every field, so one decoder can be opened again and
 * again.
 */
#include "core/audio/MusicStream.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace {

// libsndfile's virtual file over an engine data stream. Positions are kept
// inside the stream: some engine streams refuse to seek past their end.
sf_count_t StreamLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<Ogre::DataStream*>(user)->size());
}

// Turns whence into a base, adds the offset and clamps the result to 0..size. For example, with
// size 1000 and tell 900, SEEK_CUR +500 gives 1400, which is clamped to 1000. Any other whence
// returns -1. The stream's real position is returned, not the requested one.
sf_count_t StreamSeek(sf_count_t offset, int whence, void* user)
{
    Ogre::DataStream* stream = static_cast<Ogre::DataStream*>(user);
    const sf_count_t size = static_cast<sf_count_t>(stream->size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<sf_count_t>(stream->tell());
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    sf_count_t target = base + offset;
    // If a positive offset wraps the signed sum below the base, the seek goes to the end.
    if (offset > 0 && target < base)  // overflow
        target = size;
    target = std::clamp<sf_count_t>(target, 0, size);
    stream->seek(static_cast<size_t>(target));
    return static_cast<sf_count_t>(stream->tell());
}

sf_count_t StreamRead(void* buffer, sf_count_t count, void* user)
{
    // A zero or negative count reads nothing, so the size_t cast below never gets a negative
    // value.
    if (count <= 0)
        return 0;
    return static_cast<sf_count_t>(static_cast<Ogre::DataStream*>(user)->read(buffer, static_cast<size_t>(count)));
}

sf_count_t StreamWrite(const void*, sf_count_t, void*)
{
    // Files are opened read-only, so writes report zero bytes.
    return 0;
}

sf_count_t StreamTell(void* user)
{
    return static_cast<sf_count_t>(static_cast<Ogre::DataStream*>(user)->tell());
}

SF_VIRTUAL_IO g_streamIo = {StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};

} // namespace

C_MusicDecoder::~C_MusicDecoder()
{
    Close();
}

void C_MusicDecoder::Close()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_stream.reset();
    m_fileChannels = m_outChannels = m_sampleRate = 0;
    m_failed = false;
}

bool C_MusicDecoder::Open(Ogre::DataStreamPtr stream)
{
    // Close runs first, so reopening drops the previous file and stream.
    Close();
    m_error.clear();
    if (!stream) {
        m_error = "no stream";
        return false;
    }
    SF_INFO info;
    std::memset(&info, 0, sizeof(info));
    SNDFILE* file = sf_open_virtual(&g_streamIo, SFM_READ, &info, stream.get());
    if (!file) {
        // Without a handle, libsndfile reports the error of the most recent failed open.
        m_error = sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.samplerate > 384000) {
        m_error = "unsupported layout: " + std::to_string(info.channels) + " channels at " +
                  std::to_string(info.samplerate) + " Hz";
        sf_close(file);
        return false;
    }
    m_file = file;
    // The stream is kept until Close because the I/O callbacks read through the raw pointer given
    // to sf_open_virtual.
    m_stream = std::move(stream);
    m_fileChannels = info.channels;
    // Output is limited to stereo. For example, a 6-channel file gives channels() 2.
    m_outChannels = std::min(info.channels, 2);
    m_sampleRate = info.samplerate;
    if (m_fileChannels > 2)
        m_wide.resize(kMaxChunkFrames * static_cast<size_t>(m_fileChannels));
    // Floating-point sources are scaled into the 16-bit range, not wrapped.
    sf_command(m_file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    return true;
}

size_t C_MusicDecoder::Read(int16_t* out, size_t frames)
{
    if (!m_file || m_failed || !out)
        return 0;
    // This limit keeps the wide scratch big enough: it holds 16384 frames times the file's channel
    // count.
    frames = std::min(frames, kMaxChunkFrames);
    sf_count_t got = 0;
    if (m_fileChannels <= 2) {
        got = sf_readf_short(m_file, out, static_cast<sf_count_t>(frames));
    } else {
        got = sf_readf_short(m_file, m_wide.data(), static_cast<sf_count_t>(frames));
        for (sf_count_t i = 0; i < got; ++i) {
            out[i * 2] = m_wide[static_cast<size_t>(i * m_fileChannels)];
            out[i * 2 + 1] = m_wide[static_cast<size_t>(i * m_fileChannels + 1)];
        }
    }
    // A short read by itself means the track has ended. Only a short read together with a
    // libsndfile error marks the decoder failed, and after that Read returns 0.
    if (got < static_cast<sf_count_t>(frames) && sf_error(m_file) != SF_ERR_NO_ERROR) {
        m_failed = true;
        m_error = sf_strerror(m_file);
    }
    return got > 0 ? static_cast<size_t>(got) : 0;
}
