/*
 * Stores property values as records of name, shape and offset over one shared run of floats.
 * Adding appends without looking for the name; replacing overwrites the floats in place and adds
 * only when the name is missing. Searches stop at the first match, so an earlier record hides a
 * later one of the same name and shape. In linear colour space, colours are converted as they are
 * stored and converted back when read as colours.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Log/LogAssert.h"

float GammaToLinearSpace(float v)
{
    // Near black the curve is a straight line, which also lets negative input through as a
    // negative result.
    if (v <= 0.04045f)
        return v / 12.92f;
    // For example 0.5 gives (0.555 / 1.055) ^ 2.4, about 0.214. From 1 up a plain power is used,
    // and both forms give 1 at 1, so the curve has no step there.
    if (v < 1.0f)
        return powf((v + 0.055f) / 1.055f, 2.4f);
    return powf(v, 2.4f);
}

float LinearToGammaSpace(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v <= 1.0f)
        return 1.055f * powf(v, 0.41666f) - 0.055f;
    return powf(v, 0.41666f);
}

ColorRGBA GammaToLinearSpace(const ColorRGBA& c)
{
    return ColorRGBA(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

ColorRGBA LinearToGammaSpace(const ColorRGBA& c)
{
    return ColorRGBA(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
}

bool IsLinearColorSpace()
{
    return GetProjectColorSpace() == 1;
}

MaterialPropertyBlock::MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values, size_t valueCount)
{
    m_Properties.assign_external(properties, properties + propertyCount);
    m_Values.assign_external(values, values + valueCount);
}

void MaterialPropertyBlock::Clear()
{
    m_Properties.clear();
    m_Values.clear();
}

// Records grow by doubling, while the floats are reserved to the exact size. A vector followed by
// a matrix gets offsets 0 and 4, and 20 floats in all. data must not point into m_Values, since
// the reserve can move that storage before the copy.
void MaterialPropertyBlock::AddProperty(int name, const float* data, int rows, int cols, int arraySize)
{
    if (m_Properties.size() == m_Properties.capacity())
        m_Properties.reserve(m_Properties.capacity() == 0 ? 1 : m_Properties.capacity() * 2);
    const size_t offset = m_Values.size();
    m_Properties.push_back(Property{name, uint8_t(rows), uint8_t(cols), 0, arraySize, int32_t(offset)});
    const size_t count = size_t(rows) * size_t(cols) * size_t(arraySize);
    if (m_Values.capacity() < offset + count)
        m_Values.reserve(offset + count);
    m_Values.resize(offset + count);
    std::memcpy(m_Values.data() + offset, data, count * sizeof(float));
}

void MaterialPropertyBlock::AddPropertyColor(int name, const ColorRGBA& color)
{
    const ColorRGBA c = IsLinearColorSpace() ? GammaToLinearSpace(color) : color;
    const float v[4] = {c.r, c.g, c.b, c.a};
    AddProperty(name, v, 1, 4, 1);
}

void MaterialPropertyBlock::AddPropertyTexture(int name, int dimension, uint32_t textureID)
{
    // The ID is stored bit for bit in a float slot, not converted to a number, so it must be read
    // back the same way.
    float bits;
    std::memcpy(&bits, &textureID, sizeof(bits));
    AddProperty(name, &bits, 1, 1, 1);
    m_Properties[m_Properties.size() - 1].texDim = uint8_t(dimension);
}

MaterialPropertyBlock::Property* MaterialPropertyBlock::FindByName(int name)
{
    for (size_t i = 0; i < m_Properties.size(); i++)
        if (m_Properties[i].nameIndex == name)
            return &m_Properties[i];
    return nullptr;
}

static void ReportShapeMismatch()
{
    ErrorString("The material property is different from already stored property.");
}

void MaterialPropertyBlock::ReplacePropertyTexture(int name, int dimension, uint32_t textureID)
{
    Property* p = FindByName(name);
    if (p == nullptr)
    {
        AddPropertyTexture(name, dimension, textureID);
        return;
    }
    // A record keeps the shape it was added with. Another shape would not fit its floats, so the
    // old value stays and an error is logged.
    if (p->rows != 1 || p->cols != 1 || p->arraySize != 1)
    {
        ReportShapeMismatch();
        return;
    }
    std::memcpy(&m_Values[size_t(p->offset)], &textureID, sizeof(float));
    p->texDim = uint8_t(dimension);
}

void MaterialPropertyBlock::ReplacePropertyVector(int name, const Vector4f& v)
{
    Property* p = FindByName(name);
    if (p == nullptr)
    {
        AddPropertyVector(name, v);
        return;
    }
    if (p->rows != 1 || p->cols != 4 || p->arraySize != 1)
    {
        ReportShapeMismatch();
        return;
    }
    std::memcpy(&m_Values[size_t(p->offset)], &v.x, 4 * sizeof(float));
}

void MaterialPropertyBlock::ReplacePropertyComponent(int name, int cols, int component, float value)
{
    if (cols < 1 || cols > 4 || component < 0 || component >= cols)
        return;
    Property* p = FindByName(name);
    if (p == nullptr)
    {
        // The components not given start at 0: component 2 of 4 set to 5 adds (0, 0, 5, 0). On a
        // record already there, the others keep their values.
        float v[4] = {0, 0, 0, 0};
        v[component] = value;
        AddProperty(name, v, 1, cols, 1);
        return;
    }
    if (p->rows != 1 || p->cols != cols || p->arraySize != 1)
    {
        ReportShapeMismatch();
        return;
    }
    m_Values[size_t(p->offset + component)] = value;
}

void MaterialPropertyBlock::ReplacePropertyColorComponent(int name, int cols, int component, float value)
{
    ReplacePropertyComponent(name, cols, component, IsLinearColorSpace() ? GammaToLinearSpace(value) : value);
}

// The pointer leads into m_Values, so a later add can leave it dangling. The array size is not
// compared: for an array the result is its first element.
const float* MaterialPropertyBlock::FindProperty(int name, int rows, int cols) const
{
    for (size_t i = 0; i < m_Properties.size(); i++)
    {
        const Property& p = m_Properties[i];
        if (p.nameIndex == name && p.rows == rows && p.cols == cols)
            return &m_Values[size_t(p.offset)];
    }
    return nullptr;
}

bool MaterialPropertyBlock::GetColor(int name, ColorRGBA& out) const
{
    // A stored 1 by 4 value is accepted however it was added, and out is untouched when there is
    // none.
    const float* v = FindVector(name);
    if (v == nullptr)
        return false;
    const ColorRGBA c(v[0], v[1], v[2], v[3]);
    out = IsLinearColorSpace() ? LinearToGammaSpace(c) : c;
    return true;
}
