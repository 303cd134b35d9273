/*
 * Checks the curve maths behind particle properties: cubic pieces fitted to an AnimationCurve,
 * their first and second integrals, the ranges found from them, a cubic root solver and the seeded
 * random numbers. Two small helpers make key curves, which go to a two-piece polynomial, a
 * segmented one or a MinMaxCurve. Building comes before integrating, and integrating changes the
 * polynomial in place, so a test that wants both integrals works on two objects.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "Runtime/Particles/ParticleCurves.h"

namespace
{
AnimationCurve CurveWithKeys(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& key : keys)
        curve.AddKey(Keyframe(key.first, key.second));
    return curve;
}

// Keys lie evenly from 0 to 1 with values alternating 0, 1, 0 and so on. The count must be at
// least 2, because count - 1 is the divisor; 9 keys sit 1/8 apart.
AnimationCurve EvenKeys(int count)
{
    AnimationCurve curve;
    for (int i = 0; i < count; ++i)
        curve.AddKey(Keyframe(float(i) / float(count - 1), float(i % 2)));
    return curve;
}
} // namespace

TEST(PolynomialCurve, ThreeKeysSplitAtTheMiddleKeyAndTwoKeysCopySegmentZero)
{
    PolynomialCurve three;
    ASSERT_TRUE(three.BuildFromCurve(CurveWithKeys({{0, 0}, {0.5f, 1}, {1, 0}}), 2.0f));
    EXPECT_FLOAT_EQ(three.split, 0.5f);
    EXPECT_NEAR(three.Evaluate(0.5f), 2.0f, 1e-5f);
    EXPECT_NEAR(three.Evaluate(1.0f), 0.0f, 1e-5f);

    PolynomialCurve two;
    ASSERT_TRUE(two.BuildFromCurve(CurveWithKeys({{0, 1}, {1, 3}}), 1.0f));
    // With a single span there is no inner key to split at, so split moves to the end and both
    // segments hold the same cubic. Time 1 then gives 3 whichever segment is looked up.
    EXPECT_FLOAT_EQ(two.split, 1.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(two.segments[0][k], two.segments[1][k]);
    EXPECT_NEAR(two.Evaluate(1.0f), 3.0f, 1e-5f);
}

TEST(PolynomialCurve, KeysNotSpanningZeroToOneAreSegmentedNotBaked)
{
    AnimationCurve curve = CurveWithKeys({{0.2f, 1}, {0.8f, 3}});
    PolynomialCurve baked;
    // Filled with 7 first, so that a refused build can be told from one that cleared or half wrote
    // the coefficients.
    baked.BuildConstant(7.0f);
    EXPECT_FALSE(baked.BuildFromCurve(curve, 1.0f));
    EXPECT_NEAR(baked.Evaluate(0.5f), 7.0f, 1e-6f); // left as it was

    ASSERT_TRUE(SegmentedPolynomialCurve::IsExpressible(curve));
    SegmentedPolynomialCurve segmented;
    segmented.BuildFromCurve(curve, 1.0f);
    // Two inner keys make three pieces: 1 held up to 0.2, the cubic up to 0.8, then 3 held to the
    // end. Coefficient 3 is the constant term, so a held piece keeps its value there. The last end
    // lies past 1, so time 1 still falls inside a piece.
    ASSERT_EQ(segmented.count, 3);
    EXPECT_FLOAT_EQ(segmented.ends[0], 0.2f);
    EXPECT_FLOAT_EQ(segmented.ends[1], 0.8f);
    EXPECT_FLOAT_EQ(segmented.ends[2], 1.01f);
    EXPECT_EQ(segmented.segments[0][3], 1.0f);
    EXPECT_EQ(segmented.segments[2][3], 3.0f);
    EXPECT_EQ(segmented.segments[2][0], 0.0f);
}

TEST(PolynomialCurve, ConstantIntegratesToItsValueAndHalfOfIt)
{
    // The integral of 3 is 3 * t and the second integral is 3 * t * t / 2, so at time 1 they give
    // 3 and 1.5.
    PolynomialCurve once, twice;
    once.BuildConstant(3.0f);
    twice.BuildConstant(3.0f);
    once.Integrate();
    twice.DoubleIntegrate();
    EXPECT_NEAR(once.EvaluateIntegrated(1.0f), 3.0f, 1e-5f);
    EXPECT_NEAR(twice.EvaluateDoubleIntegrated(1.0f), 1.5f, 1e-5f);

    SegmentedPolynomialCurve s1, s2;
    s1.BuildFromCurve(CurveWithKeys({{0, 3}, {1, 3}}), 1.0f);
    // Copied before either call, since both integrals start from the plain coefficients.
    s2 = s1;
    s1.Integrate();
    s2.DoubleIntegrate();
    EXPECT_NEAR(s1.EvaluateIntegrated(1.0f), 3.0f, 1e-5f);
    EXPECT_NEAR(s2.EvaluateDoubleIntegrated(1.0f), 1.5f, 1e-5f);

    // A three-piece curve: the offsets carry the earlier pieces.
    SegmentedPolynomialCurve s3;
    // A flat 2 over pieces 0.2, 0.6 and 0.2 long adds up to 0.4 + 1.2 + 0.4 = 2, and the second
    // integral is 2 / 2 = 1.
    s3.BuildFromCurve(CurveWithKeys({{0.2f, 2}, {0.8f, 2}}), 1.0f);
    SegmentedPolynomialCurve s4 = s3;
    s3.Integrate();
    s4.DoubleIntegrate();
    EXPECT_NEAR(s3.EvaluateIntegrated(1.0f), 2.0f, 1e-5f);
    EXPECT_NEAR(s4.EvaluateDoubleIntegrated(1.0f), 1.0f, 1e-5f);
}

TEST(PolynomialCurve, IntegratedRangesIncludeZero)
{
    MinMaxCurve negative;
    negative.scalar = -1.0f;
    // Bake reports whether the curve fits the two-piece form, and the caller stores the answer;
    // isBaked then selects the form that is read.
    negative.isBaked = negative.Bake();
    // An integral starts from 0 at time 0, so 0 belongs to the range even when the curve is
    // negative throughout.
    std::pair<float, float> range = negative.FindIntegratedMinMax();
    EXPECT_NEAR(range.first, -1.0f, 1e-5f);
    EXPECT_EQ(range.second, 0.0f);
    std::pair<float, float> doubled = negative.FindDoubleIntegratedMinMax();
    EXPECT_NEAR(doubled.first, -0.5f, 1e-5f);
    EXPECT_EQ(doubled.second, 0.0f);

    // The segmented form's last piece runs on to 1.01.
    negative.isBaked = false;
    range = negative.FindIntegratedMinMax();
    EXPECT_NEAR(range.first, -1.01f, 1e-5f);
    EXPECT_EQ(range.second, 0.0f);
}

TEST(SegmentedPolynomialCurve, NineKeysFitTenDoNot)
{
    // Keys at 0 and 1 need no held piece on either side, so nine keys use eight segments and ten
    // would need nine.
    EXPECT_TRUE(SegmentedPolynomialCurve::IsExpressible(EvenKeys(9)));
    EXPECT_FALSE(SegmentedPolynomialCurve::IsExpressible(EvenKeys(10)));
    EXPECT_TRUE(SegmentedPolynomialCurve::IsExpressible(AnimationCurve()));
    SegmentedPolynomialCurve nine;
    nine.BuildFromCurve(EvenKeys(9), 1.0f);
    EXPECT_EQ(nine.count, 8);

    MinMaxCurve curve;
    curve.minMaxState = kMMCCurve;
    curve.maxCurve = EvenKeys(10);
    EXPECT_FALSE(curve.IsIntegrable());
}

TEST(SolveCubic, FindsAllRealRoots)
{
    float roots[3];
    ASSERT_EQ(SolveCubic(1, -6, 11, -6, roots), 3);
    std::sort(roots, roots + 3);
    EXPECT_NEAR(roots[0], 1.0f, 1e-3f);
    EXPECT_NEAR(roots[1], 2.0f, 1e-3f);
    EXPECT_NEAR(roots[2], 3.0f, 1e-3f);

    // Here root is the largest real root: x * x - 4 has -2 and 2, so its row holds 2. In rows with
    // count 0 it is not read.
    struct Case
    {
        float a, b, c, d;
        int count;
        float root;
    };
    const Case cases[] = {
        {0, 1, 0, -4, 2, 2.0f},  // quadratic
        {0, 0, 2, -4, 1, 2.0f},  // linear
        {0, 0, 0, 1, 0, 0.0f},   // none
        {0, 1, 0, 4, 0, 0.0f},   // negative discriminant
        {1, 0, 0, -8, 1, 2.0f},  // one real root
    };
    for (const Case& c : cases)
    {
        int count = SolveCubic(c.a, c.b, c.c, c.d, roots);
        ASSERT_EQ(count, c.count) << c.a << " " << c.b << " " << c.c << " " << c.d;
        if (count > 0)
        {
            EXPECT_NEAR(*std::max_element(roots, roots + count), c.root, 1e-3f);
        }
    }
}

TEST(MinMaxCurve, EvaluatesByState)
{
    MinMaxCurve fallback;
    for (float t : {0.0f, 0.3f, 1.0f})
        for (float r : {0.0f, 0.7f})
            EXPECT_EQ(fallback.Evaluate(t, r), 1.0f);

    MinMaxCurve two;
    two.minMaxState = kMMCTwoCurves;
    two.scalar = 2.0f;
    two.minCurve = CurveWithKeys({{0, 1}, {1, 3}});
    two.maxCurve = CurveWithKeys({{0, 5}, {1, 5}});
    for (bool baked : {false, true})
    {
        // The short circuit leaves the first pass on the curves themselves; the second pass must
        // give the same numbers from the baked form. Random 0 takes the min curve, 3 * 2 = 6 at
        // time 1, and random 1 the max curve, 5 * 2 = 10.
        two.isBaked = baked && two.Bake();
        EXPECT_NEAR(two.Evaluate(1.0f, 0.0f), 6.0f, 1e-5f) << baked;
        EXPECT_NEAR(two.Evaluate(0.5f, 1.0f), 10.0f, 1e-5f) << baked;
    }

    MinMaxCurve constants;
    constants.minMaxState = kMMCTwoConstants;
    // Two constants are read from the first keys, so time 0.9 and the 9s play no part: halfway
    // between 2 and 4 is 3.
    constants.minCurve = CurveWithKeys({{0, 2}, {1, 9}});
    constants.maxCurve = CurveWithKeys({{0, 4}, {1, 9}});
    EXPECT_FLOAT_EQ(constants.Evaluate(0.9f, 0.5f), 3.0f);

    // Four keys cannot bake: evaluation goes through the curve.
    MinMaxCurve four;
    four.minMaxState = kMMCCurve;
    four.maxCurve = CurveWithKeys({{0, 0}, {0.3f, 1}, {0.6f, 1}, {1, 0}});
    four.isBaked = four.Bake();
    EXPECT_FALSE(four.isBaked);
    EXPECT_NEAR(four.Evaluate(0.45f, 0.0f), 1.0f, 1e-5f);

    // Baked state 1 ignores the min curve.
    MinMaxCurve one;
    one.minMaxState = kMMCCurve;
    one.maxCurve = CurveWithKeys({{0, 2}, {1, 4}});
    // Random 0 would select this curve in the two-curves state, so a stray 100 would show at once.
    one.minCurve = CurveWithKeys({{0, 100}, {1, 100}});
    one.isBaked = one.Bake();
    ASSERT_TRUE(one.isBaked);
    EXPECT_NEAR(one.Evaluate(1.0f, 0.0f), 4.0f, 1e-5f);
}

TEST(MinMaxCurve, FindMinMaxKeepsTheScalarsOrder)
{
    MinMaxCurve curve;
    curve.scalar = 3.0f;
    EXPECT_EQ(curve.FindMinMax(), std::make_pair(3.0f, 3.0f));
    curve.minMaxState = kMMCTwoCurves;
    EXPECT_EQ(curve.FindMinMax(), std::make_pair(0.0f, 3.0f));
    // A negative scalar does not swap the ends: 0 and 1 times -2 stay in that order. The first
    // value can therefore be the larger one, and callers must not take it for the minimum.
    curve.scalar = -2.0f;
    std::pair<float, float> negative = curve.FindMinMax();
    EXPECT_EQ(negative.first, -0.0f);
    EXPECT_EQ(negative.second, -2.0f);

    // A bump between keys: the extremum inside the segment counts.
    MinMaxCurve bump;
    bump.maxCurve = AnimationCurve();
    Keyframe a(0, 0), b(1, 0);
    a.outSlope = 4.0f;
    b.inSlope = -4.0f;
    bump.maxCurve.AddKey(a);
    bump.maxCurve.AddKey(b);
    EXPECT_NEAR(bump.FindMinMax().second, 1.0f, 1e-5f);
}

TEST(Rand, MatchesTheXorshiftSequence)
{
    Rand zero(0);
    EXPECT_EQ(zero.y, 1u);
    EXPECT_EQ(zero.z, 1812433254u);
    uint32_t first = Rand(0).Get();
    EXPECT_EQ(ParticleRandom(0, 0), Rand::ToFloat(first));
    Rand again(0);
    uint32_t a = again.Get(), b = again.Get();
    EXPECT_NE(a, b);
    // The closed forms of the seeding agree.
    Rand seeded(12345);
    // The step x * 1812433253 + 1 applied twice gives this z, as 88293849 is 1812433253 squared
    // modulo 2^32. Unsigned overflow is part of the result.
    EXPECT_EQ(seeded.z, 12345u * 88293849u + 1812433254u);
    EXPECT_EQ(seeded.w, 12345u * 1790253981u + 1900727103u);
    // Seed plus salt wraps.
    EXPECT_EQ(ParticleRandom(5, uint32_t(-5)), ParticleRandom(0, 0));
    float f = Rand(99).GetFloat();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
}

TEST(SpeedRange, MapsTheRangeToZeroOneAndStaysFinite)
{
    EXPECT_EQ(SpeedRangeToScaleOffset(0.0f, 1.0f), std::make_pair(1.0f, -0.0f));
    // Equal ends would divide by 0. A fixed small gap is not enough, because floats just above
    // 65536 are 1/128 apart and far wider apart at 1e30, so the gap has to grow with the value.
    for (float y : {5.0f, 65536.0f, 1e30f})
    {
        std::pair<float, float> so = SpeedRangeToScaleOffset(y, y);
        ASSERT_TRUE(std::isfinite(so.first)) << y;
        float below = std::clamp(y * 0.5f * so.first + so.second, 0.0f, 1.0f);
        // At the limit itself only a real number is asked for; clamp would pass a NaN straight
        // through.
        float at = std::clamp(y * so.first + so.second, 0.0f, 1.0f);
        EXPECT_EQ(below, 0.0f) << y;
        EXPECT_FALSE(std::isnan(at)) << y;
    }
}
