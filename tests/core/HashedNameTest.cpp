/*
 * Tests the case-folding name hash, the record that keeps a name with its hash, and the seeded
 * game random generator.
 */
#include "core/HashedName.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <string>

TEST(HashName, KnownValuesAndCase)
{
    EXPECT_EQ(HashName("abc"), 193485963u);
    EXPECT_EQ(HashName("ABC"), 193485963u);
    EXPECT_EQ(HashName("Grass.XML"), HashName("grass.xml"));
    EXPECT_EQ(HashName(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(HashName(""), 0u);
}

TEST(HashName, HighBytesAddAsNegativeValues)
{
    // "a\xE9": 5381*33 + 'a', then *33 + (0xE9 - 256).
    uint32_t h = 5381u * 33u + 'a';
    // Bytes above 127 count as signed, so 0xE9 adds -23, wrapping modulo 2^32.
    h = h * 33u + static_cast<uint32_t>(0xE9 - 256);
    EXPECT_EQ(HashName("a\xE9"), h);
}

TEST(HashName, LongTextsHashWhole)
{
    std::string longName(5000, 'x');
    std::string longerName = longName + "y";
    EXPECT_NE(HashName(longName), HashName(longerName));
    // No length cap: a 5000-character text hashes whole, and case folding holds throughout.
    EXPECT_EQ(HashName(longName), HashName(std::string(5000, 'X')));
}

TEST(HashedName, RecordKeepsTextAndHash)
{
    S_HashedName n("Car");
    EXPECT_EQ(n.text, "Car");
    EXPECT_EQ(n.hash, HashName("car"));
    // A null name gives empty text and hash 0.
    S_HashedName none(static_cast<const char*>(nullptr));
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.hash, 0u);
}

TEST(GameRandom, FifteenBitLinearCongruential)
{
    GameSrand(1);
    // seed = 1*214013 + 2531011 = 2745024 -> (2745024 >> 16) & 0x7FFF = 41
    EXPECT_EQ(GameRand(), 41);
    GameSrand(12345);
    int a = GameRand(), b = GameRand();
    // Reseeding with the same value repeats the same sequence.
    GameSrand(12345);
    EXPECT_EQ(GameRand(), a);
    EXPECT_EQ(GameRand(), b);
    for (int i = 0; i < 1000; ++i) {
        int v = GameRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kGameRandMax);
    }
}
