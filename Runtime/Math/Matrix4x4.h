#pragma once
// 4x4 float matrix, column-major: element (row r, column c) is m_Data[c * 4 + r]. Points are
// column vectors multiplied on the right (p' = M * p); column 3 holds the translation.
// Projections follow the OpenGL clip-space convention (z from -1 to 1, camera looking down -z).
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct Matrix3x3f;
struct Quaternionf;

struct Matrix4x4f
{
    float m_Data[16];

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    // 16 floats in column-major order.
    Matrix4x4f& FromArray(const float* data);
    // Upper-left 3x3 from m, translation 0, bottom row 0, 0, 0, 1.
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
    // Rows 0-2 of the 3x3 part become a, b, c; no translation.
    Matrix4x4f& SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Columns 0-2 become the axes, column 3 the position.
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    // Post-multiplies by a scale.
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    // Post-multiplies by a translation.
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Inverse of SetTR for a unit quaternion.
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);

    // fovY in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    // cotangent of half the vertical field of view, aspect 1.
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    // Off-centre perspective; note top comes before bottom.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // this = this * b
    Matrix4x4f& operator*=(const Matrix4x4f& b);
    Matrix4x4f& Transpose();

    // True when every element differs from the identity's by strictly less than tolerance.
    bool IsIdentity(float tolerance = 1e-5f) const;
    double GetDeterminant() const;

    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }

    // Upper 3x4 part times (v, 1): rotation, scale and translation, no division by w.
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    // Upper-left 3x3 part times v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
                        m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity = {{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                                      0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}};

// out = a * b (out may be a or b).
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Product of two affine matrices (bottom rows taken as 0, 0, 0, 1); out may be a or b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// True when all 16 elements differ by strictly less than tolerance.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

// General inverse by elimination with partial pivoting. out may be m. False and all zeros when singular.
bool InvertMatrix4x4Full(const Matrix4x4f& m, Matrix4x4f& out);
// Inverse of a matrix whose bottom row is 0, 0, 0, 1. out may be m. False and all zeros when
// the 3x3 part is nearly singular.
bool InvertMatrix4x4Affine(const Matrix4x4f& m, Matrix4x4f& out);

enum MatrixScaleKind
{
    kMatrixNoScale = 0,
    kMatrixUniformScale = 1,
    kMatrixNonUniformScale = 2
};
// Classifies the scale of the 3x3 part; uniformScale receives the scale for kMatrixUniformScale, else 1.
int ClassifyMatrixScale(const Matrix4x4f& m, float& uniformScale, float tolerance);

// Array transforms; nothing happens for count below 1. in and out may be the same array.
void TransformDirectionArray(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPointArray(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
// Strides are in bytes; the data needs no particular alignment.
void TransformDirectionArrayStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
void TransformPointArrayStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count);
