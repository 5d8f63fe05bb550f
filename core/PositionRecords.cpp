#include "core/PositionRecords.h"

#include "core/HashedName.h"
#include "core/Log.h"
#include "core/Resources.h"

#include <tinyxml.h>

#include <cstdlib>
#include <memory>

namespace {

// Attribute names are matched by their hashed name, so "X" and "x" are one.
const char* AttributeByHash(const TiXmlElement* element, uint32_t hash)
{
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        if (HashName(a->Name()) == hash)
            return a->Value();
    return nullptr;
}

} // namespace

S_PositionRecord::~S_PositionRecord()
{
    FreePositionRecords(*this);
}

void LoadPositionRecords(S_PositionRecord& record, const char* fileName, const char* group)
{
    record.fileName = fileName ? fileName : "";
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument(group, fileName, false));
    if (!document)
        return;
    const TiXmlElement* root = document->FirstChildElement();
    if (!root)
        return;
    static const uint32_t kX = HashName("x"), kY = HashName("y"), kZ = HashName("z");
    for (const TiXmlElement* p = root->FirstChildElement("p"); p; p = p->NextSiblingElement("p")) {
        const char* x = AttributeByHash(p, kX);
        const char* y = AttributeByHash(p, kY);
        const char* z = AttributeByHash(p, kZ);
        if (!x || !y || !z) {
            // A point without all three coordinates would put the traffic at a
            // made-up place; leave it out.
            LogMessage("point list %s: a point without x, y and z is skipped (row %d)", record.fileName.c_str(),
                       p->Row());
            continue;
        }
        auto* point = new S_PositionPoint();
        point->x = static_cast<float>(std::atof(x));
        point->y = static_cast<float>(std::atof(y));
        point->z = static_cast<float>(std::atof(z));
        record.points.push_back(point);
    }
}

void FreePositionRecords(S_PositionRecord& record)
{
    while (!record.points.empty()) {
        delete record.points.back();
        record.points.pop_back();
    }
}
