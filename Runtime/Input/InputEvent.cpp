/*
 * Copies input events together with their command name and keeps them in a first-in, first-out
 * queue. Each event owns a separate malloc'd name, so events can be stored, popped and destroyed
 * independently.
 */
#include "Runtime/Input/InputEvent.h"
#include <cstdlib>
#include <cstring>

namespace
{
char* DuplicateName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = strlen(name);
    // The extra byte holds the terminator, which the memcpy brings along.
    char* copy = static_cast<char*>(malloc(length + 1));
    memcpy(copy, name, length + 1);
    return copy;
}
} // namespace

InputEvent::InputEvent()
    : type(kInputEventIgnore), mousePosition(0.0f, 0.0f), delta(0.0f, 0.0f), button(0), modifiers(0), pressure(0.0f),
      clickCount(0), character(0), keyCode(0), commandName(nullptr)
{
}

InputEvent::InputEvent(const InputEvent& other) : commandName(nullptr)
{
    CopyFrom(other);
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    // Freeing our name first would free the source's name when both are the same record.
    if (this == &other)
        return *this;
    free(commandName);
    commandName = nullptr;
    CopyFrom(other);
    return *this;
}

InputEvent::~InputEvent()
{
    free(commandName);
}

void InputEvent::CopyFrom(const InputEvent& other)
{
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    // Overwrites the pointer without freeing it: callers must have released the old name, as the
    // assignment operator does.
    commandName = DuplicateName(other.commandName);
}

void InputEvent::SetCommandName(const char* name)
{
    // Copied before the old name is freed, so passing this event's own GetCommandName() works.
    char* copy = DuplicateName(name);
    free(commandName);
    commandName = copy;
}

void InputEventQueue::QueueEvent(const InputEvent& event)
{
    if (event.type == kInputEventIgnore)
        return;
    m_Events.push_back(event);
}

bool InputEventQueue::PopEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    // The assignment gives out its own copy of the name before pop_front destroys the stored one.
    out = m_Events.front();
    m_Events.pop_front();
    return true;
}

void InputEventQueue::Erase(size_t index)
{
    if (index < m_Events.size())
        m_Events.erase(m_Events.begin() + std::ptrdiff_t(index));
}

InputEventQueue& GetInputEventQueue()
{
    // Never deleted, so the queue stays usable while other static objects are destroyed at exit.
    static InputEventQueue* queue = new InputEventQueue();
    return *queue;
}
