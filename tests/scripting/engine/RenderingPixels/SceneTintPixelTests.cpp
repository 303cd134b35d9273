// A scene a script changes, as the player shows it headless on the OpenGL ES 3.0 device (Mesa),
// 128 x 128 pixels under the orthographic main camera: two quads of the default sprite shader,
// one plain white, one showing the bottom-left quarter of a 2 x 2 picture sheet (its main texture
// scaled by a half). SceneTinter tints the first green through renderer.material.color, moves the
// second to the sheet's bottom-right quarter through mainTextureOffset and sets the camera's
// background. The frame shows all three; a ray of the main camera through a quad's drawn centre
// passes through its centre in the world.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>
#include "scripting/engine/Camera.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Mesh.h"
#include "scripting/engine/Texture.h"
#include "talvex/TalvexContainers.h"
#include "tests/scripting/engine/RenderingPixels/PixelScene.h"
#include "tests/scripting/engine/RenderingPixels/SceneTinter.h"
#include "tests/support/HeadlessGLES3Player.h"
#include "tests/support/PNGTestSupport.h"

namespace scenetintpixeltest
{
using namespace KyrelEngine;

const int kTintSide = 128;
const int kTintLayer = 10;
// One world unit is 64 pixels; the world origin is the screen's centre. Each quad is half a unit
// a side, its lower left corner at its position.
const float kTintQuadSize = 0.5f;
const Vector3 kTintedPosition{-0.75f, -0.25f, 0.0f};   // pixels 16..48 x 48..80
const Vector3 kScrolledPosition{0.25f, -0.25f, 0.0f};  // pixels 80..112 x 48..80
const uint32_t kStartBackground = 0x000000;
const uint32_t kScriptBackground = 0x993366;

::testing::Environment* const s_SceneTintEnvironment = ::testing::AddGlobalTestEnvironment(new headlessplayer::Environment);

uint32_t TintRGB(const std::vector<uint8_t>& frame, int x, int y)
{
    return pixelscene::RGBAt(frame, kTintSide, x, y);
}

template<class E>
TalvexArrayOf<E>* TintArrayOf(std::initializer_list<E> values)
{
    TalvexArrayOf<E>* array = TalvexArrayNewOf<E>(intptr_t(values.size()));
    int32_t index = 0;
    for (const E& value : values)
        TalvexArraySet(array, index++, value);
    return array;
}

class SceneTintPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(headlessplayer::Start(kTintSide, kTintSide));
        // The level's own cameras stay out of the frame and are no main camera.
        pixelscene::DisableLevelCameras();

        // The quad mesh both quads share and the two materials.
        KyrelEngine::Mesh* mesh = Keep(Mesh_New());
        const float s = kTintQuadSize;
        Mesh_set_vertices(mesh, TintArrayOf<Vector3>({{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {s, s, 0}}));
        const Color32 white{255, 255, 255, 255};
        Mesh_set_colors32(mesh, TintArrayOf<Color32>({white, white, white, white}));
        Mesh_set_uv(mesh, TintArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
        Mesh_set_triangles(mesh, TintArrayOf<int32_t>({0, 2, 1, 2, 3, 1}));
        Shader* sprites = Shader_Find(TalvexStringNew("Sprites/Default"));
        ASSERT_NE(nullptr, sprites);
        Material* plain = Keep(Material_New(sprites));
        Material_set_mainTexture(plain, Texture2D_get_whiteTexture());

        // The picture sheet: red, yellow below; blue, white above.
        Texture2D* sheet = Keep(Texture2D_New(2, 2, 4, false));
        Texture_set_filterMode(sheet, 0);
        Texture2D_SetPixels(sheet, TintArrayOf<Color>({{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}));
        Texture2D_Apply(sheet, false, false);
        Material* sheetMaterial = Keep(Material_New(sprites));
        Material_set_mainTexture(sheetMaterial, sheet);
        Material_set_mainTextureScale(sheetMaterial, Vector2{0.5f, 0.5f});

        m_Tinted = Quad("Tinted quad", kTintedPosition, mesh, plain);
        m_Scrolled = Quad("Scrolled quad", kScrolledPosition, mesh, sheetMaterial);

        GameObject* cameraObject = Keep(GameObject_New(TalvexStringNew("Main Camera")));
        GameObject_set_tag(cameraObject, TalvexStringNew("MainCamera"));
        pixelscene::AddOrthographicCamera(cameraObject, kTintLayer, Color{0, 0, 0, 1});

        m_Tinter = GameObject_AddComponent<SceneTinter>(cameraObject);
        ASSERT_NE(nullptr, m_Tinter);
        m_Tinter->tinted = m_Tinted;
        m_Tinter->scrolled = m_Scrolled;
        m_Tinter->tint = Color{0, 1, 0, 1};
        m_Tinter->offset = Vector2{0.5f, 0.0f};
        m_Tinter->background = Color{0.6f, 0.2f, 0.4f, 1.0f};

        headlessplayer::RunFrames(2);
        ASSERT_EQ(1, m_Tinter->starts);
        m_Frame = pixelscene::PresentedFrame(kTintSide);
        ASSERT_FALSE(m_Frame.empty());
    }
    void TearDown() override
    {
        // Each renderer's own material made by renderer.material goes with the scene.
        for (GameObject* quad : {m_Tinted, m_Scrolled})
            if (quad != nullptr && Object_op_Implicit(quad))
                m_Made.push_back(Renderer_get_sharedMaterial(static_cast<Renderer*>(GameObject_get_renderer(quad))));
        for (Object* object : m_Made)
            if (Object_op_Implicit(object))
                Object_DestroyImmediate(object);
        m_Made.clear();
    }
    template<class T>
    T* Keep(T* object)
    {
        m_Made.push_back(object);
        return object;
    }
    GameObject* Quad(const char* name, Vector3 position, KyrelEngine::Mesh* mesh, Material* material)
    {
        GameObject* quad = Keep(GameObject_New(TalvexStringNew(name)));
        GameObject_set_layer(quad, kTintLayer);
        Transform_set_position(GameObject_get_transform(quad), position);
        MeshFilter_set_sharedMesh(static_cast<MeshFilter*>(GameObject_AddComponent(quad, TalvexStringNew("MeshFilter"))), mesh);
        Renderer_set_material(static_cast<Renderer*>(GameObject_AddComponent(quad, TalvexStringNew("MeshRenderer"))), material);
        return quad;
    }

    GameObject* m_Tinted = nullptr;
    GameObject* m_Scrolled = nullptr;
    SceneTinter* m_Tinter = nullptr;
    TalvexGCVector<Object*> m_Made;
    std::vector<uint8_t> m_Frame;
};

TEST_F(SceneTintPixels, FrameShowsTheTintTheChosenQuarterAndTheBackground)
{
    // Inside each quad, at its corners and centre: green, and the sheet's yellow quarter.
    for (const int dx : {0, 16, 31})
        for (const int dy : {0, 16, 31})
        {
            EXPECT_EQ(0x00ff00u, TintRGB(m_Frame, 16 + dx, 48 + dy)) << dx << "," << dy;
            EXPECT_EQ(0xffff00u, TintRGB(m_Frame, 80 + dx, 48 + dy)) << dx << "," << dy;
        }
    // Around them: the background the script chose, not the one the camera started with.
    for (const int x : {2, 15, 48, 64, 79, 112, 125})
        EXPECT_EQ(kScriptBackground, TintRGB(m_Frame, x, 64)) << x;
    EXPECT_EQ(kScriptBackground, TintRGB(m_Frame, 32, 47));
    EXPECT_EQ(kScriptBackground, TintRGB(m_Frame, 96, 80));
    EXPECT_NE(kStartBackground, TintRGB(m_Frame, 64, 120));

    ExpectMatchesGolden("SceneTintedQuads.png", m_Frame, kTintSide, kTintSide, 2, 0);
}

TEST_F(SceneTintPixels, MainCameraRayThroughTheDrawnCentreMeetsTheQuadsCentre)
{
    Camera* main = Camera_get_main();
    ASSERT_NE(nullptr, main);
    // The tinted quad's drawn extent, from the frame: the first and one past the last lit pixel.
    const pixelscene::DrawnExtent extent = pixelscene::FindDrawnExtent(m_Frame, kTintSide, kScriptBackground, 64, 0, kTintSide / 2, 32, 0, kTintSide);
    const int left = extent.left, right = extent.right, bottom = extent.bottom, top = extent.top;
    ASSERT_EQ(16, left);
    ASSERT_EQ(48, right);
    ASSERT_EQ(48, bottom);
    ASSERT_EQ(80, top);

    const Ray ray = Camera_ScreenPointToRay(main, Vector3{0.5f * float(left + right), 0.5f * float(bottom + top), 0.0f});
    const Vector3 centre{kTintedPosition.x + 0.5f * kTintQuadSize, kTintedPosition.y + 0.5f * kTintQuadSize, 0.0f};
    // The distance of the centre from the ray's line.
    const Vector3 d = ray.m_Direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    ASSERT_GT(length, 0.0f);
    const Vector3 to{centre.x - ray.m_Origin.x, centre.y - ray.m_Origin.y, centre.z - ray.m_Origin.z};
    const Vector3 cross{to.y * d.z - to.z * d.y, to.z * d.x - to.x * d.z, to.x * d.y - to.y * d.x};
    const float distance = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z) / length;
    EXPECT_LT(distance, 1e-4f);
}
} // namespace scenetintpixeltest
