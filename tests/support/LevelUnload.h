#pragma once
// Unloads everything a test program's loaded levels left: every game object with its
// components, then every other object that is no manager. The engine stays up.
void UnloadLevelObjects();
