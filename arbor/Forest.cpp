#include "arbor/Forest.h"

#include "core/Log.h"

CArborForest* g_ArborForest = nullptr;

void RenderForest() {}

void C_ArborColider::LoadFromAppInit()
{
    LogMessage("C_ArborColider::LoadFromAppInit()");
}
