/*
 * Compares two rotation curves by path, infinity modes and keys, leaving the cached bindingHash
 * out.
 */
#include "Runtime/Animation/QuaternionCurve.h"
#include <cstring>

bool QuaternionCurve::HasSameKeys(const QuaternionCurve& other) const
{
    if (path != other.path || curve.m_PreInfinity != other.curve.m_PreInfinity || curve.m_PostInfinity != other.curve.m_PostInfinity)
        return false;
    if (curve.m_Curve.size() != other.curve.m_Curve.size())
        return false;
    // Keys are compared as bytes, so 0.0f and -0.0f differ.
    return curve.m_Curve.empty() || memcmp(curve.m_Curve.data(), other.curve.m_Curve.data(), curve.m_Curve.size() * sizeof(KeyframeQuat)) == 0;
}
