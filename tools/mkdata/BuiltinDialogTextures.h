#pragma once
// The built-in textures of the user authorization dialog ("UserAuthorization/*.png"): a
// warning icon (a yellow triangle with a mark) and the nine-slice backgrounds of its box,
// buttons and window.
#include <vector>

class Object;
class SerializedFileWriter;

// Makes the textures (appended to `made`) and adds them to the built-in file being written;
// false, after a line on standard error, when one cannot be made.
bool AddUserAuthorizationTextures(SerializedFileWriter& writer, std::vector<Object*>& made);
