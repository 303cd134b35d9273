#include "tools/mkdata/TerrainDemo.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Terrain/TerrainData.h"
#include "scripting/engine/Terrain.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{
const int kLevels = 5; // 513 samples a side
const float kSize = 512.0f;
const float kHeight = 60.0f;
const int kAlphaResolution = 128;

// Heights 0..1 from a few waves across the terrain.
float HeightAt(float u, float v)
{
    const float h = 0.5f + 0.22f * std::sin(u * 6.1f) * std::cos(v * 4.3f) + 0.15f * std::sin((u + v) * 13.0f) +
                    0.08f * std::cos(u * 29.0f - v * 17.0f);
    return std::clamp(h, 0.0f, 1.0f);
}

// A 64 x 64 texture of a base colour with a little deterministic grain.
Texture2D* MakeSplatTexture(DemoWriter& demo, const char* name, int r, int g, int b, int grain)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(64, 64, kTexFormatRGBA32, 1, 1))
        return nullptr;
    texture->SetName(name);
    // The base map is made from the splats' pixels, so they stay readable after their upload.
    texture->SetIsReadable(true);
    uint8_t* data = texture->GetRawImageData();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const int n = int(((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) % uint32_t(2 * grain + 1)) - grain;
            uint8_t* p = data + 4 * (y * 64 + x);
            p[0] = uint8_t(std::clamp(r + n, 0, 255));
            p[1] = uint8_t(std::clamp(g + n, 0, 255));
            p[2] = uint8_t(std::clamp(b + n, 0, 255));
            p[3] = 255;
        }
    texture->RebuildMipMap();
    return texture;
}

// The alpha map: sand low, grass in the middle, rock on slopes, snow high; weights add to 255.
Texture2D* MakeAlphaMap(DemoWriter& demo)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(kAlphaResolution, kAlphaResolution, kTexFormatRGBA32, 0, 1))
        return nullptr;
    texture->SetName("SplatAlpha 0");
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetIsReadable(true);
    uint8_t* data = texture->GetRawImageData();
    const float step = 1.0f / float(kAlphaResolution - 1);
    for (int y = 0; y < kAlphaResolution; ++y)
        for (int x = 0; x < kAlphaResolution; ++x)
        {
            const float u = float(x) * step, v = float(y) * step;
            const float h = HeightAt(u, v);
            const float slope = std::fabs(HeightAt(u + step, v) - h) + std::fabs(HeightAt(u, v + step) - h);
            float w[4] = {std::clamp(1.0f - std::fabs(h - 0.5f) * 4.0f, 0.0f, 1.0f), std::clamp(slope * 60.0f - 0.2f, 0.0f, 1.0f),
                          std::clamp((0.35f - h) * 6.0f, 0.0f, 1.0f), std::clamp((h - 0.7f) * 6.0f, 0.0f, 1.0f)};
            float sum = w[0] + w[1] + w[2] + w[3];
            if (sum <= 0.0f)
                w[0] = sum = 1.0f;
            uint8_t* p = data + 4 * (y * kAlphaResolution + x);
            int used = 0;
            for (int k = 1; k < 4; ++k)
            {
                p[k] = uint8_t(255.0f * w[k] / sum);
                used += p[k];
            }
            p[0] = uint8_t(255 - used);
        }
    return texture;
}
} // namespace

bool AddTerrainDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    Camera* camera = AddDemoCamera(demo, Vector3f(256.0f, 260.0f, -120.0f), ColorRGBA(0.45f, 0.6f, 0.85f, 1.0f));
    bool ok = camera != nullptr && AddDemoLight(demo) != nullptr;
    if (ok)
    {
        camera->GetGameObject()->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0.75f, 0.0f, 0.0f)));
        camera->SetFar(2000.0f);
    }

    TerrainData* data = ok ? static_cast<TerrainData*>(demo.Make(kClassID_TerrainData)) : nullptr;
    ok = data != nullptr;
    if (ok)
    {
        data->SetName("Demo Terrain");
        Heightmap& heightmap = data->GetHeightmap();
        const float scale = kSize / float(16 << kLevels);
        heightmap.Create(kLevels, Vector3f(scale, kHeight, scale));
        const int n = heightmap.GetWidth();
        std::vector<int16_t> heights(size_t(n) * size_t(n));
        for (int x = 0; x < n; ++x)
            for (int z = 0; z < n; ++z)
                heights[size_t(x) * size_t(n) + size_t(z)] = int16_t(HeightAt(float(x) / float(n - 1), float(z) / float(n - 1)) * 32766.0f);
        heightmap.SetHeights(heights);

        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetAlphamapResolution(kAlphaResolution);
        splats.SetBaseMapResolution(512);
        const struct
        {
            const char* name;
            int r, g, b;
        } layers[] = {{"Grass", 70, 125, 45}, {"Rock", 120, 115, 110}, {"Sand", 200, 180, 130}, {"Snow", 235, 240, 245}};
        for (const auto& layer : layers)
        {
            Texture2D* texture = MakeSplatTexture(demo, layer.name, layer.r, layer.g, layer.b, 18);
            ok = ok && texture != nullptr;
            SplatPrototype splat;
            splat.texture = PPtr<Texture2D>(texture);
            splat.tileSize = Vector2f(24.0f, 24.0f);
            splats.GetSplatPrototypes().push_back(splat);
        }
        Texture2D* alpha = MakeAlphaMap(demo);
        ok = ok && alpha != nullptr;
        splats.GetAlphaTextures().push_back(PPtr<Texture2D>(alpha));
    }

    // The engine's Terrain component on the terrain's game object.
    TalvexScript* script = ok ? static_cast<TalvexScript*>(demo.Make(kClassID_TalvexScript)) : nullptr;
    GameObject* gameObject = script != nullptr ? demo.MakeGameObject("Terrain", Vector3f(0, 0, 0)) : nullptr;
    ok = gameObject != nullptr && scripting != nullptr;
    if (ok)
    {
        script->SetName("Terrain");
        script->m_ClassName = "Terrain";
        script->m_Namespace = "KyrelEngine";
        script->m_AssemblyName = "KyrelEngine.dll";
        ok = AttachDemoScript(demo, *gameObject, *script, scripting);
    }
    if (ok)
    {
        TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1));
        auto* terrain = static_cast<KyrelEngine::Terrain*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
        ok = terrain != nullptr;
        if (ok)
        {
            terrain->m_TerrainData = static_cast<KyrelEngine::TerrainData*>(static_cast<TalvexObject*>(ObjectToScriptingObject(data)));
            terrain->m_SplatMapDistance = 400.0f;
        }
    }
    return ok && demo.WriteAll();
}
