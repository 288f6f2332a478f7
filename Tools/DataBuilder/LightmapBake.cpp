// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/LightmapBake.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/GI/GIImageDilation.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Tools/DataBuilder/LightProbeBake.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/SceneDescription.h"

namespace
{
// The colour shader's gamma rule for its linear ambient term.
float LightmapBakeLinearToGamma(float c)
{
    // The inner max keeps pow off negative input, which would give NaN. The outer one catches the
    // dark end: c = 0 gives -0.055 before it and 0 after it.
    return std::max(1.055f * std::pow(std::max(c, 0.0f), 1.0f / 2.4f) - 0.055f, 0.0f);
}

// The ambient probe at unit normal `n` as the colour shader evaluates its SH constants.
Vector3f LightmapBakeEvaluateSH(const SphericalHarmonicsL2& sh, const Vector3f& n)
{
    SHShaderConstants c;
    sh.GetShaderConstants(c);
    // The constants are read as seven vectors: 0 to 2 hold a channel's linear and constant terms,
    // 3 to 5 its four product terms, and 6 the x² - y² factor of the three channels. The
    // polynomial holds for unit normals.
    const Vector4f n1(n.x, n.y, n.z, 1.0f);
    const Vector4f quadratic(n.x * n.y, n.y * n.z, n.z * n.z, n.z * n.x);
    const auto dot4 = [](const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; };
    Vector3f out;
    for (int channel = 0; channel < 3; ++channel)
        out[channel] = dot4(c.vectors[channel], n1) + dot4(c.vectors[3 + channel], quadratic) +
                       c.vectors[6][channel] * (n.x * n.x - n.y * n.y);
    return out;
}

// Whether the ray origin + t direction (t > 0) meets the triangle (Moller-Trumbore).
bool LightmapBakeRayHits(const Vector3f& origin, const Vector3f& direction, const LightmapBakeTriangle& triangle)
{
    constexpr float kParallel = 1e-9f;
    const Vector3f edge1 = triangle.b - triangle.a;
    const Vector3f edge2 = triangle.c - triangle.a;
    const Vector3f p = Cross(direction, edge2);
    const float determinant = Dot(edge1, p);
    // A determinant near zero means the ray runs along the triangle's plane or the triangle has no
    // area, and the division below would blow up. Comparing the absolute value keeps both signs,
    // so a triangle blocks light from either side.
    if (std::fabs(determinant) < kParallel)
        return false;
    const float inverse = 1.0f / determinant;
    const Vector3f s = origin - triangle.a;
    // u is the weight of corner b and v below that of corner c; a gets 1 - u - v, which is why u +
    // v may not exceed 1.
    const float u = Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, edge1);
    const float v = Dot(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    // This is the ray parameter t at the plane. It must be above zero, so geometry behind the
    // origin casts no shadow.
    return Dot(edge2, q) * inverse > 0.0f;
}

// Whether the ray origin + t direction (t >= 0) meets the box (slab test).
bool LightmapBakeRayMeetsBox(const Vector3f& origin, const Vector3f& direction, const Vector3f& min, const Vector3f& max)
{
    // [near, far] is the stretch of the ray inside the slabs tested so far. Starting near at 0
    // drops boxes behind the origin and accepts an origin inside the box.
    float near = 0.0f, far = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        // Along this axis the ray never leaves its origin's coordinate, so the origin itself must
        // lie in the slab. Dividing would give 0 / 0 for an origin exactly on a face.
        if (direction[axis] == 0.0f)
        {
            if (origin[axis] < min[axis] || origin[axis] > max[axis])
                return false;
            continue;
        }
        float t0 = (min[axis] - origin[axis]) / direction[axis];
        float t1 = (max[axis] - origin[axis]) / direction[axis];
        // A negative direction meets max first: from 0 along -1, a slab from -4 to -2 gives t0 = 4
        // and t1 = 2, swapped to 2 and 4.
        if (t0 > t1)
            std::swap(t0, t1);
        near = std::max(near, t0);
        far = std::min(far, t1);
        // Equality still counts as a hit. A flat caster, such as a level ground plane, has a box
        // of zero thickness where near equals far.
        if (near > far)
            return false;
    }
    return true;
}

bool LightmapBakeRayMeetsCaster(const Vector3f& origin, const Vector3f& direction, const LightmapBakeCaster& caster)
{
    // The box is a cheap rejection before the triangles. It encloses each corner passed to Add, so
    // a ray that misses it cannot hit a triangle, and any_of stops at the first hit.
    return LightmapBakeRayMeetsBox(origin, direction, caster.min, caster.max) &&
           std::any_of(caster.triangles.begin(), caster.triangles.end(),
                       [&](const LightmapBakeTriangle& triangle) { return LightmapBakeRayHits(origin, direction, triangle); });
}

// A receiver: its renderer, mesh and world matrix, and where its charts lie: the first of its charts in the chart
// list, their count (6 for the cube's faces, 1 for a mesh's own lightmap coordinates) and its scale-offset.
struct LightmapBakeReceiver
{
    Renderer* renderer;
    // Starts as the shared mesh. For a cube, BakeSceneLightmaps replaces it with the receiver's
    // own copy before rasterising.
    Mesh* mesh;
    Matrix4x4f world;
    // An index rather than a pointer, because the chart list still grows while receivers are
    // added.
    size_t firstChart = 0, chartCount = 0;
    // Stays at identity for cubes, whose copied mesh already holds atlas coordinates. Other meshes
    // get theirs once the charts are packed.
    Vector4f st = {1, 1, 0, 0};
};

// An object is baked only when it and its parents are active: the inactive ones (a character's ragdoll copy) are
// not drawn.
bool LightmapBakeIsActive(GameObject& object)
{
    // The walk starts at the object's own transform and climbs to the root, so one inactive parent
    // is enough to leave the object out. The return below decides alone when there is no
    // Transform.
    for (const Transform* t = static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>())); t != nullptr;
         t = t->GetParent())
        if (!t->GetGameObject().IsSelfActive())
            return false;
    return object.IsSelfActive();
}

// This count also selects the cube path in BakeSceneLightmaps: a mesh with 24 vertices is read as
// six faces, with vertices 4f to 4f + 3 belonging to face f.
constexpr uint32_t kLightmapBakeCubeVertices = 24;

// The charts of a cube receiver's six faces (four vertices each; corner bit 0 runs along the face's u axis, bit 1
// along v), sized by the world lengths of the face's sides.
void AddLightmapCubeCharts(const LightmapBakeReceiver& receiver, std::vector<LightmapBakeChart>& charts)
{
    std::vector<Vector3f> positions(kLightmapBakeCubeVertices);
    receiver.mesh->ExtractVertexArray(positions.data());
    for (uint32_t face = 0; face < 6; ++face)
    {
        // Lengths are measured after the world transform, so a stretched cube gets longer charts
        // on its stretched faces. Corner 1 is one step along u from corner 0, and corner 2 one
        // step along v.
        const Vector3f origin = receiver.world.MultiplyPoint3(positions[face * 4]);
        LightmapBakeChart chart;
        chart.width = LightmapBakeChartSide(Magnitude(receiver.world.MultiplyPoint3(positions[face * 4 + 1]) - origin));
        chart.height = LightmapBakeChartSide(Magnitude(receiver.world.MultiplyPoint3(positions[face * 4 + 2]) - origin));
        // Laying the longer side across keeps the packer's rows low. MakeLightmapCubeMesh has to
        // honour `turned` by swapping the corner bits, or the face's light would be baked at the
        // wrong proportions.
        if (chart.height > chart.width)
        {
            std::swap(chart.width, chart.height);
            chart.turned = true;
        }
        charts.push_back(chart);
    }
}

// One square chart for a mesh's own lightmap coordinates, by the world area of its triangles.
LightmapBakeChart LightmapMeshChart(const LightmapBakeReceiver& receiver)
{
    const Mesh& mesh = *receiver.mesh;
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.ExtractVertexArray(positions.data());
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetAllTriangles(indices);
    float area = 0.0f;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        // Half the length of the cross product of two edges is the triangle's area. Using world
        // positions includes the object's scale.
        const Vector3f a = receiver.world.MultiplyPoint3(positions[indices[t]]);
        area += 0.5f * Magnitude(Cross(receiver.world.MultiplyPoint3(positions[indices[t + 1]]) - a,
                                       receiver.world.MultiplyPoint3(positions[indices[t + 2]]) - a));
    }
    LightmapBakeChart chart;
    // A square of the same area as the surface: 16 square units give a side of 4 units before the
    // conversion to texels. The mesh's 0 to 1 coordinate square is later mapped onto the inside of
    // this chart.
    chart.width = chart.height = LightmapBakeChartSide(std::sqrt(area));
    return chart;
}

// The cube receiver's own copy of its mesh whose lightmap coordinates put face f's corners on the inner corners of
// chart f: the shared cube keeps its coordinates for the other receivers.
Mesh* MakeLightmapCubeMesh(const LightmapBakeReceiver& receiver, const LightmapBakeChart* charts, int width, int height)
{
    Mesh* copy = static_cast<Mesh*>(
        Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // The identity matrix leaves the vertices in local space, so the receiver's world matrix still
    // applies to the copy.
    copy->CopyTransformed(*receiver.mesh, Matrix4x4f::identity);
    copy->SetName(core::FormatString("%s Lightmap Mesh", receiver.renderer->GetName()).c_str());
    std::vector<float> uvs(kLightmapBakeCubeVertices * 2);
    for (uint32_t vertex = 0; vertex < kLightmapBakeCubeVertices; ++vertex)
    {
        const LightmapBakeChart& chart = charts[vertex / 4];
        const uint32_t corner = vertex % 4;
        // On a turned chart the face's u axis runs up the atlas. Corner 1 lies at the right end of
        // an unturned chart but at the upper end of a turned one.
        const bool acrossStep = (corner & (chart.turned ? 2u : 1u)) != 0, upStep = (corner & (chart.turned ? 1u : 2u)) != 0;
        // The corners sit one gutter inside the chart. With a gutter of 2, a chart 20 wide at x =
        // 10 in an atlas 64 wide puts them at 12 / 64 and 28 / 64.
        const int innerWidth = chart.width - 2 * kLightmapBakeGutter, innerHeight = chart.height - 2 * kLightmapBakeGutter;
        uvs[vertex * 2] =
            static_cast<float>(chart.x + kLightmapBakeGutter + (acrossStep ? innerWidth : 0)) / static_cast<float>(width);
        uvs[vertex * 2 + 1] =
            static_cast<float>(chart.y + kLightmapBakeGutter + (upStep ? innerHeight : 0)) / static_cast<float>(height);
    }
    // Channel 1 holds the lightmap coordinates, the same channel RasteriseLightmapReceiver reads
    // back.
    copy->SetUV(1, uvs.data(), 2, kLightmapBakeCubeVertices);
    return copy;
}

Mesh* LightmapBakeMeshOf(GameObject& object)
{
    const MeshFilter* filter = static_cast<const MeshFilter*>(object.FindComponentOfType(TypeOf<MeshFilter>()));
    // Null for an object without a mesh filter, which keeps it from becoming a caster or a
    // receiver.
    return filter != nullptr ? filter->GetSharedMesh() : nullptr;
}

Matrix4x4f LightmapBakeWorldOf(GameObject& object)
{
    // The object must have a Transform; the result of the lookup is used directly.
    return static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()))->GetLocalToWorldMatrix();
}

// The texels of one receiver's triangles: each texel whose centre lies in a triangle's lightmap footprint gets the
// baked light at the matching surface point, alpha 255 (covered).
void RasteriseLightmapReceiver(const LightmapBakeScene& scene, const LightmapBakeReceiver& receiver, int width, int height,
                               std::vector<uint8_t>& texels)
{
    const Vector4f& st = receiver.st;
    const Mesh& mesh = *receiver.mesh;
    const uint32_t vertexCount = mesh.GetVertexCount();
    // The normals start at zero so that a mesh without that channel gives a zero sum below. Its
    // dot product is then 0, and the winding normal is not flipped.
    std::vector<Vector3f> positions(vertexCount), normals(vertexCount, Vector3f(0, 0, 0));
    std::vector<float> uvs(static_cast<size_t>(vertexCount) * 2);
    mesh.ExtractVertexArray(positions.data());
    // Without vertex normals the triangles' winding alone decides which side is lit.
    if (mesh.GetVertexData().HasChannel(kShaderChannelNormal))
        mesh.ExtractNormalArray(normals.data());
    mesh.ExtractUVArray(1, uvs.data(), 2);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetAllTriangles(indices);
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const uint32_t corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
        Vector3f world[3];
        double x[3], y[3];
        for (int i = 0; i < 3; ++i)
        {
            world[i] = receiver.world.MultiplyPoint3(positions[corner[i]]);
            // Coordinates go through the scale-offset and then into texels: u = 0.5 with scale
            // 0.25 and offset 0.5 in an atlas 256 wide gives 0.625 * 256 = 160.
            x[i] = (uvs[corner[i] * 2] * st.x + st.z) * static_cast<double>(width);
            y[i] = (uvs[corner[i] * 2 + 1] * st.y + st.w) * static_cast<double>(height);
        }
        // Flat receivers: the face normal of the world triangle in its winding's sense (outward for the builder's
        // meshes), turned to the side the vertex normals face.
        Vector3f normal = Normalize(Cross(world[1] - world[0], world[2] - world[0]));
        // Just the sign of the dot product with this sum matters, so it needs no normalising.
        const Vector3f vertexSide = receiver.world.MultiplyVector3(normals[corner[0]] + normals[corner[1]] + normals[corner[2]]);
        if (Dot(normal, vertexSide) < 0.0f)
            normal = -normal;
        // Twice the signed area in texels. It is negative for mirrored coordinates, which does no
        // harm since the weights below carry the same sign. A footprint without area covers no
        // texel and would divide by zero.
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::fabs(area) < 1e-12)
            continue;
        // The footprint's bounds, cut to the atlas so that no write leaves the buffer. They may
        // take in a texel too many; the centre test below decides.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
        const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
        const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx)
            {
                const double px = tx + 0.5, py = ty + 0.5;
                double w[3];
                for (int i = 0; i < 3; ++i)
                {
                    const int j = (i + 1) % 3, k = (i + 2) % 3;
                    // Each weight is the part of the area opposite its corner, and the three add
                    // up to 1. For the triangle (0,0), (4,0), (0,4) and the centre (0.5, 0.5) they
                    // are 12/16, 2/16 and 2/16.
                    w[i] = ((x[j] - px) * (y[k] - py) - (x[k] - px) * (y[j] - py)) / area;
                }
                // The small tolerance keeps a centre on the edge shared by two triangles from
                // being lost to rounding in both. If both accept it, the later triangle's light
                // stays.
                constexpr double kEdge = -1e-9;
                if (w[0] < kEdge || w[1] < kEdge || w[2] < kEdge)
                    continue;
                const Vector3f position = world[0] * static_cast<float>(w[0]) + world[1] * static_cast<float>(w[1]) +
                                          world[2] * static_cast<float>(w[2]);
                const ColorRGBAf light = EvaluateBakedLight(scene, position, normal);
                uint8_t* texel = &texels[(static_cast<size_t>(ty) * static_cast<size_t>(width) + static_cast<size_t>(tx)) * 4];
                // EvaluateBakedLight clamps to 0..1, so the rounded value fits a byte: 0.5 becomes
                // 127.5 and rounds to 128.
                texel[0] = static_cast<uint8_t>(std::lround(light.r * 255.0f));
                texel[1] = static_cast<uint8_t>(std::lround(light.g * 255.0f));
                texel[2] = static_cast<uint8_t>(std::lround(light.b * 255.0f));
                texel[3] = 255;
            }
    }
}
} // namespace

void LightmapBakeCaster::Add(const LightmapBakeTriangle& triangle)
{
    // The first triangle seeds the box from one of its own corners, so the values held before do
    // not stretch it. This has to come before the push_back, since an empty list is what marks the
    // first triangle.
    if (triangles.empty())
        min = max = triangle.a;
    for (const Vector3f& corner : {triangle.a, triangle.b, triangle.c})
        for (int axis = 0; axis < 3; ++axis)
        {
            min[axis] = std::min(min[axis], corner[axis]);
            max[axis] = std::max(max[axis], corner[axis]);
        }
    triangles.push_back(triangle);
}

ColorRGBAf EvaluateBakedLight(const LightmapBakeScene& scene, const Vector3f& position, const Vector3f& normal)
{
    // The ambient term is brought to gamma before the lights are added, because their colours are
    // summed as stored, in gamma. The result goes into the texels without further conversion.
    const Vector3f ambient = LightmapBakeEvaluateSH(scene.ambient, normal);
    float light[3] = {LightmapBakeLinearToGamma(ambient.x), LightmapBakeLinearToGamma(ambient.y),
                      LightmapBakeLinearToGamma(ambient.z)};
    // Receivers may be casters too. Without the step along the normal, rounding could make a
    // surface shadow itself.
    const Vector3f origin = position + normal * kLightmapBakeShadowBias;
    for (const BakedDirectionalLight& baked : scene.lights)
    {
        const Vector3f toLight = -baked.direction;
        const float cosine = Dot(normal, toLight);
        // Surfaces facing away get nothing from this light, and leaving here also saves the shadow
        // rays. The cosine relies on both vectors being unit length.
        if (cosine <= 0.0f)
            continue;
        // Shadows are all or nothing: one hit at any distance towards the light removes its whole
        // share. A light without shadows shines through casters.
        if (baked.shadows &&
            std::any_of(scene.casters.begin(), scene.casters.end(),
                        [&](const LightmapBakeCaster& caster) { return LightmapBakeRayMeetsCaster(origin, toLight, caster); }))
            continue;
        light[0] += cosine * baked.colour.r;
        light[1] += cosine * baked.colour.g;
        light[2] += cosine * baked.colour.b;
    }
    return ColorRGBAf(std::clamp(light[0], 0.0f, 1.0f), std::clamp(light[1], 0.0f, 1.0f), std::clamp(light[2], 0.0f, 1.0f), 1.0f);
}

int LightmapBakeChartSide(float length)
{
    const float texels = std::ceil(std::max(length, 0.0f) * kLightmapBakeTexelsPerUnit);
    // Limiting the float before the cast keeps a huge length from overflowing int. A length of
    // zero still gets one inner texel, so no chart is without an inside.
    const int inner = texels >= 1.0f ? static_cast<int>(std::min(texels, static_cast<float>(kLightmapBakeMaxSize))) : 1;
    // The gutter is added on both sides and the sum is capped again, so a very long side gets
    // fewer texels per unit than the others.
    return std::min(inner + 2 * kLightmapBakeGutter, kLightmapBakeMaxSize);
}

bool PackLightmapCharts(std::vector<LightmapBakeChart>& charts, int& width, int& height)
{
    int widest = 0;
    double area = 0.0;
    for (const LightmapBakeChart& chart : charts)
    {
        widest = std::max(widest, chart.width);
        area += static_cast<double>(chart.width) * chart.height;
    }
    // The width doubles until it holds the widest chart and its square holds the total area: an
    // area of 5000 passes 64 * 64 = 4096 and settles at 128. The area test ignores gaps, so the
    // height may still exceed the width.
    width = 64;
    while (width < kLightmapBakeMaxSize && (width < widest || static_cast<double>(width) * width < area))
        width *= 2;
    // Indices are sorted instead of charts, because receivers find their charts by position in the
    // list. The stable sort keeps equal heights in list order, so the same input gives the same
    // layout.
    std::vector<size_t> order(charts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return charts[a].height > charts[b].height; });
    int x = 0, rowY = 0, rowHeight = 0;
    for (size_t index : order)
    {
        LightmapBakeChart& chart = charts[index];
        // Charts fill rows from left to right, and as the tallest come first, a row's first chart
        // sets its height. In a width of 64, a chart of 30 after one of 40 would end at 70 and so
        // starts the next row.
        if (x + chart.width > width)
        {
            rowY += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        chart.x = x;
        chart.y = rowY;
        x += chart.width;
        rowHeight = std::max(rowHeight, chart.height);
    }
    // Rounded up to a multiple of 4: 61 becomes 64, while 60 stays. Width and height are set even
    // when the result is false, and the caller's error message uses them.
    height = (rowY + rowHeight + 3) / 4 * 4;
    return height <= kLightmapBakeMaxSize;
}

bool BakeSceneLightmaps(const dynamic_array<GameObject*>& objects, dynamic_array<Object*>& assets, std::string& error)
{
    LightmapSettings* settings = nullptr;
    for (Object* asset : assets)
        if (asset->Is<LightmapSettings>())
            settings = static_cast<LightmapSettings*>(asset);
    LightmapBakeScene scene;
    std::vector<Light*> bakedLights;
    for (GameObject* object : objects)
    {
        Light* light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
        if (light == nullptr || light->GetLightType() != kLightDirectional ||
            light->GetSettings().m_Lightmapping != kLightBakeBaked)
            continue;
        const LightSettings& lightSettings = light->GetSettings();
        BakedDirectionalLight baked;
        // Light travels along the object's world z axis, the same convention the probe bake uses.
        baked.direction = Normalize(LightmapBakeWorldOf(*object).GetAxisZ());
        const float intensity = lightSettings.m_Intensity;
        // Unlike in the probe bake, the colour is not converted to linear, matching the gamma sum
        // in EvaluateBakedLight.
        baked.colour = ColorRGBAf(lightSettings.m_Color.r * intensity, lightSettings.m_Color.g * intensity,
                                  lightSettings.m_Color.b * intensity, 1.0f);
        baked.shadows = lightSettings.m_Shadows.m_Type != kShadowsNone;
        scene.lights.push_back(baked);
        // Kept so that the lights can be marked as baked at the very end, once the lightmap
        // exists.
        bakedLights.push_back(light);
    }
    // Scenes without baked light (the game's levels) are left as they are.
    if (settings == nullptr || scene.lights.empty())
        return true;

    // One pass gathers casters and receivers, and an object can be both. No light is evaluated
    // until it is finished, so each receiver sees the casters that come after it in the list as
    // well.
    std::vector<LightmapBakeReceiver> receivers;
    for (GameObject* object : objects)
    {
        Renderer* renderer = static_cast<Renderer*>(object->FindComponentOfType(TypeOf<Renderer>()));
        Mesh* mesh = LightmapBakeMeshOf(*object);
        if (renderer == nullptr || mesh == nullptr || !LightmapBakeIsActive(*object))
            continue;
        const Matrix4x4f world = LightmapBakeWorldOf(*object);
        if (renderer->GetCastShadows() != 0)
        {
            // Casters are stored in world space, so shadow rays need no transform per object.
            std::vector<Vector3f> positions(mesh->GetVertexCount());
            mesh->ExtractVertexArray(positions.data());
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            mesh->GetAllTriangles(indices);
            LightmapBakeCaster caster;
            for (size_t t = 0; t + 2 < indices.size(); t += 3)
                caster.Add({world.MultiplyPoint3(positions[indices[t]]), world.MultiplyPoint3(positions[indices[t + 1]]),
                            world.MultiplyPoint3(positions[indices[t + 2]])});
            scene.casters.push_back(std::move(caster));
        }
        // Renderers that use light probes are lit at run time through them and get no charts. They
        // can still cast baked shadows.
        if (renderer->GetLightProbeUsage() == 0)
            receivers.push_back({renderer, mesh, world});
    }
    scene.ambient = GetSceneAmbientProbe(assets);

    // Charts at one texel density: the cube's six faces each, or one square for a mesh's own coordinates.
    std::vector<LightmapBakeChart> charts;
    for (LightmapBakeReceiver& receiver : receivers)
    {
        receiver.firstChart = charts.size();
        if (receiver.mesh->GetVertexCount() == kLightmapBakeCubeVertices)
            AddLightmapCubeCharts(receiver, charts);
        else if (receiver.mesh->GetVertexData().HasChannel(kShaderChannelTexCoord1))
            charts.push_back(LightmapMeshChart(receiver));
        else
        {
            error = core::FormatString("the mesh '%s' of the lightmapped '%s' has no lightmap coordinates",
                                       receiver.mesh->GetName(), receiver.renderer->GetName())
                        .c_str();
            return false;
        }
        // Either 6 or 1; the loop that assigns coordinates tells cubes from other meshes by this
        // count.
        receiver.chartCount = charts.size() - receiver.firstChart;
    }
    int width = 0, height = 0;
    // Up to this point neither the objects nor `assets` have been changed, so the failures so far
    // leave the scene as it was.
    if (!PackLightmapCharts(charts, width, height))
    {
        error =
            core::FormatString("the lightmap charts need %d x %d texels, more than %d rows", width, height, kLightmapBakeMaxSize)
                .c_str();
        return false;
    }

    // Zero everywhere means alpha 0, which marks a texel no triangle has covered.
    std::vector<uint8_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    for (LightmapBakeReceiver& receiver : receivers)
    {
        if (receiver.chartCount == 6)
        {
            Mesh* copy = MakeLightmapCubeMesh(receiver, &charts[receiver.firstChart], width, height);
            // The copy joins the scene's assets, and the mesh filter is pointed at it so that the
            // renderer draws with the new coordinates.
            assets.push_back(copy);
            static_cast<MeshFilter*>(receiver.renderer->GetGameObject().FindComponentOfType(TypeOf<MeshFilter>()))
                ->SetSharedMesh(copy);
            // Must happen before the rasterising below, which would otherwise read the shared
            // cube's coordinates.
            receiver.mesh = copy;
        }
        else
        {
            const LightmapBakeChart& chart = charts[receiver.firstChart];
            // One inner length serves both axes because a mesh chart is square. With a gutter of
            // 2, a chart of 20 at (64, 0) in a 128 x 64 atlas gets scale (0.125, 0.25) and offset
            // (66/128, 2/64).
            const float inner = static_cast<float>(chart.width - 2 * kLightmapBakeGutter);
            receiver.st = Vector4f(inner / static_cast<float>(width), inner / static_cast<float>(height),
                                   static_cast<float>(chart.x + kLightmapBakeGutter) / static_cast<float>(width),
                                   static_cast<float>(chart.y + kLightmapBakeGutter) / static_cast<float>(height));
        }
        RasteriseLightmapReceiver(scene, receiver, width, height, texels);
        RendererRenderData& data = receiver.renderer->GetRenderDataForWriting();
        // Index 0 is the single entry handed to the settings below. The scale-offset is the one
        // just used for rasterising, so the renderer samples the texels written for it.
        data.lightmapIndex = 0;
        data.lightmapST = receiver.st;
    }
    // Bilinear sampling at a chart's edge also reads the gutter, which the rasteriser leaves at
    // zero, hence the dilation pass before the texture is filled.
    std::vector<uint8_t> dilated(texels.size());
    DilateAndReduceAlbedo(texels.data(), width, height, 0, kLightmapBakeDilations, dilated.data(), nullptr);

    Texture2D* lightmap = static_cast<Texture2D*>(
        Object::CreateByType(TypeOf<Texture2D>(), TypeOf<Texture2D>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // Added before the texture is initialised, so it is in `assets` even when the call below
    // fails.
    assets.push_back(lightmap);
    constexpr int kNoMips = 1;
    if (!lightmap->InitTexture(width, height, kTexFormatRGBA32, 0, 1, kNoMips))
    {
        error = "the lightmap texture could not be made";
        return false;
    }
    lightmap->SetPixels32(0, reinterpret_cast<const ColorRGBA32*>(dilated.data()), width * height);
    lightmap->SetFilterMode(kTexFilterBilinear);
    // Clamping keeps samples at the atlas border from blending with the opposite side.
    lightmap->SetWrapMode(kTexWrapClamp);
    lightmap->SetName("Baked Lightmap 0");
    dynamic_array<LightmapData> sets(kMemTempAlloc);
    LightmapData set;
    set.m_Lightmap = lightmap;
    sets.push_back(set);
    settings->SetLightmaps(sets);
    // Each texel holds one finished colour with the cosine already applied, and no light direction
    // is stored.
    settings->SetLightmapsMode(kLightmapsModeNonDirectional);
    for (Light* light : bakedLights)
    {
        // Working on a copy of the current output keeps its other fields when it is written back.
        LightBakingOutput output = light->GetSettings().m_BakingOutput;
        output.isBaked = true;
        output.lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
        light->SetBakingOutput(output);
    }
    return true;
}
