#pragma once
// A small typed key/value store for saved object state (deformable bodies,
// cars), and its "KLF" blob. Keys are kept as hashes only: a stored name can
// be found but never listed back.
#include "core/Math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class C_Frame;

struct S_KlfValue {
    uint32_t key = 0;
    uint32_t bits = 0; // an i32 or the bits of an f32: both kinds share the list
};

struct S_KlfVector {
    uint32_t key = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Carried through the blob unchanged; nothing reads or writes it by name.
struct S_KlfQuad {
    uint32_t key = 0;
    uint32_t words[4] = {0, 0, 0, 0};
};

struct S_KlfMatrix {
    uint32_t key = 0;
    S_Matrix34 matrix;
};

struct S_KlfStore {
    std::vector<S_KlfValue> values;
    std::vector<S_KlfVector> vectors;
    std::vector<S_KlfQuad> quads;
    std::vector<S_KlfMatrix> matrices;

    void Clear()
    {
        values.clear();
        vectors.clear();
        quads.clear();
        matrices.clear();
    }
};

// Blob layout: "KLF", one reserved byte, four i32 counts (values, vectors,
// quads, matrices), then the records of each list in that order.
constexpr size_t kKlfHeaderSize = 20;
constexpr size_t kKlfValueSize = 8;   // key, 32-bit value
constexpr size_t kKlfVectorSize = 16; // key, x, y, z
constexpr size_t kKlfQuadSize = 20;   // key, four words
constexpr size_t kKlfMatrixSize = 52; // key, twelve floats

// The key of name under prefix: the hash of "prefix_name" (case-insensitive).
uint32_t KlfKey(const char* name, const char* prefix);

// Setters append a record; a key set twice is stored twice.
void KlfSetInt(const char* name, const char* prefix, S_KlfStore& store, int32_t value);
void KlfSetFloat(const char* name, const char* prefix, S_KlfStore& store, float value);
void KlfSetVector(const char* name, const char* prefix, S_KlfStore& store, const float xyz[3]);
void KlfSetMatrix(const char* name, const char* prefix, S_KlfStore& store, const S_Matrix34& value);

// Getters answer from the most recently added record of the key; an absent
// key gives false and leaves the out-parameter untouched.
bool KlfGetInt(const char* name, const char* prefix, const S_KlfStore& store, int32_t& value);
bool KlfGetFloat(const char* name, const char* prefix, const S_KlfStore& store, float& value);
bool KlfGetVector(const char* name, const char* prefix, const S_KlfStore& store, float xyz[3]);
bool KlfGetMatrix(const char* name, const char* prefix, const S_KlfStore& store, S_Matrix34& value);

// The prefix of an owner's keys: "%X" of the owner frame's name hash, or ""
// without an owner. key must hold at least 9 characters.
void KlfMakeOwnerKey(const C_Frame* owner, char* key, size_t keySize);

// The size of the store's blob.
size_t KlfBlobSize(const S_KlfStore& store);
// With a null buffer: stores the blob size into size and returns it. With a
// buffer of size bytes: writes the blob and returns its size, or 0 (nothing
// written) when it does not fit.
size_t KlfWriteBlob(size_t& size, uint8_t* buffer, const S_KlfStore& store);
// Replaces the store's contents with the blob's; returns the bytes consumed,
// or 0 with an empty store when the blob is short, not a "KLF" blob, or its
// records run past size.
size_t KlfReadBlob(S_KlfStore& store, const uint8_t* data, size_t size);
