#pragma once
// Reading back the PNG files the player and the screenshot code write, comparing what a device
// drew with the committed golden images, and the few meshes the pixel suites draw.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class Mesh;

// The colour type byte of a PNG's header (2: RGB, 6: RGBA); -1 when the file is unreadable.
int ReadPNGColourType(const std::string& path);

// Decodes a PNG into RGBA32 rows, top row first; false when the file is missing or damaged.
bool ReadPNGFile(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

// RGBA32 rows bottom row first, as the devices read a target back (the file holds them top row
// first); false when the file is missing, damaged or not width x height.
bool ReadPNGBottomUp(const std::string& path, int width, int height, std::vector<uint8_t>& rgba);
bool WritePNGBottomUp(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

// The path of a file in the source tree's tests/data folder, wherever the suite runs from.
std::string TestDataPath(const std::string& name);

// The RGBA pixel at (x, y) of an image width pixels wide.
inline const uint8_t* PixelAt(const std::vector<uint8_t>& rgba, int x, int y, int width = 64)
{
    return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
}
inline uint8_t* PixelAt(std::vector<uint8_t>& rgba, int x, int y, int width = 64)
{
    return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
}

// A colour value in 0..1 as the byte an 8-bit target stores.
inline uint8_t UnitToByte(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// How far one RGBA image is from another of the same width: the pixels off by more than the
// tolerance in any channel, the largest difference, and the few worst pixels described
// ("x,y: r g b a, expected r g b a"; y counts rows as the images hold them).
struct ImageDifference
{
    int off = 0;
    int worst = 0;
    std::string worstPixels;
};
ImageDifference CompareImages(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int width, int tolerance);

// Expects the image (rows bottom-up, as read back) to match tests/data/<name>: within tolerance/255
// in every channel for all but offPerThousand / 1000 of the pixels. KYREL_WRITE_GOLDEN=1 writes the
// golden first. On a failure the image drawn is written beside the build ("<name>-actual.png" in
// the working folder) and the message names the worst pixels.
void ExpectMatchesGolden(const std::string& name, const std::vector<uint8_t>& image, int width = 64, int height = 64, int tolerance = 3,
                         int offPerThousand = 5);

// A unit cube about the origin with one normal per face (24 vertices), corners clockwise seen
// from outside (the front-face winding).
Mesh* MakeUnitCubeMesh();
// A quad in the plane z = 0 from (x0, y0) to (x1, y1), positions only.
Mesh* MakeQuadMesh(float x0, float y0, float x1, float y1);
// A square floor in the plane y = 0 from -half to half in x and z, facing up.
Mesh* MakeFloorMesh(float half);
