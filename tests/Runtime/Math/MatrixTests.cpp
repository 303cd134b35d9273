/*
 * Tests the 4x4 and 3x3 matrix types together with the free functions that invert, multiply,
 * classify and apply them. Most tests build a matrix from a translation, rotation and scale, then
 * compare two independent ways to the same result. A zero tolerance is used where the results must
 * agree exactly, as when an output overwrites its input. Singular input has its own rule: the
 * inversion returns false and leaves all zeros.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include "tests/Runtime/Math/MathTestHelpers.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

// The value types are written and read as raw fields.
static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16);
static_assert(sizeof(Quaternionf) == 16 && sizeof(Matrix3x3f) == 36 && sizeof(Matrix4x4f) == 64);
static_assert(sizeof(Rectf) == 16 && sizeof(ColorRGBA) == 16 && sizeof(ColorRGBA32) == 4);
// Trivial copying is what permits memcpy on these types; the strided array test below relies on it
// for Vector3f.
static_assert(std::is_standard_layout_v<Vector3f> && std::is_trivially_copyable_v<Vector3f>);
static_assert(std::is_standard_layout_v<Quaternionf> && std::is_trivially_copyable_v<Quaternionf>);
static_assert(std::is_standard_layout_v<Matrix4x4f> && std::is_trivially_copyable_v<Matrix4x4f>);
static_assert(std::is_standard_layout_v<ColorRGBA32> && std::is_trivially_copyable_v<ColorRGBA32>);

static Matrix4x4f MakeTRS(const Vector3f& position, const Vector3f& euler, const Vector3f& scale)
{
    Matrix4x4f m;
    m.SetTRS(position, EulerToQuaternion(euler), scale);
    return m;
}

static bool AllZero(const Matrix4x4f& m)
{
    // The comparison is exact: -0.0 passes as zero and NaN does not.
    for (int i = 0; i < 16; ++i)
        if (m.m_Data[i] != 0.0f)
            return false;
    return true;
}

TEST(Matrix4x4, InvertFullSucceedsAndMayOverwriteItsInput)
{
    // The whole diagonal is zero, so elimination without row exchanges would divide by zero at its
    // first pivot. The next matrix has this problem only in its top left corner.
    const float permutationRows[4][4] = {{0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    const float zeroCornerRows[4][4] = {{0, 2, 1, 3}, {1, 0, 4, 1}, {2, 1, 0, 5}, {0, 0, 0, 1}};
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);

    const Matrix4x4f cases[] = {
        Matrix4x4f::identity,
        MatrixFromRows(permutationRows), // only row exchanges make it invertible
        MatrixFromRows(zeroCornerRows),
        MakeTRS(Vector3f(1, -2, 3), Vector3f(0.3f, 1.2f, -0.7f), Vector3f(2, 0.5f, 3)),
        perspective,
    };
    for (const Matrix4x4f& m : cases)
    {
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
        // The *= operator writes into its left operand, so the const input is copied first.
        Matrix4x4f product = m;
        product *= inverse;
        EXPECT_TRUE(MatricesNear(product, Matrix4x4f::identity, 1e-5f));

        Matrix4x4f inPlace = m;
        // Input and output are the same object. The result must match the separate output bit for
        // bit, so no element may be overwritten while it is still needed.
        ASSERT_TRUE(InvertMatrix4x4Full(inPlace, inPlace));
        EXPECT_TRUE(MatricesNear(inPlace, inverse, 0.0f));
    }
}

TEST(Matrix4x4, InvertFullOfSingularMatrixGivesFalseAndZeros)
{
    // The four matrices lose rank in different ways: an empty row, an empty column, two equal rows
    // and nothing at all.
    const float zeroRow[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {0, 0, 0, 1}};
    const float zeroColumn[4][4] = {{1, 0, 3, 4}, {2, 0, 7, 1}, {5, 0, 7, 8}, {0, 0, 0, 1}};
    const float equalRows[4][4] = {{1, 2, 3, 4}, {1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 0, 1}};
    const float allZero[4][4] = {};
    // Each array decays to a pointer to its rows, which is what MatrixFromRows accepts.
    for (const auto* rows : {zeroRow, zeroColumn, equalRows, allZero})
    {
        Matrix4x4f m = MatrixFromRows(rows);
        // Starting from the identity proves that the failed call itself writes the zeros.
        Matrix4x4f out = Matrix4x4f::identity;
        EXPECT_FALSE(InvertMatrix4x4Full(m, out));
        EXPECT_TRUE(AllZero(out));
        // Done last, because it overwrites m with zeros.
        EXPECT_FALSE(InvertMatrix4x4Full(m, m));
        EXPECT_TRUE(AllZero(m));
    }
}

TEST(Matrix4x4, InvertAffineThresholdAndAgreementWithFullInverse)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(1e-13f, 1.0f, 1.0f));
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrix4x4Affine(m, out)); // 1e-26 is below 1e-25
    EXPECT_TRUE(AllZero(out));

    // The square of this scale is 1e-24, just above the 1e-25 limit, so a tiny but usable matrix
    // still inverts.
    m.SetScale(Vector3f(1e-12f, 1.0f, 1.0f));
    // The inverse has to undo the move after scaling: -5 * 1e12 = -5e12.
    m.Get(0, 3) = 5.0f;
    ASSERT_TRUE(InvertMatrix4x4Affine(m, out));
    EXPECT_FLOAT_EQ(1e12f, out.Get(0, 0));
    EXPECT_FLOAT_EQ(-5e12f, out.Get(0, 3));

    // Rotation, uneven scale and translation together exercise the whole affine part. The two
    // inversions calculate differently, so they agree only within a tolerance.
    const Matrix4x4f trs = MakeTRS(Vector3f(4, 5, -6), Vector3f(-0.4f, 2.0f, 0.9f), Vector3f(1.5f, 2.5f, 0.25f));
    Matrix4x4f full, affine;
    ASSERT_TRUE(InvertMatrix4x4Full(trs, full));
    ASSERT_TRUE(InvertMatrix4x4Affine(trs, affine));
    EXPECT_TRUE(MatricesNear(full, affine, 1e-5f));
}

TEST(Matrix4x4, InvertAffineInPlaceGivesTheSameResult)
{
    const Matrix4x4f trs = MakeTRS(Vector3f(4, 5, -6), Vector3f(-0.4f, 2.0f, 0.9f), Vector3f(1.5f, 2.5f, 0.25f));
    Matrix4x4f separate;
    ASSERT_TRUE(InvertMatrix4x4Affine(trs, separate));
    Matrix4x4f inPlace = trs;
    ASSERT_TRUE(InvertMatrix4x4Affine(inPlace, inPlace));
    // Reading the translation or an axis after overwriting it would break this exact match.
    EXPECT_TRUE(MatricesNear(separate, inPlace, 0.0f));
}

TEST(Matrix4x4, ClassifyMatrixScale)
{
    struct Case
    {
        Vector3f columnLengths;
        float rotationY;
        int expected;
        float expectedScale;
    };
    // With a tolerance of 1e-5 a length of 1.000005 still counts as 1. For uneven lengths the
    // reported scale is 1, whatever the lengths are.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0.0f, kMatrixNoScale, 1.0f},
        {Vector3f(1, 1, 1.000005f), 0.0f, kMatrixNoScale, 1.0f},
        {Vector3f(2, 2, 2), 0.0f, kMatrixUniformScale, 2.0f},
        {Vector3f(3, 3, 3), 0.8f, kMatrixUniformScale, 3.0f},
        {Vector3f(1, 2, 3), 0.0f, kMatrixNonUniformScale, 1.0f},
        {Vector3f(1, 1, 0), 0.0f, kMatrixNonUniformScale, 1.0f},
        {Vector3f(-2, 2, 2), 0.0f, kMatrixUniformScale, 2.0f}, // mirroring does not change lengths
    };
    for (const Case& c : cases)
    {
        // The translation is never zero, which shows that it has no influence on the class.
        const Matrix4x4f m = MakeTRS(Vector3f(7, 8, 9), Vector3f(0, c.rotationY, 0), c.columnLengths);
        // The impossible start value shows that the scale is written in every case, the uneven one
        // included.
        float scale = -1.0f;
        EXPECT_EQ(c.expected, ClassifyMatrixScale(m, scale, 1e-5f)) << c.columnLengths.x << " " << c.columnLengths.y << " " << c.columnLengths.z;
        EXPECT_NEAR(c.expectedScale, scale, 1e-5f);
    }
}

TEST(Matrix4x4, TRSComposition)
{
    const Vector3f position(1.5f, -2.0f, 8.0f);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.4f, -1.1f, 2.3f));
    // Three different factors, one of them negative, make a wrong multiplication order or a lost
    // mirroring visible.
    const Vector3f scale(2.0f, 0.5f, -3.0f);

    Matrix4x4f translate, rotate, scaling, composed;
    translate.SetTranslate(position);
    QuaternionToMatrix4x4(rotation, rotate);
    scaling.SetScale(scale);
    // The *= operator multiplies on the right, so this builds translate * rotate * scale, and a
    // point is scaled first and moved last.
    composed = translate;
    composed *= rotate;
    composed *= scaling;

    Matrix4x4f trs;
    trs.SetTRS(position, rotation, scale);
    EXPECT_TRUE(MatricesNear(composed, trs, 1e-5f));

    // Translate and Scale post-multiply.
    Matrix4x4f built;
    built.SetTR(position, rotation);
    // Scaling on the right keeps the scale ahead of the rotation for a transformed point, as in
    // SetTRS.
    built.Scale(scale);
    EXPECT_TRUE(MatricesNear(trs, built, 1e-6f));
    Matrix4x4f moved = trs;
    moved.Translate(Vector3f(1, 2, 3));
    Matrix4x4f step;
    step.SetTranslate(Vector3f(1, 2, 3));
    // The step is multiplied on the right, so it is taken in the scaled and rotated space of trs,
    // not along the world axes.
    Matrix4x4f expected = trs;
    expected *= step;
    EXPECT_TRUE(MatricesNear(expected, moved, 1e-5f));

    // SetTRInverse undoes SetTR.
    Matrix4x4f tr, trInverse;
    tr.SetTR(position, rotation);
    trInverse.SetTRInverse(position, rotation);
    tr *= trInverse;
    EXPECT_TRUE(MatricesNear(Matrix4x4f::identity, tr, 1e-5f));

    // The same order on a single point: (1, 2, 3) scales to (2, 1, -9), is then rotated, and the
    // position is added last.
    EXPECT_VECTOR3_NEAR(position + RotateVectorByQuat(rotation, Scale(scale, Vector3f(1, 2, 3))),
                        trs.MultiplyPoint3(Vector3f(1, 2, 3)), 1e-5f);
}

TEST(Matrix4x4, MultiplyMatrices3x4MatchesFullProductOfAffineMatrices)
{
    const Matrix4x4f a = MakeTRS(Vector3f(1, 2, 3), Vector3f(0.1f, 0.2f, 0.3f), Vector3f(1, 2, 3));
    const Matrix4x4f b = MakeTRS(Vector3f(-4, 0.5f, 9), Vector3f(2.0f, -1.0f, 0.5f), Vector3f(0.5f, 0.5f, 4));
    Matrix4x4f full;
    MultiplyMatrices4x4(a, b, full);
    Matrix4x4f affine = Matrix4x4f::identity;
    // Element 3 is row 3, column 0, so it lies in the bottom row. The exact comparison below
    // passes only if the call puts a 0 there.
    affine.m_Data[3] = 42.0f; // bottom row is rewritten
    MultiplyMatrices3x4(a, b, affine);
    EXPECT_TRUE(MatricesNear(full, affine, 0.0f));

    // The output is also the left operand, so the product must not read elements it has already
    // replaced.
    Matrix4x4f aliased = a;
    MultiplyMatrices3x4(aliased, b, aliased);
    EXPECT_TRUE(MatricesNear(full, aliased, 0.0f));
}

TEST(Matrix4x4, Projections)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    // The first argument is the vertical field of view in degrees: the cotangent of 30 degrees is
    // 1.7320508. The horizontal entry is that value divided by the aspect 1.5.
    EXPECT_NEAR(1.7320508f, perspective.Get(1, 1), 1e-6f);
    EXPECT_NEAR(1.7320508f / 1.5f, perspective.Get(0, 0), 1e-6f);
    // This entry makes w equal to -z, so visible points have negative z and the division by w
    // gives perspective.
    EXPECT_EQ(-1.0f, perspective.Get(3, 2));
    EXPECT_EQ(0.0f, perspective.Get(3, 3));
    // The near and far planes lie at z = -0.3 and z = -1000. After the division by w they must
    // land on -1 and 1.
    const Vector4f nearPoint = perspective.MultiplyVector4(Vector4f(0, 0, -0.3f, 1));
    const Vector4f farPoint = perspective.MultiplyVector4(Vector4f(0, 0, -1000.0f, 1));
    EXPECT_NEAR(-1.0f, nearPoint.z / nearPoint.w, 1e-5f);
    EXPECT_NEAR(1.0f, farPoint.z / farPoint.w, 1e-5f);

    // The cotangent form and a symmetric frustum (top before bottom) give the same matrix.
    Matrix4x4f square, cotan, frustum;
    // Half of 90 degrees has cotangent 1, which at a near distance of 1 puts the frustum edges at
    // -1 and 1.
    square.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    cotan.SetPerspectiveCotan(1.0f, 1.0f, 100.0f);
    frustum.SetFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 100.0f);
    EXPECT_TRUE(MatricesNear(square, cotan, 1e-6f));
    EXPECT_TRUE(MatricesNear(square, frustum, 1e-5f));

    Matrix4x4f offCentre;
    // Left 0, right 2, top 1, bottom -3. The centre offsets are (2 + 0) / (2 - 0) = 1 and (1 - 3)
    // / (1 + 3) = -0.5.
    offCentre.SetFrustum(0.0f, 2.0f, 1.0f, -3.0f, 1.0f, 10.0f);
    EXPECT_FLOAT_EQ(1.0f, offCentre.Get(0, 2));
    EXPECT_FLOAT_EQ(-0.5f, offCentre.Get(1, 2));

    Matrix4x4f ortho;
    // Unlike SetFrustum, bottom comes before top here. The near and far distances are again
    // positive while the points have negative z, so corner (-2, -1, -0.5) maps to -1 on each axis.
    ortho.SetOrtho(-2.0f, 6.0f, -1.0f, 3.0f, 0.5f, 20.0f);
    EXPECT_VECTOR3_NEAR(Vector3f(-1, -1, -1), ortho.MultiplyPoint3(Vector3f(-2, -1, -0.5f)), 1e-6f);
    EXPECT_VECTOR3_NEAR(Vector3f(1, 1, 1), ortho.MultiplyPoint3(Vector3f(6, 3, -20)), 1e-6f);
    EXPECT_EQ(1.0f, ortho.Get(3, 3));
}

TEST(Matrix4x4, IsIdentityAndCompareApproximatelyAreStrict)
{
    Matrix4x4f m = Matrix4x4f::identity;
    EXPECT_TRUE(m.IsIdentity(1e-5f));
    // A deviation of 0.5 passes under 0.75 but not under 0.5: it must be smaller than the
    // threshold, not equal to it.
    m.Get(2, 1) = 0.5f;
    EXPECT_TRUE(m.IsIdentity(0.75f));
    EXPECT_FALSE(m.IsIdentity(0.5f));
    // NaN fails every ordered comparison, so even a matrix compared with itself is unequal,
    // however large the threshold.
    m.Get(2, 1) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(m.IsIdentity(1e9f));
    EXPECT_FALSE(CompareApproximately(m, m, 1e9f));

    Matrix4x4f a = Matrix4x4f::identity, b = Matrix4x4f::identity;
    // The same strict rule: a difference of 0.25 is accepted under 0.5 and refused under 0.25.
    b.Get(0, 3) = 0.25f;
    EXPECT_TRUE(CompareApproximately(a, b, 0.5f));
    EXPECT_FALSE(CompareApproximately(a, b, 0.25f));
}

TEST(Matrix4x4, DeterminantAndTranspose)
{
    // The determinant is the product of the scales, 2 * 3 * 4; the translation adds nothing.
    EXPECT_DOUBLE_EQ(24.0, MakeTRS(Vector3f(5, 6, 7), Vector3f::zero, Vector3f(2, 3, 4)).GetDeterminant());
    // Rotation leaves the determinant alone and one negative scale flips its sign. The rotation
    // brings rounding, hence the tolerance.
    EXPECT_NEAR(-24.0, MakeTRS(Vector3f(5, 6, 7), Vector3f(0.7f, 0.1f, 2.0f), Vector3f(2, -3, 4)).GetDeterminant(), 1e-4);
    // A single row exchange gives -1, which checks the sign apart from any scaling.
    const float permutation[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_DOUBLE_EQ(-1.0, MatrixFromRows(permutation).GetDeterminant());

    // Sixteen different values, so an element left in place or moved to the wrong cell is found.
    const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    Matrix4x4f m = MatrixFromRows(rows);
    m.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(rows[c][r], m.Get(r, c));
}

TEST(Matrix4x4, ArrayTransforms)
{
    const Matrix4x4f m = MakeTRS(Vector3f(1, 2, 3), Vector3f(0.5f, 0.6f, 0.7f), Vector3f(2, 2, 2));
    const Vector3f input[3] = {Vector3f(1, 0, 0), Vector3f(-3, 4, 5), Vector3f(0.5f, 0.25f, -8)};

    Vector3f points[3], directions[3];
    TransformPointArray(m, input, points, 3);
    TransformDirectionArray(m, input, directions, 3);
    for (int i = 0; i < 3; ++i)
    {
        // The array versions must give exactly what the single calls give, so callers can switch
        // between them freely.
        EXPECT_EQ(m.MultiplyPoint3(input[i]), points[i]);
        EXPECT_EQ(m.MultiplyVector3(input[i]), directions[i]);
    }

    // Strided, unaligned data: vertices of 17 bytes read into records of 13 bytes.
    unsigned char source[1 + 3 * 17] = {};
    // Vertices start at offsets 1, 18 and 35, each with 12 bytes of data and a gap of 5. The
    // target records have a gap of one byte.
    unsigned char target[3 * 13];
    // The fill pattern makes a write into the gap between records visible.
    std::memset(target, 0xAB, sizeof(target));
    for (int i = 0; i < 3; ++i)
        std::memcpy(source + 1 + i * 17, &input[i], sizeof(Vector3f));
    TransformPointArrayStrided(m, source + 1, 17, target, 13, 3);
    for (int i = 0; i < 3; ++i)
    {
        Vector3f v;
        // Records start at offsets 13 and 26, so the vector is copied out and not read through a
        // Vector3f pointer.
        std::memcpy(&v, target + i * 13, sizeof(v));
        EXPECT_EQ(points[i], v);
        EXPECT_EQ(0xAB, target[i * 13 + 12]); // bytes between records are untouched
    }
    // The target is reused, so the directions replace the points checked just above.
    TransformDirectionArrayStrided(m, source + 1, 17, target, 13, 3);
    for (int i = 0; i < 3; ++i)
    {
        Vector3f v;
        std::memcpy(&v, target + i * 13, sizeof(v));
        EXPECT_EQ(directions[i], v);
    }

    // A count below 1 touches nothing; in and out may be the same array.
    Vector3f untouched = Vector3f(9, 9, 9);
    // Only one vector lies behind this pointer, and its value shows that neither call wrote to it.
    // The second count is negative, not just zero.
    TransformPointArray(m, input, &untouched, 0);
    TransformPointArrayStrided(m, input, 12, &untouched, 12, -1);
    EXPECT_EQ(Vector3f(9, 9, 9), untouched);
    Vector3f inPlace[3] = {input[0], input[1], input[2]};
    TransformPointArray(m, inPlace, inPlace, 3);
    // In place, the x, y and z of a vector must all be read before its x is replaced.
    EXPECT_EQ(points[1], inPlace[1]);
}

TEST(Matrix3x3, InvertSuccessAndFailure)
{
    Matrix3x3f m;
    // A rotation times an uneven scale has an inverse that differs from its transpose, so mixing
    // up the two would fail below.
    QuaternionToMatrix3x3(EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.6f)), m);
    Matrix3x3f scale;
    scale.SetScale(Vector3f(2, 4, 8));
    m *= scale;

    // Invert replaces the matrix it is called on, so m stays as the reference for the product.
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f product = m;
    product *= inverse;
    EXPECT_TRUE(MatricesNear(Matrix3x3f::identity, product, 1e-6f));

    Matrix3x3f inverseTranspose = m;
    ASSERT_TRUE(inverseTranspose.InvertTranspose());
    // Transposed only now, after the product has used the plain inverse. It then has to equal the
    // direct inverse transpose exactly.
    inverse.Transpose();
    EXPECT_TRUE(MatricesNear(inverse, inverseTranspose, 0.0f));

    Matrix3x3f singular;
    // The second vector is twice the first, so the determinant is zero.
    singular.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(2, 4, 6), Vector3f(0, 1, 0));
    EXPECT_FALSE(singular.Invert());
    // As with the 4x4 versions, a failed inversion leaves zeros and not the old elements.
    for (float element : singular.m_Data)
        EXPECT_EQ(0.0f, element);
}

TEST(Matrix3x3, AxisAngleMatchesQuaternion)
{
    // The axis must have length 1. Otherwise the quaternion below, built from the axis times the
    // sine of half the angle, would not be a unit quaternion.
    const Vector3f axis = Normalize(Vector3f(1, -2, 0.5f));
    const float angle = 1.3f;
    Matrix3x3f fromAxisAngle;
    fromAxisAngle.SetAxisAngle(axis, angle);
    const float s = std::sin(angle * 0.5f);
    Matrix3x3f fromQuaternion;
    QuaternionToMatrix3x3(Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)), fromQuaternion);
    EXPECT_TRUE(MatricesNear(fromQuaternion, fromAxisAngle, 1e-6f));

    // Right-handed: a quarter turn about z takes x to y.
    Matrix3x3f quarter;
    quarter.SetAxisAngle(Vector3f::zAxis, 1.5707964f);
    EXPECT_VECTOR3_NEAR(Vector3f::yAxis, quarter.MultiplyVector3(Vector3f::xAxis), 1e-6f);
}

TEST(Matrix3x3, SetFromToRotation)
{
    Matrix3x3f m;
    Matrix3x3f expected = Matrix3x3f::identity;
    // Opposite directions do not fix an axis. For z the expected result is a half turn about x,
    // which negates y and z.
    m.SetFromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, -1));
    expected.Get(1, 1) = -1.0f;
    expected.Get(2, 2) = -1.0f;
    EXPECT_TRUE(MatricesNear(expected, m, 0.0f));

    // A half turn about x would leave this vector where it is, so the expected turn is about y and
    // negates x and z.
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    // Reset first, because the previous case changed two of its elements.
    expected = Matrix3x3f::identity;
    expected.Get(0, 0) = -1.0f;
    expected.Get(2, 2) = -1.0f;
    EXPECT_TRUE(MatricesNear(expected, m, 0.0f));

    // Equal directions must give the exact identity.
    m.SetFromToRotation(Vector3f(0, 1, 0), Vector3f(0, 1, 0));
    EXPECT_TRUE(MatricesNear(Matrix3x3f::identity, m, 0.0f));

    // Covers a general pair, exact opposites off the axes, a right angle, a small angle and
    // opposites lying almost along y.
    const Vector3f pairs[][2] = {
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-2, 0.5f, 1))},
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-1, -2, -3))},
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0)},
        {Vector3f(1, 0, 0), Normalize(Vector3f(1, 0.05f, 0))}, // close, but not close enough for the identity
        {Normalize(Vector3f(0.001f, 1, 0)), Normalize(Vector3f(-0.001f, -1, 0))},
    };
    for (const auto& pair : pairs)
    {
        m.SetFromToRotation(pair[0], pair[1]);
        // The matrix has to carry the first direction onto the second.
        EXPECT_VECTOR3_NEAR(pair[1], m.MultiplyVector3(pair[0]), 1e-5f);
        Matrix3x3f orthogonal = m;
        Matrix3x3f transposed = m;
        transposed.Transpose();
        // A matrix times its transpose is the identity only if its rows are unit length and
        // perpendicular, so no scale or skew has crept in.
        orthogonal *= transposed;
        EXPECT_TRUE(MatricesNear(Matrix3x3f::identity, orthogonal, 1e-5f));
    }
}
