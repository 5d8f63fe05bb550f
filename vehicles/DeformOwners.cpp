// Owners and part trees: grouping parts into rigid owners, resolving the links
// recorded by name, and keeping owner and part trees consistent when parts
// come loose, are shown again or are removed.
#include "vehicles/DeformObject.h"

#include "core/HashedName.h"
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "physics/World.h"
#include "scene/Frame.h"
#include "scene/FrameKinds.h"
#include "vehicles/DeformBuild.h"
#include "vehicles/PropTokens.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

using namespace deform_build;

namespace {

// Removes every occurrence of value and keeps the others in order; a value that is not in the list
// leaves it unchanged.
void EraseValue(std::vector<int32_t>& list, int32_t value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Formats the visual's name hash with a format holding one %X, and uses hash 0 for a null visual;
// a result longer than the 64-byte buffer is cut short.
std::string OwnerFrameName(const char* format, C_Frame* visual)
{
    char name[64];
    std::snprintf(name, sizeof name, format, visual ? visual->GetName().hash : 0u);
    return name;
}

} // namespace

// Builds the owner layout over all real parts in several passes. It resets the tree links, derives
// parent and child links from the frame hierarchy, puts top parts hanging on the object frame into
// a root owner on the model, and gives every other top part an owner of its own. It then resolves
// the CHILD:, suck-from and baked links held in g_ChildLinks, g_SuckFromLinks and g_BakedLinks,
// and snapshots the built state. copyMode skips the steps that rehang visuals and release
// collected frames.
void C_DeformObject::BuildOwners(bool copyMode)
{
    C_Frame* objectFrame = GetObjectFrame();
    const int count = static_cast<int>(m_parts.size());
    for (int i = 0; i < count; ++i)
        if (S_Part* part = RealPart(i)) {
            // The links are cleared first because the passes below only append children; a second
            // build without this would list each child twice.
            part->owner = -1;
            part->parent = -1;
            part->children.clear();
        }

    // Parent links: a part whose visual hangs on another part's visual.
    for (int i = 0; i < count; ++i) {
        S_Part* a = RealPart(i);
        C_Frame* av = a ? a->ActualVisual() : nullptr;
        if (!av)
            continue;
        // For every part i with a visual, each other part j whose actual visual hangs directly on
        // i's visual becomes i's child. Joint-entry parts are never made children, so they always
        // stay top parts.
        for (int j = 0; j < count; ++j) {
            S_Part* b = RealPart(j);
            if (j == i || !b || (b->flags & PART_JOINT_ENTRY) || !b->ActualVisual())
                continue;
            if (b->ActualVisual()->GetParent() == av) {
                b->parent = i;
                a->children.push_back(j);
            }
        }
    }

    // Adds a part to an owner's top list together with its placement pair, made of the actual
    // visual and the part's relative matrix at this moment, so that parts and placements grow in
    // step.
    auto join = [this](S_PartOwner* owner, int index) {
        S_Part* part = m_parts[index];
        owner->parts.push_back(index);
        owner->placements.emplace_back(part->ActualVisual(), part->relative);
    };

    // The root owner keeps the model frame and collects every top part whose parent frame is the
    // object frame.
    auto* root = new S_PartOwner();
    root->frame = m_model;
    root->flags = OWNER_ACTIVE | OWNER_NOT_BUILT;
    for (int i = 0; i < count; ++i) {
        S_Part* part = RealPart(i);
        if (part && part->parent < 0 && part->parentFrame == objectFrame)
            join(root, i);
    }
    m_owners.push_back(root);

    // Every remaining top part gets an owner of its own: one with no parent part whose parent
    // frame is not the object frame. Three such parts therefore add three owners after the root.
    for (int i = 0; i < count; ++i) {
        S_Part* part = RealPart(i);
        if (!part || part->parent >= 0 || part->parentFrame == objectFrame)
            continue;
        auto* owner = new S_PartOwner();
        owner->flags = OWNER_ACTIVE | OWNER_NOT_BUILT;
        C_Frame* pf = part->parentFrame;
        // An OWNER prop token on a dummy or point parent frame marks the owner as a group.
        // CanReleasePart then refuses to release the group's top parts once every part of the
        // group is dropped.
        if (pf && (pf->GetType() == FRAME_DUMMY || pf->GetType() == FRAME_POINT) && FindPropToken(pf, "OWNER", false))
            owner->flags |= OWNER_GROUP;
        // Without PART_JOINT_FRAME, a new point frame named Owner_<hash> is created under the
        // object frame, and the owner owns it. With that flag, the part's first visual serves as
        // the owner frame itself.
        if (!(part->flags & PART_JOINT_FRAME)) {
            const std::string name = OwnerFrameName("Owner_%X", part->ActualVisual());
            auto* point = new C_Point(name.c_str());
            point->SetName(name.c_str());
            point->SetParentNode(objectFrame);
            if (m_model) {
                m_model->AddChild(point);
                point->Release(); // the model's frame tree holds it
            }
            owner->frame = point;
            owner->ownsFrame = true;
        } else {
            owner->frame = part->FirstVisual();
            owner->flags |= OWNER_JOINT_FRAME;
        }
        join(owner, i);
        m_owners.push_back(owner);
    }

    // Owners are walked from last to first, and each one's index is stamped down the subtree of
    // each of its top parts; m_builtOwnerCount records how many owners exist once the build is
    // done.
    for (int o = static_cast<int>(m_owners.size()) - 1; o >= 0; --o)
        for (int32_t part : m_owners[o]->parts)
            SetOwnerOfTree(part, o);
    m_builtOwnerCount = static_cast<int>(m_owners.size());

    // "CHILD:" links: the joint's child part found by its frame's name.
    for (size_t l = g_ChildLinks.size(); l-- > 0;) {
        const int jointIndex = g_ChildLinks[l].first;
        C_Frame* jointFrame = g_ChildLinks[l].second;
        S_PartJoint* joint = Joint(jointIndex);
        const char* token = FindPropToken(jointFrame, "CHILD:", true);
        if (!joint || !token)
            continue;
        const char* name = token + 6;
        while (*name == ' ' || *name == '\t')
            ++name;
        C_Frame* target = m_model ? m_model->FindChild(S_HashedName(name), FIND_RECURSIVE) : nullptr;
        int found = -1;
        // The highest-indexed part whose first visual is the named frame becomes the joint's
        // child; with no frame found the loop does not run and the link is skipped.
        for (int i = count - 1; i >= 0 && target; --i) {
            S_Part* part = RealPart(i);
            if (part && part->FirstVisual() == target) {
                found = i;
                break;
            }
        }
        if (found < 0)
            continue;
        joint->childPart = found;
        S_Part* child = m_parts[found];
        S_PartOwner* owner = Owner(child->owner);
        // The first top part of the child's owner is the reference. The joint's matrix is combined
        // with the model's world matrix and with the inverse of that visual's world matrix to give
        // childRelative; anchor2 takes its elements 3, 7 and 11.
        S_Part* top = (owner && !owner->parts.empty()) ? RealPart(owner->parts[0]) : nullptr;
        if (top && top->ActualVisual() && m_model) {
            S_Matrix34 inverse, jointWorld;
            Mat34Inverse(top->ActualVisual()->GetWorldMatrix(), inverse);
            Mat34Multiply(joint->matrix, m_model->GetWorldMatrix(), jointWorld);
            Mat34Multiply(jointWorld, inverse, joint->childRelative);
            joint->anchor2 = {joint->childRelative.m[3], joint->childRelative.m[7], joint->childRelative.m[11]};
        }
        // The joint is listed on the child only here. CollectOwnerJoints runs afterwards, so the
        // owner holding the child also lists this joint.
        child->joints.push_back(jointIndex);
        AcceptsHelperFrame(jointFrame, joint->parentPart, jointIndex);
    }

    // Each suck-from link names a source frame. The highest-indexed part whose actual visual is
    // that frame is added, with the link's fraction, to the link's part; a source that matches no
    // part adds nothing.
    for (const S_SuckFromLink& link : g_SuckFromLinks) {
        for (int i = count - 1; i >= 0; --i) {
            S_Part* part = RealPart(i);
            if (part && part->ActualVisual() == link.source) {
                link.part->suckFrom.emplace_back(i, link.fraction);
                break;
            }
        }
    }

    // Each owner's joint list is rebuilt from scratch out of the joints of every part in its top
    // trees, so a joint appears once for each end that owner holds.
    for (S_PartOwner* owner : m_owners) {
        owner->joints.clear();
        for (int32_t part : owner->parts)
            CollectOwnerJoints(owner, part);
    }

    // Placement of every owner relative to the object's frame, and the top
    // parts hung under their owner frames.
    if (objectFrame) {
        // Index 0 is skipped. For the other owners, placement is the top visual's matrix relative
        // to the object frame, and only owners with a point frame of their own are moved to it.
        for (size_t o = 1; o < m_owners.size(); ++o) {
            S_PartOwner* owner = m_owners[o];
            S_Part* top = RealPart(owner->parts.empty() ? -1 : owner->parts[0]);
            if (!top || !top->ActualVisual())
                continue;
            LocalMatrixUnder(top->ActualVisual(), objectFrame, owner->placement);
            if (owner->ownsFrame)
                owner->frame->SetMatrix(owner->placement);
        }
    }
    // Outside copy mode, each owner's top visual is hung under the owner frame using the local
    // matrix computed before the rehang. The part's relative matrix, its parentFrame and the
    // matching placement entry are updated only when the rehang succeeds. Joint-frame parts,
    // visuals that are the owner frame and visuals already under it are skipped.
    if (!copyMode) {
        for (S_PartOwner* owner : m_owners) {
            S_Part* top = RealPart(owner->parts.empty() ? -1 : owner->parts[0]);
            C_Frame* visual = top ? top->ActualVisual() : nullptr;
            if (!visual || (top->flags & PART_JOINT_FRAME) || owner->frame == visual ||
                visual->GetParent() == owner->frame)
                continue;
            S_Matrix34 relative;
            LocalMatrixUnder(visual, owner->frame, relative);
            if (!HangFrameUnder(visual, owner->frame))
                continue;
            visual->SetMatrix(relative);
            top->relative = relative;
            top->parentFrame = owner->frame;
            for (auto& placement : owner->placements)
                if (placement.first == visual)
                    placement.second = relative;
        }
    }

    // The snapshot comes after the rehang, so builtRelative and builtParentFrame hold the
    // owner-relative values.
    SnapshotOwners();

    // A baked link with a null second frame goes to the first owner. Otherwise it goes to the last
    // owner whose top visual is that frame, because the search does not stop at the first match.
    // The baked frame is then hung under the owner frame unless it already is that frame.
    for (const auto& link : g_BakedLinks) {
        S_PartOwner* target = nullptr;
        if (!link.second) {
            target = m_owners[0];
        } else {
            for (S_PartOwner* owner : m_owners) {
                S_Part* top = RealPart(owner->parts.empty() ? -1 : owner->parts[0]);
                if (top && top->ActualVisual() == link.second)
                    target = owner;
            }
        }
        if (!target || !target->frame || target->frame == link.first)
            continue;
        target->baked = link.first;
        S_Matrix34 relative;
        LocalMatrixUnder(link.first, target->frame, relative);
        if (HangFrameUnder(link.first, target->frame))
            link.first->SetMatrix(relative);
    }
    // Owners with a baked frame show only that frame: every visual of their parts except the baked
    // one is hidden, and OWNER_BAKED_SHOWN records the state.
    for (size_t o = 0; o < m_owners.size(); ++o) {
        S_PartOwner* owner = m_owners[o];
        if (!owner->baked)
            continue;
        owner->flags |= OWNER_BAKED_SHOWN;
        for (int i = 0; i < count; ++i)
            if (S_Part* part = RealPart(i))
                if (part->owner == static_cast<int>(o))
                    for (C_Frame* visual : part->visuals)
                        if (visual != owner->baked)
                            visual->SetVisible(false);
    }

    // A part's extra visuals are hung next to its first visual and given its local matrix, so all
    // of the part's visuals share one parent and one placement.
    if (!copyMode) {
        for (int i = 0; i < count; ++i) {
            S_Part* part = RealPart(i);
            if (!part || part->visuals.size() < 2)
                continue;
            C_Frame* first = part->visuals[0];
            for (size_t v = 1; v < part->visuals.size(); ++v) {
                if (HangFrameUnder(part->visuals[v], first->GetParent()))
                    part->visuals[v]->SetMatrix(first->GetMatrix());
            }
        }
        ReleaseCollectedFrames(m_model);
    }
}

// Links parts that are still unowned (owner < 0). Parent links are looked for only among these
// parts. Each of them that is a top part joins the first owner together with its subtree and is
// snapshotted; with no owners at all, they stay unowned.
void C_DeformObject::LinkPartsForEntity()
{
    std::vector<int> fresh;
    for (int i = 0; i < static_cast<int>(m_parts.size()); ++i)
        if (S_Part* part = RealPart(i))
            if (part->owner < 0) {
                part->parent = -1;
                part->children.clear();
                fresh.push_back(i);
            }
    for (int i : fresh)
        for (int j : fresh) {
            S_Part* a = m_parts[i];
            S_Part* b = m_parts[j];
            if (i == j || (b->flags & PART_JOINT_ENTRY) || !a->ActualVisual() || !b->ActualVisual())
                continue;
            if (b->ActualVisual()->GetParent() == a->ActualVisual()) {
                b->parent = i;
                a->children.push_back(j);
            }
        }
    if (!m_owners.empty())
        for (int i : fresh) {
            S_Part* part = m_parts[i];
            if (part->parent >= 0)
                continue;
            m_owners[0]->parts.push_back(i);
            m_owners[0]->placements.emplace_back(part->ActualVisual(), part->relative);
            SetOwnerOfTree(i, 0);
            SnapshotPart(i);
        }
    ReleaseCollectedFrames(m_model);
}

// Depth-first stamping of an owner index; a child listed as the part itself is skipped so that the
// recursion does not call itself directly.
void C_DeformObject::SetOwnerOfTree(int index, int owner)
{
    S_Part* part = RealPart(index);
    if (!part)
        return;
    part->owner = owner;
    for (int32_t child : part->children)
        if (child != index)
            SetOwnerOfTree(child, owner);
}

// Appends the joint indices of the part and of its whole subtree without removing duplicates;
// callers clear owner->joints before gathering.
void C_DeformObject::CollectOwnerJoints(S_PartOwner* owner, int index)
{
    S_Part* part = RealPart(index);
    if (!owner || !part)
        return;
    owner->joints.insert(owner->joints.end(), part->joints.begin(), part->joints.end());
    for (int32_t child : part->children)
        if (child != index)
            CollectOwnerJoints(owner, child);
}

// Owners and their top parts are walked in reverse order; SnapshotPart covers each subtree.
void C_DeformObject::SnapshotOwners()
{
    for (size_t o = m_owners.size(); o-- > 0;) {
        const std::vector<int32_t>& parts = m_owners[o]->parts;
        for (size_t p = parts.size(); p-- > 0;)
            SnapshotPart(parts[p]);
    }
}

// Copies the current energy (into lastEnergy and builtEnergy), relative matrix, parent frame and
// tree links into the built fields. It then rehangs the extra visuals under the first visual's
// parent without setting their matrices, and recurses into the children.
void C_DeformObject::SnapshotPart(int index)
{
    S_Part* part = RealPart(index);
    if (!part)
        return;
    part->lastEnergy = part->energy;
    part->builtEnergy = part->energy;
    part->builtRelative = part->relative;
    part->builtParentFrame = part->parentFrame;
    part->builtOwner = part->owner;
    part->builtParent = part->parent;
    part->builtChildren = part->children;
    if (part->visuals.size() > 1) {
        C_Frame* parent = part->visuals[0]->GetParent();
        for (size_t v = 1; v < part->visuals.size(); ++v)
            HangFrameUnder(part->visuals[v], parent);
    }
    for (int32_t child : part->children)
        if (child != index)
            SnapshotPart(child);
}

// The children are gathered into a list first because each HangFrameUnder changes the child set of
// the frame being walked.
void C_DeformObject::ReparentChildNodes(C_Frame* frame, C_Frame* newParent)
{
    if (!frame)
        return;
    std::vector<C_Frame*> children;
    for (uint16_t i = 0; i < frame->GetNumChildNodes(); ++i)
        if (C_Frame* child = frame->GetChildNodeFrame(i))
            children.push_back(child);
    for (C_Frame* child : children)
        HangFrameUnder(child, newParent);
}

// Marks a part present or dropped, and with recurse also its subtree. Visibility follows the new
// state, and PART_VISUAL_SWITCHED is set only when the dropped state really changes. Dropping
// switches joints off and may drop the parts at their other ends; presence brings connected parts
// back through their joints. notify controls whether the owner is activated and joints are
// switched on.
void C_DeformObject::ReassignPartTree(int index, bool present, bool recurse, bool notify)
{
    S_Part* part = RealPart(index);
    if (!part)
        return;
    const bool wasDropped = (part->flags & PART_DROPPED) != 0;
    // A visual whose hidden state equals present is out of step with the new state, so only then
    // is its visibility flipped.
    if (C_Frame* visual = part->ActualVisual())
        if (visual->IsHidden() == present)
            visual->SetVisible(present);
    if (present) {
        part->flags &= ~PART_DROPPED;
        if (wasDropped)
            part->flags |= PART_VISUAL_SWITCHED;
    } else {
        part->flags |= PART_DROPPED;
        if (!wasDropped)
            part->flags |= PART_VISUAL_SWITCHED;
    }
    if (recurse) {
        // The children are taken as a copy, so nothing called in the loop can change the list
        // being walked.
        const std::vector<int32_t> children = part->children;
        for (int32_t child : children) {
            S_Part* c = RealPart(child);
            // When dropping, children that are already dropped are skipped, so their subtrees are
            // left as they are.
            if (!c || child == index || (!present && (c->flags & PART_DROPPED)))
                continue;
            ReassignPartTree(child, present, true, notify);
        }
    }
    S_PartOwner* owner = Owner(part->owner);
    const std::vector<int32_t> joints = part->joints;
    // When the part is the joint's parent, the joint is switched off and a child that is still
    // present and releasable is dropped with its subtree, and its owner is refreshed. When the
    // part is the child, the joint is switched off and the parent is dropped if it is releasable.
    if (!present) {
        for (int32_t j : joints) {
            S_PartJoint* joint = Joint(j);
            if (!joint || !(joint->flags & JOINT_ACTIVE))
                continue;
            if (joint->parentPart == index) {
                SetJointActive(j, false);
                joint->flags &= ~JOINT_ACTIVE;
                S_Part* child = RealPart(joint->childPart);
                if (child && !(child->flags & PART_DROPPED) && CanReleasePart(joint, joint->childPart, false)) {
                    ReassignPartTree(joint->childPart, false, true, true);
                    if (child->owner >= 0)
                        RefreshOwner(child->owner);
                }
            } else if (joint->childPart == index) {
                SetJointActive(j, false);
                joint->flags &= ~JOINT_ACTIVE;
                S_Part* parent = RealPart(joint->parentPart);
                if (parent && !(parent->flags & PART_DROPPED) && CanReleasePart(joint, joint->parentPart, false))
                    ReassignPartTree(joint->parentPart, false, true, true);
            }
        }
        // A top part's owner is deactivated only when no part of it is still undropped and none of
        // its joints is active. Example: owner 2 holds parts 5 and 6; dropping 5 while 6 is
        // present keeps owner 2 active.
        if (part->parent < 0 && owner) {
            bool held = false;
            for (size_t i = 0; i < m_parts.size() && !held; ++i) {
                S_Part* p = RealPart(static_cast<int>(i));
                held = p && p->owner == part->owner && !(p->flags & PART_DROPPED);
            }
            for (int32_t j : owner->joints) {
                S_PartJoint* joint = Joint(j);
                held = held || (joint && (joint->flags & JOINT_ACTIVE));
            }
            if (!held)
                SetOwnerActive(part->owner, false);
        }
        return;
    }
    // With notify, a top part reactivates its owner once any of the owner's parts is undropped,
    // which this part is by now.
    if (part->parent < 0 && owner && notify) {
        bool undropped = false;
        for (size_t i = 0; i < m_parts.size() && !undropped; ++i) {
            S_Part* p = RealPart(static_cast<int>(i));
            undropped = p && p->owner == part->owner && !(p->flags & PART_DROPPED);
        }
        if (undropped)
            SetOwnerActive(part->owner, true);
    }
    // JOINT_VISITED keeps the walk from crossing a joint twice. Nothing here clears it, so the
    // joints stay marked after the call; CanReleasePart clears the mark on all joints after its
    // own test.
    for (int32_t j : joints) {
        S_PartJoint* joint = Joint(j);
        if (!joint || (joint->flags & JOINT_VISITED))
            continue;
        joint->flags |= JOINT_VISITED;
        const int other = joint->parentPart == index ? joint->childPart : joint->parentPart;
        if (other != index && RealPart(other))
            ReassignPartTree(other, true, true, notify);
    }
    // Joints are switched on only with notify, and only after the parts they connect are back.
    if (notify)
        for (int32_t j : joints)
            if (Joint(j))
                SetJointActive(j, true);
}

int C_DeformObject::FindOwningAncestor(int index)
{
    // Every path answers -1: no owning ancestor is ever reported.
    S_Part* part = RealPart(index);
    if (!part || part->owner == 0)
        return -1;
    for (int guard = 0; part && part->parent >= 0 && guard < static_cast<int>(m_parts.size()); ++guard) {
        S_Part* ancestor = RealPart(part->parent);
        if (!ancestor)
            break;
        for (int32_t j : ancestor->joints)
            if (S_PartJoint* joint = Joint(j))
                if (joint->flags & JOINT_ACTIVE)
                    return -1;
        part = ancestor;
    }
    return -1;
}

// Walks up the parent links from partIndex and answers true once ancestor is reached, including
// when partIndex is ancestor itself. The guard allows at most the number of parts plus one steps,
// so a cycle ends with false.
bool C_DeformObject::IsPartInSubtree(int partIndex, int ancestor)
{
    int index = partIndex;
    for (size_t guard = 0; index >= 0 && guard <= m_parts.size(); ++guard) {
        if (index == ancestor)
            return true;
        S_Part* part = RealPart(index);
        if (!part)
            return false;
        index = part->parent;
    }
    return false;
}

// A joint fixed to the world (parentPart -1) never lets a part go. Unless testOnly is set, the
// part is releasable only when no active joint ties its tree to something that still holds it.
// JOINT_VISITED is then cleared on every joint so that later walks start fresh.
bool C_DeformObject::CanReleasePart(S_PartJoint* joint, int index, bool testOnly)
{
    if (joint && joint->parentPart == -1)
        return false;
    S_Part* part = RealPart(index);
    if (!part)
        return false;
    S_PartOwner* owner = Owner(part->owner);
    // The main owner's top parts are the object itself: a part coming off
    // never takes them along (else dropping a door would drop the body).
    if (part->parent < 0 && part->owner == 0)
        return false;
    // A top part of a group owner can be released only while at least one part of that owner is
    // still undropped.
    if (part->parent < 0 && owner && (owner->flags & OWNER_GROUP)) {
        bool undropped = false;
        for (size_t i = 0; i < m_parts.size() && !undropped; ++i) {
            S_Part* p = RealPart(static_cast<int>(i));
            undropped = p && p->owner == part->owner && !(p->flags & PART_DROPPED);
        }
        if (!undropped)
            return false;
    }
    if (testOnly)
        return true;
    const bool loose = IsTreeLoose(part, index, index);
    for (S_PartJoint* j : m_joints)
        if (j)
            j->flags &= ~JOINT_VISITED;
    return loose;
}

// Depth-first walk over the part's active, unvisited joints and its undropped children. It answers
// false as soon as one joint holds the tree. origin is the part whose release is being tested, and
// it decides whether an end on the main owner lies inside the tree.
bool C_DeformObject::IsTreeLoose(S_Part* part, int index, int origin)
{
    if (!part)
        return true;
    for (int32_t j : part->joints) {
        S_PartJoint* joint = Joint(j);
        if (!joint || !(joint->flags & JOINT_ACTIVE) || (joint->flags & JOINT_VISITED))
            continue;
        joint->flags |= JOINT_VISITED;
        // other is the joint's far end: the child when this part is the parent, otherwise the
        // parent.
        const int other = joint->parentPart == index ? joint->childPart : joint->parentPart;
        if (JointHoldsTree(joint, other, part->owner, origin))
            return false;
    }
    for (int32_t child : part->children) {
        S_Part* c = RealPart(child);
        if (!c || child == index || (c->flags & PART_DROPPED))
            continue;
        if (!IsTreeLoose(c, child, origin))
            return false;
    }
    return true;
}

// Makes the same test over an owner's joint list, taking as the far end the side that is not in
// this owner. Example: a joint whose parent is in owner 3 and child in owner 1, tested for owner
// 3, has the child as its far end.
bool C_DeformObject::IsOwnerLoose(S_PartOwner* owner, int ownerIndex, int origin)
{
    if (!owner)
        return true;
    for (int32_t j : owner->joints) {
        S_PartJoint* joint = Joint(j);
        if (!joint || !(joint->flags & JOINT_ACTIVE) || (joint->flags & JOINT_VISITED))
            continue;
        joint->flags |= JOINT_VISITED;
        S_Part* parent = RealPart(joint->parentPart);
        const int other = (parent && parent->owner == ownerIndex) ? joint->childPart : joint->parentPart;
        if (JointHoldsTree(joint, other, ownerIndex, origin))
            return false;
    }
    return true;
}

// A joint holds the tree when it is fixed to the world, or when its other end
// is on the main owner outside the tree, or on another owner that is itself
// held.
bool C_DeformObject::JointHoldsTree(const S_PartJoint* joint, int other, int ownOwner, int origin)
{
    if (joint->parentPart == -1)
        return true;
    const S_Part* otherPart = RealPart(other);
    if (!otherPart)
        return false;
    // A far end on the main owner holds only when it is outside origin's subtree, so a part joined
    // to its own descendant does not hold itself up.
    if (otherPart->owner == 0)
        return !IsPartInSubtree(other, origin);
    // Recursion into another owner ends on cycles between owners because IsOwnerLoose marks each
    // joint visited before following it.
    if (otherPart->owner != ownOwner)
        return !IsOwnerLoose(Owner(otherPart->owner), otherPart->owner, origin);
    // A far end in the same owner, when that owner is not the main one, never holds.
    return false;
}

// Splits a part's subtree off into a new owner whose point frame, OwnerSpecial_<hash>, is placed
// where the visual is now under the object frame. RefreshOwner is called on the old owner with
// OWNER_ACTIVE cleared for the call and set again afterwards.
void C_DeformObject::CreateSpecialOwner(int index)
{
    S_Part* part = RealPart(index);
    S_PartOwner* old = part ? Owner(part->owner) : nullptr;
    if (!old)
        return;
    old->flags &= ~OWNER_ACTIVE;
    RefreshOwner(part->owner);
    old->flags |= OWNER_ACTIVE;
    if (FindOwningAncestor(index) != -1)
        return;
    C_Frame* visual = part->ActualVisual();
    C_Frame* objectFrame = GetObjectFrame();
    if (!visual || !objectFrame)
        return;
    const std::string name = OwnerFrameName("OwnerSpecial_%X", visual);
    auto* point = new C_Point(name.c_str());
    point->SetName(name.c_str());
    point->SetParentNode(objectFrame);
    if (m_model) {
        m_model->AddChild(point);
        point->Release();
    }
    S_Matrix34 local;
    LocalMatrixUnder(visual, objectFrame, local);
    point->SetMatrix(local);

    auto* owner = new S_PartOwner();
    owner->frame = point;
    owner->ownsFrame = true;
    // The new owner takes the old owner's flags except the baked-shown and copy marks.
    owner->flags = old->flags & ~(OWNER_BAKED_SHOWN | OWNER_COPY_MARK);
    owner->placement = local;

    // The sub-tree leaves its parent (or its old owner's top list).
    if (S_Part* parent = RealPart(part->parent))
        EraseValue(parent->children, index);
    else
        EraseValue(old->parts, index);
    part->parent = -1;
    // The point carries the former placement, so the visual sits at identity under it when the
    // rehang succeeds. part->relative is set to identity in either case.
    if (HangFrameUnder(visual, point))
        visual->SetMatrix(g_IdentityMatrix34);
    part->relative = g_IdentityMatrix34;
    part->parentFrame = point;

    // The new owner's index is its position at the end of m_owners. The old owner's joint list is
    // rebuilt from scratch so that the joints of the split tree leave it.
    m_owners.push_back(owner);
    const int ownerIndex = static_cast<int>(m_owners.size()) - 1;
    owner->parts.push_back(index);
    owner->placements.emplace_back(visual, part->relative);
    SetOwnerOfTree(index, ownerIndex);
    CollectOwnerJoints(owner, index);
    old->joints.clear();
    for (int32_t p : old->parts)
        CollectOwnerJoints(old, p);
}

// Takes a part and its subtree out for good. It marks the part dropped, removes each physics
// element of every shape chain from its body and destroys it, frees the shapes and per-part data,
// and unhooks every joint from the parts and owners at both ends after DestroyJointLink. The part
// stays in m_parts with its fields emptied.
void C_DeformObject::RemovePartTree(int index)
{
    S_Part* part = RealPart(index);
    if (!part)
        return;
    part->flags |= PART_DROPPED;
    for (S_PartShape* shape : part->shapes)
        for (; shape; shape = shape->next)
            if (shape->element) {
                if (shape->element->Body())
                    shape->element->Body()->RemoveElement(shape->element);
                if (sys::physics::g_World)
                    sys::physics::g_World->Elements().DestroyElement(shape->element);
                shape->element = nullptr;
            }
    part->FreeShapes();
    part->hinge.reset();
    part->ownerMatrix.reset();
    part->ownerCentre.reset();
    part->name.clear();
    part->visuals.clear();
    part->stageEnergies.clear();
    part->actualVisual = 0;

    S_PartOwner* owner = Owner(part->owner);
    // The joint list is copied so that erasing from the lists below, which can include this part's
    // own list, does not disturb the walk.
    const std::vector<int32_t> joints = part->joints;
    for (int32_t j : joints) {
        S_PartJoint* joint = Joint(j);
        if (!joint)
            continue;
        DestroyJointLink(j);
        if (owner)
            EraseValue(owner->joints, j);
        const int other = joint->parentPart == index ? joint->childPart : joint->parentPart;
        if (S_Part* otherPart = RealPart(other)) {
            EraseValue(otherPart->joints, j);
            if (S_PartOwner* otherOwner = Owner(otherPart->owner))
                EraseValue(otherOwner->joints, j);
        }
    }
    part->joints.clear();
    const std::vector<int32_t> children = part->children;
    for (int32_t child : children)
        if (child != index)
            RemovePartTree(child);
}

// Marks every owner OWNER_DESTROYING and removes its top trees, walking owners and parts in
// reverse; the owners themselves remain in m_owners.
void C_DeformObject::RemoveAllParts()
{
    for (size_t o = m_owners.size(); o-- > 0;) {
        S_PartOwner* owner = m_owners[o];
        owner->flags |= OWNER_DESTROYING;
        const std::vector<int32_t> parts = owner->parts;
        for (size_t p = parts.size(); p-- > 0;)
            RemovePartTree(parts[p]);
    }
}

// A different model adopted earlier as a copy is released before being replaced. m_objectFrame is
// reset to null, and m_copy is true only for a non-null model.
void C_DeformObject::AdoptModelFrame(C_Frame* model)
{
    if (m_copy && m_model && m_model != model)
        m_model->Release();
    m_model = model;
    m_objectFrame = nullptr;
    m_copy = model != nullptr;
}

// Copies a part and, recursively, its subtree into target. The copy gets the data fields, new
// visual frames under the target's model, shape chains without physics elements and deform points
// remapped to the new frames. The call returns the new index, or -1 when nothing could be copied.
// Pairs of source and new index go to m_copiedParts, and the source's joint indices, each added
// once, to m_copiedJoints; the copies' owners stay -1.
int C_DeformObject::ClonePartTree(C_DeformObject* target, int index, int targetParent)
{
    S_Part* source = RealPart(index);
    if (!target || target == this || !source || !target->m_model || source->visuals.empty())
        return -1;
    S_Part* copy = target->CreatePart(source->FirstVisual(), 0, 0);
    if (!copy)
        return -1;

    copy->kind = source->kind;
    // The copy always starts present, whatever the source's dropped state.
    copy->flags = source->flags & ~PART_DROPPED;
    copy->speedMin = source->speedMin;
    copy->speedMax = source->speedMax;
    copy->weight = source->weight;
    copy->resistance = source->resistance;
    copy->startEnergy = source->startEnergy;
    copy->dropEnergy = source->dropEnergy;
    copy->energy = source->energy;
    copy->lastEnergy = source->lastEnergy;
    copy->builtEnergy = source->builtEnergy;
    copy->hpRange = source->hpRange;
    copy->hpValue = source->hpValue;
    copy->further = source->further;
    copy->actualVisual = source->actualVisual;
    copy->name = source->name;
    copy->material = source->material;
    copy->settings = source->settings;
    copy->axisMatrix = source->axisMatrix;
    copy->centre = source->centre;
    copy->relative = source->relative;
    copy->working = source->working;
    copy->builtRelative = source->builtRelative;
    copy->internalImpulses = source->internalImpulses;
    copy->dropRecords = source->dropRecords;
    copy->stageEnergies = source->stageEnergies;
    if (source->hinge)
        copy->hinge = std::make_unique<S_HingeAxis>(*source->hinge);

    // The visuals as new frames of the same kinds, owned by the target's
    // model: the top part's at the model frame's origin (the model frame is
    // placed where it was), the others under their parent's copied look,
    // where the source's hang on the parent's look.
    S_Part* parentCopy = target->RealPart(targetParent);
    C_Frame* hangOn = (parentCopy && parentCopy->ActualVisual()) ? parentCopy->ActualVisual() : target->m_model;
    const bool top = hangOn == target->m_model;
    std::vector<std::pair<C_Frame*, C_Frame*>> frameMap;
    for (C_Frame* visual : source->visuals) {
        // Each frame is created under the name "<model short name>.<visual short name>" and then
        // given the source visual's full name through SetName.
        const std::string name = target->m_model->GetShortName() + "." + visual->GetShortName();
        C_Frame* frame = visual->Create(name.c_str());
        if (!frame)
            continue;
        frame->SetName(visual->GetName().text.c_str());
        frame->CopyFrom(visual, false, nullptr);
        if (visual->IsHidden())
            frame->SetVisible(false);
        frame->SetParentNode(hangOn);
        if (top)
            frame->SetMatrix(g_IdentityMatrix34);
        target->m_model->AddChild(frame);
        frame->Release();
        copy->visuals.push_back(frame);
        frameMap.emplace_back(visual, frame);
    }
    // When no frame could be created, the copy is deleted and -1 returned.
    if (copy->visuals.empty()) {
        delete copy;
        return -1;
    }
    // Stage energies are sized to the number of new visuals, with any added entries set to 1.
    // actualVisual falls back to 0 when it points past the visuals that were created.
    copy->stageEnergies.resize(copy->visuals.size(), 1.0f);
    if (copy->actualVisual >= static_cast<int>(copy->visuals.size()))
        copy->actualVisual = 0;
    // Maps a source visual to its copy; any frame that is not one of the part's visuals maps to
    // null.
    auto mapped = [&frameMap](C_Frame* frame) -> C_Frame* {
        for (const auto& entry : frameMap)
            if (entry.first == frame)
                return entry.second;
        return nullptr;
    };
    copy->parentFrame = copy->builtParentFrame = hangOn;
    if (top)
        copy->relative = copy->builtRelative = g_IdentityMatrix34;

    for (S_PartShape* head : source->shapes) {
        S_PartShape* first = nullptr;
        S_PartShape* last = nullptr;
        // Each shape chain is copied node by node in order: the first copy becomes the head, and
        // each later one is linked after the previous copy.
        for (S_PartShape* shape = head; shape; shape = shape->next) {
            auto* c = new S_PartShape(*shape);
            c->element = nullptr;
            c->next = nullptr;
            c->triListVisual = mapped(shape->triListVisual);
            (first ? last->next : first) = c;
            last = c;
        }
        copy->shapes.push_back(first);
    }
    for (const S_DeformPoint& point : source->deformPoints) {
        copy->deformPoints.push_back(point);
        copy->deformPoints.back().frame = mapped(point.frame);
    }

    // The part is inserted before its children are cloned, so that they can name newIndex as their
    // parent.
    const int newIndex = target->InsertPart(copy);
    target->m_copiedParts.emplace_back(index, newIndex);
    for (int32_t j : source->joints)
        if (std::find(target->m_copiedJoints.begin(), target->m_copiedJoints.end(), j) == target->m_copiedJoints.end())
            target->m_copiedJoints.push_back(j);
    // targetParent is the index the caller passes in, -1 for the top copy; each child that clones
    // successfully is appended to the copy's children.
    copy->parent = copy->builtParent = targetParent;
    copy->owner = copy->builtOwner = -1;
    for (int32_t child : source->children) {
        if (child == index)
            continue;
        const int c = ClonePartTree(target, child, newIndex);
        if (c >= 0)
            target->m_parts[newIndex]->children.push_back(c);
    }
    target->m_parts[newIndex]->builtChildren = target->m_parts[newIndex]->children;
    return newIndex;
}
