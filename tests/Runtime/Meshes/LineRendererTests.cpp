#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
class LineRendererTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RenderingTest::SetUp();
        static const bool registered = [] {
            SetClassCallbacks(LineRenderer::kClassID, &LineRenderer::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            LineRenderer::InitializeClass();
            return true;
        }();
        (void)registered;
    }

    LineRenderer& NewLine(const std::vector<Vector3f>& points)
    {
        GameObject& object = xformtest::MakeGameObject("line");
        LineRenderer& line = static_cast<LineRenderer&>(xformtest::AddComponent(object, LineRenderer::kClassID));
        line.SetPositions(points.data(), int(points.size()));
        return line;
    }

    // What the last draw put into the streaming buffer.
    std::vector<LineStripVertex> Drawn()
    {
        const std::vector<uint8_t>& bytes = device.GetRecordingDynamicVBO().lastDrawnVertices;
        std::vector<LineStripVertex> out(bytes.size() / sizeof(LineStripVertex));
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), out.size() * sizeof(LineStripVertex));
        return out;
    }
};

TEST_F(LineRendererTest, DrawsTheBandInCameraSpaceForTheCurrentCamera)
{
    Camera& camera = MakeCamera("cam");
    LineRenderer& line = NewLine({{0, 0, 5}, {2, 0, 5}});
    ChannelAssigns channels;
    // No current camera: nothing.
    line.Render(0, &channels);
    EXPECT_TRUE(device.CallsNamed("DrawChunk").empty());
    GetCameraManager().SetCurrentCamera(&camera);
    line.Render(0, &channels);
    std::vector<LineStripVertex> v = Drawn();
    ASSERT_EQ(4u, v.size());
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; i++)
    {
        EXPECT_FLOAT_EQ(uv[i][0], v[size_t(i)].u);
        EXPECT_FLOAT_EQ(uv[i][1], v[size_t(i)].v);
    }
    // Camera space: in front of the camera is -z; each pair is one width apart.
    EXPECT_FLOAT_EQ(-5.0f, v[0].position.z);
    EXPECT_NEAR(1.0f, std::fabs(v[0].position.y - v[1].position.y), 1e-5f);
    EXPECT_EQ(1u, device.CallsNamed("DrawChunk").size());

    // Points local to a moved object move with it; the local box stays the points' box.
    line.SetUseWorldSpace(false);
    line.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 3, 0));
    line.SetPositions(std::vector<Vector3f>{{0, 0, 5}, {2, 0, 5}}.data(), 2);
    line.Render(0, &channels);
    v = Drawn();
    EXPECT_NEAR(3.0f, (v[0].position.y + v[1].position.y) * 0.5f, 1e-5f);
    AABB world;
    line.GetWorldAABB(world);
    EXPECT_EQ(Vector3f(1, 0, 5), line.GetLocalAABB().GetCenter());
    EXPECT_EQ(Vector3f(1, 3, 5), world.GetCenter());

    // One point: not renderable, nothing drawn.
    device.ClearCalls();
    LineRenderer& single = NewLine({{0, 0, 5}});
    single.Render(0, &channels);
    EXPECT_TRUE(device.CallsNamed("DrawChunk").empty());
    GetCameraManager().SetCurrentCamera(nullptr);
}

TEST_F(LineRendererTest, DefaultsAndSerializedForm)
{
    LineRenderer* fresh = static_cast<LineRenderer*>(CreateObjectByClassId(LineRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(fresh->GetUseWorldSpace());
    EXPECT_EQ(0, fresh->GetPositionCount());
    DeleteObject(fresh);
    // A component added to an object gets the editable defaults.
    GameObject& object = xformtest::MakeGameObject("line");
    LineRenderer& line = static_cast<LineRenderer&>(xformtest::AddComponent(object, LineRenderer::kClassID));
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_EQ(2, line.GetPositionCount());
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), line.GetParameters().startColor);
    line.SetWidth(1.0f, 0.0f);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(line);
    LineRenderer& copy = static_cast<LineRenderer&>(xformtest::AddComponent(xformtest::MakeGameObject("copy"), LineRenderer::kClassID));
    xformtest::ReadObjectBytes(copy, bytes);
    EXPECT_EQ(2, copy.GetPositionCount());
    EXPECT_TRUE(copy.GetUseWorldSpace());
    EXPECT_FLOAT_EQ(0.0f, copy.GetParameters().endWidth);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), copy.GetParameters().endColor);
    // The bool ends the object, unpadded: count, six floats, two widths, two colours, one byte.
    const xformtest::Bytes base = xformtest::WriteObjectBytes(*static_cast<LineRenderer*>(&copy));
    EXPECT_EQ(bytes.size(), base.size());
}

TEST_F(LineRendererTest, WorldSpaceFlagKeepsItsOldNameForTools)
{
    // Data written when the flag was "m_WorldSpace" is read by layout: the last field is the
    // flag under its new name, and the class records the old one for the tools.
    LineRenderer& line = static_cast<LineRenderer&>(xformtest::AddComponent(xformtest::MakeGameObject("line"), LineRenderer::kClassID));
    TypeTree tree;
    xformtest::BuildTypeTree(line, tree);
    ASSERT_FALSE(tree.m_Children.empty());
    EXPECT_EQ(std::string("m_UseWorldSpace"), std::string(tree.m_Children.back().m_Name.c_str()));
    const FieldRenameSet* oldNames = GetFieldRenames("LineRenderer", "m_UseWorldSpace");
    ASSERT_NE(nullptr, oldNames);
    ASSERT_EQ(1u, oldNames->size());
    EXPECT_EQ(std::string("m_WorldSpace"), std::string(*oldNames->begin()));
    EXPECT_EQ(nullptr, GetFieldRenames("LineRenderer", "m_WorldSpace"));
    // The old file's flag (false) in the last byte reads back into the renamed field.
    line.SetUseWorldSpace(true);
    xformtest::Bytes bytes = xformtest::WriteObjectBytes(line);
    ASSERT_EQ(1, bytes.back());
    bytes.back() = 0;
    xformtest::ReadObjectBytes(line, bytes);
    EXPECT_FALSE(line.GetUseWorldSpace());
}
} // namespace
