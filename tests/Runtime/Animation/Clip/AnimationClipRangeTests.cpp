// Curve sub-ranges of a clip: the copied keys by range, the curves left out, the loop frame
// (and its absence at a sample rate of 0), stepped segments and the rotation continuity.
#include <cmath>
#include <limits>
#include "Runtime/Animation/Clip/AnimationClipRange.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"

namespace
{
// Value 0, 1, 2 at times 0, 1, 2 (slopes 1).
std::vector<Keyframe> LinearKeys()
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < 3; ++i)
    {
        // A slope of 1 matches the rise of 1 per second between neighbouring keys, so each segment
        // is a straight line and a cut at time t has the value t.
        Keyframe key{float(i), float(i)};
        key.inSlope = key.outSlope = 1.0f;
        keys.push_back(key);
    }
    return keys;
}

std::vector<std::pair<float, float>> TimesAndValues(const AnimationCurve& curve)
{
    std::vector<std::pair<float, float>> out;
    for (const Keyframe& key : curve.m_Curve)
        out.emplace_back(key.time, key.value);
    return out;
}
} // namespace

TEST_F(ClipTest, CopiedRangesStartAtZeroAndMatchTheSourceAtTheirEnds)
{
    // Times are relative to the range's start. 0.5..1.5 cuts both segments: the ends get new keys
    // with values 0.5 and 1.5, and the key at 1 moves to 0.5. The reversed range 2..0 gives the
    // same keys as 0..2. A start of 1.0004 takes the key at 1 as it is, which puts it at -0.0004.
    // The last two ranges miss the curve or hold only its final 0.0005 seconds, so no curve is
    // copied.
    struct Case
    {
        float a, b;
        std::vector<std::pair<float, float>> keys; // empty: the curve is dropped
    } cases[] = {
        {0.5f, 1.5f, {{0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 1.5f}}},
        {0.0f, 2.0f, {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}}},
        {2.0f, 0.0f, {{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}}},
        {1.0004f, 2.0f, {{1.0f - 1.0004f, 1.0f}, {2.0f - 1.0004f, 2.0f}}},
        {-3.0f, -1.0f, {}},
        {1.9995f, 5.0f, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        AnimationClip* source = NewClip("source");
        clipwriter::AddFloatCurve(*source, "child", "m_Value", 114, LinearKeys());
        clipwriter::AddFloatCurve(*source, "child", "m_Constant", 114, {Keyframe(0.5f, 3.0f)});
        AnimationClip* copy = NewClip("copy");
        // The false asks for no loop frame, so the key counts below are those of the range alone.
        CopyAnimationClipRange(*source, *copy, false, c.a, c.b);
        if (c.keys.empty())
        {
            EXPECT_TRUE(copy->GetFloatCurves().empty());
            continue;
        }
        // The one-key curve never comes along.
        ASSERT_EQ(copy->GetFloatCurves().size(), 1u);
        const FloatCurve& curve = copy->GetFloatCurves()[0];
        EXPECT_STREQ(curve.attribute.c_str(), "m_Value");
        EXPECT_STREQ(curve.path.c_str(), "child");
        EXPECT_EQ(curve.classID, 114);
        EXPECT_EQ(curve.curve.GetPostInfinity(), kCurveWrapClamp);
        const auto keys = TimesAndValues(curve.curve);
        ASSERT_EQ(keys.size(), c.keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
        {
            EXPECT_NEAR(keys[i].first, c.keys[i].first, 1e-5) << i;
            EXPECT_NEAR(keys[i].second, c.keys[i].second, 1e-5) << i;
            // Keys made by a cut need the slope of the line as well as its value, otherwise the
            // copy would bend between its keys.
            EXPECT_NEAR(curve.curve.m_Curve[i].outSlope, 1.0f, 1e-5) << i;
        }
    }
}

TEST_F(ClipTest, ALoopFrameFollowsOneFrameAfterTheRange)
{
    AnimationClip* source = NewClip("source");
    source->SetSampleRate(30.0f);
    clipwriter::AddFloatCurve(*source, "", "m_Value", 114, LinearKeys());
    clipwriter::AddPositionCurve(*source, "", clipwriter::MoveKeys(3, 2.0f, Vector3f(0, 0, 0), Vector3f(2, 0, 0)));
    AnimationClip* copy = NewClip("copy");
    CopyAnimationClipRange(*source, *copy, true, 0.0f, 1.0f);
    const AnimationCurve& curve = copy->GetFloatCurves()[0].curve;
    ASSERT_EQ(curve.m_Curve.size(), 3u);
    // The loop frame lies one frame past the range's end, at 1 + 1/30 = 1.0333, and repeats the
    // value at the range's start, 0, not the 1 at its end.
    EXPECT_NEAR(curve.m_Curve[2].time, 1.0f + 1.0f / 30.0f, 1e-6);
    EXPECT_EQ(curve.m_Curve[2].value, 0.0f);
    // The value falls from 1 to 0 within a thirtieth of a second: steep, but it must stay a finite
    // number.
    EXPECT_TRUE(std::isfinite(curve.m_Curve[2].inSlope));
    ASSERT_EQ(copy->GetPositionCurves()[0].curve.m_Curve.size(), 3u);

    // A rate of 0 gives no loop frame (it would lie at infinity); the curves still come.
    source->SetSampleRate(0.0f);
    AnimationClip* unlooped = NewClip("unlooped");
    CopyAnimationClipRange(*source, *unlooped, true, 0.0f, 1.0f);
    ASSERT_EQ(unlooped->GetFloatCurves().size(), 1u);
    for (const Keyframe& key : unlooped->GetFloatCurves()[0].curve.m_Curve)
    {
        EXPECT_TRUE(std::isfinite(key.time));
        EXPECT_TRUE(std::isfinite(key.inSlope));
    }
    // Just the keys at 0 and 1 are left, one fewer than with the loop frame.
    EXPECT_EQ(unlooped->GetFloatCurves()[0].curve.m_Curve.size(), 2u);
}

TEST_F(ClipTest, ASteppedSegmentSplitsIntoItsStartValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    Keyframe a(0.0f, 1.0f), b(2.0f, 5.0f);
    // An infinite slope makes the segment stepped: the value stays 1 until the key at 2, so the
    // middle gives 1 and nothing between 1 and 5. The new key must be stepped too, or the second
    // half would start to blend.
    a.outSlope = inf;
    const Keyframe mid = InterpolateCurveKey(a, b, 1.0f);
    EXPECT_EQ(mid.value, 1.0f);
    EXPECT_EQ(mid.outSlope, inf);

    KeyframeVec3 va(0.0f, Vector3f(1, 2, 3)), vb(2.0f, Vector3f(3, 4, 5));
    // Only x is stepped. y goes from 2 to 4 over two seconds with slope 1 at both ends and gives 3
    // halfway, so stepping has to be decided for each component.
    va.outSlope = Vector3f(inf, 1, 1);
    vb.inSlope = Vector3f(1, 1, 1);
    const KeyframeVec3 vmid = InterpolateCurveKey(va, vb, 1.0f);
    EXPECT_EQ(vmid.value.x, 1.0f);
    EXPECT_EQ(vmid.outSlope.x, inf);
    EXPECT_NEAR(vmid.value.y, 3.0f, 1e-5);
}

TEST_F(ClipTest, TheRotationLoopFrameStaysInTheHemisphereOfTheKeyBefore)
{
    AnimationClip* source = NewClip("source");
    const Quaternionf q(0.0f, 0.0f, 0.0f, 1.0f);
    // The last key is -q, the same rotation as q with the opposite sign.
    std::vector<KeyframeQuat> keys = {KeyframeQuat(0.0f, q), KeyframeQuat(0.5f, Quaternionf(0, 0.6f, 0, 0.8f)),
                                      KeyframeQuat(1.0f, Quaternionf(-q.x, -q.y, -q.z, -q.w))};
    clipwriter::AddRotationCurve(*source, "bone", keys);
    AnimationClip* copy = NewClip("copy");
    CopyAnimationClipRange(*source, *copy, true, 0.0f, 1.0f);
    const auto& copied = copy->GetRotationCurves()[0].curve.m_Curve;
    ASSERT_EQ(copied.size(), 4u);
    const Quaternionf& last = copied[3].value;
    const Quaternionf& before = copied[2].value;
    // A loop frame repeating the first key as plain q after a key of -q would give a dot product
    // of -1, and blending between the two would not stay on the one rotation. With its sign
    // matched to the key before, the product is positive.
    EXPECT_GT(last.x * before.x + last.y * before.y + last.z * before.z + last.w * before.w, 0.0f);
}
