/*
 * Keeps a list of video records plus one current record for PlayVideoTexture. A record registers
 * itself when built and unregisters when destroyed, clearing g_CurrentVideo if it pointed there.
 * Its player's texture is bound by name to a material's first texture unit, and
 * UpdateVideoTextures drives every player once a frame.
 */
#include "core/video/VideoTexture.h"

#include "core/Log.h"
#include "core/video/DXShow.h"

#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <strings.h>

std::vector<S_VideoTexture*> g_VideoTextures;
S_VideoTexture* g_CurrentVideo = nullptr;

namespace {

const char kVideoFolder[] = "../media/video/";

// The first texture unit of the material's first pass, or null (logged).
Ogre::TextureUnitState* FirstTextureUnit(const std::string& material)
{
    // An empty name or no material manager gives null without a log line.
    if (material.empty() || !Ogre::MaterialManager::getSingletonPtr())
        return nullptr;
    Ogre::MaterialPtr found = Ogre::MaterialManager::getSingleton().getByName(material);
    if (!found) {
        LogMessage("video material '%s' not found", material.c_str());
        return nullptr;
    }
    if (found->getNumTechniques() == 0 || found->getTechnique(0)->getNumPasses() == 0 ||
        found->getTechnique(0)->getPass(0)->getNumTextureUnitStates() == 0) {
        LogMessage("video material '%s' has no texture unit to show the video on", material.c_str());
        return nullptr;
    }
    return found->getTechnique(0)->getPass(0)->getTextureUnitState(0);
}

} // namespace

S_VideoTexture::S_VideoTexture()
{
    g_VideoTextures.push_back(this);
}

S_VideoTexture::~S_VideoTexture()
{
    auto at = std::find(g_VideoTextures.begin(), g_VideoTextures.end(), this);
    if (at != g_VideoTextures.end()) {
        *at = g_VideoTextures.back();
        g_VideoTextures.pop_back();
    }
    if (g_CurrentVideo == this)
        g_CurrentVideo = nullptr;
}

void PlayVideoTexture(const char* file, const char* material, bool loop)
{
    // Example: with "Intro.ogv" current, "intro.ogv" returns at once, even with another material
    // or loop setting, or when that file failed to open.
    if (file && g_CurrentVideo && strcasecmp(g_CurrentVideo->file.c_str(), file) == 0)
        return;
    if (g_CurrentVideo) {
        StopVideoTexture(*g_CurrentVideo);
        delete g_CurrentVideo;
        g_CurrentVideo = nullptr;
    }
    if (!file)
        return;
    g_CurrentVideo = new S_VideoTexture();
    StartVideoTexture(*g_CurrentVideo, file, material, loop);
}

void StartVideoTexture(S_VideoTexture& video, const char* file, const char* material, bool loop)
{
    video.loop = loop;
    // Stop runs before material is updated, so it blanks the unit of the material the record used
    // before.
    StopVideoTexture(video);
    const std::string materialName = material ? material : "";
    const std::string fileName = file ? file : "";

    video.player = std::make_unique<C_DXShow>();
    if (video.player->Open((kVideoFolder + fileName).c_str())) {
        video.player->ended = false;
        video.player->Run();
        if (Ogre::TextureUnitState* unit = FirstTextureUnit(materialName))
            unit->setTextureName(kVideoTextureName, Ogre::TEX_TYPE_2D);
    } else {
        // On failure the file and material are still recorded, with no player.
        video.player.reset();
    }
    video.file = fileName;
    video.material = materialName;
}

void StopVideoTexture(S_VideoTexture& video)
{
    video.player.reset();
    if (Ogre::TextureUnitState* unit = FirstTextureUnit(video.material))
        unit->setBlank();
}

void UpdateVideoTexture(S_VideoTexture& video)
{
    C_DXShow* player = video.player.get();
    if (!player)
        return;
    if (player->texture)
        player->CopyFrame();
    // Called for its end check: once CopyFrame has shown the last frame, it pauses the player and
    // sets ended.
    player->IsRunning();
    if (player->ended && video.loop) {
        // Paused at the end, Rewind sets position 0 and Run starts the clock from there.
        player->Rewind();
        player->ended = false;
        player->Run();
    }
}

void UpdateVideoTextures()
{
    for (size_t i = g_VideoTextures.size(); i-- > 0;)
        UpdateVideoTexture(*g_VideoTextures[i]);
}

void DeleteVideoTextures()
{
    while (!g_VideoTextures.empty())
        delete g_VideoTextures.back(); // the record leaves the list itself
}

void DestroyFullScreenVideo()
{
    if (!g_CurrentVideo)
        return;
    StopVideoTexture(*g_CurrentVideo);
    delete g_CurrentVideo; // clears g_CurrentVideo
}
