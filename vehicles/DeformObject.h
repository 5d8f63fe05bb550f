#pragma once
// The deformable multi-part object: parts (pieces of a model that take damage,
// change their look and fall off), owners (groups of parts that move as one
// rigid body) and joints (links between two parts), all built from a model's
// frames and their property tokens. The object reaches the physics world only
// through its abstract operations; the car body and the crash body implement
// them.
//
// A position in the part, joint or owner list is that element's identity
// everywhere (owners, joints, saved keys); a slot may be empty, and inserting
// reuses the lowest empty slot.

#include "core/Math.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class C_Frame;
struct S_KlfStore;

namespace sys::physics {
class C_RBElement;
class C_RigidBody;
class C_UniversalRBJoint;
struct S_SurfaceMaterial;
} // namespace sys::physics

// ---- Part flags ------------------------------------------------------------------------------
constexpr uint32_t PART_DROPPED = 0x1;
constexpr uint32_t PART_HP_GIVEN = 0x2;         // "HP:" gave an energy-deform range
constexpr uint32_t PART_VISUAL_SWITCHED = 0x4;
constexpr uint32_t PART_NO_BREAK = 0x8;         // "NOBREAKE"
constexpr uint32_t PART_MARKED = 0x10;
constexpr uint32_t PART_RESTORE_CLEAR = 0x20;
constexpr uint32_t PART_CENTRE_LOCAL = 0x40;    // the centre is in the part's own space
constexpr uint32_t PART_UPDATING = 0x80;
constexpr uint32_t PART_JOINT_FRAME = 0x100;    // the part's frame is a joint frame; visuals keep their nodes
constexpr uint32_t PART_JOINT_ENTRY = 0x200;    // a joint-frame part built for a joint entry

// ---- Owner flags -----------------------------------------------------------------------------
constexpr uint32_t OWNER_ACTIVE = 0x1;
constexpr uint32_t OWNER_MASS_FIXED = 0x4;
constexpr uint32_t OWNER_GROUP = 0x8;           // made for the visual children of an "OWNER" dummy
constexpr uint32_t OWNER_BAKED_SHOWN = 0x10;
constexpr uint32_t OWNER_CHANGED = 0x80;
constexpr uint32_t OWNER_JOINT_FRAME = 0x100;   // the owner frame is the part's own joint frame
constexpr uint32_t OWNER_DESTROYING = 0x1000;
constexpr uint32_t OWNER_NOT_BUILT = 0x4000;
constexpr uint32_t OWNER_COPY_MARK = 0x8000;

// ---- Joint flags -----------------------------------------------------------------------------
constexpr uint32_t JOINT_ACTIVE = 0x1;
constexpr uint32_t JOINT_FRACTION_LINKS = 0x2;
constexpr uint32_t JOINT_VISITED = 0x8000;

// ---- Shape kinds -----------------------------------------------------------------------------
enum E_PartShapeKind : int32_t {
    SHAPE_BOX = 0,
    SHAPE_SPHERE = 1,
    SHAPE_CAPSULE = 2,
    SHAPE_CYLINDER = 3,
    SHAPE_TRILIST = 4,
    SHAPE_NONE = 6,
};

// One handle of the mesh deformation.
struct S_DeformPoint {
    C_Frame* frame = nullptr;
    S_Vector3 rest;            // the frame's position when built
    S_Vector3 maxDisplacement; // per axis
    S_Vector3 impulse;         // accumulated
    float values[2] = {1.0f, 1.0f};
};

// One collision shape of one visual of a part; the shapes of a visual form a
// singly linked list. The owner bodies make the physics elements from it.
struct S_PartShape {
    sys::physics::C_RBElement* element = nullptr;
    S_Vector3 extents;    // full size along local x, y, z; each at least 0.01
    S_Matrix34 placement; // orthonormal rotation and centre, relative to the object
    C_Frame* triListVisual = nullptr;
    int32_t kind = SHAPE_NONE;
    sys::physics::S_SurfaceMaterial* material = nullptr; // null: the part's own
    uint32_t disabled = 0;                                // bit 0: skipped by the owner body
    S_PartShape* next = nullptr;
};

// One deformation stage of a joint. Axes: angular x, y, z, linear x, y, z.
constexpr uint32_t STAGE_DEFAULT = 0x1000;
constexpr uint32_t STAGE_MARKED = 0x2000;
struct S_JointStage {
    S_JointStage();
    // Fills the stage from one frame's tokens (the defaults first).
    static void Read(S_JointStage& stage, C_Frame* frame);

    uint32_t flags = STAGE_DEFAULT; // bits 0-2 angular axis free, 3-5 linear axis free
    float energy = 1.0f;            // from this energy on the stage applies
    float limit[6] = {};            // radians for the angular axes
    float limitOffset[6] = {};
    float bounds[2][6];             // +max and -max float
    float stiffness[6] = {};        // per radian for the angular axes
    float rest[6] = {};
    float further[2][6] = {};
    float last[6];                  // +max float
};

// A link between two parts (or a part and the world).
struct S_PartJoint {
    S_PartJoint() = default;
    S_PartJoint(const S_PartJoint&) = delete;
    S_PartJoint& operator=(const S_PartJoint&) = delete;
    // Frees an entry with its stage list.
    static void Delete(S_PartJoint* joint) { delete joint; }

    sys::physics::C_UniversalRBJoint* physicsJoint = nullptr;
    uint32_t flags = 0;
    int32_t parentPart = 0; // -1: the world
    int32_t childPart = 0;  // -1: not resolved
    int32_t stageIndex = 0; // the current stage (saved as "JOINT_SET")
    std::string name;       // "NAME:"; empty for none
    S_Vector3 anchor;       // in object space
    S_Vector3 anchor2;
    S_Matrix34 matrix;      // the joint frame in object space
    S_Matrix34 childRelative;
    std::vector<S_JointStage> stages;
    float values[3] = {-1.0f, -1.0f, 2.0f};
    std::vector<std::pair<int, float>> fractionLinks; // (part index, fraction)
};

// An internal impulse record (the axis readers); its last field is its flags word.
struct S_InternalImpulse {
    C_Frame* frame = nullptr;
    S_Vector3 axis, side, up;
    float magnitude = 0.0f;
    float value = 0.0f;
    float angle = 0.0f;
    float fraction = 0.0f;
    uint32_t flags = 0;
};

struct S_HingeAxis {
    S_Vector3 axis, side, up;
    float magnitude = 0.0f;
    float angle = 0.0f;
    float fraction = 0.0f;
};

struct S_DropRecord {
    int32_t words[2] = {0, 0};
    uint32_t flags = 0;
};

// Per-axis joint settings of a part: seven values per axis (four floats,
// three integers), unset (-1) until S_Part::ApplyDefaults fills them.
struct S_PartAxisSettings {
    float floats[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    int32_t ints[3] = {-1, -1, -1};
};
struct S_PartSettings {
    S_PartAxisSettings axes[6]; // angular x, y, z, linear x, y, z
    float angularValue = -1.0f;
    float linearValue = -1.0f;
    int32_t angularInt = -1;
    int32_t linearInt = -1;
};

struct S_PartData {
    virtual ~S_PartData() = default;
    // True for a part record that the object builds and damages.
    virtual bool IsRealPart() const { return false; }
};

struct S_Part : public S_PartData {
    S_Part() = default;
    ~S_Part() override;
    S_Part(const S_Part&) = delete;
    S_Part& operator=(const S_Part&) = delete;
    bool IsRealPart() const override { return true; }

    // Every unset (negative) setting takes the defaults record's value; with
    // none, unset integers become 0.
    void ApplyDefaults(const S_PartSettings* defaults);
    // False for no material or none found.
    bool SetSurfaceMaterial(const sys::physics::S_SurfaceMaterial* record);
    // Identity axis matrix, every joint setting unset, then the frame's own forms.
    void ResetAxisSettings(C_Frame* frame);
    // Frees every shape record of every visual.
    void FreeShapes();

    int32_t kind = 0;
    uint32_t flags = 0;
    float speedMin = 3.0f;  // m/s
    float speedMax = 10.0f; // m/s
    float weight = 2.0f;
    float resistance = 0.0f;
    float startEnergy = 1.0f;
    float dropEnergy = 0.0f;
    float energy = 1.0f;
    float lastEnergy = 1.0f;
    float builtEnergy = 1.0f;
    float hpRange = 80.0f;  // energy-deform range
    float hpValue = 80.0f;  // energy-deform value = energy / start energy * range
    float further = 0.5f;
    int32_t actualVisual = 0;
    int32_t secondIndex = -1;
    std::string name; // "NAME:"; empty for none
    sys::physics::S_SurfaceMaterial* material = nullptr;

    std::vector<C_Frame*> visuals;     // index 0 is the intact look
    std::vector<float> stageEnergies;  // parallel to visuals
    std::vector<S_PartShape*> shapes;  // one list head per visual
    std::vector<S_InternalImpulse> internalImpulses;
    std::vector<S_DropRecord> dropRecords;
    std::vector<int32_t> joints;       // indices into the object's joint list
    std::vector<S_DeformPoint> deformPoints;
    std::vector<std::pair<int, float>> suckFrom; // (part index, fraction)
    std::unique_ptr<S_HingeAxis> hinge;
    S_PartSettings settings;
    S_Matrix34 axisMatrix;

    S_Vector3 centre;     // centre of mass, model units, relative to the object
    S_Matrix34 relative;  // relative to the parent
    S_Matrix34 working;

    // The grouping made when the object was built.
    C_Frame* builtParentFrame = nullptr;
    int32_t builtOwner = -1;
    int32_t builtParent = -1;
    std::vector<int32_t> builtChildren;
    S_Matrix34 builtRelative;

    // The current grouping.
    C_Frame* parentFrame = nullptr;
    int32_t owner = -1;
    int32_t parent = -1;
    std::vector<int32_t> children;

    // Made by CachePartRelative; null until then.
    std::unique_ptr<S_Vector3> ownerCentre;
    std::unique_ptr<S_Matrix34> ownerMatrix;

    C_Frame* ActualVisual() const
    {
        return (actualVisual >= 0 && size_t(actualVisual) < visuals.size()) ? visuals[actualVisual] : nullptr;
    }
    C_Frame* FirstVisual() const { return visuals.empty() ? nullptr : visuals[0]; }
};

// A group of parts that moves as one rigid body.
struct S_PartOwner {
    S_PartOwner() = default;
    S_PartOwner(const S_PartOwner&) = delete;
    S_PartOwner& operator=(const S_PartOwner&) = delete;
    // An active owner with a body takes its frame's world matrix into the body.
    static void PushTransformToBody(S_PartOwner* owner);

    C_Frame* frame = nullptr;      // one reference held when ownsFrame
    bool ownsFrame = false;
    C_Frame* baked = nullptr;      // draws the whole intact owner ("ENTBAEKED")
    sys::physics::C_RigidBody* body = nullptr;
    S_Matrix34 placement;          // relative to the object's frame
    S_Vector3 centre;
    float mass = 0.0f;
    uint32_t flags = 0;
    float timer = 0.0f;
    std::vector<int32_t> joints;
    std::vector<int32_t> parts;    // the first is the owner's top part
    std::vector<std::pair<C_Frame*, S_Matrix34>> placements;
};

// A physics surface material for (id, coefficients): for a negative
// coefficient the element manager's material at list position id (its first
// past the end); otherwise the one made earlier for the same id and exactly
// the same coefficients, or a new one. Null without a physics world.
sys::physics::S_SurfaceMaterial* FindOrCreateSurfaceMaterial(int id, float a, float b, float c);
// Distance of point from the infinite line; -1.0e16 for a null direction.
float DistancePointToLine(const S_Vector3& direction, const S_Vector3& linePoint, const S_Vector3& point);

class C_DeformObject {
public:
    C_DeformObject();
    virtual ~C_DeformObject();
    C_DeformObject(const C_DeformObject&) = delete;
    C_DeformObject& operator=(const C_DeformObject&) = delete;

    // ---- Virtual operations ----
    virtual const char* GetTypeName() const { return ""; }
    virtual void GetDefaultVector(S_Vector3& out) const { out = {0.2f, 0.2f, 0.2f}; }
    // The part factory: a new part record for the frame, or null.
    virtual S_Part* CreatePart(C_Frame* frame, int zero, int flag) = 0;
    virtual void OnPartDamaged(int part) = 0;
    virtual bool ShouldDetachDroppedPart(int part) = 0;
    virtual void OnJointPartDetached(int joint) = 0;
    virtual void OnPartEnergyChanged(int part) {}
    // True when the frame is to be collected as a marker frame: dummies.
    virtual bool AcceptsHelperFrame(C_Frame* frame, int part, int joint);
    virtual void CreateSpecialOwner(int part);
    virtual void CreateOwnerBody(int owner) = 0;
    virtual void CreateJointLink(int joint, bool flag) = 0;
    virtual void DestroyOwnerBody(int owner) = 0;
    virtual void DestroyJointLink(int joint) = 0;
    virtual void SetJointActive(int joint, bool active) = 0;
    virtual void SetOwnerActive(int owner, bool active) = 0;
    virtual void RefreshOwner(int owner) = 0;

    // ---- Building and tearing down ----
    bool CreateParts(C_Frame* model);
    void DestroyParts();
    int InsertPart(S_Part* part);
    // Parts for one extra frame of the model (a wheel); the new indices that
    // joined owner 0 are appended to added.
    void AddEntityPart(C_Frame* entityFrame, std::vector<int32_t>* added);
    // A negative index stops every owner with a body.
    bool StopParts(int owner);
    // Back to the intact state; quick skips the regrouping when nothing changed.
    void UpdateOwners(bool quick);
    void RecomputeOwnerMasses();
    void AccumulatePartMass(int part, float& mass, S_Vector3& centre);
    void CacheRelativeMatrices();
    void CachePartRelative(S_PartOwner* owner, int part, const S_Matrix34& inverseOwner);
    static void CollectFrame(C_Frame* frame);
    static void ReleaseCollectedFrames(C_Frame* frame);

    // ---- Part descriptions, shapes and joints from tokens ----
    void BuildPartFromFrame(C_Frame* frame, const S_Matrix34& parentMatrix, C_Frame* deformFrame,
                            int parentPart, int* jointSlot, bool useJointChild, int flags);
    static void BuildPartShapes(C_DeformObject* object, S_Part* part, C_Frame* frame, const S_Matrix34& placement);
    C_Frame* FindDeformFrame();
    C_Frame* FindMarkedFrame();
    C_Frame* GetObjectFrame();
    void CollectBakedLinks(C_Frame* root);
    void ReadJointSettings(S_PartJoint* joint, C_Frame* jointFrame, C_Frame* deformFrame);
    static void AddDeformStages(C_DeformObject* object, S_Part* part, C_Frame* stageFrame, const S_Matrix34& placement);
    int AddJoint(S_PartJoint* joint);
    void ClearJointSlot(int index);

    // ---- Owners and part trees ----
    void BuildOwners(bool copyMode);
    void LinkPartsForEntity();
    void SetOwnerOfTree(int part, int owner);
    void CollectOwnerJoints(S_PartOwner* owner, int part);
    void SnapshotOwners();
    void SnapshotPart(int part);
    static void ReparentChildNodes(C_Frame* frame, C_Frame* newParent);
    void ReassignPartTree(int part, bool present, bool recurse, bool notify);
    int FindOwningAncestor(int part);
    bool IsPartInSubtree(int partIndex, int part);
    bool CanReleasePart(S_PartJoint* joint, int part, bool testOnly);
    bool IsTreeLoose(S_Part* part, int partIndex, int origin);
    bool IsOwnerLoose(S_PartOwner* owner, int ownerIndex, int origin);
    bool JointHoldsTree(const S_PartJoint* joint, int other, int ownOwner, int origin);
    void RemovePartTree(int part);
    void RemoveAllParts();
    // Copies the part and its sub-tree into new parts of target (its factory
    // makes the records): settings, energies and placements, the visuals as
    // new frames in target's model frame (the top part's at its origin, the
    // others in their places under their parents' copied looks), the shape
    // lists without their elements. Joints are not copied here: each copied
    // part's (source index, new index) and its joint indices are noted in
    // target for CopyJointsFrom. Returns the new index of the part in
    // target, -1 when nothing could be copied.
    int ClonePartTree(C_DeformObject* target, int part, int targetParent = -1);
    // Takes model as this object's model frame for good: the object is a
    // copy (it never reads a model) and releases the frame when destroyed.
    void AdoptModelFrame(C_Frame* model);

    // ---- Damage, dropping and release (DeformDamage.cpp) ----
    // An impact of speed (m/s) on the part: its deformation points move by
    // their accumulated impulses and its energy falls.
    bool UpdatePartDeformation(int part, float speed);
    // The energy, never above the start energy nor below 0; with damage
    // disabled a lower value is ignored.
    bool ApplyPartEnergy(int part, float energy);
    // Sets the energy and lets the subclass turn it into a look or a drop.
    bool SetPartEnergy(int part, float energy);
    bool DropPart(int part);
    // The joint's child comes loose with what hangs on it.
    bool DetachJointPart(int joint);
    // Takes the part and its sub-tree out of the object (physics and looks).
    bool ReleasePart(int part);

    // ---- Part trees taken over by a new object (DeformCopy.cpp) ----
    // Called on a new object: takes over source's part and what hangs on it
    // (the parts, the joints between them, owners built afresh) under a new
    // model frame placed where the part is. The object is a copy for good.
    // Returns the model frame, null when there is nothing to take over.
    C_Frame* CreateJointFrames(C_DeformObject* source, int part, int flag);
    // Finishes the take-over: the joints collected while copying, owners,
    // the tree shown. Returns the model frame.
    C_Frame* CopyJointsFrom(C_DeformObject* source);
    // Hangs the chain of joint frames above visual under the marked frame.
    void DetachJointFrames(C_Frame* visual);
    // A new entry like source: no physics link, cleared flags, the same part
    // indices (the caller translates them).
    static S_PartJoint* CopyJointEntry(const S_PartJoint* source);

    // ---- Saved state (DeformObjectState.cpp) ----
    // With a null buffer: the blob's size, also stored into size. With a
    // buffer of size bytes: the blob written and its size, 0 when it does not
    // fit. Always 0 for a copy.
    int SaveState(uint8_t* buffer, size_t& size);
    // The bytes of the blob taken, or 0 with the object untouched (a copy, a
    // refused blob, or one that holds nothing of this object).
    int LoadState(const uint8_t* blob, size_t size);
    // A subclass adds its own keys here and calls the base versions.
    virtual void SavePartState(int index, S_Part* part, S_KlfStore& store);
    virtual void SaveOwnerState(S_KlfStore& store);
    virtual void OnBeginLoadState() {}
    virtual void LoadPartState(int index, S_Part* part, const S_KlfStore& store);
    virtual void LoadOwnerState(const S_KlfStore& store);
    // Shows loaded looks, switches off what the flags say is off and drops
    // the dropped trees again; also the end of a car's own reset.
    virtual void ApplyLoadedState();
    // Shows visual variant n of the part in the place of the current one.
    bool SwitchPartVisual(int part, int variant);

    // ---- Access ----
    C_Frame* ModelFrame() const { return m_model; }
    C_Frame* MarkedFrame() const { return m_marked; }
    const std::vector<S_Part*>& Parts() const { return m_parts; }
    const std::vector<S_PartJoint*>& Joints() const { return m_joints; }
    const std::vector<S_PartOwner*>& Owners() const { return m_owners; }
    S_Part* Part(int index) const
    {
        return (index >= 0 && size_t(index) < m_parts.size()) ? m_parts[index] : nullptr;
    }
    S_Part* RealPart(int index) const
    {
        S_Part* part = Part(index);
        return (part && part->IsRealPart()) ? part : nullptr;
    }
    S_PartJoint* Joint(int index) const
    {
        return (index >= 0 && size_t(index) < m_joints.size()) ? m_joints[index] : nullptr;
    }
    S_PartOwner* Owner(int index) const
    {
        return (index >= 0 && size_t(index) < m_owners.size()) ? m_owners[index] : nullptr;
    }
    int BuiltOwnerCount() const { return m_builtOwnerCount; }
    float TotalMass() const { return m_totalMass; }
    float CurrentScale() const { return m_currentScale; }
    sys::physics::S_SurfaceMaterial* DefaultMaterial() const { return m_defaultMaterial; }

    bool m_copy = false;           // parts taken over from another object
    bool m_unusedFlag = false;
    bool m_keepRelative = false;   // building caches owner-relative matrices
    bool m_damageDisabled = false;
    float m_targetScale = 1.0f;
    float m_resistance = 0.0f;     // 0..1, weakens all damage

protected:
    C_Frame* m_model = nullptr;
    C_Frame* m_marked = nullptr;
    C_Frame* m_objectFrame = nullptr;
    std::vector<S_Part*> m_parts;
    std::vector<void*> m_extra;    // emptied on destruction
    std::vector<S_PartJoint*> m_joints;
    std::vector<S_PartOwner*> m_owners;
    sys::physics::S_SurfaceMaterial* m_defaultMaterial = nullptr;
    int m_builtOwnerCount = 0;
    float m_totalMass = 0.0f;
    float m_currentScale = 1.0f;

    // Filled by ClonePartTree while this object takes parts over.
    std::vector<std::pair<int32_t, int32_t>> m_copiedParts; // (source index, new index)
    std::vector<int32_t> m_copiedJoints;                    // source joint indices

private:
    void ReadPartTokens(S_Part* part, C_Frame* frame);
    void ClearBuildLists();
    void DeleteOwner(int index);
};
