/*
 * Builds and combines 3x3 matrices for rotation, scale and change of basis. Elements are reached
 * through Get(row, column), which hides the column-major storage. Inversion is delegated to the
 * 4x4 elimination by widening the matrix and narrowing the result. Most setters return the matrix
 * itself so that calls can be chained, while the inversions return whether they succeeded.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (int i = 0; i < 9; ++i)
        m_Data[i] = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

// With orthonormal a, b and c this is the rotation that takes a to the x axis, b to y and c to z.
Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f* rows[3] = {&a, &b, &c};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            Get(row, column) = (*rows[row])[column];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    Get(0, 0) = s.x;
    Get(1, 1) = s.y;
    Get(2, 2) = s.z;
    return *this;
}

// Sums cos * I, (1 - cos) * axis * axis^T and sin times the cross-product matrix of the axis.
// About (0, 0, 1) by a quarter turn, element (0, 1) is -1 and (1, 0) is 1, so x turns into y. An
// axis that is not of unit length adds distortion.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float x = axis.x, y = axis.y, z = axis.z;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float t = 1.0f - c;

    Get(0, 0) = c + t * x * x;
    Get(0, 1) = t * x * y - s * z;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 0) = t * x * y + s * z;
    Get(1, 1) = c + t * y * y;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 0) = t * x * z - s * y;
    Get(2, 1) = t * y * z + s * x;
    Get(2, 2) = c + t * z * z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    // For unit vectors this is the cosine of the angle between them. Both nearly parallel cases
    // leave early because the cross product vanishes there and h would divide by almost zero.
    const double e = Dot(from, to);
    if (e > 0.999999)
        return SetIdentity();

    if (e < -0.999999)
    {
        // Opposite directions: a half turn about an axis perpendicular to from, built as the
        // product of two reflections, (I - 2uu^T)(I - 2ff^T).
        Vector3f u(0.0f, from.z, -from.y); // from x (1, 0, 0)
        // When from lies almost along x, the first candidate is too short to normalise, so a
        // second one is taken.
        if (u.y * u.y + u.z * u.z < 1e-6f)
            u = Vector3f(-from.z, 0.0f, from.x); // from x (0, 1, 0)
        u = Normalize(u);

        Matrix3x3f reflectU, reflectFrom;
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
            {
                const float diagonal = row == column ? 1.0f : 0.0f;
                reflectU.Get(row, column) = diagonal - 2.0f * u[row] * u[column];
                reflectFrom.Get(row, column) = diagonal - 2.0f * from[row] * from[column];
            }
        }
        *this = reflectU;
        *this *= reflectFrom;
        return *this;
    }

    const Vector3f v = Cross(from, to);
    const float ef = (float)e;
    // Equals 1 / (1 + e) for unit vectors. From x to y: e = 0, v = (0, 0, 1) and h = 1, which
    // gives the quarter turn about z.
    const float h = (1.0f - ef) / Dot(v, v);
    const float hvx = h * v.x;
    const float hvz = h * v.z;
    const float hvxy = hvx * v.y;
    const float hvxz = hvx * v.z;
    const float hvyz = h * v.y * v.z;

    Get(0, 0) = ef + hvx * v.x;
    Get(0, 1) = hvxy - v.z;
    Get(0, 2) = hvxz + v.y;
    Get(1, 0) = hvxy + v.z;
    Get(1, 1) = ef + h * v.y * v.y;
    Get(1, 2) = hvyz - v.x;
    Get(2, 0) = hvxz - v.y;
    Get(2, 1) = hvyz + v.x;
    Get(2, 2) = ef + hvz * v.z;
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f wide;
    wide.FromMatrix3x3(*this);
    // On failure the elimination zeroes wide, and copying it back unconditionally is what leaves
    // this matrix all zeros.
    const bool success = InvertMatrix4x4Full(wide, wide);
    FromMatrix4x4(wide);
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool success = Invert();
    Transpose();
    return success;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    float t;
    t = Get(0, 1); Get(0, 1) = Get(1, 0); Get(1, 0) = t;
    t = Get(0, 2); Get(0, 2) = Get(2, 0); Get(2, 0) = t;
    t = Get(1, 2); Get(1, 2) = Get(2, 1); Get(2, 1) = t;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    // Each result element needs a full row of the old left matrix, so that matrix is copied before
    // being overwritten.
    const Matrix3x3f a = *this;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
    return *this;
}
