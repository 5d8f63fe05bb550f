/*
 * Tests the tyre table: the default S_TyreCurve values, ParseTyreTable on written and hand-built
 * bytes together with the lines it logs, and the global g_TyreList that C_Car fills. The first car
 * adds an unnamed default tyre, and C_Car::LoadTyreTable appends the tyres from Tyres.bin in the
 * "table" resource group. Bytes and U32 build the raw input, and the fixture empties g_TyreList
 * before and after each test.
 */
#include "core/Package.h"
#include "support/HeadlessEngine.h"
#include "tools/lib/CarSetupMedia.h"
#include "tools/lib/StartupMedia.h"
#include "vehicles/Car.h"
#include "vehicles/Tyres.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Little-endian encoding, low byte first, so 1 gives the bytes 01 00 00 00.
std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint8_t(v >> (8 * i)));
    return s;
}

class TyreTable : public ::testing::Test {
protected:
    void SetUp() override { g_TyreList.clear(); }
    void TearDown() override
    {
        engine.reset();
        // Only tests that set packages registered the archives.
        if (packages)
            UnregisterPackageArchives();
        g_TyreList.clear();
    }
    std::string Log() const { return engine->LogText(); }

    bool packages = false;
    tvtest::TempFolder tmp;
    std::unique_ptr<tvtest::HeadlessEngine> engine = std::make_unique<tvtest::HeadlessEngine>(tmp / "log.txt");
};

TEST_F(TyreTable, CurveDefaults)
{
    const S_TyreCurve curve;
    EXPECT_EQ(curve.code, 0);
    EXPECT_FLOAT_EQ(curve.values[0], 1.6f);
    EXPECT_FLOAT_EQ(curve.values[13], 0.002f);
    EXPECT_FLOAT_EQ(curve.values[31], 0.006f);
    // The angles among the defaults, in degrees.
    const int angleSlots[] = {2, 3, 4, 6, 15, 17, 20, 21, 22, 24};
    const float degrees[] = {15, 4, 10, 3, 30, 5, 18, 6, 28, 1};
    for (size_t i = 0; i < std::size(angleSlots); ++i)
        EXPECT_NEAR(curve.values[angleSlots[i]], degrees[i] * 0.01745328f, 1e-5f) << angleSlots[i];
}

TEST_F(TyreTable, WrittenTableReadsBack)
{
    const std::vector<S_TyreEntry> written = tooling::SampleTyres();
    const std::string file = tooling::WriteTyreTable(written);
    std::vector<S_TyreEntry> read;
    ASSERT_TRUE(ParseTyreTable(Bytes(file), file.size(), read));
    ASSERT_EQ(read.size(), written.size());
    for (size_t t = 0; t < read.size(); ++t) {
        EXPECT_EQ(read[t].name, written[t].name);
        ASSERT_EQ(read[t].curves.size(), written[t].curves.size());
        for (size_t c = 0; c < read[t].curves.size(); ++c) {
            EXPECT_EQ(read[t].curves[c].code, written[t].curves[c].code);
            EXPECT_EQ(0, std::memcmp(read[t].curves[c].values, written[t].curves[c].values, sizeof(float) * 32));
        }
    }
}

TEST_F(TyreTable, FloatsOutsideTheFileKeepTheirDefaults)
{
    S_TyreEntry tyre{"x", {S_TyreCurve()}};
    tyre.curves[0].code = 7;
    for (float& v : tyre.curves[0].values)
        v = 99.0f;
    const std::string file = tooling::WriteTyreTable({tyre});
    // 8 header bytes (magic and tyre count), then 12 per tyre (an 8-byte name and a curve count),
    // then 104 per curve (a 4-byte code and 25 floats).
    ASSERT_EQ(file.size(), 8u + 12u + 104u);
    std::vector<S_TyreEntry> read;
    ASSERT_TRUE(ParseTyreTable(Bytes(file), file.size(), read));
    const S_TyreCurve defaults;
    const S_TyreCurve& curve = read.at(0).curves.at(0);
    EXPECT_EQ(curve.code, 7);
    for (int k = 0; k < 32; ++k) {
        // The file carries only 25 of the 32 floats, so these seven slots keep their defaults.
        const bool unread = k == 2 || k == 3 || k == 14 || k == 15 || k == 16 || k == 20 || k == 21;
        EXPECT_EQ(curve.values[k], unread ? defaults.values[k] : 99.0f) << "float " << k;
    }
}

TEST_F(TyreTable, FileValuesFillTheirSlotsInOrder)
{
    // The i-th float of the block holds i + 1: the curve shows where each went.
    std::string file = "TR00" + U32(1) + std::string("abc\0\0\0\0\0", 8) + U32(1) + U32(uint32_t(-5));
    for (int i = 0; i < 25; ++i) {
        float v = float(i + 1);
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        file += U32(bits);
    }
    std::vector<S_TyreEntry> read;
    ASSERT_TRUE(ParseTyreTable(Bytes(file), file.size(), read));
    const S_TyreCurve& curve = read.at(0).curves.at(0);
    EXPECT_EQ(read[0].name, "abc");
    EXPECT_EQ(curve.code, -5);
    // Where each file float lands. File float 2, holding 3, goes to slot 4, and the seven slots
    // left out keep their defaults.
    const int slots[25] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18, 19, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(curve.values[slots[i]], float(i + 1)) << "file float " << i;
}

TEST_F(TyreTable, SoundOrDamagedTables)
{
    const std::string curve(104, '\0');
    const std::string name8("longname", 8);
    struct Case {
        const char* what;
        std::string bytes;
        bool taken;
        size_t tyres;
        const char* log; // part of the expected log line, or null
    };
    // A rejected table adds no tyres. "trailing bytes" is accepted but logged, and "no tyres" is
    // accepted silently.
    const Case cases[] = {
        {"empty", "", false, 0, "not a tyre table"},
        {"short magic", "TR0", false, 0, "not a tyre table"},
        {"wrong magic", "TR01" + U32(0), false, 0, "not a tyre table"},
        {"no count", "TR00", false, 0, "ends before its tyre count"},
        {"no tyres", "TR00" + U32(0), true, 0, nullptr},
        {"count without tyres", "TR00" + U32(1), false, 0, "1 tyres announced"},
        {"huge count", "TR00" + U32(0xFFFFFFFFu) + name8 + U32(0), false, 0, "4294967295 tyres announced"},
        {"curves missing", "TR00" + U32(1) + name8 + U32(2) + curve, false, 0, "announces 2 curves"},
        {"huge curve count", "TR00" + U32(1) + name8 + U32(0x7FFFFFFFu), false, 0, "announces 2147483647 curves"},
        {"second tyre cut", "TR00" + U32(2) + name8 + U32(1) + curve + name8, false, 0, "ends in the header of tyre 1"},
        {"cut in a curve", "TR00" + U32(1) + name8 + U32(1) + curve.substr(0, 100), false, 0, "announces 1 curves"},
        {"two tyres", "TR00" + U32(2) + name8 + U32(1) + curve + name8 + U32(0), true, 2, nullptr},
        {"trailing bytes", "TR00" + U32(1) + name8 + U32(0) + "xyz", true, 1, "3 bytes after the last tyre"},
    };
    for (const Case& c : cases) {
        std::vector<S_TyreEntry> tyres(1); // what was there before stays
        EXPECT_EQ(ParseTyreTable(Bytes(c.bytes), c.bytes.size(), tyres), c.taken) << c.what;
        EXPECT_EQ(tyres.size(), 1 + c.tyres) << c.what;
        if (c.log) {
            EXPECT_NE(Log().find(c.log), std::string::npos) << c.what << "\n" << Log();
        }
    }
}

TEST_F(TyreTable, FullLengthNameAndNonFiniteValues)
{
    S_TyreEntry tyre{"eightchr", {S_TyreCurve()}};
    tyre.curves[0].values[0] = std::numeric_limits<float>::quiet_NaN();
    tyre.curves[0].values[31] = std::numeric_limits<float>::infinity();
    tyre.curves[0].values[1] = 2.5f;
    const std::string file = tooling::WriteTyreTable({tyre});
    std::vector<S_TyreEntry> read;
    ASSERT_TRUE(ParseTyreTable(Bytes(file), file.size(), read));
    EXPECT_EQ(read[0].name, "eightchr");
    // The NaN in slot 0 and the infinity in slot 31 revert to their defaults, and the log counts
    // both. The 8-character name fills its field with no terminator.
    EXPECT_FLOAT_EQ(read[0].curves[0].values[0], 1.6f);
    EXPECT_FLOAT_EQ(read[0].curves[0].values[31], 0.006f);
    EXPECT_FLOAT_EQ(read[0].curves[0].values[1], 2.5f);
    EXPECT_NE(Log().find("2 curve values are not numbers"), std::string::npos);
}

TEST_F(TyreTable, FirstBodyAddsTheDefaultTyre)
{
    {
        C_Car first;
        EXPECT_EQ(C_Car::GetTyreCount(), 1u);
        EXPECT_EQ(g_TyreList[0].name, "");
        ASSERT_EQ(g_TyreList[0].curves.size(), 1u);
        EXPECT_FLOAT_EQ(g_TyreList[0].curves[0].values[0], 1.6f);
        // Only the first body adds the default tyre; the second finds the list already filled.
        C_Car second;
        EXPECT_EQ(C_Car::GetTyreCount(), 1u);
    }
    EXPECT_EQ(C_Car::GetTyreCount(), 1u); // the list outlives the cars
}

class TyreTableFile : public TyreTable {
protected:
    // Writes the bytes as Tyres.bin and adds their folder to the "table" group, where
    // LoadTyreTable looks.
    void Serve(const std::string& bytes)
    {
        std::filesystem::create_directories(tmp / "tables");
        tvtest::WriteWholeFile(tmp / "tables/Tyres.bin", bytes);
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "tables", "FileSystem", "table");
    }
};

TEST_F(TyreTableFile, LoadAppendsAfterTheDefault)
{
    C_Car car;
    Serve(tooling::WriteTyreTable(tooling::SampleTyres()));
    C_Car::LoadTyreTable();
    // One default tyre plus four sample tyres gives five, and the sample tyre at index 2 carries
    // two curves.
    ASSERT_EQ(C_Car::GetTyreCount(), 5u);
    EXPECT_EQ(g_TyreList[0].name, "");
    EXPECT_EQ(g_TyreList[1].name, "road");
    EXPECT_EQ(g_TyreList[4].name, "snow");
    EXPECT_EQ(g_TyreList[2].curves.size(), 2u);
}

TEST_F(TyreTableFile, ForeignOrMissingTableAddsNothing)
{
    C_Car car;
    Ogre::ResourceGroupManager::getSingleton().createResourceGroup("table");
    // With the group present but no file, nothing is added and nothing is logged.
    C_Car::LoadTyreTable(); // missing: silent
    EXPECT_EQ(C_Car::GetTyreCount(), 1u);
    EXPECT_EQ(Log().find("Tyres.bin"), std::string::npos);
    // "RT00" fails the magic check, so the table is refused and logged.
    Serve("RT00" + U32(0));
    C_Car::LoadTyreTable();
    C_Car::LoadTyreTable(); // a later activation tries again
    EXPECT_EQ(C_Car::GetTyreCount(), 1u);
    EXPECT_NE(Log().find("Tyres.bin: not a tyre table"), std::string::npos);
}

TEST_F(TyreTableFile, SampleMediaHoldsOneTyrePerTyreName)
{
    C_Car car;
    std::vector<std::string> errors;
    ASSERT_TRUE(tooling::GenerateSampleMedia(tmp / "media", &errors));
    RegisterPackageArchives();
    packages = true;
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / "media/table.dtf", "Krv", "table");
    C_Car::LoadTyreTable();
    std::vector<std::string> names;
    // Starts at 1 to skip the default tyre the car added.
    for (size_t i = 1; i < g_TyreList.size(); ++i)
        names.push_back(g_TyreList[i].name);
    std::vector<std::string> expected;
    for (const char* const* name = tooling::kSampleTyreNames; *name; ++name)
        expected.push_back(*name);
    EXPECT_EQ(names, expected);
}

} // namespace
