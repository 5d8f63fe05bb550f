#include "core/XmlAttributes.h"

#include "core/HashedName.h"

#include <tinyxml.h>

// Walks the attributes in order and returns the first whose name hash equals the asked name's
// hash; a null element gives null.
const char* FindAttributeByHash(const TiXmlElement* element, const char* name)
{
    if (!element)
        return nullptr;
    const uint32_t hash = HashName(name);
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        if (HashName(a->Name()) == hash)
            return a->Value();
    return nullptr;
}
