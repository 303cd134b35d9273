/*
 * Builds a level of falling sprite boxes above an edge-collider floor and hands it to the
 * DemoWriter, which writes everything in one call at the end. Creation is a chain: an object is
 * made when the one before it exists, so a failure leaves the later pointers null, skips the code
 * that uses them and is reported once at the end. The strip and the boxes share one sprite; they
 * differ in material, scale and components.
 */
#include "tools/mkdata/Physics2DDemo.h"
#include <cmath>
#include <cstdio>
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Rendering/Camera.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{

// A square sprite of side 1 centred on its pivot.
Sprite* MakeUnitSprite(DemoWriter& demo)
{
    Sprite* sprite = static_cast<Sprite*>(demo.Make(kClassID_Sprite));
    if (sprite == nullptr)
        return nullptr;
    sprite->SetName("Demo Box Sprite");
    sprite->m_Rect = Rectf(0, 0, 32, 32);
    sprite->m_RD.vertices.resize(4);
    const Vector3f corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    for (int i = 0; i < 4; i++)
    {
        sprite->m_RD.vertices[size_t(i)].pos = corners[i];
        // The signs of the corner's x and y pick the uv: (-0.5, 0.5) becomes (0, 1), the top left
        // of the texture.
        sprite->m_RD.vertices[size_t(i)].uv = Vector2f(corners[i].x > 0 ? 1.0f : 0.0f, corners[i].y > 0 ? 1.0f : 0.0f);
    }
    // Two triangles that share the diagonal from corner 0 to corner 2.
    sprite->m_RD.indices = {0, 1, 2, 0, 2, 3};
    return sprite;
}

bool AttachSprite(DemoWriter& demo, GameObject& gameObject, Sprite& sprite, Material& material)
{
    SpriteRenderer* renderer = demo.Attach<SpriteRenderer>(gameObject, kClassID_SpriteRenderer);
    if (renderer == nullptr)
        return false;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    renderer->SetSprite(PPtr<Sprite>(&sprite));
    return true;
}
} // namespace

bool AddPhysics2DDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath)
{
    DemoWriter demo(writer, made, firstPath);
    Camera* camera = AddDemoCamera(demo, Vector3f(0.0f, kPhysics2DDemoViewCentreY, -10.0f), ColorRGBA(0.1f, 0.1f, 0.2f, 1.0f));
    bool ok = camera != nullptr;
    if (ok)
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(kPhysics2DDemoViewHalfHeight);
    }
    Sprite* sprite = ok ? MakeUnitSprite(demo) : nullptr;
    Material* grey = sprite != nullptr ? demo.MakeMaterial("Shader \"Kyrel/Demo Sprite Grey\" { SubShader { Pass { Cull Off Color (0.5,0.5,0.5,1) } } }") : nullptr;
    Material* orange = grey != nullptr ? demo.MakeMaterial("Shader \"Kyrel/Demo Sprite Orange\" { SubShader { Pass { Cull Off Color (1,0.5,0,1) } } }") : nullptr;
    // Orange is non-null only when the camera, the sprite and the grey material were made too, so
    // this one test covers all four.
    ok = orange != nullptr;

    // The floor: the edge along y = 0, drawn as a grey strip just under it.
    GameObject* floor = ok ? demo.MakeGameObject("Floor", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    EdgeCollider2D* edge = floor != nullptr ? demo.Attach<EdgeCollider2D>(*floor, kClassID_EdgeCollider2D) : nullptr;
    GameObject* strip = edge != nullptr ? demo.MakeGameObject("Floor Strip", Vector3f(0.0f, -0.1f, 0.0f)) : nullptr;
    ok = strip != nullptr && AttachSprite(demo, *strip, *sprite, *grey);
    if (ok)
    {
        const Vector2f ends[2] = {Vector2f(-kPhysics2DDemoFloorHalfWidth, 0.0f), Vector2f(kPhysics2DDemoFloorHalfWidth, 0.0f)};
        edge->SetPoints(ends, 2);
        // The strip's centre is at y = -0.1 and it is 0.2 high, so it spans -0.2 to 0 and its top
        // meets the edge; twice the half width of 12 makes it 24 wide.
        strip->GetTransform()->SetLocalScale(Vector3f(2.0f * kPhysics2DDemoFloorHalfWidth, 0.2f, 1.0f));
    }

    // The boxes; the body comes before the collider on each object.
    for (int i = 0; ok && i < kPhysics2DDemoBoxCount; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "Box %d", i);
        Vector3f position;
        float degrees;
        Physics2DDemoBoxStart(i, position, degrees);
        GameObject* box = demo.MakeGameObject(name, position);
        // The && chain fixes the order of the components as well as stopping at the first failure,
        // so keep the body first.
        ok = box != nullptr && demo.Attach<Rigidbody2D>(*box, kClassID_Rigidbody2D) != nullptr &&
             demo.Attach<BoxCollider2D>(*box, kClassID_BoxCollider2D) != nullptr && AttachSprite(demo, *box, *sprite, *orange);
        if (ok && degrees != 0.0f)
        {
            // A quaternion about z takes half the angle in radians: box 0 is turned 15 degrees, so
            // half is 0.131 and the rotation (0, 0, 0.131, 0.991).
            const float half = 0.5f * degrees * 3.14159265f / 180.0f;
            box->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        }
    }
    if (!ok || !demo.WriteAll())
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the 2D physics demo scene\n");
        return false;
    }
    return true;
}
