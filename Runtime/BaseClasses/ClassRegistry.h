#pragma once
// The class registry: ClassID to class record (name, base, size, factory), class names back
// to identifiers, the derivation test as one bit lookup, and the per-class start-up and
// clean-up callbacks run in identifier order. Written on the main thread at engine start,
// read-only (and read without locking from every thread) afterwards.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/STLAllocator.h"

class Object;

typedef Object* (*ObjectFactoryFunction)(MemLabel label, ObjectCreationMode mode);
typedef void (*ClassCallbackFunction)();

// The tables have room for the identifiers 0 to 235.
enum { kClassIdCount = 236 };

struct ClassRecord
{
    const ClassRecord* base;       // direct base; null for Object or a base unregistered at the time
    ObjectFactoryFunction factory; // null for Object; abstract classes make nothing
    int classID;
    EngineString name;             // as type trees and messages spell it
    int instanceSize;              // sizeof the class's object
    bool isAbstract;
};

// Records the four callbacks of a class (each may be null). A second call for the same
// identifier is reported as an error and replaces the first set.
void SetClassCallbacks(int classID, ClassCallbackFunction registerClass, ClassCallbackFunction init,
                       ClassCallbackFunction graphicsInit, ClassCallbackFunction cleanup);

// The register callback recorded for the class, or null. Lets a register callback register
// a base whose class it does not know at compile time.
ClassCallbackFunction GetClassRegisterCallback(int classID);

// A class built in an area above the engine's class list (which registers a placeholder for
// every class it does not name) hands its RegisterClassCallbacks in from a static initialiser
// of its area; the class list calls that instead of registering the placeholder. Answers true,
// so that it can initialise a static (KYREL_REGISTER_BUILT_CLASS in the class's .cpp).
bool SetBuiltClassCallbacks(int classID, ClassCallbackFunction registerClassCallbacks);
// What a built class handed in, or null.
ClassCallbackFunction GetBuiltClassCallbacks(int classID);
#define KYREL_REGISTER_BUILT_CLASS(ClassName)                                                     \
    static const bool s_##ClassName##IsBuilt = SetBuiltClassCallbacks(ClassName::kClassID, &ClassName::RegisterClassCallbacks);

// Adds a record; an identifier that already has one is ignored silently. The base pointer is
// the base's record if that is registered already (Object passes -1).
void AddClassRecord(int classID, int baseClassID, const char* name, int instanceSize,
                    ObjectFactoryFunction factory, bool isAbstract);

// The register callback of the registration macros: runs the base's register callback first
// when the base has no record yet, then adds the record.
void RegisterClassAfterBase(int classID, int baseClassID, ClassCallbackFunction registerBase, const char* name,
                            int instanceSize, ObjectFactoryFunction factory, bool isAbstract);

// Runs the register callbacks in ascending ClassID, then builds the registered set and the
// derivation matrix.
void BuildClassTables();
void RunClassInitCallbacks();
void RunClassGraphicsInitCallbacks();
// Runs the clean-up callbacks, then frees the callback table.
void RunClassCleanupCallbacks();

const ClassRecord* ClassRecordForId(int classID);
// The empty string (one shared object) for an unregistered identifier.
const EngineString& ClassNameForId(int classID);
// -1 when no class has exactly that name.
int ClassIdForName(const char* name);
int ClassIdForName(const EngineString& name);
const EngineString& ClassNameOfObject(const Object* object);
// The direct base's ClassID; 0 when the class has no base or is not registered.
int GetSuperClassId(int classID);
// Appends, in ascending ClassID, every registered class derived from base (base included),
// leaving out the abstract ones when excludeAbstract is set.
void CollectDerivedClasses(int baseClassID, std::vector<int>* out, bool excludeAbstract);

namespace ClassRegistryDetail
{
    // Bit (derived * kClassIdCount + base), least significant bit first; null before BuildClassTables.
    extern const uint64_t* derivationMatrix;
}

// Whether derived is base or one of its descendants. A class derives from itself; an
// unregistered or out-of-range identifier derives from nothing.
inline bool IsDerivedFrom(int derived, int base)
{
    const uint64_t* matrix = ClassRegistryDetail::derivationMatrix;
    if (static_cast<unsigned>(derived) >= unsigned(kClassIdCount) || static_cast<unsigned>(base) >= unsigned(kClassIdCount) || matrix == nullptr)
        return false;
    const unsigned bit = unsigned(derived) * unsigned(kClassIdCount) + unsigned(base);
    return ((matrix[bit >> 6] >> (bit & 63)) & 1u) != 0;
}

// Made and freed by the object registry's start-up and clean-up callbacks.
void CreateClassRegistryTables();
void DestroyClassRegistryTables();
