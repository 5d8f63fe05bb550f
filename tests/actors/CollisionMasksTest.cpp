// The category-to-mask table and what it lets touch.
#include "actors/CollisionMasks.h"
#include "physics/Element.h"
#include "physics/World.h"

#include <gtest/gtest.h>

using sys::physics::C_World;
using sys::physics::g_World;

namespace {

class CollisionMasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(C_World::Create(sys::physics::S_WorldSettings()));
        InitCollisionMasks();
    }
    void TearDown() override { C_World::Destroy(); }

    // ODE's pair rule: either category meets the other's mask.
    static bool Meet(uint32_t a, uint32_t b)
    {
        const auto& elements = g_World->Elements();
        return (a & elements.GetCollideMask(b)) != 0 || (b & elements.GetCollideMask(a)) != 0;
    }
};

} // namespace

TEST_F(CollisionMasksTest, TableEntries)
{
    const uint32_t masks[13] = {0xFFFFFFFE, 0x1B0B, 0x1001, 0x1B0B, 0x0B1B, 0x0,   0x103,
                                0x130B,     0x110B, 0x1A0B, 0x1,    0x21A,  0x1};
    for (int bit = 0; bit < 13; ++bit)
        EXPECT_EQ(g_World->Elements().GetCollideMask(1u << bit), masks[bit]) << "bit " << bit;
    for (int bit = 13; bit < 32; ++bit)
        EXPECT_EQ(g_World->Elements().GetCollideMask(1u << bit), 0xFFFFFFFFu) << "bit " << bit;
    EXPECT_EQ(g_World->Elements().GetCollideMask(0), 0xFFFFFFFFu);
    InitCollisionMasks(); // a second scene load writes the same
    EXPECT_EQ(g_World->Elements().GetCollideMask(0x40), 0x103u);
}

TEST_F(CollisionMasksTest, CategoryWords)
{
    EXPECT_EQ(g_CrashBodyCategory, 0x2u);
    EXPECT_EQ(g_CrashBodyMassBoxCategory, 0x4u);
    EXPECT_EQ(g_CrashBodySpawnCategory, 0x100u);
    EXPECT_EQ(g_CarRayCategory, 0x40u);
    EXPECT_EQ(g_CarBodyCategory, 0x8u);
    EXPECT_EQ(g_CarAltCategory, 0x10u);
    EXPECT_EQ(g_CarPartCategory, 0x8u);
    EXPECT_EQ(g_CarSpareCategory, 0x20u);
}

struct S_PairCase {
    uint32_t a, b;
    bool meet;
};

class CollisionPairs : public CollisionMasksTest, public ::testing::WithParamInterface<S_PairCase> {};

TEST_P(CollisionPairs, PairRuleBothWays)
{
    EXPECT_EQ(Meet(GetParam().a, GetParam().b), GetParam().meet);
    EXPECT_EQ(Meet(GetParam().b, GetParam().a), GetParam().meet);
}

// Static world geometry keeps ODE's default bits: every category, all masks.
constexpr uint32_t kStatic = 0xFFFFFFFF;

INSTANTIATE_TEST_SUITE_P(
    Roles, CollisionPairs,
    ::testing::Values(S_PairCase{0x2, 0x8, true},      // crash body and car
                      S_PairCase{0x100, 0x8, true},    // spawning crash body and car
                      S_PairCase{0x100, 0x2, true},    // spawning and settled crash bodies
                      S_PairCase{0x100, 0x100, true},  // two spawning crash bodies
                      S_PairCase{0x100, 0x10, true},   // alternative class names 0x100
                      S_PairCase{0x400, kStatic, true}, // camera and static geometry
                      S_PairCase{0x400, 0x8, false},   // camera and car
                      S_PairCase{0x400, 0x2, false},   // camera and crash body
                      S_PairCase{0x400, 0x800, false}, // camera and tree
                      S_PairCase{0x800, 0x2, true},    // tree and crash body
                      S_PairCase{0x800, 0x8, true},    // tree and car
                      S_PairCase{0x800, 0x10, true},   // tree and alternative car
                      S_PairCase{0x800, 0x800, false}, // two trees
                      S_PairCase{0x800, 0x1, true},    // the mask of 0x1 names 0x800
                      S_PairCase{0x1000, 0x2, true},   // scene collider and crash body
                      S_PairCase{0x40, kStatic, true}, // car ray and static geometry
                      S_PairCase{0x40, 0x2, true},     // car ray and crash body
                      S_PairCase{0x40, 0x100, true},   // car ray and spawning crash body
                      S_PairCase{0x40, 0x8, false},    // car ray and car
                      S_PairCase{0x40, 0x10, false},   // car ray and alternative car
                      S_PairCase{0x20, 0x8, false},    // 0x20 meets nothing that does not name it
                      S_PairCase{0x0, 0x800, true}));  // category 0 meets everything
