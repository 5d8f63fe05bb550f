#pragma once
// The effect registrations that scene frames ask for (glow flares, LOD
// partners, billboards, targets, lightmapped models). These are the least
// forms: they keep the records and the frame flags; the effects code that
// draws them fills them in place.

#include "core/HashedName.h"

#include <vector>

class C_Frame;

// A LOD pair: the frame is drawn instead of its partner beyond the distance.
struct S_LodRecord {
    C_Frame* frame = nullptr;
    C_Frame* partner = nullptr;
    float squaredDistance = 0.0f;
};

// One glow-flare entry of "lensflare.xml" attached to a frame.
struct S_GlowRecord {
    C_Frame* frame = nullptr;
    S_HashedName entry;
};

// A frame's target record: its name and the world position it had.
struct S_TargetRecord {
    C_Frame* frame = nullptr;
    S_HashedName name;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float value = 0.0f;
};

// The frames the effects keep turned toward the camera (no references held).
extern std::vector<C_Frame*> g_BillboardFrameList;
extern std::vector<S_LodRecord> g_LodList;
extern std::vector<S_GlowRecord> g_GlowList;
extern std::vector<S_TargetRecord> g_TargetList;
extern std::vector<C_Frame*> g_LightmappedModels;

// Sets frame flags 0x120 and adds a LOD record (frame, partner, 174 x 174).
void RegisterLodObject(C_Frame* frame, C_Frame* partner);
// Attaches the glow flares of the named "lensflare.xml" entry to the frame.
void AttachGlowFlares(C_Frame* frame, const char* entryName);
// Appends the frame to the billboard list (the caller sets flags 0x30).
void AddBillboardFrame(C_Frame* frame);
// Creates or refreshes the frame's target record; frame flags 0x220.
void SetFrameTarget(C_Frame* frame, const S_HashedName& name);
// A placed model's lightmapped sub-entities get their partial materials.
void RegisterLightmappedModel(C_Frame* model);
// A template model's lightmapped sub-entities get their texture units.
void SetupLightmapMaterials(C_Frame* model);
// Drops the frame from every list its flags name.
void UnregisterFrameEffects(C_Frame* frame);
