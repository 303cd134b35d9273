#pragma once
// The custom animation bindings: objects that let clips drive what a class's plain serialized
// fields do not reach (blend-shape weights, material slots, material properties). A clip's
// attribute string becomes a generic binding word; binding to a concrete object gives a bound
// curve whose value the binding reads and writes. Classes register their bindings by class ID
// and binding type; the animation module looks them up. Empty until classes register.
#include <cstdint>
#include <string>

class Object;

// The value class a float curve binds to.
const int kAnimationFloatValueClass = 100002;

enum AnimationBindingType
{
    kBindBlendShape = 20,
    kBindRendererMaterialSlot = 21,
    kBindRendererMaterialProperty = 22,
    kBindSpriteRenderer = 23,
};

class IAnimationBinding;

struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t classID = 0;
    int32_t bindingType = 0;
    bool isReferenceCurve = false;
    // The script of a script-field binding (instance ID; 0 for none).
    int32_t scriptInstanceID = 0;

    // The serialized form a clip stores it in (the animation clip's area defines it): path,
    // attribute, script, classID (UInt16), customType (the binding type, UInt8), isPPtrCurve.
    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BoundCurve
{
    uint32_t attribute = 0;
    int32_t bindingType = 0;
    IAnimationBinding* binding = nullptr;
    Object* target = nullptr;
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}
    virtual float GetFloatValue(const BoundCurve& curve) const = 0;
    virtual void SetFloatValue(const BoundCurve& curve, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& curve, int instanceID) const = 0;
    virtual int GetPPtrValue(const BoundCurve& curve) const = 0;
    virtual bool GenerateBinding(const char* attribute, bool isReferenceCurve, GenericBinding& out) const = 0;
    // The value class bound to (-1: not bound); the bound attribute word goes to out.
    virtual int BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const = 0;
    virtual std::string SerializedPropertyPathToCurveAttribute(Object* target, const char* propertyPath) const = 0;
    virtual std::string CurveAttributeToSerializedPropertyPath(uint32_t attribute) const = 0;
};

namespace AnimationBindingRegistry
{
void RegisterCustomBinding(int classID, int bindingType, IAnimationBinding* binding);
// Forgets the binding registered for the type (the caller frees it).
void UnregisterCustomBinding(int bindingType);
IAnimationBinding* GetCustomBinding(int bindingType);
// The class the type was registered for; 0 when none.
int GetCustomBindingClassID(int bindingType);
} // namespace AnimationBindingRegistry
