/*
 * Answers whether a named resource exists in an engine resource group, and builds the open,
 * XML-load and length-prefixed-read helpers on that answer. The check looks at the group's own
 * listing and also inside its package archives of type "Krv". Every open from a group goes through
 * ResourceExistsInGroup first. Alongside sit small helpers for render-system option lists,
 * scene-unique names, the profiles folder and the custom-music list. MakeUniqueName and
 * GetProfilesFolder hand out pointers into function-level static strings.
 */
#include "core/Resources.h"

#include "core/Log.h"
#include "platform/Documents.h"

#include <Ogre.h>
#include <tinyxml.h>

#include <cstring>
#include <sstream>

std::vector<std::string> g_CustomMusicList;

// Examples: "grass.xml" passes; "", "..", "a/b", "a\b" and "x..y" fail, the last because ".."
// anywhere in the name is refused.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    if (name.find("..") != std::string::npos)
        return false;
    return true;
}

bool ResourceExistsInGroup(const std::string& group, const std::string& name)
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    // A missing manager, an empty name or an unknown group answers false here, so the lookups
    // below only run against a group that exists.
    if (!groups || name.empty() || !groups->resourceGroupExists(group))
        return false;
    // The plain listing is tried first; the package archives are searched one by one only when it
    // misses.
    if (groups->resourceExists(group, name))
        return true;
    // Package entries are listed under their mapped names only.
    for (const auto& location : groups->getResourceLocationList(group))
        if (location.archive->getType() == "Krv" && location.archive->exists(name))
            return true;
    return false;
}

Ogre::DataStreamPtr OpenResourceInGroup(const std::string& group, const std::string& name)
{
    if (!ResourceExistsInGroup(group, name))
        return Ogre::DataStreamPtr();
    // Only the named group is opened; the final false asks the engine for a null stream rather
    // than an exception when the open fails.
    return Ogre::ResourceGroupManager::getSingleton().openResource(name, group, nullptr, false);
}

TiXmlDocument* LoadXmlDocument(const char* group, const char* fileName, bool keepName)
{
    if (!fileName)
        return nullptr;
    std::string name = fileName;
    // With keepName false, "music.xml" is looked up as "music.xml2", in the group and on disk
    // alike.
    if (!keepName)
        name += "2";

    auto* document = new TiXmlDocument();
    // A null group, or a name the group lacks, falls back to the disk.
    if (!group || !ResourceExistsInGroup(group, name)) {
        // From disk by the same name, relative to the working folder.
        if (!IsPlainFileName(name) || !document->LoadFile(name.c_str())) {
            // A file that simply is not there stays silent; only a file that opened but failed to
            // parse, or another load error, is logged.
            if (document->ErrorId() != TiXmlBase::TIXML_ERROR_OPENING_FILE && IsPlainFileName(name))
                LogMessage("LoadXmlDocument: %s: %s", name.c_str(), document->ErrorDesc());
            delete document;
            return nullptr;
        }
        return document;
    }

    Ogre::DataStreamPtr stream = OpenResourceInGroup(group, name);
    if (!stream) {
        delete document;
        return nullptr;
    }
    std::string text(stream->size(), '\0');
    // The text is sized to the stream and then cut to the bytes really read, so Parse sees exactly
    // what was read.
    text.resize(stream->read(&text[0], text.size()));
    stream->close();
    document->Parse(text.c_str());
    if (document->Error()) {
        LogMessage("LoadXmlDocument: %s: %s (row %d)", name.c_str(), document->ErrorDesc(), document->ErrorRow());
        delete document;
        return nullptr;
    }
    return document;
}

S_ResourceStream* OpenResourceStream(const char* path, S_ResourceStream* holder, const char* group)
{
    // A new holder is made when none is given; the caller frees it with CloseResourceStream.
    if (!holder)
        holder = new S_ResourceStream();
    // Without a path or a group the holder comes back with an empty stream, never null.
    if (!path || !group)
        return holder;
    const char* name = path;
    // Keeps the part after the last separator: "maps/sub\x.bin" becomes "x.bin".
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    holder->stream = OpenResourceInGroup(group, name);
    return holder;
}

std::string& ReadLengthPrefixedString(S_ResourceStream* holder, std::string& out)
{
    if (!holder || !holder->stream)
        return out;
    uint8_t prefix[4] = {};
    if (holder->stream->read(prefix, 4) != 4)
        return out;
    // Little-endian: bytes 05 01 00 00 give 5 + 256 = 261. The top byte is widened to 32 bits
    // first, so shifting it by 24 stays unsigned.
    const uint32_t length = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (uint32_t(prefix[3]) << 24);
    if (length == 0)
        return out;
    char buffer[1024];
    // At most 1023 bytes are read, so the terminator always fits the 1024-byte buffer.
    const size_t wanted = length < 1023 ? length : 1023;
    const size_t got = holder->stream->read(buffer, wanted);
    buffer[got] = '\0';
    out = buffer;
    return out;
}

void CloseResourceStream(S_ResourceStream* holder)
{
    if (!holder)
        return;
    if (holder->stream)
        holder->stream->close();
    delete holder;
}

bool TextureResourceExists(const std::string& name)
{
    return ResourceExistsInGroup("texture", name);
}

void InitShaderResources()
{
    Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("shaders");
}

void GetRenderOptionValues(const char* option, std::vector<std::string>& values, int* currentIndex)
{
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || root->getAvailableRenderers().empty() || !option)
        return;
    // Only the first available render system is asked.
    const Ogre::ConfigOptionMap& options = root->getAvailableRenderers().front()->getConfigOptions();
    auto it = options.find(option);
    if (it == options.end())
        return;
    // Values are appended after what the vector already holds, and currentIndex counts from the
    // vector's start. When no value equals the current one, *currentIndex is left as it was.
    const size_t first = values.size();
    for (const Ogre::String& value : it->second.possibleValues)
        values.push_back(value);
    if (currentIndex)
        for (size_t i = first; i < values.size(); ++i)
            if (values[i] == it->second.currentValue)
                *currentIndex = static_cast<int>(i);
}

namespace {

bool NameTaken(Ogre::SceneManager* scene, const std::string& name)
{
    // A name counts as taken if any of these object kinds of the scene uses it.
    return scene->hasSceneNode(name) || scene->hasEntity(name) || scene->hasCamera(name) ||
           scene->hasLight(name) || scene->hasParticleSystem(name) || scene->hasManualObject(name) ||
           scene->hasBillboardSet(name) || scene->hasAnimation(name) || scene->hasStaticGeometry(name);
}

} // namespace

const char* MakeUniqueName()
{
    // The counter persists across calls, so each call starts after the last number handed out.
    static uint64_t counter = 0;
    static std::string last;
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::SceneManager* scene = nullptr;
    // The first scene manager in the root's map order is checked; with none, the first candidate
    // is returned unchecked.
    if (root && !root->getSceneManagers().empty())
        scene = root->getSceneManagers().begin()->second;
    // The stream is not cleared between tries: after a taken name the next
    // candidate carries the previous text in front of it.
    std::ostringstream stream;
    do {
        stream << "unique_name" << counter;
        last = stream.str();
        ++counter;
    } while (scene && NameTaken(scene, last));
    // Points into the static string, which the next call overwrites.
    return last.c_str();
}

void GetDefaultPlayerName(char* destination)
{
    if (destination)
        std::strcpy(destination, "player");
}

std::string ProfilesFolderIn(const std::string& documents)
{
    // An empty documents folder gives the relative "../media/profiles".
    return documents.empty() ? std::string("../media/profiles") : documents + "/Trakvolt";
}

const char* GetProfilesFolder(bool create)
{
    static std::string folder;
    // Computed on the first call and cached; a later change of the documents folder is not seen.
    if (folder.empty())
        folder = ProfilesFolderIn(platform::GetDocumentsFolder());
    // Creation is requested on every call with create set, not only the first.
    if (create)
        platform::CreateFolder(folder);
    return folder.c_str();
}

void ListCustomMusic()
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    // Without the group the list is left as it is.
    if (!groups.resourceGroupExists("custom_music"))
        return;
    Ogre::StringVectorPtr names = groups.listResourceNames("custom_music");
    // Names are appended, not replaced: a second call without clearing g_CustomMusicList lists
    // each name twice.
    for (const Ogre::String& name : *names)
        g_CustomMusicList.push_back(name);
}
