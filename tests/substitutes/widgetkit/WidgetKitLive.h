#pragma once
// The widget kit's live suites: the player started once per process over the bundled data with
// OpenGL ES 3.0 on the headless display (Mesa), a fixed clock of 0.02 s a frame, and a UI scene
// made in code: a UI camera (orthographic, layer 5 only) rendering 320 x 240 pixels into a
// render texture, a UIRoot scaling one unit to one pixel, and a panel under it.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Rendering/Camera.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexContainers.h"

namespace widgetkitlive
{
const int kScreenWidth = 320;
const int kScreenHeight = 240;
const int kUILayer = 5;

// Starts the player on the first call; false when it could not.
bool StartPlayer();
void RunFrames(int count);

// The pixel at x, y of a frame (0, 0: bottom left) as 0xRRGGBB.
uint32_t Pixel(const std::vector<uint8_t>& frame, int x, int y);

class UIScene : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new game object under the panel (through NGUITools.AddChild) with a widget of type T
    // of the size, at the position in pixels from the screen's centre.
    template<typename T>
    T* AddWidget(const char* name, float x, float y, int32_t width, int32_t height, int32_t depth)
    {
        KyrelEngine::GameObject* child = NGUITools_AddChild(m_PanelObject, nullptr);
        KyrelEngine::Object_set_name(child, TalvexStringNew(name));
        KyrelEngine::Transform_set_localPosition(KyrelEngine::GameObject_get_transform(child), KyrelEngine::Vector3{x, y, 0.0f});
        T* widget = KyrelEngine::GameObject_AddComponent<T>(child);
        UIWidget_set_width(widget, width);
        UIWidget_set_height(widget, height);
        UIWidget_set_depth(widget, depth);
        return widget;
    }
    // A texture of the colours (rows bottom first), point filtered, and its managed object.
    KyrelEngine::Texture* MakeTexture(int width, int height, const std::vector<ColorRGBAf>& colours);
    // An atlas on a game object of its own over a texture.
    UIAtlas* MakeAtlas(KyrelEngine::Texture* texture);
    // The UI camera's last frame, bottom row first (RGBA).
    std::vector<uint8_t> ReadFrame();

    KyrelEngine::GameObject* m_CameraObject = nullptr;
    KyrelEngine::GameObject* m_RootObject = nullptr;
    KyrelEngine::GameObject* m_PanelObject = nullptr;
    UIPanel* m_Panel = nullptr;
    ::Camera* m_Camera = nullptr;
    RenderTexture* m_Target = nullptr;
    TalvexGCVector<KyrelEngine::GameObject*> m_Made;
};
} // namespace widgetkitlive
