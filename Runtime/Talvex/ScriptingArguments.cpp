#include "Runtime/Talvex/ScriptingArguments.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/ScriptingUtility.h"

ScriptingArguments::ScriptingArguments()
{
    memset(m_Values, 0, sizeof(m_Values));
    memset(m_Arguments, 0, sizeof(m_Arguments));
    memset(m_Kinds, 0, sizeof(m_Kinds));
    memset(m_Handles, 0, sizeof(m_Handles));
    m_Count = 0;
}

ScriptingArguments::~ScriptingArguments()
{
    // Arguments dropped by ClampToMethod still hold their handles.
    for (int i = 0; i < kMaxArguments; ++i)
        ReleaseSlot(i);
}

void ScriptingArguments::ReleaseSlot(int index)
{
    if (m_Handles[index] != 0)
    {
        FreeGCHandle(m_Handles[index]);
        m_Handles[index] = 0;
    }
}

bool ScriptingArguments::HasRoom() const
{
    if (m_Count < kMaxArguments)
        return true;
    ErrorString("ScriptingArguments: a managed call takes at most 10 arguments; the argument was not added");
    return false;
}

bool ScriptingArguments::AddValue(int32_t bits, Kind kind)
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

bool ScriptingArguments::AddManaged(ScriptingObjectPtr object, Kind kind)
{
    ReleaseSlot(m_Count);
    m_Arguments[m_Count] = object;
    m_Kinds[m_Count] = kind;
    m_Handles[m_Count] = object != nullptr ? CreateGCHandle(object) : 0;
    m_Count++;
    return true;
}

bool ScriptingArguments::AddBoolean(bool value)
{
    return AddValue(value ? 1 : 0, kBoolean);
}

bool ScriptingArguments::AddInt(int32_t value)
{
    return AddValue(value, kInt);
}

bool ScriptingArguments::AddFloat(float value)
{
    int32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return AddValue(bits, kFloat);
}

bool ScriptingArguments::AddString(const char* utf8)
{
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
