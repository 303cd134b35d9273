#pragma once
// The UI demo's level (kyrel-mkdata --demo ui): a camera with a PhysicsRaycaster looking at a
// cube with a BoxCollider, an EventSystem with a TouchInputModule, and on the cube an
// EventTrigger whose entries call the sample script UIDemoLogger by name: the click entry its
// OnClicked ("clicked Cube"), the drag entries OnDragBegun, OnDragged and OnDragEnded. The
// trigger's entries are written through the script-field serializer as the trigger's fields.
#include <vector>

class Object;
class SerializedFileWriter;
class TalvexManager;

bool AddUIDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting);
