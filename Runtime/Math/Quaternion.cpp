/*
 * Converts rotations between quaternions, matrices and Euler angles, builds them from directions,
 * and blends or compares them. The 3x3 matrix is the meeting point: Euler angles are read from it,
 * and look and from-to rotations are built in it before MatrixToQuaternion makes them a unit
 * quaternion. EulerToQuaternion, Slerp and AngularDistance work on components directly.
 */
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/MathConstants.h"

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m)
{
    // Holds for unit q only, as nothing divides by the length. A quarter turn about z has z = w =
    // 0.7071, so zz = wz = 1 and column 0 becomes (0, 1, 0).
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    m.Get(0, 0) = 1.0f - yy - zz;
    m.Get(1, 0) = xy + wz;
    m.Get(2, 0) = xz - wy;
    m.Get(0, 1) = xy - wz;
    m.Get(1, 1) = 1.0f - xx - zz;
    m.Get(2, 1) = yz + wx;
    m.Get(0, 2) = xz + wy;
    m.Get(1, 2) = yz - wx;
    m.Get(2, 2) = 1.0f - xx - yy;
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(q, rotation);
    out.FromMatrix3x3(rotation);
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a rotation matrix the trace is 4w² - 1, so in this branch s starts as 2|w|, above 1, and
    // is safe to divide by.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Start from the largest diagonal element for accuracy.
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;

        // s is 2|q[i]| here. A half turn about y has diagonal (-1, 1, -1), giving i = 1, s = 2 and
        // q.y = 1.
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return Normalize(q);
}

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    const float cx = std::cos(euler.x * 0.5f), sx = std::sin(euler.x * 0.5f);
    const float cy = std::cos(euler.y * 0.5f), sy = std::sin(euler.y * 0.5f);
    const float cz = std::cos(euler.z * 0.5f), sz = std::sin(euler.z * 0.5f);

    // The product y turn * x turn * z turn, multiplied out.
    return Quaternionf(sx * cy * cz + cx * sy * sz,
                       cx * sy * cz - sx * cy * sz,
                       cx * cy * sz - sx * sy * cz,
                       cx * cy * cz + sx * sy * sz);
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    Vector3f euler;
    MatrixToEuler(m, euler);
    return euler;
}

// Brings an angle from asin or atan2 towards 0..2π; values just below 0 stay as they are.
static float WrapAngle(float angle)
{
    // The margin keeps rounding noise just below 0 from jumping to nearly 2π, while -π/2 becomes
    // 3π/2.
    if (angle < -1e-4f)
        return angle + kTwoPI;
    if (angle > 6.2830853f)
        return angle - kTwoPI;
    return angle;
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    // This element is -sin(x). The pairs given to atan2 below share the factor cos(x), which
    // cancels but vanishes as s nears ±1.
    const float s = m.Get(1, 2);
    if (s < 0.999f && s > -0.999f)
    {
        euler.x = WrapAngle(std::asin(-s));
        euler.y = WrapAngle(std::atan2(m.Get(0, 2), m.Get(2, 2)));
        euler.z = WrapAngle(std::atan2(m.Get(1, 0), m.Get(1, 1)));
        return true;
    }
    // Gimbal lock: only the sum or difference of y and z is known; it is put in y.
    if (s <= -0.999f)
    {
        // With sin(x) = 1 the two elements are the sine and cosine of y - z.
        euler.x = kHalfPI;
        euler.y = WrapAngle(std::atan2(m.Get(0, 1), m.Get(0, 0)));
    }
    else
    {
        // With sin(x) = -1 they are -sin and cos of y + z, hence the negation.
        euler.x = kThreeHalfPI;
        euler.y = WrapAngle(std::atan2(-m.Get(0, 1), m.Get(0, 0)));
    }
    euler.z = 0.0f;
    return false;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    // The tests are written so that NaN input fails instead of giving a NaN basis.
    const float forwardLength = Magnitude(forward);
    if (!(forwardLength >= 1e-5f))
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f z = forward / forwardLength;
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    // The length also scales with up, so a very short up fails just as a parallel one does.
    if (!(xLength >= 1e-5f))
    {
        out.SetIdentity();
        return false;
    }
    x /= xLength;
    const Vector3f y = Cross(z, x);
    // An infinite xLength passes the test above but leaves x zero or NaN, which is caught here.
    if (!(std::fabs(SqrMagnitude(y) - 1.0f) < 1e-6f))
        return false;

    for (int row = 0; row < 3; ++row)
    {
        out.Get(row, 0) = x[row];
        out.Get(row, 1) = y[row];
        out.Get(row, 2) = z[row];
    }
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = MatrixToQuaternion(m);
    return true;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf::identity;
    Matrix3x3f m;
    m.SetFromToRotation(from / fromLength, to / toLength);
    return MatrixToQuaternion(m);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    // q and -q are the same rotation, so flipping b when the dot is negative picks the shorter
    // arc: -0.8 becomes 0.8. At t = 1 the result may therefore be -b.
    if (d < 0.0f)
    {
        d = -d;
        target = -b;
    }

    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        const float sinAngle = std::sin(angle);
        const float weightA = std::sin((1.0f - t) * angle);
        const float weightB = std::sin(t * angle);
        return (a * weightA + target * weightB) / sinAngle;
    }
    // Nearly parallel: sin(angle) is too small to divide by, the blend is accurate enough.
    return Normalize(a + (target - a) * t);
}

float AngularDistance(const Quaternionf& a, const Quaternionf& b)
{
    // The dot is the cosine of half the angle, hence the doubling; fabs treats q and -q as equal.
    // Rounding can push it past 1, where acos gives NaN, so it is capped.
    const float d = std::fabs(Dot(a, b));
    return 2.0f * std::acos(d < 1.0f ? d : 1.0f);
}
