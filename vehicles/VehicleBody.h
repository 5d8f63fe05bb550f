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
    std::vector<std::string> setupJournal;

protected:
    // Builds the wheel part of an axle from the model's frames (the part
    // builder's work; here it always succeeds).
    virtual bool BuildWheelPart(int axle, const S_WheelRecord& wheel);
};
