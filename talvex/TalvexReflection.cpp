// Reflection over the registered metadata, and the managed classes that offer it.
#include "talvex/TalvexInternal.h"
#include "talvex/TalvexReflection.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include "talvex/TalvexContainers.h"

namespace
{
    // Answers name, signature and listing queries by walking the class records, and hands results
    // out as managed info objects that point back at a record. Lookups go from the searched class
    // up its parents and test candidates with shared name and flag checks. Calls on an info object
    // check the target, pick the override, turn boxed arguments into raw addresses and run the
    // method through the runtime's invoke, wrapping what it throws. Field access and object
    // creation build on the same argument conversion. The second half exposes these operations to
    // managed code through thin adapters and class registrations.
    const char* const kReflectionCorlib = "mscorlib";

    // Public operations turn their type object into a class record here, so a null type raises the
    // same error throughout. TalvexRaise does not return, and the code after such checks relies on
    // that.
    TalvexClass* ClassOfType(TalvexTypeObject* type)
    {
        if (type == nullptr)
            TalvexRaise<TalvexArgumentNullException>("Value cannot be null.\nParameter name: type");
        return TalvexClassFromTypeObject(type);
    }

    bool NameMatches(const char* memberName, const char* name, int32_t flags)
    {
        return (flags & kTalvexBindingIgnoreCase) != 0 ? strcasecmp(memberName, name) == 0 : strcmp(memberName, name) == 0;
    }

    // Whether the flags admit a member of `declaring` seen from `searched`.
    bool Admits(int32_t flags, bool isStatic, uint32_t access, const TalvexClass* declaring, const TalvexClass* searched)
    {
        // The flags must name both a kind (static or instance) and an access (public or
        // non-public). Passing just Public admits nothing, because neither kind bit is set.
        if ((flags & (isStatic ? kTalvexBindingStatic : kTalvexBindingInstance)) == 0)
            return false;
        // Callers pass the low three bits of the member's flags as the access. Everything other
        // than public, protected and internal included, counts as non-public.
        bool isPublic = access == kTalvexFieldPublic;  // the access values are shared by fields and methods
        if ((flags & (isPublic ? kTalvexBindingPublic : kTalvexBindingNonPublic)) == 0)
            return false;
        // These rules apply to inherited members alone. A base's private members stay hidden even
        // when NonPublic is given, and a base's static members appear only with FlattenHierarchy.
        if (declaring != searched)
        {
            if ((flags & kTalvexBindingDeclaredOnly) != 0 || access == kTalvexFieldPrivate)
                return false;
            if (isStatic && (flags & kTalvexBindingFlattenHierarchy) == 0)
                return false;
        }
        return true;
    }

    bool IsConstructor(const TalvexMethod* method)
    {
        // Matches instance constructors (".ctor") and the static one (".cctor") by their leading
        // dot, so method lookups leave both out.
        return method->name[0] == '.';
    }

    // Makes a new managed object on each call, so two lookups of one method give two distinct
    // objects that share a record. Compare the record pointers, not the objects, to tell whether
    // they mean the same method.
    TalvexMethodInfo* NewMethodInfo(const TalvexMethod* method)
    {
        TalvexMethodInfo* info = TalvexNew<TalvexMethodInfo>(TalvexClassOf<TalvexMethodInfo>());
        info->method = method;
        return info;
    }

    TalvexFieldInfo* NewFieldInfo(const TalvexField* field)
    {
        TalvexFieldInfo* info = TalvexNew<TalvexFieldInfo>(TalvexClassOf<TalvexFieldInfo>());
        info->field = field;
        return info;
    }

    // Lookups gather into a collector-visible vector first, because the count is unknown until the
    // walk ends and the infos must stay reachable while more are allocated. An empty vector gives
    // an array of length 0, not null.
    template<typename T>
    TalvexArrayOf<T*>* ToArray(const TalvexGCVector<T*>& items)
    {
        TalvexArrayOf<T*>* array = TalvexArrayNewOf<T*>(static_cast<intptr_t>(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            TalvexArraySet<T*>(array, static_cast<intptr_t>(i), items[i]);
        return array;
    }

    std::string TypeName(const TalvexType* type)
    {
        return TalvexTypeGetName(type);
    }

    // An argument for a parameter of `type`: the value's address for a value type (a zero
    // value for null), the object for a reference. Raises when the value does not fit.
    void* ArgumentFor(const TalvexType* type, TalvexObject* value, TalvexEngineHeapVector<uint64_t>& zeros)
    {
        if (type->byRef)
            TalvexRaise<TalvexNotSupportedException>("Parameters passed by reference cannot be given through reflection.");
        TalvexClass* klass = type->klass;
        if (!TalvexClassIsValueType(klass))
        {
            // Null fits any reference parameter. Otherwise the object's own class must be
            // assignable to the parameter's class.
            if (value != nullptr && !TalvexClassIsAssignableFrom(klass, value->klass))
            {
                std::string message = "Object of type '" + TalvexClassGetFullName(value->klass) + "' cannot be converted to type '" + TypeName(type) + "'.";
                TalvexRaise<TalvexArgumentException>(message.c_str());
            }
            return value;
        }
        if (value == nullptr)
        {
            // Rounds the size up to whole 8-byte words, with a spare word when it divides evenly:
            // 4 bytes take 1 word, 8 take 2, 16 take 3. The address returned points into the
            // caller's vector, so it is valid only while that vector neither grows past its
            // capacity nor goes away.
            size_t words = TalvexTypeGetValueSize(type) / sizeof(uint64_t) + 1;
            size_t start = zeros.size();
            zeros.resize(start + words, 0);
            return &zeros[start];
        }
        // A failed unbox is reported as an argument error that names both types, the same message
        // a reference mismatch gives, so callers see one kind of error for a wrong argument.
        try
        {
            return TalvexObjectUnboxChecked(value, klass);
        }
        catch (const TalvexExceptionWrapper&)
        {
            std::string message = "Object of type '" + TalvexClassGetFullName(value->klass) + "' cannot be converted to type '" + TypeName(type) + "'.";
            TalvexRaise<TalvexArgumentException>(message.c_str());
        }
    }

    // Calls `method` on `target` with boxed arguments; a raise inside it comes out wrapped.
    TalvexObject* InvokeWrapped(const TalvexMethod* method, TalvexObject* target, TalvexArrayOf<TalvexObject*>* parameters)
    {
        // A null parameter array means no arguments. The count is checked before any conversion,
        // so a wrong count is reported ahead of a wrong type.
        size_t given = parameters != nullptr ? parameters->length : 0;
        if (given != method->parameters.size())
            TalvexRaise<TalvexTargetParameterCountException>("Parameter count mismatch.");
        TalvexEngineHeapVector<uint64_t> zeros;
        zeros.reserve(64);  // the addresses handed out must stay put
        // The vector is collector-visible because the slots for reference parameters hold the
        // objects themselves. The extra slot keeps it non-empty when the method takes nothing.
        TalvexGCVector<void*> args(given + 1, nullptr);
        for (size_t i = 0; i < given; ++i)
            args[i] = ArgumentFor(method->parameters[i], TalvexArrayGet(parameters, static_cast<intptr_t>(i)), zeros);
        // Growing past the 64 reserved words may have moved the storage and left earlier entries
        // in args stale, so this must raise before the invoke. For example, 32 null arguments of
        // 8-byte value types use exactly 64 words and pass, while 33 use 66 and raise.
        if (zeros.size() > 64)
            TalvexRaise<TalvexNotSupportedException>("Too many default value arguments.");
        TalvexObject* exception = nullptr;
        TalvexObject* result = TalvexRuntimeInvoke(method, target, args.data(), &exception);
        // Only what the called method throws is wrapped, with the original kept as innerException.
        // Count and conversion errors raised above reach the caller unwrapped.
        if (exception != nullptr)
        {
            TalvexException* wrapper = TalvexExceptionFromClass(TalvexClassOf<TalvexTargetInvocationException>(),
                                                                "Exception has been thrown by the target of an invocation.");
            wrapper->innerException = static_cast<TalvexException*>(exception);
            TalvexRaiseException(wrapper);
        }
        return result;
    }

    // Strips ", Assembly, Version=..." at bracket depth 0.
    std::string StripAssembly(const char* name)
    {
        // Commas inside brackets belong to generic arguments and must survive. "A.Box[[A.Item,
        // Lib]], Lib" meets its first comma at depth 2 and its second at depth 0, so it becomes
        // "A.Box[[A.Item, Lib]]".
        std::string text = name;
        int depth = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '[')
                ++depth;
            else if (text[i] == ']')
                --depth;
            else if (text[i] == ',' && depth == 0)
                return text.substr(0, i);
        }
        return text;
    }
}

// ---- Operations ------------------------------------------------------------------------------

TalvexTypeObject* TalvexReflectionGetType(const char* name)
{
    if (name == nullptr)
        TalvexRaise<TalvexArgumentNullException>("Value cannot be null.\nParameter name: typeName");
    std::string wanted = StripAssembly(name);
    // Stripping cuts at the comma and leaves spaces before it: "A.Item , Lib" becomes "A.Item "
    // and then "A.Item". Without this the exact comparison below would miss.
    while (!wanted.empty() && wanted.back() == ' ')
        wanted.pop_back();
    int32_t count = TalvexGetClassCount();
    // The core library first, then the other images.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const TalvexType* type = TalvexGetTypeByIndex(i);
            // Pass 0 keeps the core library's classes and pass 1 the rest, so a core type wins
            // when a name exists in both. Classes without an image are skipped in both passes.
            if (type == nullptr || type->klass->image == nullptr || type->klass->image->isCorlib != (pass == 0))
                continue;
            if (TalvexTypeGetName(type) == wanted)
                return static_cast<TalvexTypeObject*>(TalvexTypeGetObject(type));
        }
    }
    // An array of a known element type is made on first use.
    if (wanted.size() > 2 && wanted.compare(wanted.size() - 2, 2, "[]") == 0)
    {
        // Takes one "[]" off the end and looks up what remains, so "A.Item[][]" recurses to
        // "A.Item[]" and then "A.Item", and each level wraps the result in a rank 1 array. An
        // unknown element type falls through to null instead of raising.
        TalvexTypeObject* element = TalvexReflectionGetType(wanted.substr(0, wanted.size() - 2).c_str());
        if (element != nullptr)
            return static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(TalvexArrayClassGet(TalvexClassFromTypeObject(element), 1)));
    }
    return nullptr;
}

// Searches from the most derived class up and stops at the first class with a match, returning
// null when no class has one. Parameters play no part, so overloads that share a name within one
// class are ambiguous here; the variant with types tells them apart.
TalvexMethodInfo* TalvexReflectionGetMethod(TalvexTypeObject* type, const char* name, int32_t flags)
{
    TalvexClass* klass = ClassOfType(type);
    if (name == nullptr)
        TalvexRaise<TalvexArgumentNullException>("Value cannot be null.\nParameter name: name");
    for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
    {
        const TalvexMethod* found = nullptr;
        for (const TalvexMethod* method : c->methods)
        {
            if (IsConstructor(method) || !NameMatches(method->name, name, flags) ||
                !Admits(flags, (method->flags & kTalvexMethodStatic) != 0, method->flags & 7, c, klass))
                continue;
            // Ambiguity is judged within one class. A base method of the same name never conflicts
            // with a derived one, because the walk ends before reaching it.
            if (found != nullptr)
            {
                std::string message = "Ambiguous match found for '" + TalvexClassGetFullName(klass) + "." + name + "'.";
                TalvexRaise<TalvexAmbiguousMatchException>(message.c_str());
            }
            found = method;
        }
        if (found != nullptr)
            return NewMethodInfo(found);  // a derived class's method hides its bases'
    }
    return nullptr;
}

namespace
{
    // 2: the same type; 1: the default binder converts; 0: no.
    int ParameterTakes(const TalvexType* parameter, TalvexClass* argument)
    {
        // By-reference parameters never match, in line with ArgumentFor, which refuses to fill
        // them.
        if (parameter->byRef || argument == nullptr)
            return 0;
        TalvexClass* klass = parameter->klass;
        if (klass == argument)
            return 2;
        // An enum argument may go to a parameter of its own underlying primitive type, and to no
        // other primitive. There is no widening between number types.
        if (TalvexClassIsEnum(argument) && TalvexClassIsPrimitive(klass) && TalvexClassGetElementClass(argument) == klass)
            return 1;
        // Value types are left out, so a value type parameter takes only its exact class or the
        // enum case above.
        if (!TalvexClassIsValueType(klass) && TalvexClassIsAssignableFrom(klass, argument))
            return 1;
        return 0;
    }

    // Sum of ParameterTakes over the parameters, -1 when one does not take its argument.
    int MatchScore(const TalvexMethod* method, TalvexClass* const* parameterTypes, uint32_t parameterCount)
    {
        if (method->parameters.size() != parameterCount)
            return -1;
        // Exact matches weigh 2 and conversions 1. For arguments (string, int), a method taking
        // (string, int) scores 4 and one taking (object, int) scores 3. A method without
        // parameters scores 0, which still counts as a match; only -1 means no.
        int score = 0;
        for (uint32_t i = 0; i < parameterCount; ++i)
        {
            int takes = ParameterTakes(method->parameters[i], parameterTypes[i]);
            if (takes == 0)
                return -1;
            score += takes;
        }
        return score;
    }
}

namespace
{
    // Every parameter of a can be passed where b's is expected, and they differ somewhere.
    bool MoreSpecific(const TalvexMethod* a, const TalvexMethod* b)
    {
        bool differs = false;
        // Indexes b by a's count, so both methods must have the same number of parameters. The
        // caller ensures this by comparing only methods that MatchScore accepted for the same
        // argument list.
        for (size_t i = 0; i < a->parameters.size(); ++i)
        {
            TalvexClass* pa = a->parameters[i]->klass;
            TalvexClass* pb = b->parameters[i]->klass;
            if (pa == pb)
                continue;
            // One parameter of a that cannot be passed to b settles it. With a taking (string,
            // object) and b taking (object, string), the first position passes and the second
            // fails, and swapping the two fails as well, so neither is more specific.
            if (!TalvexClassIsAssignableFrom(pb, pa))
                return false;
            differs = true;
        }
        return differs;
    }
}

// Overloads compete only within one class, and the nearest class with any acceptable method wins.
// A derived method taking object is therefore chosen for a string argument even if a base declares
// one taking string exactly.
TalvexMethodInfo* TalvexReflectionGetMethodWithTypes(TalvexTypeObject* type, const char* name, int32_t flags,
                                                     TalvexClass* const* parameterTypes, uint32_t parameterCount)
{
    TalvexClass* klass = ClassOfType(type);
    if (name == nullptr)
        TalvexRaise<TalvexArgumentNullException>("Value cannot be null.\nParameter name: name");
    // Null entries are rejected before the search, so the error does not depend on whether a
    // candidate exists. With a count of 0 the array is never read and may be null.
    for (uint32_t i = 0; i < parameterCount; ++i)
    {
        if (parameterTypes[i] == nullptr)
            TalvexRaise<TalvexArgumentNullException>("Value cannot be null.\nParameter name: types");
    }
    for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
    {
        const TalvexMethod* found = nullptr;
        int bestScore = -1;
        bool tie = false;
        for (const TalvexMethod* method : c->methods)
        {
            if (IsConstructor(method) || !NameMatches(method->name, name, flags) ||
                !Admits(flags, (method->flags & kTalvexMethodStatic) != 0, method->flags & 7, c, klass))
                continue;
            int score = MatchScore(method, parameterTypes, parameterCount);
            // bestScore starts at -1, so the first acceptable candidate gets through even with a
            // score of 0.
            if (score < 0 || score < bestScore)
                continue;
            if (score == bestScore)
            {
                // Of two that take the arguments equally, the one whose parameters are the
                // more derived wins (the binder's most specific method).
                if (MoreSpecific(method, found))
                {
                    found = method;
                    tie = false;
                }
                else if (!MoreSpecific(found, method))
                    tie = true;
                continue;
            }
            // A strictly better score clears a tie among weaker candidates, since they no longer
            // compete.
            tie = false;
            bestScore = score;
            found = method;
        }
        if (tie)
        {
            std::string message = "Ambiguous match found for '" + TalvexClassGetFullName(klass) + "." + name + "'.";
            TalvexRaise<TalvexAmbiguousMatchException>(message.c_str());
        }
        if (found != nullptr)
            return NewMethodInfo(found);
    }
    return nullptr;
}

// Finds a public instance constructor declared by the class itself; base constructors are not
// considered. Unlike the method lookup, each parameter must be exactly the given class, so an enum
// does not match its underlying type and a derived class does not match its base. Returns null
// when none fits.
TalvexConstructorInfo* TalvexReflectionGetConstructorWithTypes(TalvexTypeObject* type, TalvexClass* const* parameterTypes, uint32_t parameterCount)
{
    TalvexClass* klass = ClassOfType(type);
    for (const TalvexMethod* method : klass->methods)
    {
        if (strcmp(method->name, ".ctor") != 0 || (method->flags & kTalvexMethodStatic) != 0 || (method->flags & 7) != kTalvexMethodPublic ||
            method->parameters.size() != parameterCount)
            continue;
        bool exact = true;
        for (uint32_t i = 0; i < parameterCount && exact; ++i)
            exact = !method->parameters[i]->byRef && method->parameters[i]->klass == parameterTypes[i];
        if (!exact)
            continue;
        TalvexConstructorInfo* info = TalvexNew<TalvexConstructorInfo>(TalvexClassOf<TalvexConstructorInfo>());
        info->method = method;
        return info;
    }
    return nullptr;
}

// Lists derived classes' methods before their bases', each class in declaration order. Methods
// that merely share a name with a derived one are listed too, because only virtual slots are used
// to drop overridden methods.
TalvexArrayOf<TalvexMethodInfo*>* TalvexReflectionGetMethods(TalvexTypeObject* type, int32_t flags)
{
    TalvexClass* klass = ClassOfType(type);
    TalvexGCVector<TalvexMethodInfo*> found;
    TalvexEngineHeapVector<int32_t> overridden;  // virtual slots already given by a derived class
    for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
    {
        for (const TalvexMethod* method : c->methods)
        {
            if (IsConstructor(method) || !Admits(flags, (method->flags & kTalvexMethodStatic) != 0, method->flags & 7, c, klass))
                continue;
            // An override keeps the slot of the method it replaces. If a derived class and its
            // base both have a method in slot 4, the derived one is met first and records the
            // slot, and the base's is then skipped. Non-virtual methods have slot -1 and skip this
            // test.
            if (method->slot >= 0 && c->kind != kTalvexKindInterface)
            {
                if (std::find(overridden.begin(), overridden.end(), method->slot) != overridden.end())
                    continue;
                overridden.push_back(method->slot);
            }
            found.push_back(NewMethodInfo(method));
        }
    }
    return ToArray(found);
}

// Returns the first admitted match with no ambiguity check. A derived field hides a base field of
// the same name, and when case is ignored the earliest declared in a class wins.
TalvexFieldInfo* TalvexReflectionGetField(TalvexTypeObject* type, const char* name, int32_t flags)
{
    TalvexClass* klass = ClassOfType(type);
    if (name == nullptr)
        TalvexRaise<TalvexArgumentNullException>("Value cannot be null.\nParameter name: name");
    for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
    {
        for (const TalvexField* field : c->fields)
        {
            if (NameMatches(field->name, name, flags) && Admits(flags, (field->flags & kTalvexFieldStatic) != 0, field->flags & 7, c, klass))
                return NewFieldInfo(field);
        }
    }
    return nullptr;
}

// Unlike a lookup by name, this drops nothing for hiding: a derived field and a base field of the
// same name both appear, the derived one first.
TalvexArrayOf<TalvexFieldInfo*>* TalvexReflectionGetFields(TalvexTypeObject* type, int32_t flags)
{
    TalvexClass* klass = ClassOfType(type);
    TalvexGCVector<TalvexFieldInfo*> found;
    for (const TalvexClass* c = klass; c != nullptr; c = c->parent)
    {
        for (const TalvexField* field : c->fields)
        {
            if (Admits(flags, (field->flags & kTalvexFieldStatic) != 0, field->flags & 7, c, klass))
                found.push_back(NewFieldInfo(field));
        }
    }
    return ToArray(found);
}

TalvexArrayOf<TalvexConstructorInfo*>* TalvexReflectionGetConstructors(TalvexTypeObject* type, int32_t flags)
{
    TalvexClass* klass = ClassOfType(type);
    TalvexGCVector<TalvexConstructorInfo*> found;
    for (const TalvexMethod* method : klass->methods)
    {
        bool isStatic = (method->flags & kTalvexMethodStatic) != 0;
        // The class is passed as both declaring and searched, so the inheritance rules in Admits
        // never apply. The static constructor is listed only when the flags include Static and its
        // access.
        if (!IsConstructor(method) || !Admits(flags, isStatic, method->flags & 7, klass, klass))
            continue;
        TalvexConstructorInfo* info = TalvexNew<TalvexConstructorInfo>(TalvexClassOf<TalvexConstructorInfo>());
        info->method = method;
        found.push_back(info);
    }
    return ToArray(found);
}

// A static method ignores any target given. For an instance method the target must be non-null and
// of a fitting class before the override is looked up, since that lookup works from the target
// itself.
TalvexObject* TalvexReflectionInvoke(TalvexMethodBase* info, TalvexObject* target, TalvexArrayOf<TalvexObject*>* parameters)
{
    if (info == nullptr)
        TalvexRaiseNullReference();
    const TalvexMethod* method = info->method;
    if ((method->flags & kTalvexMethodStatic) != 0)
        return InvokeWrapped(method, nullptr, parameters);
    if (target == nullptr)
        TalvexRaise<TalvexTargetException>("Non-static method requires a target.");
    if (!TalvexClassIsSubclassOf(target->klass, method->klass, true))
        TalvexRaise<TalvexTargetException>("Object does not match target type.");
    // Dispatches on the target's own class, so an info obtained from a base class still runs the
    // derived override.
    return InvokeWrapped(TalvexObjectGetVirtualMethod(target, method), target, parameters);
}

// Allocates first and then runs the constructor on the new object. The invoke's result is ignored;
// the object is the answer, and it is not returned if the constructor throws.
TalvexObject* TalvexReflectionConstruct(TalvexConstructorInfo* constructor, TalvexArrayOf<TalvexObject*>* parameters)
{
    if (constructor == nullptr)
        TalvexRaiseNullReference();
    const TalvexMethod* method = constructor->method;
    TalvexObject* object = TalvexObjectNewOrRaise(method->klass);
    InvokeWrapped(method, object, parameters);
    return object;
}

// Takes one of three routes: a zeroed box for a value type without arguments, the first fitting
// declared constructor, or the default initialisation for a class that declares none. Anything
// else raises a missing method error.
TalvexObject* TalvexReflectionCreateInstance(TalvexTypeObject* type, TalvexArrayOf<TalvexObject*>* parameters)
{
    TalvexClass* klass = ClassOfType(type);
    size_t given = parameters != nullptr ? parameters->length : 0;
    if (TalvexClassIsValueType(klass) && given == 0)
    {
        // instanceSize includes the object header, so this buffer is larger than the value itself
        // needs. With a size of 24 it holds 24 / 8 + 1 = 4 words.
        TalvexEngineHeapVector<uint64_t> zero(klass->instanceSize / sizeof(uint64_t) + 1, 0);
        return TalvexValueBox(klass, zero.data());
    }
    bool anyConstructor = false;
    for (const TalvexMethod* method : klass->methods)
    {
        if (strcmp(method->name, ".ctor") != 0)
            continue;
        // Set before the count is compared, so a class whose only constructor takes arguments does
        // not fall back to default initialisation when none are given; it ends in the missing
        // method error.
        anyConstructor = true;
        if (method->parameters.size() != given)
            continue;
        // The first constructor whose parameters take the arguments.
        bool fits = true;
        for (size_t i = 0; i < given && fits; ++i)
        {
            TalvexObject* value = TalvexArrayGet(parameters, static_cast<intptr_t>(i));
            const TalvexType* parameter = method->parameters[i];
            // Null selects only reference parameters here, though ArgumentFor would turn it into a
            // zero value. The first fit in declaration order wins without scoring, so a
            // constructor taking object, declared before one taking string, receives a string.
            fits = value == nullptr ? !TalvexClassIsValueType(parameter->klass) : TalvexClassIsAssignableFrom(parameter->klass, value->klass);
        }
        if (!fits)
            continue;
        TalvexObject* object = TalvexObjectNewOrRaise(klass);
        InvokeWrapped(method, object, parameters);
        return object;
    }
    if (!anyConstructor && given == 0)
    {
        // No constructor declared: the compiler's default one, which runs the base's.
        TalvexObject* object = TalvexObjectNewOrRaise(klass);
        TalvexObject* exception = nullptr;
        TalvexRuntimeObjectInit(object, &exception);
        // The exception is raised as it came, without the wrapper InvokeWrapped adds on the
        // constructor route.
        if (exception != nullptr)
            TalvexRaiseException(exception);
        return object;
    }
    std::string message = "Constructor on type '" + TalvexClassGetFullName(klass) + "' not found.";
    TalvexRaise<TalvexMissingMethodException>(message.c_str());
}

TalvexObject* TalvexReflectionGetFieldValue(TalvexFieldInfo* info, TalvexObject* target)
{
    if (info == nullptr)
        TalvexRaiseNullReference();
    const TalvexField* field = info->field;
    // Sized in 8-byte words so the value has room and alignment: a 4-byte field gets 1 word and a
    // 12-byte one gets 2. The target is not looked at for a static field.
    TalvexEngineHeapVector<uint64_t> buffer(TalvexTypeGetValueSize(field->type) / sizeof(uint64_t) + 1, 0);
    if ((field->flags & kTalvexFieldStatic) != 0)
        TalvexFieldStaticGetValue(field, buffer.data());
    else
    {
        if (target == nullptr)
            TalvexRaise<TalvexTargetException>("Non-static field requires a target.");
        // The field's offset only makes sense in an object of the declaring class or one derived
        // from it, so this check must come before the read.
        if (!TalvexClassIsSubclassOf(target->klass, field->parent, false))
            TalvexRaise<TalvexArgumentException>("Field is not defined on the target object's type.");
        TalvexFieldGetValue(target, field, buffer.data());
    }
    return TalvexValueBox(field->type->klass, buffer.data());
}

// Converts the value before looking at the target, so a value of the wrong type is reported ahead
// of a missing or wrong target. A null value stores zeros in a value type field and null in a
// reference field.
void TalvexReflectionSetFieldValue(TalvexFieldInfo* info, TalvexObject* target, TalvexObject* value)
{
    if (info == nullptr)
        TalvexRaiseNullReference();
    const TalvexField* field = info->field;
    TalvexEngineHeapVector<uint64_t> zeros;
    zeros.reserve(64);
    void* argument = ArgumentFor(field->type, value, zeros);
    // ArgumentFor gives the object itself for a reference; the field stores the pointer.
    const void* source = TalvexClassIsValueType(field->type->klass) ? argument : static_cast<const void*>(&argument);
    if ((field->flags & kTalvexFieldStatic) != 0)
    {
        TalvexFieldStaticSetValue(field, source);
        return;
    }
    if (target == nullptr)
        TalvexRaise<TalvexTargetException>("Non-static field requires a target.");
    if (!TalvexClassIsSubclassOf(target->klass, field->parent, false))
        TalvexRaise<TalvexArgumentException>("Field is not defined on the target object's type.");
    TalvexFieldSetValue(target, field, source);
}

// The method is checked before the delegate type, so when both are null the error names the
// method.
TalvexDelegate* TalvexReflectionCreateDelegate(TalvexTypeObject* delegateType, TalvexObject* target, TalvexMethodInfo* method)
{
    if (method == nullptr)
        TalvexRaise<TalvexArgumentNullException>("Value cannot be null.\nParameter name: method");
    return TalvexDelegateNew(ClassOfType(delegateType), target, method->method);
}

// ---- The managed classes ---------------------------------------------------------------------

namespace
{
    // Runs while the caller's arguments are being evaluated, so a null name raises before the
    // operation starts and before a null type would be noticed.
    std::string Utf8(TalvexString* text)
    {
        if (text == nullptr)
            TalvexRaise<TalvexArgumentNullException>("Value cannot be null.\nParameter name: name");
        return TalvexStringToUtf8(text);
    }

    TalvexTypeObject* TypeObjectOf(const TalvexType* type)
    {
        return static_cast<TalvexTypeObject*>(TalvexTypeGetObject(type));
    }

    // Used when managed code gives no flags. It finds public members only and matches case;
    // inherited instance methods are included, but inherited static ones are not, as
    // FlattenHierarchy is absent.
    const int32_t kDefaultLookup = kTalvexBindingPublic | kTalvexBindingInstance | kTalvexBindingStatic;

    TalvexString* MemberInfo_GetName(TalvexMemberInfo* self)
    {
        // Field infos and method infos keep their record in different members, so the object's
        // class decides which cast is valid. Whatever is not a field info is read as a method or
        // constructor, so a new kind of member info needs its own branch here and in
        // MemberInfo_GetDeclaringType.
        if (TalvexClassIsSubclassOf(self->klass, TalvexClassOf<TalvexFieldInfo>(), false))
            return TalvexStringNew(static_cast<TalvexFieldInfo*>(self)->field->name);
        return TalvexStringNew(static_cast<TalvexMethodBase*>(self)->method->name);
    }
    TalvexTypeObject* MemberInfo_GetDeclaringType(TalvexMemberInfo* self)
    {
        if (TalvexClassIsSubclassOf(self->klass, TalvexClassOf<TalvexFieldInfo>(), false))
            return TypeObjectOf(&static_cast<TalvexFieldInfo*>(self)->field->parent->byvalType);
        // Uses the class's by-value type, so the answer is the plain type object and not the
        // by-reference one.
        return TypeObjectOf(&static_cast<TalvexMethodBase*>(self)->method->klass->byvalType);
    }
    bool MethodBase_GetIsStatic(TalvexMethodBase* self) { return (self->method->flags & kTalvexMethodStatic) != 0; }
    bool MethodBase_GetIsPublic(TalvexMethodBase* self) { return (self->method->flags & 7) == kTalvexMethodPublic; }
    TalvexObject* MethodBase_Invoke(TalvexMethodBase* self, TalvexObject* target, TalvexArrayOf<TalvexObject*>* parameters)
    {
        return TalvexReflectionInvoke(self, target, parameters);
    }
    TalvexTypeObject* MethodInfo_GetReturnType(TalvexMethodInfo* self) { return TypeObjectOf(self->method->returnType); }
    TalvexObject* ConstructorInfo_Invoke(TalvexConstructorInfo* self, TalvexArrayOf<TalvexObject*>* parameters)
    {
        return TalvexReflectionConstruct(self, parameters);
    }
    TalvexTypeObject* FieldInfo_GetFieldType(TalvexFieldInfo* self) { return TypeObjectOf(self->field->type); }
    bool FieldInfo_GetIsStatic(TalvexFieldInfo* self) { return (self->field->flags & kTalvexFieldStatic) != 0; }
    TalvexObject* FieldInfo_GetValue(TalvexFieldInfo* self, TalvexObject* target) { return TalvexReflectionGetFieldValue(self, target); }
    void FieldInfo_SetValue(TalvexFieldInfo* self, TalvexObject* target, TalvexObject* value) { TalvexReflectionSetFieldValue(self, target, value); }
    // Passing null for the parameters means no arguments, so this shares every rule of the variant
    // that takes an array.
    TalvexObject* Activator_CreateInstance(TalvexTypeObject* type) { return TalvexReflectionCreateInstance(type, nullptr); }
    TalvexObject* Activator_CreateInstanceWith(TalvexTypeObject* type, TalvexArrayOf<TalvexObject*>* parameters)
    {
        return TalvexReflectionCreateInstance(type, parameters);
    }
}

// System.Type's reflection members (the class itself is registered with the core classes).
TalvexTypeObject* TalvexType_GetType(TalvexString* name) { return TalvexReflectionGetType(Utf8(name).c_str()); }
// The UTF-8 copy is a temporary that lives until the end of the full expression, so the pointer
// holds for the whole lookup. The lookup keeps only record pointers and never this text, and the
// same goes for the other adapters here.
TalvexMethodInfo* TalvexType_GetMethod(TalvexTypeObject* self, TalvexString* name) { return TalvexReflectionGetMethod(self, Utf8(name).c_str(), kDefaultLookup); }
TalvexMethodInfo* TalvexType_GetMethodWithFlags(TalvexTypeObject* self, TalvexString* name, TalvexBindingFlags flags)
{
    return TalvexReflectionGetMethod(self, Utf8(name).c_str(), flags);
}
TalvexArrayOf<TalvexMethodInfo*>* TalvexType_GetMethods(TalvexTypeObject* self, TalvexBindingFlags flags) { return TalvexReflectionGetMethods(self, flags); }
TalvexFieldInfo* TalvexType_GetField(TalvexTypeObject* self, TalvexString* name, TalvexBindingFlags flags)
{
    return TalvexReflectionGetField(self, Utf8(name).c_str(), flags);
}
TalvexArrayOf<TalvexFieldInfo*>* TalvexType_GetFields(TalvexTypeObject* self, TalvexBindingFlags flags) { return TalvexReflectionGetFields(self, flags); }
TalvexArrayOf<TalvexConstructorInfo*>* TalvexType_GetConstructors(TalvexTypeObject* self, TalvexBindingFlags flags)
{
    return TalvexReflectionGetConstructors(self, flags);
}
TalvexDelegate* TalvexDelegate_CreateDelegate(TalvexTypeObject* type, TalvexObject* target, TalvexMethodInfo* method)
{
    return TalvexReflectionCreateDelegate(type, target, method);
}

TALVEX_ENUM_CLASS(TalvexBindingFlags, kReflectionCorlib, "System.Reflection", "BindingFlags")

TALVEX_CLASS(TalvexMemberInfo, TalvexObject, kReflectionCorlib, "System.Reflection", "MemberInfo", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_METHOD("get_Name", MemberInfo_GetName, kTalvexMethodPublic);
    TALVEX_METHOD("get_DeclaringType", MemberInfo_GetDeclaringType, kTalvexMethodPublic);
}

// Methods and constructors share these members. This Invoke needs a target for an instance method,
// while the one ConstructorInfo declares takes only parameters and creates the object.
TALVEX_CLASS(TalvexMethodBase, TalvexMemberInfo, kReflectionCorlib, "System.Reflection", "MethodBase", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract)
{
    TALVEX_METHOD("get_IsStatic", MethodBase_GetIsStatic, kTalvexMethodPublic);
    TALVEX_METHOD("get_IsPublic", MethodBase_GetIsPublic, kTalvexMethodPublic);
    TALVEX_METHOD("Invoke", MethodBase_Invoke, kTalvexMethodPublic);
}

TALVEX_CLASS(TalvexMethodInfo, TalvexMethodBase, kReflectionCorlib, "System.Reflection", "MethodInfo", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("get_ReturnType", MethodInfo_GetReturnType, kTalvexMethodPublic);
}

TALVEX_CLASS(TalvexConstructorInfo, TalvexMethodBase, kReflectionCorlib, "System.Reflection", "ConstructorInfo", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Invoke", ConstructorInfo_Invoke, kTalvexMethodPublic);
}

TALVEX_CLASS(TalvexFieldInfo, TalvexMemberInfo, kReflectionCorlib, "System.Reflection", "FieldInfo", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("get_FieldType", FieldInfo_GetFieldType, kTalvexMethodPublic);
    TALVEX_METHOD("get_IsStatic", FieldInfo_GetIsStatic, kTalvexMethodPublic);
    TALVEX_METHOD("GetValue", FieldInfo_GetValue, kTalvexMethodPublic);
    TALVEX_METHOD("SetValue", FieldInfo_SetValue, kTalvexMethodPublic);
}

// Abstract and sealed together are how metadata marks a static class: it can be neither
// instantiated nor derived from.
TALVEX_CLASS(TalvexActivator, TalvexObject, kReflectionCorlib, "System", "Activator", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSealed)
{
    // Both entries carry the same name and differ only in their parameters. A lookup by name alone
    // finds two candidates in one class and raises an ambiguous match; one with parameter types
    // can choose.
    TALVEX_STATIC_METHOD("CreateInstance", Activator_CreateInstance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CreateInstance", Activator_CreateInstanceWith, kTalvexMethodPublic);
}

// These exception classes register no members of their own. This one carries the called method's
// exception in innerException, which is where a managed caller finds the real cause.
TALVEX_CLASS(TalvexTargetInvocationException, TalvexException, kReflectionCorlib, "System.Reflection", "TargetInvocationException", kTalvexTypeAttrPublic) {}
TALVEX_CLASS(TalvexTargetParameterCountException, TalvexException, kReflectionCorlib, "System.Reflection", "TargetParameterCountException", kTalvexTypeAttrPublic) {}
// Derives from the system exception class while its neighbours derive directly from the base one,
// so a handler for system exceptions catches this and not the others.
TALVEX_CLASS(TalvexAmbiguousMatchException, TalvexSystemException, kReflectionCorlib, "System.Reflection", "AmbiguousMatchException", kTalvexTypeAttrPublic) {}
TALVEX_CLASS(TalvexTargetException, TalvexException, kReflectionCorlib, "System.Reflection", "TargetException", kTalvexTypeAttrPublic) {}
