#include "vehicles/PropTokens.h"

#include "core/ModelProps.h"
#include "scene/Frame.h"

#include <cstdlib>
#include <cstring>

namespace {

bool TokenMatches(const char* token, const char* text, size_t textLength, bool prefix)
{
    if (prefix)
        return std::strncmp(token, text, textLength) == 0;
    return std::strcmp(token, text) == 0;
}

// The frame's tokens from the last: the index of the first that matches, or -1.
int FindLastMatch(const char* props, const char* text, bool prefix)
{
    const size_t length = std::strlen(text);
    for (int i = ModelProps::CountTokens(props) - 1; i >= 0; --i) {
        const char* token = ModelProps::GetToken(i, props);
        if (token && TokenMatches(token, text, length, prefix))
            return i;
    }
    return -1;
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
    for (int i = ModelProps::CountTokens(props) - 1; i >= 0; --i) {
        const char* token = ModelProps::GetToken(i, props);
        if (token && std::strncmp(token, prefix, length) == 0)
            ++count;
    }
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
    const int count = ModelProps::CountTokens(props);
    for (int i = 0; i < count; ++i) {
        const char* token = ModelProps::GetToken(i, props);
        if (token && std::strncmp(token, prefix, length) == 0 && n-- == 0)
            return token;
    }
    return nullptr;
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
