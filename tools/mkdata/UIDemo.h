#pragma once
// The UI demo's level (kyrel-mkdata --demo ui): a camera with a PhysicsRaycaster looking at a
// cube with a BoxCollider, an EventSystem with a TouchInputModule, and on the cube an
// EventTrigger whose entries call the sample script UIDemoLogger by name: the click entry its
// OnClicked ("clicked Cube"), the drag entries OnDragBegun, OnDragged and OnDragEnded. The
// trigger's entries are written through the script-field serializer as the trigger's fields.
// Over it an overlay canvas with a GraphicRaycaster holds, from the UI library, a sliced image of
// a 32 x 32 frame sprite (4-pixel border of another colour), a radial fill at a quarter, a mask
// clipping a larger child disc, an outlined disc and a raw image of a 2:1 banner texture, and the
// controls: a button, a toggle group of toggles A (on) and B, a slider from 0 and a clamped
// vertical scroll rect of 20 items in a vertical layout group, each calling the cube's logger,
// and an input field for a name (content type Name, placeholder "Name") whose end of edit calls
// the logger's OnNameEntered; the field draws its own caret (the keyboard's input line hidden).
#include <vector>
#include "Runtime/Math/Vector2.h"

class Object;
class SerializedFileWriter;
class TalvexManager;

// Where the sliced frame sits, from the centre of the 640 x 480 screen, and its size.
inline const Vector2f kUIDemoSlicedCentre(-200.0f, 140.0f);
inline const Vector2f kUIDemoSlicedSize(160.0f, 100.0f);
// The controls' places (from the screen's centre) and sizes; the button image's colour.
inline const Vector2f kUIDemoButtonCentre(-220.0f, 40.0f);
struct UIDemoColour
{
    float r, g, b;
};
inline constexpr UIDemoColour kUIDemoButtonColour{0.5f, 0.8f, 1.0f};
inline const Vector2f kUIDemoToggleACentre(-250.0f, -40.0f);
inline const Vector2f kUIDemoToggleBCentre(-190.0f, -40.0f);
inline const Vector2f kUIDemoSliderCentre(0.0f, -200.0f);
inline constexpr float kUIDemoSliderWidth = 200.0f;
inline const Vector2f kUIDemoListCentre(220.0f, 10.0f);
inline const Vector2f kUIDemoListSize(120.0f, 160.0f);
inline constexpr int kUIDemoListItems = 20;
inline constexpr float kUIDemoListContentHeight = 600.0f;
inline const Vector2f kUIDemoFieldCentre(0.0f, -125.0f);
inline const Vector2f kUIDemoFieldSize(200.0f, 36.0f);
inline constexpr int kUIDemoFieldFontSize = 20;

bool AddUIDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
