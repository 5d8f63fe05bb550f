#include "physics/Sensor.h"

namespace sys::physics {

C_Sensor::~C_Sensor() = default;

C_SensorManager::~C_SensorManager()
{
    for (size_t i = m_sensors.size(); i-- > 0;)
        delete m_sensors[i];
}

} // namespace sys::physics
