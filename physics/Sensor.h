#pragma once
// Sensors: a box in no space that, every sub-step while active, collects the
// elements touching it and reports them to its listener.
#include "core/Math.h"

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace sys::physics {

class C_RBElement;
class C_RigidBody;
class C_Sensor;

class I_SensorListener {
public:
    virtual ~I_SensorListener() = default;
    // One call per touched element, after each update of the sensor.
    virtual void OnSensorTouch(C_Sensor* sensor, C_RBElement* element) = 0;
};

enum E_SensorFlags : uint32_t {
    kSensorStepped = 1,      // activating puts it in the world's stepped list
    kSensorStaticBodies = 2, // also lists elements of bodies made without mass
};

class C_Sensor {
public:
    virtual int GetType() const { return 0; }
    virtual ~C_Sensor();
    C_Sensor(const C_Sensor&) = delete;
    C_Sensor& operator=(const C_Sensor&) = delete;

    // With kSensorStepped the sensor enters or leaves the world's stepped
    // list; without it only the active byte changes.
    void SetActive(bool active);
    bool IsActive() const { return m_active != 0; }
    // Places the geom from the pose, collects the touching elements and
    // reports them. Nothing while inactive.
    void Update();
    // Category bits and the collide mask of the category (0: everything).
    void SetCategory(uint32_t category);

    const std::vector<C_RBElement*>& Touched() const { return m_touched; }
    // An element is going away: it leaves the touched list.
    void ForgetElement(const C_RBElement* element);
    dGeomID Geom() const { return m_geom; }

    uintptr_t m_word = 0;
    S_Matrix34 m_pose; // world placement of the sensor's geom
    uint32_t m_category = 0;
    I_SensorListener* m_listener = nullptr;
    uint32_t m_flags = 0;
    C_RigidBody* m_body = nullptr; // for the owner; the layer never reads it

protected:
    explicit C_Sensor(dGeomID geom);

private:
    static void NearCallback(void* data, dGeomID o1, dGeomID o2);

    uint8_t m_active = 1;
    std::vector<C_RBElement*> m_touched;
    dGeomID m_geom = nullptr;
};

class C_BoxSensor : public C_Sensor {
public:
    C_BoxSensor(float sx, float sy, float sz);
    int GetType() const override { return 2; }
    float m_sides[3];
};

class C_SensorManager {
public:
    C_SensorManager() = default;
    virtual ~C_SensorManager();
    C_SensorManager(const C_SensorManager&) = delete;
    C_SensorManager& operator=(const C_SensorManager&) = delete;

    C_BoxSensor* CreateBoxSensor(const S_Matrix34& pose, const float sides[3], uint32_t category);
    // Removes the sensor from both lists and deletes it.
    void DestroySensor(C_Sensor* sensor);

    const std::vector<C_Sensor*>& AllSensors() const { return m_sensors; }
    std::vector<C_Sensor*>& ActiveSensors() { return m_active; }

private:
    std::vector<C_Sensor*> m_sensors;
    std::vector<C_Sensor*> m_active;
};

// The box sensor of the player's vehicle, kept by the vehicle code.
extern C_BoxSensor* g_VehicleSensor;

// Appends, once each, the body of every element the vehicle sensor touches.
// Nothing when there is no vehicle sensor.
void CollectSensorContacts(std::vector<C_RigidBody*>& bodies);

} // namespace sys::physics
