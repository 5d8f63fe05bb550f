/*
 * Runs a car's lifecycle on top of its vehicle body: Activate builds the body from the model
 * frame, applies the parsed set-up record and derives the seats, Update adjusts the per-frame
 * flags, probe count and contact lists, and Deactivate or the destructor release the body again.
 * The CAR_ACTIVATED bit in m_status gates this, so a repeated Activate or Deactivate returns at
 * once. SetSeatOccupant is where seat 0 sets gear, ignition, sounds and probe count, while
 * controls and gear changes are stored clamped on the car and its first motor. While activated,
 * the model frame's node carries a binding back to the car so FromModelFrame can map a frame to
 * its car. A namespace-scope initialiser installs the stepped-car hook in g_ActorServices, and the
 * constructor installs it too if it is still missing.
 */
#include "vehicles/Car.h"

#include "actors/CrashObject.h"
#include "core/Log.h"
#include "core/Resources.h"
#include "game/GameWorld.h"
#include "scene/ActorServices.h"
#include "scene/Camera.h"
#include "scene/Frame.h"
#include "scene/Scene.h"
#include "vehicles/PropTokens.h"

#include <OgreCamera.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace carsetup;

namespace {

// 30 km/h in metres per second: above it the wheels need one contact probe.
constexpr float kProbeSpeedLimit = 8.333334f;
// SetSeatOccupant gives a seat this timer when an actor takes it; freeing the seat sets the timer
// to zero.
constexpr float kSeatTimer = 80.0f;
// The key under which a model frame's node names its car.
const char* const kCarBinding = "C_Car";

float Dot(const S_Vector3& a, const S_Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

S_Vector3 Translation(const S_Matrix34& m)
{
    // The translation is the last element of each row of the 3x4 matrix: elements 3, 7 and 11.
    return {m.m[3], m.m[7], m.m[11]};
}

S_Vector3 ForwardAxis(const S_Matrix34& m)
{
    // The forward axis is the second column (elements 1, 5 and 9); the contact code likewise
    // treats local +y as the front.
    return {m.m[1], m.m[5], m.m[9]};
}

// The player's car is stepped by the entity grid while the player is not in it.
bool IsSteppedCar(C_Entity* entity)
{
    C_Car* car = g_GameWorld.playerCar;
    // True only for the world's player car while CAR_PLAYER_INSIDE is clear; with no player car
    // set it is false.
    return car && entity == static_cast<C_Entity*>(car) && !(car->GetStatus() & CAR_PLAYER_INSIDE);
}

// The comma expression turns the install call into a bool initialiser, so it runs during static
// initialisation whenever this file is linked in.
const bool g_servicesInstalled = (C_Car::InstallActorServices(), true);

} // namespace

void C_Car::InstallActorServices()
{
    g_ActorServices.isSteppedCar = IsSteppedCar;
}

C_Car::C_Car()
{
    m_kind = ENTITY_CAR;
    (void)g_servicesInstalled;
    // A program whose cars are its only reference to this file still gets the entries.
    if (!g_ActorServices.isSteppedCar)
        InstallActorServices();
}

// Deactivate itself calls ReleaseBody, so either branch releases the body.
C_Car::~C_Car()
{
    // The body's physics go before the body's own destructor runs.
    if (m_status & CAR_ACTIVATED)
        Deactivate();
    else
        ReleaseBody();
}

C_Car* C_Car::FromModelFrame(C_Frame* frame)
{
    // Null for a missing frame, a frame without a node, or a node without the binding; Activate
    // sets the binding and Deactivate erases it, so an inactive car is not found.
    if (!frame || !frame->GetNode())
        return nullptr;
    const Ogre::Any& any = frame->GetNode()->getUserObjectBindings().getUserAny(kCarBinding);
    if (!any.has_value())
        return nullptr;
    return Ogre::any_cast<C_Car*>(any);
}

// ---- Activation ----------------------------------------------------------------------------------

void C_Car::Activate()
{
    // A second Activate does nothing; Deactivate must run first.
    if (m_status & CAR_ACTIVATED)
        return;
    m_modelFrame = GetFrame();
    if (m_modelFrame && g_GameWorld.scene)
        SetParentNodeOf(m_modelFrame, *g_GameWorld.scene);

    // Only the built-in default tyre so far: the table was not read yet.
    if (GetTyreCount() <= 1)
        LoadTyreTable();
    // The wheel particle table is loaded by the first car to activate and then reused.
    if (C_WheelParticles::TableEmpty())
        C_WheelParticles::LoadTable();

    // The flag is set before the body is built, so the failure branch below must clear it again.
    m_status |= CAR_ACTIVATED;
    m_spareWord = -1;
    S_CarSetupRecord record;
    // When the stored record parses, the surface material named by its id and first two
    // coefficients becomes the default material; a failed parse or a null material keeps the
    // previous default.
    if (m_hasBinRecord && ParseCarSetupRecord(m_binRecord.data(), m_binRecord.size(), record))
        if (auto* material = FindOrCreateSurfaceMaterial(record.materialId, record.materialCoefficients[0],
                                                         record.materialCoefficients[1], 0.0f))
            m_defaultMaterial = material;

    // On failure the car is left inactive with no body and no model frame, so a later Activate
    // starts again from scratch.
    if (!BuildFromModel(m_modelFrame)) {
        LogMessage("C_Car: no body from model '%s'", m_modelFrame ? m_modelFrame->GetShortName().c_str() : "(none)");
        m_status &= ~CAR_ACTIVATED;
        ReleaseBody();
        m_modelFrame = nullptr;
        return;
    }

    if (m_modelFrame->GetNode())
        m_modelFrame->GetNode()->getUserObjectBindings().setUserAny(kCarBinding, Ogre::Any(this));
    // Respawn puts the car back at this pose.
    m_startPose = m_modelFrame->GetWorldMatrix();

    // The result is ignored: a car without a parsable record still activates, and its unnamed
    // axles get the plain "wheel" model.
    ApplySetupRecord();
    BuildSeats();

    ResetRuntimeState();
    if (sounds) {
        // The zero-initialised array silences every sound level before the default sound starts.
        const float silent[C_CarSounds::kLevels] = {};
        sounds->SetLevels(silent);
        sounds->StartDefault();
    }
    displayByte = 0;
    // Sets only the top byte of displayWord and keeps the other bits.
    displayWord |= 0xFF000000u;
    m_active = 1;
    // Pushes each part owner's transform to the body; PlaceAt ignores its boolean argument.
    PlaceAt(true);
    m_respawnValue = -1.0f;
}

void C_Car::BuildSeats()
{
    m_seats.clear();
    std::vector<C_Frame*> frames;
    FindPropTokenInTree(m_modelFrame, &frames, "SEAT:", true);

    // Seats are numbered upward from 0, and the loop stops at the first missing number: with
    // tokens SEAT:0, SEAT:1 and SEAT:3, only seats 0 and 1 are built. There are never more seats
    // than tagged frames.
    for (size_t number = 0; number < frames.size(); ++number) {
        // The first frame met (last first, its tokens last first) with this number.
        C_Frame* seatFrame = nullptr;
        for (size_t f = frames.size(); f-- > 0 && !seatFrame;) {
            const int count = CountPropTokens(frames[f], "SEAT:");
            for (int t = count - 1; t >= 0; --t) {
                const char* token = GetPropTokenAt(frames[f], "SEAT:", t);
                // token + 5 skips the five characters of "SEAT:"; a suffix that is not a number
                // parses as 0.
                if (token && std::atoi(token + 5) == int(number)) {
                    seatFrame = frames[f];
                    break;
                }
            }
        }
        if (!seatFrame)
            break;

        S_CarSeat seat;
        const S_Matrix34& local = seatFrame->GetMatrix();
        C_Frame* parent = seatFrame->GetParent();
        const std::vector<int32_t>& doors = partLists[PARTS_DOORS];
        // The carrier is the index in the door list whose visual is the seat frame's parent;
        // without a match it keeps its default, and the test below treats a negative carrier as no
        // door.
        for (size_t d = 0; d < doors.size() && parent; ++d) {
            S_Part* part = RealPart(doors[d]);
            if (part && part->ActualVisual() == parent) {
                seat.carrier = int(d);
                break;
            }
        }
        if (seat.carrier >= 0) {
            // The seat moves with its door: its matrix carried by the door's
            // placement in the model.
            S_Matrix34 modelInverse, partInModel, seatInModel;
            // The seat's local matrix is composed with the door's world placement taken relative
            // to the model's world matrix, which gives the seat in model space.
            Mat34Inverse(m_modelFrame->GetWorldMatrix(), modelInverse);
            Mat34Multiply(parent->GetWorldMatrix(), modelInverse, partInModel);
            Mat34Multiply(local, partInModel, seatInModel);
            seat.position = Translation(seatInModel);
            seat.direction = ForwardAxis(seatInModel);
        } else {
            // Without a carrying door, the frame's local matrix is used directly.
            seat.position = Translation(local);
            seat.direction = ForwardAxis(local);
        }
        if (FindPropToken(seatFrame, "__unused__", false))
            seat.flags |= SEAT_UNUSED;
        if (number == 0)
            seat.flags |= SEAT_FIRST;
        // A seat with negative model-space x counts as a left seat.
        if (seat.position.x < 0.0f)
            seat.flags |= SEAT_LEFT;
        m_seats.push_back(seat);
    }
}

void C_Car::Deactivate()
{
    if (!(m_status & CAR_ACTIVATED))
        return;
    m_active = 0;
    // Sounds and wheel particles are released, so the later "if (sounds)" branches skip until a
    // sounds object is present again.
    sounds.reset();
    wheelParticles.reset();
    if (m_modelFrame && m_modelFrame->GetNode())
        m_modelFrame->GetNode()->getUserObjectBindings().eraseUserAny(kCarBinding);
    ReleaseBody();
    m_status &= ~CAR_ACTIVATED;
    m_modelFrame = nullptr;
}

void C_Car::Respawn()
{
    // The pose change is bracketed by BeginPlacement and EndPlacement; Restore then zeroes the
    // motion and clears the wrecked flag.
    BeginPlacement();
    if (C_Frame* frame = GetFrame())
        frame->SetWorldMatrix(m_startPose);
    EndPlacement();
    Restore();
    // SetFuel clamps FLT_MAX to the tank capacity, so this fills the tank.
    SetFuel(FLT_MAX);
    m_respawnValue = -1.0f;
}

bool C_Car::PlaceAt(bool)
{
    // setupJournal records the set-up calls in the order they ran.
    setupJournal.push_back("PlaceAt");
    for (S_PartOwner* owner : m_owners)
        S_PartOwner::PushTransformToBody(owner);
    return m_modelFrame != nullptr;
}

void C_Car::Restore()
{
    setupJournal.push_back("Restore");
    for (int i = 0; i < 3; ++i)
        linearVelocity[i] = angularVelocity[i] = 0.0f;
    speed = forwardSpeed = 0.0f;
    vehicleFlags &= ~VEHICLE_WRECKED;
    if (!m_owners.empty()) {
        UpdateOwners(false);
        // Owners are refreshed and parts stopped only when the car has part owners.
        StopParts(-1);
    }
}

// ---- The frame's update --------------------------------------------------------------------------

void C_Car::Update(float dt)
{
    if (!(m_status & CAR_ACTIVATED))
        return;
    const bool playerDrives = (m_status & CAR_PLAYER_DRIVES) != 0;
    C_Motor* motor = GetFirstMotor();

    // Automatic reverse: on the ground, a brake below 0.2 arms the switch, and the next brake
    // above 0.2 changes gear once and disarms it until the brake drops again. From neutral or any
    // forward gear the switch goes to -1, and from reverse it goes to 1. Leaving the ground
    // disarms it.
    if (!(vehicleFlags & VEHICLE_MANUAL_SHIFT) && playerDrives) {
        // Holding the brake at a stop shifts between first and reverse.
        if (!(vehicleFlags & VEHICLE_ON_GROUND))
            m_reverseArmed = false;
        else if (!m_reverseArmed) {
            if (brakePedal < 0.2f)
                m_reverseArmed = true;
        } else if (brakePedal > 0.2f) {
            m_reverseArmed = false;
            SetGear(GetGear() < 0 ? 1 : -1);
        }
        if (motor && motor->assist) {
            S_Matrix34 m;
            GetBodyMatrix(m);
            motor->assistValue = ForwardAxis(m).z <= 0.4f ? 100.0f : 1.0f;
        }
    }

    vehicleFlags |= VEHICLE_FLAG_40;
    // The flag is cleared when valueV exceeds 100 and |ratioValues[0]| is under a tenth of
    // |ratioValues[1]|; for example 0.05 against 1.0 clears it, and 0.2 against 1.0 keeps it.
    if (valueV > 100.0f && std::fabs(ratioValues[0]) < 0.1f * std::fabs(ratioValues[1]))
        vehicleFlags &= ~VEHICLE_FLAG_40;

    // Nine probes are used only while the player drives at or below 8.33 m/s: 5 m/s gives 9 and 20
    // m/s gives 1, and a car the player does not drive always gets 1.
    SetWheelProbeCount((speed > kProbeSpeedLimit || !playerDrives) ? 1 : 9);
    SetLowSpeedContact(playerDrives && forwardSpeed < 10.0f, 0.05f);

    // The display fields change only when seat 0 holds the player.
    if (!m_seats.empty() && m_seats[0].occupant && m_seats[0].occupant->GetKind() == ENTITY_PLAYER) {
        displayByte = 0;
        if (valueV >= 100.0f)
            displayWord &= ~0xCu;
        else
            displayWord |= 0xFF000000u;
    }

    ResetMotorScale();
    UpdateEffects(dt);
    m_contacts.clear(); // keeps its storage: no allocation per frame
    // Both contact lists are reset at the end of Update, so RecordContactSide calls made between
    // two updates stay visible until the next one.
    m_staticSides = 0;
}

void C_Car::SetWheelProbeCount(int count)
{
    // Rebuilding only on a change keeps the per-frame calls from Update cheap.
    if (count == wheelProbeCount)
        return;
    wheelProbeCount = count;
    RebuildWheelProbes();
}

bool C_Car::GetBodyMatrix(S_Matrix34& out) const
{
    // Falls back to the entity frame when there is no model frame; with neither frame it gives a
    // default-constructed matrix and false.
    C_Frame* frame = m_modelFrame ? m_modelFrame : GetFrame();
    if (!frame) {
        out = S_Matrix34();
        return false;
    }
    out = frame->GetWorldMatrix();
    return true;
}

void C_Car::GetPosition(S_Vector3& out) const
{
    S_Matrix34 m;
    GetBodyMatrix(m);
    // The result of GetBodyMatrix is ignored, so without a frame the position comes from the
    // default matrix.
    out = Translation(m);
}

// ---- Seats ---------------------------------------------------------------------------------------

C_Actor* C_Car::GetSeatOccupant(int seat) const
{
    const S_CarSeat* s = GetSeat(seat);
    return s ? s->occupant : nullptr;
}

const S_CarSeat* C_Car::GetSeat(int seat) const
{
    if (seat < 0 || size_t(seat) >= m_seats.size())
        return nullptr;
    return &m_seats[size_t(seat)];
}

bool C_Car::SetSeatOccupant(C_Actor* actor, int index)
{
    // An out-of-range index is refused with false.
    if (index < 0 || size_t(index) >= m_seats.size())
        return false;
    S_CarSeat& seat = m_seats[size_t(index)];
    const float silent[C_CarSounds::kLevels] = {};

    if (actor) {
        // An occupied seat is never replaced; the call fails instead.
        if (seat.occupant)
            return false;
        seat.timer = kSeatTimer;
        seat.occupant = actor;
        const bool player = actor->GetKind() == ENTITY_PLAYER;
        // Seat 0 is the driver's seat: it selects first gear, and it makes the car startable only
        // when the car is not wrecked and the motor has fuel.
        if (index == 0) {
            SetGear(1);
            C_Motor* motor = GetFirstMotor();
            if (!(vehicleFlags & VEHICLE_WRECKED) && motor && motor->fuel > 0.0f) {
                startable = 1;
                motor->startFlag = true;
            }
            if (player) {
                displayByte = 0;
                displayWord |= 0xFF000000u;
                m_status |= CAR_PLAYER_DRIVES;
                // When the player takes the wheel the motor is stopped, the sounds are silenced
                // and nine probes are used; another driver gets the default sound and one probe.
                StopMotor();
                if (sounds) {
                    sounds->SetLevels(silent);
                    sounds->modeFlag = 0;
                }
                SetWheelProbeCount(9);
            } else {
                if (sounds) {
                    sounds->SetLevels(silent);
                    sounds->StartDefault();
                }
                SetWheelProbeCount(1);
            }
        }
        // The player in any seat sets CAR_PLAYER_INSIDE, which stops IsSteppedCar from reporting
        // this car.
        if (player)
            m_status |= CAR_PLAYER_INSIDE;
        return true;
    }

    // Freeing a seat, even an empty one, succeeds and drops the probe count to 1.
    SetWheelProbeCount(1);
    if (C_Actor* previous = seat.occupant) {
        // The leaving occupant's frame is made visible again.
        if (C_Frame* frame = previous->GetFrame())
            frame->SetVisible(true);
        if (previous->GetKind() == ENTITY_PLAYER)
            m_status &= ~CAR_PLAYER_INSIDE;
    }
    // Vacating seat 0 turns the ignition off and ends CAR_PLAYER_DRIVES.
    if (index == 0) {
        SetIgnition(false);
        m_status &= ~CAR_PLAYER_DRIVES;
    }
    seat.occupant = nullptr;
    seat.timer = 0.0f;
    return true;
}

// ---- Controls and motor --------------------------------------------------------------------------

void C_Car::ApplyControls(const S_CarControls& controls)
{
    controlFlags = controls.flag;
    SetSteering(controls.steering);
    C_Motor* motor = GetFirstMotor();
    // The inputs are swapped only with automatic shifting, a motor and a reverse gear.
    if (!(vehicleFlags & VEHICLE_MANUAL_SHIFT) && motor && GetGear() < 0) {
        // Reversing: the brake input drives, the throttle input brakes.
        SetThrottle(controls.brake);
        SetBrake(controls.throttle);
    } else {
        SetThrottle(controls.throttle);
        SetBrake(controls.brake);
    }
    // The second argument of SetHandBrake is ignored.
    SetHandBrake(controls.handBrake, false);
}

void C_Car::SetSteering(float value)
{
    steering = std::clamp(value, -1.0f, 1.0f);
}

void C_Car::SetThrottle(float value)
{
    throttle = std::clamp(value, 0.0f, 1.0f);
}

void C_Car::SetBrake(float value)
{
    brakePedal = std::clamp(value, 0.0f, 1.0f);
}

void C_Car::SetHandBrake(float value, bool)
{
    handBrake = std::clamp(value, 0.0f, 1.0f);
}

void C_Car::SetGear(int gear)
{
    C_Motor* motor = GetFirstMotor();
    if (!motor)
        return;
    // Gears are relative to neutralIndex. With neutralIndex 1 and gearCount 6, gear -1 becomes
    // index 0, gear 1 becomes index 2, and gear 9 becomes 10, clamped to 5. A gear count of 0
    // leaves the index unclamped.
    int index = motor->gearbox.neutralIndex + gear;
    if (motor->gearbox.gearCount > 0)
        index = std::clamp(index, 0, motor->gearbox.gearCount - 1);
    motor->gear = index;
}

int C_Car::GetGear() const
{
    C_Motor* motor = GetFirstMotor();
    // A car without a motor always reports gear 0.
    return motor ? motor->gear - motor->gearbox.neutralIndex : 0;
}

void C_Car::StartMotor()
{
    vehicleFlags &= ~(VEHICLE_MANUAL_SHIFT | VEHICLE_MOTOR_STOPPED);
    if (C_Motor* motor = GetFirstMotor())
        motor->running = true;
    m_status |= CAR_MOTOR_RUNNING;
}

void C_Car::StopMotor()
{
    if (C_Motor* motor = GetFirstMotor())
        motor->running = false;
    // Stopping sets VEHICLE_MOTOR_STOPPED and clears VEHICLE_MANUAL_SHIFT; StartMotor clears both.
    vehicleFlags = (vehicleFlags & ~VEHICLE_MANUAL_SHIFT) | VEHICLE_MOTOR_STOPPED;
    m_status &= ~CAR_MOTOR_RUNNING;
}

void C_Car::MarkMotorOff()
{
    // Unlike StopMotor, this leaves motor->running as it is and sets VEHICLE_MANUAL_SHIFT instead
    // of VEHICLE_MOTOR_STOPPED.
    vehicleFlags = (vehicleFlags & ~VEHICLE_MOTOR_STOPPED) | VEHICLE_MANUAL_SHIFT;
    m_status &= ~CAR_MOTOR_RUNNING;
}

void C_Car::SetFuel(float amount)
{
    if (C_Motor* motor = GetFirstMotor())
        motor->fuel = std::min(amount, motor->tankCapacity);
}

bool C_Car::SetIgnition(bool on)
{
    C_Motor* motor = GetFirstMotor();
    if (!motor)
        return false;
    if (on) {
        // The negated "fuel > 0" test also rejects a NaN fuel value.
        if (!(motor->fuel > 0.0f) || (vehicleFlags & VEHICLE_WRECKED))
            return false;
        startable = 1;
        motor->startFlag = true;
        return true;
    }
    // Turning the ignition off stops the engine sound and clears startFlag, but leaves
    // motor->running unchanged.
    if (sounds)
        sounds->StopEngine();
    motor->startFlag = false;
    return true;
}

// ---- Camera and contacts -------------------------------------------------------------------------

namespace {
Ogre::Camera* GameCamera()
{
    C_Scene* scene = g_GameWorld.scene;
    return (scene && scene->camera) ? scene->camera->GetCamera() : nullptr;
}
} // namespace

void C_Car::GetCameraPosition(S_Vector3& out) const
{
    out = S_Vector3();
    if (Ogre::Camera* camera = GameCamera()) {
        const Ogre::Vector3 p = camera->getDerivedPosition();
        // The y and z components are swapped; the direction below is converted the same way.
        out = {p.x, p.z, p.y}; // engine Y-up to game Z-up
    }
}

void C_Car::GetCameraDirection(S_Vector3& out) const
{
    out = S_Vector3();
    if (Ogre::Camera* camera = GameCamera()) {
        const Ogre::Vector3 d = camera->getDerivedDirection();
        out = {d.x, d.z, d.y};
    }
}

bool C_Car::IsInCameraView() const
{
    S_Vector3 body, camera, direction;
    GetPosition(body);
    GetCameraPosition(camera);
    const S_Vector3 d{body.x - camera.x, body.y - camera.y, body.z - camera.z};
    // Anything within 4 units (squared distance 16) counts as in view whatever the camera faces;
    // beyond that, the car must be in the half-space in front of the camera.
    if (Dot(d, d) <= 16.0f)
        return true;
    GetCameraDirection(direction);
    return Dot(direction, d) >= 0.0f;
}

bool C_Car::CountsImpactFrom(C_Actor* other) const
{
    // A null actor, meaning static geometry, counts as an impact; humans, the player and AI actors
    // do not.
    if (!other)
        return true;
    const int kind = other->GetKind();
    return kind != ENTITY_HUMAN && kind != ENTITY_PLAYER && kind != ENTITY_AI;
}

void C_Car::RecordContactSide(C_Actor* other, const S_Vector3& point)
{
    S_Matrix34 m;
    GetBodyMatrix(m);
    const S_Vector3 position = Translation(m);
    const S_Vector3 d{position.x - point.x, position.y - point.y, position.z - point.z};
    // Contacts whose offset along the forward axis is 0.5 or less in magnitude are ignored, and
    // the negated test also drops NaN.
    if (!(std::fabs(Dot(d, ForwardAxis(m))) > 0.5f))
        return;
    S_Matrix34 inverse;
    Mat34Inverse(m, inverse);
    S_Vector3 local;
    Mat34TransformPoint(inverse, point, local);
    // The side comes from the point in body space: y >= 0 is the front and x < 0 is the left, so a
    // local point (-0.3, 1.2) is SIDE_FRONT_LEFT.
    const bool front = local.y >= 0.0f;
    const bool left = local.x < 0.0f;
    const uint32_t side = front ? (left ? SIDE_FRONT_LEFT : SIDE_FRONT_RIGHT) : (left ? SIDE_REAR_LEFT : SIDE_REAR_RIGHT);

    // Static geometry only accumulates side bits in m_staticSides.
    if (!other) {
        m_staticSides |= side;
        return;
    }
    if (other->GetKind() != ENTITY_CAR)
        return;
    C_VehicleBody* body = static_cast<C_Car*>(other);
    // One entry per other car: a repeated contact merges its side into the existing entry.
    for (S_CarContact& contact : m_contacts)
        if (contact.body == body) {
            contact.sides |= side;
            return;
        }
    m_contacts.push_back({body, side});
}

bool C_Car::SetBinTable(const S_EntityBinTable& table)
{
    // A null byte pointer means no record; otherwise the bytes are copied, so the caller's table
    // need not outlive the car.
    m_hasBinRecord = table.bytes != nullptr;
    if (m_hasBinRecord)
        m_binRecord.assign(table.bytes, table.bytes + table.size);
    else
        m_binRecord.clear();
    return true;
}

bool C_Car::ApplySetupRecord()
{
    S_CarSetupRecord parsed;
    const S_CarSetupRecord* record = nullptr;
    if (m_hasBinRecord && ParseCarSetupRecord(m_binRecord.data(), m_binRecord.size(), parsed))
        record = &parsed;

    if (record)
        SetMassSetup(MakeMassSetup(*record));

    // Wheels the model did not name get the record's wheel model, or the
    // plain "wheel" without a record.
    for (int a = int(axles.size()) - 1; a >= 0; --a) {
        // Axles the model already gave a wheel model keep it; the first failing DefineWheel aborts
        // the set-up with false.
        if (!axles[size_t(a)].wheelModel.empty())
            continue;
        const S_WheelRecord wheel = MakeWheelRecord(record, a);
        DefineWheel(a, nullptr);
        if (!DefineWheel(a, &wheel))
            return false;
    }
    // Without a record, the set-up stops after the wheels and reports false.
    if (!record)
        return false;

    SetMotorSetup(MakeMotorValues(*record));
    SetGearbox(MakeGearbox(*record));

    for (int i = 0; i < kAngles; ++i)
        angles[i] = record->angles[i] * kDegreesToRadians;
    setupJournal.push_back("SetAngles");

    for (int d = kDifferentials - 1; d >= 0; --d)
        SetDifferential(d, MakeDifferential(*record, d));
    for (int a = kAxles - 1; a >= 0; --a)
        SetAxle(MakeAxleSetup(*record, a), a);

    // Selectors 10 and up keep the model's drive train; a negative one names
    // no drive train at all.
    const int selector = record->driveTrainSelector;
    // With a drive train present, selector 3 replaces a current selector of 2; selector 12 keeps
    // the model's drive train; selector -1 is only logged.
    if (selector < 0)
        LogMessage("C_Car set-up record: drive-train selector %d ignored", selector);
    else if (selector < 10 && hasDriveTrain && selector != driveTrainSelector) {
        driveTrainSelector = selector;
        SetDriveTrainSelector();
    }

    SetCentreDifferential(MakeCentreDifferential(*record));
    SetFuelSetup(FuelConsumptionOf(*record), TankCapacityOf(*record));

    setup = MakeBodySetup(*record);
    vehicleFlags = MakeVehicleFlags(*record, vehicleFlags);
    setupJournal.push_back("SetBodySetup");

    // The defaults go back into the car's record as well.
    WriteBackSoundDefaults(m_binRecord.data() + kSoundBlock);
    WriteBackSoundDefaults(parsed.sounds);
    if (sounds) {
        sounds->Configure(parsed.sounds, kSoundBlockSize);
        setupJournal.push_back("ConfigureSounds");
    }
    S_EffectsSetup effectsSetup;
    std::memcpy(effectsSetup.words, record->effects, sizeof effectsSetup.words);
    SetEffectsSetup(effectsSetup);

    S_PartSettings partDefaults;
    MakePartDefaults(*record, partDefaults);
    // Defaults go to real parts only, from the last index down, and each application is
    // journalled.
    for (int i = int(m_parts.size()) - 1; i >= 0; --i)
        if (S_Part* part = RealPart(i)) {
            part->ApplyDefaults(&partDefaults);
            setupJournal.push_back("ApplyDefaults(" + std::to_string(i) + ")");
        }
    return true;
}

void C_Car::LoadTyreTable()
{
    // Without a resource stream nothing changes; once opened, the holder is closed even when
    // reading fails.
    S_ResourceStream* holder = C_TyreTable::Open();
    if (!holder)
        return;
    std::vector<S_TyreEntry> tyres;
    if (holder->stream && ReadTyreTable(*holder->stream, tyres))
        for (S_TyreEntry& tyre : tyres)
            AddTyre(std::move(tyre));
    CloseResourceStream(holder);
}

void C_Car::AddTyre(S_TyreEntry tyre)
{
    // The tyre list is global, so one load in Activate serves every car.
    g_TyreList.push_back(std::move(tyre));
}

size_t C_Car::GetTyreCount()
{
    return g_TyreList.size();
}

bool C_Car::SetMotorSetup(const S_MotorValues& values)
{
    setupJournal.push_back("SetMotorSetup");
    C_Motor* motor = GetFirstMotor();
    // The call is journalled even when there is no motor to receive the values.
    if (!motor)
        return false;
    motor->values = values;
    return true;
}

bool C_Car::SetGearbox(const S_MotorSetup& gearbox)
{
    setupJournal.push_back("SetGearbox");
    C_Motor* motor = GetFirstMotor();
    if (!motor)
        return false;
    motor->gearbox = gearbox;
    return true;
}

bool C_Car::SetFuelSetup(float consumption, float capacity)
{
    setupJournal.push_back("SetFuelSetup");
    C_Motor* motor = GetFirstMotor();
    if (!motor)
        return false;
    motor->fuelConsumption = consumption;
    motor->tankCapacity = capacity;
    // Fuel above the new capacity is cut down to it.
    motor->fuel = std::min(motor->fuel, capacity);
    return true;
}

void C_Car::SetDifferential(int index, const S_DifferentialSetup& differential)
{
    setupJournal.push_back("SetDifferential(" + std::to_string(index) + ")");
    // An out-of-range index is journalled but otherwise ignored.
    if (index < 0 || index >= kDifferentials)
        return;
    S_DifferentialSetup& d = differentials[index];
    d = differential;
    if (d.lock)
        d.split = 0.5f; // a locked differential turns both sides alike
}

void C_Car::SetCentreDifferential(const S_CentreDifferentialSetup& differential)
{
    setupJournal.push_back("SetCentreDifferential");
    centreDifferential = differential;
    // The split is kept within 0 to 1, so 1.3 becomes 1.
    centreDifferential.split = std::clamp(differential.split, 0.0f, 1.0f);
}

C_DeformObject* C_Car::DropPartAsCrashObject(int part)
{
    C_CrashObject* crash = C_CrashObject::CreateFromPart(this, part);
    // Null when no crash object can be made from the part; otherwise the crash object's body is
    // returned.
    if (!crash)
        return nullptr;
    crash->behaviourMode = 1;
    crash->distanceLimit = 32.0f;
    return crash->body;
}

namespace {
S_Part* ListPart(const C_VehicleBody& body, int list, int i)
{
    const std::vector<int32_t>& parts = body.partLists[list];
    // Gives null for an out-of-range list index; RealPart decides what a valid index maps to.
    if (i < 0 || size_t(i) >= parts.size())
        return nullptr;
    return body.RealPart(parts[size_t(i)]);
}
} // namespace

S_Part* C_Car::GetDoorPart(int i) const
{
    return ListPart(*this, PARTS_DOORS, i);
}

S_Part* C_Car::GetCoverPart(int i) const
{
    return ListPart(*this, PARTS_COVERS, i);
}

S_Matrix34 BuildMatrix34(const S_Matrix34& a, const S_Matrix34& b)
{
    S_Matrix34 out;
    Mat34Multiply(a, b, out);
    return out;
}
