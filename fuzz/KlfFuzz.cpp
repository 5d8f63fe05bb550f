// KLF blob reading: any bytes are read as a blob; whatever was accepted must
// write back to the same bytes it consumed (apart from the reserved byte and
// counts below zero, which read as zero).
#include "core/KlfStore.h"
#include "fuzz/FuzzEngine.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::EnsureEngine(); // for the log lines of refused blobs
    S_KlfStore store;
    const size_t consumed = KlfReadBlob(store, data, size);
    if (consumed == 0) {
        if (!store.values.empty() || !store.vectors.empty() || !store.quads.empty() || !store.matrices.empty())
            __builtin_trap(); // a refused blob leaves nothing behind
        return 0;
    }
    if (consumed > size)
        __builtin_trap();
    size_t total = 0;
    KlfWriteBlob(total, nullptr, store);
    if (total != consumed)
        __builtin_trap();
    std::vector<uint8_t> again(total);
    if (KlfWriteBlob(total, again.data(), store) != consumed)
        __builtin_trap();
    // The records come back byte for byte.
    if (std::memcmp(again.data() + 20, data + 20, consumed - 20) != 0)
        __builtin_trap();
    return 0;
}
