// KyrelEngine.Light as compiled scripts use it, over the started player: the colour, intensity
// and range reach the native light with its clamps; a destroyed light raises.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Rendering/Light.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"

namespace lightcallstest
{
class LightCalls : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        // A fatal failure here keeps the test body from running without a player, and the start-up
        // text is printed with it.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

TEST_F(LightCalls, ColourIntensityAndRangeReachTheNativeLight)
{
    KyrelEngine::GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew("Lamp"));
    KyrelEngine::Light* light = TalvexCast<KyrelEngine::Light>(KyrelEngine::GameObject_AddComponent(gameObject, TalvexStringNew("Light")));
    ASSERT_NE(nullptr, light);
    ::Light* native = ScriptingObjectToObject<::Light>(light);
    ASSERT_NE(nullptr, native);

    // The four channels differ, so a swapped pair would show, and each is an exact binary
    // fraction, so plain equality holds.
    KyrelEngine::Light_set_color(light, KyrelEngine::Color{0.5f, 0.25f, 1.0f, 0.75f});
    const KyrelEngine::Color color = KyrelEngine::Light_get_color(light);
    EXPECT_EQ(0.5f, color.r);
    EXPECT_EQ(0.25f, color.g);
    EXPECT_EQ(1.0f, color.b);
    EXPECT_EQ(0.75f, color.a);
    EXPECT_EQ(ColorRGBA(0.5f, 0.25f, 1.0f, 0.75f), native->GetColor());

    const struct
    {
        // Intensity is held between 0 and 8: 2.5 passes unchanged, 9 becomes 8 and -1 becomes 0.
        float set, intensity;
    } intensities[] = {{2.5f, 2.5f}, {9.0f, 8.0f}, {-1.0f, 0.0f}};
    for (const auto& c : intensities)
    {
        KyrelEngine::Light_set_intensity(light, c.set);
        EXPECT_EQ(c.intensity, KyrelEngine::Light_get_intensity(light)) << c.set;
    }
    KyrelEngine::Light_set_range(light, 5.0f);
    EXPECT_EQ(5.0f, native->GetRange());
    // A negative range becomes 0. It is read from the native light, so the clamp is seen where the
    // value is stored.
    KyrelEngine::Light_set_range(light, -3.0f);
    EXPECT_EQ(0.0f, native->GetRange());

    // Gizmos draw nothing in the player, and raise nothing.
    EXPECT_EQ("", liveengine::RaisedBy([] {
        KyrelEngine::Gizmos_set_color(KyrelEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
        KyrelEngine::Gizmos_DrawLine(KyrelEngine::Vector3{0.0f, 0.0f, 0.0f}, KyrelEngine::Vector3{1.0f, 1.0f, 1.0f});
    }));

    // A destroyed light raises with an empty message.
    KyrelEngine::Object_DestroyImmediate(light);
    EXPECT_EQ("NullReferenceException: ", liveengine::RaisedBy([&] { KyrelEngine::Light_set_intensity(light, 1.0f); }));
    EXPECT_EQ("NullReferenceException: ", liveengine::RaisedBy([&] { KyrelEngine::Light_get_intensity(light); }));
    EXPECT_EQ("NullReferenceException: ", liveengine::RaisedBy([&] { KyrelEngine::Light_set_range(light, 1.0f); }));
    // Destroying the light left its game object alive, so that is destroyed separately.
    KyrelEngine::Object_DestroyImmediate(gameObject);
}
} // namespace lightcallstest
