/*
 * Holds the HUD's PDA page and one shared map-view scene record: InitScene stores the rectangle
 * and texture, ClearScene resets them, and both per-frame updates do nothing.
 */
#include "ui/IngameHud.h"

MapViewManager::S_Scene MapViewManager::s_scene;

void C_IngameHud::SetPdaPage(int page)
{
    m_pdaPage = page;
}

void C_IngameHud::UpdateConsole(float seconds) {}

void MapViewManager::Update(float seconds) {}

void MapViewManager::InitScene(float xmin, float xmax, float ymin, float ymax, const char* texture)
{
    s_scene.xmin = xmin;
    s_scene.xmax = xmax;
    s_scene.ymin = ymin;
    s_scene.ymax = ymax;
    // A null texture is stored as the empty string, which S_Scene treats as no map view.
    s_scene.texture = texture ? texture : "";
}

void MapViewManager::ClearScene()
{
    s_scene = S_Scene{};
}
