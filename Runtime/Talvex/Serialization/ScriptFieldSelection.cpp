/*
 * Decides which declared fields of a script class the command builder turns into commands.
 * ShouldSerializeScriptField filters one candidate in stages: its type first, then nesting depth,
 * name and visibility. The depth stage shares the list's depthLimitReported flag with the builder,
 * which carries it in and out of nested groups. The other two entries judge a class: one finds
 * arrays and lists, the other tells whether a class may be expanded in place.
 */
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/Serialization/ScriptFieldKinds.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Threads/Thread.h"
#include "talvex/TalvexMetadata.h"

namespace
{
// char, Int16, UInt16, UInt32, Int64, UInt64: never serialized as fields or array elements.
const uint32_t kExcludedPrimitiveMask = 0xEC8;

bool IsExcludedPrimitive(int typeCode)
{
    // The range test comes first because a shift by a negative count or by 32 or more is
    // undefined. Code 9 gives 0xEC8 >> 9 = 7, whose low bit is set, so it is excluded; code 8
    // gives 14 and passes.
    return typeCode >= 0 && typeCode <= 11 && ((kExcludedPrimitiveMask >> typeCode) & 1) != 0;
}

void ReportDepthLimit(ScriptingClassPtr scannedClass)
{
    const char* namespaze = GetScriptingClassNamespace(scannedClass);
    EngineString name = namespaze != nullptr && namespaze[0] != '\0'
                            ? FormatString("%s::%s", namespaze, GetScriptingClassName(scannedClass))
                            : EngineString(GetScriptingClassName(scannedClass));
    int context = 0;
    // The script lookup runs on the main thread only; elsewhere the error goes out with context 0.
    if (CurrentThreadIsMainThread() && GetScriptingManagerPtr() != nullptr)
    {
        if (TalvexScript* script = FindScriptByClass(scannedClass))
            context = script->GetInstanceID();
    }
    ErrorStringObject(FormatString("Serialization depth limit exceeded at '%s'. There may be an object composition cycle in one or more of your serialized classes.",
                                   name.c_str()),
                      context);
}
} // namespace

bool IsScriptArrayOrList(ScriptingClassPtr klass)
{
    return klass != nullptr && (GetScriptingClassTypeCode(klass) == kTalvexTypeSzArray || IsScriptingGenericListClass(klass));
}

bool IsSerializableScriptClass(ScriptingClassPtr klass)
{
    if (klass == nullptr || (GetScriptingClassFlags(klass) & kTalvexTypeAttrSerializable) == 0)
        return false;
    if (IsScriptingClassAbstract(klass) || IsScriptingClassInterface(klass))
        return false;
    ScriptingImagePtr image = GetScriptingClassImage(klass);
    // Core library classes are refused even when marked serializable, so they are not expanded
    // field by field.
    if (image == nullptr || image == GetCorlibImage())
        return false;
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr && manager->GetAssemblyIndex(image) != -1;
}

bool ShouldSerializeScriptField(ScriptSerializationCommandList& list, ScriptingClassPtr scannedClass, int depth,
                                ScriptFieldCandidate& candidate, const CommonScriptingClasses& common)
{
    candidate.metaFlags = kMetaFlag800;
    if (candidate.attributes & (kTalvexFieldStatic | kTalvexFieldInitOnly | kTalvexFieldNotSerialized))
        return false;
    if (IsExcludedPrimitive(candidate.typeCode))
        return false;
    if (candidate.typeCode == kTalvexTypeSzArray)
    {
        const int elementCode = GetScriptingClassTypeCode(GetScriptingTypeClassOrElementClass(candidate.klass));
        if (IsExcludedPrimitive(elementCode))
            return false;
    }
    if (candidate.typeCode == kTalvexTypeClass)
    {
        if (common.multicastDelegate != nullptr && IsScriptingClassSubclassOf(candidate.klass, common.multicastDelegate))
            return false;
        // A plain class holding itself would nest without end; an engine object is a reference.
        if (candidate.klass == GetScriptingFieldParent(candidate.field) &&
            !(common.engineObject != nullptr && IsScriptingClassSubclassOf(candidate.klass, common.engineObject)))
            return false;
    }
    // Levels 0 to 7 may still hold class, array and list fields. From 8 on these are dropped,
    // engine-object references included, while primitives and structs go on to the tests below: a
    // struct can only recurse through a class or an array, which stops here.
    if (depth >= 8 && (candidate.typeCode == kTalvexTypeClass || IsScriptArrayOrList(candidate.klass)))
    {
        if (!list.depthLimitReported)
        {
            ReportDepthLimit(scannedClass);
            list.depthLimitReported = 1;
        }
        return false;
    }
    if (candidate.name == nullptr || strchr(candidate.name, '.') != nullptr)
        return false;
    if (IsScriptingFieldPublic(candidate.attributes))
        return true;
    // The class under scan is asked, not the object's own class: base classes are scanned in their
    // own turn.
    if (common.serializePrivateVariables != nullptr && ScriptingClassHasAttribute(scannedClass, common.serializePrivateVariables))
        return true;
    return common.serializeField != nullptr && ScriptingFieldHasAttribute(candidate.field, common.serializeField);
}
