#include "actors/CollisionMasks.h"

#include "physics/Element.h"
#include "physics/World.h"

uint32_t g_CrashBodyCategory = 0;
uint32_t g_CrashBodyMassBoxCategory = 0;
uint32_t g_CrashBodySpawnCategory = 0;
uint32_t g_CarRayCategory = 0;
uint32_t g_CarBodyCategory = 0;
uint32_t g_CarAltCategory = 0;
uint32_t g_CarPartCategory = 0;
uint32_t g_CarSpareCategory = 0;

namespace {

struct S_CategoryMask {
    uint32_t category;
    uint32_t mask;
};

// 0x1 is held by static world geometry (it keeps ODE's all-bits default);
// 0x400 is the camera, 0x800 the trees, 0x1000 a collider of the scene.
constexpr S_CategoryMask kMasks[] = {
    {0x1, 0xFFFFFFFE},  // everything but itself
    {0x2, 0x1B0B},      // crash bodies
    {0x4, 0x1001},      // crash-body mass box
    {0x8, 0x1B0B},      // cars, normal class
    {0x10, 0x0B1B},     // cars, alternative class
    {0x20, 0x0},        // nothing
    {0x40, 0x103},      // car rays: static geometry, crash bodies
    {0x80, 0x130B},
    {0x100, 0x110B},    // crash bodies while spawning
    {0x200, 0x1A0B},
    {0x400, 0x1},       // camera: static geometry only
    {0x800, 0x21A},     // trees
    {0x1000, 0x1},
};

int BitNumber(uint32_t category)
{
    int bit = 0;
    while (category > 1) {
        category >>= 1;
        ++bit;
    }
    return bit;
}

} // namespace

void InitCollisionMasks()
{
    sys::physics::C_World* world = sys::physics::g_World;
    if (!world)
        return;
    for (const S_CategoryMask& entry : kMasks)
        world->Elements().SetCollideMask(BitNumber(entry.category), entry.mask);

    g_CrashBodyCategory = 0x2;
    g_CrashBodyMassBoxCategory = 0x4;
    g_CrashBodySpawnCategory = 0x100;
    g_CarRayCategory = 0x40;
    g_CarBodyCategory = 0x8;
    g_CarAltCategory = 0x10;
    g_CarPartCategory = 0x8;
    g_CarSpareCategory = 0x20;
}
