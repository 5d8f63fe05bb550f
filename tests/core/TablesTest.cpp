/*
 * Tests the table loaders: text strings from plain XML files in a "texts" folder, atlases from the
 * "atlas.xml2" package entry, per-model frame property tables with their cache, and the semicolon
 * token helpers. Each fixture test builds a package with the tools' writer. Publish registers that
 * package and the texts folder under the resource group "table", and then the test drives a
 * manager against them. The model property cache and its flag g_ModelPropsStarted are
 * process-wide, so TearDown clears them before the engine goes away.
 */
#include "core/Application.h"
#include "core/AtlasManager.h"
#include "core/HashedName.h"
#include "core/ModelProps.h"
#include "core/Package.h"
#include "core/TextManager.h"

#include "support/HeadlessEngine.h"
#include "tools/lib/PackageWriter.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// A group "table" made of a package (atlas, property tables) and a plain
// folder "texts" (the text files), as the start-up registers them.
class TablesFixture : public ::testing::Test {
protected:
    // Publish adds a location of archive type "Krv", which relies on the package archives being
    // registered here first.
    void SetUp() override { RegisterPackageArchives(); }
    void TearDown() override
    {
        // Without this, a table cached by one test would still be found by the next, and
        // g_ModelPropsStarted would stay set.
        ModelProps::Clear();
        engine.reset();
        UnregisterPackageArchives();
    }

    // Each call adds one file. Where two files share a tag, the test expects the file written
    // later (texts_menu.xml) to win.
    void AddTexts(const std::string& file, const std::string& xml)
    {
        std::filesystem::create_directories(tmp / "texts");
        tvtest::WriteWholeFile(tmp / ("texts/" + file), xml);
    }

    // The list is taken by value so the filler entry can be appended. The texts folder is created
    // even when AddTexts was never called, so the "FileSystem" location always exists.
    void Publish(std::vector<tooling::PackageFile> packaged)
    {
        // The engine's zip reader refuses an archive without entries.
        packaged.push_back({"filler.bin", "-"});
        tvtest::WriteWholeFile(tmp / "table.dtf", tooling::BuildPackage(packaged));
        std::filesystem::create_directories(tmp / "texts");
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(tmp / "table.dtf", "Krv", "table");
        groups.addResourceLocation(tmp / "texts", "FileSystem", "table");
    }

    tvtest::TempFolder tmp;
    std::unique_ptr<tvtest::HeadlessEngine> engine = std::make_unique<tvtest::HeadlessEngine>(tmp / "log.txt");
};

// Tags are matched without regard to case, so "CAR_NAME" replaces "car_name". Elements other than
// "a" are skipped, a row without value gives "", and a row without tag is stored under hash 0.
TEST_F(TablesFixture, LaterTextFileWinsAndUnknownIdsGetEmptyEntries)
{
    AddTexts("texts_cars.xml", R"(<table><a tag="car_name" value="Truck"/><a tag="Only_Cars" value="c"/>
                                   <b tag="not_a_row" value="x"/><a tag="no_value"/><a value="no tag"/></table>)");
    AddTexts("texts_menu.xml", R"(<table><a tag="CAR_NAME" value="Lorry"/></table>)");
    Publish({});

    TextManager texts;
    texts.Load();
    EXPECT_STREQ(texts.GetText("car_name"), "Lorry");
    EXPECT_STREQ(texts.GetText("only_cars"), "c");
    EXPECT_STREQ(texts.GetTextByName(S_HashedName("no_value")), "");
    EXPECT_STREQ(texts.Find(0).c_str(), "no tag") << "a row without tag sets id hash 0";
    // Four entries: car_name (once, despite two files), only_cars, no_value and the untagged row;
    // not_a_row was never a row.
    EXPECT_EQ(texts.Size(), 4u);
    EXPECT_STREQ(texts.GetText("not_a_row"), "");
    EXPECT_STREQ(texts.GetText("never_defined"), "");
    // The two failed lookups above each added one empty entry: 4 + 2 = 6.
    EXPECT_EQ(texts.Size(), 6u) << "asked-for ids stay as empty entries";
    EXPECT_NE(engine->LogText().find("### KORVANE : TextManager::Load"), std::string::npos);
}

TEST_F(TablesFixture, TextFilesKeepTheirNames)
{
    // A text file stored in the package would be the entry "texts_pda.xml2":
    // text files are plain files and are not looked up with "2" appended.
    Publish({{"texts_pda.xml2", R"(<table><a tag="pda" value="packaged"/></table>)"}});
    TextManager texts;
    // Only the package holds the file, under the "2"-suffixed name, so loading the plain name
    // finds no rows.
    texts.LoadFile("texts_pda.xml");
    EXPECT_STREQ(texts.GetText("pda"), "");
}

// Every child of the table counts as an atlas whatever its tag, so "other" is one of the four.
// Within the first atlas, both "needle" entries are kept in order, and a missing attribute reads
// as 0.
TEST_F(TablesFixture, AtlasesFromTheAtlasXml2Entry)
{
    Publish({{"atlas.xml2", R"(<table>
        <atlas name="hud"><e name="needle" x="1.5" y="2" w="3" h="4"/><e name="only_x" x="7"/>
                          <e name="needle" x="9"/></atlas>
        <atlas><e name="lost" x="1"/></atlas>
        <other name="Menu"><e name="button" x="0.25"/></other>
        <atlas name="HUD"><e name="late" x="1"/></atlas>
      </table>)"}});
    AtlasManager atlases;
    atlases.Load();
    ASSERT_EQ(atlases.Atlases().size(), 4u);
    EXPECT_TRUE(atlases.Atlases()[1].elements.empty()) << "an atlas without a name keeps no elements";
    EXPECT_EQ(atlases.Atlases()[1].name.hash, 0u);

    // "hud" hashes the same as "HUD", so atlases 0 and 3 both match. Getting 3 shows the search
    // runs backwards.
    const S_Atlas* hud = atlases.FindAtlas(S_HashedName("hud"));
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud, &atlases.Atlases()[3]) << "searched from the last atlas";
    const S_Atlas* first = &atlases.Atlases()[0];
    const S_AtlasElement* needle = atlases.FindElement(first, S_HashedName("NEEDLE"));
    ASSERT_NE(needle, nullptr);
    EXPECT_FLOAT_EQ(needle->x, 9) << "searched from the last element";
    const S_AtlasElement* onlyX = atlases.FindElement(first, S_HashedName("only_x"));
    ASSERT_NE(onlyX, nullptr);
    EXPECT_FLOAT_EQ(onlyX->x, 7);
    EXPECT_FLOAT_EQ(onlyX->y, 0);
    EXPECT_FLOAT_EQ(onlyX->width, 0);
    EXPECT_FLOAT_EQ(onlyX->height, 0);
    // The first needle (w 3, h 4) is still stored as element 0, even though a lookup returns the
    // later one with x 9.
    EXPECT_FLOAT_EQ(atlases.Atlases()[0].elements[0].width, 3);
    EXPECT_FLOAT_EQ(atlases.Atlases()[0].elements[0].height, 4);
    EXPECT_NE(atlases.FindAtlas(S_HashedName("menu")), nullptr) << "the atlas tag is not tested";
    EXPECT_EQ(atlases.FindAtlas(S_HashedName("none")), nullptr);
    // Atlas 3 holds only "late", so searching it for "needle" gives nothing.
    EXPECT_EQ(atlases.FindElement(hud, S_HashedName("needle")), nullptr);

    atlases.Load();
    EXPECT_EQ(atlases.Atlases().size(), 4u) << "a reload replaces the list";
}

TEST_F(TablesFixture, MissingAtlasTableGivesNoAtlases)
{
    Publish({});
    AtlasManager atlases;
    atlases.Load();
    EXPECT_TRUE(atlases.Atlases().empty());
    // A missing atlas.xml2 is reported in the log rather than failing.
    EXPECT_NE(engine->LogText().find("AtlasManager::Load"), std::string::npos);
}

// Rows are read from the first "frame" on, so "info" is skipped while the "row" sibling counts.
// The "nothing" frame has no props and is not stored, so only body and wheel remain.
TEST_F(TablesFixture, ModelPropertyTablesAreReadOnceAndCached)
{
    Publish({{"truck.xml2", R"(<table><info/><frame name="body" props="COLL BOX;MATID:3"/>
                                 <row name="wheel" props="WHEEL"/><frame name="nothing"/>
                                 <frame name="Body" props="BODY2"/></table>)"}});
    std::unique_ptr<S_ModelPropsTable> table(ModelProps::Load("truck"));
    EXPECT_EQ(table->props.size(), 2u);
    EXPECT_EQ(table->props[HashName("body")], "BODY2") << "a later row replaces the earlier";
    EXPECT_EQ(table->props[HashName("wheel")], "WHEEL") << "every sibling after the first frame counts";

    // A missing model still yields a table, only an empty one, which is why it can be
    // dereferenced.
    std::unique_ptr<S_ModelPropsTable> missing(ModelProps::Load("no_such_model"));
    EXPECT_TRUE(missing->props.empty());

    g_ModelPropsStarted = 1; // the start-up step "ModelProps::Init"
    // The cache keeps ownership of what GetTable returns; the test never deletes it, and Clear
    // below frees it.
    S_ModelPropsTable* cached = ModelProps::GetTable("truck");
    EXPECT_EQ(ModelProps::GetTable("truck"), cached);
    EXPECT_EQ(ModelProps::CachedCount(), 1u);
    EXPECT_STREQ(ModelProps::GetFrameProps(cached, HashName("wheel")), "WHEEL");
    // An unknown frame yields "" and, as a side effect, a new empty entry in the cached table.
    EXPECT_STREQ(ModelProps::GetFrameProps(cached, HashName("unknown")), "");
    EXPECT_EQ(cached->props.size(), 3u) << "an unknown frame name gets an empty entry";
    ModelProps::GetTable("no_such_model");
    EXPECT_EQ(ModelProps::CachedCount(), 2u) << "an empty table is cached too";

    ModelProps::Clear();
    EXPECT_EQ(ModelProps::CachedCount(), 0u);
    EXPECT_EQ(g_ModelPropsStarted, 0);
}

// With the flag at 0, Clear must not change it.
TEST(ModelPropsCache, ClearDoesNothingBeforeTheCacheIsStarted)
{
    g_ModelPropsStarted = 0;
    ModelProps::Clear();
    EXPECT_EQ(g_ModelPropsStarted, 0);
}

// One row of the token table: the text to split, the index asked for, and the expected token.
struct TokenCase {
    const char* text;
    int index;
    const char* token; // null: no token
};

// Tokens are split at ';'. Two separators in a row give an empty token, and a lone trailing ';'
// adds no empty last token. Index -1 gives "" for "x" but null for "" and for a null text, while
// -2 gives null.
TEST(ModelPropsTokens, TokenTable)
{
    const TokenCase cases[] = {
        {"COLL BOX;MATID:3", 0, "COLL BOX"},
        {"COLL BOX;MATID:3", 1, "MATID:3"},
        {"COLL BOX;MATID:3", 2, nullptr},
        {"a;", 0, "a"},
        {"a;", 1, nullptr},
        {"a;;b", 0, "a"},
        {"a;;b", 1, ""},
        {"a;;b", 2, "b"},
        {"a;;b", 3, nullptr},
        {";a", 0, ""},
        {";a", 1, "a"},
        {"x", -1, ""},
        {"", -1, nullptr},
        {"", 0, nullptr},
        {nullptr, 0, nullptr},
        {nullptr, -1, nullptr},
        {"a;b", -2, nullptr},
    };
    for (const TokenCase& c : cases) {
        // Many rows share a text, so the trace names both text and index. A null text is printed
        // as "(null)" because building a std::string from a null pointer is undefined.
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " #" + std::to_string(c.index));
        const char* token = ModelProps::GetToken(c.index, c.text);
        if (!c.token)
            EXPECT_EQ(token, nullptr);
        else {
            ASSERT_NE(token, nullptr);
            EXPECT_STREQ(token, c.token);
        }
    }
}

// A trailing ';' adds no token, yet ";" alone counts as one. Empty and null texts count as zero.
TEST(ModelPropsTokens, CountTable)
{
    EXPECT_EQ(ModelProps::CountTokens("COLL BOX;MATID:3"), 2);
    EXPECT_EQ(ModelProps::CountTokens("a;"), 1);
    EXPECT_EQ(ModelProps::CountTokens("a;;b"), 3);
    EXPECT_EQ(ModelProps::CountTokens(";"), 1);
    EXPECT_EQ(ModelProps::CountTokens(""), 0);
    EXPECT_EQ(ModelProps::CountTokens(nullptr), 0);
}

// The 1500 x's come out as two tokens: 1023 characters, then the remaining 477. "y" becomes token
// 2, so the count is 3.
TEST(ModelPropsTokens, LongTokensAreCutAt1023Characters)
{
    const std::string text = std::string(1500, 'x') + ";y";
    const char* first = ModelProps::GetToken(0, text.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first), std::string(1023, 'x'));
    EXPECT_EQ(std::string(ModelProps::GetToken(1, text.c_str())), std::string(477, 'x'));
    EXPECT_STREQ(ModelProps::GetToken(2, text.c_str()), "y");
    EXPECT_EQ(ModelProps::CountTokens(text.c_str()), 3);
}

} // namespace
