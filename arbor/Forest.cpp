/*
 * Records the forest the scene asks for in g_ForestRequest, and DestroyForest resets that request
 * to its defaults; the render, camera and light calls here do nothing.
 */
#include "arbor/Forest.h"

#include "core/Log.h"

CArborForest* g_ArborForest = nullptr;
S_ForestRequest g_ForestRequest;

void RenderForest() {}

void CreateForest(float nearDistance, float farDistance)
{
    g_ForestRequest.wanted = true;
    g_ForestRequest.nearDistance = nearDistance;
    g_ForestRequest.farDistance = farDistance;
}

void DestroyForest()
{
    g_ForestRequest = S_ForestRequest{};
}

void UpdateForestCamera(float seconds) {}

void SetForestLight(const float colour[3], const float range[2]) {}

void C_ArborColider::LoadFromAppInit()
{
    LogMessage("C_ArborColider::LoadFromAppInit()");
}
