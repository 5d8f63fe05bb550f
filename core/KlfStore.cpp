/*
 * Keeps typed records under hashed keys and moves them to and from a little-endian blob. A key is
 * the case-insensitive hash of "prefix_name" from KlfKey. Setters append records and getters scan
 * a list from its end, so the newest record for a key wins while older ones stay in the store and
 * in the blob. Ints and floats share one list as raw 32-bit patterns. KlfWriteBlob and KlfReadBlob
 * handle the header counts, then the four lists in a fixed order; quads pass through unread.
 */
#include "core/KlfStore.h"

#include "core/HashedName.h"
#include "core/Log.h"
#include "scene/Frame.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// The composite name lives in a buffer of this many characters; longer
// names are cut, never overrun.
constexpr size_t kKlfNameBuffer = 512;

// memcpy copies the bit pattern without breaking aliasing rules; 1.0f becomes 0x3F800000.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutU32(uint8_t*& at, uint32_t value)
{
    // Least significant byte first, whatever the host's byte order; at moves past the four bytes
    // so calls chain.
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
    at += 4;
}

void PutF32(uint8_t*& at, float value) { PutU32(at, FloatBits(value)); }

uint32_t GetU32(const uint8_t*& at)
{
    const uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    at += 4;
    return value;
}

float GetF32(const uint8_t*& at) { return BitsFloat(GetU32(at)); }

// A record list searched from its last record to its first.
template <class Record>
const Record* FindLatest(const std::vector<Record>& list, uint32_t key)
{
    // Counting down from size finds the last match first; an empty list makes the loop run zero
    // times.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].key == key)
            return &list[i];
    return nullptr;
}

} // namespace

uint32_t KlfKey(const char* name, const char* prefix)
{
    char composite[kKlfNameBuffer];
    // A missing prefix or name prints as empty, so a null prefix with "Speed" hashes "_Speed", the
    // key prefix "" would also give; text past the buffer is cut before hashing.
    std::snprintf(composite, sizeof composite, "%s_%s", prefix ? prefix : "", name ? name : "");
    return HashName(composite);
}

void KlfSetInt(const char* name, const char* prefix, S_KlfStore& store, int32_t value)
{
    // The int's two's-complement bits are stored, so -1 is kept as 0xFFFFFFFF and cast back by
    // KlfGetInt. Floats use the same list and keys, so reading an int key with KlfGetFloat
    // reinterprets those bits.
    store.values.push_back({KlfKey(name, prefix), static_cast<uint32_t>(value)});
}

void KlfSetFloat(const char* name, const char* prefix, S_KlfStore& store, float value)
{
    store.values.push_back({KlfKey(name, prefix), FloatBits(value)});
}

void KlfSetVector(const char* name, const char* prefix, S_KlfStore& store, const float xyz[3])
{
    store.vectors.push_back({KlfKey(name, prefix), xyz[0], xyz[1], xyz[2]});
}

void KlfSetMatrix(const char* name, const char* prefix, S_KlfStore& store, const S_Matrix34& value)
{
    S_KlfMatrix record;
    record.key = KlfKey(name, prefix);
    record.matrix = value;
    store.matrices.push_back(record);
}

bool KlfGetInt(const char* name, const char* prefix, const S_KlfStore& store, int32_t& value)
{
    const S_KlfValue* found = FindLatest(store.values, KlfKey(name, prefix));
    if (!found)
        return false;
    value = static_cast<int32_t>(found->bits);
    return true;
}

bool KlfGetFloat(const char* name, const char* prefix, const S_KlfStore& store, float& value)
{
    const S_KlfValue* found = FindLatest(store.values, KlfKey(name, prefix));
    if (!found)
        return false;
    value = BitsFloat(found->bits);
    return true;
}

bool KlfGetVector(const char* name, const char* prefix, const S_KlfStore& store, float xyz[3])
{
    const S_KlfVector* found = FindLatest(store.vectors, KlfKey(name, prefix));
    if (!found)
        return false;
    xyz[0] = found->x;
    xyz[1] = found->y;
    xyz[2] = found->z;
    return true;
}

bool KlfGetMatrix(const char* name, const char* prefix, const S_KlfStore& store, S_Matrix34& value)
{
    const S_KlfMatrix* found = FindLatest(store.matrices, KlfKey(name, prefix));
    if (!found)
        return false;
    value = found->matrix;
    return true;
}

void KlfMakeOwnerKey(const C_Frame* owner, char* key, size_t keySize)
{
    if (!key || keySize == 0)
        return;
    if (!owner) {
        key[0] = '\0';
        return;
    }
    // A frame whose name hash is 0x1A2B gives "1A2B"; up to eight hex digits plus the terminator
    // need nine characters.
    std::snprintf(key, keySize, "%X", static_cast<unsigned>(owner->GetName().hash));
}

size_t KlfBlobSize(const S_KlfStore& store)
{
    // Two values and one matrix give 20 + 2*8 + 52 = 88 bytes.
    return kKlfHeaderSize + kKlfValueSize * store.values.size() + kKlfVectorSize * store.vectors.size() +
           kKlfQuadSize * store.quads.size() + kKlfMatrixSize * store.matrices.size();
}

size_t KlfWriteBlob(size_t& size, uint8_t* buffer, const S_KlfStore& store)
{
    // Each count is stored as an i32, so lists larger than INT32_MAX are refused before anything
    // is measured or written.
    constexpr size_t kMaxCount = static_cast<size_t>(std::numeric_limits<int32_t>::max());
    if (store.values.size() > kMaxCount || store.vectors.size() > kMaxCount || store.quads.size() > kMaxCount ||
        store.matrices.size() > kMaxCount) {
        LogMessage("KLF blob not written: too many records for its counts");
        return 0;
    }
    const size_t total = KlfBlobSize(store);
    if (!buffer) {
        size = total;
        return total;
    }
    // A buffer smaller than the blob is left untouched.
    if (size < total)
        return 0;

    uint8_t* at = buffer;
    *at++ = 'K';
    *at++ = 'L';
    *at++ = 'F';
    *at++ = 0; // reserved
    PutU32(at, static_cast<uint32_t>(store.values.size()));
    PutU32(at, static_cast<uint32_t>(store.vectors.size()));
    PutU32(at, static_cast<uint32_t>(store.quads.size()));
    PutU32(at, static_cast<uint32_t>(store.matrices.size()));
    for (const S_KlfValue& v : store.values) {
        PutU32(at, v.key);
        PutU32(at, v.bits);
    }
    for (const S_KlfVector& v : store.vectors) {
        PutU32(at, v.key);
        PutF32(at, v.x);
        PutF32(at, v.y);
        PutF32(at, v.z);
    }
    for (const S_KlfQuad& q : store.quads) {
        PutU32(at, q.key);
        for (uint32_t word : q.words)
            PutU32(at, word);
    }
    for (const S_KlfMatrix& m : store.matrices) {
        PutU32(at, m.key);
        for (float f : m.matrix.m)
            PutF32(at, f);
    }
    return total;
}

size_t KlfReadBlob(S_KlfStore& store, const uint8_t* data, size_t size)
{
    // Cleared first, so every refusal below returns with an empty store.
    store.Clear();
    if (!data || size < kKlfHeaderSize) {
        LogMessage("KLF blob refused: %zu bytes, shorter than its %zu-byte header", data ? size : 0,
                   kKlfHeaderSize);
        return 0;
    }
    // Only the first three bytes are checked; the reserved fourth byte may hold anything.
    if (data[0] != 'K' || data[1] != 'L' || data[2] != 'F') {
        LogMessage("KLF blob refused: it does not begin with \"KLF\"");
        return 0;
    }
    const uint8_t* at = data + 4;
    int32_t counts[4];
    for (int32_t& count : counts)
        count = static_cast<int32_t>(GetU32(at));
    // A count of 0 or less reads no records of its kind.
    uint64_t k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = counts[i] > 0 ? static_cast<uint64_t>(counts[i]) : 0;
    // Counts are below 2^31, so the sum cannot overflow 64 bits.
    const uint64_t total =
        kKlfHeaderSize + kKlfValueSize * k[0] + kKlfVectorSize * k[1] + kKlfQuadSize * k[2] + kKlfMatrixSize * k[3];
    // Counts (1, 0, 0, 1) need 20 + 8 + 52 = 80 bytes; with fewer, the blob is refused. Once this
    // check passes, every GetU32 below stays within size, and bytes past total are left unread.
    if (total > size) {
        LogMessage("KLF blob refused: its counts (%d, %d, %d, %d) need %llu bytes, only %zu are there", counts[0],
                   counts[1], counts[2], counts[3], static_cast<unsigned long long>(total), size);
        return 0;
    }

    // k[0] is already clamped at zero and backed by enough bytes, so every resized record gets
    // filled.
    store.values.resize(k[0]);
    for (S_KlfValue& v : store.values) {
        v.key = GetU32(at);
        v.bits = GetU32(at);
    }
    store.vectors.resize(k[1]);
    for (S_KlfVector& v : store.vectors) {
        v.key = GetU32(at);
        v.x = GetF32(at);
        v.y = GetF32(at);
        v.z = GetF32(at);
    }
    store.quads.resize(k[2]);
    for (S_KlfQuad& q : store.quads) {
        q.key = GetU32(at);
        for (uint32_t& word : q.words)
            word = GetU32(at);
    }
    store.matrices.resize(k[3]);
    for (S_KlfMatrix& m : store.matrices) {
        m.key = GetU32(at);
        for (float& f : m.matrix.m)
            f = GetF32(at);
    }
    // The bytes consumed, which can be fewer than size.
    return static_cast<size_t>(total);
}
