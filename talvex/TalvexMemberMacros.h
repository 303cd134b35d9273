#pragma once
// The macros that state a struct's members in the member form (talvex/TalvexMembers.h says how a
// script uses them). Kept apart from the forms themselves so that the object model's own header
// can give the string its members without pulling in the runtime: a member's body is only
// instantiated where a script uses it, after talvex/TalvexMemberForms.h has defined the argument
// and result forms declared here.
#include <type_traits>
#include <utility>

// An argument as the free-function form takes it, a result as a member gives it
// (talvex/TalvexMemberForms.h).
template<typename A>
[[gnu::always_inline]] inline decltype(auto) TalvexPass(A&& argument);
template<typename R>
[[gnu::always_inline]] inline auto TalvexWrap(R&& result);

// Calls a free-function form and wraps its result; void stays void.
#define TALVEX_MEMBER_FORWARD(...) \
    do { \
        if constexpr (std::is_void_v<decltype(__VA_ARGS__)>) \
            __VA_ARGS__; \
        else \
            return TalvexWrap(__VA_ARGS__); \
    } while (false)

// Inside a struct: the member `name` forwards to every overload of `function`, found through
// the struct's namespace when the member is used (so the free functions may be declared after
// the struct), with the object as the first argument. The forwarding layers are always inlined:
// left to the optimiser's size estimate they made callers look larger and changed what it
// inlined around them (the UI library's image fill ran up to a tenth slower).
#define TALVEX_MEMBER(name, function) \
    template<typename... TalvexA> \
    [[gnu::always_inline]] auto name(TalvexA&&... a) \
    { \
        TALVEX_MEMBER_FORWARD(function(this, TalvexPass(std::forward<TalvexA>(a))...)); \
    }
// A member whose free-function form also has a generic overload taking the class as a template
// argument: GetComponent<Fire>() as well as GetComponent(type).
#define TALVEX_MEMBER_OR_GENERIC(name, function) \
    template<typename TalvexT = void, typename... TalvexA> \
    [[gnu::always_inline]] auto name(TalvexA&&... a) \
    { \
        if constexpr (std::is_void_v<TalvexT>) \
            TALVEX_MEMBER_FORWARD(function(this, TalvexPass(std::forward<TalvexA>(a))...)); \
        else \
            TALVEX_MEMBER_FORWARD(function<TalvexT>(this, TalvexPass(std::forward<TalvexA>(a))...)); \
    }
// A static member: declared inside the struct, defined after the free functions it forwards
// to (TALVEX_STATIC_MEMBER_DEFINE), since a call without the object finds them by name only.
#define TALVEX_STATIC_MEMBER(name) \
    template<typename... TalvexA> \
    static auto name(TalvexA&&... a);
#define TALVEX_STATIC_MEMBER_DEFINE(Class, name, function) \
    template<typename... TalvexA> \
    [[gnu::always_inline]] inline auto Class::name(TalvexA&&... a) \
    { \
        if constexpr (requires { function(TalvexPass(std::forward<TalvexA>(a))...); }) \
            TALVEX_MEMBER_FORWARD(function(TalvexPass(std::forward<TalvexA>(a))...)); \
        else \
            TALVEX_MEMBER_FORWARD(function(TalvexParams(a...))); \
    }
// A static member whose free-function form also has a generic overload taking the class as a
// template argument: Resources::Load<Texture>(path) as well as Resources::Load(path).
#define TALVEX_STATIC_MEMBER_OR_GENERIC(name) \
    template<typename TalvexT = void, typename... TalvexA> \
    static auto name(TalvexA&&... a);
#define TALVEX_STATIC_MEMBER_DEFINE_OR_GENERIC(Class, name, function) \
    template<typename TalvexT, typename... TalvexA> \
    [[gnu::always_inline]] inline auto Class::name(TalvexA&&... a) \
    { \
        if constexpr (!std::is_void_v<TalvexT>) \
            TALVEX_MEMBER_FORWARD(function<TalvexT>(TalvexPass(std::forward<TalvexA>(a))...)); \
        else if constexpr (requires { function(TalvexPass(std::forward<TalvexA>(a))...); }) \
            TALVEX_MEMBER_FORWARD(function(TalvexPass(std::forward<TalvexA>(a))...)); \
        else \
            TALVEX_MEMBER_FORWARD(function(TalvexParams(a...))); \
    }
