#include "core/HashedName.h"

#include <cctype>

uint32_t HashName(const char* text)
{
    if (!text || !*text)
        return 0;
    // Hashed while lower-casing, so a name of any length hashes the same as
    // it would through a lower-cased copy.
    uint32_t h = 5381;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const auto lower = static_cast<signed char>(std::tolower(*p));
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(lower));
    }
    return h;
}
