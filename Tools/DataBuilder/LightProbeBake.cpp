// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/LightProbeBake.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

SphericalHarmonicsL2 GetSceneAmbientProbe(const dynamic_array<Object*>& assets)
{
    for (Object* asset : assets)
        if (asset->Is<RenderSettings>())
        {
            RenderSettings& settings = static_cast<RenderSettings&>(*asset);
            settings.UpdateAmbientProbe();
            return settings.GetAmbientProbeInUse();
        }
    SphericalHarmonicsL2 black;
    black.SetZero();
    return black;
}

SphericalHarmonicsL2 ComputeLevelProbeSH(const LevelBounceLighting& lighting)
{
    SphericalHarmonicsL2 sh = lighting.ambient;
    // A lambertian surface under irradiance E sends E * albedo / pi into every direction in front of it; a probe
    // facing it gathers pi times that radiance from the half-space behind it: E * albedo, placed on the lobe
    // pointing back at the surface.
    for (const ProbeBakeSun& sun : lighting.suns)
    {
        for (const ProbeBounceSurface& surface : lighting.surfaces)
        {
            const float cosine = -Dot(sun.direction, surface.normal);
            if (cosine <= 0.0f)
                continue;
            const ColorRGBAf& albedo = surface.albedo;
            sh.AddDirectionalLight(-surface.normal, ColorRGBAf(sun.colour.r * albedo.r * cosine, sun.colour.g * albedo.g * cosine,
                                                               sun.colour.b * albedo.b * cosine, 0.0f));
        }
        if (lighting.sunsBaked)
            sh.AddDirectionalLight(-sun.direction, ColorRGBAf(sun.colour.r, sun.colour.g, sun.colour.b, 0.0f));
    }
    return sh;
}

namespace
{
// The six cells of a box around its diagonal 0 -> 7: for each order of the three axes, the path from corner 0
// stepping along the first axis, then the second, ends at corner 7.
constexpr int kProbeBakeCellCorners[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};

// The corners of a cell's face opposite corner `skip`, sorted: equal for the two cells sharing the face.
std::array<int32_t, 3> ProbeBakeFace(const Tetrahedron& cell, int skip)
{
    std::array<int32_t, 3> face{};
    int at = 0;
    for (int i = 0; i < 4; ++i)
        if (i != skip)
            face[at++] = cell.indices[i];
    std::sort(face.begin(), face.end());
    return face;
}
} // namespace

bool BuildBoxLightProbes(LightProbes& probes, const AABB& box, const SphericalHarmonicsL2& sh)
{
    const Vector3f extent = box.GetExtent();
    if (!(extent.x > 0.0f && extent.y > 0.0f && extent.z > 0.0f))
    {
        KORVA_ERROR("The light probes of '%s' need a box of positive size", probes.GetName());
        return false;
    }
    LightProbeData data;
    const Vector3f min = box.GetMin(), max = box.GetMax();
    for (int corner = 0; corner < 8; ++corner)
        data.m_Positions.push_back(
            Vector3f((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y, (corner & 4) ? max.z : min.z));
    dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    for (const auto& corners : kProbeBakeCellCorners)
    {
        Tetrahedron cell;
        std::copy(corners, corners + 4, cell.indices);
        SetInnerCellMatrix(cell, data.m_Positions.data());
        cells.push_back(cell);
    }
    for (size_t a = 0; a < cells.size(); ++a)
        for (int i = 0; i < 4; ++i)
            for (size_t b = 0; b < cells.size() && cells[a].neighbors[i] < 0; ++b)
                for (int j = 0; j < 4 && b != a; ++j)
                    if (ProbeBakeFace(cells[a], i) == ProbeBakeFace(cells[b], j))
                        cells[a].neighbors[i] = static_cast<int32_t>(b);
    dynamic_array<SphericalHarmonicsL2> baked;
    baked.resize_initialized(data.m_Positions.size(), sh);
    return probes.SetData(data, baked, dynamic_array<LightProbeOcclusion>());
}

namespace
{
ColorRGBAf ProbeBakeToLinear(const ColorRGBAf& colour, float scale)
{
    return ColorRGBAf(GammaToLinearSpace(colour.r) * scale, GammaToLinearSpace(colour.g) * scale,
                      GammaToLinearSpace(colour.b) * scale, colour.a);
}

// The world bounds of a renderer's mesh (its filter's mesh bounds through the object's transform): the scene is
// not rendered while it is built, so the renderer's own bounds are not up to date. False without a mesh.
bool ProbeBakeWorldBounds(GameObject& object, AABB& out)
{
    const MeshFilter* filter = static_cast<const MeshFilter*>(object.FindComponentOfType(TypeOf<MeshFilter>()));
    const Mesh* mesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    const Transform& transform = *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    TransformAABB(mesh->GetLocalAABB(), transform.GetLocalToWorldMatrix(), out);
    return true;
}

// The widest renderer among `objects` (largest x-z footprint of its world bounds, into `bounds`); null when none.
Renderer* FindProbeBakeGround(const dynamic_array<GameObject*>& objects, AABB& bounds)
{
    Renderer* ground = nullptr;
    float widest = -1.0f;
    for (GameObject* object : objects)
    {
        Renderer* renderer = static_cast<Renderer*>(object->FindComponentOfType(TypeOf<Renderer>()));
        AABB box;
        if (renderer == nullptr || !ProbeBakeWorldBounds(*object, box))
            continue;
        const Vector3f extent = box.GetExtent();
        if (extent.x * extent.z > widest)
        {
            widest = extent.x * extent.z;
            ground = renderer;
            bounds = box;
        }
    }
    return ground;
}
// The renderer's first material's "_Color" (linear); black without one.
ColorRGBAf ProbeBakeAlbedo(const Renderer& renderer)
{
    const Material* material = renderer.GetMaterialCount() > 0 ? static_cast<const Material*>(renderer.GetMaterial(0)) : nullptr;
    if (material == nullptr)
        return ColorRGBAf(0, 0, 0, 0);
    const auto& colours = material->GetSavedProperties().m_Colors;
    const auto found = colours.find(InternPropertyName("_Color"));
    return found != colours.end() ? ProbeBakeToLinear(found->second, 1.0f) : ColorRGBAf(0, 0, 0, 0);
}

// The renderers without light probes other than the ground, each facing `centre` with the side of its bounds
// whose horizontal axis points most towards it.
void AddProbeBakeWalls(const dynamic_array<GameObject*>& objects, const Renderer& ground, const Vector3f& centre,
                       std::vector<ProbeBounceSurface>& out)
{
    for (GameObject* object : objects)
    {
        const Renderer* renderer = static_cast<const Renderer*>(object->FindComponentOfType(TypeOf<Renderer>()));
        AABB box;
        if (renderer == nullptr || renderer == &ground || renderer->GetLightProbeUsage() != 0 ||
            !ProbeBakeWorldBounds(*object, box))
            continue;
        const Vector3f towards = centre - box.GetCenter();
        const bool alongX = std::fabs(towards.x) >= std::fabs(towards.z);
        const Vector3f normal =
            alongX ? Vector3f(towards.x >= 0.0f ? 1.0f : -1.0f, 0, 0) : Vector3f(0, 0, towards.z >= 0.0f ? 1.0f : -1.0f);
        out.push_back({normal, ProbeBakeAlbedo(*renderer)});
    }
}
} // namespace

bool BakeSceneLightProbes(const dynamic_array<GameObject*>& objects, const dynamic_array<Object*>& assets, std::string& error)
{
    LevelBounceLighting lighting;
    lighting.ambient = GetSceneAmbientProbe(assets);
    std::vector<ProbeBakeSun> realtimeSuns;
    for (GameObject* object : objects)
    {
        const Light* light = static_cast<const Light*>(object->FindComponentOfType(TypeOf<Light>()));
        if (light == nullptr || light->GetLightType() != kLightDirectional)
            continue;
        const Transform& transform = *static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
        ProbeBakeSun sun;
        sun.direction = Normalize(transform.GetLocalToWorldMatrix().GetAxisZ());
        sun.colour = ProbeBakeToLinear(light->GetSettings().m_Color, light->GetSettings().m_Intensity);
        (light->GetSettings().m_Lightmapping == kLightBakeBaked ? lighting.suns : realtimeSuns).push_back(sun);
    }
    lighting.sunsBaked = !lighting.suns.empty();
    if (!lighting.sunsBaked && !realtimeSuns.empty())
        lighting.suns.push_back(realtimeSuns.front());
    AABB bounds{};
    Renderer* ground = FindProbeBakeGround(objects, bounds);
    if (ground != nullptr)
        lighting.surfaces.push_back({Vector3f(0, 1, 0), ProbeBakeAlbedo(*ground)});
    if (ground != nullptr && lighting.sunsBaked)
        AddProbeBakeWalls(objects, *ground, bounds.GetCenter(), lighting.surfaces);
    const SphericalHarmonicsL2 sh = ComputeLevelProbeSH(lighting);
    for (Object* asset : assets)
    {
        if (!asset->Is<LightProbes>())
            continue;
        if (ground == nullptr)
        {
            error = core::FormatString("the light probes '%s' need a renderer to stand on", asset->GetName()).c_str();
            return false;
        }
        const Vector3f min(bounds.GetMin().x, bounds.GetMax().y, bounds.GetMin().z);
        const Vector3f max(bounds.GetMax().x, bounds.GetMax().y + kLevelProbeBoxHeight, bounds.GetMax().z);
        if (!BuildBoxLightProbes(static_cast<LightProbes&>(*asset), AABB((min + max) * 0.5f, (max - min) * 0.5f), sh))
        {
            error = core::FormatString("the light probes '%s' were refused", asset->GetName()).c_str();
            return false;
        }
    }
    return true;
}

// Distinct colours, one per axis direction, so that a reflection shows which face it samples.
const ColorRGBA32 kProbeCubemapFaceColours[6] = {
    ColorRGBA32(230, 40, 40, 255), ColorRGBA32(40, 200, 60, 255), ColorRGBA32(235, 235, 235, 255),
    ColorRGBA32(90, 60, 30, 255),  ColorRGBA32(40, 70, 220, 255), ColorRGBA32(240, 210, 40, 255),
};

bool BuildProbeCubemap(Cubemap& cubemap)
{
    constexpr int kNoMips = 1;
    if (!cubemap.InitTexture(kProbeCubemapFaceSize, kProbeCubemapFaceSize, kTexFormatRGBA32, 0, kCubemapFaceCount, kNoMips))
        return false;
    for (int face = 0; face < kCubemapFaceCount; ++face)
    {
        const ColorRGBAf colour(kProbeCubemapFaceColours[face]);
        std::vector<ColorRGBAf> texels(static_cast<size_t>(kProbeCubemapFaceSize * kProbeCubemapFaceSize), colour);
        cubemap.SetPixels(0, 0, kProbeCubemapFaceSize, kProbeCubemapFaceSize, static_cast<int>(texels.size()), texels.data(), 0,
                          face);
    }
    return true;
}
