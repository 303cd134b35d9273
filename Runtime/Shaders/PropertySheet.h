#pragma once
// The current values of named shader properties: floats, vectors, float arrays (matrices are
// 16-float arrays), textures with their texture environments, and compute-buffer handles.
// Every material owns one, each shader a default one, and one process-wide global sheet holds
// global properties. Lookups fall back from a sheet to the global sheet to the device's
// built-in values and report where the value came from (ShaderPropertySource). Main thread
// only; the reference count alone is atomic.
#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/ShaderPropertySeams.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Shaders/TexEnv.h"

class Texture;

namespace Tintforge
{
// A reference-counted object shared between threads; the count starts at 1.
class ThreadSharedObject
{
public:
    virtual ~ThreadSharedObject() {}
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }

protected:
    std::atomic<int> m_RefCount{1};
};

// What a sheet's owner (a material) is told: a texture environment changed what draws see.
class PropertySheetOwner
{
public:
    void SetPropertiesChanged(bool changed) { m_PropertiesChanged = changed; }
    bool ArePropertiesChanged() const { return m_PropertiesChanged; }

private:
    bool m_PropertiesChanged = false;
};

// Values by property ID. Values stay at one address for as long as the table lives (entries
// are never erased), which texture entries rely on; lookups go through a small open-addressing
// index over the IDs.
template<class T>
class PropertyTable
{
public:
    PropertyTable() = default;
    PropertyTable(const PropertyTable& other)
    {
        for (const auto& entry : other.m_Entries)
            Insert(entry.first, entry.second);
    }
    PropertyTable& operator=(const PropertyTable&) = delete;

    T* Find(int32_t id) const
    {
        if (m_Slots.empty())
            return nullptr;
        const uint32_t mask = uint32_t(m_Slots.size()) - 1;
        for (uint32_t i = SlotOf(id); ; i = (i + 1) & mask)
        {
            const Slot& slot = m_Slots[i];
            if (slot.value == nullptr)
                return nullptr;
            if (slot.id == id)
                return slot.value;
        }
    }
    // The stored value, or a new one made from init.
    T& FindOrInsert(int32_t id, const T& init, bool* outInserted = nullptr)
    {
        if (T* found = Find(id))
        {
            if (outInserted != nullptr)
                *outInserted = false;
            return *found;
        }
        if (outInserted != nullptr)
            *outInserted = true;
        return Insert(id, init);
    }
    size_t size() const { return m_Entries.size(); }
    // In insertion order.
    const std::deque<std::pair<int32_t, T>>& Entries() const { return m_Entries; }
    std::deque<std::pair<int32_t, T>>& Entries() { return m_Entries; }

private:
    struct Slot
    {
        int32_t id;
        T* value; // null: empty
    };

    uint32_t SlotOf(int32_t id) const { return (uint32_t(id) * 2654435761u) >> m_Shift; }

    T& Insert(int32_t id, const T& value)
    {
        m_Entries.emplace_back(id, value);
        T* stored = &m_Entries.back().second;
        if ((m_Entries.size() * 2) > m_Slots.size())
            Rehash();
        else
            Place(id, stored);
        return *stored;
    }
    void Place(int32_t id, T* value)
    {
        const uint32_t mask = uint32_t(m_Slots.size()) - 1;
        uint32_t i = SlotOf(id);
        while (m_Slots[i].value != nullptr)
            i = (i + 1) & mask;
        m_Slots[i] = Slot{id, value};
    }
    void Rehash()
    {
        size_t capacity = m_Slots.empty() ? 8 : m_Slots.size() * 2;
        while (capacity < m_Entries.size() * 2)
            capacity *= 2;
        int bits = 0;
        while ((size_t(1) << bits) < capacity)
            bits++;
        m_Shift = uint32_t(32 - bits);
        m_Slots.assign(capacity, Slot{0, nullptr});
        for (auto& entry : m_Entries)
            Place(entry.first, &entry.second);
    }

    std::deque<std::pair<int32_t, T>> m_Entries;
    std::vector<Slot> m_Slots;
    uint32_t m_Shift = 32;
};

class PropertySheet : public ThreadSharedObject
{
public:
    struct TexEnvEntry
    {
        TexEnv* texEnv;
        Vector4f* scaleOffset; // the "<name>_ST" vector
        Vector4f* texelSize;   // the "<name>_TexelSize" vector
    };
    struct ArrayEntry
    {
        uint32_t offset; // in floats, into the float store
        int32_t count;
    };

    PropertySheet();
    // Copies every value; texture entries get environments of their own, linked to this
    // sheet's vectors. The owner is not copied.
    PropertySheet(const PropertySheet& other);
    PropertySheet& operator=(const PropertySheet&) = delete;
    ~PropertySheet() override;

    // A sheet allocated under the label, for Release.
    static PropertySheet* Create(MemLabel label);
    static PropertySheet* Clone(const PropertySheet& source, MemLabel label);
    // Drops one reference; the last one destroys the sheet and frees it under the label.
    static void Release(PropertySheet* sheet, MemLabel label);

    void SetFloat(int name, float value);
    void SetVector(int name, const Vector4f& value);
    void SetVectorComponents(int name, float x, float y, float z, float w) { SetVector(name, Vector4f(x, y, z, w)); }
    void SetVectorComponent(int name, int index, float value);
    void SetArray(int name, int count, const float* values);
    void SetBuffer(int name, uint64_t handle);
    void MarkColorProperty(int name) { m_ColorNames.insert(name); }
    void SetTexture(int name, Texture* texture);
    void SetTextureId(int name, TextureID id, int width, int height, float texelWidth, float texelHeight, float uvScaleX, float uvScaleY);
    void SetTextureWithScaleOffset(int name, Texture* texture, float scaleX, float scaleY, float offsetX, float offsetY);
    void SetTextureOffset(int name, float x, float y);
    void SetTextureScale(int name, float x, float y);
    void SetTextureScaleOffsetComponent(int name, int index, float value);

    // This sheet only.
    const float* GetFloatOrDefault(int name) const;
    const Vector4f* GetVectorOrDefault(int name) const;
    const uint64_t* GetBufferOrDefault(int name) const;
    const float* GetArray(int name, int& outCount) const;
    TexEnv* GetTexEnvPointer(int name) const;
    const TexEnvEntry* GetTexEnv(int name) const;
    bool HasProperty(int name) const;
    bool IsColorProperty(int name) const { return m_ColorNames.count(name) != 0; }
    int GetMemoryEstimate() const;
    size_t GetFloatStoreSize() const { return m_FloatStore.size(); }

    // The entry of a texture property, made (with its two vectors linked) when missing.
    TexEnvEntry& GetOrCreateTexEnvEntry(int name);
    // Links the entry's still unlinked "_ST" and "_TexelSize" vectors.
    void LinkTexEnvVectors(int name, TexEnvEntry& entry);

    // Lookups through the levels. The sheet may be null (only the global sheet and the
    // built-ins are searched); source gets a ShaderPropertySource.
    static const float* FindFloat(const PropertySheet* sheet, int name, int& source);
    static const Vector4f* FindVector(const PropertySheet* sheet, int name, int& source);
    static const float* FindMatrix(const PropertySheet* sheet, int name, int wantedCount, int& outCount, int& source);
    static const uint64_t* FindBuffer(const PropertySheet* sheet, int name, int& source);
    static TexEnv* FindTexEnv(const PropertySheet* sheet, int name, int dimension, int& source);
    static void GetTexEnvDimensionAndTexGen(const PropertySheet* sheet, int name, int& outDimension, int& outTexGen);

    // Changes with every write to the sheet's values; with the identity (unique for the
    // process) it tells a program's kept values whether they still hold.
    uint64_t GetIdentity() const { return m_Identity; }
    uint64_t GetVersion() const { return m_Version; }
    // For writes made through a linked vector rather than a setter.
    void MarkValuesChanged() { m_Version++; }

    void SetOwner(PropertySheetOwner* owner) { m_Owner = owner; }
    PropertySheetOwner* GetOwner() const { return m_Owner; }

    const PropertyTable<float>& GetFloats() const { return m_Floats; }
    const PropertyTable<Vector4f>& GetVectors() const { return m_Vectors; }
    const PropertyTable<ArrayEntry>& GetArrays() const { return m_Arrays; }
    const PropertyTable<TexEnvEntry>& GetTexEnvs() const { return m_TexEnvs; }
    const PropertyTable<uint64_t>& GetBuffers() const { return m_Buffers; }

private:
    // Binds the texture (or nothing) and fills the texel-size vector; no dimension message.
    void BindTexture(TexEnvEntry& entry, Texture* texture);
    void CheckTextureDimension(int name, const TexEnvEntry& entry, const Texture& texture) const;
    static void UpdateScaleOffsetVector(const TexEnvEntry& entry);

    PropertyTable<float> m_Floats;
    PropertyTable<Vector4f> m_Vectors;
    PropertyTable<ArrayEntry> m_Arrays;
    DynamicArray<float> m_FloatStore{kMemDynamicArray};
    PropertyTable<TexEnvEntry> m_TexEnvs;
    std::set<int> m_ColorNames;
    PropertyTable<uint64_t> m_Buffers;
    PropertySheetOwner* m_Owner = nullptr;
    uint64_t m_Identity;
    uint64_t m_Version = 0;
};

// The process-wide sheet of global properties: made on first use, released by
// ReleaseGlobalPropertySheet (the shader system's shut-down).
PropertySheet& GetGlobalPropertySheet();
PropertySheet* GetGlobalPropertySheetPtr();
void ReleaseGlobalPropertySheet();

// The environment lookups hand out when nothing fits: one per dimension 0-5, nothing bound.
TexEnv& GetDefaultTexEnv(int dimension);
} // namespace Tintforge

// Binds the texture to the property in the global sheet with an identity texture transform
// (no matrix property, scale 1, offset 0).
void SetGlobalTextureProperty(Texture* texture, int name);
