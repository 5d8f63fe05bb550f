/*
 * These tests first run the T_BlockManager template on plain points. It files elements into a 10
 * by 10 grid over their bounding box and keeps moving or unplaceable elements in a separate list.
 * Each Update visits rows and cells near the viewer and skips cells whose elements all settled
 * when reported out of range. The second half drives C_EntityBlockManager's callbacks on fake
 * actors. Hooks installed in g_ActorServices read and log the per-entity state kept in g_bodies.
 */
#include "scene/EntityGrid.h"

#include "game/GameWorld.h"
#include "scene/Entity.h"
#include "scene/FrameKinds.h"
#include "tests/scene/FakeActor.h"
#include "tests/scene/SceneTestSupport.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

using tvtest::FakeActor;

namespace {

// ---- The template's mechanics, on plain points ----

struct S_Point {
    S_Vector3 p;
    bool moving = false;
    bool settles = true; // what its out-of-range call answers
};

// PointGrid answers the template's hooks from S_Point fields. It records every in-range call and
// counts out-of-range calls per element. Where searches all 100 cells.
class PointGrid : public T_BlockManager<S_Point, 10> {
public:
    void GetElementPosition(S_Vector3& out, S_Point* element) override { out = element->p; }
    void OnElementInRange(S_Point* element, float d2) override { inRange.push_back(element); }
    bool OnElementOutOfRange(S_Point* element) override
    {
        ++outCalls[element];
        return element->settles;
    }
    bool IsMovingElement(S_Point* element) override { return element->moving; }
    void AfterUpdate() override {}

    // Where an element is filed: (row, column), or (-1, -1) in the element list.
    std::pair<int, int> Where(const S_Point* element) const
    {
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c)
                for (const S_Point* e : GetCell(r, c).elements)
                    if (e == element)
                        return {r, c};
        return {-1, -1};
    }

    std::vector<S_Point*> inRange;
    std::map<S_Point*, int> outCalls;
};

// The box maximum is raised by 1 in x and y only, from 99 to 100, so cells are 100 / 10 = 10 wide.
// The row comes from y and the column from x. d at (9.99, 10) lands in row 1, column 0, and c at
// (50, 25) lands in row 2, column 5.
TEST(BlockManagerTest, ElementsAreFiledByTheirCellOverTheRaisedBox)
{
    S_Point a{{0, 0, 5}}, b{{99, 99, -3}}, c{{50, 25, 0}}, d{{9.99f, 10, 0}};
    PointGrid grid;
    for (S_Point* p : {&a, &b, &c, &d})
        grid.AddElement(p);
    grid.Build();
    EXPECT_FLOAT_EQ(grid.GetBox().maximum.x, 100.0f);
    EXPECT_FLOAT_EQ(grid.GetBox().maximum.y, 100.0f);
    EXPECT_FLOAT_EQ(grid.GetBox().maximum.z, 5.0f) << "Z is not raised";
    EXPECT_FLOAT_EQ(grid.GetCellWidth(), 10.0f);
    EXPECT_FLOAT_EQ(grid.GetCellHeight(), 10.0f);
    const struct {
        S_Point* element;
        int row, column;
    } cases[] = {{&a, 0, 0}, {&b, 9, 9}, {&c, 2, 5}, {&d, 1, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(grid.Where(k.element), std::make_pair(k.row, k.column)) << k.element->p.x;
    EXPECT_TRUE(grid.GetElementList().elements.empty());
}

TEST(BlockManagerTest, ElementsAllAtOnePointShareTheFirstCell)
{
    S_Point a{{7, -3, 1}}, b{{7, -3, 1}}, c{{7, -3, 1}};
    PointGrid grid;
    for (S_Point* p : {&a, &b, &c})
        grid.AddElement(p);
    grid.Build();
    EXPECT_NEAR(grid.GetCellWidth(), 0.1f, 1e-6f);
    EXPECT_NEAR(grid.GetCellHeight(), 0.1f, 1e-6f);
    EXPECT_EQ(grid.GetCell(0, 0).elements.size(), 3u);
}

// Elements are added as car1, still, lost, car2. The list ends up as car2, lost, car1, the reverse
// of the order they were set aside. The NaN point is left out of the box, so max x is 20 + 1 = 21.
// The second build reverses the list to car1, lost, car2, and removing car1 leaves lost, car2.
TEST(BlockManagerTest, MovingAndUnplaceableElementsStayInTheListLastSetAsideFirst)
{
    S_Point still{{0, 0, 0}}, car1{{10, 10, 0}, true}, car2{{20, 20, 0}, true};
    S_Point lost{{std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    PointGrid grid;
    for (S_Point* p : {&car1, &still, &lost, &car2})
        grid.AddElement(p);
    grid.Build();
    EXPECT_EQ(grid.GetElementList().elements, (std::vector<S_Point*>{&car2, &lost, &car1}));
    EXPECT_EQ(grid.Where(&still), std::make_pair(0, 0));
    EXPECT_FLOAT_EQ(grid.GetBox().minimum.x, 0.0f) << "the lost element plays no part in the box";
    EXPECT_FLOAT_EQ(grid.GetBox().maximum.x, 21.0f);

    grid.Build(); // a second build refiles the same way
    EXPECT_EQ(grid.GetElementList().elements.size(), 3u);
    EXPECT_EQ(grid.Where(&still), std::make_pair(0, 0));

    grid.RemoveElement(&still);
    grid.RemoveElement(&car1);
    EXPECT_EQ(grid.Where(&still), std::make_pair(-1, -1));
    EXPECT_EQ(grid.GetElementList().elements, (std::vector<S_Point*>{&lost, &car2})) << "each build reverses them";
}

// Both an empty grid and coordinates near the float limit must still be filed into a real cell, so
// Where must not return -1.
TEST(BlockManagerTest, HugeCoordinatesAndAnEmptyGridStayInsideTheCells)
{
    S_Point far1{{3e38f, 3e38f, 0}}, far2{{-3e38f, 1e30f, 0}};
    PointGrid grid;
    grid.Build(); // nothing at all
    grid.Update(S_Vector3{0, 0, 0}, 50.0f);
    grid.AddElement(&far1);
    grid.AddElement(&far2);
    grid.Build();
    grid.Update(S_Vector3{0, 0, 0}, 50.0f);
    EXPECT_NE(grid.Where(&far1).first, -1);
    EXPECT_NE(grid.Where(&far2).first, -1);
}

TEST(BlockManagerTest, OnlyRowsAndCellsNearTheViewerAreVisited)
{
    // One element in the centre of each cell of a 0..99 box.
    std::vector<S_Point> points(100);
    PointGrid grid;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            points[r * 10 + c].p = S_Vector3{c * 10.0f + 5.0f, r * 10.0f + 5.0f, 0.0f};
            grid.AddElement(&points[r * 10 + c]);
        }
    grid.Build();
    // The box is 5..96 (95 raised by 1): cells 9.1 wide.
    grid.Update(S_Vector3{55, 55, 0}, 6.0f);
    // Rows whose centre line is within 6 + 4.55 of y = 55: centres at 5 + 9.1 i + 4.55.
    int expectedRows = 0;
    for (int i = 0; i < 10; ++i)
        if (std::fabs(5.0f + 9.1f * i + 4.55f - 55.0f) <= 6.0f + 4.55f)
            ++expectedRows;
    EXPECT_EQ(grid.GetRowsInRange(), expectedRows);
    ASSERT_EQ(grid.inRange.size(), 1u) << "only the element at (55, 55) is within 6 units";
    EXPECT_FLOAT_EQ(grid.inRange[0]->p.x, 55.0f);
    EXPECT_EQ(grid.outCalls.size(), 99u) << "every other element reported out once";
}

// The far element is reported once and then its row settles (state 1) and is skipped, while the
// near one is reported in range on all 5 frames. Visiting the far element resets the row to 0.
// With settles false, each out-of-range update reports it again, so the count goes 2, 3, 4 and the
// row stays awake.
TEST(BlockManagerTest, ACellThatReportedFullyOutIsNotVisitedAgainUntilInRange)
{
    S_Point near{{0, 0, 0}}, far{{90, 90, 0}};
    PointGrid grid;
    grid.AddElement(&near);
    grid.AddElement(&far);
    grid.Build();
    for (int frame = 0; frame < 5; ++frame)
        grid.Update(S_Vector3{0, 0, 0}, 10.0f);
    EXPECT_EQ(grid.outCalls[&far], 1) << "its cell and row settled after the first report";
    EXPECT_EQ(grid.GetRow(9).state, 1);
    EXPECT_EQ(grid.inRange.size(), 5u);

    grid.Update(S_Vector3{90, 90, 0}, 10.0f); // the viewer comes to it
    EXPECT_EQ(grid.inRange.back(), &far);
    EXPECT_EQ(grid.GetRow(9).state, 0);
    grid.Update(S_Vector3{0, 0, 0}, 10.0f);
    EXPECT_EQ(grid.outCalls[&far], 2) << "out of range again: reported once more";

    // An element that does not settle keeps its cell awake.
    far.settles = false;
    grid.Update(S_Vector3{90, 90, 0}, 10.0f);
    grid.Update(S_Vector3{0, 0, 0}, 10.0f);
    grid.Update(S_Vector3{0, 0, 0}, 10.0f);
    EXPECT_EQ(grid.outCalls[&far], 4);
    EXPECT_EQ(grid.GetRow(9).state, 0);
}

// Elements in the list are tested on every update, and their distance includes z: 30 up is out at
// range 29 both times. At range 30 the test is inclusive.
TEST(BlockManagerTest, ElementsInTheListAreTestedEveryFrameByTheirFullDistance)
{
    S_Point car{{0, 0, 30}, true};
    PointGrid grid;
    grid.AddElement(&car);
    grid.Build();
    grid.Update(S_Vector3{0, 0, 0}, 29.0f);
    grid.Update(S_Vector3{0, 0, 0}, 29.0f);
    EXPECT_EQ(grid.outCalls[&car], 2) << "Z counts in the distance";
    grid.Update(S_Vector3{0, 0, 0}, 30.0f);
    EXPECT_EQ(grid.inRange.size(), 1u) << "at exactly the range it is in range";
}

// ---- The entity grid's callbacks ----

struct S_BodyState {
    // This is the fake body state behind the service hooks. calls logs "suspend", "resume" and
    // "animate" in the order the grid asked for them.
    bool awake = false;
    bool acting = false;
    std::vector<std::string> calls;
};
std::map<C_Entity*, S_BodyState> g_bodies;
C_Entity* g_steppedCar = nullptr;

// The constructor installs hooks that read and log g_bodies. The destructor destroys every actor
// made with Make, with no scene running, and then clears the hooks.
class EntityGridTest : public tvtest::SceneTest {
protected:
    EntityGridTest()
    {
        g_bodies.clear();
        g_steppedCar = nullptr;
        g_ActorServices.isBodyAwake = [](C_Entity* e) { return g_bodies[e].awake; };
        g_ActorServices.setBodySuspended = [](C_Entity* e, bool suspend) {
            g_bodies[e].calls.push_back(suspend ? "suspend" : "resume");
        };
        g_ActorServices.isPlayingAction = [](C_Entity* e) { return g_bodies[e].acting; };
        g_ActorServices.updateAnimation = [](C_Entity* e, float dt) { g_bodies[e].calls.push_back("animate"); };
        g_ActorServices.isSteppedCar = [](C_Entity* e) { return e == g_steppedCar; };
    }
    ~EntityGridTest() override
    {
        g_GameWorld.inGame = 0;
        for (FakeActor* actor : m_actors)
            C_Entity::Destroy(actor);
        g_ActorServices = S_ActorServices{};
    }

    // The frame is named after the actor's index and placed at the given point before the actor
    // takes it. The actor goes into m_actors for the destructor.
    FakeActor* Make(int kind, const S_Vector3& at, std::vector<std::string>* journal = nullptr, const char* tag = "")
    {
        auto* actor = new FakeActor(kind, journal, tag);
        auto* frame = new C_Dummy(("actor" + std::to_string(m_actors.size())).c_str());
        frame->SetPosition(at);
        actor->SetFrame(frame);
        frame->Release();
        m_actors.push_back(actor);
        return actor;
    }

    std::vector<FakeActor*> m_actors;
};

// The cases call the grid directly, treating up to 50 units as in range. A sleeping body at 14 is
// resumed and shown, and an awake one at 16 is left running. A sleeping one at 16 is suspended but
// animated by the hook, and one at 60 is suspended and hidden. Out of range always settles, and
// AfterUpdate updates exactly those that thought, using the 0.02 time step.
TEST_F(EntityGridTest, PedestriansWakeNearSleepFartherAndHideOutOfRange)
{
    const struct {
        float distance;
        bool awake, startHidden;
        std::vector<std::string> calls;
        bool hidden;
        int thinks;
    } cases[] = {
        {14.0f, false, true, {"resume"}, false, 1},            // woken and shown
        {16.0f, true, true, {}, false, 1},                     // awake body keeps running, shown
        {16.0f, false, false, {"suspend", "animate"}, false, 0}, // sleeping body: suspended, visible
        {60.0f, true, false, {"suspend"}, true, 0},            // beyond range: suspended and hidden
    };
    for (const auto& c : cases) {
        FakeActor* human = Make(ENTITY_HUMAN, S_Vector3{c.distance, 0, 0});
        human->GetFrame()->SetVisible(!c.startHidden);
        g_bodies[human].awake = c.awake;
        C_EntityBlockManager& grid = GetEntityGrid();
        grid.SetTimeStep(0.02f);
        const float d2 = c.distance * c.distance;
        const bool inRange = c.distance <= 50.0f;
        const bool settled = inRange ? (grid.OnElementInRange(human, d2), true) : grid.OnElementOutOfRange(human);
        EXPECT_TRUE(settled);
        EXPECT_EQ(g_bodies[human].calls, c.calls) << c.distance;
        EXPECT_EQ(human->GetFrame()->IsHidden(), c.hidden) << c.distance;
        EXPECT_EQ(human->thinks, c.thinks) << c.distance;
        grid.AfterUpdate();
        EXPECT_EQ(human->updates, c.thinks) << "updated after the pass when it thought";
        if (c.thinks)
            EXPECT_FLOAT_EQ(human->lastDt, 0.02f);
    }
}

// Only a pedestrian asks whether it is playing an action. The acting human is not resumed but
// still thinks, while the crate is resumed anyway. At 20 units the sleeping crate is suspended
// with no animation call.
TEST_F(EntityGridTest, APedestrianPlayingAnActionIsNotResumedButACrashObjectIs)
{
    FakeActor* human = Make(ENTITY_HUMAN, S_Vector3{});
    FakeActor* crate = Make(ENTITY_CRASH_OBJECT, S_Vector3{});
    g_bodies[human].acting = true;
    g_bodies[crate].acting = true; // only pedestrians ask
    GetEntityGrid().OnElementInRange(human, 4.0f);
    GetEntityGrid().OnElementInRange(crate, 4.0f);
    EXPECT_TRUE(g_bodies[human].calls.empty());
    EXPECT_EQ(g_bodies[crate].calls, std::vector<std::string>{"resume"});
    EXPECT_EQ(human->thinks, 1);
    GetEntityGrid().OnElementInRange(crate, 400.0f); // 20 units, asleep: no animation for a crate
    EXPECT_EQ(g_bodies[crate].calls, (std::vector<std::string>{"resume", "suspend"}));
    GetEntityGrid().AfterUpdate();
}

// The stepped car and the AI count as moving. Out of range, cars and AI never settle, while the
// helper, sound and player body do. The stepped car and the AI think even from the out-of-range
// call, but the other car does not think even in range. Only those that thought are updated.
TEST_F(EntityGridTest, OnlyTheSteppedCarAndEveryAIAreSteppedAndNeitherSettles)
{
    FakeActor* player = Make(ENTITY_CAR, S_Vector3{});
    FakeActor* other = Make(ENTITY_CAR, S_Vector3{});
    FakeActor* ai = Make(ENTITY_AI, S_Vector3{});
    FakeActor* helper = Make(ENTITY_HELPER, S_Vector3{});
    FakeActor* sound = Make(ENTITY_SOUND, S_Vector3{});
    FakeActor* playerBody = Make(ENTITY_PLAYER, S_Vector3{});
    g_steppedCar = player;
    C_EntityBlockManager& grid = GetEntityGrid();
    EXPECT_TRUE(grid.IsMovingElement(player));
    EXPECT_TRUE(grid.IsMovingElement(ai));
    EXPECT_FALSE(grid.IsMovingElement(helper));

    EXPECT_FALSE(grid.OnElementOutOfRange(player));
    EXPECT_FALSE(grid.OnElementOutOfRange(other));
    EXPECT_FALSE(grid.OnElementOutOfRange(ai));
    EXPECT_TRUE(grid.OnElementOutOfRange(helper));
    EXPECT_TRUE(grid.OnElementOutOfRange(sound));
    EXPECT_TRUE(grid.OnElementOutOfRange(playerBody));
    grid.OnElementInRange(other, 1.0f);
    grid.OnElementInRange(helper, 1.0f);
    EXPECT_EQ(player->thinks, 1);
    EXPECT_EQ(other->thinks, 0);
    EXPECT_EQ(ai->thinks, 1);
    EXPECT_EQ(helper->thinks + sound->thinks + playerBody->thinks, 0);
    grid.AfterUpdate();
    EXPECT_EQ(player->updates, 1);
    EXPECT_EQ(ai->updates, 1);
    EXPECT_EQ(other->updates, 0);
}

// The crate is destroyed with a scene running, so it is only queued, and it is dropped from
// m_actors so the destructor does not destroy it again. Thinking queues crate, b, a. Updates run
// from the last queued, and then the queued destroy deletes the crate.
TEST_F(EntityGridTest, AFramePassUpdatesLastQueuedFirstThenDestroysWhatWasQueued)
{
    std::vector<std::string> journal;
    FakeActor* a = Make(ENTITY_AI, S_Vector3{0, 0, 0}, &journal, "a");
    FakeActor* b = Make(ENTITY_AI, S_Vector3{5, 0, 0}, &journal, "b");
    FakeActor* crate = Make(ENTITY_CRASH_OBJECT, S_Vector3{3, 0, 0}, &journal, "crate");
    m_actors.pop_back(); // the crate is destroyed below
    GetEntityGrid().Build();
    g_GameWorld.inGame = 1;
    C_Entity::Destroy(crate);
    UpdateEntityGrid(0.05f, S_Vector3{0, 0, 0}, 100.0f);
    // The cell holding the crate is visited first (rows and cells from the
    // last), then the element list with the two AI (b set aside last, so first).
    EXPECT_EQ(journal, (std::vector<std::string>{"crate think", "b think", "a think", "a update", "b update",
                                                 "crate update", "crate deleted"}));
    EXPECT_TRUE(PendingDestroyList.empty());
    EXPECT_EQ(GetEntityGrid().GetTimeStep(), 0.05f);
    // The journal goes before the fixture would destroy them.
    g_GameWorld.inGame = 0;
    m_actors.clear();
    C_Entity::Destroy(a);
    C_Entity::Destroy(b);
}

// The doomed actor is queued by its in-range call and then deleted at once. AfterUpdate must
// update only the survivor and leave the queue empty, so deletion also takes an entity off the
// queue.
TEST_F(EntityGridTest, AnEntityDeletedBeforeTheQueueRunsIsNotUpdated)
{
    FakeActor* ai = Make(ENTITY_AI, S_Vector3{});
    FakeActor* doomed = new FakeActor(ENTITY_AI);
    GetEntityGrid().OnElementInRange(doomed, 0.0f);
    GetEntityGrid().OnElementInRange(ai, 0.0f);
    C_Entity::Destroy(doomed); // no scene running: at once
    GetEntityGrid().AfterUpdate();
    EXPECT_EQ(ai->updates, 1);
    EXPECT_TRUE(EntityUpdateQueue.empty());
}

} // namespace
