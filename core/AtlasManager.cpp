#include "core/AtlasManager.h"

#include "core/Log.h"

void AtlasManager::Load()
{
    LogMessage("AtlasManager::Load");
}
