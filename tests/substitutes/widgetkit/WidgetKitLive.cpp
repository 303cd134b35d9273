/*
 * Builds and tears down the small UI world that the pixel tests draw in. SetUp makes a render
 * texture, a camera that draws into it, and a root with one panel; tests then hang widgets under
 * the panel, call RunFrames and read the result through ReadFrame and Pixel. Objects listed in
 * m_Made are destroyed by TearDown, so a helper that makes a top-level object must add it there.
 */
#include "tests/substitutes/widgetkit/WidgetKitLive.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/ObjectModel.h"
#include "tests/support/HeadlessGLES3Player.h"

namespace widgetkitlive
{
namespace
{
::testing::Environment* const s_WidgetLiveEnvironment = ::testing::AddGlobalTestEnvironment(new headlessplayer::Environment);
} // namespace

bool StartPlayer()
{
    return headlessplayer::Start(kScreenWidth, kScreenHeight);
}

void RunFrames(int count)
{
    headlessplayer::RunFrames(count);
}

void UIScene::SetUp()
{
    ASSERT_TRUE(StartPlayer());
    m_Target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    m_Target->SetWidth(kScreenWidth);
    m_Target->SetHeight(kScreenHeight);
    ASSERT_TRUE(m_Target->Create());
    ::GameObject* cameraObject = CreateGameObjectWithComponents("UI Camera", "Transform", "Camera", nullptr);
    ASSERT_NE(nullptr, cameraObject);
    cameraObject->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    m_Camera = static_cast<::Camera*>(cameraObject->FindComponentExact(kClassID_Camera));
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    m_Camera->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    m_Camera->SetOrthographic(true);
    // Half the view's height in world units: 2 units span 240 pixels, so one pixel is 1/120 of a
    // unit.
    m_Camera->SetOrthographicSize(1.0f);
    m_Camera->SetCullingMask(1u << kUILayer);
    m_Camera->SetDepth(10.0f);
    m_Camera->SetTargetTexture(m_Target);
    m_CameraObject = static_cast<KyrelEngine::GameObject*>(ObjectToScriptingObject(cameraObject));
    m_Made.push_back(m_CameraObject);

    m_RootObject = KyrelEngine::GameObject_New(TalvexStringNew("UI Root"));
    m_Made.push_back(m_RootObject);
    KyrelEngine::GameObject_set_layer(m_RootObject, kUILayer);
    UIRoot* root = KyrelEngine::GameObject_AddComponent<UIRoot>(m_RootObject);
    root->manualWidth = kScreenWidth;
    root->manualHeight = kScreenHeight;
    m_PanelObject = NGUITools_AddChild(m_RootObject, nullptr);
    m_Panel = KyrelEngine::GameObject_AddComponent<UIPanel>(m_PanelObject);
}

void UIScene::TearDown()
{
    // Runs even when an assertion stopped SetUp early, so the list may be short and m_Target null.
    // The camera goes before the texture it renders into.
    for (KyrelEngine::GameObject* gameObject : m_Made)
    {
        // A test may have destroyed the object itself already.
        if (KyrelEngine::Object_op_Implicit(gameObject))
            KyrelEngine::Object_DestroyImmediate(gameObject);
    }
    m_Made.clear();
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    if (m_Target != nullptr)
        DestroyObjectChecked(m_Target);
    m_Target = nullptr;
}

KyrelEngine::Texture* UIScene::MakeTexture(int width, int height, const std::vector<ColorRGBAf>& colours)
{
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
    // Expects width * height colours, bottom row first: a 2 x 1 texture takes 2.
    texture->SetPixels(0, 0, width, height, int(colours.size()), colours.data(), 0);
    // Point filtering keeps texel colours unblended, so tests can compare them exactly.
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->Apply(false, false);
    return static_cast<KyrelEngine::Texture*>(ObjectToScriptingObject(texture));
}

UIAtlas* UIScene::MakeAtlas(KyrelEngine::Texture* texture)
{
    KyrelEngine::GameObject* holder = KyrelEngine::GameObject_New(TalvexStringNew("atlas"));
    // The holder is not under the UI root, so destroying the root would not reach it.
    m_Made.push_back(holder);
    UIAtlas* atlas = KyrelEngine::GameObject_AddComponent<UIAtlas>(holder);
    atlas->texture = texture;
    return atlas;
}

std::vector<uint8_t> UIScene::ReadFrame()
{
    RenderTexture::SetActive(m_Target, 0, -1, 0);
    std::vector<uint8_t> frame(size_t(kScreenWidth) * kScreenHeight * 4, 0);
    // A failed capture marks the test failed but still returns the buffer.
    EXPECT_TRUE(GetGfxDevice().CaptureScreenshot(0, 0, kScreenWidth, kScreenHeight, frame.data()));
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    return frame;
}

uint32_t Pixel(const std::vector<uint8_t>& frame, int x, int y)
{
    // Four bytes a pixel, so (1, 1) starts at (320 + 1) * 4 = 1284. Nothing checks the range: x
    // must stay below 320 and y below 240. Alpha is dropped.
    const size_t at = (size_t(y) * kScreenWidth + size_t(x)) * 4;
    return (uint32_t(frame[at]) << 16) | (uint32_t(frame[at + 1]) << 8) | uint32_t(frame[at + 2]);
}
} // namespace widgetkitlive
