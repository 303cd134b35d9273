#pragma once
// The camera manager: the registry of the cameras that can render, in two depth-ordered lists
// (off-screen cameras with a target texture, on-screen cameras), and the driver of the
// per-frame camera loop. It holds instance IDs only, so a destroyed camera simply stops
// resolving. List changes requested while cameras render wait until the loop ends.
// Main thread only.
#include <cstdint>
#include <list>
#include <map>
#include <vector>
#include "Runtime/Math/Rect.h"
#include "Runtime/Rendering/CameraUtil.h"

class Camera;
struct CullResults;

// Something the render queues draw when they reach its queue position (projectors, halos).
class Renderable
{
public:
    virtual ~Renderable() {}
    virtual void RenderRenderable(const CullResults& results) = 0;
};

class CameraManager
{
public:
    typedef std::list<int32_t> CameraList;
    typedef std::multimap<int, Renderable*> Renderables;

    CameraManager();
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void ApplyPendingChanges();
    void RenderOffscreenCameras();
    void RenderCameras();

    void SetWindowRect(const Rectf& rect);
    const Rectf& GetWindowRect() const { return m_WindowRect; }

    Camera* GetCurrentCamera() const;
    int32_t GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera);
    const PixelRect& GetCurrentPixelRect() const { return m_CurrentPixelRect; }
    void SetCurrentPixelRect(const PixelRect& rect) { m_CurrentPixelRect = rect; }
    bool IsRendering() const { return m_Rendering; }

    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }
    // On-screen cameras first, then off-screen ones (the script camera list).
    std::vector<Camera*> GetAllCameras() const;

    void AddRenderable(Renderable* renderable, int queue);
    void RemoveRenderable(Renderable* renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    // Calls "OnRenderObject" of the registered behaviours (through the module hook).
    void InvokeOnRenderObjectCallbacks();

private:
    void RemoveFromLists(int32_t id);
    void InsertSorted(Camera& camera);
    void RenderOneCamera(Camera& camera);

    int32_t m_CurrentCamera;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    std::vector<int32_t> m_PendingAdditions;
    std::vector<int32_t> m_PendingRemovals;
    bool m_Rendering;
    Rectf m_WindowRect;
    PixelRect m_CurrentPixelRect;
    Renderables m_Renderables;
};

void CreateCameraManager();
void DestroyCameraManager();
CameraManager& GetCameraManager();
// Null before CreateCameraManager and after DestroyCameraManager.
CameraManager* GetCameraManagerPtr();

// Joins the particle jobs, then brings pending renderers into the scene.
void SyncParticlesAndUpdateRenderers();
