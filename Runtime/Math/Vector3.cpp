/*
 * Vector operations that need more than one line of arithmetic: building perpendicular unit
 * vectors, stepping or turning one vector towards another, interpolating and normalizing. The
 * turning functions split a vector into direction and length, rotate the direction with a
 * Matrix3x3f and scale it back afterwards. OrthoNormalVector supplies the perpendicular axis
 * wherever a cross product would vanish. Lengths and cosines are tested against small thresholds
 * first, so that the divisions and Normalize calls behind them have something to work with.
 */
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/MathConstants.h"

void OrthoNormalize(Vector3f& u, Vector3f& v)
{
    const float uLength = Magnitude(u);
    if (uLength > 1e-5f)
        u /= uLength;
    else
        u = Vector3f::xAxis;

    // Taking away the projection only works because u already has unit length. With u = (1, 0, 0)
    // and v = (3, 4, 0), the dot product is 3, which leaves (0, 4, 0).
    v -= u * Dot(u, v);
    const float vLength = Magnitude(v);
    // A v parallel to u leaves almost nothing after the projection, so its direction is replaced,
    // not scaled up from rounding noise.
    if (vLength < 1e-5f)
        v = OrthoNormalVector(u);
    else
        v /= vLength;
}

Vector3f OrthoNormalVector(const Vector3f& n)
{
    // For a unit n, this picks the two components whose squares sum to at least about one half,
    // which keeps k finite. (0, 0, 1) gives (0, -1, 0), and (1, 0, 0) gives (0, 1, 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta)
{
    const Vector3f delta = target - current;
    const float sqrDistance = SqrMagnitude(delta);
    // Returning target itself ends the movement exactly, without overshoot or leftover rounding
    // error.
    if (sqrDistance <= maxDelta * maxDelta)
        return target;
    const float distance = std::sqrt(sqrDistance);
    if (distance <= 1e-5f)
        return current;
    return current + delta / distance * maxDelta;
}

// New length of a vector moving from currentLength towards targetLength by at most maxChange.
static float MoveLengthTowards(float currentLength, float targetLength, float maxChange)
{
    if (targetLength > currentLength)
    {
        const float difference = targetLength - currentLength;
        return currentLength + (maxChange < difference ? maxChange : difference);
    }
    const float difference = currentLength - targetLength;
    return currentLength - (maxChange < difference ? maxChange : difference);
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude)
{
    const float currentLength = Magnitude(current);
    const float targetLength = Magnitude(target);
    if (currentLength > 1e-5f && targetLength > 1e-5f)
    {
        const Vector3f currentDirection = current / currentLength;
        const Vector3f targetDirection = target / targetLength;
        const float cosine = Dot(currentDirection, targetDirection);
        // Nearly parallel directions have a cross product too short to give an axis, so they fall
        // through to MoveTowards, as do vectors of negligible length.
        if (cosine <= 0.99999f)
        {
            Matrix3x3f rotation;
            if (cosine < -0.99999f)
            {
                // Opposite: any perpendicular axis will do.
                rotation.SetAxisAngle(OrthoNormalVector(currentDirection), maxRadians);
            }
            else
            {
                // The cosine is within -0.99999 to 0.99999 here, so acos is defined. Taking the
                // smaller angle stops the turn at the target direction.
                const float angle = std::acos(cosine);
                const Vector3f axis = Normalize(Cross(currentDirection, targetDirection));
                rotation.SetAxisAngle(axis, angle < maxRadians ? angle : maxRadians);
            }
            const Vector3f direction = rotation.MultiplyVector3(currentDirection);
            return direction * MoveLengthTowards(currentLength, targetLength, maxMagnitude);
        }
    }
    return MoveTowards(current, target, maxMagnitude);
}

Vector3f SlerpVector(const Vector3f& a, const Vector3f& b, float t)
{
    const float aLength = Magnitude(a);
    const float bLength = Magnitude(b);
    if (aLength < 1e-5f || bLength < 1e-5f)
        return a * (1.0f - t) + b * t;

    // With a = (1, 0, 0), b = (0, 3, 0) and t = 0.5, the cosine is 0, the turn is 45 degrees and
    // the length 2, giving about (1.41, 1.41, 0).
    const float cosine = Dot(a, b) / (aLength * bLength);
    if (cosine > 0.99999f)
        return a * (1.0f - t) + b * t;

    const Vector3f aDirection = a / aLength;
    Matrix3x3f rotation;
    if (cosine < -0.99999f)
        rotation.SetAxisAngle(OrthoNormalVector(aDirection), t * kPI);
    else
        rotation.SetAxisAngle(Normalize(Cross(a, b)), std::acos(cosine) * t);

    const float length = (1.0f - t) * aLength + t * bLength;
    return rotation.MultiplyVector3(aDirection) * length;
}

Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength)
{
    Vector3f a = v;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a[i]) < 1e-5f)
            a[i] = 0.0f;

    int dominant = std::fabs(a.y) > std::fabs(a.x) ? 1 : 0;
    if (std::fabs(a.z) > std::fabs(a[dominant]))
        dominant = 2;
    const float dominantAbs = std::fabs(a[dominant]);
    if (dominantAbs == 0.0f)
    {
        inverseLength = 0.0f;
        return Vector3f::yAxis;
    }

    // Dividing by the dominant component first keeps the squares in range for any magnitude.
    const int j = (dominant + 1) % 3;
    const int k = (dominant + 2) % 3;
    const float qj = a[j] / dominantAbs;
    const float qk = a[k] / dominantAbs;
    // The sum lies between 1 and 3, so the root cannot be zero. For (3, 0, -4) the quotients are
    // 0.75 and 0, and scale is 0.8.
    const double scale = 1.0 / std::sqrt((double)qj * qj + (double)qk * qk + 1.0);

    Vector3f result;
    // The quotients keep their signs, but the dominant component was divided by its own absolute
    // value and needs its sign back. (3, 0, -4) becomes (0.6, 0, -0.8) with an inverse length of
    // 0.8 / 4 = 0.2.
    result[dominant] = a[dominant] < 0.0f ? (float)-scale : (float)scale;
    result[j] = (float)(qj * scale);
    result[k] = (float)(qk * scale);
    inverseLength = (float)(scale / dominantAbs);
    return result;
}
