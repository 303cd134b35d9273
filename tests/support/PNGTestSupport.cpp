#include "tests/support/PNGTestSupport.h"
#include <png.h>

bool ReadPNGFile(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
    width = int(image.width);
    height = int(image.height);
    png_image_free(&image);
    return ok;
}

std::string TestDataPath(const std::string& name)
{
    return std::string(KYREL_TEST_DATA_DIR) + "/" + name;
}
