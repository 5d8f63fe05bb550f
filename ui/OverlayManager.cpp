#include "ui/OverlayManager.h"

#include "core/Log.h"
#include "core/Resources.h"

void OverlayManager::Init()
{
    LogMessage("OverlayManager::Init");
    InitShaderResources();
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

void OverlayManager::DestroyLayers() {}

void OverlayManager::CloseAll() {}

void OverlayManager::UpdateLoader(int stage, float fraction) {}

void UpdateElementSlides(float seconds) {}
