// The UI library's text as the player draws it, headless on the OpenGL ES 3.0 device (Mesa):
// "Kyrel" in the built-in font (DejaVu Sans) at 32 pixels on an overlay canvas of 128 x 128
// pixels, compared with its golden image; centred in its rect; and on a pixel-perfect canvas at
// a scale of 1.5, its glyph quads starting on whole screen pixels.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/UI/Canvas.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/ui/Text.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/PNGTestSupport.h"

namespace uitextpixeltest
{
using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using KyrelEngine::Behaviour;
using KyrelEngine::Camera;
using KyrelEngine::Component;
using KyrelEngine::Font;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::RectTransform;
using KyrelEngine::Transform;

const int kTextSide = 128;
const uint32_t kTextBackground = 0x203040;

class UITextPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headlessplayer::Start(kTextSide, kTextSide));
        TalvexArrayOf<Camera*>* cameras = TalvexArrayNewOf<Camera*>(Camera_get_allCamerasCount());
        const int32_t count = Camera_GetAllCameras(cameras);
        for (int32_t i = 0; i < count; ++i)
            m_Disabled.push_back(TalvexArrayGet(cameras, i));
        if (GameObject* gui = GameObject_Find(TalvexStringNew("GUI")))
            if (Component* script = gui->GetComponent(TalvexStringNew("DemoGUI")))
                m_Disabled.push_back(static_cast<Behaviour*>(script));
        for (Behaviour* behaviour : m_Disabled)
            behaviour->set_enabled(false);
        GameObject* eye = Made(GameObject_New(TalvexStringNew("Text camera")));
        Camera* camera = static_cast<Camera*>(eye->AddComponent("Camera"));
        camera->set_clearFlags(2);
        camera->set_backgroundColor(Color{float(0x20) / 255.0f, float(0x30) / 255.0f, float(0x40) / 255.0f, 1.0f});
        camera->set_cullingMask(0);

        m_CanvasObject = UIObject("Canvas", nullptr, Vector2{float(kTextSide), float(kTextSide)}, Vector2{});
        m_Canvas = ScriptingObjectToObject<::Canvas>(m_CanvasObject->AddComponent("Canvas"));
        m_Canvas->SetRenderMode(::Canvas::kScreenSpaceOverlay);
        m_Text = GameObject_AddComponent<Text>(UIObject("Kyrel", m_CanvasObject, Vector2{128.0f, 64.0f}, Vector2{}));
        m_Text->set_font(static_cast<Font*>(Resources_GetBuiltinResource(TypeOf<Font>(), TalvexStringNew("Arial.ttf"))));
        m_Text->set_fontSize(32);
        m_Text->set_alignment(TextAnchor_MiddleCenter);
        m_Text->set_textUtf8("Kyrel");
    }
    void TearDown() override
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (KyrelEngine::Alive(*it))
                Object_DestroyImmediate(*it);
        m_Made.clear();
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
    std::vector<uint8_t> Draw()
    {
        headlessplayer::RunFrames(2);
        int width = 0, height = 0;
        const unsigned char* pixels = GetHeadlessPresentedFrame(&width, &height);
        if (pixels == nullptr || width != kTextSide || height != kTextSide)
            return {};
        return std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4);
    }
    // The screen position of each glyph quad's first corner, as the text's vertices put it.
    std::vector<Vector3> QuadStarts()
    {
        VertexList* vbo = TalvexList_New<KyrelEngine::UIVertex>();
        m_Text->Graphic::OnFillVBO(vbo);
        std::vector<Vector3> starts;
        Transform* transform = m_Text->transform();
        for (int32_t i = 0; i + 3 < vbo->Count(); i += 4)
            starts.push_back(transform->TransformPoint(vbo->Item(i).position));
        return starts;
    }
    static int Offness(const std::vector<Vector3>& points)
    {
        int off = 0;
        for (const Vector3& p : points)
            off += std::fabs(p.x - std::round(p.x)) > 0.01f || std::fabs(p.y - std::round(p.y)) > 0.01f;
        return off;
    }

    // The box of every pixel that is not the background, rows bottom-up.
    struct InkBox
    {
        int left = kTextSide, right = -1, bottom = kTextSide, top = -1;
        bool Found() const { return right >= left; }
        float MidX() const { return float(left + right + 1) / 2.0f; }
        float MidY() const { return float(bottom + top + 1) / 2.0f; }
    };
    static InkBox InkOf(const std::vector<uint8_t>& frame)
    {
        InkBox box;
        if (frame.empty())
            return box;
        for (int y = 0; y < kTextSide; ++y)
            for (int x = 0; x < kTextSide; ++x)
            {
                const uint8_t* p = PixelAt(frame, x, y, kTextSide);
                if (((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2])) == kTextBackground)
                    continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.bottom = std::min(box.bottom, y);
                box.top = std::max(box.top, y);
            }
        return box;
    }

    TalvexGCVector<Object*> m_Made;
    TalvexGCVector<Behaviour*> m_Disabled;
    GameObject* m_CanvasObject = nullptr;
    ::Canvas* m_Canvas = nullptr;
    Text* m_Text = nullptr;
};

TEST_F(UITextPixels, KyrelMatchesItsGoldenImageCentredInItsRect)
{
    const std::vector<uint8_t> frame = Draw();
    ASSERT_FALSE(frame.empty());
    const InkBox middle = InkOf(frame);
    ASSERT_TRUE(middle.Found());
    EXPECT_GT(middle.right - middle.left, 60);   // five glyphs of 32 pixels
    // Across: the ink's middle is the rect's, the screen's x = 64, within a pixel.
    EXPECT_NEAR(64.0f, middle.MidX(), 1.0f);
    // Down: the line sits halfway between where the top and the bottom anchors put it (the ink
    // itself is not centred: the caps rise further above the baseline than the descender drops).
    m_Text->set_alignment(TextAnchor_UpperCenter);
    const InkBox upper = InkOf(Draw());
    m_Text->set_alignment(TextAnchor_LowerCenter);
    const InkBox lower = InkOf(Draw());
    ASSERT_TRUE(upper.Found() && lower.Found());
    EXPECT_GT(upper.MidY(), middle.MidY() + 8.0f);
    EXPECT_NEAR((upper.MidY() + lower.MidY()) / 2.0f, middle.MidY(), 1.0f);

    ExpectMatchesGolden("UITextKyrel.png", frame, kTextSide, kTextSide, 3, 5);
}

TEST_F(UITextPixels, APixelPerfectCanvasPutsGlyphQuadsOnWholePixels)
{
    RectTransform* rect = TalvexCast<RectTransform>(m_Text->transform());
    rect->set_anchoredPosition(Vector2{0.3f, 0.2f});
    m_Text->set_alignment(TextAnchor_UpperLeft);
    m_Canvas->SetScaleFactor(1.5f);
    ASSERT_FALSE(Draw().empty());
    const std::vector<Vector3> loose = QuadStarts();
    ASSERT_EQ(6u, loose.size());
    EXPECT_GT(Offness(loose), 0);   // at a third of a unit the quads fall between pixels

    m_Canvas->SetPixelPerfect(true);
    ASSERT_FALSE(Draw().empty());
    EXPECT_FLOAT_EQ(1.5f, m_Text->pixelsPerUnit());
    const std::vector<Vector3> snapped = QuadStarts();
    ASSERT_EQ(6u, snapped.size());
    EXPECT_EQ(0, Offness(snapped));

}
} // namespace uitextpixeltest
