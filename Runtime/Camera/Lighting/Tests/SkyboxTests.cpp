// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

namespace
{
// Checks the sky's sphere mesh, its projection, the choice between six faces and a sphere, and
// which shader passes draw. The mesh and projection tests work on plain values; the last one draws
// through a recording device and counts the logged chunks. SameTriangle supports the mesh test and
// compares corners in order, so a triangle listed from another corner counts as different.
bool SameTriangle(const Vector3f* a, const Vector3f* b)
{
    for (int i = 0; i < 3; ++i)
        if (SqrMagnitude(a[i] - b[i]) > 1e-12f)
            return false;
    return true;
}
} // namespace

TEST(Skybox, SphereHas512TrianglesAndRefinesOnlyNearTheHorizon)
{
    dynamic_array<Vector3f> sphere(kMemTempAlloc);
    BuildSkyboxSphere(sphere, false);
    ASSERT_EQ(sphere.size(), 512u * 3u);
    for (const Vector3f& direction : sphere)
        EXPECT_NEAR(Magnitude(direction), 1.0f, 1e-5f);

    dynamic_array<Vector3f> refined(kMemTempAlloc);
    BuildSkyboxSphere(refined, true);
    EXPECT_GT(refined.size(), sphere.size());
    // Every triangle with a corner above |y| = 0.5 comes through both refinements unchanged.
    for (size_t i = 0; i < sphere.size(); i += 3)
    {
        // The corner farthest from the horizon decides. Triangles that stay within 0.5 are skipped
        // because refinement may have split them.
        const float high = std::max(std::fabs(sphere[i].y), std::max(std::fabs(sphere[i + 1].y), std::fabs(sphere[i + 2].y)));
        if (high <= 0.5f)
            continue;
        // Splitting shifts positions in the list, so the whole refined mesh is searched.
        bool found = false;
        for (size_t j = 0; j < refined.size() && !found; j += 3)
            found = SameTriangle(&sphere[i], &refined[j]);
        EXPECT_TRUE(found) << "triangle " << i / 3;
    }
}

TEST(Skybox, ProjectionPushesTheFarPlaneToInfinity)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.003f, 1000.0f);
    // A camera of near 0.3 draws its sky with near 0.003.
    const Matrix4x4f sky = CalculateSkyboxProjection(perspective, 0.003f, false);
    const float epsilon = kSkyboxProjectionEpsilon;
    EXPECT_FLOAT_EQ(sky.m_Data[14], 0.003f * (epsilon - 2.0f));
    // With entry 14 this gives depth 1 - epsilon - 0.003 x (2 - epsilon) / d at distance d: -1 on
    // the near plane, and just short of 1 however far the sky lies.
    EXPECT_FLOAT_EQ(sky.m_Data[10], epsilon - 1.0f);
    EXPECT_EQ(sky.m_Data[11], -1.0f);
    EXPECT_EQ(sky.m_Data[0], perspective.m_Data[0]);
    const Matrix4x4f ortho = CalculateSkyboxProjection(perspective, 0.003f, true);
    // An orthographic camera gets a perspective sky all the same: a scale of 1 means 90 degrees
    // across, and the -1 below divides by depth.
    EXPECT_EQ(ortho.m_Data[0], 1.0f);
    EXPECT_EQ(ortho.m_Data[11], -1.0f);
}

TEST(Skybox, SixPassesDrawFacesUnlessTheShaderAsksForTheSphere)
{
    EXPECT_TRUE(DrawsSkyboxAsSixFaces(6, 0));
    EXPECT_FALSE(DrawsSkyboxAsSixFaces(6, 1));
    EXPECT_FALSE(DrawsSkyboxAsSixFaces(5, 0));
    EXPECT_FALSE(DrawsSkyboxAsSixFaces(1, 0));
}

// The sphere is drawn once per pass of the sky's own light modes ("Always", "Vertex", "ForwardBase"); a shadow caster,
// an additive or a deferred pass of the same subshader draws nothing.
TEST(Skybox, TheSphereDrawsOnlyThePassesOfTheSkysLightModes)
{
    ScopedShaderTestDevice device;
    DynamicVBORecording& vbo = static_cast<DynamicVBORecording&>(device->GetDynamicVBO());
    const auto drawSphere = [&](const std::vector<const char*>& lightModes)
    {
        Shader* shader = CreateTestShaderWithLightModes("Test/SkySphere", lightModes);
        Material* material = Material::CreateMaterial(*shader, 0);
        // Drops chunks logged by earlier calls, so each count covers one draw.
        vbo.m_Log.clear();
        DrawSkyboxSphere(*material);
        DestroyTestObject(material);
        DestroyTestObject(shader);
        return std::count_if(vbo.m_Log.begin(), vbo.m_Log.end(),
                             [](const std::string& line) { return line.rfind("DrawChunk", 0) == 0; });
    };
    const long onePass = drawSphere({nullptr});
    // With a baseline of 0 the comparison below would pass even if nothing were drawn.
    ASSERT_GT(onePass, 0);
    // Three of the six passes count: the one given as nullptr, "ForwardBase" and "Vertex".
    EXPECT_EQ(drawSphere({nullptr, "ShadowCaster", "ForwardBase", "ForwardAdd", "Vertex", "Deferred"}), 3 * onePass);
    EXPECT_EQ(drawSphere({"ShadowCaster", "Meta"}), 0);
}
