/*
 * Sensors are ODE geoms that sit in no space and are posed by hand. On Update each one collides
 * its geom against the world's main space, records the elements it touches and tells its listener.
 * The manager owns every sensor and keeps the list of stepped ones. g_VehicleSensor names one box
 * sensor whose touched elements CollectSensorContacts turns into a set of bodies.
 */
#include "physics/Sensor.h"

#include "physics/Element.h"
#include "physics/ListHelpers.h"
#include "physics/OdeHelpers.h"
#include "physics/RigidBody.h"
#include "physics/World.h"

namespace sys::physics {

// The destructor clears this pointer, so CollectSensorContacts never reads a deleted sensor.
C_BoxSensor* g_VehicleSensor = nullptr;

namespace {

constexpr int kMaxSensorContacts = 10;

} // namespace

C_Sensor::C_Sensor(dGeomID geom) : m_geom(geom)
{
}

C_Sensor::~C_Sensor()
{
    // This takes the sensor out of the world's stepped list before the geom is destroyed.
    SetActive(false);
    if (g_VehicleSensor == this)
        g_VehicleSensor = nullptr;
    if (m_geom)
        dGeomDestroy(m_geom);
}

void C_Sensor::SetActive(bool active)
{
    if ((m_flags & kSensorStepped) && g_World) {
        // The list, not the byte, says whether the sensor is stepped: a
        // sensor starts active but outside the list.
        std::vector<C_Sensor*>& list = g_World->Sensors().ActiveSensors();
        if (active && !ListHolds(list, this))
            list.push_back(this);
        else if (!active)
            RemoveFromBack(list, this);
    }
    m_active = active ? 1 : 0;
}

void C_Sensor::SetCategory(uint32_t category)
{
    m_category = category;
    // Category 0 collides with everything. Otherwise the world's mask for the category is used,
    // and an all-ones mask is widened to a full unsigned long.
    uint32_t mask = category == 0 || !g_World ? 0xFFFFFFFFu : g_World->Elements().GetCollideMask(category);
    dGeomSetCategoryBits(m_geom, category == 0 ? ~0ul : (unsigned long)category);
    dGeomSetCollideBits(m_geom, mask == 0xFFFFFFFFu ? ~0ul : (unsigned long)mask);
}

void C_Sensor::Update()
{
    if (!m_active || !m_geom || !g_World)
        return;
    dMatrix3 r;
    ode::RotationToOde(m_pose, r);
    dGeomSetRotation(m_geom, r);
    dGeomSetPosition(m_geom, m_pose.m[3], m_pose.m[7], m_pose.m[11]);
    m_touched.clear();
    // The touched list is rebuilt from scratch on every update.
    dSpaceCollide2(m_geom, reinterpret_cast<dGeomID>(g_World->MainSpace()), this, &C_Sensor::NearCallback);
    if (m_touched.empty() || !m_listener)
        return;
    for (size_t i = m_touched.size(); i-- > 0;) {
        // The bounds check covers a listener that shrinks the list during the call, for example
        // through ForgetElement.
        if (i < m_touched.size())
            m_listener->OnSensorTouch(this, m_touched[i]);
    }
}

void C_Sensor::ForgetElement(const C_RBElement* element)
{
    // Walking from the back keeps indices valid while every match is erased.
    for (size_t i = m_touched.size(); i-- > 0;)
        if (m_touched[i] == element)
            m_touched.erase(m_touched.begin() + i);
}

void C_Sensor::NearCallback(void* data, dGeomID o1, dGeomID o2)
{
    C_Sensor* sensor = static_cast<C_Sensor*>(data);
    if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
        // Spaces are opened and collided again until two plain geoms meet. Rays are never counted.
        if (o1 != o2)
            dSpaceCollide2(o1, o2, data, &C_Sensor::NearCallback);
        return;
    }
    if (dGeomGetClass(o1) == dRayClass || dGeomGetClass(o2) == dRayClass)
        return;
    if (o1 != sensor->m_geom && o2 != sensor->m_geom)
        return;
    dContactGeom contacts[kMaxSensorContacts];
    if (dCollide(o1, o2, kMaxSensorContacts, contacts, sizeof(dContactGeom)) <= 0)
        return;
    dGeomID other = o1 == sensor->m_geom ? o2 : o1;
    const S_GeomData* data2 = static_cast<const S_GeomData*>(dGeomGetData(other));
    if (!data2 || data2->kind == kGeomCast || !data2->element)
        return;
    C_RBElement* element = static_cast<C_RBElement*>(data2->element);
    if (ListHolds(sensor->m_touched, element))
        return;
    C_RigidBody* body = element->Body();
    // Elements on permanently static bodies count only with kSensorStaticBodies. Elements with no
    // body always count.
    if ((sensor->m_flags & kSensorStaticBodies) || !body || !body->IsPermanentlyStatic())
        sensor->m_touched.push_back(element);
}

C_BoxSensor::C_BoxSensor(float sx, float sy, float sz)
    : C_Sensor(dCreateBox(nullptr, sx, sy, sz)), m_sides{sx, sy, sz}
{
}

// --- manager --------------------------------------------------------------------------

C_SensorManager::~C_SensorManager()
{
    m_active.clear();
    while (!m_sensors.empty()) {
        C_Sensor* sensor = m_sensors.back();
        m_sensors.pop_back();
        // With this flag cleared, SetActive in the destructor skips the world's lists, which are
        // being torn down.
        sensor->m_flags &= ~kSensorStepped; // the lists are going anyway
        delete sensor;
    }
}

C_BoxSensor* C_SensorManager::CreateBoxSensor(const S_Matrix34& pose, const float sides[3], uint32_t category)
{
    for (int i = 0; i < 3; ++i) {
        // Null sides, or a side that is negative or NaN, refuse the sensor. A side of zero is
        // accepted.
        if (!sides || !(sides[i] >= 0.0f)) {
            return nullptr;
        }
    }
    C_BoxSensor* sensor = new C_BoxSensor(sides[0], sides[1], sides[2]);
    sensor->m_pose = pose;
    sensor->SetCategory(category);
    sensor->m_body = nullptr;
    m_sensors.push_back(sensor);
    return sensor;
}

void C_SensorManager::DestroySensor(C_Sensor* sensor)
{
    // A sensor not in this manager's list is never deleted.
    if (!sensor || !RemoveFromBack(m_sensors, sensor))
        return; // not ours: never delete it
    RemoveFromBack(m_active, sensor);
    delete sensor;
}

void CollectSensorContacts(std::vector<C_RigidBody*>& bodies)
{
    if (!g_VehicleSensor)
        return;
    const std::vector<C_RBElement*>& touched = g_VehicleSensor->Touched();
    for (size_t i = touched.size(); i-- > 0;) {
        C_RigidBody* body = touched[i]->Body();
        // Each body is added only once, even if several of its elements were touched.
        if (body && !ListHolds(bodies, body))
            bodies.push_back(body);
    }
}

} // namespace sys::physics
