#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/IMGUI/LineStrip.h"

namespace
{
std::vector<LineStripVertex> LineStripBuild(LineParameters parameters, const std::vector<Vector3f>& points)
{
    std::vector<LineStripVertex> out(points.size() * 2);
    parameters.outVertices = out.data();
    BuildLineStrip(parameters, points.data(), int(points.size()));
    return out;
}

float LineStripGap(const LineStripVertex& a, const LineStripVertex& b)
{
    const Vector3f d = a.position - b.position;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST(LineStripTest, BandVerticesUvAndWidths)
{
    // Along x in front of the camera (camera space looks down -z).
    const std::vector<Vector3f> points = {{0, 0, -5}, {2, 0, -5}, {4, 0, -5}};
    struct Case
    {
        float startWidth, endWidth;
        float gaps[3];
    };
    const Case cases[] = {{1, 1, {1, 1, 1}}, {1, 0, {1, 0.5f, 0}}, {0, 2, {0, 1, 2}}};
    for (const Case& c : cases)
    {
        LineParameters parameters;
        parameters.startWidth = c.startWidth;
        parameters.endWidth = c.endWidth;
        const std::vector<LineStripVertex> v = LineStripBuild(parameters, points);
        for (int i = 0; i < 3; i++)
        {
            EXPECT_NEAR(c.gaps[i], LineStripGap(v[2 * i], v[2 * i + 1]), 1e-5f) << c.startWidth << " " << i;
            EXPECT_FLOAT_EQ(i * 0.5f, v[2 * i].u);
            EXPECT_FLOAT_EQ(1.0f, v[2 * i].v);
            EXPECT_FLOAT_EQ(0.0f, v[2 * i + 1].v);
            // The band lies across the line, centred on the point.
            EXPECT_NEAR(points[size_t(i)].x, v[2 * i].position.x, 1e-5f);
            EXPECT_FLOAT_EQ(-5.0f, v[2 * i].position.z);
        }
    }
}

TEST(LineStripTest, ColoursBoundsAndTheViewMatrix)
{
    LineParameters parameters;
    parameters.startColor = ColorRGBA32(255, 0, 0, 255);
    parameters.endColor = ColorRGBA32(0, 0, 255, 0);
    parameters.viewMatrix.SetTranslate(Vector3f(0, 0, -10));
    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB bounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    parameters.outAABB = &bounds;
    const std::vector<Vector3f> points = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}};
    const std::vector<LineStripVertex> v = LineStripBuild(parameters, points);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).GetUInt32(), v[0].color);
    EXPECT_EQ(ColorRGBA32(128, 0, 128, 128).GetUInt32(), v[2].color);
    EXPECT_EQ(v[2].color, v[3].color);
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 0).GetUInt32(), v[5].color);
    EXPECT_FLOAT_EQ(-9.0f, v[4].position.z);
    // The box is of the input points, not the band.
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Min);
    EXPECT_EQ(Vector3f(0, 2, 1), bounds.m_Max);

    // A five-colour table: the oldest point is 255/256 of the way from colour 3 to colour 4.
    const ColorRGBA32 table[5] = {{0, 0, 0, 0}, {64, 0, 0, 0}, {128, 0, 0, 0}, {192, 0, 0, 0}, {0, 0, 0, 255}};
    parameters.colorTable = table;
    const std::vector<LineStripVertex> t = LineStripBuild(parameters, points);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0).GetUInt32(), t[0].color);
    // t = 0.5 reads as segment 1 at 255/256 (t x 262143 stays below 2.0 in 16.16).
    EXPECT_EQ(ColorRGBA32(127, 0, 0, 0).GetUInt32(), t[2].color);
    EXPECT_EQ(ColorRGBA32(192 - 191, 0, 0, 254).GetUInt32(), t[4].color);
    // Points that coincide give a zero-width band rather than NaNs.
    const std::vector<LineStripVertex> same = LineStripBuild(LineParameters(), {{1, 1, 1}, {1, 1, 1}});
    EXPECT_EQ(same[0].position, same[1].position);
}

TEST(LineStripTest, LastPointDirectionAndSegmentsAlongTheView)
{
    // Two points: t is 0 and 1, and the last point is offset across the only segment.
    const std::vector<LineStripVertex> two = LineStripBuild(LineParameters(), {{0, 0, -5}, {3, 4, -5}});
    EXPECT_FLOAT_EQ(0.0f, two[0].u);
    EXPECT_FLOAT_EQ(1.0f, two[2].u);
    for (int k = 0; k < 2; k++)
    {
        const Vector3f offset = two[size_t(2 * k + 1)].position - two[size_t(2 * k)].position;
        EXPECT_NEAR(-0.8f, offset.x, 1e-5f) << k;
        EXPECT_NEAR(0.6f, offset.y, 1e-5f) << k;
    }

    // The middle point's segment runs straight away from the camera (along the point's own
    // direction from the eye): no side, so both its vertices lie on the point.
    const std::vector<Vector3f> deep = {{0, 2, -10}, {0, 1, -5}, {0, 2, -10}};
    const std::vector<LineStripVertex> v = LineStripBuild(LineParameters(), deep);
    EXPECT_EQ(deep[1], v[2].position);
    EXPECT_EQ(deep[1], v[3].position);
    EXPECT_FALSE(std::isnan(v[0].position.x));

    // Far from the origin under a view that brings the points near the eye: the box stays in
    // the points' space.
    LineParameters parameters;
    parameters.viewMatrix.SetTranslate(Vector3f(-1e5f, 0, -2e5f));
    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB bounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    parameters.outAABB = &bounds;
    LineStripBuild(parameters, {{1e5f, 0, 2e5f - 5}, {1e5f + 2, 1, 2e5f - 5}});
    EXPECT_EQ(Vector3f(1e5f, 0, 2e5f - 5), bounds.m_Min);
    EXPECT_EQ(Vector3f(1e5f + 2, 1, 2e5f - 5), bounds.m_Max);
}
} // namespace
