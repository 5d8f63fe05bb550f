/*
 * Tests the frame property-token helpers and the axis parser. The token helpers count, index and
 * find tokens in a frame's semicolon-separated property string, either by prefix or by exact
 * match, and gather matching frames over a whole frame tree. Each model test adds frames with
 * property strings to a TestModel, publishes it, and then queries it. One test checks that the
 * helpers split tokens exactly as ModelProps does. The axis tests run texts through
 * ParsePropAxesValues and check the axis flags, the stored count and the values.
 */
#include "vehicles/PropTokens.h"

#include "vehicles/ModelFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvtest::TestModel;

// Adds nothing to ModelTest; it only groups these cases under one name.
class PropTokens : public tvtest::ModelTest {};

TEST_F(PropTokens, PrefixCountIndexAndLastMatch)
{
    TestModel m("tokens_a");
    C_Frame* f = m.Add(FRAME_VISUAL, "body", nullptr, "A;B;A2");
    C_Frame* bare = m.Add(FRAME_VISUAL, "bare");
    m.Publish();
    // The tokens are "A", "B" and "A2". Prefix "A" matches the first and the third, so the count
    // is 2, index 0 gives "A" and index 1 gives "A2".
    EXPECT_EQ(CountPropTokens(f, "A"), 2);
    EXPECT_STREQ(GetPropTokenAt(f, "A", 0), "A");
    EXPECT_STREQ(GetPropTokenAt(f, "A", 1), "A2");
    EXPECT_EQ(GetPropTokenAt(f, "A", 2), nullptr);
    EXPECT_EQ(GetPropTokenAt(f, "A", -1), nullptr);
    // The last argument picks the mode: true matches by prefix and returns the last match, and
    // false demands an exact token.
    EXPECT_STREQ(FindPropToken(f, "A", true), "A2") << "the last token wins";
    EXPECT_STREQ(FindPropToken(f, "A", false), "A");
    EXPECT_EQ(CountPropTokens(f, ""), 3) << "an empty prefix counts every token";
    EXPECT_EQ(CountPropTokens(bare, ""), 0);
    EXPECT_EQ(FindPropToken(bare, "A", true), nullptr);
    EXPECT_EQ(FindPropToken(nullptr, "A", true), nullptr);
    EXPECT_EQ(FindPropToken(f, nullptr, true), nullptr);
    EXPECT_EQ(CountPropTokens(nullptr, "A"), 0);
    EXPECT_EQ(CountPropTokens(f, nullptr), 0);
    EXPECT_EQ(FindPropToken(m.model, "A", true), nullptr) << "the model frame has no property string";
}

TEST_F(PropTokens, ExactModeComparesWholeTokens)
{
    TestModel m("tokens_b");
    C_Frame* f = m.Add(FRAME_DUMMY, "d1", nullptr, "OWNER2;OWNER ;owner");
    m.Publish();
    // Exact mode finds nothing here, because "OWNER " keeps its trailing space and "owner" differs
    // in case. Prefix mode matches "OWNER2" and "OWNER " and returns the later one.
    EXPECT_EQ(FindPropToken(f, "OWNER", false), nullptr);
    EXPECT_STREQ(FindPropToken(f, "OWNER", true), "OWNER ");
    EXPECT_EQ(CountPropTokens(f, "OWNER"), 2) << "case matters";
}

TEST_F(PropTokens, LaterKeywordWinsAndTextsAreNotTrimmed)
{
    TestModel m("tokens_c");
    C_Frame* f = m.Add(FRAME_VISUAL, "v", nullptr, "WEIGHT:5;WEIGHT: 7");
    m.Publish();
    // Both tokens start with "WEIGHT:", so the later one is returned. "WEIGHT:7" prefixes neither,
    // because the space inside "WEIGHT: 7" is kept.
    EXPECT_STREQ(FindPropToken(f, "WEIGHT:", true), "WEIGHT: 7");
    EXPECT_EQ(FindPropToken(f, "WEIGHT:7", true), nullptr);
}

TEST_F(PropTokens, TreeSearchIsDepthFirstLastChildFirst)
{
    TestModel m("tokens_d");
    C_Frame* a = m.Add(FRAME_VISUAL, "a", nullptr, "UNLINK");
    C_Frame* a1 = m.Add(FRAME_DUMMY, "a1", a, "X");
    C_Frame* a2 = m.Add(FRAME_DUMMY, "a2", a, "UNLINK;Y");
    C_Frame* b = m.Add(FRAME_VISUAL, "b", nullptr, "UNLINKED");
    m.Publish();

    std::vector<C_Frame*> all;
    FindPropTokenInTree(m.model, &all, nullptr, false);
    // A parent comes before its children, and children come in reverse order of adding. So b,
    // added after a, precedes a, and a2 precedes a1.
    EXPECT_EQ(all, (std::vector<C_Frame*>{m.model, b, a, a2, a1}));

    std::vector<C_Frame*> exact;
    // Exact mode takes a and a2, whose "UNLINK;Y" holds the token. It skips b, whose only token is
    // "UNLINKED".
    FindPropTokenInTree(m.model, &exact, "UNLINK", false);
    EXPECT_EQ(exact, (std::vector<C_Frame*>{a, a2}));

    std::vector<C_Frame*> prefixed = {m.model}; // the search only appends
    FindPropTokenInTree(m.model, &prefixed, "UNLINK", true);
    EXPECT_EQ(prefixed, (std::vector<C_Frame*>{m.model, b, a, a2}));

    // A null root or a null output vector does nothing, so the size stays 4.
    FindPropTokenInTree(nullptr, &prefixed, nullptr, false);
    FindPropTokenInTree(m.model, nullptr, nullptr, false);
    EXPECT_EQ(prefixed.size(), 4u);
}

TEST_F(PropTokens, TokensSplitAsTheTableReaderSplitsThem)
{
    TestModel m("tokens_e");
    const std::string strings[] = {"A;;B;", ";X", std::string(1500, 'Q') + ";R", "single", "T;"};
    std::vector<C_Frame*> frames;
    for (size_t i = 0; i < sizeof strings / sizeof strings[0]; ++i)
        frames.push_back(m.Add(FRAME_VISUAL, ("f" + std::to_string(i)).c_str(), nullptr, strings[i]));
    m.Publish();
    for (C_Frame* f : frames) {
        const char* props = ModelProps::GetEntityProps(f);
        SCOPED_TRACE(props);
        const int count = ModelProps::CountTokens(props);
        ASSERT_EQ(CountPropTokens(f, ""), count);
        for (int i = 0; i < count; ++i) {
            const std::string expected = ModelProps::GetToken(i, props);
            // An empty prefix matches every token, so GetPropTokenAt with "" walks the same
            // sequence as ModelProps::GetToken.
            EXPECT_EQ(std::string(GetPropTokenAt(f, "", i)), expected);
        }
    }
    EXPECT_EQ(CountPropTokens(frames[2], "Q"), 2) << "a token past 1023 bytes continues as the next";
    // The 1500 Q bytes become a 1023-byte token and a 477-byte token (1023 + 477 = 1500). Prefix
    // mode returns the last Q token, the 477-byte one.
    EXPECT_EQ(std::string(FindPropToken(frames[2], "Q", true)).size(), 477u);
    EXPECT_STREQ(FindPropToken(frames[0], "", false), "") << "the empty middle token";
}

// One row of the axis table: the input text, the value limit, the expected axis flags, the
// expected return value and the expected leading values.
struct AxesCase {
    const char* text;
    int maxCount;
    bool x, y, z;
    int stored;
    std::vector<float> values; // the first maxCount values after the call
};

TEST(PropAxes, Table)
{
    // Examples: "X, Z 1.5 -2" sets x and z and stores 1.5 and -2, or only 1.5 when the limit is 1.
    // "q 3" and "- 4" each store two values, the first of them 0. "y,30,10" with limit 3 stores
    // two values and leaves 0 in the third. "12.5.3" stops at the second dot.
    const AxesCase cases[] = {
        {"X, Z 1.5 -2", 2, true, false, true, 2, {1.5f, -2.0f}},
        {"X, Z 1.5 -2", 1, true, false, true, 1, {1.5f}},
        {"1x", 2, true, false, false, 1, {1.0f, 0.0f}},
        {"+5", 1, false, false, false, 1, {5.0f}},
        {"q 3", 2, false, false, false, 2, {0.0f, 3.0f}},
        {"- 4", 2, false, false, false, 2, {0.0f, 4.0f}},
        {"y,30,10", 3, false, true, false, 2, {30.0f, 10.0f, 0.0f}},
        {"\t\x90Z7", 1, false, false, true, 1, {7.0f}},
        {"1 2 3 4 5", 3, false, false, false, 3, {1.0f, 2.0f, 3.0f}},
        {"X", 2, true, false, false, 0, {0.0f, 0.0f}},
        {"12.5.3", 1, false, false, false, 1, {12.5f}},
    };
    for (const AxesCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The flags start true so each case shows which flags the call clears.
        bool x = true, y = true, z = true;
        // The values start at 9 so any slot the call writes is visible. The slot at maxCount is at
        // most index 3, which lies within the array.
        float values[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_EQ(ParsePropAxesValues(c.text, &x, &y, &z, values, c.maxCount), c.stored);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(z, c.z);
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ(values[i], c.values[i]) << i;
        EXPECT_FLOAT_EQ(values[c.maxCount], 9.0f) << "nothing past the maximum is written";
    }
}

TEST(PropAxes, EmptyTextLeavesValues)
{
    bool x = true, y = true, z = true;
    float values[2] = {4.0f, 5.0f};
    EXPECT_EQ(ParsePropAxesValues("", &x, &y, &z, values, 2), 0);
    // Empty text clears all three flags but writes no value. In the table, by contrast, "X" stores
    // nothing yet zeroes both slots.
    EXPECT_FALSE(x || y || z);
    EXPECT_FLOAT_EQ(values[0], 4.0f);
    EXPECT_FLOAT_EQ(values[1], 5.0f);
    EXPECT_EQ(ParsePropAxesValues(nullptr, &x, &y, &z, values, 2), 0);
    // A number run longer than 31 bytes is cut, never overflows.
    const std::string longRun(100, '1');
    EXPECT_EQ(ParsePropAxesValues(longRun.c_str(), &x, &y, &z, values, 1), 1);
    // The cut run of ones still parses as a very large number.
    EXPECT_GT(values[0], 1e30f);
}

} // namespace
