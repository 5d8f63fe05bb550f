/*
 * These tests cover C_ActorList. It reads an XML list of actors from a resource group and makes
 * each actor through a factory registered by type name. Each actor gets its model frame,
 * placement, name and record table, and a list named like "*.xml" also loads its companion sound
 * list. Activation, deactivation and deletion walk the actors in set orders. The fake factories
 * log events into g_journal under tags that show kind and creation order, and the sound hooks
 * record their arguments in the globals below. The fixture registers everything in SetUp and
 * removes it in TearDown, so each test starts from empty globals.
 */
#include "scene/ActorList.h"

#include "core/Random.h"
#include "core/Resources.h"
#include "game/ActorFactory.h"
#include "game/GameWorld.h"
#include "scene/ActorServices.h"
#include "scene/Entity.h"
#include "scene/EntityGrid.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "scene/OsmFixture.h"
#include "tests/scene/FakeActor.h"

#include <OgreResourceGroupManager.h>
#include <OgreSceneNode.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using tvtest::FakeActor;

namespace {

// These globals are shared by every fake actor and sound hook and are cleared in SetUp. g_made
// numbers creations across all kinds.
std::vector<std::string> g_journal;
std::vector<std::pair<C_Actor*, S_ActorSoundSettings>> g_sounds;
std::vector<C_Actor*> g_unconfiguredSounds;
std::vector<std::pair<C_Actor*, float>> g_gains;
int g_made = 0;

// Tags read "k<Kind>#<creation index>". In the cars test, k6#0, k4#1 and k6#2 are the first
// helper, the car and the second helper.
template <int Kind>
C_Actor* MakeFake()
{
    const std::string tag = "k" + std::to_string(Kind) + "#" + std::to_string(g_made++);
    return new FakeActor(Kind, &g_journal, tag.c_str());
}

// A sound actor builds its own frame, as the real one does.
C_Actor* MakeSound()
{
    auto* actor = new FakeActor(ENTITY_SOUND, &g_journal, "sound");
    auto* frame = new C_Point(MakeUniqueName());
    actor->SetFrame(frame);
    frame->Release();
    return actor;
}

class ActorListTest : public tvtest::OsmFixture {
protected:
    // The order matters: folders first, then the model package and a 232-byte record of 'w' that
    // the first test reads back. The table folder is registered before LoadEntityTables runs. The
    // sound hook splits calls by whether settings came, and the fatal-exit hook turns a would-be
    // program exit into a test failure.
    void SetUp() override
    {
        OsmFixture::SetUp();
        std::filesystem::create_directories(tmp / "lists");
        std::filesystem::create_directories(tmp / "tables");
        WritePackage("walker.mdl", {{"walker.OSM", "<model><entities><entity name=\"body\" "
                                                   "filename=\"walker.mesh\"/></entities></model>"},
                                    {"walker.mesh", Box("walker.mesh")}});
        tvtest::WriteWholeFile(tmp / "tables/walker.bin", std::string(232, 'w'));
        // A folder of its own: the list folder is indexed again and again.
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "tables", "FileSystem", "table");
        LoadEntityTables(nullptr);
        RegisterActorType("Human", &MakeFake<ENTITY_HUMAN>);
        RegisterActorType("CrashObj", &MakeFake<ENTITY_CRASH_OBJECT>);
        RegisterActorType("Helper", &MakeFake<ENTITY_HELPER>);
        RegisterActorType("Car", &MakeFake<ENTITY_CAR>);
        RegisterActorType("Sound", &MakeSound);
        g_ActorServices.configureSound = [](C_Actor* actor, const S_ActorSoundSettings* settings) {
            if (settings)
                g_sounds.emplace_back(actor, *settings);
            else
                g_unconfiguredSounds.push_back(actor);
        };
        g_ActorServices.setSoundGain = [](C_Actor* actor, float gain) { g_gains.emplace_back(actor, gain); };
        SetEntityFatalExit([](int status) { ADD_FAILURE() << "the program would end with " << status; });
        g_journal.clear();
        g_sounds.clear();
        g_unconfiguredSounds.clear();
        g_gains.clear();
        g_made = 0;
        root = new C_Dummy("root");
    }
    // Factories are unregistered by passing nullptr, and the services and game state are reset.
    // The engine log is printed only when the test failed. The root frame is released before the
    // base teardown.
    void TearDown() override
    {
        for (const char* type : {"Human", "CrashObj", "Helper", "Car", "Sound"})
            RegisterActorType(type, nullptr);
        g_ActorServices = S_ActorServices{};
        g_GameWorld.inGame = 0;
        SetEntityFatalExit(nullptr);
        if (HasFailure())
            std::cout << engine->LogText();
        root->Release();
        OsmFixture::TearDown();
    }

    // "<name>" as the reader looks it up ("2" appended). The folder is
    // indexed again so the group lists the new file.
    void WriteList(const std::string& name, const std::string& actors)
    {
        tvtest::WriteWholeFile(tmp / ("lists/" + name + "2"), "<actors>" + actors + "</actors>");
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (groups.resourceGroupExists(kGroup))
            groups.destroyResourceGroup(kGroup);
        groups.addResourceLocation(tmp / "lists", "FileSystem", kGroup);
    }

    static constexpr const char* kGroup = "scenetest";
    C_Frame* root = nullptr;
};

// The type "human" still finds the Human factory. The rotation w=0, z=1 is a half turn about z,
// and only the size of q.z is checked because its sign is not fixed. The helper has no model, so
// it gets no frame and no table. A list is not active just after loading.
TEST_F(ActorListTest, ActorsTakeTheirModelNamePlacementAndRecord)
{
    WriteList("people.xml", R"(<actor type="human" model="walker" IDEx="bob">
                                 <position x="1" y="2" z="3"/><rotation w="0" x="0" y="0" z="1"/></actor>
                               <actor type="Helper" IDEx="mark"><position x="4"/></actor>)");
    C_ActorList list("people.xml", kGroup, root);
    ASSERT_EQ(list.GetActors().size(), 2u);
    auto* bob = static_cast<FakeActor*>(list.GetActors()[0]);
    EXPECT_EQ(bob->GetKind(), ENTITY_HUMAN);
    EXPECT_EQ(FindActorByName("BOB"), bob);
    C_Frame* frame = bob->GetFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetType(), FRAME_MODEL);
    EXPECT_EQ(frame->GetParent(), root) << "the model hangs under the scene root";
    EXPECT_EQ(frame->GetRefCount(), 1) << "the actor holds the only reference";
    EXPECT_NE(frame->FindChild(S_HashedName("body"), FIND_RECURSIVE), nullptr);
    S_Vector3 p;
    frame->GetPosition(p);
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(p.z, 3);
    S_Quaternion q;
    frame->GetOrientation(q);
    EXPECT_NEAR(std::fabs(q.z), 1.0f, 1e-5f);
    ASSERT_EQ(bob->tables, 1);
    EXPECT_EQ(bob->table.size, 232u);
    EXPECT_EQ(bob->table.GetU8(0), 'w');

    auto* mark = static_cast<FakeActor*>(list.GetActors()[1]);
    EXPECT_EQ(mark->GetFrame(), nullptr) << "helpers keep the frame they built (none here)";
    EXPECT_EQ(mark->tables, 0);
    EXPECT_FALSE(list.IsActive());
}

// Only the upper-case element survives: element and attribute names are matched without regard to
// case. The non-actor element is dropped, but the test checks log messages only for the three
// others.
TEST_F(ActorListTest, ElementsWithoutTypeUnknownTypesAndModellessActorsAreSkippedAndLogged)
{
    WriteList("mixed.xml", R"(<actor model="walker"/>
                              <actor type="Dragon" model="walker" IDEx="smaug"/>
                              <actor type="Human" IDEx="ghost"/>
                              <notanactor type="Human" model="walker"/>
                              <ACTOR TYPE="HUMAN" MODEL="walker" idex="kept"/>)");
    C_ActorList list("mixed.xml", kGroup, root);
    ASSERT_EQ(list.GetActors().size(), 1u);
    EXPECT_EQ(FindActorByName("kept"), list.GetActors()[0]) << "names are matched without regard to case";
    EXPECT_EQ(FindActorByName("ghost"), nullptr);
    const std::string log = engine->LogText();
    EXPECT_NE(log.find("an actor without type, skipped"), std::string::npos);
    EXPECT_NE(log.find("unknown actor type 'Dragon', skipped"), std::string::npos);
    EXPECT_NE(log.find("actor 'ghost' of type 'Human' without model, skipped"), std::string::npos);
}

// The sound list name is the text before ".xml" plus "_sound.xml", so "a.xml.bak" gives
// "a_sound.xml". Names without ".xml" give an empty string. Settings left out take defaults:
// reference distance 1, rolloff 1 and minimum pause 0. SetSoundLevel reaches both sound actors,
// and a list that does not exist gives no actors.
TEST_F(ActorListTest, AListNameEndingInXmlAlsoLoadsItsSoundList)
{
    const struct {
        const char* name;
        const char* sounds;
    } names[] = {{"town.xml", "town_sound.xml"}, {"a.xml.bak", "a_sound.xml"}, {"plain", ""}, {"", ""}};
    for (const auto& n : names)
        EXPECT_EQ(SoundListName(n.name), n.sounds) << n.name;

    WriteList("town.xml", R"(<actor type="Helper" IDEx="h"/>)");
    WriteList("town_sound.xml", R"(<actor type="Sound" IDEx="fountain"><position x="9" y="8" z="7"/>
                                     <sound file="water" volume="0.5" max="40" shift="1.5" rnd_pause_max="3"/></actor>
                                   <actor type="Sound" IDEx="silent"/>)");
    C_ActorList list("town.xml", kGroup, root);
    ASSERT_EQ(list.GetActors().size(), 3u);
    ASSERT_EQ(g_sounds.size(), 1u);
    const S_ActorSoundSettings& s = g_sounds[0].second;
    EXPECT_EQ(g_sounds[0].first, FindActorByName("fountain"));
    EXPECT_EQ(s.file, "water");
    EXPECT_FLOAT_EQ(s.volume, 0.5f);
    EXPECT_FLOAT_EQ(s.referenceDistance, 1.0f);
    EXPECT_FLOAT_EQ(s.maxDistance, 40.0f);
    EXPECT_FLOAT_EQ(s.rolloff, 1.0f);
    EXPECT_FLOAT_EQ(s.startOffset, 1.5f);
    EXPECT_FLOAT_EQ(s.pauseMin, 0.0f);
    EXPECT_FLOAT_EQ(s.pauseMax, 3.0f);
    EXPECT_EQ(g_unconfiguredSounds, std::vector<C_Actor*>{FindActorByName("silent")})
        << "a sound actor without a sound element is still placed";
    S_Vector3 p;
    FindActorByName("fountain")->GetPosition(p);
    EXPECT_FLOAT_EQ(p.y, 8.0f) << "the sound actor's own frame is placed";

    list.SetSoundLevel(0.25f);
    ASSERT_EQ(g_gains.size(), 2u);
    EXPECT_FLOAT_EQ(g_gains[0].second, 0.25f);

    C_ActorList missing("nowhere.xml", kGroup, root);
    EXPECT_TRUE(missing.GetActors().empty());
}

// The later write replaces the 232-byte record with a 2924-byte one. Actor 2 is activated
// beforehand, so the walk from the last actor skips it and activates the car, then the first
// helper. Drawing after seeding with 12345 gives a baseline value, and a different value after
// Activate shows a reseed. Deactivation also runs from the last actor and includes actor 2.
// Repeated calls do nothing.
TEST_F(ActorListTest, ActivationRunsFromTheLastActorAndReseedsAfterEachCar)
{
    WriteList("cars.xml", R"(<actor type="Helper"/><actor type="Car" model="walker"/><actor type="Helper"/>)");
    // The car's record is a car-sized one.
    tvtest::WriteWholeFile(tmp / "tables/walker.bin", std::string(2924, 'c'));
    C_ActorList list("cars.xml", kGroup, root);
    ASSERT_EQ(list.GetActors().size(), 3u);
    list.GetActors()[2]->Activate(); // already active: left alone
    g_journal.clear();

    GameSrand(12345);
    const int unseeded = GameRand();
    GameSrand(12345);
    list.Activate();
    EXPECT_EQ(g_journal, (std::vector<std::string>{"k4#1 activate", "k6#0 activate"}));
    EXPECT_NE(GameRand(), unseeded) << "the generator was reseeded after the car";
    EXPECT_TRUE(list.IsActive());
    list.Activate(); // a second activation does nothing
    EXPECT_EQ(g_journal.size(), 2u);

    g_journal.clear();
    list.Deactivate();
    EXPECT_EQ(g_journal, (std::vector<std::string>{"k6#2 deactivate", "k4#1 deactivate", "k6#0 deactivate"}));
    list.Deactivate();
    EXPECT_EQ(g_journal.size(), 3u);
}

// With a scene running, deleting the list deactivates the actors from the last and then deletes
// them in list order. Nothing is left in PendingDestroyList, and the names are no longer found.
TEST_F(ActorListTest, DestroyingTheListDestroysItsActorsEvenWhileASceneRuns)
{
    WriteList("crowd.xml", R"(<actor type="Helper" IDEx="one"/><actor type="Helper" IDEx="two"/>)");
    const size_t before = EntityList.size();
    auto* list = new C_ActorList("crowd.xml", kGroup, root);
    list->Activate();
    EXPECT_EQ(EntityList.size(), before + 2);
    g_journal.clear();
    g_GameWorld.inGame = 1;
    delete list;
    EXPECT_EQ(g_journal, (std::vector<std::string>{"k6#1 deactivate", "k6#0 deactivate", "k6#0 deleted",
                                                   "k6#1 deleted"}));
    EXPECT_EQ(EntityList.size(), before);
    EXPECT_TRUE(PendingDestroyList.empty());
    EXPECT_EQ(FindActorByName("one"), nullptr);
}

// "nan", an overflowing "1e999" and "abc" all leave the coordinates at 0. A rotation with no
// attributes has no length and leaves the identity, with w = 1.
TEST_F(ActorListTest, ARotationOfNoLengthAndNonNumbersLeaveTheDefaults)
{
    WriteList("odd.xml", R"(<actor type="Human" model="walker" IDEx="odd">
                              <position x="nan" y="1e999" z="abc"/><rotation/></actor>)");
    C_ActorList list("odd.xml", kGroup, root);
    ASSERT_EQ(list.GetActors().size(), 1u);
    C_Frame* frame = list.GetActors()[0]->GetFrame();
    S_Vector3 p;
    frame->GetPosition(p);
    EXPECT_EQ(p.x + p.y + p.z, 0.0f);
    S_Quaternion q;
    frame->GetOrientation(q);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f) << "no rotation applied";
}

TEST(SeedRandomTest, EachReseedingUsesAnotherOffset)
{
    // Two reseedings within the same millisecond still differ by the offset.
    SeedRandom();
    const int first = GameRand();
    SeedRandom();
    const int second = GameRand();
    EXPECT_NE(first, second);
}

} // namespace
