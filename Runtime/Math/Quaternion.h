#pragma once
// Rotation quaternion (x, y, z, w); identity is (0, 0, 0, 1). Operations assume unit length
// unless they normalise. Euler angles are radians, applied about z first, then x, then y.
#include <cmath>
#include "Runtime/Math/Vector3.h"

struct Matrix3x3f;
struct Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }

    static const Quaternionf identity;
};

inline constexpr Quaternionf Quaternionf::identity(0.0f, 0.0f, 0.0f, 1.0f);

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }
// Hamilton product: applying the result turns a vector by b first, then by a.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(SqrMagnitude(q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// Turns v by the unit quaternion q (q * v * conjugate(q)).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out);
// Unit quaternion of a rotation matrix.
Quaternionf MatrixToQuaternion(const Matrix3x3f& m);

Quaternionf EulerToQuaternion(const Vector3f& euler);
Vector3f QuaternionToEuler(const Quaternionf& q);
// Euler angles of a rotation matrix, each in [-1e-4, 6.2830853]; false in the two gimbal cases,
// where the angles are still delivered.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler);

// Orthonormal basis looking along forward: false with the identity when forward is too short or
// parallel to up, false with out untouched when the basis comes out not orthonormal.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// On false out is left unchanged.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
// Rotation turning from into to; identity when either is shorter than 1e-5.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
// Spherical interpolation along the shorter arc; t is not clamped.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// Angle between two rotations, in radians.
float AngularDistance(const Quaternionf& a, const Quaternionf& b);
