/*
 * Checks the package layer: how a requested resource name maps to the name stored in a package,
 * the scramble and unscramble pair over a repeating key, and packages mounted in a live headless
 * engine. Each package is built with tooling::BuildPackage, written to a temporary folder and
 * added as a "Krv" archive location. PackageFixture registers that archive type before each test
 * and destroys the engine before unregistering it. Each test adds its packages with AddPackage and
 * initialises the group, then reads through ResourceExistsInGroup, LoadXmlDocument,
 * OpenResourceStream or the engine's own openResource. Damaged, cut, empty or missing entries are
 * expected to give null results, and damage is logged.
 */
#include "core/HashedName.h"
#include "core/Package.h"
#include "core/Resources.h"
#include "support/HeadlessEngine.h"
#include "tools/lib/PackageWriter.h"

#include <Ogre.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace {

// Gives the decimal text of HashName for a name, the form the stored entry names take in the
// expectations below.
std::string Hashed(const char* text)
{
    return std::to_string(HashName(text));
}

} // namespace

// Each row pairs a requested name with its stored form. For the kept extensions material, fontdef,
// compositor and program, the extension is lowercased and the lowercased base name is hashed only
// if it has a non-digit character. Any other name is lowercased and hashed whole, extension
// included. So "Car.Material" becomes hash("car") + ".material", while "Tree.DDS" becomes
// hash("tree.dds").
TEST(MapPackageEntryName, NameTable)
{
    const struct {
        const char* requested;
        std::string expected;
    } cases[] = {
        {"12345.material", "12345.material"},
        {"12a45.material", Hashed("12a45") + ".material"},
        {"Car.Material", Hashed("car") + ".material"},
        {"font.FONTDEF", Hashed("font") + ".fontdef"},
        {"fx.compositor", Hashed("fx") + ".compositor"},
        {".program", ".program"}, // no base name: all of its (no) characters are digits
        {"readme", Hashed("readme")},
        {"grass.xml2", Hashed("grass.xml2")},
        {"Tree.DDS", Hashed("tree.dds")},
        {"b\xE9.xml2", Hashed("b\xE9.xml2")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapPackageEntryName(c.requested), c.expected) << c.requested;
}

TEST(UnscrambleBuffer, KeyWalkedBackwardsOverAndOver)
{
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    UnscrambleBuffer(sizeof data, data, "ab");
    for (int n = 0; n < 10; ++n) {
        // The key is walked from its end and restarts every two bytes, so even positions take 'b'
        // and odd ones 'a'. The expected byte is n + 405 - key, wrapped to 8 bits: for n = 0 that
        // is 0 + 405 - 98 = 307, stored as 51.
        const int key = (n % 2 == 0) ? 'b' : 'a';
        EXPECT_EQ(data[n], static_cast<uint8_t>(n + 405 - key)) << n;
    }
    // Scrambling with the same key must restore the original bytes, so the two calls are inverses
    // over the same length.
    ScrambleBuffer(sizeof data, data, "ab");
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(data[n], n);
    UnscrambleBuffer(0, data, "ab"); // nothing to do
}

class PackageFixture : public ::testing::Test {
protected:
    // The archive type must be registered before AddPackage adds any "Krv" location.
    void SetUp() override { RegisterPackageArchives(); }
    void TearDown() override
    {
        // The engine goes first, while the archive type is still registered, because its resource
        // groups hold the archives opened through it.
        engine.reset();
        UnregisterPackageArchives();
    }

    // Mounts the file as a "Krv" archive in the given group. Scripts in it are only parsed once
    // the test calls initialiseResourceGroup.
    void AddPackage(const std::string& file, const std::string& bytes, const std::string& group)
    {
        tvtest::WriteWholeFile(tmp / file, bytes);
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(tmp / file, "Krv", group);
    }

    tvtest::TempFolder tmp;
    // Held by pointer so TearDown can destroy it before the archive type is unregistered. Its log
    // goes to log.txt in tmp, which tests search for expected messages.
    std::unique_ptr<tvtest::HeadlessEngine> engine = std::make_unique<tvtest::HeadlessEngine>(tmp / "log.txt");
};

TEST_F(PackageFixture, ServesTablesAndScriptsThroughTheEngine)
{
    const char* material = "material Test/Packaged\n{\n technique\n {\n  pass\n  {\n  }\n }\n}\n";
    AddPackage("table.dtf",
               tooling::BuildPackage({{"grass.xml2", "<table><grass id=\"7\"/></table>"},
                                      {"paint.material", material}}),
               "table");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.initialiseResourceGroup("table");

    // The archive lists the stored names only.
    Ogre::StringVectorPtr listed = groups.listResourceNames("table");
    // Two entries in, two names out, with the table entry present only under its hashed stored
    // name.
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_NE(std::find(listed->begin(), listed->end(), Hashed("grass.xml2")), listed->end());

    // Lookups map the requested name first, so letter case does not matter, while another
    // extension or an unknown group finds nothing.
    EXPECT_TRUE(ResourceExistsInGroup("table", "grass.xml2"));
    EXPECT_TRUE(ResourceExistsInGroup("table", "GRASS.XML2"));
    EXPECT_FALSE(ResourceExistsInGroup("table", "grass.xml"));
    EXPECT_FALSE(ResourceExistsInGroup("nogroup", "grass.xml2"));

    // The table is requested without its trailing "2" and is still found as grass.xml2.
    std::unique_ptr<TiXmlDocument> doc(LoadXmlDocument("table", "grass.xml", false));
    ASSERT_TRUE(doc);
    TiXmlElement* grass = doc->RootElement()->FirstChildElement("grass");
    ASSERT_TRUE(grass);
    EXPECT_STREQ(grass->Attribute("id"), "7");

    // The material script was found by pattern under its mapped name and parsed.
    EXPECT_TRUE(Ogre::MaterialManager::getSingleton().getByName("Test/Packaged", "table"));

    // The engine itself finds packaged resources through the loading listener.
    Ogre::DataStreamPtr stream = groups.openResource("grass.xml2", "table", nullptr, false);
    ASSERT_TRUE(stream);
    // The stream yields the entry's bytes exactly as packed.
    EXPECT_EQ(stream->getAsString(), "<table><grass id=\"7\"/></table>");
}

TEST_F(PackageFixture, ResourceStreamsAndLengthPrefixes)
{
    // Builds three records, each a 4-byte little-endian length followed by that many 'x' bytes;
    // 5000 is 0x1388 and is written as bytes 0x88, 0x13, 0, 0.
    std::string record;
    const uint32_t lengths[] = {5000, 0, 3};
    for (uint32_t length : lengths) {
        for (int i = 0; i < 4; ++i)
            record.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
        record += std::string(length, 'x');
    }
    AddPackage("records.dtf", tooling::BuildPackage({{"names.bin", record}}), "table");
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("table");

    // A name with a folder part, written with either slash, still reaches names.bin.
    S_ResourceStream* holder = OpenResourceStream("some\\folder/names.bin", nullptr, "table");
    ASSERT_TRUE(holder->stream);
    std::string text;
    // Only the first record is read: its prefix says 5000, but the string comes back 1023
    // characters long, so the reader caps what it keeps.
    EXPECT_EQ(ReadLengthPrefixedString(holder, text).size(), 1023u);
    CloseResourceStream(holder);

    holder = OpenResourceStream("missing.bin", nullptr, "table");
    // A missing entry still gives a holder, only with a null stream, and that holder is closed
    // like any other.
    EXPECT_FALSE(holder->stream);
    std::string untouched = "keep";
    // With no stream, the reader leaves the target string as it was and returns it.
    EXPECT_EQ(ReadLengthPrefixedString(holder, untouched), "keep");
    CloseResourceStream(holder);
}

TEST_F(PackageFixture, DamagedEntriesAndTablesGiveNothing)
{
    // An entry that claims far more bytes than the package holds.
    std::string zip = tooling::BuildZip({{MapPackageEntryName("broken.xml2"), "<table/>"}});
    const size_t sizeField = 18; // compressed and uncompressed sizes of the local header
    // BuildZip takes stored names, so the entry name was mapped by hand. Setting the third byte of
    // each little-endian 32-bit size to 0x10 raises it to at least 0x100000 (1,048,576) bytes, far
    // past the few bytes stored.
    for (size_t at : {sizeField, sizeField + 4})
        zip[at + 2] = 0x10;
    // The central directory repeats both sizes at offsets 20 and 24 of its header, so they are
    // raised the same way and both headers agree.
    const size_t directory = zip.find("PK\x01\x02");
    for (size_t at : {directory + 20, directory + 24})
        zip[at + 2] = 0x10;
    AddPackage("broken.dtf", zip, "table");
    // The second package holds a table that does not parse and an empty one.
    AddPackage("tables.dtf", tooling::BuildPackage({{"bad.xml2", "<table><row></table>"}, {"empty.xml2", ""}}),
               "table");
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("table");

    // Each failure is expected to give null: an oversized entry, unparsable XML, an empty entry
    // and a name found in no package.
    EXPECT_EQ(LoadXmlDocument("table", "broken.xml", false), nullptr);
    EXPECT_EQ(LoadXmlDocument("table", "bad.xml", false), nullptr);
    EXPECT_EQ(LoadXmlDocument("table", "empty.xml", false), nullptr);
    EXPECT_EQ(LoadXmlDocument("table", "nothing.xml", false), nullptr);
    const std::string log = engine->LogText();
    // Both the package error and a LoadXmlDocument error naming bad.xml2 must reach the log.
    EXPECT_NE(log.find("### KORVANE : package"), std::string::npos) << log;
    EXPECT_NE(log.find("### KORVANE : LoadXmlDocument: bad.xml2"), std::string::npos) << log;
}

TEST_F(PackageFixture, DiskFallbackTakesPlainNamesOnly)
{
    // The file really exists, so the refusals below come from the name check and not from a
    // missing file.
    tvtest::WriteWholeFile(tmp / "plain.xml", "<table/>");
    // Names from data never become paths outside the working folder.
    EXPECT_EQ(LoadXmlDocument(nullptr, (tmp / "plain.xml").c_str(), true), nullptr);
    EXPECT_EQ(LoadXmlDocument(nullptr, "../plain.xml", true), nullptr);
    // Any slash or backslash, the name ".." and the empty name are refused; a bare file name
    // passes.
    EXPECT_FALSE(IsPlainFileName("a/b"));
    EXPECT_FALSE(IsPlainFileName("a\\b"));
    EXPECT_FALSE(IsPlainFileName(".."));
    EXPECT_FALSE(IsPlainFileName(""));
    EXPECT_TRUE(IsPlainFileName("texts_menu.xml"));
}

TEST_F(PackageFixture, CutPackageServesNothing)
{
    std::string package = tooling::BuildPackage({{"grass.xml2", "<table/>"}});
    // Only the first half of the package bytes are mounted, so its stored data ends midway.
    AddPackage("cut.dtf", package.substr(0, package.size() / 2), "table");
    AddPackage("good.dtf", tooling::BuildPackage({{"atlas.xml2", "<table/>"}}), "table");
    // The damaged package is expected to be set aside with a log line naming it, without stopping
    // the rest of the group from loading.
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("table");
    EXPECT_FALSE(ResourceExistsInGroup("table", "grass.xml2"));
    std::unique_ptr<TiXmlDocument> atlas(LoadXmlDocument("table", "atlas.xml", false));
    EXPECT_TRUE(atlas); // the good package beside it still serves
    EXPECT_NE(engine->LogText().find("cut.dtf is damaged"), std::string::npos);
}
