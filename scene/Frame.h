#pragma once
#include "core/HashedName.h"
#include "core/Math.h"

#include <OgreMatrix4.h>
#include <OgreNode.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ogre {
class Camera;
class SceneManager;
class SceneNode;
class Viewport;
} // namespace Ogre

class C_Frame;

// Kind codes returned by C_Frame::GetType.
enum E_FrameType : int {
    FRAME_POINT = 0,
    FRAME_VISUAL = 1,
    FRAME_MODEL = 2,
    FRAME_CAMERA = 4,
    FRAME_PARTICLE = 5,
    FRAME_SCENE_ROOT = 6, // a whole OSM file (the scene's "PrimarySector" and sub-scenes)
    FRAME_DUMMY = 7,
    FRAME_JOINT = 9,
    FRAME_SOUND = 15,
};

// Bits of the frame's flag word.
constexpr uint32_t FRAME_WORLD_SPACE = 0x1;   // accessors work on the derived (world) transform
constexpr uint32_t FRAME_ANIMATED = 0x2;      // follows a template animation of the model manager
constexpr uint32_t FRAME_HIDDEN = 0x4;        // keeps the frame and its subtree hidden
constexpr uint32_t FRAME_BOX_CACHED = 0x8;    // the frame's box fields hold its own box
constexpr uint32_t FRAME_BILLBOARD = 0x10;    // in the effects' billboard frame list
constexpr uint32_t FRAME_HAS_EFFECTS = 0x20;  // set with each effect registration bit
constexpr uint32_t FRAME_GLOW = 0x40;         // carries glow-flare records
constexpr uint32_t FRAME_LIGHTMAPPED = 0x80;  // partial lightmap materials
constexpr uint32_t FRAME_LOD = 0x100;         // in the effects' LOD list
constexpr uint32_t FRAME_TARGET = 0x200;      // has a target record

// C_Frame::FindChild: search the whole frame subtree, not only the child nodes.
constexpr uint32_t FIND_RECURSIVE = 0x2000;

// What frames need of the subsystems above them (effects, model cache, the
// scene record, the view). The owning subsystem installs its functions when it
// starts; an entry left null does nothing, so frames work alone (tests, tools).
struct S_FrameServices {
    // Flag 0x20 at destruction: drop the frame from every effect list its flags name.
    void (*unregisterEffects)(C_Frame* frame) = nullptr;
    // Flag 0x10 on a copy: append it to the billboard frame list.
    void (*addBillboardFrame)(C_Frame* frame) = nullptr;
    // Flag 0x40 on a copy: give it its source's glow flares.
    void (*copyGlowFlares)(C_Frame* source, C_Frame* frame) = nullptr;
    // Flag 0x200 on a copy: refresh its target record from the source.
    void (*refreshTarget)(C_Frame* frame, C_Frame* source) = nullptr;
    // Flag 0x2 at destruction: the model manager forgets the animated frame.
    void (*forgetAnimatedFrame)(C_Frame* frame) = nullptr;

    // Camera activation: the viewport the scene renders into, the
    // post-processing state and switch, and the view distance.
    Ogre::Viewport* (*sceneViewport)() = nullptr;
    bool (*isPostProcessOn)() = nullptr;
    void (*setPostProcess)(bool on) = nullptr;
    void (*applyViewDistance)(Ogre::Camera* camera) = nullptr;

    // The loaded scene's root frame ("PrimarySector"). World-space placement
    // under it needs no conversion into the parent's space.
    C_Frame* sceneRoot = nullptr;
};
extern S_FrameServices g_FrameServices;

// The frame's listener on its scene node, with the frame-tree links.
struct S_FrameData : public Ogre::Node::Listener {
    S_FrameData(Ogre::SceneNode* sceneNode, C_Frame* ownerFrame);
    ~S_FrameData() override;
    S_FrameData(const S_FrameData&) = delete;
    S_FrameData& operator=(const S_FrameData&) = delete;

    // The engine is destroying the node: forget it and drop the node's
    // reference of the frame.
    void nodeDestroyed(const Ogre::Node* destroyed) override;

    Ogre::SceneNode* node;          // null once the engine destroyed it
    C_Frame* owner;                 // not counted
    C_Frame* parent = nullptr;      // not counted
    std::vector<C_Frame*> children; // each holds one reference
    std::string nodeName;
};

// The base of every placed scene object: an engine scene node seen in the
// game's axes (Z up, Y forward), with a frame tree of its own beside the node
// tree. Owned by reference count.
class C_Frame {
public:
    // Over a node, or over a new unattached node named by the game's own
    // generator when node is null.
    explicit C_Frame(Ogre::SceneNode* node);
    // Over a new unattached node of that name. A name already taken gets a
    // unique prefix instead of its own, keeping the short name.
    explicit C_Frame(const char* name);
    C_Frame(const C_Frame&) = delete;
    C_Frame& operator=(const C_Frame&) = delete;

    virtual int GetType() const = 0;
    // A new frame of the same class over a new node of that name, or null for
    // kinds that cannot be copied.
    virtual C_Frame* Create(const char* name) = 0;
    // Copies placement, flags and box from a frame of the same class; deep
    // copies the child frames too, hanging every copy under root as a frame
    // child. Returns 0.
    virtual int CopyFrom(C_Frame* source, bool deep, C_Frame* root);
    // Model frames give their model's box here (C_Frame::GetBoundingBox).
    virtual bool GetModelBoundingBox(S_BoundingBox& box) { return false; }

    // ---- Lifetime ----
    int AddRef() { return ++m_refCount; }
    // Drops one reference; deletes the frame at zero. Returns the count left.
    int Release();
    int GetRefCount() const { return m_refCount; }

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void AddFlags(uint32_t bits) { m_flags |= bits; }
    void ClearFlags(uint32_t bits) { m_flags &= ~bits; }

    Ogre::SceneNode* GetNode() const { return m_data->node; }
    S_FrameData* GetData() const { return m_data; }

    // ---- Tree ----
    // Takes a reference on child, unlinks it from its old parent frame and
    // appends it here. The node tree is not touched.
    void AddChild(C_Frame* child);
    // Unlinks and releases child; the last child moves into its slot.
    void RemoveChild(C_Frame* child);
    // Moves only this frame's node under newParent's node (null: detached).
    void SetParentNode(C_Frame* newParent);
    // The frame of the node's parent node, or null.
    C_Frame* GetParent() const;
    bool HasParent() const { return GetParent() != nullptr; }
    // The parent recorded in the frame tree (AddChild), or null.
    C_Frame* GetParentFrame() const { return m_data->parent; }
    size_t GetNumChildren() const { return m_data->children.size(); }
    C_Frame* GetChild(size_t index) const { return m_data->children[index]; }
    uint16_t GetNumChildNodes() const;
    // The frame of child node i, or null when that node has none.
    C_Frame* GetChildNodeFrame(uint16_t index) const;
    // Child nodes from the last to the first by name hash; with
    // FIND_RECURSIVE then each child frame's subtree, last child first.
    C_Frame* FindChild(const S_HashedName& name, uint32_t flags = 0) const;

    // ---- Names ----
    // The node name after its first '.', the whole name without one, "" without a node.
    std::string GetShortName() const;
    const S_HashedName& GetName() const { return m_name; }
    // The frame's own name; the node keeps its name.
    void SetName(const char* text) { m_name = S_HashedName(text); }

    // ---- Placement, in game axes ----
    void GetPosition(S_Vector3& out) const;
    void SetPosition(const S_Vector3& position);
    const S_Matrix34& GetMatrix();
    // From the node's derived transform. The engine refreshes a node's
    // derived transform when that node itself changed or at its scene-graph
    // update (each render): after moving a parent, a child that was read
    // before shows its old world placement until then.
    const S_Matrix34& GetWorldMatrix();
    void SetMatrix(const S_Matrix34& matrix);
    // As SetMatrix, always bringing the matrix into the parent's space.
    void SetWorldMatrix(const S_Matrix34& matrix);
    // The forward (Y) axis.
    void GetDirection(S_Vector3& out);
    void SetDirection(const S_Vector3& direction);
    void GetOrientation(S_Quaternion& out);
    void SetOrientation(const S_Quaternion& orientation);

    // ---- Boxes, in the frame's local game axes ----
    // Starts out empty. A model frame asked to use its cache takes its
    // model's box; every other frame computes its subtree's box.
    void GetBoundingBox(S_BoundingBox& out, bool useCache);
    const S_BoundingBox& GetCachedBoundingBox();
    // Grows out by this subtree's boxes carried by matrix (not reset first).
    void ComputeBoundingBox(S_BoundingBox& out, const S_Matrix34& matrix);
    // The frame's own box fields.
    S_BoundingBox& Box() { return m_box; }

    // ---- Visibility ----
    void SetVisible(bool visible);
    void ApplyVisibility(bool visible);
    bool IsHidden() const { return (m_flags & FRAME_HIDDEN) != 0; }

    // The frame owning the node's listener, or null.
    static C_Frame* FromNode(const Ogre::Node* node);

protected:
    // Deleted through Release only.
    virtual ~C_Frame();

    S_FrameData* m_data = nullptr;
    S_HashedName m_name;
    int m_refCount = 1;
    uint32_t m_flags = 0;
    S_Matrix34 m_localMatrix;
    S_Matrix34 m_worldMatrix;
    S_BoundingBox m_box;

private:
    void Init(Ogre::SceneNode* node);
    // The parent frame whose space world placement is relative to: the
    // node's parent frame unless that is the scene root.
    C_Frame* PlacementParent() const;
    void SetNodeRotation(const S_Matrix34& matrix);
    friend struct S_FrameData;
};

// Game matrix to engine matrix: rows and columns 1 and 2 exchanged, no sign
// change; bottom row (0, 0, 0, 1).
Ogre::Matrix4 MatrixToOgre(const S_Matrix34& matrix);
// Game matrix of an engine orientation and position.
void MatrixFromOgre(const Ogre::Quaternion& orientation, const Ogre::Vector3& position, S_Matrix34& out);

// Each of the 8 corners of box carried by matrix, merged into out.
void TransformBoxCorners(const S_BoundingBox& box, const S_Matrix34& matrix, S_BoundingBox& out);
// Grows box to contain point.
void MergeBoxPoint(S_BoundingBox& box, const S_Vector3& point);

// The engine's first scene manager, where frames make their nodes. Null without one.
Ogre::SceneManager* GetFrameSceneManager();
// A scene-node name not in use: wanted itself when free, otherwise a
// generated prefix, '.', and wanted's short name.
std::string MakeFrameNodeName(Ogre::SceneManager* sceneManager, const std::string& wanted);
