#pragma once
// Crash objects: free bodies the world throws around (boxes, barrels, parts
// that came off a car). Kind 5; each keeps its 232-byte ".bin" record.
#include "scene/Entity.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class C_DeformObject;

class C_CrashObject : public C_Actor {
public:
    C_CrashObject() { m_kind = ENTITY_CRASH_OBJECT; }

    bool SetBinTable(const S_EntityBinTable& table) override;
    void Update(float dt) override {}

    // Makes a crash object that takes over a part (and the parts hanging on
    // it) of owner, hangs it in the game scene and activates it. Null when
    // that cannot be done (no crash body exists yet to take the part over).
    static C_CrashObject* CreateFromPart(C_DeformObject* owner, int part);

    C_DeformObject* body = nullptr; // the free body; null until one is made
    int behaviourMode = 0;          // 1: a part dropped from a car
    float distanceLimit = FLT_MAX;  // the update compares squared distances with its square
    std::vector<uint8_t> binRecord;
};

// Test seam: who makes crash objects from parts (null: nobody, the default).
using CrashObjectMaker = C_CrashObject* (*)(C_DeformObject* owner, int part);
void SetCrashObjectMaker(CrashObjectMaker maker);
