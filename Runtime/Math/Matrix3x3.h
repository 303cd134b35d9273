#pragma once
// 3x3 float matrix, column-major: element (row r, column c) is m_Data[c * 3 + r].
#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

struct Matrix3x3f
{
    float m_Data[9];

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    // Upper-left 3x3 of m.
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);
    // Rows 0, 1 and 2 become a, b and c.
    Matrix3x3f& SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix3x3f& SetScale(const Vector3f& s);
    // Right-handed rotation by angle (radians) about a unit axis.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // Rotation turning the unit vector from into the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // False when singular; the matrix is then all zeros.
    bool Invert();
    bool InvertTranspose();
    Matrix3x3f& Transpose();

    // this = this * b
    Matrix3x3f& operator*=(const Matrix3x3f& b);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    // Transposed matrix times v: the inverse rotation for an orthonormal matrix.
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                        m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
    }

    static const Matrix3x3f identity;
};

inline constexpr Matrix3x3f Matrix3x3f::identity = {{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
