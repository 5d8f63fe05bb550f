#pragma once

// The game's own 3x4 matrices, vectors and quaternions. Z is up, Y forward.
// The helper functions over these types live beside them in this file.

struct S_Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// (x, y, z, w), w last; the identity is (0, 0, 0, 1).
struct S_Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// Three rows of four floats, stored row by row. Columns 0..2 are the rotation
// (or rotation and scale) R, column 3 (elements 3, 7, 11) the translation t.
// A point p becomes R*p + t. Column 0 is the object's X axis (right),
// column 1 its Y axis (forward), column 2 its Z axis (up).
struct S_Matrix34 {
    float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

    float& operator()(int row, int col) { return m[row * 4 + col]; }
    float operator()(int row, int col) const { return m[row * 4 + col]; }
};

// Rotation identity, translation zero.
extern const S_Matrix34 g_IdentityMatrix34;

// Threshold under which lengths, determinants and squared lengths count as zero.
constexpr float kMathEps = 1e-8f;
// The game's pi for results (angles reported as a half turn): not the full value.
constexpr float kMathPi = 3.14159f;

// Every function writes its result through the last argument (the first for
// Mat34FromDirectionRoll). Unless stated, the output must not alias an input.

// ---- Matrices ---------------------------------------------------------------

// Inverse of m; the identity (zero translation) when |det R| < eps.
void Mat34Inverse(const S_Matrix34& m, S_Matrix34& out);
// a first, then b: R = Rb*Ra, t = Rb*ta + tb. A child's world matrix is
// Mat34Multiply(local, parentWorld).
void Mat34Multiply(const S_Matrix34& a, const S_Matrix34& b, S_Matrix34& out);
// Rotation Ra*Rb (note the order), translation copied from b.
void Mat34MultiplyRotation(const S_Matrix34& a, const S_Matrix34& b, S_Matrix34& out);
// R*v + t.
void Mat34TransformPoint(const S_Matrix34& m, const S_Vector3& v, S_Vector3& out);
void Mat34TransformPointInPlace(const S_Matrix34& m, S_Vector3& v);
// R*v.
void Mat34RotateVector(const S_Matrix34& m, const S_Vector3& v, S_Vector3& out);
// Lengths of the three columns of R.
void Mat34GetScale(const S_Matrix34& m, S_Vector3& out);
// Rotation about Y, translation zero.
void Mat34RotationY(float angle, S_Matrix34& out);
// The fixed rotation of the terrain heightfield: rows (1,0,0), (0,0,-1),
// (0,1,0) with the rounding of sin/cos of -pi/2. Translation left untouched.
void Mat34RotateXMinus90(S_Matrix34& out);
// Rotation whose Y column is the direction (normalised; a null vector becomes
// a unit axis) and whose Z column is world Z made orthogonal to it (world Y
// when the direction is vertical). Translation untouched.
void Mat34FromDirection(float dx, float dy, float dz, S_Matrix34& out);
// As Mat34FromDirection, the Z column being up made orthogonal to the direction.
void Mat34FromDirectionUp(float dx, float dy, float dz, const S_Vector3& up, S_Matrix34& out);
// Mat34FromDirection of d. The game's roll about the direction is always 0.
void Mat34FromDirectionRoll(S_Matrix34& out, const S_Vector3& d);

// ---- Quaternions ------------------------------------------------------------
// The matrix of a quaternion is the transpose of the common textbook form;
// every helper here agrees with exactly that matrix.

// Writes the nine rotation elements (identity when |w| >= 1); translation untouched.
void QuatToMat34(const S_Quaternion& q, S_Matrix34& out);
// Unit quaternion (w >= 0) of m's rotation, scale removed, collapsed columns repaired.
void QuatFromMat34(const S_Matrix34& m, S_Quaternion& out);
void QuatFromAxisAngle(const S_Vector3& axis, float angle, S_Quaternion& out);
// Hamilton product a (x) b: its matrix applies a first, then b.
void QuatMultiply(const S_Quaternion& a, const S_Quaternion& b, S_Quaternion& out);
// Unit quaternion with w >= 0 (in place).
void QuatNormalize(S_Quaternion& q);
// Takes the shorter way (to is negated when from.to < 0); not renormalised.
void QuatSlerp(const S_Quaternion& from, const S_Quaternion& to, float t, S_Quaternion& out);
// The Y column of the quaternion's matrix.
void QuatGetDirection(const S_Quaternion& q, S_Vector3& out);

// ---- Vectors ----------------------------------------------------------------

void Vec3Cross(const S_Vector3& a, const S_Vector3& b, S_Vector3& out);
// Radians in 0..3.14159; 0 when either vector is null.
float Vec3AngleBetween(const S_Vector3& a, const S_Vector3& b);
// Spherical interpolation of unit vectors; to when they are (anti)parallel.
void Vec3Slerp(const S_Vector3& from, const S_Vector3& to, float t, S_Vector3& out);

inline float Vec3Dot(const S_Vector3& a, const S_Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// ---- Small inline helpers used everywhere ------------------------------------

inline float FloatAbs(float v) { return v < 0.0f ? -v : v; }
inline float FloatCos(float radians) { return __builtin_cosf(radians); }
inline float FloatSin(float radians) { return __builtin_sinf(radians); }
inline float VectorLength(float x, float y, float z) { return __builtin_sqrtf(x * x + y * y + z * z); }
inline float VectorLength(const S_Vector3& v) { return VectorLength(v.x, v.y, v.z); }

// An axis-aligned box. Empty (minimum above maximum on every axis) until a
// point is merged; the extremes are the largest float.
struct S_BoundingBox {
    S_Vector3 minimum{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    S_Vector3 maximum{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

    void Reset() { *this = S_BoundingBox{}; }
    bool IsEmpty() const { return minimum.x > maximum.x || minimum.y > maximum.y || minimum.z > maximum.z; }
};

// The 8 corners: corner i takes the maximum on X when bit 0 of i is set, on Y
// for bit 1, on Z for bit 2.
inline void GetBoxCorners(const S_BoundingBox& box, S_Vector3 corners[8])
{
    for (int i = 0; i < 8; ++i) {
        corners[i].x = (i & 1) ? box.maximum.x : box.minimum.x;
        corners[i].y = (i & 2) ? box.maximum.y : box.minimum.y;
        corners[i].z = (i & 4) ? box.maximum.z : box.minimum.z;
    }
}
