#pragma once
// The member form of the script-facing API: a managed class's methods and properties called
// as C++ members of its struct, strings built in one expression, and a script's own method
// handed to a delegate in one expression, checked against the delegate's signature.
//
//   GetComponent<Fire>()->set_enabled(true);              // GetComponent<Fire>().enabled = true;
//   transform()->position()                                // transform.position
//   KE::Debug::Log(TalvexStr("ghost ", id, " down"));     // Debug.Log("ghost " + id + " down");
//   fire->add_fireOnPress(TalvexHandler<&UIMain::onFirePress>(this));  // fire.fireOnPress += onFirePress;
//
// A struct states its members with TALVEX_MEMBER (one line a method name, every overload of
// the free-function form <Class>_<method> behind it): the engine's classes take theirs from
// the generated member lists (scripting/engine/ScriptMembers.h). A member forwards to the
// free-function form, which stays for generated code and tests, so both call the same code.
//
// Null stays checked: a member that returns a managed object returns a TalvexPtr, whose ->
// raises System.NullReferenceException on null, so a chain `a()->b()->c()` checks each link;
// it converts to the raw pointer a field holds. A local kept as `auto` stays checked.
#include <cstdint>
#include <type_traits>
#include "talvex/TalvexMemberForms.h"
#include "talvex/corlib/Corlib.h"

// The core library's static members (TalvexMath::Abs, ...), generated with its member lists.
TALVEX_STATICS_CORLIB_ALL

// ---- Objects ------------------------------------------------------------------------------

// new T(): a new instance of a script's class with its parameterless constructor run (its own
// ctor, or the nearest base's), as TalvexRuntimeObjectInit would; a class with none comes zeroed.
template<typename T>
    requires std::is_base_of_v<TalvexObject, T>
inline T* TalvexNew()
{
    T* object = TalvexNew<T>(TalvexClassOf<T>());
    if constexpr (requires { object->ctor(); })
        object->ctor();
    return object;
}

// ---- Arrays -------------------------------------------------------------------------------

// foreach over a managed array: for (KE::GameObject* ghost : TalvexEach(ghosts)). A null array
// raises System.NullReferenceException as the managed loop does; each element is read as the
// loop reaches it (an array's length never changes).
template<typename E>
struct TalvexArrayRange
{
    const TalvexArrayOf<E>* array;

    struct Iterator
    {
        const TalvexArrayOf<E>* array;
        uintptr_t index;
        E operator*() const { return reinterpret_cast<const E*>(array->Elements())[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index != other.index; }
    };
    Iterator begin() const { return Iterator{array, 0}; }
    Iterator end() const { return Iterator{array, array->length}; }
};
template<typename E>
inline TalvexArrayRange<E> TalvexEach(const TalvexArrayOf<E>* array)
{
    if (array == nullptr)
        TalvexRaiseNullReference();
    return TalvexArrayRange<E>{array};
}
template<typename E>
inline TalvexArrayRange<E> TalvexEach(TalvexRef<TalvexArrayOf<E>> array) { return TalvexEach(array.Get()); }

// ---- Strings ------------------------------------------------------------------------------

// One part of a concatenation as managed code turns it into a string: a string as it is
// (null as empty), a literal, a number or a bool as the runtime formats them, an object by
// its ToString (null as empty).
inline TalvexString* TalvexStrPart(TalvexString* value) { return value; }
inline TalvexString* TalvexStrPart(const char* value) { return TalvexStringNew(value); }
inline TalvexString* TalvexStrPart(char16_t value) { return TalvexStringNewUtf16(&value, 1); }
inline TalvexString* TalvexStrPart(bool value) { return TalvexBoolean_ToString(value); }
inline TalvexString* TalvexStrPart(int32_t value) { return TalvexInt32_ToString(value); }
inline TalvexString* TalvexStrPart(int64_t value) { return TalvexInt64_ToString(value); }
inline TalvexString* TalvexStrPart(float value) { return TalvexSingle_ToString(value); }
inline TalvexString* TalvexStrPart(double value) { return TalvexDouble_ToString(value); }
template<typename T>
inline TalvexString* TalvexStrPart(TalvexRef<T> value) { return TalvexStrPart(value.Get()); }
template<typename T>
inline TalvexString* TalvexStrPart(TalvexPtr<T> value) { return TalvexStrPart(value.Get()); }
template<typename T>
    requires std::is_base_of_v<TalvexObject, T> && (!std::is_same_v<T, TalvexString>)
inline TalvexString* TalvexStrPart(T* value)
{
    return value != nullptr ? TalvexObject_ToString(value) : nullptr;
}
template<typename E>
    requires std::is_enum_v<E>
inline TalvexString* TalvexStrPart(E value) { return TalvexInt32_ToString(static_cast<int32_t>(value)); }

// "a" + b + ... in one call: TalvexStr("ghost ", id, " at ", x). Each part is formatted as
// above and the whole is built once.
template<typename... P>
inline TalvexString* TalvexStr(const P&... parts)
{
    static_assert(sizeof...(P) > 0, "TalvexStr needs a part");
    if constexpr (sizeof...(P) == 1)
    {
        TalvexString* value = TalvexStrPart(parts...);
        return value != nullptr ? value : TalvexString_Empty();
    }
    else if constexpr (sizeof...(P) <= 4)
        return TalvexString_Concat(TalvexStrPart(parts)...);
    else
    {
        TalvexArrayOf<TalvexString*>* values = TalvexArrayNewOf<TalvexString*>(sizeof...(P));
        intptr_t index = 0;
        ((TalvexArraySet<TalvexString*>(values, index++, TalvexStrPart(parts))), ...);
        return TalvexString_Concat(values);
    }
}
