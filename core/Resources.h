#pragma once
#include <OgreDataStream.h>

#include <string>
#include <vector>

class TiXmlDocument;

// Does a resource of this name exist in the group: listed by one of the
// group's locations, or held by a package location under its mapped entry
// name. Every "is resource X in group G" question of the game asks this.
bool ResourceExistsInGroup(const std::string& group, const std::string& name);

// Opens a resource of the group by its name, packages included. Null when missing.
Ogre::DataStreamPtr OpenResourceInGroup(const std::string& group, const std::string& name);

// Loads an XML table. Unless keepName is set, "2" is appended to the name
// (grass.xml is looked up as grass.xml2). The group is asked first, the disk
// second; names that are not plain file names are never opened from disk.
// Returns null when the table is missing or does not parse (logged).
// The caller owns the document.
TiXmlDocument* LoadXmlDocument(const char* group, const char* fileName, bool keepName);

// A holder of an engine data stream; empty when the resource was missing.
struct S_ResourceStream {
    Ogre::DataStreamPtr stream;
};

// Opens the file name part of a path (after the last '/' or '\') in the group.
S_ResourceStream* OpenResourceStream(const char* path, S_ResourceStream* holder, const char* group);
// Reads a 4-byte little-endian length and then at most 1023 of that many bytes.
std::string& ReadLengthPrefixedString(S_ResourceStream* holder, std::string& out);
// Releases the stream and deletes the holder.
void CloseResourceStream(S_ResourceStream* holder);

// True when a resource of that name exists in group "texture".
bool TextureResourceExists(const std::string& name);

// Initialises the resource group "shaders".
void InitShaderResources();

// The possible values of a render-system option and the index of the current one.
void GetRenderOptionValues(const char* option, std::vector<std::string>& values, int* currentIndex);

// "unique_name<n>": a name not yet used by a scene node or movable object of
// the first scene manager. Valid until the next call.
const char* MakeUniqueName();

// Copies "player".
void GetDefaultPlayerName(char* destination);

// The profiles folder: the documents folder + "/Trakvolt", else
// "../media/profiles". Created when create is set.
const char* GetProfilesFolder(bool create);
// The profiles folder for a documents folder (empty when there is none).
std::string ProfilesFolderIn(const std::string& documents);

// The file names of resource group "custom_music", in the engine's order.
extern std::vector<std::string> g_CustomMusicList;
void ListCustomMusic();

// True for a name that may become a path on disk: not empty, no '/', '\\',
// no "..", not absolute. Names from data files are checked before use.
bool IsPlainFileName(const std::string& name);
