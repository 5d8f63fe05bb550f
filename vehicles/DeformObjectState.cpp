// Saving a deformable object's damage into a KLF blob and putting it back.
#include "vehicles/DeformObjectState.h"

#include "core/KlfStore.h"
#include "core/Log.h"
#include "scene/Frame.h"
#include "vehicles/DeformObject.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace deform_state {

void RecordName(const char* name, int position, char (&out)[kRecordNameSize])
{
    std::snprintf(out, sizeof out, "%s_%d", name, position);
}

void PartPrefix(const S_Part* part, char (&out)[kPrefixSize])
{
    FramePrefix(part ? part->FirstVisual() : nullptr, out);
}

void FramePrefix(const C_Frame* frame, char (&out)[kPrefixSize])
{
    KlfMakeOwnerKey(frame, out, sizeof out);
}

} // namespace deform_state

using namespace deform_state;

namespace {

// A saved float that is not a number or infinite is treated as absent: it
// would spread through masses and bodies.
bool GetFiniteFloat(const char* name, const char* prefix, const S_KlfStore& store, float& value)
{
    float read = 0.0f;
    if (!KlfGetFloat(name, prefix, store, read) || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

bool GetFiniteMatrix(const char* name, const char* prefix, const S_KlfStore& store, S_Matrix34& value)
{
    S_Matrix34 read;
    if (!KlfGetMatrix(name, prefix, store, read))
        return false;
    for (float f : read.m)
        if (!std::isfinite(f))
            return false;
    value = read;
    return true;
}

void HideDroppedBelow(const C_DeformObject& object, int index)
{
    // Dropping a part passes over children that are already dropped; saved
    // together with it they still show their looks on a fresh object.
    std::vector<int32_t> pending(1, index);
    std::vector<char> seen(object.Parts().size(), 0);
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        S_Part* part = object.RealPart(at);
        if (!part || seen[at])
            continue;
        seen[at] = 1;
        if (part->flags & PART_DROPPED)
            if (C_Frame* visual = part->ActualVisual())
                visual->SetVisible(false);
        for (int32_t child : part->children)
            pending.push_back(child);
    }
}

// Owner placements are saved from the frames' engine orientation and
// position: a rotation without scale and a translation. Anything else (a
// skewed, singular or far-off matrix) would hand the engine a broken node.
bool IsRigidPlacement(const S_Matrix34& m)
{
    constexpr float kTolerance = 1e-3f;
    constexpr float kFarthest = 1.0e7f; // metres; well past any scene
    for (int row = 0; row < 3; ++row) {
        for (int other = row; other < 3; ++other) {
            const float dot = m(row, 0) * m(other, 0) + m(row, 1) * m(other, 1) + m(row, 2) * m(other, 2);
            if (std::fabs(dot - (row == other ? 1.0f : 0.0f)) > kTolerance)
                return false;
        }
        if (!(std::fabs(m(row, 3)) <= kFarthest))
            return false;
    }
    return true;
}

} // namespace

int C_DeformObject::SaveState(uint8_t* buffer, size_t& size)
{
    if (m_copy)
        return 0;
    S_KlfStore store;
    for (size_t i = m_parts.size(); i-- > 0;)
        if (m_parts[i])
            SavePartState(static_cast<int>(i), m_parts[i], store);
    SaveOwnerState(store);
    if (KlfBlobSize(store) > static_cast<size_t>(std::numeric_limits<int>::max())) {
        LogMessage("Deformable state not saved: its blob would be %zu bytes", KlfBlobSize(store));
        return 0;
    }
    return static_cast<int>(KlfWriteBlob(size, buffer, store));
}

int C_DeformObject::LoadState(const uint8_t* blob, size_t size)
{
    if (m_copy)
        return 0;
    S_KlfStore store;
    const size_t taken = KlfReadBlob(store, blob, size);
    if (taken == 0) {
        LogMessage("Deformable state not loaded: the blob (%zu bytes) was refused, the object keeps its state",
                   size);
        return 0;
    }
    // A blob saved from another model names none of this object's parts or
    // owners; applying it would only regroup. Refuse it as a whole.
    bool ours = false;
    int32_t unused = 0;
    char prefix[kPrefixSize];
    for (size_t i = m_parts.size(); i-- > 0 && !ours;) {
        if (S_Part* part = RealPart(static_cast<int>(i))) {
            PartPrefix(part, prefix);
            ours = KlfGetInt(kPartFlags, prefix, store, unused);
        }
    }
    for (size_t i = 0; i < m_owners.size() && !ours; ++i) {
        if (m_owners[i]) {
            FramePrefix(m_owners[i]->frame, prefix);
            ours = KlfGetInt(kOwnerFlags, prefix, store, unused);
        }
    }
    if (!ours) {
        LogMessage("Deformable state not loaded: the blob (%zu values) holds none of this object's parts or owners",
                   store.values.size());
        return 0;
    }

    OnBeginLoadState();
    for (size_t i = m_parts.size(); i-- > 0;)
        if (m_parts[i])
            LoadPartState(static_cast<int>(i), m_parts[i], store);
    LoadOwnerState(store);
    ApplyLoadedState();
    return static_cast<int>(taken);
}

void C_DeformObject::SavePartState(int, S_Part* part, S_KlfStore& store)
{
    if (!part || !part->IsRealPart())
        return;
    char prefix[kPrefixSize];
    PartPrefix(part, prefix);
    KlfSetInt(kPartFlags, prefix, store, static_cast<int32_t>(part->flags));
    KlfSetFloat(kPartEnergy, prefix, store, part->energy);
    KlfSetFloat(kPartEnergyLast, prefix, store, part->lastEnergy);
    KlfSetInt(kPartActualVisual, prefix, store, part->actualVisual);
    if (part->ownerCentre) {
        const float xyz[3] = {part->ownerCentre->x, part->ownerCentre->y, part->ownerCentre->z};
        KlfSetVector(kPartCentreRelative, prefix, store, xyz);
    }
    if (part->ownerMatrix)
        KlfSetMatrix(kPartMatrixRelative, prefix, store, *part->ownerMatrix);

    char name[kRecordNameSize];
    for (size_t i = part->internalImpulses.size(); i-- > 0;) {
        RecordName(kInternalImpulse, static_cast<int>(i), name);
        KlfSetInt(name, prefix, store, static_cast<int32_t>(part->internalImpulses[i].flags));
    }
    for (size_t i = part->dropRecords.size(); i-- > 0;) {
        RecordName(kDropPart, static_cast<int>(i), name);
        KlfSetInt(name, prefix, store, static_cast<int32_t>(part->dropRecords[i].flags));
    }
    for (size_t j = part->joints.size(); j-- > 0;) {
        const S_PartJoint* joint = Joint(part->joints[j]);
        if (!joint)
            continue;
        RecordName(kJointFlags, static_cast<int>(j), name);
        KlfSetInt(name, prefix, store, static_cast<int32_t>(joint->flags));
        RecordName(kJointSet, static_cast<int>(j), name);
        KlfSetInt(name, prefix, store, joint->stageIndex);
    }
}

void C_DeformObject::SaveOwnerState(S_KlfStore& store)
{
    S_Matrix34 inverseModel;
    if (m_model)
        Mat34Inverse(m_model->GetWorldMatrix(), inverseModel);
    char prefix[kPrefixSize];
    for (size_t i = 0; i < m_owners.size(); ++i) {
        S_PartOwner* owner = m_owners[i];
        if (!owner)
            continue;
        FramePrefix(owner->frame, prefix);
        if (owner->frame) {
            if (i == 0) {
                KlfSetMatrix(kOwnerMatrix, prefix, store, owner->frame->GetWorldMatrix());
            } else {
                S_Matrix34 relative;
                Mat34Multiply(owner->frame->GetWorldMatrix(), inverseModel, relative);
                KlfSetMatrix(kOwnerMatrix, prefix, store, relative);
            }
        }
        KlfSetInt(kOwnerFlags, prefix, store, static_cast<int32_t>(owner->flags));
        KlfSetFloat(kOwnerTimer, prefix, store, owner->timer);
    }
}

void C_DeformObject::LoadPartState(int, S_Part* part, const S_KlfStore& store)
{
    if (!part || !part->IsRealPart())
        return;
    char prefix[kPrefixSize];
    PartPrefix(part, prefix);
    int32_t word = 0;
    if (KlfGetInt(kPartFlags, prefix, store, word))
        part->flags = static_cast<uint32_t>(word);
    if (GetFiniteFloat(kPartEnergy, prefix, store, part->energy) && part->hpRange >= 0.0f)
        // A part built with no start energy has nothing left to lose.
        part->hpValue = part->startEnergy > 0.0f ? part->energy / part->startEnergy * part->hpRange : 0.0f;
    GetFiniteFloat(kPartEnergyLast, prefix, store, part->lastEnergy);
    if (KlfGetInt(kPartActualVisual, prefix, store, word))
        part->actualVisual = word; // an index past the visuals is dropped when the look is switched
    if (part->ownerCentre) {
        float xyz[3];
        if (KlfGetVector(kPartCentreRelative, prefix, store, xyz) && std::isfinite(xyz[0]) &&
            std::isfinite(xyz[1]) && std::isfinite(xyz[2]))
            *part->ownerCentre = {xyz[0], xyz[1], xyz[2]};
    }
    if (part->ownerMatrix)
        GetFiniteMatrix(kPartMatrixRelative, prefix, store, *part->ownerMatrix);

    char name[kRecordNameSize];
    for (size_t i = part->internalImpulses.size(); i-- > 0;) {
        RecordName(kInternalImpulse, static_cast<int>(i), name);
        if (KlfGetInt(name, prefix, store, word))
            part->internalImpulses[i].flags = static_cast<uint32_t>(word);
    }
    for (size_t i = part->dropRecords.size(); i-- > 0;) {
        RecordName(kDropPart, static_cast<int>(i), name);
        if (KlfGetInt(name, prefix, store, word))
            part->dropRecords[i].flags = static_cast<uint32_t>(word);
    }
    for (size_t j = part->joints.size(); j-- > 0;) {
        S_PartJoint* joint = Joint(part->joints[j]);
        if (!joint)
            continue;
        RecordName(kJointFlags, static_cast<int>(j), name);
        if (KlfGetInt(name, prefix, store, word))
            joint->flags = static_cast<uint32_t>(word);
        RecordName(kJointSet, static_cast<int>(j), name);
        if (KlfGetInt(name, prefix, store, word))
            joint->stageIndex = word;
    }
}

void C_DeformObject::LoadOwnerState(const S_KlfStore& store)
{
    char prefix[kPrefixSize];
    for (size_t i = 0; i < m_owners.size(); ++i) {
        S_PartOwner* owner = m_owners[i];
        if (!owner)
            continue;
        FramePrefix(owner->frame, prefix);
        S_Matrix34 stored;
        if (owner->frame && GetFiniteMatrix(kOwnerMatrix, prefix, store, stored)) {
            // Owner 0 may be the model frame itself, placed first: the others
            // follow where it is now.
            S_Matrix34 world = stored;
            if (i != 0 && m_model)
                Mat34Multiply(stored, m_model->GetWorldMatrix(), world);
            if (IsRigidPlacement(stored) && IsRigidPlacement(world)) {
                owner->frame->SetWorldMatrix(world);
                S_PartOwner::PushTransformToBody(owner);
            } else {
                LogMessage("Deformable state: the placement of owner %zu is not a rotation and a position, "
                           "the owner stays where it is",
                           i);
            }
        }
        int32_t word = 0;
        if (KlfGetInt(kOwnerFlags, prefix, store, word)) {
            // Whether the baked visual is shown is a fact of this object's
            // frames, not of the saved one: a damaged owner saved without it
            // would otherwise keep showing the intact look. The loaded parts
            // take it away again when they are damaged.
            owner->flags = (static_cast<uint32_t>(word) & ~OWNER_BAKED_SHOWN) | (owner->flags & OWNER_BAKED_SHOWN);
        }
        GetFiniteFloat(kOwnerTimer, prefix, store, owner->timer);
    }
}

void C_DeformObject::ApplyLoadedState()
{
    // a. Loaded looks: the baked visual gives way to the parts, and the
    //    loaded variant replaces the intact one.
    for (size_t i = m_parts.size(); i-- > 0;) {
        S_Part* part = RealPart(static_cast<int>(i));
        if (!part)
            continue;
        if ((part->flags & PART_DROPPED) || part->actualVisual != 0) {
            S_PartOwner* owner = Owner(part->owner);
            if (owner && (owner->flags & OWNER_BAKED_SHOWN)) {
                owner->flags &= ~OWNER_BAKED_SHOWN;
                if (owner->baked)
                    owner->baked->SetVisible(false);
                for (S_Part* p : m_parts)
                    if (p && p->IsRealPart() && p->owner == part->owner)
                        if (C_Frame* visual = p->ActualVisual())
                            visual->SetVisible(true);
            }
        }
        const int variant = part->actualVisual;
        if (variant != 0) {
            part->actualVisual = 0;
            SwitchPartVisual(static_cast<int>(i), variant);
        }
    }

    // b. Joints saved as switched off are switched off here.
    for (size_t j = m_joints.size(); j-- > 0;) {
        S_PartJoint* joint = m_joints[j];
        if (!joint || (joint->flags & JOINT_ACTIVE))
            continue;
        joint->flags |= JOINT_ACTIVE;
        SetJointActive(static_cast<int>(j), false);
    }

    // c. So are owners.
    for (size_t o = m_owners.size(); o-- > 0;) {
        S_PartOwner* owner = m_owners[o];
        if (!owner || (owner->flags & OWNER_ACTIVE))
            continue;
        owner->flags |= OWNER_ACTIVE;
        SetOwnerActive(static_cast<int>(o), false);
    }

    // d. Each owner's part trees: the first dropped part on a branch falls
    //    again with what hangs on it.
    std::vector<char> visited(m_parts.size(), 0);
    std::vector<int32_t> branch;
    for (size_t o = m_owners.size(); o-- > 0;) {
        S_PartOwner* owner = m_owners[o];
        if (!owner)
            continue;
        const std::vector<int32_t> tops = owner->parts;
        for (size_t t = tops.size(); t-- > 0;) {
            branch.assign(1, tops[t]);
            while (!branch.empty()) {
                const int index = branch.back();
                branch.pop_back();
                S_Part* part = RealPart(index);
                if (!part || visited[index])
                    continue; // a missing part ends its branch; a part is walked once
                visited[index] = 1;
                if (part->flags & PART_DROPPED) {
                    ReassignPartTree(index, false, true, true);
                    HideDroppedBelow(*this, index);
                    continue;
                }
                // Pushed first to last, so the last child is walked first.
                for (int32_t child : part->children)
                    if (child != index)
                        branch.push_back(child);
            }
        }
    }

    // e. Masses and bodies follow.
    RecomputeOwnerMasses();
    for (size_t o = m_owners.size(); o-- > 0;)
        if (m_owners[o])
            RefreshOwner(static_cast<int>(o));
}

bool C_DeformObject::SwitchPartVisual(int index, int variant)
{
    S_Part* part = RealPart(index);
    if (!part || variant == part->actualVisual || variant < 0 || static_cast<size_t>(variant) >= part->visuals.size())
        return false;
    C_Frame* next = part->visuals[variant];
    if (!next)
        return false;
    if (C_Frame* current = part->ActualVisual()) {
        current->SetVisible(false);
        next->SetParentNode(current->GetParent());
        next->SetMatrix(current->GetMatrix());
        ReparentChildNodes(current, next);
    }
    next->SetVisible(true);
    part->flags |= PART_VISUAL_SWITCHED;
    part->actualVisual = variant;
    return true;
}
