/*
 * Reads the point list file into heap-allocated points that the record owns. LoadPositionRecords
 * appends points. FreePositionRecords deletes them, and the destructor calls it, so a record frees
 * its points when it goes out of scope.
 */
#include "core/PositionRecords.h"

#include "core/Log.h"
#include "core/Resources.h"
#include "core/XmlAttributes.h"

#include <tinyxml.h>

#include <cstdlib>
#include <memory>

S_PositionRecord::~S_PositionRecord()
{
    FreePositionRecords(*this);
}

void LoadPositionRecords(S_PositionRecord& record, const char* fileName, const char* group)
{
    // The name is stored before loading, so it is kept even when the file is missing or empty.
    record.fileName = fileName ? fileName : "";
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument(group, fileName, false));
    if (!document)
        return;
    const TiXmlElement* root = document->FirstChildElement();
    if (!root)
        return;
    // Only "p" elements are read; siblings with other names are passed over.
    for (const TiXmlElement* p = root->FirstChildElement("p"); p; p = p->NextSiblingElement("p")) {
        const char* x = FindAttributeByHash(p, "x");
        const char* y = FindAttributeByHash(p, "y");
        const char* z = FindAttributeByHash(p, "z");
        if (!x || !y || !z) {
            // A point without all three coordinates would put the traffic at a
            // made-up place; leave it out.
            LogMessage("point list %s: a point without x, y and z is skipped (row %d)", record.fileName.c_str(),
                       p->Row());
            continue;
        }
        auto* point = new S_PositionPoint();
        // atof gives 0 for text that is not a number, so such a coordinate becomes 0 rather than
        // being rejected.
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
