#include "core/TextManager.h"

#include "core/Log.h"

void TextManager::Load()
{
    LogMessage("TextManager::Load");
}

const char* TextManager::GetText(const char* id)
{
    return texts[HashName(id)].c_str();
}
