#include "platform/ios/ScriptMessageQueue.h"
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
}

void ForEachQueuedScriptMessage(const std::function<void(const ScriptMessage&)>& deliver)
{
    Queue& queue = GetQueue();
    Mutex::AutoLock lock(queue.mutex);
    for (size_t i = 0; i < queue.messages.size(); i++)
        deliver(queue.messages[i]);
    queue.messages.clear();
}

size_t GetQueuedScriptMessageCount()
{
    Queue& queue = GetQueue();
    Mutex::AutoLock lock(queue.mutex);
    return queue.messages.size();
}
