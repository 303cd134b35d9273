/*
 * Drives the animation bindings for renderers from attribute text to a value on the object. Each
 * test fetches one binding from the registry and lets GenerateBinding turn a curve's attribute
 * into a GenericBinding, a word that knows no object. BindValue then resolves that word against
 * one renderer into a BoundCurve, through which the get and set calls read and write. Blend shape
 * weights, material slots and material properties are covered in turn, and refused attributes are
 * checked beside accepted ones.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
using rendertest::TestRenderer;

class AnimationBindingTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        // The static's initializer runs once per process, so the classes are registered and the
        // class tables built a single time, ahead of the first base SetUp. The calls below it run
        // again for each test.
        static const bool registered = [] {
            rendertest::RegisterMeshRendererClasses();
            SetClassCallbacks(SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        rendertest::RenderingTest::SetUp();
        EnsureShaderClassesRegistered();
        Tintforge::ShaderSystemInit();
        rendertest::InitializeMeshRendererClasses();
        Renderer::InitializeClass();
        SkinnedMeshRenderer::InitializeClass();
        BuildMessageHandlerTables();
    }

    void TearDown() override
    {
        // The base fixture is torn down while the renderer classes are still initialized; their
        // cleanup follows. Assigning a default SkinnedMeshServices keeps whatever one test
        // installed there from reaching the next.
        rendertest::RenderingTest::TearDown();
        SkinnedMeshRenderer::CleanupClass();
        MeshRenderer::CleanupClass();
        GetSkinnedMeshServices() = SkinnedMeshServices();
    }

    // Builds a skinned renderer whose mesh has one channel per name, in the given order, so a
    // position in the list is the channel index the tests expect. Duplicate and empty names are
    // kept as they are.
    SkinnedMeshRenderer& SkinnedWithChannels(const std::vector<const char*>& names)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        for (const char* name : names)
        {
            MeshBlendShapeChannel channel;
            channel.name.SetText(name, kMemDefault);
            // Must be the same hash GenerateBinding puts in the attribute, since channels are
            // found by comparing hashes. The name itself is still needed for the way back from a
            // serialized path to a curve attribute.
            channel.nameHash = AnimationBindingCRC32(name);
            mesh->GetBlendShapesForWrite().channels.push_back(channel);
        }
        GameObject& object = xformtest::MakeGameObject("skinned");
        SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(xformtest::AddComponent(object, SkinnedMeshRenderer::kClassID));
        renderer.SetMesh(PPtr<Mesh>(mesh));
        return renderer;
    }

    // The four components of _Color all differ, so reading the wrong one shows up in the value.
    Material* ColorMaterial()
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(
            ("Shader \"C\" { Properties { _Color (\"c\", Color) = (0.25,0.5,0.75,1) } SubShader { " + ProgramPass("") + " } }").c_str()));
        return Material::CreateMaterial(*shader, 0);
    }
};

TEST_F(AnimationBindingTest, BlendShapeNamesBindByTheirHash)
{
    IAnimationBinding* binding = AnimationBindingRegistry::GetCustomBinding(kBindBlendShape);
    ASSERT_NE(nullptr, binding);
    EXPECT_EQ(kClassID_SkinnedMeshRenderer, AnimationBindingRegistry::GetCustomBindingClassID(kBindBlendShape));
    SkinnedMeshRenderer& renderer = SkinnedWithChannels({"smile", "Smile", "", "Smile"});
    struct Case
    {
        const char* attribute;
        bool reference;
        bool claimed;
        // The channel index BindValue should find, or -1 when there is none to find.
        int bound;
    };
    const Case cases[] = {
        {"blendShape.Smile", false, true, 1},  // not "smile"; the first of the two "Smile"
        {"blendShape.smile", false, true, 0},
        {"blendShape.", false, true, 2},       // the channel with the empty name
        {"blendShape.Frown", false, true, -1}, // claimed, but no such channel
        {"blendShapes.Smile", false, false, -1},
        {"BlendShape.Smile", false, false, -1},
        {"blendShape.Smile", true, false, -1},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic;
        // A refused attribute ends its case here, because its GenericBinding has nothing to bind.
        ASSERT_EQ(c.claimed, binding->GenerateBinding(c.attribute, c.reference, generic)) << c.attribute;
        if (!c.claimed)
            continue;
        BoundCurve curve;
        const int valueClass = binding->BindValue(renderer, generic, curve);
        EXPECT_EQ(c.bound < 0 ? -1 : kAnimationFloatValueClass, valueClass) << c.attribute;
        if (c.bound >= 0)
        {
            EXPECT_EQ(uint32_t(c.bound), curve.attribute) << c.attribute;
        }
    }
    // Only the part after the prefix is hashed: the word for blendShape.Smile is the CRC of Smile
    // alone.
    EXPECT_EQ(AnimationBindingCRC32("Smile"), [&] {
        GenericBinding generic;
        binding->GenerateBinding("blendShape.Smile", false, generic);
        return generic.attribute;
    }());

    // A target and a channel index are all the accessors need, so this curve is filled by hand
    // without BindValue. Channel 1 is the first Smile.
    BoundCurve curve;
    curve.target = &renderer;
    curve.attribute = 1;
    binding->SetFloatValue(curve, 40.0f);
    EXPECT_FLOAT_EQ(40.0f, binding->GetFloatValue(curve));

    SkinnedMeshRenderer& ab = SkinnedWithChannels({"A", "B"});
    // From path to attribute the index is looked up in the renderer's mesh: 1 gives B, while 2
    // lies past the two channels and gives an empty string, as does a null object. The opposite
    // direction only formats the number, so 7 is accepted with no renderer to check it against.
    EXPECT_EQ("blendShape.B", binding->SerializedPropertyPathToCurveAttribute(&ab, "m_BlendShapeWeights.Array.data[1]"));
    EXPECT_EQ("", binding->SerializedPropertyPathToCurveAttribute(&ab, "m_BlendShapeWeights.Array.data[2]"));
    EXPECT_EQ("", binding->SerializedPropertyPathToCurveAttribute(nullptr, "m_BlendShapeWeights.Array.data[0]"));
    EXPECT_EQ("m_BlendShapeWeights.Array.data[7]", binding->CurveAttributeToSerializedPropertyPath(7));
}

TEST_F(AnimationBindingTest, MaterialSlotsFromReferenceCurves)
{
    IAnimationBinding* binding = AnimationBindingRegistry::GetCustomBinding(kBindRendererMaterialSlot);
    ASSERT_NE(nullptr, binding);
    TestRenderer& renderer = MakeRenderer("r");
    renderer.SetMaterialCount(2);
    Material* material = ColorMaterial();
    struct Case
    {
        const char* attribute;
        bool reference;
        bool claimed;
        uint32_t slot;
    };
    // The slot number is parsed leniently about a leading space but must not be negative, and the
    // brackets must be there. The same text on a curve that is not a reference curve is refused,
    // since a slot holds an object and not a float.
    const Case cases[] = {
        {"m_Materials.Array.data[1]", true, true, 1},   {"m_Materials.Array.data[ 0]", true, true, 0},
        {"m_Materials.Array.data[-1]", true, false, 0}, {"m_Materials.Array.data[1]", false, false, 0},
        {"m_Materials.Array.data1", true, false, 0},    {"m_Material.Array.data[1]", true, false, 0},
        {"", true, false, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic;
        ASSERT_EQ(c.claimed, binding->GenerateBinding(c.attribute, c.reference, generic)) << c.attribute;
        if (c.claimed)
        {
            EXPECT_EQ(c.slot, generic.attribute) << c.attribute;
        }
    }
    BoundCurve curve;
    curve.target = &renderer;
    GenericBinding generic;
    ASSERT_TRUE(binding->GenerateBinding("m_Materials.Array.data[1]", true, generic));
    // BindValue returns the class of the value the curve carries: Material here,
    // kAnimationFloatValueClass for the float bindings.
    EXPECT_EQ(kClassID_Material, binding->BindValue(renderer, generic, curve));
    curve.target = &renderer;
    binding->SetPPtrValue(curve, material->GetInstanceID());
    EXPECT_EQ(material->GetInstanceID(), renderer.GetMaterial(1).GetInstanceID());
    EXPECT_EQ(material->GetInstanceID(), binding->GetPPtrValue(curve));
    // Slot 2 of two: nothing set, nothing read.
    curve.attribute = 2;
    binding->SetPPtrValue(curve, material->GetInstanceID());
    EXPECT_EQ(0, binding->GetPPtrValue(curve));
}

TEST_F(AnimationBindingTest, MaterialPropertiesThroughTheRenderersBlock)
{
    IAnimationBinding* binding = AnimationBindingRegistry::GetCustomBinding(kBindRendererMaterialProperty);
    ASSERT_NE(nullptr, binding);
    // The attribute word keeps the low 28 bits of the name's CRC, which frees the top four for the
    // component and the kind.
    const uint32_t hash = AnimationBindingCRC32("_Color") & 0x0FFFFFFFu;
    struct Case
    {
        const char* attribute;
        bool claimed;
        uint32_t word;
    };
    // Bits 28 and 29 hold the component, bits 30 and 31 the kind: 0 for a vector component, 1 for
    // a colour component, 2 for a plain float. So _Color.a adds 0x40000000 and 0x30000000 to the
    // hash, 0x70000000 in all, and _MainTex_ST.z adds only 0x20000000. A suffix must be exactly
    // one known component letter.
    const Case cases[] = {
        {"material._Color.a", true, hash | 1u << 30 | 3u << 28}, {"material._Color.r", true, hash | 1u << 30},
        {"material._MainTex_ST.z", true, (AnimationBindingCRC32("_MainTex_ST") & 0x0FFFFFFFu) | 2u << 28},
        {"material._Glossiness", true, (AnimationBindingCRC32("_Glossiness") & 0x0FFFFFFFu) | 2u << 30},
        {"material._Color.rgb", false, 0}, {"material._Color.q", false, 0}, {"material._Color.", false, 0}, {"materials._Color.r", false, 0},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic;
        ASSERT_EQ(c.claimed, binding->GenerateBinding(c.attribute, false, generic)) << c.attribute;
        if (c.claimed)
        {
            EXPECT_EQ(c.word, generic.attribute) << c.attribute;
        }
    }
    GenericBinding reference;
    EXPECT_FALSE(binding->GenerateBinding("material._Color.r", true, reference));

    // Values come from the first material that has the property, then from the block.
    TestRenderer& renderer = MakeRenderer("r");
    // Only slot 1 is given the material with _Color, so the search has to go on past slot 0.
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(PPtr<Material>(ColorMaterial()), 1);
    GenericBinding generic;
    ASSERT_TRUE(binding->GenerateBinding("material._Color.g", false, generic));
    BoundCurve curve;
    ASSERT_EQ(kAnimationFloatValueClass, binding->BindValue(renderer, generic, curve));
    curve.target = &renderer;
    // Binding replaces the name's CRC in the low 28 bits with the FastPropertyName index, the key
    // the property block is searched by below.
    EXPECT_EQ(uint32_t(FastPropertyName().Init("_Color")), curve.attribute & 0x0FFFFFFFu);
    EXPECT_FLOAT_EQ(0.5f, binding->GetFloatValue(curve));

    // In linear space a red of 0.5 is stored linear (about 0.2140) and read back as 0.5; alpha
    // is stored as given.
    ScopedColorSpace linear(1);
    // The curve is bound again for each component, because the component is part of the attribute
    // word.
    ASSERT_TRUE(binding->GenerateBinding("material._Color.r", false, generic));
    binding->BindValue(renderer, generic, curve);
    binding->SetFloatValue(curve, 0.5f);
    const float* stored = renderer.GetCustomProperties()->FindVector(int(curve.attribute & 0x0FFFFFFFu));
    ASSERT_NE(nullptr, stored);
    EXPECT_NEAR(0.2140f, stored[0], 1e-4f);
    EXPECT_NEAR(0.5f, binding->GetFloatValue(curve), 1e-5f);
    ASSERT_TRUE(binding->GenerateBinding("material._Color.a", false, generic));
    binding->BindValue(renderer, generic, curve);
    binding->SetFloatValue(curve, 0.5f);
    // The pointer was fetched before alpha was written, so this also requires the second write to
    // update the existing vector in place instead of adding or moving an entry.
    EXPECT_FLOAT_EQ(0.5f, stored[3]);
}
} // namespace
