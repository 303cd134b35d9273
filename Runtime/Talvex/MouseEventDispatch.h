#pragma once
// Once per frame, after the GUI events: the scripts' mouse events (KyrelEngine.SendMouseEvents),
// only when the build settings record that the project uses them.
void SendScriptMouseEvents(bool guiUsedMouse);
