// Fixture of tools/managed-refs.sh (not compiled): every line the lint must flag ends with
// "expect: <rule>"; every other line must pass. tests/tools/managed-refs-check.sh compares.
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "talvex/Talvex.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexCoroutine.h"

struct Ghost : TalvexObject
{
    float alpha;
    TALVEX_OBJECT(Ghost);
};
struct GhostPosition   // a value type: no managed base
{
    float x, y;
    TALVEX_OBJECT(GhostPosition);
};

// The native Transform and the script-facing one: the bare name is the native class here.
class Transform;
namespace KyrelEngine
{
struct Component : TalvexObject { TALVEX_OBJECT(Component); };
struct Transform : Component { TALVEX_OBJECT(Transform); };
}

// ---- container --------------------------------------------------------------------------------
std::vector<TalvexString*> g_Names;                                   // expect: container
std::map<int, Ghost*> g_GhostsByID;                                   // expect: container
std::vector<std::pair<int, TalvexRef<Ghost>>> g_Pairs;                // expect: container
std::vector<KyrelEngine::Transform*> g_ScriptTransforms;              // expect: container
DynamicArray<ScriptingObjectPtr> g_Instances;                         // expect: container
TalvexGCVector<TalvexString*> g_KeptNames;                            // a root block: seen
std::vector<Transform*> g_NativeTransforms;                           // native pointers
std::vector<GhostPosition> g_Positions;                               // values, no references
std::vector<TalvexGCHandle> g_Handles;                                // handles, not references
// managed-refs: allowed (the fixture's marked exception: the strings are interned, so rooted)
std::vector<TalvexString*> g_Interned;

// ---- thread-local -----------------------------------------------------------------------------
thread_local Ghost* t_LastGhost;                                      // expect: thread-local
thread_local TalvexGCVector<Ghost*> t_Ghosts;                         // its elements are in a root block
thread_local int t_Count;

// ---- lambda -----------------------------------------------------------------------------------
std::function<void()> g_Later;
void KeepForLater(Ghost* ghost, std::function<void()>& out)
{
    std::function<void()> fade = [ghost]() { ghost->alpha = 0.0f; };  // expect: lambda
    g_Later = [=] { ghost->alpha *= 0.5f; };                          // expect: lambda
    out = fade;
    auto now = [ghost] { return ghost->alpha; };                      // called here, not kept
    (void)now();
    int frames = 3;
    g_Later = [frames] { (void)frames; };                             // no managed capture
}

// ---- malloc -----------------------------------------------------------------------------------
struct GhostRecord
{
    int id;
    Ghost* ghost;
};
struct PlainRecord
{
    int id;
    float alpha;
};
GhostRecord* MakeRecords(int count)
{
    PlainRecord* plain = static_cast<PlainRecord*>(malloc(sizeof(PlainRecord)));
    free(plain);
    return static_cast<GhostRecord*>(calloc(count, sizeof(GhostRecord)));  // expect: malloc
}

// ---- coroutine-local --------------------------------------------------------------------------
TalvexCoroutine Ghost_Haunt(Ghost* self)
{
    std::string title = "boo";                                        // expect: coroutine-local
    TalvexString* label = TalvexStringNew("boo");                     // a managed reference: fine
    float wait = 0.5f;
    auto names = std::vector<int>(3);                                 // expect: coroutine-local
    co_yield label;
    self->alpha = wait + static_cast<float>(title.size() + names.size());
}
TalvexCoroutine Ghost_Blink(Ghost* self)
{
    self->alpha = 1.0f;
    co_yield nullptr;
    std::string after = "gone";                                       // no yield after it
    self->alpha = static_cast<float>(after.size());
}

// ---- using-directive --------------------------------------------------------------------------
using namespace KyrelEngine;                                          // expect: using-directive
namespace fixturetest
{
using namespace KyrelEngine;                                          // inside a namespace: fine
}
