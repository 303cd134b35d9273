#include "platform/ios/ScriptMessageQueue.h"
#include <atomic>
#include <deque>
#include "Runtime/Threads/Mutex.h"

namespace
{
// Made on first use and never destroyed: plugins may queue until the process ends.
struct Queue
{
    Mutex mutex;
    // A deque keeps the message being delivered in place while the pass appends to it.
    std::deque<ScriptMessage> messages;
    // Whether messages holds any: the frame's pass looks at this alone while none is queued.
    std::atomic<bool> any{false};
};

Queue& GetQueue()
{
    static Queue* queue = new Queue();
    return *queue;
}
} // namespace

void QueueScriptMessage(const char* objectName, const char* methodName, const char* message)
{
    ScriptMessage entry;
    entry.objectName = objectName != nullptr ? objectName : "";
    entry.methodName = methodName != nullptr ? methodName : "";
    entry.argument.kind = ScriptMessageArgument::kString;
    entry.argument.stringValue = message != nullptr ? message : "";
    Queue& queue = GetQueue();
    Mutex::AutoLock lock(queue.mutex);
    queue.messages.push_back(std::move(entry));
    queue.any.store(true, std::memory_order_release);
}

void ForEachQueuedScriptMessage(const std::function<void(const ScriptMessage&)>& deliver)
{
    Queue& queue = GetQueue();
    // One queued from another thread after this look waits for the next pass, as it would
    // had it come after the pass took the lock.
    if (!queue.any.load(std::memory_order_acquire))
        return;
    Mutex::AutoLock lock(queue.mutex);
    for (size_t i = 0; i < queue.messages.size(); i++)
        deliver(queue.messages[i]);
    queue.messages.clear();
    queue.any.store(false, std::memory_order_relaxed);
}

size_t GetQueuedScriptMessageCount()
{
    Queue& queue = GetQueue();
    Mutex::AutoLock lock(queue.mutex);
    return queue.messages.size();
}
