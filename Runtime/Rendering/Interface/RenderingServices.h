#pragma once
// What the shader and texture areas ask of the rendering pipeline, which sits above them: the
// current camera and its rectangles, the scene fog mode and the deferred loop's stencil
// switch. The pipeline installs its implementation when it exists; until then there is none
// and the answers are those of a player that renders no camera: no current camera, an empty
// window rectangle, fog mode 0 (off) and the stencil switch on.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Camera;

struct RectInt
{
    int x, y, width, height;
};

class IRenderingPipeline
{
public:
    virtual ~IRenderingPipeline() {}

    // The camera rendering now; may be null.
    virtual Camera* GetCurrentCamera() = 0;
    // The stored window rectangle of the camera manager.
    virtual RectInt GetWindowRect() = 0;
    // The camera's viewport in pixels, relative to its target when the flag is set.
    virtual Rectf GetCameraPixelRect(Camera& camera, bool relativeToTarget) = 0;
    // The rectangle the camera draws into.
    virtual Rectf GetCameraRenderRectangle(Camera& camera) = 0;
    virtual Matrix4x4f GetCameraProjectionMatrix(Camera& camera) = 0;
    virtual bool IsCameraHDR(Camera& camera) = 0;
};

// Null until the pipeline installs itself.
IRenderingPipeline* GetRenderingPipeline();
void SetRenderingPipeline(IRenderingPipeline* pipeline);

// The current camera, null also when no pipeline is installed.
Camera* GetCurrentCameraOrNull();
// The window rectangle, all zero when no pipeline is installed.
RectInt GetCurrentWindowRect();

// The fog mode the render settings last applied (0 when fog is off); passes whose own fog
// mode is -1 use it.
int GetSceneFogMode();
void SetSceneFogMode(int mode);

// On at start; the deferred loop turns it off while it uses the stencil itself, and passes
// then leave their stencil state alone.
bool IsStencilSwitchOn();
void SetStencilSwitch(bool on);
