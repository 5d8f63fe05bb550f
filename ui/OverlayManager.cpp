/*
 * Menu manager entry points: Init logs, sets up the shader resources, then resumes the music
 * queue, and DestroyLayers drops every layer. Update and OnKeyPressed always return false, so the
 * menus never hold the game or take a key.
 */
#include "ui/OverlayManager.h"

#include "core/Log.h"
#include "core/audio/Music.h"
#include "core/Resources.h"

void OverlayManager::Init()
{
    LogMessage("OverlayManager::Init");
    InitShaderResources();
    // The intro and main menu play the menu music.
    ResumeMusicQueue();
}

bool OverlayManager::Update(float seconds)
{
    return false;
}

bool OverlayManager::OnKeyPressed(int keyCode)
{
    return false;
}

void OverlayManager::PlaySound(int index) {}

void OverlayManager::DestroyLayers()
{
    RemoveLayers();
}

void OverlayManager::CloseAll() {}

void OverlayManager::UpdateLoader(int stage, float fraction) {}

void UpdateElementSlides(float seconds) {}
