#pragma once
// LineRenderer: a polyline drawn as a camera-facing band, rebuilt into the device's streaming
// buffer for each camera that draws it. Width and colour run from the start values at the
// first point to the end values at the last; the points are world positions or local to the
// renderer's transform.
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/IMGUI/LineStrip.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Renderer.h"

// One stored point ("Vector3f" in the serialized form).
struct LineRendererPosition
{
    Vector3f value;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
    }
};

class Camera;
class MaterialPropertyBlock;
struct MinMaxAABB;

// Builds the camera-facing band of `count` world points straight into the device's streaming
// buffer and draws it in camera space. `drawnBounds` receives the band's bounds; false when the
// buffer had no room (nothing drawn).
bool DrawLineStripForCamera(LineParameters& parameters, const Vector3f* points, int count, const Camera& camera,
                            const ColorRGBA32* colorTable, const MaterialPropertyBlock* properties, const void* channels,
                            MinMaxAABB& drawnBounds);

class LineRenderer : public Renderer
{
    REGISTER_CLASS(LineRenderer, Renderer, kClassID_LineRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    LineRenderer(MemLabel label, ObjectCreationMode mode);
    ~LineRenderer() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const void* channels) override;

    void SetPositions(const Vector3f* points, int count);
    int GetPositionCount() const { return int(m_Positions.size()); }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value) { m_UseWorldSpace = value; }
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBA32& start, const ColorRGBA32& end);
    const LineParameters& GetParameters() const { return m_Parameters; }

private:
    bool m_UseWorldSpace;
    LineParameters m_Parameters;
    std::vector<LineRendererPosition> m_Positions;
};
