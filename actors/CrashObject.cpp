/*
 * Keeps a crash object's raw record as bytes, and hands part take-overs to whatever maker function
 * SetCrashObjectMaker last installed.
 */
#include "actors/CrashObject.h"

namespace {
CrashObjectMaker g_Maker = nullptr;
} // namespace

bool C_CrashObject::SetBinTable(const S_EntityBinTable& table)
{
    // A null byte pointer empties the record instead; the call reports success either way.
    if (table.bytes)
        binRecord.assign(table.bytes, table.bytes + table.size);
    else
        binRecord.clear();
    return true;
}

C_CrashObject* C_CrashObject::CreateFromPart(C_DeformObject* owner, int part)
{
    if (!owner || !g_Maker)
        return nullptr;
    return g_Maker(owner, part);
}

void SetCrashObjectMaker(CrashObjectMaker maker)
{
    g_Maker = maker;
}
