#pragma once
// The managed runtime's side of the object model's managed-twin seam (IScriptingObjectBridge).

// Installed by the scripting manager once the runtime runs; removed when it goes (only when it
// is still the installed one).
void InstallTalvexObjectBridge();
void RemoveTalvexObjectBridge();
