#pragma once
// A small list of property values a renderer or draw lays over its material: records in
// insertion order over one flat array of floats. Searches are linear; replacing a value that
// is there allocates nothing.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/DynamicArray.h"

// sRGB and linear conversions of one channel, and of a colour's r, g, b (alpha unchanged).
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
ColorRGBA GammaToLinearSpace(const ColorRGBA& color);
ColorRGBA LinearToGammaSpace(const ColorRGBA& color);
// Whether colours are converted on their way into sheets and blocks (linear colour space).
bool IsLinearColorSpace();

class MaterialPropertyBlock
{
public:
    struct Property
    {
        int32_t nameIndex;
        uint8_t rows;
        uint8_t cols;
        uint8_t texDim;
        int32_t arraySize;
        int32_t offset;
    };

    MaterialPropertyBlock() = default;
    // Over arrays the block does not own: nothing is copied and nothing freed.
    MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values, size_t valueCount);

    void Clear();
    void AddProperty(int name, const float* data, int rows, int cols, int arraySize);
    void AddPropertyFloat(int name, float value) { AddProperty(name, &value, 1, 1, 1); }
    void AddPropertyVector(int name, const Vector4f& v) { AddProperty(name, &v.x, 1, 4, 1); }
    void AddPropertyColor(int name, const ColorRGBA& color);
    void AddPropertyMatrix(int name, const Matrix4x4f& m) { AddProperty(name, m.m_Data, 4, 4, 1); }
    void AddPropertyTexture(int name, int dimension, uint32_t textureID);

    void ReplacePropertyTexture(int name, int dimension, uint32_t textureID);
    void ReplacePropertyVector(int name, const Vector4f& v);
    void ReplacePropertyFloat(int name, float value) { ReplacePropertyComponent(name, 1, 0, value); }
    void ReplacePropertyComponent(int name, int cols, int component, float value);
    void ReplacePropertyColorComponent(int name, int cols, int component, float value);

    const float* FindProperty(int name, int rows, int cols) const;
    const float* FindFloat(int name) const { return FindProperty(name, 1, 1); }
    const float* FindVector(int name) const { return FindProperty(name, 1, 4); }
    bool GetColor(int name, ColorRGBA& out) const;

    const DynamicArray<Property>& GetProperties() const { return m_Properties; }
    const DynamicArray<float>& GetValues() const { return m_Values; }

private:
    Property* FindByName(int name);

    DynamicArray<Property> m_Properties{kMemDynamicArray};
    DynamicArray<float> m_Values{kMemDynamicArray};
};
