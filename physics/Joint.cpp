/*
 * Implements the universal joint. The six axes (three angular, three linear) are counted to pick
 * one ODE joint: fixed, hinge, universal, ball, slider or hinge-2. An Euler angular motor is added
 * while any angular axis has a motor velocity. ChooseJointType creates the ODE joint unattached;
 * CreateOdeJoint and Build attach it, set anchors and axes in the rest pose, and push stops and
 * motor parameters; DestroyOdeJoint only detaches. The wanted, built, rebuild-pending and reversed
 * flags in m_flags decide which of these steps run. Update adds spring and damper torques or
 * forces each sub-step for hinge and slider kinds, and C_JointManager owns and deletes every joint
 * it creates.
 */
#include "physics/Joint.h"

#include "core/Log.h"
#include "physics/BodyLink.h"
#include "physics/OdeHelpers.h"
#include "physics/RigidBody.h"
#include "physics/World.h"

#include <cfloat>
#include <cmath>

namespace sys::physics {

namespace {

// Used both as the default hinge range when an axis has no stops and as the upper bound
// SetAngularLimit accepts.
constexpr float kPi = 3.14159f;
constexpr float kMinHingeTorque = 0.01f; // springs weaker than this do nothing
// Slider forces whose magnitude is 1.0 or less are skipped in Update.
constexpr float kMinSliderForce = 1.0f;

// Null for a null body, so AttachToBodies can pass the result straight to dJointAttach.
dBodyID OdeBodyOf(const C_RigidBody* body)
{
    return body ? body->OdeBody() : nullptr;
}

S_Vector3 AngularVelocityOf(const C_RigidBody* body)
{
    // Zero when there is no body or it has no ODE body, so the hinge damper sees such a side as
    // not turning.
    return body && body->OdeBody() ? body->AngularVelocity() : S_Vector3();
}

// A point of a joint frame (column 3) in world coordinates.
S_Vector3 WorldAnchor(const C_RigidBody* body, const S_Matrix34& frame)
{
    S_Vector3 local = ode::Translation(frame);
    // Without a body the frame is already in world coordinates.
    return body ? ode::Transform(body->Transform(), local) : local;
}

// A column of a joint frame in world coordinates.
S_Vector3 WorldAxis(const C_RigidBody* body, const S_Matrix34& frame, int column)
{
    S_Vector3 local = ode::Column(frame, column);
    return body ? ode::Rotate(body->Transform(), local) : local;
}

void AddTorque(const C_RigidBody* body, const S_Vector3& t)
{
    // Bodies without an ODE body get no torque, so only the dynamic side of a joint is pushed.
    if (dBodyID b = OdeBodyOf(body))
        dBodyAddTorque(b, t.x, t.y, t.z);
}

void AddForce(const C_RigidBody* body, const S_Vector3& f)
{
    if (dBodyID b = OdeBodyOf(body))
        dBodyAddForce(b, f.x, f.y, f.z);
}

// The damper's share: damp, limited to cap so that one sub-step never does
// more than halve the relative speed.
float CappedDamping(float damp, float cap)
{
    // Takes whichever of damp and cap is nearer zero, on cap's side: damp 5, cap 2 gives 2; damp
    // -5, cap -2 gives -2; damp 1, cap 2 gives 1.
    return cap >= 0.0f ? (damp < cap ? damp : cap) : (damp > cap ? damp : cap);
}

} // namespace

// --- base --------------------------------------------------------------------------

void C_RBJoint::ForgetBody(const C_RigidBody* body)
{
    if (m_bodyA == body)
        m_bodyA = nullptr;
    if (m_bodyB == body)
        m_bodyB = nullptr;
}

// --- universal joint -----------------------------------------------------------------

C_UniversalRBJoint::C_UniversalRBJoint(C_RigidBody* a, C_RigidBody* b, bool linkFollows)
{
    m_bodyA = a;
    m_bodyB = b;
    // Overwrites the header's default of kJointLinkFollows, so the flag is set only when
    // linkFollows is true.
    m_flags = linkFollows ? uint32_t(kJointLinkFollows) : 0u;
    // The two bodies stop colliding from the start.
    if (g_World)
        m_link = g_World->Bodies().CreateLink(a, b);
    if (a)
        a->AddJoint(this);
    // A joint between a body and itself is registered with that body once.
    if (b && b != a)
        b->AddJoint(this);
}

C_UniversalRBJoint::~C_UniversalRBJoint()
{
    // The link is unmarked (deactivated) before it is destroyed, and the ODE joint is detached
    // before DestroyOdeObjects destroys it.
    UnmarkLink();
    if (m_link && g_World)
        g_World->Bodies().DestroyLink(m_link);
    m_link = nullptr;
    if (IsBuilt())
        DestroyOdeJoint();
    DestroyOdeObjects();
    if (m_bodyA)
        m_bodyA->RemoveJoint(this);
    if (m_bodyB)
        m_bodyB->RemoveJoint(this);
    m_bodyA = m_bodyB = nullptr;
}

void C_UniversalRBJoint::ForgetBody(const C_RigidBody* body)
{
    // The body's ODE body is going (which detaches ODE's joints); the joint
    // keeps its settings and names one body less.
    C_RBJoint::ForgetBody(body);
    // The link must drop the body too, or it would keep naming a body that is going away.
    if (m_link)
        m_link->ForgetBody(body);
}

void C_UniversalRBJoint::DestroyOdeObjects()
{
    if (m_joint)
        dJointDestroy(m_joint);
    if (m_motor)
        dJointDestroy(m_motor);
    m_joint = m_motor = nullptr;
    m_kind = kJointNone;
}

void C_UniversalRBJoint::AttachToBodies(dJointID joint) const
{
    dBodyID a = OdeBodyOf(m_bodyA);
    dBodyID b = OdeBodyOf(m_bodyB);
    // Also covers two null bodies, which leaves the joint unattached.
    if (a == b)
        b = nullptr; // ODE refuses a joint between a body and itself
    // ODE's hinge-2 needs two bodies; with one it stays unattached.
    if (joint == m_joint && m_kind == kJointHinge2 && (!a || !b))
        a = b = nullptr;
    dJointAttach(joint, a, b);
}

// Index of the highest unlocked angular axis, -1 when all are locked. With axes 0 and 2 free this
// gives 2, while FreeAngularFromBottom gives 0.
int C_UniversalRBJoint::FreeAngularFromTop() const
{
    for (int i = 2; i >= 0; --i)
        if (!m_angular[i].locked)
            return i;
    return -1;
}

int C_UniversalRBJoint::FreeAngularFromBottom() const
{
    for (int i = 0; i < 3; ++i)
        if (!m_angular[i].locked)
            return i;
    return -1;
}

int C_UniversalRBJoint::FreeLinearFromTop() const
{
    for (int i = 2; i >= 0; --i)
        if (!m_linear[i].locked)
            return i;
    return -1;
}

void C_UniversalRBJoint::Attach(C_RigidBody* a, C_RigidBody* b, bool linkFollows)
{
    bool follows = (m_flags & kJointLinkFollows) != 0;
    // Unchanged bodies and flag: nothing is rebuilt.
    if (a == m_bodyA && b == m_bodyB && linkFollows == follows)
        return;
    // Read before DestroyOdeJoint clears kJointBuilt and kJointWanted; only a joint that was built
    // before the call is rebuilt at the end.
    bool wasBuilt = IsBuilt();
    DestroyOdeJoint();
    if (a != m_bodyA || b != m_bodyB) {
        if (m_bodyA)
            m_bodyA->RemoveJoint(this);
        if (m_bodyB)
            m_bodyB->RemoveJoint(this);
        m_bodyA = a;
        m_bodyB = b;
        if (a)
            a->AddJoint(this);
        if (b && b != a)
            b->AddJoint(this);
        // The link names the new pair.
        if (g_World) {
            // DestroyOdeJoint has already unmarked the old link, so it is destroyed while
            // inactive.
            if (m_link)
                g_World->Bodies().DestroyLink(m_link);
            m_link = g_World->Bodies().CreateLink(a, b);
        }
    }
    if (linkFollows)
        m_flags |= kJointLinkFollows;
    else
        m_flags &= ~kJointLinkFollows;
    // Runs while the joint is not built, so the new ODE joint is made unattached; CreateOdeJoint
    // then attaches it.
    ChooseJointType();
    if (wasBuilt)
        CreateOdeJoint();
}

void C_UniversalRBJoint::ChooseJointType()
{
    if (!g_World)
        return;
    // Example: angular axis 2 free and all linear axes locked gives freeAngular 1, freeLinear 0,
    // so a hinge.
    int freeAngular = 0, freeLinear = 0;
    for (int i = 0; i < 3; ++i) {
        freeAngular += m_angular[i].locked ? 0 : 1;
        freeLinear += m_linear[i].locked ? 0 : 1;
    }
    // Combinations not listed keep kJointFixed, for example two free linear axes. Six free axes
    // give kJointNone, which creates no ODE joint.
    E_JointKind kind = kJointFixed;
    if (freeLinear == 0)
        kind = freeAngular == 0 ? kJointFixed
               : freeAngular == 1 ? kJointHinge
               : freeAngular == 2 ? kJointUniversal
                                  : kJointBall;
    else if (freeLinear == 1 && freeAngular == 0)
        kind = kJointSlider;
    else if (freeLinear == 1 && freeAngular == 2)
        kind = kJointHinge2;
    else if (freeLinear == 3 && freeAngular == 3)
        kind = kJointNone;

    // The replaced ODE joint is destroyed, not forgotten.
    if (m_joint)
        dJointDestroy(m_joint);
    m_joint = nullptr;
    m_kind = kind;
    // ODE joints are created outside any joint group (null) and are destroyed one by one with
    // dJointDestroy.
    dWorldID world = g_World->OdeWorld();
    switch (kind) {
    case kJointFixed: m_joint = dJointCreateFixed(world, nullptr); break;
    case kJointHinge: m_joint = dJointCreateHinge(world, nullptr); break;
    case kJointUniversal: m_joint = dJointCreateUniversal(world, nullptr); break;
    case kJointBall: m_joint = dJointCreateBall(world, nullptr); break;
    case kJointSlider: m_joint = dJointCreateSlider(world, nullptr); break;
    case kJointHinge2: m_joint = dJointCreateHinge2(world, nullptr); break;
    case kJointNone: break;
    }
    if (IsBuilt()) {
        // A built joint keeps acting with its new type.
        if (m_joint)
            AttachToBodies(m_joint);
        SetAnchorsAndAxes();
        ApplyLimitsAndMotors();
    }
}

void C_UniversalRBJoint::CreateOdeJoint()
{
    // Set even when building is deferred, so a later Refresh knows to build.
    m_flags |= kJointWanted;
    if (!IsBuilt() && !(m_flags & kJointRebuildPending))
        Build();
}

void C_UniversalRBJoint::Build()
{
    // Set the joint up in its rest pose: body B at A x frame A.
    S_Matrix34 savedB;
    // ODE records the bodies' relative pose when anchors, axes or a fixed joint are set. B is
    // moved to the rest pose first so that pose becomes the joint's zero angle or offset.
    if (m_bodyB) {
        savedB = m_bodyB->Transform();
        S_Matrix34 rest = m_bodyA ? ode::Compose(m_bodyA->Transform(), m_frameA) : m_frameA;
        m_bodyB->SetTransform(rest);
    }
    if (m_joint)
        AttachToBodies(m_joint);
    if (m_motor)
        AttachToBodies(m_motor);
    // Set before SetAnchorsAndAxes and ApplyLimitsAndMotors, because SetAnchorsAndAxes returns
    // early on a joint that is not built.
    m_flags |= kJointBuilt;
    SetAnchorsAndAxes();
    ApplyLimitsAndMotors();
    // B goes back to where it was; only ODE's recorded reference keeps the rest pose.
    if (m_bodyB)
        m_bodyB->SetTransform(savedB);
    if (m_flags & kJointLinkFollows)
        MarkLink();
}

void C_UniversalRBJoint::MarkLink()
{
    // A nonzero user word marks a link this joint switched on, so repeated builds do not activate
    // it twice and UnmarkLink only deactivates a link that was marked here.
    if (m_link && m_link->GetUserWord() == 0) {
        m_link->Activate();
        m_link->SetUserWord(reinterpret_cast<uintptr_t>(m_link));
    }
}

void C_UniversalRBJoint::UnmarkLink()
{
    if (m_link && m_link->GetUserWord() != 0) {
        m_link->Deactivate();
        m_link->SetUserWord(0);
    }
}

void C_UniversalRBJoint::SetAnchorsAndAxes()
{
    if (!IsBuilt() || !m_joint)
        return;
    auto setAnchor = [this](const S_Vector3& p) {
        switch (m_kind) {
        case kJointBall: dJointSetBallAnchor(m_joint, p.x, p.y, p.z); break;
        case kJointHinge: dJointSetHingeAnchor(m_joint, p.x, p.y, p.z); break;
        case kJointUniversal: dJointSetUniversalAnchor(m_joint, p.x, p.y, p.z); break;
        case kJointHinge2: dJointSetHinge2Anchor(m_joint, p.x, p.y, p.z); break;
        // A fixed joint has no anchor; the call records the current relative pose and the point is
        // ignored.
        case kJointFixed: dJointSetFixed(m_joint); break;
        default: break;
        }
    };
    // The ODE joint's own attachment is read, since AttachToBodies may have dropped a body (a
    // static side, the same body twice, or hinge-2 with one body).
    bool hasFirst = dJointGetBody(m_joint, 0) != nullptr;
    bool hasSecond = dJointGetBody(m_joint, 1) != nullptr;
    if (hasFirst)
        setAnchor(WorldAnchor(m_bodyA, m_frameA));
    if (hasSecond)
        setAnchor(WorldAnchor(m_bodyB, m_frameB)); // B's anchor is the one that stays

    // Hinge uses the highest free angular axis, slider the highest free linear axis, and universal
    // and hinge-2 the lowest free angular axis. All first axes are taken from frame A.
    int column = -1;
    switch (m_kind) {
    case kJointHinge: column = FreeAngularFromTop(); break;
    case kJointSlider: column = FreeLinearFromTop(); break;
    case kJointUniversal:
    case kJointHinge2: column = FreeAngularFromBottom(); break;
    default: break;
    }
    // ODE takes axes only on an attached joint (hinge-2: on both bodies).
    bool attached = m_kind == kJointHinge2 ? hasFirst && hasSecond : hasFirst || hasSecond;
    if (!attached)
        return;
    if (column >= 0) {
        S_Vector3 axis = WorldAxis(m_bodyA, m_frameA, column);
        // ODE's dVector3 holds four values; the fourth is padding.
        dVector3 v = {axis.x, axis.y, axis.z, 0};
        switch (m_kind) {
        case kJointHinge: dJointSetHingeAxis(m_joint, v[0], v[1], v[2]); break;
        case kJointSlider: dJointSetSliderAxis(m_joint, v[0], v[1], v[2]); break;
        case kJointUniversal: dJointSetUniversalAxis1(m_joint, v[0], v[1], v[2]); break;
        case kJointHinge2: dJointSetHinge2Axes(m_joint, v, nullptr); break;
        default: break;
        }
    }
    if (hasSecond && (m_kind == kJointUniversal || m_kind == kJointHinge2)) {
        // Second axis from frame B. With angular axes 0 and 2 free, axis 1 is column 0 of frame A
        // and axis 2 is column 2 of frame B.
        int second = FreeAngularFromTop();
        if (second >= 0) {
            S_Vector3 axis = WorldAxis(m_bodyB, m_frameB, second);
            dVector3 v = {axis.x, axis.y, axis.z, 0};
            if (m_kind == kJointUniversal)
                dJointSetUniversalAxis2(m_joint, v[0], v[1], v[2]);
            else
                dJointSetHinge2Axes(m_joint, nullptr, v);
        }
    }
}

void C_UniversalRBJoint::AttachOdeJoint()
{
    // Only a built joint acts on its bodies.
    if (!IsBuilt())
        return;
    // Re-attaches to whichever ODE bodies the bodies have now. The anchors and axes are then reset
    // in the current pose, not the rest pose.
    if (m_joint)
        AttachToBodies(m_joint);
    if (m_motor)
        AttachToBodies(m_motor);
    SetAnchorsAndAxes();
}

void C_UniversalRBJoint::DestroyOdeJoint()
{
    // Cleared even when not built, so a pending Refresh will not build the joint.
    m_flags &= ~kJointWanted;
    if (!IsBuilt())
        return;
    UnmarkLink();
    // Detached rather than destroyed, so the ODE joints and their parameters survive until the
    // next Build.
    if (m_joint)
        dJointAttach(m_joint, nullptr, nullptr);
    if (m_motor)
        dJointAttach(m_motor, nullptr, nullptr);
    m_flags &= ~kJointBuilt;
}

void C_UniversalRBJoint::Refresh()
{
    if (!(m_flags & kJointRebuildPending))
        return;
    m_flags &= ~kJointRebuildPending;
    if (m_flags & kJointWanted)
        CreateOdeJoint();
}

bool C_UniversalRBJoint::SetAngularLimit(int axis, float halfAngle)
{
    if (axis < 0 || axis > 2 || m_angular[axis].locked)
        return false;
    S_JointAxis& a = m_angular[axis];
    // Keeps the current centre; stops[0] is the high stop. For example, stops {0.5, 0.1} have
    // centre 0.3, and halfAngle 0.1 gives {0.4, 0.2}. A half-angle outside (0, kPi] clears both
    // stops, which ApplyLimitsAndMotors reads as the default ±kPi. The new limit reaches ODE only
    // at the next ApplyLimitsAndMotors.
    if (halfAngle > 0.0f && halfAngle <= kPi) {
        float centre = (a.stops[0] + a.stops[1]) * 0.5f;
        a.stops[0] = centre + halfAngle;
        a.stops[1] = centre - halfAngle;
    } else {
        a.stops[0] = a.stops[1] = 0.0f;
    }
    return true;
}

bool C_UniversalRBJoint::SetLinearLimit(int axis, float halfDistance)
{
    if (axis < 0 || axis > 2 || m_linear[axis].locked)
        return false;
    S_JointAxis& a = m_linear[axis];
    // Same as SetAngularLimit with no upper bound. Zero or negative clears both stops, which the
    // slider reads as unbounded.
    if (halfDistance > 0.0f) {
        float centre = (a.stops[0] + a.stops[1]) * 0.5f;
        a.stops[0] = centre + halfDistance;
        a.stops[1] = centre - halfDistance;
    } else {
        a.stops[0] = a.stops[1] = 0.0f;
    }
    return true;
}

bool C_UniversalRBJoint::SetLinearOffset(int axis, float offset)
{
    if (axis < 0 || axis > 2 || m_linear[axis].locked)
        return false;
    S_JointAxis& a = m_linear[axis];
    // Needs a limit to move: both stops zero means no limit, and the call fails.
    if (a.stops[0] == 0.0f && a.stops[1] == 0.0f)
        return false;
    // Moves the centre and keeps the width: stops {3, 1} have half-width 1, so offset 5 gives {6,
    // 4}.
    float half = (a.stops[0] - a.stops[1]) * 0.5f;
    a.stops[0] = offset + half;
    a.stops[1] = offset - half;
    return true;
}

bool C_UniversalRBJoint::SetAngularMotor(int axis, float velocity, float force)
{
    if (axis < 0 || axis > 2)
        return false;
    S_JointAxis& a = m_angular[axis];
    // Cleared before the lock check, so a call on a locked axis also switches off any motor it
    // had.
    a.motorVelocity = 0.0f;
    if (a.locked)
        return false;
    a.motorVelocity = velocity;
    // No usable force means an unlimited motor.
    a.motorForce = (force > 0.0f && velocity != 0.0f) ? force : FLT_MAX;
    ApplyLimitsAndMotors();
    return true;
}

void C_UniversalRBJoint::ApplyLimitsAndMotors()
{
    if (!g_World)
        return;
    // Axes with a motor from the front of the list, the rest from the back,
    // each taken from axis 2 down.
    int order[3];
    int front = 0, back = 2;
    // Example: motors on axes 0 and 2. i=2 goes to order[0], i=1 to order[2], i=0 to order[1],
    // giving order {2, 0, 1}.
    for (int i = 2; i >= 0; --i) {
        if (m_angular[i].motorVelocity != 0.0f)
            order[front++] = i;
        else
            order[back--] = i;
    }
    // The motor exists only while some angular axis has a motor velocity; with none it is
    // destroyed.
    if (front == 0) {
        if (m_motor)
            dJointDestroy(m_motor);
        m_motor = nullptr;
    } else {
        if (!m_motor) {
            m_motor = dJointCreateAMotor(g_World->OdeWorld(), nullptr);
            dJointSetAMotorMode(m_motor, dAMotorEuler);
            if (IsBuilt())
                AttachToBodies(m_motor);
        }
        // Parameters are set only once the motor is attached to a first body; otherwise they are
        // set when ApplyLimitsAndMotors runs again.
        if (dJointGetBody(m_motor, 0)) {
            struct S_MotorAxis {
                int rel, column, position, velParam, forceParam;
            };
            // ODE motor axis k takes its direction from column `column` of frame A and its
            // velocity and force from m_angular[order[position]]. With order {2, 0, 1}, ODE axes
            // 0, 1 and 2 take the records of angular axes 2, 1 and 0.
            const S_MotorAxis axes[3] = {{1, 0, 0, dParamVel, dParamFMax},
                                         {1, 2, 2, dParamVel2, dParamFMax2},
                                         {2, 1, 1, dParamVel3, dParamFMax3}};
            for (int k = 0; k < 3; ++k) {
                const S_MotorAxis& m = axes[k];
                // In Euler mode ODE works out the middle axis itself and
                // refuses to be given one.
                if (k != 1) {
                    S_Vector3 dir = WorldAxis(m_bodyA, m_frameA, m.column);
                    dJointSetAMotorAxis(m_motor, k, m.rel, dir.x, dir.y, dir.z);
                }
                const S_JointAxis& record = m_angular[order[m.position]];
                float velocity = 0.0f, force = 0.0f;
                if (record.motorVelocity != 0.0f) {
                    // Negated unless kJointReversed is set. A record with no motor gets velocity 0
                    // and force 0, which leaves that ODE axis unpowered.
                    velocity = (m_flags & kJointReversed) ? record.motorVelocity : -record.motorVelocity;
                    force = record.motorForce;
                }
                dJointSetAMotorParam(m_motor, m.velParam, velocity);
                dJointSetAMotorParam(m_motor, m.forceParam, force);
            }
        }
    }

    // Stops are set only when the ODE joint has a second body.
    if (!m_joint || !dJointGetBody(m_joint, 1))
        return;
    bool reversed = (m_flags & kJointReversed) != 0;
    if (m_kind == kJointHinge) {
        int axis = FreeAngularFromTop();
        if (axis < 0)
            return;
        const S_JointAxis& a = m_angular[axis];
        float high = kPi, low = -kPi;
        if (a.stops[0] != 0.0f || a.stops[1] != 0.0f) {
            high = a.stops[0];
            low = a.stops[1];
        }
        // Not reversed, the stops are mirrored: stops {0.5, 0.1} become lo -0.5 and hi -0.1.
        float lo = reversed ? low : -high;
        float hi = reversed ? high : -low;
        // ODE keeps the low stop below the high one while each is set: open
        // both first so that any new pair is taken.
        dJointSetHingeParam(m_joint, dParamLoStop, -dInfinity);
        dJointSetHingeParam(m_joint, dParamHiStop, dInfinity);
        dJointSetHingeParam(m_joint, dParamLoStop, lo);
        dJointSetHingeParam(m_joint, dParamHiStop, hi);
    } else if (m_kind == kJointSlider) {
        int axis = FreeLinearFromTop();
        if (axis < 0)
            return;
        const S_JointAxis& a = m_linear[axis];
        // A zero stop means no bound on that side. Stops {2, 0} give lo -2 and hi FLT_MAX, so the
        // non-reversed stops are -FLT_MAX and 2.
        float lo = a.stops[0] != 0.0f ? -a.stops[0] : -FLT_MAX;
        float hi = a.stops[1] != 0.0f ? -a.stops[1] : FLT_MAX;
        float loStop = reversed ? lo : -hi;
        float hiStop = reversed ? hi : -lo;
        dJointSetSliderParam(m_joint, dParamLoStop, -dInfinity);
        dJointSetSliderParam(m_joint, dParamHiStop, dInfinity);
        dJointSetSliderParam(m_joint, dParamLoStop, loStop);
        dJointSetSliderParam(m_joint, dParamHiStop, hiStop);
    }
}

void C_UniversalRBJoint::Update(float dt)
{
    // The negated test also rejects a NaN dt.
    if ((m_flags & kJointRebuildPending) || !m_joint || !IsBuilt() || !(dt > 0.0f))
        return;
    if (m_kind == kJointHinge) {
        int axis = FreeAngularFromTop();
        if (axis < 0)
            axis = 0;
        const S_JointAxis& a = m_angular[axis];
        if (a.stiffness == 0.0f && a.damping == 0.0f)
            return;
        S_Vector3 dir = WorldAxis(m_bodyA, m_frameA, axis);
        // ODE's hinge angle is A's turn relative to B. Without the reversed
        // flag the joint's own angle is the opposite one (as its stops are).
        float sign = (m_flags & kJointReversed) ? 1.0f : -1.0f;
        float angle = sign * float(dJointGetHingeAngle(m_joint));
        float rate = sign * ode::Dot(ode::Sub(AngularVelocityOf(m_bodyA), AngularVelocityOf(m_bodyB)), dir);
        // Example: stiffness 10, rest 0, ODE angle -0.2 with the flag off gives angle 0.2 and
        // torque 2. A then gets +2 along dir and B gets -2.
        float torque = a.stiffness != 0.0f ? (angle - a.rest) * a.stiffness : 0.0f;
        if (a.damping != 0.0f) {
            // B's inertia entry at axis*5 (index 0, 5 or 10) bounds the damper cap. A missing B
            // gives a cap of 0, which cancels damping.
            float inertiaB = m_bodyB ? m_bodyB->Inertia()[axis * 5] : 0.0f;
            float damp = rate * a.damping;
            float cap = (inertiaB / dt) * rate * 0.5f;
            torque += CappedDamping(damp, cap);
        }
        // Small torques are dropped, so a spring near its rest angle adds nothing.
        if (std::fabs(torque) <= kMinHingeTorque)
            return;
        // Pushes A back against its turn and B the other way.
        AddTorque(m_bodyA, ode::Scale(dir, -sign * torque));
        AddTorque(m_bodyB, ode::Scale(dir, sign * torque));
    } else if (m_kind == kJointSlider) {
        int axis = FreeLinearFromTop();
        if (axis < 0)
            return;
        const S_JointAxis& a = m_linear[axis];
        if (a.stiffness == 0.0f && a.damping == 0.0f)
            return;
        S_Vector3 dir = WorldAxis(m_bodyA, m_frameA, axis);
        // d: how far A's anchor lies ahead of B's along the axis.
        float d = ode::Dot(dir, ode::Sub(WorldAnchor(m_bodyA, m_frameA), WorldAnchor(m_bodyB, m_frameB)));
        float force = a.stiffness != 0.0f ? (d - a.rest) * a.stiffness : 0.0f;
        if (a.damping != 0.0f) {
            S_Vector3 vB = m_bodyB ? m_bodyB->GetRelPointVelocity(ode::Translation(m_frameB)) : S_Vector3();
            S_Vector3 vA = m_bodyA ? m_bodyA->GetRelPointVelocity(ode::Translation(m_frameA)) : S_Vector3();
            // Relative velocity of B's anchor over A's along the axis. The damper opposes it and
            // is capped with B's mass.
            float v = ode::Dot(ode::Sub(vB, vA), dir);
            float massB = m_bodyB ? m_bodyB->Mass() : 0.0f;
            float damp = -v * a.damping;
            float cap = (massB / dt) * v * -0.5f;
            force += CappedDamping(damp, cap);
        }
        // Example: stiffness 100, rest 0, d 0.005 gives force 0.5, which is not above 1.0, so
        // nothing is applied.
        if (std::fabs(force) <= kMinSliderForce)
            return;
        AddForce(m_bodyA, ode::Scale(dir, -force));
        AddForce(m_bodyB, ode::Scale(dir, force));
    }
}

// --- manager ---------------------------------------------------------------------------

C_JointManager::~C_JointManager()
{
    // Deleted from the back. Each joint's destructor also removes it from its bodies and destroys
    // its link.
    for (size_t i = m_joints.size(); i-- > 0;)
        delete m_joints[i];
}

C_UniversalRBJoint* C_JointManager::CreateJoint(C_RigidBody* a, C_RigidBody* b, bool linkFollows)
{
    C_UniversalRBJoint* joint = new C_UniversalRBJoint(a, b, linkFollows);
    m_joints.push_back(joint);
    return joint;
}

void C_JointManager::DestroyJoint(C_RBJoint* joint)
{
    if (!joint)
        return;
    for (size_t i = m_joints.size(); i-- > 0;) {
        if (m_joints[i] == joint) {
            // Swap-and-pop: the order of AllJoints changes. A pointer not in the list is neither
            // removed nor deleted.
            m_joints[i] = m_joints.back();
            m_joints.pop_back();
            delete joint;
            return;
        }
    }
}

} // namespace sys::physics
