#include "tools/mkdata/DemoScene.h"
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Avatar/Avatar.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/Elements/GUIText.h"
#include "Runtime/IMGUI/Elements/GUITexture.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/TextMesh.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Physics/Module/ClothRenderer.h"
#include "Runtime/Physics/Module/InteractiveCloth.h"
#include "Runtime/Physics/Module/Joints.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Transform/Transform.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/mkdata/BuiltinResources.h"
#include "tools/mkdata/DemoWriter.h"
#include "tools/mkdata/ShadowReceiverProgram.h"

Mesh* MakeQuadMesh(DemoWriter& demo)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Demo Quad");
    const Vector3f positions[4] = {{-1, -0.5f, 0}, {0, -0.5f, 0}, {0, 0.5f, 0}, {-1, 0.5f, 0}};
    mesh->SetVertices(positions, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    return mesh;
}

// A unit cube with one normal per face (24 vertices).
Mesh* MakeCubeMesh(DemoWriter& demo)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Demo Cube");
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Vector3f positions[24];
    Vector3f vertexNormals[24];
    uint32_t indices[36];
    for (int f = 0; f < 6; f++)
    {
        const Vector3f n = normals[f];
        // Two axes in the face with u x v = n; the corners go clockwise seen from outside, the
        // front-face winding.
        const Vector3f u = std::fabs(n.y) > 0.5f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        const Vector3f v(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int c = 0; c < 4; c++)
        {
            positions[f * 4 + c] = (n + u * corners[c][0] + v * corners[c][1]) * 0.5f;
            vertexNormals[f * 4 + c] = n;
        }
        const uint32_t base = uint32_t(f * 4);
        const uint32_t face[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        for (int i = 0; i < 6; i++)
            indices[f * 6 + i] = face[i];
    }
    mesh->SetVertices(positions, 24);
    mesh->SetNormals(vertexNormals, 24);
    mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles);
    return mesh;
}

// A sphere of radius 0.5: 16 segments around, 8 rings, one normal per vertex.
Mesh* MakeSphereMesh(DemoWriter& demo)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Demo Sphere");
    const int segments = 16, rings = 8;
    std::vector<Vector3f> positions, normals;
    for (int r = 0; r <= rings; r++)
    {
        const float polar = 3.14159265f * float(r) / float(rings);
        for (int s = 0; s <= segments; s++)
        {
            const float around = 2.0f * 3.14159265f * float(s) / float(segments);
            const Vector3f n(std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around));
            normals.push_back(n);
            positions.push_back(n * 0.5f);
        }
    }
    std::vector<uint32_t> indices;
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segments; s++)
        {
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            const uint32_t quad[6] = {a, a + 1, b + 1, a, b + 1, b};
            indices.insert(indices.end(), quad, quad + 6);
        }
    mesh->SetVertices(positions.data(), int(positions.size()));
    mesh->SetNormals(normals.data(), int(normals.size()));
    mesh->SetIndices(indices.data(), int(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

// The main camera at the position, looking along +z, clearing to the colour, forward rendering.
Camera* AddDemoCamera(DemoWriter& demo, const Vector3f& position, const ColorRGBA& background)
{
    GameObject* cameraObject = demo.MakeGameObject("Main Camera", position);
    Camera* camera = cameraObject != nullptr ? demo.Attach<Camera>(*cameraObject, kClassID_Camera) : nullptr;
    if (camera != nullptr)
    {
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(background);
        camera->SetRenderingPath(kRenderPathForward);
    }
    return camera;
}

// A directional light turned 50 degrees about x: it shines down and forward.
Light* AddDemoLight(DemoWriter& demo)
{
    GameObject* lightObject = demo.MakeGameObject("Directional Light", Vector3f(0.0f, 3.0f, 0.0f));
    Light* light = lightObject != nullptr ? demo.Attach<Light>(*lightObject, kClassID_Light) : nullptr;
    if (light != nullptr)
    {
        const float half = 50.0f * 3.14159265f / 360.0f;
        lightObject->GetTransform()->SetLocalRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
        light->SetType(kLightKindDirectional);
    }
    return light;
}

bool AddMeshObject(DemoWriter& demo, const char* name, const Vector3f& position, Mesh* mesh, Material* material)
{
    GameObject* gameObject = demo.MakeGameObject(name, position);
    if (gameObject == nullptr || mesh == nullptr || material == nullptr)
        return false;
    MeshFilter* filter = demo.Attach<MeshFilter>(*gameObject, kClassID_MeshFilter);
    MeshRenderer* renderer = demo.Attach<MeshRenderer>(*gameObject, kClassID_MeshRenderer);
    if (filter == nullptr || renderer == nullptr)
        return false;
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    return true;
}

// The cube's shadow caster: depth only.
namespace
{
const char* const kDemoCasterVertex = R"(ATTRIBUTE highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
)";
const char* const kDemoCasterFragment = "void main() { FRAG_COLOR = vec4(1.0); }\n";

} // namespace

// The lit white of the cube, which also casts shadows on both GL devices.
std::string DemoLitShader()
{
    const std::string vertexLit = R"(Pass { Tags { "LightMode"="Vertex" } Material { Diffuse (1,1,1,1) Ambient (1,1,1,1) } Lighting On })";
    return R"(Shader "Kyrel/Demo Lit White" {
SubShader {
  )" + vertexLit + R"(
  Pass {
    Tags { "LightMode"="ShadowCaster" }
    Program "vp" { )" +
           GLSLSubProgramForDevice(true, "", "", kDemoCasterVertex, kDemoCasterFragment) + " " +
           GLSLSubProgramForDevice(false, "", "", kDemoCasterVertex, kDemoCasterFragment) + R"( }
  }
}
SubShader {
  )" + vertexLit + R"(
}
})";
}


namespace
{
// A floor under the cube that shows the cube's shadow.
bool AddShadowFloor(DemoWriter& demo)
{
    // Lambert over a dim green-grey, darkened where the shadow map says so.
    const std::string shader = "Shader \"Kyrel/Demo Floor\" { SubShader { Pass { Tags { \"LightMode\"=\"ForwardBase\" } " +
                               ShadowReceiverProgramBlock("vec3(0.25, 0.3, 0.25) + vec3(0.6, 0.65, 0.55) * _LightColor0.rgb * d") +
                               " } } SubShader { Pass { Tags { \"LightMode\"=\"Vertex\" } Material { Diffuse (0.6,0.65,0.55,1) "
                               "Ambient (1,1,1,1) } Lighting On } } }";
    Material* material = demo.MakeMaterial(shader);
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (material == nullptr || mesh == nullptr)
        return false;
    mesh->SetName("Demo Floor");
    const Vector3f positions[4] = {{-3, 0, -3}, {-3, 0, 5}, {6, 0, 5}, {6, 0, -3}};
    const Vector3f normals[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    return AddMeshObject(demo, "Floor", Vector3f(0.0f, -1.0f, 0.0f), mesh, material);
}

// A two-bone arm left of the quad, bent 90 degrees at its elbow, and a yellow sprite above.
bool AddSkinnedArmAndSprite(DemoWriter& demo)
{
    GameObject* armObject = demo.MakeGameObject("Bent Arm", Vector3f(-2.0f, 0.0f, 0.0f));
    GameObject* lower = demo.MakeGameObject("Arm Lower Bone", Vector3f(-2.0f, -0.8f, 0.0f));
    GameObject* upper = demo.MakeGameObject("Arm Upper Bone", Vector3f(-2.0f, 0.0f, 0.0f));
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    Material* material = demo.MakeMaterial("Shader \"Kyrel/Demo Unlit Orange\" { SubShader { Pass { Cull Off Color (1,0.5,0,1) } } }");
    if (armObject == nullptr || lower == nullptr || upper == nullptr || mesh == nullptr || material == nullptr)
        return false;
    mesh->SetName("Demo Arm");
    // Rows of two vertices from y = -0.8 to 0.8; below the elbow the lower bone, above it the
    // upper one, the elbow row both by half.
    const float rows[5] = {-0.8f, -0.4f, 0.0f, 0.4f, 0.8f};
    Vector3f positions[10];
    DynamicArray<BoneInfluence>& skin = mesh->GetSkinForWrite();
    for (int r = 0; r < 5; r++)
        for (int side = 0; side < 2; side++)
        {
            positions[r * 2 + side] = Vector3f(side == 0 ? -0.15f : 0.15f, rows[r], 0.0f);
            BoneInfluence influence = {{1, 0, 0, 0}, {rows[r] > 0.0f ? 1 : 0, 0, 0, 0}};
            if (rows[r] == 0.0f)
                influence = BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
            skin.push_back(influence);
        }
    // Bind poses take mesh space to each bone's rest space.
    Matrix4x4f lowerBind, upperBind;
    lowerBind.SetTranslate(Vector3f(0.0f, 0.8f, 0.0f));
    upperBind.SetIdentity();
    mesh->GetBindPosesForWrite().push_back(lowerBind);
    mesh->GetBindPosesForWrite().push_back(upperBind);
    mesh->SetVertices(positions, 10);
    uint32_t indices[24];
    for (uint32_t r = 0; r < 4; r++)
    {
        const uint32_t a = r * 2;
        const uint32_t quad[6] = {a, a + 1, a + 3, a, a + 3, a + 2};
        for (int i = 0; i < 6; i++)
            indices[r * 6 + i] = quad[i];
    }
    mesh->SetIndices(indices, 24, 0, kPrimitiveTriangles);
    const float half = 90.0f * 3.14159265f / 360.0f;
    upper->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
    SkinnedMeshRenderer* arm = demo.Attach<SkinnedMeshRenderer>(*armObject, kClassID_SkinnedMeshRenderer);
    if (arm == nullptr)
        return false;
    arm->SetMesh(PPtr<Mesh>(mesh));
    const int32_t bones[2] = {lower->GetTransform()->GetInstanceID(), upper->GetTransform()->GetInstanceID()};
    arm->SetBones(bones, 2);
    arm->SetMaterialCount(1);
    arm->SetMaterial(PPtr<Material>(material), 0);

    GameObject* spriteObject = demo.MakeGameObject("Sprite", Vector3f(0.0f, 1.3f, 0.0f));
    Sprite* sprite = static_cast<Sprite*>(demo.Make(kClassID_Sprite));
    Material* spriteMaterial = demo.MakeMaterial("Shader \"Kyrel/Demo Sprite Yellow\" { SubShader { Pass { Cull Off Color (1,1,0,1) } } }");
    if (spriteObject == nullptr || sprite == nullptr || spriteMaterial == nullptr)
        return false;
    sprite->SetName("Demo Sprite");
    sprite->m_Rect = Rectf(0, 0, 40, 40);
    sprite->m_RD.vertices.resize(4);
    const Vector3f corners[4] = {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}};
    for (int i = 0; i < 4; i++)
    {
        sprite->m_RD.vertices[size_t(i)].pos = corners[i];
        sprite->m_RD.vertices[size_t(i)].uv = Vector2f(corners[i].x > 0 ? 1.0f : 0.0f, corners[i].y > 0 ? 1.0f : 0.0f);
    }
    sprite->m_RD.indices = {0, 1, 2, 0, 2, 3};
    SpriteRenderer* spriteRenderer = demo.Attach<SpriteRenderer>(*spriteObject, kClassID_SpriteRenderer);
    if (spriteRenderer == nullptr)
        return false;
    spriteRenderer->SetMaterialCount(1);
    spriteRenderer->SetMaterial(PPtr<Material>(spriteMaterial), 0);
    spriteRenderer->SetSprite(PPtr<Sprite>(sprite));
    return true;
}
} // namespace

// The sky, a line and a halo: a six-coloured skybox the camera clears with (one colour per face,
// +z first), a green band across the view and a small point light with a halo.
const char* const kDemoSkyboxShader = R"(Shader "Kyrel/Demo Six Colour Sky" {
SubShader {
  Tags { "Queue"="Background" }
  Cull Off ZWrite Off
  Pass { Color (0.2,0.4,0.6,1) }
  Pass { Color (0.35,0.45,0.6,1) }
  Pass { Color (0.7,0.6,0.9,1) }
  Pass { Color (0.6,0.85,0.7,1) }
  Pass { Color (0.9,0.9,1,1) }
  Pass { Color (0.25,0.25,0.3,1) }
}
})";

bool AddDemoSkyLineAndHalo(DemoWriter& demo, Camera& camera, RenderSettings& settings)
{
    Material* sky = demo.MakeMaterial(kDemoSkyboxShader);
    if (sky == nullptr)
        return false;
    settings.SetSkyboxMaterial(sky);
    camera.SetClearFlags(kCameraClearSkybox);

    GameObject* lineObject = demo.MakeGameObject("Line", Vector3f(0.0f, 0.0f, 0.0f));
    LineRenderer* line = lineObject != nullptr ? demo.Attach<LineRenderer>(*lineObject, kClassID_LineRenderer) : nullptr;
    Material* green = demo.MakeMaterial("Shader \"Kyrel/Demo Unlit Green\" { SubShader { Pass { Cull Off Color (0.1,0.9,0.2,1) } } }");
    if (line == nullptr || green == nullptr)
        return false;
    // Just above the floor near the camera: below the quad, the cube and its shadow on screen.
    const Vector3f points[3] = {{-1.5f, -0.9f, -2.0f}, {0.0f, -0.8f, -2.0f}, {1.5f, -0.95f, -2.0f}};
    line->SetPositions(points, 3);
    line->SetWidth(0.12f, 0.04f);
    line->SetMaterialCount(1);
    line->SetMaterial(PPtr<Material>(green), 0);

    // High on the left, clear of the quad.
    GameObject* glowObject = demo.MakeGameObject("Halo Light", Vector3f(-2.4f, 1.6f, 1.0f));
    Light* glow = glowObject != nullptr ? demo.Attach<Light>(*glowObject, kClassID_Light) : nullptr;
    if (glow == nullptr || demo.Make(kClassID_HaloManager) == nullptr)
        return false;
    // Small range: the light itself reaches nothing, its halo (half the range) shows.
    glow->SetType(kLightKindPoint);
    glow->SetRange(1.6f);
    glow->SetColor(ColorRGBA(1.0f, 0.85f, 0.4f, 1.0f));
    glow->SetDrawHalo(true);
    return true;
}

// A 16-bit mono WAV of a sine (whole periods, so it loops without a click).
std::vector<uint8_t> MakeDemoToneWav(double hz, double amplitude, int rate, int frames)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    const uint32_t dataBytes = uint32_t(frames) * 2;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(uint32_t(rate), 4);
    put(uint32_t(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    for (int i = 0; i < frames; ++i)
    {
        const double v = amplitude * std::sin(2.0 * 3.14159265358979 * hz * i / rate);
        put(uint32_t(uint16_t(int16_t(std::lround(v * 32767.0)))), 2);
    }
    return bytes;
}

// The demo's sound: a listener on the camera and a looping 2D source of a 440 Hz tone of
// amplitude 0.25 that starts with the level.
bool AddDemoSound(DemoWriter& demo, GameObject& cameraObject)
{
    if (demo.Attach<AudioListener>(cameraObject, kClassID_AudioListener) == nullptr)
        return false;
    AudioClip* clip = static_cast<AudioClip*>(demo.Make(kClassID_AudioClip));
    GameObject* toneObject = demo.MakeGameObject("Tone", Vector3f(0.0f, 0.0f, 0.0f));
    AudioSource* source = toneObject != nullptr ? demo.Attach<AudioSource>(*toneObject, kClassID_AudioSource) : nullptr;
    if (clip == nullptr || source == nullptr)
        return false;
    clip->SetName("Demo Tone");
    const std::vector<uint8_t> wav = MakeDemoToneWav(440.0, 0.25, 44100, 44100);
    // No audio manager runs here: the clip keeps its bytes for the player to decode.
    clip->InitFromMemory(wav.data(), wav.size(), false, false, 0, 20, 2);
    source->SetAudioClip(clip);
    source->SetLoop(true);
    source->SetPlayOnAwake(true);
    return true;
}

// The title: a text mesh in the built-in font (DejaVu Sans), drawn with the font's material from
// the built-in resources file, centred above the quad.
bool AddDemoTitle(DemoWriter& demo)
{
    GameObject* titleObject = demo.MakeGameObject("Title", Vector3f(0.0f, 1.9f, 0.0f));
    if (titleObject == nullptr)
        return false;
    MeshRenderer* renderer = demo.Attach<MeshRenderer>(*titleObject, kClassID_MeshRenderer);
    TextMesh* title = demo.Attach<TextMesh>(*titleObject, kClassID_TextMesh);
    if (renderer == nullptr || title == nullptr)
        return false;
    // Row 10100 of the built-in resources: the built-in font's material.
    PPtr<Material> fontMaterial;
    fontMaterial.SetInstanceID(GetPersistentManager().GetInstanceIdForPath(kBuiltinResourceFilePath, 10100));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(fontMaterial, 0);
    title->m_Text = "Kyrel";
    title->m_Anchor = 4;
    title->m_CharacterSize = 0.15f;
    title->m_Color = GradientKeyColor(255, 230, 120, 255);
    return true;
}

// The logo: a generated 64 x 64 image, a magenta square in a white frame crossed by a white
// diagonal, opaque.
bool FillDemoLogo(Texture2D& texture)
{
    const int size = kDemoLogoSize;
    if (!texture.InitTexture(size, size, kTexFormatRGBA32, 0, 1))
        return false;
    texture.SetName("Logo");
    std::vector<ColorRGBAf> pixels(size_t(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool frame = x < 4 || y < 4 || x >= size - 4 || y >= size - 4;
            const bool diagonal = std::abs(x - y) < 3;
            pixels[size_t(y * size + x)] = frame || diagonal ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0.85f, 0.15f, 0.8f, 1);
        }
    texture.SetPixels(0, 0, size, size, int(pixels.size()), pixels.data(), 0);
    return true;
}

// The screen-space GUI over the camera: its GUI layer, the logo at the top right and the text
// "Kyrel" in the built-in font (DejaVu Sans) at the bottom left, pixel-correct.
bool AddDemoGUI(DemoWriter& demo, GameObject& cameraObject)
{
    if (demo.Attach<GUILayer>(cameraObject, kClassID_GUILayer) == nullptr)
        return false;
    Texture2D* logoImage = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    GameObject* logoObject = demo.MakeGameObject("Logo", kDemoLogoViewportPosition);
    GUITexture* logo = logoObject != nullptr ? demo.Attach<GUITexture>(*logoObject, kClassID_GUITexture) : nullptr;
    if (logoImage == nullptr || logo == nullptr || !FillDemoLogo(*logoImage))
        return false;
    // A zero scale: the box is the pixel inset alone, centred on the position.
    logoObject->GetTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    logo->SetTexture(logoImage);
    logo->SetPixelInset(Rectf(-kDemoLogoSize / 2.0f, -kDemoLogoSize / 2.0f, float(kDemoLogoSize), float(kDemoLogoSize)));

    GameObject* textObject = demo.MakeGameObject("GUI Text", Vector3f(0.03f, 0.04f, 0.0f));
    GUIText* text = textObject != nullptr ? demo.Attach<GUIText>(*textObject, kClassID_GUIText) : nullptr;
    if (text == nullptr)
        return false;
    text->m_Text = "Kyrel";
    text->m_Anchor = 6; // lower left
    return true;
}

// A small cube high at the back whose Animation plays its default clip "Loop": along x from -1
// to 1 and back over 2 s, at constant speed.
bool AddAnimatedCube(DemoWriter& demo, Material* material)
{
    const Vector3f start(-1.0f, 2.4f, 3.0f);
    if (!AddMeshObject(demo, "Animated Cube", start, MakeCubeMesh(demo), material))
        return false;
    GameObject& cube = *demo.LastGameObject();
    cube.GetTransform()->SetLocalScale(Vector3f(0.4f, 0.4f, 0.4f));
    AnimationClip* clip = static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip));
    Animation* animation = demo.Attach<Animation>(cube, kClassID_Animation);
    if (clip == nullptr || animation == nullptr)
        return false;
    clip->SetName("Loop");
    clip->SetWrapMode(kWrapLoop);
    Vector3Curve curve;
    const Vector3f left(-1.0f, start.y, start.z), right(1.0f, start.y, start.z), slope(2.0f, 0.0f, 0.0f);
    KeyframeVec3 keys[3] = {KeyframeVec3(0.0f, left), KeyframeVec3(1.0f, right), KeyframeVec3(2.0f, left)};
    keys[0].outSlope = slope;
    keys[1].inSlope = slope;
    keys[1].outSlope = slope * -1.0f;
    keys[2].inSlope = slope * -1.0f;
    for (const KeyframeVec3& key : keys)
        curve.curve.AddKey(key);
    clip->AddPositionCurve(curve);
    clip->NotifyModified(false);
    animation->SetClip(clip);
    animation->GetClips().push_back(clip);
    animation->SetPlayAutomatically(true);
    return true;
}

namespace
{
// An animator clip of the root's position (bob: x and z held, y its keys above the cube's
// place) or rotation (spin: a whole turn about y), looping, from streamed curves.
bool FillDemoCubeClip(AnimationClip& clip, const char* name, bool spin)
{
    using clipwriter::ScalarCurve;
    clip.SetName(name);
    std::vector<ScalarCurve> curves(spin ? 4 : 3);
    if (spin)
    {
        // Nine keys of the quaternion (0, sin(a/2), 0, cos(a/2)) with their true slopes.
        const int keyCount = 9;
        for (int i = 0; i < keyCount; ++i)
        {
            const float t = kDemoSpinPeriod * float(i) / float(keyCount - 1);
            const float half = 3.14159265f * t / kDemoSpinPeriod;
            const float rate = 3.14159265f / kDemoSpinPeriod;
            const float values[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
            const float slopes[4] = {0.0f, rate * std::cos(half), 0.0f, -rate * std::sin(half)};
            for (int c = 0; c < 4; ++c)
            {
                Keyframe key(t, values[c]);
                key.inSlope = key.outSlope = slopes[c];
                curves[size_t(c)].AddKey(key);
            }
        }
    }
    else
    {
        const std::vector<Keyframe> bob = DemoCubeBobKeys();
        for (const Keyframe& height : bob)
        {
            const float values[3] = {kDemoWhiteCubePosition.x, kDemoWhiteCubePosition.y + height.value, kDemoWhiteCubePosition.z};
            for (int c = 0; c < 3; ++c)
            {
                Keyframe key(height.time, values[c]);
                key.inSlope = key.outSlope = c == 1 ? height.outSlope : 0.0f;
                curves[size_t(c)].AddKey(key);
            }
        }
    }
    std::vector<const ScalarCurve*> streamed;
    for (const ScalarCurve& curve : curves)
        streamed.push_back(&curve);
    clipwriter::MuscleClipLayout layout;
    layout.startTime = 0.0f;
    layout.stopTime = spin ? kDemoSpinPeriod : 1.0f;
    layout.loopTime = true;
    clipwriter::SetClipCurves(layout, streamed, {}, {}, 0.0f);
    stridex::ValueConstant binding;
    binding.m_ID = 0; // the root's own path
    binding.m_TypeID = spin ? 2u : 1u;
    binding.m_Type = spin ? stridex::kQuaternionType : stridex::kPositionType;
    binding.m_Index = 0;
    layout.bindings = {binding};
    for (const ScalarCurve& curve : curves)
        layout.deltas.push_back({curve.Evaluate(layout.startTime), curve.Evaluate(layout.stopTime)});
    clipwriter::SetMuscleClip(clip, layout, AnimationClip::kGeneric);
    clip.SetWrapMode(kWrapLoop);
    return clip.GetMuscleClip() != nullptr;
}

// The White Cube's animator: a generic avatar of the cube alone and the two-state controller.
bool AnimateWhiteCube(DemoWriter& demo, GameObject& cube)
{
    AnimationClip* bob = static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip));
    AnimationClip* spin = static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip));
    Avatar* avatar = static_cast<Avatar*>(demo.Make(kClassID_Avatar));
    AnimatorController* controller = static_cast<AnimatorController*>(demo.Make(kClassID_AnimatorController));
    Animator* animator = demo.Attach<Animator>(cube, kClassID_Animator);
    if (bob == nullptr || spin == nullptr || avatar == nullptr || controller == nullptr || animator == nullptr)
        return false;
    if (!FillDemoCubeClip(*bob, "bob", false) || !FillDemoCubeClip(*spin, "spin", true))
        return false;

    animatorbuilder::Transform root;
    root.name = "White Cube";
    root.local.t = {kDemoWhiteCubePosition.x, kDemoWhiteCubePosition.y, kDemoWhiteCubePosition.z, 0.0f};
    avatar->SetName("White Cube Avatar");
    avatar->SetConstant(animatorbuilder::BuildAvatar({root}, nullptr, avatar->GetAllocator()), 1024);

    animatorbuilder::Controller description;
    animatorbuilder::Parameter parameter;
    parameter.name = "spin";
    parameter.type = stridex::kBoolType;
    description.parameters = {parameter};
    description.layers = {animatorbuilder::Layer()};
    animatorbuilder::StateMachine machine;
    animatorbuilder::State bobState, spinState;
    bobState.name = "bob";
    bobState.motions = {animatorbuilder::Motion::Clip(stridex::ComputeCRC32("bob"))};
    spinState.name = "spin";
    spinState.motions = {animatorbuilder::Motion::Clip(stridex::ComputeCRC32("spin"))};
    animatorbuilder::Transition toSpin;
    toSpin.destination = 1;
    animatorbuilder::Condition condition;
    condition.mode = stridex::animation::kConditionIf;
    condition.parameter = "spin";
    toSpin.conditions = {condition};
    toSpin.duration = kDemoSpinBlend;
    bobState.transitions = {toSpin};
    machine.states = {bobState, spinState};
    description.stateMachines = {machine};
    controller->SetName("White Cube Controller");
    controller->SetController(animatorbuilder::BuildController(description, controller->GetAllocator()), 4096);
    controller->GetClips() = {PPtr<AnimationClip>(bob), PPtr<AnimationClip>(spin)};
    for (const char* name : {"bob", "spin"})
        controller->GetNameTable()[stridex::ComputeCRC32(name)] = name;

    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    return true;
}
} // namespace

bool AddDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, TalvexManager* scripting)
{
    DemoWriter demo(writer, made);
    // The immediate-mode GUI's script: a label and a box to tap at the top left.
    TalvexScript* guiScript = MakeDemoScriptAsset(demo, "DemoGUI");
    GameObject* gui = guiScript != nullptr ? demo.MakeGameObject("GUI", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    bool ok = gui != nullptr && AttachDemoScript(demo, *gui, *guiScript, scripting);

    Camera* camera = AddDemoCamera(demo, Vector3f(0.0f, 0.0f, -5.0f), ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    ok = camera != nullptr;

    Material* unlit = demo.MakeMaterial("Shader \"Kyrel/Demo Unlit Red\" { SubShader { Pass { Cull Off Color (1,0,0,1) } } }");
    Material* lit = demo.MakeMaterial(DemoLitShader());
    ok = ok && AddMeshObject(demo, "Red Quad", Vector3f(0.0f, 0.0f, 0.0f), MakeQuadMesh(demo), unlit);
    ok = ok && AddMeshObject(demo, "White Cube", kDemoWhiteCubePosition, MakeCubeMesh(demo), lit);
    GameObject* whiteCube = ok ? demo.LastGameObject() : nullptr;
    ok = ok && AddShadowFloor(demo);
    ok = ok && AddSkinnedArmAndSprite(demo);
    ok = ok && AddDemoTitle(demo);
    ok = ok && AddAnimatedCube(demo, lit);

    Light* light = AddDemoLight(demo);
    ok = ok && light != nullptr;
    if (ok)
    {
        // Hard shadows, so the cube's shadow shows on the floor.
        light->GetShadowSettings().m_Type = 1;
        light->GetShadowSettings().m_Strength = 0.7f;
    }
    // The level's render settings: a cool ambient that shows on the cube's faces turned away
    // from the light, no fog.
    RenderSettings* settings = static_cast<RenderSettings*>(demo.Make(kClassID_RenderSettings));
    ok = ok && settings != nullptr;
    if (ok)
        settings->SetAmbientLight(ColorRGBA(0.3f, 0.35f, 0.5f, 1.0f));
    ok = ok && AddDemoSkyLineAndHalo(demo, *camera, *settings);
    ok = ok && AddDemoSound(demo, *camera->GetGameObject());
    ok = ok && AddDemoGUI(demo, *camera->GetGameObject());
    // Made last, so that the objects before keep their path IDs.
    ok = ok && AnimateWhiteCube(demo, *whiteCube);
    // The cube's script switches its animator to "spin" (made after the animator, for the same
    // reason).
    TalvexScript* spinScript = ok ? MakeDemoScriptAsset(demo, "SpinSwitch") : nullptr;
    ok = ok && spinScript != nullptr && AttachDemoScript(demo, *whiteCube, *spinScript, scripting);
    if (!ok || !demo.WriteAll())
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the demo scene\n");
        return false;
    }
    return true;
}

// A sample script's asset (class of the same name in Assembly-CSharp); made before the components
// that use it: a component reads its fields only when the asset was read.
TalvexScript* MakeDemoScriptAsset(DemoWriter& demo, const char* className)
{
    TalvexScript* script = static_cast<TalvexScript*>(demo.Make(kClassID_TalvexScript));
    if (script != nullptr)
    {
        script->SetName(className);
        script->m_ClassName = className;
        script->m_AssemblyName = "Assembly-CSharp.dll";
    }
    return script;
}

// A behaviour running the script on the object; the level lists the script when scripting exists.
bool AttachDemoScript(DemoWriter& demo, GameObject& gameObject, TalvexScript& script, TalvexManager* scripting)
{
    TalvexBehaviour* behaviour = demo.Attach<TalvexBehaviour>(gameObject, kClassID_TalvexBehaviour);
    if (behaviour == nullptr)
        return false;
    if (scripting != nullptr)
    {
        scripting->m_Scripts.insert(PPtr<Object>(&script));
        behaviour->SetScript(script.GetInstanceID());
    }
    else
    {
        behaviour->SetScriptReference(script.GetInstanceID());
    }
    return true;
}
// The flag's cloth: a square of kPhysicsDemoFlagSize in the object's XY plane, its top left
// corner at the origin, kPhysicsDemoFlagVertices vertices a side, facing -Z (the camera).
Mesh* MakeFlagMesh(DemoWriter& demo)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Demo Flag");
    const int n = kPhysicsDemoFlagVertices;
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> indices;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            positions.push_back(Vector3f(kPhysicsDemoFlagSize * float(c) / float(n - 1), -kPhysicsDemoFlagSize * float(r) / float(n - 1), 0.0f));
            normals.push_back(Vector3f(0.0f, 0.0f, -1.0f));
        }
    for (int r = 0; r + 1 < n; ++r)
        for (int c = 0; c + 1 < n; ++c)
        {
            const uint32_t a = uint32_t(r * n + c), b = a + 1, d = a + uint32_t(n), e = d + 1;
            indices.insert(indices.end(), {a, b, d, b, e, d});
        }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

// A pole (a thin box collider with its cube) and a green flag of cloth pinned along it, its right
// edge on the pole, drawn unlit by a cloth renderer.
bool AddDemoFlag(DemoWriter& demo, Mesh* cube, Material* lit)
{
    const float height = kPhysicsDemoPoleTop.y + 0.4f;
    const Vector3f poleCentre(kPhysicsDemoPoleTop.x, kPhysicsDemoPoleTop.y - height * 0.5f, kPhysicsDemoPoleTop.z);
    if (!AddMeshObject(demo, "Pole", poleCentre, cube, lit))
        return false;
    GameObject& pole = *demo.LastGameObject();
    pole.GetTransform()->SetLocalScale(Vector3f(0.1f, height, 0.1f));
    BoxCollider* poleBox = demo.Attach<BoxCollider>(pole, kClassID_BoxCollider);
    const Vector3f flagCorner(kPhysicsDemoPoleTop.x - kPhysicsDemoFlagSize, kPhysicsDemoPoleTop.y - 0.1f, kPhysicsDemoPoleTop.z);
    GameObject* flag = demo.MakeGameObject("Flag", flagCorner);
    Mesh* mesh = MakeFlagMesh(demo);
    Material* green = demo.MakeMaterial("Shader \"Kyrel/Demo Unlit Green\" { SubShader { Pass { Cull Off Color (0,1,0,1) } } }");
    if (poleBox == nullptr || flag == nullptr || mesh == nullptr || green == nullptr)
        return false;
    InteractiveCloth* cloth = demo.Attach<InteractiveCloth>(*flag, kClassID_InteractiveCloth);
    ClothRenderer* renderer = demo.Attach<ClothRenderer>(*flag, kClassID_ClothRenderer);
    if (cloth == nullptr || renderer == nullptr)
        return false;
    cloth->SetMesh(PPtr<Mesh>(mesh));
    cloth->SetThickness(0.02f);
    cloth->SetBendingStiffness(0.5f);
    cloth->SetDamping(0.1f);
    ClothAttachment attachment;
    attachment.m_Collider = poleBox;
    cloth->GetAttachedColliders().push_back(attachment);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(green), 0);
    // The demo's screenshot looks at it whether or not a frame saw it.
    renderer->SetPauseWhenNotVisible(false);
    return true;
}

namespace
{
int s_PhysicsDemoPile = 0;
// A rigid body's constraints: every position and rotation axis frozen.
constexpr int kPileFrozen = 0x7E;
} // namespace

void SetPhysicsDemoPile(int count)
{
    s_PhysicsDemoPile = count;
}

bool AddPhysicsDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    TalvexScript* script = MakeDemoScriptAsset(demo, "GhostTapper");
    TalvexScript* hitScript = MakeDemoScriptAsset(demo, "HitReporter");
    TalvexScript* pendulumScript = MakeDemoScriptAsset(demo, "PendulumLogger");
    bool ok = script != nullptr && hitScript != nullptr && pendulumScript != nullptr;

    ok = ok && AddDemoCamera(demo, Vector3f(0.0f, 1.0f, -6.0f), ColorRGBA(0.1f, 0.1f, 0.2f, 1.0f)) != nullptr;
    ok = ok && AddDemoLight(demo) != nullptr;

    Material* lit = demo.MakeMaterial(DemoLitShader());
    Mesh* cube = MakeCubeMesh(demo);
    // The ground: a flat box under the ghost, solid to rays as well.
    ok = ok && AddMeshObject(demo, "Ground", Vector3f(0.0f, -0.5f, 0.0f), cube, lit);
    GameObject* ground = ok ? demo.LastGameObject() : nullptr;
    ok = ok && AddMeshObject(demo, "Ghost", Vector3f(0.0f, 1.0f, 0.0f), cube, lit);
    GameObject* ghost = ok ? demo.LastGameObject() : nullptr;
    ok = ok && ground != nullptr && ghost != nullptr;
    if (ok)
    {
        ground->GetTransform()->SetLocalScale(Vector3f(10.0f, 0.2f, 10.0f));
        BoxCollider* groundBox = demo.Attach<BoxCollider>(*ground, kClassID_BoxCollider);
        BoxCollider* ghostBox = demo.Attach<BoxCollider>(*ghost, kClassID_BoxCollider);
        ok = groundBox != nullptr && ghostBox != nullptr && AttachDemoScript(demo, *ghost, *script, scripting);
    }
    // A sphere with a rigid body, right of the ghost, falls onto the ground; its script logs the hit.
    Material* orange = ok ? demo.MakeMaterial("Shader \"Kyrel/Demo Unlit Orange\" { SubShader { Pass { Cull Off Color (1,0.5,0,1) } } }") : nullptr;
    ok = ok && AddMeshObject(demo, "Sphere", Vector3f(2.0f, 2.5f, 0.0f), MakeSphereMesh(demo), orange);
    GameObject* sphere = ok ? demo.LastGameObject() : nullptr;
    ok = ok && sphere != nullptr && demo.Attach<SphereCollider>(*sphere, kClassID_SphereCollider) != nullptr &&
         demo.Attach<Rigidbody>(*sphere, kClassID_Rigidbody) != nullptr && AttachDemoScript(demo, *sphere, *hitScript, scripting);
    // A pendulum left of the ghost: a small cube hinged about Z at a pivot above it, let go 45
    // degrees out; its script logs its angle every 25 frames.
    ok = ok && AddMeshObject(demo, "Pendulum", kPhysicsDemoPendulumStart, cube, orange);
    GameObject* pendulum = ok ? demo.LastGameObject() : nullptr;
    HingeJoint* hinge = nullptr;
    if (ok && pendulum != nullptr)
    {
        pendulum->GetTransform()->SetLocalScale(Vector3f(kPhysicsDemoPendulumSize, kPhysicsDemoPendulumSize, kPhysicsDemoPendulumSize));
        hinge = demo.Attach<HingeJoint>(*pendulum, kClassID_HingeJoint);
        ok = demo.Attach<BoxCollider>(*pendulum, kClassID_BoxCollider) != nullptr && demo.Attach<Rigidbody>(*pendulum, kClassID_Rigidbody) != nullptr &&
             hinge != nullptr && AttachDemoScript(demo, *pendulum, *pendulumScript, scripting);
    }
    if (ok)
    {
        // The anchor is in the cube's own (scaled) space.
        const Vector3f pivot = (kPhysicsDemoPendulumPivot - kPhysicsDemoPendulumStart) / kPhysicsDemoPendulumSize;
        hinge->SetAnchor(pivot);
        hinge->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
    }
    ok = ok && AddDemoFlag(demo, cube, lit);
    // The pile: unit boxes a millimetre apart (not one on another: the contacts need a direction),
    // frozen in place so that they keep touching until they fall asleep.
    for (int i = 0; ok && i < s_PhysicsDemoPile; ++i)
    {
        GameObject* box = demo.MakeGameObject("Pile Box", Vector3f(0.0f, 4.0f + 0.001f * float(i), 3.0f));
        Rigidbody* body = box != nullptr && demo.Attach<BoxCollider>(*box, kClassID_BoxCollider) != nullptr
                              ? demo.Attach<Rigidbody>(*box, kClassID_Rigidbody)
                              : nullptr;
        ok = body != nullptr;
        if (ok)
            body->SetConstraints(kPileFrozen);
    }
    if (!ok || !demo.WriteAll())
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the physics demo scene\n");
        return false;
    }
    return true;
}

bool AddSoundDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    TalvexScript* script = MakeDemoScriptAsset(demo, "ClipAtListener");
    Camera* camera = script != nullptr ? AddDemoCamera(demo, Vector3f(0.0f, 1.0f, -6.0f), ColorRGBA(0.1f, 0.1f, 0.2f, 1.0f)) : nullptr;
    GameObject* listener = camera != nullptr ? camera->GetGameObject() : nullptr;
    AudioClip* clip = listener != nullptr ? static_cast<AudioClip*>(demo.Make(kClassID_AudioClip)) : nullptr;
    bool ok = clip != nullptr && demo.Attach<AudioListener>(*listener, kClassID_AudioListener) != nullptr &&
              AttachDemoScript(demo, *listener, *script, scripting);
    if (ok)
    {
        clip->SetName("Short Tone");
        const std::vector<uint8_t> wav = MakeDemoToneWav(440.0, 0.5, 44100, 22050);
        clip->InitFromMemory(wav.data(), wav.size(), false, false, 0, 20, 2);
    }
    if (!ok || !demo.WriteAll())
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the sound demo scene\n");
        return false;
    }
    return true;
}
