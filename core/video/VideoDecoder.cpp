/*
 * Wraps FFmpeg demuxing, decoding and pixel conversion for one video stream. Open builds the
 * format, codec, packet and frame objects in order and calls Close on any failure. DecodeNext
 * feeds packets until a frame lands in m_pending with its due time, and Promote moves it to
 * m_shown. WriteShown converts m_shown into the caller's rows through a cached swscale context,
 * and Rewind seeks back while keeping m_shown.
 */
#include "core/video/VideoDecoder.h"

#include "core/Log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>

namespace {

// Larger videos are refused: a menu background needs nothing near this, and
// the texture must fit every driver.
constexpr int kMaxVideoSide = 4096;

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The FFmpeg layout of a 32-bit texture format, or AV_PIX_FMT_NONE.
AVPixelFormat AvFormatOf(Ogre::PixelFormat format)
{
    // Native-endian packed formats, as bytes in memory on a little-endian CPU.
    switch (format) {
    case Ogre::PF_A8R8G8B8:
        return AV_PIX_FMT_BGRA;
    case Ogre::PF_X8R8G8B8:
        return AV_PIX_FMT_BGR0;
    case Ogre::PF_A8B8G8R8:
        return AV_PIX_FMT_RGBA;
    case Ogre::PF_X8B8G8R8:
        return AV_PIX_FMT_RGB0;
    case Ogre::PF_B8G8R8A8:
        return AV_PIX_FMT_ARGB;
    case Ogre::PF_R8G8B8A8:
        return AV_PIX_FMT_ABGR;
    // Any other format maps to none, so CanWrite refuses it and WriteShown writes nothing.
    default:
        return AV_PIX_FMT_NONE;
    }
}

} // namespace

C_VideoDecoder::~C_VideoDecoder()
{
    Close();
}

bool C_VideoDecoder::CanWrite(Ogre::PixelFormat format)
{
    return AvFormatOf(format) != AV_PIX_FMT_NONE;
}

void C_VideoDecoder::Close()
{
    // The FFmpeg free calls accept null and the pointer-taking ones null the field, so Close may
    // run on a half-opened decoder or twice in a row.
    sws_freeContext(m_scale);
    m_scale = nullptr;
    av_frame_free(&m_pending);
    av_frame_free(&m_shown);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    m_stream = -1;
    m_width = m_height = 0;
    m_pendingTime = m_streamEnd = 0.0;
    // Clearing m_loggedDamage makes the single damage line once per Open.
    m_inputEnded = m_drained = m_loggedDamage = false;
}

bool C_VideoDecoder::Open(const char* path)
{
    Close();
    // The game logs its own lines; the library's go nowhere.
    av_log_set_level(AV_LOG_QUIET);
    m_path = path ? path : "";

    int result = avformat_open_input(&m_format, m_path.c_str(), nullptr, nullptr);
    if (result < 0) {
        LogMessage("video '%s' could not be opened (%s)", m_path.c_str(), AvError(result).c_str());
        Close();
        return false;
    }
    result = avformat_find_stream_info(m_format, nullptr);
    if (result < 0) {
        LogMessage("video '%s' could not be read (%s)", m_path.c_str(), AvError(result).c_str());
        Close();
        return false;
    }
    const AVCodec* decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder) {
        LogMessage("video '%s' has no picture stream that can be decoded (%s)", m_path.c_str(),
                   AvError(m_stream < 0 ? m_stream : AVERROR_DECODER_NOT_FOUND).c_str());
        Close();
        return false;
    }
    const AVStream* stream = m_format->streams[m_stream];
    m_timeBase = av_q2d(stream->time_base);
    // Frame times are measured from the stream's start time, so the first frame is due near 0 even
    // when the stream's stamps begin elsewhere.
    m_startTime = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        m_frameDuration = std::min(1.0, av_q2d(av_inv_q(rate)));

    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0) {
        LogMessage("video '%s': its decoder could not be set up", m_path.c_str());
        Close();
        return false;
    }
    m_codec->thread_count = 1; // the game decodes on its own (main) thread
    result = avcodec_open2(m_codec, decoder, nullptr);
    if (result < 0) {
        LogMessage("video '%s': its decoder could not be opened (%s)", m_path.c_str(), AvError(result).c_str());
        Close();
        return false;
    }
    m_width = m_codec->width;
    m_height = m_codec->height;
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxVideoSide || m_height > kMaxVideoSide) {
        LogMessage("video '%s' refused: its size %d x %d is not between 1 and %d", m_path.c_str(), m_width,
                   m_height, kMaxVideoSide);
        Close();
        return false;
    }
    m_packet = av_packet_alloc();
    m_pending = av_frame_alloc();
    m_shown = av_frame_alloc();
    if (!m_packet || !m_pending || !m_shown) {
        LogMessage("video '%s': out of memory", m_path.c_str());
        Close();
        return false;
    }
    return true;
}

void C_VideoDecoder::LogDamage(const char* what, int code)
{
    if (m_loggedDamage)
        return;
    m_loggedDamage = true;
    LogMessage("video '%s': %s (%s); what cannot be decoded is skipped", m_path.c_str(), what,
               AvError(code).c_str());
}

bool C_VideoDecoder::DecodeNext()
{
    if (!m_codec)
        return false;
    // Receive gives EAGAIN when the codec wants input; a packet is then read and sent, and the
    // loop tries again. When reading ends, a null packet flushes the codec, which hands out its
    // held frames and then AVERROR_EOF, marking it drained.
    while (!m_drained) {
        int result = avcodec_receive_frame(m_codec, m_pending);
        if (result == 0) {
            // Frames whose size differs from the stream's are skipped: the
            // texture keeps the size it was made with.
            if (m_pending->width != m_width || m_pending->height != m_height) {
                LogDamage("a frame of another size", AVERROR_INVALIDDATA);
                av_frame_unref(m_pending);
                continue;
            }
            int64_t stamp = m_pending->best_effort_timestamp;
            if (stamp == AV_NOPTS_VALUE)
                stamp = m_pending->pts;
            // Frames without a time follow the previous one directly.
            m_pendingTime = stamp == AV_NOPTS_VALUE ? m_streamEnd : (stamp - m_startTime) * m_timeBase;
            const double duration = m_pending->pkt_duration > 0 ? m_pending->pkt_duration * m_timeBase : m_frameDuration;
            // max keeps StreamEnd from moving back when stamps arrive out of order.
            m_streamEnd = std::max(m_streamEnd, m_pendingTime + duration);
            return true;
        }
        if (result == AVERROR_EOF) {
            m_drained = true;
            break;
        }
        if (result != AVERROR(EAGAIN)) {
            LogDamage("decoding failed", result);
            m_drained = true;
            break;
        }
        if (m_inputEnded) { // cannot happen once the decoder has its flush packet
            m_drained = true;
            break;
        }
        result = av_read_frame(m_format, m_packet);
        if (result < 0) {
            // A plain end of file is not logged, while any other read error is; both start
            // draining.
            if (result != AVERROR_EOF)
                LogDamage("reading stopped early", result);
            m_inputEnded = true;
            avcodec_send_packet(m_codec, nullptr); // drain the frames the decoder holds
            continue;
        }
        // Packets of other streams, such as sound, are released unread.
        if (m_packet->stream_index == m_stream) {
            result = avcodec_send_packet(m_codec, m_packet);
            if (result < 0 && result != AVERROR(EAGAIN))
                LogDamage("a damaged frame", result);
        }
        av_packet_unref(m_packet);
    }
    return false;
}

void C_VideoDecoder::Promote()
{
    // With nothing in m_pending, the shown frame stays.
    if (!m_shown || !m_pending || !m_pending->data[0])
        return;
    av_frame_unref(m_shown);
    // The pending frame's buffers move over, leaving m_pending empty, so a second Promote does
    // nothing.
    av_frame_move_ref(m_shown, m_pending);
}

bool C_VideoDecoder::WriteShown(uint8_t* rows, size_t rowBytes, Ogre::PixelFormat format)
{
    const AVPixelFormat target = AvFormatOf(format);
    // Every target format takes 4 bytes per pixel, so a row needs at least width*4 bytes. The
    // INT32_MAX bound lets the pitch fit the int that sws_scale takes.
    if (!rows || !m_shown || !m_shown->data[0] || target == AV_PIX_FMT_NONE ||
        rowBytes < static_cast<size_t>(m_width) * 4 || rowBytes > INT32_MAX)
        return false;
    // Source and target sizes are equal, so the context only converts the pixel format.
    // sws_getCachedContext reuses the context while its parameters stay the same.
    m_scale = sws_getCachedContext(m_scale, m_width, m_height, static_cast<AVPixelFormat>(m_shown->format),
                                   m_width, m_height, target, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_scale) {
        LogDamage("its frames cannot be converted", AVERROR(EINVAL));
        return false;
    }
    uint8_t* planes[4] = {rows, nullptr, nullptr, nullptr};
    const int pitches[4] = {static_cast<int>(rowBytes), 0, 0, 0};
    sws_scale(m_scale, m_shown->data, m_shown->linesize, 0, m_height, planes, pitches);
    return true;
}

bool C_VideoDecoder::Rewind()
{
    if (!m_codec)
        return false;
    // Seeks to the nearest point at or before the start. If that fails, avformat_seek_file is
    // tried with any time up to the start.
    int result = av_seek_frame(m_format, m_stream, m_startTime, AVSEEK_FLAG_BACKWARD);
    if (result < 0)
        result = avformat_seek_file(m_format, m_stream, INT64_MIN, m_startTime, m_startTime, 0);
    // Codec-held and pending frames belong to the old position and are dropped. The reset flags
    // let DecodeNext read again, and m_shown stays for WriteShown.
    avcodec_flush_buffers(m_codec);
    av_frame_unref(m_pending);
    m_pendingTime = m_streamEnd = 0.0;
    m_inputEnded = m_drained = false;
    if (result < 0)
        LogDamage("it could not go back to its start", result);
    return result >= 0;
}
