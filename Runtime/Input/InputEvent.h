#pragma once
// One discrete input event (a mouse press, release, move or drag, a key, a GUI pass) and the
// engine's queue of pending events. The touch emulation fills the queue once a frame; the
// immediate-mode GUI drains it, and the player loop clears it at the end of every frame.
#include <cstddef>
#include <cstdint>
#include <deque>
#include "Runtime/Math/Vector2.h"

enum InputEventType
{
    kInputEventMouseDown = 0,
    kInputEventMouseUp = 1,
    kInputEventMouseMove = 2,
    kInputEventMouseDrag = 3,
    kInputEventRepaint = 7,
    kInputEventIgnore = 11,
    kInputEventUsed = 12,
};

struct InputEvent
{
    InputEvent();
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // A copy of name (null clears it).
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return commandName; }

    int32_t type;
    Vector2f mousePosition;
    Vector2f delta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;

private:
    void CopyFrom(const InputEvent& other);
    // Owned, NUL-terminated, or null.
    char* commandName;
};

class InputEventQueue
{
public:
    // Stores a copy; an event of type 11 (ignore) is dropped.
    void QueueEvent(const InputEvent& event);
    // Copies the first event out and removes it; false when empty.
    bool PopEvent(InputEvent& out);
    size_t GetCount() const { return m_Events.size(); }
    const InputEvent& Get(size_t index) const { return m_Events[index]; }
    void Erase(size_t index);
    void Clear() { m_Events.clear(); }

private:
    std::deque<InputEvent> m_Events;
};

InputEventQueue& GetInputEventQueue();
