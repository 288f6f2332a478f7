// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Checks a saved frame of the skinning check scene against a silhouette computed here without the engine:
//   korva-check-skinned-frame FRAME.png DEGREES
// The scene: a cylinder of radius 0.25 from y = -1 to y = 1 around the y axis (16 segments, vertex rings 0.25
// apart), skinned to a root bone at (0, -1, 0) and a child bone at the origin turned by DEGREES about z; vertices at
// y <= -0.25 follow the root alone, at y >= 0.25 the child alone, in between both with the child's weight
// (y + 0.25) / 0.5. The camera at (0, 0, -4) looks along +z with a vertical field of view of 60 degrees over a white
// clear colour. Every triangle of the skinned cylinder is projected and filled; the frame's non-white pixels must
// cover the filled area shrunk by 2 pixels and lie inside it grown by 2 pixels. Exit 0 when they do, 1 otherwise.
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
constexpr double kPi = 3.14159265358979323846;
constexpr int kSegments = 16;
constexpr int kRings = 9;
constexpr double kRadius = 0.25;
constexpr double kCameraZ = -4.0;
constexpr double kFieldOfView = 60.0;
constexpr int kTolerance = 2;

struct Point
{
    double x, y, z;
};

// The vertex at (ring, segment) after skinning: the root bone keeps its bind pose (its vertices stay where they
// are); the child bone turns its vertices about the origin.
Point SkinnedVertex(int ring, int segment, double degrees)
{
    const double angle = 2.0 * kPi * segment / kSegments;
    const Point rest{kRadius * std::cos(angle), -1.0 + 0.25 * ring, kRadius * std::sin(angle)};
    const double child = std::clamp((rest.y + 0.25) / 0.5, 0.0, 1.0);
    const double turn = degrees * kPi / 180.0;
    const Point turned{rest.x * std::cos(turn) - rest.y * std::sin(turn), rest.x * std::sin(turn) + rest.y * std::cos(turn),
                       rest.z};
    return {rest.x + child * (turned.x - rest.x), rest.y + child * (turned.y - rest.y), rest.z + child * (turned.z - rest.z)};
}

// Pixel coordinates (x right, y down) of a world point.
void Project(const Point& p, int width, int height, double& px, double& py)
{
    const double tanHalf = std::tan(kFieldOfView * 0.5 * kPi / 180.0);
    const double aspect = static_cast<double>(width) / height;
    const double depth = p.z - kCameraZ;
    px = (p.x / (depth * tanHalf * aspect) * 0.5 + 0.5) * width;
    py = (0.5 - p.y / (depth * tanHalf) * 0.5) * height;
}

void FillTriangle(std::vector<unsigned char>& mask, int width, int height, const double (&x)[3], const double (&y)[3])
{
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0.0)
        return;
    const int minX = std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
    const int maxX = std::min(width - 1, static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}))));
    const int minY = std::max(0, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
    const int maxY = std::min(height - 1, static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}))));
    for (int py = minY; py <= maxY; ++py)
        for (int px = minX; px <= maxX; ++px)
        {
            const double cx = px + 0.5, cy = py + 0.5;
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e)
            {
                const int a = e, b = (e + 1) % 3;
                const double edge = (x[b] - x[a]) * (cy - y[a]) - (cx - x[a]) * (y[b] - y[a]);
                inside = edge * area >= 0.0;
            }
            if (inside)
                mask[static_cast<size_t>(py) * width + px] = 1;
        }
}

// Whether any pixel within `radius` (a square neighbourhood) of (x, y) has `value` in the mask.
bool AnyNear(const std::vector<unsigned char>& mask, int width, int height, int x, int y, int radius, unsigned char value)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const int nx = x + dx, ny = y + dy;
            const unsigned char at =
                (nx < 0 || ny < 0 || nx >= width || ny >= height) ? 0 : mask[static_cast<size_t>(ny) * width + nx];
            if (at == value)
                return true;
        }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const double degrees = argc == 3 ? std::strtod(argv[2], &end) : 0.0;
    if (argc != 3 || end == argv[2] || *end != '\0')
    {
        std::fprintf(stderr, "usage: korva-check-skinned-frame FRAME.png DEGREES\n");
        return 2;
    }
    FramePng image;
    std::string error;
    if (!ReadFramePng(argv[1], image, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<unsigned char>& pixels = image.pixels;
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);

    std::vector<unsigned char> expected(static_cast<size_t>(width) * height, 0);
    for (int ring = 0; ring + 1 < kRings; ++ring)
        for (int segment = 0; segment < kSegments; ++segment)
        {
            const int corners[4][2] = {{ring, segment}, {ring + 1, segment}, {ring + 1, segment + 1}, {ring, segment + 1}};
            double px[4], py[4];
            for (int c = 0; c < 4; ++c)
                Project(SkinnedVertex(corners[c][0], corners[c][1] % kSegments, degrees), width, height, px[c], py[c]);
            FillTriangle(expected, width, height, {px[0], px[1], px[2]}, {py[0], py[1], py[2]});
            FillTriangle(expected, width, height, {px[0], px[2], px[3]}, {py[0], py[2], py[3]});
        }

    std::vector<unsigned char> drawn(expected.size(), 0);
    for (size_t i = 0; i < drawn.size(); ++i)
        drawn[i] = (pixels[i * 4] != 255 || pixels[i * 4 + 1] != 255 || pixels[i * 4 + 2] != 255) ? 1 : 0;

    long expectedCount = 0, drawnCount = 0, strayCount = 0, missingCount = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t i = static_cast<size_t>(y) * width + x;
            expectedCount += expected[i];
            drawnCount += drawn[i];
            // Drawn but farther than the tolerance from the silhouette; inside it by more than the tolerance but
            // not drawn.
            if (drawn[i] != 0 && !AnyNear(expected, width, height, x, y, kTolerance, 1))
            {
                if (strayCount++ < 5)
                    std::printf("drawn outside the silhouette at (%d, %d)\n", x, y);
            }
            if (expected[i] != 0 && drawn[i] == 0 && !AnyNear(expected, width, height, x, y, kTolerance, 0))
            {
                if (missingCount++ < 5)
                    std::printf("not drawn inside the silhouette at (%d, %d)\n", x, y);
            }
        }
    std::printf("silhouette of the cylinder bent by %.1f degrees: %ld pixels expected, %ld drawn, %ld stray, %ld missing\n",
                degrees, expectedCount, drawnCount, strayCount, missingCount);
    return expectedCount > 0 && strayCount == 0 && missingCount == 0 ? 0 : 1;
}
