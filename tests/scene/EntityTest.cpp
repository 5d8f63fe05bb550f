/*
 * Checks the entity layer's shared bookkeeping: the global entity list and grid on construction
 * and destruction, deferred destruction while g_GameWorld.inGame is set and its later flush, the
 * name index, frame reference counts and the activation radius, the published class registry, and
 * loading of per-model .bin records through the model cache. Most cases build FakeActor objects,
 * which can write their lifecycle calls into a journal so the order of activate, deactivate and
 * delete can be compared. Fixtures reset the running flag or the fatal-exit hook in TearDown so
 * one case's global state does not leak into the next.
 */
#include "scene/Entity.h"

#include "game/GameWorld.h"
#include "scene/EntityGrid.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/OsmFixture.h"
#include "tests/scene/FakeActor.h"
#include "tests/scene/SceneTestSupport.h"

#include <OgreDataStream.h>
#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using tvtest::FakeActor;

namespace {

// Linear search over an entity pointer list, for cases where only presence matters and not
// position.
bool Contains(const std::vector<C_Entity*>& list, const C_Entity* entity)
{
    return std::find(list.begin(), list.end(), entity) != list.end();
}

// Reads the grid's element list directly, so a case can see that construction registered an entity
// and destruction took it out again.
bool InGridElementList(const C_Entity* entity)
{
    const auto& elements = GetEntityGrid().GetElementList().elements;
    return std::find(elements.begin(), elements.end(), entity) != elements.end();
}

class EntityTest : public ::testing::Test {
protected:
    // Some cases set the running flag to reach deferred destruction; clearing it here keeps later
    // cases on the immediate path even when an assertion ends a case early.
    void TearDown() override { g_GameWorld.inGame = 0; }
};

TEST_F(EntityTest, ConstructionJoinsTheListsAndDestructionMovesTheLastIntoTheFreedSlot)
{
    // Other entities may already exist, so every position below is checked relative to the list's
    // size on entry.
    const size_t before = EntityList.size();
    auto* a = new FakeActor(ENTITY_HELPER);
    auto* b = new FakeActor(ENTITY_HELPER);
    auto* c = new FakeActor(ENTITY_HELPER);
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(a->GetKind(), ENTITY_HELPER);
    ASSERT_EQ(EntityList.size(), before + 3);
    EXPECT_EQ(EntityList[before], a);
    EXPECT_TRUE(InGridElementList(a));

    // Removal swaps the last entry into the freed index: with a, b, c at before..before+2,
    // removing a leaves c at before and b at before+1, so list order is not kept.
    C_Entity::Destroy(a); // no scene running: at once
    ASSERT_EQ(EntityList.size(), before + 2);
    EXPECT_EQ(EntityList[before], c) << "the last entry moves into the freed slot";
    EXPECT_EQ(EntityList[before + 1], b);
    EXPECT_FALSE(InGridElementList(a));
    C_Entity::Destroy(b);
    C_Entity::Destroy(c);
    EXPECT_EQ(EntityList.size(), before);
}

TEST_F(EntityTest, DestroyDeactivatesAnActiveEntityFirst)
{
    std::vector<std::string> journal;
    auto* a = new FakeActor(ENTITY_HELPER, &journal, "a");
    // Only an active entity gets a Deactivate call from Destroy, so activating first puts all
    // three steps in the journal.
    a->Activate();
    EXPECT_TRUE(a->IsActive());
    C_Entity::Destroy(a);
    EXPECT_EQ(journal, (std::vector<std::string>{"a activate", "a deactivate", "a deleted"}));

    journal.clear();
    C_Entity::Destroy(new FakeActor(ENTITY_HELPER, &journal, "b"));
    EXPECT_EQ(journal, (std::vector<std::string>{"b deleted"})) << "an inactive entity is not deactivated";
    // A null pointer is accepted and does nothing.
    C_Entity::Destroy(nullptr);
}

TEST_F(EntityTest, WhileASceneRunsDestructionWaitsForTheFlush)
{
    std::vector<std::string> journal;
    auto* a = new FakeActor(ENTITY_HELPER, &journal, "a");
    auto* b = new FakeActor(ENTITY_HELPER, &journal, "b");
    a->SetName("crate_a");
    a->Activate();
    b->Activate();
    journal.clear();

    // With the flag set, Destroy only queues the entity; nothing is deactivated or deleted until
    // FlushDestroyedEntities runs.
    g_GameWorld.inGame = 1;
    C_Entity::Destroy(a);
    C_Entity::Destroy(b);
    C_Entity::Destroy(b); // asked twice: still queued once
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(a->IsActive()) << "a queued entity stays active";
    EXPECT_EQ(FindActorByName("CRATE_A"), a) << "and findable";
    EXPECT_TRUE(Contains(EntityList, a));
    EXPECT_EQ(PendingDestroyList.size(), 2u);

    FlushDestroyedEntities(); // does not look at the running flag
    EXPECT_EQ(journal, (std::vector<std::string>{"b deactivate", "b deleted", "a deactivate", "a deleted"}))
        << "the last queued first";
    // The flush empties the queue and, with each deletion, also drops that entity's name entry and
    // list slot.
    EXPECT_TRUE(PendingDestroyList.empty());
    EXPECT_EQ(FindActorByName("crate_a"), nullptr);
    EXPECT_FALSE(Contains(EntityList, a));
}

TEST_F(EntityTest, NamesAreFoundByHashAndAnActorTakingAnotherNameLeavesItsOldOne)
{
    auto* a = new FakeActor(ENTITY_HELPER);
    // Lookups go through the name hash, so a different letter case reaches the same actor, as
    // every lookup in this case shows.
    a->SetName("Marker");
    EXPECT_EQ(FindActorByName("marker"), a);
    EXPECT_EQ(a->GetName().text, "Marker");
    // Renaming has to erase the old hash before adding the new one, or "marker" would still
    // resolve to this actor.
    a->SetName("flag");
    EXPECT_EQ(FindActorByName("marker"), nullptr);
    EXPECT_EQ(FindActorByName("FLAG"), a);
    // A null name leaves empty text, a zero hash and no index entry.
    a->SetName(nullptr);
    EXPECT_EQ(FindActorByName("flag"), nullptr);
    EXPECT_EQ(a->GetName().text, "");
    EXPECT_EQ(a->GetName().hash, 0u);
    EXPECT_EQ(FindActorByName("nobody"), nullptr);
    // A miss must not insert an empty entry into ActorsByName, as a map operator[] lookup would.
    EXPECT_EQ(ActorsByName.count(HashName("nobody")), 0u) << "a failed lookup leaves nothing behind";
    C_Entity::Destroy(a);
}

TEST_F(EntityTest, TwoActorsNamedAlikeTheSecondReplacesTheFirstAndOutlivesIt)
{
    auto* first = new FakeActor(ENTITY_HELPER);
    auto* second = new FakeActor(ENTITY_HELPER);
    first->SetName("gate");
    // Both names hash alike, so the second registration overwrites the first one's entry.
    second->SetName("Gate");
    EXPECT_EQ(FindActorByName("gate"), second);
    // Destroying the first leaves the entry alone because it now points at the second; erasing by
    // hash alone would drop the second from the index.
    C_Entity::Destroy(first);
    EXPECT_EQ(FindActorByName("gate"), second) << "the first only erases its own entry";
    C_Entity::Destroy(second);
    EXPECT_EQ(FindActorByName("gate"), nullptr);
}

class ActorFrameTest : public tvtest::SceneTest {};

TEST_F(ActorFrameTest, ActivationRadiusIsTwentyBoxDiagonalsSquared)
{
    // The expected value is (20 * diagonal) squared: a 1x2x2 box has diagonal 3, giving 60^2 =
    // 3600; the 2x2x2 box has diagonal squared 12, giving 400 * 12 = 4800; a single point gives 0.
    struct Case {
        S_Vector3 minimum, maximum;
        float radiusSquared;
    } cases[] = {
        {{0, 0, 0}, {1, 2, 2}, 3600.0f},      // diagonal 3
        {{-1, -1, -1}, {1, 1, 1}, 4800.0f},   // diagonal 2*sqrt(3)
        {{5, 5, 5}, {5, 5, 5}, 0.0f},         // a point
    };
    for (const Case& c : cases) {
        auto* frame = new C_Dummy("box");
        frame->Box().minimum = c.minimum;
        frame->Box().maximum = c.maximum;
        frame->AddFlags(FRAME_BOX_CACHED);
        auto* actor = new FakeActor(ENTITY_HELPER);
        actor->SetFrame(frame);
        EXPECT_NEAR(actor->GetActivationRadiusSquared(), c.radiusSquared, 1e-2f);
        // Two references: the one from new and the one SetFrame takes.
        EXPECT_EQ(frame->GetRefCount(), 2);
        EXPECT_EQ(actor->GetFrame(), frame);
        C_Entity::Destroy(actor);
        EXPECT_EQ(frame->GetRefCount(), 1) << "the actor released its reference";
        // Drops the creator's reference, the last one left, so the frame is freed here.
        frame->Release();
    }
}

TEST_F(ActorFrameTest, SettingTheSameFrameAgainIsSafeAndNoFrameMeansNoRadius)
{
    auto* frame = new C_Dummy("lonely");
    auto* actor = new FakeActor(ENTITY_HELPER);
    actor->SetFrame(frame);
    frame->Release(); // the actor holds the only reference now
    EXPECT_EQ(frame->GetRefCount(), 1);
    // Setting the frame the actor already holds must not release it before taking it again: the
    // actor owns the only reference, so that order would free the frame.
    actor->SetFrame(frame);
    EXPECT_EQ(frame->GetRefCount(), 1);
    EXPECT_EQ(actor->GetActivationRadiusSquared(), 0.0f) << "an empty box has no diagonal";

    // The actor's position is read through its frame.
    frame->SetPosition(S_Vector3{1, 2, 3});
    S_Vector3 p;
    actor->GetPosition(p);
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 3);

    // Without a frame, both the radius and the position come back as zero.
    actor->SetFrame(nullptr);
    EXPECT_EQ(actor->GetFrame(), nullptr);
    EXPECT_EQ(actor->GetActivationRadiusSquared(), 0.0f);
    actor->GetPosition(p);
    EXPECT_EQ(p.x + p.y + p.z, 0.0f);
    C_Entity::Destroy(actor);
}

TEST(EntityClassTest, ThreeClassesArePublishedInRegistrationOrder)
{
    // Publishes the built-in class registrations; even with a null argument the list comes out
    // with three entries in a fixed order.
    LoadEntityTables(nullptr);
    ASSERT_EQ(EntityClassList.size(), 3u);
    const struct {
        const char* name;
        int kind, size;
    } expected[] = {{"C_Car", 4, 2924}, {"C_CrashObject", 5, 232}, {"C_Human", 2, 232}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(EntityClassList[i]->className, expected[i].name);
        EXPECT_EQ(EntityClassList[i]->kind, expected[i].kind);
        EXPECT_EQ(EntityClassList[i]->recordSize, expected[i].size);
    }
    LoadEntityTables(nullptr); // publishing again replaces, never appends
    EXPECT_EQ(EntityClassList.size(), 3u);
}

TEST(EntityBinTableTest, FieldsAreLittleEndianAndFieldsPastTheEndGiveTheDefault)
{
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xFE};
    const S_EntityBinTable table{bytes, sizeof bytes};
    EXPECT_EQ(table.GetU32(0), 0x12345678u);
    EXPECT_EQ(table.GetU16(2), 0x1234u);
    EXPECT_EQ(table.GetFloat(4), 1.0f);
    EXPECT_EQ(table.GetU8(8), 0xFE);
    // Each getter compares offset plus width against the size: 6 + 4 = 10 is more than 9 bytes, so
    // the supplied default comes back.
    EXPECT_EQ(table.GetI32(6, -7), -7) << "4 bytes from offset 6 run past the end";
    // An offset of SIZE_MAX - 1 plus a width of 4 would wrap in size_t; getting the default shows
    // such an offset is refused rather than wrapped into range.
    EXPECT_EQ(table.GetU32(size_t(-2), 9u), 9u);
    EXPECT_EQ(table.GetFloat(9, 2.5f), 2.5f);
    // A default-constructed table holds no bytes, so every read gives the default.
    EXPECT_EQ(S_EntityBinTable{}.GetU8(0, 3), 3);
}

TEST(EntityBinTableTest, ARecordIsExactlyItsSizeFromTheStart)
{
    const struct {
        size_t fileBytes, recordSize;
        bool read;
    } cases[] = {{232, 232, true}, {300, 232, true}, {231, 232, false}, {0, 232, false}, {2924, 2924, true}};
    for (const auto& c : cases) {
        std::string file(c.fileBytes, '\0');
        // A varying fill lets memcmp catch a record taken from the wrong offset.
        for (size_t i = 0; i < file.size(); ++i)
            file[i] = char(i * 7);
        // An empty string has no valid first element, so a null buffer is passed; the stream is
        // read-only and does not free the buffer.
        Ogre::MemoryDataStream stream(file.empty() ? nullptr : &file[0], file.size(), false, true);
        std::vector<uint8_t> record;
        EXPECT_EQ(ReadEntityBinRecord(stream, c.recordSize, record), c.read) << c.fileBytes;
        if (c.read) {
            ASSERT_EQ(record.size(), c.recordSize);
            EXPECT_EQ(std::memcmp(record.data(), file.data(), c.recordSize), 0);
        } else {
            EXPECT_TRUE(record.empty());
        }
    }
}

// Models in "../media" packages, ".bin" tables in a plain folder of group "table".
class EntityBinLoadTest : public tvtest::OsmFixture {
protected:
    void SetUp() override
    {
        // Tables go in a plain folder that AddTableGroup registers later, so a case can write
        // files first. The registry is published again, and the fatal exit goes to RecordExit so a
        // missing table is recorded instead of ending the process.
        OsmFixture::SetUp();
        std::filesystem::create_directories(tmp / "tables");
        WriteModel("crate");
        WriteModel("walker");
        LoadEntityTables(nullptr);
        SetEntityFatalExit(&RecordExit);
        s_exits.clear();
    }
    void TearDown() override
    {
        // Restores the default exit hook for cases that follow.
        SetEntityFatalExit(nullptr);
        OsmFixture::TearDown();
    }

    void WriteModel(const std::string& name)
    {
        // Each package holds a model description naming one mesh entity, plus that mesh, which is
        // enough for C_Model::Load to succeed.
        WritePackage(name + ".mdl", {{name + ".OSM", "<model><entities><entity name=\"body\" filename=\"" + name +
                                                         ".mesh\"/></entities></model>"},
                                     {name + ".mesh", Box(name + ".mesh")}});
    }

    // The model placed once, so that the cache holds its record.
    void CacheModel(const char* name)
    {
        auto* model = new C_Model();
        ASSERT_EQ(model->Load(name), 0);
        // Releasing the model still leaves its record in the cache, which LoadEntityBinTable needs
        // in order to keep a table.
        model->Release();
    }

    void WriteTable(const std::string& name, size_t bytes, char fill)
    {
        tvtest::WriteWholeFile(tmp / ("tables/" + name + ".bin"), std::string(bytes, fill));
    }

    void AddTableGroup()
    {
        // The folder becomes a resource location of group "table" only when this is called.
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "tables", "FileSystem", "table");
    }

    static void RecordExit(int status) { s_exits.push_back(status); }
    // Static, because RecordExit is handed over as a plain function with no object to write to.
    static std::vector<int> s_exits;
};
std::vector<int> EntityBinLoadTest::s_exits;

TEST_F(EntityBinLoadTest, ATableIsReadOncePerModelNameAndServedFromTheCache)
{
    WriteTable("crate", 232, 'c');
    AddTableGroup();
    CacheModel("crate");
    FakeActor first(ENTITY_CRASH_OBJECT), second(ENTITY_CRASH_OBJECT);
    LoadEntityBinTable(&first, "crate");
    ASSERT_EQ(first.tables, 1);
    ASSERT_EQ(first.table.size, 232u);
    EXPECT_EQ(first.table.GetU8(231), 'c');

    WriteTable("crate", 232, 'x'); // a second read would see this
    // Upper case reaches the same lower-cased cache entry, so the rewritten file is never opened.
    LoadEntityBinTable(&second, "CRATE");
    ASSERT_EQ(second.tables, 1);
    EXPECT_EQ(second.table.bytes, first.table.bytes) << "one cached record under the lower-cased name";
    EXPECT_EQ(second.table.GetU8(0), 'c');
    EXPECT_TRUE(s_exits.empty());
}

TEST_F(EntityBinLoadTest, KindsWithoutARegistrationGetNothing)
{
    AddTableGroup();
    // None of these kinds has a registration, so the loader returns at once: no SetBinTable call,
    // no log line and no exit.
    for (int kind : {3, 6, 7, 8, 0, 99}) {
        FakeActor actor(kind);
        LoadEntityBinTable(&actor, "crate");
        EXPECT_EQ(actor.tables, 0) << kind;
    }
    EXPECT_TRUE(s_exits.empty());
    EXPECT_EQ(engine->LogText().find("without bin table"), std::string::npos);
}

TEST_F(EntityBinLoadTest, AMissingOrShortTableEndsTheProgram)
{
    WriteTable("walker", 231, 'w'); // one byte short of a pedestrian's record
    AddTableGroup();
    CacheModel("walker");
    CacheModel("crate");
    const struct {
        int kind;
        const char* name;
    } cases[] = {{ENTITY_HUMAN, "walker"}, {ENTITY_CRASH_OBJECT, "crate"}, {ENTITY_CAR, "nothing"}, {ENTITY_HUMAN, ""}};
    for (const auto& c : cases) {
        FakeActor actor(c.kind);
        // Cleared per case so each case has to show its own exit call.
        s_exits.clear();
        LoadEntityBinTable(&actor, c.name);
        EXPECT_EQ(actor.tables, 0) << c.name;
        EXPECT_EQ(s_exits, std::vector<int>{-1}) << c.name;
        EXPECT_NE(engine->LogText().find("entity '" + std::string(c.name) + "' without bin table"), std::string::npos);
    }
}

TEST_F(EntityBinLoadTest, ATableForAModelThatIsNotCachedCannotBeKept)
{
    WriteTable("walker", 232, 'w');
    AddTableGroup();
    FakeActor actor(ENTITY_HUMAN);
    // The table file is complete, but with no cached model record there is nowhere to keep it, so
    // it is handled like a missing table.
    LoadEntityBinTable(&actor, "walker");
    EXPECT_EQ(actor.tables, 0);
    EXPECT_EQ(s_exits, std::vector<int>{-1});
}

TEST_F(EntityBinLoadTest, ARecordCachedForASmallerKindIsReadSafelyByALargerOne)
{
    WriteTable("crate", 232, 'c');
    AddTableGroup();
    CacheModel("crate");
    // The crash object caches the 232-byte record, and the car, registered at 2924 bytes, is
    // handed that same record instead of a new read.
    FakeActor crash(ENTITY_CRASH_OBJECT), car(ENTITY_CAR);
    LoadEntityBinTable(&crash, "crate");
    LoadEntityBinTable(&car, "crate");
    ASSERT_EQ(car.tables, 1);
    EXPECT_EQ(car.table.size, 232u);
    // Offset 2900 lies past the 232 bytes held, so the default 77 comes back rather than a read
    // beyond the record.
    EXPECT_EQ(car.table.GetU32(2900, 77u), 77u);
}

TEST_F(EntityBinLoadTest, ByDefaultAMissingTableExitsWithStatusMinusOne)
{
    // Null puts back the default hook, which ends the process.
    SetEntityFatalExit(nullptr);
    AddTableGroup();
    CacheModel("crate");
    FakeActor actor(ENTITY_CRASH_OBJECT);
    // The status -1 shows up as 255 in the parent, since only the low eight bits of a process exit
    // status survive.
    EXPECT_EXIT(LoadEntityBinTable(&actor, "crate"), ::testing::ExitedWithCode(255), "");
}

} // namespace
