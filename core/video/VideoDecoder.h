#pragma once
// FFmpeg behind a small decoder: opens a video file, decodes its picture
// stream frame by frame on the calling thread and writes a frame into rows of
// a 32-bit texture format. Damaged input is logged once per file and read as
// the end of the stream; nothing of it is ever trusted for a size.
#include <OgrePixelFormat.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class C_VideoDecoder {
public:
    C_VideoDecoder() = default;
    ~C_VideoDecoder();
    C_VideoDecoder(const C_VideoDecoder&) = delete;
    C_VideoDecoder& operator=(const C_VideoDecoder&) = delete;

    // Opens the file and its decoder (logged when that fails).
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_codec != nullptr; }
    const std::string& Path() const { return m_path; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Decodes the next frame as the pending frame; false at the end of the
    // stream. A pending frame not yet promoted is replaced.
    bool DecodeNext();
    // Seconds from the start at which the pending frame is due.
    double PendingTime() const { return m_pendingTime; }
    // Where the frames decoded so far end, in seconds from the start.
    double StreamEnd() const { return m_streamEnd; }
    // True once the decoder has given its last frame.
    bool Drained() const { return m_drained; }
    // The pending frame becomes the frame to show.
    void Promote();
    // Writes the frame to show into rows of width pixels of the format,
    // rowBytes apart; false (nothing written) without one or for a format it
    // cannot write. The frame to show is kept.
    bool WriteShown(uint8_t* rows, size_t rowBytes, Ogre::PixelFormat format);
    // Back to the first frame.
    bool Rewind();

    // The 32-bit texture formats WriteShown writes.
    static bool CanWrite(Ogre::PixelFormat format);

private:
    void LogDamage(const char* what, int code);

    std::string m_path;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwsContext* m_scale = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_pending = nullptr;
    AVFrame* m_shown = nullptr;
    int m_stream = -1;
    double m_timeBase = 0.0;
    int64_t m_startTime = 0;     // stream time of position 0
    double m_frameDuration = 0.04; // seconds, for frames that do not say
    int m_width = 0;
    int m_height = 0;
    double m_pendingTime = 0.0;
    double m_streamEnd = 0.0;
    bool m_inputEnded = false;   // the demuxer ran out; the decoder is draining
    bool m_drained = false;
    bool m_loggedDamage = false; // one line per file
};
