#pragma once
// Sensors: a geom in no space that, every sub-step while active, collects the
// elements touching it and reports them.
#include "core/Math.h"

#include <ode/ode.h>

#include <cstdint>
#include <vector>

namespace sys::physics {

class C_RBElement;
class C_RigidBody;

class C_Sensor {
public:
    virtual int GetType() const { return 0; }
    virtual ~C_Sensor();
    C_Sensor(const C_Sensor&) = delete;
    C_Sensor& operator=(const C_Sensor&) = delete;

    void Update() {}

protected:
    C_Sensor() = default;
};

class C_SensorManager {
public:
    C_SensorManager() = default;
    virtual ~C_SensorManager();
    C_SensorManager(const C_SensorManager&) = delete;
    C_SensorManager& operator=(const C_SensorManager&) = delete;

    std::vector<C_Sensor*>& ActiveSensors() { return m_active; }

private:
    std::vector<C_Sensor*> m_sensors;
    std::vector<C_Sensor*> m_active;
};

} // namespace sys::physics
