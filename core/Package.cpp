/*
 * Serves the game's packages to the engine as archive type "Krv". MapPackageEntryName turns a
 * requested name into the stored entry name. KorvArchive applies that mapping before every lookup
 * in the zip archive it owns. It reads each opened entry fully into memory and restores it with
 * UnscrambleBuffer, keyed by the stored name. PackageLoadingListener searches the "Krv" locations
 * of the resource groups for names the engine cannot find by listing. RegisterPackageArchives
 * creates the factory and the listener once and installs them with the current engine root.
 */
#include "core/Package.h"

#include "core/HashedName.h"
#include "core/Log.h"

#include <OgreArchiveManager.h>
#include <OgreDataStream.h>
#include <OgreZip.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Names with these extensions keep their extension after mapping; the comparison runs on the
// lowercased extension.
const char* const kScriptExtensions[] = {"program", "material", "compositor", "particle", "overlay", "fontdef"};

bool IsScriptExtension(const char* extension)
{
    for (const char* script : kScriptExtensions)
        if (std::strcmp(extension, script) == 0)
            return true;
    return false;
}

std::string LowerCopy(const char* text)
{
    std::string lower(text ? text : "");
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

const char* MapPackageEntryName(const char* requested)
{
    // Valid until the next call; sized to the name, whatever its length.
    static std::string result;
    // The mapping is case-insensitive: "Foo.material" and "foo.MATERIAL" both become the decimal
    // hash of "foo" followed by ".material".
    const std::string lower = LowerCopy(requested);
    const size_t dot = lower.rfind('.');
    if (dot != std::string::npos && IsScriptExtension(lower.c_str() + dot + 1)) {
        bool allDigits = true;
        for (size_t i = 0; i < dot; ++i)
            if (!std::isdigit(static_cast<unsigned char>(lower[i])))
                allDigits = false;
        // Script names whose stem is all digits are kept as requested, and so is an empty stem
        // such as ".material", because the digit loop never runs.
        if (allDigits) {
            result = requested ? requested : "";
            return result.c_str();
        }
        char number[16];
        // Sixteen bytes hold any 32-bit value written in decimal, which has at most ten digits.
        std::snprintf(number, sizeof number, "%u", HashName(lower.substr(0, dot).c_str()));
        result = std::string(number) + lower.substr(dot);
        return result.c_str();
    }
    // Any other name is hashed whole, extension included, and the stored name has no extension at
    // all.
    char number[16];
    std::snprintf(number, sizeof number, "%u", HashName(lower.c_str()));
    result = number;
    return result.c_str();
}

// The key is walked from its last character to its first, over and over.
void UnscrambleBuffer(size_t size, uint8_t* data, const char* key)
{
    const size_t length = key ? std::strlen(key) : 0;
    if (length == 0)
        return;
    // i is decremented before use, so with key "abc" the bytes are paired with c, b, a, c, b, a
    // and so on.
    size_t i = length;
    for (size_t n = 0; n < size; ++n) {
        --i;
        // The arithmetic wraps modulo 256 in uint8_t. ScrambleBuffer subtracts exactly what this
        // adds at the same key position, so either one undoes the other for any non-empty key.
        data[n] = static_cast<uint8_t>(data[n] + 405 - static_cast<uint8_t>(key[i]));
        if (i == 0)
            i = length;
    }
}

void ScrambleBuffer(size_t size, uint8_t* data, const char* key)
{
    const size_t length = key ? std::strlen(key) : 0;
    if (length == 0)
        return;
    size_t i = length;
    for (size_t n = 0; n < size; ++n) {
        --i;
        data[n] = static_cast<uint8_t>(data[n] - 405 + static_cast<uint8_t>(key[i]));
        if (i == 0)
            i = length;
    }
}

namespace {

// A restored entry: the whole entry lives in memory, all reading goes there.
class KorvDataStream : public Ogre::DataStream {
public:
    KorvDataStream(const Ogre::String& name, Ogre::MemoryDataStreamPtr memory)
        : Ogre::DataStream(name), m_memory(std::move(memory))
    {
        // mSize is set here so that size() reports the whole restored entry.
        mSize = m_memory->size();
    }
    size_t read(void* buffer, size_t count) override { return m_memory->read(buffer, count); }
    void skip(long count) override { m_memory->skip(count); }
    void seek(size_t position) override { m_memory->seek(position); }
    size_t tell() const override { return m_memory->tell(); }
    bool eof() const override { return m_memory->eof(); }
    void close() override { m_memory->close(); }

private:
    Ogre::MemoryDataStreamPtr m_memory;
};

// The engine's zip archive does the reading; this archive maps the names the
// game asks for onto the stored entry names and restores the contents.
class KorvArchive : public Ogre::Archive {
public:
    // The archive owns the zip archive and gives it back to the shared zip factory in its
    // destructor.
    KorvArchive(const Ogre::String& name, Ogre::Archive* zip)
        : Ogre::Archive(name, "Krv"), m_zip(zip) {}
    ~KorvArchive() override { s_zipFactory.destroyInstance(m_zip); }

    static Ogre::Archive* CreateZip(const Ogre::String& name, bool readOnly)
    {
        return s_zipFactory.createInstance(name, readOnly);
    }

    bool isCaseSensitive() const override { return m_zip->isCaseSensitive(); }

    // A package the zip reader refuses (cut short, not a zip at all) is
    // logged and then serves nothing, like a missing package: one damaged
    // file must not end the game.
    void load() override
    {
        try {
            m_zip->load();
            // The flag is cleared on success, so a package that failed to load can recover on a
            // later load().
            m_broken = false;
        } catch (const Ogre::Exception& e) {
            LogMessage("package %s is damaged and serves nothing: %s", mName.c_str(), e.getDescription().c_str());
            m_broken = true;
        }
    }
    void unload() override
    {
        // A broken package never finished loading its zip, so there is nothing to unload.
        if (!m_broken)
            m_zip->unload();
    }

    Ogre::DataStreamPtr open(const Ogre::String& name, bool readOnly) const override
    {
        const Ogre::String entry = MapPackageEntryName(name.c_str());
        if (m_broken || !m_zip->exists(entry))
            return Ogre::DataStreamPtr();
        Ogre::DataStreamPtr zipStream;
        try {
            // The entry is always opened read-only, whatever readOnly asks for.
            zipStream = m_zip->open(entry, true);
        } catch (const Ogre::Exception& e) {
            LogMessage("package %s: entry %s cannot be opened: %s", mName.c_str(), entry.c_str(),
                       e.getDescription().c_str());
            return Ogre::DataStreamPtr();
        }
        if (!zipStream)
            return Ogre::DataStreamPtr();
        const size_t size = zipStream->size();
        auto memory = std::make_shared<Ogre::MemoryDataStream>(zipStream->getName(), size, true);
        // The entry is read in full and restored in place; a zero-length entry skips the read and
        // succeeds.
        const size_t got = size ? zipStream->read(memory->getPtr(), size) : 0;
        zipStream->close();
        if (got != size) {
            // A damaged entry is never served half restored.
            LogMessage("package %s: entry %s is damaged (%zu of %zu bytes read)", mName.c_str(), entry.c_str(),
                       got, size);
            return Ogre::DataStreamPtr();
        }
        // The key is the stored (mapped) entry name, not the name the caller requested.
        UnscrambleBuffer(size, memory->getPtr(), zipStream->getName().c_str());
        return std::make_shared<KorvDataStream>(zipStream->getName(), memory);
    }

    Ogre::StringVectorPtr list(bool recursive, bool dirs) const override
    {
        // These listings show stored names only, which is why lookups by requested name go through
        // exists and open.
        return m_broken ? std::make_shared<Ogre::StringVector>() : m_zip->list(recursive, dirs);
    }
    Ogre::FileInfoListPtr listFileInfo(bool recursive, bool dirs) const override
    {
        return m_broken ? std::make_shared<Ogre::FileInfoList>() : Claim(m_zip->listFileInfo(recursive, dirs));
    }
    Ogre::StringVectorPtr find(const Ogre::String& pattern, bool recursive, bool dirs) const override
    {
        return m_broken ? std::make_shared<Ogre::StringVector>() : m_zip->find(pattern, recursive, dirs);
    }
    Ogre::FileInfoListPtr findFileInfo(const Ogre::String& pattern, bool recursive, bool dirs) const override
    {
        return m_broken ? std::make_shared<Ogre::FileInfoList>()
                        : Claim(m_zip->findFileInfo(pattern, recursive, dirs));
    }
    bool exists(const Ogre::String& name) const override
    {
        return !m_broken && m_zip->exists(MapPackageEntryName(name.c_str()));
    }
    time_t getModifiedTime(const Ogre::String& name) const override
    {
        return m_broken ? 0 : m_zip->getModifiedTime(MapPackageEntryName(name.c_str()));
    }

private:
    // File records name the archive that opens them; the engine opens
    // scripts through that pointer, so it must be this archive (which
    // restores the contents), not the zip archive inside.
    Ogre::FileInfoListPtr Claim(Ogre::FileInfoListPtr infos) const
    {
        // This writes into the list the zip archive returned, before it is handed on.
        for (Ogre::FileInfo& info : *infos)
            info.archive = this;
        return infos;
    }

    // One zip factory creates and destroys the inner archives of every KorvArchive.
    static Ogre::ZipArchiveFactory s_zipFactory;
    Ogre::Archive* m_zip;
    bool m_broken = false;
};

Ogre::ZipArchiveFactory KorvArchive::s_zipFactory;

KorvArchiveFactory* g_factory = nullptr;
PackageLoadingListener* g_listener = nullptr;

} // namespace

const Ogre::String& KorvArchiveFactory::getType() const
{
    // This must match the type given to the Archive base and the "Krv" string the loading listener
    // compares against.
    static const Ogre::String type = "Krv";
    return type;
}

Ogre::Archive* KorvArchiveFactory::createInstance(const Ogre::String& name, bool readOnly)
{
    return new KorvArchive(name, KorvArchive::CreateZip(name, readOnly));
}

void KorvArchiveFactory::destroyInstance(Ogre::Archive* archive)
{
    delete archive;
}

Ogre::DataStreamPtr PackageLoadingListener::resourceLoading(const Ogre::String& name, const Ogre::String& group,
                                                            Ogre::Resource*)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // Only "Krv" locations are searched, in the group's location order, and the first one holding
    // the name opens it.
    auto openIn = [&](const Ogre::String& g) -> Ogre::DataStreamPtr {
        if (!groups.resourceGroupExists(g))
            return Ogre::DataStreamPtr();
        const auto& locations = groups.getResourceLocationList(g);
        for (const auto& location : locations)
            if (location.archive->getType() == "Krv" && location.archive->exists(name))
                return location.archive->open(name, true);
        return Ogre::DataStreamPtr();
    };
    // A named group limits the search to that group; an empty or autodetect group tries every
    // group in turn and returns the first stream found.
    if (!group.empty() && group != Ogre::RGN_AUTODETECT)
        return openIn(group);
    for (const Ogre::String& g : groups.getResourceGroups())
        if (Ogre::DataStreamPtr stream = openIn(g))
            return stream;
    return Ogre::DataStreamPtr();
}

void RegisterPackageArchives()
{
    // The factory and listener are created once and reused until UnregisterPackageArchives deletes
    // them.
    if (!g_factory) {
        g_factory = new KorvArchiveFactory();
        g_listener = new PackageLoadingListener();
    }
    // Both calls only set a map entry or a pointer: giving them again is
    // harmless, and a new engine root (tests make several, possibly at the
    // address of the last one) always gets them.
    if (Ogre::ArchiveManager* archives = Ogre::ArchiveManager::getSingletonPtr()) {
        archives->addArchiveFactory(g_factory);
        Ogre::ResourceGroupManager::getSingleton().setLoadingListener(g_listener);
    }
}

void UnregisterPackageArchives()
{
    // The listener is detached only if it is still the installed one; a listener set by other code
    // is left in place.
    if (Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr())
        if (groups->getLoadingListener() == g_listener)
            groups->setLoadingListener(nullptr);
    delete g_listener;
    g_listener = nullptr;
    delete g_factory;
    g_factory = nullptr;
}
