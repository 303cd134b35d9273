// The script attributes (component requirements, serialization and inspector hints, markers)
// and the helper the engine asks about a script class when it builds the class's cache.
#include "scripting/engine/Attributes.h"
#include <iterator>
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/corlib/Object.h"

namespace KyrelEngine
{
namespace
{
// The walk of every search: the class and its bases, stopping before TalvexBehaviour.
bool IsWalkEnd(const TalvexClass* klass)
{
    // The null test ends the walk for a class that does not derive from TalvexBehaviour, whose
    // chain of parents runs out instead. TalvexBehaviour itself is never examined, so asking about
    // it takes zero steps.
    return klass == nullptr || klass == TalvexClassOf<TalvexBehaviour>();
}

// Looks at the attributes of this one class; going through the bases is left to the callers. The
// comparison is for the identical class, so an attribute derived from attributeClass does not
// count.
bool HasAttribute(const TalvexClass* klass, TalvexClass* attributeClass)
{
    for (uint32_t i = 0; i < TalvexClassGetCustomAttributeCount(klass); ++i)
    {
        if (TalvexCustomAttributeGetClass(TalvexClassGetCustomAttributeAt(klass, i)) == attributeClass)
            return true;
    }
    return false;
}

// Argument i of a RequireComponent as the constructor stores it: a type, or null.
TalvexObject* RequiredType(const TalvexCustomAttribute* attribute, uint32_t index)
{
    // Reads the recorded constructor argument instead of an attribute object. This works because
    // the RequireComponent constructors store argument 0 in m_Type0, 1 in m_Type1 and 2 in
    // m_Type2; a constructor with another order would break the match.
    const TalvexAttributeValue* value = TalvexCustomAttributeGetArgument(attribute, index);
    // Three cases come out as null: no argument at this index, as for index 1 of a one-type
    // RequireComponent; an argument that is not a type; and a type argument that holds null.
    if (value == nullptr || value->kind != kTalvexAttributeArgumentType || value->typeValue == nullptr)
        return nullptr;
    return TalvexClassGetTypeObject(value->typeValue);
}

// Writes its own slot alone; m_Type1 and m_Type2 keep what they held when the object was created.
// The two-type form likewise leaves m_Type2.
void RequireComponent_ctor1(RequireComponent* self, TalvexObject* requiredComponent) { self->m_Type0 = requiredComponent; }
void RequireComponent_ctor2(RequireComponent* self, TalvexObject* requiredComponent, TalvexObject* requiredComponent2)
{
    self->m_Type0 = requiredComponent;
    self->m_Type1 = requiredComponent2;
}
void RequireComponent_ctor3(RequireComponent* self, TalvexObject* requiredComponent, TalvexObject* requiredComponent2, TalvexObject* requiredComponent3)
{
    self->m_Type0 = requiredComponent;
    self->m_Type1 = requiredComponent2;
    self->m_Type2 = requiredComponent3;
}
// Gives the same result as the two-argument form with an order of 0.
void AddComponentMenu_ctor1(AddComponentMenu* self, TalvexString* menuName)
{
    self->m_AddComponentMenu = menuName;
    self->m_Ordering = 0;
}
void AddComponentMenu_ctor2(AddComponentMenu* self, TalvexString* menuName, int32_t order)
{
    self->m_AddComponentMenu = menuName;
    self->m_Ordering = order;
}
void ContextMenu_ctor(ContextMenu* self, TalvexString* name) { self->m_ItemName = name; }
void TooltipAttribute_ctor(TooltipAttribute* self, TalvexString* tooltip) { self->tooltip = tooltip; }
void SpaceAttribute_ctor(SpaceAttribute* self, float height) { self->height = height; }
void RangeAttribute_ctor(RangeAttribute* self, float min, float max)
{
    self->min = min;
    self->max = max;
}
void MultilineAttribute_ctor(MultilineAttribute* self, int32_t lines) { self->lines = lines; }
void TextAreaAttribute_ctor(TextAreaAttribute* self, int32_t minLines, int32_t maxLines)
{
    self->minLines = minLines;
    self->maxLines = maxLines;
}
// Marker attributes carry no data, so their presence is the whole message. Taking the base type
// TalvexAttributeObject lets this one empty function serve as the constructor of all the marker
// classes that list it.
void MarkerAttribute_ctor(TalvexAttributeObject*) {}
void DefaultValueAttribute_ctor(DefaultValueAttribute* self, TalvexObject* value) { self->DefaultValue = value; }
void FormerlySerializedAsAttribute_ctor(FormerlySerializedAsAttribute* self, TalvexString* oldName) { self->m_oldName = oldName; }
// The member's name, as the boxed value prints it; the runtime keeps no enum member names, so
// they stand here.
void TypeInferenceRuleAttribute_ctorRule(TypeInferenceRuleAttribute* self, TypeInferenceRules rule)
{
    // Indexed by the enum's value, so the order must match TypeInferenceRules, whose members run
    // from 0 to 3. Rule 2, for example, gives "ArrayOfTypeReferencedByFirstArgument". A new enum
    // member needs its name added here at the same position.
    static const char* const kNames[] = {"TypeReferencedByFirstArgument", "TypeReferencedBySecondArgument",
                                         "ArrayOfTypeReferencedByFirstArgument", "TypeOfFirstArgument"};
    // Both bounds matter because the value is signed: -1 would read before the table and 4 past
    // its end. Such values take the other branch and get the text of the boxed number.
    if (rule >= 0 && rule < int32_t(std::size(kNames)))
        self->_rule = TalvexStringNew(kNames[rule]);
    else
        self->_rule = TalvexObject_ToString(TalvexBox<TypeInferenceRules>(rule));
}
// Stores the text as given, without comparing it to the known rule names.
void TypeInferenceRuleAttribute_ctorString(TypeInferenceRuleAttribute* self, TalvexString* rule) { self->_rule = rule; }
} // namespace

TalvexObject* DefaultValueAttribute_get_Value(DefaultValueAttribute* self)
{
    return self->DefaultValue;
}

// Two attributes are equal when the values they hold are equal, whichever attribute objects hold
// them.
bool DefaultValueAttribute_Equals(DefaultValueAttribute* self, TalvexObject* other)
{
    // An argument that is null or of another class ends as null here and so compares unequal.
    DefaultValueAttribute* that = TalvexAs<DefaultValueAttribute>(other);
    if (that == nullptr)
        return false;
    // Handled apart so that TalvexObject_Equals is never given a null first argument. Two null
    // values are equal; null against a held value is not.
    if (self->DefaultValue == nullptr)
        return that->DefaultValue == nullptr;
    return TalvexObject_Equals(self->DefaultValue, that->DefaultValue);
}

int32_t DefaultValueAttribute_GetHashCode(DefaultValueAttribute* self)
{
    if (self->DefaultValue == nullptr)
        return TalvexObjectIdentityHash(self);
    return TalvexObject_GetHashCode(self->DefaultValue);
}

// Returns the string fixed at construction, so an attribute made from a rule in the table and one
// made from that rule's name print alike.
TalvexString* TypeInferenceRuleAttribute_ToString(TypeInferenceRuleAttribute* self)
{
    return self->_rule;
}

// The attribute counts when it sits on the class or on a base below TalvexBehaviour. With B
// deriving from A and the attribute on A alone, the walk asks B, then A, and returns true.
bool AttributeHelperEngine_CheckIsEditorScript(TalvexObject* type)
{
    for (TalvexClass* klass = TalvexClassFromTypeObject(type); !IsWalkEnd(klass); klass = TalvexClassGetParent(klass))
    {
        if (HasAttribute(klass, TalvexClassOf<ExecuteInEditMode>()))
            return true;
    }
    return false;
}

// The class nearest TalvexBehaviour that carries the attribute.
TalvexObject* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(TalvexObject* type)
{
    // Parent links lead only upward, so the classes are collected first and then searched from the
    // far end. For C deriving from B, B from A and A from TalvexBehaviour, walk holds C, B, A. If
    // both C and A carry the attribute, A is asked first and returned.
    TalvexGCVector<TalvexClass*> walk;
    for (TalvexClass* klass = TalvexClassFromTypeObject(type); !IsWalkEnd(klass); klass = TalvexClassGetParent(klass))
        walk.push_back(klass);
    // The test compares before it decrements, so the body sees size - 1 down to 0. An empty walk
    // fails the first test and never indexes the vector, which matters because i is unsigned.
    for (size_t i = walk.size(); i-- > 0;)
    {
        if (HasAttribute(walk[i], TalvexClassOf<DisallowMultipleComponent>()))
            return TalvexClassGetTypeObject(walk[i]);
    }
    return nullptr;
}

// There are three kinds of answer: null when no RequireComponent is found, a fixed array of three
// that may contain nulls, or a compact array without nulls. Callers have to cope with null entries
// and with lengths other than three.
TalvexArrayOf<TalvexObject*>* AttributeHelperEngine_GetRequiredComponents(TalvexObject* type)
{
    if (type == nullptr)
        return nullptr;
    TalvexClass* const requireClass = TalvexClassOf<RequireComponent>();
    // Records that a RequireComponent was met, not that the list has entries. On the list path,
    // attributes whose arguments are all null therefore give an empty array, while a class without
    // the attribute gives null.
    bool listMade = false;
    TalvexGCVector<TalvexObject*> list;
    for (TalvexClass* klass = TalvexClassFromTypeObject(type); !IsWalkEnd(klass); klass = TalvexClassGetParent(klass))
    {
        // Counted ahead of the main loop because the short path below depends on the total: on
        // reaching the first attribute, the loop cannot yet tell whether the class has a second
        // one.
        uint32_t attributesOfClass = 0;
        for (uint32_t i = 0; i < TalvexClassGetCustomAttributeCount(klass); ++i)
            attributesOfClass += TalvexCustomAttributeGetClass(TalvexClassGetCustomAttributeAt(klass, i)) == requireClass ? 1 : 0;
        for (uint32_t i = 0; i < TalvexClassGetCustomAttributeCount(klass); ++i)
        {
            const TalvexCustomAttribute* attribute = TalvexClassGetCustomAttributeAt(klass, i);
            if (TalvexCustomAttributeGetClass(attribute) != requireClass)
                continue;
            // The short path is open just to the first RequireComponent of the whole walk. Once a
            // derived class has put its types in the list, a base must add to that list, or the
            // derived class's requirements would be lost.
            if (!listMade)
            {
                // The common case, one attribute on a direct script class: its three slots
                // as they stand, nulls included.
                if (attributesOfClass == 1 && TalvexClassGetParent(klass) == TalvexClassOf<TalvexBehaviour>())
                {
                    // Returning from inside the walk loses nothing. Classes visited earlier had no
                    // RequireComponent, since listMade is still false, this class has just the
                    // one, and its parent is where the walk ends. The class need not be the one
                    // asked about: a subclass without the attribute gets its base's three slots
                    // this way.
                    TalvexArrayOf<TalvexObject*>* types = TalvexArrayNewOf<TalvexObject*>(3);
                    for (uint32_t slot = 0; slot < 3; ++slot)
                        TalvexArraySet<TalvexObject*>(types, slot, RequiredType(attribute, slot));
                    return types;
                }
                // Set before the slots are read, so it holds even if none of them yields a type.
                listMade = true;
            }
            // Nulls are dropped here, but duplicates stay. The order is most derived class first,
            // then attribute order, then slot order. If B requires X and its base A requires X and
            // Y, the result is X, X, Y.
            for (uint32_t slot = 0; slot < 3; ++slot)
            {
                if (TalvexObject* required = RequiredType(attribute, slot))
                    list.push_back(required);
            }
        }
    }
    // Null, not an empty array, tells the caller that nothing in the walk carried the attribute.
    if (!listMade)
        return nullptr;
    // Sized to the collected types, so this array has no unused tail, unlike the fixed three slots
    // of the short path.
    TalvexArrayOf<TalvexObject*>* types = TalvexArrayNewOf<TalvexObject*>(intptr_t(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        TalvexArraySet<TalvexObject*>(types, intptr_t(i), list[i]);
    return types;
}

// The three constructors differ in their number of arguments, one to three. GetRequiredComponents
// does not read these fields; it works from the attribute's recorded arguments.
TALVEX_CLASS(RequireComponent, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "RequireComponent", kSealedClass)
{
    TALVEX_FIELD(m_Type0, kTalvexFieldPublic);
    TALVEX_FIELD(m_Type1, kTalvexFieldPublic);
    TALVEX_FIELD(m_Type2, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(RequireComponent_ctor1);
    TALVEX_CONSTRUCTOR(RequireComponent_ctor2);
    TALVEX_CONSTRUCTOR(RequireComponent_ctor3);
}
// AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion looks for this class by
// identity, so its presence on a script is all that is read.
TALVEX_CLASS(DisallowMultipleComponent, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "DisallowMultipleComponent", kSealedClass)
{
    TALVEX_CONSTRUCTOR(MarkerAttribute_ctor);
}
// The marker that AttributeHelperEngine_CheckIsEditorScript searches for.
TALVEX_CLASS(ExecuteInEditMode, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ExecuteInEditMode", kSealedClass)
{
    TALVEX_CONSTRUCTOR(MarkerAttribute_ctor);
}
TALVEX_CLASS(AddComponentMenu, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AddComponentMenu", kSealedClass)
{
    TALVEX_FIELD(m_AddComponentMenu, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Ordering, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(AddComponentMenu_ctor1);
    TALVEX_CONSTRUCTOR(AddComponentMenu_ctor2);
}
TALVEX_CLASS(ContextMenu, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ContextMenu", kSealedClass)
{
    TALVEX_FIELD(m_ItemName, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ContextMenu_ctor);
}
// Abstract and without members: a common base for the tooltip, space, range, multiline and text
// area attributes below. HasAttribute would not find those when asked for this class, as it does
// not consider bases.
TALVEX_CLASS(PropertyAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "PropertyAttribute", kPublicClass | kTalvexTypeAttrAbstract) {}
TALVEX_CLASS(TooltipAttribute, PropertyAttribute, KYREL_ENGINE_IMAGE, "KyrelEngine", "TooltipAttribute", kSealedClass)
{
    TALVEX_FIELD(tooltip, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TooltipAttribute_ctor);
}
TALVEX_CLASS(SpaceAttribute, PropertyAttribute, KYREL_ENGINE_IMAGE, "KyrelEngine", "SpaceAttribute", kSealedClass)
{
    TALVEX_FIELD(height, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(SpaceAttribute_ctor);
}
TALVEX_CLASS(RangeAttribute, PropertyAttribute, KYREL_ENGINE_IMAGE, "KyrelEngine", "RangeAttribute", kSealedClass)
{
    TALVEX_FIELD(min, kTalvexFieldPublic);
    TALVEX_FIELD(max, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(RangeAttribute_ctor);
}
TALVEX_CLASS(MultilineAttribute, PropertyAttribute, KYREL_ENGINE_IMAGE, "KyrelEngine", "MultilineAttribute", kSealedClass)
{
    TALVEX_FIELD(lines, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(MultilineAttribute_ctor);
}
TALVEX_CLASS(TextAreaAttribute, PropertyAttribute, KYREL_ENGINE_IMAGE, "KyrelEngine", "TextAreaAttribute", kSealedClass)
{
    TALVEX_FIELD(minLines, kTalvexFieldPublic);
    TALVEX_FIELD(maxLines, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TextAreaAttribute_ctor);
}
TALVEX_CLASS(SerializeField, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SerializeField", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(HideInInspector, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "HideInInspector", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(SerializePrivateVariables, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SerializePrivateVariables", kSealedClass)
{
    TALVEX_CONSTRUCTOR(MarkerAttribute_ctor);
}
TALVEX_CLASS(SelectionBaseAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SelectionBaseAttribute", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(WrapperlessIcall, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "WrapperlessIcall", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(WritableAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "WritableAttribute", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(AssemblyIsEditorAssembly, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AssemblyIsEditorAssembly", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(CanConvertToFlashAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "CanConvertToFlashAttribute", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(NotConvertedAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "NotConvertedAttribute", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(NotRenamedAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "NotRenamedAttribute", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
TALVEX_CLASS(ExcludeFromDocsAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Internal", "ExcludeFromDocsAttribute", kSealedClass) { TALVEX_CONSTRUCTOR(MarkerAttribute_ctor); }
// The managed namespace is the string "KyrelEngine.Internal", although the C++ struct lives in
// KyrelEngine; a lookup by managed name has to use the string. Equals and GetHashCode are
// registered as virtual, while get_Value is an ordinary method.
TALVEX_CLASS(DefaultValueAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Internal", "DefaultValueAttribute", kSealedClass)
{
    TALVEX_FIELD(DefaultValue, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(DefaultValueAttribute_ctor);
    TALVEX_METHOD("get_Value", DefaultValueAttribute_get_Value, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", DefaultValueAttribute_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", DefaultValueAttribute_GetHashCode, kTalvexMethodPublic);
}
// This namespace has no dot, "KyrelEngineInternal", and is a different one from
// "KyrelEngine.Internal" above.
TALVEX_ENUM_CLASS(TypeInferenceRules, KYREL_ENGINE_IMAGE, "KyrelEngineInternal", "TypeInferenceRules");
TALVEX_CLASS(TypeInferenceRuleAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngineInternal", "TypeInferenceRuleAttribute", kSealedClass)
{
    TALVEX_FIELD(_rule, kTalvexFieldPrivate);
    // The two constructors are told apart by argument type, an enum value or a string. Both fill
    // _rule, so ToString need not know which one ran.
    TALVEX_CONSTRUCTOR(TypeInferenceRuleAttribute_ctorRule);
    TALVEX_CONSTRUCTOR(TypeInferenceRuleAttribute_ctorString);
    TALVEX_VIRTUAL_METHOD("ToString", TypeInferenceRuleAttribute_ToString, kTalvexMethodPublic);
}
TALVEX_CLASS(FormerlySerializedAsAttribute, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine.Serialization", "FormerlySerializedAsAttribute", kSealedClass)
{
    TALVEX_FIELD(m_oldName, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(FormerlySerializedAsAttribute_ctor);
}
TALVEX_CLASS(RPC, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "RPC", kSealedClass) {}
TALVEX_CLASS(ImageEffectOpaque, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ImageEffectOpaque", kSealedClass) {}
TALVEX_CLASS(ImageEffectTransformsToLDR, TalvexAttributeObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ImageEffectTransformsToLDR", kSealedClass) {}
// An interface has no native functions to point at, so its methods are recorded by name and
// signature alone; both take nothing and return nothing.
TALVEX_INTERFACE_CLASS(ISerializationCallbackReceiver, KYREL_ENGINE_IMAGE, "KyrelEngine", "ISerializationCallbackReceiver", kTalvexTypeAttrPublic)
{
    TALVEX_ABSTRACT_METHOD("OnBeforeSerialize", void(), kTalvexMethodPublic);
    TALVEX_ABSTRACT_METHOD("OnAfterDeserialize", void(), kTalvexMethodPublic);
}
// Not an attribute: it derives from TalvexObject and is a plain holder of three public fields with
// no methods.
TALVEX_CLASS(SliderState, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SliderState", kPublicClass)
{
    TALVEX_FIELD(dragStartPos, kTalvexFieldPublic);
    TALVEX_FIELD(dragStartValue, kTalvexFieldPublic);
    TALVEX_FIELD(isDragging, kTalvexFieldPublic);
}
// The helpers are static and private on the managed side. Their managed names lack the C++ prefix,
// so renaming a C++ function leaves the string valid, while changing the string breaks a lookup by
// name.
TALVEX_CLASS(AttributeHelperEngine, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "AttributeHelperEngine", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("CheckIsEditorScript", AttributeHelperEngine_CheckIsEditorScript, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetRequiredComponents", AttributeHelperEngine_GetRequiredComponents, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetParentTypeDisallowingMultipleInclusion", AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
