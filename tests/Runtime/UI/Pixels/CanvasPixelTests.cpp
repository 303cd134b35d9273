// Canvases drawn on the OpenGL ES 3.0 device (Mesa, headless) into a 64 x 64 render texture,
// with the engine's own "UI/Default" shader and vertices set from C++.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
std::string CanvasPixelShaderSource(const std::string& file)
{
    // A file that cannot be opened is not reported here: the stream copies nothing and the result
    // is an empty string.
    std::ifstream in(TestDataPath("../../data/builtin/" + file));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fill callbacks write one RGBA texel at p and ignore their four integers, so the textures are
// a single flat colour.
void CanvasPixelFillWhite(uint8_t* p, int, int, int, int)
{
    p[0] = p[1] = p[2] = p[3] = 255;
}

void CanvasPixelFillRed(uint8_t* p, int, int, int, int)
{
    p[0] = p[3] = 255;
    p[1] = p[2] = 0;
}

void CanvasPixelFillGreen(uint8_t* p, int, int, int, int)
{
    p[1] = p[3] = 255;
    p[0] = p[2] = 0;
}

// Adds the UI classes, a screen and a white UI material to the forward rendering scene. A test
// builds canvases and quads, calls DrawFrame, and compares single pixels of the returned image.
class CanvasPixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        // The static initialiser runs once per process, however many tests use the fixture, since
        // class registration is global.
        static const bool registered = [] {
            Texture2D::RegisterClass();
            SetClassCallbacks(Canvas::kClassID, &Canvas::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(UI::CanvasRenderer::kClassID, &UI::CanvasRenderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(UI::CanvasGroup::kClassID, &UI::CanvasGroup::RegisterClass, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        // Leaves SetUp at once if the scene could not be set up, as everything below needs it.
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
        // Runs after the classes are registered, while the message tables are built only once the
        // UI classes have been initialised.
        BuildClassTables();
        Canvas::InitializeClass();
        UI::CanvasRenderer::InitializeClass();
        UI::CanvasGroup::InitializeClass();
        BuildMessageHandlerTables();
        CreateScreenManager();
        // The same size as the render target, so with the default scale one overlay canvas unit
        // covers one pixel and quad corners can be read as pixel positions.
        GetScreenManager().SetSize(64, 64);

        // Must come before UIMaterial, which binds this texture to the material it makes.
        m_White = BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &CanvasPixelFillWhite, false);
        m_Material = UIMaterial();
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the canvas class first, then the screen manager, and the scene
        // last.
        Canvas::CleanupClass();
        DestroyScreenManager();
        TearDownForwardScene();
    }

    // Makes a separate material on each call, so two quads given different ones cannot share a
    // batch. Multiplied by white, a quad's vertex colour comes through unchanged.
    Material* UIMaterial()
    {
        Material* material = MaterialFromShader(CanvasPixelShaderSource("UI-Default.shader"));
        FastPropertyName mainTex;
        material->SetTexture(mainTex.Init("_MainTex"), m_White);
        return material;
    }

    Canvas& MakeCanvas(const char* name, int mode, int16_t sortingOrder = 0)
    {
        // The object has a plain transform and no rect transform, so a canvas made here is not
        // resized by the layout.
        GameObject& gameObject = xformtest::MakeGameObject(name);
        Canvas& canvas = static_cast<Canvas&>(xformtest::AddComponent(gameObject, Canvas::kClassID));
        canvas.SetRenderMode(mode);
        canvas.SetSortingOrder(sortingOrder);
        canvas.CheckConsistency();
        return canvas;
    }

    // A quad from (x0, y0) to (x1, y1) in the parent's space, in one colour.
    UI::CanvasRenderer& Quad(const char* name, Transform& parent, float x0, float y0, float x1, float y1, ColorRGBA32 color,
                             Material* material = nullptr, float z = 0)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        // Keeps the child's local position, so the corner coordinates apply directly in the
        // parent's space.
        gameObject.GetTransform()->SetParent(&parent, kLocalPositionStays);
        UI::CanvasRenderer& renderer = static_cast<UI::CanvasRenderer&>(xformtest::AddComponent(gameObject, UI::CanvasRenderer::kClassID));
        const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        // Fields other than position and colour stay zero. That is enough because the textures are
        // uniform, wherever they are sampled.
        UIVertex vertices[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            vertices[i].position = Vector3f(corners[i][0], corners[i][1], z);
            vertices[i].color = color;
        }
        renderer.SetVertices(vertices, 4);
        // A null texture leaves the material's own texture in use.
        renderer.SetMaterial(material != nullptr ? material : m_Material, nullptr);
        return renderer;
    }

    static Transform& TransformOf(Component& component) { return *component.GetGameObject()->GetTransform(); }

    // The cameras' frame (canvases submitted first), then the overlay canvases.
    std::vector<uint8_t> DrawFrame()
    {
        // World and camera canvases only queue renderers here; they are drawn when the cameras
        // render. That is why both submissions, and the update of pending renderers, come before
        // RenderOffscreenCameras.
        SubmitWorldSpaceCanvases();
        SubmitScreenSpaceCameraCanvases();
        UpdatePendingRenderers();
        GetCameraManager().RenderOffscreenCameras();
        // Overlay canvases are drawn directly and not through a camera, so the target is bound
        // again for them. Coming last, they cover what the cameras drew.
        RenderTexture::SetActive(m_Target, 0, -1, 0);
        DrawScreenSpaceOverlayCanvases();
        return ReadTarget();
    }

    static ColorRGBA32 Pixel(const std::vector<uint8_t>& image, int x, int y)
    {
        // Rows of 64 pixels with four bytes each: (8, 32) starts at (32 * 64 + 8) * 4 = 8224.
        // Coordinates must stay within 0..63, as nothing checks them.
        const uint8_t* p = &image[(size_t(y) * 64 + size_t(x)) * 4];
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    }

    static void ExpectPixel(const std::vector<uint8_t>& image, int x, int y, int r, int g, int b)
    {
        const ColorRGBA32 p = Pixel(image, x, y);
        // Allows a difference of one step per channel for rounding in blending. Alpha is not
        // compared.
        EXPECT_LE(std::abs(int(p.r) - r), 1) << "at " << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
        EXPECT_LE(std::abs(int(p.g) - g), 1) << "at " << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
        EXPECT_LE(std::abs(int(p.b) - b), 1) << "at " << x << "," << y << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
    }

    Texture2D* m_White = nullptr;
    Material* m_Material = nullptr;
};

const ColorRGBA32 kRed(255, 0, 0, 255);
const ColorRGBA32 kGreen(0, 255, 0, 255);
const ColorRGBA32 kBlue(0, 0, 255, 255);
const ColorRGBA32 kWhite(255, 255, 255, 255);
} // namespace

TEST_F(CanvasPixelTest, OverlayDrawsTheLaterRendererOnTop)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    Quad("first", TransformOf(canvas), 0, 0, 40, 64, kRed);
    Quad("second", TransformOf(canvas), 24, 0, 64, 64, kGreen);
    const std::vector<uint8_t> image = DrawFrame();
    // The quads share x 24..40. Pixel 10 lies in the first alone, 32 in the shared strip, where
    // the second must win, and 60 in the second alone.
    ExpectPixel(image, 10, 32, 255, 0, 0);
    ExpectPixel(image, 32, 32, 0, 255, 0);
    ExpectPixel(image, 60, 32, 0, 255, 0);
    // Drawing overlays leaves 8 in this global property, whereas submitting camera canvases leaves
    // 4, as the occlusion test checks.
    EXPECT_EQ(8.0f, *Tintforge::GetGlobalPropertySheet().GetFloatOrDefault(FastPropertyName().Init("kyrel_GUIZTestMode")));
}

TEST_F(CanvasPixelTest, OverlayCanvasesDrawInSortingOrder)
{
    // Created first although it must be drawn last: if creation order decided, green would cover
    // the red half.
    Canvas& upper = MakeCanvas("upper", Canvas::kScreenSpaceOverlay, 1);
    Canvas& lower = MakeCanvas("lower", Canvas::kScreenSpaceOverlay, 0);
    Quad("red", TransformOf(upper), 0, 0, 32, 64, kRed);
    Quad("green", TransformOf(lower), 0, 0, 64, 64, kGreen);
    const std::vector<uint8_t> image = DrawFrame();
    ExpectPixel(image, 16, 32, 255, 0, 0);
    ExpectPixel(image, 48, 32, 0, 255, 0);
}

TEST_F(CanvasPixelTest, AGroupAlphaOfAHalfBlendsHalf)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& white = Quad("white", TransformOf(canvas), 0, 0, 64, 64, kWhite);
    UI::CanvasGroup& group = static_cast<UI::CanvasGroup&>(xformtest::AddComponent(*white.GetGameObject(), UI::CanvasGroup::kClassID));
    group.SetAlpha(0.5f);
    // Tells the renderers below the group that its alpha has changed.
    group.NotifyGroupChanged();
    const std::vector<uint8_t> image = DrawFrame();
    // White at half alpha over the black clear colour gives 255 * 0.5, about 128.
    ExpectPixel(image, 32, 32, 128, 128, 128);
}

TEST_F(CanvasPixelTest, AMaskClipsItsChildToTheMasksQuad)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& mask = Quad("mask", TransformOf(canvas), 0, 0, 32, 64, kBlue);
    mask.SetIsMask(true);
    // The material that writes the mask into the stencil must exist, or the child would have
    // nothing to be tested against.
    ASSERT_NE(0, mask.GetPushMaterialID());
    // What a masked graphic draws with: stencil equal to the mask's level.
    Material* masked = UIMaterial();
    FastPropertyName name;
    masked->SetFloat(name.Init("_Stencil"), 1.0f);
    masked->SetFloat(name.Init("_StencilComp"), 3.0f);
    masked->SetFloat(name.Init("_StencilReadMask"), 1.0f);
    // A write mask of zero keeps the child from altering the stencil, so the mask's mark stays
    // intact for whatever follows.
    masked->SetFloat(name.Init("_StencilWriteMask"), 0.0f);
    // Parented to the mask, so it is drawn between the mask's push and pop. It spans x 16..64
    // while the mask ends at 32, which leaves 16..32 visible.
    Quad("child", TransformOf(mask), 16, 16, 64, 48, kRed, masked);
    const std::vector<uint8_t> image = DrawFrame();
    ExpectPixel(image, 8, 32, 0, 0, 255);   // the mask itself
    ExpectPixel(image, 24, 32, 255, 0, 0);  // the child inside the mask
    ExpectPixel(image, 48, 32, 0, 0, 0);    // the child outside the mask: clipped
}

TEST_F(CanvasPixelTest, ACameraCanvasHidesBehindAMeshInFrontOfItsPlane)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceCamera);
    canvas.SetCamera(m_Camera);
    canvas.SetPlaneDistance(5.0f);
    canvas.UpdateCanvasRectTransform(true);
    // Moves the canvas to its plane, 5 units in front of the camera, before the quad is added.
    canvas.UpdateCameraPlacement();
    // Without a rect transform the canvas is placed but not sized: its quad is in world units.
    Quad("red", TransformOf(canvas), -1, -1, 1, 1, kRed);

    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    // Covers x -1..0, the left half of what the camera shows, so the canvas is hidden on one side
    // only.
    const Vector3f positions[4] = {Vector3f(-1, -1, 0), Vector3f(-1, 1, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0)};
    mesh->SetVertices(positions, 4);
    const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    // Placed between the camera and the canvas plane.
    MeshObject("occluder", mesh, Unlit("(0,1,0,1)"), Vector3f(0, 0, -3));

    SubmitScreenSpaceCameraCanvases();
    // The submission itself sets this value, so it can be read before a frame is drawn.
    EXPECT_EQ(4.0f, *Tintforge::GetGlobalPropertySheet().GetFloatOrDefault(FastPropertyName().Init("kyrel_GUIZTestMode")));
    const std::vector<uint8_t> image = DrawFrame();
    // The camera shows -1..1 across 64 pixels: pixel 16 is x = -0.5, behind the green mesh, and
    // pixel 48 is x = 0.5, where the red canvas is free.
    ExpectPixel(image, 16, 32, 0, 255, 0);
    ExpectPixel(image, 48, 32, 255, 0, 0);
}

TEST_F(CanvasPixelTest, AWorldCanvasLandsWhereAPerspectiveCameraProjectsIt)
{
    m_Camera->SetOrthographic(false);
    m_Camera->SetFieldOfView(60.0f);
    Canvas& canvas = MakeCanvas("canvas", Canvas::kWorldSpace);
    TransformOf(canvas).SetPosition(Vector3f(1.0f, 0.5f, 0.0f));
    Quad("red", TransformOf(canvas), -0.25f, -0.25f, 0.25f, 0.25f, kRed);

    const std::vector<uint8_t> image = DrawFrame();
    // Takes the expected place from the camera's own projection, so no pixel position has to be
    // worked out by hand.
    const Vector3f centre = m_Camera->WorldToScreenPoint(Vector3f(1.0f, 0.5f, 0.0f));
    ExpectPixel(image, int(centre.x), int(centre.y), 255, 0, 0);
    // The same point mirrored through the middle of the image must be empty; a picture flipped in
    // both axes would put red here.
    ExpectPixel(image, int(64 - centre.x), int(64 - centre.y), 0, 0, 0);
}

TEST_F(CanvasPixelTest, AMasksStencilCopiesFollowItsMaterialsStencilLevel)
{
    struct Case
    {
        float stencil;
        float push[4]; // op, read mask, write mask, stencil
        float pop[5];  // op, colour mask, read mask, write mask, stencil
    };
    // Each level claims the next stencil bit. At level 0 the push compares nothing (read mask 0)
    // and writes bit 1. At level 1 it reads the outer mask's bit 1, writes bit 2, and uses 1 | 2 =
    // 3 as its value. The pop reads all bits in use (1, then 3), writes just its own bit, and has
    // a colour mask of 0 so that it changes no pixels.
    const Case cases[] = {
        {0.0f, {2, 0, 1, 1}, {1, 0, 1, 1, 1}},
        {1.0f, {2, 1, 2, 3}, {1, 0, 3, 2, 3}},
    };
    FastPropertyName name;
    // One name object is initialised again for each property; the ids are copied out as integers,
    // so they stay usable.
    const int op = name.Init("_StencilOp"), read = name.Init("_StencilReadMask"), write = name.Init("_StencilWriteMask"),
              stencil = name.Init("_Stencil"), colorMask = name.Init("_ColorMask");
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    for (const Case& c : cases)
    {
        Material* material = UIMaterial();
        material->SetFloat(stencil, c.stencil);
        UI::CanvasRenderer& mask = Quad("mask", TransformOf(canvas), 0, 0, 8, 8, kBlue, material);
        mask.SetIsMask(true);
        Material* push = static_cast<Material*>(ObjectFromInstanceId(mask.GetPushMaterialID()));
        Material* pop = static_cast<Material*>(ObjectFromInstanceId(mask.GetPopMaterialID()));
        // Both copies are dereferenced below, so a missing one has to end the test here.
        ASSERT_NE(nullptr, push);
        ASSERT_NE(nullptr, pop);
        EXPECT_EQ((std::vector<float>{c.push[0], c.push[1], c.push[2], c.push[3]}),
                  (std::vector<float>{push->GetFloat(op), push->GetFloat(read), push->GetFloat(write), push->GetFloat(stencil)}));
        EXPECT_EQ((std::vector<float>{c.pop[0], c.pop[1], c.pop[2], c.pop[3], c.pop[4]}),
                  (std::vector<float>{pop->GetFloat(op), pop->GetFloat(colorMask), pop->GetFloat(read), pop->GetFloat(write),
                                      pop->GetFloat(stencil)}));
        // Turning the mask off destroys both copies.
        const int pushID = mask.GetPushMaterialID();
        mask.SetIsMask(false);
        // Looked up by the id saved beforehand, because the mask itself no longer gives it out.
        EXPECT_EQ(nullptr, ObjectFromInstanceId(pushID));
        EXPECT_EQ(0, mask.GetPopMaterialID());
    }
}

namespace
{
// Reduces submitted renderers to pairs of draw order and sort key, in list order.
std::vector<std::pair<int, uint32_t>> CanvasPixelSubmitted(IntermediateRenderers& list)
{
    std::vector<std::pair<int, uint32_t>> out;
    for (size_t i = 0; i < list.GetRendererCount(); ++i)
    {
        const BaseRenderer& renderer = *list.GetNodes()[i].renderer;
        out.emplace_back(int(renderer.GetDistanceSortingOrder()), renderer.GetSortKey());
    }
    return out;
}
} // namespace

// What the submission hooks hand the cameras: draw orders counted from 1 in each hook, in list
// order, with the sorting root's order as the sort key; nothing for a disabled camera.
TEST_F(CanvasPixelTest, SubmissionNumbersBatchesPerHookAndSkipsADisabledCamera)
{
    Canvas& first = MakeCanvas("first", Canvas::kWorldSpace, 2);
    Canvas& second = MakeCanvas("second", Canvas::kWorldSpace, 5);
    // A second material keeps a and b in separate batches, so the first canvas submits two
    // renderers.
    Material* other = UIMaterial();
    Quad("a", TransformOf(first), 0, 0, 1, 1, kRed);
    Quad("b", TransformOf(first), 0, 0, 1, 1, kGreen, other);
    Quad("c", TransformOf(second), 0, 0, 1, 1, kBlue);
    Canvas& onCamera = MakeCanvas("onCamera", Canvas::kScreenSpaceCamera);
    onCamera.SetCamera(m_Camera);
    Quad("d", TransformOf(onCamera), 0, 0, 1, 1, kWhite);

    IntermediateRenderers& scene = GetRendererScene().GetIntermediateRenderers();
    IntermediateRenderers& cameraList = m_Camera->GetIntermediateRenderers();
    // The scene's list may already hold renderers; those are cut off before comparing.
    const size_t sceneBefore = scene.GetRendererCount();
    SubmitWorldSpaceCanvases();
    std::vector<std::pair<int, uint32_t>> submitted = CanvasPixelSubmitted(scene);
    submitted.erase(submitted.begin(), submitted.begin() + long(sceneBefore));
    // The numbering runs on across canvases, so the second one's batch gets 3 and does not start
    // again at 1. The sorting order sits in the upper half of the key: 2 becomes 2 << 16.
    EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{1, 2u << 16}, {2, 2u << 16}, {3, 5u << 16}}), submitted);

    SubmitScreenSpaceCameraCanvases();
    // This hook has its own count, starting again at 1. The key is 0 because the canvas has
    // sorting order 0.
    EXPECT_EQ((std::vector<std::pair<int, uint32_t>>{{1, 0u}}), CanvasPixelSubmitted(cameraList));

    // Empties the list, so that any renderer found at the end must come from the two calls made
    // with the camera disabled.
    cameraList.Truncate(0);
    m_Camera->SetEnabled(false);
    SubmitScreenSpaceCameraCanvases();
    // Submitting for one named camera has to respect the disabled state as well, not just the hook
    // that goes over the canvases.
    SubmitCanvasesForCamera(*m_Camera);
    EXPECT_EQ(0u, cameraList.GetRendererCount());
}

// Each image samples its own texture, whatever the one before it bound; an image without one
// draws with the material's own texture (white: its vertex colour shows).
TEST_F(CanvasPixelTest, EachImageSamplesItsOwnTexture)
{
    Texture2D* red = BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &CanvasPixelFillRed, false);
    Texture2D* green = BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &CanvasPixelFillGreen, false);
    for (const int mode : {int(Canvas::kScreenSpaceOverlay), int(Canvas::kScreenSpaceCamera)})
    {
        SCOPED_TRACE(mode);
        Canvas& canvas = MakeCanvas("canvas", mode);
        // The camera canvas's quads are in world units: the camera shows -1 .. 1 across the target.
        const float scale = mode == Canvas::kScreenSpaceCamera ? 1.0f / 32.0f : 1.0f;
        // Together with the scale this maps pixel columns to world units: column 16 becomes -1 +
        // 16 / 32 = -0.5. Both modes can therefore use the same columns and the same checks.
        const float offset = mode == Canvas::kScreenSpaceCamera ? -1.0f : 0.0f;
        if (mode == Canvas::kScreenSpaceCamera)
        {
            canvas.SetCamera(m_Camera);
            canvas.SetPlaneDistance(5.0f);
            canvas.UpdateCanvasRectTransform(true);
            canvas.UpdateCameraPlacement();
        }
        auto quad = [&](const char* name, float x0, float x1, ColorRGBA32 color, Texture2D* texture) {
            // Quad has already set the material without a texture; this second call replaces that
            // choice.
            Quad(name, TransformOf(canvas), offset + x0 * scale, offset, offset + x1 * scale, offset + 64 * scale, color).SetMaterial(m_Material, texture);
        };
        quad("red", 0, 16, kWhite, red);
        quad("green", 16, 32, kWhite, green);
        // Follows the green image with no texture of its own. If green were still bound, blue
        // times green would come out black instead of blue.
        quad("plain", 32, 48, kBlue, nullptr);
        // Uses the first texture again after others, so it must be bound anew and not assumed to
        // be current.
        quad("redAgain", 48, 64, kWhite, red);
        const std::vector<uint8_t> image = DrawFrame();
        ExpectPixel(image, 8, 32, 255, 0, 0);
        ExpectPixel(image, 24, 32, 0, 255, 0);
        ExpectPixel(image, 40, 32, 0, 0, 255);
        ExpectPixel(image, 56, 32, 255, 0, 0);
        // Takes this canvas out of the next round, where it would otherwise be drawn over the
        // camera canvas.
        canvas.GetGameObject()->Deactivate();
    }
}

// An overlay canvas whose own geometry is faded out still draws its nested canvases.
TEST_F(CanvasPixelTest, AFadedOutCanvasStillDrawsItsNestedCanvases)
{
    Canvas& outer = MakeCanvas("outer", Canvas::kScreenSpaceOverlay);
    Quad("outerQuad", TransformOf(outer), 0, 0, 64, 64, kRed);
    // Sits on the outer canvas's own object, so it fades that canvas as a whole.
    UI::CanvasGroup& group = static_cast<UI::CanvasGroup&>(xformtest::AddComponent(*outer.GetGameObject(), UI::CanvasGroup::kClassID));
    GameObject& holder = xformtest::MakeGameObject("holder");
    holder.GetTransform()->SetParent(&TransformOf(outer), kLocalPositionStays);
    // The group between the two canvases ignores its parents, so the inner one keeps its alpha.
    UI::CanvasGroup& reset = static_cast<UI::CanvasGroup&>(xformtest::AddComponent(holder, UI::CanvasGroup::kClassID));
    reset.SetIgnoreParentGroups(true);
    Canvas& inner = static_cast<Canvas&>(xformtest::AddComponent(holder, Canvas::kClassID));
    // The own mode is world space, but as a nested canvas it is drawn with the outer overlay, at
    // its placeholder.
    inner.SetRenderMode(Canvas::kWorldSpace);
    ASSERT_EQ(&outer, inner.GetParentCanvas());
    // Indexing the transform pointer with [0] is the same as dereferencing it.
    Quad("innerQuad", holder.GetTransform()[0], 0, 0, 32, 64, kGreen);
    // Faded after the whole tree has been built, so the change has to reach existing renderers
    // through the notification below.
    group.SetAlpha(0.0f);
    group.NotifyGroupChanged();
    const std::vector<uint8_t> image = DrawFrame();
    // Green at 16 shows the nested canvas was drawn; black at 48 shows that the outer red quad,
    // which spans the whole target, was not.
    ExpectPixel(image, 16, 32, 0, 255, 0);
    ExpectPixel(image, 48, 32, 0, 0, 0);
}
