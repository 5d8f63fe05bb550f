/*
 * Checks the tooling that makes terrain media: float and colour DDS files that Ogre's image loader
 * reads back, the sample height function, collision data from a transformed box mesh, and the
 * sample scene's collision caches. Tests that decode images or build meshes first make a
 * tooling::MediaEngine; the checks of the height function and of the cache sizes need none.
 */
#include "tools/lib/CollisionCache.h"
#include "tools/lib/OsmMedia.h"
#include "tools/lib/TerrainMedia.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads a little float at a byte offset; memcpy avoids an unaligned or type-punned read from the
// string's storage.
float FloatAt(const std::string& bytes, size_t offset)
{
    float v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

TEST(TerrainMedia, HeightMapIsAFloatDdsTheEngineReads)
{
    tooling::MediaEngine engine;
    const std::string dds = tooling::BuildFloatDds(8, 4, [](int c, int r) { return c * 0.1f + r; });
    // 128 header bytes, then 8 x 4 pixels of 4-byte floats: 128 + 128 = 256 bytes in all, with no
    // padding and no mipmaps.
    ASSERT_EQ(dds.size(), 128u + 8 * 4 * 4);
    std::string copy = dds;
    // The stream wraps the copy without freeing it and read-only, so the const dds string stays
    // untouched.
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(&copy[0], copy.size(), false, true));
    Ogre::Image image;
    image.load(stream, "dds");
    EXPECT_EQ(image.getWidth(), 8u);
    EXPECT_EQ(image.getHeight(), 4u);
    EXPECT_EQ(image.getFormat(), Ogre::PF_FLOAT32_R);
    const float* pixels = reinterpret_cast<const float*>(image.getData());
    // Row-major pixels: row 3, column 5 is index 3 * 8 + 5 = 29, and the generator gives 5 * 0.1 +
    // 3 = 3.5 there.
    EXPECT_FLOAT_EQ(pixels[3 * 8 + 5], 3.5f); // row 3, column 5
}

TEST(TerrainMedia, ColourDdsDecodes)
{
    tooling::MediaEngine engine;
    // A single colour everywhere, so any pixel read back must give it; the 0.01 tolerance allows
    // for the precision of the stored colour.
    std::string dds = tooling::BuildColourDds(4, 4, [](int x, int y, float rgb[3]) {
        rgb[0] = 1.0f;
        rgb[1] = 0.5f;
        rgb[2] = 0.0f;
    });
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(&dds[0], dds.size(), false, true));
    Ogre::Image image;
    image.load(stream, "dds");
    const Ogre::ColourValue c = image.getColourAt(1, 2, 0);
    EXPECT_NEAR(c.r, 1.0f, 0.01f);
    EXPECT_NEAR(c.g, 0.5f, 0.01f);
    EXPECT_NEAR(c.b, 0.0f, 0.01f);
}

TEST(TerrainMedia, SampleMapIsFlatAtItsFirstCorner)
{
    // The origin and (40, 30) both give 0, so the flat corner reaches at least that far, while the
    // centre rises above 0.05.
    EXPECT_FLOAT_EQ(tooling::SampleTerrainHeight(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(tooling::SampleTerrainHeight(40, 30), 0.0f);
    EXPECT_GT(tooling::SampleTerrainHeight(1024, 1024), 0.05f);
    // Strides 97 and 89 sample a sparse grid over 0..2047 in each direction, and every value must
    // lie in 0..1.
    for (int i = 0; i < 2048; i += 97)
        for (int j = 0; j < 2048; j += 89) {
            const float v = tooling::SampleTerrainHeight(i, j);
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
}

TEST(TerrainMedia, CollisionFromARotatedScaledChildMesh)
{
    tooling::MediaEngine engine;
    Ogre::ResourceGroupManager::getSingleton().createResourceGroup("terrain_media_test");
    Ogre::MeshPtr mesh = tooling::BuildBoxMesh("media_box.mesh", "terrain_media_test", Ogre::Vector3(1, 1, 1), "Box");
    // Parent at engine (2, 1, -4) turned 90 degrees about Y; the child 2 up, at half size.
    Ogre::Matrix4 parent, child;
    parent.makeTransform(Ogre::Vector3(2, 1, -4), Ogre::Vector3::UNIT_SCALE,
                         Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y));
    // parent * child places the child in the parent's frame; CollisionFromMesh gets that world
    // transform, the local position (0, 2, 0) to subtract, and material id 7.
    child.makeTransform(Ogre::Vector3(0, 2, 0), Ogre::Vector3(0.5f, 0.5f, 0.5f), Ogre::Quaternion::IDENTITY);
    tooling::S_CollisionCacheData data =
        tooling::CollisionFromMesh(*mesh, parent * child, Ogre::Vector3(0, 2, 0), 7);
    // A box has 4 vertices on each of 6 faces, so 24 positions of 3 floats, and 12 triangles, so
    // 36 indices and 12 material bytes, all 7.
    ASSERT_EQ(data.positions.size(), 24u * 3);
    ASSERT_EQ(data.indices.size(), 36u);
    EXPECT_EQ(data.materials, std::vector<uint8_t>(12, 7));
    // World box: engine x 1.5..2.5, y 2.5..3.5, z -4.5..-3.5; game (x, z, y)
    // less the local position in game axes (0, 0, 2).
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    // Finds the bounding box of all 24 converted positions, per game axis.
    for (size_t v = 0; v < 24; ++v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], data.positions[v * 3 + k]);
            hi[k] = std::max(hi[k], data.positions[v * 3 + k]);
        }
    EXPECT_NEAR(lo[0], 1.5f, 1e-5f);
    EXPECT_NEAR(hi[0], 2.5f, 1e-5f);
    EXPECT_NEAR(lo[1], -4.5f, 1e-5f);
    EXPECT_NEAR(hi[1], -3.5f, 1e-5f);
    EXPECT_NEAR(lo[2], 0.5f, 1e-5f);
    EXPECT_NEAR(hi[2], 1.5f, 1e-5f);
    // Faces point out in game axes: the top face's normal is +Z.
    bool upward = false;
    for (size_t t = 0; t < 12; ++t) {
        const float* a = &data.positions[data.indices[t * 3] * 3];
        const float* b = &data.positions[data.indices[t * 3 + 1] * 3];
        const float* c = &data.positions[data.indices[t * 3 + 2] * 3];
        const Ogre::Vector3 n = (Ogre::Vector3(b) - Ogre::Vector3(a)).crossProduct(Ogre::Vector3(c) - Ogre::Vector3(a));
        const Ogre::Vector3 centre = (Ogre::Vector3(a) + Ogre::Vector3(b) + Ogre::Vector3(c)) / 3.0f;
        // The box's centre in game axes: engine x 2, engine z -4 as game y, and engine y 3 less 2
        // as game z.
        const Ogre::Vector3 middle(2.0f, -4.0f, 1.0f);
        // A positive dot product of the winding normal with the centre-to-triangle vector means
        // the triangle faces outward.
        EXPECT_GT(n.dotProduct(centre - middle), 0.0f) << "triangle " << t << " points in";
        // Top-face triangles have all three vertices at game z 1.5; the 0.01 margin absorbs float
        // error.
        if (a[2] > 1.49f && b[2] > 1.49f && c[2] > 1.49f)
            upward = n.z > 0.0f;
    }
    EXPECT_TRUE(upward);
    // Removes the mesh so later tests in the process do not find it.
    Ogre::MeshManager::getSingleton().remove(mesh);
}

TEST(TerrainMedia, SampleCachesMatchTheirMeshes)
{
    const std::vector<tooling::PackageFile> files = tooling::SampleSceneCollisionFiles();
    // The same size formula holds for all five files: 384 + 144 + 12 + 48 = 588 bytes each.
    ASSERT_EQ(files.size(), 5u);
    for (const tooling::PackageFile& f : files)
        EXPECT_EQ(f.bytes.size(), 24u * 16 + 36 * 4 + 12 + 12 * 4) << f.requestedName; // a box mesh each
    EXPECT_EQ(files[0].requestedName, "PrimarySector.ground.col");
    // The ground's top at game z = 0: the first vertex of its +X face is (40, 40, -1) less (0, 0, -0.5).
    EXPECT_FLOAT_EQ(FloatAt(files[0].bytes, 0), 40.0f);
}

} // namespace
