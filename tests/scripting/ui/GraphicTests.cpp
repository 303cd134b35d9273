// The drawn elements of the UI library: images' and raw images' vertices, vertex effects, the
// stencil copies and masks, the layout queries and rebuilder, graphics' dirty state and fades,
// and the graphic raycaster over canvases with and without a camera.
#include <cmath>
#include <memory>
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"
#include "scripting/ui/Graphics.h"
#include "tests/support/TestSprites.h"
#include "tests/scripting/ui/UITestScripts.h"
#include "tests/support/InternalCallDoubles.h"

using namespace uitest;

namespace graphictest
{
using namespace KyrelEngine::UI;
// The engine's own classes of these names are visible here too (through the suites' shared
// batch); the tests mean the scripts'.
using KyrelEngine::Behaviour;
using KyrelEngine::Camera;
using KyrelEngine::Canvas;
using KyrelEngine::CanvasRenderer;
using KyrelEngine::Component;
using KyrelEngine::GameObject;
using KyrelEngine::Material;
using KyrelEngine::Object;
using KyrelEngine::RectTransform;
using KyrelEngine::Sprite;
using KyrelEngine::Texture;
using KyrelEngine::Texture2D;
using KyrelEngine::Transform;
using KyrelEngine::UI::Image;
using KyrelEngine::UI::Mask;
// Fixture for tests that look at vertices directly. Sprites and textures made through its helpers
// are recorded in m_Objects and destroyed in TearDown.
class Graphics : public UILive
{
protected:
    // A UI object with a rect transform of the given size (pivot in the middle).
    template<typename T>
    T* Add(GameObject* gameObject) { return GameObject_AddComponent<T>(gameObject); }
    // With the default size and the pivot in the middle, the rect runs from -50 to 50 on both
    // axes; the expected positions in the tests are worked out from that.
    Image* ImageOn(const char* name, GameObject* parent = nullptr, Vector2 size = Vector2{100.0f, 100.0f})
    {
        return Add<Image>(UIObject(name, parent, size));
    }
    RectTransform* RectOf(Component* component) { return TalvexCast<RectTransform>(component->transform()); }

    // A sprite of `size` pixels at the origin of its texture, with a border (left, bottom, right, top).
    Sprite* MakeSprite(Vector2 size, Vector4 border = Vector4{}, Texture2D* texture = nullptr)
    {
        // Recorded in m_Objects so that TearDown destroys it; a sprite made with MakeTestSprite
        // directly would not be.
        Sprite* managed = MakeTestSprite(size, border, texture);
        m_Objects.push_back(managed);
        return managed;
    }
    // Fills the texture with one colour. A test that changes pixels afterwards has to call Apply
    // again.
    Texture2D* MakeTexture(int32_t width, int32_t height, Color color)
    {
        Texture2D* texture = Texture2D_New(width, height, 4, false);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                texture->SetPixel(x, y, color);
        texture->Apply();
        m_Objects.push_back(texture);
        return texture;
    }
    // The graphic's vertices as its rebuild makes them, before effects.
    VertexList* Fill(Graphic* graphic)
    {
        // A new list for each call, so a test can keep one fill and compare it with a later one.
        // OnFillVBO is called directly, without waiting for a canvas rebuild or a dirty flag.
        VertexList* vbo = TalvexList_New<UIVertex>();
        graphic->OnFillVBO(vbo);
        return vbo;
    }
    static UIVertex At(VertexList* list, int32_t i) { return list->Item(i); }
    static int32_t Count(VertexList* list) { return list->Count(); }
    void TearDown() override
    {
        // A test may already have destroyed one of these, so only the living ones are destroyed.
        for (Object* object : m_Objects)
            if (KyrelEngine::Alive(object))
                Object_DestroyImmediate(object);
        m_Objects.clear();
        UILive::TearDown();
    }
    TalvexGCVector<Object*> m_Objects;
};

// ---- Image ----------------------------------------------------------------------------------
TEST_F(Graphics, FilledImagesCutByMethodOriginAndAmount)
{
    Image* image = ImageOn("Filled");
    image->set_sprite(MakeSprite(Vector2{100.0f, 100.0f}));
    Image_set_type(image, ImageType_Filled);
    // An amount this close to zero yields no quad at all, while an amount of 1 yields one whole
    // quad under each of the five methods.
    image->set_fillAmount(0.0005f);
    EXPECT_EQ(0, Count(Fill(image)));
    for (FillMethod method : {FillMethod_Horizontal, FillMethod_Vertical, FillMethod_Radial90, FillMethod_Radial180, FillMethod_Radial360})
    {
        image->set_fillMethod(method);
        image->set_fillAmount(1.0f);
        EXPECT_EQ(4, Count(Fill(image))) << method;
    }

    // From the right: the quad spans the right quarter of the rect and of the texture.
    image->set_fillMethod(FillMethod_Horizontal);
    Image_set_fillOrigin(image, 1);
    image->set_fillAmount(0.25f);
    VertexList* right = Fill(image);
    ASSERT_EQ(4, Count(right));
    // The rect is 100 wide from -50 to 50. A quarter of it from the right is 25 wide, so x runs
    // from 25 to 50 and u from 0.75 to 1.
    EXPECT_FLOAT_EQ(25.0f, At(right, 0).position.x);
    EXPECT_FLOAT_EQ(50.0f, At(right, 2).position.x);
    EXPECT_FLOAT_EQ(0.75f, At(right, 0).uv0.x);
    EXPECT_FLOAT_EQ(1.0f, At(right, 2).uv0.x);

    // Radial from the bottom, clockwise: a quarter is the bottom-left quarter whole; 0.3 adds the
    // top-left one cut at a fifth of its sweep.
    image->set_fillMethod(FillMethod_Radial360);
    image->set_fillAmount(0.25f);
    VertexList* quarter = Fill(image);
    ASSERT_EQ(4, Count(quarter));
    // Vertex 0 is the quad's lower left corner and vertex 2 the opposite one, so this quad runs
    // from the rect's left edge to its centre.
    EXPECT_FLOAT_EQ(-50.0f, At(quarter, 0).position.x);
    EXPECT_FLOAT_EQ(0.0f, At(quarter, 2).position.x);
    EXPECT_FLOAT_EQ(0.0f, At(quarter, 2).position.y);
    image->set_fillAmount(0.3f);
    // 0.3 is one full quarter of 0.25 plus 0.05, a fifth of the next quarter. That makes two
    // quads, or 8 vertices.
    EXPECT_EQ(8, Count(Fill(image)));
}

// Each case fills once before and once after the odd origin is stored. The getter must still
// return the odd value, while the vertices must not move.
TEST_F(Graphics, RadialOriginsOutOfRangeDrawAsTheFirstAndStayStored)
{
    Image* image = ImageOn("Radial");
    image->set_sprite(MakeSprite(Vector2{100.0f, 100.0f}));
    Image_set_type(image, ImageType_Filled);
    // A partial amount, because a full one covers the whole rect whatever the origin.
    image->set_fillAmount(0.3f);
    struct Case { FillMethod method; int32_t origin; };
    for (Case c : {Case{FillMethod_Radial90, 4}, Case{FillMethod_Radial180, -1}, Case{FillMethod_Radial360, 7}})
    {
        image->set_fillMethod(c.method);
        VertexList* first = Fill(image);
        Image_set_fillOrigin(image, c.origin);
        VertexList* odd = Fill(image);
        EXPECT_EQ(c.origin, image->fillOrigin());
        ASSERT_EQ(Count(first), Count(odd)) << c.method;
        for (int32_t i = 0; i < Count(first); ++i)
            EXPECT_EQ(At(first, i).position.x, At(odd, i).position.x) << c.method << " vertex " << i;
    }
}

TEST_F(Graphics, SlicedBordersShrinkToFitAndTheCentreIsOptional)
{
    // Only 40 wide, less than the two 30-pixel side borders set below, so those have to shrink.
    Image* image = ImageOn("Sliced", nullptr, Vector2{40.0f, 100.0f});
    Image_set_type(image, ImageType_Sliced);
    image->set_sprite(MakeSprite(Vector2{100.0f, 100.0f}));
    EXPECT_EQ(4, Count(Fill(image)));  // no border: drawn simple

    image->set_sprite(MakeSprite(Vector2{100.0f, 100.0f}, Vector4{30.0f, 10.0f, 30.0f, 10.0f}));
    VertexList* nine = Fill(image);
    // Nine quads of four vertices. The side borders add up to 60 in a width of 40, so each is
    // scaled by 40/60, from 30 to 20. The top and bottom borders, 10 each, fit in the height of
    // 100.
    ASSERT_EQ(36, Count(nine));
    // The left column's right edge: 30 + 30 in 40 shrinks each border to 20.
    EXPECT_FLOAT_EQ(-20.0f + 20.0f, At(nine, 2).position.x);
    // Without the centre, eight of the nine quads remain: 32 vertices.
    Image_set_fillCenter(image, false);
    EXPECT_EQ(32, Count(Fill(image)));
}

TEST_F(Graphics, SlicedCornersKeepTheirBorderAtAnySize)
{
    Image* image = ImageOn("Frame");
    Image_set_type(image, ImageType_Sliced);
    image->set_sprite(MakeSprite(Vector2{32.0f, 32.0f}, Vector4{4.0f, 4.0f, 4.0f, 4.0f}));
    // Even the smallest size, 20, has room for both borders of 4, so no shrinking takes place and
    // the corner must measure 4 at all three sizes.
    for (float size : {20.0f, 64.0f, 300.0f})
    {
        RectOf(image)->set_sizeDelta(Vector2{size, size});
        VertexList* quads = Fill(image);
        ASSERT_EQ(36, Count(quads));
        // Vertices 0 and 2 are opposite corners of the first quad, the bottom left corner piece.
        EXPECT_FLOAT_EQ(4.0f, At(quads, 2).position.x - At(quads, 0).position.x) << size;
        EXPECT_FLOAT_EQ(4.0f, At(quads, 2).position.y - At(quads, 0).position.y) << size;
    }
}

TEST_F(Graphics, TiledRegionsCarryAtMostAHundredTilesAnAxis)
{
    Image* image = ImageOn("Tiled", nullptr, Vector2{1000.0f, 50.0f});
    Image_set_type(image, ImageType_Tiled);
    // One unit a tile at the default hundred pixels per unit.
    image->set_sprite(MakeSprite(Vector2{1.0f, 1.0f}));
    // At 1 unit a tile the width alone would need 1000 tiles. Here both axes end up with 100, so a
    // tile is 1000 / 100 = 10 wide and 50 / 100 = 0.5 high, although 50 tiles would have covered
    // the height.
    VertexList* tiles = Fill(image);
    ASSERT_EQ(100 * 100 * 4, Count(tiles));
    EXPECT_FLOAT_EQ(10.0f, At(tiles, 2).position.x - At(tiles, 0).position.x);
    EXPECT_FLOAT_EQ(0.5f, At(tiles, 2).position.y - At(tiles, 0).position.y);
}

TEST_F(Graphics, PreserveAspectCentresTheSpriteAndSizesFollowTheSprite)
{
    Image* image = ImageOn("Banner");
    Sprite* banner = MakeSprite(Vector2{200.0f, 100.0f}, Vector4{10.0f, 10.0f, 30.0f, 20.0f});
    image->set_sprite(banner);
    Image_set_preserveAspect(image, true);
    VertexList* quad = Fill(image);
    ASSERT_EQ(4, Count(quad));
    // The sprite is twice as wide as it is high. In a 100 by 100 rect it keeps the full width and
    // gets a height of 50, centred from -25 to 25.
    EXPECT_FLOAT_EQ(-25.0f, At(quad, 0).position.y);
    EXPECT_FLOAT_EQ(25.0f, At(quad, 1).position.y);
    EXPECT_FLOAT_EQ(-50.0f, At(quad, 0).position.x);

    // A simple image prefers the sprite's full width. Once it is sliced it prefers the sprite's
    // minimum size, since it can be drawn smaller.
    EXPECT_FLOAT_EQ(200.0f, image->preferredWidth());
    Image_set_type(image, ImageType_Sliced);
    EXPECT_FLOAT_EQ(DataUtility_GetMinSize(banner).x, image->preferredWidth());
    EXPECT_FLOAT_EQ(DataUtility_GetMinSize(banner).y, image->preferredHeight());
}

TEST_F(Graphics, ASpriteOfNoPixelsDrawsNothingAndItsHitsCountWithoutReading)
{
    Image* image = ImageOn("Empty");
    // 0.2 pixels wide, too little to count as a pixel, over a texture that is wholly transparent;
    // the second fact matters for the hit test below.
    image->set_sprite(MakeSprite(Vector2{0.2f, 40.0f}, Vector4{}, MakeTexture(4, 4, Color{1, 1, 1, 0})));
    for (ImageType type : {ImageType_Simple, ImageType_Filled})
    {
        Image_set_type(image, type);
        image->set_fillAmount(0.5f);
        EXPECT_EQ(0, Count(Fill(image))) << type;
    }
    Image_set_type(image, ImageType_Simple);
    image->set_eventAlphaThreshold(0.5f);
    RectOf(image)->set_sizeDelta(Vector2{0.0f, 0.0f});
    // With alpha 0 everywhere, reading the texture would fail the threshold of 0.5. The hit
    // counting as valid therefore shows that no pixel was read for a rect of no size.
    EXPECT_TRUE(image->IsRaycastLocationValid(Vector2{0.0f, 0.0f}, nullptr));
}

TEST_F(Graphics, DeserializedFillOriginsAreRepairedForTheirMethod)
{
    Image* image = ImageOn("Loaded");
    struct Case { FillMethod method; int32_t origin; int32_t repaired; };
    // Horizontal and vertical fills have two origins, 0 and 1, and the radial 180 and 360 ones
    // four, 0 to 3. So 3 stays for Radial180, while 2 for Horizontal, 4 for Radial360 and -1 for
    // Vertical go back to 0.
    for (Case c : {Case{FillMethod_Horizontal, 2, 0}, Case{FillMethod_Radial180, 3, 3}, Case{FillMethod_Radial360, 4, 0}, Case{FillMethod_Vertical, -1, 0}})
    {
        // The fields are written directly, as loading does, and not through the setters. The
        // amount of 2 must come back limited to 1.
        image->m_FillMethod = c.method;
        image->m_FillOrigin = c.origin;
        image->m_FillAmount = 2.0f;
        image->OnAfterDeserialize();
        EXPECT_EQ(c.repaired, image->m_FillOrigin) << c.method << " " << c.origin;
        EXPECT_EQ(1.0f, image->m_FillAmount);
    }
}

// ---- Raw image ----------------------------------------------------------------------------
TEST_F(Graphics, RawImagesCoverTheirRectUpToAnOddPixelCount)
{
    // Without a texture of its own the raw image still reports a main texture, yet it fills no
    // vertices.
    RawImage* raw = Add<RawImage>(UIObject("Raw"));
    EXPECT_EQ(0, Count(Fill(raw)));  // white main texture, nothing drawn
    EXPECT_NE(nullptr, raw->Graphic::mainTexture());
    raw->set_texture(MakeTexture(64, 64, Color{1, 0, 0, 1}));
    VertexList* quad = Fill(raw);
    ASSERT_EQ(4, Count(quad));
    EXPECT_FLOAT_EQ(-50.0f, At(quad, 0).position.x);
    EXPECT_FLOAT_EQ(50.0f, At(quad, 2).position.y);
    EXPECT_FLOAT_EQ(1.0f, At(quad, 2).uv0.x);

    raw->set_texture(MakeTexture(3, 2, Color{1, 0, 0, 1}));
    quad = Fill(raw);
    // A texture 3 pixels wide reaches only three quarters of the way across, so the right edge is
    // at 0.75 * 100 - 50 = 25. The height of 2 is even, and the quad reaches the top at 50.
    EXPECT_FLOAT_EQ((0.75f - 0.5f) * 100.0f, At(quad, 2).position.x);
    EXPECT_FLOAT_EQ(50.0f, At(quad, 2).position.y);

    // Fewer than half a pixel over the uv rectangle: no quad at all.
    raw->set_uvRect(Rect{0.0f, 0.0f, 0.1f, 1.0f});
    EXPECT_EQ(0, Count(Fill(raw)));

    raw->set_texture(MakeTexture(256, 128, Color{1, 0, 0, 1}));
    raw->set_uvRect(Rect{0.0f, 0.0f, 0.5f, 0.5f});
    // Moved first so that the anchors differ. SetNativeSize has to pull the maximum anchor onto
    // the minimum one, because only with both at the same point is sizeDelta the actual size.
    RectOf(raw)->set_anchorMin(Vector2{0.25f, 0.25f});
    raw->SetNativeSize();
    // Half of 256 and half of 128 pixels, as the uv rectangle shows half of the texture on each
    // axis.
    EXPECT_EQ(128.0f, RectOf(raw)->sizeDelta().x);
    EXPECT_EQ(64.0f, RectOf(raw)->sizeDelta().y);
    EXPECT_EQ(0.25f, RectOf(raw)->anchorMax().x);
}

// ---- Vertex effects -------------------------------------------------------------------------
TEST_F(Graphics, ShadowsAndOutlinesCopyTheQuadBehindIt)
{
    GameObject* object = UIObject("Effects");
    Image* image = Add<Image>(object);
    // Filled before the effects are added and then passed to them by hand, so each effect starts
    // from the plain four vertices.
    VertexList* quad = Fill(image);
    Shadow* shadow = Add<Shadow>(object);
    shadow->set_effectColor(Color{0.0f, 0.0f, 0.0f, 128.0f / 255.0f});
    shadow->BaseVertexEffect::ModifyVertices(quad);
    // The shadow's copy takes indexes 0 to 3 and the original moves to 4 to 7. Earlier quads are
    // drawn first, which is what puts the copy behind.
    ASSERT_EQ(8, Count(quad));
    EXPECT_FLOAT_EQ(At(quad, 4).position.x + 1.0f, At(quad, 0).position.x);
    EXPECT_EQ(128, At(quad, 0).color.a);  // 128, times the vertex alpha 255, over 255

    quad = Fill(image);
    Outline* outline = Add<Outline>(object);
    // Each axis is limited to 600 in either direction and keeps its sign.
    outline->set_effectDistance(Vector2{1000.0f, -2000.0f});
    EXPECT_EQ(600.0f, outline->m_EffectDistance.x);
    EXPECT_EQ(-600.0f, outline->m_EffectDistance.y);
    outline->BaseVertexEffect::ModifyVertices(quad);
    // Four shifted copies and the original make 5 * 4 = 20 vertices, with the original last, at 16
    // to 19. The second copy starts at 4; dy is -600, so -dy lifts it by 600.
    ASSERT_EQ(20, Count(quad));
    EXPECT_FLOAT_EQ(At(quad, 16).position.y + 600.0f, At(quad, 4).position.y);   // second copy: (dx, -dy)
    // Effects stack: the shadow copies all 20 vertices the outline left, not just the original
    // quad.
    shadow->BaseVertexEffect::ModifyVertices(quad);
    EXPECT_EQ(40, Count(quad));

    // The graphic's own alpha scales the copy's.
    image->set_color(Color{1, 1, 1, 128.0f / 255.0f});
    quad = Fill(image);
    shadow->BaseVertexEffect::ModifyVertices(quad);
    // 128 * 128 / 255 is about 64.25, stored as 64.
    EXPECT_EQ(64, At(quad, 0).color.a);

    // A disabled effect leaves the list as it is, even when it is called directly.
    shadow->set_enabled(false);
    quad = Fill(image);
    shadow->BaseVertexEffect::ModifyVertices(quad);
    EXPECT_EQ(4, Count(quad));
}

// ---- Masking ----------------------------------------------------------------------------------
TEST_F(Graphics, StencilCopiesAreSharedAndCounted)
{
    UIMaterialScope scope;
    Material* base = scope.material;
    ASSERT_NE(nullptr, base);
    // The list is shared and may already hold copies, so the checks are made relative to this
    // count.
    const int32_t before = TalvexList_get_Count(StencilMaterial::List());
    // Reference 0 means no stencil test is wanted, so no copy is made and nothing has to be
    // removed for it.
    EXPECT_EQ(nullptr, StencilMaterial::Add(base, 0));
    // Two requests for the same base and reference share one copy with a count of 2. Each Add that
    // returned a copy needs a Remove.
    Material* first = StencilMaterial::Add(base, 1);
    Material* second = StencilMaterial::Add(base, 1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1.0f, MaterialFloat(first, Shader_PropertyToID(StencilMaterial::StencilName())));
    EXPECT_EQ(3.0f, MaterialFloat(first, Shader_PropertyToID(StencilMaterial::StencilCompName())));
    // New entries go to the end, so the one just made is at the index equal to the old count.
    StencilMaterialEntry* entry = TalvexList_get_Item(StencilMaterial::List(), before);
    EXPECT_EQ(2, entry->count);
    StencilMaterial::Remove(base);  // not a copy: nothing changes
    EXPECT_EQ(2, entry->count);
    StencilMaterial::Remove(first);
    EXPECT_EQ(1, entry->count);
    // The last Remove takes the entry out of the list, which brings the length back to where it
    // started.
    StencilMaterial::Remove(second);
    EXPECT_EQ(before, TalvexList_get_Count(StencilMaterial::List()));
}

TEST_F(Graphics, NestedMasksRaiseTheStencilReference)
{
    UIMaterialScope scope;
    GameObject* parent = nullptr;
    // Nine nested masks, one more than the eight bits a stencil reference has.
    for (int32_t depth = 0; depth < 9; ++depth)
    {
        GameObject* level = UIObject("Mask", parent);
        Add<Image>(level);
        Add<Mask>(level);
        parent = level;
    }
    Image* inner = ImageOn("Inner", parent);
    inner->set_material(scope.material);
    Material* material = inner->Graphic::material();
    // Each enclosing mask adds one bit: one gives 1, two give 3, eight give 255. Nine would need
    // 511, so the value stays at 255.
    EXPECT_EQ(255.0f, MaterialFloat(material, Shader_PropertyToID(StencilMaterial::StencilName())));

    GameObject* two = UIObject("Outer");
    Add<Image>(two);
    Add<Mask>(two);
    GameObject* one = UIObject("Middle", two);
    Add<Image>(one);
    Mask* middle = Add<Mask>(one);
    Image* child = ImageOn("Child", one);
    child->set_material(scope.material);
    EXPECT_EQ(3.0f, MaterialFloat(child->Graphic::material(), Shader_PropertyToID(StencilMaterial::StencilName())));
    // A disabled mask still counts for masking but not towards the depth.
    middle->set_enabled(false);
    // Only Outer still counts, so the reference drops from 3 to 1.
    EXPECT_EQ(1.0f, MaterialFloat(child->Graphic::material(), Shader_PropertyToID(StencilMaterial::StencilName())));
    child->set_maskable(false);
    // An image that isn't maskable uses the base material itself and no stencil copy.
    EXPECT_EQ(scope.material, child->Graphic::material());
}

TEST_F(Graphics, AHiddenMaskGraphicWritesNoColour)
{
    UIMaterialScope scope;
    GameObject* object = UIObject("Mask");
    Image* image = Add<Image>(object);
    image->set_material(scope.material);
    Mask* mask = Add<Mask>(object);
    mask->set_showMaskGraphic(false);
    // Read through materialForRendering, since that is where the mask on the same object gets to
    // change the graphic's material.
    Material* rendered = image->materialForRendering();
    EXPECT_EQ(0.0f, MaterialFloat(rendered, Shader_PropertyToID(StencilMaterial::ColorMaskName())));
    mask->set_showMaskGraphic(true);
    // 15 sets all four channel bits. The material is fetched again because changing the flag may
    // give another copy than the one held in rendered.
    EXPECT_EQ(15.0f, MaterialFloat(image->materialForRendering(), Shader_PropertyToID(StencilMaterial::ColorMaskName())));
}

// ---- Layout -----------------------------------------------------------------------------------
TEST_F(Graphics, LayoutQueriesTakeTheHighestPriorityThenTheLargest)
{
    GameObject* object = UIObject("Sized");
    Image* image = Add<Image>(object);
    image->set_sprite(MakeSprite(Vector2{100.0f, 40.0f}));
    RectTransform* rect = RectOf(image);
    // 100 comes from the image, which reports its sprite's width.
    EXPECT_EQ(100.0f, LayoutUtility::GetPreferredWidth(rect));
    LayoutElement* element = Add<LayoutElement>(object);
    // The layout element has the higher priority, so its 50 wins although the image asks for more.
    element->set_preferredWidth(50.0f);
    EXPECT_EQ(50.0f, LayoutUtility::GetPreferredWidth(rect));
    element->set_minWidth(70.0f);
    EXPECT_EQ(70.0f, LayoutUtility::GetPreferredWidth(rect));  // never below the minimum
    // A negative value means the element has no opinion; the query then falls back to the image's
    // 100.
    element->set_preferredWidth(-1.0f);
    element->set_minWidth(-1.0f);
    EXPECT_EQ(100.0f, LayoutUtility::GetPreferredWidth(rect));
    // Two elements of the same priority: the larger value, 3, wins. Once the second is disabled it
    // no longer counts, and the answer is 2.
    LayoutElement* other = Add<LayoutElement>(object);
    element->set_flexibleWidth(2.0f);
    other->set_flexibleWidth(3.0f);
    EXPECT_EQ(3.0f, LayoutUtility::GetFlexibleWidth(rect));
    other->set_enabled(false);
    EXPECT_EQ(2.0f, LayoutUtility::GetFlexibleWidth(rect));
}

// A layout group that notes its passes.
struct ProbeGroup : EventSystems::UIBehaviour { TALVEX_OBJECT(ProbeGroup); };
namespace
{
// The notes carry the object's name and the axis, so a test can read both the order of the groups
// and the order of the passes.
void ProbeGroup_SetLayoutHorizontal(ProbeGroup* self) { Notes().push_back(NameOf(self->gameObject()) + ":H"); }
void ProbeGroup_SetLayoutVertical(ProbeGroup* self) { Notes().push_back(NameOf(self->gameObject()) + ":V"); }
} // namespace

// Reads the registry's queue directly. The registry is shared, so callers compare with a count
// taken earlier.
int32_t LayoutQueueCount() { return CanvasUpdateRegistry::instance()->m_LayoutRebuildQueue->Count(); }

// No group sits above Leaf, so marking it queues nothing. The three marks under Outer all climb to
// it, the outermost group, and make a single entry.
TEST_F(Graphics, MarkingQueuesTheOutermostGroupOncePerFrame)
{
    GameObject* plain = UIObject("Plain");
    GameObject* leaf = UIObject("Leaf", plain);
    const int32_t before = LayoutQueueCount();
    LayoutRebuilder::MarkLayoutForRebuild(TalvexCast<RectTransform>(leaf->transform()));
    EXPECT_EQ(before, LayoutQueueCount());

    GameObject* outer = UIObject("Outer");
    Add<ProbeGroup>(outer);
    GameObject* inner = UIObject("Inner", outer);
    Add<ProbeGroup>(inner);
    GameObject* child = UIObject("Child", inner);
    RectTransform* childRect = TalvexCast<RectTransform>(child->transform());
    LayoutRebuilder::MarkLayoutForRebuild(childRect);
    LayoutRebuilder::MarkLayoutForRebuild(childRect);
    LayoutRebuilder::MarkLayoutForRebuild(TalvexCast<RectTransform>(inner->transform()));
    EXPECT_EQ(before + 1, LayoutQueueCount());
    // Cleared so that only the passes of the rebuild below are compared.
    Notes().clear();
    // Runs the queued rebuilds as a frame would. The horizontal pass goes through the whole tree,
    // parents first, before the vertical pass starts, since heights may depend on widths.
    Canvas_SendWillRenderCanvases();
    EXPECT_EQ("Outer:H Inner:H Outer:V Inner:V", JoinNotes());
}

// ---- Graphic ----------------------------------------------------------------------------------
int32_t GraphicQueueCount() { return CanvasUpdateRegistry::instance()->m_GraphicRebuildQueue->Count(); }

TEST_F(Graphics, DirtyCallsQueueOnlyChangesOfActiveGraphics)
{
    Image* image = ImageOn("Dirty");
    // Creating the image leaves it dirty and queued; this flushes it so that the checks below
    // start from a clean state.
    Canvas_SendWillRenderCanvases();
    // The image is already white, so setting white again must neither mark nor queue anything.
    image->set_color(Color{1, 1, 1, 1});
    EXPECT_FALSE(image->m_VertsDirty);
    EXPECT_EQ(0, GraphicQueueCount());

    image->set_enabled(false);
    image->SetAllDirty();
    // A real change of colour, but on a disabled image, so it isn't marked. Nothing is lost by
    // that: enabling marks both vertices and material again.
    image->set_color(Color{1, 0, 0, 1});
    EXPECT_FALSE(image->m_VertsDirty);
    image->set_enabled(true);
    EXPECT_TRUE(image->m_VertsDirty);
    EXPECT_TRUE(image->m_MaterialDirty);
    // The layout stage is too early for vertices and must leave the flags set. Only the pre-render
    // stage does the work and clears them.
    image->Rebuild(CanvasUpdate_Layout);
    EXPECT_TRUE(image->m_VertsDirty);
    image->Rebuild(CanvasUpdate_PreRender);
    EXPECT_FALSE(image->m_VertsDirty);
    EXPECT_FALSE(image->m_MaterialDirty);
}

TEST_F(Graphics, CrossFadesDriveTheRendererColour)
{
    Image* image = ImageOn("Fading");
    CanvasRenderer* renderer = image->canvasRenderer();
    renderer->SetColor(Color{0.2f, 0.4f, 0.6f, 1.0f});
    // The last two flags ask for neither alpha nor colour, so there is nothing to fade and no
    // tween starts.
    image->CrossFadeColor(Color{1, 1, 1, 1}, 1.0f, true, false, false);
    EXPECT_EQ(nullptr, image->m_ColorTweenRunner->m_Tween);
    // The target equals the renderer's present colour, so again no tween is made.
    image->CrossFadeColor(Color{0.2f, 0.4f, 0.6f, 1.0f}, 1.0f, true, true, true);
    EXPECT_EQ(nullptr, image->m_ColorTweenRunner->m_Tween);

    // An alpha fade must leave the colour channels alone: red and blue keep the 0.2 and 0.6 set
    // above. Even at zero duration it is given a frame to run.
    image->CrossFadeAlpha(0.5f, 0.0f, false);
    liveengine::RunFrames(1);
    const Color faded = renderer->GetColor();
    EXPECT_FLOAT_EQ(0.2f, faded.r);
    EXPECT_FLOAT_EQ(0.6f, faded.b);
    EXPECT_FLOAT_EQ(0.5f, faded.a);

    // A second fade stops the first: only the second's end value stays.
    image->CrossFadeColor(Color{1, 0, 0, 1}, 10.0f, true, true, true);
    // Kept so that the next fade can be shown to put another tween in the runner's place.
    TalvexObject* first = image->m_ColorTweenRunner->m_Tween;
    image->CrossFadeColor(Color{0, 0, 1, 1}, 0.0f, true, true, true);
    EXPECT_NE(first, image->m_ColorTweenRunner->m_Tween);
    // Had the 10-second fade towards red gone on alongside, it would still be writing red over the
    // blue in these frames.
    liveengine::RunFrames(3);
    EXPECT_FLOAT_EQ(1.0f, renderer->GetColor().b);
    EXPECT_FLOAT_EQ(0.0f, renderer->GetColor().r);

    // An inactive object takes the end colour at once.
    image->gameObject()->SetActive(false);
    image->CrossFadeColor(Color{0, 1, 0, 1}, 5.0f, true, true, true);
    // No frame runs between the call and this check, and the fade was given 5 seconds, so the
    // colour must have been set by the call itself.
    EXPECT_FLOAT_EQ(1.0f, renderer->GetColor().g);
}

TEST_F(Graphics, ColourTweenModesKeepTheirChannels)
{
    using namespace CoroutineTween;
    ColorTween tween{};
    tween.TweenValue(0.5f);  // no target: nothing happens
    EXPECT_FALSE(tween.ValidTarget());
    Image* image = ImageOn("Tweened");
    CanvasRenderer* renderer = image->canvasRenderer();
    // Binds the tween to the renderer's SetColor, so each TweenValue below writes its colour
    // straight to the renderer, where it can be read back.
    tween.AddOnChangedCallback(static_cast<Events::KyrelAction1<Color>*>(TalvexDelegateNew(
        TalvexClassOf<Events::KyrelAction1<Color>>(), renderer, TalvexMethodOf<&CanvasRenderer_SetColor>::method)));
    tween.m_StartColor = Color{1, 0, 0, 1};
    tween.m_TargetColor = Color{0, 0, 1, 0};
    tween.m_TweenMode = ColorTweenMode_RGB;
    // Halfway from red to blue. Blue is 0.5, and alpha keeps the start value of 1 although the
    // target's is 0.
    tween.TweenValue(0.5f);
    EXPECT_FLOAT_EQ(1.0f, renderer->GetColor().a);
    EXPECT_FLOAT_EQ(0.5f, renderer->GetColor().b);
    tween.m_TweenMode = ColorTweenMode_Alpha;
    tween.TweenValue(0.25f);
    // Only alpha moves: a quarter of the way from 1 to 0 is 0.75. Red and blue come from the start
    // colour, 1 and 0, and not from the 0.5 the previous step left in the renderer.
    EXPECT_FLOAT_EQ(1.0f, renderer->GetColor().r);
    EXPECT_FLOAT_EQ(0.0f, renderer->GetColor().b);
    EXPECT_FLOAT_EQ(0.75f, renderer->GetColor().a);
}

// ---- Graphic raycaster over a canvas without a camera -----------------------------------------------
class Raycasting : public Graphics
{
protected:
    // Builds a 128 by 128 screen and a canvas of the same size centred at (64, 64). The canvas
    // then covers 0 to 128 on both axes, and a world position can be used directly as a pointer
    // position.
    void SetUp() override
    {
        Graphics::SetUp();
        m_Screen = std::make_unique<ScreenScope>(128, 128);
        m_Canvas = UIObject("Canvas", nullptr, Vector2{128.0f, 128.0f});
        // A world-space canvas (the default) with no camera in the scene: hits have no event
        // camera, as over an overlay canvas, and its units are the screen's pixels. (Overlay
        // canvases get their draw order only when the frame renders, which the suites' player
        // does not.)
        m_Canvas->AddComponent("Canvas");
        m_Canvas->transform()->set_position(Vector3{64.0f, 64.0f, 0.0f});
        m_Raycaster = Add<GraphicRaycaster>(m_Canvas);
        m_System = Add<EventSystem>(UIObject("EventSystem"));
    }
    // Hits at a screen point, top first.
    std::string HitsAt(Vector2 point)
    {
        // A frame has to pass first, so that graphics added or changed since the last call are up
        // to date on the canvas before the cast.
        liveengine::RunFrames(1);
        PointerEventData* data = PointerEventData_New(m_System);
        data->position = point;
        TalvexList<RaycastResult>* results = TalvexList_New<RaycastResult>();
        // Asks the raycaster directly, so the order in the returned text is its own and not that
        // of the event system's sort.
        m_Raycaster->Raycast(data, results);
        std::string text;
        for (int32_t i = 0; i < results->Count(); ++i)
            text += (text.empty() ? "" : " ") + NameOf(results->Item(i).m_GameObject);
        return text;
    }
    void TearDown() override
    {
        // The objects go while the test screen is still in place; only then is the screen given
        // back.
        Graphics::TearDown();
        m_Screen.reset();
    }
    std::unique_ptr<ScreenScope> m_Screen;
    GameObject* m_Canvas;
    GraphicRaycaster* m_Raycaster;
    EventSystem* m_System;
};

TEST_F(Raycasting, TheTopImageComesFirstAndUndrawnOrReversedOnesAreDropped)
{
    const Vector2 centre{64.0f, 64.0f};
    // Both images are 100 wide around 64 and so cover 14 to 114. The later sibling is drawn on top
    // and must be listed first.
    Image* below = ImageOn("Below", m_Canvas);
    Image* above = ImageOn("Above", m_Canvas);
    EXPECT_EQ("Above Below", HitsAt(centre));
    // The first point is off the screen. The second, x = 124, is on the canvas but beyond the
    // images' edge at 114.
    EXPECT_EQ("", HitsAt(Vector2{-1.0f, centre.y}));
    EXPECT_EQ("", HitsAt(Vector2{centre.x + 60.0f, centre.y}));

    // Turned half way round its vertical axis, the image shows its back to the viewer and is
    // dropped until reversed graphics are allowed.
    above->transform()->set_rotation(Quaternion_Euler(0.0f, 180.0f, 0.0f));
    EXPECT_EQ("Below", HitsAt(centre));
    m_Raycaster->set_ignoreReversedGraphics(false);
    EXPECT_EQ("Above Below", HitsAt(centre));
    (void)below;
}

TEST_F(Raycasting, AnAlphaThresholdLetsTransparentCornersThrough)
{
    const Vector2 centre{64.0f, 64.0f};
    ImageOn("Below", m_Canvas);
    Image* disc = ImageOn("Disc", m_Canvas);
    // Stretched over 100 units, each of the 8 pixels is 12.5 wide. The 2 by 2 clear block covers
    // 25 units from the lower left corner, 14 to 39.
    Texture2D* texture = MakeTexture(8, 8, Color{1, 1, 1, 1});
    texture->SetPixel(0, 0, Color{1, 1, 1, 0});
    texture->SetPixel(1, 0, Color{1, 1, 1, 0});
    texture->SetPixel(0, 1, Color{1, 1, 1, 0});
    texture->SetPixel(1, 1, Color{1, 1, 1, 0});
    texture->Apply();
    disc->set_sprite(MakeSprite(Vector2{8.0f, 8.0f}, Vector4{}, texture));
    // 64 - 48 = 16, two units inside the image's corner at 14 and so well within the clear block.
    const Vector2 corner{centre.x - 48.0f, centre.y - 48.0f};
    // Until a threshold is set, alpha plays no part and the clear corner is hit like the rest of
    // the image.
    EXPECT_EQ("Disc Below", HitsAt(corner));
    disc->set_eventAlphaThreshold(0.5f);
    EXPECT_EQ("Below", HitsAt(corner));
    EXPECT_EQ("Disc Below", HitsAt(centre));
}

TEST_F(Raycasting, AMaskRefusesHitsOutsideItsRect)
{
    const Vector2 centre{64.0f, 64.0f};
    // The mask covers 54 to 74, while the image inside it covers 14 to 114. The point at x = 94 is
    // therefore on the image but outside the mask.
    GameObject* maskObject = UIObject("Mask", m_Canvas, Vector2{20.0f, 20.0f});
    Add<Image>(maskObject);
    Mask* mask = Add<Mask>(maskObject);
    ImageOn("Clipped", maskObject);
    EXPECT_EQ("Clipped Mask", HitsAt(centre));
    EXPECT_EQ("", HitsAt(Vector2{centre.x + 30.0f, centre.y}));
    // Filters answer whether or not they are enabled.
    mask->set_enabled(false);
    EXPECT_EQ("", HitsAt(Vector2{centre.x + 30.0f, centre.y}));
}

// Canvas groups' flags have no setters: the suite answers their reads.
struct GroupFlags { bool blocks; bool ignoresParents; };
// Runs parallel to g_GroupFlags: the flags of a group are at the group's own index, so the two
// must be filled and cleared together.
TalvexGCVector<TalvexObject*> g_Groups;
std::vector<GroupFlags> g_GroupFlags;
// Looks the group up by identity. One the test didn't list blocks raycasts and doesn't ignore its
// parents, so it has no effect on the hits.
GroupFlags FlagsOf(TalvexObject* group)
{
    for (size_t i = 0; i < g_Groups.size(); ++i)
        if (g_Groups[i] == group)
            return g_GroupFlags[i];
    return GroupFlags{true, false};
}
bool FakeBlocksRaycasts(TalvexObject* group) { return FlagsOf(group).blocks; }
bool FakeIgnoreParentGroups(TalvexObject* group) { return FlagsOf(group).ignoresParents; }

// A hit is checked by walking up from the graphic, and the groups and masks met on the way may
// refuse it. An ignoring group takes the groups above it out of that walk, but not the masks.
TEST_F(Raycasting, AGroupIgnoringItsParentsPassesOverGroupsButNotMasksAbove)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.CanvasGroup::get_blocksRaycasts">(&FakeBlocksRaycasts);
    doubles.Install<"KyrelEngine.CanvasGroup::get_ignoreParentGroups">(&FakeIgnoreParentGroups);
    // Outer group > mask (disabled, 20 wide) > inner group > the image (100 wide).
    GameObject* outer = UIObject("Outer", m_Canvas, Vector2{128.0f, 128.0f});
    TalvexObject* outerGroup = outer->AddComponent("CanvasGroup");
    GameObject* maskObject = UIObject("Mask", outer, Vector2{20.0f, 20.0f});
    Add<Image>(maskObject);
    Add<Mask>(maskObject)->set_enabled(false);
    GameObject* inner = UIObject("Inner", maskObject);
    TalvexObject* innerGroup = inner->AddComponent("CanvasGroup");
    ImageOn("Image", inner);
    const Vector2 centre{64.0f, 64.0f};
    // Image is checked against both groups and the mask, Mask only against itself and the outer
    // group. In the first case the outer group thus refuses Mask while Image gets through; in the
    // third the inner group refuses Image and Mask remains.
    struct Case { GroupFlags outer; GroupFlags inner; Vector2 at; const char* hits; };
    const Case cases[] = {
        {{false, false}, {true, true}, centre, "Image"},                 // the outer group is passed over
        {{false, false}, {true, false}, centre, ""},                     // ...unless the inner group lets the walk go on
        {{true, false}, {false, true}, centre, "Mask"},                  // the ignoring group itself is still asked
        {{false, false}, {true, true}, Vector2{centre.x + 30.0f, centre.y}, ""},  // the disabled mask still is too
        {{true, false}, {true, false}, centre, "Image Mask"},
    };
    for (const Case& c : cases)
    {
        // Both lists are set anew for each case, in the same order: outer, then inner.
        g_Groups = {outerGroup, innerGroup};
        g_GroupFlags = {c.outer, c.inner};
        EXPECT_EQ(c.hits, HitsAt(c.at)) << c.outer.blocks << c.inner.blocks << c.inner.ignoresParents;
    }
    g_Groups.clear();
    g_GroupFlags.clear();
}

// ---- Graphic raycaster with a camera: viewport, distances and blocking colliders ----------------
Camera* g_EventCamera = nullptr;
// Gives the same camera for whichever canvas asks, or null while none is set.
TalvexObject* FakeWorldCamera(TalvexObject*) { return g_EventCamera; }
float g_Hit3D = -1.0f;       // the 3D blocking hit's distance; below 0: none
float g_Fraction2D = -1.0f;  // the 2D blocking hit's fraction; below 0: none
// The colliders that the faked hits report. Their place in the scene doesn't matter, as the
// doubles ignore the ray.
Collider* g_Collider3D = nullptr;
Collider2D* g_Collider2D = nullptr;
// Answers with the distance the test set. On a miss it returns false and leaves the caller's hit
// untouched.
bool FakeRaycast3D(Vector3*, Vector3*, RaycastHit* hit, float, int32_t)
{
    if (g_Hit3D < 0.0f)
        return false;
    hit->m_Distance = g_Hit3D;
    hit->m_Collider = g_Collider3D;
    return true;
}
// The 2D call has no return value: a miss shows only in the hit being left as the caller passed
// it. The result is a fraction of the ray's length, not a distance.
void FakeRaycast2D(Vector2*, Vector2*, float, int32_t, float, float, RaycastHit2D* hit)
{
    if (g_Fraction2D < 0.0f)
        return;
    hit->m_Fraction = g_Fraction2D;
    hit->m_Collider = g_Collider2D;
}

// Gives the canvas an event camera and replaces the physics casts, so that a test decides what
// stands in front of a graphic and how far away it is.
class CameraRaycasting : public Raycasting
{
protected:
    void SetUp() override
    {
        Raycasting::SetUp();
        // Rays start on the near plane, 8 units in front of the canvas; the clip planes are 10 apart.
        GameObject* eye = UIObject("Eye");
        // The near plane is at z = -8.5 + 0.5 = -8 and the canvas at z = 0, which gives the 8
        // units. The far plane at 10.5 makes the ray 10.5 - 0.5 = 10 long.
        eye->transform()->set_position(Vector3{64.0f, 64.0f, -8.5f});
        g_EventCamera = Add<Camera>(eye);
        g_EventCamera->set_nearClipPlane(0.5f);
        g_EventCamera->set_farClipPlane(10.5f);
        g_Collider3D = Add<BoxCollider>(UIObject("Blocker3D"));
        g_Collider2D = Add<BoxCollider2D>(UIObject("Blocker2D"));
        m_Doubles.Install<"KyrelEngine.Canvas::get_worldCamera">(&FakeWorldCamera);
        m_Doubles.Install<"KyrelEngine.Physics::INTERNAL_CALL_Internal_Raycast">(&FakeRaycast3D);
        m_Doubles.Install<"KyrelEngine.Physics2D::INTERNAL_CALL_Internal_Raycast">(&FakeRaycast2D);
    }
    // The globals are cleared before the objects are destroyed, so the doubles can't hand out a
    // destroyed camera or collider, and the next test starts with no hits set.
    void TearDown() override
    {
        g_EventCamera = nullptr;
        g_Collider3D = nullptr;
        g_Collider2D = nullptr;
        g_Hit3D = g_Fraction2D = -1.0f;
        Raycasting::TearDown();
    }
    InternalCallDoubles m_Doubles;
};

TEST_F(CameraRaycasting, CollidersNearerThanTheGraphicBlockIt)
{
    ImageOn("Image", m_Canvas);
    const Vector2 centre{64.0f, 64.0f};
    // Stops here if the camera double isn't in effect; without a camera the distances below would
    // mean nothing.
    ASSERT_EQ(g_EventCamera, m_Raycaster->eventCamera());
    liveengine::RunFrames(1);
    PointerEventData* data = PointerEventData_New(m_System);
    data->position = centre;
    TalvexList<RaycastResult>* results = TalvexList_New<RaycastResult>();
    m_Raycaster->Raycast(data, results);
    ASSERT_EQ(1, results->Count());
    // Measured with both blocking hits off and kept exactly as computed, because the last two
    // cases test the limit to the single float.
    const float distance = results->Item(0).distance;
    EXPECT_NEAR(8.0f, distance, 1e-4f);

    // A graphic stays only if the blocking hit is farther away than its 8 units. For 2D the
    // fraction is scaled by the ray's 10 units: 0.7 gives 7 and blocks, 0.9 gives 9 and doesn't.
    // The nextafter case is the smallest float beyond the graphic, which is already enough to let
    // it through.
    struct Case { BlockingObjects blocking; float hit3D; float fraction2D; const char* hits; };
    const Case cases[] = {
        {BlockingObjects_None, 5.0f, 0.5f, "Image"},
        {BlockingObjects_ThreeD, 5.0f, -1.0f, ""},
        {BlockingObjects_ThreeD, -1.0f, 0.5f, "Image"},   // 2D colliders do not count
        {BlockingObjects_ThreeD, 8.0f, -1.0f, ""},        // a hit at 8 blocks the graphic at 8
        {BlockingObjects_ThreeD, 8.5f, -1.0f, "Image"},
        {BlockingObjects_TwoD, 5.0f, 0.7f, ""},           // 0.7 of the 10 between the clip planes
        {BlockingObjects_TwoD, 5.0f, 0.9f, "Image"},
        {BlockingObjects_All, 5.0f, 0.9f, "Image"},       // the 2D hit replaces the nearer 3D one
        {BlockingObjects_All, 5.0f, -1.0f, ""},
        {BlockingObjects_ThreeD, distance, -1.0f, ""},    // a hit at exactly the graphic's own distance blocks it
        {BlockingObjects_ThreeD, std::nextafter(distance, 9.0f), -1.0f, "Image"},
    };
    for (const Case& c : cases)
    {
        m_Raycaster->m_BlockingObjects = c.blocking;
        g_Hit3D = c.hit3D;
        g_Fraction2D = c.fraction2D;
        EXPECT_EQ(c.hits, HitsAt(centre)) << c.blocking << " " << c.hit3D << " " << c.fraction2D;
    }
}

TEST_F(CameraRaycasting, OnlyPointsInTheCamerasViewportAndGraphicsFacingItAreHit)
{
    Image* image = ImageOn("Image", m_Canvas, Vector2{128.0f, 128.0f});
    // The camera now draws only to the left half, x from 0 to 64 of 128, so a point at x = 100 is
    // outside its view.
    g_EventCamera->set_rect(Rect{0.0f, 0.0f, 0.5f, 1.0f});
    EXPECT_EQ("", HitsAt(Vector2{100.0f, 64.0f}));  // the canvas extends there, the view does not
    g_EventCamera->set_rect(Rect{0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_EQ("Image", HitsAt(Vector2{100.0f, 64.0f}));
    // Facing is judged against the camera's forward axis.
    image->transform()->set_rotation(Quaternion_Euler(0.0f, 180.0f, 0.0f));
    EXPECT_EQ("", HitsAt(Vector2{64.0f, 64.0f}));
}
// A canvas without graphics gives an empty list, not null, and removing a graphic it never had
// changes nothing.
TEST_F(Raycasting, TheRegistryFollowsTheCanvasAndKeepsTheLastOne)
{
    GameObject* other = UIObject("Other");
    Canvas* lone = TalvexCast<Canvas>(other->AddComponent("Canvas"));
    EXPECT_EQ(0, TalvexList_get_Count(GraphicRegistry::GetGraphicsForCanvas(lone)));
    GraphicRegistry::UnregisterGraphicForCanvas(lone, nullptr);
    EXPECT_EQ(0, TalvexList_get_Count(GraphicRegistry::GetGraphicsForCanvas(lone)));

    Image* image = ImageOn("Moving", m_Canvas);
    Canvas* canvas = image->canvas();
    EXPECT_EQ(1, TalvexList_get_Count(GraphicRegistry::GetGraphicsForCanvas(canvas)));
    // No canvas is above the image now, yet it keeps the old one. That is what lets the disabling
    // below remove it from the list it was registered in.
    image->transform()->SetParent(nullptr, false);
    EXPECT_EQ(canvas, image->canvas());
    image->set_enabled(false);
    EXPECT_EQ(0, TalvexList_get_Count(GraphicRegistry::GetGraphicsForCanvas(canvas)));
    EXPECT_EQ(INT32_MIN, m_Raycaster->sortOrderPriority());  // not an overlay canvas
}

// ---- Taps through the event system and its touch input module --------------------------------
std::vector<Touch> g_Touches;
// The faked clock. Each Touch moves it on and nothing sets it back, so time never runs backwards
// from one test to the next.
float g_Time = 0.0f;
int32_t FakeTouchCount() { return int32_t(g_Touches.size()); }
// The range is checked, so asking for a touch beyond the faked count throws and doesn't read past
// the end.
Touch FakeGetTouch(int32_t index) { return g_Touches.at(size_t(index)); }
float FakeUnscaledTime() { return g_Time; }

// Runs whole frames with faked touches, so a tap goes through the input module, the event system,
// the raycaster and the click handlers together.
class Taps : public Raycasting
{
protected:
    void SetUp() override
    {
        Raycasting::SetUp();
        g_Touches.clear();
        // The doubles are in place before the module is added, so it sees faked input from its
        // first frame on.
        m_Doubles.Install<"KyrelEngine.Input::get_touchCount">(&FakeTouchCount);
        m_Doubles.Install<"KyrelEngine.Input::GetTouch">(&FakeGetTouch);
        m_Doubles.Install<"KyrelEngine.Time::get_unscaledTime">(&FakeUnscaledTime);
        Add<TouchInputModule>(m_System->gameObject());
        // The module takes over in a first frame of a touch held away from everything.
        Touch(Vector2{1.0f, 1.0f}, TouchPhase_Stationary);
    }
    // Plays one frame with a single touch. The list is emptied afterwards, so frames run by anyone
    // else see no finger on the screen.
    void Touch(Vector2 at, TouchPhase phase)
    {
        // Qualified because inside this class the plain name means the method.
        KyrelEngine::Touch touch{};
        touch.m_Position = at;
        touch.m_Phase = phase;
        g_Touches = {touch};
        // 0.02 seconds a frame, so the two frames of a tap are close together in time.
        g_Time += 0.02f;
        liveengine::RunFrames(1);
        g_Touches.clear();
    }
    // The clicks a tap at the point sends.
    std::string Tap(Vector2 at)
    {
        // A frame without a touch brings the canvas up to date with images just added; notes from
        // before the tap are then dropped.
        liveengine::RunFrames(1);
        Notes().clear();
        // The press and the release are at the same point in two consecutive frames; together they
        // make the click.
        Touch(at, TouchPhase_Began);
        Touch(at, TouchPhase_Ended);
        return JoinNotes();
    }
    InternalCallDoubles m_Doubles;
};

// Both images have a click handler and lie under the finger, so the missing note from Below shows
// that the click isn't passed on to what is underneath.
TEST_F(Taps, OnlyTheTopImageOfTwoIsClicked)
{
    Add<ClickProbe>(ImageOn("Below", m_Canvas)->gameObject());
    Add<ClickProbe>(ImageOn("Above", m_Canvas)->gameObject());
    EXPECT_EQ("Above:OnPointerClick", Tap(Vector2{64.0f, 64.0f}));
}

TEST_F(Taps, ATapOnATransparentCornerReachesTheImageBelow)
{
    Add<ClickProbe>(ImageOn("Below", m_Canvas)->gameObject());
    Image* disc = ImageOn("Disc", m_Canvas);
    Add<ClickProbe>(disc->gameObject());
    Texture2D* texture = MakeTexture(8, 8, Color{1, 1, 1, 1});
    // Only one pixel is clear here. It covers 12.5 units from the corner at 14, up to 26.5, and
    // the tap at 16 lands in it.
    texture->SetPixel(0, 0, Color{1, 1, 1, 0});
    texture->Apply();
    disc->set_sprite(MakeSprite(Vector2{8.0f, 8.0f}, Vector4{}, texture));
    disc->set_eventAlphaThreshold(0.5f);
    EXPECT_EQ("Below:OnPointerClick", Tap(Vector2{64.0f - 48.0f, 64.0f - 48.0f}));
    EXPECT_EQ("Disc:OnPointerClick", Tap(Vector2{64.0f, 64.0f}));
}

TEST_F(Taps, ATapOutsideAMaskReachesNothingUnderIt)
{
    GameObject* maskObject = UIObject("Mask", m_Canvas, Vector2{20.0f, 20.0f});
    Add<Image>(maskObject);
    Add<Mask>(maskObject);
    Add<ClickProbe>(ImageOn("Clipped", maskObject)->gameObject());
    // x = 94 is over the clipped image, which reaches to 114, but outside the mask, which ends at
    // 74.
    EXPECT_EQ("", Tap(Vector2{64.0f + 30.0f, 64.0f}));
    EXPECT_EQ("Clipped:OnPointerClick", Tap(Vector2{64.0f, 64.0f}));
}
} // namespace graphictest

using namespace graphictest;

// ILayoutGroup is what makes the rebuilder treat ProbeGroup as a layout group and call the two
// methods registered here, one for each pass.
TALVEX_PUBLIC_CLASS(ProbeGroup, KyrelEngine::EventSystems::UIBehaviour, "Assembly-CSharp", "UITests")
{
    TALVEX_IMPLEMENTS(KyrelEngine::UI::ILayoutGroup);
    TALVEX_VIRTUAL_METHOD("SetLayoutHorizontal", ProbeGroup_SetLayoutHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetLayoutVertical", ProbeGroup_SetLayoutVertical, kTalvexMethodPublic);
}
