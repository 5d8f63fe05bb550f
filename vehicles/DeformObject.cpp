/*
 * Holds the shared build lists and frame helpers for deformable builds, the surface-material
 * lookup, the part and joint record methods, and the C_DeformObject routines that build, reset and
 * tear down parts, owners and joints. CreateParts scans a model: it hides UNLINK frames, reads the
 * model's scale and finds the marked, object and deform frames. It builds parts first from visuals
 * under OWNER-tagged dummy or point frames, then from the remaining top visuals and joint frames,
 * restores scaled frames and builds owners. Copies skip that scan. Both paths then cache relative
 * matrices, sum masses, create owner bodies, refresh owners and link joints, emptying the shared
 * g_ lists at the end. UpdateOwners puts every part back into its built state and re-places the
 * owners, and DestroyParts undoes everything so a new build can start.
 */
#include "vehicles/DeformObject.h"

#include "core/Log.h"
#include "physics/Element.h"
#include "physics/RigidBody.h"
#include "physics/World.h"
#include "scene/Frame.h"
#include "vehicles/DeformBuild.h"
#include "vehicles/PropTokens.h"

#include <OgreSceneNode.h>

#include <cmath>
#include <cstdlib>

using namespace deform_build;

namespace deform_build {

// Filled by CollectFrame during a build; ReleaseCollectedFrames detaches these frames and
// ClearBuildLists empties the list.
std::vector<C_Frame*> g_CollectedFrames;
std::vector<std::pair<int, C_Frame*>> g_ChildLinks;
std::vector<S_SuckFromLink> g_SuckFromLinks;
std::vector<std::pair<C_Frame*, C_Frame*>> g_BakedLinks;
std::vector<std::pair<C_Frame*, S_Matrix34>> g_ScaledFrames;
// Set by CreateParts when the model node's scale differs from 1 by more than 0.0001.
bool g_GlobalScale = false;
// -1 means no part recorded yet; CreateParts compares it before and after each BuildPartFromFrame
// call to tell whether the call built anything.
int g_LastBuiltPart = -1;

// The matrix is read as three rows of four, with the rotation columns at m[c], m[4+c] and m[8+c]
// and the translation at m[3], m[7], m[11]. Example: column (3,0,4) has squared length 25 and
// length 5, so it becomes (0.6,0,0.8).
void NormaliseColumns(S_Matrix34& m)
{
    for (int c = 0; c < 3; ++c) {
        float* v[3] = {&m.m[c], &m.m[4 + c], &m.m[8 + c]};
        const float sq = *v[0] * *v[0] + *v[1] * *v[1] + *v[2] * *v[2];
        if (std::fabs(sq - 1.0f) < kMathEps)
            continue;
        // A near-zero column cannot be divided by its length: its first nonzero entry becomes +1
        // or -1 by sign, the other entries stay as they are, and an all-zero column gets 1 in its
        // third entry.
        if (sq < kMathEps) {
            int k = 2;
            for (int i = 0; i < 3; ++i)
                if (*v[i] != 0.0f) {
                    k = i;
                    break;
                }
            *v[k] = (*v[k] < 0.0f) ? -1.0f : 1.0f;
            continue;
        }
        const float length = std::sqrt(sq);
        for (float* e : v)
            *e /= length;
    }
}

// A frame that is null or not a visual yields a default-constructed box; otherwise the frame's
// cached box is returned as it stands.
S_BoundingBox OwnBox(C_Frame* frame)
{
    S_BoundingBox box;
    if (frame && frame->GetType() == FRAME_VISUAL)
        box = frame->GetCachedBoundingBox();
    return box;
}

// Walks up from newParent's node, including newParent itself. If frame's node appears on that
// path, hanging would close a loop. A null newParent or a frame without a node skips the check,
// and SetParentNode then receives newParent as given.
bool HangFrameUnder(C_Frame* frame, C_Frame* newParent)
{
    if (!frame)
        return false;
    if (newParent && frame->GetNode()) {
        for (Ogre::Node* n = newParent->GetNode(); n; n = n->getParent())
            if (n == frame->GetNode()) {
                LogMessage("DeformObject: frame '%s' cannot hang under '%s', which lies in its own subtree",
                           frame->GetName().text.c_str(), newParent->GetName().text.c_str());
                return false;
            }
    }
    frame->SetParentNode(newParent);
    return true;
}

// Both frames are dereferenced, so neither may be null. The frame's world matrix is combined with
// the inverse of the parent's.
void LocalMatrixUnder(C_Frame* frame, C_Frame* parent, S_Matrix34& out)
{
    S_Matrix34 inverse;
    Mat34Inverse(parent->GetWorldMatrix(), inverse);
    Mat34Multiply(frame->GetWorldMatrix(), inverse, out);
    // World matrices carry no node scale: a scaled model's children are
    // placed in its own units.
    Ogre::SceneNode* node = parent->GetNode();
    // Only the x component of the parent's derived scale is read. Example: a derived scale of 2
    // and a world offset of 4 give a local translation of 2; a scale of 0 or below leaves the
    // translation unscaled.
    const float s = node ? node->_getDerivedScale().x : 1.0f;
    if (s > 0.0f && s != 1.0f) {
        out.m[3] /= s;
        out.m[7] /= s;
        out.m[11] /= s;
    }
}

// std::atof reads the leading number, so "12.5abc" gives 12.5, and text with no leading number
// gives 0; null also gives 0.
float LeadingNumber(const char* text)
{
    return text ? static_cast<float>(std::atof(text)) : 0.0f;
}

} // namespace deform_build

// ---- Surface materials -------------------------------------------------------------------------

// Materials this function made carry the deformable objects' tag; they live
// in the world's element manager, so a world that goes takes them along and
// nothing here can point at a freed one.
constexpr uint32_t kDeformMaterialTag = 65535;

// Returns null without a world. Materials this function creates are shared: a request matching an
// existing tagged material reuses it instead of creating another.
sys::physics::S_SurfaceMaterial* FindOrCreateSurfaceMaterial(int id, float a, float b, float c)
{
    sys::physics::C_World* world = sys::physics::g_World;
    if (!world)
        return nullptr;
    sys::physics::C_ElementManager& elements = world->Elements();
    // Any negative coefficient turns the call into a plain lookup by index, with nothing created.
    if (a < 0.0f || b < 0.0f || c < 0.0f)
        return elements.Material(id < 0 ? elements.MaterialCount() : static_cast<size_t>(id));
    // Searches newest first and needs exact float equality on all three coefficients plus the tag
    // and id; any other difference creates a new material.
    for (size_t i = elements.MaterialCount(); i-- > 0;) {
        sys::physics::S_SurfaceMaterial* m = elements.Material(i);
        if (m->tag == kDeformMaterialTag && m->id == static_cast<uint32_t>(id) && m->staticFriction == a &&
            m->dynamicFriction == b && m->restitution == c)
            return m;
    }
    return elements.CreateMaterial(a, b, c, static_cast<uint32_t>(id), kDeformMaterialTag);
}

// Computes |direction × (point − linePoint)| / |direction|. Example: direction (0,0,2), linePoint
// at the origin, point (3,4,5): the cross product is (-8,6,0), its squared length is 100 and sq is
// 4, so the distance is sqrt(25) = 5.
float DistancePointToLine(const S_Vector3& direction, const S_Vector3& linePoint, const S_Vector3& point)
{
    const float sq = Vec3Dot(direction, direction);
    // A direction of near-zero length gives no line, so a large negative value is returned, which
    // no real distance can equal.
    if (sq < kMathEps)
        return -1.0e16f;
    const S_Vector3 d{point.x - linePoint.x, point.y - linePoint.y, point.z - linePoint.z};
    S_Vector3 cross;
    Vec3Cross(direction, d, cross);
    return std::sqrt(Vec3Dot(cross, cross) / sq);
}

// ---- Records ----------------------------------------------------------------------------------

S_JointStage::S_JointStage()
{
    // 3.4028235e38 is the largest finite float: any real value lies below bounds[0] and above
    // bounds[1] as they start.
    for (int i = 0; i < 6; ++i) {
        bounds[0][i] = 3.4028235e38f;
        bounds[1][i] = -3.4028235e38f;
        last[i] = 3.4028235e38f;
    }
}

S_Part::~S_Part()
{
    FreeShapes();
}

// Each entry of shapes heads a singly linked list through next, and every node of every list is
// deleted. Clearing the vector afterwards makes a second call, such as the destructor's, do
// nothing.
void S_Part::FreeShapes()
{
    for (S_PartShape* head : shapes) {
        while (head) {
            S_PartShape* next = head->next;
            delete head;
            head = next;
        }
    }
    shapes.clear();
}

// Negative ints take the defaults' value, or 0 when there are no defaults. Floats of zero or less,
// and negative angular or linear values, are replaced only when defaults exist. Example: with null
// defaults, ints[1] = -1 becomes 0, while floats[2] = 0 stays 0.
void S_Part::ApplyDefaults(const S_PartSettings* defaults)
{
    for (int a = 0; a < 6; ++a) {
        S_PartAxisSettings& axis = settings.axes[a];
        for (int i = 0; i < 3; ++i)
            if (axis.ints[i] < 0)
                axis.ints[i] = defaults ? defaults->axes[a].ints[i] : 0;
        if (!defaults)
            continue;
        for (int i = 0; i < 4; ++i)
            if (axis.floats[i] <= 0.0f)
                axis.floats[i] = defaults->axes[a].floats[i];
    }
    if (settings.angularInt < 0)
        settings.angularInt = defaults ? defaults->angularInt : 0;
    if (settings.linearInt < 0)
        settings.linearInt = defaults ? defaults->linearInt : 0;
    if (defaults) {
        if (settings.angularValue < 0.0f)
            settings.angularValue = defaults->angularValue;
        if (settings.linearValue < 0.0f)
            settings.linearValue = defaults->linearValue;
    }
}

// The part's material changes only when a material is found or made; on false the old one stays.
bool S_Part::SetSurfaceMaterial(const sys::physics::S_SurfaceMaterial* record)
{
    if (!record)
        return false;
    sys::physics::S_SurfaceMaterial* m = FindOrCreateSurfaceMaterial(
        static_cast<int>(record->id), record->staticFriction, record->dynamicFriction, record->restitution);
    if (!m)
        return false;
    material = m;
    return true;
}

void S_PartOwner::PushTransformToBody(S_PartOwner* owner)
{
    // Owners that are inactive or lack a body or frame are left alone.
    if (!owner || !(owner->flags & OWNER_ACTIVE) || !owner->body || !owner->frame)
        return;
    owner->body->SetTransform(owner->frame->GetWorldMatrix()); // stores and applies it
}

// ---- The object --------------------------------------------------------------------------------

C_DeformObject::C_DeformObject()
{
    // The arguments are static friction, dynamic friction and restitution, so every object built
    // with these values shares one material through the lookup.
    m_defaultMaterial = FindOrCreateSurfaceMaterial(65535, 0.9f, 0.85f, 0.2f);
}

C_DeformObject::~C_DeformObject()
{
    // The subclass is gone by now: its operations cannot run here. A subclass
    // that made physics calls its own teardown (DestroyParts) first.
    for (S_Part* part : m_parts)
        delete part;
    for (S_PartJoint* joint : m_joints)
        S_PartJoint::Delete(joint);
    for (S_PartOwner* owner : m_owners)
        delete owner;
    // Only a copy owns its model frame's reference; a model handed to CreateParts is not released.
    if (m_copy && m_model)
        m_model->Release();
}

bool C_DeformObject::AcceptsHelperFrame(C_Frame* frame, int, int)
{
    // Only dummy frames are accepted; the two int arguments are not read.
    return frame && frame->GetType() == FRAME_DUMMY;
}

// The first null slot is reused so existing part indices never move. Example: [A, null, B] puts
// the new part at index 1.
int C_DeformObject::InsertPart(S_Part* part)
{
    for (size_t i = 0; i < m_parts.size(); ++i)
        if (!m_parts[i]) {
            m_parts[i] = part;
            return static_cast<int>(i);
        }
    m_parts.push_back(part);
    return static_cast<int>(m_parts.size()) - 1;
}

void C_DeformObject::CollectFrame(C_Frame* frame)
{
    if (frame)
        g_CollectedFrames.push_back(frame);
}

void C_DeformObject::ReleaseCollectedFrames(C_Frame* frame)
{
    // Walking backwards, an entry is skipped when the same frame appears later in the list, so
    // each frame is handled once, at its last position. The check scans all later entries, so the
    // cost grows with the square of the list length.
    for (size_t i = g_CollectedFrames.size(); i-- > 0;) {
        C_Frame* collected = g_CollectedFrames[i];
        // A frame may have been collected twice: only the first release counts.
        bool seen = false;
        for (size_t k = i + 1; k < g_CollectedFrames.size(); ++k)
            seen = seen || g_CollectedFrames[k] == collected;
        if (seen)
            continue;
        collected->SetParentNode(nullptr);
        // With a null frame the nodes are still detached, but no child list is edited.
        if (frame)
            frame->RemoveChild(collected);
    }
    g_CollectedFrames.clear();
}

// Called at the start of a build, on failure and at the end, so nothing from one build reaches the
// next.
void C_DeformObject::ClearBuildLists()
{
    g_CollectedFrames.clear();
    g_ChildLinks.clear();
    g_SuckFromLinks.clear();
    g_BakedLinks.clear();
    g_ScaledFrames.clear();
    g_GlobalScale = false;
    g_LastBuiltPart = -1;
}

bool C_DeformObject::CreateParts(C_Frame* model)
{
    // A copy already holds its parts, joints and owners from CopyJointsFrom, so it skips straight
    // to creating bodies and links.
    if (!m_copy) {
        if (!model)
            return false;
        ClearBuildLists();
        // Forces GetObjectFrame to search again when the model changes.
        if (model != m_model)
            m_objectFrame = nullptr; // found again for another model
        m_model = model;

        std::vector<C_Frame*> unlinked;
        FindPropTokenInTree(model, &unlinked, "UNLINK", false);
        // The model frame itself is never unlinked, even if it carries the token.
        for (size_t i = unlinked.size(); i-- > 0;) {
            C_Frame* frame = unlinked[i];
            if (frame == model)
                continue;
            frame->SetVisible(false);
            frame->SetParentNode(nullptr);
        }

        // Example: a node scale of 1.00005 leaves g_GlobalScale false, while 1.5 sets it. Setting
        // current and target to the same value means UpdateOwners sees no pending rescale.
        const float scale = model->GetNode() ? model->GetNode()->getScale().x : 1.0f;
        m_currentScale = m_targetScale = scale;
        g_GlobalScale = std::fabs(scale - 1.0f) > 0.0001f;

        m_marked = FindMarkedFrame();
        C_Frame* objectFrame = GetObjectFrame();
        C_Frame* deformFrame = FindDeformFrame();
        if (deformFrame)
            deformFrame->SetVisible(false);
        CollectBakedLinks(model);

        std::vector<C_Frame*> children;
        for (int i = objectFrame->GetNumChildNodes() - 1; i >= 0; --i)
            if (C_Frame* child = objectFrame->GetChildNodeFrame(static_cast<uint16_t>(i)))
                children.push_back(child);

        std::vector<C_Frame*> taken;
        // First pass: direct visual children of OWNER-tagged dummy or point frames are built with
        // mode 3 and recorded, so the second pass skips them.
        for (C_Frame* top : children) {
            const int type = top->GetType();
            if ((type != FRAME_DUMMY && type != FRAME_POINT) || !FindPropToken(top, "OWNER", false))
                continue;
            std::vector<C_Frame*> visuals;
            for (int i = top->GetNumChildNodes() - 1; i >= 0; --i) {
                C_Frame* child = top->GetChildNodeFrame(static_cast<uint16_t>(i));
                if (child && child->GetType() == FRAME_VISUAL)
                    visuals.push_back(child);
            }
            for (C_Frame* visual : visuals) {
                BuildPartFromFrame(visual, g_IdentityMatrix34, deformFrame, 0, nullptr, false, 3);
                taken.push_back(visual);
            }
        }

        bool madePart = false;
        for (C_Frame* top : children) {
            const int type = top->GetType();
            if (type != FRAME_VISUAL && type != FRAME_JOINT)
                continue;
            bool isTaken = false;
            for (C_Frame* t : taken)
                isTaken = isTaken || t == top;
            if (isTaken)
                continue;
            const size_t before = m_parts.size();
            const int lastBefore = g_LastBuiltPart;
            BuildPartFromFrame(top, g_IdentityMatrix34, deformFrame, 0, nullptr, true, 0);
            // Either a longer part list or a moved g_LastBuiltPart counts as progress, since a
            // part placed in a reused slot leaves the size unchanged.
            madePart = madePart || m_parts.size() != before || g_LastBuiltPart != lastBefore;
        }

        // Restored in reverse order of recording, so a frame recorded twice ends at its first
        // recorded matrix.
        for (size_t i = g_ScaledFrames.size(); i-- > 0;)
            g_ScaledFrames[i].first->SetMatrix(g_ScaledFrames[i].second);
        g_ScaledFrames.clear();

        if (!madePart || m_parts.empty()) {
            ClearBuildLists();
            return false;
        }
        // Only a fresh build creates owners here; a copy gets them from BuildOwners(true) in
        // CopyJointsFrom.
        BuildOwners(false);
    }

    // The steps shared by both paths run in this order: relative matrices and masses first, then
    // bodies, owner refreshes and joint links.
    CacheRelativeMatrices();
    RecomputeOwnerMasses();
    for (int i = static_cast<int>(m_owners.size()) - 1; i >= 0; --i)
        CreateOwnerBody(i);
    for (int i = static_cast<int>(m_owners.size()) - 1; i >= 0; --i)
        RefreshOwner(i);
    for (int i = static_cast<int>(m_joints.size()) - 1; i >= 0; --i)
        if (m_joints[i])
            CreateJointLink(i, false);
    ClearBuildLists();
    return true;
}

void C_DeformObject::DestroyParts()
{
    // Parts are removed and owner bodies destroyed before any record is deleted. m_copy is cleared
    // so the object can later build from a model again.
    RemoveAllParts();
    for (int i = static_cast<int>(m_owners.size()) - 1; i >= 0; --i)
        DestroyOwnerBody(i);
    for (S_Part* part : m_parts)
        delete part;
    for (S_PartJoint* joint : m_joints)
        S_PartJoint::Delete(joint);
    for (S_PartOwner* owner : m_owners)
        delete owner;
    m_parts.clear();
    m_joints.clear();
    m_owners.clear();
    m_extra.clear();
    m_totalMass = 0.0f;
    if (m_copy && m_model)
        m_model->Release();
    m_model = nullptr;
    m_marked = nullptr;
    m_objectFrame = nullptr;
    m_copy = false;
    m_keepRelative = false;
    m_builtOwnerCount = 0;
}

// Needs at least one owner. New parts join owner 0, and their indices are the entries added to its
// part list. Example: 5 parts before and 2 built gives entries 5 and 6.
void C_DeformObject::AddEntityPart(C_Frame* entityFrame, std::vector<int32_t>* added)
{
    if (!entityFrame || m_owners.empty())
        return;
    C_Frame* deformFrame = FindDeformFrame();
    const size_t before = m_owners[0]->parts.size();
    std::vector<C_Frame*> visuals;
    for (int i = entityFrame->GetNumChildNodes() - 1; i >= 0; --i) {
        C_Frame* child = entityFrame->GetChildNodeFrame(static_cast<uint16_t>(i));
        if (child && child->GetType() == FRAME_VISUAL)
            visuals.push_back(child);
    }
    for (C_Frame* child : visuals)
        BuildPartFromFrame(child, child->GetMatrix(), deformFrame, 0, nullptr, true, 0);
    LinkPartsForEntity();
    if (added)
        for (size_t i = before; i < m_owners[0]->parts.size(); ++i)
            added->push_back(m_owners[0]->parts[i]);
    RecomputeOwnerMasses();
    RefreshOwner(0);
}

// A negative owner stops every owner's body, an index at or past the count returns false, and an
// owner without a body returns false.
bool C_DeformObject::StopParts(int owner)
{
    if (owner >= static_cast<int>(m_owners.size()))
        return false;
    auto stop = [](S_PartOwner* o) {
        if (!o || !o->body)
            return;
        o->body->SetLinearVelocity({0.0f, 0.0f, 0.0f});
        o->body->SetAngularVelocity({0.0f, 0.0f, 0.0f});
    };
    if (owner < 0) {
        for (S_PartOwner* o : m_owners)
            stop(o);
        return true;
    }
    if (!m_owners[owner] || !m_owners[owner]->body)
        return false;
    stop(m_owners[owner]);
    return true;
}

// Inactive owners add nothing. Mass-fixed owners keep their stored mass and centre but still count
// toward m_totalMass.
void C_DeformObject::RecomputeOwnerMasses()
{
    m_totalMass = 0.0f;
    for (size_t i = m_owners.size(); i-- > 0;) {
        S_PartOwner* owner = m_owners[i];
        if (!owner || !(owner->flags & OWNER_ACTIVE))
            continue;
        if (!(owner->flags & OWNER_MASS_FIXED)) {
            float mass = 0.0f;
            S_Vector3 centre;
            for (int32_t part : owner->parts)
                if (Part(part))
                    AccumulatePartMass(part, mass, centre);
            owner->mass = mass;
            owner->centre = centre;
        }
        m_totalMass += owner->mass;
    }
}

// Keeps a running weighted mean. Example: from mass 0, a part of weight 2 at x=1 gives f=1, centre
// 1 and mass 2; a part of weight 6 at x=5 then gives f=0.75 and centre 1+4×0.75 = 4, which is
// (2×1+6×5)/8.
void C_DeformObject::AccumulatePartMass(int index, float& mass, S_Vector3& centre)
{
    S_Part* part = RealPart(index);
    if (!part)
        return;
    const float w = part->weight;
    // Dropped or weightless parts add nothing, but their children are still visited. Because f is
    // 1 for the first contributing part, that part overwrites whatever centre held.
    if (!(part->flags & PART_DROPPED) && w > 0.0f) {
        S_Vector3 p{part->centre.x * m_currentScale, part->centre.y * m_currentScale, part->centre.z * m_currentScale};
        if (part->flags & PART_CENTRE_LOCAL)
            Mat34TransformPointInPlace(part->relative, p);
        const float f = w / (w + mass);
        centre.x += (p.x - centre.x) * f;
        centre.y += (p.y - centre.y) * f;
        centre.z += (p.z - centre.z) * f;
        mass += w;
    }
    for (size_t i = part->children.size(); i-- > 0;)
        if (part->children[i] != index)
            AccumulatePartMass(part->children[i], mass, centre);
}

// Runs only when m_keepRelative is set. Each owner's inverse world matrix is computed once and
// shared by the whole part tree under it.
void C_DeformObject::CacheRelativeMatrices()
{
    if (!m_keepRelative)
        return;
    for (S_PartOwner* owner : m_owners) {
        if (!owner || !owner->frame)
            continue;
        S_Matrix34 inverse;
        Mat34Inverse(owner->frame->GetWorldMatrix(), inverse);
        for (int32_t part : owner->parts)
            CachePartRelative(owner, part, inverse);
    }
}

// Each call allocates fresh matrices, replacing earlier ones. A part without an actual visual
// stores nothing, but its children are still cached. A part listed as its own child is skipped to
// avoid recursing on itself.
void C_DeformObject::CachePartRelative(S_PartOwner* owner, int index, const S_Matrix34& inverseOwner)
{
    S_Part* part = RealPart(index);
    if (!part)
        return;
    if (C_Frame* visual = part->ActualVisual()) {
        part->ownerMatrix = std::make_unique<S_Matrix34>();
        Mat34Multiply(visual->GetWorldMatrix(), inverseOwner, *part->ownerMatrix);
        S_Matrix34 back;
        Mat34Inverse(*part->ownerMatrix, back);
        part->ownerCentre = std::make_unique<S_Vector3>();
        Mat34TransformPoint(back, part->centre, *part->ownerCentre);
    }
    for (int32_t child : part->children)
        if (child != index)
            CachePartRelative(owner, child, inverseOwner);
}

// Erasing shifts every later owner down one index. The body is destroyed before the record, and
// the frame is detached only when the owner made it.
void C_DeformObject::DeleteOwner(int index)
{
    S_PartOwner* owner = m_owners[index];
    DestroyOwnerBody(index);
    if (owner->ownsFrame && owner->frame) {
        owner->frame->SetParentNode(nullptr);
        if (m_model)
            m_model->RemoveChild(owner->frame);
    }
    delete owner;
    m_owners.erase(m_owners.begin() + index);
}

void C_DeformObject::UpdateOwners(bool quick)
{
    // Example: current scale 1 and target 1.5 mark a rebuild; a difference of 0.001 or less does
    // not.
    const bool rebuild = std::fabs(m_currentScale - m_targetScale) > 0.001f;
    bool changed = false;
    for (S_PartOwner* owner : m_owners)
        changed = changed || (owner && (owner->flags & OWNER_CHANGED));
    const int ownerCount = static_cast<int>(m_owners.size());

    // A full reset runs when not quick, when any owner is marked changed, or when the scale must
    // be rebuilt.
    if (!quick || changed || rebuild) {
        for (int i = ownerCount - 1; i >= 0; --i) {
            S_PartOwner* owner = m_owners[i];
            owner->flags &= ~OWNER_ACTIVE;
            RefreshOwner(i);
            owner->joints.clear();
            owner->parts.clear();
        }
        if (rebuild) {
            for (S_Part* part : m_parts) {
                if (!part)
                    continue;
                // Each shape's element is taken off its body before the world destroys it, and the
                // pointer is nulled so no later step touches a freed element.
                for (S_PartShape* shape : part->shapes)
                    for (; shape; shape = shape->next)
                        if (shape->element) {
                            if (shape->element->Body())
                                shape->element->Body()->RemoveElement(shape->element);
                            if (sys::physics::g_World)
                                sys::physics::g_World->Elements().DestroyElement(shape->element);
                            shape->element = nullptr;
                        }
            }
            m_currentScale = m_targetScale;
        }
        for (size_t i = m_parts.size(); i-- > 0;) {
            S_Part* part = RealPart(static_cast<int>(i));
            if (!part)
                continue;
            part->flags &= ~(PART_RESTORE_CLEAR | PART_CENTRE_LOCAL);
            part->owner = part->builtOwner;
            part->parentFrame = part->builtParentFrame;
            part->parent = part->builtParent;
            part->actualVisual = 0;
            part->relative = part->builtRelative;
            S_PartOwner* owner = Owner(part->owner);
            // A top-level part uses its owner's stored placement for a matching first visual;
            // otherwise it keeps builtRelative.
            if (part->builtParent < 0 && owner) {
                for (auto& placement : owner->placements)
                    if (placement.first == part->FirstVisual())
                        part->relative = placement.second; // in the owner frame's (model) units

            }
            part->working = part->relative;
            part->children = part->builtChildren;
            for (auto& impulse : part->internalImpulses)
                impulse.flags &= ~0x2u;
            for (auto& drop : part->dropRecords)
                drop.flags &= ~0x2u;
            // Full energy with hpValue at hpRange agrees with SetPartEnergy's ratio energy /
            // startEnergy × hpRange.
            part->energy = part->lastEnergy = part->startEnergy;
            part->hpValue = part->hpRange;
            for (C_Frame* visual : part->visuals) {
                // Visuals are moved to the built relative matrix only when rehanging succeeded;
                // joint-frame parts keep their frames where they are.
                if (!(part->flags & PART_JOINT_FRAME) && part->parentFrame &&
                    HangFrameUnder(visual, part->parentFrame))
                    visual->SetMatrix(part->relative);
                visual->SetVisible(false);
            }
            for (S_DeformPoint& point : part->deformPoints)
                if (point.frame)
                    point.frame->SetPosition(point.rest);
            // Only top-level parts go on the owner's list; the rest are reached through children.
            if (part->builtParent < 0 && owner)
                owner->parts.push_back(static_cast<int32_t>(i));
        }
        for (int i = ownerCount - 1; i >= 0; --i) {
            S_PartOwner* owner = m_owners[i];
            if (owner->frame && owner->frame != m_model)
                owner->frame->SetVisible(true);
            // Clearing the mark lets later quick calls skip the full reset until an owner changes
            // again.
            owner->flags &= ~OWNER_CHANGED;
            for (int32_t part : owner->parts)
                CollectOwnerJoints(owner, part);
            SetOwnerActive(i, true);
        }
        for (int i = static_cast<int>(m_joints.size()) - 1; i >= 0; --i) {
            if (!m_joints[i])
                continue;
            SetJointActive(i, false);
            CreateJointLink(i, false);
            m_joints[i]->flags &= ~JOINT_VISITED;
        }
        for (int i = 0; i < ownerCount; ++i) {
            S_PartOwner* owner = m_owners[i];
            if (i != 0 && !(owner->flags & OWNER_GROUP))
                continue;
            // The loop runs over a copy, so changes ReassignPartTree makes to the owner's list
            // cannot disturb it. Only owner 0 and group owners are reassigned.
            const std::vector<int32_t> parts = owner->parts;
            for (int32_t part : parts)
                ReassignPartTree(part, true, true, false);
        }
        // Deletes owners added after the build. Example: 2 built owners and 5 now deletes indices
        // 4, 3 and 2; owner 0 is never deleted.
        for (int i = static_cast<int>(m_owners.size()) - 1; i >= m_builtOwnerCount && i > 0; --i)
            DeleteOwner(i);
    }

    if (m_model) {
        const S_Matrix34 modelWorld = m_model->GetWorldMatrix();
        for (S_PartOwner* owner : m_owners) {
            if (!owner->frame || owner->frame == m_model)
                continue;
            if (owner->frame->GetParent() == m_model) {
                // The placement is in the model's units, as the frame's
                // local matrix under the model wants it.
                owner->frame->SetMatrix(owner->placement);
            } else {
                // Frames not directly under the model get the translation scaled into world units
                // before the model's world matrix is applied. Example: scale 2 turns a placement
                // offset of (1,0,0) into (2,0,0).
                S_Matrix34 placement = owner->placement;
                placement.m[3] *= m_currentScale;
                placement.m[7] *= m_currentScale;
                placement.m[11] *= m_currentScale;
                S_Matrix34 world;
                Mat34Multiply(placement, modelWorld, world);
                owner->frame->SetWorldMatrix(world);
            }
            // Each placed owner's body then takes its frame's new world matrix.
            S_PartOwner::PushTransformToBody(owner);
        }
    }

    if (!quick || rebuild) {
        RecomputeOwnerMasses();
        for (int i = static_cast<int>(m_owners.size()) - 1; i >= 0; --i)
            RefreshOwner(i);
    }
    // Every joint is reactivated on every call, with its visited mark cleared first.
    for (int i = static_cast<int>(m_joints.size()) - 1; i >= 0; --i) {
        if (!m_joints[i])
            continue;
        m_joints[i]->flags &= ~JOINT_VISITED;
        SetJointActive(i, true);
    }
    if (!quick || rebuild) {
        for (int i = 0; i < static_cast<int>(m_owners.size()); ++i) {
            S_PartOwner* owner = m_owners[i];
            // An owner with a baked frame shows that single look and hides its real parts' own
            // visuals. SetPartEnergy undoes this as soon as one of its parts changes.
            if (!owner->baked)
                continue;
            owner->flags |= OWNER_BAKED_SHOWN;
            for (S_Part* part : m_parts)
                if (part && part->IsRealPart() && part->owner == i)
                    if (C_Frame* visual = part->ActualVisual())
                        visual->SetVisible(false);
            owner->baked->SetVisible(true);
        }
    }
}
