/*
 * Holds the outdoor effect settings as globals. Each add function appends one copy of its
 * arguments, with null strings becoming empty, and each clear function empties its list.
 */
#include "effects/Outdoor.h"

std::string g_SunFlareName;
std::vector<S_StopRainZone> g_StopRainZones;
std::vector<S_FlyObject> g_FlyObjects;

void DestroySunFlare()
{
    g_SunFlareName.clear();
}

void CreateSunFlare(const char* name)
{
    // A second call replaces the name, and a null name clears it just as DestroySunFlare does.
    g_SunFlareName = name ? name : "";
}

void SetSunFlareColour(float r, float g, float b) {}

void ClearStopRainZones()
{
    g_StopRainZones.clear();
}

void AddStopRainZone(const char* texture, float x, float y, float w, float h, float z, float height)
{
    S_StopRainZone zone;
    zone.texture = texture ? texture : "";
    zone.x = x;
    zone.y = y;
    zone.w = w;
    zone.h = h;
    zone.z = z;
    zone.height = height;
    // Zones are appended with no duplicate or range checks, so negative sizes are stored as given.
    g_StopRainZones.push_back(zone);
}

void ClearFlyObjects()
{
    g_FlyObjects.clear();
}

void AddFlyObject(const char* model, float heightMin, float heightRange, float leftRightDeltaMax, float restTimeMin,
                  float restTimeRange, float speedMin, float speedRange, float safeDist, int sound, float soundDelay)
{
    S_FlyObject fly;
    fly.model = model ? model : "";
    fly.heightMin = heightMin;
    fly.heightRange = heightRange;
    fly.leftRightDeltaMax = leftRightDeltaMax;
    fly.restTimeMin = restTimeMin;
    fly.restTimeRange = restTimeRange;
    fly.speedMin = speedMin;
    fly.speedRange = speedRange;
    fly.safeDist = safeDist;
    fly.sound = sound;
    fly.soundDelay = soundDelay;
    // Each call adds one entry, so naming the same model twice gives two flying objects.
    g_FlyObjects.push_back(fly);
}
