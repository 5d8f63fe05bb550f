/*
 * Reads the binary tyre table into tyre entries. C_TyreTable::Open opens the resource,
 * ReadTyreTable copies the stream into memory under a size cap, and ParseTyreTable checks every
 * count against the bytes left before it trusts it. Parsing is all or nothing: tyres are built in
 * a local vector and appended only once the whole table has been checked. Each curve starts from
 * the built-in default curve, and the file's 25 floats overwrite the slots that kCurveFileSlots
 * maps them to.
 */
#include "vehicles/Tyres.h"

#include "core/Log.h"
#include "core/Resources.h"

#include <OgreDataStream.h>

#include <cmath>
#include <cstring>
#include <new>

std::vector<S_TyreEntry> g_TyreList;

namespace tyrefile {
// File float k lands in values[kCurveFileSlots[k]]; for example, file float 2 fills slot 4. The
// slots rise in file order, and those never listed keep their defaults.
const int kCurveFileSlots[kCurveFileFloats] = {0,  1,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 17,
                                               18, 19, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
} // namespace tyrefile

namespace {

// Floats 2, 3, 4, 6, 15, 17, 20, 21, 22 and 24 are 15, 4, 10, 3, 30, 5, 18, 6,
// 28 and 1 degrees in radians.
const float kDefaultCurve[S_TyreCurve::kFloats] = {
    1.6f,        1.6f,   0.2617992f,  0.06981312f, 0.17453279f, 0.7f,       0.052359834f, 0.14f,
    0.25f,       0.92f,  0.2f,        0.2f,        0.61f,       0.002f,     0.55f,        0.5235984f,
    0.8f,        0.08726639f, 1.4f,   1.4f,        0.314159f,   0.10471967f, 0.4886918f,  0.9f,
    0.01745328f, 0.18f,  0.4f,        0.5f,        0.3f,        0.3f,       0.75f,        0.006f};

// Builds the value from single bytes, so the result is little-endian on any host and needs no
// alignment.
uint32_t U32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies the bits into the float instead of casting pointers, which keeps the read well defined.
float F32At(const uint8_t* p)
{
    const uint32_t bits = U32At(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

S_TyreCurve::S_TyreCurve()
{
    // Every curve begins as the default, so a curve's values missing from the file, or not finite
    // in it, keep these numbers.
    std::memcpy(values, kDefaultCurve, sizeof values);
}

bool ParseTyreTable(const uint8_t* data, size_t size, std::vector<S_TyreEntry>& tyres)
{
    using namespace tyrefile;
    // The size check comes first so that memcmp never reads past a buffer shorter than the magic.
    if (!data || size < 4 || std::memcmp(data, kMagic, 4) != 0) {
        LogMessage("Tyres.bin: not a tyre table (no \"TR00\" at its start), no tyres read");
        return false;
    }
    if (size < kHeaderSize) {
        LogMessage("Tyres.bin: ends before its tyre count, no tyres read");
        return false;
    }
    const uint32_t count = U32At(data + 4);
    size_t at = kHeaderSize;
    // Every tyre needs at least its name and curve count: a count that cannot
    // fit is refused before anything is reserved for it.
    if (count > (size - at) / kTyreHeaderSize) {
        LogMessage("Tyres.bin: %u tyres announced, %zu bytes hold at most %zu, no tyres read", count, size - at,
                   (size - at) / kTyreHeaderSize);
        return false;
    }
    // Tyres are parsed into this local vector, so every early return leaves the caller's list
    // unchanged.
    std::vector<S_TyreEntry> read(count);
    size_t nonFinite = 0;
    for (uint32_t t = 0; t < count; ++t) {
        // The curve blocks of earlier tyres use up bytes, so each tyre's header is checked again.
        if (size - at < kTyreHeaderSize) {
            LogMessage("Tyres.bin: ends in the header of tyre %u of %u, no tyres read", t, count);
            return false;
        }
        S_TyreEntry& tyre = read[t];
        const char* name = reinterpret_cast<const char*>(data + at);
        // strnlen stops at the first zero or after 8 bytes, so a name filling all 8 bytes needs no
        // terminator.
        tyre.name.assign(name, strnlen(name, kNameSize));
        const uint32_t curves = U32At(data + at + kNameSize);
        at += kTyreHeaderSize;
        // The division form cannot overflow, unlike curves * 104. With 250 bytes left, 250 / 104 =
        // 2 curves are allowed, so a third is refused.
        if (curves > (size - at) / kCurveBlockSize) {
            LogMessage("Tyres.bin: tyre %u of %u announces %u curves, %zu bytes are left, no tyres read", t, count,
                       curves, size - at);
            return false;
        }
        tyre.curves.resize(curves);
        for (S_TyreCurve& curve : tyre.curves) {
            curve.code = int32_t(U32At(data + at));
            for (int k = 0; k < kCurveFileFloats; ++k) {
                // The floats follow the 4-byte code: file float k starts at byte 4 + 4k of the
                // block.
                const float value = F32At(data + at + 4 + 4 * k);
                if (std::isfinite(value))
                    curve.values[kCurveFileSlots[k]] = value;
                else
                    ++nonFinite;
            }
            at += kCurveBlockSize;
        }
    }
    if (nonFinite)
        LogMessage("Tyres.bin: %zu curve values are not numbers, their defaults stand", nonFinite);
    // Trailing bytes do not reject the table; they are only logged.
    if (at != size)
        LogMessage("Tyres.bin: %zu bytes after the last tyre ignored", size - at);
    // Appends after whatever the list already holds, such as the default tyre at entry 0.
    for (S_TyreEntry& tyre : read)
        tyres.push_back(std::move(tyre));
    return true;
}

bool ReadTyreTable(Ogre::DataStream& stream, std::vector<S_TyreEntry>& tyres)
{
    using tyrefile::kMaxFileSize;
    // The announced size is checked first. The loop below then caps what is actually read, since
    // the stream may deliver more or less than it announced.
    if (stream.size() > kMaxFileSize) {
        LogMessage("Tyres.bin: %zu bytes, larger than any tyre table, not read", stream.size());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    // The loop can overshoot the cap by up to one chunk, and the check after it refuses that case.
    while (!stream.eof() && bytes.size() <= kMaxFileSize) {
        const size_t got = stream.read(chunk, sizeof chunk);
        if (got == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (bytes.size() > kMaxFileSize) {
        LogMessage("Tyres.bin: larger than any tyre table, not read");
        return false;
    }
    return ParseTyreTable(bytes.data(), bytes.size(), tyres);
}

S_ResourceStream* C_TyreTable::Open()
{
    // A failed allocation gives null here instead of throwing.
    S_ResourceStream* holder = new (std::nothrow) S_ResourceStream();
    if (!holder)
        return nullptr;
    return OpenResourceStream("../media/table/Tyres.bin", holder, "table");
}
