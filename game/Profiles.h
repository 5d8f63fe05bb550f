#pragma once
#include "core/ControlBindings.h"
#include "core/HashedName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Option categories of a profile.
enum E_OptionCategory : int {
    OPTIONS_GRAPHICS = 0,
    OPTIONS_SOUNDS = 1,
    OPTIONS_GAME = 2,
    OPTIONS_UNUSED = 3,
    OPTIONS_ADVANCED = 4,
    OPTIONS_CATEGORY_COUNT = 5,
};

// One option of a profile: its key, its choices and its current value.
struct S_OptionEntry {
    S_HashedName key;
    S_HashedName descriptionKey;         // key + "_Desc"
    std::vector<std::string> labels;     // one per choice; render-system values for render lists
    std::vector<std::string> secondLabels;
    std::vector<S_HashedName> valueKeys;
    uint8_t restart = 0;                 // takes effect when the program starts again
    float value = 0.0f;                  // choice index, 0/1 or slider value
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    uint32_t kind = 0;                   // 0 choice, 1 slider
};

// One stored binding: device kind, code and detail.
struct S_StoredBinding {
    uint32_t kind = 0;
    uint32_t code = 0;
    uint32_t detail = 0;
};

// A player's profile. So far: its name, its options and its control bindings,
// read from "<profiles folder>/<name>.xml", guarded by "<name>.hsx".
struct S_Profile {
    explicit S_Profile(const std::string& profileName);

    S_OptionEntry& AddBoolOption(const char* key, int category, bool value, bool restart);
    S_OptionEntry& AddSliderOption(const char* key, int category, float minimum, float maximum, float step,
                                   float value);
    S_OptionEntry& AddRenderListOption(const char* key, const char* renderOption, int category,
                                       const char* defaultText);

    S_OptionEntry* FindOption(int category, const S_HashedName& key);
    const S_OptionEntry* FindOption(int category, const S_HashedName& key) const;
    S_OptionEntry* FindGraphicsOption(const S_HashedName& key) { return FindOption(OPTIONS_GRAPHICS, key); }
    // True when the option exists and its value is not 0.
    bool IsOptionOn(int category, const S_HashedName& key) const;
    // The value, 0 when the option does not exist.
    float GetOptionValue(int category, const S_HashedName& key) const;
    // The label of the current choice (index = integer part of the value);
    // null when the option is missing or the value lies outside its labels.
    const char* GetOptionChoiceText(int category, const S_HashedName& key) const;

    // Reads the profile document; false when the hash file does not match,
    // the document does not parse or its version is not "1.5".
    bool Load();
    // Copies the three binding sets, the analogue sensitivity and the dead
    // zone into the control table.
    void ApplyControlBindings() const;

    std::string name;
    std::vector<S_OptionEntry> options[OPTIONS_CATEGORY_COUNT];
    S_StoredBinding bindings[kBindingsPerAction][kControlActionCount];
};

// The hash that guards a profile document: djb2 over the raw bytes, zero
// bytes counted as spaces, bytes taken as signed values, no lower-casing.
// 0 when the file cannot be opened.
uint32_t ComputeProfileHash(const std::string& documentPath);

// The global profiles manager.
class C_ProfilesManager {
public:
    ~C_ProfilesManager() { DeleteAllProfiles(); }

    // Start-up of the menus: deletes all profiles, scans the folder again and selects "player".
    void Init();
    // Loads every "*.xml" of the profiles folder; profiles that fail are dropped.
    void ScanProfiles();
    // The profile of that name (case-insensitive, searched from the last)
    // becomes current and its bindings are applied; false and no current
    // profile when none matches.
    bool SelectProfile(const char* name);
    void DeleteAllProfiles();

    S_Profile* GetCurrentProfile() const { return m_current; }
    const std::vector<std::unique_ptr<S_Profile>>& GetProfiles() const { return m_profiles; }
    // Takes a profile into the list (the scan, and tests).
    S_Profile* AddProfile(std::unique_ptr<S_Profile> profile);

private:
    std::vector<std::unique_ptr<S_Profile>> m_profiles;
    S_Profile* m_current = nullptr;
};

extern C_ProfilesManager& g_ProfilesManager;

// The current profile, or null.
inline S_Profile* GetCurrentProfile()
{
    return g_ProfilesManager.GetCurrentProfile();
}
