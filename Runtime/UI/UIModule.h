#pragma once
// The UI module's record: the classes CanvasRenderer, CanvasGroup, RectTransform and Canvas
// (registered in that order), their internal calls and the canvas manager's frame hooks.
struct ModuleInstallation;

void InstallUIModule(ModuleInstallation& installation);
// Registers the UI system's internal calls (the record's part; tests call it).
void RegisterUIInternalCalls();
