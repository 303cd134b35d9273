/*
 * Builds a level in which a quad shows a procedural material whose textures stand for the outputs
 * of a generated package. The package is made once and used three times: written into the archive,
 * described as the material's inputs, and walked for its outputs, so ids and inputs agree with the
 * archived data. The material is named before its textures are made, because their names derive
 * from its own. As soon as a step fails the later ones are skipped, and nothing is written.
 */
#include "tools/mkdata/ProceduralDemo.h"
#include <algorithm>
#include <cstdio>
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Meshes/Mesh.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{
// Both properties are declared so that both textures can be bound, but the pass combines _MainTex
// alone: the normal map does not show on the quad.
const char* const kProceduralDemoShader =
    "Shader \"Kyrel/Demo Procedural\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _BumpMap (\"Normal\", 2D) = \"bump\" {} } "
    "SubShader { Pass { Cull Off Lighting Off SetTexture [_MainTex] { combine texture } } } }";

// A unit square facing the camera, its texture once across it.
Mesh* MakeTexturedQuad(DemoWriter& demo)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Demo Procedural Quad");
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uvs, 4);
    // Both triangles run clockwise as seen from the camera at negative z; with Cull Off in the
    // shader the quad is drawn from either side.
    const uint32_t indices[6] = {0, 2, 1, 0, 3, 2};
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    return mesh;
}

ProceduralMaterial* MakeProceduralMaterial(DemoWriter& demo)
{
    std::string name;
    // Parsing comes first, so a shader text that fails to parse ends the function before it has
    // made an object.
    if (!ParseDataShaderSource("the procedural demo's shader", kProceduralDemoShader, name))
        return nullptr;
    Shader* shader = static_cast<Shader*>(demo.Make(kClassID_Shader));
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(demo.Make(kClassID_ProceduralMaterial));
    if (shader == nullptr || material == nullptr)
        return nullptr;
    shader->SetName(name.c_str());
    shader->SetScriptText(EngineString(kProceduralDemoShader), 0);
    material->SetShader(shader);
    return material;
}
} // namespace

bool AddDemoProceduralTextures(DemoWriter& demo, ProceduralMaterial& material, const ProceduralPackage& package)
{
    // Raw RGBA (Format 1), alpha from each output's own alpha, named after the material.
    const char* const suffixes[2] = {"_Diffuse", "_Normal"};
    const char* const properties[2] = {"_MainTex", "_BumpMap"};
    // Outputs past the second are ignored, as there are two suffixes and two properties; a package
    // with fewer outputs gives fewer textures and still succeeds.
    for (size_t i = 0; i < package.outputs.size() && i < 2; i++)
    {
        ProceduralTexture* texture = static_cast<ProceduralTexture*>(demo.Make(kClassID_ProceduralTexture));
        if (texture == nullptr)
            return false;
        const uint64_t id = package.outputs[i].id;
        texture->SetName((std::string(material.GetName()) + suffixes[i]).c_str());
        // The output's id goes into both 32-bit halves: id 5 gives 0x0000000500000005. The halves
        // stay distinct as long as ids fit in 32 bits.
        texture->SetTextureUID((id << 32) | id);
        texture->SetType(int(package.outputs[i].usage));
        texture->SetFormat(1);
        texture->SetMipmapSetting(1);
        texture->SetAlphaSourceGrayscale(false);
        // The link is kept on both sides: the texture refers to its material here, and the
        // material lists the texture on the next line.
        texture->SetSubstanceMaterial(&material);
        material.GetTextureReferences().push_back(PPtr<ProceduralTexture>(texture));
        KyrelTexEnv env;
        env.m_Texture = PPtr<Texture>(texture);
        material.GetSavedProperties().m_TexEnvs[FastPropertyName().Init(properties[i])] = env;
    }
    return true;
}

bool AddProceduralDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath)
{
    DemoWriter demo(writer, made, firstPath);
    bool ok = AddDemoCamera(demo, Vector3f(0.0f, 0.0f, -3.0f), ColorRGBA(0.2f, 0.2f, 0.25f, 1.0f)) != nullptr;
    const ProceduralPackage package = MakeDemoProceduralPackage();
    SubstanceArchive* archive = ok ? static_cast<SubstanceArchive*>(demo.Make(kClassID_SubstanceArchive)) : nullptr;
    ProceduralMaterial* material = archive != nullptr ? MakeProceduralMaterial(demo) : nullptr;
    ok = material != nullptr;
    if (ok)
    {
        archive->SetName("Demo Package");
        archive->SetPackageData(WriteProceduralPackage(package));
        material->SetName("Demo Procedural");
        material->SetPackage(archive);
        material->SetPrototypeName("Demo Procedural");
        material->SetLoadingBehavior(kProceduralDemoLoadingBehavior);
        // This replaces the whole input list, so the labels have to be set after it. They are set
        // by index, which needs the package to have at least two inputs, the first two being the
        // colours.
        material->GetInputs() = DescribeProceduralInputs(package);
        material->GetInputs()[0].componentLabels = {"R", "G", "B", "A"};
        material->GetInputs()[1].componentLabels = {"R", "G", "B", "A"};
        std::copy(kProceduralDemoHash, kProceduralDemoHash + 16, material->GetHash().bytes);
    }
    // Reads the material's name for the textures, as in "Demo Procedural_Diffuse", so it must
    // follow SetName above.
    ok = ok && AddDemoProceduralTextures(demo, *material, package);
    ok = ok && AddMeshObject(demo, "Procedural Quad", Vector3f(0.0f, 0.0f, 0.0f), MakeTexturedQuad(demo), material);
    if (!ok || !demo.WriteAll())
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the procedural demo scene\n");
        return false;
    }
    return true;
}
