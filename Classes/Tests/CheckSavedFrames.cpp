// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Checks the frames korva-player saved:
//   korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A [drawn]
//   korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A rects FIRST LAST X0,Y0,X1,Y1=R,G,B,A...
//   korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A blur FIRST LAST REFERENCE SPREAD ITERATIONS
//   korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A text X0,Y0,X1,Y1 CX0,CY0,CX1,CY1 GROUPS
//   korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A vignette FIRST LAST REFERENCE STRENGTH
//   korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A pixels FIRST LAST X,Y=R,G,B,A...
//   korva-check-frames --compare --exact FOLDER_A FOLDER_B
//   korva-check-frames --compare --tolerance N FOLDER_A FOLDER_B
//   korva-check-frames --compare --across-apis FOLDER_A FOLDER_B
//   korva-check-frames --differ FRAME_A FRAME_B X0,Y0,X1,Y1
// Every frame-NNNNN.png below COUNT must exist and be WIDTH x HEIGHT. Without a mode each holds only the pixel
// (R, G, B, A) (the clear colour); with "drawn" each holds that pixel and others too (something was drawn over it),
// and no pixel is the error shader's magenta (a material whose shader could not be used draws in it).
// With "rects" the frames FIRST to LAST hold exactly the listed rectangles over the clear colour: every pixel of a
// rectangle [X0, X1) x [Y0, Y1) equals its colour, a later rectangle covering an earlier one, and every other pixel
// is the clear colour; pixels within one pixel of a rectangle's edge are not compared. Rectangles are in screen
// pixels from the lower left corner, as the engine draws (GL rows run bottom-up, PNG rows top-down). They are
// checked one after the other in the order given, then the rest of the frame, and the first wrong pixel is
// reported: list one that is not symmetric top to bottom first, so that a frame stored upside down cannot pass.
// With "blur" the frames FIRST to LAST hold frame REFERENCE as the optimized blur draws it without down-sampling:
// for each iteration i below ITERATIONS a vertical, then a horizontal pass of the seven-tap binomial kernel
// (1 6 15 20 15 6 1) / 64 with taps SPREAD + i pixels apart, each pass stored as 8-bit values (rounded to nearest,
// taps beyond the border clamped to it). Every channel of every pixel must match within 1 (the device may round a
// value that lies on a half the other way); the first wrong pixel is reported. Check REFERENCE itself with
// "rects" first: a pattern that is not symmetric makes a frame stored upside down fail here too.
// With "text" every frame holds white text over the clear colour inside the rectangle X0,Y0,X1,Y1 and the clear colour
// elsewhere: each pixel of the rectangle is the clear colour blended towards white (every channel the same share of
// the way, within 3 of 255), at least one is white (all channels 250 or more, covered glyph texels) and at least one
// is the clear colour. GROUPS lists frames as "0,1,2/4/6,7": the frames of a group are identical; frames of different
// groups differ, and only inside the change rectangle CX0,CY0,CX1,CY1 (all rectangles from the lower left).
// With "vignette" the frames FIRST to LAST hold frame REFERENCE darkened as the vignette effect draws it: every
// colour channel of the pixel at texture coordinates (u, v) of its centre scaled by 1 / (1 + STRENGTH r^2), with
// r^2 = 2 ((u - 0.5)^2 + (v - 0.5)^2) (0 in the middle, 1 in the corners), within 2 (the reference is itself
// rounded to 8 bits, while the device may keep the image at higher precision between two effects); alpha
// unchanged. Where the
// reference's corner equals its centre, every corner must also be darker than the centre by at least 20 in each
// colour channel.
// With "pixels" the frames FIRST to LAST hold exactly the listed colours at the listed pixels (from the lower left).
// With "--compare" two runs' folders hold the same frames: as many, of the same sizes, byte-equal RGBA ("--exact") or
// every channel within N ("--tolerance N"); the first differing frame and pixel (from the lower left) is reported.
// With "--compare --across-apis" two rendering APIs' runs hold the same frames closely: FOLDER_A's frame-NNNNN.png
// files, whatever their numbers, each have a twin of the same size in FOLDER_B, and of each pair at least 99.5 % of
// the pixels have no colour channel more than 3 apart and the mean absolute colour-channel difference is at most
// 0.5 (rasterisation and precision differences of two front ends on one rasteriser; a shifted, flipped or recoloured
// image fails). Each pair's figures are printed.
// With "--differ" the two frame files have the same size and differ in at least one pixel of the rectangle
// [X0, X1) x [Y0, Y1) (from the lower left); the number of differing pixels there is printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "FramePng.h"

namespace
{
struct Rgba
{
    unsigned char c[4];
};

struct ExpectedRect
{
    int x0, y0, x1, y1;
    Rgba colour;
    std::string text;
};

bool ParseRgba(const char* const* values, Rgba& out)
{
    for (int i = 0; i < 4; ++i)
    {
        char* end = nullptr;
        const long v = std::strtol(values[i], &end, 10);
        if (end == values[i] || *end != '\0' || v < 0 || v > 255)
            return false;
        out.c[i] = static_cast<unsigned char>(v);
    }
    return true;
}

bool ParseRect(const char* text, ExpectedRect& out)
{
    int colour[4];
    char tail = 0;
    if (std::sscanf(text, "%d,%d,%d,%d=%d,%d,%d,%d%c", &out.x0, &out.y0, &out.x1, &out.y1, &colour[0], &colour[1], &colour[2],
                    &colour[3], &tail) != 8 ||
        out.x0 >= out.x1 || out.y0 >= out.y1)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        if (colour[i] < 0 || colour[i] > 255)
            return false;
        out.colour.c[i] = static_cast<unsigned char>(colour[i]);
    }
    out.text = text;
    return true;
}

// Reads the frame as RGBA rows, top row first, with its size; false (reported unless `quiet`) when it is missing.
bool ReadAnyFrame(const std::string& path, unsigned& width, unsigned& height, std::vector<unsigned char>& pixels,
                  bool quiet = false)
{
    FramePng frame;
    std::string error;
    if (!ReadFramePng(path, frame, error))
    {
        if (!quiet)
            std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    width = frame.width;
    height = frame.height;
    pixels = std::move(frame.pixels);
    return true;
}

// Reads the frame as RGBA rows, top row first; false (reported) when it is missing or of another size.
bool ReadFrame(const std::string& path, unsigned width, unsigned height, std::vector<unsigned char>& pixels)
{
    unsigned actualWidth = 0, actualHeight = 0;
    if (!ReadAnyFrame(path, actualWidth, actualHeight, pixels))
        return false;
    if (actualWidth != width || actualHeight != height)
    {
        std::fprintf(stderr, "%s: %ux%u, expected %ux%u\n", path.c_str(), actualWidth, actualHeight, width, height);
        return false;
    }
    return true;
}

std::string FramePath(const std::string& folder, int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
    return folder + name;
}

// Compares the frames of two runs pair by pair: the same number of frames, the same sizes, and every channel of
// every pixel within `tolerance` (0: byte-equal). Reports the first differing frame and pixel (from the lower
// left, as the engine draws); 0 when every pair matches, 1 otherwise.
// The across-APIs comparison of the frames of two folders (see the head of this file); 0 when every pair passes.
int CompareAcrossApis(const std::string& first, const std::string& second)
{
    constexpr double kMinimumCloseShare = 0.995;
    constexpr int kCloseChannelDifference = 3;
    constexpr double kMaximumMeanDifference = 0.5;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(first, error))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() == 15 && name.compare(0, 6, "frame-") == 0 && name.compare(11, 4, ".png") == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.empty())
    {
        std::fprintf(stderr, "%s: no frame-NNNNN.png\n", first.c_str());
        return 1;
    }
    int failed = 0;
    for (const std::string& name : names)
    {
        std::vector<unsigned char> a, b;
        unsigned widthA = 0, heightA = 0, widthB = 0, heightB = 0;
        if (!ReadAnyFrame(first + "/" + name, widthA, heightA, a) || !ReadAnyFrame(second + "/" + name, widthB, heightB, b))
            return 1;
        if (widthA != widthB || heightA != heightB)
        {
            std::fprintf(stderr, "%s: %ux%u against %ux%u\n", name.c_str(), widthA, heightA, widthB, heightB);
            return 1;
        }
        const size_t pixels = static_cast<size_t>(widthA) * heightA;
        size_t close = 0;
        double total = 0.0;
        for (size_t pixel = 0; pixel < pixels; ++pixel)
        {
            int largest = 0;
            for (int c = 0; c < 3; ++c)
            {
                const int difference = std::abs(int{a[pixel * 4 + c]} - int{b[pixel * 4 + c]});
                largest = std::max(largest, difference);
                total += difference;
            }
            close += largest <= kCloseChannelDifference ? 1 : 0;
        }
        const double share = static_cast<double>(close) / static_cast<double>(pixels);
        const double mean = total / (3.0 * static_cast<double>(pixels));
        const bool passes = share >= kMinimumCloseShare && mean <= kMaximumMeanDifference;
        std::printf("%s: %.3f %% of the pixels within %d, mean channel difference %.3f%s\n", name.c_str(), share * 100.0,
                    kCloseChannelDifference, mean, passes ? "" : ": too far apart");
        failed += passes ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}

int CompareFolders(const std::string& first, const std::string& second, int tolerance)
{
    std::vector<unsigned char> a, b;
    int frame = 0;
    for (;; ++frame)
    {
        unsigned widthA = 0, heightA = 0, widthB = 0, heightB = 0;
        const bool haveA = ReadAnyFrame(FramePath(first, frame), widthA, heightA, a, true);
        const bool haveB = ReadAnyFrame(FramePath(second, frame), widthB, heightB, b, true);
        if (!haveA && !haveB)
            break;
        if (haveA != haveB)
        {
            std::fprintf(stderr, "frame %d: only %s has it\n", frame, (haveA ? first : second).c_str());
            return 1;
        }
        if (widthA != widthB || heightA != heightB)
        {
            std::fprintf(stderr, "frame %d: %ux%u against %ux%u\n", frame, widthA, heightA, widthB, heightB);
            return 1;
        }
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (std::abs(int{a[i]} - int{b[i]}) <= tolerance)
                continue;
            const size_t pixel = i / 4;
            const unsigned x = static_cast<unsigned>(pixel % widthA);
            const unsigned y = heightA - 1 - static_cast<unsigned>(pixel / widthA);
            const unsigned char* pa = &a[pixel * 4];
            const unsigned char* pb = &b[pixel * 4];
            std::fprintf(stderr, "frame %d: pixel (%u, %u) is (%d, %d, %d, %d) against (%d, %d, %d, %d)\n", frame, x, y, pa[0],
                         pa[1], pa[2], pa[3], pb[0], pb[1], pb[2], pb[3]);
            return 1;
        }
    }
    if (frame == 0)
    {
        std::fprintf(stderr, "%s: no frame-00000.png\n", first.c_str());
        return 1;
    }
    std::printf("%d frames %s\n", frame, tolerance == 0 ? "byte-equal" : "equal within the tolerance");
    return 0;
}

// One pass of the seven-tap binomial kernel along x (dx 1) or y (dy 1), taps `spacing` pixels apart, rows bottom-up
// as the device stores them (the frame's rows are top-down, which only mirrors the kernel, itself symmetric).
std::vector<unsigned char> BlurPass(const std::vector<unsigned char>& pixels, int width, int height, int spacing, bool vertical)
{
    static const float kWeights[7] = {1.0f, 6.0f, 15.0f, 20.0f, 15.0f, 6.0f, 1.0f};
    std::vector<unsigned char> out(pixels.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                float sum = 0.0f;
                float total = 0.0f;
                for (int k = 0; k < 7; ++k)
                {
                    const int offset = (k - 3) * spacing;
                    const int tx = vertical ? x : std::clamp(x + offset, 0, width - 1);
                    const int ty = vertical ? std::clamp(y + offset, 0, height - 1) : y;
                    sum += kWeights[k] * (static_cast<float>(pixels[(static_cast<size_t>(ty) * width + tx) * 4 + c]) / 255.0f);
                    total += kWeights[k];
                }
                const float value = std::clamp(sum / total, 0.0f, 1.0f);
                out[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<unsigned char>(value * 255.0f + 0.5f);
            }
    return out;
}

// The blur check of one frame against the blurred reference (see the top of the file).
bool CheckBlurred(const std::string& path, const std::vector<unsigned char>& pixels, const std::vector<unsigned char>& expected,
                  int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t at = (static_cast<size_t>(height - 1 - y) * width + x) * 4;
            for (int c = 0; c < 4; ++c)
            {
                if (std::abs(static_cast<int>(pixels[at + c]) - static_cast<int>(expected[at + c])) <= 1)
                    continue;
                std::fprintf(stderr, "%s: pixel (%d, %d) from the lower left is (%d, %d, %d, %d), expected (%d, %d, %d, %d)\n",
                             path.c_str(), x, y, pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3], expected[at],
                             expected[at + 1], expected[at + 2], expected[at + 3]);
                return false;
            }
        }
    return true;
}

bool ParseArea(const char* text, ExpectedRect& out)
{
    char tail = 0;
    out.text = text;
    return std::sscanf(text, "%d,%d,%d,%d%c", &out.x0, &out.y0, &out.x1, &out.y1, &tail) == 4 && out.x0 < out.x1 &&
           out.y0 < out.y1;
}

// "0,1,2/4/6,7" as groups of frame numbers; false for anything else.
bool ParseGroups(const char* text, std::vector<std::vector<int>>& out)
{
    out.assign(1, {});
    for (const char* p = text; *p != '\0';)
    {
        char* end = nullptr;
        const long frame = std::strtol(p, &end, 10);
        if (end == p || frame < 0)
            return false;
        out.back().push_back(static_cast<int>(frame));
        p = end;
        if (*p == '/')
            out.emplace_back();
        else if (*p != ',' && *p != '\0')
            return false;
        if (*p != '\0')
            ++p;
    }
    return !out.back().empty();
}

bool InArea(const ExpectedRect& r, int x, int y)
{
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// The text check of one frame (see the top of the file).
bool CheckText(const std::string& path, const std::vector<unsigned char>& pixels, int width, int height, const Rgba& clear,
               const ExpectedRect& area)
{
    size_t white = 0;
    size_t background = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned char* got = &pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
            const bool isClear = std::memcmp(got, clear.c, 4) == 0;
            if (!InArea(area, x, y))
            {
                if (isClear)
                    continue;
                std::fprintf(stderr, "%s: pixel (%d, %d) from the lower left, outside the text, is (%d, %d, %d, %d)\n",
                             path.c_str(), x, y, got[0], got[1], got[2], got[3]);
                return false;
            }
            background += isClear ? 1 : 0;
            white += got[0] >= 250 && got[1] >= 250 && got[2] >= 250 ? 1 : 0;
            // The share of the way from the clear colour to white, taken from the channel with the widest range.
            const float share = static_cast<float>(got[0] - clear.c[0]) / static_cast<float>(255 - clear.c[0]);
            for (int c = 0; c < 3; ++c)
            {
                const float want = static_cast<float>(clear.c[c]) + share * static_cast<float>(255 - clear.c[c]);
                if (std::abs(static_cast<float>(got[c]) - want) <= 3.0f)
                    continue;
                std::fprintf(
                    stderr,
                    "%s: pixel (%d, %d) from the lower left is (%d, %d, %d, %d), not between the clear colour and white\n",
                    path.c_str(), x, y, got[0], got[1], got[2], got[3]);
                return false;
            }
        }
    if (white == 0 || background == 0)
    {
        std::fprintf(stderr, "%s: the text rectangle holds %zu white and %zu clear pixels, expected some of each\n", path.c_str(),
                     white, background);
        return false;
    }
    std::printf("%s: text of %zu white pixels over (%d, %d, %d, %d)\n", path.c_str(), white, clear.c[0], clear.c[1], clear.c[2],
                clear.c[3]);
    return true;
}

// The group comparison of the text check: identical within a group, different across groups only inside `change`.
bool CompareTextFrames(const std::string& folder, unsigned width, unsigned height, const std::vector<std::vector<int>>& groups,
                       const ExpectedRect& change)
{
    const auto read = [&](int frame, std::vector<unsigned char>& pixels)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
        return ReadFrame(folder + name, width, height, pixels);
    };
    std::vector<unsigned char> a;
    std::vector<unsigned char> b;
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t h = g; h < groups.size(); ++h)
            for (int fa : groups[g])
                for (int fb : groups[h])
                {
                    if (fa >= fb && g == h)
                        continue;
                    if (!read(fa, a) || !read(fb, b))
                        return false;
                    size_t differing = 0;
                    for (int y = 0; y < static_cast<int>(height); ++y)
                        for (int x = 0; x < static_cast<int>(width); ++x)
                        {
                            const size_t at = (static_cast<size_t>(static_cast<int>(height) - 1 - y) * width + x) * 4;
                            if (std::memcmp(&a[at], &b[at], 4) == 0)
                                continue;
                            ++differing;
                            if (g != h && InArea(change, x, y))
                                continue;
                            std::fprintf(stderr, "frames %d and %d differ at (%d, %d) from the lower left%s\n", fa, fb, x, y,
                                         g == h ? "" : ", outside the change rectangle");
                            return false;
                        }
                    if (g != h && differing == 0)
                    {
                        std::fprintf(stderr, "frames %d and %d are identical, expected them to differ\n", fa, fb);
                        return false;
                    }
                }
    std::printf("%zu groups of frames: the same within a group, different only inside %s across groups\n", groups.size(),
                change.text.c_str());
    return true;
}

// The rectangle check of one frame (see the top of the file).
bool CheckVignette(const std::string& path, const std::vector<unsigned char>& pixels, const std::vector<unsigned char>& reference,
                   int width, int height, double strength)
{
    const auto at = [width, height](const std::vector<unsigned char>& image, int x, int y)
    { return &image[(static_cast<size_t>(height - 1 - y) * width + x) * 4]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double u = (x + 0.5) / width - 0.5;
            const double v = (y + 0.5) / height - 0.5;
            const double factor = 1.0 / (1.0 + strength * 2.0 * (u * u + v * v));
            const unsigned char* got = at(pixels, x, y);
            const unsigned char* base = at(reference, x, y);
            for (int c = 0; c < 4; ++c)
            {
                const double want = c == 3 ? base[c] : base[c] * factor;
                if (std::abs(got[c] - want) > 2.0)
                {
                    std::fprintf(stderr, "%s: pixel (%d, %d) from the lower left is (%d, %d, %d, %d), expected channel %d %.2f\n",
                                 path.c_str(), x, y, got[0], got[1], got[2], got[3], c, want);
                    return false;
                }
            }
        }
    const unsigned char* centre = at(pixels, width / 2, height / 2);
    const unsigned char* referenceCentre = at(reference, width / 2, height / 2);
    for (const auto& [x, y] :
         {std::pair{0, 0}, std::pair{width - 1, 0}, std::pair{0, height - 1}, std::pair{width - 1, height - 1}})
    {
        if (std::memcmp(at(reference, x, y), referenceCentre, 4) != 0)
            continue;
        for (int c = 0; c < 3; ++c)
            if (centre[c] - at(pixels, x, y)[c] < 20)
            {
                std::fprintf(stderr, "%s: the corner (%d, %d) is not darker than the centre by 20 in channel %d\n", path.c_str(),
                             x, y, c);
                return false;
            }
    }
    return true;
}

struct ExpectedPixel
{
    int x, y;
    Rgba colour;
};

bool CheckPixels(const std::string& path, const std::vector<unsigned char>& pixels, int width, int height,
                 const std::vector<ExpectedPixel>& expected)
{
    for (const ExpectedPixel& pixel : expected)
    {
        if (pixel.x < 0 || pixel.y < 0 || pixel.x >= width || pixel.y >= height)
        {
            std::fprintf(stderr, "%s: pixel (%d, %d) lies outside the frame\n", path.c_str(), pixel.x, pixel.y);
            return false;
        }
        const unsigned char* got = &pixels[(static_cast<size_t>(height - 1 - pixel.y) * width + pixel.x) * 4];
        if (std::memcmp(got, pixel.colour.c, 4) != 0)
        {
            std::fprintf(stderr, "%s: pixel (%d, %d) from the lower left is (%d, %d, %d, %d), expected (%d, %d, %d, %d)\n",
                         path.c_str(), pixel.x, pixel.y, got[0], got[1], got[2], got[3], pixel.colour.c[0], pixel.colour.c[1],
                         pixel.colour.c[2], pixel.colour.c[3]);
            return false;
        }
    }
    return true;
}

bool CheckRects(const std::string& path, const std::vector<unsigned char>& pixels, int width, int height, const Rgba& clear,
                const std::vector<ExpectedRect>& rects)
{
    const auto near = [](const ExpectedRect& r, int x, int y)
    {
        const bool inGrown = x >= r.x0 - 1 && x <= r.x1 && y >= r.y0 - 1 && y <= r.y1;
        const bool inShrunk = x >= r.x0 + 1 && x < r.x1 - 1 && y >= r.y0 + 1 && y < r.y1 - 1;
        return inGrown && !inShrunk;
    };
    // What the pixel at (x, y) must be; false when it is not compared.
    const auto expected = [&](int x, int y, Rgba& out)
    {
        out = clear;
        for (const ExpectedRect& r : rects)
        {
            if (near(r, x, y))
                return false;
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
                out = r.colour;
        }
        return true;
    };
    const auto compare = [&](int x, int y, const char* where)
    {
        Rgba want;
        if (!expected(x, y, want))
            return true;
        const unsigned char* got = &pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
        if (std::memcmp(got, want.c, 4) == 0)
            return true;
        std::fprintf(stderr, "%s: %s: pixel (%d, %d) from the lower left is (%d, %d, %d, %d), expected (%d, %d, %d, %d)\n",
                     path.c_str(), where, x, y, got[0], got[1], got[2], got[3], want.c[0], want.c[1], want.c[2], want.c[3]);
        return false;
    };
    for (const ExpectedRect& r : rects)
    {
        const std::string where = "rectangle " + r.text;
        for (int y = std::max(r.y0, 0); y < std::min(r.y1, height); ++y)
            for (int x = std::max(r.x0, 0); x < std::min(r.x1, width); ++x)
                if (!compare(x, y, where.c_str()))
                    return false;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!compare(x, y, "outside the rectangles"))
                return false;
    return true;
}
// The "--differ" check of two frame files inside one rectangle.
int DifferInside(const char* pathA, const char* pathB, const char* areaText)
{
    ExpectedRect area;
    if (!ParseArea(areaText, area))
    {
        std::fprintf(stderr, "korva-check-frames: '%s' is no rectangle X0,Y0,X1,Y1\n", areaText);
        return 2;
    }
    unsigned widthA = 0, heightA = 0, widthB = 0, heightB = 0;
    std::vector<unsigned char> a, b;
    if (!ReadAnyFrame(pathA, widthA, heightA, a) || !ReadAnyFrame(pathB, widthB, heightB, b))
        return 1;
    if (widthA != widthB || heightA != heightB)
    {
        std::fprintf(stderr, "%s is %ux%u, %s %ux%u\n", pathA, widthA, heightA, pathB, widthB, heightB);
        return 1;
    }
    const int width = static_cast<int>(widthA);
    const int height = static_cast<int>(heightA);
    size_t differing = 0;
    for (int y = std::max(area.y0, 0); y < std::min(area.y1, height); ++y)
        for (int x = std::max(area.x0, 0); x < std::min(area.x1, width); ++x)
        {
            const size_t at = (static_cast<size_t>(height - 1 - y) * width + x) * 4;
            if (std::memcmp(&a[at], &b[at], 4) != 0)
                ++differing;
        }
    if (differing == 0)
    {
        std::fprintf(stderr, "%s and %s are the same inside %s\n", pathA, pathB, areaText);
        return 1;
    }
    std::printf("%s and %s differ in %zu pixels inside %s\n", pathA, pathB, differing, areaText);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--differ") == 0)
    {
        if (argc == 5)
            return DifferInside(argv[2], argv[3], argv[4]);
        std::fprintf(stderr, "usage: korva-check-frames --differ FRAME_A FRAME_B X0,Y0,X1,Y1\n");
        return 2;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--compare") == 0)
    {
        if (argc == 5 && std::strcmp(argv[2], "--exact") == 0)
            return CompareFolders(argv[3], argv[4], 0);
        if (argc == 5 && std::strcmp(argv[2], "--across-apis") == 0)
            return CompareAcrossApis(argv[3], argv[4]);
        char* end = nullptr;
        const long tolerance = argc == 6 && std::strcmp(argv[2], "--tolerance") == 0 ? std::strtol(argv[3], &end, 10) : -1;
        if (end != nullptr && *end == '\0' && tolerance >= 0 && tolerance <= 255)
            return CompareFolders(argv[4], argv[5], static_cast<int>(tolerance));
        std::fprintf(stderr, "usage: korva-check-frames --compare --exact FOLDER_A FOLDER_B\n"
                             "       korva-check-frames --compare --tolerance N FOLDER_A FOLDER_B\n"
                             "       korva-check-frames --compare --across-apis FOLDER_A FOLDER_B\n");
        return 2;
    }
    const bool drawn = argc == 10 && std::strcmp(argv[9], "drawn") == 0;
    const bool rectMode = argc >= 13 && std::strcmp(argv[9], "rects") == 0;
    const bool blurMode = argc == 15 && std::strcmp(argv[9], "blur") == 0;
    const bool textMode = argc == 13 && std::strcmp(argv[9], "text") == 0;
    const bool vignetteMode = argc == 14 && std::strcmp(argv[9], "vignette") == 0;
    const bool pixelMode = argc >= 13 && std::strcmp(argv[9], "pixels") == 0;
    Rgba expected;
    ExpectedRect textArea;
    ExpectedRect changeArea;
    std::vector<std::vector<int>> groups;
    if ((argc != 9 && !drawn && !rectMode && !blurMode && !textMode && !vignetteMode && !pixelMode) ||
        !ParseRgba(argv + 5, expected) ||
        (textMode && (!ParseArea(argv[10], textArea) || !ParseArea(argv[11], changeArea) || !ParseGroups(argv[12], groups))))
    {
        std::fprintf(
            stderr,
            "usage: korva-check-frames FOLDER COUNT WIDTH HEIGHT R G B A [drawn | rects FIRST LAST X0,Y0,X1,Y1=R,G,B,A... |\n"
            "       blur FIRST LAST REFERENCE SPREAD ITERATIONS | text X0,Y0,X1,Y1 CX0,CY0,CX1,CY1 GROUPS |\n"
            "       vignette FIRST LAST REFERENCE STRENGTH | pixels FIRST LAST X,Y=R,G,B,A...]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const unsigned width = static_cast<unsigned>(std::atoi(argv[3]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[4]));
    int first = 0;
    int last = -1;
    std::vector<ExpectedRect> rects;
    if (rectMode)
    {
        first = std::atoi(argv[10]);
        last = std::atoi(argv[11]);
        for (int i = 12; i < argc; ++i)
        {
            ExpectedRect rect;
            if (!ParseRect(argv[i], rect))
            {
                std::fprintf(stderr, "korva-check-frames: '%s' is no rectangle X0,Y0,X1,Y1=R,G,B,A\n", argv[i]);
                return 2;
            }
            rects.push_back(rect);
        }
    }
    std::vector<ExpectedPixel> expectedPixels;
    if (pixelMode)
    {
        first = std::atoi(argv[10]);
        last = std::atoi(argv[11]);
        for (int i = 12; i < argc; ++i)
        {
            ExpectedPixel pixel{};
            int colour[4];
            char tail = 0;
            if (std::sscanf(argv[i], "%d,%d=%d,%d,%d,%d%c", &pixel.x, &pixel.y, &colour[0], &colour[1], &colour[2], &colour[3],
                            &tail) != 6 ||
                std::any_of(colour, colour + 4, [](int c) { return c < 0 || c > 255; }))
            {
                std::fprintf(stderr, "korva-check-frames: '%s' is no pixel X,Y=R,G,B,A\n", argv[i]);
                return 2;
            }
            for (int c = 0; c < 4; ++c)
                pixel.colour.c[c] = static_cast<unsigned char>(colour[c]);
            expectedPixels.push_back(pixel);
        }
    }
    double vignetteStrength = 0.0;
    std::vector<unsigned char> vignetteReference;
    if (vignetteMode)
    {
        first = std::atoi(argv[10]);
        last = std::atoi(argv[11]);
        const int reference = std::atoi(argv[12]);
        vignetteStrength = std::atof(argv[13]);
        if (reference < 0 || reference >= count || !(vignetteStrength >= 0.0))
        {
            std::fprintf(stderr, "korva-check-frames: the reference must be a saved frame and the strength not negative\n");
            return 2;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", reference);
        if (!ReadFrame(folder + name, width, height, vignetteReference))
            return 1;
    }
    std::vector<unsigned char> blurred;
    if (blurMode)
    {
        first = std::atoi(argv[10]);
        last = std::atoi(argv[11]);
        const int reference = std::atoi(argv[12]);
        const int spread = std::atoi(argv[13]);
        const int iterations = std::atoi(argv[14]);
        if (reference < 0 || reference >= count || spread < 1 || iterations < 1)
        {
            std::fprintf(stderr,
                         "korva-check-frames: the reference must be a saved frame, the spread and iterations at least 1\n");
            return 2;
        }
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", reference);
        if (!ReadFrame(folder + name, width, height, blurred))
            return 1;
        for (int i = 0; i < iterations; ++i)
        {
            blurred = BlurPass(blurred, static_cast<int>(width), static_cast<int>(height), spread + i, true);
            blurred = BlurPass(blurred, static_cast<int>(width), static_cast<int>(height), spread + i, false);
        }
    }
    std::vector<unsigned char> pixels;
    for (int frame = 0; frame < count; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", frame);
        const std::string path = folder + name;
        if (!ReadFrame(path, width, height, pixels))
            return 1;
        if (blurMode)
        {
            if (frame < first || frame > last)
                continue;
            if (!CheckBlurred(path, pixels, blurred, static_cast<int>(width), static_cast<int>(height)))
                return 1;
            std::printf("%s: %ux%u, the blurred reference\n", path.c_str(), width, height);
            continue;
        }
        if (textMode)
        {
            if (!CheckText(path, pixels, static_cast<int>(width), static_cast<int>(height), expected, textArea))
                return 1;
            if (frame == count - 1 && !CompareTextFrames(folder, width, height, groups, changeArea))
                return 1;
            continue;
        }
        if (vignetteMode || pixelMode)
        {
            if (frame < first || frame > last)
                continue;
            const bool good = vignetteMode
                                  ? CheckVignette(path, pixels, vignetteReference, static_cast<int>(width),
                                                  static_cast<int>(height), vignetteStrength)
                                  : CheckPixels(path, pixels, static_cast<int>(width), static_cast<int>(height), expectedPixels);
            if (!good)
                return 1;
            std::printf("%s: %ux%u, %s\n", path.c_str(), width, height,
                        vignetteMode ? "the darkened reference" : "the listed pixels");
            continue;
        }
        if (rectMode)
        {
            if (frame < first || frame > last)
                continue;
            if (!CheckRects(path, pixels, static_cast<int>(width), static_cast<int>(height), expected, rects))
                return 1;
            std::printf("%s: %ux%u, %zu rectangles over (%d, %d, %d, %d)\n", path.c_str(), width, height, rects.size(),
                        expected.c[0], expected.c[1], expected.c[2], expected.c[3]);
            continue;
        }
        size_t differing = 0;
        size_t errorShaded = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            if (pixels[i] == 255 && pixels[i + 1] == 0 && pixels[i + 2] == 255)
                ++errorShaded;
            if (std::memcmp(&pixels[i], expected.c, 4) == 0)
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
            std::fprintf(stderr, "%s: %s pixel is (%d, %d, %d, %d)\n", path.c_str(), differing == 0 ? "every" : "no",
                         expected.c[0], expected.c[1], expected.c[2], expected.c[3]);
            return 1;
        }
        if (drawn)
            std::printf("%s: %ux%u, %zu of %zu pixels drawn over (%d, %d, %d, %d)\n", path.c_str(), width, height, differing,
                        total, expected.c[0], expected.c[1], expected.c[2], expected.c[3]);
        else
            std::printf("%s: %ux%u, every pixel (%d, %d, %d, %d)\n", path.c_str(), width, height, expected.c[0], expected.c[1],
                        expected.c[2], expected.c[3]);
    }
    return 0;
}
