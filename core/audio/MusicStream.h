#pragma once
#include <OgreDataStream.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

// Decodes one streamed track (WAV, FLAC, Ogg Vorbis/Opus, MP3: libsndfile
// detects the format) straight from an engine data stream into interleaved
// 16-bit samples, mono or stereo. Tracks with more than two channels play
// their first two.
class C_MusicDecoder {
public:
    // The most frames one Read hands out; the scratch space is sized for it
    // when the track opens, so reading allocates nothing.
    static constexpr size_t kMaxChunkFrames = 16384;
    // Tracks with more channels than this are refused.
    static constexpr int kMaxChannels = 8;

    C_MusicDecoder() = default;
    ~C_MusicDecoder();
    C_MusicDecoder(const C_MusicDecoder&) = delete;
    C_MusicDecoder& operator=(const C_MusicDecoder&) = delete;

    // Opens the stream; false when it is not a track libsndfile can decode
    // (the reason is in error()).
    bool Open(Ogre::DataStreamPtr stream);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    // Decodes up to frames (at most kMaxChunkFrames) into out, which holds
    // frames x channels() samples. Returns the frames decoded: fewer at the
    // end of the track, 0 once it is over or when decoding failed (failed()).
    size_t Read(int16_t* out, size_t frames);

    // 1 or 2: the channels Read hands out.
    int channels() const { return m_outChannels; }
    int sampleRate() const { return m_sampleRate; }
    bool failed() const { return m_failed; }
    const std::string& error() const { return m_error; }

private:
    SNDFILE* m_file = nullptr;
    Ogre::DataStreamPtr m_stream;
    int m_fileChannels = 0;
    int m_outChannels = 0;
    int m_sampleRate = 0;
    bool m_failed = false;
    std::string m_error;
    std::vector<int16_t> m_wide;  // frames of every channel, for tracks of more than two
};
