#include "vehicles/PropTokens.h"

#include "core/ModelProps.h"
#include "scene/Frame.h"

#include <cstdlib>
#include <cstring>

namespace {

// Splits text exactly as ModelProps::GetToken does (tokens of at most 1023
// bytes, an empty last token not counted) in one pass without copying: each
// token's index, start and length go to visit, which returns true to stop.
template <class Visit>
void ForEachToken(const char* text, Visit visit)
{
    if (!text || !*text)
        return;
    constexpr size_t kMaxToken = 1023; // the shared token buffer holds 1024 bytes
    const char* p = text;
    for (int i = 0;; ++i) {
        const char* begin = p;
        size_t length = 0;
        while (*p && *p != ';' && length < kMaxToken) {
            ++p;
            ++length;
        }
        bool last = false;
        if (*p == ';')
            ++p;
        else if (!*p)
            last = true;
        if (last && length == 0)
            return;
        if (visit(i, begin, length) || last)
            return;
    }
}

bool TokenMatches(const char* token, size_t tokenLength, const char* text, size_t textLength, bool prefix)
{
    if (prefix ? tokenLength < textLength : tokenLength != textLength)
        return false;
    return std::memcmp(token, text, textLength) == 0;
}

// The index of the last token that matches, or -1: the probe reads the
// string once, so its cost is linear in the string's length.
int FindLastMatch(const char* props, const char* text, bool prefix)
{
    const size_t length = std::strlen(text);
    int found = -1;
    ForEachToken(props, [&](int i, const char* token, size_t tokenLength) {
        if (TokenMatches(token, tokenLength, text, length, prefix))
            found = i;
        return false;
    });
    return found;
}

} // namespace

const char* FindPropToken(C_Frame* frame, const char* text, bool prefix)
{
    if (!frame || !text)
        return nullptr;
    const char* props = ModelProps::GetEntityProps(frame);
    if (!props)
        return nullptr;
    const int index = FindLastMatch(props, text, prefix);
    // Read once more: the search may have left a later token in the buffer.
    return index >= 0 ? ModelProps::GetToken(index, props) : nullptr;
}

int CountPropTokens(C_Frame* frame, const char* prefix)
{
    if (!frame || !prefix)
        return 0;
    const char* props = ModelProps::GetEntityProps(frame);
    if (!props)
        return 0;
    const size_t length = std::strlen(prefix);
    int count = 0;
    ForEachToken(props, [&](int, const char* token, size_t tokenLength) {
        count += TokenMatches(token, tokenLength, prefix, length, true);
        return false;
    });
    return count;
}

const char* GetPropTokenAt(C_Frame* frame, const char* prefix, int n)
{
    if (!frame || !prefix || n < 0)
        return nullptr;
    const char* props = ModelProps::GetEntityProps(frame);
    if (!props)
        return nullptr;
    const size_t length = std::strlen(prefix);
    int found = -1;
    ForEachToken(props, [&](int i, const char* token, size_t tokenLength) {
        if (TokenMatches(token, tokenLength, prefix, length, true) && n-- == 0)
            found = i;
        return found >= 0;
    });
    return found >= 0 ? ModelProps::GetToken(found, props) : nullptr;
}

void FindPropTokenInTree(C_Frame* frame, std::vector<C_Frame*>* list, const char* text, bool prefix)
{
    if (!frame || !list)
        return;
    if (!text) {
        list->push_back(frame);
    } else {
        const char* props = ModelProps::GetEntityProps(frame);
        if (props && FindLastMatch(props, text, prefix) >= 0)
            list->push_back(frame);
    }
    for (int i = frame->GetNumChildNodes() - 1; i >= 0; --i) {
        if (C_Frame* child = frame->GetChildNodeFrame(static_cast<uint16_t>(i)))
            FindPropTokenInTree(child, list, text, prefix);
    }
}

int ParsePropAxesValues(const char* text, bool* x, bool* y, bool* z, float* values, int maxCount)
{
    bool flags[3] = {false, false, false};
    int count = 0;
    if (text && *text) {
        for (int i = 0; i < maxCount; ++i)
            values[i] = 0.0f;
        const char* p = text;
        bool inNumber = false;
        const char* numberStart = nullptr;
        for (;; ++p) {
            const char c = *p;
            if (inNumber) {
                if (c && (c == '.' || c == '-' || (c >= '0' && c <= '9')))
                    continue;
                // The run ends before this byte; at most 31 bytes are read.
                char buffer[32];
                size_t length = static_cast<size_t>(p - numberStart);
                if (length > sizeof buffer - 1)
                    length = sizeof buffer - 1;
                std::memcpy(buffer, numberStart, length);
                buffer[length] = '\0';
                const float value = static_cast<float>(std::atof(buffer));
                if (count < maxCount)
                    values[count++] = value;
                inNumber = false;
                // The byte that ended the number is scanned below.
            }
            // Spaces, control bytes and bytes 128..255 (negative as signed
            // bytes) separate; so does the terminating zero.
            if (static_cast<signed char>(c) <= ' ') {
                if (!c)
                    break;
                continue;
            }
            if (c == 'x' || c == 'X')
                flags[0] = true;
            else if (c == 'y' || c == 'Y')
                flags[1] = true;
            else if (c == 'z' || c == 'Z')
                flags[2] = true;
            else if (c != ',') {
                inNumber = true;
                numberStart = p;
            }
        }
    }
    if (x)
        *x = flags[0];
    if (y)
        *y = flags[1];
    if (z)
        *z = flags[2];
    return count;
}
