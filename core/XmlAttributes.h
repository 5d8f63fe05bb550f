#pragma once
// Attribute lookup by hashed name: the attribute whose name has the same
// hash (so the same text in any letter case) as the name asked for.
class TiXmlElement;

// The attribute's value, or null when the element has none of that name.
const char* FindAttributeByHash(const TiXmlElement* element, const char* name);
