// KyrelEngine.Sprite, SpriteRenderer and Sprites.DataUtility as compiled scripts use them, over
// the started player: a sprite's placement in its texture, the coordinates and padding the UI
// reads, the refusals of a tightly packed sprite, and a sprite renderer's sprite and colour.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Sprite.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/LiveEngine.h"

namespace spritecallstest
{
using KyrelEngine::Vector4;

// Tests build a native sprite and hand its managed object to the calls scripts make. They then
// write to the native fields between calls, so a changed answer shows that the managed side reads
// the sprite afresh. Managed objects made along the way are added to m_Made of the base fixture.
class SpriteCalls : public LiveObjectsTest
{
protected:
    // A 16 x 16 sprite at (8, 4) of its texture, border (2, 3, 4, 5).
    ::Sprite& MakeSprite(KyrelEngine::Sprite*& managed)
    {
        ::Sprite* sprite = static_cast<::Sprite*>(CreateObjectByClassId(kClassID_Sprite, 0, kMemBaseObject, kCreateObjectDefault));
        // The sprite's own rect starts at (0, 0) while its place in the texture starts at (8, 4),
        // so a call that mixed the two up would give a different answer.
        sprite->m_Rect = Rectf(0, 0, 16, 16);
        sprite->m_RD.textureRect = Rectf(8, 4, 16, 16);
        // The order is left, bottom, right, top, as the inner coordinates expected below show.
        sprite->m_Border = Vector4f(2, 3, 4, 5);
        managed = static_cast<KyrelEngine::Sprite*>(ObjectToScriptingObject(sprite));
        m_Made.push_back(managed);
        return *sprite;
    }
    // Exact comparison works here because each expected coordinate is a small whole number over 64
    // or 32, which a float holds without rounding.
    static bool Same(const Vector4& a, const Vector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

};

TEST_F(SpriteCalls, CoordinatesAndPaddingFollowTheTexture)
{
    KyrelEngine::Sprite* managed = nullptr;
    ::Sprite& sprite = MakeSprite(managed);
    // With no texture there is no size to divide by, and both coordinate calls are expected to
    // answer the full 0..1 range.
    const Vector4 whole{0, 0, 1, 1};
    EXPECT_EQ(nullptr, KyrelEngine::Sprite_get_texture(managed));
    EXPECT_TRUE(Same(whole, KyrelEngine::DataUtility_GetOuterUV(managed)));
    EXPECT_TRUE(Same(whole, KyrelEngine::DataUtility_GetInnerUV(managed)));

    KyrelEngine::Texture2D* texture = KyrelEngine::Texture2D_New(64, 32, 4, false);
    m_Made.push_back(texture);
    // The texture is made through the managed call but the render data points at the native
    // object, so the managed one is converted first.
    sprite.m_RD.texture = PPtr<Texture2D>(ScriptingObjectToObject<::Texture2D>(texture));
    EXPECT_EQ(texture, KyrelEngine::Sprite_get_texture(managed));
    // Nothing was cut away: the inner coordinates are the outer ones moved in by the border.
    EXPECT_TRUE(Same(Vector4{0, 0, 0, 0}, KyrelEngine::DataUtility_GetPadding(managed)));
    // Left and bottom are 8/64 and 4/32; right and top add the 16 pixel size, (8 + 16)/64 and (4 +
    // 16)/32.
    EXPECT_TRUE(Same(Vector4{8.0f / 64, 4.0f / 32, 24.0f / 64, 20.0f / 32}, KyrelEngine::DataUtility_GetOuterUV(managed)));
    // The border (2, 3, 4, 5) moves each side inwards: 8 + 2 = 10, 4 + 3 = 7, 24 - 4 = 20 and 20 -
    // 5 = 15, over the same 64 and 32.
    EXPECT_TRUE(Same(Vector4{10.0f / 64, 7.0f / 32, 20.0f / 64, 15.0f / 32}, KyrelEngine::DataUtility_GetInnerUV(managed)));

    // The minimum size is what the borders alone take up: left plus right is 4 + 8 = 12, bottom
    // plus top is 6 + 10 = 16.
    sprite.m_Border = Vector4f(4, 6, 8, 10);
    const KyrelEngine::Vector2 minimum = KyrelEngine::DataUtility_GetMinSize(managed);
    EXPECT_EQ(12.0f, minimum.x);
    EXPECT_EQ(16.0f, minimum.y);
    EXPECT_EQ(16.0f, KyrelEngine::Sprite_get_rect(managed).m_Width);
    // MakeSprite sets no scale, so 100 is what a newly created sprite carries.
    EXPECT_EQ(100.0f, KyrelEngine::Sprite_get_pixelsPerUnit(managed));
    EXPECT_EQ(10.0f, KyrelEngine::Sprite_get_border(managed).w);
}

TEST_F(SpriteCalls, ATightlyPackedSpriteHasNoTextureRect)
{
    KyrelEngine::Sprite* managed = nullptr;
    ::Sprite& sprite = MakeSprite(managed);
    // The rect is answered before settingsRaw is touched, so the refusals that follow come from
    // that field alone.
    EXPECT_EQ(8.0f, KyrelEngine::Sprite_get_textureRect(managed).m_XMin);
    // Only the lowest bit is set: packed, but without the second bit that marks a rectangle.
    sprite.m_RD.settingsRaw = 1;
    EXPECT_EQ("KyrelException: Sprite is not rectangle-packed. TextureRect is invalid.",
              liveengine::RaisedBy([&] { KyrelEngine::Sprite_get_textureRect(managed); }));
    EXPECT_EQ("KyrelException: Sprite is not rectangle-packed. TextureRectOffset is invalid.",
              liveengine::RaisedBy([&] { KyrelEngine::Sprite_get_textureRectOffset(managed); }));
    // The sprite's own rect does not depend on how it was packed, so it is still answered.
    EXPECT_EQ(16.0f, KyrelEngine::Sprite_get_rect(managed).m_Height);
    // Rectangle-packed (both low bits) is not tight.
    sprite.m_RD.settingsRaw = 3;
    EXPECT_EQ("", liveengine::RaisedBy([&] { KyrelEngine::Sprite_get_textureRect(managed); }));

    // The native sprite is gone after this, so the reference named sprite must not be used again;
    // the managed object stays and has to raise.
    KyrelEngine::Object_DestroyImmediate(managed);
    // Searching backwards from position 0 can match at the start only, so a result of 0 means that
    // the text begins with the exception's name, whatever message follows.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KyrelEngine::DataUtility_GetPadding(managed); }).rfind("NullReferenceException", 0));
    // Gizmos draw nothing in the player, and say nothing.
    KyrelEngine::Vector3 from{0, 0, 0}, to{1, 1, 1};
    KyrelEngine::Color white{1, 1, 1, 1};
    EXPECT_EQ("", liveengine::RaisedBy([&] {
                  TalvexICall::KyrelEngine_Gizmos::INTERNAL_CALL_DrawLine(&from, &to);
                  TalvexICall::KyrelEngine_Gizmos::INTERNAL_set_color(&white);
              }));
}

TEST_F(SpriteCalls, ASpriteRendererTakesItsSpriteAndColour)
{
    KyrelEngine::GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew("Sprite"));
    m_Made.push_back(gameObject);
    // The component is asked for by class name and comes back as a general type, hence the cast;
    // the assertion after it stops the test before a null is used.
    auto* renderer = static_cast<KyrelEngine::SpriteRenderer*>(KyrelEngine::GameObject_AddComponent(gameObject, TalvexStringNew("SpriteRenderer")));
    ASSERT_NE(nullptr, renderer);
    ::SpriteRenderer* native = ScriptingObjectToObject<::SpriteRenderer>(renderer);
    KyrelEngine::Sprite* managed = nullptr;
    ::Sprite& sprite = MakeSprite(managed);

    KyrelEngine::SpriteRenderer_set_sprite(renderer, managed);
    // The renderer is compared by instance ID, which is how its sprite pointer names the object.
    EXPECT_EQ(sprite.GetInstanceID(), native->GetSprite().GetInstanceID());
    // Null is a valid value: it clears the sprite and leaves instance ID 0.
    KyrelEngine::SpriteRenderer_set_sprite(renderer, nullptr);
    EXPECT_EQ(0, native->GetSprite().GetInstanceID());

    // Stored as given, without any check.
    KyrelEngine::SpriteRenderer_set_color(renderer, KyrelEngine::Color{2.0f, -1.0f, 0.5f, 1.0f});
    // Red and green are read back through the managed getter and blue from the native renderer, so
    // both ends are checked.
    const KyrelEngine::Color color = KyrelEngine::SpriteRenderer_get_color(renderer);
    EXPECT_EQ(2.0f, color.r);
    EXPECT_EQ(-1.0f, color.g);
    EXPECT_EQ(0.5f, native->GetColor().b);
}
} // namespace spritecallstest
