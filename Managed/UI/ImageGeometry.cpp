// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/ImageGeometry.h"

#include <cmath>
#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"

namespace KorvaUI
{
using KorvaEngine::Color32;
using KorvaEngine::Mathf;
using KorvaEngine::Rect;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;
using KorvaEngine::Vector4;

namespace
{
// The quad limits of a reduced tile grid: one quad below a quarter of the vertex limit (a grid of exactly the
// limit would be refused when written into the mesh), less the four corners when only the border is tiled.
constexpr double kImageGeometryCentreQuads = 16249.0;
// 16249 quads make 64996 vertices, the largest whole number of quads under 65000; 16245 tiled
// border quads plus the four corners reach the same total.
constexpr double kImageGeometryBorderQuads = 16245.0;

void ImageGeometryLogTooManyTiles(const ImageGeometryInput& in)
{
    LogUiError("Too many tiles on the repeated image " + EventObjectText(in.context) +
                   ": the tile size grows so that the mesh stays within the vertex limit.",
               in.context);
}

// Lays corners and texture coordinates over the part (fx, fy) of the draw rect and texture rect.
void ImageGeometrySetPart(Vector3 corners[4], Vector3 uvs[4], Vector4 d, Vector4 t, Vector2 fx, Vector2 fy)
{
    // Corners 0 and 1 share the left edge, 2 and 3 the right one, 0 and 3 the bottom, 1 and 2 the
    // top. With d.x = 0, d.z = 200 and fx = (0.5, 1) the part runs from 100 to 200. The z values
    // stay as the caller set them.
    corners[0].x = corners[1].x = Mathf::Lerp(d.x, d.z, fx.x);
    corners[2].x = corners[3].x = Mathf::Lerp(d.x, d.z, fx.y);
    corners[0].y = corners[3].y = Mathf::Lerp(d.y, d.w, fy.x);
    corners[1].y = corners[2].y = Mathf::Lerp(d.y, d.w, fy.y);
    uvs[0].x = uvs[1].x = Mathf::Lerp(t.x, t.z, fx.x);
    uvs[2].x = uvs[3].x = Mathf::Lerp(t.x, t.z, fx.y);
    uvs[0].y = uvs[3].y = Mathf::Lerp(t.y, t.w, fy.x);
    uvs[1].y = uvs[2].y = Mathf::Lerp(t.y, t.w, fy.y);
}

// Keeps the fraction `fill` of one axis of the draw rect and of the texture rect, from the far end when
// `fromFar`, else from the near end.
void ImageGeometryCutLinear(float& low, float& high, float& uvLow, float& uvHigh, float fill, bool fromFar)
{
    // Position and texture lose the same fraction, so the visible part keeps its scale. An axis
    // from 0 to 200 with uv 0 to 1 and fill 0.25 becomes 150 to 200 with uv 0.75 to 1 from the far
    // end, or 0 to 50 with uv 0 to 0.25 from the near end.
    const float g = (uvHigh - uvLow) * fill;
    if (fromFar)
    {
        low = high - (high - low) * fill;
        uvLow = uvHigh - g;
    }
    else
    {
        high = low + (high - low) * fill;
        uvHigh = uvLow + g;
    }
}
} // namespace

// Turns the padding into fractions of the rounded sprite size and applies them to the rect, so the
// empty margin scales with the image. A sprite 100 pixels wide with padding 10 left and 20 right
// gives 0.1 and 0.8; in a rect 200 wide at x = 0 the drawn part runs from 20 to 160.
Vector4 ImageGeometry::ComputeDrawRect(const ImageGeometryInput& in, bool keepAspect)
{
    const Vector4 p = in.padding;
    const Vector2 size = in.spriteSize;
    Rect r = in.snappedRect;
    const float w = Mathf::Round(size.x);
    const float h = Mathf::Round(size.y);
    const Vector4 f{p.x / w, p.y / h, (w - p.z) / w, (h - p.w) / h};
    if (keepAspect && size.x * size.x + size.y * size.y > 0.0f)
    {
        const float aspect = size.x / size.y;
        // The axis on which the sprite is relatively larger keeps its length and the other one
        // shrinks. A 200 x 100 sprite in a 100 x 100 rect has aspect 2 against 1, so the width
        // stays 100 and the height becomes 50.
        if (aspect > r.m_Width / r.m_Height)
        {
            const float old = r.m_Height;
            r.m_Height = r.m_Width * (1.0f / aspect);
            // The freed height is divided below and above by the pivot, which keeps the pivot
            // point in place: with 50 freed and pivot.y 0.5 the bottom edge rises by 25, with
            // pivot.y 0 it stays.
            r.m_YMin += (old - r.m_Height) * in.pivot.y;
        }
        else
        {
            const float old = r.m_Width;
            r.m_Width = r.m_Height * aspect;
            r.m_XMin += (old - r.m_Width) * in.pivot.x;
        }
    }
    return Vector4{r.m_XMin + r.m_Width * f.x, r.m_YMin + r.m_Height * f.y, r.m_XMin + r.m_Width * f.z,
                   r.m_YMin + r.m_Height * f.w};
}

Vector4 ImageGeometry::FitBordersToRect(const ImageGeometryInput& in, Vector4 border, Rect rect)
{
    const auto fitAxis = [](float& low, float& high, float ownSize, float rectSize)
    {
        // A zero own size would divide by zero, so it skips the scaling. Otherwise the border
        // follows the change in size: an own width of 100 drawn as 102 turns a border of 10 into
        // 10.2.
        if (ownSize != 0.0f)
        {
            const float k = rectSize / ownSize;
            low *= k;
            high *= k;
        }
        // Summed after the scaling above, because the scaled pair has to fit. Borders of 30 and 30
        // in a rect of 40 are multiplied by 2/3 and become 20 each: they keep their ratio and meet
        // with nothing between them.
        const float sum = low + high;
        if (sum != 0.0f && sum > rectSize)
        {
            const float k = rectSize / sum;
            low *= k;
            high *= k;
        }
    };
    fitAxis(border.x, border.z, in.ownRect.m_Width, rect.m_Width);
    fitAxis(border.y, border.w, in.ownRect.m_Height, rect.m_Height);
    return border;
}

void ImageGeometry::AppendQuadRect(VertexHelper* helper, Vector2 positionMin, Vector2 positionMax, Color32 color, Vector2 uvMin,
                                   Vector2 uvMax)
{
    // Read before the vertices go in, so the triangle indices point at this quad however many
    // vertices the helper already holds. The two triangles share the diagonal from the first to
    // the third corner.
    const int32_t start = helper->VertexCount();
    helper->AppendSimpleVertex({positionMin.x, positionMin.y, 0.0f}, color, {uvMin.x, uvMin.y});
    helper->AppendSimpleVertex({positionMin.x, positionMax.y, 0.0f}, color, {uvMin.x, uvMax.y});
    helper->AppendSimpleVertex({positionMax.x, positionMax.y, 0.0f}, color, {uvMax.x, uvMax.y});
    helper->AppendSimpleVertex({positionMax.x, positionMin.y, 0.0f}, color, {uvMax.x, uvMin.y});
    helper->AppendTriangle(start, start + 1, start + 2);
    helper->AppendTriangle(start + 2, start + 3, start);
}

// Same vertex order and triangles as AppendQuadRect, but for corners that need not form a
// rectangle. After a sweep cut two corners may coincide; the quad then shows as one triangle and
// still costs four vertices.
void ImageGeometry::AppendQuadCorners(VertexHelper* helper, const Vector3 corners[4], Color32 color, const Vector3 uvs[4])
{
    const int32_t start = helper->VertexCount();
    for (int i = 0; i < 4; ++i)
        helper->AppendSimpleVertex(corners[i], color, {uvs[i].x, uvs[i].y});
    helper->AppendTriangle(start, start + 1, start + 2);
    helper->AppendTriangle(start + 2, start + 3, start);
}

void ImageGeometry::BuildPlainMesh(const ImageGeometryInput& in, VertexHelper* helper, bool keepAspect)
{
    // The draw rect already leaves the padding out, so the sprite's whole outer uv rect is
    // stretched over it.
    const Vector4 d = ComputeDrawRect(in, keepAspect);
    const Vector4 t = in.outerUv;
    helper->ClearAll();
    AppendQuadRect(helper, {d.x, d.y}, {d.z, d.w}, in.color, {t.x, t.y}, {t.z, t.w});
}

void ImageGeometry::BuildNineSliceMesh(const ImageGeometryInput& in, VertexHelper* helper)
{
    // Without a border there is nothing to slice, and the image falls back to a single stretched
    // quad that ignores the aspect ratio.
    if (!in.hasSliceBorder)
    {
        BuildPlainMesh(in, helper, false);
        return;
    }
    const Rect r = in.snappedRect;
    const float k = in.pixelsPerUiUnit;
    // Borders come in sprite pixels and are divided by the pixels per unit before they are fitted,
    // since the fitting compares them with a rect in UI units.
    const Vector4 a = FitBordersToRect(in, Vector4{in.border.x / k, in.border.y / k, in.border.z / k, in.border.w / k}, r);
    const Vector4 p{in.padding.x / k, in.padding.y / k, in.padding.z / k, in.padding.w / k};
    // Four points on the diagonal hold the grid lines: the x values are the vertical lines, the y
    // values the horizontal ones. A rect 100 wide at 0 with borders of 10 and no padding has its
    // vertical lines at 0, 10, 90 and 100.
    Vector2 v[4] = {{p.x, p.y}, {a.x, a.y}, {r.m_Width - a.z, r.m_Height - a.w}, {r.m_Width - p.z, r.m_Height - p.w}};
    for (Vector2& corner : v)
    {
        corner.x += r.m_XMin;
        corner.y += r.m_YMin;
    }
    // The same four lines in the texture. Index n here must belong to index n in `v`, because the
    // loop below pairs them cell by cell.
    const Vector2 u[4] = {
        {in.outerUv.x, in.outerUv.y}, {in.innerUv.x, in.innerUv.y}, {in.innerUv.z, in.innerUv.w}, {in.outerUv.z, in.outerUv.w}};
    helper->ClearAll();
    for (int x = 0; x < 3; ++x)
    {
        for (int y = 0; y < 3; ++y)
        {
            // Without the centre eight quads remain, a frame with a hole.
            if (!in.drawSliceCentre && x == 1 && y == 1)
                continue;
            AppendQuadRect(helper, {v[x].x, v[y].y}, {v[x + 1].x, v[y + 1].y}, in.color, {u[x].x, u[y].y},
                           {u[x + 1].x, u[y + 1].y});
        }
    }
}

void ImageGeometry::BuildRepeatedMesh(const ImageGeometryInput& in, VertexHelper* helper)
{
    // Without a sprite there is no size to take, so a tile counts as 100 x 100 pixels.
    const Vector2 size = in.hasSprite ? in.spriteSize : Vector2{100.0f, 100.0f};
    const Vector4 b = in.border;
    const float k = in.pixelsPerUiUnit;
    // A tile is the sprite's inner part without its borders. A sprite 64 pixels wide with borders
    // of 8 and 8 at one pixel per unit gives tiles 48 wide.
    float tileW = (size.x - b.x - b.z) / k;
    float tileH = (size.y - b.y - b.w) / k;
    const Rect r = in.snappedRect;
    const Vector4 a = FitBordersToRect(in, Vector4{b.x / k, b.y / k, b.z / k, b.w / k}, r);
    const Vector2 tMin{in.innerUv.x, in.innerUv.y};
    const Vector2 tMax{in.innerUv.z, in.innerUv.w};
    // These four limits enclose the area between the fitted borders and are measured from the
    // rect's corner. The padding is not read in this method, so the tiled mesh reaches the edges
    // of the snapped rect.
    const float xMin = a.x;
    const float xMax = r.m_Width - a.z;
    const float yMin = a.y;
    const float yMax = r.m_Height - a.w;
    helper->ClearAll();
    // Borders that use up the whole sprite leave no tile size. One tile then covers the full span,
    // which also keeps the divisions below from dividing by zero on a non-empty span.
    if (tileW <= 0.0f)
        tileW = xMax - xMin;
    if (tileH <= 0.0f)
        tileH = yMax - yMin;
    // Every position is relative to the rect's lower-left corner.
    const auto quad = [&](float x1, float y1, float x2, float y2, Vector2 uvMin, Vector2 uvMax) {
        AppendQuadRect(helper, {x1 + r.m_XMin, y1 + r.m_YMin}, {x2 + r.m_XMin, y2 + r.m_YMin}, in.color, uvMin, uvMax);
    };

    if (in.textureRepeats)
    {
        if (in.drawSliceCentre)
        {
            // One quad is enough here, because the sampler repeats the texture. A span of 250 with
            // tiles of 100 gives q.x = 2.5, and a uv range from 0 to 1 becomes 0 to 2.5.
            const Vector2 q{(xMax - xMin) / tileW, (yMax - yMin) / tileH};
            quad(xMin, yMin, xMax, yMax, {tMin.x * q.x, tMin.y * q.y}, {tMax.x * q.x, tMax.y * q.y});
        }
        return;
    }

    const bool border = in.hasSliceBorder;
    int64_t nW = 0;
    int64_t nH = 0;
    // With neither centre nor border the counts stay 0, no loop below runs and the mesh stays
    // empty.
    if (in.drawSliceCentre || border)
    {
        // Rounded up, because a partly visible tile needs a quad too: a span of 250 with tiles of
        // 100 takes 3 columns, the last one half cut.
        nW = static_cast<int64_t>(std::ceil((xMax - xMin) / tileW));
        nH = static_cast<int64_t>(std::ceil((yMax - yMin) / tileH));
        // Four vertices per quad. With a border the full grid gains a row or column on each side;
        // without the centre there are two edges of nW, two of nH and four corners. For nW = 3 and
        // nH = 2 that is 5 * 4 = 20 quads or 80 vertices, against 14 quads or 56 vertices for the
        // frame.
        const double vertices = in.drawSliceCentre ? static_cast<double>(border ? (nW + 2) * (nH + 2) : nW * nH) * 4.0
                                                   : static_cast<double>(nH + nW + 2) * 2.0 * 4.0;
        // A grid of exactly the limit would be refused when written into the mesh: reduce from the limit on.
        if (vertices >= kImageTileVertexLimit)
        {
            ImageGeometryLogTooManyTiles(in);
            double w = 0.0;
            double h = 0.0;
            if (in.drawSliceCentre)
            {
                const double ratio = border ? static_cast<double>(nW + 2) / static_cast<double>(nH + 2)
                                            : static_cast<double>(nW) / static_cast<double>(nH);
                w = std::sqrt(kImageGeometryCentreQuads / ratio);
                h = w * ratio;
                if (border)
                {
                    // The quad budget includes the border tiles, so two come off each axis to
                    // leave the count of the centre tiles.
                    w -= 2.0;
                    h -= 2.0;
                }
            }
            else
            {
                const double ratio = static_cast<double>(nW) / static_cast<double>(nH);
                w = kImageGeometryBorderQuads / (2.0 * (1.0 + ratio));
                h = w * ratio;
            }
            // Rounded down, so the reduced grid cannot go over the budget again.
            nW = static_cast<int64_t>(std::floor(w));
            nH = static_cast<int64_t>(std::floor(h));
            // Follows from the whole counts: the enlarged tiles divide the span evenly, and cutRow
            // and cutColumn use the new sizes because they capture them by reference.
            tileW = (xMax - xMin) / static_cast<float>(nW);
            tileH = (yMax - yMin) / static_cast<float>(nH);
        }
    }

    // The last row and column are cut at the rect's edge, their texture coordinates with them.
    const auto cutRow = [&](int64_t j, float& y1, float& y2, float& cy)
    {
        // Each edge is computed from the index and not added up, so rounding errors do not grow
        // along the grid. `cy` is written just when the row is cut; the caller must set it to the
        // full tile's value beforehand.
        y1 = yMin + static_cast<float>(j) * tileH;
        y2 = yMin + static_cast<float>(j + 1) * tileH;
        if (y2 > yMax)
        {
            // The uv end shrinks in the same ratio as the tile. A tile from 200 to 300 cut at 250
            // with uv 0.2 to 0.8 ends at 0.2 + 50 * 0.6 / 100 = 0.5.
            cy = tMin.y + (yMax - y1) * (tMax.y - tMin.y) / (y2 - y1);
            y2 = yMax;
        }
    };
    const auto cutColumn = [&](int64_t i, float& x1, float& x2, float& cx)
    {
        x1 = xMin + static_cast<float>(i) * tileW;
        x2 = xMin + static_cast<float>(i + 1) * tileW;
        if (x2 > xMax)
        {
            cx = tMin.x + (xMax - x1) * (tMax.x - tMin.x) / (x2 - x1);
            x2 = xMax;
        }
    };

    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    if (in.drawSliceCentre)
    {
        Vector2 c = tMax;
        for (int64_t j = 0; j < nH; ++j)
        {
            cutRow(j, y1, y2, c.y);
            // The last column of the previous row may have left a cut value here; without the
            // reset each later row would start with squeezed tiles.
            c.x = tMax.x;
            for (int64_t i = 0; i < nW; ++i)
            {
                cutColumn(i, x1, x2, c.x);
                quad(x1, y1, x2, y2, tMin, c);
            }
        }
    }
    if (!border)
        return;
    const Vector4 o = in.outerUv;
    Vector2 c = tMax;
    // Left and right edges: repeated upwards with the same cut as the centre rows, and stretched
    // across to the border's width. Their uvs lie between the outer and the inner rect.
    for (int64_t j = 0; j < nH; ++j)
    {
        cutRow(j, y1, y2, c.y);
        quad(0.0f, y1, xMin, y2, {o.x, tMin.y}, {tMin.x, c.y});
        quad(xMax, y1, r.m_Width, y2, {tMax.x, tMin.y}, {o.z, c.y});
    }
    c = tMax;
    // Bottom and top edges: the same along x, so their seams line up with the centre columns.
    for (int64_t i = 0; i < nW; ++i)
    {
        cutColumn(i, x1, x2, c.x);
        quad(x1, 0.0f, x2, yMin, {tMin.x, o.y}, {c.x, tMin.y});
        quad(x1, yMax, x2, r.m_Height, {tMin.x, tMax.y}, {c.x, o.w});
    }
    // The corners are drawn once each and do not repeat. They are the four quads that the border
    // budget sets aside.
    quad(0.0f, 0.0f, xMin, yMin, {o.x, o.y}, {tMin.x, tMin.y});
    quad(xMax, 0.0f, r.m_Width, yMin, {tMax.x, o.y}, {o.z, tMin.y});
    quad(0.0f, yMax, xMin, r.m_Height, {o.x, tMax.y}, {tMin.x, o.w});
    quad(xMax, yMax, r.m_Width, r.m_Height, {tMax.x, tMax.y}, {o.z, o.w});
}

void ImageGeometry::BuildPartialMesh(const ImageGeometryInput& in, VertexHelper* helper, bool keepAspect)
{
    const float fill = in.fillFraction;
    const int32_t start = in.fillStart;
    helper->ClearAll();
    // The helper has been cleared by now, so an almost empty fill leaves an empty mesh and not the
    // previous one.
    if (fill < 0.001f)
        return;
    Vector4 d = ComputeDrawRect(in, keepAspect);
    Vector4 t = in.outerUv;
    // Linear fills cut the rect before the corner arrays are built from it, so a single quad
    // finishes them. A start of 1 keeps the far end (right or top); other values keep the near
    // end.
    if (in.fillShape == kFillAlongX)
        ImageGeometryCutLinear(d.x, d.z, t.x, t.z, fill, start == 1);
    else if (in.fillShape == kFillAlongY)
        ImageGeometryCutLinear(d.y, d.w, t.y, t.w, fill, start == 1);
    Vector3 corners[4] = {{d.x, d.y, 0.0f}, {d.x, d.w, 0.0f}, {d.z, d.w, 0.0f}, {d.z, d.y, 0.0f}};
    Vector3 uvs[4] = {{t.x, t.y, 0.0f}, {t.x, t.w, 0.0f}, {t.z, t.w, 0.0f}, {t.z, t.y, 0.0f}};
    const bool sweep = in.fillShape != kFillAlongX && in.fillShape != kFillAlongY;
    // A complete sweep needs no cutting and takes the same single quad as the linear shapes.
    if (fill >= 1.0f || !sweep)
    {
        AppendQuadCorners(helper, corners, in.color, uvs);
        return;
    }
    const bool clockwise = in.sweepClockwise;
    if (in.fillShape == kFillSweep90)
    {
        // The start value is itself the index of the pivot corner, in the order of the corner
        // arrays: 0 is bottom-left, 2 is top-right.
        if (CutForSweep(corners, uvs, fill, clockwise, start))
            AppendQuadCorners(helper, corners, in.color, uvs);
    }
    else if (in.fillShape == kFillSweep180)
    {
        // The rect is halved and each half is swept by a quarter turn around the middle of one
        // edge: bottom, left, top or right for start 0 to 3. Side 0 is the half that fills first
        // when clockwise; for start 0 that is the left one.
        for (int32_t side = 0; side < 2; ++side)
        {
            const int32_t e = start > 1 ? 1 : 0;
            Vector2 fx;
            Vector2 fy;
            if (start == 0 || start == 2)
            {
                fy = {0.0f, 1.0f};
                fx = side == e ? Vector2{0.0f, 0.5f} : Vector2{0.5f, 1.0f};
            }
            else
            {
                fx = {0.0f, 1.0f};
                fy = side == e ? Vector2{0.5f, 1.0f} : Vector2{0.0f, 0.5f};
            }
            ImageGeometrySetPart(corners, uvs, d, t, fx, fy);
            // Spreads the fill over both halves. At 0.75 clockwise side 0 gets 1.5, clamped to 1,
            // and side 1 gets 0.5; at 0.25 side 1 gets -0.5, becomes 0 and is dropped.
            // Counterclockwise the two swap.
            const float value = fill * 2.0f - static_cast<float>(clockwise ? side : 1 - side);
            // The pivot is the corner of this half that lies on the shared edge middle. For start
            // 0 the left half turns around its bottom-right corner (3) and the right half around
            // its bottom-left one (0).
            if (CutForSweep(corners, uvs, Mathf::Clamp01(value), clockwise, (side + start + 3) % 4))
                AppendQuadCorners(helper, corners, in.color, uvs);
        }
    }
    else if (in.fillShape == kFillSweep360)
    {
        // Quadrants are numbered like corners: bottom-left, top-left, top-right, bottom-right,
        // which is clockwise.
        for (int32_t quadrant = 0; quadrant < 4; ++quadrant)
        {
            const Vector2 fx = quadrant < 2 ? Vector2{0.0f, 0.5f} : Vector2{0.5f, 1.0f};
            const Vector2 fy = quadrant == 0 || quadrant == 3 ? Vector2{0.0f, 0.5f} : Vector2{0.5f, 1.0f};
            ImageGeometrySetPart(corners, uvs, d, t, fx, fy);
            // The quadrant's place in the clockwise filling order. With start 0 and fill 0.6 the
            // values are 2.4, 1.4, 0.4 and -0.6: two full quadrants, one cut at 0.4 and one
            // dropped.
            const int32_t k = (quadrant + start) % 4;
            const float value = fill * 4.0f - static_cast<float>(clockwise ? k : 3 - k);
            // The corner opposite a quadrant's own number is the centre of the whole rect, so the
            // four cuts turn around the same point.
            if (CutForSweep(corners, uvs, Mathf::Clamp01(value), clockwise, (quadrant + 2) % 4))
                AppendQuadCorners(helper, corners, in.color, uvs);
        }
    }
}

bool ImageGeometry::CutForSweep(Vector3 corners[4], Vector3 uvs[4], float fill, bool invert, int32_t pivot)
{
    if (fill < 0.001f)
        return false;
    // A clockwise sweep starts at the vertical edge around the bottom-left or top-right corner,
    // but at the horizontal edge around the other two. Flipping for odd pivots lets the cut below
    // think in edges and not in turning directions.
    const bool inv = (pivot & 1) == 1 ? !invert : invert;
    // A full quad stays as it is. An inverted one may go on: its angle comes out near 0, which
    // leaves the corners practically where they are.
    if (!inv && fill > 0.999f)
        return true;
    float a = Mathf::Clamp01(fill);
    // The angle is measured from the horizontal edge. An inverted cut keeps the side next to the
    // vertical edge, so a fill of 0.25 puts the ray at 0.75 of the quarter turn.
    if (inv)
        a = 1.0f - a;
    const float angle = a * 1.5707964f;
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    // Positions and uvs get the same cut, each within its own extents, so the picture stays still
    // while the edge sweeps over it.
    CutQuadForSweep(corners, cs, sn, inv, pivot);
    CutQuadForSweep(uvs, cs, sn, inv, pivot);
    return true;
}

// Cuts along a ray from corner `pivot`. Dividing by the larger of cosine and sine gives the point
// where the ray leaves the quad, as fractions of its sides: at cosine 0.8 and sine 0.6 it crosses
// the far vertical side at 0.75 of the height. Without `invert` the part by the pivot's horizontal
// edge remains, with it the part by the vertical edge.
void ImageGeometry::CutQuadForSweep(Vector3 quad[4], float cosine, float sine, bool invert, int32_t pivot)
{
    const int32_t i0 = pivot;
    const int32_t i1 = (pivot + 1) % 4;
    const int32_t i2 = (pivot + 2) % 4;
    const int32_t i3 = (pivot + 3) % 4;
    float cs = cosine;
    float sn = sine;
    // For odd pivots the next corner shares the pivot's y, for even ones its x. The neighbours i1
    // and i3 therefore swap roles between the two halves of this method.
    if ((pivot & 1) == 1)
    {
        if (sn > cs)
        {
            cs /= sn;
            sn = 1.0f;
            if (invert)
            {
                quad[i1].x = Mathf::Lerp(quad[i0].x, quad[i2].x, cs);
                quad[i2].x = quad[i1].x;
            }
        }
        else if (cs > sn)
        {
            sn /= cs;
            cs = 1.0f;
            if (!invert)
            {
                // Two corners move to the exit point's height; the step at the end then pulls i3
                // across to it, and the remainder is a triangle. That step reads x values, which
                // are still unchanged here.
                quad[i2].y = Mathf::Lerp(quad[i0].y, quad[i2].y, sn);
                quad[i3].y = quad[i2].y;
            }
        }
        else
        {
            // The ray runs exactly through the opposite corner, so both fractions are 1.
            cs = 1.0f;
            sn = 1.0f;
        }
        if (!invert)
            quad[i3].x = Mathf::Lerp(quad[i0].x, quad[i2].x, cs);
        else
            quad[i1].y = Mathf::Lerp(quad[i0].y, quad[i2].y, sn);
        return;
    }
    if (cs > sn)
    {
        sn /= cs;
        cs = 1.0f;
        if (!invert)
        {
            quad[i1].y = Mathf::Lerp(quad[i0].y, quad[i2].y, sn);
            quad[i2].y = quad[i1].y;
        }
    }
    else if (sn > cs)
    {
        cs /= sn;
        sn = 1.0f;
        if (invert)
        {
            // The ray leaves through the far horizontal side, so both corners beyond it move back
            // to the exit point. The y of i2 stays untouched for the last step.
            quad[i2].x = Mathf::Lerp(quad[i0].x, quad[i2].x, cs);
            quad[i3].x = quad[i2].x;
        }
    }
    else
    {
        cs = 1.0f;
        sn = 1.0f;
    }
    if (invert)
        quad[i3].y = Mathf::Lerp(quad[i0].y, quad[i2].y, sn);
    else
        quad[i1].x = Mathf::Lerp(quad[i0].x, quad[i2].x, cs);
}
} // namespace KorvaUI
