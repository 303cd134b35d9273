#pragma once
// The built-in GUI skin "GameSkin/GameSkin.guiskin": a GUISkin script object whose twenty styles
// draw generated nine-slice backgrounds (the table's "GameSkin/*.png" textures) in the built-in
// font, with the padding and margins of a readable default.
#include <vector>

class Object;
class SerializedFileWriter;

// Makes the skin, its script asset and its textures (appended to `made`) and adds them to the
// built-in file being written. Needs the engine's managed assembly loaded; false, after a line on
// standard error, when an object cannot be made.
bool AddBuiltinSkin(SerializedFileWriter& writer, std::vector<Object*>& made, Object& font);
