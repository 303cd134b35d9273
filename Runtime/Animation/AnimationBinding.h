#pragma once
// The custom animation bindings: objects that let clips drive what a class's plain serialized
// fields do not reach (blend-shape weights, material slots, material properties). A clip's
// attribute string becomes a generic binding word; binding to a concrete object gives a bound
// curve whose value the binding reads and writes. Classes register their bindings by class ID
// and binding type; the animation module looks them up. Empty until classes register.
#include <cstdint>
#include <string>

class Object;

// The value classes of bound values that are not object references: booleans (activity, bool
// fields, behaviour enabling) and floats. Object-reference curves bind to the class of the
// referenced objects; -1 means not bound.
const int kAnimationBoolValueClass = 100001;
const int kAnimationFloatValueClass = 100002;

enum AnimationBindingType
{
    kBindBlendShape = 20,
    kBindRendererMaterialSlot = 21,
    kBindRendererMaterialProperty = 22,
    kBindSpriteRenderer = 23,
    kBindTalvexBehaviourEnabled = 24,
    // Slots of the custom binding table: a type byte from clip data at or past this binds nothing.
    kAnimationBindingTypeCount = 25,
};

// What a bound value is (BoundCurve::bindingType): the built-in kinds below, or the custom
// binding type (20 to 24) that reads and writes it.
enum BoundCurveKind
{
    kBoundUnbound = 0,
    kBoundTransformPosition = 1,
    kBoundTransformRotation = 2,
    kBoundTransformScale = 3,
    kBoundFloatField = 5,
    kBoundBoolField = 6,
    kBoundGameObjectActive = 7,
    kBoundScriptObjectReference = 9,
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

// One bound value. Built-in field kinds point targetAddress at the value inside the target
// (a component or a script's managed instance); custom bindings keep an integer of their own
// choosing in attribute. bindingType is the kind (BoundCurveKind or the custom type).
struct BoundCurve
{
    uint32_t attribute = 0;
    int32_t bindingType = 0;
    IAnimationBinding* binding = nullptr;
    Object* target = nullptr;
    void* targetAddress = nullptr;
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
// A later registration of the same type replaces the slot; types outside the table are ignored.
void RegisterCustomBinding(int classID, int bindingType, IAnimationBinding* binding);
// Forgets the binding registered for the type (the caller frees it).
void UnregisterCustomBinding(int bindingType);
// Null for an empty slot or a type outside the table.
IAnimationBinding* GetCustomBinding(int bindingType);
// The class the type was registered for; 0 when none.
int GetCustomBindingClassID(int bindingType);
} // namespace AnimationBindingRegistry
