// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Checks the frames korva-player saved of the start-up splash screen built by korva-build-data --splash-check:
//   korva-check-splash-frames FOLDER LOGO_FRAME LOGO_ALPHA FIRST-LAST,STEP EARLIEST_SCENE_FRAME
// LOGO_FRAME shows the engine logo alone, unzoomed, centred on the background colour (the pixel at the lower left):
// placed as the splash screen places it (m = the shorter screen side, the logo area's height m x 0.21 centred on
// the screen's middle, the mark's aspect fitted into the full width), each pixel is the background blended towards
// white by the mark's coverage (SplashMark.h, sampled bilinearly at the pixel's centre) times the logo's fade-in
// alpha, every channel within 4. The alpha is measured on the fully covered pixels and must be LOGO_ALPHA within
// 0.03. The frames FIRST to LAST, every STEP-th, run from the logo's fade-out on: while they show the splash screen
// (fewer than a tenth of the pixels off the background by more than 16) their mean brightness never rises; the
// first that shows more is the first level, which must come no earlier than EARLIEST_SCENE_FRAME (the splash
// screen's end), after a frame of the background alone darker than the first of the range. The first level shows
// while the first scene's load may still hold the fade, so its frame is searched for rather than given.
// The figures of every frame are printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FramePng.h"
#include "Tools/DataBuilder/SplashMark.h"

namespace
{
constexpr int kSplashCheckTolerance = 4;

std::string SplashFramePath(const std::string& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
    return folder + name;
}

bool ReadSplashFrame(const std::string& folder, int frame, FramePng& out)
{
    std::string error;
    if (ReadFramePng(SplashFramePath(folder, frame), out, error))
        return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

// The mark's coverage (0 to 1) sampled bilinearly at texture coordinates (u, v), clamped at the edges.
double SampleSplashMark(double u, double v)
{
    const double x = std::clamp(u * kSplashMarkWidth - 0.5, 0.0, kSplashMarkWidth - 1.0);
    const double y = std::clamp(v * kSplashMarkHeight - 0.5, 0.0, kSplashMarkHeight - 1.0);
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, kSplashMarkWidth - 1);
    const int y1 = std::min(y0 + 1, kSplashMarkHeight - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    const double bottom = SplashMarkAlpha(x0, y0) * (1 - fx) + SplashMarkAlpha(x1, y0) * fx;
    const double top = SplashMarkAlpha(x0, y1) * (1 - fx) + SplashMarkAlpha(x1, y1) * fx;
    return (bottom * (1 - fy) + top * fy) / 255.0;
}

double MeanBrightness(const FramePng& frame)
{
    double sum = 0;
    for (size_t i = 0; i < frame.pixels.size(); i += 4)
        sum += frame.pixels[i] + frame.pixels[i + 1] + frame.pixels[i + 2];
    return sum / (3.0 * static_cast<double>(frame.width) * frame.height);
}

bool CheckLogoFrame(const FramePng& frame, double expectedAlpha)
{
    const unsigned char* background = frame.At(0, 0);
    const double w = frame.width;
    const double h = frame.height;
    const double m = std::min(w, h);
    // The logo area's row of height m x 0.21 about the screen's middle, the mark fitted into it.
    const double areaHeight = m * 0.21;
    const double areaY = (h - m) / 4.0 + (h + m) / 4.0 - m * 0.105;
    const double areaWidth = (w + m) / 2.0;
    const double aspect = static_cast<double>(kSplashMarkWidth) / kSplashMarkHeight;
    const double logoWidth = areaHeight * aspect < areaWidth ? areaHeight * aspect : areaWidth;
    const double logoHeight = logoWidth / aspect;
    const double logoX = (w - m) / 4.0 + (areaWidth - logoWidth) / 2.0;
    const double logoY = areaY + (areaHeight - logoHeight) / 2.0;
    auto coverage = [&](int x, int y)
    {
        const double u = (x + 0.5 - logoX) / logoWidth;
        const double v = (y + 0.5 - logoY) / logoHeight;
        return u < 0 || u > 1 || v < 0 || v > 1 ? 0.0 : SampleSplashMark(u, v);
    };
    // The fade-in alpha from the fully covered pixels' brightest channel share.
    double alphaSum = 0;
    int covered = 0;
    for (int y = 0; y < static_cast<int>(frame.height); ++y)
        for (int x = 0; x < static_cast<int>(frame.width); ++x)
            if (coverage(x, y) == 1.0)
            {
                alphaSum += (frame.At(x, y)[0] - background[0]) / (255.0 - background[0]);
                ++covered;
            }
    const double alpha = covered > 0 ? alphaSum / covered : 0.0;
    std::printf("logo frame: background %d,%d,%d, logo %.1f x %.1f at %.1f,%.1f, %d covered pixels, alpha %.3f\n", background[0],
                background[1], background[2], logoWidth, logoHeight, logoX, logoY, covered, alpha);
    if (covered == 0 || std::fabs(alpha - expectedAlpha) > 0.03)
    {
        std::fprintf(stderr, "the logo's alpha is %.3f, expected %.3f\n", alpha, expectedAlpha);
        return false;
    }
    for (int y = 0; y < static_cast<int>(frame.height); ++y)
        for (int x = 0; x < static_cast<int>(frame.width); ++x)
        {
            const double share = coverage(x, y) * alpha;
            const unsigned char* pixel = frame.At(x, y);
            for (int c = 0; c < 3; ++c)
            {
                const double expected = background[c] + (255.0 - background[c]) * share;
                if (std::fabs(pixel[c] - expected) > kSplashCheckTolerance)
                {
                    std::fprintf(stderr, "logo frame pixel %d,%d (from the lower left) channel %d is %d, expected %.1f\n", x, y,
                                 c, pixel[c], expected);
                    return false;
                }
            }
        }
    return true;
}

// The frames after the logo frame: the splash's frames until the first level shows, then that level's frame.
bool CheckFadeAndScene(const std::string& folder, int first, int last, int step, int earliestScene,
                       const unsigned char* background)
{
    double firstMean = -1;
    double previous = 0;
    bool previousIsBackground = false;
    FramePng frame;
    for (int index = first; index <= last; index += step)
    {
        if (!ReadSplashFrame(folder, index, frame))
            return false;
        const double mean = MeanBrightness(frame);
        size_t differing = 0;
        bool onlyBackground = true;
        for (size_t i = 0; i < frame.pixels.size(); i += 4)
        {
            int largest = 0;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(frame.pixels[i + c] - background[c]));
            differing += largest > 16 ? 1 : 0;
            onlyBackground = onlyBackground && largest <= 1;
        }
        const size_t total = frame.pixels.size() / 4;
        std::printf("frame %d: mean brightness %.3f, %zu of %zu pixels off the background\n", index, mean, differing, total);
        if (differing * 10 < total)
        {
            // Still the splash screen: the logo fading out, then the background alone.
            if (firstMean >= 0 && mean > previous)
            {
                std::fprintf(stderr, "frame %d is brighter (%.3f) than the frame before it (%.3f)\n", index, mean, previous);
                return false;
            }
            if (firstMean < 0)
                firstMean = mean;
            previous = mean;
            previousIsBackground = onlyBackground;
            continue;
        }
        if (index < earliestScene)
        {
            std::fprintf(stderr, "the first level shows in frame %d, before the splash screen's end (frame %d)\n", index,
                         earliestScene);
            return false;
        }
        if (firstMean < 0 || !(firstMean > previous) || !previousIsBackground)
        {
            std::fprintf(stderr, "the splash screen does not fade to its background before the first level\n");
            return false;
        }
        std::printf("the first level shows from frame %d\n", index);
        return true;
    }
    std::fprintf(stderr, "the first level is not drawn after the splash screen by frame %d\n", last);
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    int fadeFirst = 0;
    int fadeLast = 0;
    int fadeStep = 0;
    char tail = 0;
    char* alphaEnd = nullptr;
    const double logoAlpha = argc == 6 ? std::strtod(argv[3], &alphaEnd) : 0.0;
    if (argc != 6 || alphaEnd == argv[3] || *alphaEnd != '\0' ||
        std::sscanf(argv[4], "%d-%d,%d%c", &fadeFirst, &fadeLast, &fadeStep, &tail) != 3 || fadeStep <= 0 ||
        fadeFirst >= fadeLast)
    {
        std::fprintf(stderr,
                     "usage: korva-check-splash-frames FOLDER LOGO_FRAME LOGO_ALPHA FIRST-LAST,STEP EARLIEST_SCENE_FRAME\n");
        return 2;
    }
    const std::string folder = argv[1];
    FramePng logo;
    if (!ReadSplashFrame(folder, std::atoi(argv[2]), logo))
        return 1;
    const unsigned char background[3] = {logo.At(0, 0)[0], logo.At(0, 0)[1], logo.At(0, 0)[2]};
    if (!CheckLogoFrame(logo, logoAlpha) ||
        !CheckFadeAndScene(folder, fadeFirst, fadeLast, fadeStep, std::atoi(argv[5]), background))
        return 1;
    std::printf("the splash screen shows the engine logo, fades and reveals the first level\n");
    return 0;
}
