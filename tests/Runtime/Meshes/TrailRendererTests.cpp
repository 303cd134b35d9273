/*
 * Drives a trail that records where its object has been, over a clock and a camera the tests
 * control. Each simulated frame sets the time, moves the object and runs the pending renderer
 * update, which adds a point when the object has gone far enough and removes those past their
 * lifetime. Rendering then turns the points into a strip of vertex pairs, newest first. Delayed
 * calls are diverted to a recorder, so a trail that asks for its own destruction can be seen
 * asking and still be inspected.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Meshes/TrailRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
float s_TrailNow = 0.0f;
std::vector<float> s_TrailDestroyDelays;

RenderingTimeValues TrailTestTime()
{
    RenderingTimeValues values;
    values.time = s_TrailNow;
    return values;
}

// Keeps only the delay and never runs the call, so a trail that scheduled its end is still there
// for the checks that follow.
void TrailTestSchedule(DelayedCallFunction, int, void*, DelayedCallCleanupFunction, int, float delay, float)
{
    s_TrailDestroyDelays.push_back(delay);
}

class TrailRendererTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RenderingTest::SetUp();
        static const bool registered = [] {
            SetClassCallbacks(TrailRenderer::kClassID, &TrailRenderer::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        TrailRenderer::InitializeClass();
        BuildMessageHandlerTables();
        s_TrailNow = 0.0f;
        s_TrailDestroyDelays.clear();
        GetRenderingModules().getTimeValues = &TrailTestTime;
        SetScheduleDelayedCallFunction(&TrailTestSchedule);
    }

    void TearDown() override
    {
        SetScheduleDelayedCallFunction(nullptr);
        rendertest::RenderingTest::TearDown();
    }

    TrailRenderer& NewTrail()
    {
        GameObject& object = xformtest::MakeGameObject("trail");
        return static_cast<TrailRenderer&>(xformtest::AddComponent(object, TrailRenderer::kClassID));
    }

    // One frame: the object moves to the position at the time, then the pending pass runs.
    void Frame(TrailRenderer& trail, float time, const Vector3f& position)
    {
        // The time goes first, since the update below measures the age of the points against it.
        s_TrailNow = time;
        // A resting object gets no transform change.
        Transform* transform = trail.GetGameObject()->GetTransform();
        if (transform->GetPosition() != position)
            transform->SetPosition(position);
        UpdatePendingRenderers();
    }
};

TEST_F(TrailRendererTest, PointsAreSpacedAndAgeAway)
{
    TrailRenderer& trail = NewTrail();
    trail.SetMinVertexDistance(0.1f);
    trail.SetTime(1.0f);
    struct Step
    {
        float time;
        float x;
        int points;
    };
    // 0.1 exactly is not farther than the spacing; points older than a second go.
    const Step steps[] = {{0.0f, 0.0f, 1}, {0.1f, 0.1f, 1}, {0.2f, 0.25f, 2}, {0.3f, 1.0f, 3}, {1.1f, 1.0f, 2}, {1.25f, 1.0f, 1}, {1.5f, 1.0f, 0}};
    // The points made at 0, 0.2 and 0.3 live for 1: at 1.1 the first is 1.1 old and goes, at 1.25
    // the second is 1.05 old, at 1.5 the third is 1.2 old. The object rests by then, so no point
    // replaces them.
    for (const Step& s : steps)
    {
        Frame(trail, s.time, Vector3f(s.x, 0, 0));
        EXPECT_EQ(s.points, trail.GetPointCount()) << s.time;
    }
    EXPECT_TRUE(s_TrailDestroyDelays.empty());

    // Lifetime 0: every point goes as soon as the time advances.
    trail.SetTime(0.0f);
    Frame(trail, 2.0f, Vector3f(3, 0, 0));
    EXPECT_EQ(1, trail.GetPointCount());
    // At an unchanged time the age is 0, which is not above a lifetime of 0, so both points stay
    // until the clock moves to 2.1.
    Frame(trail, 2.0f, Vector3f(4, 0, 0));
    EXPECT_EQ(2, trail.GetPointCount());
    Frame(trail, 2.1f, Vector3f(4, 0, 0));
    EXPECT_EQ(0, trail.GetPointCount());
}

TEST_F(TrailRendererTest, AutodestructOnceEmittedAndDiedAway)
{
    TrailRenderer& trail = NewTrail();
    trail.SetTime(1.0f);
    trail.SetAutodestruct(true);
    Frame(trail, 0.0f, Vector3f(0, 0, 0));
    EXPECT_TRUE(s_TrailDestroyDelays.empty()) << "a single point never armed it";
    Frame(trail, 0.1f, Vector3f(1, 0, 0));
    EXPECT_TRUE(trail.HasEmitted());
    // At 1.05 the first point is 1.05 old and gone while the second, 0.95 old, remains: falling to
    // a single point after having emitted is enough to ask for destruction.
    Frame(trail, 1.05f, Vector3f(1, 0, 0));
    ASSERT_EQ(1u, s_TrailDestroyDelays.size());
    EXPECT_EQ(-100.0f, s_TrailDestroyDelays[0]);

    // Reading data without autodestruct clears the emitted flag.
    trail.SetAutodestruct(false);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(trail);
    xformtest::ReadObjectBytes(trail, bytes);
    EXPECT_FALSE(trail.HasEmitted());
}

TEST_F(TrailRendererTest, DrawsFromTheObjectToTheOldestPoint)
{
    Camera& camera = MakeCamera("cam");
    GetCameraManager().SetCurrentCamera(&camera);
    TrailRenderer& trail = NewTrail();
    trail.SetWidth(1.0f, 0.0f);
    trail.SetColor(3, ColorRGBA32(200, 0, 0, 255));
    trail.SetColor(4, ColorRGBA32(0, 0, 0, 0));
    ChannelAssigns channels;
    Frame(trail, 0.0f, Vector3f(0, 0, 5));
    trail.Render(0, &channels);
    EXPECT_TRUE(device.CallsNamed("DrawChunk").empty()) << "one point draws nothing";
    Frame(trail, 0.1f, Vector3f(1, 0, 5));
    Frame(trail, 0.2f, Vector3f(2, 0, 5));
    // The object moved on without a new update: the newest point follows it.
    trail.GetGameObject()->GetTransform()->SetPosition(Vector3f(2.05f, 0, 5));
    trail.Render(0, &channels);
    const std::vector<uint8_t>& bytes = device.GetRecordingDynamicVBO().lastDrawnVertices;
    // Three points with two vertices each. The check also keeps the copy below within the six
    // elements.
    ASSERT_EQ(6 * sizeof(LineStripVertex), bytes.size());
    std::vector<LineStripVertex> v(6);
    std::memcpy(v.data(), bytes.data(), bytes.size());
    // Camera space of a camera at the origin looking along +z: x stays, z turns negative.
    EXPECT_NEAR(2.05f, v[0].position.x, 1e-5f);
    EXPECT_FLOAT_EQ(-5.0f, v[0].position.z);
    // The oldest point: 255/256 of the way from colour 3 to colour 4, zero width.
    EXPECT_EQ(ColorRGBA32(1, 0, 0, 1).GetUInt32(), v[4].color);
    // At zero width the two sides of the strip meet, so the last pair shares one position.
    EXPECT_EQ(v[4].position, v[5].position);
    GetCameraManager().SetCurrentCamera(nullptr);
}
} // namespace
