/*
 * Keeps cameras registered by instance ID and renders them one after another, each through a cull
 * and then a render with its own short-lived CullResults. While a loop runs, m_Rendering diverts
 * additions and removals into two pending vectors, so the lists being walked stay unchanged, and
 * ApplyPendingChanges merges them afterwards. IDs are resolved again at each use, and those that
 * no longer resolve are skipped. CreateCameraManager must have run before GetCameraManager, which
 * dereferences the single instance without a check.
 */
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include <algorithm>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"

namespace
{
CameraManager* s_CameraManager = nullptr;

// The cast turns an ID that belongs to some other kind of object into null, so callers need a
// single null check.
Camera* ResolveCamera(int32_t id)
{
    return dynamic_cast<Camera*>(PPtrBase::Resolve(id));
}

// Drops all copies of the ID, since a camera added twice during one loop is queued twice.
void EraseID(std::vector<int32_t>& ids, int32_t id)
{
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

void EraseID(CameraManager::CameraList& ids, int32_t id)
{
    ids.remove(id);
}
} // namespace

CameraManager::CameraManager()
    : m_CurrentCamera(0), m_Rendering(false), m_WindowRect(0.0f, 0.0f, 128.0f, 128.0f)
{
    m_CurrentPixelRect.x = 0;
    m_CurrentPixelRect.y = 0;
    m_CurrentPixelRect.width = 128;
    m_CurrentPixelRect.height = 128;
}

CameraManager::~CameraManager()
{
}

Camera* CameraManager::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

void CameraManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

void CameraManager::RemoveFromLists(int32_t id)
{
    EraseID(m_OnscreenCameras, id);
    EraseID(m_OffscreenCameras, id);
}

// The camera goes before the first one with a greater depth, hence after those of equal depth:
// with -1, 0 and 5 listed, a second 0 lands between 0 and 5. The ID must not be in a list yet, as
// no duplicate check is made here.
void CameraManager::InsertSorted(Camera& camera)
{
    CameraList& list = camera.GetTargetTexture() != nullptr ? m_OffscreenCameras : m_OnscreenCameras;
    const float depth = camera.GetDepth();
    CameraList::iterator it = list.begin();
    for (; it != list.end(); ++it)
    {
        Camera* other = ResolveCamera(*it);
        if (other != nullptr && other->GetDepth() > depth)
            break;
    }
    list.insert(it, camera.GetInstanceID());
}

void CameraManager::AddCamera(Camera& camera)
{
    // The scripts' mouse pass skips itself while there is no camera to hit through.
    GetIdlePlayerLoopHooks().sendMouseEvents = nullptr;
    const int32_t id = camera.GetInstanceID();
    // During a loop the latest request wins: an addition cancels a waiting removal, and
    // RemoveCamera cancels a waiting addition.
    if (m_Rendering)
    {
        EraseID(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    EraseID(m_PendingAdditions, id);
    EraseID(m_PendingRemovals, id);
    // Removing first lets a repeated AddCamera re-sort a camera whose depth or target texture has
    // changed.
    RemoveFromLists(id);
    InsertSorted(camera);
}

void CameraManager::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    EraseID(m_PendingAdditions, id);
    EraseID(m_PendingRemovals, id);
    if (m_Rendering)
        m_PendingRemovals.push_back(id);
    else
        RemoveFromLists(id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras.front();
}

// Must run with m_Rendering false, or AddCamera would only queue the IDs again.
void CameraManager::ApplyPendingChanges()
{
    // The swap into locals matters because AddCamera erases from m_PendingAdditions, which would
    // invalidate a loop over that vector.
    std::vector<int32_t> removals;
    removals.swap(m_PendingRemovals);
    std::vector<int32_t> additions;
    additions.swap(m_PendingAdditions);
    for (int32_t id : removals)
        RemoveFromLists(id);
    for (int32_t id : additions)
    {
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
    }
}

void CameraManager::RenderOneCamera(Camera& camera)
{
    CullResults results;
    // Without a graphics device (a player run without one, engine tests) nothing can be drawn.
    if (!camera.GetEnabled() || !IsGfxDevice())
        return;
    camera.Cull(results);
    // Scripts may disable the camera in "OnPreCull".
    if (camera.GetEnabled())
        camera.Render(results, kRenderFlagSetRenderTarget);
}

void CameraManager::RenderCameras()
{
    m_Rendering = true;
    RendererScene* scene = GetRendererScenePtr();
    for (int32_t id : m_OnscreenCameras)
    {
        if (scene != nullptr)
            scene->RefreshOcclusionIfNeeded();
        Camera* camera = ResolveCamera(id);
        m_CurrentCamera = camera != nullptr ? id : 0;
        // Stereo screens do not exist on this platform.
        if (camera != nullptr)
            RenderOneCamera(*camera);
        // The scene's pending removals wait until here, when RenderOneCamera's CullResults and the
        // renderer pointers in it are gone.
        if (scene != nullptr)
            scene->ApplyPendingRemovals();
    }
    m_Rendering = false;
    ApplyPendingChanges();
}

void CameraManager::RenderOffscreenCameras()
{
    m_Rendering = true;
    // SetupRender overwrites the current pixel rectangle for each camera, so the value from before
    // the loop is put back below.
    const PixelRect savedRect = m_CurrentPixelRect;
    for (int32_t id : m_OffscreenCameras)
    {
        Camera* camera = ResolveCamera(id);
        m_CurrentCamera = camera != nullptr ? id : 0;
        if (camera != nullptr)
            RenderOneCamera(*camera);
    }
    m_CurrentPixelRect = savedRect;
    m_Rendering = false;
    ApplyPendingChanges();
}

void CameraManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    for (int32_t id : m_OnscreenCameras)
    {
        if (Camera* camera = ResolveCamera(id))
            camera->RefreshImplicitAspect();
    }
}

std::vector<Camera*> CameraManager::GetAllCameras() const
{
    std::vector<Camera*> out;
    for (const CameraList* list : {&m_OnscreenCameras, &m_OffscreenCameras})
    {
        for (int32_t id : *list)
        {
            if (Camera* camera = ResolveCamera(id))
                out.push_back(camera);
        }
    }
    return out;
}

void CameraManager::AddRenderable(Renderable* renderable, int queue)
{
    // Renderables that share a queue keep their order of registration. The map does not own them.
    m_Renderables.insert(std::make_pair(queue, renderable));
}

void CameraManager::RemoveRenderable(Renderable* renderable)
{
    // The queue is the key, so finding a renderable takes a full walk, which continues after a
    // match because one may be registered in several queues.
    for (Renderables::iterator it = m_Renderables.begin(); it != m_Renderables.end();)
    {
        if (it->second == renderable)
            it = m_Renderables.erase(it);
        else
            ++it;
    }
}

void CameraManager::InvokeOnRenderObjectCallbacks()
{
    const RenderingModules& modules = GetRenderingModules();
    if (modules.invokeOnRenderObject != nullptr)
        modules.invokeOnRenderObject();
}

void CreateCameraManager()
{
    if (s_CameraManager == nullptr)
        s_CameraManager = new CameraManager();
}

void DestroyCameraManager()
{
    delete s_CameraManager;
    s_CameraManager = nullptr;
}

CameraManager& GetCameraManager()
{
    return *s_CameraManager;
}

CameraManager* GetCameraManagerPtr()
{
    return s_CameraManager;
}

void SyncParticlesAndUpdateRenderers()
{
    const RenderingModules& modules = GetRenderingModules();
    if (modules.syncParticleJobs != nullptr)
        modules.syncParticleJobs();
    if (modules.updatePendingRenderers != nullptr)
        modules.updatePendingRenderers();
}
