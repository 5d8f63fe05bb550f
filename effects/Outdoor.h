#pragma once
// The scene's outdoor effects: the sun flare, rain-free zones and flying
// objects (birds, insects) that the scene table names.
#include <string>
#include <vector>

// Removes / creates the sun flare of the named "lensflare.xml" entry.
void DestroySunFlare();
void CreateSunFlare(const char* name);
// Colour of every sun-flare billboard.
void SetSunFlareColour(float r, float g, float b);
// The entry of the current sun flare; empty without one.
extern std::string g_SunFlareName;

// A box where no rain falls: x, y, width and depth on the ground, then the
// bottom height and the box height.
struct S_StopRainZone {
    std::string texture;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f, z = 0.0f, height = 0.0f;
};
extern std::vector<S_StopRainZone> g_StopRainZones;
void ClearStopRainZones();
void AddStopRainZone(const char* texture, float x, float y, float w, float h, float z, float height);

// A flying object: heights in metres, times in seconds, speeds in m/s; each
// range is the maximum minus the minimum.
struct S_FlyObject {
    std::string model;
    float heightMin = 0.0f, heightRange = 0.0f, leftRightDeltaMax = 0.0f;
    float restTimeMin = 0.0f, restTimeRange = 0.0f;
    float speedMin = 0.0f, speedRange = 0.0f;
    float safeDist = 0.0f;
    int sound = 0;
    float soundDelay = 0.0f;
};
extern std::vector<S_FlyObject> g_FlyObjects;
void ClearFlyObjects();
void AddFlyObject(const char* model, float heightMin, float heightRange, float leftRightDeltaMax, float restTimeMin,
                  float restTimeRange, float speedMin, float speedRange, float safeDist, int sound, float soundDelay);
