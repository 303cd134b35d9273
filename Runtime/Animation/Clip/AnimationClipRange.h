#pragma once
// Copies of a clip's keyframed curves restricted to a time range (a clip added to a legacy
// Animation under a new name with a frame range): each copy starts at time 0, reproduces the
// source exactly at both range ends and may end with a loop frame one frame after the range
// that closes the loop smoothly.
#include "Runtime/Animation/Clip/AnimationClip.h"

// Every rotation, position, scale and float curve of the source with keys in [min(a, b),
// max(a, b)] is appended to the destination's list of its kind. The loop frame uses the
// source's sample rate and is left out when that rate is not a finite positive number.
void CopyAnimationClipRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float a, float b);

// Whether the copy received keys: fewer than 2 source keys, or a range shorter than 0.001 s
// once clamped to the keys, give none.
template<class T> bool CopyCurveRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& copy, float begin, float end);
// The key at time x on the Hermite segment a..b (a's or b's value beyond it).
template<class T> KeyframeTpl<T> InterpolateCurveKey(const KeyframeTpl<T>& a, const KeyframeTpl<T>& b, float x);
template<class T> void AddLoopFrame(AnimationCurveTpl<T>& curve, float time);
template<class T> void SmoothCurveTangents(AnimationCurveTpl<T>& curve, int index, float bias);
void EnsureQuaternionContinuity(AnimationCurveQuat& curve);
template<class T> int FindNearestKeyIndex(const AnimationCurveTpl<T>& curve, float time);
