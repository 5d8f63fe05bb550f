/*
 * Maps lowercased type names to maker functions in one process-wide table. Registering and
 * creating both lower the name the same way, so case never matters. A null name is registered
 * under the empty key, but creation refuses null and empty names before the lookup.
 */
#include "game/ActorFactory.h"

#include <cctype>
#include <map>
#include <string>

namespace {

// Never destroyed: makers may register before program entry.
std::map<std::string, ActorMaker>& Makers()
{
    static auto* makers = new std::map<std::string, ActorMaker>();
    return *makers;
}

std::string Key(const char* typeName)
{
    std::string key = typeName ? typeName : "";
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

void RegisterActorType(const char* typeName, ActorMaker maker)
{
    if (maker)
        Makers()[Key(typeName)] = maker;
    else
        Makers().erase(Key(typeName));
}

C_Actor* CreateActorByTypeName(const char* typeName)
{
    if (!typeName || !*typeName)
        return nullptr;
    auto it = Makers().find(Key(typeName));
    // Each hit calls the maker again, so every call gives a separate actor.
    return it == Makers().end() ? nullptr : it->second();
}
