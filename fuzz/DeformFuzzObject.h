#pragma once
// A deformable object for the fuzz targets: every physics operation does
// nothing, joints and owners only keep their active bits, and joint frames
// are a small frame class of their own (kind 9).
#include "scene/Frame.h"
#include "vehicles/DeformObject.h"

namespace fuzzing {

class C_JointFrame : public C_Frame {
public:
    explicit C_JointFrame(const char* name) : C_Frame(name) {}
    int GetType() const override { return FRAME_JOINT; }
    C_Frame* Create(const char* name) override { return new C_JointFrame(name); }
};

class C_FuzzObject : public C_DeformObject {
public:
    ~C_FuzzObject() override { DestroyParts(); }
    S_Part* CreatePart(C_Frame*, int, int) override { return new S_Part(); }
    void OnPartDamaged(int) override {}
    bool ShouldDetachDroppedPart(int) override { return true; }
    void OnJointPartDetached(int) override {}
    void CreateOwnerBody(int) override {}
    void CreateJointLink(int, bool) override {}
    void DestroyOwnerBody(int) override {}
    void DestroyJointLink(int) override {}
    void SetJointActive(int joint, bool active) override
    {
        if (S_PartJoint* j = Joint(joint))
            j->flags = active ? (j->flags | JOINT_ACTIVE) : (j->flags & ~JOINT_ACTIVE);
    }
    void SetOwnerActive(int owner, bool active) override
    {
        if (S_PartOwner* o = Owner(owner))
            o->flags = active ? (o->flags | OWNER_ACTIVE) : (o->flags & ~OWNER_ACTIVE);
    }
    void RefreshOwner(int) override {}
};

} // namespace fuzzing
