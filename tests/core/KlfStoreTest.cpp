/*
 * Tests the KLF store, a set of integer, float, vector, raw quad and matrix records, each keyed by
 * the hash of an owner key and a name, and its binary blob. A blob starts with a four-byte word
 * beginning "KLF", then four 32-bit little-endian counts, then the records: 8 bytes per value, 16
 * per vector, 20 per quad and 52 per matrix. Writing takes two calls, one to size and one to fill.
 * Reading replaces the store's contents and returns the bytes consumed, or 0 when it refuses the
 * blob.
 */
#include "core/HashedName.h"
#include "core/KlfStore.h"
#include "scene/FrameKinds.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> WriteBlob(const S_KlfStore& store)
{
    // A null buffer asks only for the size; the second call writes into a buffer of exactly that
    // size and must report the same count.
    size_t size = 0;
    EXPECT_EQ(KlfWriteBlob(size, nullptr, store), size);
    std::vector<uint8_t> blob(size);
    EXPECT_EQ(KlfWriteBlob(size, blob.data(), store), blob.size());
    return blob;
}

uint32_t ReadU32(const std::vector<uint8_t>& blob, size_t at)
{
    // The top byte is widened to uint32 before the 24-bit shift, since as a promoted int a byte of
    // 0x80 or more would shift into the sign bit.
    return blob[at] | blob[at + 1] << 8 | blob[at + 2] << 16 | static_cast<uint32_t>(blob[at + 3]) << 24;
}

S_Matrix34 CountingMatrix()
{
    // Twelve distinct values, 0.5 to 11.5, so a reordered or partial copy shows up.
    S_Matrix34 m;
    for (int i = 0; i < 12; ++i)
        m.m[i] = 0.5f + i;
    return m;
}

TEST(KlfStoreTest, EmptyStoreIsAHeaderOfZeroCounts)
{
    S_KlfStore store;
    const std::vector<uint8_t> blob = WriteBlob(store);
    ASSERT_EQ(blob.size(), 20u);
    EXPECT_EQ(std::memcmp(blob.data(), "KLF", 3), 0);
    for (size_t at = 4; at < 20; at += 4)
        EXPECT_EQ(ReadU32(blob, at), 0u);
    S_KlfStore back;
    // The stale record shows that reading replaces the store rather than adding to it.
    KlfSetInt("stale", "x", back, 1);
    EXPECT_EQ(KlfReadBlob(back, blob.data(), blob.size()), 20u);
    EXPECT_TRUE(back.values.empty());
}

TEST(KlfStoreTest, IntegerAndMatrixLayout)
{
    S_KlfStore store;
    KlfSetInt("gear", "1A2B", store, -3);
    KlfSetMatrix("pose", "1A2B", store, CountingMatrix());
    const std::vector<uint8_t> blob = WriteBlob(store);
    // 20 header bytes, one 8-byte value and one 52-byte matrix make 80; the counts at offsets 4
    // and 16 are the value and matrix counts.
    ASSERT_EQ(blob.size(), 80u);
    EXPECT_EQ(ReadU32(blob, 4), 1u);
    EXPECT_EQ(ReadU32(blob, 8), 0u);
    EXPECT_EQ(ReadU32(blob, 12), 0u);
    EXPECT_EQ(ReadU32(blob, 16), 1u);
    // The key is the hash of the owner key, an underscore and the name, here "1A2B_gear".
    EXPECT_EQ(ReadU32(blob, 20), HashName("1A2B_gear"));
    EXPECT_EQ(ReadU32(blob, 24), static_cast<uint32_t>(-3));
    EXPECT_EQ(ReadU32(blob, 28), HashName("1A2B_pose"));
    float first;
    const uint32_t bits = ReadU32(blob, 32);
    std::memcpy(&first, &bits, 4);
    EXPECT_EQ(first, 0.5f);

    // One byte short of the 80 needed: the call returns 0 and the buffer keeps every fill byte.
    size_t tooSmall = 79;
    std::vector<uint8_t> buffer(80, 0xEE);
    EXPECT_EQ(KlfWriteBlob(tooSmall, buffer.data(), store), 0u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(80, 0xEE)); // nothing written
}

TEST(KlfStoreTest, KeysIgnoreCaseAndTheLatestRecordAnswers)
{
    S_KlfStore store;
    KlfSetFloat("DP_ENERGY", "1A2B", store, 1.5f);
    float energy = 0;
    EXPECT_TRUE(KlfGetFloat("dp_energy", "1a2b", store, energy));
    EXPECT_EQ(energy, 1.5f);

    KlfSetFloat("dp_energy", "1a2b", store, 2.5f);
    EXPECT_TRUE(KlfGetFloat("DP_ENERGY", "1A2B", store, energy));
    EXPECT_EQ(energy, 2.5f);
    // Setting an existing key appends a second record instead of replacing the first, and both are
    // written; lookup answers with the later one.
    EXPECT_EQ(store.values.size(), 2u);
    EXPECT_EQ(WriteBlob(store).size(), 20u + 2 * 8);

    int32_t untouched = 77;
    // A failed lookup leaves the output as it was, also when the key exists but holds another
    // kind.
    EXPECT_FALSE(KlfGetInt("missing", "1A2B", store, untouched));
    EXPECT_EQ(untouched, 77);
    float vector[3] = {9, 9, 9};
    EXPECT_FALSE(KlfGetVector("dp_energy", "1A2B", store, vector)); // a value, not a vector
    EXPECT_EQ(vector[0], 9.0f);
    S_Matrix34 matrix = CountingMatrix();
    EXPECT_FALSE(KlfGetMatrix("dp_energy", "1A2B", store, matrix));
    EXPECT_EQ(matrix.m[11], 11.5f);
}

TEST(KlfStoreTest, EveryKindSurvivesARoundTrip)
{
    S_KlfStore store;
    KlfSetInt("flags", "P", store, 0x7F00FF01);
    KlfSetFloat("energy", "P", store, -0.25f);
    const float velocity[3] = {1.0f, -2.0f, 3.5f};
    KlfSetVector("velocity", "P", store, velocity);
    S_KlfQuad quad;
    quad.key = 0xDEADBEEF;
    quad.words[0] = 1;
    quad.words[3] = 0xFFFFFFFF;
    // Quads have no setter, so one is pushed directly with a raw key.
    store.quads.push_back(quad);
    KlfSetMatrix("pose", "P", store, CountingMatrix());

    const std::vector<uint8_t> blob = WriteBlob(store);
    // 20 + two values of 8 + a 16-byte vector + a 20-byte quad + a 52-byte matrix = 124 bytes.
    ASSERT_EQ(blob.size(), 20u + 2 * 8 + 16 + 20 + 52);
    S_KlfStore back;
    ASSERT_EQ(KlfReadBlob(back, blob.data(), blob.size()), blob.size());

    int32_t flags = 0;
    float energy = 0, v[3] = {};
    S_Matrix34 pose;
    EXPECT_TRUE(KlfGetInt("flags", "P", back, flags));
    EXPECT_EQ(flags, 0x7F00FF01);
    EXPECT_TRUE(KlfGetFloat("energy", "P", back, energy));
    EXPECT_EQ(energy, -0.25f);
    EXPECT_TRUE(KlfGetVector("velocity", "P", back, v));
    EXPECT_EQ(v[1], -2.0f);
    EXPECT_EQ(v[2], 3.5f);
    EXPECT_TRUE(KlfGetMatrix("pose", "P", back, pose));
    EXPECT_EQ(std::memcmp(pose.m, CountingMatrix().m, sizeof pose.m), 0);
    ASSERT_EQ(back.quads.size(), 1u);
    EXPECT_EQ(back.quads[0].key, 0xDEADBEEF);
    EXPECT_EQ(back.quads[0].words[3], 0xFFFFFFFFu);
    // The quads go through a read and a write byte for byte.
    EXPECT_EQ(WriteBlob(back), blob);
}

TEST(KlfStoreTest, ExtraBytesAfterTheRecordsAreNotConsumed)
{
    S_KlfStore store;
    KlfSetInt("a", "b", store, 1);
    std::vector<uint8_t> blob = WriteBlob(store);
    blob.resize(blob.size() + 7, 0);
    S_KlfStore back;
    // Header plus one 8-byte value is 28 bytes; the seven zero bytes after it are left unread.
    EXPECT_EQ(KlfReadBlob(back, blob.data(), blob.size()), 28u);
    EXPECT_EQ(back.values.size(), 1u);
}

TEST(KlfStoreTest, NegativeCountsReadNothingOfTheirKind)
{
    S_KlfStore store;
    KlfSetInt("a", "b", store, 5);
    std::vector<uint8_t> blob = WriteBlob(store);
    // Vector count -1: no vector records.
    blob[8] = blob[9] = blob[10] = blob[11] = 0xFF;
    S_KlfStore back;
    // The negative count reads as no records of that kind, and the rest of the blob still reads:
    // 28 bytes.
    EXPECT_EQ(KlfReadBlob(back, blob.data(), blob.size()), 28u);
    EXPECT_EQ(back.values.size(), 1u);
    EXPECT_TRUE(back.vectors.empty());
}

TEST(KlfStoreTest, BadBlobsReadAsNothingAndAreLogged)
{
    tvtest::TempFolder tmp;
    tvtest::HeadlessEngine engine{tmp / "log.txt"};

    S_KlfStore good;
    KlfSetInt("a", "b", good, 1);
    const float xyz[3] = {1, 2, 3};
    KlfSetVector("v", "b", good, xyz);
    KlfSetMatrix("m", "b", good, CountingMatrix());
    const std::vector<uint8_t> blob = WriteBlob(good);

    std::vector<uint8_t> wrongMagic = blob;
    wrongMagic[2] = 'X';
    std::vector<uint8_t> hugeCount = blob;
    // Sets the matrix count at offset 16 to the largest positive 32-bit value, far past the blob's
    // end.
    hugeCount[16] = 0xFF, hugeCount[17] = 0xFF, hugeCount[18] = 0xFF, hugeCount[19] = 0x7F;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"empty", {}, "shorter than its 20-byte header"},
        {"19 bytes", std::vector<uint8_t>(blob.begin(), blob.begin() + 19), "shorter than its 20-byte header"},
        {"KLX", wrongMagic, "does not begin with \"KLF\""},
        {"last record cut", std::vector<uint8_t>(blob.begin(), blob.end() - 1), "only"},
        {"count past the end", hugeCount, "only"},
    };
    for (const auto& c : cases) {
        S_KlfStore store;
        KlfSetInt("stale", "x", store, 1);
        // Each refusal returns 0 and empties the store, stale record included.
        EXPECT_EQ(KlfReadBlob(store, c.bytes.data(), c.bytes.size()), 0u) << c.what;
        EXPECT_TRUE(store.values.empty() && store.vectors.empty() && store.quads.empty() && store.matrices.empty())
            << c.what;
    }
    const std::string log = engine.LogText();
    for (const auto& c : cases)
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what;
    EXPECT_NE(log.find("### KORVANE : KLF blob refused"), std::string::npos);
}

class KlfOwnerKeyTest : public tvtest::SceneTest {};

TEST_F(KlfOwnerKeyTest, OwnerKeyIsTheUpperCaseHexOfTheNameHash)
{
    char key[16] = "junk";
    // A null owner writes an empty key into the buffer.
    KlfMakeOwnerKey(nullptr, key, sizeof key);
    EXPECT_STREQ(key, "");

    C_Dummy* owner = new C_Dummy("car_body");
    char expected[16];
    std::snprintf(expected, sizeof expected, "%X", static_cast<unsigned>(owner->GetName().hash));
    KlfMakeOwnerKey(owner, key, sizeof key);
    EXPECT_STREQ(key, expected);
    owner->Release();
}

} // namespace
