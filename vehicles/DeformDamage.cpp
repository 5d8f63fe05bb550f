// What happens to the parts of a deformable object while the game runs:
// impacts dent them and take their energy, the subclass turns energy into a
// look or a drop, dropped parts take what hangs on them along, and a part can
// be taken out of the object altogether.
#include "vehicles/DeformObject.h"

#include "scene/Frame.h"

#include <algorithm>

namespace {

// Below this the part is spent: the energy becomes exactly 0.
constexpr float kEnergyFloor = 0.001f;
// An accumulated impulse moves a deformation point by this much of itself.
constexpr float kImpulseToDisplacement = 0.01f;

float ClampAxis(float value, float rest, float reach)
{
    return std::min(std::max(value, rest - reach), rest + reach);
}

} // namespace

bool C_DeformObject::UpdatePartDeformation(int index, float speed)
{
    if (m_damageDisabled)
        return true;
    S_Part* part = RealPart(index);
    if (!part)
        return false;
    if (part->flags & PART_DROPPED)
        return true;

    const float threshold = part->speedMin * part->speedMin;
    for (size_t i = part->deformPoints.size(); i-- > 0;) {
        S_DeformPoint& point = part->deformPoints[i];
        const S_Vector3& impulse = point.impulse;
        if (!point.frame || impulse.x * impulse.x + impulse.y * impulse.y + impulse.z * impulse.z <= threshold)
            continue;
        const S_Vector3 scaled = {impulse.x * kImpulseToDisplacement, impulse.y * kImpulseToDisplacement,
                                  impulse.z * kImpulseToDisplacement};
        // The impulse is a direction: only the parent's rotation and scale
        // apply, never its position.
        S_Vector3 local = scaled;
        if (C_Frame* parent = point.frame->GetParent()) {
            S_Matrix34 inverse;
            Mat34Inverse(parent->GetWorldMatrix(), inverse);
            Mat34RotateVector(inverse, scaled, local);
        }
        S_Vector3 position;
        point.frame->GetPosition(position);
        position.x = ClampAxis(position.x + local.x, point.rest.x, point.maxDisplacement.x);
        position.y = ClampAxis(position.y + local.y, point.rest.y, point.maxDisplacement.y);
        position.z = ClampAxis(position.z + local.z, point.rest.z, point.maxDisplacement.z);
        point.frame->SetPosition(position);
    }
    for (S_DeformPoint& point : part->deformPoints)
        point.impulse = {0.0f, 0.0f, 0.0f};

    if (part->energy > 0.0f && speed > part->speedMin) {
        const float range = part->speedMax - part->speedMin;
        const float weakness = (1.0f - m_resistance) * (1.0f - part->resistance);
        // A part without a speed range loses everything its weakness allows
        // at once (a zero range would otherwise divide into inf or NaN).
        const float fraction = range > 0.0f ? (speed - part->speedMin) / range : 1.0e6f;
        float e = weakness > 0.0f ? part->energy - weakness * fraction : part->energy;
        if (!(e >= kEnergyFloor))
            e = 0.0f;
        ApplyPartEnergy(index, e);
    }
    return true;
}

bool C_DeformObject::ApplyPartEnergy(int index, float energy)
{
    S_Part* part = RealPart(index);
    if (!part)
        return false;
    if (energy != energy) // a NaN would stick for good
        energy = 0.0f;
    energy = std::min(energy, part->startEnergy);
    if (energy < part->energy && m_damageDisabled)
        return true;
    energy = std::max(energy, 0.0f);
    return SetPartEnergy(index, energy);
}

bool C_DeformObject::SetPartEnergy(int index, float energy)
{
    S_Part* part = RealPart(index);
    if (!part || (part->flags & PART_DROPPED))
        return false;
    part->energy = energy;
    part->hpValue = part->startEnergy > 0.0f ? energy / part->startEnergy * part->hpRange : 0.0f;
    OnPartEnergyChanged(index);
    const int oldVisual = part->actualVisual;
    OnPartDamaged(index);

    const bool dropped = (part->flags & PART_DROPPED) != 0;
    const bool changed = part->actualVisual != oldVisual;
    const int owner = part->owner;
    if (dropped || changed) {
        part->flags |= PART_UPDATING;
        S_PartOwner* o = Owner(owner);
        if (o && (o->flags & OWNER_BAKED_SHOWN)) {
            // The owner's single intact look no longer stands for it: its
            // parts show their own looks from now on.
            o->flags &= ~OWNER_BAKED_SHOWN;
            if (o->baked)
                o->baked->SetVisible(false);
            for (size_t i = 0; i < m_parts.size(); ++i) {
                S_Part* p = RealPart(static_cast<int>(i));
                if (p && p->owner == owner && !(p->flags & PART_DROPPED))
                    if (C_Frame* visual = p->ActualVisual())
                        visual->SetVisible(true);
            }
        }
    }
    if (changed) {
        const int next = part->actualVisual;
        part->actualVisual = oldVisual;
        SwitchPartVisual(index, next);
    }
    if (dropped && ShouldDetachDroppedPart(index))
        ReassignPartTree(index, false, true, true);
    RecomputeOwnerMasses();
    RefreshOwner(owner);
    part->flags &= ~PART_UPDATING;
    return true;
}

bool C_DeformObject::DropPart(int index)
{
    S_Part* part = RealPart(index);
    if (!part)
        return false;
    if (part->flags & PART_DROPPED)
        return true;
    part->flags |= PART_DROPPED | PART_VISUAL_SWITCHED;
    for (size_t i = part->joints.size(); i-- > 0;) {
        const int j = part->joints[i];
        S_PartJoint* joint = Joint(j);
        if (joint && joint->childPart == index) {
            SetJointActive(j, false);
            joint->flags &= ~JOINT_ACTIVE;
        }
    }
    return true;
}

bool C_DeformObject::DetachJointPart(int index)
{
    S_PartJoint* joint = Joint(index);
    if (!joint)
        return false;
    const int child = joint->childPart;
    SetJointActive(index, false);
    joint->flags &= ~JOINT_ACTIVE;
    if (RealPart(child) && CanReleasePart(joint, child, false)) {
        DropPart(child);
        OnJointPartDetached(index);
        // DropPart marked it dropped already: the tree below still has to go.
        ReassignPartTree(child, false, true, true);
        RecomputeOwnerMasses();
        if (S_Part* part = RealPart(child))
            RefreshOwner(part->owner);
    }
    return true;
}

bool C_DeformObject::ReleasePart(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_parts.size())
        return false;
    S_Part* part = RealPart(index);
    if (!part)
        return true;
    const int ownerIndex = part->owner;
    S_PartOwner* owner = Owner(ownerIndex);
    if (owner) {
        owner->flags &= ~OWNER_ACTIVE;
        RefreshOwner(ownerIndex);
    }
    RemovePartTree(index);
    if (owner)
        owner->flags |= OWNER_ACTIVE;
    RecomputeOwnerMasses();
    if (owner)
        RefreshOwner(ownerIndex);
    return true;
}
