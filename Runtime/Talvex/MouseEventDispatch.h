#pragma once
// Once per frame, after the GUI events: the scripts' mouse events (KyrelEngine.SendMouseEvents),
// only when the build settings record that the project uses them.
void SendScriptMouseEvents(bool guiUsedMouse);
// Whether the last pass found nothing to track (no camera, no hit entered or pressed), the
// answer taken once: the frame's hook then marks itself idle until a camera is listed.
bool TakeScriptMousePassFoundNothing();
