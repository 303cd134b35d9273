/*
 * Covers how a text component turns its string into a mesh and passes it to the renderer on the
 * same object, and how the layout cache behind it shares and ages entries. Setting a new text only
 * marks the mesh as pending; the layout runs when the mesh is asked for, applied explicitly, or
 * reached by the frame's renderer update. The tests read the cache's entry count to tell whether a
 * layout ran, which is why several flush it first. Both groups of tests use one fixture, which
 * sets up a frame counter and a fixed-metric font each time.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Meshes/TextMesh.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FontTestSupport.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
int g_Frame = 0;
int TestFrame()
{
    return g_Frame;
}

// Text meshes and the text cache over a static font of fixed metrics (no device needed).
class TextMeshTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RegisterMeshRendererClasses();
        // The static runs this lambda on the first test only; the class initialisation below
        // repeats for each test because TearDown cleans those classes up again.
        static const bool registered = [] {
            SetClassCallbacks(TextMesh::kClassID, &TextMesh::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        rendertest::RenderingTest::SetUp();
        rendertest::InitializeMeshRendererClasses();
        TextMesh::InitializeClass();
        BuildMessageHandlerTables();
        g_Frame = 0;
        Font::SetFrameCounter(&TestFrame);
        // One letter 10 wide, lines 4 high, 0.1 units per pixel.
        font = fonttest::NewFixedFont();
        font->m_LineSpacing = 4;
        font->m_PixelScale = 0.1f;
    }
    void TearDown() override
    {
        FlushTextGeneratorCache();
        Font::SetFrameCounter(nullptr);
        TextMesh::CleanupClass();
        rendertest::RenderingTest::TearDown();
        MeshRenderer::CleanupClass();
    }
    // Passing false leaves the object without a renderer, so a test can add one later. The font is
    // set after ResetFields, so the reset cannot undo it.
    TextMesh& MakeTextMesh(bool withRenderer)
    {
        GameObject& gameObject = xformtest::MakeGameObject("text", nullptr, true);
        if (withRenderer)
            xformtest::AddComponent(gameObject, MeshRenderer::kClassID);
        TextMesh& textMesh = static_cast<TextMesh&>(xformtest::AddComponent(gameObject, TextMesh::kClassID));
        textMesh.ResetFields();
        textMesh.m_Font = font;
        return textMesh;
    }
    // GetMesh lays out a pending text before the vertices are read. GetVertices fills a raw
    // pointer, so the buffer is sized from the vertex count first; the text must yield at least
    // one vertex, as the first element is read unchecked.
    static Vector3f FirstCorner(TextMesh& textMesh)
    {
        std::vector<Vector3f> positions(textMesh.GetMesh()->GetVertexCount());
        textMesh.GetMesh()->GetVertices(positions.data());
        return positions[0];
    }
    TextGeneratorCacheEntry* Get(const char* text, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), int size = 0, int anchor = 0,
                                 int alignment = 0)
    {
        return TextGeneratorCache::Get(UTF16String(text), font, anchor, alignment, true, false, color, size, 0, 4, 1, 0);
    }
    Font* font = nullptr;
};

using TextGeneratorCacheTest = TextMeshTest;

TEST_F(TextMeshTest, AnchoredAndScaledIntoWorldUnits)
{
    TextMesh& textMesh = MakeTextMesh(true);
    textMesh.m_Anchor = 4;
    textMesh.m_OffsetZ = 3;
    textMesh.SetText("a");
    // The text is 10 x 4 pixels: its centre lands on the origin, y upwards. The glyph's first
    // corner is (1, 0) in the layout.
    Vector3f corner = FirstCorner(textMesh);
    EXPECT_NEAR(corner.x, -0.5f + 0.1f, 1e-6f);
    EXPECT_NEAR(corner.y, 0.2f, 1e-6f);
    EXPECT_EQ(corner.z, 3.0f);
    const AABB& bounds = textMesh.GetMesh()->GetBounds();
    EXPECT_NEAR(bounds.GetCenter().x, 0, 1e-6f);
    EXPECT_NEAR(bounds.GetCenter().y, 0, 1e-6f);

    // Doubling the character size doubles the distances from the anchor: x goes from (1 - 5) * 0.1
    // = -0.4 to -0.8, y from (2 - 0) * 0.1 = 0.2 to 0.4.
    textMesh.m_CharacterSize = 2;
    textMesh.ApplyToMesh();
    corner = FirstCorner(textMesh);
    EXPECT_NEAR(corner.x, -0.8f, 1e-6f);
    EXPECT_NEAR(corner.y, 0.4f, 1e-6f);

    MeshRenderer* renderer = static_cast<MeshRenderer*>(textMesh.GetGameObject()->FindComponentExact(kClassID_MeshRenderer));
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), textMesh.GetMesh()->GetInstanceID());
}

TEST_F(TextMeshTest, SameTextOnceEmptyTextAndALateRenderer)
{
    TextMesh& textMesh = MakeTextMesh(false);
    textMesh.SetText("ab");
    ASSERT_NE(textMesh.GetMesh(), nullptr); // built without a renderer
    FlushTextGeneratorCache();
    textMesh.SetText("ab");
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 0); // not laid out again

    MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(*textMesh.GetGameObject(), MeshRenderer::kClassID));
    EXPECT_EQ(renderer.GetSharedMesh().GetInstanceID(), textMesh.GetMesh()->GetInstanceID());
    // GetMesh above would have laid out a pending text, so a count still at 0 shows that the new
    // renderer was given the mesh already built.
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 0);

    textMesh.SetText("");
    std::vector<uint32_t> triangles;
    textMesh.GetMesh()->GetTriangles(triangles);
    EXPECT_TRUE(triangles.empty());
    EXPECT_EQ(renderer.GetSharedMesh().GetInstanceID(), textMesh.GetMesh()->GetInstanceID());
}

TEST_F(TextMeshTest, SizeAndStyleOnAStaticFontWarnAndAreIgnored)
{
    TextMesh& plain = MakeTextMesh(true);
    plain.SetText("ab");
    // Reading the corner forces the layout that caches "ab". Without it the sized text below would
    // be the first to ask for that entry and would log the warning.
    const Vector3f plainCorner = FirstCorner(plain);
    TextMesh& sized = MakeTextMesh(true);
    sized.m_FontSize = 40;
    sized.m_FontStyle = 1;
    ConsoleCapture capture;
    sized.SetText("ab");
    EXPECT_EQ(FirstCorner(sized), plainCorner);
    EXPECT_EQ(capture.Text(), ""); // the cached entry of the same text is shared, silently
    sized.SetText("ba");
    sized.GetMesh(); // laid out (and warned about) when the mesh is wanted
    EXPECT_TRUE(capture.Contains("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextMeshTest, TextsOfAFrameAreLaidOutOnceWhenTheMeshIsWanted)
{
    // Read through the mesh: the last of several texts, one layout.
    TextMesh& read = MakeTextMesh(true);
    FlushTextGeneratorCache();
    read.SetText("a");
    read.SetText("ab");
    read.SetText("abc");
    EXPECT_TRUE(read.IsMeshPending());
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 0);
    std::vector<uint32_t> triangles;
    read.GetMesh()->GetTriangles(triangles);
    EXPECT_EQ(triangles.size(), 3u * 2u * 3u); // two triangles a letter
    // One entry, for "abc": the two earlier texts were replaced before anything laid them out.
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 1);
    EXPECT_FALSE(read.IsMeshPending());

    // Drawn: the frame's renderer update applies every pending text, the renderer hooked up,
    // and skips a text mesh destroyed in between.
    TextMesh& drawn = MakeTextMesh(true);
    TextMesh& gone = MakeTextMesh(true);
    drawn.SetText("ab");
    gone.SetText("b");
    DestroyGameObjectHierarchy(*gone.GetGameObject());
    UpdatePendingRenderers();
    // Asked before the GetMesh call below, which would apply the text itself and hide an update
    // that missed it.
    EXPECT_FALSE(drawn.IsMeshPending());
    MeshRenderer* renderer = static_cast<MeshRenderer*>(drawn.GetGameObject()->FindComponentExact(kClassID_MeshRenderer));
    EXPECT_EQ(renderer->GetSharedMesh().GetInstanceID(), drawn.GetMesh()->GetInstanceID());
    renderer->GetSharedMesh()->GetTriangles(triangles);
    EXPECT_EQ(triangles.size(), 2u * 2u * 3u);

    // An explicit application leaves nothing pending; the same text again asks for nothing.
    drawn.SetText("abc");
    drawn.ApplyToMesh();
    EXPECT_FALSE(drawn.IsMeshPending());
    drawn.SetText("abc");
    EXPECT_FALSE(drawn.IsMeshPending());
}

TEST_F(TextGeneratorCacheTest, KeysHitsAndTheStaticFontWarning)
{
    TextGeneratorCacheEntry* white = Get("ab");
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(Get("ab"), white);
    EXPECT_NE(Get("ab", ColorRGBA32(255, 0, 0, 255)), white); // colour is part of the key
    EXPECT_NE(Get("abc"), white);
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 3);

    ConsoleCapture capture;
    EXPECT_EQ(Get("ab", ColorRGBA32(255, 255, 255, 255), 20), white); // a static font has one size
    EXPECT_EQ(capture.Text(), "");
    Get("zz", ColorRGBA32(255, 255, 255, 255), 20);
    EXPECT_TRUE(capture.Contains("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextGeneratorCacheTest, AgeingAndFlushing)
{
    TextGeneratorCacheEntry* kept = Get("kept");
    // The fresh entry would count from frame 0; moving it to 1 puts its sixth unused frame at the
    // loop's last pass, 7 - 1 = 6.
    Get("dropped")->lastUsedFrame = 1;
    for (g_Frame = 1; g_Frame <= 7; ++g_Frame)
    {
        // The request comes before the ageing pass and renews the entry, so "kept" has an age of 0
        // when the pass runs.
        EXPECT_EQ(Get("kept"), kept);
        AgeTextGeneratorCache();
    }
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 1); // gone after 6 frames unused
    FlushTextGeneratorCache();
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 0);
    Get("kept");
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 1);
}

// An empty cache marks the frame's ageing idle; the next entry wakes it, and once that entry
// aged out the mark comes back.
TEST_F(TextGeneratorCacheTest, TheFrameSkipsAgeingAnEmptyCache)
{
    // A hook set in this record means the frame may leave that call out; a null one means the call
    // is needed.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    FlushTextGeneratorCache();
    AgeTextGeneratorCache();
    EXPECT_EQ(idle.ageTextGeneratorCache, &AgeTextGeneratorCache);
    Get("one");
    EXPECT_EQ(idle.ageTextGeneratorCache, nullptr);
    for (g_Frame = 1; g_Frame <= 6; ++g_Frame)
    {
        // Last used at frame 0, the entry goes in the pass at frame 6. That pass still had
        // something to look at, so it does not set the mark; the next one, finding the cache
        // empty, does.
        AgeTextGeneratorCache();
        EXPECT_EQ(idle.ageTextGeneratorCache, nullptr) << "frame " << g_Frame;
    }
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 0);
    AgeTextGeneratorCache();
    EXPECT_EQ(idle.ageTextGeneratorCache, &AgeTextGeneratorCache);
    // The record is shared, so it goes back to its defaults and the mark does not reach later
    // tests.
    idle = PlayerLoopHooks();
}

TEST_F(TextGeneratorCacheTest, MeshBoundsAndCursorPositions)
{
    TextGeneratorCacheEntry* entry = Get("a<material=1>b</material>");
    ASSERT_NE(entry->GetMesh(), nullptr);
    EXPECT_EQ(entry->GetMesh()->GetSubMeshCount(), 2);
    EXPECT_EQ(entry->GetMesh()->GetVertexCount(), 4u * 25u + 4u);
    // Only the two letters widen the bounds, 2 * 10, and the height is the font's line spacing of
    // 4.
    EXPECT_EQ(entry->bounds, Rectf(0, 0, 20, 4));

    const Rectf rect(100, 50, 200, 40);
    struct Case
    {
        int anchor;
        Vector2f origin;
    };
    const Case cases[] = {
        {0, {100, 50}}, {1, {200, 50}}, {2, {300, 50}}, {4, {200, 68}}, {8, {300, 86}}, {9, {100, 50}}, {-3, {100, 50}},
    };
    for (const Case& c : cases)
    {
        TextGeneratorCacheEntry* anchored = Get("ab", ColorRGBA32(255, 255, 255, 255), 0, c.anchor);
        EXPECT_EQ(TextLayoutPlacement::GetAlignedOrigin(*anchored, rect), c.origin) << c.anchor;
    }
    entry = Get("ab");
    EXPECT_EQ(TextLayoutPlacement::GetCursorPosition(*entry, rect, 1), Vector2f(110, 50));
    EXPECT_EQ(TextLayoutPlacement::GetCursorPosition(*entry, rect, 99), Vector2f(120, 50)); // past the end: the end
    EXPECT_EQ(TextLayoutPlacement::GetCursorPosition(*entry, rect, -1), Vector2f(100, 50)); // negative: the start

    // Text alignment 3 follows the anchor's column.
    EXPECT_EQ(Get("ab", ColorRGBA32(255, 255, 255, 255), 0, 5, 3)->textAlignment, 2);
}
} // namespace
