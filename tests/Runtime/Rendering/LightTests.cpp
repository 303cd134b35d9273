/*
 * Checks lights from their settings down to what reaches the graphics device, the shader
 * parameters and the light manager. MakeLight adds a light component to a new game object, the
 * test changes it through its setters, and the effects are read back from the recording device,
 * the global keywords, the built-in parameters or the manager's list. Calls to other modules are
 * caught by replacing entries in GetRenderingModules. The remaining tests cover clamping, cookies
 * and the serialized form.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/Runtime/Rendering/LightTestSupport.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
// Keeps the last fixed-function light record.
class LightRecordingDevice : public RecordingGfxDevice
{
public:
    // Keeps the whole record, then forwards to the base class, whose call log the tests also
    // query.
    void SetLight(int light, const GfxVertexLight& data) override
    {
        lastLight = data;
        RecordingGfxDevice::SetLight(light, data);
    }
    GfxVertexLight lastLight;
};

class LightTest : public LightingTest
{
protected:
    void SetUp() override
    {
        LightingTest::SetUp();
        // Installed after the base set-up, so that this device is the current one when the test
        // body runs. As a fixture member it outlives TearDown.
        SetGfxDevice(&lightDevice);
    }

    // The light belongs to its new game object. It comes back enabled and already in the manager's
    // list.
    Light& MakeLight(int type, const char* name = "light")
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, false);
        Light& light = static_cast<Light&>(xformtest::AddComponent(gameObject, Light::kClassID));
        light.SetType(type);
        return light;
    }

    LightRecordingDevice lightDevice;
};

TEST(LightAttenuationTest, FallsOffAndFadesToZeroAtTheRange)
{
    struct Case
    {
        float x, expected;
    };
    // The curve is 1 / (1 + 25x) up to 0.64, for example 1 / (1 + 16) = 1 / 17. From there to 1 it
    // is also faded linearly: at 0.82 the factor is (1 - 0.82) / 0.36 = 0.5. From 1 on it is zero.
    const Case cases[] = {{0.0f, 1.0f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / (1.0f + 25.0f * 0.82f)}, {1.0f, 0.0f}, {4.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, CalculateLightAttenuation(c.x), 1e-6f) << c.x;
}

TEST_F(LightTest, ValidityAndClamps)
{
    struct Case
    {
        int type;
        float range;
        bool valid;
    };
    // The smallest usable range depends on the type: spots need far more than points, while
    // directional and area lights are valid even with a range of zero.
    const Case cases[] = {{kLightKindSpot, 0.0005f, false}, {kLightKindSpot, 0.001f, true},     {kLightKindPoint, 1e-9f, false},
                          {kLightKindPoint, 1e-7f, true},   {kLightKindDirectional, 0.0f, true}, {kLightKindArea, 0.0f, true}};
    Light& light = MakeLight(kLightKindPoint);
    for (const Case& c : cases)
    {
        light.SetType(c.type);
        light.SetRange(c.range);
        EXPECT_EQ(c.valid, light.IsValidToRender()) << c.type << " " << c.range;
    }
    // The setters clamp at once: intensity to 0 to 8, range to no less than 0, spot angle to 1 to
    // 179 degrees.
    light.SetIntensity(9.0f);
    EXPECT_EQ(8.0f, light.GetIntensity());
    light.SetIntensity(-1.0f);
    EXPECT_EQ(0.0f, light.GetIntensity());
    light.SetRange(-3.0f);
    EXPECT_EQ(0.0f, light.GetRange());

    light.SetSpotAngle(0.0f);
    EXPECT_EQ(1.0f, light.GetSpotAngle());
    light.SetSpotAngle(200.0f);
    EXPECT_EQ(179.0f, light.GetSpotAngle());
    // These fields are written directly through the reference, past any setter, so the limits
    // apply only once CheckConsistency runs.
    light.GetShadowSettings().m_Bias = 20.0f;
    light.GetShadowSettings().m_Softness = 0.0f;
    light.GetShadowSettings().m_SoftnessFade = 9.0f;
    light.CheckConsistency();
    EXPECT_EQ(10.0f, light.GetShadowSettings().m_Bias);
    EXPECT_EQ(1.0f, light.GetShadowSettings().m_Softness);
    EXPECT_EQ(5.0f, light.GetShadowSettings().m_SoftnessFade);
}

TEST_F(LightTest, TextureModesKeywordsAndLightMatrix)
{
    // Static, because the lambda below captures nothing and can still reach a static local.
    static Texture* attenuation = nullptr;
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    attenuation = texture;
    GetRenderingModules().getBuiltinTexture = [](BuiltinRenderingTexture which) {
        return which == kBuiltinLightAttenuationTexture ? attenuation : nullptr;
    };
    int matrixIndex = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("_LightMatrix0", matrixIndex));
    ASSERT_LT(matrixIndex, int(kBuiltinMatrixParamCount));
    // A reference into the device's parameters, so each later SetupPixelLight shows its effect
    // here without another lookup.
    Matrix4x4f& lightMatrix = GetGfxDevice().GetBuiltinParamValues().GetWritableMatrixParam(matrixIndex);

    Light& directional = MakeLight(kLightKindDirectional);
    EXPECT_EQ(kLightTextureNone, directional.GetTextureMode());
    EXPECT_EQ(0, directional.GetLightingTextureID());
    // The scale of 7 is a marker that would be lost if the directional light wrote its matrix.
    lightMatrix.SetScale(Vector3f(7.0f, 7.0f, 7.0f));
    directional.SetupPixelLight(1.0f);
    EXPECT_EQ(7.0f, lightMatrix.Get(0, 0)); // nothing written without a texture
    EXPECT_TRUE(GlobalKeywordSet.IsEnabled(1)); // "DIRECTIONAL"
    // The light keywords exclude one another, so the rest of the group must be off.
    for (int keyword : {0, 2, 3, 4})
        EXPECT_FALSE(GlobalKeywordSet.IsEnabled(keyword));

    Light& point = MakeLight(kLightKindPoint, "point");
    point.SetRange(4.0f);
    EXPECT_EQ(kLightTexturePoint, point.GetTextureMode());
    EXPECT_EQ(texture->GetInstanceID(), point.GetLightingTextureID());
    point.GetGameObject()->GetTransform()->SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    // The argument scales the colour: the light still has its default colour and intensity, and
    // 0.5 turns up in all four components below.
    point.SetupPixelLight(0.5f);
    EXPECT_TRUE(GlobalKeywordSet.IsEnabled(3)); // "POINT"
    EXPECT_FALSE(GlobalKeywordSet.IsEnabled(1));
    // World (6, 0, 0) is 4 units from the light: one range away in light space.
    const Vector3f mapped = lightMatrix.MultiplyPoint3(Vector3f(6.0f, 0.0f, 0.0f));
    EXPECT_NEAR(1.0f, mapped.x, 1e-6f);
    // The w of 1 marks a position, as opposed to a direction.
    EXPECT_EQ(Vector4f(2.0f, 0.0f, 0.0f, 1.0f), GetGfxDevice().GetBuiltinParamValues().GetVectorParam(kShaderVecWorldSpaceLightPos0));
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.5f, 0.5f), GetGfxDevice().GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0Forward));

    // A spot cookie spans [0, 1] across the cone: the cone's edge at distance 1 maps to x'/w' = 0.5.
    Light& spot = MakeLight(kLightKindSpot, "spot");
    // Half of 90 degrees is 45, whose cotangent is 1, so at distance 1 along z the edge of the
    // cone lies at x = 1. That is the point p below.
    spot.SetSpotAngle(90.0f);
    spot.SetRange(10.0f);
    Matrix4x4f spotMatrix;
    Matrix4x4f identity;
    identity.SetIdentity();
    spot.ComputeLightMatrix(identity, spotMatrix);
    Vector4f edge;
    const float p[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    // Multiplied out by hand, because w is needed for the perspective divide.
    for (int r = 0; r < 4; r++)
        (&edge.x)[r] = spotMatrix.Get(r, 0) * p[0] + spotMatrix.Get(r, 1) * p[1] + spotMatrix.Get(r, 2) * p[2] + spotMatrix.Get(r, 3) * p[3];
    EXPECT_NEAR(0.5f, edge.x / edge.w, 1e-5f);
    // The cotangent of 15 degrees, so a new spot light has an angle of 30.
    EXPECT_NEAR(3.732051f, MakeLight(kLightKindSpot, "default").GetCotanHalfSpotAngle(), 1e-5f);
    DeleteObject(texture);
    // The hook may still be installed, so it must not go on returning the deleted texture.
    attenuation = nullptr;
}

TEST_F(LightTest, FinalColourIsLinearisedAndScaledByIntensity)
{
    Light& light = MakeLight(kLightKindPoint);
    light.SetColor(ColorRGBA(0.5f, 0.0f, 1.0f, 0.5f));
    light.SetIntensity(2.0f);
    // Without linear colour space the colour is only multiplied by the intensity, alpha included:
    // 0.5 * 2 = 1.
    EXPECT_EQ(ColorRGBA(1.0f, 0.0f, 2.0f, 1.0f), light.GetFinalColor());
    // Importance weighs the final colour by luminance: 0.3 * 1 for red plus 0.11 * 2 for blue
    // gives 0.52. Green is zero and adds nothing.
    EXPECT_NEAR(2.0f * 0.3f * 0.5f + 2.0f * 0.11f, light.GetImportance(), 1e-6f);
    // Linear colour space holds from here to the end of the test.
    ScopedColorSpace linear(1);
    light.SetIntensity(1.0f);
    // 0.5 in sRGB is about 0.214 in linear light, while alpha is not converted and stays 0.5.
    EXPECT_NEAR(0.2140411f, light.GetFinalColor().r, 1e-5f);
    EXPECT_EQ(0.5f, light.GetFinalColor().a);
}

TEST_F(LightTest, VertexLightFadeAndRebuildAfterAColourChange)
{
    Light& light = MakeLight(kLightKindPoint);
    light.SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    light.SetRange(5.0f);
    light.SetupVertexLight(2, 0.5f);
    EXPECT_EQ(std::vector<std::string>{"SetLight(2, type=2)"}, lightDevice.CallsNamed("SetLight"));
    // The fade of 0.5 halves red, green and blue but leaves alpha at 1.
    EXPECT_EQ(ColorRGBA(0.5f, 0.25f, 0.125f, 1.0f), lightDevice.lastLight.color);
    EXPECT_FLOAT_EQ(1.0f, lightDevice.lastLight.quadAtten);
    // A light that is not a spot carries -1 in place of an angle.
    EXPECT_EQ(-1.0f, lightDevice.lastLight.spotAngle);
    // The record has been built once by now, so this fails if a colour change leaves the old one
    // in use.
    light.SetColor(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    light.SetupVertexLight(0, 1.0f);
    EXPECT_EQ(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), lightDevice.lastLight.color);

    ConsoleCapture console;
    Light& odd = MakeLight(7, "odd");
    // Drops the earlier SetLight calls, so the count below shows that the unsupported type sent
    // nothing to the device.
    lightDevice.ClearCalls();
    odd.SetupVertexLight(0, 1.0f);
    EXPECT_TRUE(console.Contains("Unsupported light type"));
    EXPECT_EQ(0, lightDevice.CountCalls("SetLight"));
}

TEST_F(LightTest, ManagerListFollowsEnablingAndTheTransformOnlyWhileAdded)
{
    Light& a = MakeLight(kLightKindPoint, "a");
    Light& b = MakeLight(kLightKindPoint, "b");
    EXPECT_EQ(2, GetLightManager().GetLightCount());
    // The list holds nodes, which are a base of Light, so the cast yields the pointer to compare
    // with First.
    EXPECT_EQ(static_cast<LightListNode*>(&a), GetLightManager().First());
    a.SetEnabled(false);
    EXPECT_EQ(1, GetLightManager().GetLightCount());
    EXPECT_EQ(static_cast<LightListNode*>(&b), GetLightManager().First());

    // A light that is not added ignores moves until it is added again.
    a.GetGameObject()->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // The world position is a stored copy. Disabling took the light off the list, so the move did
    // not reach it; enabling it again refreshes the copy.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), a.GetWorldPosition());
    a.SetEnabled(true);
    EXPECT_EQ(Vector3f(3.0f, 0.0f, 0.0f), a.GetWorldPosition());
    b.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(Vector3f(0.0f, 4.0f, 0.0f), b.GetWorldPosition());
    // Destroying the game object also takes its light off the list, which leaves only a. The
    // reference b must not be used after this.
    DestroyGameObjectHierarchy(*b.GetGameObject());
    EXPECT_EQ(1, GetLightManager().GetLightCount());
}

TEST_F(LightTest, HaloAndFlareEntriesExistOnlyWhileEnabled)
{
    // Static so that the hooks, which capture nothing, can write to it. It outlives the test,
    // hence the clear that follows.
    static std::vector<std::string> calls;
    calls.clear();
    GetRenderingModules().addHalo = [] { calls.push_back("addHalo"); return 5; };
    GetRenderingModules().updateHalo = [](int handle, const LightHaloValues& v) {
        calls.push_back("updateHalo " + std::to_string(handle) + " size " + std::to_string(int(v.size)));
    };
    GetRenderingModules().deleteHalo = [](int handle) { calls.push_back("deleteHalo " + std::to_string(handle)); };
    Light& light = MakeLight(kLightKindPoint);
    light.SetRange(8.0f);
    // Forgets whatever the set-up calls recorded, so that only the effect of SetDrawHalo is
    // compared.
    calls.clear();
    light.SetDrawHalo(true);
    // The halo is added first, and its handle 5 is then used for the update. Its size is half the
    // range: 8 / 2 = 4.
    EXPECT_EQ((std::vector<std::string>{"addHalo", "updateHalo 5 size 4"}), calls);
    EXPECT_EQ(5, light.GetHaloHandle());
    calls.clear();
    light.SetEnabled(false);
    EXPECT_EQ(std::vector<std::string>{"deleteHalo 5"}, calls);
    // Handle 0 stands for no halo, so a stale handle is not kept after the deletion.
    EXPECT_EQ(0, light.GetHaloHandle());
}

TEST_F(LightTest, SpotCookieMustBeSquare)
{
    Texture2D* cookie = static_cast<Texture2D*>(CreateObjectByClassId(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // 16 by 8, deliberately not square.
    ASSERT_TRUE(cookie->InitTexture(16, 8, 4, 0, 1));
    Light& light = MakeLight(kLightKindSpot);
    ConsoleCapture console;
    light.SetCookie(cookie);
    EXPECT_TRUE(console.Contains("Spotlight cookies must be square (width and height must be equal)"));
    EXPECT_EQ(nullptr, light.GetCookie());
    // A 2D cookie on a point light is dropped silently.
    Light& point = MakeLight(kLightKindPoint, "point");
    console.Clear();
    point.SetCookie(cookie);
    EXPECT_EQ(nullptr, point.GetCookie());
    EXPECT_EQ(std::string(), console.Text());
    // Neither light kept the cookie, so no reference to it remains in them when it is deleted.
    DeleteObject(cookie);
}

TEST_F(LightTest, SerializedFormOrder)
{
    Light& light = MakeLight(kLightKindSpot);
    light.SetIntensity(3.0f);
    light.SetCullingMask(0x5u);
    light.SetRenderMode(kLightRenderImportant);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(light);
    // Starts as another type with default values, so the matches below can only come from the
    // bytes read.
    Light& copy = MakeLight(kLightKindPoint, "copy");
    xformtest::ReadObjectBytes(copy, bytes);
    EXPECT_EQ(kLightKindSpot, copy.GetType());
    EXPECT_EQ(3.0f, copy.GetIntensity());
    EXPECT_EQ(0x5u, copy.GetCullingMask());
    EXPECT_EQ(kLightRenderImportant, copy.GetRenderMode());

    TypeTree tree;
    xformtest::BuildTypeTree(light, tree);
    const std::vector<std::string> expectedTail = {
        "m_Type:int", "m_Color:ColorRGBA", "m_Intensity:float", "m_Range:float", "m_SpotAngle:float", "m_CookieSize:float",
        "m_Shadows:ShadowSettings", "m_Cookie:PPtr<Texture>", "m_DrawHalo:bool", "m_ActuallyLightmapped:bool", "m_Flare:PPtr<Flare>",
        "m_RenderMode:int", "m_CullingMask:BitField", "m_Lightmapping:int"};
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    // Must come first: with fewer fields the iterator below would point before the beginning.
    ASSERT_GE(fields.size(), expectedTail.size());
    // Only the tail is compared, since other fields may precede the light's own. Within the tail,
    // names, types and order must all match.
    EXPECT_EQ(expectedTail, std::vector<std::string>(fields.end() - long(expectedTail.size()), fields.end()));
}
} // namespace
