#pragma once
// ParticleTester: a browser for particle-effect prefabs. Three toggles pick a category; the
// explosions' list fires a new instance per press, which goes after 10 seconds; flares and flames
// are persistent systems, made once at wake-up, inactive and parented to the tester, of which one
// at a time is switched on from the list. Changing the category switches every one off.
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Light.h"
#include "talvex/corlib/List.h"

enum SystemType : int32_t
{
    SystemType_None = 0,
    SystemType_Explosions = 1,
    SystemType_Flares = 2,
    SystemType_Flames = 3,
};
TALVEX_DECLARE_ENUM(SystemType);

// The tester's record of one persistent system.
struct FlareSystem : TalvexObject
{
    TalvexString* name;
    KyrelEngine::GameObject* particleObject;                    // the prefab's instance
    TalvexArrayOf<KyrelEngine::ParticleSystem*>* particleSystems; // every active system under it
    bool toggleFlag;                                             // the list toggle's state
    bool savedToggleFlag;                                        // the state last applied
    TALVEX_OBJECT(FlareSystem);
};

struct ParticleTester : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    SystemType systemType;
TALVEX_PUBLIC:
    TalvexArrayOf<KyrelEngine::Object*>* particleSystems;        // explosion prefabs
    TalvexArrayOf<KyrelEngine::Object*>* loadFlareSystems;       // flare prefabs
    TalvexArrayOf<KyrelEngine::Object*>* loadDirectionalSystems; // flame prefabs
TALVEX_PRIVATE:
    TalvexList<FlareSystem*>* flareSystems;
    TalvexList<FlareSystem*>* directionalSystems;
    bool expBool;
    bool flrBool;
    bool flmBool;
    KyrelEngine::Vector2 scrollPosition;
    SystemType savedSystemType;

    void Awake();
    void OnGUI();
    void Update();
    // Every flare and flame off, toggles and applied states cleared.
    bool SetNoFlares();
    // Clears the toggle of every flare (flame) record.
    bool SetFlareBool();
    bool SetDirBool();
    // Clears the explosion and flame category toggles.
    bool SetBool();

    TALVEX_OBJECT(ParticleTester);

private:
    void MakeFlareSystems(TalvexArrayOf<KyrelEngine::Object*>* prefabs, TalvexList<FlareSystem*>* records);
    void PersistentSystemsList(TalvexList<FlareSystem*>* records, bool (ParticleTester::*clearToggles)());
};
