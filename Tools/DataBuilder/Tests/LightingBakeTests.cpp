// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Platform/GIKit/KitTypes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Tests/CheckScenes/LightmapCheckScene.h"
#include "Tests/CheckScenes/ProbeCheckScene.h"
#include "Tests/CheckScenes/TextureCheckScene.h"
#include "Tools/DataBuilder/EffectTextures.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/Tests/DataBuilderTest.h"

// The first level is lit: a white directional sun along (-0.3, -1, 0.4) and flat ambient light of 0.2 without a
// skybox, read back through the engine's own serialization.
TEST_F(DataBuilderTest, TheFirstLevelHoldsItsSunAndLighting)
{
    // Level 0, after the menu.
    ASSERT_GE(GetGameScenes().size(), 2u);
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(GetGameScenes()[1].path, GetGameScenes()[1].text, scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));

    GameObject* sun = static_cast<GameObject*>(LoadFromLevel(localIDs, "Main Light"));
    ASSERT_NE(sun, nullptr);
    const Light* light = static_cast<Light*>(sun->FindComponentOfType(TypeOf<Light>()));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetLightType(), kLightDirectional);
    EXPECT_EQ(light->GetSettings().m_Intensity, 1.0f);
    EXPECT_EQ(light->GetSettings().m_Color, ColorRGBAf(1, 1, 1, 1));
    const Transform& transform = *static_cast<Transform*>(sun->FindComponentOfType(TypeOf<Transform>()));
    const Vector3f forward = transform.GetLocalToWorldMatrix().GetAxisZ();
    const Vector3f expected = Normalize(Vector3f(-0.3f, -1.0f, 0.4f));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(forward[i], expected[i], 1e-4f) << i;

    Object* lighting = LoadFromLevel(localIDs, "Lighting");
    ASSERT_NE(lighting, nullptr);
    ASSERT_TRUE(lighting->Is<RenderSettings>());
    const RenderSettings& settings = *static_cast<RenderSettings*>(lighting);
    EXPECT_EQ(settings.GetAmbientMode(), kAmbientFlat);
    EXPECT_EQ(settings.GetAmbientSkyColor(), ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_FALSE(settings.GetFog());
    EXPECT_EQ(settings.GetSkyboxMaterialID(), kInstanceIDNone);

    DestroyObjectWithRules(sun, true);
    DeleteObjectInstance(lighting);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

namespace
{
// The probe lighting in direction `n` as the colour shader evaluates the SH constants (linear).
Vector3f EvaluateProbeSH(const SphericalHarmonicsL2& sh, const Vector3f& n)
{
    SHShaderConstants c;
    sh.GetShaderConstants(c);
    const Vector4f n1(n.x, n.y, n.z, 1.0f);
    const Vector4f quadratic(n.x * n.y, n.y * n.z, n.z * n.z, n.z * n.x);
    const auto dot4 = [](const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; };
    Vector3f out;
    for (int channel = 0; channel < 3; ++channel)
        out[channel] = dot4(c.vectors[channel], n1) + dot4(c.vectors[3 + channel], quadratic) +
                       c.vectors[6][channel] * (n.x * n.x - n.y * n.y);
    return out;
}
} // namespace

// The first level's light probes, baked by the builder: eight probes over the ground (x -50..250, z -10..10, from
// its top at y 0 to 20) in six cells, every probe lit by the flat ambient of 0.2 from all sides and from below also
// by the sun's bounce off the green ground; the level's lightmap settings name them.
TEST_F(DataBuilderTest, TheFirstLevelsLightProbesHoldTheAmbientAndTheGroundsBounce)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(GetGameScenes()[1].path, GetGameScenes()[1].text, scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));

    Object* settingsObject = LoadFromLevel(localIDs, "Baked Lighting");
    ASSERT_NE(settingsObject, nullptr);
    ASSERT_TRUE(settingsObject->Is<LightmapSettings>());
    Object* probesObject = LoadFromLevel(localIDs, "Light Probes");
    ASSERT_NE(probesObject, nullptr);
    ASSERT_TRUE(probesObject->Is<LightProbes>());
    const LightProbes& probes = static_cast<LightProbes&>(*probesObject);
    EXPECT_EQ(static_cast<LightmapSettings*>(settingsObject)->GetLightProbesID(), probes.GetInstanceID());

    const LightProbeData& data = probes.GetData();
    ASSERT_EQ(data.GetNumProbes(), 8);
    ASSERT_EQ(data.GetNumTetrahedra(), 6);
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f expected((corner & 1) ? 250.0f : -50.0f, (corner & 2) ? 20.0f : 0.0f, (corner & 4) ? 10.0f : -10.0f);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(data.m_Positions[corner][axis], expected[axis], 1e-3f) << corner << " " << axis;
    }

    // Ambient 0.2 (gamma) everywhere; below, the ground's albedo (gamma 0.36, 0.58, 0.28) under the white sun of
    // intensity 1 at the cosine of its direction (-0.3, -1, 0.4) with the vertical.
    Object* lightingObject = LoadFromLevel(localIDs, "Lighting");
    ASSERT_NE(lightingObject, nullptr);
    RenderSettings& lighting = static_cast<RenderSettings&>(*lightingObject);
    lighting.UpdateAmbientProbe();
    const SphericalHarmonicsL2 ambientProbe = lighting.GetAmbientProbeInUse();
    const float cosine = 1.0f / std::sqrt(0.09f + 1.0f + 0.16f);
    const Vector3f bounce(GammaToLinearSpace(0.36f) * cosine, GammaToLinearSpace(0.58f) * cosine,
                          GammaToLinearSpace(0.28f) * cosine);
    ASSERT_EQ(probes.GetBakedCoefficients().size(), 8u);
    for (const SphericalHarmonicsL2& sh : probes.GetBakedCoefficients())
    {
        const Vector3f up = EvaluateProbeSH(sh, Vector3f(0, 1, 0)) - EvaluateProbeSH(ambientProbe, Vector3f(0, 1, 0));
        const Vector3f down = EvaluateProbeSH(sh, Vector3f(0, -1, 0)) - EvaluateProbeSH(ambientProbe, Vector3f(0, -1, 0));
        const Vector3f side = EvaluateProbeSH(sh, Vector3f(1, 0, 0)) - EvaluateProbeSH(ambientProbe, Vector3f(1, 0, 0));
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_NEAR(down[channel], bounce[channel], 1e-4f) << channel;
            // The lobe's second-order tail: small and never brighter than the bounce below.
            EXPECT_LT(std::fabs(up[channel]), 0.1f * bounce[channel]) << channel;
            EXPECT_GT(side[channel], 0.0f) << channel;
            EXPECT_LT(side[channel], down[channel]) << channel;
        }
    }

    // The cells cover the box: the jumper's start lies in one with weights in 0..1 summing to 1, and a point beyond
    // the box's end walks to the cell at that end and extrapolates with weights summing to 1.
    for (const Vector3f& point : {Vector3f(0, 4, 0), Vector3f(400, 4, 0)})
    {
        int32_t hint = 0;
        float weights[4] = {};
        LightProbes::FindTetrahedron(data, point, hint, weights);
        ASSERT_GE(hint, 0);
        ASSERT_LT(hint, 6);
        EXPECT_NEAR(weights[0] + weights[1] + weights[2] + weights[3], 1.0f, 1e-4f);
        Vector3f reached(0, 0, 0);
        for (int i = 0; i < 4; ++i)
            reached += data.m_Positions[data.m_Tetrahedralization.m_Tetrahedra[hint].indices[i]] * weights[i];
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(reached[axis], point[axis], 1e-2f) << point.x << " " << axis;
    }
    int32_t hint = 0;
    float weights[4] = {};
    LightProbes::FindTetrahedron(data, Vector3f(0, 4, 0), hint, weights);
    for (float weight : weights)
    {
        EXPECT_GE(weight, -1e-5f);
        EXPECT_LE(weight, 1.0f + 1e-5f);
    }

    DeleteObjectInstance(lightingObject);
    DeleteObjectInstance(settingsObject);
    DeleteObjectInstance(probesObject);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

namespace
{
// The colour shader's gamma rule for its linear ambient term.
float ShaderLinearToGamma(float c)
{
    return std::max(1.055f * std::pow(std::max(c, 0.0f), 1.0f / 2.4f) - 0.055f, 0.0f);
}

// The texel of `lightmap` under lightmap coordinate `uv`.
ColorRGBA32 LightmapTexelAt(const Texture2D& lightmap, float u, float v)
{
    ColorRGBA32 texel;
    const int x = static_cast<int>(std::floor(u * static_cast<float>(lightmap.GetDataWidth())));
    const int y = static_cast<int>(std::floor(v * static_cast<float>(lightmap.GetDataHeight())));
    EXPECT_TRUE(lightmap.GetPixels32(x, y, 1, 1, 0, &texel, 0)) << x << " " << y;
    return texel;
}

// The lightmap coordinate of a point of a lightmapped cube on face `face` at face coordinates (a, b) in -0.5..0.5
// (a along the face's first uv axis), from the lightmap coordinates of the object's mesh and its scale-offset.
Vector2f CubeLightmapUV(GameObject& object, int face, float a, float b)
{
    const Renderer& renderer = *static_cast<Renderer*>(object.FindComponentOfType(TypeOf<Renderer>()));
    const Mesh& mesh = *static_cast<MeshFilter*>(object.FindComponentOfType(TypeOf<MeshFilter>()))->GetSharedMesh();
    std::vector<float> uvs(static_cast<size_t>(mesh.GetVertexCount()) * 2);
    mesh.ExtractUVArray(1, uvs.data(), 2);
    const auto corner = [&](int index) { return Vector2f(uvs[(face * 4 + index) * 2], uvs[(face * 4 + index) * 2 + 1]); };
    const Vector2f uv = corner(0) + (corner(1) - corner(0)) * (a + 0.5f) + (corner(2) - corner(0)) * (b + 0.5f);
    const Vector4f& st = renderer.GetRenderData().lightmapST;
    return Vector2f(uv.x * st.x + st.z, uv.y * st.y + st.w);
}
} // namespace

// The lightmap check scene's bake, read back from the written level: one lightmap shared by the ground and the wall,
// each drawn through its own copy of the cube whose faces have charts of ten texels per unit, the capsule
// unlightmapped, the sun marked baked; the ground's texels hold the flat ambient 0.2 plus the sun at its cosine with
// the vertical, ambient alone in the capsule's shadow, the wall's front the sun at its cosine with -z.
TEST_F(DataBuilderTest, TheLightmapCheckSceneBakesTheSunIntoTheGroundAndTheWall)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", GetLightmapCheckSceneDescription(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));

    Object* settingsObject = LoadFromLevel(localIDs, "Baked Lighting");
    ASSERT_NE(settingsObject, nullptr);
    ASSERT_TRUE(settingsObject->Is<LightmapSettings>());
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*settingsObject);
    EXPECT_EQ(settings.GetLightmapsMode(), kLightmapsModeNonDirectional);
    ASSERT_EQ(settings.GetLightmaps().size(), 1u);
    Texture2D* lightmap = settings.GetLightmaps()[0].m_Lightmap;
    ASSERT_NE(lightmap, nullptr);
    EXPECT_STREQ(lightmap->GetName(), "Baked Lightmap 0");
    // The ground's faces (20 x 20 and 20 x 1 units: 204 x 204 and 204 x 14 texels with their gutters) and the wall's
    // (8 x 3, 8 x 1 and 1 x 3: 84 x 34, 84 x 14 and 34 x 14, each lying with its longer side across) need 512 texels
    // across, in four rows: 204, 34, 14 and 14 texels high, rounded up to 268.
    EXPECT_EQ(lightmap->GetDataWidth(), 512);
    EXPECT_EQ(lightmap->GetDataHeight(), 268);
    EXPECT_EQ(lightmap->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(lightmap->GetLightmapFormat(), 0);

    const auto renderData = [&](const char* name)
    {
        GameObject* object = static_cast<GameObject*>(LoadFromLevel(localIDs, name));
        const Renderer* renderer = static_cast<Renderer*>(object->FindComponentOfType(TypeOf<Renderer>()));
        return renderer->GetRenderData();
    };
    EXPECT_EQ(renderData("Ground").lightmapIndex, 0);
    EXPECT_EQ(renderData("Ground").lightmapST, Vector4f(1, 1, 0, 0));
    EXPECT_EQ(renderData("Wall").lightmapIndex, 0);
    EXPECT_EQ(renderData("Wall").lightmapST, Vector4f(1, 1, 0, 0));
    const auto meshOf = [&](const char* name)
    {
        GameObject* object = static_cast<GameObject*>(LoadFromLevel(localIDs, name));
        return static_cast<MeshFilter*>(object->FindComponentOfType(TypeOf<MeshFilter>()))->GetSharedMesh();
    };
    EXPECT_STREQ(meshOf("Ground")->GetName(), "Ground Lightmap Mesh");
    EXPECT_NE(meshOf("Ground"), meshOf("Wall"));
    EXPECT_EQ(renderData("Floating Capsule").lightmapIndex, kLightmapIndexNone);
    GameObject* sun = static_cast<GameObject*>(LoadFromLevel(localIDs, "Sun"));
    const LightBakingOutput& baking =
        static_cast<Light*>(sun->FindComponentOfType(TypeOf<Light>()))->GetSettings().m_BakingOutput;
    EXPECT_TRUE(baking.isBaked);
    EXPECT_EQ(baking.lightmapBakeMode.lightmapBakeType, kLightBakeBaked);

    RenderSettings& lighting = static_cast<RenderSettings&>(*LoadFromLevel(localIDs, "Lighting"));
    lighting.UpdateAmbientProbe();
    const float ambient = ShaderLinearToGamma(EvaluateProbeSH(lighting.GetAmbientProbeInUse(), Vector3f(0, 1, 0)).x);
    const float sunLength = std::sqrt(0.09f + 1.0f + 0.16f);
    const auto level = [](float light) { return static_cast<uint8_t>(std::lround(std::min(light, 1.0f) * 255.0f)); };
    struct TexelCase
    {
        const char* what;
        const char* object;
        int face;   // the cube face: 3 the top (+y, a along z, b along x), 4 the front (-z, a along x, b along y)
        float a, b; // face coordinates
        uint8_t expected;
    };
    const TexelCase cases[] = {
        // Ground (20 x 20): world (2, 0, -2) sunlit, (-0.6, 0, 0.8) in the capsule's shadow.
        {"sunlit ground", "Ground", 3, -2.0f / 20.0f, 2.0f / 20.0f, level(ambient + 1.0f / sunLength)},
        {"shadowed ground", "Ground", 3, 0.8f / 20.0f, -0.6f / 20.0f, level(ambient)},
        // Wall (8 x 3): its front at world (-2.5, 1.5, 4.5).
        {"wall front", "Wall", 4, -2.5f / 8.0f, 0.0f, level(ambient + 0.4f / sunLength)},
    };
    for (const TexelCase& c : cases)
    {
        const Vector2f uv = CubeLightmapUV(*static_cast<GameObject*>(LoadFromLevel(localIDs, c.object)), c.face, c.a, c.b);
        const ColorRGBA32 texel = LightmapTexelAt(*lightmap, uv.x, uv.y);
        EXPECT_EQ(texel, ColorRGBA32(c.expected, c.expected, c.expected, 255)) << c.what;
    }
    // The lightmap's last texel lies beyond every chart and its gutter: it stays empty.
    EXPECT_EQ(LightmapTexelAt(*lightmap, 0.999f, 0.999f), ColorRGBA32(0, 0, 0, 0));
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// The realtime GI check scene gets one GI system of its floor and wall: the scene mapping, the renderers' realtime
// lightmap index and scale-offset in the atlas, and the system's files with one input point per covered output
// texel (each cube face 8 x 8 texels).
TEST_F(DataBuilderTest, TheRealtimeGICheckSceneGetsOneSystemOfItsFloorAndWall)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", GetRealtimeGICheckSceneDescription(), scene, error)) << error;
    const fs::path folder = m_Bundle / "GI";
    SetRealtimeGIDataFolder(folder.string());
    std::map<std::string, int64_t> localIDs;
    const bool written = WriteLevel(scene, localIDs);
    SetRealtimeGIDataFolder(std::string());
    ASSERT_TRUE(written);
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Realtime Lighting"));
    EXPECT_FLOAT_EQ(settings.GetGISettingsForReading().m_BounceScale, 2.0f);
    const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    const auto renderData = [&](const char* name)
    {
        GameObject* object = static_cast<GameObject*>(LoadFromLevel(localIDs, name));
        return static_cast<Renderer*>(object->FindComponentOfType(TypeOf<Renderer>()))->GetRenderData();
    };
    ASSERT_EQ(mapping.GetSystems().size(), 1u);
    ASSERT_EQ(mapping.GetRenderers().size(), 2u);
    ASSERT_EQ(mapping.GetSystemAtlases().size(), 1u);
    EXPECT_EQ(mapping.GetSystemAtlases()[0].atlasSize, kRealtimeGIAtlasSize);
    EXPECT_EQ(mapping.GetSystems()[0].rendererSize, 2u);
    EXPECT_EQ(mapping.GetRenderers()[0].dynamicLightmapSTInSystem, Vector4f(0.5f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(mapping.GetRenderers()[1].dynamicLightmapSTInSystem, Vector4f(0.5f, 1.0f, 0.5f, 0.0f));
    EXPECT_EQ(renderData("Floor").lightmapIndexDynamic, 0);
    EXPECT_EQ(renderData("Floor").lightmapSTDynamic, Vector4f(0.5f, 1.0f / 3.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderData("Red Wall").lightmapSTDynamic, Vector4f(0.5f, 1.0f / 3.0f, 0.5f, 0.0f));
    EXPECT_EQ(renderData("Red Wall").lightmapIndex, kLightmapIndexNone);

    // The input workspace: the GUID, the point count, then the points (iws.neo: 8-byte header, 16 zero bytes, the
    // first block's 8-byte head).
    const Hash128 radiosity = mapping.GetSystems()[0].radiositySystemHash;
    const fs::path workspacePath = folder / BuildGIFileRelativePath(radiosity, core::string("iws.neo")).c_str();
    std::ifstream workspace(workspacePath, std::ios::binary);
    ASSERT_TRUE(workspace.good()) << workspacePath;
    const std::string bytes((std::istreambuf_iterator<char>(workspace)), std::istreambuf_iterator<char>());
    constexpr size_t kPoints = 8 + 16 + 8 + 16 + 8;
    ASSERT_GT(bytes.size(), kPoints);
    Hash128 guid;
    std::memcpy(&guid, bytes.data() + kPoints - 24, sizeof(guid));
    EXPECT_EQ(guid, mapping.GetSystems()[0].inputSystemHash);
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + kPoints - 8, sizeof(count));
    EXPECT_EQ(count, 12 * 64);
    ASSERT_GE(bytes.size(), kPoints + static_cast<size_t>(count) * sizeof(gikit::InputPoint));
    int floorTop = 0, wallFront = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        gikit::InputPoint point;
        std::memcpy(&point, bytes.data() + kPoints + static_cast<size_t>(i) * sizeof(point), sizeof(point));
        // Floor texels lie in the left half, the wall's in the right.
        const bool floor = point.texelX < kRealtimeGISystemWidth / 2;
        if (floor && point.normal[1] > 0.99f)
        {
            ++floorTop;
            EXPECT_NEAR(point.position[1], 0.0f, 1e-4f);
            EXPECT_LE(std::fabs(point.position[0]), 5.0f);
        }
        if (!floor && point.normal[2] < -0.99f)
        {
            ++wallFront;
            EXPECT_NEAR(point.position[2], 4.0f, 1e-4f);
        }
    }
    EXPECT_EQ(floorTop, 64);
    EXPECT_EQ(wallFront, 64);
    for (const char* kind : {"vis", "rsc.neo", "rgb", "ecm", "caw"})
        EXPECT_TRUE(fs::exists(folder / BuildGIFileRelativePath(radiosity, core::string(kind)).c_str())) << kind;
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// Outside the check's build (no GI folder) the same scene gets no GI system and no files.
TEST_F(DataBuilderTest, WithoutAGIFolderTheScenesRenderersGetNoRealtimeGI)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", GetRealtimeGICheckSceneDescription(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Realtime Lighting"));
    EXPECT_TRUE(settings.GetEnlightenSceneMapping().GetSystems().empty());
    GameObject* floor = static_cast<GameObject*>(LoadFromLevel(localIDs, "Floor"));
    EXPECT_EQ(static_cast<Renderer*>(floor->FindComponentOfType(TypeOf<Renderer>()))->GetRenderData().lightmapIndexDynamic,
              kLightmapIndexNone);
    EXPECT_FALSE(fs::exists(m_Bundle / "GI"));
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// The lightmap check's additive scene bakes its own lightmap: its block's top holds its warm sun alone (no ambient
// light), and the scene list of a check bundle with a second scene has it at build index 1.
TEST_F(DataBuilderTest, TheLightmapChecksAdditiveSceneBakesItsOwnLightmap)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level1", GetLightmapCheckAdditiveSceneDescription(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Additive Lighting"));
    ASSERT_EQ(settings.GetLightmaps().size(), 1u);
    const Texture2D* lightmap = settings.GetLightmaps()[0].m_Lightmap;
    ASSERT_NE(lightmap, nullptr);
    GameObject* block = static_cast<GameObject*>(LoadFromLevel(localIDs, "Block"));
    const RendererRenderData& data = static_cast<Renderer*>(block->FindComponentOfType(TypeOf<Renderer>()))->GetRenderData();
    EXPECT_EQ(data.lightmapIndex, 0);
    EXPECT_EQ(data.lightmapST, Vector4f(1, 1, 0, 0));
    const Vector2f top = CubeLightmapUV(*block, 3, 0.0f, 0.0f);
    EXPECT_EQ(LightmapTexelAt(*lightmap, top.x, top.y), ColorRGBA32(255, 153, 51, 255));
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);

    SetSingleLevelScene(0);
    SetSecondCheckScene(GetLightmapCheckAdditiveSceneDescription());
    const std::vector<GameSceneSource> scenes = GetGameScenes();
    SetSecondCheckScene(nullptr);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_STREQ(scenes[1].path, "Assets/Scenes/CheckSecond.korvascene");
    EXPECT_EQ(scenes[1].text, GetLightmapCheckAdditiveSceneDescription());
    EXPECT_EQ(GetGameScenes().size(), 1u);
}

// A scene whose sun is not baked gets no lightmap: its settings hold no set, its renderers no lightmap index and
// its light is not marked baked.
TEST_F(DataBuilderTest, ASceneWithoutABakedLightGetsNoLightmap)
{
    std::string text = GetLightmapCheckSceneDescription();
    const size_t mode = text.find("property m_Lightmapping 2\n");
    ASSERT_NE(mode, std::string::npos);
    text.erase(mode, std::strlen("property m_Lightmapping 2\n"));
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", text.c_str(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Baked Lighting"));
    EXPECT_TRUE(settings.GetLightmaps().empty());
    GameObject* ground = static_cast<GameObject*>(LoadFromLevel(localIDs, "Ground"));
    EXPECT_EQ(static_cast<Renderer*>(ground->FindComponentOfType(TypeOf<Renderer>()))->GetRenderData().lightmapIndex,
              kLightmapIndexNone);
    GameObject* sun = static_cast<GameObject*>(LoadFromLevel(localIDs, "Sun"));
    EXPECT_FALSE(static_cast<Light*>(sun->FindComponentOfType(TypeOf<Light>()))->GetSettings().m_BakingOutput.isBaked);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// An inactive renderer is neither drawn nor baked: with the capsule switched off, the ground where its shadow lay
// holds the sun's light.
TEST_F(DataBuilderTest, AnInactiveRendererCastsNoBakedShadow)
{
    std::string text = GetLightmapCheckSceneDescription();
    const std::string capsule = "object Floating Capsule\n";
    const size_t at = text.find(capsule);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + capsule.size(), "active 0\n");
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", text.c_str(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Baked Lighting"));
    ASSERT_EQ(settings.GetLightmaps().size(), 1u);
    const Vector2f uv =
        CubeLightmapUV(*static_cast<GameObject*>(LoadFromLevel(localIDs, "Ground")), 3, 0.8f / 20.0f, -0.6f / 20.0f);
    const ColorRGBA32 texel = LightmapTexelAt(*settings.GetLightmaps()[0].m_Lightmap, uv.x, uv.y);
    RenderSettings& lighting = static_cast<RenderSettings&>(*LoadFromLevel(localIDs, "Lighting"));
    lighting.UpdateAmbientProbe();
    const float ambient = ShaderLinearToGamma(EvaluateProbeSH(lighting.GetAmbientProbeInUse(), Vector3f(0, 1, 0)).x);
    const uint8_t sunlit = static_cast<uint8_t>(std::lround(std::min(ambient + 1.0f / std::sqrt(1.25f), 1.0f) * 255.0f));
    ASSERT_NE(sunlit, static_cast<uint8_t>(std::lround(ambient * 255.0f)));
    EXPECT_EQ(texel, ColorRGBA32(sunlit, sunlit, sunlit, 255));
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// The first level's lighting check: the level's ground, bars, zones, camera and baked sun without its scripts or
// other objects, the rig where the level manager puts it for the first jump, and the first jumper at the start point
// turned to the jump's yaw, its scripts and Animator left out and its ragdoll inactive.
TEST(LightmapBake, TheFirstLevelCheckIsTheLevelsLitObjectsWithTheStandingJumper)
{
    const std::string text = GetFirstLevelLightmapCheckSceneDescription();
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", text, scene, error)) << error;
    std::map<std::string, const SceneObjectDescription*> objects;
    for (const SceneObjectDescription& object : scene.objects)
    {
        objects[object.name] = &object;
        EXPECT_TRUE(object.scripts.empty()) << object.name;
        EXPECT_TRUE(object.prefab.empty()) << object.name;
    }
    for (const char* name :
         {"Main Light", "Camera Rig", "Main Camera", "Ground", "Ground Mesh", "Bar 5 Mesh", "Zone Right 5 Mesh", "Jumper0",
          "Model", "Body Look", "Head Look", "Ragdoll", "Ground Material", "Capsule"})
        EXPECT_EQ(objects.count(name), 1u) << name;
    for (const char* name : {"Reflection Probe", "Event System", "Music", "Click Sound"})
        EXPECT_EQ(objects.count(name), 0u) << name;
    EXPECT_NE(text.find("component Light\nproperty m_Lightmapping 2\n"), std::string::npos);
    EXPECT_NE(text.find("object Camera Rig\nposition -1.889 8.49 -2.69\n"), std::string::npos);
    EXPECT_NE(text.find("object Model\nparent Jumper0\nposition 0 4 0\nrotation 0 1 0 -4.371139e-08\n"), std::string::npos);
    EXPECT_EQ(text.find("component Animator"), std::string::npos);
    EXPECT_NE(text.find("object Ragdoll\nparent Jumper0\nposition 0 0 0\nactive 0\n"), std::string::npos);
}

// A receiver whose mesh has no lightmap coordinates and is not the builder's cube fails the scene by name.
TEST_F(DataBuilderTest, ALightmappedMeshWithoutLightmapCoordinatesFailsTheScene)
{
    std::string text = GetLightmapCheckSceneDescription();
    text += "\nobject Lying Capsule\ncomponent MeshFilter\nproperty m_Mesh Capsule\ncomponent MeshRenderer\n"
            "property m_Materials Wall Material\nproperty m_LightProbeUsage 0\n";
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", text.c_str(), scene, error)) << error;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    EXPECT_FALSE(SerializeScene(scene, bytes, buildError));
    EXPECT_STREQ(buildError.c_str(), "level0: the mesh 'Capsule' of the lightmapped 'Lying Capsule' has no lightmap coordinates");
}

// The baked light at a point: the ambient probe through the shader's gamma rule, plus each light at its cosine
// unless a caster blocks a shadowing light; clamped to 1.
TEST(LightmapBake, EvaluatesAmbientDirectLightAndShadows)
{
    LightmapBakeScene scene;
    scene.ambient.SetZero();
    scene.ambient.AddAmbient(ColorRGBAf(0.04f, 0.04f, 0.04f, 1.0f));
    const float ambient = ShaderLinearToGamma(EvaluateProbeSH(scene.ambient, Vector3f(0, 1, 0)).x);
    BakedDirectionalLight sun;
    sun.direction = Vector3f(0, -1, 0);
    sun.colour = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    sun.shadows = true;
    scene.lights.push_back(sun);
    LightmapBakeCaster roof; // a triangle over the origin at height 2
    roof.Add({Vector3f(-1, 2, -1), Vector3f(1, 2, -1), Vector3f(0, 2, 1)});
    scene.casters.push_back(roof);
    const float tilted = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        Vector3f position, normal;
        bool shadows;
        float scale; // of the sun's colour added to the ambient
    };
    const Case cases[] = {
        {"under the roof", Vector3f(0, 0, 0), Vector3f(0, 1, 0), true, 0.0f},
        {"under the roof, the light casting no shadows", Vector3f(0, 0, 0), Vector3f(0, 1, 0), false, 1.0f},
        {"beside the roof", Vector3f(3, 0, 0), Vector3f(0, 1, 0), true, 1.0f},
        {"tilted by 45 degrees", Vector3f(3, 0, 0), Vector3f(tilted, tilted, 0), true, tilted},
        {"facing away", Vector3f(3, 0, 0), Vector3f(0, -1, 0), true, 0.0f},
        {"above the roof", Vector3f(0, 3, 0), Vector3f(0, 1, 0), true, 1.0f},
    };
    for (const Case& c : cases)
    {
        scene.lights[0].shadows = c.shadows;
        const ColorRGBAf light = EvaluateBakedLight(scene, c.position, c.normal);
        const float ambientAt = ShaderLinearToGamma(EvaluateProbeSH(scene.ambient, c.normal).x);
        EXPECT_NEAR(light.r, ambientAt + 0.5f * c.scale, 1e-5f) << c.what;
        EXPECT_NEAR(light.g, ambientAt + 0.25f * c.scale, 1e-5f) << c.what;
        EXPECT_NEAR(light.b, ambientAt + 0.125f * c.scale, 1e-5f) << c.what;
    }
    EXPECT_GT(ambient, 0.0f);
    scene.lights[0].colour = ColorRGBAf(4, 4, 4, 1);
    EXPECT_EQ(EvaluateBakedLight(scene, Vector3f(3, 0, 0), Vector3f(0, 1, 0)), ColorRGBAf(1, 1, 1, 1));
}

// Chart sides: ten texels per unit plus the gutters, at least one texel inside, at most the lightmap's side.
TEST(LightmapBake, ChartSidesFollowTheTexelDensity)
{
    EXPECT_EQ(LightmapBakeChartSide(0.0f), 1 + 2 * kLightmapBakeGutter);
    EXPECT_EQ(LightmapBakeChartSide(2.0f), 20 + 2 * kLightmapBakeGutter);
    EXPECT_EQ(LightmapBakeChartSide(0.25f), 3 + 2 * kLightmapBakeGutter);
    EXPECT_EQ(LightmapBakeChartSide(300.0f), 3000 + 2 * kLightmapBakeGutter);
    EXPECT_EQ(LightmapBakeChartSide(1000.0f), kLightmapBakeMaxSize);
}

// Charts go in rows, tallest first, in a power-of-two width that holds the widest chart and the square root of
// their area; the height is the rows' total rounded up to 4, refused past the largest side.
TEST(LightmapBake, PacksChartsInRowsTallestFirst)
{
    std::vector<LightmapBakeChart> charts = {{10, 4}, {20, 8}, {5, 8}};
    int width = 0, height = 0;
    ASSERT_TRUE(PackLightmapCharts(charts, width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(charts[1].x, 0); // the tallest first, ties in their order
    EXPECT_EQ(charts[2].x, 20);
    EXPECT_EQ(charts[0].x, 25);
    EXPECT_EQ(charts[0].y, 0);

    charts = {{40, 10}, {40, 10}, {100, 3}};
    ASSERT_TRUE(PackLightmapCharts(charts, width, height));
    EXPECT_EQ(width, 128); // the widest chart
    EXPECT_EQ(charts[0].y, 0);
    EXPECT_EQ(charts[1].x, 40);
    EXPECT_EQ(charts[2].y, 10); // past the row's end: a new row under the tallest of the first
    EXPECT_EQ(height, 16);      // 13 rounded up to 4

    charts = {{64, 64}, {64, 64}, {64, 64}, {64, 64}, {64, 64}};
    ASSERT_TRUE(PackLightmapCharts(charts, width, height));
    EXPECT_EQ(width, 256); // 128 x 128 holds less than the 5 x 64 x 64 texels
    EXPECT_EQ(height, 128);

    charts = {{kLightmapBakeMaxSize, 3000}, {kLightmapBakeMaxSize, 3000}};
    EXPECT_FALSE(PackLightmapCharts(charts, width, height));
}

// The cube's lightmap charts: each face inside its own inset cell of the 3 x 2 grid; other meshes are refused.
TEST_F(DataBuilderTest, CubeLightmapChartsKeepToTheirCells)
{
    Mesh* cube = static_cast<Mesh*>(
        Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    Mesh* capsule = static_cast<Mesh*>(
        Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    BuildUnitCubeMesh(*cube);
    BuildCapsuleMesh(*capsule, 0.5f, 2.0f, 16, 8);
    ASSERT_TRUE(AddUnitCubeLightmapUVs(*cube));
    EXPECT_FALSE(AddUnitCubeLightmapUVs(*capsule));
    EXPECT_FALSE(capsule->GetVertexData().HasChannel(kShaderChannelTexCoord1));
    std::vector<float> uvs(48);
    cube->ExtractUVArray(1, uvs.data(), 2);
    for (int vertex = 0; vertex < 24; ++vertex)
    {
        const int face = vertex / 4;
        const float u = uvs[vertex * 2] * 3.0f - static_cast<float>(face % 3);
        const float v = uvs[vertex * 2 + 1] * 2.0f - static_cast<float>(face / 3);
        EXPECT_NEAR(std::min(u, 1.0f - u), kCubeLightmapChartInset, 1e-5f) << vertex;
        EXPECT_NEAR(std::min(v, 1.0f - v), kCubeLightmapChartInset, 1e-5f) << vertex;
    }
    DeleteObjectInstance(cube);
    DeleteObjectInstance(capsule);
}

// The probe check scene's probes, baked from its two baked suns: every probe holds the ambient, the suns' direct
// light and their bounce off the grey ground and the walls' inner sides; the red wall's bounce arrives from -x, the
// green wall's from +x, each at the wall's albedo times the one sun that reaches it at its cosine with the wall.
TEST_F(DataBuilderTest, TheProbeCheckScenesProbesHoldTheWallsBounce)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", GetProbeCheckSceneDescription(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightProbes& probes = static_cast<LightProbes&>(*LoadFromLevel(localIDs, "Light Probes"));
    ASSERT_EQ(probes.GetBakedCoefficients().size(), 8u);
    const SphericalHarmonicsL2& sh = probes.GetBakedCoefficients()[0];
    for (const SphericalHarmonicsL2& other : probes.GetBakedCoefficients())
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            ASSERT_EQ(other.sh[i], sh.sh[i]);

    // The lobe of a directional term at cosine t with its direction, 1 straight at it.
    const auto lobe = [](float t) { return (0.25f + 0.5f * t + 5.0f / 32.0f * (3.0f * t * t - 1.0f)) / (17.0f / 16.0f); };
    const float wallCosine = 0.5f / std::sqrt(1.25f);
    const float bounce = 0.5f * wallCosine * (GammaToLinearSpace(0.8f) - GammaToLinearSpace(0.1f)) * (lobe(1.0f) - lobe(-1.0f));
    const Vector3f left = EvaluateProbeSH(sh, Vector3f(-1, 0, 0));
    const Vector3f right = EvaluateProbeSH(sh, Vector3f(1, 0, 0));
    EXPECT_NEAR(left.x - left.y, bounce, 1e-4f);
    EXPECT_NEAR(right.y - right.x, bounce, 1e-4f);
    EXPECT_NEAR(left.z, right.z, 1e-5f);
    // Blue straight up: the two suns' direct light (each 0.5 at the cosine of its light with the vertical) over the
    // ambient and the small tails of the bounces.
    RenderSettings& lighting = static_cast<RenderSettings&>(*LoadFromLevel(localIDs, "Lighting"));
    lighting.UpdateAmbientProbe();
    const float ambient = EvaluateProbeSH(lighting.GetAmbientProbeInUse(), Vector3f(0, 1, 0)).x;
    const float sunCosine = 1.0f / std::sqrt(1.25f);
    const float groundBounce = 2.0f * GammaToLinearSpace(0.5f) * 0.5f * sunCosine * lobe(-1.0f);
    const float wallTails = 0.5f * wallCosine * 2.0f * GammaToLinearSpace(0.1f) * lobe(0.0f); // both walls' blue is 0.1
    EXPECT_NEAR(EvaluateProbeSH(sh, Vector3f(0, 1, 0)).z, ambient + 2.0f * 0.5f * lobe(sunCosine) + groundBounce + wallTails,
                1e-4f);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// The probes' harmonics from a level's lighting: a sun's bounce off each surface it reaches, from the surface; a
// surface facing away from the sun sends nothing; baked suns add their direct light.
TEST(LightProbeBake, SunsBounceOffTheSurfacesTheyReach)
{
    LevelBounceLighting lighting;
    lighting.ambient.SetZero();
    lighting.suns.push_back({Vector3f(0, 0, 1), ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)});
    lighting.surfaces.push_back({Vector3f(0, 0, -1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)}); // faces the sun
    lighting.surfaces.push_back({Vector3f(0, 0, 1), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)});  // faces away
    const SphericalHarmonicsL2 bounced = ComputeLevelProbeSH(lighting);
    const Vector3f towardsSurface = EvaluateProbeSH(bounced, Vector3f(0, 0, 1));
    EXPECT_NEAR(towardsSurface.x, 0.5f, 1e-5f);
    EXPECT_NEAR(towardsSurface.y, 0.25f, 1e-5f);
    EXPECT_NEAR(towardsSurface.z, 0.125f, 1e-5f);
    lighting.sunsBaked = true;
    const Vector3f withSun = EvaluateProbeSH(ComputeLevelProbeSH(lighting), Vector3f(0, 0, -1));
    const Vector3f withoutSun = EvaluateProbeSH(bounced, Vector3f(0, 0, -1));
    EXPECT_NEAR(withSun.x - withoutSun.x, 1.0f, 1e-5f);
    EXPECT_NEAR(withSun.y - withoutSun.y, 0.5f, 1e-5f);
    EXPECT_NEAR(withSun.z - withoutSun.z, 0.25f, 1e-5f);
}

// The first level's baked reflection probe: a cube probe around the first jump whose baked texture is the builder's
// cube map, six faces of one colour each, which the probe provides as its texture.
TEST_F(DataBuilderTest, TheFirstLevelsReflectionProbeProvidesTheGeneratedCubeMap)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(GetGameScenes()[1].path, GetGameScenes()[1].text, scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));

    GameObject* object = static_cast<GameObject*>(LoadFromLevel(localIDs, "Reflection Probe"));
    ASSERT_NE(object, nullptr);
    const ReflectionProbe* probe = static_cast<ReflectionProbe*>(object->FindComponentOfType(TypeOf<ReflectionProbe>()));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetSettings().m_Mode, kReflectionProbeBaked);
    EXPECT_EQ(probe->GetSettings().m_BoxSize, Vector3f(20, 20, 20));
    Object* cubeObject = LoadFromLevel(localIDs, "Reflection Cube");
    ASSERT_NE(cubeObject, nullptr);
    ASSERT_TRUE(cubeObject->Is<Cubemap>());
    const Cubemap& cube = static_cast<Cubemap&>(*cubeObject);
    EXPECT_EQ(probe->GetSettings().m_BakedTexture.GetInstanceID(), cube.GetInstanceID());
    EXPECT_EQ(probe->GetTexture(), cube.GetInstanceID());
    ASSERT_EQ(cube.GetDataWidth(), kProbeCubemapFaceSize);
    for (int face = 0; face < kCubemapFaceCount; ++face)
    {
        std::vector<ColorRGBA32> texels(static_cast<size_t>(kProbeCubemapFaceSize * kProbeCubemapFaceSize));
        ASSERT_TRUE(cube.GetPixels32(0, 0, kProbeCubemapFaceSize, kProbeCubemapFaceSize, 0, texels.data(), face)) << face;
        for (const ColorRGBA32& texel : texels)
            ASSERT_EQ(texel, kProbeCubemapFaceColours[face]) << face;
    }
    // Every face differs from the others.
    for (int a = 0; a < kCubemapFaceCount; ++a)
        for (int b = a + 1; b < kCubemapFaceCount; ++b)
            EXPECT_NE(kProbeCubemapFaceColours[a], kProbeCubemapFaceColours[b]) << a << " " << b;

    DestroyObjectWithRules(object, true);
    DeleteObjectInstance(cubeObject);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}
