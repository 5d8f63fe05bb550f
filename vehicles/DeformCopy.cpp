// A piece that comes off a deformable object as a free body becomes a new
// object of its own: a model frame placed where the piece was, copies of its
// parts and of the joints between them, owners built afresh. Such an object
// is a copy for its whole life (it never reads a model nor keeps a state).
#include "vehicles/DeformObject.h"

#include "scene/Frame.h"
#include "scene/FrameKinds.h"
#include "scene/Model.h"
#include "vehicles/DeformBuild.h"

#include <string>

using namespace deform_build;

C_Frame* C_DeformObject::CreateJointFrames(C_DeformObject* source, int index, int)
{
    m_copy = true;
    S_Part* part = source ? source->RealPart(index) : nullptr;
    C_Frame* visual = part ? part->ActualVisual() : nullptr;
    if (!visual || source == this)
        return nullptr;
    m_copiedParts.clear();
    m_copiedJoints.clear();

    auto* model = new C_Model();
    AdoptModelFrame(model); // holds the reference made here until destroyed

    if (visual->GetType() == FRAME_JOINT) {
        // A joint-frame chain: the frames themselves come over, hung under a
        // marked frame of the same kind, and stay where they are in the world.
        model->SetMatrix(visual->GetWorldMatrix());
        C_Frame* like = source->MarkedFrame() ? source->MarkedFrame() : visual;
        const std::string name = model->GetShortName() + ".joints";
        C_Frame* marked = like->Create(name.c_str());
        if (!marked)
            return model;
        marked->SetName(name.c_str());
        marked->SetParentNode(model);
        model->AddChild(marked);
        marked->Release(); // the model's frame tree holds it
        m_marked = marked;
        DetachJointFrames(visual);
        return model;
    }

    S_PartOwner* owner = source->Owner(part->owner);
    if (owner)
        owner->flags |= OWNER_COPY_MARK;
    S_Matrix34 placement;
    if (owner && (owner->flags & OWNER_CHANGED)) {
        placement = visual->GetWorldMatrix();
    } else {
        // Up the part tree to the top part, then into the world through the
        // frame the top part hangs on.
        placement = part->relative;
        S_Part* top = part;
        for (size_t guard = 0; top->parent >= 0 && guard < source->m_parts.size(); ++guard) {
            S_Part* parent = source->RealPart(top->parent);
            if (!parent)
                break;
            S_Matrix34 next;
            Mat34Multiply(placement, parent->relative, next);
            placement = next;
            top = parent;
        }
        if (top->parentFrame) {
            S_Matrix34 world;
            Mat34Multiply(placement, top->parentFrame->GetWorldMatrix(), world);
            placement = world;
        }
    }
    model->SetMatrix(placement);

    if (source->ClonePartTree(this, index) < 0) {
        if (owner)
            owner->flags &= ~OWNER_COPY_MARK;
        m_copiedParts.clear();
        m_copiedJoints.clear();
        return nullptr;
    }
    return CopyJointsFrom(source);
}

C_Frame* C_DeformObject::CopyJointsFrom(C_DeformObject* source)
{
    if (!source)
        return m_model;
    m_currentScale = source->m_currentScale;
    m_targetScale = source->m_targetScale;
    for (S_PartOwner* owner : source->m_owners)
        if (owner)
            owner->flags &= ~OWNER_COPY_MARK;
    for (S_PartJoint* joint : source->m_joints)
        if (joint)
            joint->flags &= ~JOINT_VISITED;

    auto translate = [this](int sourceIndex) -> int {
        for (const auto& entry : m_copiedParts)
            if (entry.first == sourceIndex)
                return entry.second;
        return -1;
    };
    // Only joints with both ends among the copied parts come over: a joint to
    // a part left behind (or to the world) is what the piece came off.
    for (int32_t j : m_copiedJoints) {
        const S_PartJoint* from = source->Joint(j);
        if (!from)
            continue;
        const int parent = translate(from->parentPart);
        const int child = translate(from->childPart);
        if (parent < 0 || child < 0)
            continue;
        S_PartJoint* joint = CopyJointEntry(from);
        joint->parentPart = parent;
        joint->childPart = child;
        std::vector<std::pair<int, float>> links;
        for (const auto& link : joint->fractionLinks)
            if (translate(link.first) >= 0)
                links.emplace_back(translate(link.first), link.second);
        joint->fractionLinks = links;
        m_joints.push_back(joint);
        const int index = static_cast<int>(m_joints.size()) - 1;
        m_parts[parent]->joints.push_back(index);
        if (child != parent)
            m_parts[child]->joints.push_back(index);
    }
    m_defaultMaterial = source->m_defaultMaterial;
    m_copiedParts.clear();
    m_copiedJoints.clear();

    BuildOwners(true);
    if (RealPart(0))
        ReassignPartTree(0, true, true, true);
    for (S_PartJoint* joint : m_joints)
        if (joint)
            joint->flags &= ~JOINT_VISITED;
    if (m_model)
        m_model->SetVisible(true);
    return m_model;
}

void C_DeformObject::DetachJointFrames(C_Frame* visual)
{
    if (!visual || !m_marked)
        return;
    // The topmost joint frame of the chain the visual ends.
    C_Frame* top = visual;
    for (C_Frame* up = visual->GetParent(); up && up->GetType() == FRAME_JOINT && up != m_marked; up = up->GetParent())
        top = up;
    S_Matrix34 local;
    LocalMatrixUnder(top, m_marked, local);
    if (HangFrameUnder(top, m_marked))
        top->SetMatrix(local);
}

S_PartJoint* C_DeformObject::CopyJointEntry(const S_PartJoint* source)
{
    auto* joint = new S_PartJoint();
    if (!source)
        return joint;
    joint->flags = 0;
    joint->parentPart = source->parentPart;
    joint->childPart = source->childPart;
    joint->stageIndex = source->stageIndex;
    joint->name = source->name;
    joint->anchor = source->anchor;
    joint->anchor2 = source->anchor2;
    joint->matrix = source->matrix;
    joint->childRelative = source->childRelative;
    joint->stages = source->stages;
    for (int i = 0; i < 3; ++i)
        joint->values[i] = source->values[i];
    joint->fractionLinks = source->fractionLinks;
    return joint;
}
