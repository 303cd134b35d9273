#pragma once
// Questions the renderer asks the player.

// -1 without player settings; else the settings' validated colour space (0 gamma, 1 linear when
// the device can render in linear space).
int GetActiveColorSpace();
