#pragma once
// Where the generated room's furnished part stands in the hall. The furniture, the appear points
// and the heal items are laid out around a camera at (0, 1.4, -0.5) looking along +z with the
// floor at 0; the room turns and moves that layout so that the camera lands where the HUD's
// first preset puts the player's eye: the rig at (12.46, -2.222, 6.022) turned -60 degrees, its
// camera mount 0.5 above and 1 behind it. The layout's floor then lies 0.48 above the hall's, on
// a base of its own. The story's lessons and the first-appearance scenes, which name places in
// the hall itself, then see the same room as free play does.
#include <cmath>

namespace roomframe
{
inline constexpr double kYawDegrees = -60.0;
inline constexpr double kLayoutEye[3] = {0.0, 1.4, -0.5};
inline constexpr double kHallEye[3] = {13.326, -1.722, 5.522};
inline constexpr double kFloorDrop = 3.122;

struct Point
{
    double x, y, z;
};

// A layout point in the hall: turned about the eye by the yaw, the floor dropped to the hall's.
inline Point InHall(double x, double y, double z)
{
    const double yaw = kYawDegrees * M_PI / 180.0;
    const double dx = x - kLayoutEye[0], dz = z - kLayoutEye[2];
    // A turn about +y by the yaw takes the layout's right (+x) to (cos, -sin) and its forward
    // (+z) to (sin, cos).
    return {kHallEye[0] + dx * std::cos(yaw) + dz * std::sin(yaw), y - kFloorDrop, kHallEye[2] - dx * std::sin(yaw) + dz * std::cos(yaw)};
}
// A hall point back in the layout (the floor at 0).
inline Point InLayout(double x, double y, double z)
{
    const double yaw = kYawDegrees * M_PI / 180.0;
    const double dx = x - kHallEye[0], dz = z - kHallEye[2];
    return {kLayoutEye[0] + dx * std::cos(yaw) - dz * std::sin(yaw), y + kFloorDrop, kLayoutEye[2] + dx * std::sin(yaw) + dz * std::cos(yaw)};
}
} // namespace roomframe
