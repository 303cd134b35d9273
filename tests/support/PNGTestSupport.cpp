/*
 * Reads and writes PNG files through libpng's simplified interface, compares images pixel by pixel
 * and builds small meshes to draw. A golden check loads the reference bottom row first, lets
 * CompareImages count and describe the pixels that are off, and writes the drawn image to disk
 * only when too many are. Pixel buffers are tightly packed RGBA, four bytes per pixel. The mesh
 * builders return newly created objects that this code does not delete.
 */
#include "tests/support/PNGTestSupport.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Meshes/Mesh.h"

int ReadPNGColourType(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return -1;
    // The colour type sits at offset 25: 8 signature bytes, 8 for the chunk's length and type, 8
    // for width and height, then 1 for the bit depth. A shorter file gives -1.
    unsigned char header[26] = {};
    const size_t got = fread(header, 1, sizeof(header), file);
    fclose(file);
    return got == sizeof(header) ? header[25] : -1;
}

bool ReadPNGFile(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The format must be chosen before PNG_IMAGE_SIZE, which derives the bytes per pixel from it.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    width = int(image.width);
    height = int(image.height);
    png_image_free(&image);
    return ok;
}

bool ReadPNGBottomUp(const std::string& path, int width, int height, std::vector<uint8_t>& rgba)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    const bool sized = int(image.width) == width && int(image.height) == height;
    // The buffer has the requested size, not the file's, so decoding runs only when both agree. On
    // a mismatch the caller gets zeros and false.
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    // A negative row stride makes the library fill the buffer from its last row up.
    const bool ok = sized && png_image_finish_read(&image, nullptr, rgba.data(), -width * 4, nullptr) != 0;
    // After a size mismatch the decoding step was skipped, so this call releases what opening the
    // file allocated.
    png_image_free(&image);
    return ok;
}

bool WritePNGBottomUp(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // The writer reads width * height * 4 bytes, so a shorter buffer is refused before the library
    // touches it.
    if (rgba.size() < size_t(width) * size_t(height) * 4)
        return false;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), -width * 4, nullptr) != 0;
}

std::string TestDataPath(const std::string& name)
{
    return std::string(KYREL_TEST_DATA_DIR) + "/" + name;
}

ImageDifference CompareImages(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int width, int tolerance)
{
    ImageDifference result;
    std::vector<std::pair<int, size_t>> offPixels; // difference, pixel index
    for (size_t i = 0; i + 3 < actual.size() && i + 3 < expected.size(); i += 4)
    {
        int difference = 0;
        // A pixel's difference is that of its worst channel: 10 20 30 255 against 12 20 25 255
        // gives 5, which is off at tolerance 3.
        for (int c = 0; c < 4; c++)
            difference = std::max(difference, std::abs(int(actual[i + c]) - int(expected[i + c])));
        result.worst = std::max(result.worst, difference);
        if (difference > tolerance)
            offPixels.push_back({difference, i / 4});
    }
    // A size mismatch counts every pixel one image lacks as off.
    const size_t larger = std::max(actual.size(), expected.size()) / 4, common = std::min(actual.size(), expected.size()) / 4;
    // With 4 pixels against 6, the two unmatched ones are added to off, and worst becomes 255
    // whatever the shared pixels show.
    result.off = int(offPixels.size() + (larger - common));
    if (larger != common)
        result.worst = 255;

    const size_t shown = std::min<size_t>(offPixels.size(), 4);
    // Only the four largest differences need ordering. Ties go to the lower pixel index, so equal
    // images always give the same message.
    std::partial_sort(offPixels.begin(), offPixels.begin() + std::ptrdiff_t(shown), offPixels.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
    for (size_t k = 0; k < shown; k++)
    {
        const size_t pixel = offPixels[k].second;
        const uint8_t* a = &actual[pixel * 4];
        const uint8_t* e = &expected[pixel * 4];
        if (!result.worstPixels.empty())
            result.worstPixels += "; ";
        // The index splits into column and row: pixel 130 in an image 64 wide is 2,2.
        result.worstPixels += std::to_string(pixel % size_t(width)) + "," + std::to_string(pixel / size_t(width)) + ": " + std::to_string(a[0]) +
                              " " + std::to_string(a[1]) + " " + std::to_string(a[2]) + " " + std::to_string(a[3]) + ", expected " +
                              std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]) + " " + std::to_string(e[3]);
    }
    return result;
}

void ExpectMatchesGolden(const std::string& name, const std::vector<uint8_t>& image, int width, int height, int tolerance, int offPerThousand)
{
    const std::string golden = TestDataPath(name);
    // A freshly written golden is still read back and compared below, so the write itself is
    // checked as well.
    if (std::getenv("KYREL_WRITE_GOLDEN") != nullptr)
    {
        ASSERT_TRUE(WritePNGBottomUp(golden, width, height, image)) << golden;
    }
    std::vector<uint8_t> reference;
    ASSERT_TRUE(ReadPNGBottomUp(golden, width, height, reference)) << golden;
    const ImageDifference difference = CompareImages(image, reference, width, tolerance);
    // Integer division rounds down: 64 x 64 pixels at 5 per thousand allow 20480 / 1000 = 20
    // pixels off.
    const int allowed = width * height * offPerThousand / 1000;
    if (difference.off <= allowed)
        return;
    // The size test keeps the offset from wrapping below zero on short names; "cube.png" becomes
    // "cube-actual.png", and a name without the extension is kept whole.
    const std::string stem = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? name.substr(0, name.size() - 4) : name;
    const std::string actualPath = stem + "-actual.png";
    const bool written = WritePNGBottomUp(actualPath, width, height, image);
    ADD_FAILURE() << name << ": " << difference.off << " pixels more than " << tolerance << "/255 off (at most " << allowed
                  << " may be); worst " << difference.worst << " at " << difference.worstPixels << " (rows bottom-up); "
                  << (written ? "the image drawn is in " + actualPath : "writing the image drawn to " + actualPath + " failed");
}

Mesh* MakeUnitCubeMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f faceNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Vector3f positions[24], normals[24];
    uint32_t indices[36];
    for (int f = 0; f < 6; f++)
    {
        // Two axes in the face with u x v = n.
        const Vector3f n = faceNormals[f];
        // The faces along y take the x axis, the others the y axis, so u is never parallel to n
        // and the cross product below cannot vanish.
        const Vector3f u = std::fabs(n.y) > 0.5f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        const Vector3f v = Cross(n, u);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int c = 0; c < 4; c++)
        {
            // For n = (1, 0, 0), u is (0, 1, 0) and v is (0, 0, 1), so corner -1, -1 lands at
            // (0.5, -0.5, -0.5).
            positions[f * 4 + c] = (n + u * corners[c][0] + v * corners[c][1]) * 0.5f;
            normals[f * 4 + c] = n;
        }
        const uint32_t base = uint32_t(f * 4);
        // Both triangles share the diagonal from corner 0 to corner 2; the second face, with base
        // 4, gets 4 5 6 and 4 6 7.
        const uint32_t face[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        for (int i = 0; i < 6; i++)
            indices[f * 6 + i] = face[i];
    }
    mesh->SetVertices(positions, 24);
    mesh->SetNormals(normals, 24);
    EXPECT_TRUE(mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles));
    return mesh;
}

Mesh* MakeQuadMesh(float x0, float y0, float x1, float y1)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    // With x0 < x1 and y0 < y1 the corners run in the same order as on the cube's +z face;
    // swapping one pair turns the quad round.
    const Vector3f positions[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    mesh->SetVertices(positions, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
    return mesh;
}

Mesh* MakeFloorMesh(float half)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    // The second corner steps along z and the third along x, and z cross x is +y, which matches
    // the normals below and the cube's winding rule.
    const Vector3f positions[4] = {{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
    const Vector3f normals[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
    return mesh;
}
