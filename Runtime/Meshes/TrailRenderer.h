#pragma once
// TrailRenderer: a fading band behind a moving game object. Once per frame it records the
// object's world position when it has moved far enough, and forgets points older than the
// trail's lifetime; drawing turns the points (newest first, the newest at the object's present
// place) into a camera-facing strip coloured through five colours.
#include <deque>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/IMGUI/LineStrip.h"
#include "Runtime/Meshes/Renderer.h"

class TrailRenderer : public Renderer
{
    REGISTER_CLASS(TrailRenderer, Renderer, kClassID_TrailRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    TrailRenderer(MemLabel label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    static void InitializeClass();

    void ResetFields() override;
    void UpdateTransformInfo() override;
    // The per-frame trail update, run from the pending-renderer pass.
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const void* channels) override;

    void OnTransformChanged();

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    void SetAutodestruct(bool value) { m_Autodestruct = value; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    bool HasEmitted() const { return m_Emitted != 0; }
    void SetWidth(float start, float end);
    void SetColor(int index, const ColorRGBA32& color) { m_Colors[index] = color; }
    int GetPointCount() const { return int(m_Points.size()); }
    const std::deque<Vector3f>& GetPoints() const { return m_Points; }

private:
    uint8_t m_Moved;
    uint8_t m_Emitted;
    std::deque<Vector3f> m_Points;
    std::deque<float> m_Times;
    MinMaxAABB m_Bounds;
    ColorRGBA32 m_Colors[5];
    LineParameters m_Parameters;
    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;
};
