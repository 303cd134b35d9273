// The UI library's drawn elements, over the started scripting runtime:
//
//   BM_RebuildSlicedImages     CanvasUpdateRegistry.PerformUpdate of 1,000 sliced images whose
//                              vertices are dirty (marking them not timed)
//   BM_DirectSlicedFill        the same images' OnFillVBO and CanvasRenderer.SetVertices called
//                              directly on one kept list
//   goal: the rebuild at most 1.2 times the direct calls
//
//   BM_GraphicRaycast          GraphicRaycaster.Raycast of a point over 1,000 graphics of an
//                              overlay canvas (100 of them under the point)
//   BM_RectangleContainsLoop   RectangleContainsScreenPoint over the same 1,000 graphics
//   goal: Raycast at most 1.5 times the loop
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/UI/Canvas.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "scripting/ui/Graphics.h"
#include "talvex/TalvexContainers.h"

namespace uigraphicsbench
{
namespace KE = KyrelEngine;
using namespace KyrelEngine::UI;
using namespace KyrelEngine::EventSystems;

// Both scenes use this count: the sliced images and the raycast targets. It is a multiple of ten,
// so kGraphics / 10 is exactly the number of targets under the point.
const int kGraphics = 1000;
TalvexGCVector<Image*> s_Images;
TalvexGCVector<Image*> s_Targets;
VertexList* s_Kept = nullptr;
GraphicRaycaster* s_Raycaster = nullptr;
PointerEventData* s_Pointer = nullptr;
TalvexList<RaycastResult>* s_Results = nullptr;

// The RectTransform is added before the transform is fetched, because the cast below expects the
// object's transform to be one. Size and position are set after parenting, so they are relative to
// the parent.
KE::GameObject* UIObject(const char* name, KE::GameObject* parent, KE::Vector2 size, KE::Vector2 position)
{
    KE::GameObject* gameObject = KE::GameObject_New(TalvexStringNew(name));
    KE::GameObject_AddComponent(gameObject, TalvexStringNew("RectTransform"));
    KE::RectTransform* rect = TalvexCast<KE::RectTransform>(KE::GameObject_get_transform(gameObject));
    if (parent != nullptr)
        KE::Transform_SetParent(rect, KE::GameObject_get_transform(parent), false);
    // Both anchors sit on the parent's centre and span no area, so sizeDelta is the full size: 64
    // x 48 stays 64 x 48 under a parent of any size.
    KE::RectTransform_set_anchorMin(rect, KE::Vector2{0.5f, 0.5f});
    KE::RectTransform_set_anchorMax(rect, KE::Vector2{0.5f, 0.5f});
    KE::RectTransform_set_sizeDelta(rect, size);
    KE::RectTransform_set_anchoredPosition(rect, position);
    return gameObject;
}

KE::Sprite* FrameSprite()
{
    ::Sprite* sprite = static_cast<::Sprite*>(CreateObjectByClassId(kClassID_Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->m_Rect = Rectf(0, 0, 32, 32);
    sprite->m_RD.textureRect = Rectf(0, 0, 32, 32);
    // A border of 4 on each side of the 32 x 32 rect leaves a 24 x 24 centre, which gives the
    // sliced image type edges to cut along.
    sprite->m_Border = Vector4f(4, 4, 4, 4);
    return static_cast<KE::Sprite*>(ObjectToScriptingObject(sprite));
}
} // namespace uigraphicsbench

using namespace uigraphicsbench;

static void BM_RebuildSlicedImages(benchmark::State& state)
{
    CanvasUpdateRegistry* registry = CanvasUpdateRegistry::instance();
    for (auto _ : state)
    {
        state.PauseTiming();
        // An update uses up the dirty marks, so the images are marked again before each one;
        // otherwise later iterations would time an update with nothing to rebuild.
        for (Image* image : s_Images)
            image->SetVerticesDirty();
        state.ResumeTiming();
        registry->PerformUpdate();
    }
}
BENCHMARK(BM_RebuildSlicedImages);

static void BM_DirectSlicedFill(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (Image* image : s_Images)
        {
            // One list serves all the images, so it is emptied before each fill. Otherwise the
            // second image would send the first one's vertices along with its own.
            TalvexList_Clear(s_Kept);
            image->OnFillVBO(s_Kept);
            KE::CanvasRenderer_SetVertices(image->canvasRenderer(), s_Kept);
        }
    }
}
BENCHMARK(BM_DirectSlicedFill);

static void BM_GraphicRaycast(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Emptied in each iteration, so that hits do not pile up from one raycast to the next and
        // the list stops growing.
        TalvexList_Clear(s_Results);
        s_Raycaster->Raycast(s_Pointer, s_Results);
        benchmark::DoNotOptimize(TalvexList_get_Count(s_Results));
    }
}
BENCHMARK(BM_GraphicRaycast);

static void BM_RectangleContainsLoop(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Counting the hits gives each test a result that is used, so the compiler cannot drop the
        // loop.
        int hits = 0;
        for (Image* image : s_Targets)
            hits += KE::RectTransformUtility_RectangleContainsScreenPoint(image->rectTransform(), s_Pointer->position, nullptr) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_RectangleContainsLoop);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll", "Assembly-CSharp.dll", "KyrelEngine.UI.dll"});
    CreateScreenManager();
    // The screen has the size of both canvases, which puts its centre at (512, 512), where the
    // pointer is set below.
    GetScreenManager().SetSize(1024.0f, 1024.0f);
    KE::Sprite* frame = FrameSprite();
    KE::GameObject* root = UIObject("Root", nullptr, KE::Vector2{1024.0f, 1024.0f}, KE::Vector2{0.0f, 0.0f});
    KE::GameObject_AddComponent(root, TalvexStringNew("Canvas"));
    for (int i = 0; i < kGraphics; ++i)
    {
        // All the images lie on one spot, since only their rebuild is timed. At 64 x 48 they
        // exceed the two 4-unit borders in both directions, leaving a 56 x 40 middle to fill.
        Image* image = KE::GameObject_AddComponent<Image>(UIObject("Sliced", root, KE::Vector2{64.0f, 48.0f}, KE::Vector2{0.0f, 0.0f}));
        image->set_sprite(frame);
        Image_set_type(image, ImageType_Sliced);
        s_Images.push_back(image);
    }
    s_Kept = TalvexList_New<KE::UIVertex>(300);
    // Works off what creating the images queued, so the first timed update is not charged for it.
    KE::Canvas_SendWillRenderCanvases();

    // The overlay canvas: a tenth of its graphics under the point, the rest beside it.
    KE::GameObject* canvasObject = UIObject("Canvas", nullptr, KE::Vector2{1024.0f, 1024.0f}, KE::Vector2{0.0f, 0.0f});
    // Moves the canvas centre to the screen centre, so a child at offset (0, 0) lies under the
    // pointer at (512, 512).
    KE::Transform_set_position(KE::GameObject_get_transform(canvasObject), KE::Vector3{512.0f, 512.0f, 0.0f});
    KE::Canvas* canvas = TalvexCast<KE::Canvas>(KE::GameObject_AddComponent(canvasObject, TalvexStringNew("Canvas")));
    s_Raycaster = KE::GameObject_AddComponent<GraphicRaycaster>(canvasObject);
    for (int i = 0; i < kGraphics; ++i)
    {
        // Targets 0, 10, 20 and so on go to the centre. The others sit 300 above it, at x from
        // -180 (i = 1) to 180 (i = 19); being 40 high, they cover offsets 280 to 320 and cannot
        // contain the point.
        const KE::Vector2 position = i % 10 == 0 ? KE::Vector2{0.0f, 0.0f} : KE::Vector2{float(i % 20) * 20.0f - 200.0f, 300.0f};
        s_Targets.push_back(KE::GameObject_AddComponent<Image>(UIObject("Target", canvasObject, KE::Vector2{40.0f, 40.0f}, position)));
    }
    KE::Canvas_SendWillRenderCanvases();
    // Done by hand on the native canvas behind the scripting object, after the pending updates and
    // before the first raycast.
    ScriptingObjectToObject<::Canvas>(canvas)->PrepareForRender();
    s_Pointer = PointerEventData_New(nullptr);
    s_Pointer->position = KE::Vector2{512.0f, 512.0f};
    s_Results = TalvexList_New<RaycastResult>();
    s_Raycaster->Raycast(s_Pointer, s_Results);
    // A wrong layout would still give a timing, only of other work, so the run stops unless
    // exactly 100 targets are hit. The 100 results left in the list are cleared by the benchmark.
    if (TalvexList_get_Count(s_Results) != kGraphics / 10)
    {
        fprintf(stderr, "raycast found %d graphics, not %d\n", TalvexList_get_Count(s_Results), kGraphics / 10);
        std::abort();
    }
}
