/*
 * Turns a managed script class into a table of callable methods and ties that table to a script
 * asset. A script resolves its class from its assembly, namespace and class name, and
 * BuildScriptMethodTable then returns the table the ScriptingManager already has under that key or
 * builds a new one. A build classifies the class, gathers its instance methods by name, and fills
 * the fixed slots and then the message slots from those names. Tables are reference counted and
 * can be shared between scripts, so a holder pairs Retain with Release. The manager also keeps the
 * set of scripts that the find functions search.
 */
#include "Runtime/Talvex/TalvexScript.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Utilities/MurmurHash.h"

// The position in this list is the slot number in TalvexScriptCache::methods, so the order must
// stay in step with the kScript constants that FillFixedSlots switches on. "Start" and "Main"
// stand here twice, once for the plain slot and once for the coroutine slot.
const char* const kScriptMethodNameTable[kScriptMethodCount] = {
    "Update", "LateUpdate", "FixedUpdate", "Awake", "Start", "Main", "OnRenderObject", "OnEnable", "OnDisable",
    "OnDisableINTERNAL", "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI", "OnValidate", "OnSerializeNetworkView",
    "OnNetworkInstantiate", "OnDestroy", "OnAudioFilterRead", "OnDidApplyAnimationProperties",
};

namespace
{
// A cache holds its serialization commands as an untyped pointer, so freeing them needs this
// callback. While it is null, DestroyScriptCache makes no call for them.
ScriptSerializationCommandsDeleter s_CommandsDeleter = nullptr;
// Called during a table build with the name of each method that carries the rpc attribute. Tables
// built before it is set are not reported to it later.
ScriptMethodRegistrationHook s_RegistrationHook = nullptr;

const char* kScriptCacheFile = "Runtime/Talvex/TalvexScriptCache";

// The attribute lets the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it in this place on a definition.
std::string ScriptCacheFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string ScriptCacheFormat(const char* format, ...)
{
    // vsnprintf cuts the text at 1023 characters plus the terminator, so a very long class name
    // shortens the message instead of overrunning the buffer.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return std::string(buffer);
}

// The line is a number chosen by the caller and goes out together with kScriptCacheFile, so it
// does not point into this source. A missing context or manager is reported as instance 0.
void ReportBuildMessage(const std::string& text, int line, Object* context)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ReportMessage(text.c_str(), 0, kScriptCacheFile, line, 0x804, context != nullptr ? context->GetInstanceID() : 0,
                  manager != nullptr ? manager->GetInstanceID() : 0);
}

// Gives null when the parameter has no type to ask for; the callers' class comparisons treat that
// as a mismatch.
ScriptingClassPtr MethodParameterClass(ScriptingMethod method, int index)
{
    ScriptingTypePtr type = GetScriptingMethodParameterType(method, index);
    return type != nullptr ? GetScriptingClassFromType(type) : nullptr;
}

// The return type has to be exactly the common iEnumerator class; a method declared to return some
// other class that implements it does not count as a coroutine. Without that common class no
// method does.
bool ReturnsEnumerator(ScriptingMethod method, const CommonScriptingClasses& common)
{
    ScriptingTypePtr type = GetScriptingMethodReturnType(method);
    return type != nullptr && common.iEnumerator != nullptr && GetScriptingClassFromType(type) == common.iEnumerator;
}

// The first test that holds decides, so an abstract class derived from TalvexBehaviour is reported
// as abstract and not as a behaviour. A null base class in common simply fails its test, which
// leaves the class as not derived.
int ClassifyScriptClass(ScriptingClassPtr klass, const CommonScriptingClasses& common)
{
    if (klass == nullptr)
        return kScriptKindClassNotFound;
    if (IsScriptingClassAbstract(klass))
        return kScriptKindAbstract;
    if (IsScriptingClassGeneric(klass))
        return kScriptKindGeneric;
    if (common.talvexBehaviour != nullptr && IsScriptingClassSubclassOf(klass, common.talvexBehaviour))
        return kScriptKindBehaviour;
    if (common.scriptableObject != nullptr && IsScriptingClassSubclassOf(klass, common.scriptableObject))
        return kScriptKindScriptableObject;
    return kScriptKindNotDerived;
}

// The fixed slots 0 to 20.
void FillFixedSlots(TalvexScriptCache& cache, const CommonScriptingClasses& common, Object* context)
{
    const char* className = GetScriptingClassName(cache.klass);
    for (int index = 0; index < kScriptMethodCount; ++index)
    {
        auto found = cache.methodNames.find(kScriptMethodNameTable[index]);
        if (found == cache.methodNames.end())
            continue;
        const ScriptingMethod method = found->second;
        const char* name = kScriptMethodNameTable[index];
        // A refused method leaves its slot at kNullScriptingMethod. The other slots are still
        // filled, so one bad signature does not disable the whole script.
        bool accept = false;
        switch (index)
        {
            case kScriptOnRenderImage:
            {
                const ScriptingClassPtr expected[2] = {common.renderTexture, common.renderTexture};
                accept = CheckScriptMethodParameters(method, expected, 2, cache.klass, context);
                break;
            }
            case kScriptOnSerializeNetworkView:
            {
                const ScriptingClassPtr expected[2] = {common.bitStream, common.networkMessageInfo};
                // This callback may take the stream alone or the stream and the message info. Any
                // other count is checked against 2: a method with three parameters fails the count
                // test and is told that exactly 2 are needed.
                const int count = GetScriptingMethodParameterCount(method) == 1 ? 1 : 2;
                accept = CheckScriptMethodParameters(method, expected, count, cache.klass, context);
                break;
            }
            case kScriptOnNetworkInstantiate:
            {
                const ScriptingClassPtr expected[1] = {common.networkMessageInfo};
                accept = CheckScriptMethodParameters(method, expected, 1, cache.klass, context);
                break;
            }
            case kScriptOnAudioFilterRead:
            {
                const ScriptingClassPtr expected[2] = {common.floatArray, common.int32};
                accept = CheckScriptMethodParameters(method, expected, 2, cache.klass, context);
                break;
            }
            // The remaining slots take no parameters, and only Start and Main may be coroutines.
            default:
                if (GetScriptingMethodParameterCount(method) != 0)
                {
                    ReportBuildMessage(std::string("Script error (") + className + "): " + name + "() can not take parameters.", 391,
                                       context);
                }
                else if (ReturnsEnumerator(method, common))
                {
                    // A coroutine Start goes into the coroutine slot and is passed over silently
                    // for the plain one, while a plain Start reaches the last branch for both
                    // slots and fills both. A coroutine under another name, such as Update, is
                    // reported and dropped.
                    if (index == kScriptCoroutineStart || index == kScriptCoroutineMain)
                        accept = true;
                    else if (index != kScriptStart && index != kScriptMain)
                        ReportBuildMessage(std::string("Script error (") + className + "): " + name + "() can not be a coroutine.",
                                           401, context);
                }
                else
                {
                    accept = true;
                }
                break;
        }
        if (accept)
            cache.methods[size_t(index)] = method;
    }
}

// Tries the accepted forms one after another. A failed test may store the type it wanted in
// expected and fall through to the next, so expected has meaning only when the result is false,
// and then holds the last type stored.
bool AcceptsMessageParameter(const MessageIdentifier& message, ScriptingClassPtr parameter, const CommonScriptingClasses& common,
                             std::string& expected)
{
    const int id = message.parameterClassID;
    if (message.scriptParameterClassName != nullptr)
    {
        ScriptingManager* manager = GetScriptingManagerPtr();
        ScriptingImagePtr image = manager != nullptr ? manager->GetEngineImage() : nullptr;
        // The class is looked up by name in the engine image at each check. A mismatch, or no
        // manager or image, is not final: the tests below can still accept the parameter.
        ScriptingClassPtr named =
            image != nullptr ? GetScriptingClassFromName(image, "KyrelEngine", message.scriptParameterClassName) : nullptr;
        if (named != nullptr && named == parameter)
            return true;
        expected = message.scriptParameterClassName;
    }
    // A parameter declared as the common systemObject class is accepted whatever argument the
    // message carries.
    if (parameter != nullptr && parameter == common.systemObject)
        return true;
    if (id == kMessageArgCollision2D)
    {
        if (parameter != nullptr && parameter == common.collision2D)
            return true;
        expected = "Collision2D";
    }
    if (id == kMessageArgCollision)
    {
        if (parameter != nullptr && parameter == common.collision)
            return true;
        expected = "Collision";
    }
    // Ids from 0 up to kMessageArgInt are native class ids, so the managed parameter class is
    // mapped to its native id and the two are compared in the native hierarchy. A class with no
    // native counterpart maps below zero and fails.
    if (id >= 0 && id < kMessageArgInt)
    {
        const int mapped = parameter != nullptr ? ClassIdForScriptingClass(parameter) : -1;
        if (mapped >= 0 && IsDerivedFrom(mapped, id))
            return true;
        expected = ClassNameForId(id).c_str();
    }
    // For this id the parameter's class is not looked at, so even an unknown one passes.
    if (id == kMessageArgScriptObject)
        return true;
    if (parameter != nullptr && parameter == common.boolean && id == kMessageArgBool)
        return true;
    if (parameter != nullptr && parameter == common.int32 && id == kMessageArgInt)
        return true;
    if (parameter != nullptr && parameter == common.floatSingle && id == kMessageArgFloat)
        return true;
    return false;
}

// Message m belongs in slot kScriptMethodCount + m, so the layout follows the message handler's
// order. With the 21 fixed slots, message 3 lands in slot 24. The methods array must already have
// its full size.
void FillMessageSlots(TalvexScriptCache& cache, const CommonScriptingClasses& common, Object* context)
{
    const MessageHandler& handler = GetMessageHandler();
    for (int m = 0; m < handler.GetMessageCount(); ++m)
    {
        const MessageIdentifier message = handler.GetMessageIdentifier(m);
        // Messages not meant for scripts keep their place in the numbering, but their slot stays
        // null.
        if (!message.HasOption(kMessageToScripts))
            continue;
        auto found = cache.methodNames.find(message.messageName);
        if (found == cache.methodNames.end())
            continue;
        const ScriptingMethod method = found->second;
        const std::string prefix = std::string("Script error: ") + message.messageName + "\n";
        const char* suffix = "The message will be ignored.";
        // A method without parameters skips both checks below and is accepted even when the
        // message carries an argument.
        const int count = GetScriptingMethodParameterCount(method);
        if (count >= 2)
        {
            ReportBuildMessage(prefix + "The message must have 0 or 1 parameters.\n" + suffix, 202, context);
            continue;
        }
        if (count == 1)
        {
            if (message.parameterClassID == kMessageArgNone)
            {
                ReportBuildMessage(prefix + "The message may not have any parameters.\n" + suffix, 215, context);
                continue;
            }
            std::string expected;
            if (!AcceptsMessageParameter(message, MethodParameterClass(method, 0), common, expected))
            {
                ReportBuildMessage(prefix + "This message parameter has to be of type: " + expected + "\n" + suffix, 284, context);
                continue;
            }
        }
        cache.methods[size_t(kScriptMethodCount + m)] = method;
    }
}

// True when the two names differ by exactly one edit: one character changed, added or removed,
// or two neighbours swapped ("Updte", "OnMouseDwon").
bool ScriptNameIsOneEditAway(const char* a, const char* b)
{
    // The lengths choose the case: equal lengths allow a change or a swap, lengths one apart allow
    // an added or removed character, and anything else is further away.
    const size_t lengthA = strlen(a);
    const size_t lengthB = strlen(b);
    if (lengthA == lengthB)
    {
        size_t first = 0;
        while (first < lengthA && a[first] == b[first])
            ++first;
        // Identical names are zero edits apart and so do not count.
        if (first == lengthA)
            return false;
        // One changed character: everything behind the first difference has to match. At the last
        // character both remainders are empty, which also matches.
        if (strcmp(a + first + 1, b + first + 1) == 0)
            return true;
        // Two swapped neighbours: "OnMouseDwon" and "OnMouseDown" first differ at index 8, 'w'
        // against 'o'; index 9 holds the same pair crossed, and the rest "n" is equal. The length
        // test comes first so that the reads stay inside the names.
        return first + 1 < lengthA && a[first] == b[first + 1] && a[first + 1] == b[first] &&
               strcmp(a + first + 2, b + first + 2) == 0;
    }
    // Written as additions because the lengths are unsigned and a difference could wrap around.
    if (lengthA + 1 != lengthB && lengthB + 1 != lengthA)
        return false;
    const char* shorter = lengthA < lengthB ? a : b;
    const char* longer = lengthA < lengthB ? b : a;
    size_t first = 0;
    while (shorter[first] != '\0' && shorter[first] == longer[first])
        ++first;
    // Skips the one extra character of the longer name and compares the rest. "Updte" and "Update"
    // part at index 3, leaving "te" against "te". If the shorter name runs out first, as "Awak"
    // does, both rests are empty and it matches as well.
    return strcmp(shorter + first, longer + first + 1) == 0;
}

// Messages scripts receive by name from managed code (KyrelEngine.SendMouseEvents), beside the
// fixed slots and the message table.
const char* const kScriptMouseMessageNames[] = {
    "OnMouseDown", "OnMouseDrag", "OnMouseUp", "OnMouseUpAsButton", "OnMouseEnter", "OnMouseExit", "OnMouseOver",
};

// A method whose name is one edit away from a message the engine sends is almost always a typo:
// the engine never calls it, and nothing else would say so. One warning per such method, when
// the class's table is built.
void WarnNearMissMessageNames(const TalvexScriptCache& cache, Object* context)
{
    // Holds pointers to the names and no copies, so the names from the message handler must stay
    // alive until the loop below is done.
    std::vector<const char*> messages(std::begin(kScriptMethodNameTable), std::end(kScriptMethodNameTable));
    messages.insert(messages.end(), std::begin(kScriptMouseMessageNames), std::end(kScriptMouseMessageNames));
    const MessageHandler& handler = GetMessageHandler();
    for (int m = 0; m < handler.GetMessageCount(); ++m)
    {
        const MessageIdentifier message = handler.GetMessageIdentifier(m);
        if (message.HasOption(kMessageToScripts) && message.messageName != nullptr)
            messages.push_back(message.messageName);
    }
    const char* className = GetScriptingClassName(cache.klass);
    for (const auto& entry : cache.methodNames)
    {
        const char* name = entry.first.c_str();
        // Exact names are ruled out before any near miss is sought, so a valid message is not
        // reported for resembling another one.
        const bool isMessage = std::any_of(messages.begin(), messages.end(), [name](const char* m) { return strcmp(m, name) == 0; });
        if (isMessage)
            continue;
        for (const char* message : messages)
        {
            if (!ScriptNameIsOneEditAway(name, message))
                continue;
            const std::string text = std::string("Script warning (") + className + "): " + name +
                                     "() is no message the engine sends, so it is never called. Did you mean " + message + "()?";
            // Calls ReportMessage directly because ReportBuildMessage has a fixed mode, and this
            // text has to go out as a warning.
            ScriptingManager* manager = GetScriptingManagerPtr();
            ReportMessage(text.c_str(), 0, kScriptCacheFile, 0, kLogModeWarning, context != nullptr ? context->GetInstanceID() : 0,
                          manager != nullptr ? manager->GetInstanceID() : 0);
            // The first near match in list order is the one suggested: fixed slots, then mouse
            // messages, then the handler's messages.
            break;
        }
    }
}

// The commands go first, because the only pointer to them shown here lives in the cache that is
// deleted next.
void DestroyScriptCache(TalvexScriptCache* cache)
{
    void* commands = cache->serializationCommands.load();
    if (commands != nullptr && s_CommandsDeleter != nullptr)
        s_CommandsDeleter(commands);
    delete cache;
}
} // namespace

// ---- The cache ---------------------------------------------------------------------------------

TalvexScriptCache::TalvexScriptCache()
    : referenceCount(1), klass(nullptr), methods(kMemDynamicArray), scriptKind(kScriptKindBuilding), keyHash(0),
      serializationCommands(nullptr), registryShareOpen(true)
{
}

// A new cache starts with a count of 1 that nobody has claimed. With a manager, the first Retain
// raises it to 2 and registers the cache, so the first reference stands for the registry and the
// second for the holder. Later calls just add one.
void TalvexScriptCache::Retain(TalvexScriptCache* cache)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The exchange reads and closes the share in one step, so only one caller can see it open and
    // the cache is not registered twice from here.
    const bool shareOpen = cache->registryShareOpen.exchange(false);
    // No registry to hold the built reference (a level loaded before the scripting manager, a
    // tool): the holder takes it, so its release frees the cache.
    if (shareOpen && manager == nullptr)
        return;
    cache->referenceCount.fetch_add(1);
    if (shareOpen)
        manager->RegisterScriptCache(cache);
}

// The caller gives up its reference and must not touch the cache afterwards, since this may free
// it.
void TalvexScriptCache::Release(TalvexScriptCache* cache)
{
    // fetch_sub returns the count before the drop, hence the extra minus one. Working from this
    // result, and not from a second read, means only the call that reaches zero destroys the
    // cache.
    const int left = cache->referenceCount.fetch_sub(1) - 1;
    if (left != 0)
    {
        // The manager is told of each drop that leaves references behind, so it can decide about
        // the one held for the registry.
        if (ScriptingManager* manager = GetScriptingManagerPtr())
            manager->ReleaseScriptCache(cache);
        return;
    }
    DestroyScriptCache(cache);
}

void SetScriptSerializationCommandsDeleter(ScriptSerializationCommandsDeleter deleter)
{
    s_CommandsDeleter = deleter;
}

void SetScriptMethodRegistrationHook(ScriptMethodRegistrationHook hook)
{
    s_RegistrationHook = hook;
}

// Gives keys such as "Game:Logic:Player"; an empty namespace leaves "Game::Player". The colons
// keep the parts apart so that they cannot run together. None of the three arguments may be null.
std::string BuildScriptKey(const char* assemblyName, const char* namespaze, const char* className)
{
    return std::string(assemblyName) + ":" + namespaze + ":" + className;
}

// Kinds outside -7 to -1 give an empty string, which callers can read as no error. A null or empty
// class name is shown as "Unknown".
std::string ScriptClassErrorText(int scriptKind, const char* className)
{
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    switch (scriptKind)
    {
        case -1: return ScriptCacheFormat("The class named '%s' is not yet initialized!", name);
        case -2: return ScriptCacheFormat("The class named '%s' is not derived from TalvexBehaviour or ScriptableObject!", name);
        case -3: return ScriptCacheFormat("The class named '%s' does not exist!", name);
        case -4: return ScriptCacheFormat("The class named '%s' is abstract. The script class can't be abstract!", name);
        case -5: return ScriptCacheFormat("The class named '%s' is an interface. The script can't be an interface!", name);
        case -6: return ScriptCacheFormat("The class named '%s' is generic. Generic TalvexBehaviours are not supported!", name);
        case -7: return "The referenced script on this Behaviour is missing!";
        default: return std::string();
    }
}

bool CheckScriptMethodParameters(ScriptingMethod method, const ScriptingClassPtr* expected, int count, ScriptingClassPtr scriptClass,
                                 Object* context)
{
    const char* className = GetScriptingClassName(scriptClass);
    const char* methodName = GetScriptingMethodName(method);
    // The count is settled before the types, so the loop below asks only for parameters that
    // exist.
    if (GetScriptingMethodParameterCount(method) != count)
    {
        const std::string head = ScriptCacheFormat("Script error (%s): %s.\n", className, methodName);
        ReportBuildMessage(ScriptCacheFormat("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count,
                                        "The function will be ignored."),
                           133, context);
        return false;
    }
    // Stays null without a manager; a known parameter class then cannot equal it and has to pass
    // through its expected type.
    const ScriptingClassPtr systemObject = GetScriptingManagerPtr() != nullptr ? GetScriptingManager().GetCommonClasses().systemObject : nullptr;
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = MethodParameterClass(method, i);
        // The test runs from the expected class to the declared one, because the engine passes an
        // object of the expected class. A parameter declared as a base class of RenderTexture can
        // still receive it, while an unrelated class cannot. An expected class that is null leaves
        // only systemObject as acceptable.
        const bool passes = parameter != nullptr &&
                            (parameter == systemObject || (expected[i] != nullptr && IsScriptingClassSubclassOf(expected[i], parameter)));
        if (passes)
            continue;
        // The first wrong parameter ends the check, but the message lists all the expected types
        // in order, joined by " and ".
        std::string text = ScriptCacheFormat("Script error(%s): %s.\n", className, methodName);
        text += "The function parameters have to be of type: ";
        for (int j = 0; j < count; ++j)
        {
            if (j != 0)
                text += " and ";
            text += expected[j] != nullptr ? GetScriptingClassName(expected[j]) : "";
        }
        text += ".\nThe function will be ignored.";
        ReportBuildMessage(text, 161, context);
        return false;
    }
    return true;
}

// The returned cache carries no reference for the caller, whether it was found or newly built; the
// caller has to pass it to TalvexScriptCache::Retain before keeping it. The context is only used
// to attribute messages.
TalvexScriptCache* BuildScriptMethodTable(ScriptingClassPtr klass, bool /*isEditorScript*/, Object* context)
{
    // All classes that could not be found share this one key, and so can share one cache.
    std::string key = klass == nullptr ? std::string("ClassNotFound")
                                       : BuildScriptKey(GetScriptingClassAssemblyName(klass), GetScriptingClassNamespace(klass),
                                                        GetScriptingClassName(klass));
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr)
    {
        // A hit skips the whole build, so script errors, near-miss warnings and the registration
        // hook do not repeat for a class that already has its table.
        if (TalvexScriptCache* found = manager->FindScriptCache(key))
            return found;
    }

    TalvexScriptCache* cache = new TalvexScriptCache();
    cache->klass = klass;
    // The hash has to be taken before the swap on the next line, which moves the text into the
    // cache and leaves key empty.
    cache->keyHash = MurmurHash2A(key.data(), uint32_t(key.size()), 0xD00DD00D);
    cache->key.swap(key);

    static const CommonScriptingClasses kNoCommonClasses = CommonScriptingClasses();
    const CommonScriptingClasses& common = manager != nullptr ? manager->GetCommonClasses() : kNoCommonClasses;
    cache->scriptKind = ClassifyScriptClass(klass, common);
    // An unusable class still gets a cache that carries the reason in scriptKind. Its methods
    // array is empty, so the kind must be checked before a slot is indexed.
    if (cache->scriptKind < 0)
        return cache;

    // The slot passes, the typo warnings and the rpc scan below all work from methodNames, so it
    // has to be filled before them.
    std::vector<ScriptingMethod> methods;
    CollectScriptingMethodsWithFlags(nullptr, klass, methods, kMethodSearchInstanceOnly);
    for (const ScriptingMethod& method : methods)
        cache->methodNames.emplace(GetScriptingMethodName(method), method);

    // Sized for the fixed slots and all handler messages before the fill functions run, since they
    // write by index. Slots nobody fills stay null.
    cache->methods.resize(size_t(kScriptMethodCount + GetMessageHandler().GetMessageCount()), kNullScriptingMethod);
    FillFixedSlots(*cache, common, context);
    FillMessageSlots(*cache, common, context);
    WarnNearMissMessageNames(*cache, context);

    if (s_RegistrationHook != nullptr && common.rpc != nullptr)
    {
        for (const auto& entry : cache->methodNames)
        {
            if (ScriptingMethodHasAttribute(entry.second, common.rpc))
                s_RegistrationHook(entry.first.c_str());
        }
    }
    return cache;
}

// ---- TalvexScript ---------------------------------------------------------------------------------

IMPLEMENT_CLASS(TalvexScript)
KYREL_REGISTER_BUILT_CLASS(TalvexScript)

TalvexScript::TalvexScript(MemLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_PropertiesHash(0), m_IsEditorScript(false), m_Cache(nullptr)
{
}

TalvexScript::~TalvexScript()
{
    if (m_Cache != nullptr)
        TalvexScriptCache::Release(m_Cache);
    m_Cache = nullptr;
}

// These names and their order describe the stored script. The cache is not among them: it is
// rebuilt from the class, namespace and assembly names after loading.
template<class TransferFunction>
void TalvexScript::Transfer(TransferFunction& transfer)
{
    // The text of the text asset is not part of a script's data: its name, then its own fields.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kNotEditableMask);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kNotEditableMask);
    transfer.Transfer(m_ClassName, "m_ClassName", kNotEditableMask);
    transfer.Transfer(m_Namespace, "m_Namespace", kNotEditableMask);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kNotEditableMask);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
}

IMPLEMENT_OBJECT_SERIALIZE(TalvexScript)

void TalvexScript::AwakeAfterLoad(AwakeMode mode)
{
    TextAsset::AwakeAfterLoad(mode);
    // With bit 2 set in the mode the class is not resolved here; AwakeAfterThreadedLoad resolves
    // it without looking at a mode.
    if ((int(mode) & 2) == 0)
        ResolveScriptClass();
}

void TalvexScript::AwakeAfterThreadedLoad()
{
    ResolveScriptClass();
}

// Stores the identity and adds the script to the manager's set, but does not resolve the class.
// GetClass keeps its earlier result until the script awakes or ResolveScriptClass runs.
void TalvexScript::Init(const EngineString& text, const char* className, const char* namespaze, const char* assemblyName,
                        bool editorScript)
{
    SetScriptText(text, 0);
    m_ClassName = className;
    m_Namespace = namespaze;
    m_AssemblyName = assemblyName;
    m_PropertiesHash = 0;
    m_IsEditorScript = editorScript;
    RegisterScript(*this);
}

// Null has two causes: no cache has been built yet, or one was built for a class that was not
// found. GetScriptKind tells them apart.
ScriptingClassPtr TalvexScript::GetClass() const
{
    return m_Cache != nullptr ? m_Cache->klass : nullptr;
}

int TalvexScript::GetScriptKind() const
{
    return m_Cache != nullptr ? m_Cache->scriptKind : kScriptKindBuilding;
}

// Gives "Logic.Player", or just "Player" without a leading dot when the namespace is empty.
std::string TalvexScript::GetFullClassName() const
{
    if (m_Namespace.empty())
        return std::string(m_ClassName.c_str());
    return std::string(m_Namespace.c_str()) + "." + m_ClassName.c_str();
}

// A failed lookup passes null on, which still produces a cache, so the script can report why it
// does not work.
void TalvexScript::ResolveScriptClass()
{
    RebuildScriptCache(FindScriptingClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str()));
}

void TalvexScript::RebuildScriptCache(ScriptingClassPtr klass)
{
    // The release may free the old cache, so m_Cache must not be read until the build below has
    // replaced it.
    if (m_Cache != nullptr)
        TalvexScriptCache::Release(m_Cache);
    m_Cache = BuildScriptMethodTable(klass, m_IsEditorScript, this);
    // Takes this script's own reference, which the destructor or the next rebuild gives back.
    TalvexScriptCache::Retain(m_Cache);
}

TalvexScript* CreateTalvexScriptForClass(ScriptingClassPtr klass)
{
    TalvexScript* script = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->ResetFields();
    // The assembly name is stored with its extension, for example "Game.dll" for "Game", and
    // ResolveScriptClass passes it on in that form.
    const EngineString assembly = AppendPathNameExtension(GetScriptingClassAssemblyName(klass), "dll");
    script->Init(EngineString(), GetScriptingClassName(klass), GetScriptingClassNamespace(klass), assembly.c_str(), false);
    // Must follow Init, because resolving the class works from the names stored there.
    script->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return script;
}

// ---- The script set -----------------------------------------------------------------------------------

namespace
{
// Returns the first script that matches, in set order. The search also cleans up: entries whose
// object no longer resolves are erased on the way, so even a lookup can change the set. Entries
// behind the match are not visited, and match must not alter the set itself.
template<class Match>
TalvexScript* FindInScriptSet(Match match)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    auto& scripts = manager->m_Scripts;
    for (auto it = scripts.begin(); it != scripts.end();)
    {
        Object* object = PPtrBase::Resolve(it->GetInstanceID());
        if (object == nullptr)
        {
            // erase returns the next entry, so this path must not advance the iterator again.
            it = scripts.erase(it);
            continue;
        }
        // The set holds plain objects, so the class id has to be checked before the cast.
        if (object->GetClassID() == kClassID_TalvexScript && match(*static_cast<TalvexScript*>(object)))
            return static_cast<TalvexScript*>(object);
        ++it;
    }
    return nullptr;
}
} // namespace

TalvexScript* FindScriptByClass(ScriptingClassPtr klass)
{
    // Scripts without a resolved class return null from GetClass, so a search for null would
    // otherwise match the first of them.
    if (klass == nullptr)
        return nullptr;
    return FindInScriptSet([klass](TalvexScript& script) { return script.GetClass() == klass; });
}

// Compares the class name alone. Of two scripts with the same class name in different namespaces,
// the one earlier in the set is returned. The name must not be null.
TalvexScript* FindScriptByClassName(const char* className)
{
    return FindInScriptSet([className](TalvexScript& script) { return strcmp(script.m_ClassName.c_str(), className) == 0; });
}

// Does nothing without a manager, and the find functions then cannot return the script.
void RegisterScript(TalvexScript& script)
{
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->m_Scripts.insert(PPtr<Object>(&script));
}
