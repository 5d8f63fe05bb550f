#include "ui/IngameHud.h"

void C_IngameHud::SetPdaPage(int page)
{
    m_pdaPage = page;
}

void C_IngameHud::UpdateConsole(float seconds) {}

void MapViewManager::Update(float seconds) {}
