#pragma once
// A sprite: a rectangular picture cut out of a Texture2D, with the small mesh that draws it and
// the queries the renderers, the UI layout and the 2D collider ask of it.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/DynamicArray.h"

class Texture2D;

struct SpriteVertex
{
    Vector3f pos{0, 0, 0};
    Vector2f uv{0, 0};

    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SpriteRenderData
{
    enum
    {
        kSettingPacked = 1 << 0,
        kSettingPackedRectangle = 1 << 1,
        kSettingUVsFromTransform = 1 << 7,
    };

    PPtr<Texture2D> texture;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    Rectf textureRect{0, 0, 0, 0};
    Vector2f textureRectOffset{0, 0};
    uint32_t settingsRaw = 0;
    Vector4f uvTransform{1, 0, 1, 0};
    bool staleUVs = true; // not serialized

    // Fills the vertex texture coordinates from uvTransform once the texture is there.
    void RefreshUVs();
    // Position, colour and texture coordinate 0 always; normal and tangent when the pass reads them.
    static uint32_t GetAvailableChannels(uint32_t passSourceMask) { return (passSourceMask & 0x22u) | 0x0Du; }

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Sprite : public NamedObject
{
    REGISTER_CLASS(Sprite, NamedObject, kClassID_Sprite);
    DECLARE_OBJECT_SERIALIZE();
public:
    Sprite(MemLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    // The render data; its first member is the texture reference.
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    Texture2D* GetTexture() const;
    AABB GetBounds(float dx, float dy) const;
    Vector4f GetPadding() const;
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    // A negative extrude takes the sprite's own.
    void GenerateOutline(int alphaTolerance, int holeDetection, std::vector<DynamicArray<Vector2f>>& paths, int extrude, float detail) const;

    Rectf m_Rect{0, 0, 0, 0};
    Vector2f m_Offset{0, 0};
    Vector4f m_Border{0, 0, 0, 0};
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;

private:
    // Drops a mesh whose indices do not make whole triangles of its vertices.
    void ValidateMesh();
};

// Marks the texture coordinates of every live sprite stale (uploaded texture sizes changed).
void MarkAllSpriteUVsDirty();
