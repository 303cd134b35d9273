#pragma once
// The canvas manager: the list of canvases that draw as roots (root canvases and those that
// override sorting), the renderers that changed since their canvas last drew, and the
// frame's canvas work, which the UI module joins to the player loop.
#include <map>
#include <set>
#include <vector>

class Canvas;
class Camera;

namespace UI
{
class CanvasRenderer;
}

class CanvasManager
{
public:
    // An overlay canvas goes after every listed canvas of an equal or smaller sorting order;
    // any other canvas goes last.
    void AddCanvas(Canvas& canvas);
    // Also forgets the canvas's changed renderers.
    void RemoveCanvas(Canvas& canvas);
    // The list length when absent.
    int IndexOfCanvas(const Canvas& canvas) const;
    // Overlay canvases by ascending sorting order, camera canvases farther first.
    void SortCanvases();
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }

    void SetDirty(Canvas* canvas, UI::CanvasRenderer& renderer);
    void RemoveDirty(Canvas* canvas, UI::CanvasRenderer& renderer);
    bool IsDirty(Canvas* canvas, UI::CanvasRenderer& renderer) const;
    void SyncDirtyRenderers(Canvas* canvas);

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<UI::CanvasRenderer*>> m_DirtyRenderers;
};

// Null outside the UI module's lifetime.
CanvasManager* GetCanvasManagerPtr();
void CreateCanvasManager();
void DestroyCanvasManager();

// The frame's canvas work (the UI module's hooks).
void UpdateCanvasLayouts();
void UpdateCameraCanvasPlacement();
// Runs the scripts' KyrelEngine.Canvas.SendWillRenderCanvases; nothing when it is missing.
void InvokeWillRenderCanvases();
// "kyrel_GUIZTestMode" := 8, then every overlay canvas in list order.
void DrawScreenSpaceOverlayCanvases();
// "kyrel_GUIZTestMode" := 4 and the order counter from 0, then the canvases of the mode.
void SubmitWorldSpaceCanvases();
void SubmitScreenSpaceCameraCanvases();
// World canvases and the camera canvases of this camera, into its own list.
void SubmitCanvasesForCamera(Camera& camera);
