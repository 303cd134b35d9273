// The UI library's graphics as the player draws them, headless on the OpenGL ES 3.0 device
// (Mesa): an overlay canvas of 128 x 128 pixels holding a sliced frame, a radial fill, a mask
// clipping a larger child, an outlined disc and a raw image of a render texture. The frame is
// compared with its golden image and checked where each element must (and must not) draw; the
// sliced border is measured at several sizes; the graphic raycaster is asked about the drawn
// canvas, which only a rendered frame gives its draw order.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/UI/Canvas.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"
#include "scripting/ui/EventSystems.h"
#include "scripting/ui/Graphics.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/TestSprites.h"

namespace uipixeltest
{
using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using namespace KyrelEngine::EventSystems;
using KyrelEngine::Behaviour;
using KyrelEngine::Camera;
using KyrelEngine::Component;
using KyrelEngine::Transform;
using KyrelEngine::RenderTexture;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::RectTransform;
using KyrelEngine::Sprite;
using KyrelEngine::Texture2D;
using KyrelEngine::UI::Image;
using KyrelEngine::UI::Mask;

const int kSide = 128;
// The camera's clear colour (0.2, 0.4, 0.6); the frame sprite's border and inside; the disc.
const uint32_t kBackground = 0x336699;
const uint32_t kBorder = 0xe6331a;
const uint32_t kInside = 0xf2f2d9;
const uint32_t kDisc = 0x3399f2;

::testing::Environment* const s_UIPixelEnvironment = ::testing::AddGlobalTestEnvironment(new headlessplayer::Environment);

Color ColorOf(uint32_t rgb)
{
    return Color{float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f, 1.0f};
}

// The raycaster's blocking physics answers a hit at distance 0 for every ray, and counts rays.
int g_BlockingRays = 0;
bool BlockEverything3D(Vector3*, Vector3*, RaycastHit* hit, float, int32_t)
{
    ++g_BlockingRays;
    hit->m_Distance = 0.0f;
    return true;
}
void BlockEverything2D(Vector2*, Vector2*, float, int32_t, float, float, RaycastHit2D* hit)
{
    ++g_BlockingRays;
    hit->m_Fraction = 0.0f;
}

class UIGraphicPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headlessplayer::Start(kSide, kSide));
        DisableLevelCameras();
        // Only the clear colour: the camera draws no layer.
        GameObject* eye = Made(GameObject_New(TalvexStringNew("Pixel camera")));
        Camera* camera = static_cast<Camera*>(eye->AddComponent("Camera"));
        camera->set_clearFlags(2);
        camera->set_backgroundColor(ColorOf(kBackground));
        camera->set_cullingMask(0);

        Texture2D* frameTexture = MakeTexture(32, 32, [](int x, int y) { return x < 4 || y < 4 || x >= 28 || y >= 28 ? kBorder : kInside; });
        Texture2D* discTexture = MakeTexture(32, 32, [](int x, int y) {
            const float dx = float(x) + 0.5f - 16.0f, dy = float(y) + 0.5f - 16.0f;
            return dx * dx + dy * dy <= 15.0f * 15.0f ? kDisc | 0xff000000u : 0u;
        });
        // Red, green along the bottom; blue, white along the top: shows the render texture's rows
        // keep their order.
        Texture2D* quarters = MakeTexture(2, 2, [](int x, int y) { return y == 0 ? (x == 0 ? 0xff0000u : 0x00ff00u) : (x == 0 ? 0x0000ffu : 0xffffffu); });
        m_Frame = Made(uitest::MakeTestSprite(Vector2{32.0f, 32.0f}, Vector4{4.0f, 4.0f, 4.0f, 4.0f}, frameTexture));
        Sprite* disc = Made(uitest::MakeTestSprite(Vector2{32.0f, 32.0f}, Vector4{}, discTexture));
        m_Target = Made(RenderTexture_New(32, 32, 0));
        Graphics_Blit(quarters, m_Target);

        m_Canvas = UIObject("Canvas", nullptr, Vector2{float(kSide), float(kSide)}, Vector2{});
        ::Canvas* canvas = ScriptingObjectToObject<::Canvas>(m_Canvas->AddComponent("Canvas"));
        canvas->SetRenderMode(::Canvas::kScreenSpaceOverlay);
        m_Raycaster = GameObject_AddComponent<GraphicRaycaster>(m_Canvas);
        m_System = GameObject_AddComponent<EventSystem>(Made(GameObject_New(TalvexStringNew("EventSystem"))));

        // Positions from the canvas's centre (64, 64); the rects below in pixels.
        m_Sliced = ImageOn("Sliced", m_Canvas, Vector2{48.0f, 48.0f}, Vector2{-32.0f, 32.0f});  // 8..56 x 72..120
        m_Sliced->set_sprite(m_Frame);
        Image_set_type(m_Sliced, ImageType_Sliced);
        Image* fill = ImageOn("Radial", m_Canvas, Vector2{48.0f, 48.0f}, Vector2{32.0f, 32.0f});  // 72..120 x 72..120
        // (An image without a sprite draws its whole rect whatever its type.)
        fill->set_sprite(m_Frame);
        Image_set_type(fill, ImageType_Filled);
        fill->set_fillMethod(FillMethod_Radial360);
        fill->set_fillAmount(0.25f);
        Image* mask = ImageOn("Mask", m_Canvas, Vector2{32.0f, 32.0f}, Vector2{-40.0f, -40.0f});  // 8..40 x 8..40
        mask->set_sprite(m_Frame);
        GameObject_AddComponent<Mask>(mask->gameObject());
        Image* clipped = ImageOn("Clipped", mask->gameObject(), Vector2{40.0f, 40.0f}, Vector2{12.0f, 12.0f});  // 16..56 x 16..56
        clipped->set_sprite(disc);
        Image* outlined = ImageOn("Outlined", m_Canvas, Vector2{24.0f, 24.0f}, Vector2{12.0f, -40.0f});  // 64..88 x 12..36
        outlined->set_sprite(disc);
        Shadow* outline = GameObject_AddComponent<Outline>(outlined->gameObject());
        outline->set_effectColor(Color{0.1f, 0.1f, 0.1f, 1.0f});
        outline->set_effectDistance(Vector2{2.0f, -2.0f});
        GameObject* raw = UIObject("Raw", m_Canvas, Vector2{32.0f, 32.0f}, Vector2{44.0f, -40.0f});  // 92..124 x 8..40
        GameObject_AddComponent<RawImage>(raw)->set_texture(m_Target);
    }
    void TearDown() override
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (KyrelEngine::Alive(*it))
                Object_DestroyImmediate(*it);
        m_Made.clear();
        // The level's cameras and GUI come back for whatever runs next in the process.
        for (Behaviour* behaviour : m_Disabled)
            if (KyrelEngine::Alive(behaviour))
                behaviour->set_enabled(true);
        m_Disabled.clear();
    }

    template<typename T>
    T* Made(T* object)
    {
        m_Made.push_back(object);
        return object;
    }
    void DisableLevelCameras()
    {
        TalvexArrayOf<Camera*>* cameras = TalvexArrayNewOf<Camera*>(Camera_get_allCamerasCount());
        const int32_t count = Camera_GetAllCameras(cameras);
        for (int32_t i = 0; i < count; ++i)
            m_Disabled.push_back(TalvexArrayGet(cameras, i));
        // The level's immediate-mode GUI draws over every camera.
        if (GameObject* gui = GameObject_Find(TalvexStringNew("GUI")))
            if (Component* script = gui->GetComponent(TalvexStringNew("DemoGUI")))
                m_Disabled.push_back(static_cast<Behaviour*>(script));
        for (Behaviour* behaviour : m_Disabled)
            behaviour->set_enabled(false);
    }
    // A texture of the size, each pixel 0xAARRGGBB from paint(x, y) (no alpha byte: opaque), drawn
    // texel for texel.
    template<typename Paint>
    Texture2D* MakeTexture(int32_t width, int32_t height, Paint paint)
    {
        Texture2D* texture = Made(Texture2D_New(width, height, 4, false));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const uint32_t argb = paint(x, y);
                Color color = ColorOf(argb);
                color.a = argb == 0 ? 0.0f : 1.0f;
                texture->SetPixel(x, y, color);
            }
        texture->Apply();
        ScriptingObjectToObject<::Texture2D>(texture)->SetFilterMode(kTexFilterNearest);
        return texture;
    }
    GameObject* UIObject(const char* name, GameObject* parent, Vector2 size, Vector2 position)
    {
        GameObject* gameObject = Made(GameObject_New(TalvexStringNew(name)));
        gameObject->AddComponent("RectTransform");
        RectTransform* rect = TalvexCast<RectTransform>(gameObject->transform());
        if (parent != nullptr)
            rect->SetParent(parent->transform(), false);
        rect->set_anchorMin(Vector2{0.5f, 0.5f});
        rect->set_anchorMax(Vector2{0.5f, 0.5f});
        rect->set_sizeDelta(size);
        rect->set_anchoredPosition(position);
        return gameObject;
    }
    Image* ImageOn(const char* name, GameObject* parent, Vector2 size, Vector2 position)
    {
        return GameObject_AddComponent<Image>(UIObject(name, parent, size, position));
    }
    static RectTransform* RectOf(Component* component) { return TalvexCast<RectTransform>(component->transform()); }

    // Two frames (the first rebuilds the canvas), then the presented one, rows bottom-up.
    std::vector<uint8_t> Draw()
    {
        headlessplayer::RunFrames(2);
        int width = 0, height = 0;
        const unsigned char* pixels = GetHeadlessPresentedFrame(&width, &height);
        if (pixels == nullptr || width != kSide || height != kSide)
            return {};
        return std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4);
    }
    static uint32_t RGB(const std::vector<uint8_t>& frame, int x, int y)
    {
        const uint8_t* p = PixelAt(frame, x, y, kSide);
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
    static bool Near(uint32_t a, uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 2)
                return false;
        return true;
    }
    // The hits at a screen point, top first, as "name@distance".
    std::string HitsAt(Vector2 point)
    {
        PointerEventData* data = PointerEventData_New(m_System);
        data->position = point;
        TalvexList<RaycastResult>* results = TalvexList_New<RaycastResult>();
        m_Raycaster->Raycast(data, results);
        std::string text;
        for (int32_t i = 0; i < results->Count(); ++i)
        {
            const RaycastResult hit = results->Item(i);
            text += (text.empty() ? "" : " ") + TalvexStringToUtf8(hit.m_GameObject->name()) + "@" + std::to_string(int(hit.distance * 1000.0f));
        }
        return text;
    }

    TalvexGCVector<Object*> m_Made;
    TalvexGCVector<Behaviour*> m_Disabled;
    Sprite* m_Frame = nullptr;
    RenderTexture* m_Target = nullptr;
    GameObject* m_Canvas = nullptr;
    GraphicRaycaster* m_Raycaster = nullptr;
    EventSystem* m_System = nullptr;
    Image* m_Sliced = nullptr;
};

TEST_F(UIGraphicPixels, TheCanvasMatchesItsGoldenImage)
{
    const std::vector<uint8_t> frame = Draw();
    ASSERT_FALSE(frame.empty());
    struct Probe { int x, y; uint32_t rgb; const char* what; };
    const Probe probes[] = {
        {8, 72, kBorder, "sliced corner"}, {55, 119, kBorder, "sliced corner"}, {11, 96, kBorder, "sliced left border"},
        {12, 96, kInside, "sliced inside"}, {32, 96, kInside, "sliced middle"}, {7, 96, kBackground, "left of the sliced frame"},
        {9, 9, kBorder, "mask graphic's corner"}, {24, 24, kDisc, "the child inside the mask"},
        {48, 48, kBackground, "the child beyond the mask"}, {44, 20, kBackground, "the child beyond the mask"},
        {76, 24, kDisc, "outlined disc"}, {1, 1, kBackground, "corner"},
        {94, 10, 0xff0000, "render texture, bottom left"}, {122, 10, 0x00ff00, "render texture, bottom right"},
        {94, 38, 0x0000ff, "render texture, top left"}, {122, 38, 0xffffff, "render texture, top right"},
        {125, 24, kBackground, "right of the raw image"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(p.rgb, RGB(frame, p.x, p.y))) << p.what << " at " << p.x << "," << p.y << ": " << std::hex << RGB(frame, p.x, p.y);
    // A quarter of the radial fill is drawn, the rest of its rect shows the background.
    int filled = 0;
    for (int y = 72; y < 120; ++y)
        for (int x = 72; x < 120; ++x)
            filled += RGB(frame, x, y) != kBackground;
    EXPECT_NEAR(48 * 48 / 4, filled, 48);
    // The outline's copies reach 2 pixels past the disc's rect on each side, no further.
    EXPECT_NE(kBackground, RGB(frame, 63, 24));
    EXPECT_EQ(kBackground, RGB(frame, 61, 24));

    ExpectMatchesGolden("UIGraphicsCanvas.png", frame, kSide, kSide, 2, 5);
}

TEST_F(UIGraphicPixels, TheSlicedBorderKeepsFourPixelsAtAnySize)
{
    // Only the frame: the other elements would overlap its larger sizes.
    for (int32_t i = 0; i < m_Canvas->transform()->childCount(); ++i)
    {
        Transform* child = m_Canvas->transform()->GetChild(i);
        if (child->gameObject() != m_Sliced->gameObject())
            child->gameObject()->SetActive(false);
    }
    const Vector2 sizes[] = {{12.0f, 12.0f}, {48.0f, 48.0f}, {100.0f, 24.0f}, {20.0f, 90.0f}};
    for (const Vector2 size : sizes)
    {
        RectOf(m_Sliced)->set_sizeDelta(size);
        RectOf(m_Sliced)->set_anchoredPosition(Vector2{});
        const std::vector<uint8_t> frame = Draw();
        ASSERT_FALSE(frame.empty());
        const int left = 64 - int(size.x) / 2, right = 64 + int(size.x) / 2, bottom = 64 - int(size.y) / 2, top = 64 + int(size.y) / 2;
        // Across the middle row and up the middle column: background, 4 border pixels, the inside,
        // 4 border pixels, background.
        auto runOf = [&](int x, int y, int dx, int dy) {
            int n = 0;
            while (Near(kBorder, RGB(frame, x + n * dx, y + n * dy)))
                ++n;
            return n;
        };
        EXPECT_EQ(kBackground, RGB(frame, left - 1, 64)) << size.x << "x" << size.y;
        EXPECT_EQ(4, runOf(left, 64, 1, 0)) << size.x << "x" << size.y;
        EXPECT_EQ(4, runOf(right - 1, 64, -1, 0)) << size.x << "x" << size.y;
        EXPECT_EQ(4, runOf(64, bottom, 0, 1)) << size.x << "x" << size.y;
        EXPECT_EQ(4, runOf(64, top - 1, 0, -1)) << size.x << "x" << size.y;
        EXPECT_TRUE(Near(kInside, RGB(frame, left + 4, 64))) << size.x << "x" << size.y;
        EXPECT_EQ(kBackground, RGB(frame, 64, top)) << size.x << "x" << size.y;
    }
}

// An overlay canvas has no event camera: every hit is at distance 0 and the blocking colliders
// are never asked, whatever the raycaster's setting; a graphic turned away is dropped.
TEST_F(UIGraphicPixels, OverlayHitsAreAtDistanceZeroAndNeverBlocked)
{
    ASSERT_FALSE(Draw().empty());
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Physics::INTERNAL_CALL_Internal_Raycast">(&BlockEverything3D);
    doubles.Install<"KyrelEngine.Physics2D::INTERNAL_CALL_Internal_Raycast">(&BlockEverything2D);
    g_BlockingRays = 0;
    EXPECT_EQ(nullptr, m_Raycaster->eventCamera());
    const struct { BlockingObjects blocking; Vector2 at; const char* hits; } cases[] = {
        {BlockingObjects_All, {32.0f, 96.0f}, "Sliced@0"},
        {BlockingObjects_ThreeD, {20.0f, 20.0f}, "Clipped@0 Mask@0"},   // the child drawn over its mask comes first
        {BlockingObjects_TwoD, {48.0f, 48.0f}, ""},                     // the child beyond the mask's rect
        {BlockingObjects_None, {108.0f, 24.0f}, "Raw@0"},
    };
    for (const auto& c : cases)
    {
        m_Raycaster->m_BlockingObjects = c.blocking;
        EXPECT_EQ(c.hits, HitsAt(c.at)) << c.at.x << "," << c.at.y;
    }
    EXPECT_EQ(0, g_BlockingRays);

    m_Sliced->transform()->set_rotation(Quaternion_Euler(0.0f, 180.0f, 0.0f));
    EXPECT_EQ("", HitsAt(Vector2{32.0f, 96.0f}));
}
} // namespace uipixeltest
