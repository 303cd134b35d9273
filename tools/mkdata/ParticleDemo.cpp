/*
 * Builds a fire with embers as modern particle systems and a smoke puff from the legacy emitter,
 * animator and renderer, then writes the scene. Both textures are painted in code, and two
 * materials made from one shader text carry them: the flame sheet for the fire, the soft round
 * spot for embers and smoke. Materials must exist before the systems that draw with them, and each
 * failed step returns at once, so the objects are written only when the whole scene has been made.
 */
#include "tools/mkdata/ParticleDemo.h"
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Particles/LegacyParticleAnimator.h"
#include "Runtime/Particles/LegacyParticleRenderer.h"
#include "Runtime/Particles/LegacyShapeEmitters.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "tools/lib/ParticleSystemWriter.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{
// Calls paint once for each pixel, row by row, and turns its bytes into floats from 0 to 1 (255
// gives 1.0, 51 gives 0.2). The paint function has to set all four channels, since the array it
// receives is not initialised. Returns null if the texture cannot be made or sized.
Texture2D* MakePaintedTexture(DemoWriter& demo, const char* name, int width, int height, void (*paint)(int, int, uint8_t*))
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1))
        return nullptr;
    texture->SetName(name);
    std::vector<ColorRGBAf> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t rgba[4];
            paint(x, y, rgba);
            pixels[size_t(y) * size_t(width) + size_t(x)] = ColorRGBAf(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
        }
    texture->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0);
    return texture;
}

// A system of the writer's kind with its renderer drawing with the material.
ParticleSystem* AddSystem(DemoWriter& demo, GameObject& gameObject, const char* kind, Material& material)
{
    // The kind selects the settings that SetSampleSystem puts into the simulation; a kind it
    // refuses yields null, just as a failed attach does. By then the components may already be on
    // the object, so callers give up on the scene.
    ParticleSystem* system = demo.Attach<ParticleSystem>(gameObject, kClassID_ParticleSystem);
    ParticleSystemRenderer* renderer = system != nullptr ? demo.Attach<ParticleSystemRenderer>(gameObject, kClassID_ParticleSystemRenderer) : nullptr;
    if (renderer == nullptr || !particlewriter::SetSampleSystem(system->GetSimulation(), kind))
        return nullptr;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    return system;
}
} // namespace

// Reads the shader from the builtinSources folder before making anything. Only a failure to read
// it prints a message here; the later ones just return false.
bool AddParticleDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, const char* builtinSources)
{
    DemoWriter demo(writer, made, firstPath);
    std::string shaderText;
    {
        std::ifstream file(std::string(builtinSources) + "/" + kParticleDemoShaderFile, std::ios::binary);
        shaderText.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // A missing file and an empty one both end up here, because reading from a stream that did not
    // open yields no characters.
    if (shaderText.empty())
    {
        fprintf(stderr, "kyrel-mkdata: cannot read the particle shader %s in %s\n", kParticleDemoShaderFile, builtinSources);
        return false;
    }
    Camera* camera = AddDemoCamera(demo, Vector3f(0.0f, kParticleDemoCameraY, kParticleDemoCameraZ), ColorRGBA(0.05f, 0.05f, 0.1f, 1.0f));
    if (camera == nullptr)
        return false;
    camera->SetFieldOfView(kParticleDemoFieldOfView);

    Texture2D* flames = MakePaintedTexture(demo, "Flame Sheet", particlewriter::kFlameSheetWidth, particlewriter::kFlameSheetHeight,
                                           &particlewriter::PaintFlameSheet);
    Texture2D* spot = flames != nullptr ? MakePaintedTexture(demo, "Soft Round", particlewriter::kSoftRoundSize, particlewriter::kSoftRoundSize,
                                                             &particlewriter::PaintSoftRound)
                                        : nullptr;
    // Two materials from the same text, because each holds its own _MainTex; the null test on
    // emberMaterial below also covers both textures, as each step depends on the one before.
    Material* flameMaterial = spot != nullptr ? demo.MakeMaterial(shaderText) : nullptr;
    Material* emberMaterial = flameMaterial != nullptr ? demo.MakeMaterial(shaderText) : nullptr;
    if (emberMaterial == nullptr)
        return false;
    // The shader is text until the player builds it: the texture goes into the saved properties.
    const int mainTex = FastPropertyName().Init("_MainTex");
    KyrelTexEnv flameEnv, spotEnv;
    flameEnv.m_Texture = PPtr<Texture>(flames);
    spotEnv.m_Texture = PPtr<Texture>(spot);
    flameMaterial->GetSavedProperties().m_TexEnvs[mainTex] = flameEnv;
    emberMaterial->GetSavedProperties().m_TexEnvs[mainTex] = spotEnv;

    // The cone emits along the system's z: the fire is turned to send it up.
    GameObject* fire = demo.MakeGameObject("Fire", Vector3f(0.0f, 0.0f, 0.0f));
    if (fire == nullptr || AddSystem(demo, *fire, "fire", *flameMaterial) == nullptr)
        return false;
    // A quaternion holds half the turn: -90 degrees about x needs the sine and cosine of -45
    // degrees, giving about (-0.707, 0, 0, 0.707). That turns +z into +y.
    const float half = -0.25f * 3.14159265f;
    fire->GetTransform()->SetLocalRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    GameObject* embers = demo.MakeGameObject("Embers", Vector3f(0.0f, 0.0f, 0.0f));
    if (embers == nullptr || AddSystem(demo, *embers, "embers", *emberMaterial) == nullptr)
        return false;
    // As a child of the fire, the embers follow when the fire is moved or turned.
    embers->GetTransform()->SetParent(fire->GetTransform(), kDisableTransformMessages);

    // A legacy smoke puff beside the fire, drawn with the embers' soft round spot.
    GameObject* smoke = demo.MakeGameObject("Smoke", Vector3f(kParticleDemoSmokeX, kParticleDemoSmokeY, 0.0f));
    EllipsoidParticleEmitter* puff = smoke != nullptr ? demo.Attach<EllipsoidParticleEmitter>(*smoke, kClassID_EllipsoidParticleEmitter) : nullptr;
    ParticleAnimator* animator = puff != nullptr ? demo.Attach<ParticleAnimator>(*smoke, kClassID_ParticleAnimator) : nullptr;
    ParticleRenderer* renderer = animator != nullptr ? demo.Attach<ParticleRenderer>(*smoke, kClassID_ParticleRenderer) : nullptr;
    // Null if the object or any of its three components failed, since each is attached only after
    // the one before it.
    if (renderer == nullptr)
        return false;
    particlewriter::SetLegacySmokePuff(*puff, *animator, *renderer);
    // The slot count is set first so that slot 0 exists when the material goes into it.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(emberMaterial), 0);
    return demo.WriteAll();
}
