// Body links and sensors.
#include "PhysicsFixture.h"
#include "physics/BodyLink.h"
#include "physics/Sensor.h"

#include <algorithm>

using namespace sys::physics;
using tvtest::At;
using tvtest::PhysicsTest;
using tvtest::V;

namespace {

// Counts every copy of item in a list, so duplicate ignore entries show up.
size_t CountIn(const std::vector<const void*>& list, const void* item)
{
    return size_t(std::count(list.begin(), list.end(), item));
}

// Listener that records each OnSensorTouch call, with sensor and element in parallel vectors, so
// tests can count calls.
struct C_Touches : I_SensorListener {
    void OnSensorTouch(C_Sensor* sensor, C_RBElement* element) override
    {
        sensors.push_back(sensor);
        elements.push_back(element);
    }
    std::vector<C_Sensor*> sensors;
    std::vector<C_RBElement*> elements;
};

} // namespace

// CreateLink activates at once, adding each body to the other's list once. Activating again adds
// no copy. Deactivate removes every copy of the partner, including one pushed from outside the
// link.
TEST_F(PhysicsTest, LinkActivationIsIdempotent)
{
    C_RigidBody* a = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    C_RigidBody* b = MakeBox(At(0, 0, 12), 10.0f, 1, 1, 1);
    C_BodyLink* link = Bodies().CreateLink(a, b);
    EXPECT_TRUE(link->IsActive());
    EXPECT_EQ(CountIn(a->m_ignore, b), 1u);
    EXPECT_EQ(CountIn(b->m_ignore, a), 1u);
    link->Activate();
    EXPECT_EQ(CountIn(a->m_ignore, b), 1u);
    a->m_ignore.push_back(b); // a second copy from elsewhere
    link->Deactivate();
    EXPECT_EQ(CountIn(a->m_ignore, b), 0u);
    EXPECT_EQ(CountIn(b->m_ignore, a), 0u);
    // A second Deactivate followed by Activate is accepted. DestroyLink then leaves no entries.
    link->Deactivate();
    link->Activate();
    Bodies().DestroyLink(link); // deactivates
    EXPECT_EQ(CountIn(a->m_ignore, b), 0u);
    EXPECT_TRUE(Bodies().Links().empty());
}

// Side mode 3 on A makes the link leave A's list alone both ways: Activate adds nothing and
// Deactivate removes nothing. B's list, on mode 0, changes as usual.
TEST_F(PhysicsTest, LinkSideModeThreeLeavesThatSideAlone)
{
    C_RigidBody* a = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    C_RigidBody* b = MakeBox(At(0, 0, 12), 10.0f, 1, 1, 1);
    C_BodyLink link(a, b);
    link.m_sideModeA = 3;
    link.m_sideModeB = 0;
    link.Activate();
    EXPECT_EQ(CountIn(a->m_ignore, b), 0u);
    EXPECT_EQ(CountIn(b->m_ignore, a), 1u);
    a->m_ignore.push_back(b);
    link.Deactivate();
    EXPECT_EQ(CountIn(a->m_ignore, b), 1u); // side A untouched
    EXPECT_EQ(CountIn(b->m_ignore, a), 0u);
    a->m_ignore.clear();
}

// The boxes, 0.5 m apart, overlap. While linked they make no contacts in a step; once the link is
// deactivated they do.
TEST_F(PhysicsTest, LinkedBodiesDoNotCollide)
{
    C_RigidBody* a = MakeBox(At(0, 0, 50), 10.0f, 1, 1, 1);
    C_RigidBody* b = MakeBox(At(0.5f, 0, 50), 10.0f, 1, 1, 1);
    C_BodyLink* link = Bodies().CreateLink(a, b);
    world->Step(0.02f);
    EXPECT_EQ(world->LastContactCount(), 0);
    link->Deactivate();
    world->Step(0.02f);
    EXPECT_GT(world->LastContactCount(), 0);
}

// DestroyBody clears the link's BodyB and removes b from a's list. The link itself remains until
// DestroyLink.
TEST_F(PhysicsTest, DestroyedBodyLeavesItsLinks)
{
    C_RigidBody* a = MakeBox(At(0, 0, 10), 10.0f, 1, 1, 1);
    C_RigidBody* b = MakeBox(At(0, 0, 12), 10.0f, 1, 1, 1);
    C_BodyLink* link = Bodies().CreateLink(a, b);
    Bodies().DestroyBody(b);
    EXPECT_EQ(link->BodyB(), nullptr);
    EXPECT_EQ(CountIn(a->m_ignore, b), 0u);
    Bodies().DestroyLink(link);
}

// Sensor fixture: a 4×2×2 box sensor centred at x 0.75 spans x -1.25 to 2.75. It covers the
// dynamic box at 0 and the static one at 1.5, but not the far box at 30.
class SensorTest : public PhysicsTest {
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        dWorldSetGravity(world->OdeWorld(), 0, 0, 0);
        dynamicBox = MakeBox(At(0, 0, 5), 10.0f, 1, 1, 1);
        staticBox = MakeBox(At(1.5f, 0, 5), 0.0f, 1, 1, 1);
        farBox = MakeBox(At(30, 0, 5), 10.0f, 1, 1, 1);
        const float sides[3] = {4, 2, 2};
        sensor = world->Sensors().CreateBoxSensor(At(0.75f, 0, 5), sides, 0);
    }
    void TearDown() override
    {
        // Clears the global sensor pointer so it does not point into the world torn down next.
        g_VehicleSensor = nullptr;
        PhysicsTest::TearDown();
    }

    C_RigidBody* dynamicBox = nullptr;
    C_RigidBody* staticBox = nullptr;
    C_RigidBody* farBox = nullptr;
    C_BoxSensor* sensor = nullptr;
};

// A new box sensor reports type 2, is active with no flags and is in no collision space. It is
// listed among all sensors but not among the active ones.
TEST_F(SensorTest, NewSensor)
{
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->GetType(), 2);
    EXPECT_TRUE(sensor->IsActive());
    EXPECT_EQ(sensor->m_flags, 0u);
    EXPECT_EQ(dGeomGetSpace(sensor->Geom()), nullptr);
    EXPECT_EQ(world->Sensors().AllSensors().size(), 1u);
    EXPECT_TRUE(world->Sensors().ActiveSensors().empty());
}

// Without kSensorStaticBodies, Update finds only the dynamic box. With the flag it finds both. The
// listener is called once per touched element on each Update: 1, then 2 more, 3 in all.
TEST_F(SensorTest, WithoutFlagTwoMasslessBodiesAreLeftOut)
{
    C_Touches touches;
    sensor->m_listener = &touches;
    sensor->Update();
    ASSERT_EQ(sensor->Touched().size(), 1u);
    EXPECT_EQ(sensor->Touched()[0], dynamicBox->Elements()[0]);
    ASSERT_EQ(touches.elements.size(), 1u);
    EXPECT_EQ(touches.sensors[0], sensor);

    sensor->m_flags |= kSensorStaticBodies;
    sensor->Update();
    EXPECT_EQ(sensor->Touched().size(), 2u);
    EXPECT_EQ(touches.elements.size(), 3u);
}

// SetActive puts the sensor on the stepped list only when kSensorStepped is set, and adds it once
// even when called twice. World::Step then updates it. Once inactive, Update keeps the old list
// even after the box has moved away.
TEST_F(SensorTest, SteppedOnlyWithFlagOne)
{
    sensor->SetActive(true); // no flag 1: only the byte
    EXPECT_TRUE(world->Sensors().ActiveSensors().empty());
    sensor->m_flags |= kSensorStepped;
    sensor->SetActive(true);
    sensor->SetActive(true);
    EXPECT_EQ(world->Sensors().ActiveSensors().size(), 1u);
    world->Step(0.02f);
    EXPECT_EQ(sensor->Touched().size(), 1u);

    sensor->SetActive(false);
    EXPECT_TRUE(world->Sensors().ActiveSensors().empty());
    EXPECT_FALSE(sensor->IsActive());
    dynamicBox->SetPosition(V(30, 5, 5));
    sensor->Update(); // inactive: nothing
    EXPECT_EQ(sensor->Touched().size(), 1u);
}

// m_pose places the sensor; moved to x 30, it finds only the far box.
TEST_F(SensorTest, PoseMovesTheBox)
{
    sensor->m_pose = At(30, 0, 5);
    sensor->Update();
    ASSERT_EQ(sensor->Touched().size(), 1u);
    EXPECT_EQ(sensor->Touched()[0], farBox->Elements()[0]);
}

// CollectSensorContacts appends the touched bodies of g_VehicleSensor not already in the vector.
// dynamicBox is present, so only staticBox is added. Destroying the sensor clears the global,
// after which nothing is added.
TEST_F(SensorTest, CollectContactsOfTheVehicleSensor)
{
    std::vector<C_RigidBody*> bodies;
    CollectSensorContacts(bodies); // no vehicle sensor: nothing
    EXPECT_TRUE(bodies.empty());

    g_VehicleSensor = sensor;
    sensor->m_flags |= kSensorStaticBodies;
    sensor->Update();
    bodies.push_back(dynamicBox);
    CollectSensorContacts(bodies);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], staticBox);

    world->Sensors().DestroySensor(sensor);
    EXPECT_EQ(g_VehicleSensor, nullptr);
    EXPECT_TRUE(world->Sensors().AllSensors().empty());
    CollectSensorContacts(bodies);
    EXPECT_EQ(bodies.size(), 2u);
}

// Destroying a body drops its element from the sensor's touched list.
TEST_F(SensorTest, DestroyedElementLeavesTheTouchedList)
{
    sensor->Update();
    ASSERT_EQ(sensor->Touched().size(), 1u);
    Bodies().DestroyBody(dynamicBox);
    EXPECT_TRUE(sensor->Touched().empty());
}
