// Yield instructions, coroutines and asynchronous operations.
#include <cstdlib>
#include <string>
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexReflection.h"

namespace KyrelEngine
{
namespace
{
// BindingFlags.InvokeMethod: the runtime's lookup has no use for it, the flags passed keep it.
constexpr int32_t kInvokeMethodBinding = 256;

// A text argument for a numeric parameter, read as a number the way a binder converts it.
TalvexObject* ConvertTextArgument(const TalvexMethod* method, TalvexObject* argument)
{
    if (argument == nullptr || TalvexMethodGetParamCount(method) != 1 || TalvexObjectGetClass(argument) != TalvexClassOf<TalvexString>())
        return argument;
    const TalvexType* parameter = TalvexMethodGetParamType(method, 0);
    const std::string text = TalvexStringToUtf8(static_cast<TalvexString*>(argument));
    char* end = nullptr;
    switch (TalvexTypeGetCode(parameter))
    {
        case kTalvexTypeI4:
        {
            const long value = strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
                TalvexRaise<TalvexArgumentException>("Input string was not in the correct format.");
            const int32_t number = int32_t(value);
            return TalvexValueBox(TalvexTypeGetClass(parameter), &number);
        }
        case kTalvexTypeR4:
        case kTalvexTypeR8:
        {
            const double value = strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0')
                TalvexRaise<TalvexArgumentException>("Input string was not in the correct format.");
            if (TalvexTypeGetCode(parameter) == kTalvexTypeR8)
                return TalvexValueBox(TalvexTypeGetClass(parameter), &value);
            const float single = float(value);
            return TalvexValueBox(TalvexTypeGetClass(parameter), &single);
        }
        default:
            return argument;
    }
}

// The managed Coroutine owns its native record until it is collected.
void Coroutine_Finalize(Coroutine* self)
{
    TalvexICall::KyrelEngine_Coroutine::ReleaseCoroutine(self);
}
// The operation's reference goes with the managed object, unless it was released already.
void AsyncOperation_Finalize(AsyncOperation* self)
{
    if (self->m_Ptr != nullptr)
        AsyncOperation_InternalDestroy(self);
}

// A call by name: the type's method of that name found with the flags, given the value as its
// one argument (text converted for a numeric parameter) or no argument for a null value.
TalvexObject* InvokeByReflection(TalvexTypeObject* type, TalvexObject* target, TalvexString* name, TalvexObject* argument, int32_t flags)
{
    const std::string methodName = TalvexStringToUtf8(name);
    TalvexMethodInfo* method = TalvexReflectionGetMethod(type, methodName.c_str(), flags);
    if (method == nullptr)
        TalvexRaise<TalvexMissingMethodException>(methodName.c_str());
    TalvexArrayOf<TalvexObject*>* arguments = argument != nullptr ? TalvexArrayNewOf<TalvexObject*>(1) : nullptr;
    if (argument != nullptr)
        TalvexArraySet(arguments, 0, ConvertTextArgument(method->method, argument));
    return TalvexReflectionInvoke(method, target, arguments);
}
} // namespace

// The engine's by-name calls end here when it cannot pass the argument itself: the target's
// instance method of that name (binding flags 308), called through reflection.
TalvexObject* SetupCoroutine_InvokeMember(TalvexObject* target, TalvexString* name, TalvexObject* argument)
{
    TalvexRef<TalvexObject> self = TalvexRef<TalvexObject>(target);
    TalvexTypeObject* type = static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(TalvexObjectGetClass(&*self)));
    return InvokeByReflection(type, target, name, argument,
                              kTalvexBindingInstance | kTalvexBindingPublic | kTalvexBindingNonPublic | kInvokeMethodBinding);
}
// The static method of that name on the type (binding flags 312).
TalvexObject* SetupCoroutine_InvokeStatic(TalvexObject* type, TalvexString* name, TalvexObject* argument)
{
    TalvexRef<TalvexObject> checkedType = TalvexRef<TalvexObject>(type);
    return InvokeByReflection(static_cast<TalvexTypeObject*>(&*checkedType), nullptr, name, argument,
                              kTalvexBindingStatic | kTalvexBindingPublic | kTalvexBindingNonPublic | kInvokeMethodBinding);
}

TALVEX_CLASS(YieldInstruction, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "YieldInstruction", kPublicClass) {}
TALVEX_CLASS(WaitForSeconds, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForSeconds", kSealedClass) { TALVEX_FIELD(m_Seconds, kHiddenField); }
TALVEX_CLASS(WaitForFixedUpdate, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForFixedUpdate", kSealedClass) {}
TALVEX_CLASS(WaitForEndOfFrame, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForEndOfFrame", kSealedClass) {}
TALVEX_CLASS(Coroutine, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "Coroutine", kSealedClass)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_VIRTUAL_METHOD("Finalize", Coroutine_Finalize, kTalvexMethodFamily);
}
TALVEX_CLASS(AsyncOperation, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "AsyncOperation", kPublicClass)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_METHOD("InternalDestroy", AsyncOperation_InternalDestroy, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("Finalize", AsyncOperation_Finalize, kTalvexMethodFamily);
}
TALVEX_CLASS(AssetBundleCreateRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "AssetBundleCreateRequest", kSealedClass) {}
TALVEX_CLASS(AssetBundleRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "AssetBundleRequest", kSealedClass)
{
    TALVEX_FIELD(m_AssetBundle, kHiddenField); TALVEX_FIELD(m_Path, kHiddenField); TALVEX_FIELD(m_Type, kHiddenField);
}
TALVEX_CLASS(ResourceRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "ResourceRequest", kSealedClass) { TALVEX_FIELD(m_Path, kHiddenField); TALVEX_FIELD(m_Type, kHiddenField); }
TALVEX_CLASS(SetupCoroutine, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SetupCoroutine", kSealedClass)
{
    TALVEX_STATIC_METHOD("InvokeMember", SetupCoroutine_InvokeMember, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("InvokeStatic", SetupCoroutine_InvokeStatic, kTalvexMethodPublic);
}
} // namespace KyrelEngine
