/*
 * Lets animation curves drive renderer values: blend shape weights, material slots and single
 * material properties. GenerateBinding turns a textual attribute into a 32-bit number, BindValue
 * turns that number into what the getters and setters need, and these then decode it from the
 * BoundCurve without touching strings. The binding objects hold no data of their own, so
 * everything about a curve travels in its attribute and target. The file owns the objects through
 * three static pointers and hands them to AnimationBindingRegistry, so they must be unregistered
 * before they are deleted.
 */
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
// Stripped before hashing in GenerateBinding and put back when a serialized path becomes a curve
// attribute, so both directions depend on the same spelling.
const char kBlendShapePrefix[] = "blendShape.";
const char kBlendShapeWeightsPath[] = "m_BlendShapeWeights.Array.data[";
const char kMaterialSlotPrefix[] = "m_Materials.Array.data[";
const char kMaterialPropertyPrefix[] = "material.";

// These values are stored in the top two bits of a material property attribute, so they must stay
// within 0 to 3. GenerateBinding also writes the float kind as the literal 0x80000000, which is 2
// << 30; renumbering the enum means changing that literal too.
enum
{
    kMaterialPropertyVector = 0,
    kMaterialPropertyColor = 1,
    kMaterialPropertyFloat = 2,
};

// The comparison stops at the end of a shorter text, so no length check is needed first. A text
// equal to the bare prefix also matches.
bool BindingStartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The attribute changes meaning on the way: GenerateBinding stores the CRC of the channel name,
// and BindValue replaces it with the channel index that the getter and setter pass on. The index
// belongs to the mesh present at binding time, so curves need binding again when another mesh
// orders its channels differently.
class BlendshapePropertyBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& curve) const override
    {
        // The unchecked cast relies on BindValue, which yields a value class only for a
        // SkinnedMeshRenderer target.
        return static_cast<SkinnedMeshRenderer*>(curve.target)->GetBlendShapeWeight(curve.attribute);
    }
    void SetFloatValue(const BoundCurve& curve, float value) const override
    {
        static_cast<SkinnedMeshRenderer*>(curve.target)->SetBlendShapeWeight(curve.attribute, value);
    }
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isReferenceCurve, GenericBinding& out) const override
    {
        if (isReferenceCurve || attribute == nullptr || !BindingStartsWith(attribute, kBlendShapePrefix))
            return false;
        out.attribute = AnimationBindingCRC32(attribute + std::strlen(kBlendShapePrefix));
        return true;
    }
    int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const override
    {
        // A target of another type, a renderer without a mesh and a name hash that matches no
        // channel all end in -1, leaving out untouched.
        SkinnedMeshRenderer* renderer = dynamic_cast<SkinnedMeshRenderer*>(&target);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh == nullptr)
            return -1;
        const int index = mesh->GetBlendShapes().GetChannelIndexByHash(binding.attribute);
        if (index < 0)
            return -1;
        out.attribute = uint32_t(index);
        return kAnimationFloatValueClass;
    }
    std::string SerializedPropertyPathToCurveAttribute(Object* target, const char* path) const override
    {
        // The class check must come before the static_cast below, and the null check before the
        // class check.
        if (target == nullptr || path == nullptr || !BindingStartsWith(path, kBlendShapeWeightsPath) ||
            !IsDerivedFrom(target->GetClassID(), kClassID_SkinnedMeshRenderer))
            return std::string();
        // Parsing stops at the closing bracket: "m_BlendShapeWeights.Array.data[2]" gives index 2,
        // and the result is "blendShape." followed by the name of channel 2.
        const long index = std::strtol(path + std::strlen(kBlendShapeWeightsPath), nullptr, 10);
        Mesh* mesh = static_cast<SkinnedMeshRenderer*>(target)->GetMesh();
        if (mesh == nullptr || index < 0 || index >= long(mesh->GetBlendShapes().channels.size()))
            return std::string();
        return std::string(kBlendShapePrefix) + mesh->GetBlendShapes().GetChannelName(int(index));
    }
    std::string CurveAttributeToSerializedPropertyPath(uint32_t attribute) const override
    {
        // Expects the bound channel index, not the name hash: 3 becomes
        // "m_BlendShapeWeights.Array.data[3]".
        return std::string(kBlendShapeWeightsPath) + std::to_string(int32_t(attribute)) + "]";
    }
};

// Animates which material sits in a slot. The values are object references passed as instance IDs,
// so the float accessors do nothing here.
class RendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& curve, int instanceID) const override
    {
        Renderer* renderer = static_cast<Renderer*>(curve.target);
        const int slot = int32_t(curve.attribute);
        // BindValue does not compare the slot with the renderer, and the material count can change
        // after binding, so the range is tested on each write; a slot outside it is ignored.
        if (slot >= 0 && slot < renderer->GetMaterialCount())
        {
            PPtr<Material> material;
            material.SetInstanceID(instanceID);
            renderer->SetMaterial(material, slot);
        }
    }
    int GetPPtrValue(const BoundCurve& curve) const override
    {
        Renderer* renderer = static_cast<Renderer*>(curve.target);
        const int slot = int32_t(curve.attribute);
        // A slot outside the current range reads as instance ID 0.
        return slot >= 0 && slot < renderer->GetMaterialCount() ? renderer->GetMaterial(slot).GetInstanceID() : 0;
    }
    bool GenerateBinding(const char* attribute, bool isReferenceCurve, GenericBinding& out) const override
    {
        if (attribute == nullptr || attribute[0] == '\0' || std::strchr(attribute, ']') == nullptr || std::strchr(attribute, '[') == nullptr ||
            !BindingStartsWith(attribute, kMaterialSlotPrefix))
            return false;
        // "m_Materials.Array.data[2]" yields slot 2. Only reference curves are accepted, as a slot
        // has no float value.
        const long slot = std::strtol(std::strchr(attribute, '[') + 1, nullptr, 10);
        if (slot == -1 || !isReferenceCurve)
            return false;
        out.attribute = uint32_t(int32_t(slot));
        return true;
    }
    int BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const override
    {
        out.attribute = binding.attribute;
        // Reports the class of the referenced objects, where the float bindings return
        // kAnimationFloatValueClass.
        return kClassID_Material;
    }
    std::string SerializedPropertyPathToCurveAttribute(Object*, const char*) const override { return std::string(); }
    std::string CurveAttributeToSerializedPropertyPath(uint32_t) const override { return std::string(); }
};

// Packs a whole property address into the attribute: bits 0 to 27 hold the name, bits 28 and 29
// the component, bits 30 and 31 the kind. The name is a truncated CRC after GenerateBinding and a
// property name ID after BindValue; the upper four bits pass through unchanged.
class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& curve) const override
    {
        Renderer* renderer = static_cast<Renderer*>(curve.target);
        const int name = int(curve.attribute & 0x0FFFFFFFu);
        const int component = int((curve.attribute >> 28) & 3u);
        const int kind = int(curve.attribute >> 30);
        // The renderer's own property block takes precedence over its materials. If it lacks the
        // property, the search falls through to the slots below.
        if (const MaterialPropertyBlock* block = renderer->GetCustomProperties())
        {
            if (kind == kMaterialPropertyVector)
            {
                if (const float* v = block->FindVector(name))
                    return v[component];
            }
            else if (kind == kMaterialPropertyColor)
            {
                ColorRGBA color;
                if (block->GetColor(name, color))
                    return (&color.r)[component];
            }
            else if (kind == kMaterialPropertyFloat)
            {
                if (const float* v = block->FindFloat(name))
                    return *v;
            }
        }
        // The first material that has the property decides the value; empty slots are skipped.
        for (int slot = 0; slot < renderer->GetMaterialCount(); slot++)
        {
            Material* material = renderer->GetMaterial(slot).Get();
            if (material == nullptr || !material->HasProperty(name))
                continue;
            if (kind == kMaterialPropertyVector || kind == kMaterialPropertyColor)
            {
                // Vectors are read through the colour accessor as well, so x, y, z and w come from
                // r, g, b and a.
                const ColorRGBA color = material->GetColor(name);
                return (&color.r)[component];
            }
            if (kind == kMaterialPropertyFloat)
                return material->GetFloat(name);
        }
        return 0.0f;
    }
    void SetFloatValue(const BoundCurve& curve, float value) const override
    {
        Renderer* renderer = static_cast<Renderer*>(curve.target);
        const int name = int(curve.attribute & 0x0FFFFFFFu);
        const int component = int((curve.attribute >> 28) & 3u);
        const int kind = int(curve.attribute >> 30);
        // Writes go to this renderer's property block, so the materials themselves are not
        // modified.
        MaterialPropertyBlock& block = renderer->GetOrCreatePropertyBlock();
        if (kind == kMaterialPropertyVector)
            block.ReplacePropertyComponent(name, 4, component, value);
        else if (kind == kMaterialPropertyColor)
        {
            // Alpha is never converted between colour spaces.
            if (component == 3)
                block.ReplacePropertyComponent(name, 4, component, value);
            else
                block.ReplacePropertyColorComponent(name, 4, component, value);
        }
        else if (kind == kMaterialPropertyFloat)
            block.ReplacePropertyFloat(name, value);
        else
            return;
        // Must follow the write so that the hash reflects the new block contents. The unused kind
        // 3 has already returned, having written nothing.
        renderer->ComputeCustomPropertiesHash();
    }
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attribute, bool isReferenceCurve, GenericBinding& out) const override
    {
        if (isReferenceCurve || attribute == nullptr || !BindingStartsWith(attribute, kMaterialPropertyPrefix))
            return false;
        const char* rest = attribute + std::strlen(kMaterialPropertyPrefix);
        const char* dot = std::strchr(rest, '.');
        if (dot == nullptr)
        {
            // Without a suffix the property is a float: kind 2 in the top bits, component 0.
            out.attribute = (AnimationBindingCRC32(rest) & 0x0FFFFFFFu) | 0x80000000u;
            return true;
        }
        // Exactly one letter may follow the dot. Testing for the terminator first keeps dot[2]
        // within the string and stops strchr below from matching the terminator of kComponents.
        if (dot[1] == '\0' || dot[2] != '\0')
            return false;
        static const char kComponents[] = "rgbaxyzw";
        const char* found = std::strchr(kComponents, dot[1]);
        if (found == nullptr)
            return false;
        // The position encodes both parts: 0 to 3 are colour channels, 4 to 7 vector components.
        // ".g" is 1, so kind 1 and component 1, giving upper bits 0x50000000; ".y" is 5, so kind 0
        // and component 1, giving 0x10000000.
        const uint32_t index = uint32_t(found - kComponents);
        const uint32_t kind = index < 4 ? kMaterialPropertyColor : kMaterialPropertyVector;
        const uint32_t component = index % 4;
        const std::string name(rest, size_t(dot - rest));
        out.attribute = (AnimationBindingCRC32(name.c_str()) & 0x0FFFFFFFu) | kind << 30 | component << 28;
        return true;
    }
    int BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const override
    {
        // The lookup uses the same 28 bits that GenerateBinding kept of the CRC, so the name table
        // has to be searched by the truncated hash.
        const int32_t id = FindPropertyNameByHash(binding.attribute & 0x0FFFFFFFu);
        out.attribute = (uint32_t(id) & 0x0FFFFFFFu) | (binding.attribute & 0xF0000000u);
        return kAnimationFloatValueClass;
    }
    std::string SerializedPropertyPathToCurveAttribute(Object*, const char*) const override { return std::string(); }
    std::string CurveAttributeToSerializedPropertyPath(uint32_t) const override { return std::string(); }
};

// Owning pointers, null while the binding is not registered.
IAnimationBinding* s_BlendShapeBinding = nullptr;
IAnimationBinding* s_RendererSlotBinding = nullptr;
IAnimationBinding* s_RendererPropertyBinding = nullptr;
} // namespace

// Standard zlib CRC-32 over the bytes without the terminator; "123456789" gives 0xCBF43926. The
// text must not be null.
uint32_t AnimationBindingCRC32(const char* text)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(text), std::strlen(text));
    return uint32_t(crc);
}

void RegisterRendererAnimationBindings()
{
    // Clearing first makes repeated registration harmless: the previous objects are released
    // before their pointers are overwritten.
    UnregisterRendererAnimationBindings();
    s_RendererSlotBinding = new RendererAnimationBinding();
    s_RendererPropertyBinding = new RendererMaterialAnimationBinding();
    AnimationBindingRegistry::RegisterCustomBinding(kClassID_Renderer, kBindRendererMaterialSlot, s_RendererSlotBinding);
    AnimationBindingRegistry::RegisterCustomBinding(kClassID_Renderer, kBindRendererMaterialProperty, s_RendererPropertyBinding);
}

void UnregisterRendererAnimationBindings()
{
    // The registry has to let go of both bindings before the objects are deleted, or it would keep
    // dangling pointers. Resetting the pointers afterwards allows a second call, since deleting
    // null does nothing.
    AnimationBindingRegistry::UnregisterCustomBinding(kBindRendererMaterialSlot);
    AnimationBindingRegistry::UnregisterCustomBinding(kBindRendererMaterialProperty);
    delete s_RendererSlotBinding;
    delete s_RendererPropertyBinding;
    s_RendererSlotBinding = nullptr;
    s_RendererPropertyBinding = nullptr;
}

void RegisterBlendShapeAnimationBinding()
{
    // Registered separately from the renderer bindings and for SkinnedMeshRenderer only, with the
    // same release-then-create order.
    UnregisterBlendShapeAnimationBinding();
    s_BlendShapeBinding = new BlendshapePropertyBinding();
    AnimationBindingRegistry::RegisterCustomBinding(kClassID_SkinnedMeshRenderer, kBindBlendShape, s_BlendShapeBinding);
}

void UnregisterBlendShapeAnimationBinding()
{
    AnimationBindingRegistry::UnregisterCustomBinding(kBindBlendShape);
    delete s_BlendShapeBinding;
    s_BlendShapeBinding = nullptr;
}
