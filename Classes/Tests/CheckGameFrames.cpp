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
//   korva-check-game-frames --follows FRAME_A FRAME_B R,G,B DISTANCE
// checks that both frames show at least 200 pixels of lit shades of (R, G, B) and that their centres lie within
// DISTANCE pixels of each other: an object the camera follows stays in its place on screen while it moves.
// Every check prints one line; exit 0 when all pass, 1 when one fails, 2 on bad arguments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--follows") == 0)
        return CheckFollows(argv + 2);
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: korva-check-game-frames FRAME.png CHECK [CHECK ...]\n"
                             "       korva-check-game-frames --follows FRAME_A FRAME_B R,G,B DISTANCE\n");
        return 2;
    }
    FramePng frame;
    if (!ReadGameFrame(argv[1], frame))
        return 1;
    bool pass = true;
    for (int i = 2; i < argc;)
    {
        // The kind, then its colour (none for "white"), its rectangle and its minimum count (none for "over").
        const std::string kind = argv[i];
        const bool hasColour = kind != "white";
        const bool hasMinimum = kind != "over";
        const int arguments = (hasColour ? 1 : 0) + 1 + (hasMinimum ? 1 : 0);
        const bool known = kind == "shade" || kind == "white" || kind == "over";
        double colour[4] = {};
        GameFrameRect rect{};
        char* end = nullptr;
        long minimum = 0;
        bool good = known && i + arguments < argc;
        if (good && hasColour)
            good = ParseNumbers(argv[i + 1], kind == "over" ? 4 : 3, colour);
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
        else
            pass = CheckOver(frame, colour, rect, rectText) && pass;
        i += arguments + 1;
    }
    return pass ? 0 : 1;
}
