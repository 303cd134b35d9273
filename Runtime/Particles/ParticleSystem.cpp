/*
 * Ties a particle simulation to its game object. Before a step, Prepare feeds it the transform,
 * renderer settings, sub-emitter proxies, collision planes and wind; after it, FinishUpdate
 * delivers spawns, merges the side buffer and sets the renderer's bounds. In a frame the shared
 * update list makes these calls through its hooks, between BeginUpdateAll and EndUpdateAll, while
 * Simulate makes them directly. Jobs may be using a listed simulation, so Play, Simulate,
 * SetParticles and GetParticles call SyncJobs before they touch it. Play puts a system on the
 * list; culling, deactivation and Simulate take it off.
 */
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include <algorithm>
#include <vector>
#include <cfloat>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleTransfer.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(ParticleSystem, &ParticleSystem::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(ParticleSystem)

namespace
{
ParticleTimeValues (*s_TimeSource)() = nullptr;
// The awake mode in which a system does not start by itself.
const int kAwakeWithoutPlay = 16;
} // namespace

void SetParticleTimeSource(ParticleTimeValues (*source)())
{
    s_TimeSource = source;
}

ParticleTimeValues GetParticleTimeValues()
{
    // Until a source is set, callers get default-constructed values.
    return s_TimeSource != nullptr ? s_TimeSource() : ParticleTimeValues();
}

namespace
{
// Made at the first use and released by the module's clean-up, while the engine's allocators
// still stand (a static list would free its arrays after they are gone).
ParticleUpdateList* s_UpdateList = nullptr;
} // namespace

namespace
{
// A system joins the frame's list: the frame's begin and end of the update run again.
void ListForUpdate(ParticleSimulation& simulation)
{
    ParticleSystem::GetUpdateList().Add(simulation);
    // Set idle hooks let the player loop skip the update, so clearing both undoes what
    // EndUpdateAll did when the list ran empty.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    idle.particlesBeginUpdateAll = nullptr;
    idle.particlesEndUpdateAll = nullptr;
}
} // namespace

ParticleUpdateList& ParticleSystem::GetUpdateList()
{
    if (s_UpdateList == nullptr)
    {
        // The hooks are installed together with the list, so a list made again after
        // ReleaseUpdateList has them too.
        s_UpdateList = KYREL_NEW(ParticleUpdateList, kMemParticles)();
        ParticleFrameHooks hooks;
        hooks.prepare = &ParticleSystem::PrepareForFrame;
        hooks.finish = &ParticleSystem::FinishFrame;
        hooks.sendCollisionMessages = &ParticleSystem::SendCollisionMessages;
        s_UpdateList->SetHooks(hooks);
    }
    return *s_UpdateList;
}

void ParticleSystem::ReleaseUpdateList()
{
    if (s_UpdateList == nullptr)
        return;
    KYREL_DELETE(s_UpdateList, kMemParticles);
    s_UpdateList = nullptr;
}

ParticleSystem::ParticleSystem(MemLabel label, ObjectCreationMode mode) : Component(label, mode), m_ShapeMeshNode(this)
{
    // The static hooks receive only a simulation and cast its owner back to the component, so this
    // must be set before the simulation is listed.
    m_Simulation.owner = this;
    ParticleSimulation::SetSubEmitterStartHook(&ParticleSystem::StartAsSubEmitter);
}

ParticleSystem::~ParticleSystem()
{
    // A listed simulation may be in use by a job, and the list would go on updating it after its
    // death. An index of -1 means it is not listed, and then no list is made just to remove it.
    if (m_Simulation.listIndex != -1)
    {
        SyncJobs();
        GetUpdateList().Remove(m_Simulation);
    }
}

void ParticleSystem::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidModifyMesh, &HandleShapeMeshModified, kMessageArgNone);
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &HandleShapeMeshDeleted, kClassID_Mesh);
}

void ParticleSystem::HandleShapeMeshModified(Object* receiver, int, const MessagePayload&)
{
    static_cast<ParticleSystem*>(receiver)->OnShapeMeshModified();
}

void ParticleSystem::HandleShapeMeshDeleted(Object* receiver, int, const MessagePayload&)
{
    static_cast<ParticleSystem*>(receiver)->OnShapeMeshDeleted();
}

// The frame's job reads the cache: it is finished before the cache changes.
void ParticleSystem::OnShapeMeshModified()
{
    SyncJobs();
    BuildShapeMeshCache();
}

void ParticleSystem::OnShapeMeshDeleted()
{
    SyncJobs();
    // The link, the reference and the cache go together, so no later emission samples a mesh that
    // is gone.
    m_ShapeMeshNode.Disconnect();
    m_Simulation.shapeModule.mesh = PPtr<Mesh>();
    m_Simulation.shapeModule.ClearMeshCache();
}

void ParticleSystem::FollowShapeMesh()
{
    // The old mesh is let go first, so the node follows one mesh at a time and changes to a former
    // mesh no longer rebuild this cache.
    m_ShapeMeshNode.Disconnect();
    if (Mesh* mesh = m_Simulation.shapeModule.mesh)
        mesh->GetUserList().AddUser(m_ShapeMeshNode);
    // Runs without a mesh too, since that is what empties the cache.
    BuildShapeMeshCache();
}

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_Simulation.Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
    {
        m_Simulation.logInstanceID = GetInstanceID();
        ParticleSystemState& state = m_Simulation.GetState();
        state.supportsProcedural = m_Simulation.IsProceduralCapable();
        // Loaded values keep the analytic form suspended until AwakeAfterLoad lifts it. A default
        // awake returns before that point, so the system then goes on in steps.
        state.proceduralSuspended = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

bool ParticleSystem::HasActiveGameObject() const
{
    const GameObject* go = GetGameObject();
    return go != nullptr && go->IsActive();
}

void ParticleSystem::BuildShapeMeshCache()
{
    ShapeModule& shape = m_Simulation.shapeModule;
    // Cleared before the checks, so every early return below leaves an empty cache and not the
    // former mesh's triangles.
    shape.ClearMeshCache();
    Mesh* mesh = shape.mesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return;
    const int topology = mesh->GetSubMesh(0).topology;
    if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip)
        return;
    const uint32_t vertexCount = mesh->GetVertexCount();
    // The cache takes 16-bit indices: 65535 vertices have 65534 as their highest index, which
    // still fits.
    if (vertexCount == 0 || vertexCount > 65535)
        return;
    std::vector<Vector3f> positions(vertexCount), normals;
    std::vector<ColorRGBA32> colors;
    mesh->GetVertices(positions.data());
    const uint32_t channels = mesh->GetAvailableChannels();
    // Normals and colors are optional: an absent channel leaves its array empty, and the cache is
    // then given null for it.
    if (channels & (1u << kShaderChannelNormal))
    {
        normals.resize(vertexCount);
        mesh->GetNormals(normals.data());
    }
    if (channels & (1u << kShaderChannelColor))
    {
        colors.resize(vertexCount);
        mesh->ExtractColors32(colors.data());
    }
    std::vector<uint32_t> triangles;
    mesh->AppendSubMeshTriangles(triangles, 0);
    std::vector<uint16_t> indices(triangles.size());
    // The clamp keeps an index that is too large outside the mesh: 65536 becomes 65535, where a
    // bare cast would wrap it to vertex 0.
    for (size_t i = 0; i < triangles.size(); ++i)
        indices[i] = uint16_t(std::min<uint32_t>(triangles[i], 65535));
    shape.BuildMeshCache(positions.data(), normals.empty() ? nullptr : normals.data(), colors.empty() ? nullptr : colors.data(),
                         int(vertexCount), indices.data(), int(indices.size()));
}

void ParticleSystem::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_Simulation.initialModule.ResetSeed(m_Simulation.settings);
    m_Simulation.shapeModule.ResetSeed(m_Simulation.settings);
    FollowShapeMesh();
    // A default awake or an inactive object gets its seeds and mesh cache but neither starts nor
    // joins the update.
    if (mode == kDefaultAwake || !HasActiveGameObject())
        return;
    // The transform and the sub-emitter proxies must be in place before Play, which may prewarm.
    Prepare(0.0f);
    m_Simulation.GetState().maxScriptSize = 0.0f;
    m_Simulation.GetState().proceduralSuspended = false;
    if (m_Simulation.settings.playOnAwake && int(mode) != kAwakeWithoutPlay)
        Play(true);
    // Play lists the system itself; this also covers one that did not start here but is already
    // playing or still holds particles.
    if (m_Simulation.GetParticleCount() > 0 || m_Simulation.GetState().playing)
        ListForUpdate(m_Simulation);
}

void ParticleSystem::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // The frame's job may still be stepping the buffers that Clear empties.
    SyncJobs();
    ParticleSystemState& state = m_Simulation.GetState();
    state.needRestart = state.stopEmitting = true;
    Clear(false);
    GetUpdateList().Remove(m_Simulation);
}

void ParticleSystem::Prepare(float dt)
{
    const GameObject* go = GetGameObject();
    const Transform* transform = go != nullptr ? go->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    // This comes first because BuildCollisionPlanes below takes worldToLocal from the state. The
    // matrix carries no scale, so the scale is passed beside it.
    m_Simulation.PrepareUpdate(transform->GetLocalToWorldMatrixNoScale(), transform->GetLossyScale(), dt);
    // Mesh particles turn about their own axes.
    const ParticleSystemRenderer* renderer = static_cast<const ParticleSystemRenderer*>(go->FindComponentDerivedFrom(kClassID_ParticleSystemRenderer));
    // The update's bounds follow the renderer's stretched billboards.
    m_Simulation.drawsStretched = renderer != nullptr && renderer->m_RenderMode == kParticleRenderStretched;
    if (m_Simulation.drawsStretched)
    {
        m_Simulation.stretchVelocityScale = renderer->m_VelocityScale;
        m_Simulation.stretchLengthScale = renderer->m_LengthScale;
    }
    if (renderer != nullptr && renderer->m_RenderMode == kParticleRenderMesh)
    {
        // Both buffers get the axis, since FinishUpdate merges the side particles into the main
        // ones.
        m_Simulation.GetParticles().AddAxisOfRotation();
        m_Simulation.GetSideParticles().AddAxisOfRotation();
    }
    BuildSubEmitterProxies(dt);
    BuildCollisionPlanes();
    // The wind is captured here, ahead of the step, and a capture left from before is released
    // once the module is switched off.
    if (m_Simulation.externalForcesModule.enabled)
        CaptureWindZones(m_Simulation.GetState(), float(GetParticleTimeValues().time));
    else if (!m_Simulation.GetState().windZones.empty())
        ReleaseWindZones(m_Simulation.GetState());
}

void ParticleSystem::Play(bool autoPrewarm)
{
    if (!HasActiveGameObject())
        return;
    SyncJobs();
    // Children or their lifetimes may have changed since the last start, so the chain is measured
    // anew before the simulation plays.
    UpdateSubEmitterChainLifetime();
    m_Simulation.Play(autoPrewarm, GetParticleTimeValues().fixedDeltaTime);
    // A system that is out of view and has the analytic form need not be stepped: Cull notes the
    // time, and RendererBecameVisible makes up for the gap.
    if (m_Simulation.GetState().culled && IsProcedural())
    {
        Cull();
        return;
    }
    ListForUpdate(m_Simulation);
}

void ParticleSystem::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    EnsureRenderer();
}

void ParticleSystem::EnsureRenderer()
{
    GameObject* go = GetGameObject();
    // A renderer that is already there keeps its settings and materials.
    if (go == nullptr || go->FindComponentDerivedFrom(kClassID_ParticleSystemRenderer) != nullptr)
        return;
    EngineString error;
    Component* added = AddComponentToGameObject(*go, kClassID_ParticleSystemRenderer, nullptr, &error);
    if (!error.empty())
    {
        LogStringObject(FormatString("%s", error.c_str()), GetInstanceID());
        return;
    }
    if (ParticleSystemRenderer* renderer = dynamic_cast<ParticleSystemRenderer*>(added))
    {
        // The new renderer gets at least one material slot, and slot 0 is set to an empty
        // reference.
        if (renderer->GetMaterialCount() < 1)
            renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(), 0);
    }
}

bool ParticleSystem::DrawsStretched() const
{
    const GameObject* go = GetGameObject();
    const ParticleSystemRenderer* renderer =
        go != nullptr ? static_cast<const ParticleSystemRenderer*>(go->FindComponentDerivedFrom(kClassID_ParticleSystemRenderer)) : nullptr;
    return renderer != nullptr && renderer->m_RenderMode == kParticleRenderStretched;
}

bool ParticleSystem::IsProcedural() const
{
    if (DrawsStretched())
        return false;
    const ParticleSystemState& state = m_Simulation.GetState();
    // supportsProcedural was stored when the data was read, so the simulation is asked again in
    // case its modules have changed since. Either answer, or a suspension, rules the analytic form
    // out.
    return state.supportsProcedural && !state.proceduralSuspended && m_Simulation.IsProceduralCapable();
}

void ParticleSystem::Cull()
{
    if (!IsPlayMode())
        return;
    SyncJobs();
    ParticleSystemState& state = m_Simulation.GetState();
    state.culled = true;
    Clear(false);
    // The particles can be dropped because the callers cull systems with the analytic form, which
    // can be worked out again from a time. This clock value is what RendererBecameVisible measures
    // the absence from.
    state.cullTime = GetParticleTimeValues().time;
    GetUpdateList().Remove(m_Simulation);
}

void ParticleSystem::RendererBecameInvisible()
{
    const GameObject* go = GetGameObject();
    const ParticleSystemRenderer* renderer =
        go != nullptr ? static_cast<const ParticleSystemRenderer*>(go->FindComponentDerivedFrom(kClassID_ParticleSystemRenderer)) : nullptr;
    // The test for culled keeps a second call from moving cullTime forward and losing part of the
    // absence.
    if (renderer != nullptr && renderer->IsInScene() && !m_Simulation.GetState().culled && IsProcedural())
        Cull();
}

void ParticleSystem::RendererBecameVisible()
{
    ParticleSystemState& state = m_Simulation.GetState();
    if (!state.culled)
        return;
    // Cleared before Play is called below, which would otherwise cull the system again at once.
    state.culled = false;
    if (state.playing && !state.stopEmitting && IsPlayMode() && IsProcedural())
    {
        // The time it was away, plus where its loop stood, from a restart.
        const double away = GetParticleTimeValues().time - state.cullTime;
        // After 3 seconds away, with 2 loops of 5 seconds done and the time at 1.5, the restart
        // simulates 3 + 11.5 = 14.5 seconds. The clock difference is taken in double and only the
        // sum is narrowed to float.
        const double loopTime = double(state.numLoops) * double(m_Simulation.settings.lengthInSec) + double(state.time);
        Simulate(float(away + loopTime), true);
        // Simulate takes the system off the update list, so Play has to follow it to list the
        // system again.
        Play(true);
    }
}

int ParticleSystem::ResolveSubEmitters(int kind, ParticleSystem* out[SubModule::kSlotsPerKind]) const
{
    ParticleSystem* found[SubModule::kSlotsPerKind];
    const int n = m_Simulation.subModule.GetEmitters(kind, found);
    int kept = 0;
    // A system that names itself is left out, so it does not feed itself. BuildSubEmitterProxies
    // and DeliverSpawnEvents both number the children through this method, which is what makes an
    // event's proxyIndex fit the resolved list.
    for (int i = 0; i < n; ++i)
        if (found[i] != this)
            out[kept++] = found[i];
    return kept;
}

void ParticleSystem::BuildSubEmitterProxies(float dt)
{
    SubEmitterFrame& frame = m_Simulation.subEmitters;
    // The last frame's proxies go before the module is tested, so a module switched off leaves
    // none behind.
    frame.Free();
    m_Simulation.spawnFixedStep = GetParticleTimeValues().fixedDeltaTime;
    if (!m_Simulation.subModule.enabled)
        return;
    for (int kind = 0; kind < kSubEmitterKinds; ++kind)
    {
        ParticleSystem* children[SubModule::kSlotsPerKind];
        const int n = ResolveSubEmitters(kind, children);
        for (int k = 0; k < n; ++k)
        {
            ParticleSimulation& child = children[k]->m_Simulation;
            SubEmitterProxy proxy;
            proxy.emission = child.emissionModule;
            proxy.child = &child;
            // Only births emit over a time window; the other kinds keep the proxy's zero defaults.
            // A looping child gets the largest float, so its window does not close when its length
            // has passed.
            if (kind == kSubEmitterBirth)
            {
                proxy.startLifetime = child.initialModule.startLifetime.scalar;
                proxy.startDelay = child.settings.startDelay;
                proxy.duration = child.settings.looping ? FLT_MAX : child.settings.lengthInSec;
            }
            frame.proxies[kind].push_back(proxy);
            // Driven by this parent: it never emits by itself nor runs in the analytic form.
            ParticleSystemState& state = child.GetState();
            state.isSubEmitter = state.stopEmitting = state.proceduralSuspended = true;
        }
    }
    if (const int births = int(frame.proxies[kSubEmitterBirth].size()))
    {
        // UpdateBirth reads one accumulator array per birth proxy, from whichever buffer is being
        // stepped.
        m_Simulation.GetParticles().SetEmitAccumulators(births);
        m_Simulation.GetSideParticles().SetEmitAccumulators(births);
    }
    const size_t proxies = frame.GetProxyCount();
    if (m_Simulation.GetState().deferSpawns && proxies > 0)
    {
        const int64_t estimate = m_Simulation.EstimateEmission(false, m_Simulation.spawnFixedStep, dt);
        // An estimate of 300 with 2 proxies reserves 600 events; 600 with 2 would be 1200 and is
        // held at 1024. SpawnSubEmitter drops events beyond this capacity, because the job must
        // not grow the array.
        frame.eventCapacity = size_t(std::min<int64_t>(1024, estimate * int64_t(proxies)));
        frame.events.reserve(frame.eventCapacity);
    }
}

void ParticleSystem::DeliverSpawnEvents()
{
    SubEmitterFrame& frame = m_Simulation.subEmitters;
    if (frame.events.empty())
        return;
    // The children as the module names them now: one destroyed since the frame began is gone
    // from the lists, and events that name it are skipped.
    SubEmitterChildren resolved;
    // With the module switched off meanwhile, the counts stay 0 and every queued event is skipped.
    for (int kind = 0; kind < kSubEmitterKinds && m_Simulation.subModule.enabled; ++kind)
    {
        ParticleSystem* children[SubModule::kSlotsPerKind];
        resolved.counts[kind] = ResolveSubEmitters(kind, children);
        for (int k = 0; k < resolved.counts[kind]; ++k)
            resolved.children[kind][k] = &children[k]->m_Simulation;
    }
    m_Simulation.DeliverSpawnEvents(resolved, GetParticleTimeValues().fixedDeltaTime);
}

void ParticleSystem::BuildCollisionPlanes()
{
    CollisionModule& module = m_Simulation.collisionModule;
    if (!module.enabled || module.type != CollisionModule::kPlanes)
    {
        // Planes set for an earlier frame are released when the module is off or collides in
        // another way.
        module.ReleaseFrame();
        return;
    }
    Vector3f normals[CollisionModule::kMaxPlanes], points[CollisionModule::kMaxPlanes];
    int n = 0;
    // Empty slots are passed over, so the normals and points stay packed and n counts just the
    // planes that resolve.
    for (const PPtr<Transform>& slot : module.planes)
    {
        if (const Transform* plane = slot)
        {
            // A plane faces along its transform's own y axis, turned into world space.
            normals[n] = RotateVectorByQuat(plane->GetRotation(), Vector3f(0, 1, 0));
            points[n] = plane->GetPosition();
            ++n;
        }
    }
    module.SetFramePlanes(normals, points, n, m_Simulation.settings.moveWithTransform, m_Simulation.GetState().worldToLocal);
}

float ParticleSystem::SubEmitterChainLifetime(std::vector<const ParticleSystem*>& chain) const
{
    if (!m_Simulation.subModule.enabled)
        return 0.0f;
    // The chain holds the path from the starting system down to this one. A child already on it is
    // skipped, so a loop such as A to B to A ends, while a child shared by two branches is still
    // measured in both.
    chain.push_back(this);
    ParticleSystem* children[kSubEmitterKinds * SubModule::kSlotsPerKind];
    const int n = m_Simulation.subModule.GetAllSubEmitters(children);
    float longest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const ParticleSystem* child = children[i];
        if (std::find(chain.begin(), chain.end(), child) != chain.end())
            continue;
        const float own = std::max(0.0f, child->m_Simulation.initialModule.startLifetime.FindMinMax().second);
        // Generations add up and siblings compete: a child living up to 2 seconds whose own child
        // lives up to 3 gives 5, and a sibling of 4 does not change that.
        longest = std::max(longest, own + child->SubEmitterChainLifetime(chain));
    }
    chain.pop_back();
    return longest;
}

void ParticleSystem::UpdateSubEmitterChainLifetime()
{
    std::vector<const ParticleSystem*> chain;
    // Measured when the system plays or is simulated, not every frame.
    m_Simulation.subEmitterChainLifetime = SubEmitterChainLifetime(chain);
}

void ParticleSystem::StartAsSubEmitter(ParticleSimulation& child)
{
    ParticleSystem* system = static_cast<ParticleSystem*>(child.owner);
    if (system == nullptr || !system->HasActiveGameObject())
        return;
    ParticleSystemState& state = child.GetState();
    // The child counts as playing so that its particles are updated, but with stopEmitting set it
    // emits nothing of its own; its particles come from the parent.
    state.playing = state.stopEmitting = true;
    ListForUpdate(child);
}

void ParticleSystem::FinishUpdate()
{
    // The order matters: events live in the frame that Free empties, so they are delivered first,
    // and the bounds are gathered last so that they include the merged side particles.
    DeliverSpawnEvents();
    m_Simulation.subEmitters.Free();
    m_Simulation.collisionModule.ReleaseFrame();
    m_Simulation.MergeSideBuffer();
    GameObject* go = GetGameObject();
    ParticleSystemRenderer* renderer =
        go != nullptr ? static_cast<ParticleSystemRenderer*>(go->FindComponentDerivedFrom(kClassID_ParticleSystemRenderer)) : nullptr;
    if (renderer == nullptr)
        return;
    MinMaxAABB box;
    renderer->GatherBounds(*this, box, true);
    // The renderer takes a center and half sizes: a box from -1 to 3 on an axis gives center 1 and
    // extent 2. With no valid box it gets an empty one at the origin.
    if (box.IsValid())
        renderer->SetLocalBounds((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    else
        renderer->SetLocalBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void ParticleSystem::Clear(bool updateBounds)
{
    m_Simulation.Clear();
    // A system that still emits stays listed, since it will hold particles again.
    if (m_Simulation.GetState().stopEmitting)
        GetUpdateList().Remove(m_Simulation);
    if (updateBounds)
    {
        m_Simulation.UpdateBounds();
        FinishUpdate();
    }
}

void ParticleSystem::Simulate(float t, bool restart)
{
    SyncJobs();
    // A step of 0 refreshes the transform, planes and proxies without letting time pass; the time
    // comes from the simulation call below.
    Prepare(0.0f);
    UpdateSubEmitterChainLifetime();
    // Eligibility and suspension are the simulation's to judge after its restart; the renderer's
    // stretched billboards rule the mode out here.
    m_Simulation.Simulate(t, restart, GetParticleTimeValues().fixedDeltaTime, restart && !DrawsStretched());
    FinishUpdate();
    // After a fast-forward the system stands still at that time until Play lists it again.
    GetUpdateList().Remove(m_Simulation);
}

void ParticleSystem::SetParticles(const ParticleSystemParticle* records, size_t count)
{
    SyncJobs();
    m_Simulation.SetParticles(records, count);
    // A system that is not playing has its bounds at once: the renderer gets them too.
    if (!m_Simulation.GetState().playing)
        FinishUpdate();
}

size_t ParticleSystem::GetParticles(ParticleSystemParticle* records, size_t count)
{
    SyncJobs();
    // Jobs are finished first so the count holds still. Asking for 100 records with 40 particles
    // alive writes 40 and returns 40.
    count = std::min(count, m_Simulation.GetParticleCount());
    m_Simulation.GetParticles(records, count);
    return count;
}

bool ParticleSystem::PrepareForFrame(ParticleSimulation& simulation, float dt)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(simulation.owner);
    // An inactive object is turned down with false before anything is prepared for it.
    if (!system.HasActiveGameObject())
        return false;
    system.Prepare(dt);
    return true;
}

void ParticleSystem::FinishFrame(ParticleSimulation& simulation)
{
    static_cast<ParticleSystem*>(simulation.owner)->FinishUpdate();
}

void ParticleSystem::SendCollisionMessages(ParticleSimulation& simulation)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(simulation.owner);
    if (!system.HasActiveGameObject())
        return;
    CollisionEventQueue& queue = simulation.GetParticles().collisionEvents;
    // The swap has to come before the read, since GetFilled is to return the events the last step
    // queued.
    queue.Swap();
    if (queue.GetFilled().empty())
        return;
    // A receiver may destroy either object, this system included: the events are copied and
    // both objects are looked up again for every pair.
    const std::vector<ParticleCollisionEvent> events(queue.GetFilled().begin(), queue.GetFilled().end());
    // The ID is kept by value because the system reference may no longer be valid after the first
    // message.
    const int systemID = system.GetInstanceID();
    const auto gameObjectOf = [](int instanceID) -> GameObject* {
        // An ID that no longer resolves, or names something other than a component, gives null
        // here.
        Component* component = dynamic_cast<Component*>(FindObjectById(instanceID));
        return component != nullptr ? component->GetGameObject() : nullptr;
    };
    bool sent = false;
    int lastID = 0;
    for (const ParticleCollisionEvent& event : events)
    {
        // Repeats in a row are sent once: targets 7, 7, 9, 7 give messages for 7, 9 and 7. The
        // sent flag keeps a first target from being taken for a repeat of the starting value 0.
        if (sent && event.targetInstanceID == lastID)
            continue;
        GameObject* other = gameObjectOf(event.targetInstanceID);
        if (other == nullptr)
            continue;
        GameObject* own = gameObjectOf(systemID);
        // With this system or its object gone, no later pair can be sent either, so the loop ends;
        // a missing target above skips only its own event.
        if (own == nullptr)
            return;
        sent = true;
        lastID = event.targetInstanceID;
        own->SendMessageToComponents(kOnParticleCollision, MessagePayload::ObjectOfClass(kClassID_GameObject, other));
        other = gameObjectOf(event.targetInstanceID);
        own = gameObjectOf(systemID);
        if (other != nullptr && own != nullptr)
            other->SendMessageToComponents(kOnParticleCollision, MessagePayload::ObjectOfClass(kClassID_GameObject, own));
    }
}

void ParticleSystem::BeginUpdateAll()
{
    // Read once, so every system updated this frame gets the same delta time.
    const ParticleTimeValues time = GetParticleTimeValues();
    GetUpdateList().BeginUpdateAll(GetJobScheduler(), time.deltaTime, time.raycastBudget);
}

void ParticleSystem::SyncJobs()
{
    // The wait covers the whole list and not one system, so a parent and its children are finished
    // together.
    GetUpdateList().SyncJobs();
}

void ParticleSystem::EndUpdateAll()
{
    ParticleUpdateList& list = GetUpdateList();
    list.EndUpdateAll();
    // No system plays or holds particles: the frame skips the update until one is listed.
    if (list.GetCount() == 0)
    {
        PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
        idle.particlesBeginUpdateAll = &ParticleSystem::BeginUpdateAll;
        idle.particlesEndUpdateAll = &ParticleSystem::EndUpdateAll;
    }
}
