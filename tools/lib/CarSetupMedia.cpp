/*
 * Serialises tyre tables and car set-up records into little-endian byte strings, and builds sample
 * data for both. A private byte buffer writes fixed-width values at absolute offsets, growing and
 * zero-filling as needed, so fields can be placed in any order and untouched gaps read as zero.
 * WriteTyreTable walks its entries one after another from the end of the header.
 * WriteCarSetupRecord pre-sizes a whole record and drops each field at its named offset.
 * AddCarSetupMedia runs the sample tyres through the tyre writer into the table package, next to a
 * fixed particle table.
 */
#include "tools/lib/CarSetupMedia.h"

#include "tools/lib/StartupMedia.h"

#include <algorithm>
#include <cstring>

using namespace carsetup;

namespace tooling {

namespace {

// Byte buffer addressed by absolute offset. Each write first extends the buffer with zeros up to
// the write's end, so skipped bytes stay zero and earlier bytes may be overwritten.
class C_Bytes {
public:
    // WriteCarSetupRecord passes the full record size here, so its result is at least that long
    // even when the last field ends short of it.
    explicit C_Bytes(size_t size = 0) : m_bytes(size, '\0') {}

    // Stores the least significant byte first on any host: 0x11223344 at offset 8 puts 0x44 at 8
    // and 0x11 at 11.
    void U32(size_t at, uint32_t v)
    {
        Grow(at + 4);
        for (int i = 0; i < 4; ++i)
            m_bytes[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
    }
    // The unsigned conversion keeps the two's-complement bits, so -1 is stored as FF FF FF FF.
    void I32(size_t at, int32_t v) { U32(at, uint32_t(v)); }
    // Copies the float's bit pattern instead of converting its value, so 1.0f is stored as its
    // IEEE-754 bits, not as the integer 1.
    void F32(size_t at, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(at, bits);
    }
    // Writes count floats at consecutive 4-byte slots starting at at. v must hold at least count
    // values.
    void F32s(size_t at, const float* v, int count)
    {
        for (int i = 0; i < count; ++i)
            F32(at + 4 * size_t(i), v[i]);
    }
    void U8(size_t at, uint8_t v)
    {
        Grow(at + 1);
        m_bytes[at] = char(v);
    }
    // Reserves the whole field even for shorter text, and the remainder stays zero. Text of
    // fieldSize or more is cut with no terminator; "front" in an 8-byte field leaves three zero
    // bytes after it.
    void Text(size_t at, const std::string& text, size_t fieldSize)
    {
        Grow(at + fieldSize);
        std::memcpy(&m_bytes[at], text.data(), std::min(text.size(), fieldSize));
    }
    // Copies size bytes verbatim, so the caller must supply at least that many readable bytes.
    void Raw(size_t at, const void* data, size_t size)
    {
        Grow(at + size);
        std::memcpy(&m_bytes[at], data, size);
    }
    size_t size() const { return m_bytes.size(); }
    // Moves the bytes out and leaves this buffer's contents unspecified, so it is called once, as
    // the last step.
    std::string take() { return std::move(m_bytes); }

private:
    // Never shrinks. resize pads the new bytes with '\0', and that padding is why gaps no field
    // covers read as zero.
    void Grow(size_t end)
    {
        if (m_bytes.size() < end)
            m_bytes.resize(end, '\0');
    }
    std::string m_bytes;
};

} // namespace

// The header holds the magic and the entry count. Each tyre follows as a fixed-size header (name,
// then curve count) and one fixed-size block per curve, so the offset simply accumulates. A tyre
// with two curves moves the next tyre's start by kTyreHeaderSize + 2 * kCurveBlockSize.
std::string WriteTyreTable(const std::vector<S_TyreEntry>& tyres)
{
    C_Bytes out;
    out.Raw(0, tyrefile::kMagic, 4);
    out.U32(4, uint32_t(tyres.size()));
    // Any bytes between the count and kHeaderSize are never written and stay zero.
    size_t at = tyrefile::kHeaderSize;
    for (const S_TyreEntry& tyre : tyres) {
        out.Text(at, tyre.name, tyrefile::kNameSize);
        out.U32(at + tyrefile::kNameSize, uint32_t(tyre.curves.size()));
        at += tyrefile::kTyreHeaderSize;
        for (const S_TyreCurve& curve : tyre.curves) {
            out.I32(at, curve.code);
            // Only kCurveFileFloats of the curve's values are stored, after the 4-byte code.
            // kCurveFileSlots picks which in-memory slot fills each file position.
            for (int k = 0; k < tyrefile::kCurveFileFloats; ++k)
                out.F32(at + 4 + 4 * size_t(k), curve.values[tyrefile::kCurveFileSlots[k]]);
            at += tyrefile::kCurveBlockSize;
        }
    }
    return out.take();
}

std::string WriteCarSetupRecord(const S_CarSetupRecord& r)
{
    // Pre-sized to kRecordSize, so every byte that no call below writes stays zero.
    C_Bytes out(kRecordSize);
    out.F32(kMass, r.mass);
    out.F32s(kCentre, r.centre, 3);
    out.F32(kInertiaFactor, r.inertiaFactor);
    out.F32s(kInertia, r.inertia, 3);
    out.I32(kMaterialId, r.materialId);
    out.F32s(kMaterialCoefficients, r.materialCoefficients, 2);
    out.F32s(kMotor, r.motor, kMotorValues);
    out.I32(kMotorInteger, r.motorInteger);
    out.F32(kFuelConsumption, r.fuelConsumption);
    out.F32(kTankCapacity, r.tankCapacity);
    out.I32(kFinalRatioCount, r.finalRatioCount);
    out.F32s(kFinalRatios, r.finalRatios, 2);
    out.I32(kGearCount, r.gearCount);
    out.I32(kNeutralIndex, r.neutralIndex);
    // Gear data is stored column-wise: each of the kGearValues quantities has its own array with
    // one 4-byte slot per gear. Gear g's value v therefore lands at kGearValueArrays[v] + 4*g.
    for (int g = 0; g < kGears; ++g)
        for (int v = 0; v < kGearValues; ++v)
            out.F32(kGearValueArrays[v] + 4 * size_t(g), r.gears[g][v]);
    out.F32s(kGearDefaults, r.gearDefaults, 2);
    out.F32s(kAnglesAt, r.angles, kAngles);
    out.I32(kDriveTrainSelector, r.driveTrainSelector);
    // Each differential property sits in its own array indexed by differential. The lock array
    // holds bytes, so its stride is 1, not 4.
    for (int d = 0; d < kDifferentials; ++d) {
        out.F32(kDiffSplit + 4 * size_t(d), r.differentials[d].split);
        out.F32(kDiffSecond + 4 * size_t(d), r.differentials[d].second);
        out.U8(kDiffLock + size_t(d), r.differentials[d].lock);
        out.F32(kDiffThird + 4 * size_t(d), r.differentials[d].third);
    }
    out.F32(kCentreSplit, r.centreSplit);
    out.F32(kCentreSecond, r.centreSecond);
    out.U8(kCentreLock, r.centreLock);
    out.U32(kCentreWords, r.centreWords[0]);
    out.U32(kCentreWords + 4, r.centreWords[1]);
    // Axle fields use the same per-property arrays indexed by axle. Wheel model and name are
    // fixed-width text fields that are cut when too long.
    for (int a = 0; a < kAxles; ++a) {
        const S_CarSetupRecord::Axle& axle = r.axles[a];
        out.Text(kWheelModels + kWheelModelSize * size_t(a), axle.wheelModel, kWheelModelSize);
        out.Text(kAxleNames + kAxleNameSize * size_t(a), axle.name, kAxleNameSize);
        out.F32(kWheelScales + 4 * size_t(a), axle.wheelScale);
        for (int v = 0; v < kAxleValues; ++v)
            out.F32(kAxleValueArrays[v] + 4 * size_t(a), axle.values[v]);
        out.U8(kAxleFlags[0] + size_t(a), axle.flags[0]);
        out.U8(kAxleFlags[1] + size_t(a), axle.flags[1]);
    }
    out.F32(kBrake, r.brake);
    out.F32(kBrakeRampTime, r.brakeRampTime);
    out.F32(kBrake2, r.brake2);
    out.F32s(kHandBrakeBounds, r.handBrakeBounds, 2);
    out.F32s(kBodyPairs, r.bodyPairs, 6);
    out.U8(kFlag20, r.flag20);
    out.U8(kFlag80, r.flag80);
    out.U8(kFlag100000, r.flag100000);
    out.F32s(kGroup1Speeds, r.group1Speeds, 2);
    out.F32s(kGroup1Values, r.group1Values, 2);
    out.U8(kGroup1Switch, r.group1Switch);
    out.U8(kFlag200000, r.flag200000);
    out.F32(kGroup2First, r.group2First);
    out.F32(kGroup2Angle, r.group2Angle);
    out.F32(kGroup2Third, r.group2Third);
    out.U8(kGroup2Switch, r.group2Switch);
    out.U8(kFlag1000, r.flag1000);
    for (int w = 0; w < kEffectsWords; ++w)
        out.U32(kEffects + 4 * size_t(w), r.effects[w]);
    // The sound block is copied as kSoundBlockSize raw bytes, with no per-field conversion.
    out.Raw(kSoundBlock, r.sounds, kSoundBlockSize);
    out.F32s(kCurveX, r.curveX, kCurvePoints);
    out.F32s(kCurveY, r.curveY, kCurvePoints);
    for (int w = 0; w < kPartDefaultsWords; ++w)
        out.U32(kPartDefaults + 4 * size_t(w), r.partDefaults[w]);
    return out.take();
}

// Walks the null-terminated name table and lowers the peak grip by 0.3 for each name: 1.8, 1.5,
// 1.2 and so on. Each tyre gets a dry curve and a wet curve.
std::vector<S_TyreEntry> SampleTyres()
{
    std::vector<S_TyreEntry> tyres;
    float grip = 1.8f; // peak friction of the first tyre; each next one grips less
    for (const char* const* name = kSampleTyreNames; *name; ++name, grip -= 0.3f) {
        S_TyreEntry tyre;
        tyre.name = *name;
        // A dry curve and a wet one (code 1) with a fifth less grip.
        for (int wet = 0; wet < 2; ++wet) {
            S_TyreCurve curve;
            curve.code = wet;
            const float scale = wet ? 0.8f : 1.0f;
            curve.values[0] = grip * scale;
            curve.values[1] = grip * scale;
            // Slots 18 and 19 get seven-eighths of the peak. For the first tyre's wet curve: 1.8 *
            // 0.8 = 1.44 in slots 0 and 1, and 1.26 in slots 18 and 19.
            curve.values[18] = grip * scale * 0.875f;
            curve.values[19] = grip * scale * 0.875f;
            tyre.curves.push_back(curve);
        }
        tyres.push_back(tyre);
    }
    return tyres;
}

// Fields not assigned here keep whatever S_CarSetupRecord initialises them to.
S_CarSetupRecord SampleCarSetupRecord()
{
    S_CarSetupRecord r;
    r.mass = 1200.0f;
    r.centre[2] = -0.2f;
    r.inertiaFactor = 1.0f;
    r.inertia[0] = 120000.0f; // hundredths
    r.inertia[1] = 60000.0f;
    r.inertia[2] = 140000.0f;
    r.materialCoefficients[0] = 0.9f;
    r.materialCoefficients[1] = 0.85f;
    const float motor[kMotorValues] = {800.0f, 6500.0f, 7000.0f, 180.0f, 0.2f, 0.1f, 1.0f, 0.5f, 0.3f, 0.0f, 0.0f};
    // Copies sizeof r.motor bytes, so the local array must be at least that large.
    std::memcpy(r.motor, motor, sizeof r.motor);
    r.fuelConsumption = 9.0f;
    r.tankCapacity = 60.0f;
    r.finalRatioCount = 1;
    r.finalRatios[0] = 3.9f;
    r.gearCount = 7; // reverse, neutral, five forward
    r.neutralIndex = 1;
    // Index 0 is reverse (a negative ratio) and index 1 is neutral (zero ratio), which agrees with
    // neutralIndex = 1.
    const float ratios[kGears] = {-3.5f, 0.0f, 3.6f, 2.1f, 1.4f, 1.0f, 0.8f};
    for (int g = 0; g < kGears; ++g) {
        r.gears[g][0] = ratios[g];
        r.gears[g][1] = 1.0f;
        r.gears[g][3] = -1.0f; // the defaults below
        r.gears[g][4] = -1.0f;
    }
    r.gearDefaults[0] = 0.25f;
    r.gearDefaults[1] = 0.5f;
    const float angles[kAngles] = {35.0f, 35.0f, 5.0f, 3.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(r.angles, angles, sizeof r.angles);
    r.driveTrainSelector = 1;
    for (auto& d : r.differentials)
        d.split = 0.5f;
    r.centreSplit = 0.5f;
    // Only the first two axles are filled in.
    for (int a = 0; a < 2; ++a) {
        S_CarSetupRecord::Axle& axle = r.axles[a];
        axle.wheelModel = "wheel";
        axle.name = a == 0 ? "front" : "rear";
        axle.wheelScale = 100.0f;
        // values[0] has opposite signs on the front and rear axles.
        axle.values[0] = a == 0 ? 1.3f : -1.2f;
        axle.values[1] = 25.0f;
        axle.values[3] = 30.0f;
        axle.values[4] = 20.0f;
        axle.values[8] = 0.05f;
        axle.flags[0] = a == 0; // front axle steers
        axle.flags[1] = a == 1; // rear axle drives
    }
    r.brake = 3000.0f;
    r.brakeRampTime = 0.3f;
    r.brake2 = 1.0f;
    r.handBrakeBounds[1] = 1.0f;
    r.flag80 = 1;
    r.group1Speeds[0] = 30.0f;
    r.group1Speeds[1] = 90.0f;
    return r;
}

// Tyres.bin is generated from SampleTyres on each call. The particle table is fixed text.
void AddCarSetupMedia(MediaBuilder& media)
{
    media.AddToPackage("table", "Tyres.bin", WriteTyreTable(SampleTyres()));
    // The wheels' particles per surface, read by the first car that activates.
    media.AddToPackage("table", "wheel_particles.xml2",
                       "<table>\n"
                       "  <surface name=\"road\"/>\n"
                       "  <surface name=\"gravel\"/>\n"
                       "  <surface name=\"mud\"/>\n"
                       "  <surface name=\"snow\"/>\n"
                       "</table>\n");
}

} // namespace tooling
