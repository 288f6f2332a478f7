// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/SpriteDrawings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Tools/DataBuilder/EffectTextures.h"

namespace
{
// Draws a named shape into a texture and wraps that texture in a sprite. A shape is a yes-or-no
// test on a point of the -1 to 1 square, and Coverage turns the test into a texel's share by
// counting sample points. BuildDrawnSprite refuses unknown shapes, makes the texture, hands a
// texel buffer to one of three painters, uploads it and then builds the sprite's quad. The
// landscape and splash painters mix layers over an opaque sky, while DrawIcon takes its test from
// ShapeTest and widens it with OutlineTest for the rim.
constexpr int kDrawingIconSize = 32;
constexpr int kDrawingLandscapeWidth = 64;
constexpr int kDrawingLandscapeHeight = 32;
constexpr int kDrawingSplashWidth = 48; // the phone screen's shape, 750 x 1334
constexpr int kDrawingSplashHeight = 86;
constexpr int kDrawingSubsamples = 4; // per texel and axis
constexpr float kDrawingPixelsPerUnit = 100.0f;
constexpr float kDrawingOutlineWidth = 4.0f / kDrawingIconSize; // two texels, in the drawing's -1 to 1 units
constexpr float kDrawingOutlineColour[3] = {0.05f, 0.06f, 0.1f};

// A point of the drawing: u to the right, v up, both -1 to 1 over the texture.
struct DrawingPoint
{
    float u;
    float v;
};

using DrawingTest = std::function<bool(DrawingPoint)>;

// The landscape's choices: the seed's `index`th value.
uint32_t DrawingHash(uint32_t seed, uint32_t index)
{
    return EffectTextureHash(seed, index, 0);
}

// Even-odd rule: each edge that crosses p's height to the right of p flips the answer, so the
// direction of the corners doesn't matter. The two `>` comparisons count a corner shared by two
// edges consistently and skip level edges, which also keeps the division by b.v - a.v away from
// zero. An empty list gives false.
bool InsidePolygon(DrawingPoint p, const std::vector<DrawingPoint>& corners)
{
    bool inside = false;
    for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++)
    {
        const DrawingPoint& a = corners[i];
        const DrawingPoint& b = corners[j];
        if ((a.v > p.v) != (b.v > p.v) && p.u < (b.u - a.u) * (p.v - a.v) / (b.v - a.v) + a.u)
            inside = !inside;
    }
    return inside;
}

// Projects p onto the line through a and b and clamps the result to the segment, so that beyond an
// end the distance is to that end. Comparing it with a limit gives a bar with round ends. The ends
// must differ, as the squared length is the divisor.
float DistanceToSegment(DrawingPoint p, DrawingPoint a, DrawingPoint b)
{
    const float du = b.u - a.u;
    const float dv = b.v - a.v;
    const float t = std::clamp(((p.u - a.u) * du + (p.v - a.v) * dv) / (du * du + dv * dv), 0.0f, 1.0f);
    return std::hypot(p.u - (a.u + t * du), p.v - (a.v + t * dv));
}

// Turns counter-clockwise for positive angles, as v points up: (1, 0) turned by a quarter turn
// becomes (0, 1).
DrawingPoint Turned(DrawingPoint p, float radians)
{
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    return {p.u * c - p.v * s, p.u * s + p.v * c};
}

DrawingTest StarTest()
{
    std::vector<DrawingPoint> corners;
    for (int i = 0; i < 10; ++i)
    {
        // Corners every 36 degrees from straight up, outer and inner radius in turn. The shift by
        // 0.05 evens out the margins: the star spans v from about -0.82 to 0.90 instead of -0.77
        // to 0.95.
        const float angle = std::numbers::pi_v<float> * (0.5f + static_cast<float>(i) / 5.0f);
        const float radius = i % 2 == 0 ? 0.95f : 0.4f;
        corners.push_back({radius * std::cos(angle), radius * std::sin(angle) - 0.05f});
    }
    // The corners are captured by value because the test is called after this function has
    // returned.
    return [corners](DrawingPoint p) { return InsidePolygon(p, corners); };
}

DrawingTest ArrowTest(bool left)
{
    return [left](DrawingPoint p)
    {
        // Mirroring the point instead of the arrow lets one set of numbers serve both directions.
        const float u = left ? -p.u : p.u;
        const bool shaft = u >= -0.8f && u <= 0.15f && std::fabs(p.v) <= 0.2f;
        // The head's half height falls from 0.65 at u = 0.1 to 0 at the tip, u = 0.85; halfway, at
        // 0.475, it is 0.325. It starts before the shaft ends at 0.15, so the two overlap without
        // a gap.
        const bool head = u >= 0.1f && u <= 0.85f && std::fabs(p.v) <= 0.65f * (0.85f - u) / 0.75f;
        return shaft || head;
    };
}

DrawingTest MirrorTest(bool rightHollow)
{
    const std::vector<DrawingPoint> left = {{-0.9f, 0.7f}, {-0.9f, -0.7f}, {-0.15f, 0.0f}};
    const std::vector<DrawingPoint> right = {{0.9f, 0.7f}, {0.9f, -0.7f}, {0.15f, 0.0f}};
    return [=](DrawingPoint p)
    {
        if (std::fabs(p.u) <= 0.05f && std::fabs(p.v) <= 0.9f)
            return true;
        if (InsidePolygon(p, left))
            return true;
        if (!InsidePolygon(p, right))
            return false;
        // Points outside the right triangle have already been refused, so the hollow form's band
        // lies inside the sides and both forms keep the same silhouette.
        if (!rightHollow)
            return true;
        // Only a band along the triangle's sides.
        return DistanceToSegment(p, right[0], right[1]) < 0.12f || DistanceToSegment(p, right[1], right[2]) < 0.12f ||
               DistanceToSegment(p, right[2], right[0]) < 0.12f;
    };
}

DrawingTest FigureTest(int seed)
{
    // The turn repeats every five seeds and the legs every two, so seeds 0 to 9 give ten different
    // figures. Seed 3, for example, is turned by 216 degrees with its legs tucked.
    const float turn = 2.0f * std::numbers::pi_v<float> * static_cast<float>(seed % 5) / 5.0f;
    const bool tucked = seed % 2 == 1;
    return [turn, tucked](DrawingPoint p)
    {
        // The point is turned back by the angle, which turns the figure forward, so the body below
        // can be written upright. `kLimb` is half a limb's thickness.
        const DrawingPoint q = Turned(p, -turn);
        constexpr float kLimb = 0.11f;
        if (std::hypot(q.u, q.v - 0.62f) <= 0.22f)
            return true; // head
        const DrawingPoint neck = {0.0f, 0.38f};
        const DrawingPoint hip = {0.0f, -0.2f};
        if (DistanceToSegment(q, neck, hip) <= kLimb)
            return true;
        // Arms up to the bar.
        if (DistanceToSegment(q, {0.0f, 0.3f}, {-0.45f, 0.75f}) <= kLimb ||
            DistanceToSegment(q, {0.0f, 0.3f}, {0.45f, 0.75f}) <= kLimb)
            return true;
        if (tucked)
            return DistanceToSegment(q, hip, {0.4f, -0.35f}) <= kLimb ||
                   DistanceToSegment(q, {0.4f, -0.35f}, {0.2f, -0.75f}) <= kLimb;
        return DistanceToSegment(q, hip, {-0.3f, -0.85f}) <= kLimb || DistanceToSegment(q, hip, {0.3f, -0.85f}) <= kLimb;
    };
}

DrawingTest NoneTest()
{
    return [](DrawingPoint p)
    {
        // The ring runs from radius 0.62 to 0.88. The slash goes from bottom left to top right and
        // stops at 0.8, within the ring, so its ends don't stick out.
        const float r = std::hypot(p.u, p.v);
        return std::fabs(r - 0.75f) <= 0.13f || (r <= 0.8f && std::fabs(p.u - p.v) <= 0.18f);
    };
}

DrawingTest SpeakerTest(bool off)
{
    const std::vector<DrawingPoint> cone = {{-0.45f, 0.25f}, {0.05f, 0.7f}, {0.05f, -0.7f}, {-0.45f, -0.25f}};
    return [cone, off](DrawingPoint p)
    {
        // The box behind the cone reaches to u = -0.4, past the cone's left side at -0.45, so that
        // no seam shows between them.
        if (p.u >= -0.85f && p.u <= -0.4f && std::fabs(p.v) <= 0.25f)
            return true;
        if (InsidePolygon(p, cone))
            return true;
        if (off)
            return DistanceToSegment(p, {0.35f, 0.3f}, {0.85f, -0.3f}) <= 0.1f ||
                   DistanceToSegment(p, {0.35f, -0.3f}, {0.85f, 0.3f}) <= 0.1f;
        // The waves are arcs around the middle of the cone's wide side, at radii 0.45 and 0.8. The
        // limit u > 0.25 cuts off the parts that would run through the speaker.
        const float r = std::hypot(p.u - 0.05f, p.v);
        return p.u > 0.25f && (std::fabs(r - 0.45f) <= 0.08f || std::fabs(r - 0.8f) <= 0.08f);
    };
}

// The share of a texel's sample points `test` holds for.
float Coverage(const DrawingTest& test, int x, int y, int width, int height)
{
    int inside = 0;
    for (int sy = 0; sy < kDrawingSubsamples; ++sy)
        for (int sx = 0; sx < kDrawingSubsamples; ++sx)
        {
            // Samples sit at the middles of a 4 x 4 grid, at 1/8, 3/8, 5/8 and 7/8 of the texel,
            // so none falls on its border. The share comes in sixteenths: 12 points inside give
            // 0.75. Row 0 lies at the bottom, v near -1.
            const float u =
                (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kDrawingSubsamples) / static_cast<float>(width);
            const float v =
                (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kDrawingSubsamples) / static_cast<float>(height);
            inside += test({u * 2.0f - 1.0f, v * 2.0f - 1.0f}) ? 1 : 0;
        }
    return static_cast<float>(inside) / (kDrawingSubsamples * kDrawingSubsamples);
}

uint8_t DrawingByte(float value)
{
    // Clamping comes before the conversion, as a value outside 0 to 1 would not fit a byte.
    // Rounding is to the nearest, so 0.5 becomes 128.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The landscape: a sky brightening upwards, the ground in the drawing's colour at a height of the seed's choosing
// and two to four bars over it, each a short light line.
void DrawLandscape(const SceneDrawingDescription& drawing, std::vector<ColorRGBA32>& texels)
{
    const uint32_t seed = static_cast<uint32_t>(drawing.seed);
    // The ground's top is one of -0.6, -0.45, -0.3 and -0.15. Hash index 0 picks it, 1 the number
    // of bars and 2 onwards their heights; renumbering these changes the picture of existing
    // seeds.
    const float groundTop = -0.6f + 0.15f * static_cast<float>(DrawingHash(seed, 0) % 4);
    const uint32_t barCount = 2 + DrawingHash(seed, 1) % 3;
    std::vector<DrawingPoint> bars;
    for (uint32_t i = 0; i < barCount; ++i)
    {
        // Each bar is centred in an equal column of the middle 1.6: two bars lie at -0.4 and 0.4,
        // four at -0.6, -0.2, 0.2 and 0.6. With a half width of 0.12 they can't touch.
        const float u = -0.8f + 1.6f * (static_cast<float>(i) + 0.5f) / static_cast<float>(barCount);
        bars.push_back({u, groundTop + 0.5f + 0.1f * static_cast<float>(DrawingHash(seed, 2 + i) % 4)});
    }
    const DrawingTest ground = [groundTop](DrawingPoint p) { return p.v <= groundTop; };
    const DrawingTest bar = [bars](DrawingPoint p)
    {
        return std::any_of(bars.begin(), bars.end(),
                           [p](DrawingPoint b) { return std::fabs(p.v - b.v) <= 0.06f && std::fabs(p.u - b.u) <= 0.12f; });
    };
    for (int y = 0; y < kDrawingLandscapeHeight; ++y)
        for (int x = 0; x < kDrawingLandscapeWidth; ++x)
        {
            const float height = (static_cast<float>(y) + 0.5f) / kDrawingLandscapeHeight;
            float colour[3] = {0.55f + 0.25f * height, 0.72f + 0.18f * height, 0.92f + 0.08f * height};
            const float groundShare = Coverage(ground, x, y, kDrawingLandscapeWidth, kDrawingLandscapeHeight);
            const float barShare = Coverage(bar, x, y, kDrawingLandscapeWidth, kDrawingLandscapeHeight);
            for (int c = 0; c < 3; ++c)
            {
                // Each step moves the colour towards a layer by its share, ground before bar, so a
                // half-covered texel ends halfway between the two colours.
                colour[c] += (drawing.colour[c] - colour[c]) * groundShare;
                colour[c] += (0.92f - colour[c]) * barShare;
            }
            texels[static_cast<size_t>(y * kDrawingLandscapeWidth + x)] =
                ColorRGBA32(DrawingByte(colour[0]), DrawingByte(colour[1]), DrawingByte(colour[2]), 255);
        }
}

// The splash: a dusk sky over dark ground, a bar across the upper half and under it a jumper in the drawing's
// colour in the middle of a tucked flip; the seed turns the jumper.
void DrawSplash(const SceneDrawingDescription& drawing, std::vector<ColorRGBA32>& texels)
{
    constexpr float kGroundTop = -0.6f;
    constexpr float kBarV = 0.38f;
    // A texel is 2/48 wide and 2/86 high: the figure's own u and v are squeezed so that it stays round.
    const DrawingTest figure = FigureTest(drawing.seed * 5 + 2);
    // Dividing the point by the scale shrinks the figure. One of its units becomes 0.55 x 24 =
    // 13.2 texels across and 0.31 x 43 = 13.3 up, nearly equal; a new texture size needs new
    // factors.
    const DrawingTest jumper = [figure](DrawingPoint p) { return figure({(p.u + 0.05f) / 0.55f, (p.v - 0.02f) / 0.31f}); };
    const DrawingTest bar = [](DrawingPoint p) { return std::fabs(p.v - kBarV) <= 0.018f && std::fabs(p.u) <= 0.85f; };
    const DrawingTest ground = [](DrawingPoint p) { return p.v <= kGroundTop; };
    for (int y = 0; y < kDrawingSplashHeight; ++y)
        for (int x = 0; x < kDrawingSplashWidth; ++x)
        {
            // Deep blue at the top to orange at the horizon.
            const float t = std::clamp((static_cast<float>(y) + 0.5f) / kDrawingSplashHeight * 1.25f - 0.25f, 0.0f, 1.0f);
            // `t` stays 0 up to a fifth of the height, which is v = -0.6, the ground's top, so the
            // fade starts right at the horizon. Moving kGroundTop means adjusting the 1.25 and
            // 0.25 as well.
            float colour[3] = {0.95f + (0.12f - 0.95f) * t, 0.55f + (0.16f - 0.55f) * t, 0.3f + (0.38f - 0.3f) * t};
            const float shares[3] = {Coverage(ground, x, y, kDrawingSplashWidth, kDrawingSplashHeight),
                                     Coverage(bar, x, y, kDrawingSplashWidth, kDrawingSplashHeight),
                                     Coverage(jumper, x, y, kDrawingSplashWidth, kDrawingSplashHeight)};
            const float inks[3][3] = {
                {0.14f, 0.26f, 0.16f}, {0.92f, 0.92f, 0.95f}, {drawing.colour[0], drawing.colour[1], drawing.colour[2]}};
            // `shares` and `inks` are matched by index, and a later layer covers an earlier one:
            // the jumper passes in front of the bar, and both lie over the ground.
            for (int layer = 0; layer < 3; ++layer)
                for (int c = 0; c < 3; ++c)
                    colour[c] += (inks[layer][c] - colour[c]) * shares[layer];
            texels[static_cast<size_t>(y * kDrawingSplashWidth + x)] =
                ColorRGBA32(DrawingByte(colour[0]), DrawingByte(colour[1]), DrawingByte(colour[2]), 255);
        }
}

// Gives an empty function for a name it doesn't know, which IsSpriteDrawingShape uses as its
// answer. "landscape" and "splash" are unknown here too, as they have painters of their own.
DrawingTest ShapeTest(const SceneDrawingDescription& drawing)
{
    const bool odd = drawing.seed % 2 == 1;
    if (drawing.shape == "star")
        return StarTest();
    if (drawing.shape == "arrow")
        return ArrowTest(odd);
    if (drawing.shape == "mirror")
        return MirrorTest(odd);
    if (drawing.shape == "figure")
        return FigureTest(drawing.seed);
    if (drawing.shape == "none")
        return NoneTest();
    if (drawing.shape == "speaker")
        return SpeakerTest(odd);
    return nullptr;
}

// `test` widened by the outline: a point within two texels of the shape, in eight directions.
DrawingTest OutlineTest(const DrawingTest& test)
{
    return [test](DrawingPoint p)
    {
        // The shape itself counts as outline, so at the same sample points the outline's coverage
        // is never below the shape's; DrawIcon subtracts one from the other.
        if (test(p))
            return true;
        for (int step = 0; step < 8; ++step)
        {
            const float angle = static_cast<float>(step) * std::numbers::pi_v<float> / 4.0f;
            // One width serves both axes because icons are square; on a wider texture the rim
            // would be uneven.
            if (test({p.u + kDrawingOutlineWidth * std::cos(angle), p.v + kDrawingOutlineWidth * std::sin(angle)}))
                return true;
        }
        return false;
    };
}

// An icon in the drawing's colour inside a dark outline, so that a light icon reads on a light ground as it does
// on a dark one.
void DrawIcon(const SceneDrawingDescription& drawing, int size, std::vector<ColorRGBA32>& texels)
{
    const DrawingTest test = ShapeTest(drawing);
    const DrawingTest outline = OutlineTest(test);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float fill = drawing.colour[3] * Coverage(test, x, y, size, size);
            // What the outline covers beyond the fill is rim. With an opaque colour, an edge texel
            // with fill 0.25 and full outline gets rim 0.75 and alpha 1, its colour a quarter the
            // drawing's and three quarters the outline's.
            const float rim = std::max(Coverage(outline, x, y, size, size) - fill, 0.0f);
            const float alpha = fill + rim;
            // A clear texel keeps the drawing's colour, which filtering blends into the edge beside it.
            float rgb[3] = {drawing.colour[0], drawing.colour[1], drawing.colour[2]};
            // The mix is divided by alpha because the colour is stored unmultiplied; the check
            // avoids 0 / 0 on clear texels.
            if (alpha > 0.0f)
                for (int c = 0; c < 3; ++c)
                    rgb[c] = (drawing.colour[c] * fill + kDrawingOutlineColour[c] * rim) / alpha;
            texels[static_cast<size_t>(y * size + x)] =
                ColorRGBA32(DrawingByte(rgb[0]), DrawingByte(rgb[1]), DrawingByte(rgb[2]), DrawingByte(alpha));
        }
}
} // namespace

bool IsSpriteDrawingShape(const std::string& shape)
{
    // Seed and colour are placeholders, as ShapeTest accepts or refuses by name alone. A name
    // accepted here without a painter would reach DrawIcon with an empty test, and calling that
    // throws.
    return shape == "landscape" || shape == "splash" || ShapeTest({shape, 0, {1, 1, 1, 1}}) != nullptr;
}

bool BuildDrawnSprite(Sprite& sprite, Texture2D& texture, const SceneDrawingDescription& drawing, std::string& reason)
{
    // Checked before the texture or the sprite is changed.
    if (!IsSpriteDrawingShape(drawing.shape))
    {
        reason = "the builder draws no shape '" + drawing.shape + "'";
        return false;
    }
    const bool landscape = drawing.shape == "landscape";
    const bool splash = drawing.shape == "splash";
    const int width = landscape ? kDrawingLandscapeWidth : splash ? kDrawingSplashWidth : kDrawingIconSize;
    const int height = landscape ? kDrawingLandscapeHeight : splash ? kDrawingSplashHeight : kDrawingIconSize;
    if (!texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1))
    {
        reason = "its texture could not be made";
        return false;
    }
    // The painters index this buffer by their own size constants without a bounds check, so width
    // and height above must come from the same constants.
    std::vector<ColorRGBA32> texels(static_cast<size_t>(width * height));
    if (landscape)
        DrawLandscape(drawing, texels);
    else if (splash)
        DrawSplash(drawing, texels);
    else
        DrawIcon(drawing, kDrawingIconSize, texels);
    texture.SetPixels32(0, texels.data(), static_cast<int>(texels.size()));
    // Reads the sprite's name, which is not set here, so the caller has to name the sprite first.
    texture.SetName((std::string(sprite.GetName()) + " Texture").c_str());

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    sprite.SetRect(Rectf(0, 0, w, h));
    sprite.SetPivot(Vector2f(0.5f, 0.5f));
    sprite.SetPixelsToUnits(kDrawingPixelsPerUnit);
    SpriteRenderData& renderData = sprite.GetRenderData();
    renderData.texture = &texture;
    renderData.textureRect = Rectf(0, 0, w, h);
    // The quad around the pivot, in units.
    const float halfW = w * 0.5f / kDrawingPixelsPerUnit;
    const float halfH = h * 0.5f / kDrawingPixelsPerUnit;
    // An icon reaches 0.16 units from the pivot each way, the landscape 0.32 x 0.16 and the splash
    // 0.24 x 0.43. Texture v is 0 at the bottom, matching the painters' row 0.
    const SpriteVertex corners[4] = {{Vector3f(-halfW, -halfH, 0), Vector2f(0, 0)},
                                     {Vector3f(-halfW, halfH, 0), Vector2f(0, 1)},
                                     {Vector3f(halfW, halfH, 0), Vector2f(1, 1)},
                                     {Vector3f(halfW, -halfH, 0), Vector2f(1, 0)}};
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    renderData.BuildFromLegacyArrays(corners, 4, triangles, 6);
    return true;
}
