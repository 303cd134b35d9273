#pragma once
// The fixed argument block every call from the engine into managed code hands to the
// runtime: at most ten arguments, each with a kind and the pointer the runtime receives.
//
// Strings and objects held here are kept alive through collector handles while the block
// lives, wherever the block itself lives (engine heap included), so a collection during the
// call frees none of them. The block points into itself and is not copyable.
#include <cstdint>
#include "Runtime/Talvex/ScriptingTypes.h"

class ScriptingArguments
{
public:
    enum { kMaxArguments = 10 };
    enum Kind
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kObject = 4,
        kStruct = 5,
        kIntPtr = 6,
    };

    ScriptingArguments() : m_Count(0), m_HeldMask(0), m_MayHoldNull(false) {}
    ~ScriptingArguments()
    {
        if (m_HeldMask != 0)
            ReleaseAll();
    }
    ScriptingArguments(const ScriptingArguments&) = delete;
    ScriptingArguments& operator=(const ScriptingArguments&) = delete;

    // Each add stores at position GetCount() and counts it. A full block refuses the add with
    // an error and changes nothing (false).
    bool AddBoolean(bool value) { return AddValue(value ? 1 : 0, kBoolean); }
    bool AddInt(int32_t value) { return AddValue(value, kInt); }
    bool AddFloat(float value);
    // A new managed string of the UTF-8 text.
    bool AddString(const char* utf8);
    bool AddObject(ScriptingObjectPtr object);
    // The address itself: the value must outlive the call.
    bool AddStruct(void* address);
    bool AddIntPtr(void* pointer);

    int GetCount() const { return m_Count; }
    int GetKind(int index) const { return m_Kinds[index]; }
    void* GetArgument(int index) const { return m_Arguments[index]; }
    // What the runtime receives.
    void** GetArgumentVector() { return m_Arguments; }
    // False while every cell added so far holds a pointer (value cells always do).
    bool MayHoldNull() const { return m_MayHoldNull; }

    // Drops arguments from the end when the method takes fewer.
    void ClampToMethod(ScriptingMethod method);
    bool MatchesMethod(ScriptingMethod method) const;

private:
    bool HasRoom() const
    {
        if (m_Count < kMaxArguments)
            return true;
        ReportFull();
        return false;
    }
    static void ReportFull();
    void ReleaseAll();
    void ReleaseSlot(int index)
    {
        if (m_HeldMask & (1u << index))
            ReleaseHandle(index);
    }
    void ReleaseHandle(int index);
    bool AddValue(int32_t bits, Kind kind)
    {
        if (!HasRoom())
            return false;
        ReleaseSlot(m_Count);
        m_Values[m_Count] = bits;
        m_Arguments[m_Count] = &m_Values[m_Count];
        m_Kinds[m_Count] = kind;
        m_Count++;
        return true;
    }
    bool AddManaged(ScriptingObjectPtr object, Kind kind);

    // A new block is all zeros (kind 0, null), whatever the memory held: a cell read past the
    // count then holds nothing stale. The handles are read only under the mask.
    int32_t m_Values[kMaxArguments] = {};
    void* m_Arguments[kMaxArguments] = {};
    int32_t m_Kinds[kMaxArguments] = {};
    int32_t m_Count;
    // Bit i: slot i holds a collector handle in m_Handles[i].
    uint32_t m_HeldMask;
    // Set by an add of a null pointer and kept: the runtime then tests the cells it reads.
    bool m_MayHoldNull;
    TalvexGCHandle m_Handles[kMaxArguments];
};
