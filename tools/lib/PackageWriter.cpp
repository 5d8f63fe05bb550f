/*
 * Builds and reads the zip archives used as packages, with every entry stored uncompressed and a
 * fixed date instead of timestamps. BuildPackage maps each requested name, scrambles a copy of the
 * contents keyed by that name and passes the pairs to BuildZip, which writes local headers and the
 * central directory side by side and then the end record. PackFolder gathers a folder's regular
 * files in sorted order and writes the package through WriteFileAtomically. ReadStoredZip walks
 * that layout back from the end record, checking each offset before reading it.
 */
#include "tools/lib/PackageWriter.h"

#include "core/Package.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace tooling {
namespace {

// The reflected CRC-32 that zip headers carry, table-driven; the 256-entry table is filled on the
// first call and reused after that.
uint32_t Crc32(const std::string& bytes)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    // Starts from all ones and inverts at the end, so an empty string gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Appends the low 16 bits little-endian, as every zip field is: 0x1234 becomes 0x34 then 0x12.
void Put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t Get16(const std::string& in, size_t at)
{
    return static_cast<uint8_t>(in[at]) | (static_cast<uint8_t>(in[at + 1]) << 8);
}

uint32_t Get32(const std::string& in, size_t at)
{
    return Get16(in, at) | (Get16(in, at + 2) << 16);
}

// 1980-01-01 00:00, the earliest date a zip entry can carry: packages do not
// change with the time they were made.
constexpr uint32_t kDosTime = 0;
constexpr uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;

} // namespace

std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& storedEntries)
{
    std::string out, directory;
    for (const auto& [name, bytes] : storedEntries) {
        // The entry's local header starts here; its central directory record stores this offset so
        // the data can be found again.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = Crc32(bytes);
        Put32(out, 0x04034b50);
        Put16(out, 10); // version needed: stored entries
        Put16(out, 0);  // flags
        Put16(out, 0);  // method: stored
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, crc);
        Put32(out, static_cast<uint32_t>(bytes.size()));
        Put32(out, static_cast<uint32_t>(bytes.size()));
        Put16(out, static_cast<uint32_t>(name.size()));
        Put16(out, 0);
        out += name;
        out += bytes;

        // The central directory record repeats the header fields, with 20 as the version made by.
        // It is kept apart until every entry is written, because it must follow the last entry's
        // data.
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, kDosTime);
        Put16(directory, kDosDate);
        Put32(directory, crc);
        Put32(directory, static_cast<uint32_t>(bytes.size()));
        Put32(directory, static_cast<uint32_t>(bytes.size()));
        Put16(directory, static_cast<uint32_t>(name.size()));
        Put16(directory, 0); // extra
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, offset);
        directory += name;
    }
    // The end record holds disk numbers 0, the entry count for this disk and in total, the
    // directory's size and offset, and a zero-length comment, which keeps it exactly the last 22
    // bytes as ReadStoredZip expects.
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(storedEntries.size()));
    Put16(out, static_cast<uint32_t>(storedEntries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

std::string BuildPackage(const std::vector<PackageFile>& files)
{
    std::vector<std::pair<std::string, std::string>> stored;
    for (const PackageFile& file : files) {
        // The scramble works on a copy and is keyed by the mapped name, the same name the entry is
        // stored under, not the requested one.
        std::string name = MapPackageEntryName(file.requestedName.c_str());
        std::string bytes = file.bytes;
        ScrambleBuffer(bytes.size(), reinterpret_cast<uint8_t*>(&bytes[0]), name.c_str());
        stored.emplace_back(std::move(name), std::move(bytes));
    }
    return BuildZip(stored);
}

std::string RequestedNameForFile(const std::string& fileName)
{
    const size_t n = fileName.size();
    // Case-insensitive suffix test: "Grass.XML" becomes "Grass.XML2", while "a.xm" or "readme"
    // stay as they are.
    if (n >= 4 && strcasecmp(fileName.c_str() + n - 4, ".xml") == 0)
        return fileName + "2";
    return fileName;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error)
{
    // Writing to path + ".tmp" and then renaming it over the target means the target is replaced
    // only after the whole contents are written, flushed and synced.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        if (error)
            *error = "cannot write " + temporary;
        return false;
    }
    // Each call runs before it is combined with ok, so fflush, fsync and fclose still happen after
    // an earlier failure and the file is always closed.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    // On any failure the temporary file is removed, and the target keeps its previous contents.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool PackFolder(const std::string& folder, const std::string& packagePath, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (error)
            *error = folder + " is not a folder";
        return false;
    }
    std::vector<fs::path> paths;
    // Using symlink_status makes symbolic links and subfolders non-regular, so only plain files
    // directly in the folder are packed.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_regular_file(it->symlink_status()))
            paths.push_back(it->path());
    // Sorting fixes the entry order, so the package does not depend on the order in which the file
    // system lists the files.
    std::sort(paths.begin(), paths.end());
    std::vector<PackageFile> files;
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files.push_back({RequestedNameForFile(path.filename().string()), bytes.str()});
    }
    return WriteFileAtomically(packagePath, BuildPackage(files), error);
}

bool ReadStoredZip(const std::string& bytes, std::vector<StoredEntry>& entries, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error)
            *error = message;
        return false;
    };
    // The end record is the last 22 bytes: packages carry no comment.
    if (bytes.size() < 22 || Get32(bytes, bytes.size() - 22) != 0x06054b50)
        return fail("no zip end record");
    // End record fields: total entry count at +10, directory size at +12, directory offset at +16.
    const size_t end = bytes.size() - 22;
    const uint32_t count = Get16(bytes, end + 10);
    const uint32_t directorySize = Get32(bytes, end + 12);
    const uint32_t directoryOffset = Get32(bytes, end + 16);
    // The sum is 64-bit so that a large offset cannot wrap around and pass the check.
    if (uint64_t(directoryOffset) + directorySize > end)
        return fail("central directory out of bounds");
    size_t at = directoryOffset;
    for (uint32_t i = 0; i < count; ++i) {
        // Each central record has 46 fixed bytes: method at +10, stored size at +20, name length
        // at +28, extra and comment lengths at +30 and +32, and the local header offset at +42.
        if (at + 46 > end || Get32(bytes, at) != 0x02014b50)
            return fail("damaged central directory");
        const uint32_t method = Get16(bytes, at + 10);
        const uint32_t size = Get32(bytes, at + 20);
        const uint32_t nameLength = Get16(bytes, at + 28);
        const uint32_t extra = Get16(bytes, at + 30), comment = Get16(bytes, at + 32);
        const uint32_t local = Get32(bytes, at + 42);
        if (at + 46 + nameLength > end)
            return fail("damaged central directory");
        StoredEntry entry;
        entry.storedName = bytes.substr(at + 46, nameLength);
        if (method != 0)
            return fail(entry.storedName + ": compressed entries are not read here");
        if (uint64_t(local) + 30 > directoryOffset || Get32(bytes, local) != 0x04034b50)
            return fail(entry.storedName + ": damaged local header");
        // Data follows the 30-byte local header and that header's own name and extra fields. For
        // example, a 6-byte name at offset 0 with no extra field puts the data at 36.
        const uint64_t data = uint64_t(local) + 30 + Get16(bytes, local + 26) + Get16(bytes, local + 28);
        if (data + size > directoryOffset)
            return fail(entry.storedName + ": entry runs past the archive");
        entry.bytes = bytes.substr(data, size);
        entries.push_back(std::move(entry));
        at += 46 + nameLength + extra + comment;
    }
    return true;
}

} // namespace tooling
