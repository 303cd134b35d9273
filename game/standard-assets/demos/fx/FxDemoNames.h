#pragma once
// The names the particle tester passes to the engine as text: the three resource folders its
// prefabs load from and the captions of its category toggles (the explosion and flare toggles
// show their folders' names). The data tool writes the prefabs into the same folders.
namespace FxDemoNames
{
inline constexpr const char* kExplosionsFolder = "Explosions";
inline constexpr const char* kFlaresFolder = "Flares";
inline constexpr const char* kFlamesFolder = "DirectionalFlames";

inline constexpr const char* kExplosionsCaption = kExplosionsFolder;
inline constexpr const char* kFlaresCaption = kFlaresFolder;
inline constexpr const char* kFlamesCaption = "Flames";

// An explosion's instance lives this long (seconds).
inline constexpr float kExplosionLifetime = 10.0f;
// The item list's scroll view.
inline constexpr float kItemListWidth = 250.0f;
inline constexpr float kItemListHeight = 550.0f;
inline constexpr float kToggleRowGap = 20.0f;
} // namespace FxDemoNames
