// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Checks the lighting of a saved frame of the game's first level, computed here without the engine:
//   korva-check-lit-frame FRAME.png X Y SURFACE [X Y SURFACE ...]
// SURFACE names what the pixel shows: "ground-top" (normal +Y), "ground-front" (normal -Z, facing the camera),
// "jumper-unlit" (a side of the jumper facing away from the sun, normal (-0.96, 0, -0.27): ambient light and the
// ground's bounce from the level's light probes), "jumper-lit" (the jumper's front, normal (0.27, 0, -0.96): the
// same probe light plus the sun's), "ground-shadow" (the ground's
// top in the jumper's shadow: ambient light only), "zone-top" (the top of a landing-zone marker, normal +Y) or "sky"
// (the camera's background colour). The level has one white directional light of intensity 1 shining along (-0.3, -1, 0.4) and
// flat ambient light of 0.2; the expected colour is albedo x (ambient + max(0, n . -L) x intensity), where the
// ambient term goes through the engine's ambient probe (sRGB to linear, painted into 8-bit cube faces) and back
// through the shader's gamma rule. Each channel must lie within 3 levels. Exit 0 when all match, 1 otherwise.
//   korva-check-lit-frame FRAME.png --footprint CX CY CZ QX QY QZ QW FOV PX PY PZ [point LX LY LZ RANGE |
//                                                                                spot LX LY LZ RANGE ANGLE]
// checks the shadow of an upright capsule (radius 0.5, height 2, centred at P) cast by the same sun (or, with
// "point", by a white point light of intensity 1 at L instead of the sun; with "spot", by a white spot light of
// intensity 1 at L shining straight down, its cone ANGLE degrees wide: ground outside the cone shows ambient light
// only, and ground within a degree of the cone's edge is not checked) onto ground of the ground colour whose top
// is the plane y = 0 (20 x 20, centred on the origin), seen by a camera at C with rotation Q (x, y, z, w) and
// vertical field of view FOV degrees over the whole frame. Each pixel's ray is followed here: ground pixels whose
// point sees the capsule towards the light are the footprint. Ground pixels of the footprint shrunk by 2 pixels
// must show ambient light only, those outside the footprint and the capsule grown by 2 pixels (within 40 pixels of
// the footprint) the lit ground: the sun's constant colour, or the ambient base pass plus the point light's additive
// pass, each rounded to 8 bits, with the colour shader's attenuation fade / (1 + 25 d2) (d2 the squared distance over
// the squared range, fade 1 below 0.64 and falling to 0 at 1); each on at least 98 % of its pixels, each region at
// least 200 pixels.
//   korva-check-lit-frame FRAME.png --lightmap|--lightmap-merged X Y [X Y ...]
// checks pixels of the lightmap check scene (korva-build-data --lightmap-check): the shadow check's camera, ground
// and capsule with a wall (x -4..4, y 0..3, z 4.5..5.5, colour (0.8, 0.8, 0.75)), the sun baked into the ground's
// and the wall's lightmap. Each pixel's ray is followed here to the ground's top or the wall's front or top face;
// the expected colour is albedo x the baked light there, ambient + max(0, n . -L) x intensity when the sun's ray is
// blocked neither by the capsule nor by the wall, else ambient alone, stored in 8 bits as the lightmap stores it.
// A pixel showing the capsule, nothing checked, or lying within 0.35 of a shadow's or its face's edge (where the
// lightmap's texels blend) is refused (exit 2). Each channel must lie within 4 levels. With --lightmap-merged the
// frame is one after the additive load of the check's second scene: its block (x 1.5..3.5, y 0..1, z 0..2, colour
// 0.9) stands on the ground, its top lit through its own lightmap by its warm sun alone ((1, 0.6, 0.2) straight
// down, no ambient light), while the first scene's surfaces keep their light.
//   korva-check-lit-frame FRAME.png --first-level-lightmap X Y [X Y ...]
// checks ground pixels of the first level's lighting check (korva-build-data --first-level-lightmap-check): the
// level's camera for its first jump (at (-1.889, 8.49, -2.69), rotation (0.3779, 0.2767, -0.1194, 0.8754), field of
// view 60), its ground's top (the plane y = 0, x -50..250, z -10..10) lit by the baked sun and the flat ambient 0.2,
// shadowed by the bars (0.1 x 0.1 x 4 at (40 i, 6.05, 0)), the landing zones' markers (0.4 x 0.05 x 1.5 at
// (40 i - 1, 0, 0) and (40 i + 1, 2, 0)) and the jumper standing at its start: its body and head, the builder's
// capsule (radius 0.5, height 2) scaled by (0.4, 0.45, 0.25) around (0, 5, 0) and by (0.3, 0.15, 0.3) around
// (0, 5.65, 0). The expected colour is computed as for --lightmap; a pixel not showing the ground's top, or lying
// within 0.15 of a shadow's edge (1.5 of the lightmap's texels), is refused (exit 2).
//   korva-check-lit-frame FRAME.png --realtime-gi FRAME_NUMBER X Y [X Y ...]
// checks pixels of the floor next to the red wall in frame FRAME_NUMBER of the realtime GI check scene
// (korva-build-data --realtime-gi-check), lit only through the realtime GI: the floor's colour times the GI kit's
// irradiance (README of Platform/GIKit: direct light plus bounce scale x the system's mean albedo x its mean direct
// light) for the sun's elevation that frame shows, computed here from the scene's geometry and colours, each
// channel and the red tint (red minus green) within 5 levels. A pixel not showing the floor within 1 of the wall is
// refused (exit 2).
//   korva-check-lit-frame FRAME.png --probes X Y [X Y ...]
// checks pixels of the grey sphere of the light probe check scene (korva-build-data --probe-check), lit by its
// light probes alone: the flat ambient 0.2, the two baked suns' direct light and their bounce off the grey ground
// and off the red and the green wall's inner sides, each bounce being the surface's albedo times the sun's
// irradiance on it arriving from the surface, each term spread over directions as second-order harmonics spread a
// directional light. Each pixel's ray is followed to the sphere here, whose normal there gives the expected colour
// (within 4 levels). The difference of red and green shows the walls' tints. A pixel of the chrome sphere above it
// (radius 0.5 at (0, 3, 0)) must show the colour of the face of the reflection probe's generated cube map (one
// colour per face) that the view direction reflected off the sphere points at, within 4 levels; one whose reflected
// direction lies near a face's edge (the second largest component above 0.8 of the largest), or a pixel missing
// both spheres, is refused (exit 2).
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

// A moving object's side lit by the level's light probes, plus `diffuse` of the sun (0 facing away from it): the
// flat ambient light and the sun's bounce off the ground, which the data builder bakes as light arriving from
// straight below of the ground's albedo times the sun's irradiance on it (linear). Second-order harmonics spread that
// light over directions as a clamped cosine does: f(t) = (1/4 + t/2 + 5/32 (3t^2 - 1)) / (17/16) of it for a normal
// whose cosine with the downward direction is t (1 facing straight down): t = -normalY. The probe light is gamma
// encoded per vertex; the sun's share is added in gamma space, as the base pass does.
std::vector<int> ProbeLit(const Albedo& albedo, double normalY, double diffuse = 0.0)
{
    const double length = std::sqrt(0.09 + 1.0 + 0.16);
    const double sunOnGround = 1.0 / length;
    const double t = -normalY;
    const double spread = (0.25 + 0.5 * t + 5.0 / 32.0 * (3.0 * t * t - 1.0)) / (17.0 / 16.0);
    const double ambient = std::floor(SRGBToLinear(0.2) * 255.0 + 0.5) / 255.0;
    auto channel = [&](double a, double ground)
    {
        const double light = LinearToGamma(ambient + SRGBToLinear(ground) * sunOnGround * spread) + diffuse;
        return static_cast<int>(std::min(a * light, 1.0) * 255.0 + 0.5);
    };
    return {channel(albedo.r, kGroundAlbedo.r), channel(albedo.g, kGroundAlbedo.g), channel(albedo.b, kGroundAlbedo.b)};
}

bool Expected(const std::string& surface, std::vector<int>& out)
{
    if (surface == "ground-top")
        out = Lit(kGroundAlbedo, Diffuse(0, 1, 0));
    else if (surface == "ground-front")
        out = Lit(kGroundAlbedo, Diffuse(0, 0, -1));
    else if (surface == "jumper-unlit")
        out = ProbeLit(kJumperAlbedo, 0.0);
    else if (surface == "jumper-lit")
        out = ProbeLit(kJumperAlbedo, 0.0, Diffuse(0.27, 0.0, -0.96));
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
struct Vec3
{
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The quaternion (x, y, z, w) applied to v.
Vec3 Rotate(const double q[4], Vec3 v)
{
    const Vec3 u = {q[0], q[1], q[2]};
    const Vec3 t = Cross(u, v) * 2.0;
    return v + t * q[3] + Cross(u, t);
}

// The direction of pixel (x, y)'s ray from a camera with rotation `q` and vertical field of view `fov` degrees
// over a width x height frame (rows from the top).
Vec3 PixelRay(const double q[4], double fov, int x, int y, int width, int height)
{
    const double t = std::tan(fov * 3.14159265358979323846 / 360.0);
    const Vec3 local = {(2.0 * (x + 0.5) / width - 1.0) * t * width / height, (1.0 - 2.0 * (y + 0.5) / height) * t, 1.0};
    return Rotate(q, local);
}

// Whether (x, y) lies in the frame; reports it when not.
bool PixelInFrame(const FramePng& image, int x, int y)
{
    if (x >= 0 && y >= 0 && static_cast<unsigned>(x) < image.width && static_cast<unsigned>(y) < image.height)
        return true;
    std::fprintf(stderr, "(%d, %d) lies outside the %ux%u frame\n", x, y, image.width, image.height);
    return false;
}

// The smallest distance between the segments p0..p1 and q0..q1.
double SegmentDistance(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1)
{
    const Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r), c = Dot(d1, r), b = Dot(d1, d2);
    const double denominator = a * e - b * b;
    double s = denominator > 1e-12 ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
    double t = (b * s + f) / e;
    if (t < 0.0)
    {
        t = 0.0;
        s = std::clamp(-c / a, 0.0, 1.0);
    }
    else if (t > 1.0)
    {
        t = 1.0;
        s = std::clamp((b - c) / a, 0.0, 1.0);
    }
    const Vec3 gap = (p0 + d1 * s) - (q0 + d2 * t);
    return std::sqrt(Dot(gap, gap));
}

enum FootprintPixel : unsigned char
{
    kFootprintOther,
    kFootprintLitGround,
    kFootprintShadowedGround,
    kFootprintCapsule,
};

// The light of a footprint check: the sun, or a point light.
struct FootprintLight
{
    bool point = false;
    Vec3 position = {0, 0, 0};
    double range = 0.0;
    double spotHalfAngle = 0.0; // radians; 0 for a point light

    // The angle between straight down and the ray from the light to `ground`.
    double AngleFromAxis(Vec3 ground) const
    {
        const Vec3 fromLight = ground - position;
        return std::acos(std::clamp(-fromLight.y / std::sqrt(Dot(fromLight, fromLight)), -1.0, 1.0));
    }

    // Where a ground point's ray towards the light ends.
    Vec3 RayEnd(Vec3 ground) const
    {
        const double length = std::sqrt(0.3 * 0.3 + 1.0 + 0.4 * 0.4);
        return point ? position : ground + Vec3{0.3, 1.0, -0.4} * (100.0 / length);
    }
};

// The sunlit ground colour, or the ground colour of the ambient base pass plus the point light's additive pass at
// `ground`, each pass rounded to 8 bits.
std::vector<int> LitGround(const FootprintLight& light, Vec3 ground)
{
    if (!light.point)
        return Lit(kGroundAlbedo, Diffuse(0, 1, 0));
    const Vec3 toLight = light.position - ground;
    const double distance = std::sqrt(Dot(toLight, toLight));
    const double d2 = distance * distance / (light.range * light.range);
    const double fade = d2 < 0.64 ? 1.0 : std::max((1.0 - d2) / 0.36, 0.0);
    const bool outsideCone = light.spotHalfAngle > 0.0 && light.AngleFromAxis(ground) > light.spotHalfAngle;
    const double diffuse = outsideCone ? 0.0 : std::max(0.0, toLight.y / distance) * fade / (1.0 + 25.0 * d2);
    std::vector<int> colour = Lit(kGroundAlbedo, 0.0);
    const double albedo[3] = {kGroundAlbedo.r, kGroundAlbedo.g, kGroundAlbedo.b};
    for (int c = 0; c < 3; ++c)
        colour[c] = std::min(255, colour[c] + static_cast<int>(std::min(albedo[c] * diffuse, 1.0) * 255.0 + 0.5));
    return colour;
}

// What each pixel of a width x height frame shows of the capsule scene.
std::vector<unsigned char> ClassifyFootprint(int width, int height, Vec3 camera, const double rotation[4], double fov,
                                             Vec3 capsule, const FootprintLight& light)
{
    constexpr double kCapsuleRadius = 0.5, kCapsuleHalfAxis = 0.5, kGroundHalfSize = 10.0;
    constexpr double kSpotEdgeBand = 3.14159265358979323846 / 180.0;
    const Vec3 axisLow = capsule - Vec3{0, kCapsuleHalfAxis, 0}, axisHigh = capsule + Vec3{0, kCapsuleHalfAxis, 0};
    const double t = std::tan(fov * 3.14159265358979323846 / 360.0);
    const double aspect = static_cast<double>(width) / height;
    std::vector<unsigned char> kinds(static_cast<size_t>(width) * height, kFootprintOther);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Vec3 local = {(2.0 * (x + 0.5) / width - 1.0) * t * aspect, (1.0 - 2.0 * (y + 0.5) / height) * t, 1.0};
            const Vec3 direction = Rotate(rotation, local);
            unsigned char& kind = kinds[static_cast<size_t>(y) * width + x];
            const bool downwards = direction.y < 0.0;
            const Vec3 ground = downwards ? camera + direction * (-camera.y / direction.y) : camera + direction * 1000.0;
            if (SegmentDistance(camera, ground, axisLow, axisHigh) <= kCapsuleRadius)
                kind = kFootprintCapsule;
            else if (downwards && std::fabs(ground.x) <= kGroundHalfSize && std::fabs(ground.z) <= kGroundHalfSize &&
                     !(light.spotHalfAngle > 0.0 && std::fabs(light.AngleFromAxis(ground) - light.spotHalfAngle) < kSpotEdgeBand))
                kind = SegmentDistance(ground, light.RayEnd(ground), axisLow, axisHigh) <= kCapsuleRadius
                           ? kFootprintShadowedGround
                           : kFootprintLitGround;
        }
    return kinds;
}

// Counts of the pixels of one kind in any square of the frame, from a summed-area table.
class FootprintCounts
{
public:
    FootprintCounts(const std::vector<unsigned char>& kinds, int width, int height, unsigned char kind)
        : m_Width(width), m_Height(height), m_Sums(static_cast<size_t>(width + 1) * (height + 1), 0)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                m_Sums[Index(x + 1, y + 1)] = (kinds[static_cast<size_t>(y) * width + x] == kind ? 1 : 0) +
                                              m_Sums[Index(x, y + 1)] + m_Sums[Index(x + 1, y)] - m_Sums[Index(x, y)];
    }
    // The pixels of the kind within `reach` pixels of (x, y), and how many pixels of the frame that square holds.
    int Count(int x, int y, int reach, int* area) const
    {
        const int x0 = std::max(0, x - reach), y0 = std::max(0, y - reach);
        const int x1 = std::min(m_Width, x + reach + 1), y1 = std::min(m_Height, y + reach + 1);
        *area = (x1 - x0) * (y1 - y0);
        return m_Sums[Index(x1, y1)] - m_Sums[Index(x0, y1)] - m_Sums[Index(x1, y0)] + m_Sums[Index(x0, y0)];
    }

private:
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * (m_Width + 1) + x; }
    int m_Width, m_Height;
    std::vector<int> m_Sums;
};

int CheckFootprint(const FramePng& image, const std::vector<unsigned char>& pixels, char** args, int argumentCount)
{
    // Eleven numbers, then "point" and four more or "spot" and five more.
    double values[16] = {};
    const bool point = argumentCount > 11;
    const bool spot = point && std::strcmp(args[11], "spot") == 0;
    if (point && argumentCount != (spot ? 17 : 16))
    {
        std::fprintf(stderr, "--footprint: 'point' takes four numbers, 'spot' five\n");
        return 2;
    }
    for (int i = 0, v = 0; i < argumentCount; ++i)
    {
        if (i == 11)
        {
            if (!spot && std::strcmp(args[i], "point") != 0)
            {
                std::fprintf(stderr, "--footprint: expected 'point' or 'spot', found '%s'\n", args[i]);
                return 2;
            }
            continue;
        }
        char* end = nullptr;
        values[v] = std::strtod(args[i], &end);
        if (end == args[i] || *end != '\0' || !std::isfinite(values[v]))
        {
            std::fprintf(stderr, "--footprint: '%s' is not a number\n", args[i]);
            return 2;
        }
        ++v;
    }
    FootprintLight light;
    light.point = point;
    light.position = {values[11], values[12], values[13]};
    light.range = values[14];
    light.spotHalfAngle = spot ? values[15] * 3.14159265358979323846 / 360.0 : 0.0;
    if (point && !(light.range > 0.0))
    {
        std::fprintf(stderr, "--footprint: the light's range must be positive\n");
        return 2;
    }
    if (spot && !(light.spotHalfAngle > 0.0 && light.spotHalfAngle < 3.14159265358979323846 / 2.0))
    {
        std::fprintf(stderr, "--footprint: the spot angle must lie between 0 and 180 degrees\n");
        return 2;
    }
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    const double rotation[4] = {values[3], values[4], values[5], values[6]};
    const Vec3 camera = {values[0], values[1], values[2]};
    const std::vector<unsigned char> kinds =
        ClassifyFootprint(width, height, camera, rotation, values[7], {values[8], values[9], values[10]}, light);
    auto kindAt = [&](int x, int y) { return kinds[static_cast<size_t>(y) * width + x]; };
    const FootprintCounts shadowCounts(kinds, width, height, kFootprintShadowedGround);
    const FootprintCounts litCounts(kinds, width, height, kFootprintLitGround);
    constexpr int kMargin = 2, kNeighbourhood = 40;
    const std::vector<int> shadowed = Lit(kGroundAlbedo, 0.0);
    const double t = std::tan(values[7] * 3.14159265358979323846 / 360.0);
    int shadowTotal = 0, shadowMatches = 0, litTotal = 0, litMatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned char kind = kindAt(x, y);
            int area = 0;
            bool inShadowCore = false, inLitRing = false;
            if (kind == kFootprintShadowedGround)
                inShadowCore = shadowCounts.Count(x, y, kMargin, &area) == area;
            else if (kind == kFootprintLitGround)
                inLitRing = litCounts.Count(x, y, kMargin, &area) == area && shadowCounts.Count(x, y, kNeighbourhood, &area) > 0;
            if (!inShadowCore && !inLitRing)
                continue;
            std::vector<int> expected = shadowed;
            if (inLitRing)
            {
                const Vec3 local = {(2.0 * (x + 0.5) / width - 1.0) * t * width / height, (1.0 - 2.0 * (y + 0.5) / height) * t,
                                    1.0};
                const Vec3 direction = Rotate(rotation, local);
                expected = LitGround(light, camera + direction * (-camera.y / direction.y));
            }
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
            bool match = true;
            for (int c = 0; c < 3; ++c)
                match = match && std::abs(p[c] - expected[c]) <= kLitTolerance;
            (inShadowCore ? shadowTotal : litTotal) += 1;
            (inShadowCore ? shadowMatches : litMatches) += match ? 1 : 0;
        }
    const auto share = [](int matches, int total) { return total > 0 ? static_cast<double>(matches) / total : 0.0; };
    std::printf(
        "footprint: %d of %d shadowed pixels (%.2f %%) show (%d, %d, %d); %d of %d lit pixels (%.2f %%) show the lit ground\n",
        shadowMatches, shadowTotal, 100.0 * share(shadowMatches, shadowTotal), shadowed[0], shadowed[1], shadowed[2], litMatches,
        litTotal, 100.0 * share(litMatches, litTotal));
    constexpr int kMinimumRegion = 200;
    constexpr double kRequiredShare = 0.98;
    const bool pass = shadowTotal >= kMinimumRegion && litTotal >= kMinimumRegion &&
                      share(shadowMatches, shadowTotal) >= kRequiredShare && share(litMatches, litTotal) >= kRequiredShare;
    if (!pass)
        std::printf("footprint MISMATCH\n");
    return pass ? 0 : 1;
}

// The lightmap check scene as its description builds it.
constexpr double kLightmapCamera[3] = {0.0, 6.0, -8.0};
constexpr double kLightmapCameraRotation[4] = {0.25881905, 0.0, 0.0, 0.96592583};
constexpr double kLightmapFieldOfView = 60.0;
constexpr Albedo kWallAlbedo = {0.8, 0.8, 0.75};
constexpr Vec3 kWallMin = {-4.0, 0.0, 4.5}, kWallMax = {4.0, 3.0, 5.5};
constexpr Vec3 kCapsuleLow = {0.0, 1.5, 0.0}, kCapsuleHigh = {0.0, 2.5, 0.0};
constexpr double kLightmapCapsuleRadius = 0.5, kLightmapGroundHalfSize = 10.0, kLightmapEdgeMargin = 0.35;
constexpr int kLightmapTolerance = 4;

// Where the ray origin + t direction (t > 0) enters the box, with the entered face's normal; false when it misses
// or starts inside.
bool EnterBox(Vec3 origin, Vec3 direction, Vec3 min, Vec3 max, double& distance, Vec3& normal)
{
    const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
    const double lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    double near = 0.0, far = 1e30;
    int nearAxis = -1;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (d[axis] == 0.0)
        {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return false;
            continue;
        }
        double t0 = (lo[axis] - o[axis]) / d[axis], t1 = (hi[axis] - o[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > near)
        {
            near = t0;
            nearAxis = axis;
        }
        far = std::min(far, t1);
        if (near > far)
            return false;
    }
    if (nearAxis < 0)
        return false;
    double n[3] = {0, 0, 0};
    n[nearAxis] = d[nearAxis] > 0.0 ? -1.0 : 1.0;
    distance = near;
    normal = {n[0], n[1], n[2]};
    return true;
}

// Whether the sun reaches `point` (on a surface of normal n): neither the capsule nor the wall lies on its ray.
bool SunReaches(Vec3 point, Vec3 n)
{
    const double length = std::sqrt(0.3 * 0.3 + 1.0 + 0.4 * 0.4);
    const Vec3 toSun = Vec3{0.3, 1.0, -0.4} * (1.0 / length);
    const Vec3 origin = point + n * 1e-3;
    double distance = 0.0;
    Vec3 normal{};
    return SegmentDistance(origin, origin + toSun * 100.0, kCapsuleLow, kCapsuleHigh) > kLightmapCapsuleRadius &&
           !EnterBox(origin, toSun, kWallMin, kWallMax, distance, normal);
}

// The surface a lightmap check pixel shows: the point, its normal, its albedo and how far it lies inside its face;
// `block` for the additive scene's block.
struct LightmapSurface
{
    Vec3 point, normal;
    Albedo albedo;
    double inside; // distance to the face's nearest edge
    bool block = false;
};

constexpr Vec3 kBlockMin = {1.5, 0.0, 0.0}, kBlockMax = {3.5, 1.0, 2.0};
constexpr Albedo kBlockAlbedo = {0.9, 0.9, 0.9};
constexpr double kBlockSun[3] = {1.0, 0.6, 0.2};

bool FindLightmapSurface(int x, int y, int width, int height, bool merged, LightmapSurface& out, std::string& why)
{
    const Vec3 camera = {kLightmapCamera[0], kLightmapCamera[1], kLightmapCamera[2]};
    const Vec3 direction = PixelRay(kLightmapCameraRotation, kLightmapFieldOfView, x, y, width, height);
    double distance = 0.0;
    Vec3 normal{};
    if (merged && EnterBox(camera, direction, kBlockMin, kBlockMax, distance, normal))
    {
        if (normal.y <= 0.0)
        {
            why = "shows a side of the block";
            return false;
        }
        out.point = camera + direction * distance;
        out.normal = normal;
        out.albedo = kBlockAlbedo;
        out.block = true;
        out.inside = std::min(
            {out.point.x - kBlockMin.x, kBlockMax.x - out.point.x, out.point.z - kBlockMin.z, kBlockMax.z - out.point.z});
        if (out.inside < kLightmapEdgeMargin)
        {
            why = "lies within 0.35 of its face's edge";
            return false;
        }
        return true;
    }
    if (EnterBox(camera, direction, kWallMin, kWallMax, distance, normal) && (normal.z < 0.0 || normal.y > 0.0))
    {
        out.point = camera + direction * distance;
        out.normal = normal;
        out.albedo = kWallAlbedo;
        out.inside = normal.z < 0.0 ? std::min({out.point.x - kWallMin.x, kWallMax.x - out.point.x, out.point.y - kWallMin.y,
                                                kWallMax.y - out.point.y})
                                    : std::min({out.point.x - kWallMin.x, kWallMax.x - out.point.x, out.point.z - kWallMin.z,
                                                kWallMax.z - out.point.z});
    }
    else if (direction.y < 0.0)
    {
        out.point = camera + direction * (-camera.y / direction.y);
        out.normal = {0.0, 1.0, 0.0};
        out.albedo = kGroundAlbedo;
        out.inside = kLightmapGroundHalfSize - std::max(std::fabs(out.point.x), std::fabs(out.point.z));
        if (out.inside < 0.0 || EnterBox(camera, direction, kWallMin, kWallMax, distance, normal))
        {
            why = "shows neither the ground's top nor the wall's front or top";
            return false;
        }
    }
    else
    {
        why = "shows the sky";
        return false;
    }
    if (SegmentDistance(camera, out.point, kCapsuleLow, kCapsuleHigh) <= kLightmapCapsuleRadius + 0.05)
    {
        why = "shows the capsule";
        return false;
    }
    if (out.inside < kLightmapEdgeMargin)
    {
        why = "lies within 0.35 of its face's edge";
        return false;
    }
    // Points around it in the face's plane: all lit or all shadowed, so that the blended texels agree.
    const bool lit = SunReaches(out.point, out.normal);
    // Every checked face contains the x axis.
    const Vec3 u = {1.0, 0.0, 0.0};
    const Vec3 v = Cross(out.normal, u);
    for (int step = 0; step < 8; ++step)
    {
        const double angle = step * 3.14159265358979323846 / 4.0;
        const Vec3 around = out.point + (u * std::cos(angle) + v * std::sin(angle)) * kLightmapEdgeMargin;
        if (SunReaches(around, out.normal) != lit)
        {
            why = "lies within 0.35 of a shadow's edge";
            return false;
        }
    }
    return true;
}

// Compares the pixel with albedo x the baked light (per channel), the light stored in 8 bits as the lightmap stores
// it; prints the comparison. True within kLightmapTolerance.
bool CompareBakedPixel(const FramePng& image, int x, int y, Vec3 point, Vec3 normal, const Albedo& albedo, const double light[3],
                       bool lit)
{
    const double colour[3] = {albedo.r, albedo.g, albedo.b};
    const unsigned char* p = &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
    bool match = true;
    int expected[3];
    for (int c = 0; c < 3; ++c)
    {
        const double stored = std::floor(light[c] * 255.0 + 0.5) / 255.0;
        expected[c] = static_cast<int>(std::min(colour[c] * stored, 1.0) * 255.0 + 0.5);
        match = match && std::abs(p[c] - expected[c]) <= kLightmapTolerance;
    }
    std::printf("(%d, %d) at (%.2f, %.2f, %.2f), normal (%.0f, %.0f, %.0f), %s: (%d, %d, %d), expected (%d, %d, %d)%s\n", x, y,
                point.x, point.y, point.z, normal.x, normal.y, normal.z, lit ? "sunlit" : "shadowed", p[0], p[1], p[2],
                expected[0], expected[1], expected[2], match ? "" : " MISMATCH");
    return match;
}

int CheckLightmap(const FramePng& image, bool merged, char** args, int argumentCount)
{
    int failures = 0;
    for (int i = 0; i + 1 < argumentCount; i += 2)
    {
        const int x = std::atoi(args[i]), y = std::atoi(args[i + 1]);
        if (!PixelInFrame(image, x, y))
            return 2;
        LightmapSurface surface;
        std::string why;
        if (!FindLightmapSurface(x, y, static_cast<int>(image.width), static_cast<int>(image.height), merged, surface, why))
        {
            std::fprintf(stderr, "the pixel (%d, %d) %s\n", x, y, why.c_str());
            return 2;
        }
        const bool lit = surface.block || SunReaches(surface.point, surface.normal);
        const double grey =
            std::min(AmbientTerm() + (lit ? Diffuse(surface.normal.x, surface.normal.y, surface.normal.z) : 0.0), 1.0);
        const double light[3] = {surface.block ? kBlockSun[0] : grey, surface.block ? kBlockSun[1] : grey,
                                 surface.block ? kBlockSun[2] : grey};
        failures += CompareBakedPixel(image, x, y, surface.point, surface.normal, surface.albedo, light, lit) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

// The first level's lighting check scene as its builder places it (see the usage above).
constexpr double kFirstLevelCamera[3] = {-1.889, 8.49, -2.69};
constexpr double kFirstLevelCameraRotation[4] = {0.3779, 0.2767, -0.1194, 0.8754};
constexpr double kFirstLevelFieldOfView = 60.0;
constexpr double kFirstLevelEdgeMargin = 0.15;
constexpr double kFirstLevelShadowBias = 0.01; // the builder's shadow rays start this far above the surface
constexpr int kFirstLevelJumps = 6;
constexpr double kFirstLevelJumpSpacing = 40.0;

struct FirstLevelBox
{
    Vec3 min, max;
};
// A jumper look: the capsule (radius 0.5, axis from y -0.5 to 0.5) scaled about its centre.
struct FirstLevelLook
{
    Vec3 centre, scale;
};
constexpr FirstLevelLook kFirstLevelJumperLooks[2] = {{{0.0, 5.0, 0.0}, {0.4, 0.45, 0.25}}, {{0.0, 5.65, 0.0}, {0.3, 0.15, 0.3}}};

std::vector<FirstLevelBox> FirstLevelBoxes()
{
    std::vector<FirstLevelBox> boxes;
    const auto add = [&](Vec3 centre, Vec3 half) { boxes.push_back({centre - half, centre + half}); };
    for (int jump = 0; jump < kFirstLevelJumps; ++jump)
    {
        const double x = jump * kFirstLevelJumpSpacing;
        add({x, 6.05, 0.0}, {0.05, 0.05, 2.0});       // the bar
        add({x - 1.0, 0.0, 0.0}, {0.2, 0.025, 0.75}); // the zone's left marker
        add({x + 1.0, 2.0, 0.0}, {0.2, 0.025, 0.75}); // its right marker
    }
    return boxes;
}

bool InsideBox(Vec3 p, const FirstLevelBox& box)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z && p.z <= box.max.z;
}

// Whether the segment a..b meets the look: in the look's unscaled space it passes within the capsule's radius of its
// axis.
bool MeetsLook(Vec3 a, Vec3 b, const FirstLevelLook& look)
{
    const auto local = [&](Vec3 p)
    {
        return Vec3{(p.x - look.centre.x) / look.scale.x, (p.y - look.centre.y) / look.scale.y,
                    (p.z - look.centre.z) / look.scale.z};
    };
    return SegmentDistance(local(a), local(b), {0.0, -0.5, 0.0}, {0.0, 0.5, 0.0}) <= 0.5;
}

// Whether the sun reaches the ground's top at `point`, as the builder's shadow ray sees it: a ray starting inside a
// marker (the left markers stand half in the ground) meets its faces.
bool FirstLevelSunReaches(Vec3 point, const std::vector<FirstLevelBox>& boxes)
{
    const double length = std::sqrt(0.3 * 0.3 + 1.0 + 0.4 * 0.4);
    const Vec3 toSun = Vec3{0.3, 1.0, -0.4} * (1.0 / length);
    const Vec3 origin = point + Vec3{0.0, kFirstLevelShadowBias, 0.0};
    double distance = 0.0;
    Vec3 normal{};
    for (const FirstLevelBox& box : boxes)
        if (InsideBox(origin, box) || EnterBox(origin, toSun, box.min, box.max, distance, normal))
            return false;
    for (const FirstLevelLook& look : kFirstLevelJumperLooks)
        if (MeetsLook(origin, origin + toSun * 100.0, look))
            return false;
    return true;
}

int CheckFirstLevelLightmap(const FramePng& image, char** args, int argumentCount)
{
    const std::vector<FirstLevelBox> boxes = FirstLevelBoxes();
    const Vec3 camera = {kFirstLevelCamera[0], kFirstLevelCamera[1], kFirstLevelCamera[2]};
    int failures = 0;
    for (int i = 0; i + 1 < argumentCount; i += 2)
    {
        const int x = std::atoi(args[i]), y = std::atoi(args[i + 1]);
        if (!PixelInFrame(image, x, y))
            return 2;
        const Vec3 direction = PixelRay(kFirstLevelCameraRotation, kFirstLevelFieldOfView, x, y, static_cast<int>(image.width),
                                        static_cast<int>(image.height));
        std::string why;
        const Vec3 point = direction.y < 0.0 ? camera + direction * (-camera.y / direction.y) : Vec3{};
        double distance = 0.0;
        Vec3 normal{};
        if (direction.y >= 0.0)
            why = "shows the sky";
        else if (point.x < -50.0 + kFirstLevelEdgeMargin || point.x > 250.0 - kFirstLevelEdgeMargin ||
                 std::fabs(point.z) > 10.0 - kFirstLevelEdgeMargin)
            why = "lies off the ground's top or within 0.15 of its edge";
        else if (std::any_of(boxes.begin(), boxes.end(),
                             [&](const FirstLevelBox& box) {
                                 return EnterBox(camera, direction, box.min, box.max, distance, normal) &&
                                        distance < -camera.y / direction.y;
                             }))
            why = "shows a bar or a landing zone's marker";
        else if (std::any_of(std::begin(kFirstLevelJumperLooks), std::end(kFirstLevelJumperLooks),
                             [&](const FirstLevelLook& look) { return MeetsLook(camera, point, look); }))
            why = "shows the jumper";
        const bool lit = why.empty() && FirstLevelSunReaches(point, boxes);
        for (int step = 0; why.empty() && step < 8; ++step)
        {
            const double angle = step * 3.14159265358979323846 / 4.0;
            const Vec3 around = point + Vec3{std::cos(angle), 0.0, std::sin(angle)} * kFirstLevelEdgeMargin;
            if (FirstLevelSunReaches(around, boxes) != lit)
                why = "lies within 0.15 of a shadow's edge";
        }
        if (!why.empty())
        {
            std::fprintf(stderr, "the pixel (%d, %d) %s\n", x, y, why.c_str());
            return 2;
        }
        const double grey = std::min(AmbientTerm() + (lit ? Diffuse(0.0, 1.0, 0.0) : 0.0), 1.0);
        const double light[3] = {grey, grey, grey};
        failures += CompareBakedPixel(image, x, y, point, {0.0, 1.0, 0.0}, kGroundAlbedo, light, lit) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

// The probe check scene as its description builds it.
constexpr double kProbeCamera[3] = {0.0, 1.5, -5.0};
constexpr double kProbeSphereCentre[3] = {0.0, 1.5, 0.0};
constexpr double kProbeSphereRadius = 0.5, kProbeSphereAlbedo = 0.7, kProbeSunIntensity = 0.5;
constexpr int kProbeTolerance = 4;

// A directional term of the probes' harmonics at a normal whose cosine with the term's direction is t: the clamped
// cosine as second-order harmonics hold it, 1 straight at it.
double ProbeLobe(double t)
{
    return (0.25 + 0.5 * t + 5.0 / 32.0 * (3.0 * t * t - 1.0)) / (17.0 / 16.0);
}

// The probes' light at unit normal n, linear, per channel.
std::vector<double> ProbeCheckLight(Vec3 n)
{
    const double ambient = std::floor(SRGBToLinear(0.2) * 255.0 + 0.5) / 255.0;
    const double sunLength = std::sqrt(1.25);
    const Vec3 suns[2] = {{0.5 / sunLength, -1.0 / sunLength, 0.0}, {-0.5 / sunLength, -1.0 / sunLength, 0.0}};
    struct Surface
    {
        Vec3 normal;
        double albedo[3];
    };
    const Surface surfaces[3] = {{{0, 1, 0}, {0.5, 0.5, 0.5}}, {{1, 0, 0}, {0.8, 0.1, 0.1}}, {{-1, 0, 0}, {0.1, 0.8, 0.1}}};
    std::vector<double> light(3, ambient);
    for (const Vec3& sun : suns)
    {
        const Vec3 towardsSun = sun * -1.0;
        for (int c = 0; c < 3; ++c)
            light[c] += kProbeSunIntensity * ProbeLobe(Dot(n, towardsSun));
        for (const Surface& surface : surfaces)
        {
            const double cosine = Dot(surface.normal, towardsSun);
            if (cosine <= 0.0)
                continue;
            const double lobe = ProbeLobe(Dot(n, surface.normal * -1.0));
            for (int c = 0; c < 3; ++c)
                light[c] += SRGBToLinear(surface.albedo[c]) * kProbeSunIntensity * cosine * lobe;
        }
    }
    return light;
}

// The generated cube map's face colours (+X, -X, +Y, -Y, +Z, -Z), as the data builder makes them.
constexpr int kProbeCubeFaceColours[6][3] = {{230, 40, 40}, {40, 200, 60}, {235, 235, 235},
                                             {90, 60, 30},  {40, 70, 220}, {240, 210, 40}};
constexpr double kChromeSphereCentre[3] = {0.0, 3.0, 0.0};
constexpr double kChromeFaceEdgeRatio = 0.8;

// Where the unit ray from `origin` along `direction` first meets the sphere; false when it misses.
bool HitSphere(Vec3 origin, Vec3 direction, Vec3 centre, double radius, Vec3& hit)
{
    const Vec3 toCentre = centre - origin;
    const double along = Dot(toCentre, direction);
    const double miss2 = Dot(toCentre, toCentre) - along * along;
    if (miss2 >= radius * radius || along <= 0.0)
        return false;
    hit = origin + direction * (along - std::sqrt(radius * radius - miss2));
    return true;
}

// The cube face a direction looks up: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z; -1 near a face's edge.
int CubeFaceOf(Vec3 r)
{
    const double components[3] = {r.x, r.y, r.z};
    int major = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (std::fabs(components[axis]) > std::fabs(components[major]))
            major = axis;
    for (int axis = 0; axis < 3; ++axis)
        if (axis != major && std::fabs(components[axis]) > kChromeFaceEdgeRatio * std::fabs(components[major]))
            return -1;
    return major * 2 + (components[major] >= 0.0 ? 0 : 1);
}

int CheckProbes(const FramePng& image, char** args, int argumentCount)
{
    const double t = std::tan(kLightmapFieldOfView * 3.14159265358979323846 / 360.0);
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    const Vec3 camera = {kProbeCamera[0], kProbeCamera[1], kProbeCamera[2]};
    const Vec3 centre = {kProbeSphereCentre[0], kProbeSphereCentre[1], kProbeSphereCentre[2]};
    int failures = 0;
    for (int i = 0; i + 1 < argumentCount; i += 2)
    {
        const int x = std::atoi(args[i]), y = std::atoi(args[i + 1]);
        if (x < 0 || y < 0 || x >= width || y >= height)
        {
            std::fprintf(stderr, "(%d, %d) lies outside the %dx%d frame\n", x, y, width, height);
            return 2;
        }
        Vec3 direction = {(2.0 * (x + 0.5) / width - 1.0) * t * width / height, (1.0 - 2.0 * (y + 0.5) / height) * t, 1.0};
        direction = direction * (1.0 / std::sqrt(Dot(direction, direction)));
        const unsigned char* p = &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
        const Vec3 chrome = {kChromeSphereCentre[0], kChromeSphereCentre[1], kChromeSphereCentre[2]};
        Vec3 hit{};
        if (HitSphere(camera, direction, chrome, kProbeSphereRadius, hit))
        {
            const Vec3 n = (hit - chrome) * (1.0 / kProbeSphereRadius);
            const Vec3 reflected = direction - n * (2.0 * Dot(direction, n));
            const int face = CubeFaceOf(reflected);
            if (face < 0)
            {
                std::fprintf(stderr, "the pixel (%d, %d) reflects near an edge of the cube's faces\n", x, y);
                return 2;
            }
            const int* expected = kProbeCubeFaceColours[face];
            bool match = true;
            for (int c = 0; c < 3; ++c)
                match = match && std::abs(p[c] - expected[c]) <= kProbeTolerance;
            std::printf("(%d, %d) chrome, reflecting (%.2f, %.2f, %.2f) into face %d: (%d, %d, %d), expected (%d, %d, %d)%s\n", x,
                        y, reflected.x, reflected.y, reflected.z, face, p[0], p[1], p[2], expected[0], expected[1], expected[2],
                        match ? "" : " MISMATCH");
            failures += match ? 0 : 1;
            continue;
        }
        if (!HitSphere(camera, direction, centre, kProbeSphereRadius, hit))
        {
            std::fprintf(stderr, "the pixel (%d, %d) misses both spheres\n", x, y);
            return 2;
        }
        const Vec3 n = (hit - centre) * (1.0 / kProbeSphereRadius);
        const std::vector<double> light = ProbeCheckLight(n);
        int expected[3];
        bool match = true;
        for (int c = 0; c < 3; ++c)
        {
            expected[c] = static_cast<int>(std::min(kProbeSphereAlbedo * LinearToGamma(light[c]), 1.0) * 255.0 + 0.5);
            match = match && std::abs(p[c] - expected[c]) <= kProbeTolerance;
        }
        std::printf("(%d, %d) normal (%.2f, %.2f, %.2f): (%d, %d, %d), red - green %d; expected (%d, %d, %d), red - green %d%s\n",
                    x, y, n.x, n.y, n.z, p[0], p[1], p[2], p[0] - p[1], expected[0], expected[1], expected[2],
                    expected[0] - expected[1], match ? "" : " MISMATCH");
        failures += match ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

// The realtime GI check scene as its description builds it (korva-build-data --realtime-gi-check): the camera at
// (0, 3, -3) turned 30 degrees down (field of view 60), the floor's top the plane y = 0 over x -5..5 and z -3..7
// (colour 0.8), the red wall (colour (0.9, 0.05, 0.05)) over x -5..5, y 0..3 and z 4..5, both cubes in one GI
// system whose output gives each of their twelve faces the same number of texels. The sun (white, intensity 1,
// bounce scale 2 of the scene's GI settings, no ambient light) reaches them only through the GI.
constexpr double kGICamera[3] = {0.0, 3.0, -3.0};
constexpr double kGICameraRotation[4] = {0.25881905, 0.0, 0.0, 0.96592583};
constexpr double kGIFieldOfView = 60.0;
constexpr double kGIFloorColour = 0.8;
constexpr double kGIWallColour[3] = {0.9, 0.05, 0.05};
constexpr double kGIBounceScale = 2.0;
constexpr double kGIWallFront = 4.0, kGINextToWall = 1.0, kGIFloorHalfWidth = 5.0;
constexpr int kGITolerance = 5;

// The sun's elevation in degrees that frame FRAME shows: its script raises it from 30 to 60 degrees over frames 0
// to 60, and the GI solves synchronously, its output taken by the next frame's update: a frame shows the solve of
// the frame before (frame 0 none).
double GISunElevation(int frame)
{
    return 30.0 + 30.0 * std::clamp(frame - 1, 0, 60) / 60.0;
}

// The albedo the GI reads: the meta pass's linear colour in 8 bits.
double GIAlbedo(double colour)
{
    return std::floor(SRGBToLinear(colour) * 255.0 + 0.5) / 255.0;
}

// The kit's irradiance on the floor (normal +y) for the sun at `elevation` degrees (its light travelling along
// (0, -sin e, cos e)): direct max(0, n . L) plus the bounce, bounce scale x the system's mean albedo (half floor,
// half wall texels) x the mean direct light over the system's points (per cube the faces' max(0, n . L) sum to
// |Lx| + |Ly| + |Lz|, over six faces). `bounce` false leaves the bounce out.
void GIFloorIrradiance(double elevation, bool bounce, double out[3])
{
    const double e = elevation * 3.14159265358979323846 / 180.0;
    const Vec3 toLight = {0.0, std::sin(e), -std::cos(e)};
    const double directMean = (std::fabs(toLight.x) + std::fabs(toLight.y) + std::fabs(toLight.z)) / 6.0;
    for (int c = 0; c < 3; ++c)
    {
        const double albedoMean = (GIAlbedo(kGIFloorColour) + GIAlbedo(kGIWallColour[c])) / 2.0;
        out[c] = std::max(0.0, toLight.y) + (bounce ? kGIBounceScale * albedoMean * directMean : 0.0);
    }
}

// The floor's colour in the frame: its colour x the irradiance brought to gamma space as the colour shader's
// realtime lightmap decode does (power 1 / 2.2), in 8 bits.
void GIFloorPixel(const double irradiance[3], int out[3])
{
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<int>(std::min(kGIFloorColour * std::pow(irradiance[c], 0.45454547), 1.0) * 255.0 + 0.5);
}

int CheckRealtimeGI(const FramePng& image, int frame, char** args, int argumentCount)
{
    const double elevation = GISunElevation(frame);
    double full[3], direct[3];
    GIFloorIrradiance(elevation, true, full);
    GIFloorIrradiance(elevation, false, direct);
    int expected[3], directOnly[3];
    GIFloorPixel(full, expected);
    GIFloorPixel(direct, directOnly);
    const int expectedTint = expected[0] - expected[1];
    int failures = 0;
    for (int i = 0; i + 1 < argumentCount; i += 2)
    {
        const int x = std::atoi(args[i]), y = std::atoi(args[i + 1]);
        if (!PixelInFrame(image, x, y))
            return 2;
        const Vec3 camera = {kGICamera[0], kGICamera[1], kGICamera[2]};
        const Vec3 direction =
            PixelRay(kGICameraRotation, kGIFieldOfView, x, y, static_cast<int>(image.width), static_cast<int>(image.height));
        const Vec3 point = camera + direction * (direction.y < 0.0 ? -camera.y / direction.y : 0.0);
        if (direction.y >= 0.0 || point.z >= kGIWallFront || point.z < kGIWallFront - kGINextToWall ||
            std::fabs(point.x) > kGIFloorHalfWidth)
        {
            std::fprintf(stderr, "the pixel (%d, %d) does not show the floor within %.1f of the wall\n", x, y, kGINextToWall);
            return 2;
        }
        const unsigned char* p = &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
        bool match = std::abs((p[0] - p[1]) - expectedTint) <= kGITolerance;
        for (int c = 0; c < 3; ++c)
            match = match && std::abs(p[c] - expected[c]) <= kGITolerance;
        std::printf("frame %d, sun at %.1f degrees: (%d, %d) at (%.2f, 0, %.2f): (%d, %d, %d), expected (%d, %d, %d) = direct "
                    "(%d, %d, %d) "
                    "+ bounce, red tint %d (expected %d)%s\n",
                    frame, elevation, x, y, point.x, point.z, p[0], p[1], p[2], expected[0], expected[1], expected[2],
                    directOnly[0], directOnly[1], directOnly[2], p[0] - p[1], expectedTint, match ? "" : " MISMATCH");
        failures += match ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    const bool footprint = argc >= 3 && std::strcmp(argv[2], "--footprint") == 0;
    const bool merged = argc >= 3 && std::strcmp(argv[2], "--lightmap-merged") == 0;
    const bool lightmap = merged || (argc >= 3 && std::strcmp(argv[2], "--lightmap") == 0);
    const bool probes = argc >= 3 && std::strcmp(argv[2], "--probes") == 0;
    const bool realtimeGI = argc >= 3 && std::strcmp(argv[2], "--realtime-gi") == 0;
    const bool firstLevelLightmap = argc >= 3 && std::strcmp(argv[2], "--first-level-lightmap") == 0;
    if (footprint                                  ? argc != 14 && argc != 19 && argc != 20
        : realtimeGI                               ? argc < 6 || (argc - 4) % 2 != 0
        : lightmap || probes || firstLevelLightmap ? argc < 5 || (argc - 3) % 2 != 0
                                                   : (argc < 5 || (argc - 2) % 3 != 0))
    {
        std::fprintf(
            stderr,
            "usage: korva-check-lit-frame FRAME.png X Y SURFACE [X Y SURFACE ...]\n"
            "       korva-check-lit-frame FRAME.png --footprint CX CY CZ QX QY QZ QW FOV PX PY PZ [point LX LY LZ RANGE |\n"
            "                                                                                spot LX LY LZ RANGE ANGLE]\n"
            "       korva-check-lit-frame FRAME.png --lightmap X Y [X Y ...]\n"
            "       korva-check-lit-frame FRAME.png --lightmap-merged X Y [X Y ...]\n"
            "       korva-check-lit-frame FRAME.png --first-level-lightmap X Y [X Y ...]\n"
            "       korva-check-lit-frame FRAME.png --probes X Y [X Y ...]\n"
            "       korva-check-lit-frame FRAME.png --realtime-gi FRAME_NUMBER X Y [X Y ...]\n");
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
    if (footprint)
        return CheckFootprint(image, pixels, argv + 3, argc - 3);
    if (lightmap)
        return CheckLightmap(image, merged, argv + 3, argc - 3);
    if (firstLevelLightmap)
        return CheckFirstLevelLightmap(image, argv + 3, argc - 3);
    if (probes)
        return CheckProbes(image, argv + 3, argc - 3);
    if (realtimeGI)
        return CheckRealtimeGI(image, std::atoi(argv[3]), argv + 4, argc - 4);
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
