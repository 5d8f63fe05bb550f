#pragma once
// The decoder half of a video texture: opens a video file, decodes it on the
// main thread at wall-clock pace and writes the latest due frame straight into
// the rows of a dynamic engine texture. It reports running, end of stream,
// rewind and run the way the video-texture logic expects of a media player.
#include <OgreTexture.h>

#include <memory>

// The one texture name every player uses: one open player at a time.
extern const char* const kVideoTextureName; // "KRU_video_texture"

// Seconds on a monotonic clock. Tests replace it to step time by hand; null
// restores the real clock.
using VideoClock = double (*)();
void SetVideoClock(VideoClock clock);

class C_DXShow {
public:
    C_DXShow();
    virtual ~C_DXShow();
    C_DXShow(const C_DXShow&) = delete;
    C_DXShow& operator=(const C_DXShow&) = delete;

    // Opens the file, decodes its first frame and creates the texture at the
    // video's size, filled with opaque black. Any failure is logged, releases
    // everything and returns false.
    bool Open(const char* path);
    // Releases the decoder and removes the texture from the engine.
    void Close();
    // Starts (or resumes) playback from the current position.
    void Run();
    // Back to position 0; a running player keeps running from there.
    void Rewind();
    // False once the stream has ended (the player is then paused, ended set)
    // or while paused; true while playing.
    bool IsRunning();
    // Decodes up to the current play position and writes the newest due frame
    // into the texture; nothing when no new frame is due.
    void CopyFrame();

    int Width() const;
    int Height() const;

    Ogre::TexturePtr texture;
    bool ended = false;

private:
    struct S_Platform;
    std::unique_ptr<S_Platform> m_platform;
};
