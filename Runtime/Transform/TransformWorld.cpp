// World space of a Transform: values computed up the parent chain, setters that take world
// values, point and direction conversions, and the local-to-world matrix with its cache.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include "Runtime/Transform/Transform.h"

namespace
{
const float kZeroEpsilon = 1e-5f;
const float kDegreesToRadians = 0.017453294f;
const float kRadiansToDegrees = 57.295776f;

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (!(length >= kZeroEpsilon))
        return Quaternionf::identity;
    return q / length;
}

// 1 / factor, or 0 for a factor too close to zero to invert.
float SafeInverse(float factor)
{
    return std::fabs(factor) > kZeroEpsilon ? 1.0f / factor : 0.0f;
}

Matrix3x3f RotationScaleMatrix(const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(rotation, m);
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) *= scale.x;
        m.Get(row, 1) *= scale.y;
        m.Get(row, 2) *= scale.z;
    }
    return m;
}

// A transform and its ancestors, walked from the root down. Chains are usually shallow:
// they live on the stack, deeper ones spill to temporary memory.
class AncestorChain
{
public:
    explicit AncestorChain(const Transform& leaf)
        : m_Count(0), m_Overflow(kMemTempAlloc)
    {
        for (const Transform* t = &leaf; t != nullptr; t = t->GetParent())
        {
            if (m_Count < kInlineCount)
                m_Inline[m_Count] = t;
            else
                m_Overflow.push_back(t);
            ++m_Count;
        }
    }
    int Count() const { return m_Count; }
    // 0 is the root, Count() - 1 the leaf.
    const Transform& FromRoot(int index) const
    {
        const int fromLeaf = m_Count - 1 - index;
        return fromLeaf < kInlineCount ? *m_Inline[fromLeaf] : *m_Overflow[fromLeaf - kInlineCount];
    }

private:
    enum { kInlineCount = 32 };
    const Transform* m_Inline[kInlineCount];
    int m_Count;
    DynamicArray<const Transform*> m_Overflow;
};

// The world-to-local matrix of one level: the inverse of its local TRS.
Matrix4x4f LocalInverseMatrix(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, int scaleKind)
{
    Matrix4x4f m;
    m.SetTRInverse(position, rotation);
    if (scaleKind != 0)
    {
        Matrix4x4f inverseScale;
        inverseScale.SetScale(Vector3f(SafeInverse(scale.x), SafeInverse(scale.y), SafeInverse(scale.z)));
        MultiplyMatrices3x4(inverseScale, m, m);
    }
    return m;
}
// Affine matrices (bottom row 0 0 0 1) for the world-matrix cache, kept a column at a time
// in registers. Every element is the same products summed in the same order as
// Matrix4x4f::SetTR / SetTRS and MultiplyMatrices3x4 compute it, so results match those bit for
// bit (except the walk up a stale chain deeper than the fixed chain, see ApplyLocalToRows); the
// bottom row is set exactly rather than summed.
#if defined(__SSE2__)
struct Affine
{
    __m128 column[4];
};

inline __m128 AffineBroadcast(__m128 v, int lane)
{
    switch (lane)
    {
    case 0: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    default: return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    }
}

inline Affine ComposeAffine(const Affine& left, const Affine& right)
{
    const __m128 keepXYZ = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    Affine result;
    for (int c = 0; c < 4; ++c)
    {
        __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(left.column[0], AffineBroadcast(right.column[c], 0)),
                                         _mm_mul_ps(left.column[1], AffineBroadcast(right.column[c], 1))),
                              _mm_mul_ps(left.column[2], AffineBroadcast(right.column[c], 2)));
        if (c == 3)
            r = _mm_add_ps(r, left.column[3]);
        r = _mm_and_ps(r, keepXYZ);
        result.column[c] = r;
    }
    result.column[3] = _mm_or_ps(result.column[3], _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
    return result;
}

inline Affine LoadAffine(const Matrix4x4f& m)
{
    Affine a;
    for (int c = 0; c < 4; ++c)
        a.column[c] = _mm_loadu_ps(&m.Get(0, c));
    return a;
}

// `parent` composed with a plain translation: the parent's basis, and the translated origin
// summed as ComposeAffine sums it. (The basis columns are the parent's own, where ComposeAffine
// would turn a -0 into +0.)
inline Affine TranslateAffine(const Affine& parent, const Vector3f& position)
{
    Affine result = parent;
    result.column[3] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(parent.column[0], _mm_set1_ps(position.x)),
                                                        _mm_mul_ps(parent.column[1], _mm_set1_ps(position.y))),
                                             _mm_mul_ps(parent.column[2], _mm_set1_ps(position.z))),
                                  parent.column[3]);
    return result;
}

inline void StoreAffineTo(const Affine& a, Matrix4x4f& out)
{
    for (int c = 0; c < 4; ++c)
        _mm_storeu_ps(&out.Get(0, c), a.column[c]);
}

inline Affine MakeAffine(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12,
                         float m22, float m03, float m13, float m23)
{
    Affine a;
    a.column[0] = _mm_set_ps(0.0f, m20, m10, m00);
    a.column[1] = _mm_set_ps(0.0f, m21, m11, m01);
    a.column[2] = _mm_set_ps(0.0f, m22, m12, m02);
    a.column[3] = _mm_set_ps(1.0f, m23, m13, m03);
    return a;
}

// A product kept as its three top rows (x, y, z, translation), for the walk up a long stale
// chain: each lane is one column, so a level rotates all four columns at once
// (ApplyLocalToRows).
struct AffineRows
{
    __m128 row[3];
};

inline AffineRows MakeAffineRows(float m00, float m10, float m20, float m01, float m11, float m21, float m02,
                                 float m12, float m22, float m03, float m13, float m23)
{
    AffineRows a;
    a.row[0] = _mm_set_ps(m03, m02, m01, m00);
    a.row[1] = _mm_set_ps(m13, m12, m11, m10);
    a.row[2] = _mm_set_ps(m23, m22, m21, m20);
    return a;
}

inline Affine AffineFromRows(const AffineRows& a)
{
    __m128 r0 = a.row[0], r1 = a.row[1], r2 = a.row[2], r3 = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    Affine result;
    result.column[0] = r0;
    result.column[1] = r1;
    result.column[2] = r2;
    result.column[3] = r3;
    return result;
}
#else
struct Affine
{
    float column[4][4]; // [column][row]
};

inline Affine ComposeAffine(const Affine& left, const Affine& right)
{
    Affine result;
    for (int c = 0; c < 4; ++c)
    {
        for (int row = 0; row < 3; ++row)
        {
            float v = left.column[0][row] * right.column[c][0] + left.column[1][row] * right.column[c][1] +
                      left.column[2][row] * right.column[c][2];
            if (c == 3)
                v += left.column[3][row];
            result.column[c][row] = v;
        }
        result.column[c][3] = c == 3 ? 1.0f : 0.0f;
    }
    return result;
}

inline Affine LoadAffine(const Matrix4x4f& m)
{
    Affine a;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            a.column[c][row] = m.Get(row, c);
    return a;
}

inline Affine TranslateAffine(const Affine& parent, const Vector3f& position)
{
    Affine result = parent;
    for (int row = 0; row < 3; ++row)
        result.column[3][row] = parent.column[0][row] * position.x + parent.column[1][row] * position.y +
                                parent.column[2][row] * position.z + parent.column[3][row];
    return result;
}

inline void StoreAffineTo(const Affine& a, Matrix4x4f& out)
{
    for (int c = 0; c < 4; ++c)
        memcpy(&out.Get(0, c), a.column[c], sizeof(a.column[c]));
}

inline Affine MakeAffine(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12,
                         float m22, float m03, float m13, float m23)
{
    Affine a = {{{m00, m10, m20, 0.0f}, {m01, m11, m21, 0.0f}, {m02, m12, m22, 0.0f}, {m03, m13, m23, 1.0f}}};
    return a;
}

typedef Affine AffineRows;

inline AffineRows MakeAffineRows(float m00, float m10, float m20, float m01, float m11, float m21, float m02,
                                 float m12, float m22, float m03, float m13, float m23)
{
    return MakeAffine(m00, m10, m20, m01, m11, m21, m02, m12, m22, m03, m13, m23);
}

inline AffineRows ComposeRows(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12,
                              float m22, float m03, float m13, float m23, const AffineRows& right)
{
    return ComposeAffine(MakeAffine(m00, m10, m20, m01, m11, m21, m02, m12, m22, m03, m13, m23), right);
}

inline Affine AffineFromRows(const AffineRows& a)
{
    return a;
}
#endif

// Unrotated and unscaled, as most children placed by position alone are: the local basis is
// exactly the identity (all zero terms of the general formula are +0). Compared as bits: a -0
// component can give a -0 term, which the general path must keep.
inline bool IsPlainTranslation(const Quaternionf& q, bool scaled)
{
    if (scaled)
        return false;
    uint32_t bits[4];
    memcpy(bits, &q.x, sizeof(bits));
    return (bits[0] | bits[1] | bits[2]) == 0 && bits[3] == 0x3F800000u;
}

// Calls build(m00, m10, m20, m01, m11, m21, m02, m12, m22, m03, m13, m23) with the elements of a
// transform's local TRS matrix.
template<class Build>
inline auto WithLocalElements(const Vector3f& position, const Quaternionf& q, const Vector3f& scale, bool scaled, Build build)
{
    if (IsPlainTranslation(q, scaled))
        return build(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, position.x, position.y, position.z);
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    float m00 = 1.0f - yy - zz, m10 = xy + wz, m20 = xz - wy;
    float m01 = xy - wz, m11 = 1.0f - xx - zz, m21 = yz + wx;
    float m02 = xz + wy, m12 = yz - wx, m22 = 1.0f - xx - yy;
    if (scaled)
    {
        m00 *= scale.x;
        m10 *= scale.x;
        m20 *= scale.x;
        m01 *= scale.y;
        m11 *= scale.y;
        m21 *= scale.y;
        m02 *= scale.z;
        m12 *= scale.z;
        m22 *= scale.z;
    }
    return build(m00, m10, m20, m01, m11, m21, m02, m12, m22, position.x, position.y, position.z);
}

// rows = L · rows for one level of a long stale chain, L being the level's local TRS matrix.
// With SSE the four columns are scaled and then rotated as vectors by the quaternion itself
// (the formula of RotateVectorByQuat, four columns per instruction), instead of building the
// rotation matrix from it and composing: about half the operations per level, which the walk
// up a deep chain repeats thousands of times. The rounding is that of the world position
// getters rather than of a matrix product.
template<class Rows>
inline Rows ApplyLocalToRows(const Vector3f& position, const Quaternionf& q, const Vector3f& scale, bool scaled, const Rows& rows)
{
#if defined(__SSE2__)
    __m128 x = rows.row[0], y = rows.row[1], z = rows.row[2];
    if (scaled)
    {
        x = _mm_mul_ps(x, _mm_set1_ps(scale.x));
        y = _mm_mul_ps(y, _mm_set1_ps(scale.y));
        z = _mm_mul_ps(z, _mm_set1_ps(scale.z));
    }
    if (!IsPlainTranslation(q, false))
    {
        const __m128 ux = _mm_set1_ps(q.x), uy = _mm_set1_ps(q.y), uz = _mm_set1_ps(q.z), w = _mm_set1_ps(q.w);
        // t = Cross(u, v) * 2, then v + t * w + Cross(u, t). The doubling goes into u, off the
        // chain of dependent operations from one level to the next; doubling is exact, so t
        // is the same to the bit (away from the subnormal range).
        const __m128 ux2 = _mm_set1_ps(q.x * 2.0f), uy2 = _mm_set1_ps(q.y * 2.0f), uz2 = _mm_set1_ps(q.z * 2.0f);
        const __m128 tx = _mm_sub_ps(_mm_mul_ps(uy2, z), _mm_mul_ps(uz2, y));
        const __m128 ty = _mm_sub_ps(_mm_mul_ps(uz2, x), _mm_mul_ps(ux2, z));
        const __m128 tz = _mm_sub_ps(_mm_mul_ps(ux2, y), _mm_mul_ps(uy2, x));
        x = _mm_add_ps(_mm_add_ps(x, _mm_mul_ps(tx, w)), _mm_sub_ps(_mm_mul_ps(uy, tz), _mm_mul_ps(uz, ty)));
        y = _mm_add_ps(_mm_add_ps(y, _mm_mul_ps(ty, w)), _mm_sub_ps(_mm_mul_ps(uz, tx), _mm_mul_ps(ux, tz)));
        z = _mm_add_ps(_mm_add_ps(z, _mm_mul_ps(tz, w)), _mm_sub_ps(_mm_mul_ps(ux, ty), _mm_mul_ps(uy, tx)));
    }
    // The translation goes to the last column; the other lanes add -0, which keeps every value.
    Rows result;
    result.row[0] = _mm_add_ps(x, _mm_set_ps(position.x, -0.0f, -0.0f, -0.0f));
    result.row[1] = _mm_add_ps(y, _mm_set_ps(position.y, -0.0f, -0.0f, -0.0f));
    result.row[2] = _mm_add_ps(z, _mm_set_ps(position.z, -0.0f, -0.0f, -0.0f));
    return result;
#else
    return WithLocalElements(position, q, scale, scaled, [&rows](auto... m) { return ComposeRows(m..., rows); });
#endif
}

// A transform's local TRS matrix.
inline Affine LocalAffineOf(const Vector3f& position, const Quaternionf& q, const Vector3f& scale, bool scaled)
{
    return WithLocalElements(position, q, scale, scaled, [](auto... m) { return MakeAffine(m...); });
}

// Writes a result to the cache and, when asked, to the caller's matrix as well, a whole column
// per store: reading back the cache, or a column written a float at a time, in wide loads
// would wait on the store buffer, which cannot forward that.
inline void StoreAffine(const Affine& a, Matrix4x4f& out, Matrix4x4f* copy)
{
    StoreAffineTo(a, out);
    if (copy != nullptr)
        StoreAffineTo(a, *copy);
}
} // namespace

// ---- Getters ---------------------------------------------------------------------------------

Vector3f Transform::GetPosition() const
{
    Vector3f position = m_LocalPosition;
    for (const Transform* p = GetParent(); p != nullptr; p = p->GetParent())
        position = p->m_LocalPosition + RotateVectorByQuat(p->m_LocalRotation, Scale(p->m_LocalScale, position));
    return position;
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* p = GetParent(); p != nullptr; p = p->GetParent())
        rotation = p->m_LocalRotation * rotation;
    return rotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* p = GetParent(); p != nullptr; p = p->GetParent())
    {
        position = p->m_LocalPosition + RotateVectorByQuat(p->m_LocalRotation, Scale(p->m_LocalScale, position));
        rotation = p->m_LocalRotation * rotation;
    }
}

int Transform::GetPositionRotationAndType(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    int type = m_ScaleKind;
    for (const Transform* p = GetParent(); p != nullptr; p = p->GetParent())
    {
        position = p->m_LocalPosition + RotateVectorByQuat(p->m_LocalRotation, Scale(p->m_LocalScale, position));
        rotation = p->m_LocalRotation * rotation;
        type = CombineTransformType(type, p->m_ScaleKind);
    }
    if ((type & kNonUniformScaleTransform) != 0)
        type &= ~int(kUniformScaleTransform);
    return type;
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    const AncestorChain chain(*this);
    Matrix3x3f m = RotationScaleMatrix(chain.FromRoot(0).m_LocalRotation, chain.FromRoot(0).m_LocalScale);
    for (int i = 1; i < chain.Count(); ++i)
    {
        const Transform& t = chain.FromRoot(i);
        m *= RotationScaleMatrix(t.m_LocalRotation, t.m_LocalScale);
    }
    return m;
}

Matrix3x3f Transform::GetLossyScaleMatrix() const
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), m);
    m *= GetWorldRotationAndScale();
    return m;
}

Vector3f Transform::GetLossyScale() const
{
    const Matrix3x3f m = GetLossyScaleMatrix();
    return Vector3f(m.m_Data[0], m.m_Data[4], m.m_Data[8]);
}

Vector3f Transform::GetLocalEulerAngles() const
{
    const Vector3f radians = QuaternionToEuler(NormalizeOrIdentity(m_LocalRotation));
    return radians * kRadiansToDegrees;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f p = point;
    for (const Transform* t = this; t != nullptr; t = t->GetParent())
        p = t->m_LocalPosition + RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p));
    return p;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // Into each level's space from the root down.
    const AncestorChain chain(*this);
    Vector3f p = point;
    for (int i = 0; i < chain.Count(); ++i)
    {
        const Transform& t = chain.FromRoot(i);
        p = RotateVectorByQuat(Conjugate(t.m_LocalRotation), p - t.m_LocalPosition);
        if (t.m_ScaleKind != 0)
            p = Scale(p, Vector3f(SafeInverse(t.m_LocalScale.x), SafeInverse(t.m_LocalScale.y), SafeInverse(t.m_LocalScale.z)));
    }
    return p;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

Vector3f Transform::ComputeAlignedPosition(const Vector3f& localPoint, const Vector3f& worldPoint) const
{
    return worldPoint - TransformPoint(localPoint) + GetPosition();
}

// ---- Setters ---------------------------------------------------------------------------------

void Transform::StoreLocalRotationNormalized(const Quaternionf& rotation)
{
    m_LocalRotation = NormalizeOrIdentity(rotation);
}

Vector3f Transform::WorldToLocalPosition(const Vector3f& position) const
{
    const Transform* parent = GetParent();
    return parent != nullptr ? parent->InverseTransformPoint(position) : position;
}

Quaternionf Transform::WorldToLocalRotation(const Quaternionf& rotation) const
{
    const Transform* parent = GetParent();
    return parent != nullptr ? Conjugate(parent->GetRotation()) * rotation : rotation;
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    StoreLocalRotationNormalized(rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotation(EulerToQuaternion(degrees * kDegreesToRadians));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPoseChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    StoreLocalRotationNormalized(rotation);
    m_LocalPosition = position;
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPoseChanged);
}

void Transform::SetPosition(const Vector3f& position)
{
    SetPositionWithoutNotification(position);
    SendTransformChanged(kPositionChanged);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    SetRotationWithoutNotification(rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetRotationNormalized(const Quaternionf& rotation)
{
    StoreLocalRotationNormalized(WorldToLocalRotation(rotation));
    SendTransformChanged(kRotationChanged);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationWithoutNotification(position, rotation);
    SendTransformChanged(kPositionAndRotationChanged);
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    m_LocalPosition = WorldToLocalPosition(position);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation = WorldToLocalRotation(rotation);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    m_LocalPosition = WorldToLocalPosition(position);
    StoreLocalRotationNormalized(WorldToLocalRotation(rotation));
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale)
{
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    // A singular parent leaves the matrix zero: those axes get scale 0.
    inverse.Invert();
    inverse *= worldRotationAndScale;
    m_LocalScale = Vector3f(inverse.m_Data[0], inverse.m_Data[4], inverse.m_Data[8]);
    UpdateScaleKind();
}

void Transform::AlignLocalPointToWorld(const Vector3f& localPoint, const Vector3f& worldPoint)
{
    SetPosition(ComputeAlignedPosition(localPoint, worldPoint));
}

void Transform::RotateAroundAxis(const Vector3f& worldAxis, float radians)
{
    Vector3f axis = InverseTransformDirection(worldAxis);
    if (!(SqrMagnitude(axis) > kZeroEpsilon))
        return;
    axis = Normalize(axis);
    const float halfAngle = radians * 0.5f;
    const float s = std::sin(halfAngle);
    const Quaternionf turn(axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle));
    m_LocalRotation = NormalizeOrIdentity(m_LocalRotation * turn);
    SendTransformChanged(kRotationChanged);
}

// ---- Matrices ----------------------------------------------------------------------------------

Matrix4x4f Transform::GetLocalTRSMatrix() const
{
    Matrix4x4f m;
    if (m_ScaleKind != 0)
        m.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    else
        m.SetTR(m_LocalPosition, m_LocalRotation);
    return m;
}

int Transform::ResolveTransformType(int type) const
{
    if ((type & kOddNegativeScaleTransform) != 0)
    {
        // The mirror bit must reflect the parity of mirroring levels, which OR-ing lost.
        type &= ~int(kOddNegativeScaleTransform);
        for (const Transform* t = this; t != nullptr; t = t->GetParent())
            type = CombineTransformType(type, t->m_ScaleKind);
    }
    if ((type & kNonUniformScaleTransform) != 0)
        type &= ~int(kUniformScaleTransform);
    return type;
}

int Transform::CalculateLocalToWorldMatrix(Matrix4x4f& out)
{
    if (m_CachedMatrixValid != 0)
    {
        out = m_CachedLocalToWorld;
        return m_CachedTransformType;
    }

    // Only this transform stale (a moved object under a valid parent, or a root): the same
    // step as the last one of the chain below, without collecting a chain.
    Transform* parent = GetParent();
    if (parent == nullptr || parent->m_CachedMatrixValid != 0)
    {
        int type = m_ScaleKind;
        if (parent == nullptr)
            StoreAffine(LocalAffineOf(m_LocalPosition, m_LocalRotation, m_LocalScale, m_ScaleKind != 0), m_CachedLocalToWorld, &out);
        else if (IsPlainTranslation(m_LocalRotation, m_ScaleKind != 0))
            StoreAffine(TranslateAffine(LoadAffine(parent->m_CachedLocalToWorld), m_LocalPosition), m_CachedLocalToWorld, &out);
        else
            StoreAffine(ComposeAffine(LoadAffine(parent->m_CachedLocalToWorld),
                                      LocalAffineOf(m_LocalPosition, m_LocalRotation, m_LocalScale, m_ScaleKind != 0)),
                        m_CachedLocalToWorld, &out);
        if (parent != nullptr)
            type |= parent->m_CachedTransformType;
        m_CachedTransformType = uint8_t(ResolveTransformType(type));
        m_CachedMatrixValid = 1;
        return m_CachedTransformType;
    }
    return CalculateStaleChainMatrix(out);
}

// Apart from the one-level case above so that it, the common one, needs no stack frame for
// the chain and saves no registers.
__attribute__((noinline)) int Transform::CalculateStaleChainMatrix(Matrix4x4f& out)
{
    // The stale part of the chain, from this transform up to the first valid ancestor.
    Transform* chain[kMatrixChainCapacity];
    int count = 0;
    chain[count++] = this;
    Transform* base = nullptr;
    int type = 0;
    for (Transform* p = GetParent(); p != nullptr; p = p->GetParent())
    {
        if (p->m_CachedMatrixValid != 0)
        {
            base = p;
            break;
        }
        if (count == kMatrixChainCapacity)
        {
            Matrix4x4f unused;
            type = p->CalculateLocalToWorldMatrixRecursive(unused);
            base = p;
            break;
        }
        chain[count++] = p;
    }

    for (int i = count - 1; i >= 0; --i)
    {
        Transform* t = chain[i];
        type |= t->m_ScaleKind;
        Matrix4x4f* copy = i == 0 ? &out : nullptr;
        if (base != nullptr && IsPlainTranslation(t->m_LocalRotation, t->m_ScaleKind != 0))
        {
            StoreAffine(TranslateAffine(LoadAffine(base->m_CachedLocalToWorld), t->m_LocalPosition), t->m_CachedLocalToWorld, copy);
            type |= base->m_CachedTransformType;
            t->m_CachedTransformType = uint8_t(t->ResolveTransformType(type));
            t->m_CachedMatrixValid = 1;
            base = t;
            continue;
        }
        // Built and composed in registers: no 4x4 temporaries and no copies of the operands.
        const Affine local = LocalAffineOf(t->m_LocalPosition, t->m_LocalRotation, t->m_LocalScale, t->m_ScaleKind != 0);
        if (base != nullptr)
        {
            StoreAffine(ComposeAffine(LoadAffine(base->m_CachedLocalToWorld), local), t->m_CachedLocalToWorld, copy);
            type |= base->m_CachedTransformType;
        }
        else
        {
            StoreAffine(local, t->m_CachedLocalToWorld, copy);
        }
        t->m_CachedTransformType = uint8_t(t->ResolveTransformType(type));
        t->m_CachedMatrixValid = 1;
        base = t;
    }
    return m_CachedTransformType;
}

int Transform::CalculateLocalToWorldMatrixRecursive(Matrix4x4f& out)
{
    if (m_CachedMatrixValid != 0)
    {
        out = m_CachedLocalToWorld;
        return m_CachedTransformType;
    }
    // One walk up the chain that builds each level as it goes, so the arithmetic overlaps
    // with following the parent links.
    AffineRows rows = WithLocalElements(m_LocalPosition, m_LocalRotation, m_LocalScale, m_ScaleKind != 0,
                                        [](auto... m) { return MakeAffineRows(m...); });
    int type = m_ScaleKind;
    const Transform* validAncestor = nullptr;
    for (Transform* p = GetParent(); p != nullptr; p = p->GetParent())
    {
        if (p->m_CachedMatrixValid != 0)
        {
            validAncestor = p;
            type |= p->m_CachedTransformType;
            break;
        }
        rows = ApplyLocalToRows(p->m_LocalPosition, p->m_LocalRotation, p->m_LocalScale, p->m_ScaleKind != 0, rows);
        type |= p->m_ScaleKind;
    }
    const Affine accumulated = AffineFromRows(rows);
    if (validAncestor != nullptr)
        StoreAffine(ComposeAffine(LoadAffine(validAncestor->m_CachedLocalToWorld), accumulated), m_CachedLocalToWorld, &out);
    else
        StoreAffine(accumulated, m_CachedLocalToWorld, &out);
    m_CachedTransformType = uint8_t(ResolveTransformType(type));
    m_CachedMatrixValid = 1;
    return type;
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f m;
    CalculateLocalToWorldMatrix(m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    // Each level's inverse applied after its parent's: root first, this transform last.
    const AncestorChain chain(*this);
    const Transform& root = chain.FromRoot(0);
    Matrix4x4f m = LocalInverseMatrix(root.m_LocalPosition, root.m_LocalRotation, root.m_LocalScale, root.m_ScaleKind);
    for (int i = 1; i < chain.Count(); ++i)
    {
        const Transform& t = chain.FromRoot(i);
        const Matrix4x4f level = LocalInverseMatrix(t.m_LocalPosition, t.m_LocalRotation, t.m_LocalScale, t.m_ScaleKind);
        MultiplyMatrices3x4(level, m, m);
    }
    return m;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTR(position, rotation);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTRInverse(position, rotation);
    return m;
}

int Transform::GetWorldScaleMatrix(Matrix4x4f& out)
{
    Matrix4x4f world;
    const int type = CalculateLocalToWorldMatrix(world);
    if ((type & (kUniformScaleTransform | kNonUniformScaleTransform)) == 0)
    {
        out.SetIdentity();
        return type;
    }
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f inverse;
    inverse.SetTRInverse(position, rotation);
    MultiplyMatrices3x4(inverse, world, out);
    out.m_Data[12] = 0.0f;
    out.m_Data[13] = 0.0f;
    out.m_Data[14] = 0.0f;
    return type;
}

int Transform::CalculateTransformMatrixWithScale(Matrix4x4f& world, Matrix4x4f& scale, float& uniformScale) const
{
    uniformScale = m_LocalScale.x;
    int type = m_ScaleKind;
    world = GetLocalTRSMatrix();
    for (const Transform* p = GetParent(); p != nullptr; p = p->GetParent())
    {
        type = CombineTransformType(type, p->m_ScaleKind);
        MultiplyMatrices3x4(p->GetLocalTRSMatrix(), world, world);
        uniformScale *= p->m_LocalScale.x;
    }
    if ((type & kNonUniformScaleTransform) == 0)
    {
        scale.SetIdentity();
        return type;
    }
    type &= ~int(kUniformScaleTransform);
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f inverse;
    inverse.SetTRInverse(position, rotation);
    MultiplyMatrices3x4(inverse, world, scale);
    scale.m_Data[12] = 0.0f;
    scale.m_Data[13] = 0.0f;
    scale.m_Data[14] = 0.0f;
    world.SetTR(position, rotation);
    uniformScale = 1.0f;
    return type;
}
