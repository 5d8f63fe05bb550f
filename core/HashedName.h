#pragma once
#include <cstdint>
#include <string>

// Case-insensitive djb2 of a text: lower-cased, h = h * 33 + c from 5381, each
// byte taken as a signed 8-bit value. A null or empty text gives 0.
uint32_t HashName(const char* text);
inline uint32_t HashName(const std::string& text) { return HashName(text.c_str()); }

// A text together with its hash. Lookups compare the hash; the text is kept
// for messages and engine calls.
struct S_HashedName {
    std::string text;
    uint32_t hash = 0;

    S_HashedName() = default;
    S_HashedName(const char* name) : text(name ? name : ""), hash(HashName(name)) {}
    S_HashedName(const std::string& name) : text(name), hash(HashName(name.c_str())) {}

    bool operator==(const S_HashedName& other) const { return hash == other.hash; }
    bool operator!=(const S_HashedName& other) const { return hash != other.hash; }
};
