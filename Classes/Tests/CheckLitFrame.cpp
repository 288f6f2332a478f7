// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Checks the lighting of a saved frame of the game's first level, computed here without the engine:
//   korva-check-lit-frame FRAME.png X Y SURFACE [X Y SURFACE ...]
// SURFACE names what the pixel shows: "ground-top" (normal +Y), "ground-front" (normal -Z, facing the camera),
// "jumper-unlit" (a side of the jumper facing away from the sun: ambient light only), "ground-shadow" (the ground's
// top in the jumper's shadow: ambient light only), "zone-top" (the top of a landing-zone marker, normal +Y) or "sky"
// (the camera's background colour). The level has one white directional light of intensity 1 shining along (-0.3, -1, 0.4) and
// flat ambient light of 0.2; the expected colour is albedo x (ambient + max(0, n . -L) x intensity), where the
// ambient term goes through the engine's ambient probe (sRGB to linear, painted into 8-bit cube faces) and back
// through the shader's gamma rule. Each channel must lie within 3 levels. Exit 0 when all match, 1 otherwise.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kLitTolerance = 3;

struct Albedo
{
    double r, g, b;
};
constexpr Albedo kGroundAlbedo = {0.36, 0.58, 0.28}; // "Ground Material"
constexpr Albedo kJumperAlbedo = {0.9, 0.35, 0.15};  // the jumper's body
constexpr Albedo kZoneAlbedo = {0.9, 0.7, 0.2};      // "Zone Material"
constexpr int kSky[3] = {49, 77, 121};               // the main camera's background colour

double SRGBToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The shader's gamma rule for the linear ambient term.
double LinearToGamma(double c)
{
    return std::max(1.055 * std::pow(std::max(c, 0.0), 1.0 / 2.4) - 0.055, 0.0);
}

// The flat ambient colour 0.2 as the shader receives it: linear, stored in 8 bits per face, gamma encoded again.
double AmbientTerm()
{
    const double linear = SRGBToLinear(0.2);
    const double quantized = std::floor(linear * 255.0 + 0.5) / 255.0;
    return LinearToGamma(quantized);
}

double Diffuse(double nx, double ny, double nz)
{
    const double lx = -0.3, ly = -1.0, lz = 0.4;
    const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
    return std::max(0.0, -(nx * lx + ny * ly + nz * lz) / length);
}

std::vector<int> Lit(const Albedo& albedo, double diffuse)
{
    const double light = AmbientTerm() + diffuse;
    auto channel = [light](double a) { return static_cast<int>(std::min(a * light, 1.0) * 255.0 + 0.5); };
    return {channel(albedo.r), channel(albedo.g), channel(albedo.b)};
}

bool Expected(const std::string& surface, std::vector<int>& out)
{
    if (surface == "ground-top")
        out = Lit(kGroundAlbedo, Diffuse(0, 1, 0));
    else if (surface == "ground-front")
        out = Lit(kGroundAlbedo, Diffuse(0, 0, -1));
    else if (surface == "jumper-unlit")
        out = Lit(kJumperAlbedo, 0.0);
    else if (surface == "ground-shadow")
        out = Lit(kGroundAlbedo, 0.0);
    else if (surface == "zone-top")
        out = Lit(kZoneAlbedo, Diffuse(0, 1, 0));
    else if (surface == "sky")
        out = {kSky[0], kSky[1], kSky[2]};
    else
        return false;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || (argc - 2) % 3 != 0)
    {
        std::fprintf(stderr, "usage: korva-check-lit-frame FRAME.png X Y SURFACE [X Y SURFACE ...]\n");
        return 2;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, argv[1]) == 0)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        std::fprintf(stderr, "%s: %s\n", argv[1], image.message);
        return 1;
    }
    int failures = 0;
    for (int i = 2; i + 2 < argc; i += 3)
    {
        const int x = std::atoi(argv[i]);
        const int y = std::atoi(argv[i + 1]);
        const std::string surface = argv[i + 2];
        std::vector<int> expected;
        if (!Expected(surface, expected))
        {
            std::fprintf(stderr, "unknown surface '%s'\n", surface.c_str());
            return 2;
        }
        if (x < 0 || y < 0 || static_cast<unsigned>(x) >= image.width || static_cast<unsigned>(y) >= image.height)
        {
            std::fprintf(stderr, "(%d, %d) lies outside the %ux%u frame\n", x, y, image.width, image.height);
            return 1;
        }
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
        bool match = true;
        for (int c = 0; c < 3; ++c)
            match = match && std::abs(p[c] - expected[c]) <= kLitTolerance;
        std::printf("%s at (%d, %d): (%d, %d, %d), expected (%d, %d, %d)%s\n", surface.c_str(), x, y, p[0], p[1], p[2],
                    expected[0], expected[1], expected[2], match ? "" : " MISMATCH");
        if (!match)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
