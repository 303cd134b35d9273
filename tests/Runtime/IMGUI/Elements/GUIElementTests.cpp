// The GUI element set and the GUI layer's hit test over the started player (no graphics).
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Elements/GUITexture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/IMGUI/Elements/GUIText.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/GUIElements.h"
#include "tests/support/LiveEngine.h"

namespace
{
::testing::Environment* const s_ElementEnvironment = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class GUIElements : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        m_CameraObject = CreateGameObjectWithComponents("GUI camera", "Transform", "Camera", "GUILayer", nullptr);
        ASSERT_NE(nullptr, m_CameraObject);
        m_Camera = static_cast<Camera*>(m_CameraObject->FindComponentExact(kClassID_Camera));
        m_Layer = static_cast<GUILayer*>(m_CameraObject->FindComponentExact(kClassID_GUILayer));
        m_Camera->SetCullingMask(~0u);
        const Rectf rect = m_Camera->GetPixelRect(false);
        ASSERT_GT(rect.width, 40.0f);
        ASSERT_GT(rect.height, 40.0f);
        m_Width = rect.width;
        m_Height = rect.height;
        GetGUIElementRegistry().ApplyPendingChanges();
    }
    void TearDown() override
    {
        for (GameObject* object : m_Made)
            DestroyGameObjectHierarchy(*object);
        DestroyGameObjectHierarchy(*m_CameraObject);
        GetGUIElementRegistry().ApplyPendingChanges();
    }
    // A 20 x 20 pixel element centred at viewport (x, y), at depth z, on a layer.
    GUITexture& Element(float x, float y, float z, int layer = 0)
    {
        GameObject* object = CreateGameObjectWithComponents("Element", "Transform", "GUITexture", nullptr);
        object->SetLayer(layer);
        object->GetTransform()->SetPosition(Vector3f(x, y, z));
        object->GetTransform()->SetLocalScale(Vector3f(0, 0, 0));
        GUITexture& texture = *static_cast<GUITexture*>(object->FindComponentExact(kClassID_GUITexture));
        texture.SetTexture(Texture2D::GetWhiteTexture());
        texture.SetPixelInset(Rectf(-10, -10, 20, 20));
        m_Made.push_back(object);
        return texture;
    }
    // The set is brought up to date by the next draw; the hit test alone does not.
    void Draw() { GetGUIElementRegistry().ApplyPendingChanges(); }

    // A point at a viewport position, in pixels.
    Vector2f At(float x, float y) const { return Vector2f(m_Width * x, m_Height * y); }

    float m_Width = 0, m_Height = 0;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
    std::vector<GameObject*> m_Made;
};

TEST_F(GUIElements, TheSetFollowsEnablingAtTheNextDraw)
{
    EXPECT_EQ(nullptr, m_Layer->HitTest(At(0.5f, 0.5f)));
    const size_t before = GetGUIElementRegistry().GetElements().size();
    GUITexture& element = Element(0.5f, 0.5f, 0);
    EXPECT_EQ(nullptr, m_Layer->HitTest(At(0.5f, 0.5f))); // not drawn yet
    Draw();
    EXPECT_EQ(&element, m_Layer->HitTest(At(0.5f, 0.5f)));
    // Enabled and disabled within one frame: the set is as before after the next draw.
    GUITexture& passing = Element(0.2f, 0.2f, 0);
    passing.SetEnabled(false);
    Draw();
    EXPECT_EQ(before + 1, GetGUIElementRegistry().GetElements().size());
}

TEST_F(GUIElements, HitTestsPickTheFrontElementOfTheVisibleLayers)
{
    GUITexture& back = Element(0.5f, 0.5f, 1);
    GUITexture& front = Element(0.5f, 0.5f, 5);
    GUITexture& ignored = Element(0.2f, 0.5f, 9, 2);
    GUITexture& sameA = Element(0.8f, 0.5f, 3);
    GUITexture& sameB = Element(0.8f, 0.5f, 3);
    GUITexture* lowerID = sameA.GetInstanceID() < sameB.GetInstanceID() ? &sameA : &sameB;
    GUITexture& hidden = Element(0.5f, 0.2f, 0, 7);
    Draw();
    EXPECT_EQ(&front, m_Layer->HitTest(At(0.5f, 0.5f)));
    (void)back;
    // Layer 2 never takes part; the same z gives the lower instance ID.
    EXPECT_EQ(nullptr, m_Layer->HitTest(At(0.2f, 0.5f)));
    (void)ignored;
    EXPECT_EQ(lowerID, m_Layer->HitTest(At(0.8f, 0.5f)));
    // Outside the camera's viewport nothing is hit.
    EXPECT_EQ(nullptr, m_Layer->HitTest(Vector2f(-5, m_Height * 0.5f)));
    // An element outside the culling mask is not hit.
    EXPECT_EQ(&hidden, m_Layer->HitTest(At(0.5f, 0.2f)));
    m_Camera->SetCullingMask(~(1u << 7));
    EXPECT_EQ(nullptr, m_Layer->HitTest(At(0.5f, 0.2f)));
}

TEST_F(GUIElements, ScriptsReachTheElements)
{
    namespace KE = KyrelEngine;
    GUITexture& element = Element(0.5f, 0.5f, 0);
    auto* managed = static_cast<KE::GUITexture*>(ObjectToScriptingObject(&element));
    KE::GUITexture_set_pixelInset(managed, KE::Rect{-5, -5, 10, 10});
    EXPECT_EQ(Rectf(-5, -5, 10, 10), element.GetPixelInset());
    EXPECT_EQ(0.5f, KE::GUITexture_get_color(managed).a);
    KE::GUITexture_set_color(managed, KE::Color{1, 0, 0, 1});
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), element.GetColor());
    auto* camera = static_cast<KE::Camera*>(ObjectToScriptingObject(m_Camera));
    KE::Vector3 centre{m_Width * 0.5f, m_Height * 0.5f, 0};
    KE::Vector3 corner{1, 1, 0};
    EXPECT_TRUE(KE::GUIElement_INTERNAL_CALL_HitTest(managed, &centre, camera));
    EXPECT_FALSE(KE::GUIElement_INTERNAL_CALL_HitTest(managed, &corner, camera));
    EXPECT_NE(nullptr, KE::GUITexture_get_texture(managed));
    // The layer's hit test, as the mouse events reach it, once the element is in the set.
    GetGUIElementRegistry().ApplyPendingChanges();
    auto* layer = static_cast<KE::GUILayer*>(ObjectToScriptingObject(m_Layer));
    EXPECT_EQ(managed, KE::GUILayer_HitTest(layer, centre));
    // (Beside it: the bundled demo's own elements lie at the edges.)
    EXPECT_EQ(nullptr, KE::GUILayer_HitTest(layer, KE::Vector3{centre.x + 20, centre.y, 0}));
    EXPECT_EQ("NullReferenceException", liveengine::RaisedBy([&] { KE::GUILayer_HitTest(nullptr, centre); }).substr(0, 22));

    // A text element without font or material draws with the built-in font's material.
    GameObject* object = CreateGameObjectWithComponents("Text", "Transform", "GUIText", nullptr);
    m_Made.push_back(object);
    GUIText& text = *static_cast<GUIText*>(object->FindComponentExact(kClassID_GUIText));
    auto* managedText = static_cast<KE::GUIText*>(ObjectToScriptingObject(&text));
    EXPECT_NE(nullptr, KE::GUIText_get_material(managedText));
    // An empty text reports a zero rect.
    EXPECT_EQ(Rectf(0, 0, 0, 0), text.GetScreenRect(Rectf(0, 0, 100, 100)));
}
} // namespace
