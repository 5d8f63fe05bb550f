#pragma once
// The physics world of a loaded scene: the ODE world and its spaces, the five
// managers of the layer, the step listeners and the static triangle meshes.
// All physics runs on the program's one thread.
#include "core/Math.h"

#include <ode/ode.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace sys::physics {

class C_RigidBody;
class C_RigidBodyManager;
class C_CastManager;
class C_ElementManager;
class C_JointManager;
class C_SensorManager;
class C_RBElement;
class C_RBTriMeshElement;
struct S_SurfaceMaterial;

// Starts ODE for this thread once (later calls do nothing); C_World::Create
// calls it. ClosePhysicsLibrary is for the application's shutdown.
void InitPhysicsLibrary();
void ClosePhysicsLibrary();

struct S_WorldSettings {
    float gravity[3] = {0.0f, 0.0f, -9.81f}; // the game is Z-up
    float stepLength = 0.02f;                // longest sub-step, seconds
    int32_t iterations = 16;                 // solver iterations of the iterative stepper
    // 0 = exact solver (dWorldStep), 1 = iterative solver with the iterations
    // above, 2 = iterative solver with ODE's own count, other = no solver step.
    int32_t stepper = 1;
};

// User data of every geom the layer makes.
enum E_GeomKind : int32_t {
    kGeomStaticMesh = 1, // owner = the S_WorldStaticTriMesh; its triangles carry materials
    kGeomCast = 2,       // element = the C_Shapecast
    kGeomElement = 3,    // element = the C_RBElement
    kGeomHeightMap = 5,  // the terrain; treated as an ordinary element
};

struct S_GeomData {
    int32_t kind = kGeomElement;
    void* owner = nullptr;
    void* element = nullptr;
};

// What a contact listener receives; valid only during the OnContact call.
struct S_ContactEventData {
    C_RigidBody* thisBody = nullptr;
    C_RigidBody* otherBody = nullptr;
    C_RBElement* thisElement = nullptr;
    C_RBElement* otherElement = nullptr;
    S_Vector3 position;
    S_Vector3 normal; // as seen from this body
    uint32_t reserved[4] = {65535, 65535, 65535, 65535};
    uint32_t unused[2] = {0, 0};
    float impulse = 0.0f;     // |feedback force| x sub-step
    float hitStrength = 0.0f; // change of the contact point's normal speed x mass
};

// One contact point whose event is wanted, alive for one sub-step.
struct S_ContactRecord {
    dJointID joint = nullptr;
    S_Vector3 position;
    S_Vector3 normal;
    C_RigidBody* body1 = nullptr;
    C_RigidBody* body2 = nullptr;
    C_RBElement* element1 = nullptr;
    C_RBElement* element2 = nullptr;
    S_SurfaceMaterial* material1 = nullptr;
    S_SurfaceMaterial* material2 = nullptr;
    dJointFeedback feedback{};
};

class I_StepListener {
public:
    virtual ~I_StepListener() = default;
    virtual void Reserved() {} // never called by the world
    virtual void OnSubStep(float dt) = 0;
    virtual void OnStepDone(float frameTime) = 0;
};

class C_ContactEvent {
public:
    virtual ~C_ContactEvent() = default;
    virtual void OnContact(const S_ContactEventData& event) = 0;
    // Two further contact operations the world never calls.
    virtual void OnContactExtra1(const S_ContactEventData&) {}
    virtual void OnContactExtra2(const S_ContactEventData&) {}
};

class I_BodyActivationListener {
public:
    virtual ~I_BodyActivationListener() = default;
    virtual void OnBodyActivated() = 0;
    virtual void OnBodyDeactivated() = 0;
    C_RigidBody* m_body = nullptr; // the body concerned, stored before each call
};

class I_BodyMoveListener {
public:
    virtual ~I_BodyMoveListener() = default;
    virtual void OnBodyMoved(C_RigidBody* body, float dt) = 0;
};

// Declared for the bodies of cars and crash objects; the layer never calls it.
class I_DetachListener {
public:
    virtual bool OnDetach() = 0;

protected:
    ~I_DetachListener() = default;
};

// One static triangle mesh of the scene. The mesh keeps its own copies of the
// arrays it is built from (ODE reads vertices and indices for as long as the
// geom lives, so the caller's buffers may go away after Build).
struct S_WorldStaticTriMesh {
    virtual ~S_WorldStaticTriMesh();

    // vertices: 4 floats each (x, y, z, ignored); indices: 3 per triangle.
    // materials: one byte per triangle (index into the surface materials),
    // tags: one word per triangle; either may be null. False, with a log
    // line, when the arrays do not make a mesh; nothing is built then.
    bool Build(const float* vertices, int vertexCount, const uint32_t* indices, int indexCount,
               const uint8_t* materials, const int32_t* tags, intptr_t meshTag);

    uint8_t MaterialOf(int triangle) const;
    int32_t TagOf(int triangle) const;

    dTriMeshDataID data = nullptr;
    dGeomID geom = nullptr;
    std::vector<uint8_t> materials;
    std::vector<int32_t> tags;
    uint32_t triangleCount = 0;
    intptr_t meshTag = 0;
    S_GeomData geomData;
    C_RBTriMeshElement* element = nullptr;

private:
    std::vector<float> m_vertices;
    std::vector<uint32_t> m_indices;
};

struct S_RayHit {
    S_Vector3 point;
    S_Vector3 normal;
    uint8_t material = 0;      // the hit triangle's material byte, 0 off a static mesh
    int32_t tag = -1;          // the hit triangle's tag word
    uint16_t triangle = 65535; // the hit triangle's index
    intptr_t meshTag = 0;
    float distance = 0.0f;     // from the origin
};

// The surface of one contact between two materials: bounce with the
// first-order friction approximation, mu = product of the dynamic
// frictions, bounce = sum of the restitutions, everything else 0.
void FillContactSurface(const S_SurfaceMaterial& m1, const S_SurfaceMaterial& m2, dSurfaceParameters& surface);

class C_World {
public:
    // Makes the world and stores it in g_World, then the static world body.
    // False, making nothing, when a world exists already.
    static bool Create(const S_WorldSettings& settings);
    // Deletes g_World (if any) and clears it.
    static void Destroy();

    virtual ~C_World();
    C_World(const C_World&) = delete;
    C_World& operator=(const C_World&) = delete;

    // Advances the simulation by one frame time in equal sub-steps no longer
    // than the step length.
    void Step(float dt);

    void AddStepListener(I_StepListener* listener);
    void RemoveStepListener(I_StepListener* listener);
    const std::vector<I_StepListener*>& StepListeners() const { return m_stepListeners; }

    // One-shot ray from origin along direction over the direction's length
    // (at most 100). The nearest hit of anything in the world except the
    // elements of ignoreBody. alsoOtherGeoms is kept for callers; every geom
    // is considered whatever its value.
    bool CastRay(const S_Vector3& origin, const S_Vector3& direction, S_RayHit& hit, bool alsoOtherGeoms,
                 const C_RigidBody* ignoreBody);

    // The world takes the mesh (built) and deletes it with itself.
    void AddStaticMesh(S_WorldStaticTriMesh* mesh);
    const std::vector<S_WorldStaticTriMesh*>& StaticMeshes() const { return m_staticMeshes; }

    C_RigidBodyManager& Bodies() { return *m_bodies; }
    C_CastManager& Casts() { return *m_casts; }
    C_ElementManager& Elements() { return *m_elements; }
    C_JointManager& Joints() { return *m_joints; }
    C_SensorManager& Sensors() { return *m_sensors; }

    dWorldID OdeWorld() const { return m_world; }
    dSpaceID MainSpace() const { return m_mainSpace; }
    dSpaceID StaticSpace() const { return m_staticSpace; }
    float StepLength() const { return m_stepLength; }
    int ContactRecordCount() const { return m_recordCount; }
    // Contact joints made in the last sub-step.
    int LastContactCount() const { return m_lastContactCount; }

    // Called when a body or an element goes away: the pending contact records
    // of the sub-step and the sensors' touched lists forget it.
    void ForgetInContacts(const void* bodyOrElement);

    // Scratch contacts for one dCollide call (never used re-entrantly).
    static constexpr int kMaxContacts = 100;
    dContact* ContactScratch() { return m_contacts; }

private:
    explicit C_World(const S_WorldSettings& settings);

    void SubStep(float dt);
    void DispatchContactEvents(float dt);
    static void NearCallback(void* data, dGeomID o1, dGeomID o2);
    void Collide(dGeomID o1, dGeomID o2);
    static void RayCallback(void* data, dGeomID o1, dGeomID o2);

    std::unique_ptr<C_RigidBodyManager> m_bodies;
    std::unique_ptr<C_CastManager> m_casts;
    std::unique_ptr<C_ElementManager> m_elements;
    std::unique_ptr<C_JointManager> m_joints;
    std::unique_ptr<C_SensorManager> m_sensors;
    std::vector<I_StepListener*> m_stepListeners;
    float m_gravity[3];
    float m_stepLength;
    int32_t m_iterations;
    S_ContactEventData m_event;
    dWorldID m_world = nullptr;
    dSpaceID m_mainSpace = nullptr;
    dSpaceID m_staticSpace = nullptr;
    dJointGroupID m_contactGroup = nullptr;
    int32_t m_stepper;
    std::vector<S_WorldStaticTriMesh*> m_staticMeshes;

    static constexpr int kMaxRecords = 2048;
    std::unique_ptr<S_ContactRecord[]> m_records; // allocated once; ODE keeps pointers into it
    int m_recordCount = 0;
    int m_contactCount = 0;
    int m_lastContactCount = 0;

    dContact m_contacts[kMaxContacts];
    dGeomID m_queryRay = nullptr; // reused by CastRay

    // State of one CastRay query, read by RayCallback.
    struct S_RayQuery {
        const C_RigidBody* ignoreBody = nullptr;
        S_RayHit* hit = nullptr;
        float nearest = 0.0f;
    } m_rayQuery;
};

// The one world of the loaded scene; null while no scene is loaded.
extern C_World* g_World;

} // namespace sys::physics
