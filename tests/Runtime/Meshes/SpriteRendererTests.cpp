/*
 * Checks how sprite renderers are merged into dynamic batches, how their tint is packed, and how
 * animation reaches their sprite. The fixture builds small sprites and renderers, passes them to
 * RenderMultiple as batch instances, and reads the outcome from a recording device: either its log
 * of begin and end calls or the last vertices and indices drawn. The binding tests go through the
 * free functions first and then through the binding object found in the registry.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
// Registers the sprite classes once per process and initialises the renderer class for each test,
// with helpers that create sprites and renderers and run a batch.
class SpriteRendererTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            SetClassCallbacks(Sprite::kClassID, &Sprite::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(SpriteRenderer::kClassID, &SpriteRenderer::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        rendertest::RenderingTest::SetUp();
        SpriteRenderer::InitializeClass();
    }

    void TearDown() override
    {
        rendertest::RenderingTest::TearDown();
        SpriteRenderer::CleanupClass();
    }

    // A sprite of indexCount indices over three vertices.
    Sprite* NewSprite(int indexCount)
    {
        Sprite* sprite = static_cast<Sprite*>(CreateObjectByClassId(kClassID_Sprite, 0, kMemBaseObject, kCreateObjectDefault));
        sprite->m_RD.vertices.resize(3);
        sprite->m_RD.vertices[1].pos = Vector3f(1, 0, 0);
        sprite->m_RD.vertices[2].pos = Vector3f(0, 1, 0);
        // The indices cycle through 0, 1 and 2, so a sprite can have thousands of them while
        // referring to only three vertices.
        for (int i = 0; i < indexCount; i++)
            sprite->m_RD.indices.push_back(uint16_t(i % 3));
        return sprite;
    }

    // A null sprite is accepted and produces a renderer with nothing to draw.
    SpriteRenderer& NewRenderer(Sprite* sprite)
    {
        GameObject& object = xformtest::MakeGameObject("sprite");
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(xformtest::AddComponent(object, SpriteRenderer::kClassID));
        renderer.SetSprite(PPtr<Sprite>(sprite));
        return renderer;
    }

    // Draws a run of renderers with these index counts (0: no sprite) and returns the index
    // counts of the batches begun.
    std::vector<std::string> Batches(std::initializer_list<int> counts)
    {
        std::vector<BatchInstanceData> instances;
        for (int c : counts)
        {
            SpriteRenderer& renderer = NewRenderer(c > 0 ? NewSprite(c) : nullptr);
            BatchInstanceData data;
            data.xform.SetIdentity();
            data.renderer = &renderer;
            data.subsetIndex = 0;
            data.xformType = 0;
            instances.push_back(data);
        }
        // Drops whatever was recorded while the objects were created, so only the calls made by
        // RenderMultiple are counted.
        device.ClearCalls();
        ChannelAssigns channels;
        SpriteRenderer::RenderMultiple(instances.data(), int(instances.size()), channels);
        std::vector<std::string> result;
        for (const std::string& call : device.CallsNamed("BeginDynamicBatching"))
        {
            // "BeginDynamicBatching(0xd, vertices, indices, 0) -> 1": keep the index count.
            const size_t second = call.find(", ", call.find(", ") + 2);
            // The text between the second and third commas is the index count. A call logged as
            // (0xd, 6, 12, 0) yields "12".
            result.push_back(call.substr(second + 2, call.find(',', second + 2) - second - 2));
        }
        // Every batch that is begun must also be ended.
        EXPECT_EQ(result.size(), device.CallsNamed("EndDynamicBatching").size());
        return result;
    }
};
} // namespace

TEST_F(SpriteRendererTest, BatchesHoldAtMost2048Indices)
{
    // 1200 + 1200 = 2400 exceeds the limit and splits, while 1024 + 1024 = 2048 fits exactly, so
    // the limit is inclusive.
    EXPECT_EQ((std::vector<std::string>{"1200", "1200"}), Batches({1200, 1200}));
    EXPECT_EQ((std::vector<std::string>{"2048"}), Batches({1024, 1024}));
    // A large sprite between small ones: the run before it, it alone, then the rest.
    EXPECT_EQ((std::vector<std::string>{"12", "3000", "6"}), Batches({6, 6, 3000, 3, 3}));
    // A sprite over the limit is still drawn, alone, even when it opens the run.
    EXPECT_EQ((std::vector<std::string>{"3000", "6"}), Batches({3000, 6}));
    // Missing sprites add nothing; a run of only missing sprites draws nothing.
    EXPECT_EQ((std::vector<std::string>{"6"}), Batches({0, 3, 0, 3, 0}));
    EXPECT_TRUE(Batches({0, 0}).empty());
}

TEST_F(SpriteRendererTest, BatchedRunOfOneSpriteKeepsEachTintAndPlace)
{
    // Three renderers share one sprite (its indices checked once, its lookup reused); the tint
    // changes in the middle of the run and back, and each entry has its own place.
    Sprite* sprite = NewSprite(3);
    // The first and last tints match, so a colour kept over from the middle entry would be caught
    // on the third.
    const ColorRGBA tints[3] = {ColorRGBA(1, 1, 1, 1), ColorRGBA(1, 0, 0, 1), ColorRGBA(1, 1, 1, 1)};
    std::vector<BatchInstanceData> instances;
    for (int i = 0; i < 3; i++)
    {
        SpriteRenderer& renderer = NewRenderer(sprite);
        renderer.SetColor(tints[i]);
        BatchInstanceData data;
        // The entries are placed at x = 0, 10 and 20.
        data.xform.SetTranslate(Vector3f(float(10 * i), 0, 0));
        data.renderer = &renderer;
        data.subsetIndex = 0;
        data.xformType = 0;
        instances.push_back(data);
    }
    ChannelAssigns channels;
    SpriteRenderer::RenderMultiple(instances.data(), 3, channels);
    // Position, colour, uv: 24 bytes a vertex.
    const std::vector<uint8_t>& drawn = device.GetRecordingDynamicVBO().lastDrawnVertices;
    // Three renderers of three vertices make nine in one draw. Position takes 12 bytes, packed
    // colour 4 and uv 8.
    ASSERT_EQ(size_t(9 * 24), drawn.size());
    for (int i = 0; i < 3; i++)
    {
        float position[3];
        // Reads the second vertex of entry i, which is (1, 0, 0) in the sprite, so the expected x
        // values are 1, 11 and 21.
        std::memcpy(position, drawn.data() + (3 * i + 1) * 24, 12);
        EXPECT_EQ(float(10 * i) + 1.0f, position[0]) << "entry " << i;
        uint32_t color;
        // Reads the third vertex of the entry, 12 bytes in, past the position. For entry 1 that is
        // vertex 5, byte 5 * 24 + 12 = 132.
        std::memcpy(&color, drawn.data() + (3 * i + 2) * 24 + 12, 4);
        EXPECT_EQ(static_cast<SpriteRenderer*>(instances[size_t(i)].renderer)->GetPackedColor(), color)
            << "entry " << i;
    }
    // Without this the colour checks above could pass even if every entry were drawn with the same
    // tint.
    EXPECT_NE(static_cast<SpriteRenderer*>(instances[0].renderer)->GetPackedColor(),
              static_cast<SpriteRenderer*>(instances[1].renderer)->GetPackedColor());
    // Each sprite's own indices 0, 1, 2 are moved up by the vertices already written: by 0, then
    // 3, then 6.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}), device.GetRecordingDynamicVBO().lastDrawnIndices);
}

TEST_F(SpriteRendererTest, PackedColourIsLinearisedInLinearSpace)
{
    SpriteRenderer& renderer = NewRenderer(NewSprite(3));
    renderer.SetColor(ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f));
    {
        // Applies only inside these braces; the last expectation runs after the previous colour
        // space is back.
        ScopedColorSpace linear(1);
        const uint32_t packed = renderer.GetPackedColor();
        // An sRGB value of 0.5 is about 0.214 in linear light, and 0.214 * 255 rounds to 55. Alpha
        // stays at 0.5 * 255, rounded to 128.
        EXPECT_EQ(55u, packed & 0xFF);
        EXPECT_EQ(55u, (packed >> 16) & 0xFF);
        EXPECT_EQ(128u, packed >> 24); // alpha never converted
    }
    EXPECT_EQ(128u, renderer.GetPackedColor() & 0xFF);
}

TEST_F(SpriteRendererTest, SpriteChangesAndBinding)
{
    Sprite* sprite = NewSprite(3);
    SpriteRenderer& renderer = NewRenderer(sprite);
    EXPECT_FALSE(renderer.GetCastShadows());
    EXPECT_FALSE(renderer.GetReceiveShadows());
    // Clears the dirty bounds left by setup, so that later dirtiness can only come from a sprite
    // change.
    renderer.UpdateTransformInfoIfDirty();
    EXPECT_FALSE(renderer.IsBoundsDirty());
    renderer.SetSprite(PPtr<Sprite>(sprite));
    EXPECT_FALSE(renderer.IsBoundsDirty()) << "the same sprite again changes nothing";

    // Starts away from 0 so that the value written by a successful call can be told from one left
    // alone.
    uint32_t attribute = 7;
    // The name is not enough: the flag has to be true as well, and m_Color is refused even with
    // it.
    EXPECT_FALSE(SpriteRendererGenerateBinding("m_Sprite", false, attribute));
    EXPECT_TRUE(SpriteRendererGenerateBinding("m_Sprite", true, attribute));
    EXPECT_EQ(0u, attribute);
    EXPECT_FALSE(SpriteRendererGenerateBinding("m_Color", true, attribute));
    Sprite* other = NewSprite(6);
    // The sprite is passed by instance ID, and a different sprite makes the bounds dirty again.
    SpriteRendererSetPPtrValue(renderer, other->GetInstanceID());
    EXPECT_EQ(other->GetInstanceID(), SpriteRendererGetPPtrValue(renderer));
    EXPECT_TRUE(renderer.IsBoundsDirty());
}

namespace
{
TEST_F(SpriteRendererTest, TheClassRegistersItsSpriteBinding)
{
    IAnimationBinding* binding = AnimationBindingRegistry::GetCustomBinding(kBindSpriteRenderer);
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(kClassID_SpriteRenderer, AnimationBindingRegistry::GetCustomBindingClassID(kBindSpriteRenderer));
    GenericBinding generated;
    // A marker value: the two refused calls must leave it at 5, and the accepted one sets it to 0.
    generated.attribute = 5;
    EXPECT_FALSE(binding->GenerateBinding("m_Sprite", false, generated));
    EXPECT_FALSE(binding->GenerateBinding("m_Color", true, generated));
    EXPECT_EQ(5u, generated.attribute);
    EXPECT_TRUE(binding->GenerateBinding("m_Sprite", true, generated));
    EXPECT_EQ(0u, generated.attribute);

    Sprite* first = NewSprite(3);
    Sprite* second = NewSprite(6);
    SpriteRenderer& renderer = NewRenderer(first);
    BoundCurve bound;
    bound.bindingType = kBindSpriteRenderer;
    bound.binding = binding;
    bound.target = &renderer;
    // Another marker, showing that BindValue does not write to the curve's attribute; it just
    // returns the class of object the curve carries.
    bound.attribute = 9;
    EXPECT_EQ(kClassID_Sprite, binding->BindValue(renderer, generated, bound));
    EXPECT_EQ(9u, bound.attribute) << "the binding keeps nothing of its own";
    EXPECT_EQ(first->GetInstanceID(), binding->GetPPtrValue(bound));
    // Written as an ID through the binding, then read back from the renderer itself as the sprite,
    // so the change is seen outside the binding.
    binding->SetPPtrValue(bound, second->GetInstanceID());
    EXPECT_EQ(second, renderer.GetSprite().Get());
    // The binding carries object references, so reading it as a float gives 0.
    EXPECT_EQ(0.0f, binding->GetFloatValue(bound));
    EXPECT_EQ("", binding->CurveAttributeToSerializedPropertyPath(0));
}
} // namespace
