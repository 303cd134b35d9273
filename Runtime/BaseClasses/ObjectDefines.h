#pragma once
// Small shared definitions of the object model and the macros with which an engine class
// states its identity. A concrete class needs one line in its body and one in its .cpp:
//
//   class Light : public Behaviour
//   {
//       REGISTER_CLASS(Light, Behaviour, 108);
//   public:
//       Light(MemLabel label, ObjectCreationMode mode);
//       ...
//   };
//   IMPLEMENT_CLASS(Light)                       // in Light.cpp
//
// REGISTER_CLASS gives the class its ClassID (GetClassID and kClassID), the alias Super for
// its base, its factory Produce and its register callback RegisterClass, which registers the
// base first. IMPLEMENT_CLASS defines RegisterClassCallbacks, the one SetClassCallbacks call
// the engine's class registration makes for the class; IMPLEMENT_CLASS_WITH_CALLBACKS names
// its init, graphics-init and clean-up functions too. Abstract classes use
// REGISTER_ABSTRACT_CLASS, whose factory makes nothing.
//
// A class with serialized fields adds DECLARE_OBJECT_SERIALIZE() to its body, writes its one
// field list as `template<class TransferFunction> void Transfer(TransferFunction& transfer)`
// (base class first: `Super::Transfer(transfer);`) and puts IMPLEMENT_OBJECT_SERIALIZE(Class)
// (Runtime/BaseClasses/ObjectSerialize.h) in its .cpp after that template.
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

class Object;

// How a new object is registered (last argument of creation and of every class factory).
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,           // registered under the object mutex
    kCreateObjectFromNonMainThread = 1, // made on the loading thread; registered when it is integrated
    kCreateObjectDefaultNoLock = 2,     // the caller already holds the object mutex
};

// The argument of AwakeAfterLoad.
enum AwakeMode
{
    kDefaultAwake = 0,                // also: a component was added to an inactive game object
    kDidLoadFromDisk = 1,             // loaded on demand on the main thread
    kDidLoadThreaded = 3,             // loaded on the loading thread and integrated
    kDidLoadFromSerializedCopy = 4,   // after a serialized data copy
    kActivateAwake = 8,               // activation, or a component added to an active game object
    kAnimationWriteAwake = 16,        // animation write-back changed serialized values
};

// The factory every concrete class registers: the instance is allocated under the label
// (at least 16-byte aligned) and constructed with it. A constructor that throws gets its
// memory back under the same label. The factory does not register the object.
template<class T>
Object* ProduceObject(MemLabel label, ObjectCreationMode mode)
{
    const size_t alignment = alignof(T) > size_t(kDefaultMemoryAlignment) ? alignof(T) : size_t(kDefaultMemoryAlignment);
    void* memory = AllocateWithLabel(sizeof(T), alignment, label, 0, "", __LINE__);
    if (memory == nullptr)
        return nullptr;
    try
    {
        return new (memory) T(label, mode);
    }
    catch (...)
    {
        FreeWithLabel(memory, label);
        throw;
    }
}

#define KYREL_CLASS_IDENTITY(ClassName, BaseName, ClassIdValue)                                   \
public:                                                                                           \
    typedef BaseName Super;                                                                       \
    static constexpr int kClassID = ClassIdValue;                                                 \
    static const char* GetClassStringStatic() { return #ClassName; }                              \
    int GetClassID() const override { return ClassIdValue; }                                      \
    static void RegisterClassCallbacks();

#define REGISTER_CLASS(ClassName, BaseName, ClassIdValue)                                         \
    KYREL_CLASS_IDENTITY(ClassName, BaseName, ClassIdValue)                                       \
    static Object* Produce(MemLabel label, ObjectCreationMode mode)                               \
    {                                                                                             \
        return ProduceObject<ClassName>(label, mode);                                             \
    }                                                                                             \
    static void RegisterClass()                                                                   \
    {                                                                                             \
        RegisterClassAfterBase(ClassIdValue, BaseName::kClassID, &BaseName::RegisterClass, #ClassName, \
                               int(sizeof(ClassName)), &Produce, false);                          \
    }                                                                                             \
private:

#define REGISTER_ABSTRACT_CLASS(ClassName, BaseName, ClassIdValue)                                \
    KYREL_CLASS_IDENTITY(ClassName, BaseName, ClassIdValue)                                       \
    static Object* Produce(MemLabel, ObjectCreationMode) { return nullptr; }                      \
    static void RegisterClass()                                                                   \
    {                                                                                             \
        RegisterClassAfterBase(ClassIdValue, BaseName::kClassID, &BaseName::RegisterClass, #ClassName, \
                               int(sizeof(ClassName)), &Produce, true);                           \
    }                                                                                             \
private:

#define IMPLEMENT_CLASS_WITH_CALLBACKS(ClassName, initFunction, graphicsInitFunction, cleanupFunction) \
    void ClassName::RegisterClassCallbacks()                                                      \
    {                                                                                             \
        SetClassCallbacks(ClassName::kClassID, &ClassName::RegisterClass,                         \
                          initFunction, graphicsInitFunction, cleanupFunction);                  \
    }

#define IMPLEMENT_CLASS(ClassName) IMPLEMENT_CLASS_WITH_CALLBACKS(ClassName, nullptr, nullptr, nullptr)

// Declares the four virtual operations that run the class's field list on the four transfer
// backends; IMPLEMENT_OBJECT_SERIALIZE (ObjectSerialize.h) defines them.
#define DECLARE_OBJECT_SERIALIZE()                                                                \
public:                                                                                           \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);                   \
    void WriteObject(BinaryWriteTransfer& transfer) override;                                     \
    void ReadObject(BinaryReadTransfer& transfer) override;                                       \
    void RemapObjectReferences(RemapReferencesTransfer& transfer) override;                       \
    void BuildObjectTypeTree(TypeTreeBuilder& transfer) override;                                 \
private:
