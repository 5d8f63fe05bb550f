/*
 * Runs the scene's physics world on ODE. It creates and tears down the ODE world, its two spaces
 * and the five managers, advances time in sub-steps, turns ODE collisions into contact joints and
 * contact events, keeps static triangle meshes and answers one-shot ray queries. Step cuts a frame
 * into equal sub-steps. Each SubStep prepares the bodies and joints, collides the main space
 * through NearCallback and Collide, runs the solver, updates bodies and sensors, then dispatches
 * events from the contact records before emptying them and the contact joint group. Collision and
 * ray callbacks share the world's contact scratch array, records and ray query state.
 */
#include "physics/World.h"

#include "core/Log.h"
#include "physics/Cast.h"
#include "physics/Element.h"
#include "physics/Joint.h"
#include "physics/ListHelpers.h"
#include "physics/OdeHelpers.h"
#include "physics/RigidBody.h"
#include "physics/Sensor.h"

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <new>

namespace sys::physics {

// Set by Create only after the world is fully constructed, and cleared by Destroy or by the
// world's own destructor.
C_World* g_World = nullptr;

namespace {

// Makes InitPhysicsLibrary and ClosePhysicsLibrary idempotent; closing clears it, so a later init
// starts ODE again.
bool g_libraryStarted = false;

// Bounce on, first-order friction approximation in both directions.
constexpr int kContactMode = dContactBounce | dContactApprox1_1 | dContactApprox1_2;

// Forces below this squared length make no contact event.
constexpr float kEventForceSq = 0.0001f;

// CastRay clamps longer direction vectors to this length, so a direction of (0, 0, 300) casts only
// 100 units.
constexpr float kMaxRayLength = 100.0f;

// Caps the sub-steps of one Step call; with the default 0.02 s step, frames longer than 20 s are
// shortened.
constexpr int kMaxSubSteps = 1000;

const S_GeomData* DataOf(dGeomID geom)
{
    // Every geom the layer makes points its user data at an S_GeomData; foreign geoms may carry
    // null here.
    return static_cast<const S_GeomData*>(dGeomGetData(geom));
}

C_RBElement* ElementOf(dGeomID geom)
{
    const S_GeomData* data = DataOf(geom);
    // Casts share the geom data layout but their element pointer is not a C_RBElement, so they are
    // filtered out like unknown geoms.
    if (!data || data->kind == kGeomCast)
        return nullptr;
    return static_cast<C_RBElement*>(data->element);
}

} // namespace

void FillContactSurface(const S_SurfaceMaterial& m1, const S_SurfaceMaterial& m2, dSurfaceParameters& surface)
{
    // Zeroing first leaves every surface parameter not set below at 0. Example: frictions 0.5 and
    // 0.8 give mu 0.4, and restitutions 0.2 and 0.3 give bounce 0.5.
    std::memset(&surface, 0, sizeof surface);
    surface.mode = kContactMode;
    surface.mu = dReal(m1.dynamicFriction) * dReal(m2.dynamicFriction);
    surface.bounce = dReal(m1.restitution) + dReal(m2.restitution);
}

namespace {

// ODE's warnings go to the game's log instead of the console.
void OdeMessage(int code, const char* format, va_list args)
{
    // vsnprintf truncates longer ODE messages to 511 characters plus the terminator.
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    LogMessage("ODE message %d: %s", code, text);
}

} // namespace

void InitPhysicsLibrary()
{
    if (g_libraryStarted)
        return;
    // ODE must be initialised and given per-thread data before any world, space or geom is
    // created; C_World::Create relies on this call.
    dInitODE2(0);
    dSetMessageHandler(&OdeMessage);
    dAllocateODEDataForThread(dAllocateMaskAll);
    g_libraryStarted = true;
}

void ClosePhysicsLibrary()
{
    if (!g_libraryStarted)
        return;
    dCloseODE();
    g_libraryStarted = false;
}

// --- static triangle meshes --------------------------------------------------

S_WorldStaticTriMesh::~S_WorldStaticTriMesh()
{
    // The element owns the geom; it goes before the data the geom reads.
    if (element) {
        // The element leaves its body before deletion so the body holds no dangling pointer, and
        // the element count goes down in step with the increment in Build.
        if (C_RigidBody* body = element->Body())
            body->RemoveElement(element);
        delete element;
        if (g_World)
            g_World->Elements().CountElement(-1);
        element = nullptr;
        // The deleted element owned the geom, so only the pointer is cleared here; the else branch
        // handles a geom that never got an element.
        geom = nullptr;
    } else if (geom) {
        dGeomDestroy(geom);
        geom = nullptr;
    }
    // The trimesh data is destroyed last because the geom reads it for as long as it lives.
    if (data)
        dGeomTriMeshDataDestroy(data);
}

bool S_WorldStaticTriMesh::Build(const float* vertices, int vertexCount, const uint32_t* indices, int indexCount,
                                 const uint8_t* materialBytes, const int32_t* tagWords, intptr_t tag)
{
    // A second Build would leak the first trimesh data, and the element manager and static body
    // come from g_World, so both cases are refused before anything is allocated.
    if (data || !g_World) {
        LogMessage("static mesh: built twice or without a physics world");
        return false;
    }
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0 || indexCount % 3 != 0) {
        LogMessage("static mesh: bad arrays (%d vertices, %d indices)", vertexCount, indexCount);
        return false;
    }
    // Every index is checked before copying so ODE never reads past the vertex array; a failed
    // check leaves the mesh completely unbuilt.
    for (int i = 0; i < indexCount; ++i) {
        if (indices[i] >= uint32_t(vertexCount)) {
            LogMessage("static mesh: index %u at %d is past the %d vertices", indices[i], i, vertexCount);
            return false;
        }
    }
    // Copies 4 floats per vertex to match the 16-byte stride given to ODE. Example: 3 vertices
    // copy 12 floats, and 6 indices give triangleCount 2.
    m_vertices.assign(vertices, vertices + size_t(vertexCount) * 4);
    m_indices.assign(indices, indices + indexCount);
    triangleCount = uint32_t(indexCount / 3);
    // Exactly triangleCount entries are copied from each optional array, so the caller's arrays
    // must hold at least one entry per triangle.
    if (materialBytes)
        materials.assign(materialBytes, materialBytes + triangleCount);
    if (tagWords)
        tags.assign(tagWords, tagWords + triangleCount);
    meshTag = tag;

    data = dGeomTriMeshDataCreate();
    // 16 bytes a vertex (x, y, z and an unused float), 12 bytes a triangle.
    dGeomTriMeshDataBuildSingle(data, m_vertices.data(), 4 * sizeof(float), vertexCount, m_indices.data(),
                                indexCount, 3 * sizeof(uint32_t));
    // The geom is created with no space; the static body's AddElement is left to place the
    // element.
    geom = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);

    C_ElementManager& elements = g_World->Elements();
    element = new C_RBTriMeshElement(geom, elements.DefaultMaterial());
    elements.CountElement(1);
    // geomData lives inside the mesh, so the geom's user data stays valid exactly as long as the
    // mesh does; Collide and RayCallback read its kind and owner.
    geomData.kind = kGeomStaticMesh;
    geomData.owner = this;
    geomData.element = element;
    dGeomSetData(geom, &geomData);
    g_World->Bodies().StaticBody()->AddElement(element);
    return true;
}

uint8_t S_WorldStaticTriMesh::MaterialOf(int triangle) const
{
    // Triangles outside the copied materials, including every triangle when no material array was
    // given, read as material 0.
    return triangle >= 0 && size_t(triangle) < materials.size() ? materials[triangle] : 0;
}

int32_t S_WorldStaticTriMesh::TagOf(int triangle) const
{
    // Outside the tag array, or with no tags at all, the tag is -1, the same value a ray reports
    // off a static mesh.
    return triangle >= 0 && size_t(triangle) < tags.size() ? tags[triangle] : -1;
}

// --- world ---------------------------------------------------------------------

bool C_World::Create(const S_WorldSettings& settings)
{
    // Only one world may exist because callbacks and the static mesh code reach it through
    // g_World.
    if (g_World) {
        LogMessage("physics world exists already");
        return false;
    }
    InitPhysicsLibrary();
    C_World* world = new (std::nothrow) C_World(settings);
    if (!world)
        return false;
    // g_World is assigned before the static body is created in the static space.
    g_World = world;
    world->m_bodies->InitStaticBody(world->m_staticSpace);
    return true;
}

void C_World::Destroy()
{
    delete g_World;
    g_World = nullptr;
}

C_World::C_World(const S_WorldSettings& settings)
    : m_stepLength(settings.stepLength), m_iterations(settings.iterations), m_stepper(settings.stepper)
{
    // The negated comparison also catches NaN, so a step length of 0, a negative value, NaN or
    // infinity all become 0.02.
    if (!(m_stepLength > 0.0f) || !std::isfinite(m_stepLength)) {
        LogMessage("physics step length %g replaced by 0.02", double(m_stepLength));
        m_stepLength = 0.02f;
    }
    for (int i = 0; i < 3; ++i)
        m_gravity[i] = settings.gravity[i];
    m_records.reset(new S_ContactRecord[kMaxRecords]);
    m_recordCount = 0;

    m_world = dWorldCreate();
    m_contactGroup = dJointGroupCreate(0);
    dWorldSetGravity(m_world, m_gravity[0], m_gravity[1], m_gravity[2]);
    // Only stepper 1 sets an iteration count; a count of 0 or less falls back to 16, and stepper 2
    // keeps ODE's own count.
    if (m_stepper == 1)
        dWorldSetQuickStepNumIterations(m_world, m_iterations > 0 ? m_iterations : 16);
    m_mainSpace = dSimpleSpaceCreate(nullptr);
    // The static space sits inside the main space, so one dSpaceCollide on the main space reaches
    // static geoms through the space-pair branch of Collide.
    m_staticSpace = dSimpleSpaceCreate(m_mainSpace);
    // Geoms belong to the elements, casts and sensors that made them: a space
    // never destroys what it holds.
    dSpaceSetCleanup(m_mainSpace, 0);
    dSpaceSetCleanup(m_staticSpace, 0);

    m_bodies.reset(new C_RigidBodyManager(m_world, m_mainSpace));
    m_casts.reset(new C_CastManager());
    m_elements.reset(new C_ElementManager());
    m_joints.reset(new C_JointManager());
    m_sensors.reset(new C_SensorManager());

    // The query ray is made outside every space, so the sub-step's main-space collision never sees
    // it; CastRay collides it explicitly.
    m_queryRay = dCreateRay(nullptr, 1.0);
}

C_World::~C_World()
{
    // Everything that holds ODE objects goes before the spaces and the world
    // that contain them, so nothing is destroyed twice: the static meshes,
    // casts, sensors, joints, bodies (any left over with their elements), and
    // last the materials.
    for (size_t i = m_staticMeshes.size(); i-- > 0;)
        delete m_staticMeshes[i];
    // Mesh destructors run while g_World still points here and the element manager exists, so
    // their element counts can still be updated.
    m_staticMeshes.clear();
    m_recordCount = 0;
    // Contact joints are emptied before the bodies go, so no joint is left attached to a destroyed
    // ODE body.
    dJointGroupEmpty(m_contactGroup);
    m_casts.reset();
    m_sensors.reset();
    m_joints.reset();
    m_bodies.reset();
    m_elements.reset();
    if (m_queryRay)
        dGeomDestroy(m_queryRay);
    // The contact group, spaces and ODE world go last, after every manager has released the geoms,
    // bodies and joints that lived in them.
    dJointGroupDestroy(m_contactGroup);
    dSpaceDestroy(m_staticSpace);
    dSpaceDestroy(m_mainSpace);
    dWorldDestroy(m_world);
    if (g_World == this)
        g_World = nullptr;
}

void C_World::AddStaticMesh(S_WorldStaticTriMesh* mesh)
{
    // Duplicates are ignored so the destructor never deletes one mesh twice.
    if (mesh && !ListHolds(m_staticMeshes, mesh))
        m_staticMeshes.push_back(mesh);
}

void C_World::AddStepListener(I_StepListener* listener)
{
    // Null and duplicate listeners are ignored, so each listener gets one call per notification.
    if (!listener || ListHolds(m_stepListeners, listener))
        return;
    m_stepListeners.push_back(listener);
}

void C_World::RemoveStepListener(I_StepListener* listener)
{
    for (size_t i = m_stepListeners.size(); i-- > 0;) {
        if (m_stepListeners[i] == listener) {
            // Swap-and-pop changes the order of the remaining listeners: removing A from [A, B, C]
            // leaves [C, B].
            m_stepListeners[i] = m_stepListeners.back();
            m_stepListeners.pop_back();
            return;
        }
    }
}

void C_World::Step(float dt)
{
    // The walks go by index from the back: a listener that removes itself
    // does not disturb them, one added during a walk is first called next time.
    auto notifySubStep = [this](float step) {
        // The bounds check skips slots emptied when a listener removes others during the walk.
        for (size_t i = m_stepListeners.size(); i-- > 0;) {
            if (i < m_stepListeners.size())
                m_stepListeners[i]->OnSubStep(step);
        }
    };
    // The negated test also rejects NaN; infinity is rejected separately, and a dt of 0 still runs
    // one sub-step.
    if (!(dt >= 0.0f) || !std::isfinite(dt)) {
        LogMessage("physics step of %g seconds refused", double(dt));
        return;
    }
    if (dt <= m_stepLength) {
        // A dt equal to 0 runs collision and events but no solver step, because SubStep calls the
        // solver only for dt greater than 0.
        SubStep(dt);
        notifySubStep(dt);
    } else {
        // A frame longer than kMaxSubSteps sub-steps (a stalled program)
        // is cut rather than hanging the game.
        float count = std::ceil(dt / m_stepLength);
        // Example with a 0.02 step: dt 0.05 gives ceil(2.5) = 3 sub-steps of about 0.0167 s, while
        // dt 30 gives 1500, which is cut to 1000 sub-steps of 0.02 s.
        if (!(count <= float(kMaxSubSteps))) {
            LogMessage("physics step of %g seconds cut to %d sub-steps", double(dt), kMaxSubSteps);
            dt = m_stepLength * float(kMaxSubSteps);
            count = float(kMaxSubSteps);
        }
        int n = int(count);
        float step = dt / float(n);
        for (int i = 0; i < n; ++i) {
            SubStep(step);
            notifySubStep(step);
        }
    }
    // OnStepDone receives the simulated time, which is the shortened dt when the frame was cut.
    for (size_t i = m_stepListeners.size(); i-- > 0;) {
        if (i < m_stepListeners.size())
            m_stepListeners[i]->OnStepDone(dt);
    }
}

void C_World::SubStep(float dt)
{
    // Held by reference and bounds-checked on each walk, because bodies may leave the active list
    // during these calls.
    std::vector<C_RigidBody*>& active = m_bodies->ActiveBodies();
    for (size_t i = active.size(); i-- > 0;) {
        if (i < active.size())
            active[i]->PreStep();
    }

    const std::vector<C_RBJoint*>& joints = m_joints->AllJoints();
    for (size_t i = joints.size(); i-- > 0;) {
        if (i < joints.size())
            joints[i]->Update(dt);
    }

    // m_contactCount counts the joints Collide makes; it is copied so LastContactCount stays
    // readable after the next sub-step resets it.
    m_contactCount = 0;
    dSpaceCollide(m_mainSpace, this, &C_World::NearCallback);
    m_lastContactCount = m_contactCount;

    // The solver fills the feedback of the recorded contact joints, which DispatchContactEvents
    // reads after the bodies and sensors are updated.
    if (dt > 0.0f) {
        switch (m_stepper) {
        case 0:
            dWorldStep(m_world, dt);
            break;
        case 1: // the old fast stepper: the iterative solver with the set iterations
        case 2:
            dWorldQuickStep(m_world, dt);
            break;
        // Any other stepper value still collides and dispatches, but no body moves from the
        // solver.
        default:
            break;
        }
    }

    for (size_t i = active.size(); i-- > 0;) {
        if (i < active.size())
            active[i]->PostStep(dt);
    }
    for (size_t i = active.size(); i-- > 0;) {
        if (i < active.size())
            active[i]->UpdateActivity(dt);
    }
    for (size_t i = active.size(); i-- > 0;) {
        if (i >= active.size())
            continue;
        C_RigidBody* body = active[i];
        // Move listeners are told only about bodies whose HasMoved is true after PostStep and the
        // activity update.
        if (body->HasMoved() && body->m_moveListener)
            body->m_moveListener->OnBodyMoved(body, dt);
    }

    std::vector<C_Sensor*>& sensors = m_sensors->ActiveSensors();
    for (size_t i = sensors.size(); i-- > 0;) {
        if (i < sensors.size())
            sensors[i]->Update();
    }

    // Events run before the records and contact joints are cleared, since each record's feedback
    // lives in the joint's attachment to m_records.
    DispatchContactEvents(dt);

    m_recordCount = 0;
    // Emptying the group destroys every contact joint of this sub-step; Collide makes new ones on
    // the next sub-step.
    dJointGroupEmpty(m_contactGroup);
}

namespace {

// The normal speed gained at the contact point during the solver step, times
// the body's mass; 0 when not positive.
float HitStrengthOf(const C_RigidBody* body, const S_Vector3& position, const S_Vector3& normal, float sign)
{
    // The centre of mass is moved to world space to get the lever arm r. The point's velocity
    // before the step is v + w x r from the previous velocities. Example: mass 2 and a normal
    // speed change of 3 give 6.
    if (!body)
        return 0.0f;
    using namespace ode;
    const S_Matrix34& t = body->Transform();
    S_Vector3 centre = Add(Translation(t), Rotate(t, body->CenterOfMass()));
    S_Vector3 r = Sub(position, centre);
    S_Vector3 before = Add(body->PreviousLinearVelocity(), Cross(body->PreviousAngularVelocity(), r));
    S_Vector3 change = Sub(body->GetPointVelocity(position), before);
    float value = sign * Dot(change, normal) * body->Mass();
    return value > 0.0f ? value : 0.0f;
}

} // namespace

void C_World::DispatchContactEvents(float dt)
{
    // The walk runs from the back with a bounds check, so records are never read past
    // m_recordCount if a listener changes it.
    for (int i = m_recordCount; i-- > 0;) {
        if (i >= m_recordCount)
            continue;
        const S_ContactRecord& record = m_records[i];
        const dReal* f = record.feedback.f1;
        double forceSq = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
        // A feedback force of magnitude 0.01 or less gives no event; the negated test also drops
        // NaN.
        if (!(forceSq > kEventForceSq))
            continue;

        S_ContactEventData& event = m_event;
        event.thisBody = record.body1;
        event.otherBody = record.body2;
        event.thisElement = record.element1;
        event.otherElement = record.element2;
        event.position = record.position;
        event.normal = record.normal;
        // The impulse approximates the force over one sub-step: a force of (3, 4, 0) with dt 0.02
        // gives 5 x 0.02 = 0.1.
        event.impulse = float(std::sqrt(forceSq)) * dt;
        float s1 = HitStrengthOf(record.body1, record.position, record.normal, 1.0f);
        float s2 = HitStrengthOf(record.body2, record.position, record.normal, -1.0f);
        // Both bodies receive the larger of the two strengths; body2 uses the sign -1 because the
        // normal points the other way for it.
        event.hitStrength = s1 > s2 ? s1 : s2;

        if (event.thisBody && event.thisBody->m_contactListener)
            event.thisBody->m_contactListener->OnContact(event);
        // A listener may have destroyed a body: ForgetInContacts cleared it
        // from this record, so read the record again.
        if (i >= m_recordCount)
            continue;
        // The second call swaps the roles and flips the normal. Position, impulse and hitStrength
        // stay as computed for the first.
        const S_ContactRecord& again = m_records[i];
        event.thisBody = again.body2;
        event.otherBody = again.body1;
        event.thisElement = again.element2;
        event.otherElement = again.element1;
        event.normal = ode::Scale(again.normal, -1.0f);
        if (event.thisBody && event.thisBody->m_contactListener)
            event.thisBody->m_contactListener->OnContact(event);
    }
}

void C_World::ForgetInContacts(const void* item)
{
    // Sensors are told first so a touched list never holds the item once it is gone; the cast
    // assumes the item may be an element.
    if (m_sensors) {
        for (C_Sensor* sensor : m_sensors->AllSensors())
            sensor->ForgetElement(static_cast<const C_RBElement*>(item));
    }
    // Fields are cleared in place rather than removed, so the record count and the joints'
    // feedback pointers stay unchanged during dispatch.
    for (int i = 0; i < m_recordCount; ++i) {
        S_ContactRecord& r = m_records[i];
        if (r.body1 == item)
            r.body1 = nullptr;
        if (r.body2 == item)
            r.body2 = nullptr;
        if (r.element1 == item)
            r.element1 = nullptr;
        if (r.element2 == item)
            r.element2 = nullptr;
    }
}

void C_World::NearCallback(void* data, dGeomID o1, dGeomID o2)
{
    static_cast<C_World*>(data)->Collide(o1, o2);
}

void C_World::Collide(dGeomID o1, dGeomID o2)
{
    // Rays are answered only by casts.
    if (dGeomGetClass(o1) == dRayClass || dGeomGetClass(o2) == dRayClass)
        return;

    // Space pairs must be opened here because dSpaceCollide reports child spaces as single geoms
    // instead of descending into them.
    bool space1 = dGeomIsSpace(o1) != 0;
    bool space2 = dGeomIsSpace(o2) != 0;
    if (space1 || space2) {
        // A body's own space carries the body as its user data; the world's
        // spaces carry nothing and always take part. A sleeping body's space
        // takes part only against an awake body.
        C_RigidBody* b1 = space1 ? static_cast<C_RigidBody*>(dGeomGetData(o1)) : nullptr;
        C_RigidBody* b2 = space2 ? static_cast<C_RigidBody*>(dGeomGetData(o2)) : nullptr;
        bool awake1 = b1 && b1->IsEnabled();
        bool awake2 = b2 && b2->IsEnabled();
        // A sleeping body's space is skipped unless the other side is an awake body, so two
        // sleepers or a sleeper against the world's spaces give no contacts.
        if (b1 && !awake1 && !awake2)
            return;
        if (b2 && !awake2 && !awake1)
            return;
        // For two distinct spaces the geoms are tested across both; one space passed twice is
        // collided within itself.
        if (o1 != o2)
            dSpaceCollide2(o1, o2, this, &C_World::NearCallback);
        else
            dSpaceCollide(reinterpret_cast<dSpaceID>(o1), this, &C_World::NearCallback);
        return;
    }

    dBodyID ode1 = dGeomGetBody(o1);
    dBodyID ode2 = dGeomGetBody(o2);
    // Two geoms with no ODE body, such as static geometry, never make contacts.
    if (!ode1 && !ode2)
        return;
    // The elements of one body never touch each other, nor do two geoms of
    // the main or the static space.
    if (dGeomGetSpace(o1) == dGeomGetSpace(o2))
        return;

    const S_GeomData* data1 = DataOf(o1);
    const S_GeomData* data2 = DataOf(o2);
    C_RBElement* e1 = ElementOf(o1);
    C_RBElement* e2 = ElementOf(o2);
    if (!e1 || !e2)
        return; // a geom the layer did not make
    C_RigidBody* body1 = e1->Body();
    C_RigidBody* body2 = e2->Body();

    // Elements of static bodies never collide with each other, even across spaces.
    if (body1 && body2 && body1->IsStatic() && body2->IsStatic())
        return;
    if (body1) {
        if (ListHolds(body1->m_ignore, body2) || ListHolds(body1->m_ignore, e2))
            return;
    } else if (body2) {
        if (ListHolds(body2->m_ignore, e1))
            return;
    }
    // Each element's own ignore list is checked both against the other body and against the other
    // element.
    if ((body2 && ListHolds(e1->m_ignore, body2)) || ListHolds(e1->m_ignore, e2))
        return;
    if ((body1 && ListHolds(e2->m_ignore, body1)) || ListHolds(e2->m_ignore, e1))
        return;

    // Records are kept only when a non-static body listens for contacts, so silent pairs cost no
    // record slots.
    bool wantEvents = (body1 && !body1->IsStatic() && body1->m_contactListener) ||
                      (body2 && !body2->IsStatic() && body2->m_contactListener);

    // Up to kMaxContacts contacts are written into the shared scratch array, with the dContact
    // size as stride so each contact's geom part fills in place.
    int count = dCollide(o1, o2, kMaxContacts, &m_contacts[0].geom, sizeof(dContact));
    for (int i = 0; i < count; ++i) {
        dContact& contact = m_contacts[i];
        // A static mesh gives the material of the touched triangle, which
        // ODE reports in the contact's side field of that geom.
        S_SurfaceMaterial* m1;
        S_SurfaceMaterial* m2;
        // The non-mesh side passes -1 to GetMaterial where the mesh side passes its triangle
        // index.
        if (data1->kind == kGeomStaticMesh) {
            m1 = e1->GetMaterial(contact.geom.side1);
            m2 = e2->GetMaterial(-1);
        } else if (data2->kind == kGeomStaticMesh) {
            m1 = e1->GetMaterial(-1);
            m2 = e2->GetMaterial(contact.geom.side2);
        } else {
            m1 = e1->GetMaterial(-1);
            m2 = e2->GetMaterial(-1);
        }

        FillContactSurface(*m1, *m2, contact.surface);

        dJointID joint = dJointCreateContact(m_world, m_contactGroup, &contact);
        ++m_contactCount;
        // Bodies are read from the contact's own geoms, so a static side gets no ODE body and the
        // joint ties the moving body to the world.
        dJointAttach(joint, dGeomGetBody(contact.geom.g1), dGeomGetBody(contact.geom.g2));

        // A full buffer drops the event but keeps the contact.
        if (wantEvents && m_recordCount < kMaxRecords) {
            S_ContactRecord& record = m_records[m_recordCount++];
            record.joint = joint;
            record.position = ode::FromOde(contact.geom.pos);
            record.normal = ode::FromOde(contact.geom.normal);
            record.body1 = body1;
            record.body2 = body2;
            record.element1 = e1;
            record.element2 = e2;
            record.material1 = m1;
            record.material2 = m2;
            std::memset(&record.feedback, 0, sizeof record.feedback);
            // The feedback pointer points into m_records, which is never reallocated, so it stays
            // valid until the group is emptied.
            dJointSetFeedback(joint, &record.feedback);
        }
    }
}

// --- one-shot rays --------------------------------------------------------------

void C_World::RayCallback(void* data, dGeomID o1, dGeomID o2)
{
    C_World* world = static_cast<C_World*>(data);
    // Spaces are opened recursively until the ray meets single geoms.
    if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
        dSpaceCollide2(o1, o2, data, &C_World::RayCallback);
        return;
    }
    dGeomID other = o1 == world->m_queryRay ? o2 : o1;
    // Other rays and casts are never ray targets; a geom without layer data is skipped as well.
    if (other == world->m_queryRay || dGeomGetClass(other) == dRayClass)
        return;
    const S_GeomData* data2 = DataOf(other);
    if (!data2 || data2->kind == kGeomCast)
        return;
    C_RBElement* element = static_cast<C_RBElement*>(data2->element);
    // Elements of ignoreBody are skipped, so a caster can look past its own shape.
    if (world->m_rayQuery.ignoreBody && element && element->Body() == world->m_rayQuery.ignoreBody)
        return;

    int count = dCollide(world->m_queryRay, other, kMaxContacts, &world->m_contacts[0].geom, sizeof(dContact));
    S_RayHit& hit = *world->m_rayQuery.hit;
    for (int i = count; i-- > 0;) {
        const dContactGeom& c = world->m_contacts[i].geom;
        // For an ODE ray the contact depth is the distance from the origin, so the smallest depth
        // over all geoms and contacts wins and overwrites the hit.
        if (!(float(c.depth) < world->m_rayQuery.nearest))
            continue;
        world->m_rayQuery.nearest = float(c.depth);
        hit.point = ode::FromOde(c.pos);
        hit.normal = ode::FromOde(c.normal);
        hit.distance = float(c.depth);
        // The ray is the first geom of the test, so the mesh's triangle is side2.
        if (data2->kind == kGeomStaticMesh) {
            const S_WorldStaticTriMesh* mesh = static_cast<const S_WorldStaticTriMesh*>(data2->owner);
            int triangle = c.side2;
            bool valid = triangle >= 0 && uint32_t(triangle) < mesh->triangleCount;
            // 65535 marks no triangle: a hit off a static mesh, or a side index outside the mesh's
            // triangles.
            hit.triangle = valid ? uint16_t(triangle) : uint16_t(65535);
            hit.material = valid ? mesh->MaterialOf(triangle) : 0;
            hit.tag = valid ? mesh->TagOf(triangle) : -1;
            hit.meshTag = mesh->meshTag;
        } else {
            hit.triangle = 65535;
            hit.material = 0;
            hit.tag = -1;
            hit.meshTag = 0;
        }
    }
}

bool C_World::CastRay(const S_Vector3& origin, const S_Vector3& direction, S_RayHit& hit, bool alsoOtherGeoms,
                      const C_RigidBody* ignoreBody)
{
    // The triangle fields are reset first, so a miss or a refused ray leaves them at their
    // no-triangle values.
    hit.material = 0;
    hit.tag = -1;
    hit.meshTag = 0;
    hit.triangle = 65535;

    float x = direction.x, y = direction.y, z = direction.z;
    float lengthSq = x * x + y * y + z * z;
    if (!std::isfinite(lengthSq) || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
        !std::isfinite(origin.z)) {
        LogMessage("CastRay: origin or direction is not a number");
        return false;
    }
    float norm = std::sqrt(lengthSq);
    // The length is taken from the unnormalised direction: (3, 4, 0) gives norm 5, length 5 and
    // unit direction (0.6, 0.8, 0).
    float length = norm < kMaxRayLength ? norm : kMaxRayLength;
    // A tiny non-zero direction such as (1e-5, 0, 0) becomes (1, 0, 0) with length 1e-5; an
    // all-zero direction gets +Z here but is refused below.
    if (lengthSq < 1e-8f) {
        // No usable direction: along the first non-zero axis, +Z when all
        // are zero.
        if (x != 0.0f) {
            x = x > 0.0f ? 1.0f : -1.0f;
            y = z = 0.0f;
        } else if (y != 0.0f) {
            y = y > 0.0f ? 1.0f : -1.0f;
            x = z = 0.0f;
        } else {
            z = z < 0.0f ? -1.0f : 1.0f;
            x = y = 0.0f;
        }
    } else if (std::fabs(lengthSq - 1.0f) >= 1e-8f) {
        x /= norm;
        y /= norm;
        z /= norm;
    }
    // A zero direction gives length 0, so the ray is refused and the method returns false.
    if (!(length > 0.0f))
        return false; // a ray of no length touches nothing

    dGeomRaySet(m_queryRay, origin.x, origin.y, origin.z, x, y, z);
    dGeomRaySetLength(m_queryRay, length);
    // The query state is stored on the world because RayCallback receives only the world pointer.
    m_rayQuery.ignoreBody = ignoreBody;
    m_rayQuery.hit = &hit;
    m_rayQuery.nearest = FLT_MAX;
    (void)alsoOtherGeoms;
    // The ray is tested against the whole main space, including the nested static space, through
    // RayCallback.
    dSpaceCollide2(m_queryRay, reinterpret_cast<dGeomID>(m_mainSpace), this, &C_World::RayCallback);
    m_rayQuery.hit = nullptr;
    // nearest stays FLT_MAX only when no contact was found, so hit is filled exactly when this
    // returns true.
    return m_rayQuery.nearest < FLT_MAX;
}

} // namespace sys::physics
