#pragma once
#include "scene/Entity.h"
#include "vehicles/Tyres.h"
#include "vehicles/VehicleBody.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The car: an actor of the scene (entity kind 4) and its physical body.
class C_Car : public C_Actor, public C_VehicleBody {
public:
    C_Car();

    // The actor in a seat; null for an empty seat or an index out of range.
    // No car has seats yet.
    C_Actor* GetSeatOccupant(int seat) const { return nullptr; }

    // Set when the player steers with a joystick axis (copied from the
    // control table every frame).
    uint8_t analogInput = 0;
    float velocity[3] = {0.0f, 0.0f, 0.0f}; // game axes, m/s (read by the sound listener)

    // Keeps a copy of the car's set-up record (the ".bin" record of the
    // class "C_Car", 2924 bytes); true. The copy is the car's own because
    // applying it writes defaults back into it.
    bool SetBinTable(const S_EntityBinTable& table) override;
    const std::vector<uint8_t>& GetBinTable() const { return m_binRecord; }
    bool HasBinTable() const { return m_hasBinRecord; }

    void Update(float dt) override {}

    // Applies the set-up record to the body, after the body was built: mass,
    // wheels, motor, gearbox, angles, differentials, axles, drive train,
    // centre differential, fuel, brakes and flags, the record's defaults,
    // sounds, effects and part defaults, in that order. Without a record only
    // the wheels get their default model, and the result is false; false as
    // well when a wheel cannot be defined. A record of the wrong size counts
    // as none (logged).
    bool ApplySetupRecord();

    // Reads "Tyres.bin" into the tyre list (appended after the entries
    // there). A missing, foreign or damaged table adds nothing.
    static void LoadTyreTable();
    static void AddTyre(S_TyreEntry tyre);
    static size_t GetTyreCount();

    // The first motor's set-up; false without a motor.
    bool SetMotorSetup(const S_MotorValues& values);
    bool SetGearbox(const S_MotorSetup& gearbox);
    // Fuel use and tank capacity; the fuel in the tank is cut to the capacity.
    bool SetFuelSetup(float consumption, float capacity);
    // Differential 0..9; a locked differential splits 0.5.
    void SetDifferential(int index, const S_DifferentialSetup& differential);
    // The centre differential; its split is kept within 0..1.
    void SetCentreDifferential(const S_CentreDifferentialSetup& differential);

private:
    std::vector<uint8_t> m_binRecord;
    bool m_hasBinRecord = false;
};
