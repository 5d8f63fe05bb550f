#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct S_ResourceStream;
namespace Ogre {
class DataStream;
}

// One grip curve of a tyre: an integer and 32 floats. Angles are radians.
struct S_TyreCurve {
    static constexpr int kFloats = 32;

    int32_t code = 0;
    float values[kFloats];

    S_TyreCurve(); // the built-in curve every value of the file may override
};

// One tyre of the tyre list: its name (at most 8 characters) and its curves.
struct S_TyreEntry {
    std::string name;
    std::vector<S_TyreCurve> curves;
};

// Layout of "Tyres.bin" (little-endian): "TR00", u32 tyre count, then per tyre
// an 8-byte zero-padded name, a u32 curve count and that many curve blocks of
// one i32 and 25 f32 (104 bytes).
namespace tyrefile {
constexpr char kMagic[4] = {'T', 'R', '0', '0'};
constexpr size_t kHeaderSize = 8;
constexpr size_t kNameSize = 8;
constexpr size_t kTyreHeaderSize = kNameSize + 4;
constexpr int kCurveFileFloats = 25;
constexpr size_t kCurveBlockSize = 4 + 4 * kCurveFileFloats; // 104
// Which float of S_TyreCurve each of the 25 file floats fills, in file order.
// Floats 2, 3, 14, 15, 16, 20 and 21 are never in the file.
extern const int kCurveFileSlots[kCurveFileFloats];
// A tyre table larger than this is refused unread (the real ones are a few KB).
constexpr size_t kMaxFileSize = 16u << 20;
} // namespace tyrefile

// The global tyre list. Entry 0 is the built-in default tyre (empty name, one
// default curve) that the first car body adds; the file's tyres follow.
extern std::vector<S_TyreEntry> g_TyreList;

// Parses a whole tyre table. The table is taken only when it is sound: the
// magic matches and every count fits the bytes that are there. Otherwise the
// reason is logged, tyres is left untouched and the result is false. A
// non-finite value in a curve keeps that value's default (logged once).
bool ParseTyreTable(const uint8_t* data, size_t size, std::vector<S_TyreEntry>& tyres);

// Reads a tyre table from a stream (what it really holds, whatever size it
// announces, refused beyond tyrefile::kMaxFileSize) and parses it.
bool ReadTyreTable(Ogre::DataStream& stream, std::vector<S_TyreEntry>& tyres);

// Opens "../media/table/Tyres.bin" in the group "table" (the holder is empty
// when the file is missing).
class C_TyreTable {
public:
    static S_ResourceStream* Open();
};
