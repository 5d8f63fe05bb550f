/*
 * Tests static collision in three stages. CountMeshGeometry sums a mesh's vertices and indices
 * into an S_CollisionMeshRecord. AllocateCollisionArrays sizes the record's arrays from those
 * counts, ReadCollisionCacheStream fills them from a binary ".col" cache, and CheckCollisionRecord
 * validates the result. LoadStaticCollision walks the visual frames under the scene root, reads
 * each entity's cache from the collision group and creates static meshes in the physics world.
 * Meshes are built in code with no positions written, because only their counts matter, and cache
 * bytes come from the tooling writer. The scene fixture creates the physics world before each test
 * and clears the records before destroying it.
 */
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "physics/World.h"
#include "scene/FrameKinds.h"
#include "scene/StaticCollision.h"
#include "tests/scene/SceneTestSupport.h"
#include "tools/lib/CollisionCache.h"

#include <OgreEntity.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <cstring>
#include <memory>
#include <vector>

using tvtest::SceneTest;

namespace {

// With shared set, the sub-mesh uses the mesh's shared vertex data and its own vertex count is
// ignored.
struct S_SubSpec {
    bool shared = false;
    uint32_t vertices = 0; // own vertices when not shared
    uint32_t indices = 0;
};

// A mesh of sub-meshes with the given vertex and index counts (positions all zero).
Ogre::MeshPtr MakeMesh(const std::string& name, uint32_t sharedVertices, const std::vector<S_SubSpec>& subs,
                       Ogre::RenderOperation::OperationType operation = Ogre::RenderOperation::OT_TRIANGLE_LIST)
{
    // The buffer gets at least one element, so a zero count still yields a bound buffer, while
    // vertexCount records the real count.
    auto makeVertices = [](uint32_t count) {
        auto* data = new Ogre::VertexData();
        data->vertexCount = count;
        data->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            3 * sizeof(float), std::max<uint32_t>(count, 1), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        data->vertexBufferBinding->setBinding(0, buffer);
        return data;
    };
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, Ogre::RGN_DEFAULT);
    if (sharedVertices)
        mesh->sharedVertexData = makeVertices(sharedVertices);
    for (const S_SubSpec& spec : subs) {
        Ogre::SubMesh* sub = mesh->createSubMesh();
        sub->operationType = operation;
        sub->useSharedVertices = spec.shared;
        if (!spec.shared)
            sub->vertexData = makeVertices(spec.vertices);
        sub->indexData->indexCount = spec.indices;
        sub->indexData->indexBuffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
            Ogre::HardwareIndexBuffer::IT_32BIT, std::max<uint32_t>(spec.indices, 1),
            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    }
    // Bounds are set by hand because no vertex positions are ever written.
    mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1), false);
    mesh->load();
    return mesh;
}

// ---- Counting ---------------------------------------------------------------

class CountTest : public SceneTest {};

TEST_F(CountTest, SharedVerticesCountOnce)
{
    // The two sub-meshes that share the 10 vertices count them once, plus 4 own vertices, giving
    // 14. Indices simply add: 6 + 9 + 3 = 18.
    Ogre::MeshPtr mesh = MakeMesh("count_shared", 10, {{true, 0, 6}, {true, 0, 9}, {false, 4, 3}});
    S_CollisionMeshRecord record;
    CountMeshGeometry(record, mesh.get(), false);
    EXPECT_EQ(record.vertexCount, 14u);
    EXPECT_EQ(record.indexCount, 18u);
}

// A strip of n indices holds n - 2 triangles and is counted as 3(n - 2) list indices: 10 gives 24
// and 4 gives 6. Fewer than 3 indices give none.
TEST_F(CountTest, StripsCountTheirTriangles)
{
    struct S_Case {
        uint32_t indices, expected;
    } cases[] = {{10, 24}, {3, 3}, {4, 6}, {2, 0}, {1, 0}, {0, 0}};
    int n = 0;
    for (const S_Case& c : cases) {
        // Every case needs its own mesh name, since the manager keeps meshes by name.
        Ogre::MeshPtr mesh = MakeMesh("count_strip" + std::to_string(n++), 0, {{false, 12, c.indices}},
                                      Ogre::RenderOperation::OT_TRIANGLE_STRIP);
        S_CollisionMeshRecord record;
        CountMeshGeometry(record, mesh.get(), true);
        EXPECT_EQ(record.indexCount, c.expected) << c.indices << " strip indices";
        EXPECT_EQ(record.vertexCount, 12u);
    }
}

TEST_F(CountTest, NullMeshCountsNothing)
{
    S_CollisionMeshRecord record;
    CountMeshGeometry(record, nullptr, false);
    EXPECT_EQ(record.vertexCount, 0u);
    EXPECT_EQ(record.indexCount, 0u);
}

// ---- Reading the cache ------------------------------------------------------

S_CollisionMeshRecord QuadRecord()
{
    // The counts must be set before AllocateCollisionArrays, which sizes the arrays from them.
    S_CollisionMeshRecord record;
    record.vertexCount = 4;
    record.indexCount = 6;
    AllocateCollisionArrays(record);
    return record;
}

bool ReadBytes(S_CollisionMeshRecord& record, const std::string& bytes)
{
    // MemoryDataStream wraps a mutable buffer by pointer; the copy supplies one. The flags tell it
    // not to free the buffer and to open it read-only.
    std::string copy = bytes;
    Ogre::MemoryDataStream stream(&copy[0], copy.size(), false, true);
    return ReadCollisionCacheStream(record, stream);
}

TEST(CollisionCache, ACompleteFileFillsTheFourArrays)
{
    tooling::S_CollisionCacheData data = tooling::FlatQuadCollision(-1, -2, 3, 4, 5, 7);
    data.tags = {11, -12};
    const std::string bytes = tooling::BuildCollisionCache(data);
    // Four vertices of 16 bytes, six 4-byte indices, one material byte per triangle and two 4-byte
    // tags: 64 + 24 + 2 + 8 = 98 bytes.
    ASSERT_EQ(bytes.size(), 4u * 16 + 6 * 4 + 2 + 2 * 4);
    S_CollisionMeshRecord record = QuadRecord();
    EXPECT_TRUE(ReadBytes(record, bytes));
    EXPECT_FLOAT_EQ(record.vertices[0], -1.0f);
    EXPECT_FLOAT_EQ(record.vertices[1], -2.0f);
    // FlatQuadCollision places the flat quad at the height given as its fifth argument (5 here),
    // and the sixth argument (7) becomes every triangle's material.
    EXPECT_FLOAT_EQ(record.vertices[2], 5.0f);
    EXPECT_FLOAT_EQ(record.vertices[8], 3.0f);
    EXPECT_EQ(record.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(record.triangleMaterials, (std::vector<uint8_t>{7, 7}));
    EXPECT_EQ(record.triangleTags, (std::vector<int32_t>{11, -12}));
    record.loaded = true;
    EXPECT_TRUE(CheckCollisionRecord(record, nullptr));
}

TEST(CollisionCache, OneByteShortInTheLastPartReadsEverythingElseButFails)
{
    tooling::S_CollisionCacheData data = tooling::FlatQuadCollision(0, 0, 1, 1, 0, 3);
    std::string bytes = tooling::BuildCollisionCache(data);
    // Dropping the last byte cuts into the tag part only. Indices and materials still read in
    // full, and the unread tag keeps the zero it was allocated with.
    bytes.pop_back();
    S_CollisionMeshRecord record = QuadRecord();
    EXPECT_FALSE(ReadBytes(record, bytes));
    EXPECT_EQ(record.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(record.triangleMaterials, (std::vector<uint8_t>{3, 3}));
    EXPECT_EQ(record.triangleTags[0], 0);
    const char* reason = nullptr;
    EXPECT_FALSE(CheckCollisionRecord(record, &reason)); // loaded stays false
    EXPECT_NE(reason, nullptr);
}

TEST(CollisionCache, EmptyAndLongFiles)
{
    S_CollisionMeshRecord record = QuadRecord();
    // The record is reused: an empty stream fails, and then a complete cache still reads into the
    // same arrays.
    EXPECT_FALSE(ReadBytes(record, std::string()));
    std::string bytes = tooling::BuildCollisionCache(tooling::FlatQuadCollision(0, 0, 1, 1, 0, 0)) + "extra";
    EXPECT_TRUE(ReadBytes(record, bytes)); // bytes past the last part are ignored
}

TEST(CollisionCache, IndicesPastTheVerticesRefuseTheMesh)
{
    tooling::S_CollisionCacheData data = tooling::FlatQuadCollision(0, 0, 1, 1, 0, 0);
    // With four vertices the valid indices are 0 to 3. The reader accepts the file, and only the
    // check refuses it.
    data.indices[4] = 4; // one past the four vertices
    S_CollisionMeshRecord record = QuadRecord();
    ASSERT_TRUE(ReadBytes(record, tooling::BuildCollisionCache(data)));
    record.loaded = true;
    const char* reason = nullptr;
    EXPECT_FALSE(CheckCollisionRecord(record, &reason));
    EXPECT_STREQ(reason, "vertex index past the vertices");
}

TEST(CollisionCache, NoTrianglesRefuseTheMesh)
{
    S_CollisionMeshRecord record;
    // Three vertices but an index count of 0, so there are no triangles to collide with.
    record.vertexCount = 3;
    AllocateCollisionArrays(record);
    record.loaded = true;
    EXPECT_FALSE(CheckCollisionRecord(record, nullptr));
}

TEST(CollisionCache, PathAndSharedHelpers)
{
    // The path is "../media/scene/<scene>/generated/<name>.col", relative to the working folder.
    EXPECT_EQ(CollisionCachePath("forest", "tree01"), "../media/scene/forest/generated/tree01.col");
    float box[6];
    // The minimums (0..2) start at the largest float and the maximums (3..5) at its negative, so
    // the first point added sets both.
    ResetBoundingBox(box);
    EXPECT_EQ(box[0], 3.4028235e38f);
    EXPECT_EQ(box[2], 3.4028235e38f);
    EXPECT_EQ(box[3], -3.4028235e38f);
    EXPECT_EQ(box[5], -3.4028235e38f);
    EXPECT_DOUBLE_EQ(FloatSqrt(6.25f), 2.5);
}

// ---- Building the scene's collision ----------------------------------------

class StaticCollisionSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        // Static meshes go into the global physics world, so a fresh one is created for each test.
        ASSERT_TRUE(sys::physics::C_World::Create(sys::physics::S_WorldSettings{}));
        collision.sceneName = "testscene";
        collision.group = "scenetestscene";
    }
    void TearDown() override
    {
        // The records are cleared while the world they put their static meshes into still exists.
        ClearCollisionRecords(collision.records);
        sys::physics::C_World::Destroy();
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        // The group exists only if the test called MakeGroup.
        if (groups.resourceGroupExists(collision.group))
            groups.destroyResourceGroup(collision.group);
        SceneTest::TearDown();
    }

    // The group's only location: the temporary folder with these cache files.
    void MakeGroup(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, bytes] : files)
            tvtest::WriteWholeFile(folder / name, bytes);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(collision.group);
        groups.addResourceLocation(folder.path(), "FileSystem", collision.group);
        groups.initialiseResourceGroup(collision.group);
    }

    // A visual frame under the root node at an engine position, with one quad entity.
    C_Visual* AddVisual(const char* name, const Ogre::Vector3& enginePosition, uint32_t visualFlags)
    {
        auto* visual = new C_Visual(name);
        // Frames are collected from under the root node, so the visual's node is hung there.
        sceneManager()->getRootSceneNode()->addChild(visual->GetNode());
        visual->GetNode()->setPosition(enginePosition);
        visual->SetVisualFlags(visualFlags);
        // The static counter keeps mesh names unique across every test in the process.
        static int meshes = 0;
        Ogre::MeshPtr mesh = MakeMesh("quad" + std::to_string(meshes++), 0, {{false, 4, 6}});
        // The entity's name, "<name>_entity", is the name its ".col" file is looked up by.
        Ogre::Entity* entity = sceneManager()->createEntity(std::string(name) + "_entity", mesh);
        visual->GetNode()->attachObject(entity);
        frames.push_back(visual);
        return visual;
    }

    bool GroundHeightAt(float x, float y, float& z)
    {
        sys::physics::S_RayHit hit;
        // The ray starts at height 50 and runs 99 units down, so it finds anything between 50 and
        // -49.
        S_Vector3 origin{x, y, 50.0f}, direction{0.0f, 0.0f, -99.0f};
        if (!sys::physics::g_World->CastRay(origin, direction, hit, true, nullptr))
            return false;
        z = hit.point.z;
        return true;
    }

    tvtest::TempFolder folder;
    T_CollisionRecords records;
    // records is declared before collision, so it already exists when collision is constructed
    // with it.
    S_StaticCollision collision{records, "", ""};
    std::vector<C_Visual*> frames;
};

TEST_F(StaticCollisionSceneTest, MeshesCollideWhereTheirNodesStand)
{
    // The cache is a 10 by 10 quad from -5 to 5 at height 0, with material 2 on both triangles.
    const std::string quad = tooling::BuildCollisionCache(tooling::FlatQuadCollision(-5, -5, 5, 5, 0, 2));
    MakeGroup({{"ground_entity.col", quad}, {"wall_entity.col", quad}, {"skipped_entity.col", quad}});
    // Engine (x, y, z) is game (x, z, y).
    C_Visual* ground = AddVisual("ground", Ogre::Vector3(10, 2, 20), 0);
    C_Visual* wall = AddVisual("wall", Ogre::Vector3(-30, 1, -30), VISUAL_COLLISION);
    AddVisual("skipped", Ogre::Vector3(50, 3, 50), VISUAL_NO_COLLISION);
    Ogre::SceneNode* root = sceneManager()->getRootSceneNode();

    LoadStaticCollision(collision);

    // The visual flagged VISUAL_NO_COLLISION gets no record, leaving two.
    ASSERT_EQ(collision.records.size(), 2u);
    S_CollisionMeshRecord* groundRecord = FindObjectByFrame(collision.records, ground);
    ASSERT_NE(groundRecord, nullptr);
    EXPECT_TRUE(groundRecord->loaded);
    ASSERT_NE(groundRecord->staticMesh, nullptr);
    EXPECT_EQ(groundRecord->staticMesh->MaterialOf(0), 2);
    EXPECT_EQ(FindObjectByMesh(collision.records, groundRecord->mesh), groundRecord);
    EXPECT_EQ(FindObjectByFrame(collision.records, nullptr), nullptr);
    EXPECT_EQ(sys::physics::g_World->StaticMeshes().size(), 2u);

    float z = 0.0f;
    ASSERT_TRUE(GroundHeightAt(10, 20, z));
    // Engine (10,2,20) is game (10,20,2), so the ray at (10,20) meets the quad lifted to height 2.
    EXPECT_NEAR(z, 2.0f, 1e-4f);
    // A point just inside the quad's corner at (15,15) still hits it.
    ASSERT_TRUE(GroundHeightAt(14.9f, 15.1f, z));
    EXPECT_FALSE(GroundHeightAt(50, 50, z)); // flag 0x40: no collision

    // Collision-only: hidden, at the origin, out of the node tree, still colliding where it stood.
    EXPECT_TRUE(wall->IsHidden());
    EXPECT_FALSE(wall->GetNode()->getAttachedObject(0)->getVisible());
    EXPECT_EQ(wall->GetNode()->getParent(), nullptr);
    EXPECT_EQ(wall->GetNode()->getPosition(), Ogre::Vector3::ZERO);
    ASSERT_TRUE(GroundHeightAt(-30, -30, z));
    EXPECT_NEAR(z, 1.0f, 1e-4f);
    EXPECT_EQ(ground->GetNode()->getParent(), root);

    // Switching the collision off and on again.
    SetObjectCollision(collision.records, ground, false);
    EXPECT_FALSE(GroundHeightAt(10, 20, z));
    SetObjectCollision(collision.records, ground, true);
    EXPECT_TRUE(GroundHeightAt(10, 20, z));

    // A body dropped on the ground comes to rest on it.
    sys::physics::C_RigidBody* body =
        sys::physics::g_World->Bodies().CreateBody(S_Matrix34{{1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 6}}, 10.0f, true);
    const float sides[3] = {1, 1, 1};
    body->AddElement(sys::physics::g_World->Elements().CreateElement(sys::physics::kElementBox, S_Matrix34{}, sides,
                                                                     nullptr, nullptr, 0));
    for (int i = 0; i < 300; ++i)
        sys::physics::g_World->Step(0.02f);
    // After 300 steps of 0.02 s (6 seconds), the unit box rests with its centre half a side above
    // the ground at 2, so at 2.5.
    EXPECT_NEAR(body->Transform().m[11], 2.5f, 0.05f);
}

// A cache one byte short and an entity with no cache file are handled alike. Each keeps a record
// tied to its frame, but neither gets a static mesh, and each is logged.
TEST_F(StaticCollisionSceneTest, AMissingOrShortCacheBuildsNoMesh)
{
    std::string shortQuad = tooling::BuildCollisionCache(tooling::FlatQuadCollision(-5, -5, 5, 5, 0, 0));
    shortQuad.pop_back();
    MakeGroup({{"short_entity.col", shortQuad}});
    AddVisual("short", Ogre::Vector3(0, 0, 0), 0);
    AddVisual("missing", Ogre::Vector3(20, 0, 0), 0);

    LoadStaticCollision(collision);

    ASSERT_EQ(collision.records.size(), 2u);
    for (S_CollisionMeshRecord* record : collision.records) {
        EXPECT_FALSE(record->loaded);
        EXPECT_EQ(record->staticMesh, nullptr);
        EXPECT_NE(record->frame, nullptr);
    }
    EXPECT_TRUE(sys::physics::g_World->StaticMeshes().empty());
    const std::string log = engine.LogText();
    EXPECT_NE(log.find("no mesh for 'short_entity'"), std::string::npos);
    EXPECT_NE(log.find("no mesh for 'missing_entity'"), std::string::npos);
    float z;
    EXPECT_FALSE(GroundHeightAt(0, 0, z));
}

TEST_F(StaticCollisionSceneTest, ClearingFreesTheRecords)
{
    // The group has no files, yet the visual still gets a record, so there is something to clear.
    MakeGroup({});
    AddVisual("a", Ogre::Vector3(0, 0, 0), 0);
    LoadStaticCollision(collision);
    EXPECT_EQ(collision.records.size(), 1u);
    ClearCollisionRecords(collision.records);
    EXPECT_TRUE(collision.records.empty());
}

} // namespace
