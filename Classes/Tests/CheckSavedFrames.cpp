// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Checks the frames korva-player saved: korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A [drawn]
// Every frame-NNNNN.png below COUNT must exist and be WIDTH x HEIGHT. Without "drawn" each holds only the pixel
// (R, G, B, A) (the clear colour); with it each holds that pixel and others too (something was drawn over it), and
// no pixel is the error shader's magenta (a material whose shader could not be used draws in it).
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const bool drawn = argc == 10 && std::strcmp(argv[9], "drawn") == 0;
    if (argc != 9 && !drawn)
    {
        std::fprintf(stderr, "usage: korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A [drawn]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const unsigned width = static_cast<unsigned>(std::atoi(argv[3]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[4]));
    const unsigned char expected[4] = {
        static_cast<unsigned char>(std::atoi(argv[5])), static_cast<unsigned char>(std::atoi(argv[6])),
        static_cast<unsigned char>(std::atoi(argv[7])), static_cast<unsigned char>(std::atoi(argv[8]))};
    for (int frame = 0; frame < count; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
        const std::string path = folder + name;
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
            return 1;
        }
        if (image.width != width || image.height != height)
        {
            std::fprintf(stderr, "%s: %ux%u, expected %ux%u\n", path.c_str(), image.width, image.height, width, height);
            png_image_free(&image);
            return 1;
        }
        image.format = PNG_FORMAT_RGBA;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
        {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
            return 1;
        }
        size_t differing = 0;
        size_t errorShaded = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            if (pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 255)
                ++errorShaded;
            if (std::memcmp(&pixels[i], expected, 4) == 0)
                continue;
            if (!drawn)
            {
                std::fprintf(stderr, "%s: pixel %zu is (%d, %d, %d, %d)\n", path.c_str(), i / 4, pixels[i], pixels[i + 1],
                             pixels[i + 2], pixels[i + 3]);
                return 1;
            }
            ++differing;
        }
        const size_t total = pixels.size() / 4;
        if (drawn && errorShaded != 0)
        {
            std::fprintf(stderr, "%s: %zu pixels are the error shader's magenta\n", path.c_str(), errorShaded);
            return 1;
        }
        if (drawn && (differing == 0 || differing == total))
        {
            std::fprintf(stderr, "%s: %s pixel is (%d, %d, %d, %d)\n", path.c_str(), differing == 0 ? "every" : "no", expected[0],
                         expected[1], expected[2], expected[3]);
            return 1;
        }
        if (drawn)
            std::printf("%s: %ux%u, %zu of %zu pixels drawn over (%d, %d, %d, %d)\n", path.c_str(), width, height, differing, total,
                        expected[0], expected[1], expected[2], expected[3]);
        else
            std::printf("%s: %ux%u, every pixel (%d, %d, %d, %d)\n", path.c_str(), width, height, expected[0], expected[1],
                        expected[2], expected[3]);
    }
    return 0;
}
