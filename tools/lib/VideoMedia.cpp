/*
 * Encodes frames drawn by a callback into an uncompressed BGR24 AVI with libavformat and
 * libavcodec, and returns the file's bytes. S_Muxer owns the format, codec, frame and packet
 * objects and frees them on every return. MakeVideo configures the raw-video encoder, writes the
 * header into a temporary file, encodes each frame, drains the encoder, writes the trailer and
 * reads the file back. Any failure yields an empty string with a message in error, and
 * AddVideoMedia writes its menu loop only when bytes came back.
 */
#include "tools/lib/VideoMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tooling {

namespace {

// Owns the libav objects of one encoding; the destructor frees whichever exist, so each early
// return in MakeVideo releases them.
struct S_Muxer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;

    ~S_Muxer()
    {
        // Still open only if MakeVideo returned before its own avio_closep, which clears pb.
        if (format && format->pb)
            avio_closep(&format->pb);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        avformat_free_context(format);
    }

    // Sends one frame (null: the flush) and writes every packet that comes out.
    bool Encode(AVFrame* input, AVStream* stream)
    {
        // A null input starts draining, after which receive reports AVERROR_EOF once every packet
        // is out.
        if (avcodec_send_frame(codec, input) < 0)
            return false;
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input and EOF that draining is done; neither is
            // a failure.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            // Packet times are in the codec's 1/fps base; the AVI writer may set its own stream
            // base when writing the header, so they are converted.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

// The empty string is MakeVideo's failure result; error may be null.
std::string Fail(std::string* error, const char* what)
{
    if (error)
        *error = what;
    return std::string();
}

} // namespace

std::string MakeVideo(int width, int height, int frames, int fps, const VideoPainter& paint, std::string* error)
{
    if (width <= 0 || height <= 0 || frames <= 0 || fps <= 0)
        return Fail(error, "video size, length or rate not positive");
    S_Muxer m;
    if (avformat_alloc_output_context2(&m.format, nullptr, "avi", nullptr) < 0 || !m.format)
        return Fail(error, "no AVI writer");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    if (!encoder)
        return Fail(error, "no raw video encoder");
    AVStream* stream = avformat_new_stream(m.format, nullptr);
    m.codec = avcodec_alloc_context3(encoder);
    m.frame = av_frame_alloc();
    m.packet = av_packet_alloc();
    if (!stream || !m.codec || !m.frame || !m.packet)
        return Fail(error, "out of memory");
    m.codec->width = width;
    m.codec->height = height;
    m.codec->pix_fmt = AV_PIX_FMT_BGR24;
    m.codec->time_base = AVRational{1, fps};
    m.codec->framerate = AVRational{fps, 1};
    if (avcodec_open2(m.codec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, m.codec) < 0)
        return Fail(error, "raw video encoder refused the settings");
    stream->time_base = m.codec->time_base;
    // The AVI writer goes back to fill in its header: it needs a real file.
    char path[] = "/tmp/trakvolt_video_XXXXXX";
    // mkstemp replaces XXXXXX in path and creates the file; the descriptor is closed at once
    // because avio_open opens it again by name.
    const int descriptor = mkstemp(path);
    if (descriptor < 0)
        return Fail(error, "no temporary file");
    close(descriptor);
    // Deletes the temporary file on every return from here on.
    struct S_Remove {
        const char* path;
        ~S_Remove() { std::remove(path); }
    } removeLater{path};
    if (avio_open(&m.format->pb, path, AVIO_FLAG_WRITE) < 0)
        return Fail(error, "temporary file not writable");
    if (avformat_write_header(m.format, nullptr) < 0)
        return Fail(error, "AVI header not written");

    m.frame->format = AV_PIX_FMT_BGR24;
    m.frame->width = width;
    m.frame->height = height;
    // Rows may be padded, so the loop addresses pixels through linesize rather than width x 3.
    if (av_frame_get_buffer(m.frame, 0) < 0)
        return Fail(error, "out of memory");
    for (int f = 0; f < frames; ++f) {
        // Gets an unshared buffer before painting, in case the encoder still refers to the
        // previous frame's.
        if (av_frame_make_writable(m.frame) < 0)
            return Fail(error, "out of memory");
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                paint(f, x, y, m.frame->data[0] + y * m.frame->linesize[0] + x * 3);
        // One tick of 1/fps per frame: at 8 fps, frame 8 is one second in.
        m.frame->pts = f;
        if (!m.Encode(m.frame, stream))
            return Fail(error, "a frame could not be encoded");
    }
    // Drains the encoder before the trailer so no packet is left out.
    if (!m.Encode(nullptr, stream) || av_write_trailer(m.format) < 0)
        return Fail(error, "the AVI could not be finished");

    // Closed before reading so all buffered output has reached the file.
    if (avio_closep(&m.format->pb) < 0)
        return Fail(error, "the AVI could not be written");
    std::ifstream in(path, std::ios::binary);
    std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (video.empty())
        return Fail(error, "the AVI could not be read back");
    return video;
}

void AddVideoMedia(MediaBuilder& media)
{
    // 32 x 18 pixels, 16 frames at 8 frames a second: a two-second loop of a
    // colour sweep, about 28 KB.
    constexpr int kWidth = 32, kHeight = 18, kFrames = 16;
    // Each channel stays in range, blue 16..176, green 16..112, red 8..56, so the casts never
    // wrap; the phase goes once round over 16 frames, frame 4 being a quarter turn.
    const std::string video = MakeVideo(kWidth, kHeight, kFrames, 8, [](int frame, int x, int y, uint8_t bgr[3]) {
        const double phase = 6.2831853 * frame / kFrames;
        bgr[0] = static_cast<uint8_t>(96 + 80 * std::sin(phase + x * 0.2));
        bgr[1] = static_cast<uint8_t>(64 + 48 * std::sin(phase + y * 0.3));
        bgr[2] = static_cast<uint8_t>(32 + 24 * std::cos(phase));
    });
    if (!video.empty()) // an empty file would only be refused by the player
        media.WriteFile("video/menu.avi", video);
}

} // namespace tooling
