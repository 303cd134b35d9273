/*
 * Resolves the float and object-reference curves of animation clips to memory or custom handlers
 * on a game object, then reads and writes the bound values. BindCurve and BindPPtrCurve choose a
 * route by custom type and class. The table routes share one registry, which holds a hash-sorted
 * property table per class, built from the first component that needs it. A successful lookup
 * stores target, address and kind in a BoundCurve, and the get and set functions later switch on
 * that kind. The registry is created on first use and lasts until CleanupGenericAnimationBindings.
 */
#include "Runtime/Animator/Bindings/GenericAnimationBindings.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Animator/Bindings/AnimationPathHash.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Talvex/ManagedTwinFields.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Class IDs run from 0 to 235: a class ID from clip data past that binds nothing.
const int kPropertyTableClassCount = 236;
// A field that is never animatable, and a UInt8 that stands for a bool.
const uint32_t kNotAnimatableMetaFlag = 0x800000u;
const uint32_t kUInt8IsBoolMetaFlag = 0x100u;

// One field that a curve can drive, found by the hash of its name path.
struct AnimatedPropertyEntry
{
    uint32_t attribute;
    // Counted from the component for engine classes and from the managed instance for scripts;
    // LookupProperty adds it to the matching base.
    int32_t offset;
    int32_t kind;
    // Set for script object references; float and bool entries carry -1.
    int32_t referencedClassID;
};

// Header and sorted entries in one allocation.
struct AnimatedPropertyTable
{
    ScriptingClassPtr managedClass;
    int32_t classID;
    uint32_t count;
    // Points just behind this header into the same block, so one free releases both and it must
    // not be freed by itself.
    AnimatedPropertyEntry* entries;
};

struct GenericBindingRegistry
{
    // Indexed by the binding's class ID; a slot stays null until a curve of that class finds its
    // component.
    AnimatedPropertyTable* componentTables[kPropertyTableClassCount] = {};
    std::vector<AnimatedPropertyTable*> scriptTables;
    uint32_t activeAttribute = 0;
};

GenericBindingRegistry* s_GenericBindings = nullptr;

// Goes through the lazy set-up, so callers need no start-up order. After a clean-up the next call
// makes a fresh, empty registry.
GenericBindingRegistry& GenericBindings()
{
    if (s_GenericBindings == nullptr)
        InitializeGenericAnimationBindings();
    return *s_GenericBindings;
}

// Sorts the caller's vector in place, then copies it behind the header. The caller owns the
// returned block and releases it with FreePropertyTable.
AnimatedPropertyTable* NewPropertyTable(ScriptingClassPtr managedClass, int classID, std::vector<AnimatedPropertyEntry>& entries)
{
    // LookupProperty does a binary search by attribute, so an unsorted table would miss entries
    // that are present.
    std::sort(entries.begin(), entries.end(),
              [](const AnimatedPropertyEntry& a, const AnimatedPropertyEntry& b) { return a.attribute < b.attribute; });
    // An entry is four 32-bit values, 16 bytes, so three entries add 48 bytes after the header.
    const size_t bytes = sizeof(AnimatedPropertyTable) + entries.size() * sizeof(AnimatedPropertyEntry);
    void* memory = KYREL_MALLOC_ALIGNED(kMemAnimation, bytes, alignof(AnimatedPropertyTable));
    AnimatedPropertyTable* table = static_cast<AnimatedPropertyTable*>(memory);
    table->managedClass = managedClass;
    table->classID = classID;
    table->count = uint32_t(entries.size());
    table->entries = reinterpret_cast<AnimatedPropertyEntry*>(table + 1);
    // The data pointer of an empty vector may be null, which memcpy does not allow even for zero
    // bytes.
    if (!entries.empty())
        std::memcpy(table->entries, entries.data(), entries.size() * sizeof(AnimatedPropertyEntry));
    return table;
}

// Accepts null because the clean-up walks every component slot, filled or not.
void FreePropertyTable(AnimatedPropertyTable* table)
{
    if (table != nullptr)
        KYREL_FREE(kMemAnimation, table);
}

// The not-animatable flag is tested first, so it overrides a type that could otherwise be bound.
int FieldKind(const TypeTree& field)
{
    if ((field.m_MetaFlag & kNotAnimatableMetaFlag) != 0)
        return kBoundUnbound;
    if (field.m_Type == "float")
        return kBoundFloatField;
    // A UInt8 without the flag is a plain number and stays unbound.
    if (field.m_Type == "bool" || (field.m_Type == "UInt8" && (field.m_MetaFlag & kUInt8IsBoolMetaFlag) != 0))
        return kBoundBoolField;
    return kBoundUnbound;
}

// The managed instance's own fields (the walk's script view).
struct ScriptInstanceView
{
    const char* instance = nullptr;
    int instanceSize = 0;
    ScriptingClassPtr klass = nullptr;
};

// Walks the type tree depth first and extends the hash with each field name, so a nested field is
// keyed by its whole path. With no script view the offsets come from the tree; with one they are
// worked out from field addresses inside the instance.
void CollectPropertyEntries(const TypeTree& node, uint32_t running, bool topLevel, const ScriptInstanceView* script,
                            std::vector<AnimatedPropertyEntry>& out)
{
    for (const TypeTree& field : node.m_Children)
    {
        // The unfinished state goes on to the children, while the finished hash identifies this
        // field alone. Passing the finished one down would give different path hashes.
        const uint32_t state = AppendFieldHash(running, field.m_Name.c_str());
        const uint32_t hash = FinishPathHash(state);
        const int kind = FieldKind(field);
        if (script == nullptr)
        {
            // A negative byte offset gives no usable place in the object, so such a field is left
            // out.
            if (kind != kBoundUnbound && field.m_ByteOffset >= 0)
                out.push_back({hash, field.m_ByteOffset, kind, -1});
        }
        else if (kind != kBoundUnbound)
        {
            const char* address = static_cast<const char*>(field.m_DirectPtr);
            // Keeps fields stored inside the managed instance itself. With an instance of 64
            // bytes, a field 40 bytes in gets offset 40; an address 64 or more bytes in lies
            // outside and is dropped, since an offset to it would mean nothing in another
            // instance.
            if (address != nullptr && address >= script->instance && address - script->instance < script->instanceSize)
                out.push_back({hash, int32_t(address - script->instance), kind, -1});
        }
        else if (topLevel)
        {
            // An object reference held in a managed field of an engine class type.
            if (ScriptingFieldPtr managedField = GetScriptingFieldByName(script->klass, field.m_Name.c_str()))
            {
                ScriptingClassPtr fieldClass = GetScriptingClassFromType(GetScriptingFieldType(managedField));
                // A field type without a scripting class gets -1 and is rejected by the next test.
                const int classID = fieldClass != nullptr ? ClassIdForScriptingClass(fieldClass) : -1;
                if (classID != 0 && classID != -1 && classID != kClassID_TalvexBehaviour)
                    out.push_back({hash, int32_t(GetScriptingFieldOffset(managedField)), kBoundScriptObjectReference, classID});
            }
        }
        // Children are visited even when the field itself was bound or skipped. Passing false
        // limits object references to fields directly under the root.
        CollectPropertyEntries(field, state, false, script, out);
    }
}

// Needs a live object, as the tree is generated from it. The entries keep offsets and no pointers
// into the tree, so the table outlives both the tree and this object.
AnimatedPropertyTable* BuildPropertyTable(Object& object, const ScriptInstanceView* script)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    std::vector<AnimatedPropertyEntry> entries;
    CollectPropertyEntries(tree, kPathHashStart, true, script, entries);
    return NewPropertyTable(script != nullptr ? script->klass : nullptr, object.GetClassID(), entries);
}

// Float curves: 100001 for bools, 100002 for floats; object-reference curves: the class of a
// script reference field. Anything else leaves the record cleared.
int LookupProperty(const AnimatedPropertyTable& table, const GenericBinding& binding, Object& component, char* base, bool referenceCurve,
                   BoundCurve& out)
{
    const AnimatedPropertyEntry* end = table.entries + table.count;
    // Gives the first entry whose hash is not below the attribute, which may be a different
    // property or the end; hence the equality test that follows.
    const AnimatedPropertyEntry* found = std::lower_bound(
        static_cast<const AnimatedPropertyEntry*>(table.entries), end, binding.attribute, [](const AnimatedPropertyEntry& e, uint32_t attribute) { return e.attribute < attribute; });
    int valueClass = -1;
    if (found != end && found->attribute == binding.attribute)
    {
        // The kind must suit the curve: a float curve on an object reference, or a reference curve
        // on a float, counts as not found.
        if (!referenceCurve && found->kind == kBoundBoolField)
            valueClass = kAnimationBoolValueClass;
        else if (!referenceCurve && found->kind == kBoundFloatField)
            valueClass = kAnimationFloatValueClass;
        else if (referenceCurve && found->kind == kBoundScriptObjectReference)
            valueClass = found->referencedClassID;
    }
    if (valueClass == -1)
    {
        out.target = nullptr;
        out.targetAddress = nullptr;
        out.bindingType = kBoundUnbound;
        return -1;
    }
    out.target = &component;
    // The target is the component in either case, but for a script the base is its managed
    // instance, so the address does not lie in the component.
    out.targetAddress = base + found->offset;
    out.bindingType = found->kind;
    return valueClass;
}

// The script component of the binding's script on the game object, or null.
TalvexBehaviour* FindBoundScriptComponent(const GenericBinding& binding, GameObject& gameObject)
{
    // Instance ID 0 means that no script is named, so nothing is resolved.
    Object* script = binding.scriptInstanceID != 0 ? PPtr<Object>::Resolve(binding.scriptInstanceID) : nullptr;
    // An ID that resolves to something other than a script is treated like a missing script, and
    // the binding fails.
    if (script != nullptr && !IsDerivedFrom(script->GetClassID(), kClassID_TalvexScript))
        script = nullptr;
    if (script == nullptr)
        return nullptr;
    return static_cast<TalvexBehaviour*>(FindComponentOfType(gameObject, kClassID_TalvexBehaviour, script));
}

// Finds the component by its script, then the table by its managed class. Components of the same
// class share one table, and each binding adds the offset to its own instance.
int BindScriptProperty(const GenericBinding& binding, Transform& transform, bool referenceCurve, BoundCurve& out)
{
    GameObject* gameObject = transform.GetGameObject();
    TalvexBehaviour* component = gameObject != nullptr ? FindBoundScriptComponent(binding, *gameObject) : nullptr;
    ScriptingObjectPtr instance = component != nullptr ? component->GetInstance() : nullptr;
    ScriptingClassPtr klass = component != nullptr ? component->GetClass() : nullptr;
    // Without an instance there is no base address, and without a class there is no key for the
    // table.
    if (instance == nullptr || klass == nullptr)
    {
        out.bindingType = kBoundUnbound;
        return -1;
    }
    GenericBindingRegistry& registry = GenericBindings();
    AnimatedPropertyTable* table = nullptr;
    for (AnimatedPropertyTable* candidate : registry.scriptTables)
        if (candidate->managedClass == klass)
        {
            table = candidate;
            break;
        }
    if (table == nullptr)
    {
        // The address range of this one instance is enough to work out offsets that hold for the
        // class.
        ScriptInstanceView view;
        view.instance = reinterpret_cast<const char*>(instance);
        view.instanceSize = GetScriptingClassInstanceSize(klass);
        view.klass = klass;
        table = BuildPropertyTable(*component, &view);
        registry.scriptTables.push_back(table);
    }
    return LookupProperty(*table, binding, *component, reinterpret_cast<char*>(instance), referenceCurve, out);
}

int BindComponentProperty(const GenericBinding& binding, Transform& transform, BoundCurve& out)
{
    // Guards the array index below, since the class ID comes from clip data.
    if (binding.classID < 0 || binding.classID >= kPropertyTableClassCount)
        return -1;
    GameObject* gameObject = transform.GetGameObject();
    Component* component = gameObject != nullptr ? gameObject->FindComponentDerivedFrom(binding.classID) : nullptr;
    if (component == nullptr)
        return -1;
    // A reference to the slot, so the table built below is stored in the registry and found by the
    // next binding of this class.
    AnimatedPropertyTable*& table = GenericBindings().componentTables[binding.classID];
    if (table == nullptr)
        table = BuildPropertyTable(*component, nullptr);
    return LookupProperty(*table, binding, *component, reinterpret_cast<char*>(component), false, out);
}

// Serves float and reference curves alike; the custom binding decides the value class, and -1
// refuses the curve.
int BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& out)
{
    IAnimationBinding* custom = AnimationBindingRegistry::GetCustomBinding(binding.bindingType);
    GameObject* gameObject = transform.GetGameObject();
    if (custom == nullptr || gameObject == nullptr)
        return -1;
    Component* component = nullptr;
    // A game object can hold several script components, so the class ID is not enough and the
    // script picks the right one.
    if (binding.classID == kClassID_TalvexBehaviour)
        component = FindBoundScriptComponent(binding, *gameObject);
    else if (binding.classID >= 0 && binding.classID < kPropertyTableClassCount)
        component = gameObject->FindComponentDerivedFrom(binding.classID);
    if (component == nullptr)
        return -1;
    // Filled as a local copy, so a binding that refuses leaves the caller's record as it was.
    BoundCurve bound;
    bound.bindingType = binding.bindingType;
    bound.binding = custom;
    bound.target = component;
    const int valueClass = custom->BindValue(*component, binding, bound);
    if (valueClass != -1)
        out = bound;
    return valueClass;
}

} // namespace

void InitializeGenericAnimationBindings()
{
    if (s_GenericBindings != nullptr)
        return;
    // Comes before the hash below, which is computed with the CRC code this call sets up.
    stridex::InitializeCRC32Table();
    s_GenericBindings = KYREL_NEW(GenericBindingRegistry, kMemAnimation)();
    s_GenericBindings->activeAttribute = stridex::ComputeCRC32("m_IsActive");
}

// Frees the tables before the registry that lists them. Bound records hold no table pointers, only
// addresses in the bound objects.
void CleanupGenericAnimationBindings()
{
    if (s_GenericBindings == nullptr)
        return;
    for (AnimatedPropertyTable* table : s_GenericBindings->scriptTables)
        FreePropertyTable(table);
    for (AnimatedPropertyTable* table : s_GenericBindings->componentTables)
        FreePropertyTable(table);
    KYREL_DELETE(s_GenericBindings, kMemAnimation);
    // Makes a second clean-up return early and lets a later use start again.
    s_GenericBindings = nullptr;
}

namespace AnimationBindingRegistry
{
// The order of the tests matters: a custom type wins over the class, so a custom curve on a script
// or game object goes to BindCustom and not to the built-in routes.
int BindCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out)
{
    if (binding.bindingType != 0)
        return BindCustom(binding, transform, out);
    if (binding.classID == kClassID_TalvexBehaviour)
        return BindScriptProperty(binding, transform, false, out);
    if (binding.classID == kClassID_Animator)
        return kAnimationFloatValueClass;
    if (binding.classID == kClassID_GameObject)
    {
        // The animated root's own game object is never switched by its clips.
        GameObject* gameObject = transform.GetGameObject();
        if (binding.attribute != GenericBindings().activeAttribute || binding.path == 0 || gameObject == nullptr)
            return -1;
        // Activity has no field address; reads and writes go through the game object held as
        // target.
        out.targetAddress = nullptr;
        out.bindingType = kBoundGameObjectActive;
        out.binding = nullptr;
        out.target = gameObject;
        return kAnimationBoolValueClass;
    }
    return BindComponentProperty(binding, transform, out);
}

// Without a custom type, only script fields can take object references; other classes give -1.
int BindPPtrCurve(const GenericBinding& binding, Transform& transform, BoundCurve& out)
{
    if (binding.bindingType != 0)
        return BindCustom(binding, transform, out);
    if (binding.classID == kClassID_TalvexBehaviour)
        return BindScriptProperty(binding, transform, true, out);
    return -1;
}

uint32_t GetActiveAttribute()
{
    return GenericBindings().activeAttribute;
}

int GetComponentPropertyTableCount()
{
    // The array has a fixed size, so the filled slots are counted, whereas the script list holds
    // just the tables that were built.
    int count = 0;
    for (AnimatedPropertyTable* table : GenericBindings().componentTables)
        count += table != nullptr ? 1 : 0;
    return count;
}

int GetScriptPropertyTableCount()
{
    return int(GenericBindings().scriptTables.size());
}
} // namespace AnimationBindingRegistry

float GetBoundFloatValue(const BoundCurve& bound)
{
    switch (bound.bindingType)
    {
        case kBoundFloatField:
        {
            float value;
            // Copies the bytes, as the address is an untyped place inside an object.
            std::memcpy(&value, bound.targetAddress, sizeof(value));
            return value;
        }
        case kBoundBoolField:
            // Any non-zero byte reads as 1, so a stored 255 gives 1.0 and not 255.
            return *static_cast<const uint8_t*>(bound.targetAddress) != 0 ? 1.0f : 0.0f;
        case kBoundGameObjectActive:
            return static_cast<GameObject*>(bound.target)->IsSelfActive() ? 1.0f : 0.0f;
        default:
            // Custom kinds land here, and so do unbound records, which read 0 when they have no
            // binding.
            return bound.binding != nullptr ? bound.binding->GetFloatValue(bound) : 0.0f;
    }
}

bool SetBoundFloatValue(const BoundCurve& bound, float value)
{
    // A dead zone around zero decides on or off: 0.001 is off, 0.002 and -0.5 are on. A NaN fails
    // both comparisons and is off.
    const bool on = value > 0.001f || value < -0.001f;
    switch (bound.bindingType)
    {
        // Returns before the default case, so an unbound record is not passed to a binding.
        case kBoundUnbound:
            return false;
        case kBoundGameObjectActive:
            static_cast<GameObject*>(bound.target)->SetActive(on);
            return false;
        case kBoundBoolField:
        {
            uint8_t* byte = static_cast<uint8_t*>(bound.targetAddress);
            const uint8_t stored = on ? 1 : 0;
            // Compared with the normalised 0 or 1: a byte of 2 set to on becomes 1 and is reported
            // as changed.
            const bool changed = *byte != stored;
            *byte = stored;
            return changed;
        }
        case kBoundFloatField:
        {
            float old;
            std::memcpy(&old, bound.targetAddress, sizeof(old));
            std::memcpy(bound.targetAddress, &value, sizeof(value));
            // A float comparison, not a byte one: replacing 0 with -0 reports no change, while
            // writing a NaN always reports one.
            return old != value;
        }
        default:
            if (bound.binding != nullptr)
                bound.binding->SetFloatValue(bound, value);
            return false;
    }
}

int GetBoundPPtrValue(const BoundCurve& bound)
{
    if (bound.bindingType == kBoundScriptObjectReference)
    {
        ScriptingObjectPtr managed = *static_cast<ScriptingObjectPtr*>(bound.targetAddress);
        // A null reference reads as instance ID 0, the same ID that SetBoundPPtrValue takes to
        // clear the field.
        return managed != nullptr ? TwinFields(managed)->instanceID : 0;
    }
    if (bound.bindingType == kBoundUnbound || bound.binding == nullptr)
        return 0;
    return bound.binding->GetPPtrValue(bound);
}

bool SetBoundPPtrValue(const BoundCurve& bound, int instanceID)
{
    if (bound.bindingType == kBoundScriptObjectReference)
    {
        Object* object = instanceID != 0 ? PPtr<Object>::Resolve(instanceID) : nullptr;
        // ID 0 and an ID that resolves to nothing both store null in the field.
        ScriptingObjectPtr managed = object != nullptr ? ObjectToScriptingObject(object) : nullptr;
        ScriptingObjectPtr* field = static_cast<ScriptingObjectPtr*>(bound.targetAddress);
        // Compares the references themselves, so setting the object already held reports no
        // change.
        const bool changed = *field != managed;
        *field = managed;
        return changed;
    }
    if (bound.bindingType != kBoundUnbound && bound.binding != nullptr)
        bound.binding->SetPPtrValue(bound, instanceID);
    return false;
}
