#pragma once
#include "vehicles/CarSetup.h"
#include "vehicles/CarSounds.h"
#include "vehicles/DeformObject.h"

#include <memory>
#include <string>
#include <vector>

// The car's motor, in the form the set-up needs so far: what the set-up
// record hands it.
struct C_Motor {
    S_MotorValues values;
    S_MotorSetup gearbox;
    float fuelConsumption = kDefaultFuelConsumption; // per 100 km
    float tankCapacity = kDefaultTankCapacity;       // litres
    float fuel = 0.0f;

    // Running state (the dynamics drive these; the actor only switches them).
    bool running = false;    // the motor runs
    bool startFlag = false;  // a start was asked for
    int32_t gear = 0;        // index into the gearbox; gearbox.neutralIndex is neutral
    bool assist = false;     // the assist setting is on
    float assistValue = 1.0f;
    float loadScale = 1.0f;  // load factor, reset to 1 every frame
};

// Vehicle flags of the body that the actor side moves.
constexpr uint32_t VEHICLE_ON_GROUND = 0x1;       // the automatic reverse switch works only then
constexpr uint32_t VEHICLE_FLAG_40 = 0x40;
constexpr uint32_t VEHICLE_MANUAL_SHIFT = 0x200;
constexpr uint32_t VEHICLE_MOTOR_STOPPED = 0x400;
constexpr uint32_t VEHICLE_WRECKED = 0x18000;     // either bit: no start, no ignition

class TiXmlElement;

// The per-kind part lists of the body.
enum E_BodyPartList : int { PARTS_DOORS, PARTS_WINDOWS, PARTS_COVERS, PARTS_BUMPERS, PARTS_EXHAUSTS, PARTS_OTHERS,
                            PARTS_LIST_COUNT };

// The particles the wheels throw, per surface. The table is shared by every
// car and loaded by the first car that activates while it is empty.
class C_WheelParticles {
public:
    static bool TableEmpty();
    // Reads "wheel_particles.xml" (group "table"); a missing table leaves it
    // empty and is read again by the next car.
    static void LoadTable();
    // The rows of a table ("surface" elements with a "name"), replacing the old ones.
    static void ReadTable(const TiXmlElement* root);
    static const std::vector<std::string>& Table();
    static void ClearTable();
    static size_t TableLoads(); // how many times the table was read
};

// One axle of the body: the wheel model it uses and whether its wheel part is defined.
struct S_BodyAxle {
    std::string wheelModel; // empty until a wheel is defined or the model names one
    float wheelScale = 1.0f;
    bool wheelDefined = false;
};

// The car's physical body (the second base of C_Car), in the form the
// set-up record needs so far. Each operation keeps what it receives and
// appends its name to setupJournal, so the order of a set-up can be checked;
// the dynamics that use these values come with the body itself.
class C_VehicleBody : public C_DeformObject {
public:
    // The first body made while the tyre list is empty adds the built-in
    // default tyre (empty name, one default curve).
    C_VehicleBody();
    ~C_VehicleBody() override;

    // Main owner mass and centre of mass, and the inertia diagonal.
    void SetMassSetup(const S_MassSetup& mass);
    // With no wheel record, clears the axle's wheel definition; with one,
    // defines the axle's wheel part from the model. False when that fails or
    // the axle does not exist.
    bool DefineWheel(int axle, const S_WheelRecord* wheel);
    void SetAxle(const S_AxleSetup& setup, int axle);
    // Takes driveTrainSelector and rebuilds the differential links.
    void SetDriveTrainSelector();
    void SetEffectsSetup(const S_EffectsSetup& effects);

    // The deformable object's operations, in the form the set-up needs so
    // far: plain parts, no physics links.
    S_Part* CreatePart(C_Frame* frame, int zero, int flag) override;
    void OnPartDamaged(int part) override {}
    bool ShouldDetachDroppedPart(int part) override { return false; }
    void OnJointPartDetached(int joint) override {}
    void CreateOwnerBody(int owner) override {}
    void CreateJointLink(int joint, bool flag) override {}
    void DestroyOwnerBody(int owner) override {}
    void DestroyJointLink(int joint) override {}
    void SetJointActive(int joint, bool active) override {}
    void SetOwnerActive(int owner, bool active) override {}
    void RefreshOwner(int owner) override {}

    // ---- Building and the running state ----
    // Builds parts, owners and joints from the model (C_DeformObject::CreateParts),
    // one axle per frame with a token beginning "AXLE ", the motor and the
    // sound set. False, with whatever was made left for ReleaseBody, when the
    // model has no "BODY" frame, no axle, or its parts cannot be built.
    virtual bool BuildFromModel(C_Frame* model);
    // Releases everything BuildFromModel made; safe after a failed build.
    virtual void ReleaseBody();
    // Clears the running values (speeds, pedals, probes, contact mode).
    void ResetRuntimeState();
    // Makes the wheel contact probes again so that their number matches wheelProbeCount.
    void RebuildWheelProbes();
    // Low-speed wheel contact on (with the value) or off; nothing when the mode already matches.
    void SetLowSpeedContact(bool on, float value);
    // The first motor's load factor back to 1.
    void ResetMotorScale();
    // The per-frame sounds, particles and visual effects.
    void UpdateEffects(float dt);
    void SetPartsVisible(bool visible);
    // Bracket moving the car by its frame; at the end body and parts follow it.
    void BeginPlacement();
    void EndPlacement();

    C_Motor* GetFirstMotor() const { return motors.empty() ? nullptr : motors.front().get(); }

    uint32_t vehicleFlags = 0;
    std::vector<std::unique_ptr<C_Motor>> motors; // the first one is the car's motor
    std::vector<S_BodyAxle> axles;                // the axle count is their number
    S_MassSetup massSetup;
    float angles[carsetup::kAngles] = {}; // radians
    S_DifferentialSetup differentials[carsetup::kDifferentials];
    S_CentreDifferentialSetup centreDifferential;
    S_AxleSetup axleSetups[carsetup::kAxles];
    bool hasDriveTrain = false;
    int driveTrainSelector = 0;
    int driveTrainRebuilds = 0;
    S_BodySetup setup; // brakes, the three pairs, the two value groups
    S_EffectsSetup effects;
    std::unique_ptr<C_CarSounds> sounds; // null when the car has no sound set
    std::unique_ptr<C_WheelParticles> wheelParticles;
    std::vector<int32_t> partLists[PARTS_LIST_COUNT]; // part indices by kind

    // Running values.
    uint8_t controlFlags = 0;   // the flag byte of the last controls
    float steering = 0.0f;
    float throttle = 0.0f;
    float brakePedal = 0.0f;
    float handBrake = 0.0f;
    int wheelProbeCount = 1;    // 1 or 9 contact probes per wheel end
    int wheelProbesBuilt = 1;   // the number the probes were last made with
    int wheelProbeRebuilds = 0;
    bool lowSpeedContact = false;
    float lowSpeedValue = 0.0f;
    float speed = 0.0f;         // m/s
    float forwardSpeed = 0.0f;  // m/s along the forward axis
    float linearVelocity[3] = {0.0f, 0.0f, 0.0f};
    float angularVelocity[3] = {0.0f, 0.0f, 0.0f};
    float valueV = 0.0f;        // the dynamics' load value
    float ratioValues[2] = {0.0f, 0.0f};
    uint8_t startable = 0;
    uint8_t displayByte = 0;
    uint32_t displayWord = 0;
    bool partsVisible = true;
    bool placing = false;
    int effectsUpdates = 0;
    std::vector<std::string> setupJournal;

protected:
    // Builds the wheel part of an axle from the model's frames (the part
    // builder's work; here it always succeeds).
    virtual bool BuildWheelPart(int axle, const S_WheelRecord& wheel);
};
