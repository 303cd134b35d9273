/*
 * Checks keyframe curves: cubic segments between keys, clamp, repeat and ping-pong outside them,
 * steps, key insertion and segment search. Evaluate and EvaluateClamp each keep a cache of
 * coefficients with the time interval they hold for, and a later time inside that interval is
 * answered from it. Many tests therefore compare a warm cache with an emptied one or with
 * EvaluateWithoutCache. Wrap fields are written directly only before a curve's first evaluation;
 * later changes go through the setters, which empty the caches.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include "Runtime/Math/AnimationCurve.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Keys (0, 0) and (1, 1) with flat slopes: value(u) = 3u² - 2u³ inside.
AnimationCurve UnitRamp(int preInfinity = kCurveWrapClamp, int postInfinity = kCurveWrapClamp)
{
    AnimationCurve curve;
    curve.AddKey(Key(0, 0));
    curve.AddKey(Key(1, 1));
    curve.m_PreInfinity = preInfinity;
    curve.m_PostInfinity = postInfinity;
    // The two fields were written directly, without the setters that would empty the caches.
    curve.InvalidateCache();
    return curve;
}

// 16 keys with uneven spacing and slopes, the shape the benchmark also uses.
AnimationCurve SixteenKeys()
{
    AnimationCurve curve;
    float time = -1.0f;
    for (int i = 0; i < 16; i++)
    {
        // The gaps cycle through 0.1, 0.15, 0.2 and 0.25, so the keys run from -0.9 to 1.8.
        time += 0.1f + 0.05f * float(i % 4);
        curve.AddKey(Key(time, std::sin(float(i)), std::cos(float(i)) * 0.5f, std::cos(float(i) + 0.3f)));
    }
    return curve;
}
}

TEST(AnimationCurve, EvaluateWithWrapModes)
{
    const float same = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int pre, post;
        float time;
        float value;
        float uncachedValue; // NaN: the same
    };
    // Outside values follow from wrapping the time into 0..1 first. Repeat takes 1.25 to 0.25,
    // which gives 3 * 0.0625 - 2 * 0.015625 = 0.15625. Ping-pong mirrors 1.25 to 0.75, which gives
    // 1.6875 - 0.84375 = 0.84375, and 2.25 runs forwards again from 0.25.
    const Case cases[] = {
        // Inside the range.
        {kCurveWrapClamp, kCurveWrapClamp, 0.5f, 0.5f, same},
        {kCurveWrapClamp, kCurveWrapClamp, 0.25f, 0.15625f, same},
        {kCurveWrapClamp, kCurveWrapClamp, 0.0f, 0.0f, same},
        // Clamp: the end values, a time equal to the last key's included.
        {kCurveWrapClamp, kCurveWrapClamp, 1.0f, 1.0f, same},
        {kCurveWrapClamp, kCurveWrapClamp, 7.0f, 1.0f, same},
        {kCurveWrapClamp, kCurveWrapClamp, -3.0f, 0.0f, same},
        // Repeat: the cached path counts the last key's time as after the range and starts
        // over; WrapTime keeps it as the last key.
        {kCurveWrapClamp, kCurveWrapRepeat, 1.25f, 0.15625f, same},
        {kCurveWrapClamp, kCurveWrapRepeat, 1.0f, 0.0f, 1.0f},
        {kCurveWrapClamp, kCurveWrapRepeat, 12.5f, 0.5f, same},
        {kCurveWrapRepeat, kCurveWrapClamp, -0.75f, 0.15625f, same},
        // Ping-pong runs backwards on odd repetitions.
        {kCurveWrapClamp, kCurveWrapPingPong, 1.25f, 0.84375f, same},
        {kCurveWrapClamp, kCurveWrapPingPong, 1.0f, 1.0f, same},
        {kCurveWrapClamp, kCurveWrapPingPong, 2.0f, 0.0f, same},
        {kCurveWrapClamp, kCurveWrapPingPong, 2.25f, 0.15625f, same},
        {kCurveWrapPingPong, kCurveWrapClamp, -0.25f, 0.15625f, same},
        // Unknown mode values are evaluated uncached, where they repeat.
        {kCurveWrapClamp, 7, 1.25f, 0.15625f, same},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = UnitRamp(c.pre, c.post);
        EXPECT_FLOAT_EQ(c.value, curve.Evaluate(c.time)) << "modes " << c.pre << "/" << c.post << " at " << c.time;
        EXPECT_FLOAT_EQ(c.value, curve.Evaluate(c.time)) << "from a warm cache";
        // No row expects -1, so a call that left the result unwritten would be noticed.
        float uncached = -1.0f;
        curve.EvaluateWithoutCache(c.time, uncached);
        // The marker has to be tested with isnan, because NaN compares unequal even to itself.
        EXPECT_FLOAT_EQ(std::isnan(c.uncachedValue) ? c.value : c.uncachedValue, uncached)
            << "uncached, modes " << c.pre << "/" << c.post << " at " << c.time;
    }
}

TEST(AnimationCurve, CacheCoversTheSegmentOrClampedRegion)
{
    AnimationCurve curve = UnitRamp();
    // An interval that starts at infinity contains no finite time, so the first evaluation has to
    // fill the cache.
    EXPECT_EQ(kInf, curve.m_Cache.time) << "starts empty";

    // The cached cubic is a*u^3 + b*u^2 + c*u + d with u counted from the interval's start. Flat
    // slopes between 0 and 1 give a = -2 and b = 3.
    curve.Evaluate(0.25f);
    EXPECT_EQ(0, curve.m_Cache.index);
    EXPECT_EQ(0.0f, curve.m_Cache.time);
    EXPECT_EQ(1.0f, curve.m_Cache.timeEnd);
    EXPECT_EQ(-2.0f, curve.m_Cache.a);
    EXPECT_EQ(3.0f, curve.m_Cache.b);

    // A hit answers from the cache alone: a cache with other coefficients shows it.
    curve.m_Cache.d = 100.0f;
    // At u = 0.5 the cubic terms give -2 * 0.125 + 3 * 0.25 = 0.5, and the altered constant term
    // adds 100.
    EXPECT_FLOAT_EQ(100.5f, curve.Evaluate(0.5f));
    curve.InvalidateCache();

    // After the last key the cache holds a constant, the last value in d, for an interval that is
    // open towards infinity.
    curve.Evaluate(4.0f);
    EXPECT_EQ(1.0f, curve.m_Cache.time);
    EXPECT_EQ(kInf, curve.m_Cache.timeEnd);
    EXPECT_EQ(1.0f, curve.m_Cache.d);

    // The clamped region before the first key is cached from 1000 below the requested time, here
    // -3 - 1000, up to the first key. The later time -900 therefore still lies inside it.
    curve.Evaluate(-3.0f);
    EXPECT_EQ(-1003.0f, curve.m_Cache.time);
    EXPECT_EQ(0.0f, curve.m_Cache.timeEnd);
    EXPECT_EQ(0.0f, curve.Evaluate(-900.0f));

    // Repeat shifts the cache onto the repetition that contains the time.
    AnimationCurve repeating = UnitRamp(kCurveWrapClamp, kCurveWrapRepeat);
    // 3.25 wraps to 0.25 in the segment 0..1. The cached interval is moved by the same three
    // repetitions, so it can be compared with unwrapped times.
    repeating.Evaluate(3.25f);
    EXPECT_EQ(3.0f, repeating.m_Cache.time);
    EXPECT_EQ(4.0f, repeating.m_Cache.timeEnd);

    // The clamp cache is separate.
    AnimationCurve clamped = UnitRamp();
    EXPECT_FLOAT_EQ(0.15625f, clamped.EvaluateClamp(0.25f));
    EXPECT_EQ(kInf, clamped.m_Cache.time);
    EXPECT_EQ(0.0f, clamped.m_ClampCache.time);
}

TEST(AnimationCurve, EvaluateClampHoldsTheEndKeys)
{
    // Both modes would give another result if they were used: ping-pong takes the time 2 back to
    // the first key, whose value is 0.
    AnimationCurve curve = UnitRamp(kCurveWrapRepeat, kCurveWrapPingPong);
    EXPECT_FLOAT_EQ(1.0f, curve.EvaluateClamp(2.0f)) << "the wrap modes do not apply";
    EXPECT_EQ(1.0f, curve.m_ClampCache.time);
    EXPECT_EQ(kInf, curve.m_ClampCache.timeEnd);
    EXPECT_FLOAT_EQ(0.0f, curve.EvaluateClamp(-1.0f));
    EXPECT_EQ(-1001.0f, curve.m_ClampCache.time);
    EXPECT_EQ(0.0f, curve.m_ClampCache.timeEnd);
    EXPECT_FLOAT_EQ(0.5f, curve.EvaluateClamp(0.5f));
    EXPECT_FLOAT_EQ(1.0f, curve.EvaluateClamp(1.0f));

    AnimationCurve empty;
    EXPECT_EQ(0.0f, empty.EvaluateClamp(0.5f)) << "no keys: zero rather than a read before the array";
}

TEST(AnimationCurve, CachedAndUncachedEvaluationAgree)
{
    // Times visited in an order that jumps around, so every branch of the segment search runs.
    for (int post : {kCurveWrapClamp, kCurveWrapRepeat})
    {
        AnimationCurve curve = SixteenKeys();
        curve.m_PreInfinity = kCurveWrapRepeat;
        curve.m_PostInfinity = post;
        for (int step = 0; step < 2000; step++)
        {
            // 7919 shares no factor with 2000, so the 2000 steps visit each multiple of 0.005 from
            // -4 to 5.995 exactly once, in scattered order. That covers the keys and several
            // repetitions on both sides, and the product stays well within an int.
            float t = -4.0f + float((step * 7919) % 2000) * 0.005f;
            float uncached;
            curve.EvaluateWithoutCache(t, uncached);
            ASSERT_NEAR(uncached, curve.Evaluate(t), 2e-4f) << "t = " << t << ", post " << post;
        }
    }
}

TEST(AnimationCurve, RepeatCacheEndsWhereItsRepetitionEnds)
{
    // Filled before the first key, the shifted interval ended one float step past the first
    // key time, so evaluating exactly there gave the last key's value.
    AnimationCurve curve;
    curve.AddKey(Key(3.17023706f, 9.06235218f));
    curve.AddKey(Key(4.75848627f, -0.392443f));
    curve.m_PreInfinity = kCurveWrapRepeat;
    curve.m_PostInfinity = kCurveWrapRepeat;
    // This time lies in the repetition before the first key, which runs from about 1.582 to
    // 3.17023706. The cached interval has to exclude its end, since the next call asks for exactly
    // that time and expects the first key's value.
    curve.Evaluate(3.10400414f);
    EXPECT_FLOAT_EQ(9.06235218f, curve.Evaluate(3.17023706f));
}

// Random curves probed at every key time shifted by whole repetitions and the float steps
// around it, where the wrapped and the shifted cache intervals meet; each time is evaluated
// after a neighbour has filled the cache and compared with an evaluation from an empty cache.
TEST(AnimationCurve, CachedEqualsUncachedOnRandomCurves)
{
    // The fixed seed makes the engine's sequence repeatable. The float distribution is left to the
    // standard library, so the curves may differ between platforms.
    std::mt19937 random(12);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int modes[] = {kCurveWrapPingPong, kCurveWrapRepeat, kCurveWrapClamp};
    for (int curveIndex = 0; curveIndex < 300; curveIndex++)
    {
        AnimationCurve curve;
        float time = -5.0f + 10.0f * unit(random);
        const int keyCount = 2 + int(random() % 5);
        for (int i = 0; i < keyCount; i++)
        {
            Keyframe key = Key(time, -10.0f + 20.0f * unit(random), -4.0f + 8.0f * unit(random), -4.0f + 8.0f * unit(random));
            // About one key in eight starts a stepped segment, so steps are mixed with ordinary
            // cubics.
            if (random() % 8 == 0)
                key.outSlope = kInf;
            curve.AddKey(key);
            // The gap is at least 0.05, so no key is refused for having an existing time. The code
            // below relies on this when it uses keyCount - 1 as the index of the last key.
            time += 0.05f + 2.0f * unit(random);
        }
        curve.m_PreInfinity = modes[random() % 3];
        curve.m_PostInfinity = modes[random() % 3];
        curve.InvalidateCache();

        // The same curve evaluated with its cache emptied every time. (EvaluateWithoutCache
        // differs on purpose exactly at the last key time of a repeating curve.)
        AnimationCurve reference = curve;
        const float first = curve.m_Curve[0].time;
        const float range = curve.m_Curve[keyCount - 1].time - first;
        std::vector<float> probes;
        for (int repetition = -2; repetition <= 2; repetition++)
        {
            for (const Keyframe& key : curve.m_Curve)
            {
                // Starts three float steps below the shifted key time. The seven probes that
                // follow then reach from three steps below it to three steps above.
                float t = key.time + float(repetition) * range;
                for (int i = 0; i < 3; i++)
                    t = std::nextafter(t, -kInf);
                for (int i = 0; i < 7; i++, t = std::nextafter(t, kInf))
                    probes.push_back(t);
            }
            // Adds one time from somewhere within the repetition, away from the seams.
            probes.push_back(first + (float(repetition) + unit(random)) * range);
        }
        for (size_t i = 0; i < probes.size(); i++)
        {
            // Fill the cache from each neighbour in turn, then ask for the probe.
            for (size_t neighbour : {i == 0 ? i : i - 1, i + 1 < probes.size() ? i + 1 : i})
            {
                // The first and last probes lack one neighbour and use themselves instead, which
                // keeps the index inside the list.
                curve.Evaluate(probes[neighbour]);
                // Emptied before each evaluation, so the reference value never depends on the
                // probe before it.
                reference.InvalidateCache();
                const float uncached = reference.Evaluate(probes[i]);
                ASSERT_NEAR(uncached, curve.Evaluate(probes[i]), 1e-2f)
                    << "curve " << curveIndex << ", t = " << probes[i] << ", after " << probes[neighbour];
            }
        }
    }
}

TEST(AnimationCurve, SegmentSearchGivesTheSameKeysFromEveryHint)
{
    AnimationCurve curve = SixteenKeys();
    const int count = curve.GetKeyCount();
    std::vector<float> times;
    for (int i = 0; i < count; i++)
    {
        times.push_back(curve.GetKey(i).time);
        // The smallest gap between keys is 0.1, so this time lies inside the segment that starts
        // at the key, or just past the last key.
        times.push_back(curve.GetKey(i).time + 0.01f);
    }
    times.push_back(curve.GetKey(count - 1).time + 5.0f);

    AnimationCurve::Cache cache;
    cache.Invalidate();
    for (float t : times)
    {
        cache.index = -1; // no hint: binary search
        int expectedLhs, expectedRhs;
        curve.FindIndexForSampling(cache, t, expectedLhs, expectedRhs);
        // The rule for the pair is left time <= t < right time. From the last key on there is no
        // right neighbour, and both indices name the last key.
        EXPECT_LE(curve.GetKey(expectedLhs).time, t);
        if (expectedLhs < count - 1)
        {
            EXPECT_GT(curve.GetKey(expectedRhs).time, t);
            EXPECT_EQ(expectedLhs + 1, expectedRhs);
        }
        else
        {
            EXPECT_EQ(count - 1, expectedRhs);
        }
        // Tries hints near to and far from the answer. A hint may shorten the search but must not
        // change what it finds.
        for (int hint = 0; hint < count; hint++)
        {
            cache.index = hint;
            int lhs, rhs;
            curve.FindIndexForSampling(cache, t, lhs, rhs);
            EXPECT_EQ(expectedLhs, lhs) << "t = " << t << ", hint " << hint;
            EXPECT_EQ(expectedRhs, rhs) << "t = " << t << ", hint " << hint;
        }
    }

    // A time before the first key (which callers avoid) samples the first key.
    cache.index = 5;
    int lhs, rhs;
    curve.FindIndexForSampling(cache, curve.GetKey(0).time - 1.0f, lhs, rhs);
    EXPECT_EQ(0, lhs);
}

TEST(AnimationCurve, StepsHoldTheLeftValue)
{
    // outSlope +infinity on the left key, or inSlope +infinity on the right key.
    AnimationCurve left;
    left.AddKey(Key(0, 2, 0, kInf));
    left.AddKey(Key(1, 5));
    AnimationCurve right;
    right.AddKey(Key(0, 2));
    right.AddKey(Key(1, 5, kInf, 0));
    for (AnimationCurve* curve : {&left, &right})
    {
        for (float t : {0.0f, 0.3f, 0.999f})
        {
            EXPECT_EQ(2.0f, curve->Evaluate(t)) << t;
            float uncached;
            curve->EvaluateWithoutCache(t, uncached);
            EXPECT_EQ(2.0f, uncached) << t;
            EXPECT_EQ(2.0f, curve->EvaluateClamp(t)) << t;
        }
        // The step ends at the right key's own time, so the value jumps from 2 to 5 exactly there.
        EXPECT_EQ(5.0f, curve->Evaluate(1.0f));
    }

    // Negative infinity is no step.
    AnimationCurve negative;
    negative.AddKey(Key(0, 2, 0, -kInf));
    negative.AddKey(Key(1, 5));
    // Checks just that the left value is not held; it says nothing about the result being finite.
    EXPECT_NE(2.0f, negative.Evaluate(0.5f));
}

TEST(AnimationCurve, VectorCurvesStepPerComponentQuaternionsAllTogether)
{
    KeyframeVec3 v0(0.0f, Vector3f(0, 0, 0));
    KeyframeVec3 v1(1.0f, Vector3f(1, 1, 1));
    // Only z is stepped. At 0.5 the components x and y follow the cubic to 0.5, while z stays at
    // the left key's 0.
    v0.outSlope.z = kInf;
    AnimationCurveVec3 vectors;
    vectors.AddKey(v0);
    vectors.AddKey(v1);
    Vector3f v = vectors.EvaluateClamp(0.5f);
    EXPECT_FLOAT_EQ(0.5f, v.x);
    EXPECT_FLOAT_EQ(0.5f, v.y);
    EXPECT_EQ(0.0f, v.z);

    KeyframeQuat q0(0.0f, Quaternionf(0, 0, 0, 1));
    KeyframeQuat q1(1.0f, Quaternionf(1, 1, 1, 0));
    // A single stepped component is enough to hold the whole left rotation, since mixing
    // components of two keys would give a rotation that belongs to neither.
    q0.outSlope.z = kInf;
    AnimationCurveQuat rotations;
    rotations.AddKey(q0);
    rotations.AddKey(q1);
    Quaternionf q = rotations.EvaluateClamp(0.5f);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), q);
    EXPECT_EQ(Quaternionf(1, 1, 1, 0), rotations.EvaluateClamp(3.0f));

    // The helpers on their own.
    Vector3f value(9, 9, 9);
    // The 9s stand for a value already interpolated. The vector helper overwrites the stepped
    // component alone, while the quaternion helper below replaces all four.
    HandleSteppedCurve(v0, v1, value);
    EXPECT_EQ(Vector3f(9, 9, 0), value);
    Quaternionf rotation(9, 9, 9, 9);
    HandleSteppedCurve(q0, q1, rotation);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), rotation);
    Quaternionf tangent(1, 2, 3, 4);
    // Unlike the value helper, the tangent helper works per component for quaternions too: z
    // becomes infinite and the others keep their values.
    HandleSteppedTangent(q0, q1, tangent);
    EXPECT_EQ(Quaternionf(1, 2, kInf, 4), tangent);
    float flat = 0.5f;
    // Neither key has an infinite slope, so the tangent is left as it was.
    HandleSteppedTangent(Key(0, 0), Key(1, 1), flat);
    EXPECT_EQ(0.5f, flat);
}

TEST(AnimationCurve, KeysAndRanges)
{
    AnimationCurve curve;
    // The empty range is inverted, from +infinity to -infinity, so no time lies within it.
    EXPECT_EQ(kInf, curve.GetRange().first);
    EXPECT_EQ(-kInf, curve.GetRange().second);
    EXPECT_EQ(-1, curve.FindSegmentIndex(0.5f));
    EXPECT_EQ(0.0f, curve.Evaluate(0.5f));

    // AddKey returns the index where the key was placed in time order. The key at 0 is added
    // second but goes in front and returns 0. A key at a time already in use returns -1 and leaves
    // the stored one unchanged, as the value 10 shows.
    EXPECT_EQ(0, curve.AddKey(Key(1, 10)));
    EXPECT_EQ(10.0f, curve.Evaluate(-5.0f)) << "one key: its value everywhere";
    EXPECT_EQ(0, curve.AddKey(Key(0, 0)));
    EXPECT_EQ(2, curve.AddKey(Key(2, 0)));
    EXPECT_EQ(-1, curve.AddKey(Key(1, 99))) << "a key at an existing time";
    EXPECT_EQ(3, curve.GetKeyCount());
    EXPECT_EQ(10.0f, curve.GetKey(1).value);
    EXPECT_EQ(0.0f, curve.GetRange().first);
    EXPECT_EQ(2.0f, curve.GetRange().second);

    struct Segment
    {
        float time;
        int index;
    };
    // An inner key's time counts towards the segment that ends there, so 1 gives segment 0. The
    // first and last key times give -1, as do times outside. FindIndexForSampling differs: there a
    // key's time starts its segment.
    for (Segment s : {Segment{-1, -1}, Segment{0, -1}, Segment{0.5f, 0}, Segment{1, 0}, Segment{1.5f, 1}, Segment{2, -1}})
        EXPECT_EQ(s.index, curve.FindSegmentIndex(s.time)) << s.time;

    // Adding a key empties the caches, so the next evaluation sees it.
    EXPECT_FLOAT_EQ(5.0f, curve.Evaluate(0.5f));
    // The new key falls inside the interval just cached for 0..1, so a cache that survived would
    // still answer 5.
    curve.AddKey(Key(0.5f, -4));
    EXPECT_EQ(-4.0f, curve.Evaluate(0.5f));
}

TEST(AnimationCurve, ScriptWrapModesAndTimeScaling)
{
    struct Mode
    {
        int script;
        int stored;
    };
    // Script value 2 means repeat and 4 means ping-pong; the other values tried here are stored as
    // clamp.
    for (Mode m : {Mode{2, kCurveWrapRepeat}, Mode{4, kCurveWrapPingPong}, Mode{0, kCurveWrapClamp}, Mode{1, kCurveWrapClamp}, Mode{8, kCurveWrapClamp}})
    {
        AnimationCurve curve = UnitRamp();
        // Fills the cache first, so the check for infinity below proves that the setters emptied
        // it.
        curve.Evaluate(5.0f);
        curve.SetPreInfinity(m.script);
        curve.SetPostInfinity(m.script);
        EXPECT_EQ(m.stored, curve.GetPreInfinity()) << m.script;
        EXPECT_EQ(m.stored, curve.GetPostInfinity()) << m.script;
        EXPECT_EQ(kInf, curve.m_Cache.time) << "the setters empty the caches";
    }

    AnimationCurve curve = SixteenKeys();
    AnimationCurve scaled = SixteenKeys();
    // Doubling the key times keeps the curve's shape only if the slopes are halved as well.
    // Comparing the values at t and 2t therefore checks both.
    scaled.ScaleTime(2.0f);
    for (float t = -0.8f; t < 1.5f; t += 0.05f)
        EXPECT_NEAR(curve.Evaluate(t), scaled.Evaluate(2.0f * t), 1e-5f) << t;
}

TEST(AnimationCurve, WrapTimeTable)
{
    struct Case
    {
        int pre, post;
        float time, wrapped;
    };
    // The keys at 1 and 3 make a range of 2. Repeat takes 3.5 to 1.5 by going back one range, and
    // ping-pong mirrors it at 3 to 2.5. At 5.5 ping-pong is 4.5 past the first key, two whole
    // ranges plus 0.5, so it runs forwards and gives 1.5.
    const Case cases[] = {
        {kCurveWrapClamp, kCurveWrapClamp, 0.0f, 1.0f},     {kCurveWrapClamp, kCurveWrapClamp, 4.0f, 3.0f},
        {kCurveWrapRepeat, kCurveWrapClamp, 0.0f, 2.0f},    {kCurveWrapPingPong, kCurveWrapClamp, 0.0f, 2.0f},
        {kCurveWrapClamp, kCurveWrapRepeat, 3.5f, 1.5f},    {kCurveWrapClamp, kCurveWrapPingPong, 3.5f, 2.5f},
        {kCurveWrapPingPong, kCurveWrapPingPong, 2.0f, 2.0f}, {kCurveWrapClamp, kCurveWrapPingPong, 5.5f, 1.5f},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.AddKey(Key(1, 0));
        curve.AddKey(Key(3, 1));
        curve.m_PreInfinity = c.pre;
        curve.m_PostInfinity = c.post;
        EXPECT_FLOAT_EQ(c.wrapped, curve.WrapTime(c.time)) << c.pre << "/" << c.post << " at " << c.time;
    }
}

TEST(AnimationCurve, NearlyCoincidentKeysStayFinite)
{
    AnimationCurve curve;
    curve.AddKey(Key(0.0f, 0.0f, 0.0f, 1.0f));
    curve.AddKey(Key(0.00001f, 1.0f, 1.0f, 0.0f));
    // All three times lie inside the 0.00001 span, where the coefficients come from dividing by a
    // very small number.
    for (float t : {0.0f, 0.000003f, 0.000007f})
    {
        EXPECT_TRUE(std::isfinite(curve.Evaluate(t))) << t;
        float uncached;
        curve.EvaluateWithoutCache(t, uncached);
        EXPECT_TRUE(std::isfinite(uncached)) << t;
    }
    // The cached interval has to end at the real key time. If it used the widened span, times just
    // after the second key would be answered from this segment.
    curve.Evaluate(0.000005f);
    EXPECT_EQ(0.0f, curve.m_Cache.time);
    EXPECT_EQ(0.00001f, curve.m_Cache.timeEnd) << "the span is widened for the division only";
}
