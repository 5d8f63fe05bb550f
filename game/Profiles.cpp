/*
 * Builds player profiles. Each profile starts from a fixed set of default options, grouped by
 * category. Load then overwrites option values and control bindings from "<name>.xml" in the
 * profiles folder, but only when the four-byte "<name>.hsx" beside it holds that document's hash.
 * ApplyControlBindings copies the loaded bindings and two analog settings into globals. The
 * profiles manager scans the folder, keeps each profile whose Load returns true, and selects one
 * by case-insensitive name, which applies its bindings.
 */
#include "game/Profiles.h"

#include "core/Log.h"
#include "core/Resources.h"
#include "platform/FolderScan.h"

#include <OgreRoot.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

namespace {

// A profile with another version string still has its options and bindings read, but Load then
// returns false.
constexpr const char* kProfileVersion = "1.5";

// The file stores option values by position, so the order of the calls within each category is the
// file layout. Inserting an option here shifts every later value of that category.
void BuildDefaultOptions(S_Profile& profile)
{
    profile.AddRenderListOption("OptionGraphicsVideoMode", "Video Mode", OPTIONS_GRAPHICS,
                                "1024 x 768 @ 32-bit colour");
    profile.AddBoolOption("OptionGraphicsFullscreen", OPTIONS_GRAPHICS, false, true);
    profile.AddBoolOption("OptionGraphicsVSync", OPTIONS_GRAPHICS, false, true);
    profile.AddRenderListOption("OptionGraphicsAntialias", "Anti aliasing", OPTIONS_GRAPHICS, nullptr);
    profile.AddBoolOption("OptionGraphicsLowTexture", OPTIONS_GRAPHICS, false, true);
    profile.AddBoolOption("OptionGraphicsShadersHi", OPTIONS_GRAPHICS, false, true);
    // These seven default to on and need no restart.
    for (const char* key : {"OptionGraphicsPostProcess", "OptionGraphicsShadowCast", "OptionGraphicsArborFronds",
                            "OptionGraphicsGrass", "OptionGraphicsWeatherParticles", "OptionGraphicsLeaves",
                            "OptionGraphicsTraffic"})
        profile.AddBoolOption(key, OPTIONS_GRAPHICS, true, false);

    // Each volume slider runs 0 to 100 in steps of 5 and starts at 80.
    for (const char* key : {"OptionsSoundsMainVolume", "OptionsSoundsSoundVolume", "OptionsSoundsMusicVolume"})
        profile.AddSliderOption(key, OPTIONS_SOUNDS, 0.0f, 100.0f, 5.0f, 80.0f);

    profile.AddBoolOption("OptionsGameCarArcade", OPTIONS_GAME, true, false);
    profile.AddBoolOption("OptionsGameCarDrivingAssistant", OPTIONS_GAME, true, false);
    // The units option is an ordinary on/off option whose two value keys are replaced afterwards.
    S_OptionEntry& units = profile.AddBoolOption("OptionsGameKMorMPH", OPTIONS_GAME, false, false);
    units.valueKeys = {S_HashedName("OptionsGameKM"), S_HashedName("OptionsGameMPH")};
    profile.AddBoolOption("OptionsGameHighLightNextCheckpoint", OPTIONS_GAME, true, false);
    profile.AddBoolOption("OptionsGameHighLightCompasDirection", OPTIONS_GAME, true, false);

    profile.AddSliderOption("OptionsAdvancedSteerLinearity", OPTIONS_ADVANCED, 0.0f, 1.0f, 0.1f, 0.5f);
    profile.AddSliderOption("OptionsAdvancedAnalogSensitivity", OPTIONS_ADVANCED, 1.0f, 10.0f, 0.1f, 1.0f);
    profile.AddSliderOption("OptionsAdvancedAnalogDeadZone", OPTIONS_ADVANCED, 0.0f, 0.2f, 0.01f, 0.1f);
}

// The returned reference is only good until the next append to the same category, because the
// vector may reallocate. The description key is the key text plus "_Desc", e.g.
// "OptionsGameKMorMPH_Desc".
S_OptionEntry& AppendOption(S_Profile& profile, const char* key, int category)
{
    std::vector<S_OptionEntry>& list = profile.options[category];
    list.emplace_back();
    S_OptionEntry& entry = list.back();
    entry.key = S_HashedName(key);
    entry.descriptionKey = S_HashedName(std::string(key) + "_Desc");
    return entry;
}

// Reads four bytes little-endian: 01 02 03 04 gives 0x04030201. A file shorter than four bytes
// gives false and leaves *hash alone. Byte 3 is widened first because shifting an int of 0x80 or
// more left by 24 would overflow int.
bool ReadHashFile(const std::string& path, uint32_t* hash)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    *hash = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

std::string ProfilePath(const std::string& name, const char* extension)
{
    return std::string(GetProfilesFolder(false)) + "/" + name + extension;
}

// Compares the text from the last dot without regard to case, so "a.XML" matches but "a.xml.bak"
// does not.
bool HasXmlExtension(const std::string& fileName)
{
    size_t dot = fileName.rfind('.');
    return dot != std::string::npos && strcasecmp(fileName.c_str() + dot, ".xml") == 0;
}

} // namespace

// An unreadable file hashes to 0 and an empty one to 5381. Otherwise h becomes h * 33 + byte for
// each byte, wrapping at 32 bits. For example, the single byte 'A' (65) gives 5381 * 33 + 65 =
// 177638.
uint32_t ComputeProfileHash(const std::string& documentPath)
{
    std::ifstream in(documentPath, std::ios::binary);
    if (!in)
        return 0;
    uint32_t h = 5381;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        // NUL bytes are hashed as spaces. The casts then sign-extend each byte, so a byte of 0xFF
        // adds 0xFFFFFFFF, which is the same as subtracting 1.
        char c = *it == '\0' ? ' ' : *it;
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

S_Profile::S_Profile(const std::string& profileName) : name(profileName)
{
    BuildDefaultOptions(*this);
}

S_OptionEntry& S_Profile::AddBoolOption(const char* key, int category, bool value, bool restart)
{
    S_OptionEntry& entry = AppendOption(*this, key, category);
    entry.labels = {"No", "Yes"};
    entry.secondLabels = {"", ""};
    entry.valueKeys = {S_HashedName("OptionDisabled"), S_HashedName("OptionEnabled")};
    entry.restart = restart ? 1 : 0;
    entry.value = value ? 1.0f : 0.0f;
    entry.minimum = 0.0f;
    entry.maximum = 1.0f;
    entry.step = 1.0f;
    entry.kind = 0;
    return entry;
}

S_OptionEntry& S_Profile::AddSliderOption(const char* key, int category, float minimum, float maximum, float step,
                                          float value)
{
    S_OptionEntry& entry = AppendOption(*this, key, category);
    entry.value = value;
    entry.minimum = minimum;
    entry.maximum = maximum;
    entry.step = step;
    entry.kind = 1;
    return entry;
}

S_OptionEntry& S_Profile::AddRenderListOption(const char* key, const char* renderOption, int category,
                                              const char* defaultText)
{
    S_OptionEntry& entry = AppendOption(*this, key, category);
    std::vector<std::string> values;
    int current = 0;
    // Without an engine root the list stays empty and the value stays 0.
    if (Ogre::Root::getSingletonPtr())
        GetRenderOptionValues(renderOption, values, &current);
    entry.labels = values;
    entry.secondLabels = values;
    entry.valueKeys.assign(values.size(), S_HashedName());
    entry.value = static_cast<float>(current);
    // A value matching defaultText, compared without regard to case, overrides the renderer's
    // current index. The last match wins, and with no match the current index is kept.
    if (defaultText)
        for (size_t i = 0; i < values.size(); ++i)
            if (strcasecmp(values[i].c_str(), defaultText) == 0)
                entry.value = static_cast<float>(i);
    entry.minimum = 0.0f;
    entry.maximum = 100.0f;
    entry.step = 1.0f;
    entry.restart = 1;
    entry.kind = 0;
    return entry;
}

S_OptionEntry* S_Profile::FindOption(int category, const S_HashedName& key)
{
    return const_cast<S_OptionEntry*>(static_cast<const S_Profile*>(this)->FindOption(category, key));
}

const S_OptionEntry* S_Profile::FindOption(int category, const S_HashedName& key) const
{
    if (category < 0 || category >= OPTIONS_CATEGORY_COUNT)
        return nullptr;
    const std::vector<S_OptionEntry>& list = options[category];
    // Only the hashes are compared. The search runs from the end, so when two entries share a hash
    // the later one is found.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].key.hash == key.hash)
            return &list[i];
    return nullptr;
}

bool S_Profile::IsOptionOn(int category, const S_HashedName& key) const
{
    const S_OptionEntry* entry = FindOption(category, key);
    return entry && entry->value != 0.0f;
}

float S_Profile::GetOptionValue(int category, const S_HashedName& key) const
{
    const S_OptionEntry* entry = FindOption(category, key);
    return entry ? entry->value : 0.0f;
}

const char* S_Profile::GetOptionChoiceText(int category, const S_HashedName& key) const
{
    const S_OptionEntry* entry = FindOption(category, key);
    // The !(value >= 0) test refuses both negative values and NaN. The value is truncated, so 1.7
    // selects label 1.
    if (!entry || !(entry->value >= 0.0f))
        return nullptr;
    size_t index = static_cast<size_t>(entry->value);
    if (index >= entry->labels.size())
        return nullptr;
    return entry->labels[index].c_str();
}

bool S_Profile::Load()
{
    const std::string documentPath = ProfilePath(name, ".xml");
    uint32_t stored = 0;
    // A missing or short hash file refuses the profile. An unreadable document hashes to 0, so it
    // passes here only against a stored 0, and LoadFile then refuses it.
    if (!ReadHashFile(ProfilePath(name, ".hsx"), &stored) || stored != ComputeProfileHash(documentPath)) {
        LogMessage("profile '%s' refused: hash does not match", name.c_str());
        return false;
    }
    TiXmlDocument document;
    if (!document.LoadFile(documentPath.c_str())) {
        LogMessage("profile '%s' refused: %s", name.c_str(), document.ErrorDesc());
        return false;
    }
    TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    const char* version = root->Attribute("version");
    bool ok = version && strcasecmp(version, kProfileVersion) == 0;

    // Options are stored by position; surplus entries are ignored.
    int category = 0;
    // The nth "options_category" element fills category n, and its nth "option" element fills
    // entry n. Extra groups or options are ignored, and missing ones keep their defaults. atof
    // turns non-numeric text into 0.
    for (TiXmlElement* group = root->FirstChildElement("options_category");
         group && category < OPTIONS_CATEGORY_COUNT; group = group->NextSiblingElement("options_category"), ++category) {
        size_t index = 0;
        for (TiXmlElement* option = group->FirstChildElement("option");
             option && index < options[category].size(); option = option->NextSiblingElement("option"), ++index) {
            if (const char* value = option->Attribute("current_state"))
                options[category][index].value = static_cast<float>(atof(value));
        }
    }

    // Bindings packed as kind * 65536 + code * 256 + detail, action by action.
    int action = 0;
    // The nth "control" element is action n. A missing set attribute reads as 0, which is kind 0,
    // code 0 and detail 0.
    for (TiXmlElement* control = root->FirstChildElement("control"); control && action < kControlActionCount;
         control = control->NextSiblingElement("control"), ++action) {
        static const char* const kSets[kBindingsPerAction] = {"I", "II", "III"};
        for (int set = 0; set < kBindingsPerAction; ++set) {
            const char* text = control->Attribute(kSets[set]);
            int v = text ? atoi(text) : 0;
            // For example, 131844 = 2 * 65536 + 3 * 256 + 4 gives kind 2 and code 3. The detail is
            // then 131844 - (2 * 256 + 3) * 256 = 4.
            int kind = v / 65536;
            int code = (v - kind * 65536) / 256;
            int detail = v - (kind * 256 + code) * 256;
            bindings[set][action] = {static_cast<uint32_t>(kind), static_cast<uint32_t>(code),
                                     static_cast<uint32_t>(detail)};
        }
    }
    // The result reflects only the version check. Options and bindings have been overwritten
    // either way.
    return ok;
}

void S_Profile::ApplyControlBindings() const
{
    for (int action = 0; action < kControlActionCount; ++action) {
        for (int set = 0; set < kBindingsPerAction; ++set) {
            // Stored bindings are indexed [set][action], while the global table is indexed
            // [action][set].
            const S_StoredBinding& stored = bindings[set][action];
            S_ControlBinding& binding = g_ControlBindings[action][set];
            binding.kind = stored.kind;
            binding.code = stored.code;
            binding.detail = stored.detail;
            // A key binding without a key is no binding.
            if (stored.kind == BINDING_KEY && stored.code == 0)
                binding.kind = BINDING_NONE;
        }
    }
    // These are read even after a failed Load, so a refused profile applies its defaults, 1.0 and
    // 0.1.
    g_AnalogSensitivity = GetOptionValue(OPTIONS_ADVANCED, S_HashedName("OptionsAdvancedAnalogSensitivity"));
    g_AnalogDeadZone = GetOptionValue(OPTIONS_ADVANCED, S_HashedName("OptionsAdvancedAnalogDeadZone"));
}

void C_ProfilesManager::Init()
{
    LogMessage("C_ProfilesManager::Init()");
    // If no scanned profile carries the default player name, no profile ends up selected.
    DeleteAllProfiles();
    ScanProfiles();
    char player[64];
    GetDefaultPlayerName(player);
    SelectProfile(player);
}

void C_ProfilesManager::ScanProfiles()
{
    std::vector<std::string> names;
    // Hidden files are skipped, and the profile name is the file name up to its last dot.
    platform::ListFiles(GetProfilesFolder(true), ".xml", [&](const std::string& fileName, const std::string&) {
        if (!fileName.empty() && fileName[0] != '.' && HasXmlExtension(fileName))
            names.push_back(fileName.substr(0, fileName.rfind('.')));
    });
    // Any profile whose Load returns false is dropped, including one that only has a different
    // version string.
    for (size_t i = names.size(); i-- > 0;) {
        auto profile = std::make_unique<S_Profile>(names[i]);
        if (profile->Load())
            AddProfile(std::move(profile));
    }
}

bool C_ProfilesManager::SelectProfile(const char* name)
{
    // The current profile is cleared first, so a failed selection leaves none selected.
    m_current = nullptr;
    if (!name)
        return false;
    // The search runs from the end, so of two profiles whose names differ only in case, the one
    // added later is chosen.
    for (size_t i = m_profiles.size(); i-- > 0;) {
        if (strcasecmp(m_profiles[i]->name.c_str(), name) == 0) {
            m_current = m_profiles[i].get();
            m_current->ApplyControlBindings();
            return true;
        }
    }
    return false;
}

void C_ProfilesManager::DeleteAllProfiles()
{
    m_profiles.clear();
    // Clearing the list destroys every profile, so the current pointer is reset with it.
    m_current = nullptr;
}

S_Profile* C_ProfilesManager::AddProfile(std::unique_ptr<S_Profile> profile)
{
    m_profiles.push_back(std::move(profile));
    // The pointer stays valid as more profiles are added, because the vector owns them through
    // unique_ptr. It lasts until DeleteAllProfiles.
    return m_profiles.back().get();
}
