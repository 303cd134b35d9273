/*
 * Parks at most one coroutine wait in an operation and ends it either by resuming or by dropping
 * it. Both endings copy the fields and clear them before calling out, so a second call finds a
 * null callback and does nothing.
 */
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/BaseClasses/Object.h"

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* owner, void* userData, CoroutineCleanup cleanup)
{
    m_Callback = callback;
    m_Cleanup = cleanup;
    m_UserData = userData;
    // An ID rather than a pointer, so the owner may be destroyed during the wait without leaving a
    // dangling reference here.
    m_OwnerInstanceID = owner != nullptr ? owner->GetInstanceID() : 0;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_Callback == nullptr)
        return;
    // Cleared first: the callback may resume a coroutine that yields this operation again.
    CoroutineCallback callback = m_Callback;
    CoroutineCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    Object* owner = FindObjectById(m_OwnerInstanceID);
    SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    if (owner != nullptr)
        callback(owner, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CleanupCoroutine()
{
    if (m_Callback == nullptr)
        return;
    CoroutineCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    if (cleanup != nullptr)
        cleanup(userData);
}
