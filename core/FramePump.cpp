/*
 * Drives each frame and routes global keys. GameTick decides whether the render loop goes on, then
 * runs the installed frame callback, clears the mouse deltas and updates video textures.
 * GameFrameUpdate, used as that callback, handles music controls, sounds and bindings before
 * choosing between the menus, the game world and the scene. OnGlobalKey sends keys through
 * g_keyRoutes, a table of four functions that SetKeyRoutes can replace.
 */
#include "core/FramePump.h"

#include "core/Application.h"
#include "core/ControlBindings.h"
#include "core/ViewHelpers.h"
#include "core/audio/Music.h"
#include "core/audio/Sound.h"
#include "core/video/VideoTexture.h"
#include "game/GameWorld.h"
#include "scene/ModelManager.h"
#include "scene/Scene.h"
#include "ui/IngameHud.h"
#include "ui/OverlayManager.h"

#include <OIS.h>
#include <OgreRenderWindow.h>

namespace {

// Sound level while the window is in the background.
constexpr float kInactiveSoundLevel = 0.15f;
// Interface sound of the F-key PDA switch ("click_F").
constexpr int kPdaSwitchSound = 8;

bool OfferKeyToMenus(int keyCode)
{
    return g_OverlayManager.OnKeyPressed(keyCode);
}

void PlayMenuSound(int index)
{
    g_OverlayManager.PlaySound(index);
}

void SetHudPdaPage(int page)
{
    if (g_GameWorld.hud)
        g_GameWorld.hud->SetPdaPage(page);
}

void SendKeyToGameWorld(int keyCode)
{
    g_GameWorld.OnKey(keyCode);
}

const S_KeyRoutes kDefaultKeyRoutes = {OfferKeyToMenus, PlayMenuSound, SetHudPdaPage, SendKeyToGameWorld};
const S_KeyRoutes* g_keyRoutes = &kDefaultKeyRoutes;

} // namespace

void SetKeyRoutes(const S_KeyRoutes* routes)
{
    // A null table puts the defaults back, so g_keyRoutes is never null and OnGlobalKey calls
    // through it without a check.
    g_keyRoutes = routes ? routes : &kDefaultKeyRoutes;
}

bool GameTick(float seconds)
{
    if (!g_RenderWindow || g_RenderWindow->isClosed() || g_QuitFlag)
        return false;
    // A hidden window keeps the loop running but skips the callback, the mouse reset and the video
    // textures.
    if (!g_RenderWindow->isVisible())
        return true;
    if (g_FrameCallback)
        g_FrameCallback(seconds);
    g_MouseMove[0] = g_MouseMove[1] = g_MouseMove[2] = 0.0f;
    UpdateVideoTextures();
    return true;
}

void GameFrameUpdate(float seconds)
{
    // The press marks are those of the previous frame's update.
    if (IsControlActive(CONTROL_MUSIC_NEXT) && IsMusicOpen()) {
        // Skipping a track reads the end callback and its argument, stops the music, then calls
        // that callback if one was set.
        MusicEndCallback callback = nullptr;
        void* argument = nullptr;
        GetMusicEndCallback(&callback, &argument);
        MusicStop();
        if (callback)
            callback(argument);
    }
    if (IsControlActive(CONTROL_MUSIC_PAUSE) && IsMusicOpen())
        MusicTogglePause();

    UpdateSounds(seconds);
    UpdateControls();

    // A background window only lowers the sound target to kInactiveSoundLevel; menus, world and
    // scene are not updated this frame.
    if (!g_RenderWindow || !g_RenderWindow->isActive()) {
        SetSoundLevelTarget(kInactiveSoundLevel);
        return;
    }

    if (!g_OverlayManager.Update(seconds)) {
        g_GameWorld.Update(seconds);
        return;
    }
    if (!g_GameWorld.inGame) {
        UpdateElementSlides(seconds);
        UpdateMusicSelector(seconds);
        return;
    }
    // While the world's busy flag is set, the world gets its own update instead of the scene,
    // animations, map and console.
    if (g_GameWorld.busyFlag && *g_GameWorld.busyFlag) {
        g_GameWorld.Update(seconds);
        return;
    }
    if (g_GameWorld.scene)
        g_GameWorld.scene->Update(seconds);
    C_ModelManager::UpdateAnimations(seconds);
    if (g_GameWorld.hud && g_GameWorld.hud->HasMapView())
        MapViewManager::Update(seconds);
    if (g_GameWorld.hud)
        g_GameWorld.hud->UpdateConsole(seconds);
}

void OnGlobalKey(int keyCode)
{
    // Alt+Return is swallowed before even the menus see it.
    if (keyCode == OIS::KC_RETURN && (IsKeyDown(OIS::KC_LMENU) || IsKeyDown(OIS::KC_RMENU)))
        return;
    if (g_keyRoutes->offerToMenus(keyCode))
        return;
    if (!g_GameWorld.inGame)
        return;
    switch (keyCode) {
    case OIS::KC_F1:
    case OIS::KC_F2:
    case OIS::KC_F3:
        if (g_GameWorld.busyFlag && *g_GameWorld.busyFlag)
            return;
        g_keyRoutes->playMenuSound(kPdaSwitchSound);
        // F1, F2 and F3 are consecutive OIS codes, so they give pages 1, 2 and 3.
        g_keyRoutes->setPdaPage(keyCode - OIS::KC_F1 + 1);
        return;
    case OIS::KC_T:
    case OIS::KC_O:
    case OIS::KC_SCROLL:
    case OIS::KC_PAUSE:
        return;
    default:
        g_keyRoutes->gameKey(keyCode);
        return;
    }
}
