#pragma once
// How many native gradients the scripts' KyrelEngine.Gradient objects hold now: one from each
// Init until its Cleanup (the managed finalizer's work).
int GetLiveScriptGradientCount();
