#pragma once
// GUI windows: scripts declare them every event; the list remembers each window's rect, depth
// order, focus and managed window function between events, routes input to the window under
// the mouse or the focused one, draws them on repaint and drops those not declared during the
// last layout event. The managed side (window functions, handles) hands its functions in
// through GUIWindowHooks.
#include <cstdint>
#include <vector>
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/UTF16String.h"

struct GUIWindow
{
    int id = 0;
    ObjectGUIState objectGUIState;
    Rectf rect = Rectf(0, 0, 0, 0);
    int depth = -1; // -1 for a new or just-clicked window until the next sort
    GUIContent title;
    bool used = false;
    bool moved = false;
    bool forceRect = false;
    // Managed handles for one event; 0 = none. The style's native record is kept beside its
    // handle for drawing the frame.
    uint32_t functionHandle = 0;
    uint32_t skinHandle = 0;
    uint32_t styleHandle = 0;
    const GUIStyle* style = nullptr;
    // The GUI state at declaration.
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    int enabled = 1;
    Matrix4x4f matrix = Matrix4x4f::identity;
};

struct GUIWindowList
{
    std::vector<GUIWindow*> windows; // by depth, front first
    int focusedWindowID = -1;
    bool needsSort = false;
    GUIWindow* currentWindow = nullptr;

    ~GUIWindowList();
};

struct GUIWindowHooks
{
    // Runs the window's managed function (the managed side ends the GUI call on an exception).
    void (*callWindowFunction)(GUIState& state, GUIWindow& window) = nullptr;
    void (*releaseHandle)(uint32_t handle) = nullptr;
};
GUIWindowHooks& GetGUIWindowHooks();

namespace GUIWindows
{
// The declaration; returns the rect to use. The handles become the window's (the old ones are
// released).
Rectf DoWindow(GUIState& state, int id, const Rectf& rect, uint32_t functionHandle, const GUIContent& title, const GUIStyle* style,
               uint32_t styleHandle, uint32_t skinHandle, bool forceRect);
void MoveWindow(GUIState& state, int id, const Rectf& rect);
// (0, 0, 0, 0) for an id without a window.
Rectf GetWindowRect(const GUIState& state, int id);
GUIWindow* GetFocusedWindow(GUIState& state);
void BeginWindows(GUIState& state);
void EndWindows(GUIState& state);
void ReleaseHandles(GUIState& state);
} // namespace GUIWindows
