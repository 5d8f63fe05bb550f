/*
 * Checks the 3x4 matrix, quaternion, vector and box helpers against expectations built by hand.
 * Helpers in the anonymous namespace build test matrices (a pure translation, a quarter turn about
 * Z) and compare results: SameRotation accepts q or -q, MatricesNear checks all twelve elements,
 * and ExpectOrthonormalRightHanded checks a rotation frame. The tests pin down conventions other
 * code depends on: QuatToMat34 turns the opposite way to the textbook matrix, Mat34Multiply(a, b)
 * applies a first and then b, and QuatFromMat34 always returns w >= 0. They also pin the fallbacks
 * for degenerate input, such as a zero matrix, a zero axis or a null direction.
 */
#include "core/Math.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Absolute tolerance for results that pass through sqrt, sin or cos, where exact equality would
// fail on rounding.
constexpr float kTol = 1e-5f;

// Sets only column 3, so it relies on a default-built S_Matrix34 being the identity; the half-turn
// matrix below relies on the same thing.
S_Matrix34 Translation(float x, float y, float z)
{
    // m(row, column) indexing; column 3 is the translation.
    S_Matrix34 m;
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// A quarter turn about Z that carries X onto Y.
S_Matrix34 QuarterTurnZ()
{
    // Worked example: (1, 2, 3) becomes (0*1 - 1*2, 1*1 + 0*2, 3) = (-2, 1, 3), which
    // TransformsAndScale checks.
    S_Matrix34 m;
    m(0, 0) = 0.0f;
    m(0, 1) = -1.0f;
    m(1, 0) = 1.0f;
    m(1, 1) = 0.0f;
    return m;
}

// Divides each component by the length, so it only suits nonzero input; (0, 0, 1, 1) becomes (0,
// 0, 0.7071, 0.7071), a quarter turn about Z.
S_Quaternion Unit(S_Quaternion q)
{
    float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// -q gives the same rotation as q, so the round-trip tests feed in both signs.
S_Quaternion Negated(const S_Quaternion& q) { return {-q.x, -q.y, -q.z, -q.w}; }

// Same rotation: q or -q.
::testing::AssertionResult SameRotation(const S_Quaternion& a, const S_Quaternion& b, float tol)
{
    // For unit quaternions the 4D dot product is +1 or -1 exactly when a equals b or -b. For
    // example, q against Negated(q) gives d = -1 and passes.
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (std::fabs(std::fabs(d) - 1.0f) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

::testing::AssertionResult MatricesNear(const S_Matrix34& a, const S_Matrix34& b, float tol)
{
    // Compares the raw storage in order and reports the first index that is off by more than tol;
    // a tol of 0 demands exact equality.
    for (int i = 0; i < 12; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tol)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

// The three columns are the images of the X, Y and Z axes.
void ExpectOrthonormalRightHanded(const S_Matrix34& m)
{
    S_Vector3 c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = {m(0, k), m(1, k), m(2, k)};
    for (int i = 0; i < 3; ++i) {
        // Each column must have length 1.
        EXPECT_NEAR(Vec3Dot(c[i], c[i]), 1.0f, kTol) << "column " << i;
        // Each pair of columns must be perpendicular; j starts at i + 1 so every pair is checked
        // once.
        for (int j = i + 1; j < 3; ++j)
            EXPECT_NEAR(Vec3Dot(c[i], c[j]), 0.0f, kTol) << "columns " << i << ", " << j;
    }
    S_Vector3 x;
    // For an orthonormal frame, cross(Y, Z) dotted with X is the determinant: +1 if right-handed,
    // -1 if mirrored.
    Vec3Cross(c[1], c[2], x);
    EXPECT_NEAR(Vec3Dot(x, c[0]), 1.0f, kTol);
}

float QuatLength(const S_Quaternion& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

} // namespace

// The expected array fits a layout of three rows of four floats, with the fourth float of each row
// holding the translation.
TEST(Math, IdentityMatrixConstant)
{
    const float expected[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(g_IdentityMatrix34.m[i], expected[i]);
}

TEST(Math, QuatToMat34IsTransposeOfTextbook)
{
    // The game's matrix of a quaternion about an axis turns the other way
    // round than the textbook one: +90 degrees about Z carries X onto -Y.
    S_Quaternion q;
    // Half of pi about +Z; a textbook matrix would carry X onto +Y, and the test asserts -Y
    // instead.
    QuatFromAxisAngle({0, 0, 1}, 1.5707963f, q);
    S_Matrix34 m;
    QuatToMat34(q, m);
    S_Vector3 x;
    Mat34RotateVector(m, {1, 0, 0}, x);
    EXPECT_NEAR(x.x, 0.0f, kTol);
    EXPECT_NEAR(x.y, -1.0f, kTol);
    EXPECT_NEAR(x.z, 0.0f, kTol);

    // Mat34RotationY follows the same convention.
    const float angles[] = {0.3f, -1.2f, 2.9f};
    for (float a : angles) {
        S_Matrix34 fromQuat, fromAngle;
        QuatFromAxisAngle({0, 1, 0}, a, q);
        QuatToMat34(q, fromQuat);
        Mat34RotationY(a, fromAngle);
        EXPECT_TRUE(MatricesNear(fromQuat, fromAngle, kTol)) << a;
    }
}

TEST(Math, QuatIdentityAndItsNegativeGiveIdentity)
{
    const S_Quaternion cases[] = {{0, 0, 0, 1}, {0, 0, 0, -1}};
    for (const S_Quaternion& q : cases) {
        // Translation (4, 5, 6) plus a stray 7 at (0, 1) show that QuatToMat34 overwrites the
        // whole 3x3 block but leaves column 3 alone.
        S_Matrix34 m = Translation(4, 5, 6);
        m(0, 1) = 7.0f;
        QuatToMat34(q, m);
        // Tolerance 0: both w = 1 and w = -1 must give an exactly exact identity rotation.
        EXPECT_TRUE(MatricesNear(m, Translation(4, 5, 6), 0.0f)) << "translation untouched, rotation identity";
        S_Vector3 d;
        // The direction of the identity is (0, 1, 0), which is the Y column.
        QuatGetDirection(q, d);
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.y, 1.0f);
        EXPECT_EQ(d.z, 0.0f);
    }
}

// Half turns have w = 0, so the sign of the result cannot come from w; the last case turns Y
// almost upside down.
TEST(Math, QuatRoundTripThroughMatrix)
{
    struct Case {
        const char* what;
        S_Quaternion q;
    };
    const Case cases[] = {
        {"identity", {0, 0, 0, 1}},
        {"half turn about Z", {0, 0, 1, 0}},
        {"half turn about X", {1, 0, 0, 0}},
        {"half turn about Y", {0, 1, 0, 0}},
        {"quarter about Z", Unit({0, 0, 1, 1})},
        {"quarter about X", Unit({1, 0, 0, 1})},
        {"quarter about Y", Unit({0, 1, 0, 1})},
        {"general", Unit({0.3f, -0.5f, 0.2f, 0.7f})},
        {"general, w < 0", Unit({0.1f, 0.6f, -0.4f, -0.3f})},
        {"Y axis pointing down", Unit({0.9f, 0.0f, 0.05f, 0.1f})},
    };
    for (const Case& c : cases) {
        // Each case runs with both signs, which must give one matrix and one w >= 0 quaternion
        // back.
        for (const S_Quaternion& q : {c.q, Negated(c.q)}) {
            S_Matrix34 m;
            QuatToMat34(q, m);
            S_Quaternion back;
            QuatFromMat34(m, back);
            EXPECT_NEAR(QuatLength(back), 1.0f, kTol) << c.what;
            // With w >= 0 enforced, an input with w < 0 comes back as its negative, which is why
            // SameRotation is used rather than a comparison per component.
            EXPECT_GE(back.w, 0.0f) << c.what;
            EXPECT_TRUE(SameRotation(back, q, 1e-4f)) << c.what;
            S_Matrix34 again;
            QuatToMat34(back, again);
            // Converting the recovered quaternion again must reproduce the matrix, which is a
            // check that does not care about sign.
            EXPECT_TRUE(MatricesNear(again, m, 1e-3f)) << c.what;
        }
    }
}

TEST(Math, QuatRoundTripRandomOrientations)
{
    // A fixed seed keeps the 500 orientations the same on every run.
    GameSrand(1234);
    // Maps GameRand into [-1, 1]; the four draws are normalised by Unit.
    auto r = [] { return GameRand() / float(kGameRandMax) * 2.0f - 1.0f; };
    int checked = 0;
    for (int i = 0; i < 500; ++i) {
        S_Quaternion q = Unit({r(), r(), r(), r()});
        S_Matrix34 m;
        QuatToMat34(q, m);
        S_Quaternion back;
        QuatFromMat34(m, back);
        ASSERT_NEAR(QuatLength(back), 1.0f, kTol);
        // Twists within the 0.99999 threshold snap to none; their matrices
        // still agree to about 5e-3.
        S_Matrix34 again;
        QuatToMat34(back, again);
        EXPECT_TRUE(MatricesNear(again, m, 1e-2f)) << i;
        if (SameRotation(back, q, 1e-4f))
            ++checked;
    }
    // Up to 9 of the 500 may differ from q by more than 1e-4 in the dot product (the snapped
    // twists) while still passing the matrix check.
    EXPECT_GT(checked, 490);
}

TEST(Math, QuatFromMat34SpecialMatrices)
{
    S_Quaternion q;
    QuatFromMat34(g_IdentityMatrix34, q);
    EXPECT_TRUE(SameRotation(q, {0, 0, 0, 1}, 1e-6f));

    // Half a turn about Z.
    S_Matrix34 half;
    // Diagonal (-1, -1, 1): a half turn about Z, so q is (0, 0, +-1, 0), with w at the 0 boundary
    // and required not to be negative.
    half(0, 0) = -1.0f;
    half(1, 1) = -1.0f;
    QuatFromMat34(half, q);
    EXPECT_NEAR(std::fabs(q.z), 1.0f, kTol);
    EXPECT_NEAR(q.w, 0.0f, kTol);
    EXPECT_GE(q.w, 0.0f);

    // Scaled by 3 along each axis: scale removed.
    S_Quaternion general = Unit({0.3f, -0.5f, 0.2f, 0.7f});
    S_Matrix34 m;
    QuatToMat34(general, m);
    S_Matrix34 scaled = m;
    // Uniform scale 3 on the 3x3 block only; the extracted quaternion must match the unscaled one
    // component by component.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            scaled(r, c) *= 3.0f;
    S_Quaternion fromPlain, fromScaled;
    QuatFromMat34(m, fromPlain);
    QuatFromMat34(scaled, fromScaled);
    EXPECT_NEAR(fromScaled.x, fromPlain.x, kTol);
    EXPECT_NEAR(fromScaled.y, fromPlain.y, kTol);
    EXPECT_NEAR(fromScaled.z, fromPlain.z, kTol);
    EXPECT_NEAR(fromScaled.w, fromPlain.w, kTol);

    // All zero: the identity.
    S_Matrix34 zero;
    // Every element is zero, translation included; the identity must come back with tolerance 0.
    for (float& e : zero.m)
        e = 0.0f;
    QuatFromMat34(zero, q);
    EXPECT_TRUE(SameRotation(q, {0, 0, 0, 1}, 0.0f));
}

TEST(Math, QuatFromMat34CollapsedColumns)
{
    S_Quaternion general = Unit({0.3f, -0.5f, 0.2f, 0.7f});
    S_Matrix34 rot;
    QuatToMat34(general, rot);
    struct Case {
        const char* what;
        // A value of -1 means no second column is zeroed.
        int zeroColumns[2];
    };
    const Case cases[] = {
        {"column 0", {0, -1}}, {"column 1", {1, -1}}, {"column 2", {2, -1}},
        {"columns 0 and 1", {0, 1}}, {"columns 1 and 2", {1, 2}},
    };
    for (const Case& c : cases) {
        S_Matrix34 m = rot;
        for (int col : c.zeroColumns)
            if (col >= 0)
                m(0, col) = m(1, col) = m(2, col) = 0.0f;
        // The 9s are a sentinel: if q were left unwritten, the length check would fail.
        S_Quaternion q{9, 9, 9, 9};
        QuatFromMat34(m, q);
        EXPECT_NEAR(QuatLength(q), 1.0f, kTol) << c.what;
        EXPECT_GE(q.w, 0.0f) << c.what;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << c.what;
    }
    // One collapsed column of a rotation is rebuilt from the other two: the
    // rotation comes back whole, whichever column it was.
    for (int col = 0; col < 3; ++col) {
        S_Matrix34 m = rot;
        m(0, col) = m(1, col) = m(2, col) = 0.0f;
        S_Quaternion q;
        QuatFromMat34(m, q);
        EXPECT_TRUE(SameRotation(q, general, 1e-4f)) << "column " << col;
    }
}

// Since Mat34Multiply(ma, mb) applies ma first, this shows the quaternion product a*b means a and
// then b.
TEST(Math, QuatMultiplyAppliesFirstThenSecond)
{
    S_Quaternion a = Unit({0.3f, -0.5f, 0.2f, 0.7f}), b = Unit({-0.2f, 0.1f, 0.6f, 0.4f}), ab;
    QuatMultiply(a, b, ab);
    S_Matrix34 ma, mb, mab, product;
    QuatToMat34(a, ma);
    QuatToMat34(b, mb);
    QuatToMat34(ab, mab);
    Mat34Multiply(ma, mb, product);
    EXPECT_TRUE(MatricesNear(mab, product, kTol));
}

TEST(Math, QuatSlerp)
{
    S_Quaternion q = Unit({0.3f, -0.5f, 0.2f, 0.7f});
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        S_Quaternion out;
        // The end point -q is the same rotation, so the result stays q itself for every t tried,
        // including t = 1, rather than turning through 4D space.
        QuatSlerp(q, Negated(q), t, out);
        EXPECT_NEAR(out.x, q.x, kTol) << t;
        EXPECT_NEAR(out.y, q.y, kTol) << t;
        EXPECT_NEAR(out.z, q.z, kTol) << t;
        EXPECT_NEAR(out.w, q.w, kTol) << t;
    }
    S_Quaternion from{0, 0, 0, 1}, to, mid, expected;
    QuatFromAxisAngle({0, 0, 1}, 1.0f, to);
    QuatFromAxisAngle({0, 0, 1}, 0.5f, expected);
    // Halfway from no turn to 1 radian about Z is 0.5 radian about Z.
    QuatSlerp(from, to, 0.5f, mid);
    EXPECT_TRUE(SameRotation(mid, expected, 1e-5f));
    QuatSlerp(from, to, 1.0f, mid);
    EXPECT_TRUE(SameRotation(mid, to, 1e-6f));
}

TEST(Math, QuatNormalize)
{
    struct Case {
        S_Quaternion in, out;
    };
    // Results have w >= 0. For example, (0, 3, 0, -4) has length 5, becomes (0, 0.6, 0, -0.8) and
    // is flipped to (0, -0.6, 0, 0.8). All-zero input gives (0, 0, 1, 0). The near-zero case
    // expects y = -1 and z within kTol of 0, not the input's own direction (0, -0.447, 0.894, 0).
    const Case cases[] = {
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 0, 0, -3}, {0, 0, 0, 1}},
        {{0, 3, 0, -4}, {0, -0.6f, 0, 0.8f}},
        {{0, 0, 0, 0}, {0, 0, 1, 0}},
        {{0, -1e-6f, 2e-6f, 0}, {0, -1, 2e-6f, 0}},
    };
    for (const Case& c : cases) {
        S_Quaternion q = c.in;
        QuatNormalize(q);
        EXPECT_NEAR(q.x, c.out.x, kTol);
        EXPECT_NEAR(q.y, c.out.y, kTol);
        EXPECT_NEAR(q.z, c.out.z, kTol);
        EXPECT_NEAR(q.w, c.out.w, kTol);
    }
}

TEST(Math, QuatFromAxisAngleNullAxis)
{
    S_Quaternion q;
    // A zero axis must give exactly the identity, whatever the angle.
    QuatFromAxisAngle({0, 0, 0}, 3.14159265f, q);
    EXPECT_TRUE(SameRotation(q, {0, 0, 0, 1}, 0.0f));
    // A long axis is normalised away.
    QuatFromAxisAngle({0, 0, 10}, 1.0f, q);
    EXPECT_NEAR(QuatLength(q), 1.0f, kTol);
}

TEST(Math, Mat34Inverse)
{
    S_Matrix34 out;
    // Singular: a zero column gives exactly the identity, translation zero.
    S_Matrix34 singular = Translation(3, 4, 5);
    singular(0, 1) = singular(1, 1) = singular(2, 1) = 0.0f;
    Mat34Inverse(singular, out);
    EXPECT_TRUE(MatricesNear(out, g_IdentityMatrix34, 0.0f));

    Mat34Inverse(Translation(1, -2, 3), out);
    // A pure translation inverts exactly to its negation, which is why the tolerance is 0.
    EXPECT_TRUE(MatricesNear(out, Translation(-1, 2, -3), 0.0f));

    // A general matrix (rotation, scale, translation) times its inverse.
    S_Quaternion q = Unit({0.3f, -0.5f, 0.2f, 0.7f});
    S_Matrix34 m = Translation(5, -6, 7);
    // Keeps translation (5, -6, 7) and sets the rotation; then column 0 is doubled, so the inverse
    // must undo a scale that is not uniform.
    QuatToMat34(q, m);
    for (int r = 0; r < 3; ++r)
        m(r, 0) *= 2.0f;
    Mat34Inverse(m, out);
    S_Matrix34 both;
    // The product must give the identity in both orders.
    Mat34Multiply(m, out, both);
    EXPECT_TRUE(MatricesNear(both, g_IdentityMatrix34, 1e-5f));
    Mat34Multiply(out, m, both);
    EXPECT_TRUE(MatricesNear(both, g_IdentityMatrix34, 1e-5f));
}

TEST(Math, Mat34MultiplyOrder)
{
    // Translate by (1, 0, 0) first, then a quarter turn about Z: the origin
    // ends at the turn's image of (1, 0, 0).
    S_Matrix34 out;
    Mat34Multiply(Translation(1, 0, 0), QuarterTurnZ(), out);
    S_Vector3 p;
    Mat34TransformPoint(out, {0, 0, 0}, p);
    EXPECT_NEAR(p.x, 0.0f, kTol);
    EXPECT_NEAR(p.y, 1.0f, kTol);
    EXPECT_NEAR(p.z, 0.0f, kTol);
    // The other way round it stays at (1, 0, 0).
    Mat34Multiply(QuarterTurnZ(), Translation(1, 0, 0), out);
    Mat34TransformPoint(out, {0, 0, 0}, p);
    EXPECT_NEAR(p.x, 1.0f, kTol);
    EXPECT_NEAR(p.y, 0.0f, kTol);

    // The rotation-only product takes its operands the other way round and
    // b's translation.
    S_Quaternion qa = Unit({0.3f, -0.5f, 0.2f, 0.7f}), qb = Unit({-0.2f, 0.1f, 0.6f, 0.4f});
    S_Matrix34 a = Translation(1, 2, 3), b = Translation(4, 5, 6), full, rot;
    QuatToMat34(qa, a);
    QuatToMat34(qb, b);
    // Because of the operand order, the full product to compare is b then a.
    Mat34Multiply(b, a, full);
    Mat34MultiplyRotation(a, b, rot);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rot(r, c), full(r, c), kTol);
        EXPECT_EQ(rot(r, 3), b(r, 3));
    }
}

TEST(Math, TransformsAndScale)
{
    S_Matrix34 m = QuarterTurnZ();
    m(0, 3) = 10;
    m(1, 3) = 20;
    m(2, 3) = 30;
    S_Vector3 p, v{1, 2, 3};
    Mat34TransformPoint(m, v, p);
    EXPECT_FLOAT_EQ(p.x, 8);
    EXPECT_FLOAT_EQ(p.y, 21);
    EXPECT_FLOAT_EQ(p.z, 33);
    Mat34TransformPointInPlace(m, v);
    EXPECT_FLOAT_EQ(v.x, 8);
    EXPECT_FLOAT_EQ(v.y, 21);
    EXPECT_FLOAT_EQ(v.z, 33);
    // Translation is ignored, so only the rotation (-2, 1, 3) remains.
    Mat34RotateVector(m, {1, 2, 3}, p);
    EXPECT_FLOAT_EQ(p.x, -2);
    EXPECT_FLOAT_EQ(p.y, 1);
    EXPECT_FLOAT_EQ(p.z, 3);

    // Column 0 becomes (0, 2, 0) and column 2 becomes (0, 0, 0.5), so the per-column lengths read
    // back as (2, 1, 0.5).
    for (int r = 0; r < 3; ++r) {
        m(r, 0) *= 2.0f;
        m(r, 2) *= 0.5f;
    }
    Mat34GetScale(m, p);
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, 1);
    EXPECT_FLOAT_EQ(p.z, 0.5f);
}

TEST(Math, FixedRotations)
{
    S_Matrix34 m = Translation(1, 2, 3);
    // Keeps the translation and replaces the 3x3 block with the rows listed below.
    Mat34RotateXMinus90(m);
    const float rows[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m(r, c), rows[r * 3 + c], 1e-7f);
    // The entries come from float cos and sin, not exact constants, so m(1, 1) is a tiny nonzero
    // number and the comparisons use 1e-7.
    EXPECT_NE(m(1, 1), 0.0f) << "carries the rounding of cos(-pi/2)";
    EXPECT_EQ(m(0, 3), 1.0f);
    EXPECT_EQ(m(2, 3), 3.0f);

    // Overwrites the whole matrix, translation included. It uses sin at (2, 0) and -sin at (0, 2),
    // the transpose of the textbook Y rotation, which matches QuatToMat34.
    Mat34RotationY(0.5f, m);
    EXPECT_FLOAT_EQ(m(0, 0), std::cos(0.5f));
    EXPECT_FLOAT_EQ(m(0, 2), -std::sin(0.5f));
    EXPECT_FLOAT_EQ(m(2, 0), std::sin(0.5f));
    EXPECT_EQ(m(1, 1), 1.0f);
    EXPECT_EQ(m(0, 3), 0.0f);
}

TEST(Math, DirectionBuilders)
{
    struct Case {
        const char* what;
        S_Vector3 d;
        S_Vector3 y;       // expected Y column
        S_Vector3 z;       // expected Z column
    };
    // The direction, normalised, becomes the Y column. Z is world Z unless the direction lies
    // along the Z axis, and then it is world Y. A null vector is treated as +Z, and a tiny vector
    // still normalises to full length.
    const Case cases[] = {
        {"null vector", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"along Z: world-Y fallback", {0, 0, 5}, {0, 0, 1}, {0, 1, 0}},
        {"down Z", {0, 0, -2}, {0, 0, -1}, {0, 1, 0}},
        {"forward", {0, 3, 0}, {0, 1, 0}, {0, 0, 1}},
        {"tiny x", {-1e-5f, 0, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"unit, kept", {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        S_Matrix34 m = Translation(7, 8, 9);
        Mat34FromDirection(c.d.x, c.d.y, c.d.z, m);
        ExpectOrthonormalRightHanded(m);
        EXPECT_NEAR(m(0, 1), c.y.x, kTol) << c.what;
        EXPECT_NEAR(m(1, 1), c.y.y, kTol) << c.what;
        EXPECT_NEAR(m(2, 1), c.y.z, kTol) << c.what;
        EXPECT_NEAR(m(0, 2), c.z.x, kTol) << c.what;
        EXPECT_NEAR(m(1, 2), c.z.y, kTol) << c.what;
        EXPECT_NEAR(m(2, 2), c.z.z, kTol) << c.what;
        // Mat34FromDirection leaves the translation alone.
        EXPECT_EQ(m(0, 3), 7.0f) << c.what;
        EXPECT_EQ(m(2, 3), 9.0f) << c.what;

        S_Matrix34 roll;
        // The roll variant must give the same 3x3 block exactly, bit for bit.
        Mat34FromDirectionRoll(roll, c.d);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(roll(r, k), m(r, k)) << c.what;
    }

    // The direction of a quaternion is its matrix's Y column.
    S_Quaternion q = Unit({0.3f, -0.5f, 0.2f, 0.7f});
    S_Matrix34 m;
    QuatToMat34(q, m);
    S_Vector3 d;
    QuatGetDirection(q, d);
    EXPECT_NEAR(d.x, m(0, 1), kTol);
    EXPECT_NEAR(d.y, m(1, 1), kTol);
    EXPECT_NEAR(d.z, m(2, 1), kTol);
}

TEST(Math, DirectionUpBuilder)
{
    struct Case {
        const char* what;
        S_Vector3 d, up, z;
    };
    // Z is the up vector with its component along the direction removed and then normalised, so
    // (0, 1, 1) against (0, 1, 0) gives (0, 0, 1). An up vector parallel to the direction falls
    // back to world Z, and if the direction is along world Z it falls back to world Y.
    const Case cases[] = {
        {"up along X", {0, 1, 0}, {2, 0, 0}, {1, 0, 0}},
        {"slanted up", {0, 1, 0}, {0, 1, 1}, {0, 0, 1}},
        {"up parallel to direction: world Z", {0, 1, 0}, {0, 3, 0}, {0, 0, 1}},
        {"both vertical: world Y", {0, 0, 1}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        S_Matrix34 m;
        Mat34FromDirectionUp(c.d.x, c.d.y, c.d.z, c.up, m);
        ExpectOrthonormalRightHanded(m);
        EXPECT_NEAR(m(0, 2), c.z.x, kTol) << c.what;
        EXPECT_NEAR(m(1, 2), c.z.y, kTol) << c.what;
        EXPECT_NEAR(m(2, 2), c.z.z, kTol) << c.what;
    }
}

TEST(Math, Vectors)
{
    S_Vector3 c;
    Vec3Cross({1, 0, 0}, {0, 1, 0}, c);
    EXPECT_EQ(c.z, 1.0f);
    EXPECT_EQ(c.x, 0.0f);

    // A zero-length input gives 0. Opposite vectors give exactly the constant 3.14159f, and
    // parallel vectors of any length give 0.
    EXPECT_EQ(Vec3AngleBetween({0, 0, 0}, {1, 0, 0}), 0.0f);
    EXPECT_EQ(Vec3AngleBetween({1, 0, 0}, {-1, 0, 0}), 3.14159f);
    EXPECT_EQ(Vec3AngleBetween({2, 0, 0}, {3, 0, 0}), 0.0f);
    EXPECT_NEAR(Vec3AngleBetween({1, 0, 0}, {0, 5, 0}), 1.5707963f, kTol);

    S_Vector3 out;
    for (float t : {0.0f, 0.5f, 1.0f}) {
        // For opposite vectors the result is the end vector (-1, 0, 0) at every t, even t = 0.
        Vec3Slerp({1, 0, 0}, {-1, 0, 0}, t, out);
        EXPECT_EQ(out.x, -1.0f) << t;
    }
    Vec3Slerp({1, 0, 0}, {0, 1, 0}, 0.5f, out);
    EXPECT_NEAR(out.x, 0.70710678f, kTol);
    EXPECT_NEAR(out.y, 0.70710678f, kTol);
    // Identical inputs come back unchanged.
    Vec3Slerp({1, 0, 0}, {1, 0, 0}, 0.5f, out);
    EXPECT_EQ(out.x, 1.0f);
}

TEST(Math, InlineHelpersAndBoxes)
{
    EXPECT_EQ(FloatAbs(-2.5f), 2.5f);
    EXPECT_EQ(VectorLength(3, 4, 12), 13.0f);
    EXPECT_NEAR(FloatCos(0.0f), 1.0f, 0.0f);
    EXPECT_NEAR(FloatSin(1.5707963f), 1.0f, 1e-7f);

    S_BoundingBox box;
    // A default box has minimum at +FLT_MAX and maximum at -FLT_MAX, so any first point widens
    // both limits; that inverted state counts as empty.
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_EQ(box.minimum.y, 3.4028235e38f);
    EXPECT_EQ(box.maximum.z, -3.4028235e38f);
    box.minimum = {-1, -2, -3};
    box.maximum = {4, 5, 6};
    EXPECT_FALSE(box.IsEmpty());
    S_Vector3 c[8];
    // The corners checked fit bit 0 choosing x, bit 1 choosing y and bit 2 choosing z from the
    // maximum. Index 5 (binary 101) is therefore (max x, min y, max z), as asserted.
    GetBoxCorners(box, c);
    EXPECT_EQ(c[0].x, -1.0f);
    EXPECT_EQ(c[0].z, -3.0f);
    EXPECT_EQ(c[7].y, 5.0f);
    EXPECT_EQ(c[5].x, 4.0f);
    EXPECT_EQ(c[5].y, -2.0f);
    EXPECT_EQ(c[5].z, 6.0f);
    // Reset brings back the inverted, empty limits.
    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
}
