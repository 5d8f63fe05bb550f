/*
 * Turns the raw set-up record of a car into S_CarSetupRecord, and from that into the set-up
 * structures handed to the body. ParseCarSetupRecord must succeed first, because the Make...
 * functions and the fuel helpers read only the parsed record. The reader assembles every field
 * from bytes in little-endian order, so the result does not depend on the host's byte order. The
 * Make... functions convert units (hundredths, thousands, km/h, degrees) and replace out-of-range
 * or non-positive values with defaults. WriteBackSoundDefaults instead patches the raw stored
 * bytes in place.
 */
#include "vehicles/CarSetup.h"

#include "core/Log.h"
#include "vehicles/DeformObject.h"

#include <cmath>
#include <cstring>

using namespace carsetup;

namespace {

// Builds the value low byte first; for example, bytes 01 02 00 00 give 0x201, which is 513.
uint32_t U32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float BitsToFloat(uint32_t bits)
{
    float value;
    // The memcpy reinterprets the 32 bits as a float without breaking aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// This is the inverse of U32At, and it writes the least significant byte first.
void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Reads the fields of one record; counts the float fields that were not numbers.
class C_RecordReader {
public:
    explicit C_RecordReader(const uint8_t* data) : m_data(data) {}

    // A NaN or infinity reads as 0 and is counted, so later checks of the form "not positive takes
    // a default" also catch it.
    float F32(size_t at)
    {
        const float value = BitsToFloat(U32At(m_data + at));
        if (std::isfinite(value))
            return value;
        ++m_nonFinite;
        return 0.0f;
    }
    // Reads consecutive floats 4 bytes apart, each one checked as F32 does.
    void F32s(size_t at, float* out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = F32(at + 4 * size_t(i));
    }
    // Integer reads never touch the non-finite count.
    int32_t I32(size_t at) const { return int32_t(U32At(m_data + at)); }
    uint32_t U32(size_t at) const { return U32At(m_data + at); }
    uint8_t U8(size_t at) const { return m_data[at]; }
    // A zero-terminated name in a field of fixed size; a name filling the
    // whole field ends with the field.
    std::string Text(size_t at, size_t fieldSize) const
    {
        const char* text = reinterpret_cast<const char*>(m_data + at);
        // strnlen stops at fieldSize, so a 32-character wheel model with no terminator yields
        // exactly 32 characters and never runs into the next field.
        return std::string(text, strnlen(text, fieldSize));
    }
    size_t nonFinite() const { return m_nonFinite; }

private:
    const uint8_t* m_data;
    // Accumulates over every F32 call made through one reader, which means over one record.
    size_t m_nonFinite = 0;
};

} // namespace

bool ParseCarSetupRecord(const uint8_t* data, size_t size, S_CarSetupRecord& r)
{
    // The size must match exactly, and null data is reported as 0 bytes. On refusal r is left
    // unchanged.
    if (!data || size != kRecordSize) {
        LogMessage("C_Car set-up record of %zu bytes refused (a record holds %zu)", data ? size : size_t(0),
                   kRecordSize);
        return false;
    }
    C_RecordReader in(data);
    r.mass = in.F32(kMass);
    in.F32s(kCentre, r.centre, 3);
    r.inertiaFactor = in.F32(kInertiaFactor);
    in.F32s(kInertia, r.inertia, 3);
    r.materialId = in.I32(kMaterialId);
    in.F32s(kMaterialCoefficients, r.materialCoefficients, 2);
    in.F32s(kMotor, r.motor, kMotorValues);
    r.motorInteger = in.I32(kMotorInteger);
    r.fuelConsumption = in.F32(kFuelConsumption);
    r.tankCapacity = in.F32(kTankCapacity);
    r.finalRatioCount = in.I32(kFinalRatioCount);
    in.F32s(kFinalRatios, r.finalRatios, 2);
    r.gearCount = in.I32(kGearCount);
    r.neutralIndex = in.I32(kNeutralIndex);
    // The record stores five arrays of seven floats, one array per gear value, so value v of gear
    // g lies at kGearValueArrays[v] + 4g. For example, V2 of gear 3 is at 0x098 + 12 = 0x0A4.
    for (int g = 0; g < kGears; ++g)
        for (int v = 0; v < kGearValues; ++v)
            r.gears[g][v] = in.F32(kGearValueArrays[v] + 4 * size_t(g));
    in.F32s(kGearDefaults, r.gearDefaults, 2);
    in.F32s(kAnglesAt, r.angles, kAngles);
    r.driveTrainSelector = in.I32(kDriveTrainSelector);
    // Each differential field is its own array of ten entries. The lock bytes are one byte apart
    // (0x184..0x18D), and the floats are four bytes apart.
    for (int d = 0; d < kDifferentials; ++d) {
        S_CarSetupRecord::Differential& diff = r.differentials[d];
        diff.split = in.F32(kDiffSplit + 4 * size_t(d));
        diff.second = in.F32(kDiffSecond + 4 * size_t(d));
        diff.lock = in.U8(kDiffLock + size_t(d));
        diff.third = in.F32(kDiffThird + 4 * size_t(d));
    }
    r.centreSplit = in.F32(kCentreSplit);
    r.centreSecond = in.F32(kCentreSecond);
    r.centreLock = in.U8(kCentreLock);
    r.centreWords[0] = in.U32(kCentreWords);
    r.centreWords[1] = in.U32(kCentreWords + 4);
    // Axle fields are interleaved the same way; for example, axle 2's wheel model starts at 0x1CC
    // + 2 * 32 = 0x20C.
    for (int a = 0; a < kAxles; ++a) {
        S_CarSetupRecord::Axle& axle = r.axles[a];
        axle.wheelModel = in.Text(kWheelModels + kWheelModelSize * size_t(a), kWheelModelSize);
        axle.name = in.Text(kAxleNames + kAxleNameSize * size_t(a), kAxleNameSize);
        axle.wheelScale = in.F32(kWheelScales + 4 * size_t(a));
        for (int v = 0; v < kAxleValues; ++v)
            axle.values[v] = in.F32(kAxleValueArrays[v] + 4 * size_t(a));
        axle.flags[0] = in.U8(kAxleFlags[0] + size_t(a));
        axle.flags[1] = in.U8(kAxleFlags[1] + size_t(a));
    }
    r.brake = in.F32(kBrake);
    r.brakeRampTime = in.F32(kBrakeRampTime);
    r.brake2 = in.F32(kBrake2);
    in.F32s(kHandBrakeBounds, r.handBrakeBounds, 2);
    in.F32s(kBodyPairs, r.bodyPairs, 6);
    r.flag20 = in.U8(kFlag20);
    r.flag80 = in.U8(kFlag80);
    r.flag100000 = in.U8(kFlag100000);
    in.F32s(kGroup1Speeds, r.group1Speeds, 2);
    in.F32s(kGroup1Values, r.group1Values, 2);
    r.group1Switch = in.U8(kGroup1Switch);
    r.flag200000 = in.U8(kFlag200000);
    r.group2First = in.F32(kGroup2First);
    r.group2Angle = in.F32(kGroup2Angle);
    r.group2Third = in.F32(kGroup2Third);
    r.group2Switch = in.U8(kGroup2Switch);
    r.flag1000 = in.U8(kFlag1000);
    for (int w = 0; w < kEffectsWords; ++w)
        r.effects[w] = in.U32(kEffects + 4 * size_t(w));
    // The sound block, 0xAA0 - 0x6C8 = 984 bytes, is copied raw with no check for non-finite
    // values.
    std::memcpy(r.sounds, data + kSoundBlock, kSoundBlockSize);
    in.F32s(kCurveX, r.curveX, kCurvePoints);
    in.F32s(kCurveY, r.curveY, kCurvePoints);
    for (int w = 0; w < kPartDefaultsWords; ++w)
        r.partDefaults[w] = in.U32(kPartDefaults + 4 * size_t(w));
    // Logged once per record with the total count, and the record is still accepted.
    if (in.nonFinite())
        LogMessage("C_Car set-up record: %zu values are not numbers, read as 0", in.nonFinite());
    return true;
}

// The offsets are relative to the block's start; for example, the first default sits 0x6E0 - 0x6C8
// = 24 bytes in.
void WriteBackSoundDefaults(uint8_t* block)
{
    struct Default {
        size_t at;
        float value;
    };
    static const Default defaults[] = {{kSoundDefault1 - kSoundBlock, 1.0f},
                                       {kSoundDefaults3 - kSoundBlock, 12.0f},
                                       {kSoundDefaults3 + 4 - kSoundBlock, 26.0f},
                                       {kSoundDefaults3 + 8 - kSoundBlock, 20.0f}};
    for (const Default& d : defaults) {
        const float stored = BitsToFloat(U32At(block + d.at));
        // A stored -0.0f compares equal to 0 and is replaced too; a negative value is kept.
        if (stored == 0.0f || !std::isfinite(stored)) {
            uint32_t bits;
            std::memcpy(&bits, &d.value, sizeof bits);
            PutU32(block + d.at, bits);
        }
    }
}

// All ten gear slots start at V1 = V2 = 1 and V3..V5 = 0. Slots past gearCount keep these values
// because MakeGearbox copies only the used gears.
S_MotorSetup::S_MotorSetup()
{
    for (auto& gear : gears) {
        gear[0] = 1.0f;
        gear[1] = 1.0f;
        gear[2] = gear[3] = gear[4] = 0.0f;
    }
}

S_MassSetup MakeMassSetup(const S_CarSetupRecord& r)
{
    S_MassSetup mass;
    mass.mass = r.mass;
    for (int i = 0; i < 3; ++i) {
        mass.centre[i] = r.centre[i];
        // For example, an inertia of 250 with a factor of 2 gives 250 * 0.01 * 2 = 5.
        mass.inertia[i] = r.inertia[i] * 0.01f * r.inertiaFactor; // stored in hundredths
    }
    mass.inertiaFactor = r.inertiaFactor;
    return mass;
}

S_WheelRecord MakeWheelRecord(const S_CarSetupRecord* r, int axle)
{
    S_WheelRecord wheel;
    // Without a record, for an axle outside 0..9 or with an empty name, the default "wheel" at
    // scale 1.0 stays. A stored scale of 100 gives 1.0.
    if (r && axle >= 0 && axle < kAxles && !r->axles[axle].wheelModel.empty()) {
        wheel.model = r->axles[axle].wheelModel;
        wheel.scale = r->axles[axle].wheelScale * 0.01f; // stored in hundredths
    }
    return wheel;
}

S_MotorValues MakeMotorValues(const S_CarSetupRecord& r)
{
    S_MotorValues motor;
    std::memcpy(motor.values, r.motor, sizeof motor.values);
    motor.integer = r.motorInteger;
    std::memcpy(motor.curveX, r.curveX, sizeof motor.curveX);
    std::memcpy(motor.curveY, r.curveY, sizeof motor.curveY);
    return motor;
}

S_MotorSetup MakeGearbox(const S_CarSetupRecord& r)
{
    S_MotorSetup box;
    // The gearbox has room for two final ratios; a count outside 0..2 would
    // index past them.
    int ratios = r.finalRatioCount;
    // For example, a count of 5 is logged and 2 ratios are used; a count of -1 is logged and 0 are
    // used.
    if (ratios < 0 || ratios > 2) {
        LogMessage("C_Car set-up record: %d final drive ratios, %d used", ratios, ratios < 0 ? 0 : 2);
        ratios = ratios < 0 ? 0 : 2;
    }
    box.finalRatioCount = ratios;
    for (int i = 0; i < ratios; ++i)
        box.finalRatios[i] = r.finalRatios[i];
    int gears = r.gearCount;
    if (gears < 0) {
        LogMessage("C_Car set-up record: gear count %d taken as 0", gears);
        gears = 0;
    }
    // Clamped to seven without a log entry.
    if (gears > kGears)
        gears = kGears; // the record holds seven gears
    box.gearCount = gears;
    // The motor indexes its gears by the neutral index: keep it on a gear.
    const int lastGear = gears > 0 ? gears - 1 : 0;
    int neutral = r.neutralIndex;
    if (neutral < 0 || neutral > lastGear) {
        const int kept = neutral < 0 ? 0 : lastGear;
        LogMessage("C_Car set-up record: neutral index %d of %d gears taken as %d", neutral, gears, kept);
        neutral = kept;
    }
    box.neutralIndex = neutral;
    for (int g = 0; g < gears; ++g) {
        for (int v = 0; v < kGearValues; ++v)
            box.gears[g][v] = r.gears[g][v];
        // Only negative V4 or V5 values take the record's defaults; a value of 0 is kept.
        if (box.gears[g][3] < 0.0f)
            box.gears[g][3] = r.gearDefaults[0];
        if (box.gears[g][4] < 0.0f)
            box.gears[g][4] = r.gearDefaults[1];
    }
    return box;
}

S_DifferentialSetup MakeDifferential(const S_CarSetupRecord& r, int d)
{
    // d is not range-checked here, so callers pass 0..9.
    const S_CarSetupRecord::Differential& diff = r.differentials[d];
    return S_DifferentialSetup{diff.split, diff.second, diff.lock, diff.third};
}

S_CentreDifferentialSetup MakeCentreDifferential(const S_CarSetupRecord& r)
{
    S_CentreDifferentialSetup centre;
    centre.split = r.centreSplit;
    centre.second = r.centreSecond;
    centre.lock = r.centreLock;
    centre.further[0] = r.centreWords[0];
    centre.further[1] = r.centreWords[1];
    return centre;
}

S_AxleSetup MakeAxleSetup(const S_CarSetupRecord& r, int a)
{
    const S_CarSetupRecord::Axle& axle = r.axles[a];
    S_AxleSetup setup;
    setup.name = axle.name;
    std::memcpy(setup.values, axle.values, sizeof setup.values);
    // values[1] (the record's value 2) below 0.01, including 0 and negatives, becomes 10.
    if (setup.values[1] < 0.01f)
        setup.values[1] = 10.0f;
    setup.values[3] *= 0.01f;   // hundredths
    setup.values[4] *= 0.01f;   // hundredths
    // For example, a stored 2.5 becomes 2500.
    setup.values[8] *= 1000.0f; // stored in thousands
    setup.flags[0] = axle.flags[0];
    setup.flags[1] = axle.flags[1];
    return setup;
}

S_BodySetup MakeBodySetup(const S_CarSetupRecord& r)
{
    S_BodySetup body;
    body.brake = r.brake;
    // The pedal ramps in over the ramp time; a time that is not positive
    // would divide by zero: such a pedal follows within a millisecond.
    body.brakeRampRate = r.brakeRampTime > 0.001f ? 1.0f / r.brakeRampTime : 1000.0f;
    body.brake2 = r.brake2;
    body.handBrakeBounds[0] = r.handBrakeBounds[0];
    body.handBrakeBounds[1] = r.handBrakeBounds[1];
    std::memcpy(body.pairs, r.bodyPairs, sizeof body.pairs);
    // For example, 100 km/h becomes about 27.78 m/s.
    body.group1Speeds[0] = r.group1Speeds[0] * kKmhToMs;
    body.group1Speeds[1] = r.group1Speeds[1] * kKmhToMs;
    body.group1Values[0] = r.group1Values[0];
    body.group1Values[1] = r.group1Values[1];
    body.group1Switch = r.group1Switch != 0;
    body.group2First = r.group2First;
    body.group2Angle = r.group2Angle * kDegreesToRadians;
    body.group2Third = r.group2Third;
    body.group2Switch = r.group2Switch != 0;
    return body;
}

void MakePartDefaults(const S_CarSetupRecord& r, S_PartSettings& defaults)
{
    // w advances on every read, so the words are consumed strictly in order. The static_assert
    // ties the record's 45 words to six sets of seven plus three.
    size_t w = 0;
    auto word = [&r, &w]() { return r.partDefaults[w++]; };
    auto real = [&word]() {
        const float value = BitsToFloat(word());
        // These words were parsed as integers and never checked, so a non-finite value is turned
        // into 0 here instead.
        return std::isfinite(value) ? value : 0.0f;
    };
    for (S_PartAxisSettings& axis : defaults.axes) {
        for (float& f : axis.floats)
            f = real();
        for (int32_t& i : axis.ints)
            i = int32_t(word());
    }
    defaults.angularValue = real();
    defaults.linearValue = real();
    defaults.angularInt = int32_t(word());
    defaults.linearInt = 0;
    static_assert(6 * 7 + 3 == kPartDefaultsWords, "the record's part defaults fill the settings but one");
}

uint32_t MakeVehicleFlags(const S_CarSetupRecord& r, uint32_t flags)
{
    // Each listed bit is explicitly set or cleared from its byte; all other bits of flags pass
    // through unchanged. Bit 0x40 is always set.
    auto set = [&flags](uint32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); };
    set(kVehicleFlag20, r.flag20 != 0);
    set(kVehicleFlag80, r.flag80 != 0);
    set(kVehicleFlag40, true);
    set(kVehicleFlag100000, r.flag100000 != 0);
    set(kVehicleFlag200000, r.flag200000 != 0);
    set(kVehicleFlag1000, r.flag1000 != 0);
    return flags;
}

float FuelConsumptionOf(const S_CarSetupRecord& r)
{
    // A consumption of 0 (including a NaN already read as 0) or a negative one gives 7.0.
    return r.fuelConsumption > 0.0f ? r.fuelConsumption : kDefaultFuelConsumption;
}

float TankCapacityOf(const S_CarSetupRecord& r)
{
    // A capacity that is not positive gives 50.0, in the same way as the consumption.
    return r.tankCapacity > 0.0f ? r.tankCapacity : kDefaultTankCapacity;
}
