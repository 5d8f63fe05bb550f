/*
 * Tests video playback onto a texture and the decoder beneath it. The window tests drive
 * PlayVideoTexture, StartVideoTexture and UpdateVideoTextures, and observe the globals
 * g_CurrentVideo and g_VideoTextures. Time comes from a test clock installed with SetVideoClock,
 * which Frame advances by hand. A generated 16 x 8 video has a red channel that marks the frame
 * and halves that differ in blue and green. This lets ShownFrame read pixels back and tell both
 * which frame is shown and whether it is upright. The headless tests use C_VideoDecoder alone on
 * files in a temporary folder.
 */
#include "core/video/DXShow.h"
#include "core/video/VideoDecoder.h"
#include "core/video/VideoTexture.h"
#include "support/HeadlessEngine.h"
#include "support/WindowEngine.h"
#include "tools/lib/VideoMedia.h"

#include <OgreHardwarePixelBuffer.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The test video: 16 x 8 pixels, 4 frames at 10 frames a second. The top
// half is (b 10, g 20), the bottom half (b 200, g 100); red tells the frame.
constexpr int kWidth = 16, kHeight = 8, kFrames = 4;
// Frames 0 to 3 get red 30, 70, 110 and 150. All are distinct and non-zero, so a black texture is
// never mistaken for a frame.
uint8_t FrameRed(int frame) { return static_cast<uint8_t>(30 + 40 * frame); }

// The video is built in memory at 10 frames a second. The callback fills blue, green and red for
// each pixel from the frame and row. A failure is only an EXPECT, so the caller still gets the
// empty string.
std::string TestVideo()
{
    std::string error;
    std::string video = tooling::MakeVideo(kWidth, kHeight, kFrames, 10, [](int frame, int, int y, uint8_t bgr[3]) {
        const bool top = y < kHeight / 2;
        bgr[0] = top ? 10 : 200;
        bgr[1] = top ? 20 : 100;
        bgr[2] = FrameRed(frame);
    }, &error);
    EXPECT_FALSE(video.empty()) << error;
    return video;
}

// Frame sets this before each update, so playback time depends only on the test.
double g_now = 0.0;
double TestClock() { return g_now; }

// Collects every message of the default log, so tests can search it for the lines they expect.
class LogCapture : public Ogre::LogListener {
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&) override
    {
        text += message + "\n";
    }
    std::string text;
};

class VideoTextureTest : public ::testing::Test {
protected:
    // Running in tmp/run makes the game's "../media/video/" path resolve to tmp/media/video. Two
    // copies of the good video allow switching files. The garbage, truncated (first 400 bytes) and
    // empty files feed the failure test.
    void SetUp() override
    {
        TV_REQUIRE_WINDOW(engine);
        Ogre::LogManager::getSingleton().getDefaultLog()->addListener(&log);
        // The game reads "../media/video/" beside its working folder.
        std::filesystem::create_directories(tmp / "media/video");
        std::filesystem::create_directories(tmp / "run");
        oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(tmp / "run");
        const std::string video = TestVideo();
        tvtest::WriteWholeFile(tmp / "media/video/Sweep.avi", video);
        tvtest::WriteWholeFile(tmp / "media/video/again.avi", video);
        tvtest::WriteWholeFile(tmp / "media/video/garbage.avi", std::string(3000, 'x'));
        tvtest::WriteWholeFile(tmp / "media/video/header_only.avi", video.substr(0, 400));
        tvtest::WriteWholeFile(tmp / "media/video/empty.avi", "");

        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("VideoTestMaterial", Ogre::RGN_DEFAULT);
        // PlayVideoTexture is expected to set the texture name on this unit.
        unit = material->getTechnique(0)->getPass(0)->createTextureUnitState();
        g_now = 0.0;
        SetVideoClock(&TestClock);
    }
    void TearDown() override
    {
        // DestroyFullScreenVideo removes only the current record, and DeleteVideoTextures removes
        // the rest. Resetting the clock to null keeps the test clock from reaching later tests.
        DestroyFullScreenVideo();
        DeleteVideoTextures();
        SetVideoClock(nullptr);
        unit = nullptr;
        // These steps undo SetUp's material, listener and folder change, and run only when the
        // window engine is available.
        if (engine.available()) {
            Ogre::MaterialManager::getSingleton().remove("VideoTestMaterial", Ogre::RGN_DEFAULT);
            Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(&log);
            std::filesystem::current_path(oldFolder);
        }
    }

    // Pixel (x, y) of the video texture as blue, green, red, alpha.
    std::vector<uint8_t> Pixel(int x, int y)
    {
        // An empty result means no texture by that name exists, which ShownFrame reports as -2.
        Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName(kVideoTextureName);
        if (!texture)
            return {};
        std::vector<uint8_t> pixels(texture->getWidth() * texture->getHeight() * 4);
        Ogre::PixelBox box(texture->getWidth(), texture->getHeight(), 1, Ogre::PF_BYTE_BGRA, pixels.data());
        texture->getBuffer()->blitToMemory(box);
        // Byte offset of a BGRA pixel. For (12, 7) in a 16-wide texture: (7 * 16 + 12) * 4 = 496.
        const size_t at = (static_cast<size_t>(y) * texture->getWidth() + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }

    // The frame shown (by its red), checking the picture is upright and opaque.
    int ShownFrame()
    {
        // A top-half pixel and a bottom-half pixel. Their blue and green must match the halves
        // they came from, which proves the picture is not upside down.
        const std::vector<uint8_t> top = Pixel(3, 0), bottom = Pixel(12, kHeight - 1);
        if (top.size() != 4 || bottom.size() != 4)
            return -2;
        EXPECT_EQ(top[0], 10);
        EXPECT_EQ(top[1], 20);
        EXPECT_EQ(bottom[0], 200);
        EXPECT_EQ(bottom[1], 100);
        EXPECT_EQ(top[3], 255);
        EXPECT_EQ(top[2], bottom[2]);
        for (int frame = 0; frame < kFrames; ++frame)
            if (top[2] == FrameRed(frame))
                return frame;
        // Red and green both zero means no frame has been written yet. Any other unmatched red
        // gives -3.
        return top[2] == 0 && top[1] == 0 ? -1 : -3; // -1: still black
    }

    void Frame(double at)
    {
        g_now = at;
        UpdateVideoTextures();
    }

    tvtest::TempFolder tmp;
    tvtest::WindowEngine engine{tmp / "log.txt"};
    LogCapture log;
    std::filesystem::path oldFolder;
    Ogre::TextureUnitState* unit = nullptr;
};

TEST_F(VideoTextureTest, PlaysUprightAtWallClockPaceAndStopsOnItsLastFrame)
{
    // The file name is relative; the player looks it up under "../media/video/".
    PlayVideoTexture("Sweep.avi", "VideoTestMaterial", false);
    ASSERT_NE(g_CurrentVideo, nullptr);
    ASSERT_NE(g_CurrentVideo->player, nullptr);
    EXPECT_EQ(g_CurrentVideo->player->Width(), kWidth);
    EXPECT_EQ(g_CurrentVideo->player->Height(), kHeight);
    EXPECT_EQ(unit->getTextureName(), "KRU_video_texture");
    EXPECT_EQ(g_CurrentVideo->player->texture->getFormat(), Ogre::PF_A8R8G8B8);
    // The texture starts opaque black before the first update writes a frame.
    EXPECT_EQ(Pixel(0, 0), (std::vector<uint8_t>{0, 0, 0, 255})); // black before the first frame

    const struct {
        double time;
        int frame;
    } steps[] = {{0.0, 0}, {0.05, 0}, {0.1, 1}, {0.25, 2}, {0.31, 3}, {0.39, 3}, {0.5, 3}, {2.0, 3}};
    for (const auto& step : steps) {
        Frame(step.time);
        EXPECT_EQ(ShownFrame(), step.frame) << "at " << step.time << " s";
    }
    // Ended without loop: paused on the last frame.
    EXPECT_TRUE(g_CurrentVideo->player->ended);
    EXPECT_FALSE(g_CurrentVideo->player->IsRunning());
}

// In the table, the second pass starts when the end is found at 0.41 s: 0.52 s is frame 1. Its end
// follows near 0.82 s, so 0.84 s shows frame 0 and 0.95 s shows frame 1.
TEST_F(VideoTextureTest, LoopingVideoRestartsFromItsFirstFrame)
{
    PlayVideoTexture("Sweep.avi", "VideoTestMaterial", true);
    ASSERT_NE(g_CurrentVideo->player, nullptr);
    const struct {
        double time;
        int frame;
    } steps[] = {
        // The end is found at 0.41 s (the last frame lasts until 0.4 s); the
        // next rendered frame shows the first frame again.
        {0.0, 0}, {0.35, 3}, {0.41, 3}, {0.45, 0}, {0.52, 1}, {0.83, 3}, {0.84, 0}, {0.95, 1},
    };
    for (const auto& step : steps) {
        Frame(step.time);
        EXPECT_EQ(ShownFrame(), step.frame) << "at " << step.time << " s";
        // A looping video is never marked ended and never stops running.
        EXPECT_FALSE(g_CurrentVideo->player->ended);
        EXPECT_TRUE(g_CurrentVideo->player->IsRunning());
    }
}

TEST_F(VideoTextureTest, SameFileKeepsPlayingAndNoFileClearsTheMaterial)
{
    PlayVideoTexture("Sweep.avi", "VideoTestMaterial", false);
    const S_VideoTexture* first = g_CurrentVideo;
    const C_DXShow* player = first->player.get();
    Frame(0.15);
    // The name is compared without regard to case. The same file keeps its record and player, so
    // playback continues from where it was.
    PlayVideoTexture("SWEEP.AVI", "VideoTestMaterial", false);
    EXPECT_EQ(g_CurrentVideo, first);
    EXPECT_EQ(g_CurrentVideo->player.get(), player);
    Frame(0.2);
    EXPECT_EQ(ShownFrame(), 2); // not restarted

    // A different file replaces the one record rather than adding a second. Its time counts from
    // this call, so at 0.2 s it is still on frame 0.
    PlayVideoTexture("again.avi", "VideoTestMaterial", false);
    ASSERT_NE(g_CurrentVideo->player, nullptr);
    EXPECT_EQ(g_VideoTextures.size(), 1u);
    Frame(0.2);
    EXPECT_EQ(ShownFrame(), 0); // the new video starts from its beginning

    // A null file removes the record, clears the unit's texture name and deletes the video
    // texture.
    PlayVideoTexture(nullptr, "VideoTestMaterial", false);
    EXPECT_EQ(g_CurrentVideo, nullptr);
    EXPECT_TRUE(g_VideoTextures.empty());
    EXPECT_EQ(unit->getTextureName(), "");
    EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists(kVideoTextureName));
}

TEST_F(VideoTextureTest, MissingOrDamagedFilesAreLoggedAndPlayNothing)
{
    for (const char* file : {"missing.avi", "garbage.avi", "header_only.avi", "empty.avi"}) {
        // Each round starts from no video and a placeholder texture name. This shows that a failed
        // start leaves the material untouched.
        PlayVideoTexture(nullptr, "VideoTestMaterial", false);
        unit->setTextureName("menu_still.png");
        log.text.clear();
        PlayVideoTexture(file, "VideoTestMaterial", true);
        EXPECT_EQ(unit->getTextureName(), "menu_still.png") << file; // left as it was
        // A failed start still leaves a record holding the file name, only with no player.
        ASSERT_NE(g_CurrentVideo, nullptr) << file;
        EXPECT_EQ(g_CurrentVideo->player, nullptr) << file;
        EXPECT_EQ(g_CurrentVideo->file, file);
        EXPECT_NE(log.text.find(std::string("### KORVANE : video '../media/video/") + file), std::string::npos)
            << file << ": " << log.text;
        Frame(1.0); // nothing to update, nothing breaks
        EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists(kVideoTextureName)) << file;
    }
}

TEST_F(VideoTextureTest, AnUnknownMaterialIsLoggedAndTheVideoStillPlays)
{
    // The material lookup fails and is only logged; the player is still created and updated.
    PlayVideoTexture("Sweep.avi", "NoSuchMaterial", true);
    ASSERT_NE(g_CurrentVideo->player, nullptr);
    EXPECT_NE(log.text.find("video material 'NoSuchMaterial' not found"), std::string::npos) << log.text;
    Frame(0.1);
    EXPECT_EQ(ShownFrame(), 1);
    // Starting the record again stops what it played before.
    StartVideoTexture(*g_CurrentVideo, "again.avi", "VideoTestMaterial", false);
    ASSERT_NE(g_CurrentVideo->player, nullptr);
    EXPECT_EQ(g_VideoTextures.size(), 1u);
    EXPECT_EQ(unit->getTextureName(), "KRU_video_texture");
    // The clock still reads 0.1 s, as at the start, so the new video is at frame 0.
    Frame(0.1);
    EXPECT_EQ(ShownFrame(), 0);
}

TEST_F(VideoTextureTest, ShutdownDeletesEveryRecord)
{
    PlayVideoTexture("Sweep.avi", "VideoTestMaterial", false);
    // The test never deletes this record. StartVideoTexture adds it to g_VideoTextures, and
    // DeleteVideoTextures is left to remove it.
    S_VideoTexture* extra = new S_VideoTexture();
    StartVideoTexture(*extra, "missing.avi", "VideoTestMaterial", false);
    EXPECT_EQ(g_VideoTextures.size(), 2u);
    // Only the current record goes; the extra one stays until DeleteVideoTextures.
    DestroyFullScreenVideo();
    EXPECT_EQ(g_CurrentVideo, nullptr);
    EXPECT_EQ(g_VideoTextures.size(), 1u);
    DeleteVideoTextures();
    EXPECT_TRUE(g_VideoTextures.empty());
    EXPECT_FALSE(Ogre::TextureManager::getSingleton().resourceExists(kVideoTextureName));
}

} // namespace

namespace {

// The decoder alone, without a window.
class VideoDecoderTest : public ::testing::Test {
protected:
    tvtest::TempFolder tmp;
    tvtest::HeadlessEngine engine{tmp / "log.txt"};
};

// Each DecodeNext makes a frame pending at time frame * 0.1. Promote makes it the shown one, and
// WriteShown copies the shown frame into the rows. A second pass after Rewind must give the same
// frames.
TEST_F(VideoDecoderTest, DecodesEveryFrameUprightAndRewinds)
{
    tvtest::WriteWholeFile(tmp / "v.avi", TestVideo());
    C_VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open((tmp / "v.avi").c_str()));
    ASSERT_EQ(decoder.Width(), kWidth);
    ASSERT_EQ(decoder.Height(), kHeight);
    // Rows padded past the picture, as a locked texture may be.
    const size_t rowBytes = kWidth * 4 + 16;
    std::vector<uint8_t> rows(rowBytes * kHeight);
    EXPECT_FALSE(decoder.WriteShown(rows.data(), rowBytes, Ogre::PF_A8R8G8B8)); // nothing decoded yet
    for (int pass = 0; pass < 2; ++pass) {
        for (int frame = 0; frame < kFrames; ++frame) {
            ASSERT_TRUE(decoder.DecodeNext()) << frame;
            EXPECT_NEAR(decoder.PendingTime(), frame * 0.1, 1e-6);
            decoder.Promote();
            ASSERT_TRUE(decoder.WriteShown(rows.data(), rowBytes, Ogre::PF_A8R8G8B8));
            const uint8_t* top = &rows[2 * 4];
            // The bottom row's pixel 5 starts at 7 * 80 + 20 = 580.
            const uint8_t* bottom = &rows[(kHeight - 1) * rowBytes + 5 * 4];
            EXPECT_EQ(std::vector<uint8_t>(top, top + 4), (std::vector<uint8_t>{10, 20, FrameRed(frame), 255}));
            EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 4),
                      (std::vector<uint8_t>{200, 100, FrameRed(frame), 255}));
        }
        // All four frames are used, so no more decode. StreamEnd is 4 frames * 0.1 s = 0.4 s.
        EXPECT_FALSE(decoder.DecodeNext());
        EXPECT_TRUE(decoder.Drained());
        EXPECT_NEAR(decoder.StreamEnd(), 0.4, 1e-6);
        EXPECT_TRUE(decoder.Rewind());
        EXPECT_FALSE(decoder.Drained());
    }
    // RGBA layouts come out in their own byte order.
    ASSERT_TRUE(decoder.DecodeNext());
    decoder.Promote();
    ASSERT_TRUE(decoder.WriteShown(rows.data(), rowBytes, Ogre::PF_A8B8G8R8));
    // Frame 0 has red 30, so the first pixel comes out as red, green, blue, alpha: 30, 20, 10,
    // 255.
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 4), (std::vector<uint8_t>{30, 20, 10, 255}));
    EXPECT_FALSE(decoder.WriteShown(rows.data(), rowBytes, Ogre::PF_R8G8B8)); // 24-bit: not a texture format of ours
    // 63 bytes cannot hold one 64-byte row.
    EXPECT_FALSE(decoder.WriteShown(rows.data(), kWidth * 4 - 1, Ogre::PF_A8R8G8B8)); // rows too short
}

TEST_F(VideoDecoderTest, AVideoCutShortPlaysWhatIsThereAndEnds)
{
    const std::string video = TestVideo();
    // Cut inside the third frame's data: the frames before it still decode.
    const size_t frameBytes = kWidth * kHeight * 3;
    // The first frame's data starts after the "00dc" chunk that follows "movi"; the + 8 skips that
    // chunk's id and size. The cut keeps two whole chunks with their 8-byte headers, plus 100
    // bytes of the third.
    const size_t firstFrame = video.find("00dc", video.find("movi")) + 8;
    ASSERT_LT(firstFrame + 2 * (frameBytes + 8) + 100, video.size());
    tvtest::WriteWholeFile(tmp / "cut.avi", video.substr(0, firstFrame + 2 * (frameBytes + 8) + 100));
    C_VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open((tmp / "cut.avi").c_str()));
    int frames = 0;
    // The frames < 100 bound stops the loop even if DecodeNext never ends.
    while (decoder.DecodeNext() && frames < 100)
        ++frames;
    EXPECT_GE(frames, 2);
    EXPECT_LT(frames, kFrames);
    EXPECT_TRUE(decoder.Drained());
    // After a short stream, Rewind still works and decoding starts again.
    EXPECT_TRUE(decoder.Rewind());
    EXPECT_TRUE(decoder.DecodeNext());
}

TEST_F(VideoDecoderTest, UnreadableFilesAreRefusedWithALogLine)
{
    tvtest::WriteWholeFile(tmp / "garbage.avi", std::string(2000, '\x7f'));
    tvtest::WriteWholeFile(tmp / "empty.avi", "");
    for (const char* name : {"missing.avi", "garbage.avi", "empty.avi"}) {
        C_VideoDecoder decoder;
        EXPECT_FALSE(decoder.Open((tmp / name).c_str())) << name;
        EXPECT_FALSE(decoder.IsOpen());
        EXPECT_FALSE(decoder.DecodeNext());
        EXPECT_FALSE(decoder.Rewind());
        // Each refusal must log a line naming the full path in quotes.
        EXPECT_NE(engine.LogText().find("video '" + (tmp / name) + "'"), std::string::npos) << name;
    }
}

} // namespace
