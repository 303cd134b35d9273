#pragma once
// The engine's named operations over the managed runtime: classes, methods, fields, objects,
// strings, arrays and collector handles. Most pass straight through; the rules of their own
// are the searches by name, the managed object for a native class, the string conversions and
// the generic-list queries of the script-field serializer.
#include <string>
#include <vector>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Talvex/MethodSearchFlags.h"
#include "Runtime/Talvex/ScriptingTypes.h"

struct TalvexDomain;
struct TalvexThread;
class ScriptingArguments;

// ---- Classes and types ---------------------------------------------------------------------
// The core library first, then each loaded assembly of the scripting manager in list order;
// the assembly name is accepted and not used.
ScriptingClassPtr FindScriptingClass(const char* assemblyName, const char* namespaze, const char* name);
// Flag bit 1 set: a missing class gives null silently; clear: it is logged as an error first.
enum { kEngineClassSilent = 1 };
// In the first loaded assembly (the engine's).
ScriptingClassPtr GetEngineScriptingClass(const char* name, int flags);
ScriptingClassPtr GetEngineScriptingClassInNamespace(const char* name, const char* namespaze, int flags);
ScriptingClassPtr GetScriptingClassFromName(ScriptingImagePtr image, const char* namespaze, const char* name);
const char* GetScriptingClassName(ScriptingClassPtr klass);
const char* GetScriptingClassNamespace(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassParent(ScriptingClassPtr klass);
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass);
const char* GetScriptingClassAssemblyName(ScriptingClassPtr klass);
int GetScriptingClassInstanceSize(ScriptingClassPtr klass);
uint32_t GetScriptingClassFlags(ScriptingClassPtr klass);
bool IsScriptingClassAbstract(ScriptingClassPtr klass);
bool IsScriptingClassValueType(ScriptingClassPtr klass);
bool IsScriptingClassEnum(ScriptingClassPtr klass);
bool IsScriptingClassGeneric(ScriptingClassPtr klass);
// Also true for a class standing for a generic parameter.
bool IsScriptingClassInterface(ScriptingClassPtr klass);
// Equal, derived, or implementing.
bool IsScriptingClassSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
ScriptingClassPtr GetScriptingArrayClass(ScriptingClassPtr elementClass, int rank);
ScriptingTypePtr GetScriptingClassType(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassFromType(ScriptingTypePtr type);
int GetScriptingTypeCode(ScriptingTypePtr type);
std::string GetScriptingTypeName(ScriptingTypePtr type);
ScriptingObjectPtr GetScriptingSystemTypeObject(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingClassFromSystemType(ScriptingObjectPtr type);
// A new managed object of the managed class registered for the native class or its nearest
// native base; null when none is.
ScriptingObjectPtr CreateScriptingObjectForClassId(int classID);

// ---- Methods ---------------------------------------------------------------------------------
// By name (exact bytes), parameter count (-1: any) and search flags, first in the class's
// own declaration order, then (unless kMethodSearchThisClassOnly) in its bases. Generic
// method definitions never match.
ScriptingMethod FindScriptingMethod(ScriptingClassPtr klass, const char* name, int parameterCount, int flags);
// Any parameter count; the null method for a null class.
ScriptingMethod FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* name, int flags);
ScriptingMethod FindScriptingMethodByName(const char* assemblyName, const char* namespaze, const char* className,
                                          const char* methodName, int flags);
// The methods the class itself declares, in declaration order.
void CollectScriptingClassMethods(ScriptingClassPtr klass, std::vector<ScriptingMethod>& out);
// Those passing the flags, the class's own first, then (unless flag 8) each base's.
void CollectScriptingMethodsWithFlags(void* registry, ScriptingClassPtr klass, std::vector<ScriptingMethod>& out, int flags);
const char* GetScriptingMethodName(ScriptingMethod method);
int GetScriptingMethodParameterCount(ScriptingMethod method);
ScriptingTypePtr GetScriptingMethodParameterType(ScriptingMethod method, int index);
ScriptingTypePtr GetScriptingMethodReturnType(ScriptingMethod method);
ScriptingClassPtr GetScriptingMethodClass(ScriptingMethod method);
bool IsScriptingMethodInstance(ScriptingMethod method);
bool ScriptingMethodHasAttribute(ScriptingMethod method, ScriptingClassPtr attributeClass);
ScriptingMethod ResolveVirtualScriptingMethod(ScriptingObjectPtr object, ScriptingMethod method);
// Calls the method with the block's argument vector (null: none). A raised exception lands
// in *exception and the result is null.
ScriptingObjectPtr InvokeScriptMethod(ScriptingMethod method, ScriptingObjectPtr target, ScriptingArguments* arguments,
                                      ScriptingObjectPtr* exception);

// ---- Fields ----------------------------------------------------------------------------------
void CollectScriptingClassFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& out);
ScriptingFieldPtr GetScriptingFieldByName(ScriptingClassPtr klass, const char* name);
const char* GetScriptingFieldName(ScriptingFieldPtr field);
ScriptingTypePtr GetScriptingFieldType(ScriptingFieldPtr field);
ScriptingClassPtr GetScriptingFieldParent(ScriptingFieldPtr field);
// From the object start, header included.
int GetScriptingFieldOffset(ScriptingFieldPtr field);
uint32_t GetScriptingFieldFlags(ScriptingFieldPtr field);
bool IsScriptingFieldPublic(uint32_t fieldFlags);
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
// "List`1" of the core library.
bool IsScriptingGenericListClass(ScriptingClassPtr klass);
// The backing array field of a generic list (the second field it declares); null otherwise.
ScriptingFieldPtr GetScriptingListItemsField(ScriptingClassPtr klass);
// Where a generic list keeps its items, size and version (offsets from the object start);
// `valid` is false for a class that is no generic list.
struct ScriptingListLayout
{
    ScriptingClassPtr klass = nullptr;
    bool valid = false;
    int items = 0;
    int size = 0;
    int version = 0;
};
const ScriptingListLayout& GetScriptingListLayout(ScriptingClassPtr klass);
EngineString UnsupportedEnumFieldMessage(ScriptingFieldPtr field);

// ---- Objects, strings, arrays, handles ---------------------------------------------------
// No constructor runs; null when the runtime refuses.
ScriptingObjectPtr CreateScriptingObject(ScriptingClassPtr klass);
void RunScriptingConstructor(ScriptingObjectPtr object, ScriptingObjectPtr* exception);
// Null does nothing; an exception is logged with instance ID 0.
void RunDefaultConstructorLogged(ScriptingObjectPtr object);
ScriptingClassPtr GetScriptingObjectClass(ScriptingObjectPtr object);
// The twin fields of a KyrelEngine.Object: the instance ID, then the cached native pointer.
int GetScriptingObjectInstanceId(ScriptingObjectPtr object);
void SetScriptingObjectInstanceId(ScriptingObjectPtr object, int instanceID);
Object* GetCachedNativePtr(ScriptingObjectPtr object);
void SetCachedNativePtr(ScriptingObjectPtr object, Object* native);

ScriptingStringPtr CreateScriptingString(const char* utf8);
ScriptingStringPtr CreateScriptingStringWithLength(const char* utf8, int byteCount);
// Null gives the empty string; an embedded NUL is kept.
EngineString ScriptingStringToUtf8(ScriptingStringPtr string);

// Elements zeroed; the element size is not used.
ScriptingArrayPtr CreateScriptingArray(ScriptingClassPtr elementClass, int elementSize, int length);
int GetScriptingArrayLength(ScriptingArrayPtr array);
// No bounds check: callers keep to the length.
void* GetScriptingArrayElementAddress(ScriptingArrayPtr array, int index, int elementSize);
ScriptingObjectPtr GetScriptingArrayObjectElement(ScriptingArrayPtr array, int index);
void SetScriptingArrayObjectElement(ScriptingArrayPtr array, int index, ScriptingObjectPtr object);

// Pinned: the handle keeps its object alive and in place until freed.
TalvexGCHandle CreateGCHandle(ScriptingObjectPtr object);
ScriptingObjectPtr GetGCHandleTarget(TalvexGCHandle handle);
void FreeGCHandle(TalvexGCHandle handle);

ScriptingObjectPtr* GetScriptingArrayObjectElementAddress(ScriptingArrayPtr array, int index);

// ---- Lookups that take a registry handle ----------------------------------------------------
// A global handle nothing sets: always null. The lookups taking it ignore it.
void* GetScriptingMethodRegistry();
void* GetScriptingTypeRegistry();
ScriptingMethod FindScriptingMethodByName(void* registry, const char* assemblyName, const char* namespaze, const char* className,
                                          const char* methodName, int flags);

// The managed object of an engine object reference; the class argument is not used. With
// kTransferOnLoadingThread the look-up runs under the object mutex and a missing object is read
// on this thread; without it the reference resolves on the main thread. 0 gives null.
ScriptingObjectPtr InstanceIdToScriptingObject(int instanceID, ScriptingClassPtr klass, int transferFlags);
// The same, in the shape the script-field reader backends call.
ScriptingObjectPtr TransferInstanceIdToScriptingObject(int instanceID, void* ignored1, void* ignored2, int transferFlags);

// ---- Reachability walk (the collection of unused assets) --------------------------------------
struct TalvexLivenessWalk;
typedef void (*ScriptingLivenessCallback)(ScriptingObjectPtr* objects, int count, void* userData);
TalvexLivenessWalk* BeginScriptingLivenessWalk(ScriptingClassPtr filter, int maximumCount, ScriptingLivenessCallback callback, void* userData);
void WalkScriptingLivenessFromStatics(TalvexLivenessWalk* walk);
void WalkScriptingLivenessFromRoot(ScriptingObjectPtr root, TalvexLivenessWalk* walk);
void EndScriptingLivenessWalk(TalvexLivenessWalk* walk);

ScriptingImagePtr GetCorlibImage();
// Created (the runtime started) on first use.
TalvexDomain* GetScriptingDomain();
TalvexThread* AttachScriptingThread();
void DetachScriptingThread(TalvexThread* thread);
void CollectScriptingGarbage();
// Hands the start-up option 0, the arguments and the two directories to the managed runtime
// and initialises it with the root domain "TALVEX Root Domain" (nothing when it runs already).
void StartManagedRuntime(const char* dataDirectory, const char* configDirectory, int argc, const char* const* argv);
// The finalizers of managed objects the collector found unreachable, run on the main thread;
// how many ran.
int RunPendingScriptFinalizers();
