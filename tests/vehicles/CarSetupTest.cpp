/*
 * Tests the reading of fixed-size car set-up records, the functions that turn a parsed record into
 * mass, axle, body, wheel and gearbox settings, and C_Car::ApplySetupRecord, which applies them to
 * a car step by step. TestCar lets a test hand the car a byte string as its bin table, add an
 * empty part slot and make the wheel of one axle fail to build. The car keeps a setupJournal of
 * the steps it took, so tests can check their order and where the setup stops. The fixture's
 * headless engine writes a log file that tests search for refusal and not-a-number messages.
 */
#include "support/HeadlessEngine.h"
#include "tools/lib/CarSetupMedia.h"
#include "vehicles/Car.h"
#include "vehicles/CarSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace carsetup;

namespace {

// Writes the four bytes of v at byte offset at; the string must already reach at + 4.
void PutF32(std::string& bytes, size_t at, float v)
{
    std::memcpy(&bytes[at], &v, 4); // the test machine is little-endian like the file
}

float GetF32(const std::string& bytes, size_t at)
{
    float v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

void PutI32(std::string& bytes, size_t at, int32_t v)
{
    std::memcpy(&bytes[at], &v, 4);
}

// A car whose bin record is a byte string the test owns.
class TestCar : public C_Car {
public:
    // axleCount sizes the axle vector; motor and sounds can be left out to test a setup that has
    // to go on without them.
    explicit TestCar(int axleCount, bool motor = true, bool withSounds = true)
    {
        axles.resize(size_t(axleCount));
        if (motor)
            motors.push_back(std::make_unique<C_Motor>());
        if (withSounds)
            sounds = std::make_unique<C_CarSounds>();
    }
    void Use(const std::string& record)
    {
        // The bytes are handed over as a pointer and a length; SetBinTable accepts a record of any
        // size, and the size is only checked when the record is applied.
        EXPECT_TRUE(SetBinTable(S_EntityBinTable{reinterpret_cast<const uint8_t*>(record.data()), record.size()}));
    }
    // A null slot in m_parts; in AppliedInOrder the journal holds ApplyDefaults only for slots 1
    // and 0, so a null slot gets no defaults.
    void AddEmptySlot() { m_parts.push_back(nullptr); }
    // Copies the car's current bin table, so tests can see the values ApplySetupRecord writes back
    // into it.
    std::string Record() const { return std::string(GetBinTable().begin(), GetBinTable().end()); }

    // The axle whose wheel fails to build; -1 matches no axle.
    int failWheelOfAxle = -1;

protected:
    bool BuildWheelPart(int axle, const S_WheelRecord& wheel) override
    {
        // For the chosen axle this returns false without calling the base class;
        // FailingWheelStopsTheSetup shows that axle's two DefineWheel steps are still journaled
        // before the setup stops.
        return axle != failWheelOfAxle && C_Car::BuildWheelPart(axle, wheel);
    }
};

class CarSetup : public ::testing::Test {
protected:
    void TearDown() override { engine.reset(); }
    std::string Log() const { return engine->LogText(); }
    S_CarSetupRecord Parse(const std::string& bytes)
    {
        S_CarSetupRecord r;
        // A failed parse is reported here, but the default-built record is still returned, so the
        // test goes on.
        EXPECT_TRUE(ParseCarSetupRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r));
        return r;
    }

    tvtest::TempFolder tmp;
    // Declared after tmp, so the folder already exists when its path is used to open the log.
    std::unique_ptr<tvtest::HeadlessEngine> engine = std::make_unique<tvtest::HeadlessEngine>(tmp / "log.txt");
    std::string sample = tooling::WriteCarSetupRecord(tooling::SampleCarSetupRecord());
};

// Only a buffer of exactly kRecordSize bytes is read: one byte short, one byte long, zero length,
// and a null pointer with the right size are all refused, and the refusal is logged with the byte
// count.
TEST_F(CarSetup, OnlyWholeRecordsAreRead)
{
    S_CarSetupRecord r;
    std::string bytes(kRecordSize + 1, '\0');
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_FALSE(ParseCarSetupRecord(data, kRecordSize - 1, r));
    EXPECT_FALSE(ParseCarSetupRecord(data, kRecordSize + 1, r));
    EXPECT_FALSE(ParseCarSetupRecord(data, 0, r));
    EXPECT_FALSE(ParseCarSetupRecord(nullptr, kRecordSize, r));
    EXPECT_TRUE(ParseCarSetupRecord(data, kRecordSize, r));
    EXPECT_NE(Log().find("C_Car set-up record of 2923 bytes refused"), std::string::npos);
}

// Writing the parsed sample gives back the same bytes, so the reader and the writer agree on every
// field.
TEST_F(CarSetup, WrittenRecordReadsBack)
{
    ASSERT_EQ(sample.size(), kRecordSize);
    const S_CarSetupRecord r = Parse(sample);
    EXPECT_EQ(tooling::WriteCarSetupRecord(r), sample);
    EXPECT_FLOAT_EQ(r.mass, 1200.0f);
    EXPECT_EQ(r.axles[1].name, "rear");
    EXPECT_EQ(r.axles[0].wheelModel, "wheel");
}

TEST_F(CarSetup, FieldsAtTheirOffsets)
{
    // Bytes placed by hand, not by the writer.
    std::string bytes(kRecordSize, '\0');
    PutF32(bytes, 0x000, 1500.0f);
    PutF32(bytes, 0x00C, -0.3f);
    PutI32(bytes, 0x020, 4);
    PutF32(bytes, 0x058, 11.0f);
    PutI32(bytes, 0x05C, 42);
    PutI32(bytes, 0x068, 2);
    PutF32(bytes, 0x070, 4.1f);
    PutF32(bytes, 0x07C + 4 * 6, 0.7f);  // gear 6 V1
    PutF32(bytes, 0x0EC + 4 * 2, 0.9f);  // gear 2 V5
    PutF32(bytes, 0x10C, 0.45f);
    PutF32(bytes, 0x128, 12.0f);         // the seventh angle
    PutI32(bytes, 0x130, 3);
    PutF32(bytes, 0x134 + 4 * 9, 0.6f);  // differential 9 split
    // The lock flags take one byte per differential, while the split and third values take four.
    bytes[0x184 + 9] = 1;
    PutF32(bytes, 0x190 + 4 * 9, 2.0f);
    bytes[0x1C0] = 1;
    PutI32(bytes, 0x1C8, 77);
    // All 32 bytes of the wheel-model slot are filled; the parsed name keeps all 32 characters
    // even though no terminator follows.
    std::memcpy(&bytes[0x1CC + 32 * 9], "wheel_big_rear_with_a_long_name_", 32); // no terminator
    // Axle names use eight-byte slots.
    std::memcpy(&bytes[0x30C + 8 * 9], "axle9", 5);
    PutF32(bytes, 0x35C + 4 * 9, 110.0f);
    PutF32(bytes, 0x604 + 4 * 9, 17.0f); // axle 9 value 17
    bytes[0x636 + 9] = 1;
    PutF32(bytes, 0x644, 0.25f);
    PutF32(bytes, 0x668, 6.0f);
    bytes[0x66E] = 1;
    PutF32(bytes, 0x674, 36.0f);
    bytes[0x681] = 1;
    PutF32(bytes, 0x688, 90.0f);
    bytes[0x691] = 1;
    PutI32(bytes, 0x6C4, 13);
    bytes[0x6C8] = 'S';
    PutF32(bytes, 0xAB4, 3.0f);
    PutI32(bytes, 0xB68, 45);

    const S_CarSetupRecord r = Parse(bytes);
    EXPECT_EQ(r.mass, 1500.0f);
    EXPECT_EQ(r.centre[2], -0.3f);
    EXPECT_EQ(r.materialId, 4);
    EXPECT_EQ(r.motor[10], 11.0f);
    EXPECT_EQ(r.motorInteger, 42);
    EXPECT_EQ(r.finalRatioCount, 2);
    EXPECT_EQ(r.finalRatios[1], 4.1f);
    EXPECT_EQ(r.gears[6][0], 0.7f);
    EXPECT_EQ(r.gears[2][4], 0.9f);
    EXPECT_EQ(r.gearDefaults[1], 0.45f);
    EXPECT_EQ(r.angles[6], 12.0f);
    EXPECT_EQ(r.driveTrainSelector, 3);
    EXPECT_EQ(r.differentials[9].split, 0.6f);
    EXPECT_EQ(r.differentials[9].lock, 1);
    EXPECT_EQ(r.differentials[9].third, 2.0f);
    EXPECT_EQ(r.centreLock, 1);
    EXPECT_EQ(r.centreWords[1], 77u);
    EXPECT_EQ(r.axles[9].wheelModel, "wheel_big_rear_with_a_long_name_");
    EXPECT_EQ(r.axles[9].name, "axle9");
    EXPECT_EQ(r.axles[9].wheelScale, 110.0f);
    EXPECT_EQ(r.axles[9].values[16], 17.0f);
    EXPECT_EQ(r.axles[9].flags[1], 1);
    EXPECT_EQ(r.brakeRampTime, 0.25f);
    EXPECT_EQ(r.bodyPairs[5], 6.0f);
    EXPECT_EQ(r.flag100000, 1);
    EXPECT_EQ(r.group1Speeds[1], 36.0f);
    EXPECT_EQ(r.flag200000, 1);
    EXPECT_EQ(r.group2Angle, 90.0f);
    EXPECT_EQ(r.flag1000, 1);
    EXPECT_EQ(r.effects[12], 13u);
    EXPECT_EQ(r.sounds[0], 'S');
    EXPECT_EQ(r.curveY[2], 3.0f);
    EXPECT_EQ(r.partDefaults[44], 45u);
    // Written back, the record must match the hand-placed bytes, zeros included.
    EXPECT_EQ(tooling::WriteCarSetupRecord(r), bytes);
}

// A NaN mass and an infinite tank capacity are both read as 0, and one log line gives the count,
// 2; TankCapacityOf turns the zero capacity into 50.
TEST_F(CarSetup, NonFiniteValuesReadAsZero)
{
    std::string bytes = sample;
    PutF32(bytes, kMass, std::numeric_limits<float>::quiet_NaN());
    PutF32(bytes, kTankCapacity, std::numeric_limits<float>::infinity());
    const S_CarSetupRecord r = Parse(bytes);
    EXPECT_EQ(r.mass, 0.0f);
    EXPECT_EQ(TankCapacityOf(r), 50.0f);
    EXPECT_NE(Log().find("2 values are not numbers"), std::string::npos);
}

TEST_F(CarSetup, Conversions)
{
    S_CarSetupRecord r = tooling::SampleCarSetupRecord();
    r.inertiaFactor = 2.0f;
    r.inertia[0] = 300.0f;
    r.axles[0].values[1] = 0.005f;
    r.axles[1].values[1] = 0.01f;
    r.axles[0].values[3] = 50.0f;
    r.axles[0].values[4] = 20.0f;
    r.axles[0].values[8] = 0.002f;
    r.group1Speeds[0] = 36.0f;
    r.group2Angle = 180.0f;
    r.brakeRampTime = 0.25f;

    const S_MassSetup mass = MakeMassSetup(r);
    EXPECT_FLOAT_EQ(mass.inertia[0], 6.0f); // 300 hundredths x 2
    const S_AxleSetup a0 = MakeAxleSetup(r, 0);
    // Axle value 1 of 0.005 is below 0.01 and becomes 10; exactly 0.01 on axle 1 is kept.
    EXPECT_FLOAT_EQ(a0.values[1], 10.0f); // below 0.01
    EXPECT_FLOAT_EQ(MakeAxleSetup(r, 1).values[1], 0.01f);
    // Values 3 and 4 are divided by 100 (50 gives 0.5, 20 gives 0.2), while value 8 is multiplied
    // by 1000 (0.002 gives 2).
    EXPECT_FLOAT_EQ(a0.values[3], 0.5f);
    EXPECT_FLOAT_EQ(a0.values[4], 0.2f);
    EXPECT_FLOAT_EQ(a0.values[8], 2.0f);
    EXPECT_EQ(a0.name, "front");
    const S_BodySetup body = MakeBodySetup(r);
    // 36 is divided by 3.6, giving 10; the group 2 angle of 180 becomes 3.1415904.
    EXPECT_FLOAT_EQ(body.group1Speeds[0], 10.0f);
    EXPECT_FLOAT_EQ(body.group2Angle, 3.1415904f);
    // The rate is the inverse of the ramp time, 1 / 0.25 = 4; a time of 0 gives 1000.
    EXPECT_FLOAT_EQ(body.brakeRampRate, 4.0f);
    r.brakeRampTime = 0.0f;
    EXPECT_FLOAT_EQ(MakeBodySetup(r).brakeRampRate, 1000.0f); // no division by zero

    // Wheel scales are read as percents, 120 giving 1.2; an empty model name, a null record or an
    // axle past the ten in the record all fall back to "wheel" at scale 1.
    const S_WheelRecord wheel = MakeWheelRecord(&r, 1);
    EXPECT_EQ(wheel.model, "wheel");
    EXPECT_FLOAT_EQ(wheel.scale, 1.0f);
    r.axles[1].wheelModel = "big";
    r.axles[1].wheelScale = 120.0f;
    EXPECT_FLOAT_EQ(MakeWheelRecord(&r, 1).scale, 1.2f);
    EXPECT_EQ(MakeWheelRecord(&r, 2).model, "wheel"); // empty name
    EXPECT_FLOAT_EQ(MakeWheelRecord(&r, 2).scale, 1.0f);
    EXPECT_EQ(MakeWheelRecord(nullptr, 0).model, "wheel");
    EXPECT_EQ(MakeWheelRecord(&r, 12).model, "wheel"); // past the record's ten axles
}

// Expected clamps, from the cases: final ratios to 0..2 (3 gives 2, -1 gives 0), gears to 0..7 (9
// gives 7, -4 gives 0), and the neutral index to 0..gears-1 (9 with 4 gears gives 3, -2 gives 0).
// Final ratios and gears past the count read 1.0, with 0 in gear column 3.
TEST_F(CarSetup, GearboxCountsAndDefaults)
{
    struct Case {
        int32_t ratios, gears, neutral;
        int32_t wantRatios, wantGears, wantNeutral;
    };
    const Case cases[] = {
        {1, 7, 1, 1, 7, 1}, {2, 9, 1, 2, 7, 1},  {0, 3, 0, 0, 3, 0}, {3, 5, 2, 2, 5, 2},
        {-1, -4, 0, 0, 0, 0}, {1, 4, 9, 1, 4, 3}, {1, 4, -2, 1, 4, 0}, {1, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        S_CarSetupRecord r = tooling::SampleCarSetupRecord();
        r.finalRatioCount = c.ratios;
        r.finalRatios[0] = 3.0f;
        r.finalRatios[1] = 4.0f;
        r.gearCount = c.gears;
        r.neutralIndex = c.neutral;
        const S_MotorSetup box = MakeGearbox(r);
        const std::string what = std::to_string(c.ratios) + "/" + std::to_string(c.gears) + "/" +
                                 std::to_string(c.neutral);
        EXPECT_EQ(box.finalRatioCount, c.wantRatios) << what;
        EXPECT_EQ(box.gearCount, c.wantGears) << what;
        EXPECT_EQ(box.neutralIndex, c.wantNeutral) << what;
        EXPECT_EQ(box.finalRatios[0], c.wantRatios >= 1 ? 3.0f : 1.0f) << what;
        EXPECT_EQ(box.finalRatios[1], c.wantRatios >= 2 ? 4.0f : 1.0f) << what;
        for (int g = 0; g < S_MotorSetup::kMaxGears; ++g) {
            if (g < c.wantGears) {
                EXPECT_EQ(box.gears[g][0], r.gears[g][0]) << what;
                // Columns 3 and 4 of a gear within the count take 0.25 and 0.5 when the record
                // holds a negative value there.
                EXPECT_EQ(box.gears[g][3], 0.25f) << what; // negative: the record's default
                EXPECT_EQ(box.gears[g][4], 0.5f) << what;
            } else {
                EXPECT_EQ(box.gears[g][0], 1.0f) << what;
                EXPECT_EQ(box.gears[g][3], 0.0f) << what;
            }
        }
    }
    S_CarSetupRecord r = tooling::SampleCarSetupRecord();
    // 0 is not negative, so it is kept, like the 0.75 in column 4.
    r.gears[2][3] = 0.0f; // not negative: kept
    r.gears[2][4] = 0.75f;
    EXPECT_EQ(MakeGearbox(r).gears[2][3], 0.0f);
    EXPECT_EQ(MakeGearbox(r).gears[2][4], 0.75f);
}

TEST_F(CarSetup, AppliedInOrder)
{
    S_CarSetupRecord r = tooling::SampleCarSetupRecord();
    const float limit = 2.5f;
    // The part defaults are 32-bit words; the first word of the x axis holds the bits of a float,
    // copied in rather than converted.
    std::memcpy(&r.partDefaults[0], &limit, 4); // angular x: first float
    r.partDefaults[4] = 3;                      // angular x: first integer
    r.partDefaults[44] = 7;                     // the angular integer
    const std::string bytes = tooling::WriteCarSetupRecord(r);
    TestCar car(2);
    car.hasDriveTrain = true;
    car.InsertPart(new S_Part);
    car.InsertPart(new S_Part);
    car.AddEmptySlot();
    ASSERT_EQ(car.Parts().size(), 3u);
    car.Use(bytes);
    ASSERT_TRUE(car.ApplySetupRecord());
    // Wheels are defined from the last axle down, each as "none" and then as "wheel". All ten
    // differentials and axles of the record are set from 9 down, though the car has only two
    // axles. Part defaults go from the last slot down.
    std::vector<std::string> expected = {"SetMassSetup",     "DefineWheel(1,none)", "DefineWheel(1,wheel)",
                                         "DefineWheel(0,none)", "DefineWheel(0,wheel)", "SetMotorSetup",
                                         "SetGearbox",       "SetAngles"};
    for (int d = 9; d >= 0; --d)
        expected.push_back("SetDifferential(" + std::to_string(d) + ")");
    for (int a = 9; a >= 0; --a)
        expected.push_back("SetAxle(" + std::to_string(a) + ")");
    for (const char* step : {"SetDriveTrainSelector(1)", "SetCentreDifferential", "SetFuelSetup", "SetBodySetup",
                             "ConfigureSounds", "SetEffectsSetup", "ApplyDefaults(1)", "ApplyDefaults(0)"})
        expected.push_back(step);
    EXPECT_EQ(car.setupJournal, expected);

    EXPECT_EQ(car.massSetup.mass, 1200.0f);
    EXPECT_FLOAT_EQ(car.massSetup.inertia[2], 1400.0f);
    EXPECT_EQ(car.axles[1].wheelModel, "wheel");
    EXPECT_FLOAT_EQ(car.axles[1].wheelScale, 1.0f);
    EXPECT_TRUE(car.axles[1].wheelDefined);
    const C_Motor& motor = *car.GetFirstMotor();
    EXPECT_EQ(motor.values.values[1], 6500.0f);
    EXPECT_EQ(motor.gearbox.gearCount, 7);
    EXPECT_EQ(motor.gearbox.neutralIndex, 1);
    EXPECT_EQ(motor.gearbox.gears[0][0], -3.5f);
    EXPECT_EQ(motor.fuelConsumption, 9.0f);
    EXPECT_EQ(motor.tankCapacity, 60.0f);
    // Angles are stored in radians; the sample's first angle is 35 degrees.
    EXPECT_FLOAT_EQ(car.angles[0], 35.0f * kDegreesToRadians);
    EXPECT_EQ(car.axleSetups[0].name, "front");
    EXPECT_EQ(car.driveTrainSelector, 1);
    EXPECT_EQ(car.vehicleFlags, kVehicleFlag80 | kVehicleFlag40);
    EXPECT_FLOAT_EQ(car.setup.group1Speeds[1], 25.0f);
    // Both real parts get the same settings; the linear integer stays 0 because the record leaves
    // it 0.
    for (int i : {0, 1}) {
        const S_PartSettings& settings = car.Part(i)->settings;
        EXPECT_EQ(settings.axes[0].floats[0], 2.5f) << i;
        EXPECT_EQ(settings.axes[0].ints[0], 3) << i;
        EXPECT_EQ(settings.axes[5].ints[2], 0) << i;
        EXPECT_EQ(settings.angularInt, 7) << i;
        EXPECT_EQ(settings.linearInt, 0) << i;
    }
}

TEST_F(CarSetup, RecordDefaultsAreWrittenBack)
{
    TestCar car(1);
    // ApplySetupRecord fills the zero fields at 0x6E0, 0xA30, 0xA34 and 0xA38 with defaults in the
    // car's own record, and the sound block the car sounds receive is the record's block byte for
    // byte.
    car.Use(sample); // the sample's sound block is all zeros
    ASSERT_TRUE(car.ApplySetupRecord());
    const std::string record = car.Record();
    EXPECT_EQ(GetF32(record, 0x6E0), 1.0f);
    EXPECT_EQ(GetF32(record, 0xA30), 12.0f);
    EXPECT_EQ(GetF32(record, 0xA34), 26.0f);
    EXPECT_EQ(GetF32(record, 0xA38), 20.0f);
    ASSERT_EQ(car.sounds->setupBlock.size(), kSoundBlockSize);
    EXPECT_EQ(std::memcmp(car.sounds->setupBlock.data(), &record[kSoundBlock], kSoundBlockSize), 0);
    // Applied again, the record stays as it is.
    ASSERT_TRUE(car.ApplySetupRecord());
    EXPECT_EQ(car.Record(), record);
    // Values that are there stay.
    std::string other = tooling::WriteCarSetupRecord(tooling::SampleCarSetupRecord());
    PutF32(other, 0x6E0, 0.5f);
    PutF32(other, 0xA34, 40.0f);
    TestCar second(1);
    second.Use(other);
    ASSERT_TRUE(second.ApplySetupRecord());
    EXPECT_EQ(GetF32(second.Record(), 0x6E0), 0.5f);
    EXPECT_EQ(GetF32(second.Record(), 0xA30), 12.0f);
    EXPECT_EQ(GetF32(second.Record(), 0xA34), 40.0f);
}

// Expected: 9 gears cut to 7, a fuel use of 0 replaced by 7, a tank of -1 replaced by 50 with the
// fuel of 80 cut to it, a locked differential forced to a split of 0.5, a centre split of 1.5 cut
// to 1. The car's own flag 0x1 survives, flag 80 is cleared because the record's flag80 is 0, and
// flags 20, 40 and 1000 are set.
TEST_F(CarSetup, RecordEdgeValues)
{
    S_CarSetupRecord r = tooling::SampleCarSetupRecord();
    r.gearCount = 9;
    r.fuelConsumption = 0.0f;
    r.tankCapacity = -1.0f;
    r.axles[0].values[1] = 0.005f;
    r.differentials[3].lock = 1;
    r.differentials[3].split = 0.9f;
    r.differentials[4].split = 0.9f;
    r.centreSplit = 1.5f;
    r.flag20 = 1;
    r.flag80 = 0;
    r.flag1000 = 1;
    std::string bytes = tooling::WriteCarSetupRecord(r);
    TestCar car(1);
    car.vehicleFlags = kVehicleFlag80 | 0x1;
    car.GetFirstMotor()->fuel = 80.0f;
    car.Use(bytes);
    ASSERT_TRUE(car.ApplySetupRecord());
    const C_Motor& motor = *car.GetFirstMotor();
    EXPECT_EQ(motor.gearbox.gearCount, 7);
    EXPECT_EQ(motor.fuelConsumption, 7.0f);
    EXPECT_EQ(motor.tankCapacity, 50.0f);
    EXPECT_EQ(motor.fuel, 50.0f); // cut to the capacity
    EXPECT_EQ(car.axleSetups[0].values[1], 10.0f);
    EXPECT_EQ(car.differentials[3].split, 0.5f); // locked
    EXPECT_EQ(car.differentials[4].split, 0.9f);
    EXPECT_EQ(car.centreDifferential.split, 1.0f);
    EXPECT_EQ(car.vehicleFlags, 0x1 | kVehicleFlag20 | kVehicleFlag40 | kVehicleFlag1000);
}

// The drive train is rebuilt only when the car has one, the selector is within 0..9 (9 is taken,
// 10 and -3 are not), and it differs from the current one; otherwise the current selector stays.
TEST_F(CarSetup, DriveTrainSelector)
{
    struct Case {
        int32_t selector;
        bool hasDriveTrain;
        int current;
        bool rebuilt;
    };
    const Case cases[] = {{2, true, 0, true},  {2, true, 2, false}, {2, false, 0, false},
                          {10, true, 0, false}, {9, true, 0, true}, {-3, true, 0, false}};
    for (const Case& c : cases) {
        S_CarSetupRecord r = tooling::SampleCarSetupRecord();
        r.driveTrainSelector = c.selector;
        std::string bytes = tooling::WriteCarSetupRecord(r);
        TestCar car(0);
        car.hasDriveTrain = c.hasDriveTrain;
        car.driveTrainSelector = c.current;
        car.Use(bytes);
        ASSERT_TRUE(car.ApplySetupRecord());
        EXPECT_EQ(car.driveTrainRebuilds, c.rebuilt ? 1 : 0) << c.selector;
        EXPECT_EQ(car.driveTrainSelector, c.rebuilt ? c.selector : c.current) << c.selector;
    }
}

// With no record ApplySetupRecord returns false, yet axles without a wheel model still get "wheel"
// at scale 1; axle 1, named by the model, is skipped in the journal, and the gearbox stays empty.
TEST_F(CarSetup, WithoutRecordOnlyTheWheelsAreSet)
{
    TestCar car(3);
    car.axles[1].wheelModel = "from_tokens"; // named by the model: left alone
    car.axles[1].wheelScale = 0.8f;
    EXPECT_FALSE(car.ApplySetupRecord());
    const std::vector<std::string> expected = {"DefineWheel(2,none)", "DefineWheel(2,wheel)", "DefineWheel(0,none)",
                                               "DefineWheel(0,wheel)"};
    EXPECT_EQ(car.setupJournal, expected);
    EXPECT_EQ(car.axles[0].wheelModel, "wheel");
    EXPECT_EQ(car.axles[0].wheelScale, 1.0f);
    EXPECT_EQ(car.axles[1].wheelModel, "from_tokens");
    EXPECT_EQ(car.axles[1].wheelScale, 0.8f);
    EXPECT_EQ(car.GetFirstMotor()->gearbox.gearCount, 0);
}

// The failing wheel on axle 1 ends the setup: axle 0 is never defined, the method returns false
// and no defaults reach the record.
TEST_F(CarSetup, FailingWheelStopsTheSetup)
{
    TestCar car(3);
    car.failWheelOfAxle = 1;
    car.Use(sample);
    EXPECT_FALSE(car.ApplySetupRecord());
    const std::vector<std::string> expected = {"SetMassSetup", "DefineWheel(2,none)", "DefineWheel(2,wheel)",
                                               "DefineWheel(1,none)", "DefineWheel(1,wheel)"};
    EXPECT_EQ(car.setupJournal, expected);
    EXPECT_EQ(GetF32(car.Record(), 0x6E0), 0.0f); // nothing written back
}

// Without a motor or sounds the setup still succeeds, ends at SetEffectsSetup because the car has
// no parts for defaults, and still writes the default at 0xA38.
TEST_F(CarSetup, WithoutMotorOrSoundsTheRestStillApplies)
{
    TestCar car(1, false, false);
    car.Use(sample);
    EXPECT_TRUE(car.ApplySetupRecord());
    EXPECT_EQ(car.GetFirstMotor(), nullptr);
    EXPECT_EQ(car.setupJournal.back(), "SetEffectsSetup");
    EXPECT_EQ(GetF32(car.Record(), 0xA38), 20.0f);
}

// SetBinTable accepts 232 bytes, but ApplySetupRecord refuses them, logs the size and sets only
// the wheels, as with no record; an empty table then clears it.
TEST_F(CarSetup, ARecordOfTheWrongSizeCountsAsNone)
{
    TestCar car(1);
    EXPECT_EQ(car.GetKind(), ENTITY_CAR);
    car.Use(sample.substr(0, 232)); // a record cached for a smaller kind
    EXPECT_TRUE(car.HasBinTable());
    EXPECT_FALSE(car.ApplySetupRecord());
    const std::vector<std::string> expected = {"DefineWheel(0,none)", "DefineWheel(0,wheel)"};
    EXPECT_EQ(car.setupJournal, expected);
    EXPECT_NE(Log().find("C_Car set-up record of 232 bytes refused"), std::string::npos);
    EXPECT_TRUE(car.SetBinTable(S_EntityBinTable{}));
    EXPECT_FALSE(car.HasBinTable());
}

} // namespace
