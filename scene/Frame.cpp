/*
 * Implements C_Frame, a reference-counted frame around an Ogre scene node, and the conversions
 * between game and engine space. S_FrameData links the two: it is the node's listener, so FromNode
 * finds a node's frame, and if the engine destroys the node first, nodeDestroyed lets go of it and
 * releases the frame. Game axes swap Y and Z against engine axes. Placement reads local or derived
 * node transforms according to FRAME_WORLD_SPACE, and world-space setters convert into the
 * placement parent's space. Each frame also keeps its own parent and children list, which holds
 * references. The box, visibility and copy code walk the engine child nodes from last to first.
 */
#include "scene/Frame.h"

#include "core/Resources.h"

#include <OgreEntity.h>
#include <OgreMovableObject.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <algorithm>

S_FrameServices g_FrameServices;

namespace {

// Game axis i is engine axis kExchange[i]: Y and Z swap places, no sign change.
constexpr int kExchange[3] = {0, 2, 1};

// Above zero while the engine is destroying a node and frames die in
// response. The engine is then in the middle of its own node bookkeeping (a
// whole scene manager may be clearing its node list): a dying frame must not
// destroy further nodes or objects behind its back. It only lets go of its
// node, which the engine destroys itself.
int s_engineDestroyingNode = 0;

} // namespace

// ---- Scene manager and node names --------------------------------------------

Ogre::SceneManager* GetFrameSceneManager()
{
    // Frames live in the first scene manager in the Root's map. Without a Root or a scene manager
    // the answer is null.
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || root->getSceneManagers().empty())
        return nullptr;
    return root->getSceneManagers().begin()->second;
}

std::string MakeFrameNodeName(Ogre::SceneManager* sceneManager, const std::string& wanted)
{
    // A wanted name not yet taken is used as it is. An empty one always gets a generated name.
    if (!wanted.empty() && !sceneManager->hasSceneNode(wanted))
        return wanted;
    // The short name (after the first '.') is what frames are looked up by:
    // two copies of one model both name their wheel "model.wheel", so the
    // second gets a fresh prefix and stays "wheel".
    std::string rest;
    if (!wanted.empty()) {
        size_t dot = wanted.find('.');
        // Example: "car.wheel" keeps "wheel", giving candidates of the form "<unique>.wheel".
        rest = dot == std::string::npos ? wanted : wanted.substr(dot + 1);
    }
    // Tries generated names until the scene manager has no node of that name.
    for (;;) {
        std::string candidate = MakeUniqueName();
        if (!rest.empty())
            candidate += "." + rest;
        if (!sceneManager->hasSceneNode(candidate))
            return candidate;
    }
}

// ---- Axis exchange -------------------------------------------------------------

Ogre::Matrix4 MatrixToOgre(const S_Matrix34& g)
{
    // Starts from identity, so the bottom row stays 0 0 0 1.
    Ogre::Matrix4 o = Ogre::Matrix4::IDENTITY;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            o[kExchange[i]][kExchange[j]] = g(i, j);
        o[kExchange[i]][3] = g(i, 3);
    }
    return o;
}

void MatrixFromOgre(const Ogre::Quaternion& orientation, const Ogre::Vector3& position, S_Matrix34& out)
{
    Ogre::Matrix3 r;
    orientation.ToRotationMatrix(r);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out(i, j) = r[kExchange[i]][kExchange[j]];
        // Game Y position takes the engine Z component.
        out(i, 3) = position[kExchange[i]];
    }
}

namespace {

// The swap is its own inverse, so both directions use the same reordering.
Ogre::Vector3 ToEngine(const S_Vector3& v) { return Ogre::Vector3(v.x, v.z, v.y); }
S_Vector3 FromEngine(const Ogre::Vector3& v) { return {v.x, v.z, v.y}; }

Ogre::Quaternion EngineRotation(const S_Matrix34& g)
{
    Ogre::Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[kExchange[i]][kExchange[j]] = g(i, j);
    Ogre::Quaternion q(r);
    // A matrix carrying scale gives a quaternion of another length; the node
    // would draw it as a scale of its own.
    q.normalise();
    return q;
}

} // namespace

// ---- Boxes ---------------------------------------------------------------------

void MergeBoxPoint(S_BoundingBox& box, const S_Vector3& p)
{
    box.minimum.x = std::min(box.minimum.x, p.x);
    box.minimum.y = std::min(box.minimum.y, p.y);
    box.minimum.z = std::min(box.minimum.z, p.z);
    box.maximum.x = std::max(box.maximum.x, p.x);
    box.maximum.y = std::max(box.maximum.y, p.y);
    box.maximum.z = std::max(box.maximum.z, p.z);
}

void TransformBoxCorners(const S_BoundingBox& box, const S_Matrix34& matrix, S_BoundingBox& out)
{
    // The corners of an empty box are the float extremes: nothing to carry.
    if (box.IsEmpty())
        return;
    S_Vector3 corners[8];
    // Each of the 8 transformed corners is merged into out without resetting it, so callers can
    // gather several boxes into one.
    GetBoxCorners(box, corners);
    for (const S_Vector3& corner : corners) {
        S_Vector3 p;
        Mat34TransformPoint(matrix, corner, p);
        MergeBoxPoint(out, p);
    }
}

// ---- S_FrameData -----------------------------------------------------------------

S_FrameData::S_FrameData(Ogre::SceneNode* sceneNode, C_Frame* ownerFrame)
    : node(sceneNode), owner(ownerFrame), nodeName(sceneNode ? sceneNode->getName() : std::string())
{
    // Registering as listener lets FromNode map the node back and lets the engine call
    // nodeDestroyed.
    if (node)
        node->setListener(this);
}

S_FrameData::~S_FrameData()
{
    if (parent)
        parent->RemoveChild(owner);
    // Each RemoveChild takes the child out of this list and drops the reference it held, so the
    // loop ends.
    while (!children.empty())
        owner->RemoveChild(children.front());
    if (!node)
        return;
    node->setListener(nullptr);
    // While the engine is destroying a node, a frame dying as a result only detaches its listener
    // and leaves its node alone.
    if (s_engineDestroyingNode > 0)
        return;
    Ogre::SceneManager* sceneManager = node->getCreator();
    // Walked backwards because detaching shifts the later indices. Only objects of type "Entity"
    // are destroyed; other movable objects are merely detached.
    for (int i = static_cast<int>(node->numAttachedObjects()) - 1; i >= 0; --i) {
        Ogre::MovableObject* object = node->detachObject(static_cast<unsigned short>(i));
        if (object->getMovableType() == "Entity")
            sceneManager->destroyEntity(static_cast<Ogre::Entity*>(object));
    }
    sceneManager->destroySceneNode(node);
    node = nullptr;
}

void S_FrameData::nodeDestroyed(const Ogre::Node* destroyed)
{
    // Clears the listener and the node first, so the destructor reached through Release skips the
    // node teardown.
    const_cast<Ogre::Node*>(destroyed)->setListener(nullptr);
    node = nullptr;
    ++s_engineDestroyingNode;
    // The counter stays raised across Release, so every frame deleted as a result leaves its node
    // to the engine.
    owner->Release();
    --s_engineDestroyingNode;
}

// ---- C_Frame: lifetime --------------------------------------------------------------

C_Frame::C_Frame(Ogre::SceneNode* node)
{
    // Without a node, a new one is created under a generated name. It is not attached to any
    // parent node.
    if (!node) {
        Ogre::SceneManager* sceneManager = GetFrameSceneManager();
        node = sceneManager->createSceneNode(MakeFrameNodeName(sceneManager, std::string()));
    }
    Init(node);
}

C_Frame::C_Frame(const char* name)
{
    Ogre::SceneManager* sceneManager = GetFrameSceneManager();
    Init(sceneManager->createSceneNode(MakeFrameNodeName(sceneManager, name ? name : "")));
}

void C_Frame::Init(Ogre::SceneNode* node)
{
    m_data = new S_FrameData(node, this);
    // The frame is looked up by the hash of its short name, the part after the first '.'.
    m_name = S_HashedName(GetShortName());
}

C_Frame::~C_Frame()
{
    // The flags decide which service registrations are withdrawn before the data goes.
    if ((m_flags & FRAME_ANIMATED) && g_FrameServices.forgetAnimatedFrame)
        g_FrameServices.forgetAnimatedFrame(this);
    if ((m_flags & FRAME_HAS_EFFECTS) && g_FrameServices.unregisterEffects)
        g_FrameServices.unregisterEffects(this);
    // Deleting the data unlinks the frame's parent and children and, outside engine destruction,
    // destroys the node and its entities.
    delete m_data;
}

int C_Frame::Release()
{
    // Deletes at zero. After a return of 0, the caller must not touch the frame.
    int left = --m_refCount;
    if (left == 0)
        delete this;
    return left;
}

// ---- C_Frame: tree ----------------------------------------------------------------------

C_Frame* C_Frame::FromNode(const Ogre::Node* node)
{
    if (!node)
        return nullptr;
    // A node whose listener is absent or not an S_FrameData has no frame.
    auto* data = dynamic_cast<S_FrameData*>(node->getListener());
    return data ? data->owner : nullptr;
}

void C_Frame::AddChild(C_Frame* child)
{
    // Null, self or an existing child changes nothing, so a child is never counted twice.
    if (!child || child == this || child->m_data->parent == this)
        return;
    // The reference comes first: the old parent may hold the only other one.
    child->AddRef();
    if (C_Frame* old = child->m_data->parent)
        old->RemoveChild(child);
    // The reference taken above now belongs to this list.
    m_data->children.push_back(child);
    child->m_data->parent = this;
}

void C_Frame::RemoveChild(C_Frame* child)
{
    if (!child || child->m_data->parent != this)
        return;
    std::vector<C_Frame*>& list = m_data->children;
    // The last entry fills the freed slot, so the children's order is not kept.
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i] != child)
            continue;
        child->m_data->parent = nullptr;
        // The slot is freed before the release: a dying child unlinks its
        // own children and must find this vector consistent.
        list[i] = list.back();
        list.pop_back();
        // May delete the child.
        child->Release();
        return;
    }
}

// Moves only the engine node; the frame parent list is untouched. A null parent, or one without a
// node, leaves the node detached.
void C_Frame::SetParentNode(C_Frame* newParent)
{
    Ogre::SceneNode* node = GetNode();
    if (!node)
        return;
    if (Ogre::SceneNode* current = node->getParentSceneNode())
        current->removeChild(node);
    if (newParent && newParent->GetNode())
        newParent->GetNode()->addChild(node);
}

C_Frame* C_Frame::GetParent() const
{
    Ogre::SceneNode* node = GetNode();
    // Follows the engine parent, not the frame list; a parent node without a frame answers null.
    return node ? FromNode(node->getParent()) : nullptr;
}

uint16_t C_Frame::GetNumChildNodes() const
{
    Ogre::SceneNode* node = GetNode();
    return node ? node->numChildren() : 0;
}

C_Frame* C_Frame::GetChildNodeFrame(uint16_t index) const
{
    Ogre::SceneNode* node = GetNode();
    if (!node || index >= node->numChildren())
        return nullptr;
    return FromNode(node->getChildren()[index]);
}

C_Frame* C_Frame::FindChild(const S_HashedName& name, uint32_t flags) const
{
    Ogre::SceneNode* node = GetNode();
    if (!node)
        return nullptr;
    const Ogre::Node::ChildNodeMap& nodes = node->getChildren();
    // Searches all direct children first, last to first, then goes depth-first into each child;
    // the first hash match wins.
    for (size_t i = nodes.size(); i-- > 0;) {
        C_Frame* frame = FromNode(nodes[i]);
        if (frame && frame->m_name.hash == name.hash)
            return frame;
    }
    if (flags & FIND_RECURSIVE) {
        for (size_t i = nodes.size(); i-- > 0;) {
            C_Frame* frame = FromNode(nodes[i]);
            if (!frame)
                continue;
            if (C_Frame* hit = frame->FindChild(name, flags))
                return hit;
        }
    }
    return nullptr;
}

// ---- C_Frame: names ---------------------------------------------------------------------

std::string C_Frame::GetShortName() const
{
    if (!m_data || !m_data->node)
        return std::string();
    // The name is kept from construction; once the node is gone, the short name is empty.
    const std::string& full = m_data->nodeName;
    size_t dot = full.find('.');
    return dot == std::string::npos ? full : full.substr(dot + 1);
}

// ---- C_Frame: placement -----------------------------------------------------------------

C_Frame* C_Frame::PlacementParent() const
{
    C_Frame* parent = GetParent();
    // The scene root counts as no parent, so world-space values under it are written to the node
    // as they are.
    return parent == g_FrameServices.sceneRoot ? nullptr : parent;
}

void C_Frame::GetPosition(S_Vector3& out) const
{
    Ogre::SceneNode* node = GetNode();
    if (!node) {
        out = {};
        return;
    }
    // With FRAME_WORLD_SPACE the derived position is read; otherwise the position relative to the
    // parent node.
    out = FromEngine((m_flags & FRAME_WORLD_SPACE) ? node->_getDerivedPosition() : node->getPosition());
}

void C_Frame::SetPosition(const S_Vector3& position)
{
    Ogre::SceneNode* node = GetNode();
    if (!node)
        return;
    S_Vector3 p = position;
    // A world position is carried into the placement parent's space through the inverse of its
    // world matrix.
    if (m_flags & FRAME_WORLD_SPACE) {
        if (C_Frame* parent = PlacementParent()) {
            S_Matrix34 inverse;
            Mat34Inverse(parent->GetWorldMatrix(), inverse);
            Mat34TransformPoint(inverse, position, p);
        }
    }
    node->setPosition(ToEngine(p));
}

const S_Matrix34& C_Frame::GetMatrix()
{
    // Recomputed on every call; without a node, the last stored matrix is returned.
    if (m_flags & FRAME_WORLD_SPACE)
        return GetWorldMatrix();
    if (Ogre::SceneNode* node = GetNode())
        MatrixFromOgre(node->getOrientation(), node->getPosition(), m_localMatrix);
    return m_localMatrix;
}

const S_Matrix34& C_Frame::GetWorldMatrix()
{
    if (Ogre::SceneNode* node = GetNode())
        MatrixFromOgre(node->_getDerivedOrientation(), node->_getDerivedPosition(), m_worldMatrix);
    return m_worldMatrix;
}

namespace {

// matrix in the space of parent: inverse(parent world) applied after it.
void IntoParentSpace(C_Frame* parent, const S_Matrix34& matrix, S_Matrix34& out)
{
    S_Matrix34 inverse;
    Mat34Inverse(parent->GetWorldMatrix(), inverse);
    Mat34Multiply(matrix, inverse, out);
}

} // namespace

void C_Frame::SetMatrix(const S_Matrix34& matrix)
{
    Ogre::SceneNode* node = GetNode();
    if (!node)
        return;
    S_Matrix34 local = matrix;
    if (m_flags & FRAME_WORLD_SPACE) {
        if (C_Frame* parent = PlacementParent())
            IntoParentSpace(parent, matrix, local);
    }
    node->setOrientation(EngineRotation(local));
    // Positions are given in engine order: game row 1, Y, goes to engine Z.
    node->setPosition(local(0, 3), local(2, 3), local(1, 3));
}

void C_Frame::SetWorldMatrix(const S_Matrix34& matrix)
{
    Ogre::SceneNode* node = GetNode();
    if (!node)
        return;
    S_Matrix34 local = matrix;
    // Unlike SetMatrix, the conversion happens whatever the flags say.
    if (C_Frame* parent = PlacementParent())
        IntoParentSpace(parent, matrix, local);
    node->setOrientation(EngineRotation(local));
    node->setPosition(local(0, 3), local(2, 3), local(1, 3));
}

void C_Frame::SetNodeRotation(const S_Matrix34& matrix)
{
    S_Matrix34 local = matrix;
    if (m_flags & FRAME_WORLD_SPACE) {
        if (C_Frame* parent = PlacementParent())
            IntoParentSpace(parent, matrix, local);
    }
    // Callers check the node before getting here.
    GetNode()->setOrientation(EngineRotation(local));
}

void C_Frame::GetDirection(S_Vector3& out)
{
    Ogre::SceneNode* node = GetNode();
    if (!node) {
        out = {0.0f, 1.0f, 0.0f};
        return;
    }
    const S_Matrix34* m;
    if (m_flags & FRAME_WORLD_SPACE) {
        m = &GetWorldMatrix();
    } else {
        S_Matrix34 rotation;
        // Only the rotation part of m_localMatrix is overwritten; its translation keeps older
        // values.
        MatrixFromOgre(node->getOrientation(), Ogre::Vector3::ZERO, rotation);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m_localMatrix(r, c) = rotation(r, c);
        m = &m_localMatrix;
    }
    // The direction is column 1, the game Y axis: the identity gives (0, 1, 0), the same as the
    // answer without a node.
    out = {(*m)(0, 1), (*m)(1, 1), (*m)(2, 1)};
}

void C_Frame::SetDirection(const S_Vector3& direction)
{
    if (!GetNode())
        return;
    S_Matrix34 m = GetMatrix();
    Mat34FromDirection(direction.x, direction.y, direction.z, m);
    // Translation is cleared; only the rotation part reaches the node.
    m(0, 3) = m(1, 3) = m(2, 3) = 0.0f;
    SetNodeRotation(m);
}

void C_Frame::GetOrientation(S_Quaternion& out)
{
    if (!GetNode()) {
        out = S_Quaternion{};
        return;
    }
    // Uses the world or the local matrix according to FRAME_WORLD_SPACE.
    QuatFromMat34(GetMatrix(), out);
}

void C_Frame::SetOrientation(const S_Quaternion& orientation)
{
    if (!GetNode())
        return;
    S_Matrix34 m;
    QuatToMat34(orientation, m);
    SetNodeRotation(m);
}

// ---- C_Frame: boxes -----------------------------------------------------------------------

void C_Frame::GetBoundingBox(S_BoundingBox& out, bool useCache)
{
    out.Reset();
    // A model frame asked to use the cache takes the model box, if there is one, and caches it.
    // Otherwise the tree is measured from identity.
    if (GetType() == FRAME_MODEL && useCache) {
        S_BoundingBox modelBox;
        if (GetModelBoundingBox(modelBox)) {
            m_box = modelBox;
            out = modelBox;
            m_flags |= FRAME_BOX_CACHED;
            return;
        }
    }
    ComputeBoundingBox(out, g_IdentityMatrix34);
}

const S_BoundingBox& C_Frame::GetCachedBoundingBox()
{
    // Only a path that sets FRAME_BOX_CACHED spares later calls the measuring; m_box is returned
    // either way.
    if (!(m_flags & FRAME_BOX_CACHED)) {
        S_BoundingBox scratch;
        GetBoundingBox(scratch, true);
    }
    return m_box;
}

void C_Frame::ComputeBoundingBox(S_BoundingBox& out, const S_Matrix34& matrix)
{
    Ogre::SceneNode* node = GetNode();
    if (!node)
        return;
    // Only visual frames add geometry of their own; others just pass the walk to their children.
    if (GetType() == FRAME_VISUAL) {
        const S_Vector3 scale = FromEngine(node->getScale());
        auto scaled = [&scale](const S_BoundingBox& box) {
            S_BoundingBox s;
            s.minimum = {box.minimum.x * scale.x, box.minimum.y * scale.y, box.minimum.z * scale.z};
            // Example: a box from (-1, 0, 0) to (2, 1, 1) with X scale -1 gives X from 1 to -2,
            // which the merge reorders to -2 to 1.
            s.maximum = {box.maximum.x * scale.x, box.maximum.y * scale.y, box.maximum.z * scale.z};
            // A negative scale turns a box inside out.
            S_BoundingBox fixed;
            MergeBoxPoint(fixed, s.minimum);
            MergeBoxPoint(fixed, s.maximum);
            return fixed;
        };
        if (!(m_flags & FRAME_BOX_CACHED)) {
            // The frame's own box: its origin and its entities' boxes, unscaled.
            m_box.Reset();
            MergeBoxPoint(m_box, {0.0f, 0.0f, 0.0f});
            // Walked backwards over the attached objects; only those of type "Entity" count.
            for (int i = static_cast<int>(node->numAttachedObjects()) - 1; i >= 0; --i) {
                Ogre::MovableObject* object = node->getAttachedObject(static_cast<unsigned short>(i));
                if (object->getMovableType() != "Entity")
                    continue;
                const Ogre::AxisAlignedBox& engineBox = object->getBoundingBox();
                if (!engineBox.isFinite())
                    continue; // null or infinite: nothing to measure
                // Exchanging Y and Z keeps minimum below maximum on every axis.
                MergeBoxPoint(m_box, FromEngine(engineBox.getMinimum()));
                MergeBoxPoint(m_box, FromEngine(engineBox.getMaximum()));
            }
            m_flags |= FRAME_BOX_CACHED;
        }
        // Always through the cached box, so the first call and the later ones
        // measure alike (the origin included).
        TransformBoxCorners(scaled(m_box), matrix, out);
    }
    const Ogre::Node::ChildNodeMap& nodes = node->getChildren();
    for (size_t i = nodes.size(); i-- > 0;) {
        C_Frame* child = FromNode(nodes[i]);
        // A hidden child is skipped together with its whole subtree.
        if (!child || child->IsHidden())
            continue;
        S_Matrix34 childMatrix;
        // The child's matrix is composed with this frame's one, so all boxes end up in the space
        // where the walk began.
        Mat34Multiply(child->GetMatrix(), matrix, childMatrix);
        child->ComputeBoundingBox(out, childMatrix);
    }
}

// ---- C_Frame: visibility -------------------------------------------------------------------

void C_Frame::SetVisible(bool visible)
{
    bool hidden = IsHidden();
    // Hidden and visible are opposites, so visible != hidden means the frame is already as asked.
    if (visible != hidden)
        return; // already as asked
    if (visible)
        m_flags &= ~FRAME_HIDDEN;
    else
        m_flags |= FRAME_HIDDEN;
    ApplyVisibility(visible);
}

void C_Frame::ApplyVisibility(bool visible)
{
    // Cameras keep their own state and their subtree is not ours to change.
    if (GetType() == FRAME_CAMERA)
        return;
    Ogre::SceneNode* node = GetNode();
    if (!node)
        return;
    if (visible) {
        // A frame flagged hidden stays hidden when an ancestor is shown, and so does its subtree.
        if (IsHidden())
            return;
        // Does not cascade in the engine; the recursion below applies each frame's own hidden
        // flag.
        node->setVisible(true, false);
    } else {
        node->setVisible(false, false);
    }
    const Ogre::Node::ChildNodeMap& nodes = node->getChildren();
    for (size_t i = nodes.size(); i-- > 0;) {
        if (C_Frame* child = FromNode(nodes[i]))
            child->ApplyVisibility(visible);
    }
}

// ---- C_Frame: copying ------------------------------------------------------------------------

int C_Frame::CopyFrom(C_Frame* source, bool deep, C_Frame* root)
{
    if (!source || source == this)
        return 0;
    Ogre::SceneNode* node = GetNode();
    Ogre::SceneNode* sourceNode = source->GetNode();
    if (!node || !sourceNode)
        return 0;
    // Transform and scale are copied even for a shallow copy.
    SetMatrix(source->GetMatrix());
    node->setScale(sourceNode->getScale());

    if (deep) {
        // root is the frame whose short name prefixes every copy's name.
        if (!root)
            root = this;
        // The source's child frames are listed first: the copies are added
        // under this node, which must not change the list being walked.
        std::vector<C_Frame*> sourceChildren;
        for (Ogre::Node* child : sourceNode->getChildren())
            if (C_Frame* frame = FromNode(child))
                sourceChildren.push_back(frame);
        // Dummies first (the helpers other copies refer to), then the rest.
        for (int pass = 0; pass < 2; ++pass) {
            for (C_Frame* child : sourceChildren) {
                if ((child->GetType() == FRAME_DUMMY) != (pass == 0))
                    continue;
                // Example: root "car" and child "wheel" give the name "car.wheel".
                std::string name = root->GetShortName() + "." + child->GetShortName();
                C_Frame* copy = child->Create(name.c_str());
                if (!copy)
                    continue;
                Ogre::SceneNode* copyNode = copy->GetNode();
                // The copy's node is taken from whatever parent it got and put under this node.
                if (Ogre::SceneNode* parentNode = copyNode->getParentSceneNode())
                    parentNode->removeChild(copyNode);
                node->addChild(copyNode);
                copy->CopyFrom(child, true, root);
                // Copies at every depth are listed under root. Once Release drops the reference it
                // holds here, the copy stays alive through root's reference.
                root->AddChild(copy);
                copy->Release();
            }
        }
    }

    // The source's flags are added to this frame's own, except hidden; visibility is not copied.
    m_flags |= source->m_flags & ~FRAME_HIDDEN;
    m_box = source->m_box;

    if (m_flags & FRAME_BILLBOARD) {
        // Billboard frames are also marked with FRAME_HAS_EFFECTS, so the destructor withdraws
        // their effects registration.
        m_flags |= FRAME_BILLBOARD | FRAME_HAS_EFFECTS;
        if (g_FrameServices.addBillboardFrame)
            g_FrameServices.addBillboardFrame(this);
    }
    if ((m_flags & FRAME_GLOW) && g_FrameServices.copyGlowFlares)
        g_FrameServices.copyGlowFlares(source, this);
    if ((m_flags & FRAME_TARGET) && g_FrameServices.refreshTarget)
        g_FrameServices.refreshTarget(this, source);
    // Always answers 0, whatever was copied.
    return 0;
}
