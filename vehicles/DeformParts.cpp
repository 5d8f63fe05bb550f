// Part descriptions, collision shapes and joints from a model's property tokens.
#include "vehicles/DeformObject.h"

#include "core/HashedName.h"
#include "core/ModelProps.h"
#include "scene/Frame.h"
#include "scene/FrameKinds.h"
#include "vehicles/DeformBuild.h"
#include "vehicles/PropTokens.h"

#include <OgreSceneNode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace deform_build;

namespace {

// Converts a per-degree value to per-radian. S_JointStage::Read uses it for angular spring
// stiffness, while rest angles use kDegToRad.
constexpr float kDegToRad = 0.01745328f;   // token angles are in degrees
constexpr float kPerDegToPerRad = 57.295826f;
constexpr float kKmhToMs = 0.2777778f;     // token speeds are in km/h
constexpr float kPercent = 0.01f;          // token fractions are in percent

// The frame's tokens, copied (the shared token buffer is overwritten by any
// later lookup).
std::vector<std::string> Tokens(C_Frame* frame)
{
    std::vector<std::string> tokens;
    const char* props = frame ? ModelProps::GetEntityProps(frame) : nullptr;
    if (!props)
        return tokens;
    // A null token becomes an empty string, so index i in the result still matches token i of the
    // frame.
    const int count = ModelProps::CountTokens(props);
    for (int i = 0; i < count; ++i) {
        const char* token = ModelProps::GetToken(i, props);
        tokens.emplace_back(token ? token : "");
    }
    return tokens;
}

bool StartsWith(const std::string& token, const char* prefix)
{
    // If the token is shorter than the prefix, compare sees unequal text and returns non-zero, so
    // the result is false rather than an out-of-range read.
    return token.compare(0, std::strlen(prefix), prefix) == 0;
}

const char* After(const std::string& token, const char* prefix)
{
    // Every caller checks StartsWith with the same prefix first, so the returned pointer stays
    // inside the token's text.
    return token.c_str() + std::strlen(prefix);
}

std::vector<C_Frame*> ChildNodesLastFirst(C_Frame* frame)
{
    std::vector<C_Frame*> children;
    if (!frame)
        return children;
    // Walks children from the highest index down and skips null children. Callers that stop at the
    // first match therefore pick the match with the largest child index.
    for (int i = frame->GetNumChildNodes() - 1; i >= 0; --i)
        if (C_Frame* child = frame->GetChildNodeFrame(static_cast<uint16_t>(i)))
            children.push_back(child);
    return children;
}

S_Vector3 FramePosition(C_Frame* frame)
{
    S_Vector3 p;
    frame->GetPosition(p);
    return p;
}

float NodeScale(C_Frame* frame)
{
    Ogre::SceneNode* node = frame ? frame->GetNode() : nullptr;
    // Only the x component of the node scale is read. A frame without a scene node counts as scale
    // 1.
    return node ? node->getScale().x : 1.0f;
}

S_Vector3 BoxCentre(const S_BoundingBox& box)
{
    // An empty box yields a zero centre, so callers that rotate and add it get no offset.
    if (box.IsEmpty())
        return {};
    return {(box.minimum.x + box.maximum.x) * 0.5f, (box.minimum.y + box.maximum.y) * 0.5f,
            (box.minimum.z + box.maximum.z) * 0.5f};
}

S_Vector3 BoxSize(const S_BoundingBox& box)
{
    if (box.IsEmpty())
        return {};
    return {box.maximum.x - box.minimum.x, box.maximum.y - box.minimum.y, box.maximum.z - box.minimum.z};
}

float ColumnLength(const S_Matrix34& m, int c)
{
    // The matrix is row-major 3x4, so column c is elements c, 4+c and 8+c. For a matrix that
    // scales uniformly by 2, each column length is 2.
    return VectorLength(m.m[c], m.m[4 + c], m.m[8 + c]);
}

// The first token from the last that begins with one of the shape keywords:
// its kind, or -1.
int ShapeKindFromTokens(const std::vector<std::string>& tokens, bool withNone)
{
    static const struct {
        const char* text;
        int kind;
    } kinds[] = {{"COLL BOX", SHAPE_BOX},
                 {"COLL SPHERE", SHAPE_SPHERE},
                 {"COLL CAPSULE", SHAPE_CAPSULE},
                 {"COLL CYLINDER", SHAPE_CYLINDER},
                 {"COLL NONE", SHAPE_NONE}};
    // Only the fallback shape in BuildPartShapes passes withNone, so dummy children cannot declare
    // COLL NONE.
    const size_t count = withNone ? 5 : 4;
    // t-- > 0 visits indices size-1 down to 0 and does nothing on an empty list. The first hit
    // from the end returns, so the last matching token in the frame wins.
    for (size_t t = tokens.size(); t-- > 0;)
        for (size_t k = 0; k < count; ++k)
            if (StartsWith(tokens[t], kinds[k].text))
                return kinds[k].kind;
    return -1;
}

void AppendShape(S_PartShape*& head, S_PartShape*& tail, S_PartShape* shape)
{
    // head and tail must both start null. After that, tail always points at the last shape, so
    // appending stays O(1).
    if (!head)
        head = shape;
    else
        tail->next = shape;
    tail = shape;
}

} // namespace

// ---- Part descriptions ---------------------------------------------------------------------

void C_DeformObject::BuildPartFromFrame(C_Frame* frame, const S_Matrix34& parentMatrix, C_Frame* deformFrame,
                                        int parentPart, int* jointSlot, bool useJointChild, int flags)
{
    if (!frame)
        return;
    const bool noPart = FindPropToken(frame, "NOPART", false) != nullptr;

    // Joint-entry call. The helper frame gets no part of its own. If it is a joint frame without
    // NOPART it becomes the part itself; otherwise its last visual or joint child does. The
    // identity matrix replaces parentMatrix, so the child part is built in joint-local space.
    if (jointSlot && useJointChild) {
        if (frame->GetType() == FRAME_JOINT && !noPart) {
            BuildPartFromFrame(frame, g_IdentityMatrix34, deformFrame, parentPart, jointSlot, false, 0);
        } else {
            for (C_Frame* child : ChildNodesLastFirst(frame)) {
                if (child->GetType() != FRAME_VISUAL && child->GetType() != FRAME_JOINT)
                    continue;
                BuildPartFromFrame(child, g_IdentityMatrix34, deformFrame, parentPart, jointSlot, false, 0);
                break;
            }
        }
        return;
    }
    if (noPart)
        return;

    // A marked joint frame is a deformation point of the last part built.
    if (const char* marker = FindPropToken(frame, "__unused__", true)) {
        // Skips up to four characters of the marker token before reading its number. The min keeps
        // the pointer inside a shorter token.
        const float first = LeadingNumber(marker + std::min<size_t>(4, std::strlen(marker)));
        S_Part* last = RealPart(g_LastBuiltPart);
        // Marked frames never become parts. They only attach to the part recorded in
        // g_LastBuiltPart, and only when they are joint frames.
        if (frame->GetType() != FRAME_JOINT || !last)
            return;
        S_DeformPoint point;
        point.frame = frame;
        point.rest = FramePosition(frame);
        GetDefaultVector(point.maxDisplacement);
        if (const char* range = FindPropToken(frame, "RANGE:", true)) {
            float values[3];
            bool x, y, z;
            // range + 6 skips "RANGE:". The i-th parsed value scales the i-th component of the
            // default displacement, for the first n components.
            const int n = ParsePropAxesValues(range + 6, &x, &y, &z, values, 3);
            float* axes[3] = {&point.maxDisplacement.x, &point.maxDisplacement.y, &point.maxDisplacement.z};
            for (int i = 0; i < n; ++i)
                *axes[i] *= values[i];
        }
        // A positive number is stored, a negative one is stored as 0, and zero leaves values[0] at
        // its default.
        if (first > 0.0f)
            point.values[0] = first;
        else if (first < 0.0f)
            point.values[0] = 0.0f;
        last->deformPoints.push_back(point);
        return;
    }

    S_Part* part = CreatePart(frame, 0, flags & 1);
    if (!part)
        return;
    if (frame->GetType() == FRAME_JOINT) {
        part->flags |= PART_JOINT_FRAME;
        if (jointSlot)
            part->flags |= PART_JOINT_ENTRY;
    }

    // For the child side of a joint, a joint frame is its own origin, so childRelative is identity
    // and anchor2 is zero. Otherwise childRelative is the inverse frame matrix and anchor2 is its
    // translation column (m[3], m[7], m[11]).
    if (jointSlot) {
        if (S_PartJoint* joint = Joint(*jointSlot)) {
            if (part->flags & PART_JOINT_FRAME) {
                joint->childRelative = S_Matrix34();
                joint->anchor2 = {};
            } else {
                Mat34Inverse(frame->GetMatrix(), joint->childRelative);
                joint->anchor2 = {joint->childRelative.m[3], joint->childRelative.m[7], joint->childRelative.m[11]};
            }
            // The joint index is listed on the child part as well as on the parent added in the
            // caller.
            part->joints.push_back(*jointSlot);
        }
        part->relative = S_Matrix34();
    }

    // The frame is visual stage 0 with energy 1.0. Later stages are appended by AddDeformStages,
    // and the energy spread below rewrites their values.
    part->visuals.push_back(frame);
    part->stageEnergies.push_back(1.0f);
    part->material = m_defaultMaterial;

    // Three placement modes apply. A joint child sits at its own origin with no parent frame. Mode
    // flags & 2 keeps only the node's uniform scale, on diagonal entries m[0], m[5] and m[10].
    // Otherwise the part takes the frame matrix and its position in parent space.
    if (jointSlot) {
        part->centre = {};
        part->parentFrame = nullptr;
    } else if (flags & 2) {
        part->centre = {};
        const float s = NodeScale(frame);
        part->relative = S_Matrix34();
        for (int c = 0; c < 3; ++c)
            part->relative.m[c * 5] = s;
        part->parentFrame = frame->GetParent();
    } else {
        Mat34TransformPoint(parentMatrix, FramePosition(frame), part->centre);
        part->relative = frame->GetMatrix();
        part->parentFrame = frame->GetParent();
    }

    S_Matrix34 L;
    // L combines the part's relative matrix with parentMatrix. It is the placement handed to this
    // part's shapes, its deform stages, its child parts and the anchors of its joints.
    Mat34Multiply(part->relative, parentMatrix, L);
    BuildPartShapes(this, part, frame, L);
    // Clears axis settings before ReadPartTokens runs.
    part->ResetAxisSettings(frame);

    if (deformFrame) {
        if (const char* id = FindPropToken(frame, "ID:", true)) {
            // The ID text is copied because the shared token buffer is overwritten by the
            // FindPropToken calls in the loop.
            const std::string wanted = id;
            // Only the first matching visual or joint child of the deform frame, in last-first
            // order, starts the stage chain.
            for (C_Frame* stage : ChildNodesLastFirst(deformFrame)) {
                if (stage->GetType() != FRAME_VISUAL && stage->GetType() != FRAME_JOINT)
                    continue;
                if (FindPropToken(stage, wanted.c_str(), false)) {
                    AddDeformStages(this, part, stage, L);
                    break;
                }
            }
        }
    }

    // Centre of mass: the frame's origin and the centre of its box.
    {
        S_Vector3 sum;
        // Joint children and flags & 2 parts add no frame origin; their centre comes only from the
        // box below.
        if (!jointSlot && !(flags & 2))
            sum = FramePosition(frame);
        S_BoundingBox box;
        // The box comes from the frame's own visual or, for the marked frame, its parent's cached
        // box. Any other frame has an empty box and gets no offset.
        if (frame->GetType() == FRAME_VISUAL)
            box = OwnBox(frame);
        else if (frame == m_marked && frame->GetParent())
            box = frame->GetParent()->GetCachedBoundingBox();
        S_Vector3 c;
        Mat34RotateVector(part->relative, BoxCentre(box), c);
        sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
        // This overwrites the centre set in the placement step. The box centre is rotated into
        // part orientation, added to the origin, and mapped through parentMatrix.
        Mat34TransformPoint(parentMatrix, sum, part->centre);
        // Each COM dummy or point child overwrites the centre. Children are visited last to first,
        // so the COM child with the lowest index is the one kept.
        for (C_Frame* child : ChildNodesLastFirst(frame)) {
            if (child->GetType() != FRAME_DUMMY && child->GetType() != FRAME_POINT)
                continue;
            if (!FindPropToken(child, "COM", true))
                continue;
            S_Vector3 p = FramePosition(child);
            // Without flags & 2 the COM position is in the frame's space and is first moved by the
            // frame matrix.
            if (!(flags & 2))
                Mat34TransformPointInPlace(frame->GetMatrix(), p);
            Mat34TransformPoint(parentMatrix, p, part->centre);
        }
    }

    ReadPartTokens(part, frame);

    // Clamps dropEnergy into [0, startEnergy]. For example, start 0.5 and drop 0.8 give drop 0.5,
    // and start 0.5 and drop -0.2 give drop 0.
    if (part->startEnergy < part->dropEnergy)
        part->dropEnergy = part->startEnergy;
    else if (part->dropEnergy < 0.0f)
        part->dropEnergy = 0.0f;
    part->energy = part->startEnergy;

    // With n visuals, stages 1 to n-1 are spread evenly below startEnergy, and stage 0 keeps 1.0.
    // For n = 3 and start 1.0, step is 0.5, so stage 2 gets 0 and stage 1 gets 0.5.
    const size_t n = part->visuals.size();
    if (n > 1) {
        const float step = part->startEnergy / static_cast<float>(n - 1);
        for (size_t v = n - 1, k = 0; v >= 1; --v, ++k)
            part->stageEnergies[v] = step * static_cast<float>(k);
        // An ENERGY DEFORM: percent token on a stage visual overrides the spread value. The offset
        // 14 is the length of the keyword.
        for (size_t v = 0; v < n; ++v)
            if (const char* energy = GetPropTokenAt(part->visuals[v], "ENERGY DEFORM:", 0))
                part->stageEnergies[v] = LeadingNumber(energy + 14) * kPercent;
    }

    const int p = InsertPart(part);
    // Later marked joint frames attach their deform points to this part through g_LastBuiltPart.
    g_LastBuiltPart = p;
    AcceptsHelperFrame(frame, p, -1);

    for (C_Frame* child : ChildNodesLastFirst(frame)) {
        const int type = child->GetType();
        const bool jntInt = FindPropToken(child, "JNTINT", false) != nullptr;
        const bool jntExt = FindPropToken(child, "JNTEXT", false) != nullptr;
        const bool jointMarked = type == FRAME_JOINT && (jntInt || jntExt);
        // Ordinary visual and joint children become rigid child parts under L. Other types that
        // are not dummies or points are collected if AcceptsHelperFrame takes them. Dummies,
        // points and joint-marked joints fall through to the joint handling.
        if (type != FRAME_DUMMY && type != FRAME_POINT && !jointMarked) {
            if (type == FRAME_VISUAL || type == FRAME_JOINT)
                BuildPartFromFrame(child, L, deformFrame, p, nullptr, false, 0);
            else if (AcceptsHelperFrame(child, p, -1))
                CollectFrame(child);
            continue;
        }
        // Internal joint with this part as parent. childPart is m_parts.size() taken before the
        // child part is built.
        if (jntInt) {
            auto* joint = new S_PartJoint();
            joint->parentPart = p;
            joint->childPart = static_cast<int32_t>(m_parts.size());
            Mat34TransformPoint(L, FramePosition(child), joint->anchor);
            Mat34Multiply(child->GetMatrix(), L, joint->matrix);
            ReadJointSettings(joint, child, deformFrame);
            int index = AddJoint(joint);
            m_parts[p]->joints.push_back(index);
            if (type == FRAME_DUMMY || type == FRAME_POINT)
                CollectFrame(child);
            // A leaf helper with a CHILD: token defers its child to g_ChildLinks with childPart
            // -1. Without that token the joint is removed. The slot is cleared before the object
            // is deleted, so m_joints never keeps the freed pointer.
            if (child->GetNumChildNodes() == 0 && !jointMarked) {
                if (FindPropToken(child, "CHILD:", true)) {
                    g_ChildLinks.emplace_back(index, child);
                    joint->childPart = -1;
                } else {
                    ClearJointSlot(index);
                    S_PartJoint::Delete(joint);
                    auto& list = m_parts[p]->joints;
                    list.erase(std::remove(list.begin(), list.end(), index), list.end());
                }
                continue;
            }
            // Recursing with useJointChild makes the entry branch pick the child part. index is a
            // local, so jointSlot stays valid only for this call.
            BuildPartFromFrame(child, L, deformFrame, p, &index, true, 0);
            AcceptsHelperFrame(child, p, index);
            continue;
        }
        // External joint: only a child side, this part, with no parent part. Both anchors and
        // childRelative equal the joint placement, and no part is built below it.
        if (jntExt) {
            auto* joint = new S_PartJoint();
            joint->parentPart = -1;
            joint->childPart = p;
            Mat34TransformPoint(L, FramePosition(child), joint->anchor);
            joint->anchor2 = joint->anchor;
            Mat34Multiply(child->GetMatrix(), L, joint->matrix);
            joint->childRelative = joint->matrix;
            ReadJointSettings(joint, child, deformFrame);
            const int index = AddJoint(joint);
            m_parts[p]->joints.push_back(index);
            AcceptsHelperFrame(child, p, index);
            CollectFrame(child);
            continue;
        }
        // Dummies and points without joint tokens are only offered to AcceptsHelperFrame.
        AcceptsHelperFrame(child, p, -1);
    }
}

void C_DeformObject::ReadPartTokens(S_Part* part, C_Frame* frame)
{
    const std::vector<std::string> tokens = Tokens(frame);
    // Tokens are read last to first. When a key repeats, its first occurrence is applied last and
    // wins.
    for (size_t i = tokens.size(); i-- > 0;) {
        const std::string& t = tokens[i];
        if (StartsWith(t, "WEIGHT:"))
            part->weight = LeadingNumber(After(t, "WEIGHT:"));
        else if (StartsWith(t, "RESIST:"))
            part->resistance = LeadingNumber(After(t, "RESIST:")) * kPercent;
        else if (StartsWith(t, "SPDMIN:"))
            part->speedMin = LeadingNumber(After(t, "SPDMIN:")) * kKmhToMs;
        else if (StartsWith(t, "SPDMAX:"))
            part->speedMax = LeadingNumber(After(t, "SPDMAX:")) * kKmhToMs;
        else if (StartsWith(t, "ENSTART:"))
            part->startEnergy = LeadingNumber(After(t, "ENSTART:")) * kPercent;
        else if (StartsWith(t, "ENDROP:"))
            part->dropEnergy = LeadingNumber(After(t, "ENDROP:")) * kPercent;
        else if (StartsWith(t, "HP:")) {
            // HP sets both the range and the current value, and marks that a value was given.
            part->hpRange = part->hpValue = LeadingNumber(After(t, "HP:"));
            part->flags |= PART_HP_GIVEN;
        } else if (StartsWith(t, "NOBREAKE"))
            part->flags |= PART_NO_BREAK;
        else if (StartsWith(t, "__unused__"))
            part->flags |= PART_MARKED;
        else if (StartsWith(t, "NAME:"))
            part->name = After(t, "NAME:");
        else if (StartsWith(t, "MATID:")) {
            // A null material result keeps the one already set, which is the object default from
            // BuildPartFromFrame.
            if (auto* m = FindOrCreateSurfaceMaterial(std::atoi(After(t, "MATID:")), -1.0f, -1.0f, -1.0f))
                part->material = m;
        } else if (StartsWith(t, "SUCKFROM")) {
            char name[256] = {};
            float number = 0.0f;
            // The name holds at most 255 characters. The number is optional and stays 0 if
            // missing. The link is only stored when the named frame is found anywhere under
            // m_model.
            if (std::sscanf(After(t, "SUCKFROM"), "%255s %f", name, &number) >= 1 && m_model) {
                if (C_Frame* source = m_model->FindChild(S_HashedName(name), FIND_RECURSIVE))
                    g_SuckFromLinks.push_back({source, number * kPercent, part});
            }
        }
    }
}

void S_Part::ResetAxisSettings(C_Frame*)
{
    // The frame argument is ignored. Both values return to identity and defaults.
    axisMatrix = S_Matrix34();
    settings = S_PartSettings();
}

// ---- Collision shapes -----------------------------------------------------------------------

void C_DeformObject::BuildPartShapes(C_DeformObject* object, S_Part* part, C_Frame* frame,
                                     const S_Matrix34& placement)
{
    if (!part || !frame)
        return;
    S_PartShape* head = nullptr;
    S_PartShape* tail = nullptr;
    // Each dummy child with a primitive COLL token, and each visual child with COLL TRILIST, adds
    // one shape. Shapes chain through next, and the head is pushed once per call, so each stage
    // adds one list to part->shapes.
    for (C_Frame* child : ChildNodesLastFirst(frame)) {
        const int type = child->GetType();
        if (type != FRAME_DUMMY && type != FRAME_VISUAL)
            continue;
        const std::vector<std::string> tokens = Tokens(child);
        int kind = -1;
        if (type == FRAME_DUMMY) {
            kind = ShapeKindFromTokens(tokens, false);
        } else {
            for (size_t t = tokens.size(); t-- > 0 && kind < 0;)
                if (StartsWith(tokens[t], "COLL TRILIST"))
                    kind = SHAPE_TRILIST;
        }
        if (kind < 0)
            continue;
        auto* shape = new S_PartShape();
        shape->kind = kind;
        // All MATID tokens are applied, from last to first, so the first one in the frame is the
        // one kept.
        for (size_t t = tokens.size(); t-- > 0;) {
            if (!StartsWith(tokens[t], "MATID:"))
                continue;
            if (auto* m = FindOrCreateSurfaceMaterial(std::atoi(After(tokens[t], "MATID:")), -1.0f, -1.0f, -1.0f))
                shape->material = m;
        }
        S_BoundingBox box;
        const S_Matrix34 childMatrix = child->GetMatrix();
        if (type == FRAME_DUMMY) {
            box = static_cast<C_Dummy*>(child)->HelperBox();
            CollectFrame(child);
        } else {
            // A trilist visual is kept on the shape, then hidden and detached from its scene
            // parent.
            box = OwnBox(child);
            shape->triListVisual = child;
            child->SetVisible(false);
            child->SetParentNode(nullptr);
        }
        const float s = NodeScale(child);
        const S_Vector3 c = BoxCentre(box);
        const S_Vector3 size = BoxSize(box);
        // Extents are the box size times the child's node x scale.
        shape->extents = {size.x * s, size.y * s, size.z * s};
        // Frame matrices carry no node scale here: nothing to divide out.
        Mat34Multiply(childMatrix, placement, shape->placement);
        // With g_GlobalScale set, the placement's scale is moved into the extents before the
        // columns are normalised. A first column of length 2 doubles every extent.
        if (g_GlobalScale) {
            const float k = ColumnLength(shape->placement, 0);
            shape->extents = {shape->extents.x * k, shape->extents.y * k, shape->extents.z * k};
        }
        NormaliseColumns(shape->placement);
        // Primitive shapes are moved to their box centre. Trilist shapes keep the frame origin.
        if (kind != SHAPE_TRILIST) {
            S_Vector3 offset;
            Mat34RotateVector(shape->placement, c, offset);
            shape->placement.m[3] += offset.x;
            shape->placement.m[7] += offset.y;
            shape->placement.m[11] += offset.z;
        }
        // Every extent is at least 0.01, so an empty box becomes a 0.01 cube.
        shape->extents.x = std::max(shape->extents.x, 0.01f);
        shape->extents.y = std::max(shape->extents.y, 0.01f);
        shape->extents.z = std::max(shape->extents.z, 0.01f);
        AppendShape(head, tail, shape);
    }

    // Without child shapes, the frame gets one shape from its own tokens, where COLL NONE is
    // allowed. It defaults to a box.
    if (!head) {
        auto* shape = new S_PartShape();
        const int kind = ShapeKindFromTokens(Tokens(frame), true);
        shape->kind = kind < 0 ? SHAPE_BOX : kind;
        S_BoundingBox box;
        if (frame->GetType() == FRAME_VISUAL)
            box = OwnBox(frame);
        else if (object && frame == object->m_marked && frame->GetParent())
            box = frame->GetParent()->GetCachedBoundingBox();
        shape->placement = placement;
        // Scales the box itself by the placement's first column length before normalisation strips
        // that scale.
        if (g_GlobalScale && !box.IsEmpty()) {
            const float k = ColumnLength(placement, 0);
            box.minimum = {box.minimum.x * k, box.minimum.y * k, box.minimum.z * k};
            box.maximum = {box.maximum.x * k, box.maximum.y * k, box.maximum.z * k};
        }
        NormaliseColumns(shape->placement);
        const S_Vector3 size = BoxSize(box);
        shape->extents = {std::max(size.x, 0.01f), std::max(size.y, 0.01f), std::max(size.z, 0.01f)};
        S_Vector3 offset;
        Mat34RotateVector(shape->placement, BoxCentre(box), offset);
        // The translation is set absolutely from part->centre plus the rotated box centre, and
        // does not keep the translation from placement.
        shape->placement.m[3] = part->centre.x + offset.x;
        shape->placement.m[7] = part->centre.y + offset.y;
        shape->placement.m[11] = part->centre.z + offset.z;
        head = shape;
    }
    part->shapes.push_back(head);
}

// ---- Marker frames -----------------------------------------------------------------------------

C_Frame* C_DeformObject::FindDeformFrame()
{
    std::vector<C_Frame*> found;
    // Exactly one DEFORM OBJ frame is required. Several give nullptr without trying the marker.
    FindPropTokenInTree(m_model, &found, "DEFORM OBJ", false);
    if (found.size() == 1)
        return found[0];
    if (!found.empty())
        return nullptr;
    // found is still empty here, because a non-empty result has already returned.
    FindPropTokenInTree(m_model, &found, "__unused__", false);
    return found.size() == 1 ? found[0] : nullptr;
}

C_Frame* C_DeformObject::FindMarkedFrame()
{
    std::vector<C_Frame*> found;
    FindPropTokenInTree(m_model, &found, "__unused__", false);
    return found.size() == 1 ? found[0] : nullptr;
}

C_Frame* C_DeformObject::GetObjectFrame()
{
    // The frame is resolved lazily and falls back to the model root.
    if (!m_objectFrame)
        m_objectFrame = m_model;
    return m_objectFrame;
}

void C_DeformObject::CollectBakedLinks(C_Frame* root)
{
    // Only direct children of root are scanned. One child may add several links.
    for (C_Frame* top : ChildNodesLastFirst(root)) {
        const std::vector<std::string> tokens = Tokens(top);
        for (size_t t = tokens.size(); t-- > 0;) {
            // A bare token links with no target. The prefix check below cannot match it, because
            // it is shorter than "ENTBAEKED:".
            if (tokens[t] == "ENTBAEKED") {
                g_BakedLinks.emplace_back(top, nullptr);
            } else if (StartsWith(tokens[t], "ENTBAEKED:")) {
                char name[256] = {};
                if (std::sscanf(After(tokens[t], "ENTBAEKED:"), "%255s", name) == 1 && m_model)
                    if (C_Frame* named = m_model->FindChild(S_HashedName(name), FIND_RECURSIVE))
                        g_BakedLinks.emplace_back(top, named);
            }
        }
    }
}

// ---- Joints ---------------------------------------------------------------------------------

int C_DeformObject::AddJoint(S_PartJoint* joint)
{
    // Reuses the first slot cleared by ClearJointSlot. Indices of existing joints never move.
    for (size_t i = 0; i < m_joints.size(); ++i)
        if (!m_joints[i]) {
            m_joints[i] = joint;
            return static_cast<int>(i);
        }
    m_joints.push_back(joint);
    return static_cast<int>(m_joints.size()) - 1;
}

void C_DeformObject::ClearJointSlot(int index)
{
    // Out-of-range indices are ignored. The slot is only nulled, the vector keeps its size, and
    // deleting the joint is left to the caller.
    if (index >= 0 && static_cast<size_t>(index) < m_joints.size())
        m_joints[index] = nullptr;
}

void S_JointStage::Read(S_JointStage& stage, C_Frame* frame)
{
    // Resets the stage first, so fields with no tokens keep their defaults.
    stage = S_JointStage();
    const std::vector<std::string> tokens = Tokens(frame);
    for (size_t i = tokens.size(); i-- > 0;) {
        const std::string& t = tokens[i];
        bool x = false, y = false, z = false;
        float v[2] = {0.0f, 0.0f};
        // Parses up to two values for the axes named after the keyword. For each named axis a,
        // field0[first + a] gets v[0] * scale0 and field1[first + a] gets v[1] * scale1. first is
        // 0 for angular and 3 for linear, so the arrays hold 6 entries. For example, ANGLIMIT:
        // with axis x and value 30 sets limit[0] to about 0.5236.
        auto axes = [&](const char* keyword, int first, float scale0, float scale1, float* field0, float* field1) {
            if (!StartsWith(t, keyword))
                return;
            const int n = ParsePropAxesValues(After(t, keyword), &x, &y, &z, v, 2);
            const bool given[3] = {x, y, z};
            for (int a = 0; a < 3; ++a) {
                if (!given[a])
                    continue;
                if (n >= 1)
                    field0[first + a] = v[0] * scale0;
                if (n >= 2)
                    field1[first + a] = v[1] * scale1;
            }
        };
        if (StartsWith(t, "ENERGY DEFORM:"))
            stage.energy = LeadingNumber(After(t, "ENERGY DEFORM:")) * kPercent;
        // Only an exact marker token counts. It replaces the default flag with the marked flag.
        if (t == "__unused__")
            stage.flags = (stage.flags & ~STAGE_DEFAULT) | STAGE_MARKED;
        if (StartsWith(t, "ANGFREE:") || StartsWith(t, "LINFREE:")) {
            // Both keywords are 8 characters. Angular axes set bits 0 to 2 and linear axes set
            // bits 3 to 5.
            const int shift = StartsWith(t, "ANGFREE:") ? 0 : 3;
            ParsePropAxesValues(t.c_str() + 8, &x, &y, &z, v, 0);
            const bool given[3] = {x, y, z};
            for (int a = 0; a < 3; ++a)
                if (given[a])
                    stage.flags |= 1u << (shift + a);
        }
        axes("ANGLIMIT:", 0, kDegToRad, kDegToRad, stage.limit, stage.limitOffset);
        axes("LINLIMIT:", 3, 1.0f, 1.0f, stage.limit, stage.limitOffset);
        // Angular stiffness is converted from per degree to per radian, and the rest angle from
        // degrees to radians.
        axes("ANGSPRING:", 0, kPerDegToPerRad, kDegToRad, stage.stiffness, stage.rest);
        axes("LINSPRING:", 3, 1.0f, 1.0f, stage.stiffness, stage.rest);
    }
}

void C_DeformObject::ReadJointSettings(S_PartJoint* joint, C_Frame* jointFrame, C_Frame* deformFrame)
{
    if (!joint)
        return;
    // Both values start at -1, and stage 0 always comes from the joint frame itself.
    joint->values[0] = joint->values[1] = -1.0f;
    joint->stageIndex = 0;
    joint->name.clear();
    const std::vector<std::string> tokens = Tokens(jointFrame);
    // The first NAME: token in the frame wins, because of the reverse scan.
    for (size_t i = tokens.size(); i-- > 0;)
        if (StartsWith(tokens[i], "NAME:"))
            joint->name = After(tokens[i], "NAME:");

    joint->stages.clear();
    joint->stages.emplace_back();
    S_JointStage::Read(joint->stages.back(), jointFrame);

    if (deformFrame) {
        // The stage chain starts at the last dummy or point child of the deform frame that carries
        // the joint's ID. Each following stage is the first child of the previous one.
        if (const char* id = FindPropToken(jointFrame, "ID:", true)) {
            const std::string wanted = id;
            C_Frame* stageFrame = nullptr;
            for (C_Frame* child : ChildNodesLastFirst(deformFrame)) {
                if (child->GetType() != FRAME_DUMMY && child->GetType() != FRAME_POINT)
                    continue;
                if (FindPropToken(child, wanted.c_str(), false)) {
                    stageFrame = child;
                    break;
                }
            }
            while (stageFrame) {
                joint->stages.emplace_back();
                S_JointStage::Read(joint->stages.back(), stageFrame);
                stageFrame = stageFrame->GetNumChildNodes() ? stageFrame->GetChildNodeFrame(0) : nullptr;
            }
        }
    }

    // Stages whose energy equals 1.0 are reassigned as k/n, counting from the last stage. For n =
    // 3, stage 2 gets 1/3 and stage 1 gets 2/3, and stage 0 is untouched. An explicit 100 percent
    // also equals 1.0 and is reassigned.
    const size_t n = joint->stages.size();
    if (n > 1) {
        size_t k = 1;
        for (size_t s = n - 1; s >= 1; --s, ++k)
            if (joint->stages[s].energy == 1.0f)
                joint->stages[s].energy = static_cast<float>(k) / static_cast<float>(n);
    }
}

void C_DeformObject::AddDeformStages(C_DeformObject* object, S_Part* part, C_Frame* stageFrame,
                                     const S_Matrix34& placement)
{
    // Each stage appends a hidden visual with energy 1.0 and its own shape list, all under the
    // same placement. BuildPartFromFrame calls this before spreading energies, so these stages
    // take part in that spread.
    while (stageFrame && part) {
        part->stageEnergies.push_back(1.0f);
        part->visuals.push_back(stageFrame);
        stageFrame->SetVisible(false);
        BuildPartShapes(object, part, stageFrame, placement);
        C_Frame* next = nullptr;
        // The next stage is the last visual child of the current one. The chain stops when there
        // is none.
        for (C_Frame* child : ChildNodesLastFirst(stageFrame))
            if (child->GetType() == FRAME_VISUAL) {
                next = child;
                break;
            }
        stageFrame = next;
    }
}
