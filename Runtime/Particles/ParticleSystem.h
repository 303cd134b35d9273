#pragma once
// ParticleSystem: the component that owns one module-based particle effect. It plays, loops,
// waits out its start delay, can be prewarmed or fast-forwarded by scripts, stops emitting at
// the end of a non-looping run and leaves the list of playing systems when its last particle
// died. Its per-frame update runs as a job (ParticleFrameUpdate.h); everything that reaches
// other objects happens here, on the main thread.
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Particles/ParticleFrameUpdate.h"
#include "Runtime/Particles/ParticleSimulation.h"

// The clocks and the quality level as the particles read them; the player installs the
// source. Without one, frames have delta time 0 (nothing updates) and the fixed step is 0.02.
struct ParticleTimeValues
{
    float deltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    double time = 0.0;
    int raycastBudget = 0;
};
void SetParticleTimeSource(ParticleTimeValues (*source)());
ParticleTimeValues GetParticleTimeValues();

class ParticleSystem : public Component
{
    REGISTER_CLASS(ParticleSystem, Component, kClassID_ParticleSystem);
    DECLARE_OBJECT_SERIALIZE();
public:
    ParticleSystem(MemLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void Deactivate(int mode) override;
    // Makes sure a renderer exists (EnsureRenderer).
    void ResetWithDefaults() override;
    // Adds a ParticleSystemRenderer when the game object has none; AddComponent's refusal is
    // logged and the system stays without renderer.
    void EnsureRenderer();

    // Starts or resumes playing; nothing without an active game object.
    void Play(bool autoPrewarm);
    // Removes all particles; a stopped system leaves the list.
    void Clear(bool updateBounds);
    // Fast-forwards by t and leaves the system paused.
    void Simulate(float t, bool restart);
    size_t GetParticleCount() const { return m_Simulation.GetParticleCount(); }
    float GetDuration() const { return m_Simulation.settings.lengthInSec; }
    void SetParticles(const ParticleSystemParticle* records, size_t count);
    // Copies min(count, particle count) particles; returns that number.
    size_t GetParticles(ParticleSystemParticle* records, size_t count);
    // Whether the system can be rebuilt for any time from its emission (eligible, not written
    // by scripts or fed as a sub-emitter, and not drawn as stretched billboards).
    bool IsProcedural() const;
    // From the renderer's visibility: an invisible procedural system is culled (no particles,
    // out of the list) and catches up when it becomes visible again.
    void RendererBecameVisible();
    void RendererBecameInvisible();

    ParticleSimulation& GetSimulation() { return m_Simulation; }
    const ParticleSimulation& GetSimulation() const { return m_Simulation; }

    // The frame: prepare and start the jobs; wait and finish; drop the finished systems.
    static void BeginUpdateAll();
    static void SyncJobs();
    static void EndUpdateAll();
    static ParticleUpdateList& GetUpdateList();
    // Frees the list; the next use makes a new one (engine clean-up, after every system went).
    static void ReleaseUpdateList();

private:
    static bool PrepareForFrame(ParticleSimulation& simulation, float dt);
    static void FinishFrame(ParticleSimulation& simulation);
    // Swaps the system's collision-event arrays and sends "OnParticleCollision" for the frame's
    // events: one pair per hit object, the system's game object told first.
    static void SendCollisionMessages(ParticleSimulation& simulation);
    bool HasActiveGameObject() const;
    // The transform's matrix and scale into the state (no velocity).
    void Prepare(float dt);
    void BuildShapeMeshCache();
    // Follows the shape module's mesh (its modifications rebuild the cache; its deletion stops
    // mesh emission) and builds the cache.
    void FollowShapeMesh();
    void OnShapeMeshModified();
    void OnShapeMeshDeleted();
    static void HandleShapeMeshModified(Object* receiver, int, const MessagePayload&);
    static void HandleShapeMeshDeleted(Object* receiver, int, const MessagePayload&);
    void FinishUpdate();
    void Cull();
    bool DrawsStretched() const;
    // The kind's sub-emitters that resolve, in slot order, this system itself left out (it
    // would feed itself without end).
    int ResolveSubEmitters(int kind, ParticleSystem* out[SubModule::kSlotsPerKind]) const;
    void BuildSubEmitterProxies(float dt);
    void DeliverSpawnEvents();
    void BuildCollisionPlanes();
    // The longest lifetime chain through the sub-emitters below this system; a system met again
    // on the chain ends that branch.
    float SubEmitterChainLifetime(std::vector<const ParticleSystem*>& chain) const;
    void UpdateSubEmitterChainLifetime();
    static void StartAsSubEmitter(ParticleSimulation& child);

    ParticleSimulation m_Simulation;
    UserListNode m_ShapeMeshNode;
};
