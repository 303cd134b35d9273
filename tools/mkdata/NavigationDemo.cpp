/*
 * Builds a scene in which agents walk round a wall, passing each object through one DemoWriter and
 * writing them all in a single call at the end. The ground cube, the navigation tile and the
 * agents' sizes are set separately but have to agree: the tile covers the same square as the cube,
 * and it is made for the radius the agents have after scaling. The flag ok carries a failure past
 * the later steps to the one error exit.
 */
#include "tools/mkdata/NavigationDemo.h"
#include <cmath>
#include <cstdio>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshAsset.h"
#include "Runtime/NavMesh/NavMeshObstacle.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/Rendering/Camera.h"
#include "tools/lib/NavMeshTileWriter.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{
const int kGroundQuads = 20;

// One tile of unit quads over the ground, from (-10, 0, -10).
std::vector<uint8_t> GroundTileSet()
{
    // The corner lies at -0.5 x 20 = -10 in x and z, which centres the tile on the origin at
    // height 0; maxPolys is 20 x 20 = 400, one for each quad.
    nvTileGridParams params = {};
    params.origin[0] = params.origin[2] = -0.5f * kGroundQuads;
    params.tileWidth = params.tileHeight = float(kGroundQuads);
    params.maxTiles = 1;
    params.maxPolys = kGroundQuads * kGroundQuads;
    NavTileDesc tile = MakeQuadGridTile(0, 0, kGroundQuads, 1.0f, params.origin, [](int, int) { return true; });
    // Equals the agents' radius after scaling, 0.5 x 0.8 = 0.4, so change the two together.
    tile.walkableRadius = 0.4f;
    const std::vector<unsigned char> set = WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(tile)}});
    return std::vector<uint8_t>(set.begin(), set.end());
}
} // namespace

bool AddNavigationDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    TalvexScript* script = MakeDemoScriptAsset(demo, "FarSideWalker");
    Camera* camera = script != nullptr ? AddDemoCamera(demo, Vector3f(0.0f, 20.0f, -12.0f), ColorRGBA(0.1f, 0.1f, 0.2f, 1.0f)) : nullptr;
    bool ok = camera != nullptr && AddDemoLight(demo) != nullptr;
    if (ok)
        camera->GetGameObject()->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(1.0f, 0.0f, 0.0f)));

    NavMesh* navMesh = ok ? static_cast<NavMesh*>(demo.Make(kClassID_NavMesh)) : nullptr;
    NavMeshSettings* settings = navMesh != nullptr ? static_cast<NavMeshSettings*>(demo.Make(kClassID_NavMeshSettings)) : nullptr;
    // Each step above is tried only if the one before it succeeded, so a null here stands for a
    // failure in any of them.
    ok = settings != nullptr;
    if (ok)
    {
        navMesh->SetName("Ground NavMesh");
        navMesh->SetMeshData(GroundTileSet());
        settings->SetNavMesh(navMesh);
    }

    Material* lit = ok ? demo.MakeMaterial(DemoLitShader()) : nullptr;
    Material* orange = ok ? demo.MakeMaterial("Shader \"Kyrel/Demo Unlit Orange\" { SubShader { Pass { Cull Off Color (1,0.5,0,1) } } }") : nullptr;
    Mesh* cube = ok ? MakeCubeMesh(demo) : nullptr;
    Mesh* sphere = ok ? MakeSphereMesh(demo) : nullptr;
    // The cube is scaled to 0.1 thick, so a centre at y -0.05 puts its top at y 0, level with the
    // navigation tile.
    ok = ok && AddMeshObject(demo, "Ground", Vector3f(0.0f, -0.05f, 0.0f), cube, lit);
    if (ok)
        demo.LastGameObject()->GetTransform()->SetLocalScale(Vector3f(float(kGroundQuads), 0.1f, float(kGroundQuads)));

    // The wall: a unit cube scaled to 12 x 1 x 1, carving its box (the obstacle's radius and
    // height as half extents, scaled with it) out of the mesh.
    ok = ok && AddMeshObject(demo, "Wall", Vector3f(0.0f, 0.5f, 0.0f), cube, orange);
    if (ok)
    {
        GameObject* wall = demo.LastGameObject();
        wall->GetTransform()->SetLocalScale(Vector3f(2.0f * kNavigationDemoWallHalfWidth, 1.0f, 1.0f));
        NavMeshObstacle* obstacle = demo.Attach<NavMeshObstacle>(*wall, kClassID_NavMeshObstacle);
        ok = obstacle != nullptr;
        if (ok)
        {
            obstacle->m_Radius = 0.5f;
            obstacle->m_Height = 0.5f;
            obstacle->m_Carve = true;
        }
    }

    // The agents: capsule-shaped (a sphere stretched to 0.8 x 2 x 0.8), the pivot 1 above the feet.
    for (int i = 0; ok && i < kNavigationDemoAgentCount; ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "Agent %d", i);
        // Ten agents stand at x -4.5 to 4.5, all within the wall's span of -6 to 6; bodies 0.8
        // wide at spacing 1 leave gaps of 0.2.
        const float x = -4.5f + float(i);
        ok = AddMeshObject(demo, name, Vector3f(x, 1.0f, -kNavigationDemoRowZ), sphere, lit);
        if (!ok)
            break;
        GameObject* agentObject = demo.LastGameObject();
        agentObject->GetTransform()->SetLocalScale(Vector3f(0.8f, 2.0f, 0.8f));
        NavMeshAgent* agent = demo.Attach<NavMeshAgent>(*agentObject, kClassID_NavMeshAgent);
        ok = agent != nullptr && AttachDemoScript(demo, *agentObject, *script, scripting);
        if (ok)
        {
            // Sizes in the object's scaled space: radius 0.5 x 0.8 = 0.4, height 1 x 2 = 2.
            agent->m_Radius = 0.5f;
            agent->m_Height = 1.0f;
            // Scaled by the object's height, 0.5 x 2 = 1, which puts the feet of a pivot at y 1 on
            // the ground.
            agent->m_BaseOffset = 0.5f;
        }
    }
    if (!ok || !demo.WriteAll())
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the navigation demo scene\n");
        return false;
    }
    return true;
}
