/*
 * Keeps the state a view of the scene is drawn from and derives the matrices that culling and
 * drawing work with. Changes to the transform or to projection settings raise dirty flags instead
 * of recomputing, and the const matrix getters refresh the mutable caches when asked. A matrix may
 * instead be supplied by the user, which the implicit flags record. A frame passes through Cull,
 * which fills a CullResults, and then Render, which takes that same object along with a set of
 * flag bits. The final target is described either by a texture or by separate colour and depth
 * surfaces.
 */
#pragma once
// Camera: the component that looks at the scene. It owns the view and projection matrices
// (rebuilt lazily from the transform and its settings), the viewport, the render target and
// clear settings, and the per-camera options that culling and rendering read. Every enabled
// camera on an active game object is registered with the camera manager, which decides when
// it renders.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/STLAllocator.h"

class RenderTexture;
class Shader;
class RenderLoop;
class IntermediateRenderers;
struct ImageFilter;
class Behaviour;
// A plain function pointer carries no state of its own, so the behaviour comes in as the first
// argument.
typedef void (*ImageFilterFunction)(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);
struct CullResults;
struct CullingParameters;
struct SceneCullingParameters;
struct Plane;

// These are consecutive numbers, not bits: 3 means depth only, not skybox and solid colour
// together. Compare with equality rather than masking. Zero is not a named mode.
enum CameraClearFlags
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4,
};

enum RenderingPath
{
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
};

// Flags of Camera::Render, DoRender and SetupRender.
enum CameraRenderFlags
{
    // Each value is a separate bit, so flags combine with a bitwise or: setting the render target
    // and preparing image filters is 2 | 4 = 6. A new flag has to take the next free power of two,
    // 128.
    kRenderFlagExplicit = 1,
    kRenderFlagSetRenderTarget = 2,
    kRenderFlagPrepareImageFilters = 4,
    kRenderFlagDontRestoreRenderState = 8,
    kRenderFlagSetRenderTargetFinal = 16,
    kRenderFlagReplacementShader = 32,
    kRenderFlagKeepIntermediateRenderers = 64,
};

class Camera : public Behaviour
{
    REGISTER_CLASS(Camera, Behaviour, kClassID_Camera);
    DECLARE_OBJECT_SERIALIZE();
public:
    Camera(MemLabel label, ObjectCreationMode mode);
    ~Camera() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;

    // Matrices.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    // Returned by value, unlike its neighbours, because the camera keeps no cached member for this
    // matrix that a reference could point to.
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    // A user view matrix (stereo); ResetWorldToCameraMatrix returns to the transform.
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    // The transform moved: the view and world-to-clip matrices are rebuilt on next use.
    void TransformChanged()
    {
        // The projection flag is left alone, since moving the camera does not alter its lens.
        // World-to-clip has to be marked too because it combines view and projection, and would
        // otherwise keep the old position.
        m_WorldToCameraDirty = true;
        m_WorldToClipDirty = true;
    }
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    // The result is written to out, which comes last here but first in GetProjectionWithNearFar.
    void GetProjectionWithNear(float zNear, Matrix4x4f& out) const;
    void GetProjectionWithNearFar(Matrix4x4f& out, float zNear, float zFar) const;
    Vector3f GetPosition() const;
    bool IsImplicitProjection() const { return m_ImplicitProjection; }
    bool IsImplicitWorldToCamera() const { return m_ImplicitWorldToCamera; }

    // Viewport and aspect.
    Rectf GetPixelRect(bool targetRelative) const;
    Rectf GetRenderRectangle() const;
    void ResetAspect();
    void SetAspect(float aspect);
    float GetAspect() const { return m_Aspect; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    void RefreshImplicitAspect();
    void SetNormalizedViewportRect(const Rectf& rect);
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }

    // Settings.
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value);
    float GetNear() const { return m_NearClip; }
    void SetNear(float value);
    float GetFar() const { return m_FarClip; }
    void SetFar(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    const ColorRGBA& GetBackgroundColor() const { return m_BackGroundColor; }
    // A bare store is enough: the colour is no input of any matrix, so no dirty flag has to be
    // raised.
    void SetBackgroundColor(const ColorRGBA& color) { m_BackGroundColor = color; }
    int GetClearFlags() const { return int(m_ClearFlags); }
    // The mode is stored without a range check and only changes signedness on the way in and out,
    // so a number outside CameraClearFlags is kept as given.
    void SetClearFlags(int flags) { m_ClearFlags = uint32_t(flags); }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth);
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode) { m_DepthTextureMode = mode; }
    int GetTargetDisplay() const { return int(m_TargetDisplay); }
    void SetTargetDisplay(int display) { m_TargetDisplay = uint32_t(display); }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool value) { m_OcclusionCulling = value; }
    // Points at the camera's own array of 32 floats. The length is not passed along, so callers
    // must stay within indices 0 to 31, must not free it, and must not use it after the camera is
    // gone.
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int GetTargetCubeFace() const { return m_TargetCubeFace; }

    // Render target.
    RenderTexture* GetTargetTexture() const;
    PPtr<RenderTexture> GetTargetTexturePPtr() const { return m_TargetTexture; }
    void SetTargetTexture(RenderTexture* texture);
    // The members for colour surfaces and their textures have four slots each, so count must not
    // exceed 4.
    void SetTargetBuffers(RenderTexture* texture, int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          RenderTexture** textures);
    // The index is not checked and must lie in 0 to 3. Only slots below GetTargetColorSurfaceCount
    // belong to the current target.
    RenderSurfaceHandle GetTargetColorSurface(int index) const { return m_TargetColorSurfaces[index]; }
    int GetTargetColorSurfaceCount() const { return m_TargetColorSurfaceCount; }
    RenderSurfaceHandle GetTargetDepthSurface() const { return m_TargetDepthSurface; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    // Replaces the pointer only: the previous texture is not released, and the configured
    // m_TargetTexture stays as it was.
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    PPtr<Shader> GetReplacementShader() const { return m_ReplacementShader; }
    const EngineString& GetReplacementTag() const { return m_ReplacementTag; }

    // Conversions.
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* canProject = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToScreenPoint(const Vector3f& point) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;
    Ray ScreenPointToRay(float x, float y) const;
    Ray ViewportPointToRay(float x, float y) const;
    float GetFarPlaneWorldWidth() const;

    void CopyFrom(const Camera& other);

    int CalculateRenderingPath() const;
    bool GetUsesHDR() const;
    // Reads m_UsesHDR, not the m_HDR setting. SetHDR writes only the setting, so the two can
    // differ after a call to it.
    bool IsCurrentlyRenderingHDR() const { return m_UsesHDR; }
    void ReportHDRProblems() const;
    bool IsValidToRender() const;
    // Constant: stereo is reported as off whatever separation and convergence are stored.
    bool GetStereoEnabled() const { return false; }
    bool GetPrePassStencilFlag() const { return m_PrePassStencil; }

    // Culling (CameraCulling.cpp).
    void Cull(CullResults& results);
    void CustomCull(Shader* replacementShader, const char* replacementTag, CullResults& results);
    void CullScene(CullingParameters& parameters, CullResults& results);
    void CalculateCullingParameters(SceneCullingParameters& out) const;
    void CalculateCustomCullingParameters(SceneCullingParameters& out, const Plane* planes, int planeCount) const;
    // An array parameter is really a pointer in C++, so the 6 is not enforced and the caller must
    // supply room for six planes. baseFarDistance is a non-const reference, so it needs a variable
    // that the call may write.
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float& baseFarDistance, bool rebuildNearFar,
                                float farDistance) const;
    bool IsCulling() const { return m_IsCulling; }

    // Rendering (CameraRendering.cpp).
    typedef void (*CustomRenderFunction)(Camera& camera, RenderLoop& loop, CullResults& results);
    void Render(CullResults& results, uint32_t flags);
    // The custom function receives the camera, its loop and the cull results as arguments, as a
    // plain function pointer cannot capture them.
    void DoRender(CullResults& results, CustomRenderFunction custom, uint32_t flags);
    void SetupRender(uint32_t flags);
    void ClearTarget(bool colorOnly);
    void RenderWithShader(uint32_t flags, Shader* shader, const char* tag);
    void SetCameraShaderProps();
    RenderSurfaceHandle SetActiveTargetSurfaces();
    void UpdateDepthTextures(CullResults& results);
    void CleanupDepthTextures();
    bool IsRendering() const { return m_IsRendering; }
    // The image filters need an intermediate target (pre-pass path, or filters after the
    // opaque objects that multisampling does not prevent).
    bool NeedsIntermediateTarget() const;

    // Dereferences without a check, so m_RenderLoop must be set before this is called. The
    // reference must not outlive the loop.
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    // Image filters of the camera's scripts, held by its render loop.
    void AddImageFilter(const ImageFilter& filter);
    // Takes the behaviour and the function together, so a script with several filters can name the
    // one to remove.
    void RemoveImageFilter(Behaviour* behaviour, ImageFilterFunction function);
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    friend struct CameraCullingAccess;
    // Call this after changing anything the projection is built from, such as field of view or a
    // clip plane. Without it the cached projection and world-to-clip matrices would go on being
    // returned with the old values. The view matrix does not depend on these settings, so its flag
    // is untouched.
    void MarkProjectionDirty()
    {
        m_ProjectionDirty = true;
        m_WorldToClipDirty = true;
    }
    bool IsRegisteredWithManager() const;

    // Mutable so that const getters can rebuild them. A const call may therefore write to the
    // camera, which matters if several threads read it at once.
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_NonObliqueProjection;
    RenderLoop* m_RenderLoop;
    PPtr<RenderTexture> m_TargetTexture;
    // Slots in use are counted by m_TargetColorSurfaceCount; the size matches m_TargetTextures
    // below.
    RenderSurfaceHandle m_TargetColorSurfaces[4];
    int m_TargetColorSurfaceCount;
    RenderSurfaceHandle m_TargetDepthSurface;
    RenderTexture* m_TargetTextures[4];
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
    RenderTexture* m_CurrentTargetTexture;
    uint32_t m_TargetDisplay;
    PPtr<Shader> m_ReplacementShader;
    EngineString m_ReplacementTag;
    IntermediateRenderers* m_IntermediateRenderers;
    uint32_t m_ClearFlags;
    ColorRGBA m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_FieldOfView;
    float m_NearClip;
    float m_FarClip;
    int m_RenderingPath;
    // 32 entries, as many as m_CullingMask has bits.
    float m_LayerCullDistances[32];
    float m_Aspect;
    int m_TransparencySortMode;
    int m_TargetCubeFace;
    uint32_t m_DepthTextureMode;
    // True means the cached matrix is stale. Whenever view or projection is marked, world-to-clip
    // is marked with it: TransformChanged sets the first and third of these flags,
    // MarkProjectionDirty the second and third.
    mutable bool m_WorldToCameraDirty;
    mutable bool m_ProjectionDirty;
    mutable bool m_WorldToClipDirty;
    // True while the value is derived by the camera, false once a user value has replaced it.
    bool m_ImplicitWorldToCamera;
    bool m_ImplicitProjection;
    bool m_ImplicitNonObliqueProjection;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    // The requested setting; m_UsesHDR next to it is what IsCurrentlyRenderingHDR reports.
    bool m_HDR;
    bool m_UsesHDR;
    bool m_IsRendering;
    bool m_IsCulling;
    bool m_PrePassStencil;
    // The class offers getters but no setters for these two stereo values.
    float m_StereoSeparation;
    float m_StereoConvergence;
};

// Registers the engine side of the KyrelEngine.Camera internal calls (class initialisation).
void RegisterCameraInternalCalls();
