/*
 * Gives the deform-object tests a concrete object, plus a fixture that owns the physics world the
 * object builds into. CreateOwnerBody turns an owner's enabled part shapes into elements placed
 * relative to the owner. CreateJointLink then needs the child owner's body, so owner bodies must
 * exist before joints are linked. The destroy methods undo the create methods and clear the stored
 * pointers, so the pieces can be built again. Tests inspect calls and helperCalls, find parts with
 * PartNamed, and tally calls with Count.
 */
#pragma once
// A deformable object for the tests: every abstract operation implemented over
// the real physics world (one rigid body per owner with an element per shape,
// one universal joint per part joint), and every call recorded.

#include "physics/Element.h"
#include "physics/Joint.h"
#include "physics/RigidBody.h"
#include "physics/World.h"
#include "scene/Frame.h"
#include "vehicles/DeformObject.h"
#include "vehicles/ModelFixture.h"

#include <string>
#include <vector>

namespace tvtest {

// Overrides that only record a call still append to calls, so tests can check the order of the
// hooks the base class fires.
class C_TestDeformObject : public C_DeformObject {
public:
    // Calling DestroyParts here, while the derived object is still whole, lets any virtual calls
    // it makes reach these overrides.
    ~C_TestDeformObject() override { DestroyParts(); }

    // The frame and both ints are ignored. Setting refuseParts makes every part creation fail.
    S_Part* CreatePart(C_Frame* frame, int, int flag) override
    {
        calls.push_back("CreatePart");
        return refuseParts ? nullptr : new S_Part();
    }
    void OnPartDamaged(int part) override { calls.push_back("OnPartDamaged " + std::to_string(part)); }
    bool ShouldDetachDroppedPart(int) override { return true; }
    void OnJointPartDetached(int joint) override { calls.push_back("OnJointPartDetached " + std::to_string(joint)); }
    // Records each query and then keeps the base class's answer.
    bool AcceptsHelperFrame(C_Frame* frame, int part, int joint) override
    {
        helperCalls.push_back({frame, part, joint});
        return C_DeformObject::AcceptsHelperFrame(frame, part, joint);
    }

    void CreateOwnerBody(int index) override
    {
        calls.push_back("CreateOwnerBody " + std::to_string(index));
        S_PartOwner* owner = Owner(index);
        // Returning when the owner already has a body means a repeated call never builds a second
        // body.
        if (!owner || !owner->frame || owner->body)
            return;
        auto* world = sys::physics::g_World;
        // A mass that is not positive falls back to 1.
        const float mass = owner->mass > 0.0f ? owner->mass : 1.0f;
        owner->body = world->Bodies().CreateBody(owner->frame->GetWorldMatrix(), mass, true);
        S_Matrix34 inverse;
        // Shape placements are in the same space as the owner placement. Multiplying each one by
        // this inverse gives the element's placement relative to the body.
        Mat34Inverse(owner->placement, inverse);
        for (S_Part* part : Parts()) {
            if (!part || part->owner != index || part->shapes.empty())
                continue;
            // Walks only the shape chain that starts at the part's first head.
            for (S_PartShape* shape = part->shapes[0]; shape; shape = shape->next) {
                // Skips shapes whose disabled bit 0 is set, shapes of kind none, and triangle
                // lists.
                if ((shape->disabled & 1) || shape->kind == SHAPE_NONE || shape->kind == SHAPE_TRILIST)
                    continue;
                float size[3] = {shape->extents.x, shape->extents.y, shape->extents.z};
                int type = sys::physics::kElementBox;
                if (shape->kind == SHAPE_SPHERE) {
                    type = sys::physics::kElementSphere;
                    // A sphere's first size is half the x extent, so x = 0.4 gives 0.2.
                    size[0] = shape->extents.x / 2;
                } else if (shape->kind == SHAPE_CAPSULE || shape->kind == SHAPE_CYLINDER) {
                    type = shape->kind == SHAPE_CAPSULE ? sys::physics::kElementCapsule
                                                        : sys::physics::kElementCylinder;
                    size[0] = shape->extents.x / 2;
                    // A capsule's length is the z extent less the x extent, so x 0.4 and z 2.0
                    // give 1.6. A cylinder takes the full z extent.
                    size[1] = shape->kind == SHAPE_CAPSULE ? shape->extents.z - shape->extents.x : shape->extents.z;
                }
                S_Matrix34 local;
                Mat34Multiply(shape->placement, inverse, local);
                shape->element = world->Elements().CreateElement(
                    type, local, size, nullptr, shape->material ? shape->material : part->material, 0);
                if (shape->element)
                    owner->body->AddElement(shape->element);
            }
        }
        // Runs once after all elements are added, so the mass reflects every element.
        owner->body->UpdateMass(true);
    }
    void DestroyOwnerBody(int index) override
    {
        calls.push_back("DestroyOwnerBody " + std::to_string(index));
        S_PartOwner* owner = Owner(index);
        if (!owner || !owner->body)
            return;
        auto* world = sys::physics::g_World;
        // Walks every chain of every part. It detaches and destroys each element on this body
        // before the body itself goes, and clears each element pointer.
        for (S_Part* part : Parts())
            if (part)
                for (S_PartShape* head : part->shapes)
                    for (S_PartShape* shape = head; shape; shape = shape->next)
                        if (shape->element && shape->element->Body() == owner->body) {
                            owner->body->RemoveElement(shape->element);
                            world->Elements().DestroyElement(shape->element);
                            shape->element = nullptr;
                        }
        world->Bodies().DestroyBody(owner->body);
        owner->body = nullptr;
    }
    void CreateJointLink(int index, bool) override
    {
        calls.push_back("CreateJointLink " + std::to_string(index));
        S_PartJoint* joint = Joint(index);
        if (!joint || joint->physicsJoint)
            return;
        S_Part* parent = Part(joint->parentPart);
        S_Part* child = Part(joint->childPart);
        // A parent that is missing, or that has no owner, ties the child to the world's static
        // body.
        S_PartOwner* a = parent ? Owner(parent->owner) : nullptr;
        S_PartOwner* b = child ? Owner(child->owner) : nullptr;
        // The child's body must already exist, so CreateOwnerBody has to run first.
        if (!b || !b->body)
            return;
        auto* world = sys::physics::g_World;
        joint->physicsJoint = world->Joints().CreateJoint(a ? a->body : world->Bodies().StaticBody(), b->body, true);
        if (!joint->stages.empty()) {
            const S_JointStage& stage = joint->stages[0];
            for (int axis = 0; axis < 3; ++axis) {
                // Only the first stage counts. Bits 0 to 2 free the angular axes and bits 3 to 5
                // free the linear ones, and a clear bit locks its axis. Flags 0x01, for example,
                // free angular axis 0 and lock the other five.
                joint->physicsJoint->m_angular[axis].locked = !(stage.flags & (1u << axis));
                joint->physicsJoint->m_linear[axis].locked = !(stage.flags & (1u << (3 + axis)));
            }
        }
    }
    void DestroyJointLink(int index) override
    {
        calls.push_back("DestroyJointLink " + std::to_string(index));
        S_PartJoint* joint = Joint(index);
        if (!joint || !joint->physicsJoint)
            return;
        sys::physics::g_World->Joints().DestroyJoint(joint->physicsJoint);
        joint->physicsJoint = nullptr;
    }
    void SetJointActive(int index, bool active) override
    {
        calls.push_back(std::string("SetJointActive ") + std::to_string(index) + (active ? " on" : " off"));
        S_PartJoint* joint = Joint(index);
        if (!joint)
            return;
        // The JOINT_ACTIVE flag changes even when no physics joint exists. The ODE joint is made
        // or dropped only when a link exists.
        if (active) {
            if (joint->physicsJoint)
                joint->physicsJoint->CreateOdeJoint();
            joint->flags |= JOINT_ACTIVE;
        } else {
            if (joint->physicsJoint)
                joint->physicsJoint->DestroyOdeJoint();
            joint->flags &= ~JOINT_ACTIVE;
        }
    }
    void SetOwnerActive(int index, bool active) override
    {
        calls.push_back(std::string("SetOwnerActive ") + std::to_string(index) + (active ? " on" : " off"));
        S_PartOwner* owner = Owner(index);
        if (!owner)
            return;
        // The OWNER_ACTIVE flag always follows the argument. The body is switched only if one
        // exists.
        if (active) {
            owner->flags |= OWNER_ACTIVE;
            if (owner->body)
                owner->body->MakeDynamic(sys::physics::kBodyStatic);
        } else {
            owner->flags &= ~OWNER_ACTIVE;
            if (owner->body)
                owner->body->MakeStatic(sys::physics::kBodyStatic);
        }
    }
    void RefreshOwner(int index) override { calls.push_back("RefreshOwner " + std::to_string(index)); }

    // The part whose first visual has that name, or -1.
    int PartNamed(const char* name) const
    {
        for (size_t i = 0; i < Parts().size(); ++i)
            if (Parts()[i] && Parts()[i]->FirstVisual() && Parts()[i]->FirstVisual()->GetName() == S_HashedName(name))
                return static_cast<int>(i);
        return -1;
    }
    // Counts the recorded calls that begin with prefix. Note that "SetJointActive 1" also counts
    // "SetJointActive 12 on".
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }

    struct HelperCall {
        C_Frame* frame;
        int part, joint;
    };
    std::vector<std::string> calls;
    std::vector<HelperCall> helperCalls;
    // When true, CreatePart returns null.
    bool refuseParts = false;
};

// A model test with a physics world for the object's bodies.
class DeformTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        sys::physics::S_WorldSettings settings;
        // The world must exist before the object is made, so a failure stops the test here.
        ASSERT_TRUE(sys::physics::C_World::Create(settings));
        object = std::make_unique<C_TestDeformObject>();
    }
    void TearDown() override
    {
        object.reset();
        sys::physics::C_World::Destroy();
        ModelTest::TearDown();
    }
    // Made after the world (its default material lives there), gone before it.
    std::unique_ptr<C_TestDeformObject> object;
};

} // namespace tvtest
