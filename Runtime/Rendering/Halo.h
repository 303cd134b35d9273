#pragma once
// Halos: soft glowing discs around points in the world. Halo components and lights with a halo
// keep a record in the level's HaloManager, which draws every visible halo of a camera as one
// batch of triangle strips at render queue 3000, faded in between one and two radii in front
// of the camera.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/CameraManager.h"

class Material;

struct HaloRecord
{
    Vector3f position;
    ColorRGBA32 color;
    float size;
    int32_t handle;
    uint32_t layerMask;
};

class HaloManager : public LevelGameManager, public Renderable
{
    REGISTER_CLASS(HaloManager, LevelGameManager, kClassID_HaloManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    // At most this many halos are drawn (21 vertices each within 16-bit indexing).
    static constexpr int kMaxDrawnHalos = 3120;

    HaloManager(MemLabel label, ObjectCreationMode mode);
    ~HaloManager() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;

    // A new record (one more than the last record's handle, 1 when empty).
    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask);
    void RemoveHalo(int handle);
    const DynamicArray<HaloRecord>& GetRecords() const { return m_Records; }

    void RenderRenderable(const CullResults& results) override;

private:
    DynamicArray<HaloRecord> m_Records;
};

// The current level's halo manager (manager slot 19), or null.
HaloManager* GetHaloManagerPtr();
// Fills the lights' halo entries of the pipeline (the class's start-up does it; tests call it).
void InstallHaloSeams();
// The halo material, made once from "Hidden/Internal-Halo"; null when the shader is missing.
Material* GetHaloMaterial();

class Halo : public Behaviour
{
    REGISTER_CLASS(Halo, Behaviour, kClassID_Halo);
    DECLARE_OBJECT_SERIALIZE();
public:
    Halo(MemLabel label, ObjectCreationMode mode);
    ~Halo() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;

    // Copies the world position, colour, size and layer into the record.
    void UpdateRecord();
    int GetHandle() const { return m_HaloHandle; }
    void SetColor(const ColorRGBA32& color) { m_Color = color; }
    void SetSize(float size) { m_Size = size; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    ColorRGBA32 m_Color;
    float m_Size;
    int32_t m_HaloHandle;
};

// A component class with no behaviour of its own.
class HaloLayer : public Behaviour
{
    REGISTER_CLASS(HaloLayer, Behaviour, kClassID_HaloLayer);
    DECLARE_OBJECT_SERIALIZE();
public:
    HaloLayer(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
