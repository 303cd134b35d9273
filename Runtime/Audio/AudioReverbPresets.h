#pragma once
// The reverb presets the reverb filter and the reverb zone choose by code: 0 switches the
// reverb off, 1 to 26 are the standard environments. Any other code, negative ones included,
// selects the component's own settings.
#include "substitutes/audiokit/AudioKit.h"

enum { kReverbPresetCount = 27, kReverbPresetUser = 27 };

// The preset's record for codes 0 to 26, else null (the caller's own settings).
const audiokit::ReverbProperties* GetReverbPreset(int code);
