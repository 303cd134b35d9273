/*
 * Solves and inverts small column matrices in closed form, through determinants. In each function
 * det already holds the reciprocal of the determinant, so it is multiplied in, and zero stands for
 * a singular matrix.
 */
#include "Runtime/Physics2D/Solver/k2Math.h"

// A singular matrix yields zeros rather than infinities.
static float InvertOrZero(float det) { return det != 0.0f ? 1.0f / det : 0.0f; }

// Cramer's rule: each component swaps b in for one column of m.
k2Vec3 k2SolveMat33(const k2Mat33& m, const k2Vec3& b)
{
    const float det = InvertOrZero(k2Dot3(m.ex, k2Cross3(m.ey, m.ez)));
    return k2Vec3(det * k2Dot3(b, k2Cross3(m.ey, m.ez)), det * k2Dot3(m.ex, k2Cross3(b, m.ez)),
                  det * k2Dot3(m.ex, k2Cross3(m.ey, b)));
}

// Ignores the third row and column. With diagonal 2 and 4 and b (2, 4), det is 1/8 and the result
// is (1, 1).
Vector2f k2SolveMat33Block22(const k2Mat33& m, const Vector2f& b)
{
    const float a11 = m.ex.x, a12 = m.ey.x, a21 = m.ex.y, a22 = m.ey.y;
    const float det = InvertOrZero(a11 * a22 - a12 * a21);
    return Vector2f(det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x));
}

k2Mat33 k2InvertMat33Block22(const k2Mat33& m)
{
    const float a = m.ex.x, b = m.ey.x, c = m.ex.y, d = m.ey.y;
    const float det = InvertOrZero(a * d - b * c);
    k2Mat33 out;
    out.ex = k2Vec3(det * d, -det * c, 0.0f);
    out.ey = k2Vec3(-det * b, det * a, 0.0f);
    // Zeros here make a product with the result ignore the third component.
    out.ez = k2Vec3(0.0f, 0.0f, 0.0f);
    return out;
}

k2Mat33 k2InvertSymMat33(const k2Mat33& m)
{
    const float det = InvertOrZero(k2Dot3(m.ex, k2Cross3(m.ey, m.ez)));
    // Only the upper triangle is read for the entries, so m must be symmetric.
    const float a11 = m.ex.x, a12 = m.ey.x, a13 = m.ez.x;
    const float a22 = m.ey.y, a23 = m.ez.y, a33 = m.ez.z;
    k2Mat33 out;
    out.ex.x = det * (a22 * a33 - a23 * a23);
    out.ex.y = det * (a13 * a23 - a12 * a33);
    out.ex.z = det * (a12 * a23 - a13 * a22);
    out.ey.x = out.ex.y;
    out.ey.y = det * (a11 * a33 - a13 * a13);
    out.ey.z = det * (a13 * a12 - a11 * a23);
    out.ez.x = out.ex.z;
    out.ez.y = out.ey.z;
    out.ez.z = det * (a11 * a22 - a12 * a12);
    return out;
}
