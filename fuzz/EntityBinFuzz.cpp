// The ".bin" record reader on arbitrary bytes: the first two bytes choose the
// record size (up to 4095), the rest is the file. A record that reads is then
// read field by field at every offset, past its end included.
#include "scene/Entity.h"

#include <OgreDataStream.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t recordSize = (size_t(data[0]) | size_t(data[1]) << 8) & 0xFFF;
    std::string file(reinterpret_cast<const char*>(data + 2), size - 2);
    Ogre::MemoryDataStream stream(file.empty() ? nullptr : &file[0], file.size(), false, true);
    std::vector<uint8_t> record;
    if (!ReadEntityBinRecord(stream, recordSize, record))
        return 0;
    const S_EntityBinTable table{record.data(), record.size()};
    uint32_t sum = 0;
    for (size_t offset = 0; offset < record.size() + 8; ++offset) {
        sum += table.GetU8(offset) + table.GetU16(offset) + table.GetU32(offset) + uint32_t(table.GetI32(offset));
        const float f = table.GetFloat(offset);
        sum += f == f ? 1u : 0u;
    }
    return sum == 0xFFFFFFFFu ? 0 : 0;
}
