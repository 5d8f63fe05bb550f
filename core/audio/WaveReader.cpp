#include "core/audio/WaveReader.h"

#include "core/Log.h"

#include <cstring>

namespace sys {
namespace audio {

namespace {

constexpr size_t kRiffHeaderSize = 12;   // "RIFF", size, "WAVE"
constexpr size_t kChunkHeaderSize = 8;   // id, size
constexpr size_t kPcmFormatSize = 16;    // the fields every format chunk has
constexpr size_t kExtensibleFormatSize = 40;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

const char* NameOf(const char* sampleName)
{
    return sampleName ? sampleName : "?";
}

} // namespace

bool ParseWave(const uint8_t* bytes, size_t size, S_WaveInfo& out, const char* sampleName)
{
    out = S_WaveInfo{};
    if (!bytes || size < kRiffHeaderSize) {
        LogMessage("sample %s: too short for a WAVE file (%zu bytes)", NameOf(sampleName), size);
        return false;
    }
    // Either mark is enough: some tools write one of them wrong.
    if (std::memcmp(bytes, "RIFF", 4) != 0 && std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        LogMessage("sample %s: not a WAVE file", NameOf(sampleName));
        return false;
    }
    const uint64_t riffSize = Read32(bytes + 4);

    bool haveFormat = false;
    uint16_t formatTag = 0;
    uint32_t channels = 0, rate = 0, bits = 0;
    bool haveData = false;
    uint64_t dataOffset = 0, dataSize = 0;

    // The RIFF size counts from offset 8; a chunk is read while its position
    // in that count leaves room past its header, and while its header lies
    // inside the bytes actually there (the RIFF size may lie).
    uint64_t position = kRiffHeaderSize;
    while (position < riffSize && position + kChunkHeaderSize <= size) {
        const uint8_t* chunk = bytes + position;
        const uint64_t chunkSize = Read32(chunk + 4);
        const uint64_t body = position + kChunkHeaderSize;
        const uint64_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < kPcmFormatSize || available < kPcmFormatSize) {
                LogMessage("sample %s: format chunk of %u bytes is too short", NameOf(sampleName),
                           static_cast<unsigned>(chunkSize));
            } else {
                haveFormat = true;
                formatTag = Read16(bytes + body);
                channels = Read16(bytes + body + 2);
                rate = Read32(bytes + body + 4);
                bits = Read16(bytes + body + 14);
                // An extensible header names its real format in the first
                // two bytes of its sub-format id.
                if (formatTag == kFormatExtensible && chunkSize >= kExtensibleFormatSize &&
                    available >= kExtensibleFormatSize)
                    formatTag = Read16(bytes + body + 24) == kFormatPcm ? kFormatPcm : kFormatExtensible;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            haveData = true;
            dataOffset = body;
            dataSize = chunkSize;
            if (dataSize > available) {
                LogMessage("sample %s: data chunk of %llu bytes holds only %llu; the rest is left out",
                           NameOf(sampleName), static_cast<unsigned long long>(dataSize),
                           static_cast<unsigned long long>(available));
                dataSize = available;
            }
        }
        // Chunks start on even offsets.
        position = body + chunkSize;
        position += position & 1;
    }

    if (!haveFormat || rate == 0 || channels == 0 || bits == 0) {
        LogMessage("sample %s: no usable format (rate %u, channels %u, bits %u)", NameOf(sampleName), rate, channels,
                   bits);
        return false;
    }
    if (formatTag != kFormatPcm && formatTag != kFormatExtensible) {
        // Compressed data uploaded as plain samples is loud noise.
        LogMessage("sample %s: format %u is not plain PCM", NameOf(sampleName), formatTag);
        return false;
    }
    if (formatTag == kFormatExtensible) {
        LogMessage("sample %s: extensible format without a PCM sub-format", NameOf(sampleName));
        return false;
    }
    if (bits != 8 && bits != 16) {
        LogMessage("sample %s: %u bits per sample (8 or 16 only)", NameOf(sampleName), bits);
        return false;
    }
    if (channels > 2) {
        LogMessage("sample %s: %u channels (mono or stereo only)", NameOf(sampleName), channels);
        return false;
    }
    // OpenAL takes whole sample frames only.
    const uint64_t frameBytes = static_cast<uint64_t>(bits / 8) * channels;
    if (haveData)
        dataSize -= dataSize % frameBytes;
    if (!haveData || dataSize == 0) {
        LogMessage("sample %s: no sample data", NameOf(sampleName));
        return false;
    }
    const uint64_t milliseconds = dataSize * 1000 / (frameBytes * rate);
    if (milliseconds == 0) {
        LogMessage("sample %s: shorter than a millisecond", NameOf(sampleName));
        return false;
    }
    out.channels = channels;
    out.sampleRate = rate;
    out.bitsPerSample = bits;
    out.dataOffset = static_cast<size_t>(dataOffset);
    out.dataSize = static_cast<size_t>(dataSize);
    return true;
}

} // namespace audio
} // namespace sys
