// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "FramePng.h"

#include <png.h>

#include <cstring>

// Reads in the two steps of libpng's simplified API and sizes the buffer between them. A failure
// of the first step leaves `out` untouched; a failure of the second leaves it with the new size
// and pixels that must not be used.
bool ReadFramePng(const std::string& path, FramePng& out, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // Set before PNG_IMAGE_SIZE, which takes the four bytes per pixel from it.
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.pixels.assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0)
    {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
