#pragma once
// The model-property tables: for each model, the property string of each of
// its frames (';'-separated tokens the body builders parse), read from the
// model's own table "<mesh>.xml" on first use and cached.

#include <cstdint>
#include <map>
#include <string>

class C_Frame;

struct S_ModelPropsTable {
    // HashName of a frame name -> that frame's property string.
    std::map<uint32_t, std::string> props;
};

class ModelProps {
public:
    // A new table read from "<mesh>.xml" (the entry "<mesh>.xml2" of group
    // "table"); empty when the file is missing. The caller owns it.
    static S_ModelPropsTable* Load(const char* mesh);
    // The property string of a frame of a model (its owner is a model frame),
    // from the cache; null for a frame that has no owning model.
    static const char* GetEntityProps(C_Frame* frame);
    // The entry of the frame's name; a missing name gets an empty entry.
    static const char* GetFrameProps(S_ModelPropsTable* table, C_Frame* frame);
    static const char* GetFrameProps(S_ModelPropsTable* table, uint32_t frameNameHash);
    // The cached table of a mesh, loaded on a miss.
    static S_ModelPropsTable* GetTable(const std::string& mesh);

    static int CountTokens(const char* text);
    // Token 'index' of the ';'-separated text, in a buffer valid until the
    // next call; null past the last token or for a null or empty text;
    // the empty string for index -1.
    static const char* GetToken(int index, const char* text);

    // Only once the cache was started (g_ModelPropsStarted, set by the
    // start-up step "ModelProps::Init"): deletes every table and clears the flag.
    static void Clear();
    static size_t CachedCount();
};
