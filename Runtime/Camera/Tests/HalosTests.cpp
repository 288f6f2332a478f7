// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Halos: record handles, the fade near the camera, batching into 64-halo instructions, the strip geometry and
// the one draw of a camera's halos.
#include "Runtime/Camera/Halos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
class HalosTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
    }
    // A transform at (0, 0, z): with the identity view, view depth z.
    Transform* TransformAt(float z)
    {
        Camera* holder = CreateTestCameraObject("halo owner");
        m_Objects.push_back(holder->GetGameObjectPtr());
        auto* transform = static_cast<Transform*>(holder->GetGameObject().FindComponentOfType(TypeOf<Transform>()));
        transform->SetPosition(Vector3f(0, 0, z));
        return transform;
    }

    HaloManager m_Manager;
    std::vector<GameObject*> m_Objects;
};

TEST_F(HalosTest, HandlesFollowTheLastRecordAndUnknownHandlesChangeNothing)
{
    EXPECT_EQ(m_Manager.AddHalo(1), 1);
    EXPECT_EQ(m_Manager.AddHalo(1), 2);
    EXPECT_EQ(m_Manager.AddHalo(1), 3);
    m_Manager.DeleteHalo(2);
    EXPECT_EQ(m_Manager.AddHalo(1), 4);
    m_Manager.DeleteHalo(99);
    m_Manager.UpdateHalo(99, nullptr, ColorRGBA32(1, 2, 3, 4), 2, 5.0f);
    ASSERT_EQ(m_Manager.GetHalos().size(), 3u);
    EXPECT_EQ(m_Manager.GetHalos()[1].handle, 3);
    EXPECT_EQ(m_Manager.GetHalos()[0].size, 1.0f);
    EXPECT_EQ(m_Manager.GetHalos()[0].color, ColorRGBA32(0, 0, 0, 255));
}

TEST_F(HalosTest, TheColourFadesBetweenTwiceAndOnceTheSize)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    // At -1.5 s: t = 382.5 - 255 + 0.5 = 128, f = 129.
    EXPECT_EQ(FadeHaloColor(white, -1.5f, 1.0f), ColorRGBA32(128, 128, 128, 128)); // 255 * 129 >> 8
    EXPECT_EQ(FadeHaloColor(ColorRGBA32(200, 100, 0, 255), -3.0f, 2.0f), ColorRGBA32(100, 50, 0, 128));
    EXPECT_EQ(FadeHaloColor(white, -2.0f, 1.0f), white);
    EXPECT_EQ(FadeHaloColor(white, -5.0f, 1.0f), white);
}

TEST_F(HalosTest, HalosCloserThanTheirSizeAreNotDrawnAndSixtyFiveMakeTwoBatches)
{
    Transform* near = TransformAt(-0.5f);
    const int32_t nearHandle = m_Manager.AddHalo(1);
    m_Manager.UpdateHalo(nearHandle, near, ColorRGBA32(255, 255, 255, 255), 1, 1.0f);
    dynamic_array<HaloManager::Batch> batches(kMemTempAlloc);
    dynamic_array<HaloManager::Instruction> instructions(kMemTempAlloc);
    EXPECT_EQ(m_Manager.BuildBatches(Matrix4x4f::identity, ~0u, Vector3f(0, 0, 0), false, batches, instructions), 0u);
    EXPECT_TRUE(instructions.empty());

    Transform* far = TransformAt(-10.0f);
    for (int i = 0; i < 65; ++i)
        m_Manager.UpdateHalo(m_Manager.AddHalo(1), far, ColorRGBA32(255, 255, 255, 255), 1, 1.0f);
    // A halo on a layer the camera does not draw.
    m_Manager.UpdateHalo(m_Manager.AddHalo(1), far, ColorRGBA32(255, 255, 255, 255), 4, 1.0f);
    EXPECT_EQ(m_Manager.BuildBatches(Matrix4x4f::identity, 1u, Vector3f(0, 0, 0), false, batches, instructions), 1365u);
    ASSERT_EQ(instructions.size(), 2u);
    EXPECT_EQ(instructions[0].vertexCount, 1344u);
    EXPECT_EQ(instructions[1].vertexCount, 21u);
    EXPECT_EQ(instructions[0].vertexStride, 24u);
    EXPECT_EQ(batches[1].count, 1);
}

// 65 halos in front of the current camera draw through the light-halo shader in one draw of all their vertices: one
// chunk of 65 x 21 = 1365 (the instructions of 64 and 1 halos written one after the other), released full, drawn once.
TEST_F(HalosTest, SixtyFiveHalosAreOneDrawOfAllTheirVertices)
{
    ScopedTestGfxDevice device;
    Shader* shader = CreateTestShaderWithLightModes("Test/LightHalo", {nullptr});
    SettingsTestObject<GraphicsSettings> settings;
    BuiltinShaderSettings setting;
    setting.m_Mode = 1;
    setting.m_Shader = ShaderReference(shader->GetInstanceID());
    settings->SetBuiltinShaderSettings(kLightHalo, setting);
    SetManagerInTable(kManagerGraphicsSettings, &*settings);
    Camera* camera = CreateTestCameraObject("Halo Camera");
    m_Objects.push_back(camera->GetGameObjectPtr());
    GetRenderManager().SetCurrentCamera(camera);
    Transform* far = TransformAt(-10.0f);
    for (int i = 0; i < 65; ++i)
        m_Manager.UpdateHalo(m_Manager.AddHalo(1), far, ColorRGBA32(255, 255, 255, 255), 1, 1.0f);
    auto& vbo = static_cast<DynamicVBORecording&>(device->GetDynamicVBO());
    vbo.m_Log.clear();
    m_Manager.RenderHalos(false, *GetShaderGlobalContext(), Matrix4x4f::identity);
    ASSERT_EQ(vbo.m_Log.size(), 3u);
    EXPECT_EQ(vbo.m_Log[0], "GetChunk(24, 1365, 0, 0, 1)"); // 24-byte vertices, a triangle strip
    EXPECT_EQ(vbo.m_Log[1].rfind("ReleaseChunk(", 0), 0u);
    EXPECT_NE(vbo.m_Log[1].find(", 1365, 0)"), std::string::npos) << vbo.m_Log[1];
    EXPECT_EQ(vbo.m_Log[2].rfind("DrawChunk(", 0), 0u);
    // A replacement-shader render of the same camera draws no halos.
    vbo.m_Log.clear();
    m_Manager.RenderHalos(true, *GetShaderGlobalContext(), Matrix4x4f::identity);
    EXPECT_TRUE(vbo.m_Log.empty());
    EXPECT_FALSE(m_Manager.HasHalosToRender(true));
    GetRenderManager().SetCurrentCamera(nullptr);
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    DestroyTestObject(shader);
}

// In single-pass stereo the render loop's halo step builds the halos once per eye, each while that eye is the
// device's active one, and gives the device its active eye back.
TEST_F(HalosTest, SinglePassStereoBuildsTheHalosOncePerEye)
{
    ScopedTestGfxDevice device;
    Shader* shader = CreateTestShaderWithLightModes("Test/LightHalo", {nullptr});
    SettingsTestObject<GraphicsSettings> settings;
    BuiltinShaderSettings setting;
    setting.m_Mode = 1;
    setting.m_Shader = ShaderReference(shader->GetInstanceID());
    settings->SetBuiltinShaderSettings(kLightHalo, setting);
    SetManagerInTable(kManagerGraphicsSettings, &*settings);
    Camera* camera = CreateTestCameraObject("Halo Camera");
    m_Objects.push_back(camera->GetGameObjectPtr());
    GetRenderManager().SetCurrentCamera(camera);
    for (int eye = 0; eye < 2; ++eye)
        camera->SetStereoViewMatrix(eye, camera->GetWorldToCameraMatrix());
    HaloManager& manager = GetHaloManager();
    const int32_t handle = manager.AddHalo(1);
    manager.UpdateHalo(handle, TransformAt(10.0f), ColorRGBA32(255, 255, 255, 255), 1, 1.0f); // ahead of the camera
    auto& vbo = static_cast<DynamicVBORecording&>(device->GetDynamicVBO());
    for (const int singlePass : {0, 1})
    {
        SCOPED_TRACE(singlePass);
        device->SetSinglePassStereo(singlePass);
        device->SetStereoActiveEye(kStereoscopicEyeMono);
        vbo.m_Log.clear();
        RenderHaloStep(false, *camera);
        const long chunks = std::count_if(vbo.m_Log.begin(), vbo.m_Log.end(),
                                          [](const std::string& line) { return line.rfind("GetChunk(", 0) == 0; });
        EXPECT_EQ(chunks, singlePass != 0 ? 2 : 1);
        EXPECT_EQ(device->GetDeviceFlags().stereoActiveEye, kStereoscopicEyeMono);
    }
    device->SetSinglePassStereo(0);
    manager.DeleteHalo(handle);
    GetRenderManager().SetCurrentCamera(nullptr);
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    DestroyTestObject(shader);
}

TEST_F(HalosTest, TheStripIsAFanAroundTheRaisedCentre)
{
    HaloManager::Batch batch;
    batch.count = 1;
    batch.halos[0].viewPosition = Vector3f(1, 2, -3);
    batch.halos[0].size = 0.5f;
    batch.halos[0].color = ColorRGBA32(10, 20, 30, 40);
    HaloVertex vertices[kHaloVerticesPerHalo];
    WriteHaloGeometry(batch, false, vertices);
    const float centreZ = -3.0f + 0.333f * 0.5f;
    for (int index : {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20})
    {
        EXPECT_EQ(vertices[index].position.z, centreZ) << index;
        EXPECT_EQ(vertices[index].u, 0.5f);
        EXPECT_EQ(vertices[index].v, 0.5f);
    }
    EXPECT_EQ(vertices[2].position.x, 0.5f);  // P - R
    EXPECT_EQ(vertices[4].position.y, 1.5f);  // P - R - U
    EXPECT_EQ(vertices[12].position.x, 1.5f); // P + R + U
    EXPECT_EQ(vertices[12].position.y, 2.5f);
    EXPECT_EQ(vertices[12].u, 1.0f);
    EXPECT_EQ(vertices[18].u, 0.0f);
    EXPECT_EQ(vertices[18].v, 0.5f);
    EXPECT_EQ(vertices[0].color, ColorRGBA32(10, 20, 30, 40)); // far enough: no fade, gamma space
}
} // namespace

namespace
{
using LightHaloTest = LightTestFixture;

TEST_F(LightHaloTest, ALightWithAHaloKeepsOneRecordWhileEnabled)
{
    Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    EXPECT_EQ(light->GetHaloHandle(), 0);
    const size_t before = GetHaloManager().GetHalos().size();
    light->SetDrawHalo(true);
    ASSERT_NE(light->GetHaloHandle(), 0);
    ASSERT_EQ(GetHaloManager().GetHalos().size(), before + 1);
    const HaloManager::Halo& halo = GetHaloManager().GetHalos().back();
    EXPECT_EQ(halo.handle, light->GetHaloHandle());
    EXPECT_EQ(halo.layerMask, 1u); // layer 0
    EXPECT_EQ(halo.hierarchySystem, 1);
    EXPECT_NE(halo.transform, nullptr);
    light->SetEnabled(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_EQ(GetHaloManager().GetHalos().size(), before);
    light->SetEnabled(true);
    EXPECT_NE(light->GetHaloHandle(), 0);
    light->SetDrawHalo(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_EQ(GetHaloManager().GetHalos().size(), before);
}

// A light whose Transform object is replaced (a RectTransform added in its place) keeps its halo on the new
// transform instead of the destroyed one, and draws there; removing the halo takes the node's interest away again.
TEST_F(LightHaloTest, AHaloFollowsItsLightsReplacedTransform)
{
    Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    light->SetDrawHalo(true);
    ASSERT_NE(light->GetHaloHandle(), 0);
    GameObject& object = light->GetGameObject();
    Transform* old = static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    ASSERT_EQ(GetHaloManager().GetHalos().back().transform, old);
    const int32_t system = GetHaloManager().GetTransformSystem(1);
    ASSERT_GE(system, 0);
    EXPECT_STREQ(GetTransformHierarchyChangeDispatch().GetSystemName(system), "s_HierarchySystemHaloTransformReplacement1");
    const TransformAccess access = old->GetTransformAccess();
    EXPECT_TRUE(access.hierarchy->IsHierarchySystemInterested(access.nodeIndex, system));

    core::string error;
    Component* replacement = AddComponentByName(object, "RectTransform", &error);
    ASSERT_NE(replacement, nullptr) << error.c_str();
    Transform* now = static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    ASSERT_EQ(now, replacement);
    EXPECT_EQ(GetHaloManager().GetHalos().back().transform, now);
    // The halo's position comes from the live transform.
    dynamic_array<HaloManager::Batch> batches(kMemTempAlloc);
    dynamic_array<HaloManager::Instruction> instructions(kMemTempAlloc);
    GetHaloManager().BuildBatches(Matrix4x4f::identity, ~0u, Vector3f(0, 0, 0), false, batches, instructions);
    EXPECT_EQ(GetHaloManager().GetHalos().back().worldPosition.z, 5.0f);

    light->SetDrawHalo(false);
    const TransformAccess after = now->GetTransformAccess();
    EXPECT_FALSE(after.hierarchy->IsHierarchySystemInterested(after.nodeIndex, system));
}
} // namespace

namespace
{
// The fields of stored render settings that reach the lights' halos and the default reflection.
struct StoredGlowSettings
{
    int32_t version = RenderSettings::kSerializeVersion;
    float haloStrength = 0.25f;
    int32_t defaultReflectionMode = 1; // custom
    float reflectionIntensity = 0.5f;

    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(haloStrength, "m_HaloStrength");
        transfer.Transfer(defaultReflectionMode, "m_DefaultReflectionMode");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
    }
};

// Applying the active scene's render settings brings every light's halo to the scene's halo strength (the halo's
// size is strength x range) and hands the default reflection's intensity to the reflection probes.
TEST_F(LightHaloTest, ApplyingTheRenderSettingsRefreshesHalosAndTheDefaultReflection)
{
    ScopedTestGfxDevice device;
    Light* light = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    light->SetRange(8.0f);
    light->SetDrawHalo(true);
    SettingsTestObject<RenderSettings> settings;
    Object* previous = GetManagerFromTable(kManagerRenderSettings);
    SetManagerInTable(kManagerRenderSettings, &*settings);
    StoredGlowSettings stored;
    ReadFromStoredLayout(stored, *settings);
    settings->ApplyRenderSettings();
    const dynamic_array<HaloManager::Halo>& halos = GetHaloManager().GetHalos();
    const auto halo =
        std::find_if(halos.begin(), halos.end(), [&](const HaloManager::Halo& h) { return h.handle == light->GetHaloHandle(); });
    ASSERT_NE(halo, halos.end());
    EXPECT_FLOAT_EQ(halo->size, 0.25f * 8.0f);
    // The colour is the light's, each component times the gamma-curved strength (0.25 -> 0.5371), as bytes. Full and
    // empty channels read the same in either colour space.
    light->SetColor(ColorRGBAf(1.0f, 0.0f, 1.0f, 0.5f));
    EXPECT_EQ(halo->color, ColorRGBA32(137, 0, 137, 68));
    float expected[4];
    GetReflectionTextureDecodeValues(nullptr, 0.5f, expected);
    const float* decode = GetReflectionProbes().GetDefaultReflectionData().slots[0].hdrDecode;
    EXPECT_EQ(std::vector<float>(decode, decode + 4), std::vector<float>(expected, expected + 4));
    SetManagerInTable(kManagerRenderSettings, previous);
    GetReflectionProbes().SetDefaultReflection(kInstanceIDNone, 1.0f);
}
} // namespace
