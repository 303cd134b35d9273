// The maths value types as compiled scripts use them, against the engine's internal calls:
// the tables hold the documented values, quirks included.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include "scripting/engine/Maths.h"
#include "talvex/TalvexInternal.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/corlib/List.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace mathstest
{
using namespace KyrelEngine;
// Named here so that the engine's own classes of these names do not make them ambiguous.
using KyrelEngine::Bounds;
using KyrelEngine::Plane;
using KyrelEngine::Ray;
using KyrelEngine::Rect;


// Calls the maths functions that compiled scripts use with fixed inputs and compares the answers
// with written-out numbers: exactly where a rule is sharp, within a tolerance where rounding
// enters. A shared fixture brings up the live engine before a test body runs, because part of the
// functions end in engine calls and the boxing, string and list checks need the scripting runtime.
// Functions that raise are run through liveengine::RaisedBy, which turns the exception into text.
// The last test leaves arithmetic behind and checks that the plain-value trait agrees with the
// runtime's pointerFree flag, then that such values survive garbage collections.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The suite-level start ignores its result; SetUp asks again before each test and asserts on it
// with the error text. A fatal failure there makes gtest skip the test body, so a dead engine
// shows up as a message and not as a crash inside a test.
class Maths : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

// A null string becomes the text "<null>", so a comparison fails with something readable instead
// of converting a null pointer.
std::string Utf8(TalvexString* text)
{
    return text != nullptr ? TalvexStringToUtf8(text) : std::string("<null>");
}

// A tolerance of 0 asks for equal values, and callers pass it where the result must be exact. A
// NaN component fails under any tolerance, since its difference is never within the limit.
void ExpectVector(Vector3 actual, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// A vector is divided by its length only when that length is above 1e-5; otherwise the result is
// the zero vector. A NaN length fails that comparison too, so NaN input ends as zero and does not
// spread.
TEST_F(Maths, NormalisationIsZeroAtOrBelowTheThreshold)
{
    Vector2 v2 {3.0f, 4.0f};
    const Vector2 n2 = Vector2_get_normalized(&v2);
    EXPECT_FLOAT_EQ(n2.x, 0.6f);
    EXPECT_FLOAT_EQ(n2.y, 0.8f);
    struct Case { Vector3 in; Vector3 out; };
    const Case cases[] = {
        {{1e-6f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{1e-5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},   // exactly the threshold
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},    // not NaN
        {{kNaN, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        // Vector3_Normalize rewrites its argument, so it works on a copy of the const table row.
        Vector3 v = c.in;
        Vector3_Normalize(&v);
        EXPECT_EQ(v.x, c.out.x);
        EXPECT_EQ(v.y, c.out.y);
        EXPECT_EQ(v.z, c.out.z);
    }
}

TEST_F(Maths, VectorAnglesLerpAndProject)
{
    // The zero vector has no direction; its dot product with up is 0, and the arc cosine of 0 is
    // 90 degrees.
    EXPECT_FLOAT_EQ(Vector3_Angle(Vector3_get_up(), Vector3_get_zero()), 90.0f);
    // The dot product of this normalised direction with itself computes to 1.00000012.
    EXPECT_EQ(Vector3_Angle(Vector3{2.0f, 5.0f, 7.0f}, Vector3{2.0f, 5.0f, 7.0f}), 0.0f);
    EXPECT_FLOAT_EQ(Vector2_Angle(Vector2{1.0f, 0.0f}, Vector2{-1.0f, 0.0f}), 180.0f);
    const Vector3 a {1.0f, 2.0f, 3.0f}, b {5.0f, 6.0f, 7.0f};
    // The factor is clamped to 0..1: 2 acts as 1 and gives b, -1 acts as 0 and gives a. Unclamped,
    // the first would give (9, 10, 11).
    ExpectVector(Vector3_Lerp(a, b, 2.0f), 5.0f, 6.0f, 7.0f, 0.0f);
    ExpectVector(Vector3_Lerp(a, b, -1.0f), 1.0f, 2.0f, 3.0f, 0.0f);
    // Projecting on a zero vector gives zero and not the NaN of 0 / 0.
    ExpectVector(Vector3_Project(a, Vector3_get_zero()), 0.0f, 0.0f, 0.0f, 0.0f);
    // The length of the target cancels out: dot 4 over squared length 4, times 2, is 2, the same
    // as for the unit vector in the next check.
    ExpectVector(Vector3_Project(a, Vector3{0.0f, 2.0f, 0.0f}), 0.0f, 2.0f, 0.0f);
    ExpectVector(Vector3_Project(a, Vector3{0.0f, 1.0f, 0.0f}), 0.0f, 2.0f, 0.0f);
}

TEST_F(Maths, EqualityOperatorsHaveATolerance_EqualsHasNone)
{
    // The y components differ by about 1e-6, which the operator forgives and Equals does not.
    // Equals also looks at the boxed type: a Vector4 with the same first three components is
    // refused.
    Vector3 a {1.0f, 2.0f, 3.0f};
    const Vector3 b {1.0f, 2.000001f, 3.0f};
    EXPECT_TRUE(Vector3_op_Equality(a, b));
    EXPECT_FALSE(Vector3_Equals(&a, TalvexBox<Vector3>(b)));
    EXPECT_TRUE(Vector3_Equals(&a, TalvexBox<Vector3>(a)));
    EXPECT_FALSE(Vector3_Equals(&a, TalvexBox<Vector4>(Vector4{1.0f, 2.0f, 3.0f, 0.0f})));
    // NaN: neither operator holds; Equals holds for two NaNs.
    Vector3 n {kNaN, 0.0f, 0.0f};
    // With NaN the two operators are not opposites, as both answer false. Code that replaces one
    // by the negation of the other changes its result for NaN.
    EXPECT_FALSE(Vector3_op_Equality(n, n));
    EXPECT_FALSE(Vector3_op_Inequality(n, n));
    EXPECT_FALSE(Vector4_op_Equality(Vector4{kNaN, 0, 0, 0}, Vector4{}));
    EXPECT_FALSE(Vector4_op_Inequality(Vector4{kNaN, 0, 0, 0}, Vector4{}));
    EXPECT_TRUE(Vector3_Equals(&n, TalvexBox<Vector3>(n)));
}

TEST_F(Maths, HashesReadTheComponentBits)
{
    // One component is set to 1.0f at a time so that its shift shows alone. The bits of 1.0f are
    // 0x3F800000, or 1065353216: x enters unshifted, y shifted left by 2, which gives 0xFE000000
    // or -33554432, and z shifted right by 2.
    Vector3 x {1.0f, 0.0f, 0.0f}, y {0.0f, 1.0f, 0.0f}, z {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(Vector3_GetHashCode(&x), 1065353216);
    EXPECT_EQ(Vector3_GetHashCode(&y), -33554432);
    EXPECT_EQ(Vector3_GetHashCode(&z), 1065353216 >> 2);
    // -1.0f has the sign bit set (0xBF800000), so a logical shift would give a different, positive
    // number.
    Vector4 w {0.0f, 0.0f, 0.0f, -1.0f};
    EXPECT_EQ(Vector4_GetHashCode(&w), int32_t(0xBF800000u) >> 1);   // arithmetic shift
    Rect r {1.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(Rect_GetHashCode(&r), 1065353216);
}

TEST_F(Maths, IndexersRaiseOutsideTheirComponents)
{
    // The constructor with two arguments leaves z and w at 0.
    Vector4 v4 = Vector4_New(1.0f, 2.0f);
    EXPECT_EQ(v4.z, 0.0f);
    EXPECT_EQ(v4.w, 0.0f);
    EXPECT_EQ(Vector4_get_Item(&v4, 1), 2.0f);
    Vector3 v3 {1.0f, 2.0f, 3.0f};
    Vector2 v2 {1.0f, 2.0f};
    Matrix4x4 m = Matrix4x4_get_identity();
    // The indices sit just outside the valid ranges, on both sides for Vector3 and Matrix4x4: a
    // matrix takes 0 to 15 as a flat index and 0 to 3 as a column. The lambdas capture by
    // reference, so a write that got through would show in v3 afterwards.
    const struct { const char* what; std::function<void()> call; } raising[] = {
        {"Vector4[4]", [&] { Vector4_get_Item(&v4, 4); }},
        {"Vector3[3]", [&] { Vector3_get_Item(&v3, 3); }},
        {"Vector3[-1]=", [&] { Vector3_set_Item(&v3, -1, 0.0f); }},
        {"Vector2[2]", [&] { Vector2_get_Item(&v2, 2); }},
        {"Matrix4x4[16]", [&] { Matrix4x4_get_Item(&m, 16); }},
        {"Matrix4x4[-1]", [&] { Matrix4x4_get_Item(&m, -1); }},
        {"GetColumn(4)", [&] { Matrix4x4_GetColumn(&m, 4); }},
    };
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with that exception name.
    for (const auto& r : raising)
        EXPECT_EQ(liveengine::RaisedBy(r.call).rfind("IndexOutOfRangeException: ", 0), 0u) << r.what;
    EXPECT_EQ(v3.x, 1.0f);
    // (row 4, column 0) is element 4 (m01), not an error.
    m.m01 = 7.0f;
    // Row and column are folded into row + column * 4 before the range check, so only the combined
    // index counts: 4 + 0 * 4 = 4 is in range although row 4 does not exist.
    EXPECT_EQ(Matrix4x4_get_Item(&m, 4, 0), 7.0f);
}

TEST_F(Maths, ToStringFormatsThroughKyrelString)
{
    // Without a format the components show one decimal; a format string such as "F2" is applied to
    // each component. Color32 holds bytes and prints whole numbers.
    Vector3 v {1.0f, 2.5f, -3.0f};
    EXPECT_EQ(Utf8(Vector3_ToString(&v)), "(1.0, 2.5, -3.0)");
    EXPECT_EQ(Utf8(Vector3_ToString(&v, TalvexStringNew("F2"))), "(1.00, 2.50, -3.00)");
    Color32 c {255, 128, 0, 255};
    EXPECT_EQ(Utf8(Color32_ToString(&c)), "RGBA(255, 128, 0, 255)");
    Bounds b {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    EXPECT_EQ(Utf8(Bounds_ToString(&b)), "Center: (0.0, 0.0, 0.0), Extents: (1.0, 1.0, 1.0)");
}

// Compares component by component, so q and -q count as different here although they describe the
// same rotation.
void ExpectQuaternion(Quaternion q, float x, float y, float z, float w, float tolerance = 1e-5f)
{
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

// Covers the turning direction, the degenerate axis, and what the functions do with input that is
// not of unit length.
TEST_F(Maths, QuaternionRotationsAndTheirInternalCalls)
{
    const Vector3 v {1.0f, 2.0f, 3.0f};
    ExpectVector(Quaternion_op_Multiply(Quaternion_get_identity(), v), 1.0f, 2.0f, 3.0f, 0.0f);
    // A quarter turn about +y takes +x to -z; the opposite handedness would give +z.
    ExpectVector(Quaternion_op_Multiply(Quaternion_AngleAxis(90.0f, Vector3_get_up()), Vector3_get_right()), 0.0f, 0.0f, -1.0f);
    // A zero axis gives the identity, whatever the angle.
    ExpectQuaternion(Quaternion_AngleAxis(90.0f, Vector3_get_zero()), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    // The axis has length 2 and is normalised first: y is sin(90 degrees) = 1, where the raw axis
    // would give 2. w is the cosine of a rounded half pi, so it is tiny but not exactly 0.
    ExpectQuaternion(Quaternion_AngleAxis(180.0f, Vector3{0.0f, 2.0f, 0.0f}), 0.0f, 1.0f, 0.0f, std::cos(3.14159265f / 2.0f));
    // The inverse only flips the signs of x, y and z. It does not divide by the squared length,
    // which is 30 here, so it is a true inverse for unit quaternions only.
    ExpectQuaternion(Quaternion_Inverse(Quaternion{1.0f, 2.0f, 3.0f, 4.0f}), -1.0f, -2.0f, -3.0f, 4.0f, 0.0f);
    const Quaternion a = Quaternion_AngleAxis(30.0f, Vector3_get_up()), b = Quaternion_AngleAxis(80.0f, Vector3_get_up());
    // The factor is clamped as in Vector3_Lerp: 1.5 stops at b and -1 stops at a.
    ExpectQuaternion(Quaternion_Slerp(a, b, 1.5f), b.x, b.y, b.z, b.w);
    ExpectQuaternion(Quaternion_Slerp(a, b, -1.0f), a.x, a.y, a.z, a.w);
}

TEST_F(Maths, QuaternionInequalityIsOnTheDotProduct)
{
    const Quaternion q = Quaternion_AngleAxis(40.0f, Vector3{1.0f, 2.0f, 3.0f});
    const Quaternion negated {-q.x, -q.y, -q.z, -q.w};
    EXPECT_TRUE(Quaternion_op_Inequality(q, negated));   // one rotation, dot -1
    EXPECT_FALSE(Quaternion_op_Inequality(q, q));
    // The dot product here is just w, 0.999999, and that already counts as different.
    EXPECT_TRUE(Quaternion_op_Inequality(Quaternion{0.0f, 0.0f, 0.0f, 0.999999f}, Quaternion_get_identity()));
}

TEST_F(Maths, LookRotationOfZeroLogsAndGivesIdentity)
{
    // The capture has to exist before the call whose log it is to hold.
    ConsoleCapture capture;
    ExpectQuaternion(Quaternion_LookRotation(Vector3_get_zero()), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_NE(capture.Text().find("Look rotation viewing vector is zero"), std::string::npos) << capture.Text();
    // A second capture is opened after the zero case, so its text can be searched for a message
    // from the valid call alone.
    ConsoleCapture quiet;
    const Quaternion up = Quaternion_LookRotation(Vector3_get_up());
    // Only the direction that forward ends up in is checked, not the roll around it, which matters
    // because the view direction here is parallel to the up axis.
    ExpectVector(Quaternion_op_Multiply(up, Vector3_get_forward()), 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(quiet.Text().find("Look rotation"), std::string::npos);
}

// Negative angles come back with 360 added: -90 reads as 270 and -45 as 315. Each row turns about
// a single axis, which avoids the case where several angle triples describe one rotation.
TEST_F(Maths, EulerAnglesReadBackInZeroTo360)
{
    struct Case { Vector3 in; Vector3 out; };
    const Case cases[] = {
        {{0.0f, 90.0f, 0.0f}, {0.0f, 90.0f, 0.0f}},
        {{0.0f, -90.0f, 0.0f}, {0.0f, 270.0f, 0.0f}},
        {{30.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, -45.0f}, {0.0f, 0.0f, 315.0f}},
    };
    for (const Case& c : cases)
    {
        Quaternion q = Quaternion_Euler(c.in);
        ExpectVector(Quaternion_get_eulerAngles(&q), c.out.x, c.out.y, c.out.z, 1e-3f);
    }
}

TEST_F(Maths, MatrixProductsTransformsAndInternalCalls)
{
    Matrix4x4 identity = Matrix4x4_get_identity();
    ExpectVector(Matrix4x4_MultiplyPoint(&identity, Vector3{1.0f, 2.0f, 3.0f}), 1.0f, 2.0f, 3.0f, 0.0f);
    // The translation sits in column 3 with w = 1. A point picks it up, 1 + 5 = 6, while a
    // direction passed to MultiplyVector does not and stays at 1.
    Matrix4x4 moved = Matrix4x4_TRS(Vector3{5.0f, 0.0f, 0.0f}, Quaternion_get_identity(), Vector3_get_one());
    EXPECT_EQ(Matrix4x4_GetColumn(&moved, 3).x, 5.0f);
    EXPECT_EQ(Matrix4x4_GetColumn(&moved, 3).w, 1.0f);
    ExpectVector(Matrix4x4_MultiplyPoint(&moved, Vector3{1.0f, 0.0f, 0.0f}), 6.0f, 0.0f, 0.0f);
    ExpectVector(Matrix4x4_MultiplyVector(&moved, Vector3{1.0f, 0.0f, 0.0f}), 1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Matrix4x4_get_isIdentity(&moved));
    Matrix4x4 still = Matrix4x4_TRS(Vector3_get_zero(), Quaternion_get_identity(), Vector3_get_one());
    EXPECT_TRUE(Matrix4x4_get_isIdentity(&still));
    // The product may be off by rounding, which the tolerance of the equality operator absorbs.
    Matrix4x4 back = Matrix4x4_op_Multiply(moved, Matrix4x4_Inverse(moved));
    EXPECT_TRUE(Matrix4x4_op_Equality(back, identity));

    // A matrix without an inverse gives the zero matrix, not infinities or NaN.
    Matrix4x4 zero = Matrix4x4_get_zero();
    EXPECT_TRUE(Matrix4x4_op_Equality(Matrix4x4_Inverse(zero), zero));
    // The result starts as the identity, so finding zero afterwards shows that a failed Invert
    // overwrites its output. Callers cannot count on keeping the old value.
    Matrix4x4 result = identity;
    EXPECT_FALSE(Matrix4x4_Invert(zero, result));
    EXPECT_TRUE(Matrix4x4_op_Equality(result, zero));

    Matrix4x4 nudged = identity;
    nudged.m12 = 1e-6f;
    EXPECT_TRUE(Matrix4x4_op_Equality(nudged, identity));
    EXPECT_FALSE(Matrix4x4_Equals(&nudged, TalvexBox<Matrix4x4>(identity)));
    EXPECT_TRUE(Matrix4x4_Equals(&identity, TalvexBox<Matrix4x4>(identity)));

    Matrix4x4 columns = zero;
    // SetColumn writes down the rows: (1, 2, 3, 4) becomes m00, m10, m20 and m30, so row 1 starts
    // with 2.
    Matrix4x4_SetColumn(&columns, 0, Vector4{1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_EQ(Matrix4x4_GetRow(&columns, 1).x, 2.0f);

    // With near 1 and far 3, m22 is -(3 + 1) / (3 - 1) = -2 and m23 is -2 * 3 * 1 / (3 - 1) = -3.
    // A 90 degree view gives 1 / tan(45 degrees) = 1 on both axes at aspect 1, and m32 = -1 makes
    // w the negated z.
    Matrix4x4 p = Matrix4x4_Perspective(90.0f, 1.0f, 1.0f, 3.0f);
    EXPECT_NEAR(p.m00, 1.0f, 1e-6f);
    EXPECT_NEAR(p.m11, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m22, -2.0f);
    EXPECT_FLOAT_EQ(p.m23, -3.0f);
    EXPECT_EQ(p.m32, -1.0f);
    EXPECT_EQ(p.m33, 0.0f);
    // Width 4 gives 2 / 4 = 0.5, depth 10 gives -2 / 10 = -0.2, and the depth offset is -(10 + 0)
    // / 10 = -1.
    Matrix4x4 o = Matrix4x4_Ortho(-2.0f, 2.0f, -1.0f, 1.0f, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ(o.m00, 0.5f);
    EXPECT_FLOAT_EQ(o.m22, -0.2f);
    EXPECT_FLOAT_EQ(o.m23, -1.0f);
    Matrix4x4 t = Matrix4x4_Transpose(moved);
    // The translation moves from m03 to m30, across the diagonal.
    EXPECT_EQ(t.m30, 5.0f);
}

TEST_F(Maths, ColoursConvertWithoutClamping)
{
    const Color c = Color_op_Implicit(Color32{255, 128, 0, 255});
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.5019608f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 1.0f);
    const Color bright = Color_op_Multiply(Color{0.8f, 0.8f, 0.8f, 1.0f}, 2.0f);
    EXPECT_FLOAT_EQ(bright.r, 1.6f);
    EXPECT_FALSE(Color_op_Inequality(Color_get_grey(), Color{0.5f, 0.5f, 0.500001f, 1.0f}));
}

TEST_F(Maths, MathfScalarTable)
{
    struct Case { const char* what; float actual; float expected; };
    float velocity = 0.0f;
    // Rows worth knowing before changing Mathf: halves round away from zero (2.5 to 3, -2.5 to
    // -3), and conversion to int saturates. DeltaAngle takes the short way round, 340 becoming
    // -20, and keeps 180 positive. LerpAngle does not wrap its answer: 350 + 20 * 0.5 = 360.
    // InverseLerp accepts reversed ends: (2.5 - 10) / (0 - 10) = 0.75. The GammaToLinearSpace rows
    // reach its three branches: linear near black, the curve, and a plain power above 1.
    const Case cases[] = {
        {"RoundToInt(0.5)", float(Mathf_RoundToInt(0.5f)), 1.0f},
        {"RoundToInt(-0.5)", float(Mathf_RoundToInt(-0.5f)), -1.0f},
        {"Round(1.5)", Mathf_Round(1.5f), 2.0f},
        {"Round(2.5)", Mathf_Round(2.5f), 3.0f},
        {"Round(-2.5)", Mathf_Round(-2.5f), -3.0f},
        {"RoundToInt(NaN)", float(Mathf_RoundToInt(kNaN)), 0.0f},
        {"CeilToInt(1e20)", float(Mathf_CeilToInt(1e20f)), float(INT32_MAX)},
        {"Sign(0)", Mathf_Sign(0.0f), 1.0f},
        {"Sign(-0)", Mathf_Sign(-0.0f), 1.0f},
        {"Sign(NaN)", Mathf_Sign(kNaN), -1.0f},
        {"DeltaAngle(10, 350)", Mathf_DeltaAngle(10.0f, 350.0f), -20.0f},
        {"DeltaAngle(0, 180)", Mathf_DeltaAngle(0.0f, 180.0f), 180.0f},
        {"LerpAngle(350, 10, 0.5)", Mathf_LerpAngle(350.0f, 10.0f, 0.5f), 360.0f},
        {"Repeat(-1, 360)", Mathf_Repeat(-1.0f, 360.0f), 359.0f},
        {"InverseLerp(5, 5, 7)", Mathf_InverseLerp(5.0f, 5.0f, 7.0f), 0.0f},
        {"InverseLerp(10, 0, 2.5)", Mathf_InverseLerp(10.0f, 0.0f, 2.5f), 0.75f},
        {"Clamp01(2)", Mathf_Clamp01(2.0f), 1.0f},
        {"Clamp(5, 7, 3)", float(Mathf_Clamp(5, 7, 3)), 7.0f},   // min is tested first
        {"Abs(int min)", float(Mathf_Abs(INT32_MIN)), float(INT32_MIN)},
        {"GammaToLinearSpace(0.5)", Mathf_GammaToLinearSpace(0.5f), 0.2140411f},
        {"GammaToLinearSpace(2)", Mathf_GammaToLinearSpace(2.0f), std::pow(2.0f, 2.4f)},
        {"GammaToLinearSpace(0.04)", Mathf_GammaToLinearSpace(0.04f), 0.04f / 12.92f},
        {"Min([])", Mathf_Min(TalvexArrayNewOf<float>(0)), 0.0f},
        {"SmoothDamp(0 -> 1)", Mathf_SmoothDamp(0.0f, 1.0f, velocity, 1.0f, INFINITY, 0.02f), 0.000752f},
    };
    // The margin is a thousandth of the expected value plus 1e-6. The second part keeps rows that
    // expect 0 from needing an exact match: 0.000752 may be off by about 1.75e-6.
    for (const Case& c : cases)
        EXPECT_NEAR(c.actual, c.expected, std::fabs(c.expected) * 1e-3f + 1e-6f) << c.what;
    // The SmoothDamp row wrote this velocity while the table was being built, so it can only be
    // read after the table.
    EXPECT_NEAR(velocity, 0.0769f, 1e-4f);
    // An empty array gives 0, as the Min row shows for Min, but a null array raises.
    EXPECT_EQ(liveengine::RaisedBy([] { Mathf_Max(nullptr); }).rfind("NullReferenceException", 0), 0u);
}

// The tolerance grows with the values but never falls below a tiny floor. 5e-7 beside 1 passes,
// 0.01 beside 1000 fails; next to 0 only the floor is left, and it lies between 1e-38 and 1e-37.
TEST_F(Maths, ApproximatelyFloorsItsTolerance)
{
    struct Case { float a, b; bool expected; };
    const Case cases[] = {
        {1.0f, 1.0000005f, true}, {0.0f, 1e-37f, false}, {0.0f, 1e-38f, true}, {1000.0f, 1000.01f, false}, {kNaN, kNaN, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mathf_Approximately(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST_F(Maths, SmoothDampWithoutTimeLeavesNoNaNVelocity)
{
    float velocity = 0.0f;
    float zeroTime = 0.0f, tiny = 0.0f;
    // A smooth time of 0 is raised to 0.0001, so both calls must agree in position and in
    // velocity.
    EXPECT_EQ(Mathf_SmoothDamp(0.0f, 1.0f, zeroTime, 0.0f, INFINITY, 0.02f), Mathf_SmoothDamp(0.0f, 1.0f, tiny, 0.0001f, INFINITY, 0.02f));
    EXPECT_EQ(zeroTime, tiny);
    // At the target with no time passing the overshoot branch runs; its difference quotient
    // would be 0 / 0.
    EXPECT_EQ(Mathf_SmoothDamp(1.0f, 1.0f, velocity, 0.3f, INFINITY, 0.0f), 1.0f);
    EXPECT_EQ(velocity, 0.0f);
    // The velocity is passed back in by reference, so a NaN left by the previous call would spoil
    // this one and those after it.
    const float next = Mathf_SmoothDamp(1.0f, 2.0f, velocity, 0.3f, INFINITY, 0.02f);
    EXPECT_TRUE(std::isfinite(next) && std::isfinite(velocity));
    EXPECT_GT(next, 1.0f);
    float angleVelocity = 0.0f;
    // The target is moved next to the current angle first: 10 is 20 degrees ahead of 350, so the
    // answer is 370 and not 10.
    EXPECT_NEAR(Mathf_SmoothDampAngle(350.0f, 10.0f, angleVelocity, 0.0001f, INFINITY, 1.0f), 370.0f, 1e-3f);
}

TEST_F(Maths, RectEdgesAndContainment)
{
    // The lower edges belong to the rectangle and the upper ones do not, and z is ignored. A
    // negative width is not reordered: with x 10 and width -10, the point at 5 fails the test
    // against the lower edge.
    Rect r = Rect_New(0.0f, 0.0f, 10.0f, 10.0f);
    EXPECT_TRUE(Rect_Contains(&r, Vector3{0.0f, 0.0f, 5.0f}));
    EXPECT_FALSE(Rect_Contains(&r, Vector3{10.0f, 5.0f, 0.0f}));
    Rect negative = Rect_New(10.0f, 0.0f, -10.0f, 10.0f);
    EXPECT_FALSE(Rect_Contains(&negative, Vector3{5.0f, 5.0f, 0.0f}));
    // Moving one edge keeps the opposite one in place, so the width changes: xMin 2 leaves 10 - 2
    // = 8, then xMax 4 leaves 4 - 2 = 2.
    Rect_set_xMin(&r, 2.0f);
    EXPECT_TRUE(Rect_op_Equality(r, Rect_New(2.0f, 0.0f, 8.0f, 10.0f)));
    Rect_set_xMax(&r, 4.0f);
    EXPECT_EQ(r.m_Width, 2.0f);
    EXPECT_TRUE(Rect_op_Equality(Rect_New(0.0f, 0.0f, 1.0f, 1.0f), Rect_New(-0.0f, 0.0f, 1.0f, 1.0f)));
}

TEST_F(Maths, BoundsGrowIntersectAndAnswerRays)
{
    // The constructor takes the full size, while the stored extents are half of it, so this box
    // reaches from -1 to 1.
    Bounds b = Bounds_New(Vector3_get_zero(), Vector3{2.0f, 2.0f, 2.0f});
    EXPECT_TRUE(Bounds_Contains(&b, Vector3{1.0f, 1.0f, 1.0f}));   // on a face
    EXPECT_FALSE(Bounds_Contains(&b, Vector3{1.1f, 0.0f, 0.0f}));
    // The nearest point of the box is (0, 1, 0): 4 - 1 = 3, squared 9.
    EXPECT_EQ(Bounds_SqrDistance(&b, Vector3{0.0f, 4.0f, 0.0f}), 9.0f);
    // This box starts at x = 1, where the first one ends; sharing a face counts as intersecting.
    Bounds neighbour = Bounds_New(Vector3{2.0f, 0.0f, 0.0f}, Vector3{2.0f, 2.0f, 2.0f});
    EXPECT_TRUE(Bounds_Intersects(&b, neighbour));

    struct Case { Vector3 origin; bool hit; float distance; };
    // The rays run along +x and the distance is to the face at x = -1. From inside the box that
    // face lies behind, so the hit reports -1; from -3 it is -1 + 3 = 2. On a miss the distance is
    // left unchecked.
    const Case rays[] = {
        {{0.0f, 0.0f, 0.0f}, true, -1.0f},
        {{-3.0f, 0.0f, 0.0f}, true, 2.0f},
        {{3.0f, 0.0f, 0.0f}, false, 0.0f},
    };
    for (const Case& c : rays)
    {
        float distance = 0.0f;
        EXPECT_EQ(Bounds_IntersectRay(&b, Ray_New(c.origin, Vector3_get_right()), distance), c.hit) << c.origin.x;
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(distance, c.distance) << c.origin.x;
        }
    }

    // The box grows only as far as needed: x now runs from -1 to 3, which moves the centre to 1
    // and the half width to 2.
    Bounds_Encapsulate(&b, Vector3{3.0f, 0.0f, 0.0f});
    ExpectVector(Bounds_get_min(&b), -1.0f, -1.0f, -1.0f, 0.0f);
    ExpectVector(Bounds_get_max(&b), 3.0f, 1.0f, 1.0f, 0.0f);
    ExpectVector(b.m_Center, 1.0f, 0.0f, 0.0f, 0.0f);
    ExpectVector(b.m_Extents, 2.0f, 1.0f, 1.0f, 0.0f);
}

TEST_F(Maths, PlaneRaycastWritesEnterAlsoWhenBehind)
{
    // The normal is normalised, and the distance is the negated dot product of that normal with
    // the point: -(1 * 5) = -5.
    Plane p = Plane_New(Vector3{0.0f, 2.0f, 0.0f}, Vector3{0.0f, 5.0f, 0.0f});
    ExpectVector(p.m_Normal, 0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(p.m_Distance, -5.0f);
    // A start value that no case returns, so the check shows that enter was written.
    float enter = 99.0f;
    EXPECT_TRUE(Plane_Raycast(&p, Ray_New(Vector3_get_zero(), Vector3_get_up()), enter));
    EXPECT_FLOAT_EQ(enter, 5.0f);
    // A ray parallel to the plane returns false and sets enter to 0.
    EXPECT_FALSE(Plane_Raycast(&p, Ray_New(Vector3_get_zero(), Vector3_get_right()), enter));
    EXPECT_EQ(enter, 0.0f);
    // The plane lies behind this ray: the answer is false, but enter still receives the signed
    // distance of -5.
    EXPECT_FALSE(Plane_Raycast(&p, Ray_New(Vector3_get_zero(), Vector3_get_down()), enter));
    EXPECT_FLOAT_EQ(enter, -5.0f);
    // Three points on one line have a zero cross product, and the normal stays zero instead of
    // becoming NaN.
    const Plane collinear = Plane_New(Vector3_get_zero(), Vector3_get_right(), Vector3{2.0f, 0.0f, 0.0f});
    ExpectVector(collinear.m_Normal, 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(Maths, Vector3InternalCallsClampAndRewriteInPlace)
{
    const Vector3 a {1.0f, 0.0f, 0.0f}, b {0.0f, 2.0f, 0.0f};
    ExpectVector(Vector3_Slerp(a, b, 1.5f), 0.0f, 2.0f, 0.0f);
    ExpectVector(Vector3_Slerp(a, b, -1.0f), 1.0f, 0.0f, 0.0f);
    // Both arguments are rewritten in place. A zero normal is replaced by the x axis, and the
    // tangent, already at a right angle to it, is only scaled from 3 to 1.
    Vector3 normal {0.0f, 0.0f, 0.0f}, tangent {0.0f, 3.0f, 0.0f};
    Vector3_OrthoNormalize(normal, tangent);
    ExpectVector(normal, 1.0f, 0.0f, 0.0f);
    ExpectVector(tangent, 0.0f, 1.0f, 0.0f);
    // No turning is allowed but a length change of 1 is, so the direction stays on x while the
    // length goes from 1 to b's 2.
    ExpectVector(Vector3_RotateTowards(a, b, 0.0f, 1.0f), 2.0f, 0.0f, 0.0f);
}
} // namespace mathstest

namespace mathstest
{
// The trait is what compiled code decides by at compile time, and pointerFree is what the runtime
// found in the class. Both must be true for T; the class name in the message tells which type
// disagrees.
template<typename T>
void ExpectPlainClaimHolds()
{
    EXPECT_TRUE(TalvexIsPlainValue<T>::value) << TalvexClassGetName(TalvexClassOf<T>());
    EXPECT_TRUE(TalvexClassOf<T>()->pointerFree) << TalvexClassGetName(TalvexClassOf<T>());
}
// The comma fold runs the check for one type after another, so a failing type does not hide the
// ones behind it.
template<typename... T>
void ExpectPlainClaimsHold()
{
    (ExpectPlainClaimHolds<T>(), ...);
}

TEST_F(Maths, StructsOfPlainValuesAreUnscannedAndTheRestStayScanned)
{
    // Every struct the compiled code treats as plain is one the runtime's field walk agrees on.
    ExpectPlainClaimsHold<Vector2, Vector3, Vector4, Quaternion, Matrix4x4, Bounds, Ray, Plane, Rect, Color, Color32>();
    struct Case { TalvexClass* klass; bool pointerFree; };
    const Case cases[] = {
        {TalvexClassOf<KyrelEngine::Resolution>(), true},         // numbers only, not declared plain
        {TalvexClassOf<HumanLimit>(), true},         // nested plain structs
        {TalvexClassOf<RaycastHit>(), false},        // a reference after plain members
        {TalvexClassOf<SkeletonBone>(), false},      // a string
        {TalvexClassOf<HumanBone>(), false},         // references beside a plain struct
        {TalvexClassOf<RenderBuffer>(), false},      // a native pointer may hold anything
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.klass->pointerFree, c.pointerFree) << TalvexClassGetName(c.klass);
    // An array class takes the flag over from its element type.
    EXPECT_TRUE(TalvexArrayClassGet(TalvexClassOf<Vector3>(), 1)->pointerFree);
    EXPECT_FALSE(TalvexArrayClassGet(TalvexClassOf<RaycastHit>(), 1)->pointerFree);

    // Unscanned boxes and lists of them keep their values across collections.
    TalvexList<Vector3>* list = TalvexList_New<Vector3>();
    // The handle keeps the list reachable. The local pointer is cleared below, and the loop asks
    // the handle for the list on each pass.
    TalvexGCHandle handle = TalvexGCHandleNew(list, false);
    Vector3 value {1.0f, 2.0f, 3.0f};
    TalvexGCHandle boxed = TalvexGCHandleNew(TalvexValueBox(TalvexClassOf<Vector3>(), &value), false);
    list = nullptr;
    for (int32_t i = 0; i < 100; ++i)
    {
        auto* held = static_cast<TalvexList<Vector3>*>(TalvexGCHandleGetTarget(handle));
        TalvexList_Add(held, Vector3{float(i), 0.0f, -float(i)});
        // Dropping the front element beyond 16 makes the list shift its storage as well as grow
        // it. After the value 99 is added, 84 to 99 remain, which is why element k is expected to
        // be 84 + k.
        if (TalvexList_get_Count(held) > 16)
            TalvexList_RemoveAt(held, 0);
        if (i % 25 == 0)
            TalvexGCCollect();
    }
    TalvexGCCollect();
    list = static_cast<TalvexList<Vector3>*>(TalvexGCHandleGetTarget(handle));
    ASSERT_EQ(TalvexList_get_Count(list), 16);
    for (int32_t k = 0; k < 16; ++k)
        ExpectVector(TalvexList_get_Item(list, k), float(84 + k), 0.0f, -float(84 + k));
    ExpectVector(*static_cast<Vector3*>(TalvexObjectUnbox(TalvexGCHandleGetTarget(boxed))), 1.0f, 2.0f, 3.0f);
    TalvexGCHandleFree(handle);
    TalvexGCHandleFree(boxed);
}
} // namespace mathstest
