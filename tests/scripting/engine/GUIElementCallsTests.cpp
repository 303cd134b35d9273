// KyrelEngine.GUIElement, GUITexture, Font and the gradients as compiled scripts use them, over
// the started player. The engine's bodies of the element calls come with their own area:
// recording doubles stand in for them here, registered under the calls' names.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/Bindings/ScriptGradients.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/Texture.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"

namespace guielementcallstest
{
using KyrelEngine::Color;
using KyrelEngine::Vector3;

// A function-local static is built at its first use and returned by reference, so the doubles, the
// listener and the tests append to and read one log. The fixture's SetUp empties it before a test
// body runs.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// The element's screen rectangle as the double knows it: x 10..40, y 20..60.
bool DoubleHitTest(TalvexObject*, Vector3* position, TalvexObject* camera)
{
    // Logged before the answer is worked out, so a miss leaves an entry just as a hit does.
    Calls().push_back(std::string("HitTest ") + (camera == nullptr ? "no camera" : "camera"));
    // The ranges are half-open: x 10 and y 20 hit, while x 40 or y 60 miss. The z of the position
    // is not read.
    return position->x >= 10 && position->x < 40 && position->y >= 20 && position->y < 60;
}
void DoubleSetPixelInset(TalvexObject*, KyrelEngine::Rect* inset)
{
    // The casts to int drop fractions and the later decimals of std::to_string, so an inset of
    // {-16, 0, 32, 8} logs as "pixelInset -16 32". Its y and height are not logged.
    Calls().push_back("pixelInset " + std::to_string(int(inset->m_XMin)) + " " + std::to_string(int(inset->m_Width)));
}

// Notes each rebuild it hears of.
struct RebuildListener : TalvexObject { TALVEX_OBJECT(RebuildListener); };
void RebuildListener_OnRebuilt() { Calls().push_back("rebuilt"); }
TALVEX_CLASS(RebuildListener, TalvexObject, "Assembly-CSharp", "EngineTests", "RebuildListener", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("OnRebuilt", RebuildListener_OnRebuilt, kTalvexMethodPublic);
}

class GUIElementCalls : public LiveObjectsTest
{
protected:
    static void SetUpTestSuite()
    {
        LiveObjectsTest::SetUpTestSuite();
        // Registration happens once for the suite, after the base class's own set-up. The names
        // must match the engine calls exactly, because the name is what ties a double to its call.
        TalvexAddInternalCall("KyrelEngine.GUIElement::INTERNAL_CALL_HitTest", reinterpret_cast<const void*>(&DoubleHitTest));
        TalvexAddInternalCall("KyrelEngine.GUITexture::INTERNAL_set_pixelInset", reinterpret_cast<const void*>(&DoubleSetPixelInset));
    }
    void SetUp() override
    {
        LiveObjectsTest::SetUp();
        Calls().clear();
    }
    static KyrelEngine::FontTextureRebuildCallback* Callback()
    {
        // The 0 is the parameter count used in the lookup. OnRebuilt is static, so the delegate
        // below is created with a null target.
        const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<RebuildListener>(), "OnRebuilt", 0);
        return static_cast<KyrelEngine::FontTextureRebuildCallback*>(
            TalvexDelegateNew(TalvexClassOf<KyrelEngine::FontTextureRebuildCallback>(), nullptr, method));
    }
};

TEST_F(GUIElementCalls, AnElementsHitTestTakesTheWholeScreen)
{
    KyrelEngine::GUITexture* element = TalvexNew<KyrelEngine::GUITexture>(TalvexClassOf<KyrelEngine::GUITexture>());
    const struct
    {
        // The points sit on and just inside the edges of the double's rectangle: (39.5, 59.5)
        // still hits, while x 40, y 60 and x 9.9 miss.
        float x, y;
        bool hit;
    } points[] = {{10, 20, true}, {39.5f, 59.5f, true}, {40, 30, false}, {20, 60, false}, {9.9f, 30, false}};
    for (const auto& p : points)
        EXPECT_EQ(p.hit, KyrelEngine::GUIElement_HitTest(element, Vector3{p.x, p.y, 0})) << p.x << "," << p.y;
    // Five points give five entries, and "no camera" shows that the overload without a camera
    // argument hands a null camera to the engine call.
    EXPECT_EQ(Calls(), std::vector<std::string>(5, "HitTest no camera"));

    // Emptied so that the comparison below sees the inset entry alone and not the five hit tests.
    Calls().clear();
    KyrelEngine::GUITexture_set_pixelInset(element, KyrelEngine::Rect{-16, 0, 32, 8});
    EXPECT_EQ(Calls(), std::vector<std::string>{"pixelInset -16 32"});
}

// The engine finds the font's notification by name when it starts; the notification reaches the
// callback a script set, and nothing once the callback is taken away.
TEST_F(GUIElementCalls, TheEngineReachesTheFontsCallbackByName)
{
    const TalvexMethod* invoke = GetScriptingManager().GetCommonClasses().fontInvokeTextureRebuilt.method;
    // Asserted rather than expected, since the method is invoked a few lines further on.
    ASSERT_NE(nullptr, invoke);
    KyrelEngine::Font* font = TalvexNew<KyrelEngine::Font>(TalvexClassOf<KyrelEngine::Font>());
    TalvexObject* exception = nullptr;
    // No callback is set yet, so the notification has to return without an exception and without a
    // log entry.
    TalvexRuntimeInvoke(invoke, font, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_TRUE(Calls().empty());

    KyrelEngine::Font_set_textureRebuildCallback(font, Callback());
    TalvexRuntimeInvoke(invoke, font, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(Calls(), std::vector<std::string>{"rebuilt"});

    KyrelEngine::Font_set_textureRebuildCallback(font, nullptr);
    // The count stays at the 1 left by the earlier rebuild, so this direct call on a font whose
    // callback is null adds nothing.
    KyrelEngine::Font_InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ(1u, Calls().size());
}

TEST_F(GUIElementCalls, GradientKeysKeepTheirValuesAndEachGradientItsOwnRecord)
{
    KyrelEngine::GradientColorKey colorKey;
    // The components 2, -1 and 3 lie outside 0..1 on purpose: the constructor has to store them
    // unclamped.
    KyrelEngine::GradientColorKey_ctor(&colorKey, Color{2, -1, 0.5f, 3}, 0.75f);
    EXPECT_TRUE(colorKey.color.r == 2 && colorKey.color.g == -1 && colorKey.color.b == 0.5f && colorKey.color.a == 3);
    EXPECT_EQ(0.75f, colorKey.time);
    KyrelEngine::GradientAlphaKey alphaKey;
    KyrelEngine::GradientAlphaKey_ctor(&alphaKey, 0.5f, 0.25f);
    EXPECT_EQ(0.5f, alphaKey.alpha);
    EXPECT_EQ(0.25f, alphaKey.time);

    // The live count is compared with this starting value, not with zero, so gradients left alive
    // by other code do not disturb the result.
    const int before = GetLiveScriptGradientCount();
    KyrelEngine::Gradient* first = KyrelEngine::Gradient_New();
    KyrelEngine::Gradient* second = KyrelEngine::Gradient_New();
    EXPECT_NE(nullptr, first->m_Ptr);
    EXPECT_NE(first->m_Ptr, second->m_Ptr);
    EXPECT_EQ(before + 2, GetLiveScriptGradientCount());
    // Finalizing the first gradient must leave the second one's record in place. The count returns
    // to its starting value once both are finalized.
    KyrelEngine::Gradient_Finalize(first);
    EXPECT_NE(nullptr, second->m_Ptr);
    KyrelEngine::Gradient_Finalize(second);
    EXPECT_EQ(before, GetLiveScriptGradientCount());
}
} // namespace guielementcallstest
