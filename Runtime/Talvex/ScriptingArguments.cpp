/*
 * Fills the fixed argument block for a managed call and tracks which slots own a collector handle.
 * Each add releases whatever handle its slot still has, stores the cell and its kind, then
 * advances the count; the held mask, not the count, decides what is freed at the end.
 */
#include "Runtime/Talvex/ScriptingArguments.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/ScriptingUtility.h"

// The mask ends the loop early: with slots 0 and 2 held it is 5, becomes 4, then 0, and slot 3 is
// not visited.
void ScriptingArguments::ReleaseAll()
{
    // Arguments dropped by ClampToMethod still hold their handles.
    for (int i = 0; m_HeldMask != 0 && i < kMaxArguments; ++i)
        ReleaseSlot(i);
}

void ScriptingArguments::ReleaseHandle(int index)
{
    FreeGCHandle(m_Handles[index]);
    m_HeldMask &= ~(1u << index);
}

void ScriptingArguments::ReportFull()
{
    ErrorString("ScriptingArguments: a managed call takes at most 10 arguments; the argument was not added");
}

// The caller must have checked HasRoom; there is no bounds test here.
bool ScriptingArguments::AddManaged(ScriptingObjectPtr object, Kind kind)
{
    // After a clamp from 3 arguments to 1, the next add reuses slot 1, whose old handle would leak
    // if simply overwritten.
    ReleaseSlot(m_Count);
    m_Arguments[m_Count] = object;
    m_Kinds[m_Count] = kind;
    if (object != nullptr)
    {
        m_Handles[m_Count] = CreateGCHandle(object);
        m_HeldMask |= 1u << m_Count;
    }
    else
        m_MayHoldNull = true;
    m_Count++;
    return true;
}

bool ScriptingArguments::AddFloat(float value)
{
    int32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return AddValue(bits, kFloat);
}

bool ScriptingArguments::AddString(const char* utf8)
{
    // Checked before the string is created, so a full block allocates nothing.
    if (!HasRoom())
        return false;
    return AddManaged(reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString(utf8)), kString);
}

bool ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    if (!HasRoom())
        return false;
    return AddManaged(object, kObject);
}

bool ScriptingArguments::AddStruct(void* address)
{
    if (!HasRoom())
        return false;
    ReleaseSlot(m_Count);
    m_Arguments[m_Count] = address;
    m_Kinds[m_Count] = kStruct;
    m_MayHoldNull |= address == nullptr;
    m_Count++;
    return true;
}

bool ScriptingArguments::AddIntPtr(void* pointer)
{
    if (!HasRoom())
        return false;
    ReleaseSlot(m_Count);
    m_Arguments[m_Count] = pointer;
    m_Kinds[m_Count] = kIntPtr;
    m_MayHoldNull |= pointer == nullptr;
    m_Count++;
    return true;
}

void ScriptingArguments::ClampToMethod(ScriptingMethod method)
{
    const int parameters = GetScriptingMethodParameterCount(method);
    // The dropped arguments stay held until the block goes; they are no longer passed.
    if (parameters < m_Count)
        m_Count = parameters;
}

bool ScriptingArguments::MatchesMethod(ScriptingMethod method) const
{
    return GetScriptingMethodParameterCount(method) == m_Count;
}
