/*
 * Affine 3x4 matrices, quaternions and 3-vectors for scene transforms. A matrix keeps its rotation
 * and scale in columns 0 to 2, reached through m(row, column), and its translation in column 3.
 * Direction builders normalise the input, pick an up vector and put the direction in the Y column.
 * QuatFromMat34 reverses this by splitting a matrix into a swing of Y and a twist about it.
 * Lengths and determinants below kMathEps are replaced by an axis, an identity or a default
 * quaternion before anything divides by them.
 */
#include "core/Math.h"

#include <cmath>

const S_Matrix34 g_IdentityMatrix34{};

namespace {

// Column c of R as a vector.
S_Vector3 Column(const S_Matrix34& m, int c) { return {m(0, c), m(1, c), m(2, c)}; }

void SetColumn(S_Matrix34& m, int c, const S_Vector3& v)
{
    m(0, c) = v.x;
    m(1, c) = v.y;
    m(2, c) = v.z;
}

float LengthSquared(const S_Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

void SetRotationIdentity(S_Matrix34& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m(r, c) = r == c ? 1.0f : 0.0f;
}

// The sign of the first of x, y, z that is not exactly zero replaces it; the
// others are kept. All zero: z becomes +1.
void NullVectorToAxis(S_Vector3& v)
{
    // (0, -0.3, 2) becomes (0, -1, 2): only y, the first nonzero, is replaced; (0, 0, 0) becomes
    // (0, 0, 1).
    if (v.x != 0.0f)
        v.x = v.x > 0.0f ? 1.0f : -1.0f;
    else if (v.y != 0.0f)
        v.y = v.y > 0.0f ? 1.0f : -1.0f;
    else if (v.z != 0.0f)
        v.z = v.z > 0.0f ? 1.0f : -1.0f;
    else
        v.z = 1.0f;
}

// Unit length: unchanged when already within eps of 1, divided by its length
// when that is not negligible, otherwise turned into a signed unit axis.
void MakeUnit(S_Vector3& v)
{
    // Compared squared: when |v|^2 is within eps of 1, the square root and division are skipped.
    float l = LengthSquared(v);
    if (std::fabs(l - 1.0f) < kMathEps)
        return;
    if (l >= kMathEps) {
        float inv = 1.0f / std::sqrt(l);
        v.x *= inv;
        v.y *= inv;
        v.z *= inv;
        return;
    }
    NullVectorToAxis(v);
}

// Writes Y = d, Z = u / |u|, X = Y x Z. u must not be null.
void SetBasis(S_Matrix34& out, const S_Vector3& d, S_Vector3 u)
{
    // d must already be unit: only u is normalised here. Column 3 of out is not written, so the
    // translation is kept.
    float inv = 1.0f / std::sqrt(LengthSquared(u));
    u.x *= inv;
    u.y *= inv;
    u.z *= inv;
    S_Vector3 x;
    Vec3Cross(d, u, x);
    SetColumn(out, 0, x);
    SetColumn(out, 1, d);
    SetColumn(out, 2, u);
}

// World Z made orthogonal to d, else world Y made orthogonal to d, else X.
S_Vector3 FallbackUp(const S_Vector3& d)
{
    // For a unit d this is Z - d.z * d, world Z with its d part removed. d = (0, 0, 1) gives zero,
    // then the Y projection gives (0, 1, 0), and SetBasis makes X = d x u = (-1, 0, 0).
    S_Vector3 u{-d.x * d.z, -d.y * d.z, 1.0f - d.z * d.z};
    if (LengthSquared(u) < kMathEps) {
        u = {-d.x * d.y, 1.0f - d.y * d.y, -d.y * d.z};
        if (LengthSquared(u) < kMathEps)
            u = {1.0f, 0.0f, 0.0f};
    }
    return u;
}

} // namespace

// ---- Matrices ---------------------------------------------------------------

void Mat34Inverse(const S_Matrix34& m, S_Matrix34& out)
{
    // Cofactors, wider than the floats they come from.
    double a00 = m(0, 0), a01 = m(0, 1), a02 = m(0, 2);
    double a10 = m(1, 0), a11 = m(1, 1), a12 = m(1, 2);
    double a20 = m(2, 0), a21 = m(2, 1), a22 = m(2, 2);
    double c00 = a11 * a22 - a21 * a12;
    double c10 = a01 * a22 - a21 * a02;
    double c20 = a01 * a12 - a11 * a02;
    double det = a00 * c00 - a10 * c10 + a20 * c20;
    // A near-singular rotation part yields g_IdentityMatrix34 rather than a division by a tiny
    // determinant.
    if (std::fabs(det) < kMathEps) {
        out = g_IdentityMatrix34;
        return;
    }
    double inv = 1.0 / det;
    // The adjugate over det gives the inverse rotation R^-1; the translation below is -R^-1 * t,
    // so out maps points back through m.
    double r[3][3] = {
        {c00 * inv, -c10 * inv, c20 * inv},
        {-(a10 * a22 - a20 * a12) * inv, (a00 * a22 - a20 * a02) * inv, -(a00 * a12 - a10 * a02) * inv},
        {(a10 * a21 - a20 * a11) * inv, -(a00 * a21 - a20 * a01) * inv, (a00 * a11 - a10 * a01) * inv},
    };
    double t[3] = {m(0, 3), m(1, 3), m(2, 3)};
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 3; ++c)
            out(row, c) = static_cast<float>(r[row][c]);
        out(row, 3) = static_cast<float>(-(r[row][0] * t[0] + r[row][1] * t[1] + r[row][2] * t[2]));
    }
}

void Mat34Multiply(const S_Matrix34& a, const S_Matrix34& b, S_Matrix34& out)
{
    // Into a local first: the compiler then need not assume out overlaps a or b.
    S_Matrix34 r;
    for (int row = 0; row < 3; ++row) {
        const float b0 = b(row, 0), b1 = b(row, 1), b2 = b(row, 2);
        for (int c = 0; c < 4; ++c)
            r(row, c) = b0 * a(0, c) + b1 * a(1, c) + b2 * a(2, c);
        r(row, 3) += b(row, 3);
    }
    out = r;
}

void Mat34MultiplyRotation(const S_Matrix34& a, const S_Matrix34& b, S_Matrix34& out)
{
    for (int r = 0; r < 3; ++r) {
        float a0 = a(r, 0), a1 = a(r, 1), a2 = a(r, 2);
        for (int c = 0; c < 3; ++c)
            out(r, c) = a0 * b(0, c) + a1 * b(1, c) + a2 * b(2, c);
        // out gets a times b in its rotation part and b's translation unchanged; out is written
        // while a and b are still read, so it must be a separate matrix.
        out(r, 3) = b(r, 3);
    }
}

void Mat34TransformPoint(const S_Matrix34& m, const S_Vector3& v, S_Vector3& out)
{
    out.x = m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z + m(0, 3);
    out.y = m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z + m(1, 3);
    out.z = m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z + m(2, 3);
}

void Mat34TransformPointInPlace(const S_Matrix34& m, S_Vector3& v)
{
    // Copied first because Mat34TransformPoint reads v.x after writing out.x.
    S_Vector3 in = v;
    Mat34TransformPoint(m, in, v);
}

void Mat34RotateVector(const S_Matrix34& m, const S_Vector3& v, S_Vector3& out)
{
    // Rotation part only: the translation is ignored, as suits directions.
    out.x = m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z;
    out.y = m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z;
    out.z = m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z;
}

void Mat34GetScale(const S_Matrix34& m, S_Vector3& out)
{
    // Column lengths: a matrix with columns scaled 2, 3 and 4 gives (2, 3, 4).
    out.x = std::sqrt(LengthSquared(Column(m, 0)));
    out.y = std::sqrt(LengthSquared(Column(m, 1)));
    out.z = std::sqrt(LengthSquared(Column(m, 2)));
}

void Mat34RotationY(float angle, S_Matrix34& out)
{
    // Every element is zeroed, translation included, before the Y-axis turn is set.
    for (float& e : out.m)
        e = 0.0f;
    float c = std::cos(angle), s = std::sin(angle);
    out(0, 0) = c;
    out(0, 2) = -s;
    out(1, 1) = 1.0f;
    out(2, 0) = s;
    out(2, 2) = c;
}

void Mat34RotateXMinus90(S_Matrix34& out)
{
    // A turn about X by the float nearest -pi/2; its cosine is about -4.4e-8,
    // which the heightfield's matrix has always carried.
    const double angle = -1.5707963705062866;
    float c = static_cast<float>(std::cos(angle));
    float s = static_cast<float>(std::sin(angle));
    // Only the rotation part is written; column 3 keeps its translation.
    out(0, 0) = 1.0f;
    out(0, 1) = 0.0f;
    out(0, 2) = 0.0f;
    out(1, 0) = 0.0f;
    out(1, 1) = c;
    out(1, 2) = s;
    out(2, 0) = 0.0f;
    out(2, 1) = -s;
    out(2, 2) = c;
}

namespace {

S_Vector3 DirectionFromComponents(float dx, float dy, float dz)
{
    S_Vector3 d{dx, dy, dz};
    float l = LengthSquared(d);
    if (std::fabs(l - 1.0f) < kMathEps)
        return d;
    if (l >= kMathEps) {
        float inv = 1.0f / std::sqrt(l);
        return {dx * inv, dy * inv, dz * inv};
    }
    NullVectorToAxis(d);
    return d;
}

} // namespace

void Mat34FromDirection(float dx, float dy, float dz, S_Matrix34& out)
{
    // Example: (3, 0, 4) becomes (0.6, 0, 0.8), which then becomes the Y column.
    S_Vector3 d = DirectionFromComponents(dx, dy, dz);
    SetBasis(out, d, FallbackUp(d));
}

void Mat34FromDirectionUp(float dx, float dy, float dz, const S_Vector3& up, S_Matrix34& out)
{
    S_Vector3 d = DirectionFromComponents(dx, dy, dz);
    float k = Vec3Dot(up, d);
    // Gram-Schmidt: up less its part along d. An up parallel to d leaves nearly nothing, and
    // FallbackUp is used instead.
    S_Vector3 u{up.x - k * d.x, up.y - k * d.y, up.z - k * d.z};
    if (LengthSquared(u) < kMathEps)
        u = FallbackUp(d);
    SetBasis(out, d, u);
}

void Mat34FromDirectionRoll(S_Matrix34& out, const S_Vector3& d)
{
    Mat34FromDirection(d.x, d.y, d.z, out);
    const float roll = 0.0f;
    if (std::fabs(roll) > kMathEps) {
        S_Matrix34 rollMatrix, rotated;
        Mat34RotationY(roll, rollMatrix);
        Mat34MultiplyRotation(out, rollMatrix, rotated);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out(r, c) = rotated(r, c);
    }
}

// ---- Quaternions ------------------------------------------------------------

void QuatToMat34(const S_Quaternion& q, S_Matrix34& out)
{
    // |w| at or above 1 means no turn, so the rotation part becomes the identity; column 3 is
    // never written here.
    if (std::fabs(q.w) >= 1.0f) {
        SetRotationIdentity(out);
        return;
    }
    float x = q.x, y = q.y, z = q.z, w = q.w;
    out(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    out(0, 1) = 2.0f * (x * y + z * w);
    out(0, 2) = 2.0f * (x * z - y * w);
    out(1, 0) = 2.0f * (x * y - z * w);
    out(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    out(1, 2) = 2.0f * (y * z + x * w);
    out(2, 0) = 2.0f * (x * z + y * w);
    out(2, 1) = 2.0f * (y * z - x * w);
    out(2, 2) = 1.0f - 2.0f * (x * x + y * y);
}

void QuatGetDirection(const S_Quaternion& q, S_Vector3& out)
{
    if (std::fabs(q.w) >= 1.0f) {
        out = {0.0f, 1.0f, 0.0f};
        return;
    }
    // The same values as column 1 of QuatToMat34's matrix, where it sends the Y axis; the |w| >= 1
    // case returns that column of the identity.
    out.x = 2.0f * (q.x * q.y + q.z * q.w);
    out.y = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    out.z = 2.0f * (q.y * q.z - q.x * q.w);
}

void QuatFromAxisAngle(const S_Vector3& axis, float angle, S_Quaternion& out)
{
    float s = std::sin(angle * 0.5f);
    S_Quaternion q{axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
    // axis need not be unit because the result is normalised; a zero-length result becomes
    // S_Quaternion{}.
    float l = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (std::fabs(l - 1.0f) < kMathEps) {
        out = q;
    } else if (l >= kMathEps) {
        float inv = 1.0f / std::sqrt(l);
        out = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
    } else {
        out = S_Quaternion{};
    }
}

void QuatMultiply(const S_Quaternion& a, const S_Quaternion& b, S_Quaternion& out)
{
    // Built in a local so out may be a or b.
    S_Quaternion r;
    r.w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
    r.x = a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y);
    r.y = a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z);
    r.z = a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x);
    out = r;
}

void QuatNormalize(S_Quaternion& q)
{
    float l = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (l <= kMathEps) {
        S_Vector3 v{q.x, q.y, q.z};
        NullVectorToAxis(v);
        q = {v.x, v.y, v.z, 0.0f};
        return;
    }
    float inv = 1.0f / std::sqrt(l);
    // The sign is flipped so w ends non-negative: q and -q give the same turn, and this picks one
    // form.
    if (q.w < 0.0f)
        inv = -inv;
    q = {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

void QuatSlerp(const S_Quaternion& from, const S_Quaternion& to, float t, S_Quaternion& out)
{
    float c = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    S_Quaternion target = to;
    // A negative dot means to lies on the far hemisphere; negating it takes the shorter of the two
    // arcs.
    if (c < 0.0f) {
        c = -c;
        target = {-to.x, -to.y, -to.z, -to.w};
    }
    float w0, w1;
    if (1.0 - c > 0.0001) {
        float theta = std::acos(c);
        float s = std::sin(theta);
        w0 = std::sin((1.0f - t) * theta) / s;
        w1 = std::sin(t * theta) / s;
    } else {
        // Nearly parallel inputs would divide by sin(theta) near zero, so the weights are linear
        // and the result is not renormalised.
        w0 = 1.0f - t;
        w1 = t;
    }
    out = {w0 * from.x + w1 * target.x, w0 * from.y + w1 * target.y, w0 * from.z + w1 * target.z,
           w0 * from.w + w1 * target.w};
}

void QuatFromMat34(const S_Matrix34& m, S_Quaternion& out)
{
    S_Vector3 s;
    Mat34GetScale(m, s);
    // With no usable columns at all, no rotation can be recovered.
    if (s.x + s.y + s.z < kMathEps) {
        out = S_Quaternion{};
        return;
    }
    if (s.x * s.y * s.z < kMathEps) {
        // A collapsed axis: rebuild it from the other two columns of m, in
        // the order that gives a right-handed basis (X = Y x Z; Z x Y would
        // turn the recovered orientation half a turn about Y). When they give
        // nothing either, its diagonal element alone is set.
        S_Matrix34 repaired = m;
        const S_Vector3 c0 = Column(m, 0), c1 = Column(m, 1), c2 = Column(m, 2);
        const float scale[3] = {s.x, s.y, s.z};
        for (int c = 0; c < 3; ++c) {
            if (scale[c] >= kMathEps)
                continue;
            S_Vector3 rebuilt;
            if (c == 0)
                Vec3Cross(c1, c2, rebuilt);
            else if (c == 1)
                Vec3Cross(c2, c0, rebuilt);
            else
                Vec3Cross(c0, c1, rebuilt);
            SetColumn(repaired, c, rebuilt);
            if (std::sqrt(LengthSquared(rebuilt)) < kMathEps)
                repaired(c, c) = 1.0f;
        }
        // This repeats the test above, so the recursive call below never enters the repair branch
        // again and recurses at most once.
        Mat34GetScale(repaired, s);
        if (s.x * s.y * s.z < kMathEps) {
            out = S_Quaternion{};
            return;
        }
        QuatFromMat34(repaired, out);
        return;
    }

    // Columns divided by their lengths: the unit images of the Y and X axes with the scale
    // removed.
    const S_Vector3 yAxis{m(0, 1) / s.y, m(1, 1) / s.y, m(2, 1) / s.y};
    const S_Vector3 xAxis{m(0, 0) / s.x, m(1, 0) / s.x, m(2, 0) / s.x};

    // Swing: the turn carrying the Y axis onto yAxis, about Y x yAxis.
    S_Quaternion swing;
    if (std::fabs(yAxis.y) < 1.0f) {
        S_Vector3 n{yAxis.z, 0.0f, -yAxis.x};
        MakeUnit(n);
        // acos(yAxis.y) is the angle between Y and yAxis; for yAxis = (0, 0, 1), n = (1, 0, 0) and
        // the swing turns pi/2 about (-1, 0, 0).
        QuatFromAxisAngle({-n.x, -n.y, -n.z}, std::acos(yAxis.y), swing);
    } else if (yAxis.y > 0.0f) {
        swing = S_Quaternion{};
    } else {
        // yAxis = -Y: a half turn about Z.
        swing = {0.0f, 0.0f, 1.0f, 0.0f};
    }

    // The X axis after the swing: the image of (1, 1, 0) less the image of Y.
    S_Matrix34 swingMatrix;
    QuatToMat34(swing, swingMatrix);
    S_Vector3 a;
    Mat34RotateVector(swingMatrix, {1.0f, 1.0f, 0.0f}, a);
    a = {a.x - yAxis.x, a.y - yAxis.y, a.z - yAxis.z};
    const S_Vector3& b = xAxis;
    float c = Vec3Dot(a, b);

    // Twist about the new Y axis, turning that X axis onto xAxis.
    S_Vector3 n;
    Vec3Cross(a, b, n);
    S_Vector3 axis;
    float angle;
    // Within 0.99999 of plus or minus 1 acos loses precision, so the angle is snapped to 0 or pi.
    if (std::fabs(c) < 0.99999f) {
        MakeUnit(n);
        axis = {-n.x, -n.y, -n.z};
        angle = std::acos(c);
    } else {
        angle = c > 0.0f ? 0.0f : kMathPi;
        S_Vector3 sum{xAxis.x + yAxis.x, xAxis.y + yAxis.y, xAxis.z + yAxis.z};
        // A cross product too short to carry a direction would make a half
        // turn vanish into the identity: the new Y axis serves then.
        if (Vec3Dot(n, sum) > 0.0f && LengthSquared(n) >= kMathEps)
            axis = {-n.x, -n.y, -n.z};
        else
            axis = yAxis;
    }
    S_Quaternion twist;
    QuatFromAxisAngle(axis, angle, twist);

    QuatMultiply(swing, twist, out);
    // QuatNormalize also makes w non-negative.
    QuatNormalize(out);
}

// ---- Vectors ----------------------------------------------------------------

void Vec3Cross(const S_Vector3& a, const S_Vector3& b, S_Vector3& out)
{
    // Built in a local so out may alias a or b.
    S_Vector3 r{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    out = r;
}

float Vec3AngleBetween(const S_Vector3& a, const S_Vector3& b)
{
    float p = LengthSquared(a) * LengthSquared(b);
    // A zero-length input has no direction, so 0 is returned.
    if (p < kMathEps)
        return 0.0f;
    float c = Vec3Dot(a, b) / std::sqrt(p);
    // Rounding can push the cosine past plus or minus 1, where acos is undefined; the ends are
    // returned directly.
    if (c <= -1.0f)
        return kMathPi;
    if (c >= 1.0f)
        return 0.0f;
    return std::acos(c);
}

void Vec3Slerp(const S_Vector3& from, const S_Vector3& to, float t, S_Vector3& out)
{
    // from and to are taken as unit vectors; the dot is clamped so acos stays defined.
    float c = Vec3Dot(from, to);
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    float theta = std::acos(c);
    // Parallel or opposite inputs make sin(theta) near zero; to is returned for any t.
    if (theta <= kMathEps || kMathPi - theta <= kMathEps) {
        out = to;
        return;
    }
    float s = std::sin(theta);
    float w0 = std::sin((1.0f - t) * theta) / s;
    float w1 = std::sin(t * theta) / s;
    out = {from.x * w0 + to.x * w1, from.y * w0 + to.y * w1, from.z * w0 + to.z * w1};
}
