#pragma once
// Conversions between the game's float matrices and vectors and ODE's
// doubles, and the few matrix operations the physics layer needs. Only the
// physics layer includes this file.
#include "core/Math.h"

#include <ode/ode.h>

namespace sys::physics::ode {

inline S_Vector3 Vec(float x, float y, float z)
{
    S_Vector3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

inline S_Vector3 FromOde(const dReal* v)
{
    return Vec(float(v[0]), float(v[1]), float(v[2]));
}

// S_Matrix34 and dMatrix3 share their layout (three rows of four, the fourth
// column unused by ODE), so the rotation copies element for element.
inline void RotationToOde(const S_Matrix34& m, dMatrix3 r)
{
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            r[row * 4 + col] = m.m[row * 4 + col];
        r[row * 4 + 3] = 0;
    }
}

inline void RotationFromOde(const dReal* r, S_Matrix34& m)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m.m[row * 4 + col] = float(r[row * 4 + col]);
}

inline S_Vector3 Translation(const S_Matrix34& m)
{
    return Vec(m.m[3], m.m[7], m.m[11]);
}

inline void SetTranslation(S_Matrix34& m, const S_Vector3& t)
{
    m.m[3] = t.x;
    m.m[7] = t.y;
    m.m[11] = t.z;
}

inline S_Vector3 Column(const S_Matrix34& m, int col)
{
    return Vec(m.m[col], m.m[4 + col], m.m[8 + col]);
}

inline S_Vector3 Rotate(const S_Matrix34& m, const S_Vector3& v)
{
    return Vec(m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z,
               m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
               m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z);
}

inline S_Vector3 Transform(const S_Matrix34& m, const S_Vector3& p)
{
    S_Vector3 r = Rotate(m, p);
    return Vec(r.x + m.m[3], r.y + m.m[7], r.z + m.m[11]);
}

// parent * local: the local frame carried into the parent's coordinates
// (local applied first).
inline S_Matrix34 Compose(const S_Matrix34& parent, const S_Matrix34& local)
{
    S_Matrix34 out;
    Mat34Multiply(local, parent, out);
    return out;
}

inline S_Vector3 Add(const S_Vector3& a, const S_Vector3& b) { return Vec(a.x + b.x, a.y + b.y, a.z + b.z); }
inline S_Vector3 Sub(const S_Vector3& a, const S_Vector3& b) { return Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
inline S_Vector3 Scale(const S_Vector3& a, float s) { return Vec(a.x * s, a.y * s, a.z * s); }
inline float Dot(const S_Vector3& a, const S_Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline S_Vector3 Cross(const S_Vector3& a, const S_Vector3& b)
{
    return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace sys::physics::ode
