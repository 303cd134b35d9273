#pragma once
// The base of every asynchronous operation a script can wait on (level and asset loads,
// bundle loads). Reference counted: whoever keeps an operation retains it, and the last
// release deletes it. A coroutine that yields an operation parks itself in it through the
// coroutine callback, which the operation calls once when it completes.
#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    typedef void (*CoroutineCallback)(Object* owner, void* userData);
    typedef void (*CoroutineCleanup)(void* userData);

    AsyncOperation() : m_ReferenceCount(1), m_Callback(nullptr), m_Cleanup(nullptr), m_UserData(nullptr), m_OwnerInstanceID(0) {}
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain() { m_ReferenceCount.fetch_add(1); }
    // Deletes the operation when the count reaches zero.
    void Release()
    {
        if (m_ReferenceCount.fetch_sub(1) == 1)
            delete this;
    }
    int GetReferenceCount() const { return m_ReferenceCount.load(); }

    virtual bool IsDone() = 0;

    // All null clears the callback (without calling the clean-up).
    void SetCoroutineCallback(CoroutineCallback callback, Object* owner, void* userData, CoroutineCleanup cleanup);
    bool HasCoroutineCallback() const { return m_Callback != nullptr; }
    // On completion: the owner, looked up by instance ID, gets the callback when it is still
    // alive; then the clean-up runs and the callback is cleared.
    void InvokeCoroutine();
    // For a wait that is dropped: only the clean-up runs, and the callback is cleared.
    void CleanupCoroutine();

protected:
    virtual ~AsyncOperation() {}

private:
    std::atomic<int32_t> m_ReferenceCount;
    CoroutineCallback m_Callback;
    CoroutineCleanup m_Cleanup;
    void* m_UserData;
    int m_OwnerInstanceID;
};
