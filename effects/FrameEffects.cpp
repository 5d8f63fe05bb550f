/*
 * Keeps flat global lists of effect registrations, each keyed by a raw frame pointer. The register
 * functions append records, mark the frame with flags, and on first use plug callbacks into
 * g_FrameServices so that frames can report copies and deaths. CopyGlowFlares and RefreshTarget
 * give a copied frame the glow entries and target name of its source. UnregisterFrameEffects drops
 * every record that names a frame, including LOD records where the frame is only the partner.
 */
#include "effects/FrameEffects.h"

#include "scene/Frame.h"

#include <algorithm>

// These lists own nothing. A frame's entries stay until UnregisterFrameEffects drops them.
std::vector<C_Frame*> g_BillboardFrameList;
std::vector<S_LodRecord> g_LodList;
std::vector<S_GlowRecord> g_GlowList;
std::vector<S_TargetRecord> g_TargetList;
std::vector<C_Frame*> g_LightmappedModels;

namespace {

// 174 x 174: beyond 174 units the LOD frame replaces its partner.
constexpr float kLodSquaredDistance = 30276.0f;

void CopyGlowFlares(C_Frame* source, C_Frame* frame)
{
    // The count is taken before the loop so that the copies appended below are not scanned again.
    // This also keeps source == frame from looping forever. Indexing stays valid even when
    // push_back reallocates.
    const size_t count = g_GlowList.size();
    for (size_t i = 0; i < count; ++i)
        if (g_GlowList[i].frame == source)
            g_GlowList.push_back({frame, g_GlowList[i].entry});
}

void RefreshTarget(C_Frame* frame, C_Frame* source)
{
    // Only the source's first target record is used; a source with no record leaves the frame
    // untouched.
    for (const S_TargetRecord& record : g_TargetList)
        if (record.frame == source) {
            SetFrameTarget(frame, record.name);
            // SetFrameTarget may append to g_TargetList, so returning at once avoids using this
            // loop's invalidated iterator.
            return;
        }
}

// Frames tell the effects about copies and deaths through their services;
// the first registration installs them (unless something else already did).
void InstallServices()
{
    // A slot is filled only when it is empty, so a handler installed elsewhere is kept and
    // repeated calls change nothing.
    if (!g_FrameServices.unregisterEffects)
        g_FrameServices.unregisterEffects = UnregisterFrameEffects;
    if (!g_FrameServices.addBillboardFrame)
        g_FrameServices.addBillboardFrame = AddBillboardFrame;
    if (!g_FrameServices.copyGlowFlares)
        g_FrameServices.copyGlowFlares = CopyGlowFlares;
    if (!g_FrameServices.refreshTarget)
        g_FrameServices.refreshTarget = RefreshTarget;
}

template <typename T, typename Pred>
void SwapRemoveIf(std::vector<T>& list, Pred pred)
{
    // Walking backwards, the element moved into slot i comes from a higher index that was already
    // tested, so nothing is skipped. Order is not kept: [A,B,A] minus A goes to [A,B], then [B].
    for (size_t i = list.size(); i-- > 0;)
        if (pred(list[i])) {
            list[i] = list.back();
            list.pop_back();
        }
}

} // namespace

void RegisterLodObject(C_Frame* frame, C_Frame* partner)
{
    if (!frame)
        return;
    InstallServices();
    frame->AddFlags(FRAME_LOD | FRAME_HAS_EFFECTS);
    // The partner is named by the record too: its death must drop the record.
    if (partner)
        partner->AddFlags(FRAME_HAS_EFFECTS);
    // Duplicates are not checked, so registering the same pair twice gives two records.
    g_LodList.push_back({frame, partner, kLodSquaredDistance});
}

void AttachGlowFlares(C_Frame* frame, const char* entryName)
{
    if (!frame)
        return;
    InstallServices();
    g_GlowList.push_back({frame, S_HashedName(entryName)});
}

void AddBillboardFrame(C_Frame* frame)
{
    if (!frame)
        return;
    InstallServices();
    // The linear search keeps each frame in the list at most once.
    if (std::find(g_BillboardFrameList.begin(), g_BillboardFrameList.end(), frame) == g_BillboardFrameList.end())
        g_BillboardFrameList.push_back(frame);
}

void SetFrameTarget(C_Frame* frame, const S_HashedName& name)
{
    if (!frame)
        return;
    InstallServices();
    frame->AddFlags(FRAME_TARGET | FRAME_HAS_EFFECTS);
    S_TargetRecord* record = nullptr;
    for (S_TargetRecord& r : g_TargetList)
        if (r.frame == frame)
            record = &r;
    // A frame gets a new record only when none exists, so each frame holds one record and a repeat
    // call just renames it.
    if (!record) {
        g_TargetList.push_back(S_TargetRecord{});
        record = &g_TargetList.back();
        record->frame = frame;
    }
    record->name = name;
    // Without a node, a new record keeps the zero position and an existing one keeps its old
    // position.
    if (frame->GetNode()) {
        const S_Matrix34& world = frame->GetWorldMatrix();
        // Elements 3, 7 and 11 of the world matrix are copied once, here. The record does not
        // follow later moves.
        record->position[0] = world.m[3];
        record->position[1] = world.m[7];
        record->position[2] = world.m[11];
    }
}

void RegisterLightmappedModel(C_Frame* model)
{
    // The lightmap shading programs come with the effects; until a model
    // uses them there is nothing to set up.
    (void)model;
}

void SetupLightmapMaterials(C_Frame* model)
{
    (void)model;
}

void UnregisterFrameEffects(C_Frame* frame)
{
    // Records are removed from all five lists whatever the frame's flags are, and LOD records go
    // when the frame is on either side.
    SwapRemoveIf(g_BillboardFrameList, [frame](C_Frame* f) { return f == frame; });
    SwapRemoveIf(g_LodList, [frame](const S_LodRecord& r) { return r.frame == frame || r.partner == frame; });
    SwapRemoveIf(g_GlowList, [frame](const S_GlowRecord& r) { return r.frame == frame; });
    SwapRemoveIf(g_TargetList, [frame](const S_TargetRecord& r) { return r.frame == frame; });
    SwapRemoveIf(g_LightmappedModels, [frame](C_Frame* f) { return f == frame; });
}
