#pragma once
#include "scene/Entity.h"
#include "vehicles/Tyres.h"
#include "vehicles/VehicleBody.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One seat of a car.
constexpr uint32_t SEAT_UNUSED = 0x1; // the seat frame carries "__unused__"
constexpr uint32_t SEAT_FIRST = 0x2;
constexpr uint32_t SEAT_LEFT = 0x4;   // position x below 0
struct S_CarSeat {
    C_Actor* occupant = nullptr;
    S_Vector3 position;  // in the model's space
    S_Vector3 direction; // forward
    float timer = 0.0f;  // 80 while occupied
    uint32_t flags = 0;
    int carrier = -1;    // position of the carrying part in the door list; -1: none
};

// The driving inputs of one frame.
struct S_CarControls {
    uint8_t flag = 0;
    float steering = 0.0f; // -1..1
    float throttle = 0.0f;
    float brake = 0.0f;
    float handBrake = 0.0f;
};

// Another car touched since the last update and the sides it touched.
struct S_CarContact {
    C_VehicleBody* body = nullptr;
    uint32_t sides = 0;
};

// Car status bits.
constexpr uint32_t CAR_ACTIVATED = 0x1;
constexpr uint32_t CAR_PLAYER_DRIVES = 0x2; // the player sits in seat 0
constexpr uint32_t CAR_MOTOR_RUNNING = 0x4;
constexpr uint32_t CAR_PLAYER_INSIDE = 0x10; // the player sits in one of the seats

// Contact sides in the car's own space.
constexpr uint32_t SIDE_FRONT_LEFT = 0x1, SIDE_FRONT_RIGHT = 0x2, SIDE_REAR_LEFT = 0x4, SIDE_REAR_RIGHT = 0x8;

// The product of two 3x4 matrices: a carried by b.
S_Matrix34 BuildMatrix34(const S_Matrix34& a, const S_Matrix34& b);

// The car: an actor of the scene (entity kind 4) and its physical body.
// Constructed inactive; Activate builds it from its frame's model and its
// ".bin" record, Deactivate releases it again.
class C_Car : public C_Actor, public C_VehicleBody {
public:
    C_Car();
    ~C_Car() override;

    // ---- Actor ----
    void Think(float dt) override {}
    void Update(float dt) override;
    // Builds the car in the game scene (nothing while activated). A model
    // that yields no body leaves the car released and not activated.
    void Activate() override;
    // Releases it (nothing while not activated).
    void Deactivate() override;
    // The translation of the body's world matrix.
    void GetPosition(S_Vector3& out) const override;
    // The actor's reset operation: Respawn.
    void Reset() override { Respawn(); }
    // Back to the start pose, intact, with a full tank.
    void Respawn();
    void ShowParts() { SetPartsVisible(true); }
    void HideParts() { SetPartsVisible(false); }
    const std::vector<S_CarContact>& GetContactList() const { return m_contacts; }
    uint32_t GetStaticContactSides() const { return m_staticSides; }
    const char* GetTypeName() const override { return "Vehicle"; }

    // ---- Seats ----
    // Seats an actor (entering) or empties the seat (null, leaving). False for
    // an index out of range or, entering, a taken seat.
    bool SetSeatOccupant(C_Actor* actor, int seat);
    // The actor in a seat; null for an empty seat or an index out of range.
    C_Actor* GetSeatOccupant(int seat) const;
    const S_CarSeat* GetSeat(int seat) const;
    int GetSeatCount() const { return int(m_seats.size()); }

    // ---- Controls and motor ----
    // Without manual shifting, in a reverse gear the pedals swap.
    void ApplyControls(const S_CarControls& controls);
    void StartMotor();
    void StopMotor();
    // Marks the motor off for manual shifting; the motor is not touched.
    void MarkMotorOff();
    C_Motor* GetMotor() const { return GetFirstMotor(); }
    // The gear relative to neutral (negative: reverse); 0 without a motor.
    int GetGear() const;
    // The tank gets min(amount, capacity).
    void SetFuel(float amount);
    void SetSteering(float value);
    void SetThrottle(float value);
    void SetBrake(float value);
    void SetHandBrake(float value, bool flag);
    // Shifts to gear (relative to neutral), kept within the gearbox.
    void SetGear(int gear);
    // On refuses without fuel or when wrecked; off stops the motor's start.
    bool SetIgnition(bool on);
    // Places the car on the ground at its frame's pose: body and parts follow the frame.
    bool PlaceAt(bool flag);
    // The intact resting state: no velocity, not wrecked, owners rebuilt and stopped.
    void Restore();

    // ---- Camera and contacts ----
    // The game camera's derived position and direction in game axes.
    void GetCameraPosition(S_Vector3& out) const;
    void GetCameraDirection(S_Vector3& out) const;
    // Within 4 units, or not behind the camera.
    bool IsInCameraView() const;
    // Pedestrians, the player and AI drivers do not count as impacts.
    bool CountsImpactFrom(C_Actor* other) const;
    // Records the side of a contact at point with a body of another actor
    // (null: no actor) when the contact is not square to the forward axis.
    void RecordContactSide(C_Actor* other, const S_Vector3& point);

    // Makes a crash object of a part (and what hangs on it): it keeps within
    // 32 units and behaves as a dropped car part. Its body, or null.
    C_DeformObject* DropPartAsCrashObject(int part);
    // The part at position i of the door list / of the cover list; null past the end.
    S_Part* GetDoorPart(int i) const;
    S_Part* GetCoverPart(int i) const;

    // The car whose model frame this is (set while the car is activated), or null.
    static C_Car* FromModelFrame(C_Frame* frame);
    // Installs the car's entries in g_ActorServices (done at start-up).
    static void InstallActorServices();

    uint32_t GetStatus() const { return m_status; }
    const S_Matrix34& GetStartPose() const { return m_startPose; }
    float GetRespawnValue() const { return m_respawnValue; }
    int GetSpareWord() const { return m_spareWord; }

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
    void BuildSeats();
    // Sets the wheel-probe count and rebuilds the probes when it changed.
    void SetWheelProbeCount(int count);
    // The body's world matrix (the model frame's, else the actor frame's).
    bool GetBodyMatrix(S_Matrix34& out) const;

    C_Frame* m_modelFrame = nullptr; // the actor's frame while activated
    S_Matrix34 m_startPose;
    std::vector<S_CarContact> m_contacts;
    uint32_t m_staticSides = 0;
    uint32_t m_status = 0;
    std::vector<S_CarSeat> m_seats;
    int m_spareWord = -1;
    float m_respawnValue = 0.0f;
    bool m_reverseArmed = false;
    std::vector<uint8_t> m_binRecord;
    bool m_hasBinRecord = false;
};
