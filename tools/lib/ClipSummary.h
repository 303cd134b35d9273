#pragma once
// The text kyrel-dump prints for an AnimationClip: its type, rate, wrap mode, storage, range
// and duration; each curve with its path, attribute, key count and key range; each event; and
// the muscle clip's window and array sizes when it has one.
#include <string>

class AnimationClip;

std::string FormatClipSummary(AnimationClip& clip);
