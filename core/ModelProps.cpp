/*
 * Maps each model to a table of its frames' property strings and reads single tokens from those
 * ';'-separated strings. GetEntityProps goes from a frame to its parent model frame, then to that
 * model's table through GetTable, then to the frame's entry through GetFrameProps. The cache of
 * tables lives until Clear, which works only while g_ModelPropsStarted is set. GetToken writes
 * into one shared buffer, so each result must be used or copied before the next call, and
 * CountTokens calls it too.
 */
#include "core/ModelProps.h"

#include "core/Application.h"
#include "core/HashedName.h"
#include "core/Resources.h"

#include "scene/OSM.h"

#include <tinyxml.h>

#include <memory>

namespace {
// Mesh name (compared exactly) -> its table.
std::map<std::string, std::unique_ptr<S_ModelPropsTable>>& Cache()
{
    // Function-local static, so the map is built on first use; it owns every table it holds.
    static std::map<std::string, std::unique_ptr<S_ModelPropsTable>> cache;
    return cache;
}

constexpr int kTokenBufferSize = 1024;
char g_token[kTokenBufferSize];
} // namespace

S_ModelPropsTable* ModelProps::Load(const char* mesh)
{
    // A table is returned even when the name or file is missing, so GetTable caches an empty table
    // and never retries that file.
    auto* table = new S_ModelPropsTable();
    if (!mesh)
        return table;
    const std::string file = std::string(mesh) + ".xml";
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("table", file.c_str(), false));
    if (!document)
        return table;
    TiXmlElement* root = document->FirstChildElement();
    if (!root)
        return table;
    // Rows start at the first "frame" element; every later sibling counts.
    for (TiXmlElement* row = root->FirstChildElement("frame"); row; row = row->NextSiblingElement()) {
        const char* name = row->Attribute("name");
        const char* props = row->Attribute("props");
        // Rows missing either attribute are dropped; a later row with the same name hash
        // overwrites an earlier one.
        if (name && props)
            table->props[HashName(name)] = props;
    }
    return table;
}

S_ModelPropsTable* ModelProps::GetTable(const std::string& mesh)
{
    auto& cache = Cache();
    auto it = cache.find(mesh);
    if (it == cache.end())
        it = cache.emplace(mesh, std::unique_ptr<S_ModelPropsTable>(Load(mesh.c_str()))).first;
    return it->second.get();
}

const char* ModelProps::GetEntityProps(C_Frame* frame)
{
    // A frame of a placed model hangs in the frame tree directly under its
    // model, whose file name names the table.
    C_Frame* owner = frame ? frame->GetParentFrame() : nullptr;
    if (!owner || owner->GetType() != FRAME_MODEL)
        return nullptr;
    auto* model = dynamic_cast<C_OSM*>(owner);
    if (!model)
        return nullptr;
    return GetFrameProps(GetTable(model->GetFileName()), frame);
}

const char* ModelProps::GetFrameProps(S_ModelPropsTable* table, C_Frame* frame)
{
    return frame ? GetFrameProps(table, frame->GetName().hash) : nullptr;
}

const char* ModelProps::GetFrameProps(S_ModelPropsTable* table, uint32_t frameNameHash)
{
    if (!table)
        return nullptr;
    // operator[] inserts an empty string for an unknown hash; the pointer points into the map node
    // and stays valid until the table is deleted or that entry is assigned again.
    return table->props[frameNameHash].c_str();
}

int ModelProps::CountTokens(const char* text)
{
    // Each GetToken call scans again from the start of the text, so counting costs n scans; "a;b"
    // gives tokens "a" and "b", then null at index 2, so the count is 2.
    if (!text || !GetToken(0, text))
        return 0;
    int count = 1;
    while (GetToken(count, text))
        ++count;
    return count;
}

const char* ModelProps::GetToken(int index, const char* text)
{
    if (!text || !*text)
        return nullptr;
    if (index == -1) {
        g_token[0] = '\0';
        return g_token;
    }
    const char* p = text;
    for (int i = 0;; ++i) {
        int n = 0;
        while (*p && *p != ';' && n < kTokenBufferSize - 1)
            g_token[n++] = *p++;
        g_token[n] = '\0';
        bool last = false;
        if (*p == ';')
            ++p; // the separator is skipped
        else if (!*p)
            last = true;
        // else: a token of 1023 characters; the rest of it is the next token.
        if (i == index)
            return (last && n == 0) ? nullptr : g_token;
        if (last)
            return nullptr;
    }
}

void ModelProps::Clear()
{
    if (!g_ModelPropsStarted)
        return;
    Cache().clear();
    g_ModelPropsStarted = 0;
}

size_t ModelProps::CachedCount()
{
    return Cache().size();
}
