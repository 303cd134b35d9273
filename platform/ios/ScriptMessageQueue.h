#pragma once
// Messages from native code (plugins) to the game's scripts: a game object path, a method name
// and a value. Any thread may queue; the player loop delivers once per frame on the main
// thread, in queue order. The queue's mutex is recursive and held for the whole delivery, so a
// script that queues (through a plugin) while being delivered to adds to the same pass.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScriptMessageArgument
{
    enum Kind { kNone = 1, kInteger = 2, kFloat = 3, kString = 4, kArray = 5 };
    int kind = kNone;
    int32_t intValue = -1;
    float floatValue = -1.0f;
    std::string stringValue;
    std::vector<ScriptMessageArgument> arrayValue;
};

struct ScriptMessage
{
    std::string objectName;
    std::string methodName;
    ScriptMessageArgument argument;
};

// Null strings are taken as empty ones.
void QueueScriptMessage(const char* objectName, const char* methodName, const char* message);
// Calls deliver for each queued message in order, messages queued meanwhile included, then
// empties the queue. The message stays valid while deliver runs.
void ForEachQueuedScriptMessage(const std::function<void(const ScriptMessage&)>& deliver);
size_t GetQueuedScriptMessageCount();
