// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Which depth textures a camera renders (the rule over stand-in lights and settings) and what the depth pass
// draws: opaque objects with a shadow-caster pass, with their own shader unless a replacement is given.
#include "Runtime/Camera/CameraDepthTextures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Forward rendering with every input of the screen-space shadow rule present.
DepthTextureInputs ShadowedForwardInputs()
{
    // The fields not set here keep their defaults, which must allow rendering and the depth format
    // and ask for no texture, because the unchanged inputs have to yield exactly the depth
    // texture.
    DepthTextureInputs inputs;
    inputs.renderingPath = 1;
    inputs.cascadedShadows = true;
    inputs.screenSpaceShadowShader = true;
    inputs.shadowCastingDirectionalLight = true;
    inputs.realtimeShadows = true;
    inputs.shadowDistance = 40.0f;
    return inputs;
}
} // namespace

// Most cases take one input away from a complete set and expect no texture, which shows that the
// rule needs each of these inputs. The last case adds a request instead.
TEST(CameraDepthTextureRule, ScreenSpaceShadowsOfAForwardCameraNeedADepthTexture)
{
    struct RuleCase
    {
        const char* name;
        void (*change)(DepthTextureInputs&);
        uint32_t expected;
    };
    // In the last case the two bits have different sources: depth comes from the shadow rule and
    // depth-normals from the camera's mode, and the result is both joined.
    const RuleCase cases[] = {
        {"all present", [](DepthTextureInputs&) {}, kDepthTextureDepth},
        {"shadow distance 0", [](DepthTextureInputs& i) { i.shadowDistance = 0.0f; }, 0},
        {"no directional light", [](DepthTextureInputs& i) { i.shadowCastingDirectionalLight = false; }, 0},
        {"no cascades", [](DepthTextureInputs& i) { i.cascadedShadows = false; }, 0},
        {"no screen-space shadow shader", [](DepthTextureInputs& i) { i.screenSpaceShadowShader = false; }, 0},
        {"shadows off", [](DepthTextureInputs& i) { i.realtimeShadows = false; }, 0},
        {"replacement skips the rule", [](DepthTextureInputs& i) { i.replacementSkipsShadowRule = true; }, 0},
        {"no depth render format", [](DepthTextureInputs& i) { i.depthFormatSupported = false; }, 0},
        {"not valid to render", [](DepthTextureInputs& i) { i.validToRender = false; }, 0},
        {"asked for depth-normals too", [](DepthTextureInputs& i) { i.mode = kDepthTextureDepthNormals; },
         kDepthTextureDepth | kDepthTextureDepthNormals},
    };
    for (const RuleCase& c : cases)
    {
        // Each case changes a fresh copy, so a removed input does not stay missing for the next
        // one.
        DepthTextureInputs inputs = ShadowedForwardInputs();
        c.change(inputs);
        EXPECT_EQ(CalculateDepthTextureNeeds(inputs).textures, c.expected) << c.name;
    }
}

// The request for depth-normals is dropped in both halves. Only the device flag changes between
// them: a device that serves the depth itself needs no texture, otherwise a plain depth texture is
// made.
TEST(CameraDepthTextureRule, DeferredPathsMakeNoDepthNormalsAndServeTheirOwnDepth)
{
    DepthTextureInputs inputs;
    inputs.renderingPath = 3;
    inputs.mode = kDepthTextureDepthNormals;
    inputs.deviceServesDeferredDepth = true;
    EXPECT_EQ(CalculateDepthTextureNeeds(inputs).textures, 0u);
    inputs.deviceServesDeferredDepth = false;
    EXPECT_EQ(CalculateDepthTextureNeeds(inputs).textures, static_cast<uint32_t>(kDepthTextureDepth));
}

TEST(CameraDepthTextureRule, SoftParticlesNeedAPerspectiveCameraWithDepthAndTheQualitySwitch)
{
    struct SoftCase
    {
        bool orthographic;
        bool quality;
        uint32_t mode;
        int32_t path;
        bool depthFormat;
        bool expected;
    };
    // An orthographic camera or a disabled quality switch rules soft particles out in each case
    // listed. On path 1 the camera must also ask for depth and the format must be supported. Path
    // 2 needs neither: the last case has mode 0 and no depth format and still gets them.
    const SoftCase cases[] = {
        {false, true, kDepthTextureDepth, 1, true, true},
        {true, true, kDepthTextureDepth, 1, true, false},
        {false, false, kDepthTextureDepth, 1, true, false},
        {false, true, 0, 1, true, false},
        {true, true, 0, 2, true, false},
        {false, true, 0, 2, true, true},
        {false, true, kDepthTextureDepth, 1, false, false},
        {false, true, 0, 2, false, true},
    };
    for (const SoftCase& c : cases)
    {
        DepthTextureInputs inputs;
        inputs.orthographic = c.orthographic;
        inputs.qualitySoftParticles = c.quality;
        inputs.mode = c.mode;
        inputs.renderingPath = c.path;
        inputs.depthFormatSupported = c.depthFormat;
        EXPECT_EQ(CalculateDepthTextureNeeds(inputs).softParticles, c.expected)
            << "orthographic " << c.orthographic << " quality " << c.quality << " mode " << c.mode << " path " << c.path;
    }
}

namespace
{
// Builds render nodes by hand and passes them straight to the functions that select what a pass
// draws, so these tests need no scene, camera or culling. The two materials differ in one respect:
// whether their shader has a shadow-caster pass.
class DepthPassRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Caster = CreateTestShaderWithCaster("Test/Caster", true);
        m_Plain = CreateTestShaderWithCaster("Test/Plain", false);
        m_CasterMaterial.m_Shader = m_Caster;
        m_PlainMaterial.m_Shader = m_Plain;
        // Camera space looks down -Z, so the z axis is flipped: a node at world z = 5 lands at -5,
        // in front of the camera.
        m_WorldToCamera.SetScale(Vector3f(1, 1, -1));
    }
    void TearDown() override
    {
        DestroyTestObject(m_Caster);
        DestroyTestObject(m_Plain);
    }
    // The node keeps a pointer into the caller's vector and does not copy the slots. The vector
    // must outlive the node and must not grow after this call.
    void AddNode(std::vector<RenderNodeMaterial>& slots)
    {
        // This reference is good only until the next AddNode, which may make m_Nodes reallocate.
        RenderNode& node = m_Nodes.emplace_back();
        node = RenderNode{};
        node.worldBounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
        node.renderData = RendererRenderData{};
        node.materials = slots.data();
        node.materialCount = static_cast<int>(slots.size());
    }

    // Declared first, so it is constructed before the other members and destroyed after them, and
    // the test shaders live entirely within its lifetime.
    ScopedShaderTestDevice m_Device;
    Shader* m_Caster = nullptr;
    Shader* m_Plain = nullptr;
    SharedMaterialData m_CasterMaterial;
    SharedMaterialData m_PlainMaterial;
    Matrix4x4f m_WorldToCamera;
    std::vector<RenderNode> m_Nodes;
};
} // namespace

TEST_F(DepthPassRecordsTest, OnlyOpaqueSlotsWithAShadowCasterAreDrawn)
{
    // Slots 0 and 3 remain. Slot 1 is dropped for queue 3000 and slot 2 because its shader has no
    // caster pass. Queue 2500 still counts as opaque, and so does -1 with this shader.
    std::vector<RenderNodeMaterial> slots = {
        {&m_CasterMaterial, -1}, {&m_CasterMaterial, 3000}, {&m_PlainMaterial, -1}, {&m_CasterMaterial, 2500}};
    m_Nodes.reserve(2);
    AddNode(slots);
    std::vector<RenderNodeMaterial> one = {{&m_CasterMaterial, -1}};
    AddNode(one);
    // The only slot of this node would pass the material checks, so its absence from the records
    // comes from the flags on the node.
    m_Nodes[1].renderData.rendererFlags = 0xC0; // shadows only
    dynamic_array<DepthPassObject> records(kMemTempAlloc);
    BuildDepthPassObjects(m_Nodes.data(), static_cast<int>(m_Nodes.size()), m_WorldToCamera, nullptr, 0, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].materialIndex, 0u);
    EXPECT_EQ(records[1].materialIndex, 3u);
    for (const DepthPassObject& record : records)
    {
        // Without a replacement each material draws with its own shader.
        EXPECT_EQ(record.shader, m_Caster);
        EXPECT_EQ(record.nodeIndex, 0u);
    }
}

// Slots are matched by the value of their RenderType tag. The replacement shader offers Opaque, so
// slot 1 is taken, while the Transparent slot and the one made without a tag value are left out.
// None of these shaders has a caster pass, so this pass does not ask for one.
TEST_F(DepthPassRecordsTest, TheReplacementPassTakesSlotsWhoseRenderTypeTheReplacementShaderHas)
{
    Shader* opaque = CreateTestShaderWithCaster("Test/Opaque", false, "Opaque");
    Shader* transparent = CreateTestShaderWithCaster("Test/Transparent", false, "Transparent");
    Shader* replacement = CreateTestShaderWithCaster("Test/Replacement", false, "Opaque");
    SharedMaterialData opaqueMaterial;
    opaqueMaterial.m_Shader = opaque;
    SharedMaterialData transparentMaterial;
    transparentMaterial.m_Shader = transparent;
    std::vector<RenderNodeMaterial> slots = {{&transparentMaterial, -1}, {&opaqueMaterial, 3000}, {&m_PlainMaterial, -1}};
    AddNode(slots);
    dynamic_array<ReplacementPassObject> records(kMemTempAlloc);
    BuildReplacementPassObjects(m_Nodes.data(), 1, m_WorldToCamera, replacement, ShaderTagID::Init("RenderType").id, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].materialIndex, 1u); // the queue does not matter to the replacement pass
    EXPECT_EQ(records[0].shader, replacement);
    // Emptied first, so that the check below speaks for the second call alone: without a
    // replacement shader nothing is drawn.
    records.clear();
    BuildReplacementPassObjects(m_Nodes.data(), 1, m_WorldToCamera, nullptr, ShaderTagID::Init("RenderType").id, records);
    EXPECT_TRUE(records.empty());
    // TearDown destroys only the two shaders of the fixture, so those made here are destroyed by
    // hand.
    for (Shader* shader : {opaque, transparent, replacement})
        DestroyTestObject(shader);
}

// With a replacement, the caster pass is looked for in the replacement and not in the material's
// own shader. The plain material has none, yet it is drawn through m_Caster; with m_Plain as the
// replacement the same slot yields nothing.
TEST_F(DepthPassRecordsTest, AReplacementShaderDrawsInsteadOfTheMaterialsShader)
{
    std::vector<RenderNodeMaterial> slots = {{&m_PlainMaterial, -1}};
    AddNode(slots);
    dynamic_array<DepthPassObject> records(kMemTempAlloc);
    BuildDepthPassObjects(m_Nodes.data(), 1, m_WorldToCamera, m_Caster, 0, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].shader, m_Caster);
    records.clear();
    BuildDepthPassObjects(m_Nodes.data(), 1, m_WorldToCamera, m_Plain, 0, records);
    EXPECT_TRUE(records.empty());
}

namespace
{
// Renders a real camera on a test device that logs its calls. A depth texture is recognised by the
// clear it causes, since each kind is cleared to its own colour: white for depth, (0.5, 0.5, 1)
// for depth-normals and black for the world texture.
class CameraDepthTextureRenderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are global. They are copied whole before the next call changes them, so
        // that TearDown can undo both that change and the edits made by single tests.
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Depth Camera");
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The render manager must drop its pointer before the camera it refers to is destroyed.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        RenderTexture::SetBackBufferActive();
        GetGraphicsCaps() = m_Caps;
        SetRenderTestScreenSize(1280, 720);
    }
    // Renders the camera once; true when the depth texture's own clear (white, all buffers) reached the device.
    bool RenderClearsADepthTexture()
    {
        CullResults results;
        m_Camera->Cull(results);
        // Emptied after culling and before rendering, so only calls made by Render are counted.
        m_Device->ClearLog();
        m_Camera->Render(results, *GetShaderGlobalContext(), kRenderFlagActivateTarget, nullptr);
        // Exactly one clear is required, so a texture rendered twice would also give false.
        return m_Device->CountCalls("Clear(7, 1, 1, 1, 1, 1, 0)") == 1;
    }

    ScopedTestGfxDevice m_Device;
    GraphicsCaps m_Caps;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(CameraDepthTextureRenderTest, ACameraAskingForDepthRendersAndPublishesItForOneRender)
{
    // The same camera renders without a request first, which shows that the clear counted next is
    // caused by the mode.
    EXPECT_FALSE(RenderClearsADepthTexture());
    m_Camera->SetDepthTextureMode(kDepthTextureDepth);
    EXPECT_TRUE(RenderClearsADepthTexture());
    const int32_t name = InternPropertyName("_CameraDepthTexture");
    // A found property has an offset of 0 or more. The names stay published in the global context
    // after the render, even though the camera has already given its texture back.
    EXPECT_GE(GetShaderGlobalContext()->properties.FindTexturePropertyOffset(name), 0);
    EXPECT_GE(GetShaderGlobalContext()->properties.FindTexturePropertyOffset(InternPropertyName("_LastCameraDepthTexture")), 0);
    // Back in the pool once the render ends; the camera's own target is bound again.
    EXPECT_EQ(m_Camera->GetDepthTexture(), nullptr);
    // Rendering the depth texture changes the active target, so this checks that the pass put the
    // earlier one back.
    EXPECT_TRUE(GetGfxDevice().IsRenderingToBackBuffer());
}

// The depth texture's format must be one the device renders into (its usage bit 3), as the OpenGL ES device reports
// it: sampled (bit 1) and rendered into with depth textures, sampled only without.
TEST_F(CameraDepthTextureRenderTest, TheDepthFormatsRenderUsageDecides)
{
    m_Camera->SetDepthTextureMode(kDepthTextureDepth);
    // Only the sampling bit is set (value 2), so the request for depth is dropped. The next
    // assignment adds bit 3 (2 + 8 = 10), and the same camera then gets its texture.
    GetGraphicsCaps().formatUsage[144] = 1u << 1;
    EXPECT_FALSE(RenderClearsADepthTexture());
    GetGraphicsCaps().formatUsage[144] = (1u << 1) | (1u << 3);
    EXPECT_TRUE(RenderClearsADepthTexture());
}

TEST_F(CameraDepthTextureRenderTest, DepthNormalsNeedTheBuiltinShaderAndArePublished)
{
    m_Camera->SetDepthTextureMode(kDepthTextureDepthNormals);
    CullResults results;
    m_Camera->Cull(results);
    m_Device->ClearLog();
    m_Camera->Render(results, *GetShaderGlobalContext(), kRenderFlagActivateTarget, nullptr);
    // The mode alone is not enough: until the graphics settings name a shader for this pass, no
    // depth-normals texture is cleared.
    EXPECT_EQ(m_Device->CountCalls("Clear(7, 0.5, 0.5, 1, 1, 1, 0)"), 0); // no depth-normals shader set

    SettingsTestObject<GraphicsSettings> settings;
    Shader* shader = nullptr;
    {
        LogCapture log; // a shader without passes is not supported: it draws nothing, which is all this test needs
        shader = CreateTestShaderFromParsed(SerializedShader{});
    }
    BuiltinShaderSettings depthNormals;
    // The settings refer to the shader by instance ID and do not hold a pointer to it, so the
    // shader has to exist and have its ID before this line.
    depthNormals.m_Shader = ShaderReference(shader->GetInstanceID());
    settings->SetBuiltinShaderSettings(kDepthNormals, depthNormals);
    SetManagerInTable(kManagerGraphicsSettings, &*settings);
    // The second render gets a cull of its own in a new results object, so nothing is carried over
    // from the render without the shader.
    CullResults again;
    m_Camera->Cull(again);
    m_Device->ClearLog();
    m_Camera->Render(again, *GetShaderGlobalContext(), kRenderFlagActivateTarget, nullptr);
    EXPECT_EQ(m_Device->CountCalls("Clear(7, 0.5, 0.5, 1, 1, 1, 0)"), 1);
    EXPECT_GE(GetShaderGlobalContext()->properties.FindTexturePropertyOffset(InternPropertyName("_CameraDepthNormalsTexture")),
              0);
    EXPECT_EQ(m_Camera->GetDepthNormalsTexture(), nullptr);
    // The settings object is on the stack, so it leaves the global table before the function ends.
    // The checks above are EXPECTs, which do not return on failure, so this line is still reached.
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    DestroyTestObject(shader);
}

TEST_F(CameraDepthTextureRenderTest, AStereoCubeMapCaptureRendersTheWorldTextureWithTheFallbackShaderNamedOnce)
{
    ShaderGlobalContext& context = *GetShaderGlobalContext();
    // Culls, renders once and returns how often the world texture was cleared. It is called before
    // and after the setup below, so the counts differ only through the shader mapper and the
    // keyword.
    const auto renderOnce = [&]
    {
        CullResults results;
        m_Camera->Cull(results);
        m_Device->ClearLog();
        m_Camera->Render(results, context, kRenderFlagActivateTarget, nullptr);
        return m_Device->CountCalls("Clear(7, 0, 0, 0, 1, 1, 0)");
    };
    EXPECT_EQ(renderOnce(), 0); // a plain render has no world texture

    ScriptMapper* mapper = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
    // The mapper needs an instance ID before it is used as a manager object, so it is registered
    // before it enters the table.
    Object::AllocateAndRegisterInstanceID(mapper);
    SetManagerInTable(kManagerScriptMapper, mapper);
    Shader* diffuse = nullptr;
    {
        LogCapture log; // a shader without passes is not supported: it draws nothing, which is all this test needs
        diffuse = CreateTestShaderFromParsed(SerializedShader{});
    }
    mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(diffuse)] = "Diffuse";
    // The entry above is written straight into the map, so the name index has to be rebuilt before
    // a lookup by name can find Diffuse.
    mapper->m_Shaders.RebuildNameIndex();
    // This keyword is what turns the capture on. It sits in the global context that other tests
    // share, so it is disabled again after the two renders.
    context.keywords.Enable(31); // STEREO_CUBEMAP_RENDER_ON
    {
        LogCapture log;
        // Both renders must produce the texture, although only the first may report the missing
        // shader. A fallback that worked just once would fail on the second call.
        EXPECT_EQ(renderOnce(), 1);
        EXPECT_EQ(renderOnce(), 1);
        // No world-texture shader in this world: said once, and "Diffuse" kept for the camera.
        const std::string message = "Unable to find ODSWorldTexture shader";
        const size_t first = log.Text().find(message);
        ASSERT_NE(first, std::string::npos);
        // The search resumes one character after the first match, so finding nothing means the
        // message was logged a single time.
        EXPECT_EQ(log.Text().find(message, first + 1), std::string::npos);
    }
    context.keywords.Disable(31);
    EXPECT_GE(context.properties.FindTexturePropertyOffset(InternPropertyName("_CameraODSWorldTexture")), 0);
    EXPECT_EQ(m_Camera->GetODSWorldTexture(), nullptr); // back in the pool when the render ended
    EXPECT_TRUE(GetGfxDevice().IsRenderingToBackBuffer());
    // The table lets go of the mapper before it is destroyed, and the shader that the mapper's map
    // refers to goes last.
    SetManagerInTable(kManagerScriptMapper, nullptr);
    DestroyTestObject(mapper);
    DestroyTestObject(diffuse);
}
