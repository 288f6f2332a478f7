// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A test renderer's game object and a light's, destroyed with the fixture.
class GIMetaPassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Renderer = CreateTestRendererObject("Meta");
        m_LightObject = CreateGameObjectWithComponents(core::string("Meta Light"), "Transform", "Light", nullptr);
        // A fatal failure here leaves SetUp before the null object is searched for its light.
        // TearDown still runs after such a failure, which is why it checks the pointer again.
        ASSERT_NE(m_LightObject, nullptr);
        m_Light = static_cast<Light*>(m_LightObject->FindComponentOfType(TypeOf<Light>()));
    }
    void TearDown() override
    {
        DestroyTestGameObject(m_Renderer->GetGameObjectPtr());
        if (m_LightObject != nullptr)
            DestroyObjectWithRules(m_LightObject, true);
    }

    RenderTestRenderer* m_Renderer = nullptr;
    GameObject* m_LightObject = nullptr;
    // Points into m_LightObject, which owns the component; it must not be destroyed separately.
    Light* m_Light = nullptr;
};
} // namespace

TEST_F(GIMetaPassTest, StaticBatchedSlotsBeyondTheBatchDrawItsLastSubMesh)
{
    SettingsTestObject<Material> first, second, third;
    m_Renderer->SetMaterialCount(3);
    m_Renderer->SetMaterialReference(0, first->GetInstanceID());
    m_Renderer->SetMaterialReference(1, second->GetInstanceID());
    m_Renderer->SetMaterialReference(2, third->GetInstanceID());
    // The batch starts at sub-mesh 5 and holds 2, so slots 0 and 1 draw 5 and 6. Slot 2 would
    // reach 7, outside the batch, and is held at 6.
    m_Renderer->SetStaticBatchInfo(5, 2);
    dynamic_array<MetaDrawItem> list(kMemTempAlloc);
    CollectMetaDrawList(*m_Renderer, list);
    ASSERT_EQ(list.size(), 3u);
    const Material* materials[3] = {&*first, &*second, &*third};
    const int subMeshes[3] = {5, 6, 6};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list[i].material, materials[i]) << i;
        EXPECT_EQ(list[i].subMesh, subMeshes[i]) << i;
    }

    // Without a static batch each slot draws its own sub-mesh; an empty slot keeps its place with no material.
    m_Renderer->ClearStaticBatchInfo();
    m_Renderer->SetMaterialReference(1, kInstanceIDNone);
    // Emptied so that the size checked next counts the entries of the second collection alone.
    list.clear();
    CollectMetaDrawList(*m_Renderer, list);
    ASSERT_EQ(list.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list[i].subMesh, i) << i;
    EXPECT_EQ(list[1].material, nullptr);
}

TEST(GIMetaPass, EmissionRequestsDrawOnlyTheirKindOfEmissiveMaterial)
{
    struct Case
    {
        uint32_t request;
        uint32_t lightmapFlags;
        bool drawn;
    };
    // A case is drawn when the request names a kind of emission the material's flags carry and bit
    // 2, the black mark, is clear. A request for both kinds needs just one match: flags 2 pass
    // through the baked half. An albedo request names no emission, so it answers false here even
    // for an emissive material.
    const Case cases[] = {
        {kGIMetaRealtimeEmission, 1, true},  // realtime emissive
        {kGIMetaRealtimeEmission, 5, false}, // realtime emissive but marked black
        {kGIMetaRealtimeEmission, 2, false}, // baked emissive
        {kGIMetaBakedEmission, 2, true},     {kGIMetaBakedEmission, 6, false},
        {kGIMetaBakedEmission, 1, false},    {kGIMetaRealtimeEmission | kGIMetaBakedEmission, 2, true},
        {kGIMetaAlbedo, 1, false},           {kGIMetaRealtimeEmission, 4, false}, // the default: no emission, marked black
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldDrawMetaEmission(c.request, c.lightmapFlags), c.drawn) << c.request << " " << c.lightmapFlags;
}

TEST_F(GIMetaPassTest, LookupsAnswerOnlyTheirExactType)
{
    // A renderer of another kind is no mesh renderer.
    EXPECT_EQ(FindMeshRendererByInstanceID(m_Renderer->GetInstanceID()), nullptr);
    // The ID belongs to a living object of the wrong type. The lookup has to answer null, as a
    // cast without a type check would hand out a light as a mesh renderer.
    EXPECT_EQ(FindMeshRendererByInstanceID(m_Light->GetInstanceID()), nullptr);
    EXPECT_EQ(FindLightByInstanceID(m_Light->GetInstanceID()), m_Light);
    EXPECT_EQ(FindLightByInstanceID(m_Renderer->GetInstanceID()), nullptr);
    EXPECT_EQ(FindMeshRendererByInstanceID(kInstanceIDNone), nullptr);
    // An ID that the test gave to no object is answered with null, just as the none ID is.
    EXPECT_EQ(FindLightByInstanceID(0x7ffffff0), nullptr);
}

TEST(GIMetaPass, MaterialsWithoutAShaderHaveNoMetaPass)
{
    // -1 stands for "no meta pass", since 0 is a valid pass index. A null material and one without
    // a shader both give it.
    EXPECT_EQ(FindMetaPass(nullptr), -1);
    SettingsTestObject<Material> material;
    EXPECT_EQ(FindMetaPass(&*material), -1);
}

TEST(GIMetaPass, TheHighestNumberedMetaPassOfTheActiveSubShaderIsFound)
{
    // The test shader has a plain pass 0 and a "ShadowCaster" pass 1: no meta pass.
    Shader* shader = CreateTestShaderWithCaster("MetaLess", true);
    ASSERT_NE(shader, nullptr);
    SettingsTestObject<Material> material;
    material->SetShader(shader);
    EXPECT_EQ(FindMetaPass(&*material), -1);
    Glimstack::SubShader& subShader = shader->GetGlimstackShader()->GetActiveSubShader();
    // Fatal on purpose: the lines below access passes 0 and 1 directly and need both to exist.
    ASSERT_EQ(subShader.GetPassCount(), 2);
    // The light mode is changed in place on the shader the material already uses. The next lookup
    // must see it, so a result remembered from the first call would fail here.
    subShader.GetPass(0)->m_LightMode = kShaderLightModeMeta;
    EXPECT_EQ(FindMetaPass(&*material), 0);
    // Now both passes are meta passes, and the answer moves from 0 to 1: the last match wins, not
    // the first.
    subShader.GetPass(1)->m_LightMode = kShaderLightModeMeta;
    EXPECT_EQ(FindMetaPass(&*material), 1);
    // The material outlives the shader in this scope, so it lets go of the shader before that is
    // destroyed.
    material->SetShader(nullptr);
    DestroyTestObject(shader);
}

// The unit tests run without a drawing device: the albedo request fails with the error and writes nothing.
TEST(GIMetaPass, TheAlbedoRequestNeedsAGraphicsDevice)
{
    // Guards the test's premise. The order of the two conditions matters: the device is asked for
    // its renderer only once one is known to exist.
    ASSERT_TRUE(!IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull);
    // Filled with 9 rather than 0, so that even a clear to black by the failing request would show
    // in the final comparison.
    std::vector<uint8_t> output(4 * 4 * 4, 9);
    LogCapture capture;
    EXPECT_FALSE(RenderAlbedoForGI(4, 4, nullptr, 0, output.data(), 0, 0, kGIMetaAlbedo, false, nullptr));
    // Compares the whole captured text, so an additional message would fail the test as well as a
    // missing one.
    EXPECT_EQ(capture.Messages(), "Error: Global Illumination requires a graphics device to render albedo.\n");
    EXPECT_EQ(output, std::vector<uint8_t>(4 * 4 * 4, 9));
}
