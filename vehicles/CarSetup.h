#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct S_PartSettings;

// The car's set-up record: the 2924-byte record of the entity class "C_Car"
// in its ".bin" table, and the records its values are handed to the body in.
//
// S_CarSetupRecord holds the record as stored (little-endian, at the offsets
// of namespace carsetup), before any unit conversion or default; the
// Make... functions below do the conversions where the values go to the body.

namespace carsetup {
constexpr size_t kRecordSize = 2924;
constexpr int kMotorValues = 11;
constexpr int kCurvePoints = 3;
constexpr int kGears = 7;          // gears the record holds
constexpr int kGearValues = 5;     // V1..V5 of a gear
constexpr int kAngles = 7;
constexpr int kDifferentials = 10;
constexpr int kAxles = 10;
constexpr int kAxleValues = 17;
constexpr size_t kWheelModelSize = 32;
constexpr size_t kAxleNameSize = 8;
constexpr int kEffectsWords = 13;
constexpr int kPartDefaultsWords = 45;

// Offsets of the fields (from the record's start).
constexpr size_t kMass = 0x000, kCentre = 0x004, kInertiaFactor = 0x010, kInertia = 0x014;
constexpr size_t kMaterialId = 0x020, kMaterialCoefficients = 0x024;
constexpr size_t kMotor = 0x030, kMotorInteger = 0x05C;
constexpr size_t kFuelConsumption = 0x060, kTankCapacity = 0x064;
constexpr size_t kFinalRatioCount = 0x068, kFinalRatios = 0x06C;
constexpr size_t kGearCount = 0x074, kNeutralIndex = 0x078;
constexpr size_t kGearValueArrays[kGearValues] = {0x07C, 0x098, 0x0B4, 0x0D0, 0x0EC};
constexpr size_t kGearDefaults = 0x108; // defaults of V4 and V5
constexpr size_t kAnglesAt = 0x110;
constexpr size_t kDriveTrainSelector = 0x130;
constexpr size_t kDiffSplit = 0x134, kDiffSecond = 0x15C, kDiffLock = 0x184, kDiffThird = 0x190;
constexpr size_t kCentreSplit = 0x1B8, kCentreSecond = 0x1BC, kCentreLock = 0x1C0, kCentreWords = 0x1C4;
constexpr size_t kWheelModels = 0x1CC, kAxleNames = 0x30C, kWheelScales = 0x35C;
constexpr size_t kAxleValueArrays[kAxleValues] = {0x384, 0x3AC, 0x3D4, 0x3FC, 0x424, 0x44C, 0x474, 0x49C, 0x4C4,
                                                  0x4EC, 0x514, 0x53C, 0x564, 0x58C, 0x5B4, 0x5DC, 0x604};
constexpr size_t kAxleFlags[2] = {0x62C, 0x636};
constexpr size_t kBrake = 0x640, kBrakeRampTime = 0x644, kBrake2 = 0x648, kHandBrakeBounds = 0x64C;
constexpr size_t kBodyPairs = 0x654;
constexpr size_t kFlag20 = 0x66C, kFlag80 = 0x66D, kFlag100000 = 0x66E;
constexpr size_t kGroup1Speeds = 0x670, kGroup1Values = 0x678, kGroup1Switch = 0x680, kFlag200000 = 0x681;
constexpr size_t kGroup2First = 0x684, kGroup2Angle = 0x688, kGroup2Third = 0x68C, kGroup2Switch = 0x690;
constexpr size_t kFlag1000 = 0x691;
constexpr size_t kEffects = 0x694;
constexpr size_t kSoundBlock = 0x6C8, kSoundBlockSize = 0xAA0 - 0x6C8;
// Fields inside the sound block that take a default when 0.
constexpr size_t kSoundDefault1 = 0x6E0;                         // 1.0
constexpr size_t kSoundDefaults3 = 0xA30;                        // 12.0, 26.0, 20.0
constexpr size_t kCurveX = 0xAA0, kCurveY = 0xAAC;
constexpr size_t kPartDefaults = 0xAB8;

// Vehicle flags the record's bytes switch (set when the byte is not 0).
constexpr uint32_t kVehicleFlag1000 = 0x1000, kVehicleFlag20 = 0x20, kVehicleFlag40 = 0x40, kVehicleFlag80 = 0x80,
                   kVehicleFlag100000 = 0x100000, kVehicleFlag200000 = 0x200000;

// Set-up records and property tokens keep angles in degrees and speeds in km/h.
constexpr float kDegreesToRadians = 0.01745328f;
constexpr float kKmhToMs = 0.2777778f;
} // namespace carsetup

struct S_CarSetupRecord {
    struct Differential {
        float split = 0.0f;
        float second = 0.0f;
        uint8_t lock = 0;
        float third = 0.0f;
    };
    struct Axle {
        std::string wheelModel; // at most 32 characters
        std::string name;       // at most 8 characters
        float wheelScale = 0.0f;                     // hundredths
        float values[carsetup::kAxleValues] = {};    // values 1..17 as stored
        uint8_t flags[2] = {};
    };

    float mass = 0.0f;
    float centre[3] = {};
    float inertiaFactor = 0.0f;
    float inertia[3] = {}; // hundredths, before the inertia factor
    int32_t materialId = 0;
    float materialCoefficients[2] = {};
    float motor[carsetup::kMotorValues] = {};
    int32_t motorInteger = 0;
    float fuelConsumption = 0.0f;
    float tankCapacity = 0.0f;
    int32_t finalRatioCount = 0;
    float finalRatios[2] = {};
    int32_t gearCount = 0;
    int32_t neutralIndex = 0;
    float gears[carsetup::kGears][carsetup::kGearValues] = {};
    float gearDefaults[2] = {}; // V4 and V5 where a gear's value is negative
    float angles[carsetup::kAngles] = {}; // degrees
    int32_t driveTrainSelector = 0;
    Differential differentials[carsetup::kDifferentials];
    float centreSplit = 0.0f;
    float centreSecond = 0.0f;
    uint8_t centreLock = 0;
    uint32_t centreWords[2] = {};
    Axle axles[carsetup::kAxles];
    float brake = 0.0f;
    float brakeRampTime = 0.0f; // seconds
    float brake2 = 0.0f;
    float handBrakeBounds[2] = {};
    float bodyPairs[6] = {};
    uint8_t flag20 = 0, flag80 = 0, flag100000 = 0;
    float group1Speeds[2] = {}; // km/h
    float group1Values[2] = {};
    uint8_t group1Switch = 0;
    uint8_t flag200000 = 0;
    float group2First = 0.0f;
    float group2Angle = 0.0f; // degrees
    float group2Third = 0.0f;
    uint8_t group2Switch = 0;
    uint8_t flag1000 = 0;
    uint32_t effects[carsetup::kEffectsWords] = {};
    uint8_t sounds[carsetup::kSoundBlockSize] = {};
    float curveX[carsetup::kCurvePoints] = {};
    float curveY[carsetup::kCurvePoints] = {};
    uint32_t partDefaults[carsetup::kPartDefaultsWords] = {};
};

// Reads a record. False (logged) unless size is exactly the record size.
// A float field that is not a number reads as 0 (logged once per record), so
// the defaults for 0 apply and nothing non-finite reaches the body.
bool ParseCarSetupRecord(const uint8_t* data, size_t size, S_CarSetupRecord& record);

// Writes the defaults of the sound block's four fields into the stored record
// (the block begins at carsetup::kSoundBlock): 1.0 at 0x6E0, 12.0, 26.0 and
// 20.0 at 0xA30..0xA38, each only where the stored value is 0 (or not a number).
void WriteBackSoundDefaults(uint8_t* soundBlock);

// ---- What the body receives ----

// Main owner mass, centre of mass and the diagonal of the inertia tensor.
struct S_MassSetup {
    float mass = 0.0f;
    float centre[3] = {};
    float inertiaFactor = 0.0f;
    float inertia[3] = {}; // x 0.01 x inertiaFactor
};

// The wheel of an axle: model name and scale.
struct S_WheelRecord {
    std::string model = "wheel";
    float scale = 1.0f;
};

// The motor's values, its integer and its torque curve of three points.
struct S_MotorValues {
    float values[carsetup::kMotorValues] = {}; // three are engine speeds in rpm
    int32_t integer = 0;
    float curveX[carsetup::kCurvePoints] = {};
    float curveY[carsetup::kCurvePoints] = {};
};

// The gearbox handed to the motor.
struct S_MotorSetup {
    static constexpr int kMaxGears = 10;

    int32_t finalRatioCount = 1;
    float finalRatios[2] = {1.0f, 1.0f};
    int32_t gearCount = 0;
    int32_t neutralIndex = 0; // gears below it are reverse gears
    float gears[kMaxGears][carsetup::kGearValues];

    S_MotorSetup();
};

struct S_DifferentialSetup {
    float split = 0.0f;
    float second = 0.0f;
    uint8_t lock = 0;
    float third = 0.0f;
};

struct S_CentreDifferentialSetup {
    float split = 0.0f;
    float second = 0.0f;
    uint8_t lock = 0;
    uint32_t further[2] = {};
};

struct S_AxleSetup {
    std::string name;
    float values[carsetup::kAxleValues] = {}; // values 1..17, converted
    uint8_t flags[2] = {};
};

// Brakes, the three pairs of body values and the two value groups.
struct S_BodySetup {
    float brake = 0.0f;
    float brakeRampRate = 0.0f; // pedal travel per second
    float brake2 = 0.0f;
    float handBrakeBounds[2] = {};
    float pairs[6] = {};
    float group1Speeds[2] = {}; // metres per second
    float group1Values[2] = {};
    bool group1Switch = false;
    float group2First = 0.0f;
    float group2Angle = 0.0f; // radians
    float group2Third = 0.0f;
    bool group2Switch = false;
};

// The effects set-up of the body (its layout is the body's).
struct S_EffectsSetup {
    uint32_t words[carsetup::kEffectsWords] = {};
};

// Fuel defaults: a consumption or capacity that is not positive takes these.
constexpr float kDefaultFuelConsumption = 7.0f;
constexpr float kDefaultTankCapacity = 50.0f;

S_MassSetup MakeMassSetup(const S_CarSetupRecord& record);
// The wheel of axle a; "wheel" at scale 1.0 without a record, an axle past the
// record's ten or an empty name.
S_WheelRecord MakeWheelRecord(const S_CarSetupRecord* record, int axle);
S_MotorValues MakeMotorValues(const S_CarSetupRecord& record);
S_MotorSetup MakeGearbox(const S_CarSetupRecord& record);
S_DifferentialSetup MakeDifferential(const S_CarSetupRecord& record, int d);
S_CentreDifferentialSetup MakeCentreDifferential(const S_CarSetupRecord& record);
S_AxleSetup MakeAxleSetup(const S_CarSetupRecord& record, int axle);
S_BodySetup MakeBodySetup(const S_CarSetupRecord& record);
// The part defaults record: the 45 words fill the part settings in their
// order (per axis four floats and three integers, then the angular and linear
// values and the angular integer); the linear integer, which the record does
// not hold, is 0.
void MakePartDefaults(const S_CarSetupRecord& record, S_PartSettings& defaults);
uint32_t MakeVehicleFlags(const S_CarSetupRecord& record, uint32_t flags);
float FuelConsumptionOf(const S_CarSetupRecord& record);
float TankCapacityOf(const S_CarSetupRecord& record);
