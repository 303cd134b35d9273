/*
 * Composes, projects, inverts and classifies 4x4 transforms, and applies them to arrays of
 * vectors. Matrices act on column vectors, so the translation sits in column 3 and a product
 * applies its right-hand factor first. The in-place Scale and Translate multiply on the right,
 * which lets SetTRInverse be built from them. General matrices go through the full product and the
 * pivoting inverse; the 3x4 product and the affine inverse are shortcuts that assume a last row of
 * (0, 0, 0, 1). The multiply and invert functions accept an output that is also an input, and a
 * failed inversion leaves zeros in the output.
 */
#include "Runtime/Math/Matrix4x4.h"
#include <cstring>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/MathConstants.h"

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromArray(const float* data)
{
    std::memcpy(m_Data, data, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    // Identity first, because the loop fills only the 3x3 part and leaves the last row and column
    // as they are.
    SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetIdentity();
    const Vector3f* rows[3] = {&a, &b, &c};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            Get(row, column) = (*rows[row])[column];
    return *this;
}

// The axes and the position become the columns, so the matrix maps local (1, 0, 0) to position +
// x. The axes are taken as given, neither normalised nor checked for being perpendicular.
Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[4] = {&x, &y, &z, &position};
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
            Get(row, column) = (*columns[column])[row];
        Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    Get(0, 0) = s.x;
    Get(1, 1) = s.y;
    Get(2, 2) = s.z;
    return *this;
}

// Equivalent to this = this * scale matrix: the scale applies before the existing transform, so
// the translation column is not touched. Row 3 is included to keep the product right for
// projection matrices too.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    for (int row = 0; row < 4; ++row)
    {
        Get(row, 0) *= s.x;
        Get(row, 1) *= s.y;
        Get(row, 2) *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    Get(0, 3) = t.x;
    Get(1, 3) = t.y;
    Get(2, 3) = t.z;
    return *this;
}

// Equivalent to this = this * translation matrix, so t is given in the matrix's local space and is
// rotated and scaled on its way into column 3. Columns 0 to 2 are only read, which is why no copy
// is needed.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * t.x + Get(row, 1) * t.y + Get(row, 2) * t.z;
    return *this;
}

// Only the three translation elements are written here; everything else comes from the quaternion
// conversion.
Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(rotation, *this);
    Get(0, 3) = position.x;
    Get(1, 3) = position.y;
    Get(2, 3) = position.z;
    return *this;
}

// Result is translation * rotation * scale: a vector is scaled first, then rotated, then moved.
// Scaling whole columns of the rotation achieves this, and the loop leaves column 3 alone so that
// the position is not scaled.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    for (int row = 0; row < 3; ++row)
    {
        Get(row, 0) *= scale.x;
        Get(row, 1) *= scale.y;
        Get(row, 2) *= scale.z;
    }
    return *this;
}

// The inverse of translation * rotation is inverse rotation * translation by -position. The
// conjugate is the inverse only for a unit quaternion. Because Translate multiplies on the right,
// -position is rotated as required; with no rotation and position (5, 0, 0), column 3 starts with
// -5.
Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(Conjugate(rotation), *this);
    Translate(-position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // fovY is the full vertical angle in degrees. 90 degrees gives a half angle of 45 and a
    // cotangent of 1. An angle of 0 or an aspect of 0 would divide by zero.
    const float halfAngle = fovY * 0.5f / 360.0f * (2.0f * kPI);
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow SetPerspectiveCotan, which resets the whole matrix and puts the same cotangent
    // on both axes.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    // The view looks down negative z and depth lands in -1..1. With near 1 and far 3, the elements
    // are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1. The -1 in row 3 makes w
    // equal to -z. Equal near and far planes divide by zero.
    const float deltaZ = zNear - zFar;
    SetZero();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    return *this;
}

// Takes top before bottom, whereas SetOrtho takes bottom before top; swapping them flips the image
// vertically. The bounds are measured on the near plane, and the terms in column 2 shift the
// centre for an asymmetric frustum.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(0, 2) = (right + left) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zFar + zNear) / (zFar - zNear);
    Get(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    MultiplyMatrices4x4(*this, b, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int row = 0; row < 4; ++row)
    {
        // Starting right of the diagonal visits each pair once; a full loop would swap every pair
        // back again.
        for (int column = row + 1; column < 4; ++column)
        {
            const float t = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = t;
        }
    }
    return *this;
}

// The tolerance is absolute and per element, and the comparison is strict, so a tolerance of 0
// rejects even an exact identity.
bool Matrix4x4f::IsIdentity(float tolerance) const
{
    // Written as "< tolerance" so that a NaN element fails.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(m_Data[i] - identity.m_Data[i]) < tolerance))
            return false;
    return true;
}

double Matrix4x4f::GetDeterminant() const
{
    // The elements are widened to double before multiplying, so the products and differences below
    // are not rounded to float.
    double m[4][4];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] = Get(row, column);

    // Expansion along the first row with 2x2 minors of the bottom two rows.
    const double s0 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
    const double s1 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    const double s2 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    const double s3 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    const double s4 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    const double s5 = m[2][2] * m[3][3] - m[2][3] * m[3][2];

    // The 3x3 minors of rows 1 to 3, each leaving out one column and reusing the 2x2 minors above.
    // They enter the sum with alternating signs.
    const double c0 = m[1][1] * s5 - m[1][2] * s4 + m[1][3] * s3;
    const double c1 = m[1][0] * s5 - m[1][2] * s2 + m[1][3] * s1;
    const double c2 = m[1][0] * s4 - m[1][1] * s2 + m[1][3] * s0;
    const double c3 = m[1][0] * s3 - m[1][1] * s1 + m[1][2] * s0;

    return m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Each result column is a combination of a's columns weighted by b's column; work on copies
    // so that out may alias either input.
    const Matrix4x4f left = a;
    const Matrix4x4f right = b;
    for (int column = 0; column < 4; ++column)
    {
        const float* weights = &right.m_Data[column * 4];
        for (int row = 0; row < 4; ++row)
        {
            out.m_Data[column * 4 + row] = left.m_Data[row] * weights[0] + left.m_Data[4 + row] * weights[1]
                + left.m_Data[8 + row] * weights[2] + left.m_Data[12 + row] * weights[3];
        }
    }
}

// Row 3 of both inputs is never read but taken as (0, 0, 0, 1), so a's translation is added
// without a weight. A projection matrix needs MultiplyMatrices4x4. The copies allow out to be one
// of the inputs.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    const Matrix4x4f left = a;
    const Matrix4x4f right = b;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = left.Get(row, 0) * right.Get(0, column) + left.Get(row, 1) * right.Get(1, column) + left.Get(row, 2) * right.Get(2, column);
        out.Get(row, 3) = left.Get(row, 0) * right.Get(0, 3) + left.Get(row, 1) * right.Get(1, 3) + left.Get(row, 2) * right.Get(2, 3) + left.Get(row, 3);
    }
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

// Elements are compared by absolute difference, and a NaN on either side makes the result false.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) < tolerance))
            return false;
    return true;
}

// Subtracts factor times the pivot row from a row: the left half always, the right half only
// where the pivot row is non-zero (those entries would not change).
static void EliminateRow(float* row, const float* pivotRow, float factor, int firstColumn)
{
    // Entries left of firstColumn are not cleared, although they would be zero mathematically; the
    // later steps never read them.
    for (int i = firstColumn; i < 4; ++i)
        row[i] -= factor * pivotRow[i];
    for (int i = 4; i < 8; ++i)
        if (pivotRow[i] != 0.0f)
            row[i] -= factor * pivotRow[i];
}

// Exchanges only the row pointers, so no floats move and the work array keeps its original order.
static void SwapRows(float*& a, float*& b)
{
    float* t = a;
    a = b;
    b = t;
}

// Gauss elimination with row pivoting on the matrix extended by the identity: the left half is
// reduced to triangular form, then back substitution turns the right half into the inverse. out is
// written only at the end or on failure, after m has been copied, so both may be the same matrix,
// as in Matrix3x3f::Invert. Singular means a pivot of exactly zero; a nearly singular matrix still
// succeeds, with large elements.
bool InvertMatrix4x4Full(const Matrix4x4f& m, Matrix4x4f& out)
{
    // Working rows: m's row i followed by the identity's row i.
    float work[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            work[i][j] = m.Get(i, j);
            work[i][4 + j] = i == j ? 1.0f : 0.0f;
        }
    }
    float* r0 = work[0];
    float* r1 = work[1];
    float* r2 = work[2];
    float* r3 = work[3];

    // Column 0: bubble the largest pivot up to row 0.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) SwapRows(r3, r2);
    // Working from the bottom up carries the largest entry all the way. Magnitudes 1, 2, 3, 4 in
    // r0 to r3 end with 4 in r0, which keeps every factor below at 1 or less in magnitude.
    if (std::fabs(r2[0]) > std::fabs(r1[0])) SwapRows(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) SwapRows(r1, r0);
    if (r0[0] == 0.0f)
    {
        out.SetZero();
        return false;
    }
    {
        const float m1 = r1[0] / r0[0];
        const float m2 = r2[0] / r0[0];
        const float m3 = r3[0] / r0[0];
        EliminateRow(r1, r0, m1, 1);
        EliminateRow(r2, r0, m2, 1);
        EliminateRow(r3, r0, m3, 1);
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1])) SwapRows(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) SwapRows(r2, r1);
    if (r1[1] == 0.0f)
    {
        out.SetZero();
        return false;
    }
    {
        const float m2 = r2[1] / r1[1];
        const float m3 = r3[1] / r1[1];
        EliminateRow(r2, r1, m2, 2);
        EliminateRow(r3, r1, m3, 2);
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2])) SwapRows(r3, r2);
    if (r2[2] == 0.0f)
    {
        out.SetZero();
        return false;
    }
    EliminateRow(r3, r2, r3[2] / r2[2], 3);

    // The last column has no rows left to choose from, so its pivot is only tested.
    if (r3[3] == 0.0f)
    {
        out.SetZero();
        return false;
    }

    // Back substitution.
    float s = 1.0f / r3[3];
    for (int i = 4; i < 8; ++i)
        r3[i] *= s;

    // Solves from the last row upwards, updating the right half only. Row r3 is finished first and
    // its share is removed from the three rows above; then r2 is finished and removed from r1 and
    // r0, and so on. A row is divided by its pivot only in the step that removes its last
    // remaining term.
    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int i = 4; i < 8; ++i)
        r2[i] = s * (r2[i] - r3[i] * m2);
    float m1 = r1[3];
    for (int i = 4; i < 8; ++i)
        r1[i] -= r3[i] * m1;
    float m0 = r0[3];
    for (int i = 4; i < 8; ++i)
        r0[i] -= r3[i] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int i = 4; i < 8; ++i)
        r1[i] = s * (r1[i] - r2[i] * m1);
    m0 = r0[2];
    for (int i = 4; i < 8; ++i)
        r0[i] -= r2[i] * m0;

    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int i = 4; i < 8; ++i)
        r0[i] = s * (r0[i] - r1[i] * m0);

    // The pointers, not the work array, hold the pivoted order, so the rows of the inverse have to
    // be read through them.
    float* rows[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.Get(i, j) = rows[i][4 + j];
    return true;
}

// Inverts the 3x3 part by cofactors and derives the translation from it. Row 3 of m is ignored and
// taken as (0, 0, 0, 1), so this does not suit projection matrices.
bool InvertMatrix4x4Affine(const Matrix4x4f& m, Matrix4x4f& out)
{
    // Read everything first so that out may be m.
    const float m00 = m.Get(0, 0), m01 = m.Get(0, 1), m02 = m.Get(0, 2), m03 = m.Get(0, 3);
    const float m10 = m.Get(1, 0), m11 = m.Get(1, 1), m12 = m.Get(1, 2), m13 = m.Get(1, 3);
    const float m20 = m.Get(2, 0), m21 = m.Get(2, 1), m22 = m.Get(2, 2), m23 = m.Get(2, 3);

    // Determinant of the 3x3 part, positive and negative terms summed apart to limit cancellation.
    const float terms[6] = {m00 * m11 * m22, m10 * m21 * m02, m20 * m01 * m12,
                            -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    float positive = 0.0f;
    float negative = 0.0f;
    for (int i = 0; i < 6; ++i)
    {
        if (terms[i] >= 0.0f)
            positive += terms[i];
        else
            negative += terms[i];
    }
    const float det = positive + negative;

    // Squaring covers both signs; the limit corresponds to a determinant of about 3.2e-13. Small
    // scales can reach it: a uniform scale of 1e-4 gives 1e-12 and passes, while 1e-5 gives 1e-15
    // and is treated as singular.
    if ((double)det * (double)det < 1e-25)
    {
        out.SetZero();
        return false;
    }

    const float i00 = (m11 * m22 - m21 * m12) / det;
    const float i01 = -(m01 * m22 - m21 * m02) / det;
    const float i02 = (m01 * m12 - m11 * m02) / det;
    const float i10 = -(m10 * m22 - m20 * m12) / det;
    const float i11 = (m00 * m22 - m20 * m02) / det;
    const float i12 = -(m00 * m12 - m10 * m02) / det;
    const float i20 = (m10 * m21 - m20 * m11) / det;
    const float i21 = -(m00 * m21 - m20 * m01) / det;
    const float i22 = (m00 * m11 - m10 * m01) / det;

    out.Get(0, 0) = i00; out.Get(0, 1) = i01; out.Get(0, 2) = i02;
    out.Get(1, 0) = i10; out.Get(1, 1) = i11; out.Get(1, 2) = i12;
    out.Get(2, 0) = i20; out.Get(2, 1) = i21; out.Get(2, 2) = i22;
    // The inverse moves by -(inverse 3x3 * translation), since the original translation has to be
    // undone before the rotation and scale.
    out.Get(0, 3) = -(i00 * m03 + i01 * m13 + i02 * m23);
    out.Get(1, 3) = -(i10 * m03 + i11 * m13 + i12 * m23);
    out.Get(2, 3) = -(i20 * m03 + i21 * m13 + i22 * m23);
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

// Compares only the lengths of the three axes, so a mirrored or skewed matrix with unit axes still
// counts as unscaled. uniformScale is 1 unless the result is kMatrixUniformScale.
int ClassifyMatrixScale(const Matrix4x4f& m, float& uniformScale, float tolerance)
{
    uniformScale = 1.0f;
    const float lengths[3] = {Magnitude(m.GetAxisX()), Magnitude(m.GetAxisY()), Magnitude(m.GetAxisZ())};
    float minLength = lengths[0];
    float maxLength = lengths[0];
    for (int i = 1; i < 3; ++i)
    {
        minLength = lengths[i] < minLength ? lengths[i] : minLength;
        maxLength = lengths[i] > maxLength ? lengths[i] : maxLength;
    }

    const double tol = tolerance;
    if (minLength >= 1.0 - tol && maxLength <= 1.0 + tol)
        return kMatrixNoScale;
    // With tolerance 0.01, lengths 2, 2 and 2.01 have a ratio of 1.005 and count as uniform with
    // scale 2, the smallest length. A zero length skips the division and is reported as
    // non-uniform.
    if (minLength != 0.0f && (double)maxLength / (double)minLength < 1.0 + tol)
    {
        uniformScale = minLength;
        return kMatrixUniformScale;
    }
    return kMatrixNonUniformScale;
}

void TransformDirectionArray(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    // The local copy keeps the matrix constant while results are stored, even if out overlaps m.
    const Matrix4x4f local = m;
    for (int i = 0; i < count; ++i)
        out[i] = local.MultiplyVector3(in[i]);
}

void TransformPointArray(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    const Matrix4x4f local = m;
    for (int i = 0; i < count; ++i)
        out[i] = local.MultiplyPoint3(in[i]);
}

// Strides are in bytes, so vectors can be picked out of interleaved vertex data, and the bytes
// between them in out are left alone. Each vector is loaded completely before its result is
// stored, so in and out may be the same buffer with the same stride.
void TransformDirectionArrayStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    const Matrix4x4f local = m;
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        v = local.MultiplyVector3(v);
        std::memcpy(dst, &v, sizeof(v));
        src += inStride;
        dst += outStride;
    }
}

void TransformPointArrayStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    const Matrix4x4f local = m;
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i)
    {
        Vector3f v;
        // Copying through memcpy avoids any alignment demand on the buffer or the stride.
        std::memcpy(&v, src, sizeof(v));
        v = local.MultiplyPoint3(v);
        std::memcpy(dst, &v, sizeof(v));
        src += inStride;
        dst += outStride;
    }
}
