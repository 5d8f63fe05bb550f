/*
 * Plays one video file into a dynamic engine texture at wall-clock pace. Open builds an S_Platform
 * around a C_VideoDecoder and creates the texture. Run and Rewind move the play clock. Each frame,
 * CopyFrame decodes up to the clock position and writes the newest due frame, and IsRunning
 * detects the end of the stream and pauses the player. Every player in this file reads the same
 * replaceable clock.
 */
#include "core/video/DXShow.h"

#include "core/Log.h"
#include "core/video/VideoDecoder.h"

#include <OgreHardwarePixelBuffer.h>
#include <OgrePixelFormat.h>
#include <OgreResourceGroupManager.h>
#include <OgreTextureManager.h>

#include <chrono>

// Open removes any texture already under this name, and Close removes only a texture that the
// engine still holds under its handle.
const char* const kVideoTextureName = "KRU_video_texture";

namespace {

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

VideoClock g_videoClock = &SteadySeconds;

} // namespace

void SetVideoClock(VideoClock clock)
{
    g_videoClock = clock ? clock : &SteadySeconds;
}

// The decoder and the play clock: the position is wall-clock time since Run,
// less the time spent paused.
struct C_DXShow::S_Platform {
    C_VideoDecoder decoder;
    bool running = false;
    double clockStart = 0.0;     // clock time of position 0 while running
    double pausedPosition = 0.0; // position while paused
    bool havePending = false;    // a decoded frame waits for its time
    bool endReported = false;    // the end of the stream has been reported once

    // Example: Run at clock 100 with pausedPosition 2 sets clockStart to 98, so at clock 103 the
    // position is 5.
    double Position() const { return running ? g_videoClock() - clockStart : pausedPosition; }
};

C_DXShow::C_DXShow() = default;

C_DXShow::~C_DXShow()
{
    Close();
}

int C_DXShow::Width() const
{
    return m_platform ? m_platform->decoder.Width() : 0;
}

int C_DXShow::Height() const
{
    return m_platform ? m_platform->decoder.Height() : 0;
}

bool C_DXShow::Open(const char* path)
{
    // The new state lives in a local until every step has worked, so each false return frees it
    // and leaves the player closed.
    Close();
    auto platform = std::make_unique<S_Platform>();
    C_VideoDecoder& decoder = platform->decoder;
    if (!decoder.Open(path))
        return false;
    // A file none of whose frames decodes plays nothing.
    if (!decoder.DecodeNext()) {
        LogMessage("video '%s' refused: not one frame of it could be decoded", decoder.Path().c_str());
        return false;
    }
    // The first frame stays pending, so the first CopyFrame shows it once it is due.
    platform->havePending = true;

    Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    if (!textures) {
        LogMessage("video '%s': no render system to make its texture", decoder.Path().c_str());
        return false;
    }
    // Frees the shared name for createManual, dropping whatever texture last held it.
    if (textures->resourceExists(kVideoTextureName, Ogre::RGN_DEFAULT))
        textures->remove(kVideoTextureName, Ogre::RGN_DEFAULT);
    Ogre::TexturePtr made = textures->createManual(kVideoTextureName, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D,
                                                   decoder.Width(), decoder.Height(), 0, Ogre::PF_A8R8G8B8,
                                                   Ogre::TU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
    const Ogre::HardwarePixelBufferSharedPtr buffer = made ? made->getBuffer() : nullptr;
    if (!buffer) {
        if (made)
            textures->remove(made);
        LogMessage("video '%s': its texture could not be made", decoder.Path().c_str());
        return false;
    }
    buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD);
    const Ogre::PixelBox& box = buffer->getCurrentLock();
    // The lock's format decides whether the decoder can write rows, not the PF_A8R8G8B8 that was
    // asked for. An unwritable texture is removed after unlocking.
    const bool writable = C_VideoDecoder::CanWrite(box.format);
    if (writable) {
        // Opaque black until the first frame is due.
        const size_t pixelBytes = Ogre::PixelUtil::getNumElemBytes(box.format);
        for (uint32_t row = 0; row < box.getHeight(); ++row) {
            // rowPitch counts pixels, so it is scaled by the pixel size to get a byte offset.
            auto* at = box.data + static_cast<size_t>(row) * box.rowPitch * pixelBytes;
            for (uint32_t column = 0; column < box.getWidth(); ++column, at += pixelBytes)
                Ogre::PixelUtil::packColour(Ogre::ColourValue::Black, box.format, at);
        }
    }
    const Ogre::PixelFormat lockedFormat = box.format;
    buffer->unlock();
    if (!writable) {
        textures->remove(made);
        LogMessage("video '%s': its texture format %s cannot be written", decoder.Path().c_str(),
                   Ogre::PixelUtil::getFormatName(lockedFormat).c_str());
        return false;
    }

    texture = made;
    ended = false;
    m_platform = std::move(platform);
    return true;
}

void C_DXShow::Close()
{
    m_platform.reset();
    ended = false;
    if (texture) {
        Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
        // A texture that the engine no longer holds under this handle, such as one replaced by a
        // later Open, is only released, not removed.
        if (textures && textures->getByHandle(texture->getHandle()) == texture)
            textures->remove(texture);
        texture.reset();
    }
}

void C_DXShow::Run()
{
    if (!m_platform || m_platform->running)
        return;
    m_platform->clockStart = g_videoClock() - m_platform->pausedPosition;
    m_platform->running = true;
}

void C_DXShow::Rewind()
{
    if (!m_platform)
        return;
    S_Platform& p = *m_platform;
    p.decoder.Rewind();
    // Drops any frame decoded before the seek and lets the next end be reported again. A running
    // player returns to position 0 by moving clockStart to now.
    p.havePending = false;
    p.endReported = false;
    if (p.running)
        p.clockStart = g_videoClock();
    else
        p.pausedPosition = 0.0;
}

bool C_DXShow::IsRunning()
{
    if (!m_platform)
        return false;
    S_Platform& p = *m_platform;
    // The end of the stream: the decoder is drained and its last frame has
    // been on show for its whole duration.
    if (p.decoder.Drained() && !p.havePending && !p.endReported && p.Position() >= p.decoder.StreamEnd()) {
        p.endReported = true;
        p.pausedPosition = p.Position();
        p.running = false;
        ended = true;
        return false;
    }
    return p.running;
}

void C_DXShow::CopyFrame()
{
    if (!m_platform || !texture)
        return;
    S_Platform& p = *m_platform;
    const double now = p.Position();
    bool haveDue = false;
    // Every frame due by now is decoded; only the newest one is written.
    for (;;) {
        if (!p.havePending) {
            if (!p.decoder.DecodeNext())
                break;
            p.havePending = true;
        }
        if (p.decoder.PendingTime() > now)
            break;
        p.decoder.Promote();
        p.havePending = false;
        haveDue = true;
    }
    if (!haveDue)
        return;

    const Ogre::HardwarePixelBufferSharedPtr buffer = texture->getBuffer();
    buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD);
    const Ogre::PixelBox& box = buffer->getCurrentLock();
    // Rows are written only when the locked size matches the video; the promoted frame is kept
    // either way.
    if (box.getWidth() == static_cast<uint32_t>(Width()) && box.getHeight() == static_cast<uint32_t>(Height()))
        p.decoder.WriteShown(box.data, box.rowPitch * Ogre::PixelUtil::getNumElemBytes(box.format), box.format);
    buffer->unlock();
}
