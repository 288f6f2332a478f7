// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Checks frames korva-player saved of the game, where the scene's lighting and the HUD over it leave no exact colour
// to expect:
//   korva-check-game-frames FRAME.png CHECK [CHECK ...]
// Checks, each over a rectangle X0,Y0,X1,Y1 of screen pixels from the lower left ([X0, X1) x [Y0, Y1)):
//   shade R,G,B RECT MIN   at least MIN pixels of RECT are lit shades of the albedo (R, G, B) (0 to 1): the pixel is
//                          k x albedo x 255 for one k from 0.1 to 1.6, each channel clamped to 255, within 8 levels
//                          (a diffuse-lit object of the colour shader: ambient plus sun, any strength);
//   white RECT MIN         at least MIN pixels of RECT are white, every channel 230 or more: the HUD's text, which
//                          the lit scene behind it never reaches (no material of the game is that light);
//   over R,G,B,A RECT      every pixel of RECT, one pixel in from its edges, is the colour (R, G, B) (0 to 255) at
//                          alpha A (0 to 1) blended over something: each channel between A x C and A x C + (1 - A)
//                          x 255, within 2 levels; and at least one pixel of the ring of 4 pixels around RECT is not
//                          (the image ends at the rectangle's edge).
//   face RECT MIN          at least MIN pixels of RECT, one pixel in from its edges, differ by more than 40 levels in
//                          a channel from the rectangle's most common colour: a widget shows a picture or a text, not
//                          one flat colour;
//   shadow R,G,B,AR,AG,AB RECT MIN
//                          the pixels of RECT within 12 levels of (R, G, B) (0 to 255) form one 4-connected region
//                          of at least MIN pixels, joined where the object casting it (lit shades of the albedo
//                          (AR, AG, AB)) stands in front of it, and the region has no holes: every other pixel of
//                          RECT is reached from RECT's edge without crossing a shadow pixel.
//   korva-check-game-frames --follows FRAME_A FRAME_B R,G,B DISTANCE
// checks that both frames show at least 200 pixels of lit shades of (R, G, B) and that their centres lie within
// DISTANCE pixels of each other: an object the camera follows stays in its place on screen while it moves.
//   korva-check-game-frames --differ FRAME_A FRAME_B SHARE
// checks that at least SHARE (0 to 1) of the pixels of two frames of one size differ by more than 24 levels in a
// channel: two screens that must not look alike.
// Every check prints one line; exit 0 when all pass, 1 when one fails, 2 on bad arguments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FramePng.h"

namespace
{
struct GameFrameRect
{
    int x0, y0, x1, y1;
};

bool ParseGameFrameRect(const char* text, const FramePng& frame, GameFrameRect& out)
{
    char tail = 0;
    if (std::sscanf(text, "%d,%d,%d,%d%c", &out.x0, &out.y0, &out.x1, &out.y1, &tail) != 4 || out.x0 >= out.x1 ||
        out.y0 >= out.y1)
        return false;
    out.x0 = std::max(out.x0, 0);
    out.y0 = std::max(out.y0, 0);
    out.x1 = std::min(out.x1, static_cast<int>(frame.width));
    out.y1 = std::min(out.y1, static_cast<int>(frame.height));
    return out.x0 < out.x1 && out.y0 < out.y1;
}

bool ParseNumbers(const char* text, int count, double* out)
{
    const char* cursor = text;
    for (int i = 0; i < count; ++i)
    {
        char* end = nullptr;
        out[i] = std::strtod(cursor, &end);
        if (end == cursor || (i + 1 < count ? *end != ',' : *end != '\0'))
            return false;
        cursor = end + 1;
    }
    return true;
}

// Whether the pixel is albedo x k x 255 (each channel clamped) for one k in [0.1, 1.6], within 8 levels.
bool IsShadeOf(const unsigned char* pixel, const double* albedo)
{
    constexpr double kShadeTolerance = 8.0;
    // The channels below 255 fix k; try the least-squares k of those, then check every channel.
    double dot = 0.0, norm = 0.0;
    for (int c = 0; c < 3; ++c)
        if (pixel[c] < 250)
        {
            dot += pixel[c] * albedo[c] * 255.0;
            norm += albedo[c] * albedo[c] * 255.0 * 255.0;
        }
    if (norm == 0.0)
        return false;
    const double k = dot / norm;
    if (k < 0.1 || k > 1.6)
        return false;
    for (int c = 0; c < 3; ++c)
        if (std::abs(pixel[c] - std::min(255.0, k * albedo[c] * 255.0)) > kShadeTolerance)
            return false;
    return true;
}

struct ShadeCount
{
    long count = 0;
    double centreX = 0.0;
    double centreY = 0.0;
};

ShadeCount CountShades(const FramePng& frame, const GameFrameRect& rect, const double* albedo)
{
    ShadeCount result;
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
            if (IsShadeOf(frame.At(x, y), albedo))
            {
                ++result.count;
                result.centreX += x;
                result.centreY += y;
            }
    if (result.count > 0)
    {
        result.centreX /= static_cast<double>(result.count);
        result.centreY /= static_cast<double>(result.count);
    }
    return result;
}

bool CheckShade(const FramePng& frame, const double* albedo, const GameFrameRect& rect, long minimum, const char* rectText)
{
    const ShadeCount shades = CountShades(frame, rect, albedo);
    const bool pass = shades.count >= minimum;
    std::printf("shade of (%g, %g, %g) in %s: %ld pixels (at least %ld), centre (%.1f, %.1f)%s\n", albedo[0], albedo[1],
                albedo[2], rectText, shades.count, minimum, shades.centreX, shades.centreY, pass ? "" : " MISMATCH");
    return pass;
}

bool CheckWhite(const FramePng& frame, const GameFrameRect& rect, long minimum, const char* rectText)
{
    long white = 0;
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
        {
            const unsigned char* p = frame.At(x, y);
            if (p[0] >= 230 && p[1] >= 230 && p[2] >= 230)
                ++white;
        }
    const bool pass = white >= minimum;
    std::printf("white in %s: %ld pixels (at least %ld)%s\n", rectText, white, minimum, pass ? "" : " MISMATCH");
    return pass;
}

bool IsOver(const unsigned char* pixel, const double* colour)
{
    const double alpha = colour[3];
    for (int c = 0; c < 3; ++c)
    {
        const double low = alpha * colour[c];
        if (pixel[c] < low - 2.0 || pixel[c] > low + (1.0 - alpha) * 255.0 + 2.0)
            return false;
    }
    return true;
}

bool CheckOver(const FramePng& frame, const double* colour, const GameFrameRect& rect, const char* rectText)
{
    long wrong = 0;
    int firstX = -1, firstY = -1;
    for (int y = rect.y0 + 1; y < rect.y1 - 1; ++y)
        for (int x = rect.x0 + 1; x < rect.x1 - 1; ++x)
            if (!IsOver(frame.At(x, y), colour) && wrong++ == 0)
            {
                firstX = x;
                firstY = y;
            }
    long ringOutside = 0;
    constexpr int kRing = 4;
    for (int y = rect.y0 - kRing; y < rect.y1 + kRing; ++y)
        for (int x = rect.x0 - kRing; x < rect.x1 + kRing; ++x)
        {
            const bool inside = x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
            if (inside || x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height))
                continue;
            if (!IsOver(frame.At(x, y), colour))
                ++ringOutside;
        }
    const bool pass = wrong == 0 && ringOutside > 0;
    std::printf("(%g, %g, %g) at alpha %g over %s: %ld pixels inside are not%s, %ld around it are not%s\n", colour[0], colour[1],
                colour[2], colour[3], rectText, wrong,
                wrong > 0 ? (" (first at (" + std::to_string(firstX) + ", " + std::to_string(firstY) + "))").c_str() : "",
                ringOutside, pass ? "" : " MISMATCH");
    return pass;
}

bool FarApart(const unsigned char* a, const unsigned char* b, int levels)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > levels)
            return true;
    return false;
}

bool CheckFace(const FramePng& frame, const GameFrameRect& rect, long minimum, const char* rectText)
{
    std::map<unsigned long, long> counts;
    for (int y = rect.y0 + 1; y < rect.y1 - 1; ++y)
        for (int x = rect.x0 + 1; x < rect.x1 - 1; ++x)
        {
            const unsigned char* p = frame.At(x, y);
            ++counts[(static_cast<unsigned long>(p[0]) << 16) | (static_cast<unsigned long>(p[1]) << 8) | p[2]];
        }
    unsigned long common = 0;
    long commonCount = -1;
    for (const auto& [colour, count] : counts)
        if (count > commonCount)
        {
            common = colour;
            commonCount = count;
        }
    const unsigned char ground[3] = {static_cast<unsigned char>(common >> 16), static_cast<unsigned char>(common >> 8),
                                     static_cast<unsigned char>(common)};
    long differing = 0;
    for (int y = rect.y0 + 1; y < rect.y1 - 1; ++y)
        for (int x = rect.x0 + 1; x < rect.x1 - 1; ++x)
            differing += FarApart(frame.At(x, y), ground, 40) ? 1 : 0;
    const bool pass = differing >= minimum;
    std::printf("face in %s: %ld pixels differ from its colour (%d, %d, %d) (at least %ld)%s\n", rectText, differing, ground[0],
                ground[1], ground[2], minimum, pass ? "" : " MISMATCH");
    return pass;
}

// 4-connected flood fill from `start` over the pixels whose `mask` entry equals `from`, setting them to `to`; the
// number of pixels filled.
long FillRegion(std::vector<int>& mask, int width, int height, int start, int from, int to)
{
    long filled = 0;
    std::vector<int> stack = {start};
    mask[static_cast<size_t>(start)] = to;
    while (!stack.empty())
    {
        const int at = stack.back();
        stack.pop_back();
        ++filled;
        const int x = at % width;
        const int y = at / width;
        const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : next)
        {
            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                continue;
            const int n = ny * width + nx;
            if (mask[static_cast<size_t>(n)] == from)
            {
                mask[static_cast<size_t>(n)] = to;
                stack.push_back(n);
            }
        }
    }
    return filled;
}

bool CheckShadow(const FramePng& frame, const double* values, const GameFrameRect& rect, long minimum, const char* rectText)
{
    // The rectangle's pixels: 1 shadow, 2 the object casting it, 0 anything else. Regions of shadow and object
    // pixels are numbered from 10 (those without a shadow pixel do not count); then the pixels that are not shadow
    // and are reached from the edge become 3, and the others left at 0 are holes.
    const int width = rect.x1 - rect.x0;
    const int height = rect.y1 - rect.y0;
    const unsigned char shadow[3] = {static_cast<unsigned char>(values[0]), static_cast<unsigned char>(values[1]),
                                     static_cast<unsigned char>(values[2])};
    std::vector<int> mask(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned char* p = frame.At(rect.x0 + x, rect.y0 + y);
            mask[static_cast<size_t>(y * width + x)] = !FarApart(p, shadow, 12) ? 1 : IsShadeOf(p, values + 3) ? 2 : 0;
        }
    std::vector<int> shadowPixels = mask; // kept apart: the region numbering below overwrites the classes
    std::vector<int> joined(mask.size(), 0);
    for (size_t i = 0; i < mask.size(); ++i)
        joined[i] = mask[i] != 0 ? 1 : 0;
    long regions = 0, largest = 0;
    for (size_t i = 0; i < joined.size(); ++i)
        if (joined[i] == 1 && shadowPixels[i] == 1)
        {
            const int number = 10 + static_cast<int>(regions++);
            FillRegion(joined, width, height, static_cast<int>(i), 1, number);
            long shadowCount = 0;
            for (size_t j = 0; j < joined.size(); ++j)
                shadowCount += joined[j] == number && shadowPixels[j] == 1 ? 1 : 0;
            largest = std::max(largest, shadowCount);
        }
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = shadowPixels[i] == 1 ? 1 : 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x == 0 || y == 0 || x == width - 1 || y == height - 1) && mask[static_cast<size_t>(y * width + x)] == 0)
                FillRegion(mask, width, height, y * width + x, 0, 3);
    const long holes = static_cast<long>(std::count(mask.begin(), mask.end(), 0));
    const bool pass = regions == 1 && largest >= minimum && holes == 0;
    std::printf("shadow (%g, %g, %g) in %s: %ld regions, the largest %ld pixels (at least %ld), %ld pixels in holes%s\n",
                values[0], values[1], values[2], rectText, regions, largest, minimum, holes, pass ? "" : " MISMATCH");
    return pass;
}

bool ReadGameFrame(const char* path, FramePng& frame)
{
    std::string error;
    if (ReadFramePng(path, frame, error))
        return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

int CheckFollows(char** argv)
{
    FramePng frames[2];
    double albedo[3] = {};
    char* end = nullptr;
    const double distance = std::strtod(argv[3], &end);
    if (!ParseNumbers(argv[2], 3, albedo) || end == argv[3] || *end != '\0')
    {
        std::fprintf(stderr, "usage: korva-check-game-frames --follows FRAME_A FRAME_B R,G,B DISTANCE\n");
        return 2;
    }
    ShadeCount shades[2];
    for (int i = 0; i < 2; ++i)
    {
        if (!ReadGameFrame(argv[i], frames[i]))
            return 1;
        const GameFrameRect whole{0, 0, static_cast<int>(frames[i].width), static_cast<int>(frames[i].height)};
        shades[i] = CountShades(frames[i], whole, albedo);
        std::printf("%s: %ld pixels of the shade, centre (%.1f, %.1f)\n", argv[i], shades[i].count, shades[i].centreX,
                    shades[i].centreY);
    }
    const double apart = std::hypot(shades[0].centreX - shades[1].centreX, shades[0].centreY - shades[1].centreY);
    const bool pass = shades[0].count >= 200 && shades[1].count >= 200 && apart <= distance;
    std::printf("centres %.1f pixels apart (at most %g)%s\n", apart, distance, pass ? "" : " MISMATCH");
    return pass ? 0 : 1;
}

int CheckDiffer(char** argv)
{
    FramePng frames[2];
    char* end = nullptr;
    const double share = std::strtod(argv[2], &end);
    if (end == argv[2] || *end != '\0' || share < 0.0 || share > 1.0)
    {
        std::fprintf(stderr, "usage: korva-check-game-frames --differ FRAME_A FRAME_B SHARE\n");
        return 2;
    }
    for (int i = 0; i < 2; ++i)
        if (!ReadGameFrame(argv[i], frames[i]))
            return 1;
    if (frames[0].width != frames[1].width || frames[0].height != frames[1].height)
    {
        std::printf("%s and %s differ in size MISMATCH\n", argv[0], argv[1]);
        return 1;
    }
    long differing = 0;
    for (unsigned y = 0; y < frames[0].height; ++y)
        for (unsigned x = 0; x < frames[0].width; ++x)
            differing += FarApart(frames[0].At(x, y), frames[1].At(x, y), 24) ? 1 : 0;
    const double measured = static_cast<double>(differing) / (static_cast<double>(frames[0].width) * frames[0].height);
    const bool pass = measured >= share;
    std::printf("%s and %s: %.3f of the pixels differ (at least %g)%s\n", argv[0], argv[1], measured, share,
                pass ? "" : " MISMATCH");
    return pass ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--follows") == 0)
        return CheckFollows(argv + 2);
    if (argc == 5 && std::strcmp(argv[1], "--differ") == 0)
        return CheckDiffer(argv + 2);
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: korva-check-game-frames FRAME.png CHECK [CHECK ...]\n"
                             "       korva-check-game-frames --follows FRAME_A FRAME_B R,G,B DISTANCE\n"
                             "       korva-check-game-frames --differ FRAME_A FRAME_B SHARE\n");
        return 2;
    }
    FramePng frame;
    if (!ReadGameFrame(argv[1], frame))
        return 1;
    bool pass = true;
    for (int i = 2; i < argc;)
    {
        // The kind, then its colour (none for "white" and "face"), its rectangle and its minimum count (none for
        // "over").
        const std::string kind = argv[i];
        const bool hasColour = kind != "white" && kind != "face";
        const bool hasMinimum = kind != "over";
        const int arguments = (hasColour ? 1 : 0) + 1 + (hasMinimum ? 1 : 0);
        const bool known = kind == "shade" || kind == "white" || kind == "over" || kind == "face" || kind == "shadow";
        const int colourValues = kind == "over" ? 4 : kind == "shadow" ? 6 : 3;
        double colour[6] = {};
        GameFrameRect rect{};
        char* end = nullptr;
        long minimum = 0;
        bool good = known && i + arguments < argc;
        if (good && hasColour)
            good = ParseNumbers(argv[i + 1], colourValues, colour);
        const char* rectText = good ? argv[i + (hasColour ? 2 : 1)] : "";
        good = good && ParseGameFrameRect(rectText, frame, rect);
        if (good && hasMinimum)
        {
            const char* minimumText = argv[i + arguments];
            minimum = std::strtol(minimumText, &end, 10);
            good = end != minimumText && *end == '\0' && minimum >= 1;
        }
        if (!good)
        {
            std::fprintf(stderr, "bad check at '%s'\n", argv[i]);
            return 2;
        }
        if (kind == "shade")
            pass = CheckShade(frame, colour, rect, minimum, rectText) && pass;
        else if (kind == "white")
            pass = CheckWhite(frame, rect, minimum, rectText) && pass;
        else if (kind == "face")
            pass = CheckFace(frame, rect, minimum, rectText) && pass;
        else if (kind == "shadow")
            pass = CheckShadow(frame, colour, rect, minimum, rectText) && pass;
        else
            pass = CheckOver(frame, colour, rect, rectText) && pass;
        i += arguments + 1;
    }
    return pass ? 0 : 1;
}
