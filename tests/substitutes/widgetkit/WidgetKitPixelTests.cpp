// The widget kit drawing for real: sprites by depth, a label's glyphs inside its rectangle, a
// texture's centre texel, the panel's alpha and anchors, read back from the UI camera's frame.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "substitutes/widgetkit/WidgetDrawing.h"
#include "substitutes/widgetkit/WidgetText.h"
#include "tests/substitutes/widgetkit/WidgetKitLive.h"

namespace widgetkitpixeltest
{
using widgetkitlive::Pixel;
using widgetkitlive::UIScene;

const uint32_t kRed = 0xFF0000;
const uint32_t kBlue = 0x0000FF;
const uint32_t kGreen = 0x00FF00;
const uint32_t kBlack = 0x000000;

// The hidden objects a panel draws its batches with (children of its game object).
std::vector<::GameObject*> PanelBatchObjects(KyrelEngine::GameObject* panel)
{
    std::vector<::GameObject*> found;
    ::GameObject* native = static_cast<::GameObject*>(FindObjectById(KyrelEngine::Object_GetInstanceID(panel)));
    for (::Transform* child : native->GetTransform()->GetChildren())
        if (std::strcmp(child->GetGameObject()->GetName(), "WidgetKit batch") == 0)
            found.push_back(child->GetGameObject());
    return found;
}

// Screen pixels of a point in pixels from the centre.
int ScreenX(float x) { return widgetkitlive::kScreenWidth / 2 + int(x); }
int ScreenY(float y) { return widgetkitlive::kScreenHeight / 2 + int(y); }

class WidgetPixels : public UIScene
{
protected:
    // An atlas of two texels: "red" and "blue".
    UIAtlas* RedBlueAtlas()
    {
        UIAtlas* atlas = MakeAtlas(MakeTexture(2, 1, {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1)}));
        UIAtlas_AddSprite(atlas, TalvexStringNew("red"), 0, 0, 1, 1);
        UIAtlas_AddSprite(atlas, TalvexStringNew("blue"), 1, 0, 1, 1);
        return atlas;
    }
    UISprite* Sprite(UIAtlas* atlas, const char* name, float x, int32_t depth)
    {
        UISprite* sprite = AddWidget<UISprite>(name, x, 0.0f, 60, 60, depth);
        UISprite_set_atlas(sprite, atlas);
        UISprite_set_spriteName(sprite, TalvexStringNew(name));
        return sprite;
    }
};

// The higher depth draws on top whichever was made first; spriteName picks the atlas entry.
TEST_F(WidgetPixels, HigherDepthDrawsOnTopAndSpriteNamePicksTheEntry)
{
    UIAtlas* atlas = RedBlueAtlas();
    UISprite* red = Sprite(atlas, "red", -20.0f, 1);
    UISprite* blue = Sprite(atlas, "blue", 20.0f, 2);
    widgetkitlive::RunFrames(1);
    std::vector<uint8_t> frame = ReadFrame();
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(-40), ScreenY(0)));
    EXPECT_EQ(kBlue, Pixel(frame, ScreenX(0), ScreenY(0))) << "the overlap shows the higher depth";
    EXPECT_EQ(kBlue, Pixel(frame, ScreenX(40), ScreenY(0)));
    EXPECT_EQ(kBlack, Pixel(frame, ScreenX(0), ScreenY(40)));

    UIWidget_set_depth(red, 3);
    widgetkitlive::RunFrames(1);
    frame = ReadFrame();
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(0), ScreenY(0)));

    UISprite_set_spriteName(blue, TalvexStringNew("red"));
    UISprite_set_spriteName(red, TalvexStringNew("no such sprite"));
    widgetkitlive::RunFrames(1);
    frame = ReadFrame();
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(40), ScreenY(0)));
    EXPECT_EQ(kBlack, Pixel(frame, ScreenX(-40), ScreenY(0))) << "an unknown sprite draws nothing";
}

// A label leaves glyph pixels inside its rectangle and none outside, even when its text is
// wider than the rectangle.
TEST_F(WidgetPixels, LabelGlyphsStayInsideItsRectangle)
{
    struct Case { int32_t width; int32_t height; };
    for (const Case c : {Case{120, 40}, Case{30, 12}})
    {
        UILabel* label = AddWidget<UILabel>("level", 10.0f, -20.0f, c.width, c.height, 0);
        UILabel_set_text(label, TalvexStringNew("LV 12"));
        UILabel_set_fontSize(label, 24);
        widgetkitlive::RunFrames(1);
        const std::vector<uint8_t> frame = ReadFrame();
        const int left = ScreenX(10.0f - float(c.width) / 2), right = ScreenX(10.0f + float(c.width) / 2);
        const int bottom = ScreenY(-20.0f - float(c.height) / 2), top = ScreenY(-20.0f + float(c.height) / 2);
        int inside = 0, outside = 0;
        for (int y = 0; y < widgetkitlive::kScreenHeight; ++y)
            for (int x = 0; x < widgetkitlive::kScreenWidth; ++x)
            {
                if (Pixel(frame, x, y) == kBlack)
                    continue;
                if (x >= left && x < right && y >= bottom && y < top)
                    ++inside;
                else
                    ++outside;
            }
        EXPECT_GT(inside, 20) << c.width << " x " << c.height;
        EXPECT_EQ(0, outside) << c.width << " x " << c.height;
        KyrelEngine::Object_DestroyImmediate(KyrelEngine::Component_get_gameObject(label));
    }
}

// The non-black pixels of a frame inside a rectangle of screen pixels, and the reddest of them.
struct TextPixels
{
    int count = 0;
    int redOnly = 0;   // pure red ones (no green, no blue)
};
TextPixels PixelsIn(const std::vector<uint8_t>& frame, int left, int bottom, int right, int top)
{
    TextPixels found;
    for (int y = bottom; y < top; ++y)
        for (int x = left; x < right; ++x)
        {
            const uint32_t pixel = Pixel(frame, x, y);
            if (pixel == kBlack)
                continue;
            ++found.count;
            if ((pixel & 0x00FFFF) == 0)
                ++found.redOnly;
        }
    return found;
}

// Labels share the font's glyph atlas: sprites of one atlas and labels draw in two batches
// (four when a sprite lies between the labels by depth); a label's colour tints its glyphs; after
// the atlas is cleared (another text needed room) the labels lay out again and still show.
TEST_F(WidgetPixels, LabelsShareOneGlyphAtlasBatchAndFollowItsClearing)
{
    UIAtlas* atlas = RedBlueAtlas();
    for (int i = 0; i < 3; ++i)
        Sprite(atlas, "blue", -100.0f + 30.0f * float(i), 0);
    UILabel* labels[2];
    for (int i = 0; i < 2; ++i)
    {
        labels[i] = AddWidget<UILabel>("label", 60.0f, -40.0f + 80.0f * float(i), 100, 30, 5);
        UILabel_set_text(labels[i], TalvexStringNew(i == 0 ? "LV 12" : "\xC3\xA9t\xC3\xA9"));
        UIWidget_set_color(labels[i], KyrelEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
    }
    const int32_t panelID = KyrelEngine::Object_GetInstanceID(m_PanelObject);
    widgetkitlive::RunFrames(1);
    EXPECT_EQ(2, widgetkit::ActivePanelBatchCount(panelID));
    std::vector<uint8_t> frame = ReadFrame();
    for (int i = 0; i < 2; ++i)
    {
        const TextPixels text = PixelsIn(frame, ScreenX(10), ScreenY(-55.0f + 80.0f * float(i)), ScreenX(110), ScreenY(-25.0f + 80.0f * float(i)));
        EXPECT_GT(text.count, 20) << i;
        EXPECT_GT(text.redOnly, 10) << i;
        EXPECT_EQ(text.count, text.redOnly) << i << ": red text on black blends to shades of red only";
    }

    Sprite(atlas, "red", 60.0f, 6);
    UIWidget_set_depth(labels[1], 7);
    widgetkitlive::RunFrames(1);
    EXPECT_EQ(4, widgetkit::ActivePanelBatchCount(panelID)) << "sprites, a label, a sprite, a label";

    Font* font = widgetkit::WidgetLabelFont();
    ASSERT_NE(nullptr, font);
    const uint32_t generation = font->GetTextureGeneration();
    const int32_t layouts = labels[0]->mLayoutSerial;
    ASSERT_TRUE(font->ResetCachedTexture());
    EXPECT_NE(generation, font->GetTextureGeneration());
    widgetkitlive::RunFrames(1);
    EXPECT_EQ(layouts + 1, labels[0]->mLayoutSerial);
    EXPECT_EQ(int32_t(font->GetTextureGeneration()), labels[0]->mRenderedGeneration);
    frame = ReadFrame();
    EXPECT_GT(PixelsIn(frame, ScreenX(10), ScreenY(-55.0f), ScreenX(110), ScreenY(-25.0f)).redOnly, 10) << "laid out again in the cleared atlas";
}

// A UITexture shows its whole texture: the centre of the widget shows the centre texel, tinted
// by the colour.
TEST_F(WidgetPixels, TextureShowsItsCentreTexelTinted)
{
    std::vector<ColorRGBAf> texels(9, ColorRGBAf(1, 0, 0, 1));
    texels[4] = ColorRGBAf(0, 1, 0, 1);
    UITexture* picture = AddWidget<UITexture>("picture", 0.0f, 0.0f, 90, 90, 0);
    UITexture_set_mainTexture(picture, MakeTexture(3, 3, texels));
    widgetkitlive::RunFrames(1);
    std::vector<uint8_t> frame = ReadFrame();
    EXPECT_EQ(kGreen, Pixel(frame, ScreenX(0), ScreenY(0)));
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(-40), ScreenY(40)));
    UIWidget_set_color(picture, KyrelEngine::Color{1.0f, 1.0f, 1.0f, 0.5f});
    widgetkitlive::RunFrames(1);
    frame = ReadFrame();
    const uint32_t halfGreen = Pixel(frame, ScreenX(0), ScreenY(0));
    EXPECT_NEAR(0x80, int((halfGreen >> 8) & 0xFF), 2) << "alpha blended over black";
}

// The panel's alpha 0 hides everything under it, 1 brings it all back.
TEST_F(WidgetPixels, PanelAlphaHidesAndShowsItsWidgets)
{
    UIAtlas* atlas = RedBlueAtlas();
    Sprite(atlas, "red", -40.0f, 0);
    Sprite(atlas, "blue", 40.0f, 0);
    UIPanel_set_alpha(m_Panel, 0.0f);
    widgetkitlive::RunFrames(1);
    std::vector<uint8_t> frame = ReadFrame();
    for (size_t p = 0; p < frame.size(); p += 4)
        ASSERT_EQ(0, frame[p] | frame[p + 1] | frame[p + 2]) << "pixel " << p / 4;
    UIPanel_set_alpha(m_Panel, 1.0f);
    widgetkitlive::RunFrames(1);
    frame = ReadFrame();
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(-40), ScreenY(0)));
    EXPECT_EQ(kBlue, Pixel(frame, ScreenX(40), ScreenY(0)));

    // A nested panel draws its own widgets: its alpha 0 hides them, not the outer panel's.
    KyrelEngine::GameObject* inner = NGUITools_AddChild(m_PanelObject, nullptr);
    UIPanel_set_alpha(KyrelEngine::GameObject_AddComponent<UIPanel>(inner), 0.0f);
    KyrelEngine::GameObject* innerChild = NGUITools_AddChild(inner, nullptr);
    KyrelEngine::Transform_set_localPosition(KyrelEngine::GameObject_get_transform(innerChild), KyrelEngine::Vector3{0.0f, 80.0f, 0.0f});
    UISprite* hidden = KyrelEngine::GameObject_AddComponent<UISprite>(innerChild);
    UISprite_set_atlas(hidden, atlas);
    UISprite_set_spriteName(hidden, TalvexStringNew("red"));
    widgetkitlive::RunFrames(1);
    frame = ReadFrame();
    EXPECT_EQ(kBlack, Pixel(frame, ScreenX(0), ScreenY(80)));
    EXPECT_EQ(kBlue, Pixel(frame, ScreenX(40), ScreenY(0)));
}

// A batch whose every widget has alpha 0 would change no pixel: its renderer stays off until a
// widget of it shows again. A batch with one widget showing draws.
TEST_F(WidgetPixels, ABatchAllAtAlphaZeroIsNotDrawn)
{
    UIAtlas* atlas = RedBlueAtlas();
    UISprite* red = Sprite(atlas, "red", -40.0f, 0);
    UISprite* blue = Sprite(atlas, "blue", 40.0f, 0);
    // A black fade over the whole screen, in front: its texture makes it a batch of its own.
    UITexture* fade = AddWidget<UITexture>("fade", 0.0f, 0.0f, widgetkitlive::kScreenWidth, widgetkitlive::kScreenHeight, 5);
    UITexture_set_mainTexture(fade, MakeTexture(1, 1, {ColorRGBAf(0, 0, 0, 1)}));
    const auto renderersOn = [this] {
        int on = 0;
        for (::GameObject* batch : PanelBatchObjects(m_PanelObject))
            on += static_cast<MeshRenderer*>(batch->FindComponentExact(kClassID_MeshRenderer))->GetEnabled() ? 1 : 0;
        return on;
    };
    struct Step
    {
        const char* what;
        float fade, red, blue;
        int renderers;
        uint32_t left, right;  // at (-40, 0) and (40, 0)
    };
    const Step steps[] = {
        {"fade at 0", 0.0f, 1.0f, 1.0f, 1, kRed, kBlue},
        {"fade at 1", 1.0f, 1.0f, 1.0f, 2, kBlack, kBlack},
        {"fade back at 0", 0.0f, 1.0f, 1.0f, 1, kRed, kBlue},
        {"one sprite of the batch at 0", 0.0f, 0.0f, 1.0f, 1, kBlack, kBlue},
        {"every widget at 0", 0.0f, 0.0f, 0.0f, 0, kBlack, kBlack},
        {"the least alpha", 1.0f / 255.0f, 0.0f, 0.0f, 1, kBlack, kBlack},
        {"all back", 0.0f, 1.0f, 1.0f, 1, kRed, kBlue},
    };
    for (const Step& step : steps)
    {
        UIWidget_set_alpha(fade, step.fade);
        UIWidget_set_alpha(red, step.red);
        UIWidget_set_alpha(blue, step.blue);
        widgetkitlive::RunFrames(1);
        const std::vector<uint8_t> frame = ReadFrame();
        EXPECT_EQ(step.renderers, renderersOn()) << step.what;
        EXPECT_EQ(step.left, Pixel(frame, ScreenX(-40), ScreenY(0))) << step.what;
        EXPECT_EQ(step.right, Pixel(frame, ScreenX(40), ScreenY(0))) << step.what;
        // A frame that changes nothing keeps the renderers as they are.
        widgetkitlive::RunFrames(1);
        EXPECT_EQ(step.renderers, renderersOn()) << step.what << ", next frame";
    }
}

// A panel of higher depth draws in front of another whatever its widgets' depths; the depth can
// change between frames.
TEST_F(WidgetPixels, AHigherPanelDepthDrawsInFront)
{
    UIAtlas* atlas = RedBlueAtlas();
    Sprite(atlas, "red", 0.0f, 9);
    KyrelEngine::GameObject* front = NGUITools_AddChild(m_RootObject, nullptr);
    UIPanel* frontPanel = KyrelEngine::GameObject_AddComponent<UIPanel>(front);
    KyrelEngine::GameObject* child = NGUITools_AddChild(front, nullptr);
    UISprite* blue = KyrelEngine::GameObject_AddComponent<UISprite>(child);
    UIWidget_set_width(blue, 40);
    UIWidget_set_height(blue, 40);
    UISprite_set_atlas(blue, atlas);
    UISprite_set_spriteName(blue, TalvexStringNew("blue"));
    UIPanel_set_depth(frontPanel, 1);
    widgetkitlive::RunFrames(1);
    EXPECT_EQ(kBlue, Pixel(ReadFrame(), ScreenX(0), ScreenY(0)));
    UIPanel_set_depth(frontPanel, -1);
    widgetkitlive::RunFrames(1);
    EXPECT_EQ(kRed, Pixel(ReadFrame(), ScreenX(0), ScreenY(0)));
    EXPECT_EQ(-1, UIPanel_get_depth(frontPanel));
}

// The panel keeps its widgets and their quads between frames: each change below shows in the
// next frame.
TEST_F(WidgetPixels, PanelFollowsItsWidgetsBetweenFrames)
{
    namespace KE = KyrelEngine;
    UIAtlas* atlas = RedBlueAtlas();
    UISprite* red = Sprite(atlas, "red", -40.0f, 0);
    UISprite* blue = Sprite(atlas, "blue", 40.0f, 0);
    KE::GameObject* redObject = KE::Component_get_gameObject(red);
    KE::Transform* redTransform = KE::GameObject_get_transform(redObject);
    KE::Transform* panelTransform = KE::GameObject_get_transform(m_PanelObject);
    UISprite* later = nullptr;
    struct Step
    {
        const char* what;
        std::function<void()> change;
        uint32_t left, right, above;  // at (-40, 0), (40, 0) and (-40, 60)
    };
    const Step steps[] = {
        {"as made", [] {}, kRed, kBlue, kBlack},
        // The panel's drawing changed behind its back is made right again.
        {"batches switched off", [&] {
             for (::GameObject* batch : PanelBatchObjects(m_PanelObject))
                 static_cast<MeshRenderer*>(batch->FindComponentExact(kClassID_MeshRenderer))->SetEnabled(false);
         }, kRed, kBlue, kBlack},
        {"batches on another layer", [&] {
             for (::GameObject* batch : PanelBatchObjects(m_PanelObject))
                 batch->SetLayer(batch->GetLayer() == 31 ? 30 : 31);
         }, kRed, kBlue, kBlack},
        {"batch renderers destroyed", [&] {
             for (::GameObject* batch : PanelBatchObjects(m_PanelObject))
                 DestroyObjectChecked(batch->FindComponentExact(kClassID_MeshRenderer));
         }, kRed, kBlue, kBlack},
        {"batches destroyed", [&] {
             for (::GameObject* batch : PanelBatchObjects(m_PanelObject))
                 DestroyObjectChecked(batch);
         }, kRed, kBlue, kBlack},
        {"switched off", [&] { KE::Behaviour_set_enabled(red, false); }, kBlack, kBlue, kBlack},
        {"switched on", [&] { KE::Behaviour_set_enabled(red, true); }, kRed, kBlue, kBlack},
        {"object deactivated", [&] { KE::GameObject_SetActive(redObject, false); }, kBlack, kBlue, kBlack},
        {"object activated", [&] { KE::GameObject_SetActive(redObject, true); }, kRed, kBlue, kBlack},
        {"out of the panel", [&] { KE::Transform_SetParent(redTransform, KE::GameObject_get_transform(m_RootObject), false); }, kBlack, kBlue, kBlack},
        {"back in the panel", [&] { KE::Transform_SetParent(redTransform, panelTransform, false); }, kRed, kBlue, kBlack},
        {"moved", [&] { KE::Transform_set_localPosition(redTransform, KE::Vector3{-40.0f, 60.0f, 0.0f}); }, kBlack, kBlue, kRed},
        {"panel moved", [&] { KE::Transform_set_localPosition(panelTransform, KE::Vector3{0.0f, -60.0f, 0.0f}); }, kRed, kBlack, kBlack},
        {"panel back", [&] { KE::Transform_set_localPosition(panelTransform, KE::Vector3{0.0f, 0.0f, 0.0f}); }, kBlack, kBlue, kRed},
        {"alpha 0", [&] { UIWidget_set_alpha(blue, 0.0f); }, kBlack, kBlack, kRed},
        {"alpha 1 alone", [&] { UIWidget_set_alpha(blue, 1.0f); }, kBlack, kBlue, kRed},
        {"batch meshes destroyed", [&] {
             for (::GameObject* batch : PanelBatchObjects(m_PanelObject))
                 DestroyObjectChecked(static_cast<Mesh*>(static_cast<MeshFilter*>(batch->FindComponentExact(kClassID_MeshFilter))->GetSharedMesh()));
         }, kBlack, kBlue, kRed},
        {"resized", [&] { UIWidget_set_width(blue, 4); }, kBlack, kBlue, kRed},
        {"added", [&] { later = Sprite(atlas, "blue", -40.0f, 0); }, kBlue, kBlue, kRed},
        {"destroyed", [&] { KE::Object_DestroyImmediate(redObject); }, kBlue, kBlue, kBlack},
        {"under a container", [&] {
             KE::Transform* container = KE::GameObject_get_transform(NGUITools_AddChild(m_PanelObject, nullptr));
             KE::Transform_set_localPosition(container, KE::Vector3{0.0f, -60.0f, 0.0f});
             KE::Transform_SetParent(KE::Component_get_transform(blue), container, false);
         }, kBlue, kBlack, kBlack},
        {"container moved", [&] { KE::Transform_set_localPosition(KE::Transform_get_parent(KE::Component_get_transform(blue)), KE::Vector3{0.0f, 0.0f, 0.0f}); }, kBlue, kBlue, kBlack},
        {"nested panel over it", [&] { UIPanel_set_alpha(KE::GameObject_AddComponent<UIPanel>(KE::Component_get_gameObject(later)), 0.0f); }, kBlack, kBlue, kBlack},
        // Set through the kit alone, with nothing else changed that frame.
        {"entry renamed", [&] { UISprite_set_spriteName(blue, TalvexStringNew("red")); }, kBlack, kRed, kBlack},
        // A script writing the atlas's own fields reaches the sprites drawing from it.
        {"atlas texture replaced", [&] { atlas->texture = MakeTexture(2, 1, {ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1)}); }, kBlack, kGreen, kBlack},
        {"recoloured", [&] { UIWidget_set_color(blue, KE::Color{1.0f, 0.0f, 1.0f, 1.0f}); }, kBlack, kBlack, kBlack},
    };
    for (const Step& step : steps)
    {
        step.change();
        widgetkitlive::RunFrames(1);
        const std::vector<uint8_t> frame = ReadFrame();
        EXPECT_EQ(step.left, Pixel(frame, ScreenX(-40), ScreenY(0))) << step.what;
        EXPECT_EQ(step.right, Pixel(frame, ScreenX(40), ScreenY(0))) << step.what;
        EXPECT_EQ(step.above, Pixel(frame, ScreenX(-40), ScreenY(60))) << step.what;
    }
}

// Once its batch's mesh holds the panel's vertices, a moved or faded sprite is written there in
// place: the frame shows it, and the mesh's bounds follow the move and stand through the fade.
TEST_F(WidgetPixels, MovesAndFadesAreWrittenIntoTheBatchMesh)
{
    namespace KE = KyrelEngine;
    UIAtlas* atlas = RedBlueAtlas();
    UISprite* red = Sprite(atlas, "red", -40.0f, 0);
    Sprite(atlas, "blue", 40.0f, 0);
    widgetkitlive::RunFrames(2);
    const std::vector<::GameObject*> batches = PanelBatchObjects(m_PanelObject);
    ASSERT_EQ(1u, batches.size());
    const Mesh* mesh = static_cast<Mesh*>(static_cast<MeshFilter*>(batches[0]->FindComponentExact(kClassID_MeshFilter))->GetSharedMesh());
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(Vector3f(70, 30, 0), mesh->GetBounds().GetExtent());

    KE::Transform_set_localPosition(KE::Component_get_transform(red), KE::Vector3{-40.0f, 60.0f, 0.0f});
    widgetkitlive::RunFrames(1);
    std::vector<uint8_t> frame = ReadFrame();
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(-40), ScreenY(60)));
    EXPECT_EQ(kBlack, Pixel(frame, ScreenX(-40), ScreenY(0)));
    ASSERT_EQ(batches, PanelBatchObjects(m_PanelObject)) << "the same holder draws it";
    EXPECT_EQ(Vector3f(0, 30, 0), mesh->GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(70, 60, 0), mesh->GetBounds().GetExtent());

    UIWidget_set_alpha(red, 0.5f);
    widgetkitlive::RunFrames(1);
    frame = ReadFrame();
    const uint32_t faded = Pixel(frame, ScreenX(-40), ScreenY(60));
    EXPECT_NEAR(128, int(faded >> 16), 2);
    EXPECT_EQ(0u, faded & 0xFFFF);
    EXPECT_EQ(kBlue, Pixel(frame, ScreenX(40), ScreenY(0)));
    EXPECT_EQ(Vector3f(70, 60, 0), mesh->GetBounds().GetExtent());
}

// Sprites that all move every frame are written in place where their batch's mesh holds them:
// each shows where it went in its colour, the mesh's bounds follow them, a panel fade then takes
// the colours they moved in, and one moved turned is drawn turned.
TEST_F(WidgetPixels, SpritesMovingTogetherAreDrawnWhereTheyWent)
{
    namespace KE = KyrelEngine;
    UIAtlas* atlas = RedBlueAtlas();
    UISprite* sprites[3] = {Sprite(atlas, "red", -80.0f, 1), Sprite(atlas, "red", 0.0f, 0), Sprite(atlas, "red", 80.0f, 1)};
    for (UISprite* sprite : sprites)
    {
        UIWidget_set_width(sprite, 20);
        UIWidget_set_height(sprite, 20);
    }
    widgetkitlive::RunFrames(2);
    const std::vector<::GameObject*> batches = PanelBatchObjects(m_PanelObject);
    ASSERT_EQ(1u, batches.size());
    const Mesh* mesh = static_cast<Mesh*>(static_cast<MeshFilter*>(batches[0]->FindComponentExact(kClassID_MeshFilter))->GetSharedMesh());
    ASSERT_NE(nullptr, mesh);
    auto moveAll = [&](float y) {
        for (int i = 0; i < 3; ++i)
            KE::Transform_set_localPosition(KE::Component_get_transform(sprites[i]), KE::Vector3{float(i - 1) * 80.0f, y, 0.0f});
    };
    const KE::Color half{1.0f, 1.0f, 1.0f, 0.5f}, whole{1.0f, 1.0f, 1.0f, 1.0f};
    const float heights[2] = {40.0f, -50.0f};
    for (float y : heights)
    {
        moveAll(y);
        UIWidget_set_color(sprites[1], y > 0.0f ? half : whole);
        widgetkitlive::RunFrames(1);
        const std::vector<uint8_t> frame = ReadFrame();
        EXPECT_EQ(kRed, Pixel(frame, ScreenX(-80), ScreenY(y))) << y;
        EXPECT_NEAR(y > 0.0f ? 128 : 255, int(Pixel(frame, ScreenX(0), ScreenY(y)) >> 16), 2) << y;
        EXPECT_EQ(kRed, Pixel(frame, ScreenX(80), ScreenY(y))) << y;
        EXPECT_EQ(kBlack, Pixel(frame, ScreenX(0), ScreenY(0))) << y;
        EXPECT_EQ(Vector3f(0, y, 0), mesh->GetBounds().GetCenter()) << y;
        EXPECT_EQ(Vector3f(90, 10, 0), mesh->GetBounds().GetExtent()) << y;
    }
    ASSERT_EQ(batches, PanelBatchObjects(m_PanelObject)) << "the same holder draws them";

    UIWidget_set_color(sprites[1], half);
    moveAll(0.0f);
    widgetkitlive::RunFrames(1);
    UIPanel_set_alpha(m_Panel, 0.5f);
    widgetkitlive::RunFrames(1);
    std::vector<uint8_t> frame = ReadFrame();
    EXPECT_NEAR(64, int(Pixel(frame, ScreenX(0), ScreenY(0)) >> 16), 2) << "its half of the panel's half";
    EXPECT_NEAR(128, int(Pixel(frame, ScreenX(80), ScreenY(0)) >> 16), 2) << "the panel's half";
    UIPanel_set_alpha(m_Panel, 1.0f);
    UIWidget_set_color(sprites[1], whole);

    // A bar 40 wide and 10 high, turned upright, then moved up.
    KE::Transform* turned = KE::Component_get_transform(sprites[1]);
    UIWidget_set_width(sprites[1], 40);
    UIWidget_set_height(sprites[1], 10);
    KE::Transform_set_localRotation(turned, KE::Quaternion{0.0f, 0.0f, 0.70710677f, 0.70710677f});
    widgetkitlive::RunFrames(1);
    KE::Transform_set_localPosition(turned, KE::Vector3{0.0f, 60.0f, 0.0f});
    widgetkitlive::RunFrames(1);
    frame = ReadFrame();
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(0), ScreenY(75)));
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(0), ScreenY(45)));
    EXPECT_EQ(kBlack, Pixel(frame, ScreenX(12), ScreenY(60)));
    EXPECT_EQ(kBlack, Pixel(frame, ScreenX(0), ScreenY(0)));
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(-80), ScreenY(0)));
}

// A sprite moved in place and moved back in a frame that places every widget in full (its
// atlas changed): drawn where it went back to.
TEST_F(WidgetPixels, ASpriteMovedBackWhenItsAtlasChangesIsDrawnThere)
{
    namespace KE = KyrelEngine;
    UIAtlas* atlas = RedBlueAtlas();
    UISprite* red = Sprite(atlas, "red", -40.0f, 0);
    Sprite(atlas, "blue", 40.0f, 0);
    widgetkitlive::RunFrames(2);
    KE::Transform* transform = KE::Component_get_transform(red);
    KE::Transform_set_localPosition(transform, KE::Vector3{-40.0f, 60.0f, 0.0f});
    widgetkitlive::RunFrames(1);
    EXPECT_EQ(kRed, Pixel(ReadFrame(), ScreenX(-40), ScreenY(60)));

    UIAtlas_AddSprite(atlas, TalvexStringNew("spare"), 0, 0, 1, 1);
    KE::Transform_set_localPosition(transform, KE::Vector3{-40.0f, 0.0f, 0.0f});
    widgetkitlive::RunFrames(1);
    const std::vector<uint8_t> frame = ReadFrame();
    EXPECT_EQ(kRed, Pixel(frame, ScreenX(-40), ScreenY(0)));
    EXPECT_EQ(kBlack, Pixel(frame, ScreenX(-40), ScreenY(60)));
    EXPECT_EQ(kBlue, Pixel(frame, ScreenX(40), ScreenY(0)));
}

// A label whose rectangle hides some of its glyphs whole, moved frame after frame: written in
// place in its own batch's mesh, the sprites' mesh left as it was, its glyphs still inside its
// rectangle where it went.
TEST_F(WidgetPixels, AClippedLabelMovesWithoutRewritingTheOtherBatch)
{
    namespace KE = KyrelEngine;
    Sprite(RedBlueAtlas(), "red", -80.0f, 0);
    UILabel* label = AddWidget<UILabel>("clipped", 40.0f, 0.0f, 20, 30, 1);
    UILabel_set_text(label, TalvexStringNew("LV 12345"));
    UILabel_set_fontSize(label, 24);
    widgetkitlive::RunFrames(2);
    const std::vector<::GameObject*> batches = PanelBatchObjects(m_PanelObject);
    ASSERT_EQ(2u, batches.size());
    const Mesh* meshes[2];
    for (int b = 0; b < 2; ++b)
    {
        meshes[b] = static_cast<Mesh*>(static_cast<MeshFilter*>(batches[size_t(b)]->FindComponentExact(kClassID_MeshFilter))->GetSharedMesh());
        ASSERT_NE(nullptr, meshes[b]);
    }
    const Mesh* sprites = meshes[0]->GetVertexCount() == 4 ? meshes[0] : meshes[1];
    const Mesh* glyphs = sprites == meshes[0] ? meshes[1] : meshes[0];
    const int glyphVertices = glyphs->GetVertexCount();
    ASSERT_GT(glyphVertices, 0);
    for (int step = 1; step <= 3; ++step)
    {
        const float x = 40.0f + float(step);
        KE::Transform_set_localPosition(KE::Component_get_transform(label), KE::Vector3{x, 0.0f, 0.0f});
        ASSERT_FALSE(sprites->IsVertexDataDirty()) << step;
        UIPanel_Refresh(m_Panel);
        EXPECT_FALSE(sprites->IsVertexDataDirty()) << step << ": the sprites' batch is not written again";
        EXPECT_TRUE(glyphs->IsVertexDataDirty()) << step;
        EXPECT_EQ(glyphVertices, glyphs->GetVertexCount()) << step;
        widgetkitlive::RunFrames(1);
        const std::vector<uint8_t> frame = ReadFrame();
        const int inside = PixelsIn(frame, ScreenX(x - 10.0f), ScreenY(-15.0f), ScreenX(x + 10.0f), ScreenY(15.0f)).count;
        EXPECT_GT(inside, 20) << step;
        EXPECT_EQ(inside, PixelsIn(frame, ScreenX(-40.0f), 0, widgetkitlive::kScreenWidth, widgetkitlive::kScreenHeight).count) << step << ": none outside";
    }
    ASSERT_EQ(batches, PanelBatchObjects(m_PanelObject)) << "the same holders draw them";

    // Widened, it shows the glyphs it hid.
    UIWidget_set_width(label, 160);
    widgetkitlive::RunFrames(1);
    EXPECT_GT(glyphs->GetVertexCount(), glyphVertices);
    const std::vector<uint8_t> frame = ReadFrame();
    EXPECT_GT(PixelsIn(frame, ScreenX(43.0f - 80.0f), ScreenY(-15.0f), ScreenX(43.0f - 10.0f), ScreenY(15.0f)).count, 20);
    EXPECT_GT(PixelsIn(frame, ScreenX(43.0f + 10.0f), ScreenY(-15.0f), ScreenX(43.0f + 80.0f), ScreenY(15.0f)).count, 20);
}

// The first lit column of the middle row, or -1.
int FirstLitColumn(const std::vector<uint8_t>& frame, int y)
{
    for (int x = 0; x < widgetkitlive::kScreenWidth; ++x)
        if (widgetkitlive::Pixel(frame, x, y) != kBlack)
            return x;
    return -1;
}

// An anchored widget follows its panel's sides; a changed absolute offset moves it in the next frame.
TEST_F(WidgetPixels, AnchorOffsetsPlaceTheWidgetEveryFrame)
{
    UISprite* sprite = Sprite(RedBlueAtlas(), "red", 0.0f, 0);
    UIWidget_SetAnchor(sprite, m_PanelObject, 20, 30, -200, -100);
    widgetkitlive::RunFrames(1);
    EXPECT_EQ(320 - 20 - 200, UIWidget_get_width(sprite));
    EXPECT_EQ(240 - 30 - 100, UIWidget_get_height(sprite));
    std::vector<uint8_t> frame = ReadFrame();
    EXPECT_EQ(20, FirstLitColumn(frame, 100));
    EXPECT_EQ(kBlack, Pixel(frame, 10, 29));
    EXPECT_EQ(kRed, Pixel(frame, 21, 31));
    sprite->leftAnchor->absolute += 10;
    sprite->rightAnchor->absolute += 10;
    widgetkitlive::RunFrames(1);
    frame = ReadFrame();
    EXPECT_EQ(30, FirstLitColumn(frame, 100));
    EXPECT_EQ(100, UIWidget_get_width(sprite));
}
} // namespace widgetkitpixeltest
