/*
 * Checks the world-space values a transform derives from its own pose and its ancestors' poses,
 * the setters that convert world values back to local ones, and the cached local-to-world matrix.
 * Expected results are worked by hand or come from multiplying the local matrices parent first, a
 * route separate from the transform's own. The cache tests rely on order: a setter makes the
 * matrices from its transform downwards stale, and the next request fills them again. Setters
 * without notification skip that step, so SendTransformChanged has to follow them before the
 * matrix shows the new pose.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Math/MathConstants.h"
#include "tests/support/TransformTestSupport.h"

using namespace xformtest;

namespace
{
struct TransformWorld : TransformTest
{
};

// A point is scaled first, then rotated, then moved.
Matrix4x4f TRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(p, q, s);
    return m;
}

// In the result b acts on a point before a does, so the parent's matrix goes on the left.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

// EulerToQuaternion takes radians, unlike SetLocalEulerAngles further down, which works in
// degrees.
const Quaternionf kQuarterTurnZ = EulerToQuaternion(Vector3f(0.0f, 0.0f, kHalfPI));
const Quaternionf kQuarterTurnX = EulerToQuaternion(Vector3f(kHalfPI, 0.0f, 0.0f));
} // namespace

// Parent: position (1, 2, 3), a quarter turn about z, scale (2, 1, -1). Child: position
// (1, 1, 1), a quarter turn about x, scale (1, 3, 1). The expected values are worked by hand:
// a quarter turn about z takes (x, y, z) to (-y, x, z), about x takes (x, y, z) to (x, -z, y).
TEST_F(TransformWorld, WorldValuesWithNegativeAndNonUniformScale)
{
    Transform& parent = MakeTransform("parent");
    parent.SetLocalTRS(Vector3f(1.0f, 2.0f, 3.0f), kQuarterTurnZ, Vector3f(2.0f, 1.0f, -1.0f));
    Transform& child = MakeTransform("child", &parent);
    child.SetLocalTRS(Vector3f(1.0f, 1.0f, 1.0f), kQuarterTurnX, Vector3f(1.0f, 3.0f, 1.0f));

    // (1,2,3) + Rz(2, 1, -1) = (1,2,3) + (-1, 2, -1)
    ExpectVectorNear(Vector3f(0.0f, 4.0f, 2.0f), child.GetPosition());
    // Local (1,0,0): Rx(1,0,0) + (1,1,1) = (2,1,1); scaled (4,1,-1); Rz (-1,4,-1); + (1,2,3).
    ExpectVectorNear(Vector3f(0.0f, 6.0f, 2.0f), child.TransformPoint(Vector3f(1.0f, 0.0f, 0.0f)));
    // The previous step run backwards: the world point must return to local (1, 0, 0) despite the
    // mirrored and unequal scale.
    ExpectVectorNear(Vector3f(1.0f, 0.0f, 0.0f), child.InverseTransformPoint(Vector3f(0.0f, 6.0f, 2.0f)));
    // Directions ignore scale: Rx takes (0, -1, 0) to (0, 0, -1) and Rz leaves that alone. The
    // parent's z factor of -1 would have flipped the sign.
    ExpectVectorNear(Vector3f(0.0f, 0.0f, -1.0f), child.TransformDirection(Vector3f(0.0f, -1.0f, 0.0f)));

    const Quaternionf world = child.GetRotation();
    const Quaternionf expected = kQuarterTurnZ * kQuarterTurnX;
    // A quaternion and its negation are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(1.0f, std::fabs(Dot(world, expected)), 1e-6f);

    const Matrix4x4f product = Product(TRS(Vector3f(1.0f, 2.0f, 3.0f), kQuarterTurnZ, Vector3f(2.0f, 1.0f, -1.0f)),
                                       TRS(Vector3f(1.0f, 1.0f, 1.0f), kQuarterTurnX, Vector3f(1.0f, 3.0f, 1.0f)));
    Matrix4x4f matrix;
    const int type = child.CalculateLocalToWorldMatrix(matrix);
    ExpectMatrixNear(product, matrix);
    ExpectVectorNear(Vector3f(0.0f, 6.0f, 2.0f), matrix.MultiplyPoint3(Vector3f(1.0f, 0.0f, 0.0f)));
    // The parent has one negative factor and the child none, so the number of mirrors is odd.
    EXPECT_EQ(kNonUniformScaleTransform | kOddNegativeScaleTransform, type);

    Matrix4x4f inverseCheck;
    MultiplyMatrices4x4(child.GetWorldToLocalMatrix(), matrix, inverseCheck);
    EXPECT_TRUE(inverseCheck.IsIdentity(1e-5f));

    // Renderers' uncached form: the scale goes to its own matrix, the world matrix keeps
    // position and rotation only.
    Matrix4x4f rendererWorld;
    Matrix4x4f scale;
    float uniformScale = 0.0f;
    EXPECT_EQ(type, child.CalculateTransformMatrixWithScale(rendererWorld, scale, uniformScale));
    // The variable started at 0, so the 1 shows that the call wrote it even though the scale is
    // not uniform.
    EXPECT_EQ(1.0f, uniformScale);
    // The scale matrix holds whatever is left once rotation and position are taken out, so
    // multiplying the two has to restore the full matrix.
    ExpectMatrixNear(product, Product(rendererWorld, scale));
    ExpectMatrixNear(child.GetLocalToWorldMatrixNoScale(), rendererWorld);

    Matrix4x4f worldScale;
    EXPECT_EQ(type, child.GetWorldScaleMatrix(worldScale));
    ExpectMatrixNear(scale, worldScale);
}

TEST_F(TransformWorld, TransformTypeParityAndUniformScale)
{
    Transform& a = MakeTransform("a");
    a.SetLocalScale(Vector3f(-1.0f, 1.0f, 1.0f));
    Transform& b = MakeTransform("b", &a);
    b.SetLocalScale(Vector3f(-1.0f, 1.0f, 1.0f));
    Transform& c = MakeTransform("c", &b);

    // Here the matrix is just an output slot that gets reused; the returned type is what counts.
    Matrix4x4f m;
    // Factors of equal size but different sign, (-1, 1, 1), count as non-uniform.
    EXPECT_EQ(kNonUniformScaleTransform | kOddNegativeScaleTransform, a.CalculateLocalToWorldMatrix(m));
    // Two mirrors cancel; a level without scale below them changes nothing.
    EXPECT_EQ(kNonUniformScaleTransform, b.CalculateLocalToWorldMatrix(m));
    // The two x mirrors multiply to 1, yet the non-uniform flag stays: it is gathered from the
    // levels and not read off the combined scale.
    EXPECT_EQ(kNonUniformScaleTransform, c.CalculateLocalToWorldMatrix(m));
    Vector3f position;
    Quaternionf rotation;
    EXPECT_EQ(kNonUniformScaleTransform, c.GetPositionRotationAndType(position, rotation));

    Transform& big = MakeTransform("big");
    big.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Transform& small = MakeTransform("small", &big);
    small.SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    // The same holds for uniform scale: 2 * 0.5 = 1 gives an identity scale matrix below, but the
    // type still says uniform scale.
    EXPECT_EQ(kUniformScaleTransform, small.CalculateLocalToWorldMatrix(m));
    Matrix4x4f scale;
    float uniformScale = 0.0f;
    EXPECT_EQ(kUniformScaleTransform, small.CalculateTransformMatrixWithScale(m, scale, uniformScale));
    EXPECT_EQ(1.0f, uniformScale);
    EXPECT_TRUE(scale.IsIdentity(0.0f + 1e-7f));
}

TEST_F(TransformWorld, WorldSettersAndScaleEdgeCases)
{
    Transform& root = MakeTransform("root");
    // Without a parent, local and world values coincide, so exact equality is expected.
    root.SetPosition(Vector3f(3.0f, -2.0f, 7.5f));
    EXPECT_EQ(Vector3f(3.0f, -2.0f, 7.5f), root.GetLocalPosition());
    root.SetRotation(kQuarterTurnX);
    EXPECT_EQ(kQuarterTurnX, root.GetLocalRotation());

    Transform& scaled = MakeTransform("scaled");
    scaled.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Transform& child = MakeTransform("child", &scaled);
    child.SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3f(2.0f, 0.0f, 0.0f), child.GetPosition());
    child.SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    // The parent doubles lengths, so world x = 4 is stored as 4 / 2 = 2.
    EXPECT_EQ(Vector3f(2.0f, 0.0f, 0.0f), child.GetLocalPosition());

    // A zero scale factor inverts to 0 on that axis instead of dividing.
    Transform& flat = MakeTransform("flat");
    flat.SetLocalScale(Vector3f(0.0f, 1.0f, 1.0f));
    EXPECT_EQ(Vector3f(0.0f, 5.0f, 6.0f), flat.InverseTransformPoint(Vector3f(4.0f, 5.0f, 6.0f)));

    // World rotation under a rotated parent.
    Transform& turned = MakeTransform("turned");
    turned.SetLocalRotation(kQuarterTurnZ);
    Transform& inner = MakeTransform("inner", &turned);
    // The argument has length 3. The setter must bring it to unit length and also take out the
    // parent's turn, which the next two checks cover.
    inner.SetRotationNormalized(kQuarterTurnX * 3.0f);
    EXPECT_NEAR(1.0f, std::fabs(Dot(kQuarterTurnX, inner.GetRotation())), 1e-6f);
    EXPECT_NEAR(1.0f, Magnitude(inner.GetLocalRotation()), 1e-6f);
    inner.SetPositionAndRotation(Vector3f(1.0f, 1.0f, 0.0f), Quaternionf::identity);
    // Undoing the parent's quarter turn takes (x, y, z) to (y, -x, z), so the world point (1, 1,
    // 0) becomes (1, -1, 0).
    ExpectVectorNear(Vector3f(1.0f, -1.0f, 0.0f), inner.GetLocalPosition());
    ExpectVectorNear(Vector3f(1.0f, 1.0f, 0.0f), inner.GetPosition());

    // Aligning a local point onto a world point.
    inner.AlignLocalPointToWorld(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f));
    ExpectVectorNear(Vector3f(10.0f, 0.0f, 0.0f), inner.TransformPoint(Vector3f(1.0f, 0.0f, 0.0f)));

    // A zero-length rotation becomes the identity.
    inner.SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Quaternionf::identity, inner.GetLocalRotation());
}

TEST_F(TransformWorld, LossyScaleAndWorldRotationAndScale)
{
    Transform& parent = MakeTransform("parent");
    parent.SetLocalTRS(Vector3f::zero, kQuarterTurnZ, Vector3f(2.0f, 3.0f, 4.0f));
    Transform& child = MakeTransform("child", &parent);
    child.SetLocalScale(Vector3f(0.5f, 1.0f, -1.0f));
    // The child is not rotated against its parent, so the factors multiply axis by axis: 2 * 0.5,
    // 3 * 1 and 4 * -1. The sign survives.
    ExpectVectorNear(Vector3f(1.0f, 3.0f, -4.0f), child.GetLossyScale());

    // Restoring a recorded world rotation-and-scale under the parent.
    Matrix3x3f recorded;
    recorded.SetScale(Vector3f(4.0f, 6.0f, 8.0f));
    // This turn cancels the parent's, so the child's x axis lies along the parent's y axis and the
    // other way round.
    child.SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, -kHalfPI)));
    child.SetWorldRotationAndScale(recorded);
    // Because of the swapped axes, the world factors 4, 6 and 8 are divided by the parent's 3, 2
    // and 4, giving 4/3, 3 and 2.
    ExpectVectorNear(Vector3f(4.0f / 3.0f, 3.0f, 2.0f), child.GetLocalScale());
    // The child's earlier z factor of -1 was replaced, so the odd negative flag must be gone too.
    EXPECT_EQ(kNonUniformScaleTransform, child.GetScaleKind());
}

TEST_F(TransformWorld, EulerAnglesAndRotationAboutAnAxis)
{
    Transform& t = MakeTransform("t", nullptr, true);
    t.SetLocalEulerAngles(Vector3f(10.0f, 20.0f, 30.0f));
    // The angles pass through a quaternion and back, so the tolerance is wider than the default
    // rounding would need.
    ExpectVectorNear(Vector3f(10.0f, 20.0f, 30.0f), t.GetLocalEulerAngles(), 1e-3f);
    t.SetLocalEulerAngles(Vector3f(-10.0f, 0.0f, 0.0f));
    // A negative angle comes back as its positive equivalent, 360 - 10 = 350.
    ExpectVectorNear(Vector3f(350.0f, 0.0f, 0.0f), t.GetLocalEulerAngles(), 1e-3f);

    t.SetLocalRotation(Quaternionf::identity);
    // Drops the events of the setup calls, so the empty check below covers RotateAroundAxis alone.
    Events().clear();
    t.RotateAroundAxis(Vector3f::zero, 1.0f);
    EXPECT_EQ(Quaternionf::identity, t.GetLocalRotation());
    // A zero-length axis gives no direction to turn about, so the call must neither change the
    // rotation nor announce a change, even with an angle of 1.
    EXPECT_TRUE(Events().empty());

    Transform& parent = MakeTransform("parent");
    parent.SetLocalRotation(kQuarterTurnZ);
    Transform& child = MakeTransform("child", &parent);
    // About world x, which is the child's local -y under the parent's quarter turn.
    child.RotateAroundAxis(Vector3f(1.0f, 0.0f, 0.0f), kHalfPI);
    // The parent's turn about z leaves (0, 0, 1) alone, and the quarter turn about world x then
    // takes it to (0, -1, 0). Turning about the child's own x would give a different result.
    ExpectVectorNear(Vector3f(0.0f, -1.0f, 0.0f), child.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
}

TEST_F(TransformWorld, MatrixCacheRecomputesOnlyTheStalePart)
{
    // 40 stale transforms: the 31 lowest are computed top-down, the one above them by the
    // recursive method, the rest stay stale.
    std::vector<Transform*> chain;
    Transform* parent = nullptr;
    // Grows by one local matrix per link, parent first, so after the loop it is the expected world
    // matrix of the last link.
    Matrix4x4f product = Matrix4x4f::identity;
    for (int i = 0; i < 40; ++i)
    {
        Transform& t = MakeTransform("link", parent);
        const Vector3f position(float(i % 3), 0.5f, -0.25f * float(i));
        // Every fourth link unrotated: a plain translation takes its own shortcut.
        const Quaternionf rotation =
            i % 4 == 2 ? Quaternionf::identity : EulerToQuaternion(Vector3f(0.01f * float(i), 0.02f, 0.0f));
        // Links 0, 7, 14, 21, 28 and 35 are stretched by 1.01 in y, which puts scaled links among
        // the unscaled ones while the combined scale stays close to 1.
        const Vector3f scale = i % 7 == 0 ? Vector3f(1.0f, 1.01f, 1.0f) : Vector3f::one;
        t.SetLocalTRS(position, rotation, scale);
        product = Product(product, TRS(position, rotation, scale));
        chain.push_back(&t);
        parent = &t;
    }
    // The count of valid matrices below means something only if none was valid before the request.
    for (Transform* t : chain)
        ASSERT_FALSE(t->IsCachedMatrixValid());

    Matrix4x4f leaf;
    chain.back()->CalculateLocalToWorldMatrix(leaf);
    ExpectMatrixNear(product, leaf, 1e-4f);
    int valid = 0;
    for (Transform* t : chain)
        valid += t->IsCachedMatrixValid() ? 1 : 0;
    // 31 links from the loop and one from the recursive call make 32. They are links 8 to 39, so
    // link 7 is the lowest one still stale.
    EXPECT_EQ(32, valid);
    EXPECT_TRUE(chain[8]->IsCachedMatrixValid());
    EXPECT_FALSE(chain[7]->IsCachedMatrixValid());

    // A change invalidates the subtree below it; the next request reuses the valid top.
    chain[20]->SetLocalPosition(Vector3f(0.0f, 0.0f, 1.0f));
    // Staleness spreads downwards only: link 19 stays valid, while link 20 and what hangs below it
    // do not.
    EXPECT_TRUE(chain[19]->IsCachedMatrixValid());
    EXPECT_FALSE(chain[20]->IsCachedMatrixValid());
    EXPECT_FALSE(chain[39]->IsCachedMatrixValid());
    chain.back()->CalculateLocalToWorldMatrix(leaf);
    // The running product still contains the old position of link 20, so the reference value now
    // comes from the uncached calculation.
    Matrix4x4f uncached;
    Matrix4x4f scale;
    float factor;
    chain.back()->CalculateTransformMatrixWithScale(uncached, scale, factor);
    ExpectMatrixNear(Product(uncached, scale), leaf, 1e-4f);
}

TEST_F(TransformWorld, SettersWithoutNotificationLeaveTheCacheStale)
{
    Transform& t = MakeTransform("t", nullptr, true);
    // This call also fills the cache. Without it, the later request would compute the matrix
    // afresh from the new position and the stale state would not show.
    const Matrix4x4f before = t.GetLocalToWorldMatrix();
    Events().clear();
    t.SetPositionWithoutNotification(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3f(5.0f, 0.0f, 0.0f), t.GetPosition());
    // GetPosition already reports the new place, but the matrix is still the one cached before the
    // silent change.
    ExpectMatrixNear(before, t.GetLocalToWorldMatrix(), 0.0f + 1e-9f);
    EXPECT_TRUE(Events().empty());

    // The announcement is what makes the cached matrix stale, so the next request picks up the
    // position set earlier.
    t.SendTransformChanged(kPositionChanged);
    EXPECT_EQ(Vector3f(5.0f, 0.0f, 0.0f), t.GetLocalToWorldMatrix().GetPosition());
}
