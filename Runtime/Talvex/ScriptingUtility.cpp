/*
 * Puts a thin layer between the engine and the managed runtime's C-style calls, so that the rest
 * of the engine works with classes, methods, fields, objects, strings and arrays through plain
 * handles. Many functions only forward; the others add a search through parent classes, null
 * handling, text conversion or a cache. A typical script call finds a class, then a method on it
 * or its parents, and invokes that with an argument vector. Lookups report failure by a null
 * handle or kNullScriptingMethod, which callers test before going on. StartManagedRuntime has to
 * come before the calls that need a running runtime.
 */
#include "Runtime/Talvex/ScriptingUtility.h"
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Strings/UnicodeConversion.h"
#include "Runtime/Talvex/ScriptingArguments.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ManagedTwinFields.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "talvex/TalvexRuntime.h"

const ScriptingMethod kNullScriptingMethod = {nullptr, 0};

namespace
{
// Applies the static or instance and parameter count conditions held in the flags. Without a
// filter in them every method passes, and the runtime is not asked about the method at all.
bool MethodPassesFlags(const TalvexMethod* method, int flags)
{
    if (!MethodSearchHasFilter(flags))
        return true;
    return MethodMatchesSearchFlags(flags, !TalvexMethodIsStatic(method), int(TalvexMethodGetParamCount(method)));
}

const int kTypeCodeGenericParameter = 19;
const int kTypeCodeGenericMethodParameter = 30;
} // namespace

// ---- Classes and types -------------------------------------------------------------------------

ScriptingClassPtr FindScriptingClass(const char* /*assemblyName*/, const char* namespaze, const char* name)
{
    // The core library is searched first, so a class there wins over one of the same namespace and
    // name in the manager's assemblies. The assembly name plays no part in the choice.
    if (ScriptingClassPtr klass = TalvexClassFromName(TalvexGetCorlib(), namespaze, name))
        return klass;
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        return manager->FindClassInAssemblies(namespaze, name);
    // Without a scripting manager only core library classes can be found.
    return nullptr;
}

ScriptingClassPtr GetEngineScriptingClassInNamespace(const char* name, const char* namespaze, int flags)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingImagePtr image = manager != nullptr ? manager->GetEngineImage() : nullptr;
    ScriptingClassPtr klass = image != nullptr ? TalvexClassFromName(image, namespaze, name) : nullptr;
    // A missing manager, a missing engine image and an unknown name all arrive here as null and
    // give the same report. Callers that can do without the class pass kEngineClassSilent and test
    // the result.
    if (klass == nullptr && (flags & kEngineClassSilent) == 0)
        ErrorString(FormatString("Talvex Class %s couldn't be found! This might lead to random crashes later on!", name));
    return klass;
}

ScriptingClassPtr GetEngineScriptingClass(const char* name, int flags)
{
    return GetEngineScriptingClassInNamespace(name, "KyrelEngine", flags);
}

ScriptingClassPtr GetScriptingClassFromName(ScriptingImagePtr image, const char* namespaze, const char* name)
{
    return image != nullptr ? TalvexClassFromName(image, namespaze, name) : nullptr;
}

const char* GetScriptingClassName(ScriptingClassPtr klass) { return TalvexClassGetName(klass); }
const char* GetScriptingClassNamespace(ScriptingClassPtr klass) { return TalvexClassGetNamespace(klass); }
ScriptingClassPtr GetScriptingClassParent(ScriptingClassPtr klass) { return TalvexClassGetParent(klass); }
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass) { return TalvexClassGetImage(klass); }
const char* GetScriptingClassAssemblyName(ScriptingClassPtr klass) { return TalvexImageGetName(TalvexClassGetImage(klass)); }
int GetScriptingClassInstanceSize(ScriptingClassPtr klass) { return int(TalvexClassGetInstanceSize(klass)); }
uint32_t GetScriptingClassFlags(ScriptingClassPtr klass) { return TalvexClassGetFlags(klass); }
bool IsScriptingClassAbstract(ScriptingClassPtr klass) { return (TalvexClassGetFlags(klass) & kTalvexTypeAttrAbstract) != 0; }
bool IsScriptingClassValueType(ScriptingClassPtr klass) { return TalvexClassIsValueType(klass); }
bool IsScriptingClassEnum(ScriptingClassPtr klass) { return TalvexClassIsEnum(klass); }
bool IsScriptingClassGeneric(ScriptingClassPtr klass) { return TalvexClassIsGeneric(klass); }

bool IsScriptingClassInterface(ScriptingClassPtr klass)
{
    if (TalvexClassIsInterface(klass))
        return true;
    // A generic type parameter also counts as an interface here, though the runtime's own
    // interface test does not say so.
    const int code = TalvexTypeGetCode(TalvexClassGetType(klass));
    return code == kTypeCodeGenericParameter || code == kTypeCodeGenericMethodParameter;
}

bool IsScriptingClassSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other)
{
    return TalvexClassIsSubclassOf(klass, other, true);
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return TalvexClassHasAttribute(klass, attributeClass);
}

ScriptingClassPtr GetScriptingArrayClass(ScriptingClassPtr elementClass, int rank)
{
    return TalvexArrayClassGet(elementClass, uint32_t(rank));
}

ScriptingTypePtr GetScriptingClassType(ScriptingClassPtr klass) { return TalvexClassGetType(klass); }
ScriptingClassPtr GetScriptingClassFromType(ScriptingTypePtr type) { return TalvexTypeGetClass(type); }
int GetScriptingTypeCode(ScriptingTypePtr type) { return TalvexTypeGetCode(type); }
std::string GetScriptingTypeName(ScriptingTypePtr type) { return TalvexTypeGetName(type); }

ScriptingObjectPtr GetScriptingSystemTypeObject(ScriptingClassPtr klass)
{
    return klass != nullptr ? TalvexClassGetTypeObject(klass) : nullptr;
}

ScriptingClassPtr GetScriptingClassFromSystemType(ScriptingObjectPtr type)
{
    return type != nullptr ? TalvexClassFromTypeObject(type) : nullptr;
}

ScriptingObjectPtr CreateScriptingObjectForClassId(int classID)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // Climbs from the given native class to its ancestors until one has a managed class, so an
    // object whose own class has none gets an instance of the nearest ancestor's. The climb ends
    // with null after class 0 has been tried or when GetSuperClassId gives a negative value.
    for (;;)
    {
        if (ScriptingClassPtr klass = manager->GetClassForClassId(classID))
            return CreateScriptingObject(klass);
        if (classID == 0)
            return nullptr;
        classID = GetSuperClassId(classID);
        if (classID < 0)
            return nullptr;
    }
}

// ---- Methods -------------------------------------------------------------------------------------

ScriptingMethod FindScriptingMethod(ScriptingClassPtr klass, const char* name, int parameterCount, int flags)
{
    // Searches the class itself before its parents, so the most derived match wins. A method that
    // fails a test does not end the search: asked for one parameter, a derived method of that name
    // with none is passed over and a parent's method with one is returned. A null class skips the
    // loop and gives the null method.
    for (ScriptingClassPtr current = klass; current != nullptr; current = TalvexClassGetParent(current))
    {
        const uint32_t count = TalvexClassGetMethodCount(current);
        for (uint32_t i = 0; i < count; ++i)
        {
            const TalvexMethod* method = TalvexClassGetMethod(current, i);
            if (strcmp(TalvexMethodGetName(method), name) != 0)
                continue;
            // -1 stands for any parameter count; the first method of that name that passes the
            // other tests is then taken, in the runtime's order.
            if (parameterCount != -1 && int(TalvexMethodGetParamCount(method)) != parameterCount)
                continue;
            // A generic definition has open type parameters and cannot be invoked as it stands, so
            // the search goes on past it.
            if (TalvexMethodIsGenericDefinition(method) || !MethodPassesFlags(method, flags))
                continue;
            return ScriptingMethod{method, 0};
        }
        // Tested after the class has been searched, so the flag stops only the step to the
        // parents.
        if (flags & kMethodSearchThisClassOnly)
            break;
    }
    return kNullScriptingMethod;
}

ScriptingMethod FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* name, int flags)
{
    if (klass == nullptr)
        return kNullScriptingMethod;
    return FindScriptingMethod(klass, name, -1, flags);
}

ScriptingMethod FindScriptingMethodByName(const char* assemblyName, const char* namespaze, const char* className,
                                          const char* methodName, int flags)
{
    ScriptingClassPtr klass = FindScriptingClass(assemblyName, namespaze, className);
    if (klass == nullptr)
        return kNullScriptingMethod;
    return FindScriptingMethodWithFlags(klass, methodName, flags);
}

void CollectScriptingClassMethods(ScriptingClassPtr klass, std::vector<ScriptingMethod>& out)
{
    // Takes this class's methods alone, unfiltered. Like the other collectors it appends, so what
    // the caller already had in the vector stays.
    const uint32_t count = TalvexClassGetMethodCount(klass);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(ScriptingMethod{TalvexClassGetMethod(klass, i), 0});
}

void CollectScriptingMethodsWithFlags(void* /*registry*/, ScriptingClassPtr klass, std::vector<ScriptingMethod>& out, int flags)
{
    // Appends the class's methods first, then those of each parent. Unlike FindScriptingMethod it
    // neither stops at a match nor skips generic definitions, so a name found in both a class and
    // its parent appears twice, the derived one first.
    for (ScriptingClassPtr current = klass; current != nullptr; current = TalvexClassGetParent(current))
    {
        const uint32_t count = TalvexClassGetMethodCount(current);
        for (uint32_t i = 0; i < count; ++i)
        {
            const TalvexMethod* method = TalvexClassGetMethod(current, i);
            if (MethodPassesFlags(method, flags))
                out.push_back(ScriptingMethod{method, 0});
        }
        if (flags & kMethodSearchThisClassOnly)
            break;
    }
}

const char* GetScriptingMethodName(ScriptingMethod method) { return TalvexMethodGetName(method.method); }
int GetScriptingMethodParameterCount(ScriptingMethod method) { return int(TalvexMethodGetParamCount(method.method)); }

ScriptingTypePtr GetScriptingMethodParameterType(ScriptingMethod method, int index)
{
    // Guards the conversion to unsigned below: -1 would otherwise turn into a huge index. With two
    // parameters, 0 and 1 are valid and 2 gives null.
    if (index < 0 || index >= GetScriptingMethodParameterCount(method))
        return nullptr;
    return TalvexMethodGetParamType(method.method, uint32_t(index));
}

ScriptingTypePtr GetScriptingMethodReturnType(ScriptingMethod method) { return TalvexMethodGetReturnType(method.method); }
ScriptingClassPtr GetScriptingMethodClass(ScriptingMethod method) { return TalvexMethodGetClass(method.method); }
bool IsScriptingMethodInstance(ScriptingMethod method) { return !TalvexMethodIsStatic(method.method); }

bool ScriptingMethodHasAttribute(ScriptingMethod method, ScriptingClassPtr attributeClass)
{
    return TalvexMethodHasAttribute(method.method, attributeClass);
}

ScriptingMethod ResolveVirtualScriptingMethod(ScriptingObjectPtr object, ScriptingMethod method)
{
    // Picks the implementation that belongs to the object's actual class, so the result holds for
    // objects of that class and should not be reused for an object of another one.
    return ScriptingMethod{TalvexObjectGetVirtualMethod(object, method.method), 0};
}

ScriptingObjectPtr InvokeScriptMethod(ScriptingMethod method, ScriptingObjectPtr target, ScriptingArguments* arguments,
                                      ScriptingObjectPtr* exception)
{
    // A method without parameters may be called with null arguments; the runtime then gets a null
    // vector. What the script throws comes back through the exception pointer, so callers test
    // that before they use the result.
    void** vector = arguments != nullptr ? arguments->GetArgumentVector() : nullptr;
    return TalvexRuntimeInvoke(method.method, target, vector, exception);
}

// ---- Fields ----------------------------------------------------------------------------------------

void CollectScriptingClassFields(ScriptingClassPtr klass, std::vector<ScriptingFieldPtr>& out)
{
    const uint32_t count = TalvexClassGetFieldCount(klass);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(TalvexClassGetField(klass, i));
}

ScriptingFieldPtr GetScriptingFieldByName(ScriptingClassPtr klass, const char* name)
{
    return TalvexClassGetFieldFromName(klass, name);
}

const char* GetScriptingFieldName(ScriptingFieldPtr field) { return TalvexFieldGetName(field); }
ScriptingTypePtr GetScriptingFieldType(ScriptingFieldPtr field) { return TalvexFieldGetType(field); }
ScriptingClassPtr GetScriptingFieldParent(ScriptingFieldPtr field) { return TalvexFieldGetParent(field); }
int GetScriptingFieldOffset(ScriptingFieldPtr field) { return int(TalvexFieldGetOffset(field)); }
uint32_t GetScriptingFieldFlags(ScriptingFieldPtr field) { return TalvexFieldGetFlags(field); }

bool IsScriptingFieldPublic(uint32_t fieldFlags)
{
    // The low four bits hold one access value, not separate flags, so they are compared as a
    // whole. Flags of 0x16 and 0x6 both reduce to 6, whatever the higher bits say.
    return (fieldFlags & 0xF) == kTalvexFieldPublic;
}

bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return TalvexFieldHasAttribute(field, attributeClass);
}

bool IsScriptingGenericListClass(ScriptingClassPtr klass)
{
    // The name alone is not enough: another assembly may declare its own List`1, whose fields need
    // not match. The image test keeps such a class out.
    return klass != nullptr && strcmp(TalvexClassGetName(klass), "List`1") == 0 && TalvexClassGetImage(klass) == TalvexGetCorlib();
}

ScriptingFieldPtr GetScriptingListItemsField(ScriptingClassPtr klass)
{
    // The items field is taken by position, the second in the class, so the list test has to come
    // first; in another class the second field could be anything. The count test keeps index 1 in
    // range.
    if (!IsScriptingGenericListClass(klass) || TalvexClassGetFieldCount(klass) < 2)
        return nullptr;
    return TalvexClassGetField(klass, 1);
}

const ScriptingListLayout& GetScriptingListLayout(ScriptingClassPtr klass)
{
    // Scripts hand the same few list classes in call after call, and classes live as long as
    // the process, so each class's layout is looked up by name once and kept; the one asked
    // for last is found without the lock.
    static std::atomic<const ScriptingListLayout*> s_Last{nullptr};
    // The acquire load pairs with the release store at the end, so a thread that sees the pointer
    // also sees the filled layout behind it. A layout is not changed after it has been published,
    // which is why it can be read without the lock.
    const ScriptingListLayout* last = s_Last.load(std::memory_order_acquire);
    if (last != nullptr && last->klass == klass)
        return *last;

    static std::mutex s_Lock;
    // The vector and the layouts are allocated and kept for good, so returned references stay
    // valid and no destructor takes them away while the process exits.
    static std::vector<ScriptingListLayout*>* const s_Layouts = new std::vector<ScriptingListLayout*>;
    std::lock_guard<std::mutex> lock(s_Lock);
    ScriptingListLayout* layout = nullptr;
    for (ScriptingListLayout* known : *s_Layouts)
    {
        if (known->klass == klass)
            layout = known;
    }
    // A class that is no list gets an entry as well, marked invalid, so asking again does not
    // repeat the failed lookup.
    if (layout == nullptr)
    {
        layout = new ScriptingListLayout;
        ScriptingFieldPtr itemsField = GetScriptingListItemsField(klass);
        ScriptingFieldPtr sizeField = itemsField != nullptr ? GetScriptingFieldByName(klass, "_size") : nullptr;
        ScriptingFieldPtr versionField = itemsField != nullptr ? GetScriptingFieldByName(klass, "_version") : nullptr;
        layout->klass = klass;
        // All three fields are needed. If one is missing, the offsets are set to 0, which is no
        // usable position, so callers check valid before they read an offset.
        layout->valid = itemsField != nullptr && sizeField != nullptr && versionField != nullptr;
        layout->items = layout->valid ? GetScriptingFieldOffset(itemsField) : 0;
        layout->size = layout->valid ? GetScriptingFieldOffset(sizeField) : 0;
        layout->version = layout->valid ? GetScriptingFieldOffset(versionField) : 0;
        s_Layouts->push_back(layout);
    }
    // Threads asking for different classes may overwrite each other's entry here. That costs the
    // next caller only the locked search, because the layout returned is the local one and not
    // s_Last.
    s_Last.store(layout, std::memory_order_release);
    return *layout;
}

EngineString UnsupportedEnumFieldMessage(ScriptingFieldPtr field)
{
    // Kept in a local string so that the character pointer handed to FormatString lasts through
    // the call.
    const std::string typeName = TalvexTypeGetName(TalvexFieldGetType(field));
    return FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName.c_str(),
                        TalvexFieldGetName(field), TalvexClassGetName(TalvexFieldGetParent(field)));
}

// ---- Objects, strings, arrays, handles -------------------------------------------------------------

ScriptingObjectPtr CreateScriptingObject(ScriptingClassPtr klass)
{
    // Turns a managed exception raised during allocation into null, so callers test the result
    // instead of catching. Other C++ exceptions pass through. No constructor is run by this
    // function; RunScriptingConstructor and RunDefaultConstructorLogged do that.
    try
    {
        return TalvexObjectNew(klass);
    }
    catch (const TalvexExceptionWrapper&)
    {
        return nullptr;
    }
}

void RunScriptingConstructor(ScriptingObjectPtr object, ScriptingObjectPtr* exception)
{
    TalvexRuntimeObjectInit(object, exception);
}

void RunDefaultConstructorLogged(ScriptingObjectPtr object)
{
    // Accepts null so that the result of CreateScriptingObject can be passed straight in.
    if (object == nullptr)
        return;
    ScriptingObjectPtr exception = nullptr;
    TalvexRuntimeObjectInit(object, &exception);
    // The exception ends here in the log. The caller is not told, and the object stays in whatever
    // state the constructor left it.
    if (exception != nullptr)
        LogScriptException(exception, 0, "");
}

ScriptingClassPtr GetScriptingObjectClass(ScriptingObjectPtr object) { return TalvexObjectGetClass(object); }

int GetScriptingObjectInstanceId(ScriptingObjectPtr object)
{
    // 0 is the ID that stands for no object, and InstanceIdToScriptingObject turns it back into
    // null.
    return object != nullptr ? TwinFields(object)->instanceID : 0;
}

void SetScriptingObjectInstanceId(ScriptingObjectPtr object, int instanceID)
{
    // The object must not be null here, unlike in the getter, which has an answer for it.
    TwinFields(object)->instanceID = instanceID;
}

Object* GetCachedNativePtr(ScriptingObjectPtr object)
{
    return object != nullptr ? TwinFields(object)->cachedPtr : nullptr;
}

void SetCachedNativePtr(ScriptingObjectPtr object, Object* native)
{
    TwinFields(object)->cachedPtr = native;
}

ScriptingStringPtr CreateScriptingString(const char* utf8)
{
    return TalvexStringNew(utf8);
}

ScriptingStringPtr CreateScriptingStringWithLength(const char* utf8, int byteCount)
{
    // The length counts UTF-8 bytes, not characters: "é" needs 2. It must not be negative, since
    // the conversion to unsigned would make it a huge length.
    return TalvexStringNewLength(utf8, uint32_t(byteCount));
}

EngineString ScriptingStringToUtf8(ScriptingStringPtr string)
{
    // Null and the empty string give the same result, so a caller that has to tell them apart
    // tests the reference first, as ScriptingStringToPropertyID does.
    if (string == nullptr)
        return EngineString();
    const int units = TalvexStringLength(string);
    const uint16_t* chars = reinterpret_cast<const uint16_t*>(TalvexStringChars(string));
    // ASCII (names, paths, most texts) converts unit for unit into the result, without the
    // scratch buffer: scripts hand the engine such strings many times a frame.
    int ascii = 0;
    while (ascii < units && chars[ascii] < 0x80)
        ++ascii;
    // An empty string also ends here, with 0 equal to 0, and never reaches the buffer. A single
    // unit of 0x80 or above sends the whole string to the general conversion.
    if (ascii == units)
    {
        EngineString text(size_t(units), '\0');
        for (int i = 0; i < units; ++i)
            text[size_t(i)] = char(chars[i]);
        return text;
    }
    DynamicArray<char> buffer(kMemTempAlloc);
    // Four bytes per unit is more than the worst case: a single UTF-16 unit needs at most 3 bytes
    // in UTF-8, and a surrogate pair needs 4 for its two units. "café" has 4 units, reserves 16
    // bytes and fills 5.
    buffer.resize(size_t(units) * 4);
    int bytes = 0;
    ConvertUtf16ToUtf8(chars, units, buffer.data(), &bytes);
    // The length comes from the conversion's count, as the buffer is larger than the text.
    return EngineString(buffer.data(), size_t(bytes));
}

ScriptingArrayPtr CreateScriptingArray(ScriptingClassPtr elementClass, int /*elementSize*/, int length)
{
    return TalvexArrayNew(elementClass, length);
}

int GetScriptingArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? int(TalvexArrayLength(array)) : 0;
}

void* GetScriptingArrayElementAddress(ScriptingArrayPtr array, int index, int elementSize)
{
    // The address is worked out from the given element size, so that must be the array's real one.
    // The index is passed on without a range check here; callers keep it from 0 to below
    // GetScriptingArrayLength.
    return TalvexArrayAddress(array, uint32_t(elementSize), uintptr_t(index));
}

ScriptingObjectPtr GetScriptingArrayObjectElement(ScriptingArrayPtr array, int index)
{
    // Reads the element as a pointer, so this fits only arrays of references. In an array of value
    // types the same bytes would be data and not an object.
    return *reinterpret_cast<ScriptingObjectPtr*>(TalvexArrayAddress(array, sizeof(void*), uintptr_t(index)));
}

void SetScriptingArrayObjectElement(ScriptingArrayPtr array, int index, ScriptingObjectPtr object)
{
    *reinterpret_cast<ScriptingObjectPtr*>(TalvexArrayAddress(array, sizeof(void*), uintptr_t(index))) = object;
}

ScriptingObjectPtr* GetScriptingArrayObjectElementAddress(ScriptingArrayPtr array, int index)
{
    return reinterpret_cast<ScriptingObjectPtr*>(TalvexArrayAddress(array, sizeof(void*), uintptr_t(index)));
}

void* GetScriptingMethodRegistry()
{
    // There is no registry in this bridge. The functions that take one ignore the argument, so
    // null can be passed on to them.
    return nullptr;
}

void* GetScriptingTypeRegistry()
{
    return nullptr;
}

ScriptingMethod FindScriptingMethodByName(void* /*registry*/, const char* assemblyName, const char* namespaze, const char* className,
                                          const char* methodName, int flags)
{
    return FindScriptingMethodByName(assemblyName, namespaze, className, methodName, flags);
}

ScriptingObjectPtr InstanceIdToScriptingObject(int instanceID, ScriptingClassPtr /*klass*/, int transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = nullptr;
    // The loading thread takes its own path: it first looks for an object that already exists and
    // only then has the persistent manager read it. Other callers leave both steps to
    // PPtrBase::Resolve.
    if (transferFlags & kTransferOnLoadingThread)
    {
        object = ObjectFromInstanceIdLocked(instanceID);
        if (object == nullptr)
        {
            if (PersistentManager* persistentManager = GetPersistentManagerPtr())
                object = persistentManager->ReadObjectThreaded(instanceID);
        }
    }
    else
    {
        object = PPtrBase::Resolve(instanceID);
    }
    // An ID that leads to no object gives null. Otherwise the object's twin is returned, and the
    // class parameter has no influence on which one.
    return object != nullptr ? ScriptHooks::ObjectToScriptingObject(object) : nullptr;
}

ScriptingObjectPtr TransferInstanceIdToScriptingObject(int instanceID, void*, void*, int transferFlags)
{
    return InstanceIdToScriptingObject(instanceID, nullptr, transferFlags);
}

TalvexLivenessWalk* BeginScriptingLivenessWalk(ScriptingClassPtr filter, int maximumCount, ScriptingLivenessCallback callback, void* userData)
{
    // Begins a walk whose result the two walk functions take, from the statics or from a chosen
    // root; EndScriptingLivenessWalk comes last, and the pointer is not to be used after it.
    return TalvexLivenessBegin(filter, maximumCount, callback, userData);
}

void WalkScriptingLivenessFromStatics(TalvexLivenessWalk* walk)
{
    TalvexLivenessFromStatics(walk);
}

void WalkScriptingLivenessFromRoot(ScriptingObjectPtr root, TalvexLivenessWalk* walk)
{
    TalvexLivenessFromRoot(root, walk);
}

void EndScriptingLivenessWalk(TalvexLivenessWalk* walk)
{
    TalvexLivenessEnd(walk);
}

TalvexGCHandle CreateGCHandle(ScriptingObjectPtr object) { return TalvexGCHandleNew(object, true); }
ScriptingObjectPtr GetGCHandleTarget(TalvexGCHandle handle) { return TalvexGCHandleGetTarget(handle); }
void FreeGCHandle(TalvexGCHandle handle) { TalvexGCHandleFree(handle); }

ScriptingImagePtr GetCorlibImage() { return TalvexGetCorlib(); }
TalvexDomain* GetScriptingDomain() { return TalvexGetRootDomain(); }
// This pair goes straight to the runtime and counts nothing. Nested use on one thread belongs to
// AttachThreadToScripting, which keeps the count.
TalvexThread* AttachScriptingThread() { return TalvexThreadAttach(); }
void DetachScriptingThread(TalvexThread* thread) { TalvexThreadDetach(thread); }
void CollectScriptingGarbage() { TalvexGCCollect(); }

void StartManagedRuntime(const char* dataDirectory, const char* configDirectory, int argc, const char* const* argv)
{
    // Only the first start takes effect: a later call returns here, and its directories and
    // arguments are ignored.
    if (TalvexIsInitialized())
        return;
    // The option, the arguments and the directories are handed over before TalvexInitialize, so
    // that they are in place when the runtime comes up.
    TalvexSetStartupOption(0);
    TalvexSetArguments(argc, argv);
    TalvexSetDirectories(dataDirectory, configDirectory);
    TalvexInitialize("TALVEX Root Domain");
}

int RunPendingScriptFinalizers()
{
    // The order matters: the runtime is asked about pending finalizers only once it is known to be
    // initialized. Otherwise the answer is 0, which also means there was nothing to run.
    if (!TalvexIsInitialized() || !TalvexHasPendingFinalizers())
        return 0;
    return RunPendingFinalizers();
}
