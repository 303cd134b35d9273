/*
 * Turns string keys into the UI library's English messages and labels through a constant table
 * that is searched from the top. UIStringText does the lookup and the other functions build on it:
 * one tests whether a key exists, one makes a string object, and two fill in placeholders. An
 * unknown key is not an error: the key itself comes back as the text, so a missing entry shows up
 * as its name in the output. No state changes, so the calls can come in any order.
 */
#include "scripting/ui/UIStrings.h"
#include <cstring>
#include "talvex/corlib/String.h"

namespace KyrelEngine::UI
{
namespace
{
struct UIStringEntry
{
    const char* key;
    const char* text;
};

// Keys must be unique, since the first match wins and a later duplicate would not be reached. The
// placeholders have to agree with the arguments at the call: ToggleGroup.NotInGroup is formatted
// with the toggle as {0} and the group as {1}. Spaces at the start or end of a text are part of it
// and separate it from what is joined to it.
const UIStringEntry kUIStrings[] = {
    {"IndexedSet.InsertNotSupported", "An indexed set keeps no order, so it cannot insert at a position."},
    {"IndexedSet.EnumeratorNotImplemented", "An indexed set is walked by index and Count, not by an enumerator."},
    {"IndexedSet.DuplicateValue", "The value is already held at another index of the set."},
    {"Registry.GraphicRebuildDuringGraphicUpdate", "{0} asked for a graphic rebuild while the graphic rebuild runs; it is not queued."},
    {"Registry.UnregisterDuringRebuild", "{0} asked to leave a rebuild queue while that queue is being rebuilt; it stays."},
    {"ObjectPool.AlreadyReleased", "Pool error: the element released is already idle in the pool; it is not taken back twice."},
    {"EventSystem.NestedSelectionPrefix", "Selecting "},
    {"EventSystem.NestedSelectionSuffix", " was refused: a selection change is already being sent."},
    {"EventSystem.SelectedLabel", "Selected: "},
    {"EventSystem.NoModule", "No input module"},
    {"ExecuteEvents.InvalidEventData", "Event data of type {0} given to a handler that takes {1}"},
    {"ExecuteEvents.InvalidCast", "A handler of {0} was expected, a {1} was found."},
    {"ExecuteEvents.NullResults", "The results list is null"},
    {"PointerEventData.Position", "position: "},
    {"PointerEventData.Delta", "delta: "},
    {"PointerEventData.EligibleForClick", "eligibleForClick: "},
    {"PointerEventData.PointerEnter", "pointerEnter: "},
    {"PointerEventData.PointerPress", "pointerPress: "},
    {"PointerEventData.LastPress", "lastPress: "},
    {"PointerEventData.PointerDrag", "pointerDrag: "},
    {"PointerEventData.UseDragThreshold", "useDragThreshold: "},
    {"RaycastResult.Name", "gameObject: "},
    {"RaycastResult.Module", " camera: "},
    {"RaycastResult.Distance", " distance: "},
    {"RaycastResult.Index", " index: "},
    {"RaycastResult.Depth", " depth: "},
    {"RaycastResult.WorldNormal", " worldNormal: "},
    {"RaycastResult.WorldPosition", " worldPosition: "},
    {"RaycastResult.SortOrderPriority", " sortOrderPriority: "},
    {"RaycastResult.RenderOrderPriority", " renderOrderPriority: "},
    {"RaycastResult.SortingLayer", " sortingLayer: "},
    {"RaycastResult.SortingOrder", " sortingOrder: "},
    {"PointerInputModule.Module", "Input module: "},
    {"PointerInputModule.Pointer", "Pointer "},
    {"TouchInputModule.Fake", "Touches faked with the mouse"},
    {"TouchInputModule.Touch", "Real touches"},
    {"TweenRunner.NoContainer", "A tween was started on a runner that has no coroutine container; nothing runs."},
    {"StencilMaterial.NoStencil", "Material {0} has no stencil reference property; the graphic draws unclipped."},
    {"StencilMaterial.CopyName", "Stencil Id:{0}, {1} (stencil copy)"},
    {"Mask.NoColorMask", "Material {0} has no colour mask property; the mask graphic stays visible."},
    {"Mask.CopyName", "Mask material of {0} (colour mask copy)"},
    {"Image.AlphaTestFailed", "The alpha test of this image could not read its sprite's texture ({0}); the hit counts as valid. Make the texture readable for alpha tests."},
    {"LayoutRebuilder.Name", "(Layout Rebuilder for) {0}"},
    {"ToggleGroup.NotInGroup", "Toggle {0} is not part of ToggleGroup {1}"},
};
} // namespace

// The key must not be null, as strcmp reads it. For an unknown key the result is the caller's own
// pointer and is valid only as long as that key is.
const char* UIStringText(const char* key)
{
    for (const UIStringEntry& entry : kUIStrings)
    {
        if (strcmp(entry.key, key) == 0)
            return entry.text;
    }
    return key;
}

bool UIStringHasKey(const char* key)
{
    // Compares addresses, not characters: UIStringText hands back the very pointer it was given
    // when it finds no entry. Returning a copy of the key there would make this test true for
    // unknown keys.
    return UIStringText(key) != key;
}

TalvexString* UIString(const char* key)
{
    return TalvexStringNew(UIStringText(key));
}

TalvexString* UIStringFormat(const char* key, TalvexObject* arg0)
{
    // With an unknown key the key serves as the format; having no placeholder, it appears alone
    // and the argument is left out.
    return TalvexString_Format(UIString(key), arg0);
}

TalvexString* UIStringFormat(const char* key, TalvexObject* arg0, TalvexObject* arg1)
{
    return TalvexString_Format(UIString(key), arg0, arg1);
}
} // namespace KyrelEngine::UI
