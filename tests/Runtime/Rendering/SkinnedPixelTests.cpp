// Skinned and blend-shaped meshes and batched sprites drawn by the forward loop on the OpenGL ES 3.0 device (Mesa,
// headless), compared with golden images; CPU and transform-feedback skinning compared.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GPUSkinningInfo.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
// Each frame is read back as 64 by 64 pixels of four bytes, so a pixel's red byte is at (row * 64
// + column) * 4 and the next byte is its green. The checks fit a view from -1 to 1 on both axes
// with row 0 at the bottom: pixel p has its centre at (p + 0.5) / 32 - 1, so column 12 is x =
// -0.61.
class SkinnedPixelTest : public GLESForwardFixture
{
protected:
    // The black background makes an uncovered pixel read 0 in its colour channels, which the check
    // on a pixel that must stay empty relies on.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f))); }
    void TearDown() override { TearDownForwardScene(); }

    // A bar 0.4 wide from y = -0.8 to y = 0.8 in rows of two vertices; rows below the joint at
    // y = 0 follow bone 0, rows above it bone 1, the joint row both by half.
    Mesh* Bar()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const float rows[5] = {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f};
        std::vector<Vector3f> positions, normals;
        // One influence is pushed per vertex in the same order as the positions, so entry i of the
        // skin belongs to vertex i; both end up with ten entries.
        DynamicArray<BoneInfluence>& skin = mesh->GetSkinForWrite();
        for (float y : rows)
            for (float x : {-0.2f, 0.2f})
            {
                positions.push_back(Vector3f(x, y, 0));
                normals.push_back(Vector3f(0, 0, -1));
                // Weights come first, bone indices second. This starts the vertex fully on bone 0
                // and the branches below change it; the exact comparison with 0 works because the
                // middle row is the literal 0.0f. In each case the weights add up to 1.
                BoneInfluence influence = {{1, 0, 0, 0}, {0, 0, 0, 0}};
                if (y > 0.0f)
                    influence.boneIndex[0] = 1;
                else if (y == 0.0f)
                    influence = BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
                skin.push_back(influence);
            }
        // Identity bind poses make bone space equal to mesh space, so the bones' own transforms
        // are the whole deformation. The skin uses bone indices 0 and 1, hence two poses.
        Matrix4x4f identity;
        identity.SetIdentity();
        mesh->GetBindPosesForWrite().push_back(identity);
        mesh->GetBindPosesForWrite().push_back(identity);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        std::vector<uint32_t> indices;
        // Five rows leave four strips between them. Strip r starts at vertex 2r: r = 1 gives a = 2
        // and the triangles 2, 3, 5 and 2, 5, 4.
        for (uint32_t r = 0; r < 4; r++)
        {
            const uint32_t a = r * 2;
            for (uint32_t i : {a, a + 1, a + 3, a, a + 3, a + 2})
                indices.push_back(i);
        }
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
        return mesh;
    }

    // The bar on its renderer, bone 1 turned 90 degrees about z at the joint.
    SkinnedMeshRenderer& BentBar(Material* material)
    {
        GameObject& object = xformtest::MakeGameObject("arm");
        SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(xformtest::AddComponent(object, SkinnedMeshRenderer::kClassID));
        renderer.SetMesh(PPtr<Mesh>(Bar()));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        GameObject& upper = xformtest::MakeGameObject("upper");
        GameObject& lower = xformtest::MakeGameObject("lower");
        // The quaternion holds the sine and cosine of half the angle, and for 45 degrees both are
        // sqrt(0.5). The turn maps (x, y) to (-y, x), so the top row at y = 0.8 lands at x = -0.8.
        // The joint vertex (0.2, 0) is the average of (0.2, 0) and (0, 0.2), which is (0.1, 0.1).
        upper.GetTransform()->SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
        // This order gives the skin's bone indices their meaning: 0 is the unturned lower bone, 1
        // the turned upper one. Swapped, the lower half of the bar would turn instead.
        const int32_t bones[2] = {lower.GetTransform()->GetInstanceID(), upper.GetTransform()->GetInstanceID()};
        renderer.SetBones(bones, 2);
        renderer.AwakeAfterLoad(kDidLoadFromSerializedCopy);
        return renderer;
    }

};

TEST_F(SkinnedPixelTest, BentBarMatchesGoldenOnCpuAndTransformFeedback)
{
    SkinnedMeshRenderer& renderer = BentBar(Unlit("(1,0.5,0,1)"));
    // First draw: skinned on the CPU at draw time.
    const std::vector<uint8_t> cpu = RenderFrame();
    // Pins down that the reference image came from the CPU path; otherwise the comparison below
    // could hold the GPU result against itself.
    EXPECT_TRUE(renderer.IsSkinnedVBOInCpuMode());
    ExpectMatchesGolden("SkinnedBentBar.png", cpu);
    // The upper half points to -x: the pixel left of the joint is drawn, the one above it not.
    EXPECT_EQ(255, cpu[(size_t(32) * 64 + 12) * 4]);
    // Row 56, column 32 is at about (0.02, 0.77), inside the straight bar, so it would read 255 if
    // bone 1 had no effect.
    EXPECT_EQ(0, cpu[(size_t(56) * 64 + 32) * 4]);

    // The frame pass moves it to transform-feedback skinning.
    ASSERT_NE(nullptr, renderer.GetGPUSkinningInfo()) << "the device offers transform-feedback skinning";
    // The switch has to answer true before the update pass runs, because that pass is where the
    // renderer leaves CPU mode.
    GetSkinnedMeshServices().gpuSkinningEnabled = [] { return true; };
    UpdateAllSkinnedMeshes(true, nullptr);
    EXPECT_FALSE(renderer.IsSkinnedVBOInCpuMode());
    const std::vector<uint8_t> gpu = RenderFrame();
    // The reference is the CPU frame of this same run, not the golden file, so a mismatch points
    // at the change of skinning path.
    const ImageDifference difference = CompareImages(gpu, cpu, 64, 2);
    EXPECT_EQ(0, difference.off) << "worst " << difference.worst << " at " << difference.worstPixels;
}

TEST_F(SkinnedPixelTest, BlendShapedQuadMatchesGolden)
{
    // A quad without skin whose one channel pulls its top-right corner out to (0.9, 0.9).
    Mesh* mesh = MakeQuadMesh(-0.5f, -0.5f, 0.5f, 0.5f);
    BlendShapeData& shapes = mesh->GetBlendShapesForWrite();
    // The first vector is an offset added to the vertex, 0.5 + 0.4 = 0.9 on both axes, and the
    // last field picks the vertex, 2 being the top-right corner.
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0.4f, 0.4f, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2});
    shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
    // The weight set further down equals this full weight, so the offset applies whole.
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    // The channel has a single frame, entry 0 of both the shapes and the full weights, so those
    // two arrays have to stay in step.
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);

    GameObject& object = xformtest::MakeGameObject("shaped");
    SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(xformtest::AddComponent(object, SkinnedMeshRenderer::kClassID));
    renderer.SetMesh(PPtr<Mesh>(mesh));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(Unlit("(0,1,0,1)")), 0);
    renderer.AwakeAfterLoad(kDidLoadFromSerializedCopy);
    renderer.SetBlendShapeWeight(0, 100.0f);
    const std::vector<uint8_t> image = RenderFrame();
    ExpectMatchesGolden("BlendShapedQuad.png", image);
    // Pixel 58 is at about 0.83 on each axis, beyond the unshaped corner at 0.5, so it is green
    // only if the offset was applied.
    EXPECT_EQ(255, image[(size_t(58) * 64 + 58) * 4 + 1]); // the pulled corner
}
// A sprite renderer at (x, 0) showing a triangle sprite of the texture (may be null).
void AddTriangleSprite(float x, Material* material, Texture2D* texture)
{
    Sprite* sprite = static_cast<Sprite*>(CreateObjectByClassId(kClassID_Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    // Just positions and indices are filled in here, no texture coordinates. The textures used
    // with this sprite are one flat colour, so it does not matter where they are sampled.
    sprite->m_RD.vertices.resize(3);
    sprite->m_RD.vertices[0].pos = Vector3f(-0.3f, -0.3f, 0);
    sprite->m_RD.vertices[1].pos = Vector3f(0.3f, -0.3f, 0);
    sprite->m_RD.vertices[2].pos = Vector3f(0.0f, 0.3f, 0);
    sprite->m_RD.indices = {0, 1, 2};
    sprite->m_RD.texture = PPtr<Texture2D>(texture);
    GameObject& object = xformtest::MakeGameObject("sprite");
    object.GetTransform()->SetPosition(Vector3f(x, 0, 0));
    SpriteRenderer& renderer = static_cast<SpriteRenderer&>(xformtest::AddComponent(object, SpriteRenderer::kClassID));
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);
    renderer.SetSprite(PPtr<Sprite>(sprite));
}

TEST_F(SkinnedPixelTest, TwoBatchedSpritesMatchGolden)
{
    Material* material = Unlit("(1,1,0,1)");
    for (float x : {-0.5f, 0.5f})
        AddTriangleSprite(x, material, nullptr);
    const std::vector<uint8_t> image = RenderFrame();
    ExpectMatchesGolden("BatchedSprites.png", image);
    // Column 16 is x = -0.48 and column 48 is x = 0.52, both close to the middle of a triangle
    // that is about 0.3 wide at this height.
    EXPECT_EQ(255, image[(size_t(32) * 64 + 16) * 4 + 1]); // inside the left triangle
    EXPECT_EQ(255, image[(size_t(32) * 64 + 48) * 4 + 1]); // inside the right one
}
void FillRedTexel(uint8_t* p, int, int, int, int)
{
    // Red and alpha are full in the RGBA32 byte order; the other arguments go unused because each
    // texel is the same.
    p[0] = p[3] = 255;
    p[1] = p[2] = 0;
}

void FillGreenTexel(uint8_t* p, int, int, int, int)
{
    p[1] = p[3] = 255;
    p[0] = p[2] = 0;
}

// Two sprites on one textured material, each showing its own sprite's texture.
TEST_F(SkinnedPixelTest, SpritesOfOneMaterialShowTheirOwnTextures)
{
    Texture2D::RegisterClass();
    // The tables are rebuilt after the registration and before the first Texture2D is created
    // below.
    BuildClassTables();
    // The pass outputs the texture colour unchanged. The property's default is white, so a sprite
    // whose texture did not reach the shader would read 255, 255, 255.
    Material* material = MaterialFromShader("Shader \"Textured\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } "
                                            "SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } }");
    Texture2D* textures[2] = {BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &FillRedTexel, false),
                              BuildBuiltinTexture2D(4, 4, kTexFormatRGBA32, &FillGreenTexel, false)};
    AddTriangleSprite(-0.5f, material, textures[0]);
    // The material is shared, so the texture has to come from each sprite: drawing both with the
    // first sprite's texture would turn the right pixel red.
    AddTriangleSprite(0.5f, material, textures[1]);
    const std::vector<uint8_t> image = RenderFrame();
    const uint8_t* left = &image[(size_t(32) * 64 + 16) * 4];
    const uint8_t* right = &image[(size_t(32) * 64 + 48) * 4];
    EXPECT_EQ((std::vector<int>{255, 0, 0}), (std::vector<int>{left[0], left[1], left[2]}));
    EXPECT_EQ((std::vector<int>{0, 255, 0}), (std::vector<int>{right[0], right[1], right[2]}));
}
} // namespace
