#pragma once
// The runtime's metadata records: images, classes, fields and methods as the runtime
// builds them from the registrations when it starts. They live in the engine's heap under
// kMemTalvex and are never freed; anything in them that refers to a managed object (type
// objects, static fields) lives in collector-visible memory. For the runtime itself, the
// engine's script bridge and tests; compiled script code uses the queries of
// TalvexMetadata.h instead.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include <pthread.h>
#include "Runtime/Memory/STLAllocator.h"
#include "talvex/TalvexMetadata.h"

// Engine-heap containers for the runtime's own records. The collector does not scan the
// engine heap: never keep a managed object in them (use TalvexGCVector and friends from
// TalvexContainers.h, a managed field, or a GC handle).
using TalvexEngineHeapString = std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemTalvex>>;
template<typename T>
using TalvexEngineHeapVector = std::vector<T, STLAllocator<T, kMemTalvex>>;

struct TalvexCustomAttribute
{
    TalvexClass* klass;
    TalvexEngineHeapVector<TalvexAttributeValue> arguments;
};

struct TalvexField
{
    const char* name;
    const TalvexType* type;
    TalvexClass* parent;       // the declaring class
    uint32_t offset;           // instance fields: from the object start, header included;
                               // static fields: from the start of the class's static data
    uint16_t flags;
    TalvexEngineHeapVector<TalvexClass*> attributes;
    TalvexEngineHeapVector<TalvexCustomAttribute*> customAttributes;   // the same, with arguments
};

// What the runtime's invoke has proved of a method, so a later call skips the set-up tests:
// its class set up (static) or no dispatch or unboxing needed (instance), and an invoker. The
// low byte of the word says which; the bits above hold the parameter count, so one load
// answers both. A copy of a record (a generic instance's method, with a class of its own)
// proves it again.
enum TalvexInvokeReadiness : uint32_t
{
    kTalvexInvokeUnproved = 0,
    kTalvexInvokeReadyStatic = 1,
    kTalvexInvokeReadyInstance = 2,
    kTalvexInvokeReadinessMask = 0xff,
    kTalvexInvokeParameterShift = 8,
};
struct TalvexInvokeReadyCell
{
    std::atomic<uint32_t> word { kTalvexInvokeUnproved };

    TalvexInvokeReadyCell() = default;
    TalvexInvokeReadyCell(const TalvexInvokeReadyCell&) noexcept {}
    TalvexInvokeReadyCell& operator=(const TalvexInvokeReadyCell&) noexcept
    {
        word.store(kTalvexInvokeUnproved, std::memory_order_relaxed);
        return *this;
    }
};

struct TalvexMethod
{
    const char* name;
    TalvexClass* klass;
    const TalvexType* returnType;
    TalvexEngineHeapVector<const TalvexType*> parameters;
    uint32_t flags;
    int32_t slot;              // virtual slot, -1 for a non-virtual method
    int32_t index;             // process-wide method index
    // Written by the invoke on the first call that proves it; read with acquire, so the class's
    // set-up is seen by any thread that finds it proved.
    mutable TalvexInvokeReadyCell invokeReady;
    void* methodPointer;       // the compiled code; null for an abstract method
    TalvexInvoker invoker;     // null for an abstract method
    TalvexUnframedEntry unframed;   // null unless the method takes and answers nothing
    TalvexEngineHeapVector<TalvexClass*> attributes;
    TalvexEngineHeapVector<TalvexCustomAttribute*> customAttributes;   // the same, with arguments
};

struct TalvexInterfaceOffset
{
    TalvexClass* interface;
    uint32_t offset;           // first vtable slot of the interface's methods
};

enum TalvexClassInitState
{
    kTalvexClassInitNotRun = 0,
    kTalvexClassInitRunning = 1,
    kTalvexClassInitDone = 2,
    kTalvexClassInitFailed = 3,
};

struct TalvexClass
{
    void** vtableCode = nullptr;        // first: read by TalvexClassVTableCode; the code of each vtable slot
    TalvexImage* image = nullptr;
    const char* namespaze = "";
    const char* name = "";
    TalvexClass* parent = nullptr;
    uint32_t flags = 0;                 // TypeAttributes
    uint32_t instanceSize = 0;          // header included
    TalvexClassKind kind = kTalvexKindClass;
    bool isGeneric = false;
    bool pointerFree = false;           // instances hold no managed references: allocated unscanned
    bool layoutError = false;           // registration did not match the C++ layout: never instantiated
    TalvexEngineHeapString loadError;   // why, for the messages
    TalvexClass* elementClass = this;   // array element, enum underlying type, else the class itself
    uint32_t arrayElementSize = 0;      // size one value takes in an array
    uint32_t rank = 0;                  // arrays only
    TalvexType byvalType = { this, kTalvexTypeClass, false };
    TalvexType byrefType = { this, kTalvexTypeClass, true };
    int32_t typeIndex = -1;             // process-wide class index

    TalvexEngineHeapVector<TalvexField*> fields;      // declared here, declaration order
    TalvexEngineHeapVector<TalvexMethod*> methods;    // declared here, declaration order
    TalvexEngineHeapVector<TalvexClass*> interfaces;  // declared here
    TalvexEngineHeapVector<TalvexClass*> attributes;
    TalvexEngineHeapVector<TalvexCustomAttribute*> customAttributes;   // the same, with arguments
    TalvexEngineHeapVector<TalvexClass*> genericArguments;             // a generic class's instance
    TalvexEngineHeapVector<TalvexInterfaceOffset> interfaceOffsets; // every interface, inherited ones too
    TalvexEngineHeapVector<const TalvexMethod*> vtable;             // class slots, then interface slots
    uint32_t classSlotCount = 0;

    const TalvexMethod* staticConstructor = nullptr;
    const TalvexMethod* finalizer = nullptr;   // the Finalize override, when the class has one
    uint32_t staticDataSize = 0;
    void** roots = nullptr;             // collector-visible: [0] type object, [1] by-ref type object, then static data
    std::atomic<int> initState { kTalvexClassInitDone };
    pthread_t initThread = pthread_t();

    TalvexClassRegistration* registration = nullptr;  // null for array classes
    TalvexEngineHeapString nameStorage;                 // owns the name of an array class
    TalvexEngineHeapVector<TalvexClass*> arrayClasses; // array classes of this element class, by rank - 1
    std::atomic<TalvexClass*> vectorClass { nullptr };  // arrayClasses[0] once made: read without the lock
};

struct TalvexImage
{
    TalvexEngineHeapString name;           // without ".dll"
    bool isCorlib;
    // Classes by full name ("Namespace.Name"), in registration order: the instances of a
    // generic class share a name. Written only while the runtime starts.
    std::multimap<TalvexEngineHeapString, TalvexClass*, std::less<>, STLAllocator<std::pair<const TalvexEngineHeapString, TalvexClass*>, kMemTalvex>> classes;
};

// TalvexClassVTableCode reads the first word of a class record.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(TalvexClass, vtableCode) == 0, "the vtable code comes first in a class record");
#pragma GCC diagnostic pop
