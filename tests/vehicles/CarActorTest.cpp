// The car as an actor: activation from a model built in code and a set-up
// record, seats, controls, the frame's update, respawn and deactivation.
#include "vehicles/Car.h"

#include "actors/CrashObject.h"

#include "core/Log.h"
#include "game/GameWorld.h"
#include "physics/World.h"
#include "scene/ActorServices.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "tools/lib/CarSetupMedia.h"
#include "vehicles/ModelFixture.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using tvtest::TestModel;
using tvtest::Translation;

// An actor of a given kind (player, pedestrian, AI driver, ...).
class KindActor : public C_Actor {
public:
    // Only the kind matters to the car: reading a bin table fails and an update does nothing.
    explicit KindActor(int kind) { m_kind = kind; }
    bool SetBinTable(const S_EntityBinTable&) override { return false; }
    void Update(float) override {}
};

// A body with two axles and a door; seatTokens gives one seat frame per
// entry (its property string), under the body.
struct CarModel {
    // The body sits at (0, 0, 1) with axles at y ±1.5 and a door at x -1; seat i sits at (∓0.4,
    // 0.2 * i, 0.3) under the body, and Publish runs once all frames are added.
    CarModel(const char* name, const std::vector<std::string>& seatTokens, bool withBody = true) : m(name)
    {
        // Without withBody only the BODY token is dropped and the weight is kept; the test for a
        // model without a body relies on that.
        body = m.Add(FRAME_VISUAL, "body", nullptr, Translation(0, 0, 1), withBody ? "BODY;WEIGHT:100" : "WEIGHT:100");
        TestModel::SetVisualBox(body, {-1, -2, -0.5f}, {1, 2, 0.5f});
        m.Add(FRAME_DUMMY, "axle_front", body, Translation(0, 1.5f, -0.5f), "AXLE FIXED");
        m.Add(FRAME_DUMMY, "axle_rear", body, Translation(0, -1.5f, -0.5f), "AXLE FIXED");
        door = m.Add(FRAME_VISUAL, "door", body, Translation(-1, 0, 0), "DOOR;WEIGHT:5");
        TestModel::SetVisualBox(door, {-0.05f, -0.5f, -0.4f}, {0.05f, 0.5f, 0.4f});
        for (size_t i = 0; i < seatTokens.size(); ++i) {
            const std::string name = "seat" + std::to_string(i);
            // Alternate sides so that the left flag can be checked.
            const float x = (i % 2 == 0) ? -0.4f : 0.4f;
            // y grows by 0.2 per seat so seats can be told apart by position; seat frame 1 sits at
            // (0.4, 0.2, 0.3).
            seats.push_back(m.Add(FRAME_DUMMY, name.c_str(), body, Translation(x, 0.2f * float(i), 0.3f), seatTokens[i]));
        }
        // A test may add frames afterwards and must publish again, as the seat test with a door
        // seat does.
        m.Publish();
    }
    TestModel m;
    C_Frame* body = nullptr;
    C_Frame* door = nullptr;
    std::vector<C_Frame*> seats;
};

class CarActor : public tvtest::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        sys::physics::S_WorldSettings settings;
        ASSERT_TRUE(sys::physics::C_World::Create(settings));
        // The tyre list and the wheel-particle table are global and are read only while empty, so
        // clearing them lets each test see the first load.
        g_TyreList.clear();
        C_WheelParticles::ClearTable();
        std::filesystem::create_directories(tmp / "tables");
        // Both tables are written into tmp/tables, which the line after registers in the "table"
        // resource group so activation finds them by name.
        tvtest::WriteWholeFile(tmp / "tables/Tyres.bin", tooling::WriteTyreTable(tooling::SampleTyres()));
        tvtest::WriteWholeFile(tmp / "tables/wheel_particles.xml2",
                               "<table><surface name=\"road\"/><surface name=\"mud\"/></table>");
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "tables", "FileSystem", "table");
        record = tooling::SampleCarSetupRecord();
        // These values must match the FindOrCreateSurfaceMaterial(3, 0.7, 0.6, 0) lookup in the
        // activation test.
        record.materialId = 3;
        record.materialCoefficients[0] = 0.7f;
        record.materialCoefficients[1] = 0.6f;
    }
    void TearDown() override
    {
        // Cleared before the cars it may point to are destroyed; the cars are destroyed before the
        // physics world is.
        g_GameWorld.playerCar = nullptr;
        cars.clear();
        g_TyreList.clear();
        C_WheelParticles::ClearTable();
        sys::physics::C_World::Destroy();
        ModelTest::TearDown();
    }

    // A car on the model's frame, with the record (unless none), not activated.
    C_Car& MakeCar(CarModel& model, bool withRecord = true)
    {
        // Each car is held through a unique_ptr, so references returned earlier stay valid when
        // the vector grows.
        cars.push_back(std::make_unique<C_Car>());
        C_Car& car = *cars.back();
        car.SetFrame(model.m.model);
        if (withRecord) {
            // The serialised record is kept in the fixture member rather than a local, and the
            // span over it is handed to SetBinTable.
            bytes = tooling::WriteCarSetupRecord(record);
            car.SetBinTable({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        }
        return car;
    }

    // An activated car with a driver's seat, its motor in the record's neutral.
    C_Car& ActiveCar(CarModel& model)
    {
        C_Car& car = MakeCar(model);
        car.Activate();
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(car.GetStatus() & CAR_ACTIVATED);
        return car;
    }

    int Count(const C_Car& car, const std::string& entry)
    {
        // Number of times the entry appears in the car's set-up journal.
        return int(std::count(car.setupJournal.begin(), car.setupJournal.end(), entry));
    }
    size_t Index(const C_Car& car, const std::string& entry)
    {
        // Position of the first match, or the journal's size when the entry is absent, so an
        // ordering check on a missing entry does not pass by accident.
        return size_t(std::find(car.setupJournal.begin(), car.setupJournal.end(), entry) - car.setupJournal.begin());
    }

    S_CarSetupRecord record;
    std::string bytes;
    std::vector<std::unique_ptr<C_Car>> cars;
};

TEST_F(CarActor, ConstructedInactive)
{
    C_Car car;
    EXPECT_EQ(car.GetKind(), ENTITY_CAR);
    EXPECT_EQ(car.GetStatus(), 0u);
    EXPECT_EQ(car.GetSpareWord(), -1);
    EXPECT_EQ(car.GetRespawnValue(), 0.0f);
    EXPECT_EQ(car.GetSeatCount(), 0);
    EXPECT_EQ(car.GetSeatOccupant(0), nullptr);
    EXPECT_EQ(car.GetSeat(-1), nullptr);
    EXPECT_STREQ(car.GetTypeName(), "Vehicle");
    EXPECT_FALSE(car.IsActive());
    // The stepped-car hook is in place before any car is activated.
    EXPECT_NE(g_ActorServices.isSteppedCar, nullptr);
}

TEST_F(CarActor, ActivateBuildsTheCarFromModelAndRecord)
{
    CarModel model("car_act", {"SEAT:0", "SEAT:1"});
    // Moved before activation, so the start pose and the position read back show (5, 6).
    model.m.model->SetPosition({5, 6, 0});
    C_Car& car = MakeCar(model);
    car.Activate();

    EXPECT_EQ(car.GetStatus(), CAR_ACTIVATED);
    EXPECT_TRUE(car.IsActive());
    EXPECT_EQ(C_Car::GetTyreCount(), 5u) << "the tyre table was read after the default";
    EXPECT_EQ(C_WheelParticles::Table(), (std::vector<std::string>{"road", "mud"}));
    EXPECT_EQ(car.axles.size(), 2u);
    ASSERT_NE(car.GetMotor(), nullptr);
    EXPECT_EQ(car.GetMotor()->gearbox.gearCount, record.gearCount);
    EXPECT_EQ(car.massSetup.mass, record.mass);
    ASSERT_NE(car.DefaultMaterial(), nullptr);
    // The same parameters give back the same material object, so the car's default material comes
    // from that shared lookup.
    EXPECT_EQ(car.DefaultMaterial(), FindOrCreateSurfaceMaterial(3, 0.7f, 0.6f, 0.0f));
    EXPECT_EQ(car.partLists[PARTS_DOORS].size(), 1u);
    EXPECT_EQ(car.GetSeatCount(), 2);
    EXPECT_EQ(C_Car::FromModelFrame(model.m.model), &car);
    EXPECT_EQ(car.GetSpareWord(), -1);
    // Activation turns the respawn value from 0 to -1.
    EXPECT_EQ(car.GetRespawnValue(), -1.0f);
    const S_Matrix34& pose = car.GetStartPose();
    // m[3] and m[7] are the x and y translation of the 3 x 4 row-major start pose.
    EXPECT_FLOAT_EQ(pose.m[3], 5.0f);
    EXPECT_FLOAT_EQ(pose.m[7], 6.0f);
    ASSERT_NE(car.sounds, nullptr);
    EXPECT_EQ(car.sounds->modeFlag, 1);
    EXPECT_EQ(car.sounds->levels[0], 0.0f);
    EXPECT_EQ(car.displayByte, 0);
    EXPECT_EQ(car.displayWord & 0xFF000000u, 0xFF000000u);
    S_Vector3 position;
    car.GetPosition(position);
    EXPECT_FLOAT_EQ(position.x, 5.0f);
    EXPECT_FLOAT_EQ(position.y, 6.0f);

    // Built, then the record, then the running state and the placement.
    EXPECT_LT(Index(car, "BuildFromModel"), Index(car, "SetMassSetup"));
    EXPECT_LT(Index(car, "SetBodySetup"), Index(car, "ResetRuntimeState"));
    EXPECT_LT(Index(car, "ResetRuntimeState"), Index(car, "PlaceAt"));

    // Activating again changes nothing.
    car.Activate();
    // A second Activate neither rebuilds the car nor loads the particle table again.
    EXPECT_EQ(Count(car, "BuildFromModel"), 1);
    EXPECT_EQ(C_WheelParticles::TableLoads(), 1u);
}

TEST_F(CarActor, TablesAreReadOnlyWhileEmpty)
{
    CarModel a("car_ta", {"SEAT:0"});
    CarModel b("car_tb", {"SEAT:0"});
    ActiveCar(a);
    ActiveCar(b);
    EXPECT_EQ(C_Car::GetTyreCount(), 5u) << "the second car does not read the table again";
    EXPECT_EQ(C_WheelParticles::TableLoads(), 1u);
}

TEST_F(CarActor, WithoutRecordNoMaterialAndNoSetup)
{
    CarModel model("car_norec", {"SEAT:0"});
    C_Car& car = MakeCar(model, false);
    // Without a record the default material stays whatever it was before activation, and no motor
    // set-up is made.
    auto* material = car.DefaultMaterial();
    car.Activate();
    EXPECT_TRUE(car.GetStatus() & CAR_ACTIVATED);
    EXPECT_EQ(car.DefaultMaterial(), material);
    EXPECT_EQ(Count(car, "SetMotorSetup"), 0);
}

TEST_F(CarActor, ModelWithoutBodyLeavesTheCarReleased)
{
    // Without the BODY token activation fails: the body is released once, the car is not
    // registered on its model frame, and the failure is logged.
    CarModel model("car_nobody", {"SEAT:0"}, false);
    C_Car& car = MakeCar(model);
    car.Activate();
    EXPECT_EQ(car.GetStatus() & CAR_ACTIVATED, 0u);
    EXPECT_FALSE(car.IsActive());
    EXPECT_TRUE(car.Parts().empty());
    EXPECT_EQ(car.GetMotor(), nullptr);
    EXPECT_EQ(Count(car, "ReleaseBody"), 1);
    EXPECT_EQ(C_Car::FromModelFrame(model.m.model), nullptr);
    EXPECT_NE(engine->LogText().find("no body from model"), std::string::npos);
    // An inactive car's update returns before the effects are updated.
    car.Update(0.02f); // not activated: nothing
    EXPECT_EQ(car.effectsUpdates, 0);
}

struct SeatCase {
    std::vector<std::string> tokens;
    int seats;
};

TEST_F(CarActor, SeatsAreNumberedWithoutGaps)
{
    // Seats are counted by looking for SEAT:0, SEAT:1, … in turn and stopping at the first missing
    // number: {0, 1, 3} gives 2, {1} gives 0, {2, 0, 1} gives 3 whatever the frame order, and a
    // repeated 0 gives 1.
    const SeatCase cases[] = {
        {{"SEAT:0", "SEAT:1", "SEAT:3"}, 2},
        {{"SEAT:1"}, 0},
        {{"SEAT:2", "SEAT:0", "SEAT:1"}, 3},
        {{"SEAT:0", "SEAT:0"}, 1},
        {{}, 0},
        {{"SEAT:0;SEAT:1"}, 1}, // one frame is one seat: the search repeats once per frame
    };
    int n = 0;
    for (const SeatCase& c : cases) {
        CarModel model(("car_seat" + std::to_string(n++)).c_str(), c.tokens);
        C_Car& car = ActiveCar(model);
        EXPECT_EQ(car.GetSeatCount(), c.seats) << "case " << n - 1;
        // Deactivated before the next model is built, so each case starts with no active car.
        car.Deactivate();
    }
}

TEST_F(CarActor, SeatRecords)
{
    // Frame 0 carries SEAT:1 and frame 1 carries SEAT:0 with __unused__, so seat numbers come from
    // the tokens, not the frame order.
    CarModel model("car_seatrec", {"SEAT:1", "SEAT:0;__unused__"});
    // A third seat carried by the door.
    C_Frame* doorSeat = model.m.Add(FRAME_DUMMY, "door_seat", model.door, Translation(0.1f, 0.2f, 0.3f), "SEAT:2");
    model.m.Publish();
    C_Car& car = ActiveCar(model);
    ASSERT_EQ(car.GetSeatCount(), 3);

    // Seat 0 is the second frame (x = +0.4), seat 1 the first (x = -0.4).
    const S_CarSeat* s0 = car.GetSeat(0);
    // Seat 0 is flagged first and unused, but not left, because its frame sits at x +0.4.
    EXPECT_EQ(s0->flags, SEAT_FIRST | SEAT_UNUSED);
    EXPECT_FLOAT_EQ(s0->position.x, 0.4f);
    EXPECT_FLOAT_EQ(s0->position.y, 0.2f);
    // The seat's direction points along +y, the car's forward axis.
    EXPECT_FLOAT_EQ(s0->direction.y, 1.0f);
    EXPECT_EQ(s0->carrier, -1);
    EXPECT_EQ(s0->occupant, nullptr);
    EXPECT_EQ(s0->timer, 0.0f);
    const S_CarSeat* s1 = car.GetSeat(1);
    // Seat 1 comes from the frame at x -0.4 and so carries the left flag.
    EXPECT_EQ(s1->flags, SEAT_LEFT);
    // The door seat: its place in the model through the door (-1, 0, 0 from the body at 0, 0, 1).
    const S_CarSeat* s2 = car.GetSeat(2);
    // The door seat names part 0, the door, as its carrier; seats on the body have -1.
    EXPECT_EQ(s2->carrier, 0);
    // Worked: body (0, 0, 1) + door (-1, 0, 0) + seat (0.1, 0.2, 0.3) = (-0.9, 0.2, 1.3), and a
    // negative x again gives the left flag.
    EXPECT_NEAR(s2->position.x, -0.9f, 1e-5f);
    EXPECT_NEAR(s2->position.y, 0.2f, 1e-5f);
    EXPECT_NEAR(s2->position.z, 1.3f, 1e-5f);
    EXPECT_EQ(s2->flags, SEAT_LEFT);
    (void)doorSeat;
    EXPECT_EQ(car.GetSeat(3), nullptr);
}

TEST_F(CarActor, EnteringAndLeavingSeats)
{
    CarModel model("car_enter", {"SEAT:0", "SEAT:1"});
    C_Car& car = ActiveCar(model);
    car.SetFuel(20.0f);
    KindActor ai(ENTITY_AI), human(ENTITY_HUMAN);

    // Index 2 is past two seats and -1 is refused even to empty a seat, while emptying an already
    // empty seat succeeds.
    EXPECT_FALSE(car.SetSeatOccupant(&ai, 2)) << "out of range";
    EXPECT_FALSE(car.SetSeatOccupant(nullptr, -1));
    EXPECT_TRUE(car.SetSeatOccupant(nullptr, 1)) << "leaving an empty seat";

    ASSERT_TRUE(car.SetSeatOccupant(&ai, 0));
    EXPECT_EQ(car.GetSeatOccupant(0), &ai);
    // An AI driver in seat 0 starts the seat timer at 80, selects gear 1, marks the car startable
    // with fuel in the tank, sets the start flag and keeps one wheel probe.
    EXPECT_EQ(car.GetSeat(0)->timer, 80.0f);
    EXPECT_EQ(car.GetGear(), 1);
    EXPECT_EQ(car.startable, 1);
    EXPECT_TRUE(car.GetMotor()->startFlag);
    EXPECT_EQ(car.sounds->modeFlag, 1);
    EXPECT_EQ(car.wheelProbeCount, 1);
    EXPECT_EQ(car.GetStatus() & (CAR_PLAYER_DRIVES | CAR_PLAYER_INSIDE), 0u);

    // A taken seat refuses the newcomer and keeps its occupant.
    EXPECT_FALSE(car.SetSeatOccupant(&human, 0)) << "taken";
    EXPECT_EQ(car.GetSeatOccupant(0), &ai);

    // Leaving seat 0 clears the timer, turns the ignition off and counts one engine stop in the
    // sounds.
    ASSERT_TRUE(car.SetSeatOccupant(nullptr, 0));
    EXPECT_EQ(car.GetSeatOccupant(0), nullptr);
    EXPECT_EQ(car.GetSeat(0)->timer, 0.0f);
    EXPECT_FALSE(car.GetMotor()->startFlag) << "the ignition goes off";
    EXPECT_EQ(car.sounds->engineStops, 1);
}

TEST_F(CarActor, ThePlayerDrives)
{
    CarModel model("car_player", {"SEAT:0", "SEAT:1"});
    C_Car& car = ActiveCar(model);
    KindActor player(ENTITY_PLAYER);
    // The motor is started before the player enters, to show that entering seat 0 stops it.
    car.StartMotor();
    const int rebuilds = car.wheelProbeRebuilds;

    ASSERT_TRUE(car.SetSeatOccupant(&player, 0));
    // In the driver's seat the player sets both player bits and clears the running bit; the motor
    // stops, the sound mode drops to 0, and the probes go from 1 to 9, which counts as one
    // rebuild.
    EXPECT_EQ(car.GetStatus() & (CAR_PLAYER_DRIVES | CAR_PLAYER_INSIDE | CAR_MOTOR_RUNNING),
              CAR_PLAYER_DRIVES | CAR_PLAYER_INSIDE);
    EXPECT_TRUE(car.vehicleFlags & VEHICLE_MOTOR_STOPPED);
    EXPECT_FALSE(car.GetMotor()->running);
    EXPECT_EQ(car.sounds->modeFlag, 0);
    EXPECT_EQ(car.wheelProbeCount, 9);
    EXPECT_EQ(car.wheelProbeRebuilds, rebuilds + 1);
    EXPECT_EQ(car.startable, 0) << "an empty tank does not make the car startable";

    // The grid steps the player's car only while the player is outside it.
    g_GameWorld.playerCar = &car;
    EXPECT_FALSE(g_ActorServices.isSteppedCar(&car));
    ASSERT_TRUE(car.SetSeatOccupant(nullptr, 0));
    EXPECT_EQ(car.GetStatus() & (CAR_PLAYER_DRIVES | CAR_PLAYER_INSIDE), 0u);
    EXPECT_EQ(car.wheelProbeCount, 1);
    EXPECT_TRUE(g_ActorServices.isSteppedCar(&car));
    KindActor other(ENTITY_AI);
    EXPECT_FALSE(g_ActorServices.isSteppedCar(&other));

    // In a back seat the player only sets the "inside" bit.
    ASSERT_TRUE(car.SetSeatOccupant(&player, 1));
    EXPECT_EQ(car.GetStatus() & (CAR_PLAYER_DRIVES | CAR_PLAYER_INSIDE), CAR_PLAYER_INSIDE);
}

TEST_F(CarActor, MotorStartStopAndMarkOff)
{
    CarModel model("car_motor", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    // StartMotor clears both flags. MarkMotorOff then drops only the running status and sets
    // manual shift, while the motor keeps running. StopMotor stops the motor, sets motor-stopped
    // and clears manual shift.
    car.vehicleFlags |= VEHICLE_MANUAL_SHIFT | VEHICLE_MOTOR_STOPPED;
    car.StartMotor();
    EXPECT_EQ(car.vehicleFlags & (VEHICLE_MANUAL_SHIFT | VEHICLE_MOTOR_STOPPED), 0u);
    EXPECT_TRUE(car.GetMotor()->running);
    EXPECT_TRUE(car.GetStatus() & CAR_MOTOR_RUNNING);
    car.MarkMotorOff();
    EXPECT_EQ(car.vehicleFlags & (VEHICLE_MANUAL_SHIFT | VEHICLE_MOTOR_STOPPED), VEHICLE_MANUAL_SHIFT);
    EXPECT_TRUE(car.GetMotor()->running) << "the motor is not touched";
    EXPECT_FALSE(car.GetStatus() & CAR_MOTOR_RUNNING);
    car.StopMotor();
    EXPECT_EQ(car.vehicleFlags & (VEHICLE_MANUAL_SHIFT | VEHICLE_MOTOR_STOPPED), VEHICLE_MOTOR_STOPPED);
    EXPECT_FALSE(car.GetMotor()->running);

    // The ignition refuses an empty tank and a wrecked car.
    car.SetFuel(0.0f);
    // Ignition is refused with an empty tank.
    EXPECT_FALSE(car.SetIgnition(true));
    car.SetFuel(10.0f);
    car.vehicleFlags |= 0x8000;
    EXPECT_FALSE(car.SetIgnition(true));
    car.vehicleFlags &= ~VEHICLE_WRECKED;
    // A successful ignition sets the motor's start flag.
    EXPECT_TRUE(car.SetIgnition(true));
    EXPECT_TRUE(car.GetMotor()->startFlag);
}

struct PedalCase {
    bool manual;
    int gear;
    float throttle, brake; // inputs
    float wantThrottle, wantBrake;
};

TEST_F(CarActor, ReverseSwapsThePedalsWithAutomaticShifting)
{
    CarModel model("car_pedals", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    // Automatic shifting in reverse swaps throttle and brake; forward gears, neutral and manual
    // shifting pass both through unchanged.
    const PedalCase cases[] = {
        {false, -1, 0.0f, 0.7f, 0.7f, 0.0f}, // the brake input accelerates backwards
        {false, -1, 0.4f, 0.0f, 0.0f, 0.4f},
        {false, 1, 0.4f, 0.2f, 0.4f, 0.2f},
        {false, 0, 0.4f, 0.2f, 0.4f, 0.2f},
        {true, -1, 0.0f, 0.7f, 0.0f, 0.7f},  // manual shifting: as given
    };
    for (const PedalCase& c : cases) {
        // Assignment replaces all vehicle flags, so each case starts from exactly one shifting
        // mode.
        car.vehicleFlags = c.manual ? VEHICLE_MANUAL_SHIFT : 0u;
        car.SetGear(c.gear);
        ASSERT_EQ(car.GetGear(), c.gear);
        // Steering -2 comes out as -1, so steering is clamped at -1; the flags 7 and the handbrake
        // 0.5 pass through unchanged.
        car.ApplyControls({7, -2.0f, c.throttle, c.brake, 0.5f});
        EXPECT_FLOAT_EQ(car.throttle, c.wantThrottle) << "gear " << c.gear;
        EXPECT_FLOAT_EQ(car.brakePedal, c.wantBrake) << "gear " << c.gear;
        EXPECT_FLOAT_EQ(car.steering, -1.0f);
        EXPECT_FLOAT_EQ(car.handBrake, 0.5f);
        EXPECT_EQ(car.controlFlags, 7);
    }
}

struct ProbeCase {
    bool player;
    float speed;
    int probes;
};

TEST_F(CarActor, WheelProbesFollowSpeedAndDriver)
{
    CarModel model("car_probes", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    KindActor player(ENTITY_PLAYER);
    // With the player driving there are 9 probes up to a speed just above 8.3333 and 1 beyond it;
    // without the player there is always 1, at any speed.
    const ProbeCase cases[] = {
        {true, 8.333334f, 9},
        {true, 8.3334f, 1},
        {true, 0.0f, 9},
        {false, 0.0f, 1},
        {false, 20.0f, 1},
    };
    for (const ProbeCase& c : cases) {
        // The seat is emptied first so each case starts from the same occupant, whatever the
        // previous case left.
        car.SetSeatOccupant(nullptr, 0);
        if (c.player)
            car.SetSeatOccupant(&player, 0);
        car.speed = c.speed;
        const int rebuilds = car.wheelProbeRebuilds;
        const int before = car.wheelProbeCount;
        car.Update(0.02f);
        EXPECT_EQ(car.wheelProbeCount, c.probes) << c.speed;
        EXPECT_EQ(car.wheelProbesBuilt, c.probes);
        // The rebuild counter grows only when the probe count actually changes in this update.
        EXPECT_EQ(car.wheelProbeRebuilds, rebuilds + (before != c.probes ? 1 : 0));
    }
}

TEST_F(CarActor, AutomaticReverseSwitch)
{
    CarModel model("car_reverse", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    KindActor player(ENTITY_PLAYER);
    car.SetSeatOccupant(&player, 0);
    ASSERT_EQ(car.GetGear(), 1);

    // The switch works only on the ground: it arms on an update with the brake released and fires
    // on a later update with the brake pressed, flipping between gears 1 and -1, then disarms.
    car.vehicleFlags |= VEHICLE_ON_GROUND;
    car.brakePedal = 0.5f;
    car.Update(0.02f); // unarmed, brake held: arms only once released
    EXPECT_EQ(car.GetGear(), 1);
    car.brakePedal = 0.0f;
    car.Update(0.02f); // arms
    car.brakePedal = 0.5f;
    car.Update(0.02f); // fires
    EXPECT_EQ(car.GetGear(), -1);
    car.Update(0.02f); // disarmed: holding does nothing
    EXPECT_EQ(car.GetGear(), -1);
    car.brakePedal = 0.0f;
    car.Update(0.02f);
    car.brakePedal = 0.5f;
    // A second release-and-press cycle flips back from -1 to 1.
    car.Update(0.02f);
    EXPECT_EQ(car.GetGear(), 1);

    // Off the ground the switch disarms.
    car.brakePedal = 0.0f;
    car.Update(0.02f);
    // One update off the ground disarms the switch, even though the brake had been released, so
    // the next press does nothing.
    car.vehicleFlags &= ~VEHICLE_ON_GROUND;
    car.Update(0.02f);
    car.vehicleFlags |= VEHICLE_ON_GROUND;
    car.brakePedal = 0.5f;
    car.Update(0.02f);
    EXPECT_EQ(car.GetGear(), 1);

    // Manual shifting: never.
    car.vehicleFlags |= VEHICLE_MANUAL_SHIFT;
    // With manual shifting the same release-and-press sequence leaves gear 1.
    car.brakePedal = 0.0f;
    car.Update(0.02f);
    car.brakePedal = 0.5f;
    car.Update(0.02f);
    EXPECT_EQ(car.GetGear(), 1);
}

TEST_F(CarActor, UpdateMovesFlagsModesAndDisplay)
{
    CarModel model("car_update", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    KindActor player(ENTITY_PLAYER);

    // The flag is clear only in the rows with valueV 150, b 1 and a of ±0.05; a = 0.2, valueV of 0
    // or 100, or b = 0 leave it set.
    struct FlagCase {
        float v, a, b;
        bool flag40;
    } flagCases[] = {
        {0.0f, 0.0f, 1.0f, true}, {150.0f, 0.05f, 1.0f, false}, {150.0f, 0.2f, 1.0f, true},
        {100.0f, 0.0f, 1.0f, true}, {150.0f, 0.0f, 0.0f, true}, {150.0f, -0.05f, 1.0f, false},
    };
    for (const FlagCase& c : flagCases) {
        car.valueV = c.v;
        car.ratioValues[0] = c.a;
        car.ratioValues[1] = c.b;
        car.Update(0.02f);
        EXPECT_EQ((car.vehicleFlags & VEHICLE_FLAG_40) != 0, c.flag40) << c.v << " " << c.a << "/" << c.b;
    }

    // Low-speed contact only while the player drives slowly.
    car.Update(0.02f);
    // No player aboard, so no low-speed contact; with the player driving, forward speed 3 sets it
    // with value 0.05, and 12 clears it.
    EXPECT_FALSE(car.lowSpeedContact);
    car.SetSeatOccupant(&player, 0);
    car.forwardSpeed = 3.0f;
    car.Update(0.02f);
    EXPECT_TRUE(car.lowSpeedContact);
    EXPECT_FLOAT_EQ(car.lowSpeedValue, 0.05f);
    car.forwardSpeed = 12.0f;
    car.Update(0.02f);
    EXPECT_FALSE(car.lowSpeedContact);

    // The display with the player in seat 0.
    car.displayWord = 0x0000000Fu;
    // Worked: word 0x0F and byte 3 at valueV 120 give word 0x03 and byte 0; at valueV 10 the top
    // byte 0xFF is set over the same low bits.
    car.displayByte = 3;
    car.valueV = 120.0f;
    car.Update(0.02f);
    EXPECT_EQ(car.displayWord, 0x00000003u);
    EXPECT_EQ(car.displayByte, 0);
    car.valueV = 10.0f;
    car.Update(0.02f);
    EXPECT_EQ(car.displayWord, 0xFF000003u);

    // The assist follows the body's forward axis.
    car.GetMotor()->assist = true;
    // With the forward axis level, the assist value comes out as 100.
    car.Update(0.02f);
    EXPECT_FLOAT_EQ(car.GetMotor()->assistValue, 100.0f) << "level: the forward axis has no height";

    // Every update ends with a clean contact list and the load factor reset.
    car.GetMotor()->loadScale = 3.0f;
    // After one update the recorded static side, the contact list and the load scale of 3 are all
    // reset, and the effects counter rises by exactly one.
    KindActor wall(ENTITY_CAR);
    car.RecordContactSide(nullptr, {0.5f, 3.0f, 1.0f});
    EXPECT_NE(car.GetStaticContactSides(), 0u);
    const int effects = car.effectsUpdates;
    car.Update(0.02f);
    EXPECT_EQ(car.GetStaticContactSides(), 0u);
    EXPECT_TRUE(car.GetContactList().empty());
    EXPECT_FLOAT_EQ(car.GetMotor()->loadScale, 1.0f);
    EXPECT_EQ(car.effectsUpdates, effects + 1);
}

TEST_F(CarActor, RespawnGoesBackToTheStartWithAFullTank)
{
    CarModel model("car_respawn", {"SEAT:0"});
    model.m.model->SetPosition({10, 20, 0});
    C_Car& car = ActiveCar(model);
    const float capacity = car.GetMotor()->tankCapacity;
    ASSERT_GT(capacity, 0.0f);
    // Fuel is refilled to capacity from empty, from partly full, from full and from twice the
    // capacity.
    const float previous[] = {0.0f, 1.0f, capacity, capacity * 2.0f};
    for (float amount : previous) {
        car.GetMotor()->fuel = amount;
        // The car is moved and wrecked before each respawn to show that the start pose, not the
        // current position, is restored, with the wreck flag and speed cleared.
        model.m.model->SetPosition({-3, 4, 7});
        car.vehicleFlags |= VEHICLE_WRECKED;
        car.speed = 12.0f;
        car.Respawn();
        EXPECT_FLOAT_EQ(car.GetMotor()->fuel, capacity) << amount;
        S_Vector3 position;
        car.GetPosition(position);
        EXPECT_FLOAT_EQ(position.x, 10.0f);
        EXPECT_FLOAT_EQ(position.y, 20.0f);
        EXPECT_EQ(car.vehicleFlags & VEHICLE_WRECKED, 0u);
        EXPECT_EQ(car.speed, 0.0f);
        EXPECT_EQ(car.GetRespawnValue(), -1.0f);
    }
    // Each respawn begins placement, ends it, then restores.
    EXPECT_LT(Index(car, "BeginPlacement"), Index(car, "EndPlacement"));
    EXPECT_LT(Index(car, "EndPlacement"), Index(car, "Restore"));
    car.Reset(); // the actor's reset is the respawn
    // Four respawns in the loop plus this Reset make five restores.
    EXPECT_EQ(Count(car, "Restore"), 5);
}

TEST_F(CarActor, DeactivateReleasesAndActivatesAgain)
{
    CarModel model("car_deact", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    // Deactivation frees the sounds, wheel particles and parts and unregisters the car from its
    // model frame; a second call releases nothing more.
    car.Deactivate();
    EXPECT_EQ(car.GetStatus() & CAR_ACTIVATED, 0u);
    EXPECT_FALSE(car.IsActive());
    EXPECT_EQ(car.sounds, nullptr);
    EXPECT_EQ(car.wheelParticles, nullptr);
    EXPECT_TRUE(car.Parts().empty());
    EXPECT_EQ(C_Car::FromModelFrame(model.m.model), nullptr);
    car.Deactivate(); // nothing
    EXPECT_EQ(Count(car, "ReleaseBody"), 1);

    // The same car can be activated again, rebuilding its parts and its one seat.
    car.Activate();
    EXPECT_TRUE(car.GetStatus() & CAR_ACTIVATED);
    EXPECT_FALSE(car.Parts().empty());
    EXPECT_EQ(car.GetSeatCount(), 1);
    // Hiding and showing the parts only toggles partsVisible here.
    car.HideParts();
    EXPECT_FALSE(car.partsVisible);
    car.ShowParts();
    EXPECT_TRUE(car.partsVisible);
}

TEST_F(CarActor, CameraView)
{
    CarModel model("car_camera", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    S_Vector3 p;
    car.GetCameraPosition(p);
    // Without a scene camera the position stays at the origin.
    EXPECT_EQ(p.x, 0.0f) << "no camera: the origin";

    Ogre::MaterialManager::getSingleton().initialise(); // the camera asks for the default material
    auto* camera = new C_Camera("car_test_camera");
    camera->GetNode()->setPosition(1.0f, 2.0f, 3.0f); // engine axes
    ASSERT_NE(g_GameWorld.scene, nullptr);
    // The scene's camera is swapped for the test camera and put back before the camera is
    // released.
    C_Camera* old = g_GameWorld.scene->camera;
    g_GameWorld.scene->camera = camera;
    // Engine (1, 2, 3) reads back as game (1, 3, 2): y and z swap.
    car.GetCameraPosition(p);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    S_Vector3 d;
    car.GetCameraDirection(d);
    ASSERT_GT(d.x * d.x + d.y * d.y + d.z * d.z, 0.5f);

    struct ViewCase {
        float along; // distance along the view direction
        bool visible;
    } cases[] = {{10.0f, true}, {-10.0f, false}, {-3.9f, true}, {-4.1f, false}, {0.0f, true}};
    // Worked: a car 3.9 behind the camera still counts as in view and 4.1 behind does not, so the
    // cut-off lies between them; ahead and at the camera it is always in view.
    for (const ViewCase& c : cases) {
        model.m.model->SetPosition({p.x + d.x * c.along, p.y + d.y * c.along, p.z + d.z * c.along});
        EXPECT_EQ(car.IsInCameraView(), c.visible) << c.along;
    }
    g_GameWorld.scene->camera = old;
    camera->Release();
}

TEST_F(CarActor, ImpactsAndContactSides)
{
    CarModel model("car_contacts", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    // Impacts from people (human, player, AI) are ignored; those from cars, crash objects, helpers
    // and a null actor count.
    struct KindCase {
        int kind;
        bool counts;
    } kinds[] = {{ENTITY_HUMAN, false}, {ENTITY_PLAYER, false}, {ENTITY_AI, false},
                 {ENTITY_CAR, true},    {ENTITY_CRASH_OBJECT, true}, {ENTITY_HELPER, true}};
    for (const KindCase& c : kinds) {
        KindActor other(c.kind);
        EXPECT_EQ(car.CountsImpactFrom(&other), c.counts) << c.kind;
    }
    EXPECT_TRUE(car.CountsImpactFrom(nullptr));

    // The car stands at the origin facing +y.
    struct SideCase {
        // Points at y ±2, the body's ends, give a quadrant by the sign of x; points on the long
        // sides at y 0.3 and -0.5 give none.
        S_Vector3 point;
        uint32_t side; // 0: not counted
    } sides[] = {
        {{-0.5f, 2.0f, 0.0f}, SIDE_FRONT_LEFT}, {{0.5f, 2.0f, 0.0f}, SIDE_FRONT_RIGHT},
        {{-0.5f, -2.0f, 0.0f}, SIDE_REAR_LEFT}, {{0.5f, -2.0f, 0.0f}, SIDE_REAR_RIGHT},
        {{1.0f, 0.3f, 0.0f}, 0u},              {{-1.0f, -0.5f, 0.0f}, 0u},
    };
    for (const SideCase& c : sides) {
        // Each update clears the sides recorded before, so each point is checked alone.
        car.Update(0.02f);
        car.RecordContactSide(nullptr, c.point);
        EXPECT_EQ(car.GetStaticContactSides(), c.side) << c.point.x << "," << c.point.y;
    }

    // Two contacts with the same car merge into one list entry with their sides combined; the
    // human's contact is ignored, and contacts with a body leave the static sides at 0.
    C_Car other;
    KindActor human(ENTITY_HUMAN);
    car.Update(0.02f);
    car.RecordContactSide(&other, {0.5f, 2.0f, 0.0f});
    car.RecordContactSide(&other, {-0.5f, -2.0f, 0.0f});
    car.RecordContactSide(&human, {-0.5f, -2.0f, 0.0f}); // neither car nor static
    ASSERT_EQ(car.GetContactList().size(), 1u);
    EXPECT_EQ(car.GetContactList()[0].body, static_cast<C_VehicleBody*>(&other));
    EXPECT_EQ(car.GetContactList()[0].sides, SIDE_FRONT_RIGHT | SIDE_REAR_LEFT);
    EXPECT_EQ(car.GetStaticContactSides(), 0u);
}

TEST_F(CarActor, DestroyedWhileActivated)
{
    CarModel model("car_destroy", {"SEAT:0"});
    {
        // Activated from the model alone, without a record; destruction while active must still
        // unregister the car from its frame.
        C_Car car;
        car.SetFrame(model.m.model);
        car.Activate();
        ASSERT_TRUE(car.GetStatus() & CAR_ACTIVATED);
    }
    EXPECT_EQ(C_Car::FromModelFrame(model.m.model), nullptr);
}

// The maker lambda below reaches these through globals and a static instead of captures.
C_Car* g_crashBodyCar = nullptr;
std::vector<int> g_droppedParts;

TEST_F(CarActor, DropPartAsCrashObject)
{
    CarModel model("car_drop", {"SEAT:0"});
    C_Car& car = ActiveCar(model);
    // With no maker installed, dropping a part returns null.
    EXPECT_EQ(car.DropPartAsCrashObject(1), nullptr) << "nobody makes crash objects";

    C_Car bodyHolder;
    g_crashBodyCar = &bodyHolder;
    g_droppedParts.clear();
    static C_CrashObject* made = nullptr;
    // Records the part index and returns a new crash object whose body is bodyHolder, so the
    // result shows the call returns the object's body.
    SetCrashObjectMaker([](C_DeformObject*, int part) {
        g_droppedParts.push_back(part);
        made = new C_CrashObject();
        made->body = g_crashBodyCar;
        return made;
    });
    C_DeformObject* body = car.DropPartAsCrashObject(1);
    // Reset at once so later tests see no maker.
    SetCrashObjectMaker(nullptr);
    EXPECT_EQ(body, static_cast<C_DeformObject*>(&bodyHolder));
    EXPECT_EQ(g_droppedParts, std::vector<int>{1});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), ENTITY_CRASH_OBJECT);
    // The maker sets only body, so behaviour mode 1 and distance limit 32 come from the car's drop
    // path or from the object's own construction.
    EXPECT_EQ(made->behaviourMode, 1);
    EXPECT_FLOAT_EQ(made->distanceLimit, 32.0f);
    // The test owns the object it made and deletes it.
    delete made;
}

TEST_F(CarActor, PartListAccessorsAndMatrices)
{
    CarModel model("car_lists", {"SEAT:0"});
    // A bonnet with the COVER token lands in the cover list, just as the door lands in the door
    // list; out-of-range indexes on either side give null.
    C_Frame* cover = model.m.Add(FRAME_VISUAL, "bonnet", model.body, Translation(0, 1.5f, 0.5f), "COVER;WEIGHT:4");
    TestModel::SetVisualBox(cover, {-1, -0.5f, -0.05f}, {1, 0.5f, 0.05f});
    model.m.Publish();
    C_Car& car = ActiveCar(model);
    ASSERT_NE(car.GetDoorPart(0), nullptr);
    EXPECT_EQ(car.GetDoorPart(0)->FirstVisual(), model.door);
    ASSERT_NE(car.GetCoverPart(0), nullptr);
    EXPECT_EQ(car.GetCoverPart(0)->FirstVisual(), cover);
    EXPECT_EQ(car.GetDoorPart(1), nullptr);
    EXPECT_EQ(car.GetCoverPart(-1), nullptr);

    // Two translations compose: (1, 2, 3) + (10, 20, 30) = (11, 22, 33) in m[3], m[7] and m[11].
    const S_Matrix34 m = BuildMatrix34(Translation(1, 2, 3), Translation(10, 20, 30));
    EXPECT_FLOAT_EQ(m.m[3], 11.0f);
    EXPECT_FLOAT_EQ(m.m[7], 22.0f);
    EXPECT_FLOAT_EQ(m.m[11], 33.0f);
}

} // namespace
