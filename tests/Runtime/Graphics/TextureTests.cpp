/*
 * Checks what a texture sends to the device and how it keeps its users, its ID entry and its class
 * record up to date. Fake textures run against a recording device, whose calls are compared as
 * text or counted, so tests clear the recorded calls before the step they measure. Filtering mode,
 * anisotropy limits, master limit and reload hooks are global, which is why tests and teardown put
 * some of them back.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/Texture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
// Records what the texture tells it.
class RecordingPropertyUser : public TexturePropertyUser
{
public:
    void SetMipBias(float bias) override { mipBias = bias; }
    void SetUVScale(float x, float y) override
    {
        uvX = x;
        uvY = y;
    }
    // Starts at a value the tests never send, so -1 still found later means this user was not
    // told.
    float mipBias = -1.0f;
    float uvX = 0.0f, uvY = 0.0f;
};

class TextureSettingsTest : public TextureTest
{
protected:
    void TearDown() override
    {
        // The mode is global and would leak into the next test; true applies it even when it is
        // already the current one.
        SetAnisotropicFilteringMode(kAnisoEnabled, true);
        TextureTest::TearDown();
    }
};
} // namespace

TEST_F(TextureSettingsTest, EffectiveAnisotropyFollowsFilterModeAndLimits)
{
    struct Case
    {
        int mode, aniso, filter, expected;
    };
    // Nearest filtering and level 0 both give 1, forcing raises 4 to the minimum of 9, 32 is cut
    // to the maximum of 16, 4 passes unchanged, and the disabled mode gives 1 whatever the level.
    const Case cases[] = {
        {kAnisoEnabled, 8, kTexFilterNearest, 1},
        {kAnisoEnabled, 0, kTexFilterBilinear, 1},
        {kAnisoForceEnabled, 4, kTexFilterBilinear, 9},
        {kAnisoEnabled, 32, kTexFilterTrilinear, 16},
        {kAnisoEnabled, 4, kTexFilterBilinear, 4},
        {kAnisoDisabled, 8, kTexFilterBilinear, 1},
    };
    FakeTexture* texture = NewFakeTexture();
    for (const Case& c : cases)
    {
        SetAnisotropicFilteringMode(c.mode, true);
        // Written straight into the settings, so nothing reaches the device until ApplySettings.
        texture->GetSettings().m_Aniso = c.aniso;
        texture->GetSettings().m_FilterMode = c.filter;
        device.ClearCalls();
        texture->ApplySettings();
        const std::string expected = RecordingFormat("SetTextureParams(%u, 2, filter=%d, wrap=0, aniso=%d, mips=0, 0)", texture->GetTextureID().m_ID,
                                                     c.filter, c.expected);
        // Comparing the whole list also proves that exactly one call was made.
        EXPECT_EQ(std::vector<std::string>{expected}, device.CallsNamed("SetTextureParams")) << "mode " << c.mode << " aniso " << c.aniso;
    }
}

TEST_F(TextureSettingsTest, FilteringModeAppliesToEveryTextureAndLimitsAreReportedButKept)
{
    FakeTexture* a = NewFakeTexture();
    FakeTexture* b = NewFakeTexture();
    device.ClearCalls();
    SetAnisotropicFilteringMode(kAnisoForceEnabled, false);
    EXPECT_EQ(2, device.CountCalls("SetTextureParams"));
    int minimum = 0, maximum = 0;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(9, minimum);
    EXPECT_EQ(16, maximum);
    device.ClearCalls();
    SetAnisotropicFilteringMode(kAnisoForceEnabled, false); // unchanged, not forced: nothing
    EXPECT_EQ(0, device.CountCalls("SetTextureParams"));
    (void)a;
    (void)b;

    ConsoleCapture capture;
    // Both values lie outside 1 to 16: each is reported on the console, yet read back as given.
    SetAnisoLimits(0, 20);
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(20, maximum);
    EXPECT_TRUE(capture.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(capture.Contains("gUserMaxAniso > 16"));
}

TEST_F(TextureSettingsTest, SettersApplyOnlyWhenTheValueChangesAndFileValuesAreClamped)
{
    FakeTexture* texture = NewFakeTexture();
    device.ClearCalls();
    texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetAnisoLevel(1); // the default
    // Five setter calls give two device calls: the first trilinear and the first clamp. The
    // repeats and the default level change nothing.
    EXPECT_EQ(2, device.CountCalls("SetTextureParams"));

    struct Case
    {
        int filter, wrap, expectedFilter, expectedWrap;
    };
    // Filter is clamped to 0..2 and wrap to 0..1, so -1 and 5 become 0 and 1, 7 and -3 become 2
    // and 0, and 1 and 1 stay.
    for (const Case& c : {Case{-1, 5, 0, 1}, Case{7, -3, 2, 0}, Case{1, 1, 1, 1}})
    {
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_WrapMode = c.wrap;
        settings.m_Aniso = 77;
        settings.CheckConsistency();
        EXPECT_EQ(c.expectedFilter, settings.m_FilterMode);
        EXPECT_EQ(c.expectedWrap, settings.m_WrapMode);
        EXPECT_EQ(77, settings.m_Aniso); // not checked
    }
}

TEST_F(TextureSettingsTest, SRGBReachesTheDeviceOnlyInLinearSpace)
{
    FakeTexture* texture = NewFakeTexture();
    texture->SetColorSpaceNoApply(1);
    for (int space : {0, 1})
    {
        ScopedColorSpace colorSpace(space);
        device.ClearCalls();
        texture->ApplySettings();
        ASSERT_EQ(1, device.CountCalls("SetTextureParams"));
        // The flag is the last argument, so its digit is the second character from the end, just
        // before the closing bracket.
        EXPECT_EQ(space == 1 ? '1' : '0', device.CallsNamed("SetTextureParams")[0].rbegin()[1]) << space;
    }
}

TEST_F(TextureSettingsTest, PropertyReferencesStayConsistent)
{
    FakeTexture* texture = NewFakeTexture();
    RecordingPropertyUser users[3];
    for (RecordingPropertyUser& user : users)
        texture->AddPropertyReference(&user);
    EXPECT_EQ(2, users[2].GetBoundTextureSlot());

    // The last user fills the freed slot: users[2] moves from slot 2 to 0 and must learn its new
    // slot, while users[1] stays at 1.
    texture->RemovePropertyReference(&users[0], 0);
    ASSERT_EQ(2, texture->GetPropertyReferenceCount());
    EXPECT_EQ(&users[2], texture->GetPropertyReference(0));
    EXPECT_EQ(0, users[2].GetBoundTextureSlot());
    EXPECT_EQ(nullptr, users[0].GetBoundTexture());

    texture->SetMipMapBias(0.5f);
    EXPECT_EQ(0.5f, users[1].mipBias);
    EXPECT_EQ(0.5f, users[2].mipBias);
    EXPECT_EQ(-1.0f, users[0].mipBias);
    texture->SetUVScale(0.5f, 0.75f);
    EXPECT_EQ(0.75f, users[2].uvY);

    // Destroying the texture leaves no environment pointing at it.
    DeleteObject(texture);
    EXPECT_EQ(nullptr, users[1].GetBoundTexture());
    EXPECT_EQ(nullptr, users[2].GetBoundTexture());
}

TEST_F(TextureSettingsTest, MasterTextureLimitReloadsEveryTextureOnlyOnAChange)
{
    int procedural = 0, sprites = 0;
    // The hooks capture nothing, so they reach this test's counters through static pointers.
    static int* s_Procedural;
    static int* s_Sprites;
    s_Procedural = &procedural;
    s_Sprites = &sprites;
    TextureReloadHooks saved = GetTextureReloadHooks();
    // A full reload counts 1 and any other combination 100, so the final 101 means one full reload
    // and one partial.
    GetTextureReloadHooks().reloadProceduralMaterialTextures = [](bool unload, bool load) { *s_Procedural += (unload && load) ? 1 : 100; };
    GetTextureReloadHooks().markAllSpriteUVsDirty = [] { ++*s_Sprites; };

    FakeTexture* a = NewFakeTexture();
    FakeTexture* b = NewFakeTexture();
    const int before = Texture::GetMasterTextureLimit();
    Texture::SetMasterTextureLimit(before, true);
    EXPECT_EQ(0, a->uploads);
    // With false the limit changes but no texture is reloaded.
    Texture::SetMasterTextureLimit(before + 1, false);
    EXPECT_EQ(0, a->uploads);
    Texture::SetMasterTextureLimit(before + 2, true);
    EXPECT_EQ(1, a->unloads);
    EXPECT_EQ(1, b->uploads);
    EXPECT_EQ(1, procedural);
    EXPECT_EQ(1, sprites);

    RecordingPropertyUser user;
    a->AddPropertyReference(&user);
    // Unload without load: unloads rises to 2 while uploads stays at 1.
    Texture::ReloadAllTextures(true, false, true);
    EXPECT_EQ(2, a->unloads);
    EXPECT_EQ(1, a->uploads);
    EXPECT_EQ(nullptr, user.GetBoundTexture()); // references cleared on unload
    EXPECT_EQ(101, procedural);

    Texture::SetMasterTextureLimit(before, false);
    // The test's hooks write to local counters, so they must not outlive it.
    GetTextureReloadHooks() = saved;
}

TEST_F(TextureSettingsTest, TexturesAreFoundByTheirDeviceIdUntilReleased)
{
    FakeTexture* a = NewFakeTexture();
    FakeTexture* b = NewFakeTexture();
    TextureByIdMap::Register(a->GetTextureID(), a);
    TextureByIdMap::Register(a->GetTextureID(), b); // an existing entry is kept
    EXPECT_EQ(a, TextureByIdMap::Find(a->GetTextureID()));
    // Copied first, because the texture cannot be asked once it is deleted.
    const TextureID id = a->GetTextureID();
    DeleteObject(a);
    EXPECT_EQ(nullptr, TextureByIdMap::Find(id));
}

TEST_F(TextureSettingsTest, TheTextureClassReplacesItsPlaceholder)
{
    const ClassRecord* record = ClassRecordForId(kClassID_Texture);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("Texture", record->name);
    EXPECT_TRUE(record->isAbstract);
    EXPECT_EQ(kClassID_NamedObject, record->base->classID);
    EXPECT_EQ(&Texture::RegisterClassCallbacks, GetBuiltClassCallbacks(kClassID_Texture));
}
