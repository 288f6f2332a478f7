// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The deferred shading path on the recording device: the light-layer stencil table, the states of a light's draws,
// the G-buffer's stencil references, targets and clears, and which objects the forward path receives; the legacy
// deferred lighting path's passes and its stand-in light buffer; the order of the reflection probes; the geometry
// a light draws with.
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Stencil bits are handed out from bit 3 downward in rising layer order. With layers 2, 5, 7, 9
// and 11 in the mask, layer 2 gets bit 3, 5 gets bit 2, 7 gets bit 1 and 9 gets bit 0, which
// leaves nothing for layer 11. Layers with no bit read -1.
TEST(DeferredLightLayers, TheFourLowestLayersOfTheMaskGetStencilBits)
{
    LightLayerStencilTable table;
    BuildLightLayerStencilTable(table, (1u << 2) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 11));
    // The count covers the layers of the mask, not the bits handed out: five layers are counted
    // although only four got a bit.
    EXPECT_EQ(table.count, 5);
    const std::map<int, int> expected = {{2, 3}, {5, 2}, {7, 1}, {9, 0}, {11, -1}, {0, -1}, {31, -1}};
    for (const auto& [layer, bit] : expected)
        EXPECT_EQ(table.bits[layer], bit) << "layer " << layer;

    // A light that leaves out layer 7 (stencil bit 1) and layer 11 (no bit) needs bit 1 clear; every layer: none.
    EXPECT_EQ(LightStencilBits(~((1u << 7) | (1u << 11)), table), 1u << 1);
    // Layer 11 cannot be left out through the stencil, because it has no bit to test. Only the bit
    // of layer 7 comes back, so the result is 2 and not a shift by -1.
    EXPECT_EQ(LightStencilBits(0xFFFFFFFFu, table), 0u);
}

// The result is the union of what each counted light leaves out. It decides which layers need
// stencil bits at all, as its value has the form of the mask BuildLightLayerStencilTable takes.
TEST(DeferredLightLayers, ExcludedLayersAreThoseSomeLightDoesNotLight)
{
    // A count of zero means the null array is not read.
    EXPECT_EQ(ExcludedLightLayers(nullptr, 0), 0u);
    ActiveLight lights[3];
    lights[0].cullingMask = ~(1u << 5);
    // If this light were counted, its complement would add all 32 layers and the two real
    // exclusions would drown in them.
    lights[1].cullingMask = 0; // lights nothing: not counted
    lights[2].cullingMask = ~(1u << 7);
    EXPECT_EQ(ExcludedLightLayers(lights, 3), (1u << 5) | (1u << 7));
}

// The expected values combine three choices: the shape of the draw (quad or volume), whether a
// marking draw comes first, and the stencil bits the lighting draw compares. Each row changes one
// or two inputs, so a failing row points at the rule that broke.
TEST(DeferredLightStatesTest, EachLightGetsTheStatesOfItsPlaceRelativeToTheCamera)
{
    // Layers 3, 4 and 6 get bits 3, 2 and 1. The row that leaves out layer 6 therefore reads one
    // extra stencil bit of value 2.
    LightLayerStencilTable table;
    BuildLightLayerStencilTable(table, (1u << 3) | (1u << 4) | (1u << 6)); // layer 6 gets stencil bit 1
    struct Case
    {
        const char* name;
        int type;
        bool nearPlane, farPlane;
        int bake;
        uint32_t mask;
        bool volume;
        bool markingAvailable;
        bool asQuad, marking;
        int cull;
        int depthFunc;
        int stencilRef;
        int readMask;
    };
    // The stencil values add up from bits: 128 is asked for in every row, 16 joins when the volume
    // is marked first, and 64 joins for the mixed light. Leaving out layer 6 widens only the read
    // mask, to 128 + 2 = 130, while the reference stays 128. An object of that layer carries the
    // 2, so its masked value is 130 and the equal test fails.
    const Case cases[] = {
        {"point containing the camera", kLightPoint, true, false, 0, 0xFFFFFFFFu, true, true, false, false, 1, 5, 128, 128},
        {"point crossing both planes", kLightPoint, true, true, 0, 0xFFFFFFFFu, true, true, true, false, 2, 4, 128, 128},
        {"directional", kLightDirectional, false, false, 0, 0xFFFFFFFFu, true, true, true, false, 2, 4, 128, 128},
        {"point inside the view", kLightPoint, false, false, 0, 0xFFFFFFFFu, true, true, false, true, 2, 4, 144, 144},
        {"spot, subtractive mixed", kLightSpot, false, false, 1, 0xFFFFFFFFu, true, true, false, false, 2, 4, 192, 192},
        {"directional leaving out layer 6", kLightDirectional, false, false, 0, ~(1u << 6), true, true, true, false, 2, 4, 128,
         130},
        {"point inside the view, no stencil-write shader", kLightPoint, false, false, 0, 0xFFFFFFFFu, true, false, false, false,
         2, 4, 128, 128},
        {"point without volume meshes", kLightPoint, true, false, 0, 0xFFFFFFFFu, false, true, true, false, 2, 4, 128, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The two plane flags choose the shape for a point light: near alone keeps the volume but
        // switches the cull mode and depth function to 1 and 5, while near and far together fall
        // back to a quad. A quad is also used when volume meshes are unavailable, whatever the
        // planes say.
        const DeferredLightStates states =
            ComputeDeferredLightStates(c.type, c.nearPlane, c.farPlane, c.bake, c.mask, table, c.volume, c.markingAvailable);
        EXPECT_EQ(states.asQuad, c.asQuad);
        EXPECT_EQ(states.marking, c.marking);
        EXPECT_EQ(states.lightingRaster.cullMode, c.cull);
        EXPECT_EQ(states.lightingDepth.depthFunc, c.depthFunc);
        // The lighting draw must leave depth alone in every case, since later lights and the
        // forward objects still test against it.
        EXPECT_EQ(states.lightingDepth.depthWrite, 0);
        EXPECT_EQ(states.lightingStencilRef, c.stencilRef);
        EXPECT_EQ(states.lightingStencil.readMask, c.readMask);
        EXPECT_EQ(states.lightingStencil.stencilFuncFront, 3); // equal
    }
    // Marking inverts the volume bit on depth failure and the lighting draw clears it again.
    const DeferredLightStates marked = ComputeDeferredLightStates(kLightPoint, false, false, 0, 0xFFFFFFFFu, table, true);
    // The write mask confines the marking draw to the volume bit, so its reference of 192 cannot
    // disturb the geometry, lightmap or layer bits that the G-buffer pass wrote.
    EXPECT_EQ(marked.markingStencil.writeMask, 0x10);
    EXPECT_EQ(marked.markingStencil.stencilZFailOpFront, 5);
    EXPECT_EQ(marked.markingStencilRef, 192);
    // Clearing the same bit hands the next light a stencil without marks. If it stayed set, a
    // later marked light would also shade pixels of this light's volume.
    EXPECT_EQ(marked.lightingStencil.writeMask, 0x10);
    EXPECT_EQ(marked.lightingStencil.stencilPassOpFront, 1);
}

// The reference written with each object is the counterpart of what ComputeDeferredLightStates
// compares: 128 for any geometry, 64 for objects a mixed light may still light, the object's layer
// bit, and extra bits passed by the caller.
TEST(DeferredGBufferStencil, TheReferenceMarksGeometryLightmapsAndLightLayers)
{
    LightLayerStencilTable table;
    // A single layer takes the first bit handed out, which is bit 3 with the value 8.
    BuildLightLayerStencilTable(table, 1u << 8);
    EXPECT_EQ(DeferredGBufferStencilRef(false, 0, 0, table, 0), 128 + 64);
    EXPECT_EQ(DeferredGBufferStencilRef(true, 0, 0, table, 0), 128);
    // The 64 is dropped by either of the first two arguments. Here the first is false and the
    // second alone removes it, so 192 becomes 128.
    EXPECT_EQ(DeferredGBufferStencilRef(false, 2, 0, table, 0), 128) << "probe-lit objects";
    EXPECT_EQ(DeferredGBufferStencilRef(true, 0, 8, table, 0), 128 + 8) << "layer 8 has stencil bit 3";
    // The last argument is ORed in unchanged, next to the bits the function derives itself.
    EXPECT_EQ(DeferredGBufferStencilRef(true, 0, 0, table, 0x20), 128 | 0x20);
}

// The render callback is a plain function pointer without a context argument, so its results go to
// file-level variables. The count keeps growing across renders, and a test that renders more than
// once either resets it or expects the sum.
int s_DeferredNodeDraws = 0;
float s_DrawnSHArW = 0.0f;                       // korva_SHAr.w on the device at the last node draw
const RenderSurfaceBase* s_DrawnDepth = nullptr; // the depth surface bound at the last node draw
// Stands in for the renderer's own draw: it counts the call and samples the device state that a
// real draw would have used at that moment. It does not look at which pass it was called for, so
// G-buffer, forward, caster and pre-pass draws all count alike.
void CountDeferredNodeDraw(const RenderNode*, int, uint32_t, int)
{
    ++s_DeferredNodeDraws;
    s_DrawnSHArW = GetGfxDevice().GetBuiltinParamValues().vectors[BuiltinVectorSlot("korva_SHAr")][3];
    // The pointer is kept for comparison only. It is not dereferenced after the render, when a
    // temporary surface may have been given back.
    s_DrawnDepth = GetGfxDevice().GetActiveRenderDepthSurface();
}
// The renderer adds its node in the usual way and only then is the callback replaced, so culling,
// sorting and pass selection work on ordinary node data. The return value has to be passed on as
// the next node index.
int AddDeferredTestNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    const int next = renderer.AddAsRenderNode(queue, parameters);
    queue.GetNode(parameters.nodeIndex).renderCallback = &CountDeferredNodeDraw;
    return next;
}

// A property that was never set and one bound to no texture both read as 0. Tests rely on this by
// binding null first and then asking whether a render published something.
uint32_t GlobalTextureID(const char* name)
{
    const ShaderTextureEntry* entry = GetShaderGlobalContext()->properties.FindTextureEntry(InternPropertyName(name));
    return entry != nullptr ? entry->texEnv.textureID : 0;
}

// Builds a small world around one deferred camera at z = -5 that renders into a 64 x 32 texture.
// Tests add surfaces and built-in shaders, call Render, and judge by the node draw count, the
// global textures and the device log.
class DeferredShadingPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The copy is taken before anything below changes the capabilities. TearDown writes it
        // back whole, so a test may alter any field freely.
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        GetGraphicsCaps().maxMRTs = 4;
        GetGraphicsCaps().largeMemoryMultiTargetFlag = 1;
        SetRenderTestScreenSize(200, 100);
        // Must be in place before a test renders, because the node callback is installed while
        // renderers are turned into render nodes.
        RegisterRenderNodeTypeFunctions(kRendererMesh, &AddDeferredTestNode, nullptr);
        s_DeferredNodeDraws = 0;
        m_Camera = CreateTestCameraObject("Deferred Camera");
        m_Camera->SetRenderingPath(3);
        Transform& transform = *static_cast<Transform*>(m_Camera->GetGameObject().FindComponentOfType(TypeOf<Transform>()));
        transform.SetPosition(Vector3f(0, 0, -5));
        // Global shader properties outlive a test. Without this reset, a test expecting no
        // G-buffer texture could read the ID an earlier test left behind.
        for (const char* name :
             {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_CameraGBufferTexture3"})
            GetShaderGlobalContext()->properties.SetTexture(TexturePropertyName(InternPropertyName(name)), nullptr);
        // A target of its own: a deferred camera drawing to the screen would resolve through a blit shader.
        m_Camera->SetTargetTexture(MakeTarget(0));
    }
    void TearDown() override
    {
        // The table would otherwise keep pointing at m_Settings, a member that dies with the
        // fixture.
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        SetManagerInTable(kManagerScriptMapper, nullptr);
        ClearDeferredShadingMaterial();
        RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, nullptr);
        // Renderers go before the assets, since they refer to the materials destroyed further
        // down.
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        // The camera lets go of its target, and the back buffer is made active, before the loop
        // over the assets destroys the render textures. No deleted texture is then still the
        // camera's or the active target.
        m_Camera->SetTargetTexture(nullptr);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        RenderTexture::SetBackBufferActive();
        for (Object* object : m_Assets)
            DestroyTestObject(object);
        RenderTexture::SetBackBufferActive();
        ReleaseFreeTemporaryRenderTextures();
        // Comes after the textures have been released, so their teardown still sees the
        // capabilities they were created under.
        GetGraphicsCaps() = m_Caps;
        SetRenderTestScreenSize(1280, 720);
    }
    // A two-pass shader as the graphics settings' built-in shader of `type`.
    void UseBuiltinShader(BuiltinShaderType type, const char* name)
    {
        // Two passes without a light mode are enough for GetBuiltinShaderMaterial when it is asked
        // for at least 2. A shader with one pass is refused, as a test below shows.
        Shader* shader = CreateTestShaderWithLightModes(name, {nullptr, nullptr});
        m_Assets.push_back(shader);
        BuiltinShaderSettings setting;
        setting.m_Mode = 1;
        setting.m_Shader = ShaderReference(shader->GetInstanceID());
        m_Settings->SetBuiltinShaderSettings(type, setting);
        // The settings enter the manager table only here. A test that calls none of the
        // Use...Shader helpers renders without graphics settings, which is how the tests for a
        // missing material get their situation.
        SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
    }
    void UseDeferredShadingShader() { UseBuiltinShader(kDeferredShading, "Test/DeferredShading"); }
    // Writes m_Settings only, so it matters once UseBuiltinShader has put that object in the
    // table. Setting every tier makes the result independent of which tier is active.
    void SetTierHDR(bool on)
    {
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        {
            TierGraphicsSettings settings = m_Settings->GetTierSettings(tier);
            settings.useHDR = on;
            settings.hdrMode = 1;
            m_Settings->SetTierSettings(tier, settings);
        }
    }
    // A renderer at the origin drawing with a material of a shader whose passes have these light modes.
    void AddRenderer(const char* name, const std::vector<const char*>& lightModes)
    {
        Shader* shader = CreateTestShaderWithLightModes(name, lightModes);
        Material* material = Material::CreateMaterial(*shader, 0);
        // Materials go to the front and shaders to the back, so TearDown destroys a material
        // before the shader it uses. It also makes m_Assets.front() the material of the renderer
        // added last, which one of the shadow tests depends on.
        m_Assets.insert(m_Assets.begin(), material);
        m_Assets.push_back(shader);
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        // A small box around the origin, five units in front of the camera, so it passes culling
        // without moving the object.
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        renderer->SetMaterial(0, material);
        // The newest object is m_Objects.back() right after the call, and tests fetch it that way
        // to reach its renderer.
        m_Objects.push_back(&renderer->GetGameObject());
    }
    // The fixture owns the returned texture through m_Assets; callers must not destroy it. Format
    // 0 serves as the LDR case and 2 as the HDR case.
    RenderTexture* MakeTarget(int colorFormat)
    {
        RenderTexture* target = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(target);
        m_Assets.insert(m_Assets.begin(), target);
        target->Reset();
        target->SetWidth(64);
        target->SetHeight(32);
        target->SetColorFormat(colorFormat);
        // Each target also has a depth buffer of its own. The test with explicit buffers needs
        // that, as it checks that this one is passed over for another.
        target->SetDepthFormat(2);
        target->AwakeAfterLoad(4);
        return target;
    }
    // Draws the cameras that have a target texture. A camera drawing to the screen, or to explicit
    // buffers, is reached through RenderCameras instead.
    void Render() { GetRenderManager().RenderOffscreenCameras(); }

    // Declared first and therefore destroyed last, after the settings object below it.
    ScopedTestGfxDevice m_Device;
    GraphicsCaps m_Caps;
    SettingsTestObject<GraphicsSettings> m_Settings;
    Camera* m_Camera = nullptr;
    // Destroyed by TearDown in order of creation. A test that destroys an entry early has to
    // remove it here too, or it would be destroyed twice.
    std::vector<GameObject*> m_Objects;
    // The order is the order of destruction: what refers to something else is inserted at the
    // front, and shaders are appended.
    std::vector<Object*> m_Assets;
};

// The camera keeps asking for path 3; only the calculated path falls back to 1 when the device
// cannot do it.
TEST_F(DeferredShadingPathTest, TheRenderingPathNeedsTheDeviceCapability)
{
    EXPECT_EQ(m_Camera->CalculateRenderingPath(), 3);
    GetGraphicsCaps().largeMemoryMultiTargetFlag = 0;
    EXPECT_EQ(m_Camera->CalculateRenderingPath(), 1);
}

// Each surface has a pass for one of the two stages only, so a count of 2 means that neither was
// skipped and neither was drawn in both.
TEST_F(DeferredShadingPathTest, DeferredSurfacesDrawInTheGBufferAndOthersForward)
{
    UseDeferredShadingShader();
    AddRenderer("Test/DeferredSurface", {"Deferred"});
    AddRenderer("Test/ForwardSurface", {"ForwardBase"});
    Render();
    EXPECT_EQ(s_DeferredNodeDraws, 2) << "one G-buffer draw and one forward draw";
    // Four distinct G-buffer targets were published; the light buffer is a temporary of its own in LDR.
    std::vector<uint32_t> ids;
    for (const char* name :
         {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_CameraGBufferTexture3"})
        ids.push_back(GlobalTextureID(name));
    // Comparing each entry with those before it covers all six pairs. The check against 0 matters
    // as well, since an unpublished texture would read as 0.
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_NE(ids[i], 0u) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]) << i << " " << j;
    }
}

// No built-in shader is set up here, so there is no shading material. The path then gives up
// before the G-buffer: even the ForwardBase surface is not drawn, and the texture is still the
// null bound in SetUp.
TEST_F(DeferredShadingPathTest, WithoutTheShadingMaterialNothingOpaqueIsDrawn)
{
    AddRenderer("Test/DeferredSurface", {"Deferred"});
    AddRenderer("Test/ForwardSurface", {"ForwardBase"});
    Render();
    EXPECT_EQ(s_DeferredNodeDraws, 0);
    EXPECT_EQ(GlobalTextureID("_CameraGBufferTexture0"), 0u);
}

TEST_F(DeferredShadingPathTest, ClearFlagsNothingKeepsDepthAndStencilInTheGBufferClear)
{
    UseDeferredShadingShader();
    AddRenderer("Test/DeferredSurface", {"Deferred"});
    struct Case
    {
        uint32_t clearFlags;
        const char* gbufferClear;
    };
    // A log line lists the clear flags, the four colour components, depth and stencil. Flags 7 are
    // colour 1, depth 2 and stencil 4 together, and with 1 only the colour is cleared, so depth
    // and stencil left from before survive.
    const Case cases[] = {{kCameraClearSolidColor, "Clear(7, 0, 0, 0, 0, 1, 0)"},
                          {kCameraClearNothing, "Clear(1, 0, 0, 0, 0, 1, 0)"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clearFlags);
        m_Camera->SetClearFlags(c.clearFlags);
        // The log accumulates over renders. Without this, the second case would also search the
        // lines of the first.
        m_Device->ClearLog();
        Render();
        const std::vector<std::string>& log = m_Device->GetLog();
        EXPECT_NE(std::find(log.begin(), log.end(), c.gbufferClear), log.end());
    }
}

// With HDR the camera's target doubles as the light buffer, so the fourth G-buffer texture is the
// target itself. This takes both the tier setting and a target in an HDR format.
TEST_F(DeferredShadingPathTest, AnHDRCameraLightsIntoItsOwnTarget)
{
    UseDeferredShadingShader();
    SetTierHDR(true);
    AddRenderer("Test/DeferredSurface", {"Deferred"});
    RenderTexture* target = MakeTarget(2); // half-float: an HDR format
    m_Camera->SetTargetTexture(target);
    Render();
    // Rules out a match of two zeros in the next check, which would pass if nothing had been
    // created or published.
    EXPECT_NE(target->GetTextureID().m_ID, 0u);
    EXPECT_EQ(GlobalTextureID("_CameraGBufferTexture3"), target->GetTextureID().m_ID);
    for (const char* name : {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2"})
        EXPECT_NE(GlobalTextureID(name), target->GetTextureID().m_ID) << name;
    EXPECT_EQ(s_DeferredNodeDraws, 1);
}
} // namespace

namespace
{
// Whether the global texture is the 16 x 16 linear temporary the pool hands out next (the released stand-in).
bool GlobalIsTheFreeSixteenSquareTemporary(const char* name)
{
    RenderTexture* pooled = GetRenderBufferManager().GetTempBuffer(16, 16, 0, 0, 1, 0, 1);
    const bool same = pooled != nullptr && pooled->GetTextureID().m_ID == GlobalTextureID(name);
    if (pooled != nullptr)
        GetRenderBufferManager().ReleaseTempBuffer(pooled);
    return same;
}

// Reuses the deferred world with the camera switched to path 2, and adds what this path needs: its
// own capability flag, its own cached material and the _LightBuffer global.
class LegacyDeferredPathTest : public DeferredShadingPathTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it saves the capabilities before this function changes them and
        // creates the camera used below.
        DeferredShadingPathTest::SetUp();
        GetGraphicsCaps().largeMemoryFlag = 1;
        m_Camera->SetRenderingPath(2);
        GetShaderGlobalContext()->properties.SetTexture(TexturePropertyName(InternPropertyName("_LightBuffer")), nullptr);
    }
    void TearDown() override
    {
        // Dropped before the base destroys the shaders, so the cached material is not left holding
        // a dead one.
        ClearLegacyDeferredMaterial();
        DeferredShadingPathTest::TearDown();
    }
    void UseLegacyLightingShader() { UseBuiltinShader(kLegacyDeferredLighting, "Test/LegacyLighting"); }
    // Matches a whole log line exactly, anywhere since the last ClearLog. It says nothing about
    // order or how often the line appears.
    bool Logged(const char* line)
    {
        const std::vector<std::string>& log = m_Device->GetLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST_F(LegacyDeferredPathTest, BothPathsGiveTheirSurfacesTheSceneAmbientAsSH)
{
    // White flat ambient: korva_SHAr.w = c0 - c6 of the ambient probe, the value the G-buffer's emission reads.
    SettingsTestObject<RenderSettings> settings;
    settings->SetAmbientMode(kAmbientFlat);
    settings->SetAmbientColors(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
    // The probe is computed from the mode and colours, so this call has to follow both setters.
    settings->UpdateAmbientProbe();
    SetManagerInTable(kManagerRenderSettings, &*settings);
    SHShaderConstants expected;
    settings->GetAmbientProbeInUse().GetShaderConstants(expected);
    // A guard for the comparison below. The sampled value is reset to 0 before each render, so an
    // expected value near 0 would pass even if nothing was drawn.
    ASSERT_GT(expected.vectors[0].w, 0.5f);
    UseDeferredShadingShader();
    UseLegacyLightingShader();
    // One surface has the passes of both paths, so the same object can be rendered under 3 and
    // then 2.
    AddRenderer("Test/BothPathsSurface", {"Deferred", "PrepassBase", "PrepassFinal"});
    for (int path : {3, 2})
    {
        SCOPED_TRACE(path);
        m_Camera->SetRenderingPath(path);
        s_DrawnSHArW = 0.0f;
        Render();
        EXPECT_NEAR(s_DrawnSHArW, expected.vectors[0].w, 1e-6f);
    }
    // The settings object is local to this test, so the table must let go of it before the
    // function returns.
    SetManagerInTable(kManagerRenderSettings, nullptr);
}

TEST_F(LegacyDeferredPathTest, PrePassObjectsDrawTwiceAndOthersForward)
{
    UseLegacyLightingShader();
    AddRenderer("Test/PrePassSurface", {"PrepassBase", "PrepassFinal"});
    AddRenderer("Test/ForwardSurface", {"ForwardBase"});
    // Confirms that the camera did not fall back to another path, in which case the draw count
    // below would mean something else.
    ASSERT_EQ(m_Camera->CalculateRenderingPath(), 2);
    Render();
    EXPECT_EQ(s_DeferredNodeDraws, 3) << "normals pass and final pass, then the forward object";
}

// Without lights there is nothing to accumulate, so the path clears a 16 x 16 texture to the value
// that stands for no light and publishes it. That value is white in LDR and black in HDR, and both
// halves check the clear and the texture.
TEST_F(LegacyDeferredPathTest, WithoutLightsAFakeLightBufferStandsIn)
{
    UseLegacyLightingShader();
    AddRenderer("Test/PrePassSurface", {"PrepassBase", "PrepassFinal"});
    m_Device->ClearLog();
    Render();
    EXPECT_TRUE(Logged("Clear(1, 1, 1, 1, 1, 1, 0)")) << "white in LDR";
    EXPECT_TRUE(GlobalIsTheFreeSixteenSquareTemporary("_LightBuffer"));

    // HDR: black.
    SetTierHDR(true);
    m_Camera->SetTargetTexture(MakeTarget(2));
    // Needed for the check that white is absent, since the LDR render above logged exactly that
    // line.
    m_Device->ClearLog();
    Render();
    EXPECT_TRUE(Logged("Clear(1, 0, 0, 0, 0, 1, 0)")) << "black in HDR";
    EXPECT_FALSE(Logged("Clear(1, 1, 1, 1, 1, 1, 0)"));
    EXPECT_TRUE(GlobalIsTheFreeSixteenSquareTemporary("_LightBuffer"));
}

TEST_F(LegacyDeferredPathTest, WithoutTheLightingMaterialTheFinalPassReadsWhite)
{
    // Has to come before the render, which binds the white texture in place of a light buffer.
    InitializeBuiltinTextures();
    AddRenderer("Test/PrePassSurface", {"PrepassBase", "PrepassFinal"});
    Render();
    ASSERT_NE(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GlobalTextureID("_LightBuffer"), GetWhiteTexture()->GetTextureID().m_ID);
    // Unlike the deferred path, which draws nothing without its material, this one still draws
    // both the normals pass and the final pass.
    EXPECT_EQ(s_DeferredNodeDraws, 2);
    CleanupBuiltinTextures();
}
} // namespace

namespace
{
// Needs no device or camera, because the comparison works on probe settings alone.
class DeferredReflectionOrderTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
    }
    ReflectionProbe* MakeProbe(int importance, float boxSize)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("Probe"), "Transform", "ReflectionProbe", nullptr);
        m_Objects.push_back(object);
        auto* probe = static_cast<ReflectionProbe*>(object->FindComponentOfType(TypeOf<ReflectionProbe>()));
        // Reads the current settings, changes two fields and writes them back, so the rest keep
        // the defaults of a new probe.
        ReflectionProbeSettings settings = probe->GetSettings();
        settings.m_Importance = static_cast<int16_t>(importance);
        settings.m_BoxSize = Vector3f(boxSize, boxSize, boxSize);
        probe->SetSettings(settings);
        return probe;
    }
    std::vector<GameObject*> m_Objects;
};

// Probes drawn later end up on top, so the order goes from least to most specific: importance
// first, then box size from large to small. Expected here are importance 0 with 30 and 2, then
// importance 1 with 20 and 4.
TEST_F(DeferredReflectionOrderTest, LowImportanceDrawsFirstAndLargerBoxesBeforeSmallerOnes)
{
    ReflectionProbe* smallUnimportant = MakeProbe(0, 2.0f);
    ReflectionProbe* large = MakeProbe(1, 20.0f);
    ReflectionProbe* small = MakeProbe(1, 4.0f);
    ReflectionProbe* largeUnimportant = MakeProbe(0, 30.0f);
    // The input is deliberately out of order and holds a null, which the comparison must rank
    // without reading it. Counted as importance 1 with an empty box, the null sorts behind every
    // boxed probe of that importance.
    std::vector<ReflectionProbe*> probes = {small, large, nullptr, smallUnimportant, largeUnimportant};
    std::sort(probes.begin(), probes.end(), &DeferredReflectionProbeLess);
    ASSERT_EQ(probes.size(), 5u);
    EXPECT_EQ(probes[0], largeUnimportant);
    EXPECT_EQ(probes[1], smallUnimportant);
    EXPECT_EQ(probes[2], large);
    EXPECT_EQ(probes[3], small);
    EXPECT_EQ(probes[4], nullptr) << "importance 1 and no box";
}

// Renders twice in the same world with only the reflections shader added in between, so any new
// texture is due to that material.
TEST_F(DeferredShadingPathTest, TheReflectionsMaterialAddsAReflectionsTexture)
{
    UseDeferredShadingShader();
    AddRenderer("Test/DeferredSurface", {"Deferred"});
    GetShaderGlobalContext()->properties.SetTexture(TexturePropertyName(InternPropertyName("_CameraReflectionsTexture")),
                                                    nullptr);
    Render();
    EXPECT_EQ(GlobalTextureID("_CameraReflectionsTexture"), 0u) << "no reflections material";
    UseBuiltinShader(kDeferredReflections, "Test/DeferredReflections");
    Render();
    EXPECT_NE(GlobalTextureID("_CameraReflectionsTexture"), 0u);
    // The counter was not reset between the two renders, so the 2 is their sum.
    EXPECT_EQ(s_DeferredNodeDraws, 2) << "one G-buffer draw per render";
}
} // namespace

namespace
{
// Filled by the mesh callback, which cannot carry a context. The fixture empties it before and
// after each test, because several tests compare the whole list.
std::vector<std::string> s_DeferredMeshDraws;
// Returning true reports the mesh as drawn, although only its name is recorded.
bool RecordDeferredMeshDraw(const char* meshName, const Matrix4x4f& matrix, int channels)
{
    (void)matrix, (void)channels;
    s_DeferredMeshDraws.emplace_back(meshName);
    return true;
}

// Passed as the second function of SetBuiltinMeshDrawFunction, where it answers whether a mesh
// exists. It lets a test offer a draw function that has nothing to draw.
bool HasNoDeferredMesh(const char* meshName)
{
    (void)meshName;
    return false;
}

// Returns -1 for a property that was never set, so a missing value cannot pass for the 0 or 1 of
// _LightAsQuad. The value read is the one the last draw left.
float GlobalFloat(const char* name)
{
    const ShaderPropertySheet& globals = GetShaderGlobalContext()->properties;
    const int index = globals.FindPropertyIndex(kShaderPropFloat, InternPropertyName(name));
    return index >= 0 ? globals.GetFloat(index) : -1.0f;
}

// Adds light geometry and shadows to the deferred world. The Deferred surface made in SetUp is
// always the first entry of m_Objects, and tests use m_Objects.front() to reach it.
class DeferredLightGeometryTest : public DeferredShadingPathTest
{
protected:
    void SetUp() override
    {
        DeferredShadingPathTest::SetUp();
        s_DeferredMeshDraws.clear();
        UseDeferredShadingShader();
        AddRenderer("Test/DeferredSurface", {"Deferred"});
    }
    void TearDown() override
    {
        // The callback records into file-level lists, so it is removed before another test could
        // draw through it.
        SetBuiltinMeshDrawFunction(nullptr);
        s_DeferredMeshDraws.clear();
        SetManagerInTable(kManagerQualitySettings, nullptr);
        if (m_ShadowMapMarker != nullptr)
            m_ShadowMapMarker->Release();
        DeferredShadingPathTest::TearDown();
    }
    // The quality level's shadows (1 hard, 2 soft too, 0 none) up to 50 units, for the rest of the test.
    void UseShadowQuality(int shadows)
    {
        // A single level is installed and made current, so the values below apply without any
        // choice of level. Calling this again replaces it.
        dynamic_array<QualitySetting> levels(kMemTempAlloc);
        levels.push_back(MakeDefaultQualitySetting(0));
        levels[0].shadows = shadows;
        levels[0].shadowDistance = 50.0f;
        m_Quality->SetLevels(levels, 0);
        SetManagerInTable(kManagerQualitySettings, &*m_Quality);
    }
    // A hard-shadowed spot light behind the camera shining on the origin, whose before-shadow-map command buffer
    // clears the stencil with a value of its own: each render of its map shows in the device log as
    // kShadowMapMarker.
    Light* AddMarkedShadowLight();

    SettingsTestObject<QualitySettings> m_Quality;
    // Holds one buffer, so AddMarkedShadowLight is meant to be called at most once in a test.
    RenderingCommandBuffer* m_ShadowMapMarker = nullptr;
    // The light becomes m_Objects.back(). Callers that want another type or shadows fetch it from
    // there and change it afterwards.
    void AddPointLight(const Vector3f& position, float range)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("Point"), "Transform", "Light", nullptr);
        m_Objects.push_back(object);
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        auto* light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
        light->SetLightType(kLightPoint);
        light->SetRange(range);
    }
};

// The radius used for the plane tests is 800 x 1.27 = 1016, which is beyond the far plane at 1000,
// and the camera sits in the centre. Both planes cut the volume, so no mesh could cover the screen
// properly and a quad is used even though a mesh function is installed.
TEST_F(DeferredLightGeometryTest, ALightAcrossBothPlanesIsAScreenQuad)
{
    SetBuiltinMeshDrawFunction(&RecordDeferredMeshDraw);
    // At the camera; its volume (1.27 radii for the plane tests) reaches past the far plane at 1000.
    AddPointLight(Vector3f(0, 0, -5), 800.0f);
    Render();
    EXPECT_EQ(GlobalFloat("_LightAsQuad"), 1.0f);
    EXPECT_TRUE(s_DeferredMeshDraws.empty()) << "no volume mesh";
}

// The same small light is rendered three times with a different mesh library each time: none, one
// that draws, and one that lacks the mesh. Only the middle one may use the volume.
TEST_F(DeferredLightGeometryTest, LightsInsideTheViewDrawTheirVolumeWhenTheMeshLibraryDrawsIt)
{
    AddPointLight(Vector3f(0, 0, 5), 1.0f); // ten units ahead, small on screen
    Render();
    EXPECT_EQ(GlobalFloat("_LightAsQuad"), 1.0f) << "without the mesh library: a quad over its rectangle";
    // Installed alone, without a function that denies meshes, so the volume counts as available.
    SetBuiltinMeshDrawFunction(&RecordDeferredMeshDraw);
    Render();
    EXPECT_EQ(GlobalFloat("_LightAsQuad"), 0.0f);
    // The coarse sphere; no stencil marking draw without the stencil-write shader.
    EXPECT_EQ(s_DeferredMeshDraws, (std::vector<std::string>{"icosahedron.fbx"}));
    // A mesh library without that mesh: a quad again, with the quad's states.
    SetBuiltinMeshDrawFunction(&RecordDeferredMeshDraw, &HasNoDeferredMesh);
    // Empties the list of the previous render, so that an icosahedron found afterwards could only
    // come from the third.
    s_DeferredMeshDraws.clear();
    Render();
    EXPECT_EQ(GlobalFloat("_LightAsQuad"), 1.0f);
    EXPECT_TRUE(s_DeferredMeshDraws.empty());
}

// Whether STEREO_CUBEMAP_RENDER_ON was on when a light's volume drew.
std::vector<bool> s_DeferredStereoCubemapDraws;
// Samples the keyword at the moment of the draw. Looking after the render would not show a keyword
// that is turned off for the light and then restored.
bool RecordDeferredStereoCubemapDraw(const char* meshName, const Matrix4x4f& matrix, int channels)
{
    (void)meshName, (void)matrix, (void)channels;
    s_DeferredStereoCubemapDraws.push_back(GetShaderGlobalContext()->keywords.IsEnabled(31));
    return true;
}

// The light volume has to be drawn with the stereo cube map keyword off although the capture has
// it on. The test checks both halves: off during the draw, on again afterwards.
TEST_F(DeferredLightGeometryTest, AStereoCubeMapCaptureDrawsTheLightVolumesAsOnePlainView)
{
    SetBuiltinMeshDrawFunction(&RecordDeferredStereoCubemapDraw);
    AddPointLight(Vector3f(0, 0, 5), 1.0f);
    ShaderKeywordSet& keywords = GetShaderGlobalContext()->keywords;
    keywords.Enable(31);
    {
        LogCapture log; // this world has no world-texture shader for the capture: it says so
        Render();
    }
    // Kept in a variable so that the keyword can be turned off before the checks, which leaves it
    // off for later tests even when one of them fails.
    const bool stillOn = keywords.IsEnabled(31);
    keywords.Disable(31);
    // One entry means the volume was drawn once; a draw for each eye would add a second.
    EXPECT_EQ(s_DeferredStereoCubemapDraws, std::vector<bool>{false});
    EXPECT_TRUE(stillOn) << "the capture's keyword is back after the light";
    s_DeferredStereoCubemapDraws.clear();
}

// What the shadow state was when a light's volume drew: the shadow keyword that was on, and whether a shadow map
// was bound.
std::vector<std::string> s_DeferredShadowDraws;
// Writes the keyword and the texture binding into one string, such as "SHADOWS_DEPTH map", so a
// single comparison catches a keyword without a map or a map without a keyword. If several
// keywords were on, the last in the list would win.
bool RecordDeferredShadowDraw(const char* meshName, const Matrix4x4f& matrix, int channels)
{
    (void)meshName, (void)matrix, (void)channels;
    const ShaderGlobalContext& context = *GetShaderGlobalContext();
    std::string state = "none";
    for (const char* keyword : {"SHADOWS_DEPTH", "SHADOWS_CUBE", "SHADOWS_SCREEN"})
        if (context.keywords.IsEnabled(ShaderKeywordMap::Create(keyword)))
            state = keyword;
    state += GlobalTextureID("_ShadowMapTexture") != 0 ? " map" : " no map";
    s_DeferredShadowDraws.push_back(state);
    return true;
}

TEST_F(DeferredLightGeometryTest, ShadowedLightsLightWithTheMapOfThisRender)
{
    // A shadow-casting surface at the origin and a light behind the camera shining on it.
    AddRenderer("Test/DeferredCaster", {"Deferred", "ShadowCaster"});
    // Works only directly after AddRenderer, while the caster is still the last object.
    auto* caster = static_cast<RenderTestRenderer*>(m_Objects.back()->FindComponentOfType(TypeOf<RenderTestRenderer>()));
    caster->SetCastShadows(1);
    SetBuiltinMeshDrawFunction(&RecordDeferredShadowDraw);
    struct Case
    {
        int type;
        int qualityShadows;
        const char* draw;
    };
    // A spot light uses the depth keyword and a point light the cube keyword. In the third row the
    // quality level turns shadows off, and that overrules the light's own hard shadows: no keyword
    // and no map.
    const Case cases[] = {
        {kLightSpot, 1, "SHADOWS_DEPTH map"}, {kLightPoint, 2, "SHADOWS_CUBE map"}, {kLightSpot, 0, "none no map"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type * 10 + c.qualityShadows);
        UseShadowQuality(c.qualityShadows);
        // Three units from the caster at the origin and with a range of 10, so the caster is well
        // within reach.
        AddPointLight(Vector3f(0, 0, -3), 10.0f);
        auto* light = static_cast<Light*>(m_Objects.back()->FindComponentOfType(TypeOf<Light>()));
        light->SetLightType(c.type);
        light->SetShadowType(kShadowsHard);
        // A map left bound by the previous case would make the last case read "map" even though it
        // drew none.
        GetShaderGlobalContext()->properties.SetTexture(TexturePropertyName(InternPropertyName("_ShadowMapTexture")), nullptr);
        s_DeferredShadowDraws.clear();
        Render();
        EXPECT_EQ(s_DeferredShadowDraws, std::vector<std::string>{c.draw});
        EXPECT_FALSE(GetShaderGlobalContext()->keywords.IsEnabled(ShaderKeywordMap::Create("SHADOWS_DEPTH")))
            << "cleared after the lights";
        // Each case gets a light of its own, so the expected list has exactly one entry. Removing
        // it from the vector keeps TearDown from destroying it again.
        DestroyTestGameObject(m_Objects.back());
        m_Objects.pop_back();
    }
    SetManagerInTable(kManagerQualitySettings, nullptr);
}

// The exact log line of the marker buffer: flags 4 for stencil only, black, depth 1 and stencil
// 77. The clears of the paths themselves expect stencil 0, so this line cannot be mistaken for one
// of them.
constexpr char kShadowMapMarker[] = "Clear(4, 0, 0, 0, 0, 1, 77)";

Light* DeferredLightGeometryTest::AddMarkedShadowLight()
{
    AddPointLight(Vector3f(0, 0, -3), 10.0f);
    auto* light = static_cast<Light*>(m_Objects.back()->FindComponentOfType(TypeOf<Light>()));
    light->SetLightType(kLightSpot);
    light->SetShadowType(kShadowsHard);
    m_ShadowMapMarker = NewRenderingCommandBuffer(kMemRenderer);
    const float black[4] = {0, 0, 0, 0};
    // Produces one log line whenever the buffer is executed, so counting those lines counts the
    // renders of the light's map.
    m_ShadowMapMarker->ClearRenderTarget(kGfxClearStencil, black, 1.0f, 77);
    light->AddCommandBuffer(kLightEventBeforeShadowMap, m_ShadowMapMarker);
    return light;
}

void SetReceivesShadows(GameObject& object, bool receives)
{
    uint32_t& flags = static_cast<RenderTestRenderer*>(object.FindComponentOfType(TypeOf<RenderTestRenderer>()))
                          ->GetRenderDataForWriting()
                          .rendererFlags;
    // Clears the bit first and then sets it if wanted, so the call works from either state and
    // leaves the other renderer flags as they were.
    flags = (flags & ~(1u << kRendererFlagReceiveShadowsShift)) | (receives ? 1u << kRendererFlagReceiveShadowsShift : 0u);
}

// A light's map is drawn in its light pass, after the G-buffer, and only for receivers within the shadow distance. It
// stays for the rest of the camera render when the forward leftovers receive it (a directional light's only with the
// tier's cascades); otherwise it goes back once the light is drawn, and a transparent receiver has it drawn again.
TEST_F(DeferredLightGeometryTest, EachLightsMapIsDrawnInItsPassAndKeptOnlyForTheForwardObjects)
{
    // With a mesh function the spot and point lights can draw their volumes as in a normal render;
    // the recorded names are not checked here.
    SetBuiltinMeshDrawFunction(&RecordDeferredMeshDraw);
    AddRenderer("Test/DeferredCaster", {"Deferred", "ShadowCaster"});
    GameObject& deferredObject = *m_Objects.back();
    static_cast<RenderTestRenderer*>(deferredObject.FindComponentOfType(TypeOf<RenderTestRenderer>()))->SetCastShadows(1);
    AddRenderer("Test/ForwardReceiver", {"ForwardBase"});
    GameObject& forwardObject = *m_Objects.back();
    AddRenderer("Test/TransparentReceiver", {"ForwardBase"});
    GameObject& transparentObject = *m_Objects.back();
    // The front of m_Assets is the material of the renderer added just above. Queue 3000 moves
    // that object to the transparent stage, which runs after the opaque forward leftovers.
    static_cast<Material*>(m_Assets.front())->SetCustomRenderQueue(3000);
    UseShadowQuality(1);
    Light* light = AddMarkedShadowLight();
    struct Case
    {
        const char* name;
        int type;
        bool deferredReceives, forwardReceives, transparentReceives;
        bool tierCascades;
        int maps; // renders of the light's map in one camera render
    };
    // A count of 2 means the map was given back after the light pass and drawn again later. With a
    // transparent receiver alone it is 1 + 1 = 2. If an opaque leftover also receives, the map is
    // kept for it and the transparent object uses the same one, so the count is 1.
    const Case cases[] = {
        {"spot, a deferred receiver: drawn in the pass, given back", kLightSpot, true, false, false, false, 1},
        {"spot, no receiver: no map", kLightSpot, false, false, false, false, 0},
        {"spot, a forward leftover receives: kept for it", kLightSpot, true, true, false, false, 1},
        {"spot, a transparent receiver: drawn again for it", kLightSpot, true, false, true, false, 2},
        {"spot, leftover and transparent receivers: kept for both", kLightSpot, true, true, true, false, 1},
        {"point, a forward leftover receives: kept for it", kLightPoint, true, true, false, false, 1},
        {"directional without cascades, a leftover receives: drawn again", kLightDirectional, true, true, false, false, 2},
        {"directional with cascades, a leftover receives: kept", kLightDirectional, true, true, false, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        light->SetLightType(c.type);
        // Both deferred surfaces get the same flag. If one kept receiving, the row without a
        // receiver would still draw a map.
        SetReceivesShadows(*m_Objects.front(), c.deferredReceives); // the fixture's deferred surface
        SetReceivesShadows(deferredObject, c.deferredReceives);
        SetReceivesShadows(forwardObject, c.forwardReceives);
        SetReceivesShadows(transparentObject, c.transparentReceives);
        // Written for every row, so the setting of one case does not carry over to the next.
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
        {
            TierGraphicsSettings settings = m_Settings->GetTierSettings(tier);
            settings.useCascadedShadowMaps = c.tierCascades;
            m_Settings->SetTierSettings(tier, settings);
        }
        m_Device->ClearLog();
        LogCapture log; // this device draws a directional light's quad without a program, and has no mask shader
        Render();
        const std::vector<std::string>& calls = m_Device->GetLog();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), kShadowMapMarker), c.maps);
        const auto gbufferClear = std::find(calls.begin(), calls.end(), "Clear(7, 0, 0, 0, 0, 1, 0)");
        const auto firstMap = std::find(calls.begin(), calls.end(), kShadowMapMarker);
        ASSERT_NE(gbufferClear, calls.end());
        // Without a map the search returns the end of the log, which would pass this comparison
        // without proving anything.
        if (c.maps != 0)
            EXPECT_GT(firstMap - calls.begin(), gbufferClear - calls.begin()) << "drawn after the G-buffer, in the light pass";
        // A map kept for the forward objects must still be returned by the end of the camera
        // render, so nothing may be in use here in any row.
        EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0) << "every map back in the pool";
    }
}

// The forward path draws a light's map only when a visible object receives shadows within the light's reach.
TEST_F(DeferredLightGeometryTest, TheForwardPathDrawsAMapOnlyForALightWithAReceiver)
{
    // Path 1 is plain forward rendering, so there is no light pass: whether a map is drawn depends
    // on the receivers alone.
    m_Camera->SetRenderingPath(1);
    AddRenderer("Test/ForwardCaster", {"ForwardBase", "ShadowCaster"});
    GameObject& caster = *m_Objects.back();
    static_cast<RenderTestRenderer*>(caster.FindComponentOfType(TypeOf<RenderTestRenderer>()))->SetCastShadows(1);
    UseShadowQuality(1);
    Light* light = AddMarkedShadowLight();
    struct Case
    {
        const char* name;
        int type;
        bool receives;
        float range;
        int maps;
    };
    const Case cases[] = {
        {"spot, a receiver in its range", kLightSpot, true, 10.0f, 1},
        {"spot, no receiver", kLightSpot, false, 10.0f, 0},
        {"directional, a receiver", kLightDirectional, true, 10.0f, 1},
        {"directional, no receiver", kLightDirectional, false, 10.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        light->SetLightType(c.type);
        light->SetRange(c.range);
        // Both objects have to change together, because a single visible receiver within reach is
        // enough to bring the map back.
        SetReceivesShadows(*m_Objects.front(), c.receives); // the fixture's surface
        SetReceivesShadows(caster, c.receives);
        m_Device->ClearLog();
        LogCapture log; // this world has no screen-space shadow shader
        Render();
        const std::vector<std::string>& calls = m_Device->GetLog();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), kShadowMapMarker), c.maps);
        EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0) << "every map back in the pool";
    }
}

// Two eyes rendered one after the other, each with its own view a little to the side of the camera's.
class DeferredStereoTestVRDevice : public IVRDevice
{
public:
    // Only the methods below with real values shape the render. The begin and end hooks do
    // nothing, as the test judges by the device log.
    bool IsActive() const override { return true; }
    float GetAspect(const Rectf&, int, int) const override { return 2.0f; }
    Matrix4x4f GetEyeViewMatrix(int eye) const override
    {
        Matrix4x4f view;
        view.SetScale(Vector3f(1, 1, -1));
        Matrix4x4f offset;
        // Puts the eyes 0.03 to either side and the camera at z = -5. For eye 0 the world origin
        // moves to (0.03, 0, 5), and the flip of z makes it (0.03, 0, -5), five units ahead in
        // view space.
        offset.SetTranslate(Vector3f(eye == 0 ? 0.03f : -0.03f, 0.0f, 5.0f));
        return MatrixProduct(view, offset);
    }
    Matrix4x4f GetEyeProjectionMatrix(int) const override
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
        return projection;
    }
    void GetCullingMatrices(Matrix4x4f& view, Matrix4x4f& projection) const override
    {
        // Both eyes are culled with the first eye's matrices. The eyes are only 0.06 apart, so the
        // small test objects are visible to both.
        view = GetEyeViewMatrix(0);
        projection = GetEyeProjectionMatrix(0);
    }
    void CameraWillCull(const Camera&, Matrix4x4f& view, Matrix4x4f& projection) override
    {
        GetCullingMatrices(view, projection);
    }
    bool GetEyeViewport(int, const Rectf& cameraViewport, Rectf& out) const override
    {
        // Each eye covers the camera's whole viewport and not half of it.
        out = cameraViewport;
        return true;
    }
    float GetRenderScale() const override { return 1.0f; }
    // Forces the eyes to be rendered one after the other. The test counts on that, since it
    // expects a G-buffer clear for each eye.
    bool SupportsSinglePass(const Camera&) const override { return false; }
    bool GetSeparation(float& out) const override
    {
        // Matches the distance between the two offsets used in GetEyeViewMatrix, 0.03 + 0.03.
        out = 0.06f;
        return true;
    }
    void BeginCamera(Camera&, bool) override {}
    void BeginEye(Camera&, int, int) override {}
    void EndEye(Camera&, int) override {}
};

// A stereo camera's eyes share the maps of its render: the first eye's light pass draws the light's map, the second
// eye lights with it, and it goes back to the pool once, after the last eye.
// The light pre-pass draws its lights the same way: the map after the normals buffer, in the light's pass.
TEST_F(DeferredLightGeometryTest, TheLightPrePassDrawsALightsMapInItsPassToo)
{
    // The fixture is set up for the deferred path, so this path's capability flag, camera setting
    // and shader are added here.
    GetGraphicsCaps().largeMemoryFlag = 1;
    m_Camera->SetRenderingPath(2);
    UseBuiltinShader(kLegacyDeferredLighting, "Test/LegacyLighting");
    AddRenderer("Test/PrePassCaster", {"PrepassBase", "PrepassFinal", "ShadowCaster"});
    static_cast<RenderTestRenderer*>(m_Objects.back()->FindComponentOfType(TypeOf<RenderTestRenderer>()))->SetCastShadows(1);
    UseShadowQuality(1);
    AddMarkedShadowLight();
    m_Device->ClearLog();
    {
        LogCapture log;
        Render();
    }
    // This fixture's TearDown does not clear the legacy material, so the test does it itself while
    // the shader still exists.
    ClearLegacyDeferredMaterial();
    const std::vector<std::string>& calls = m_Device->GetLog();
    // Exactly one map also gives the order check below its meaning, since a missing marker would
    // count as the end of the log.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kShadowMapMarker), 1);
    const auto normalsClear = std::find(calls.begin(), calls.end(), "Clear(7, 0, 0, 0, 0, 1, 0)");
    const auto map = std::find(calls.begin(), calls.end(), kShadowMapMarker);
    ASSERT_NE(normalsClear, calls.end());
    EXPECT_LT(normalsClear - calls.begin(), map - calls.begin());
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0);
}

TEST_F(DeferredLightGeometryTest, TheEyesOfAStereoCameraLightWithTheMapTheFirstEyeDrew)
{
    SetBuiltinMeshDrawFunction(&RecordDeferredShadowDraw);
    AddRenderer("Test/DeferredCaster", {"Deferred", "ShadowCaster"});
    static_cast<RenderTestRenderer*>(m_Objects.back()->FindComponentOfType(TypeOf<RenderTestRenderer>()))->SetCastShadows(1);
    UseShadowQuality(1);
    AddMarkedShadowLight();
    DeferredStereoTestVRDevice vr;
    // The device is a local object. It is registered for the render and removed right after it,
    // before the checks, so an early return from an assertion cannot leave a dangling pointer.
    SetVRDevice(&vr);
    m_Camera->SetTargetTexture(nullptr); // a camera renders in stereo only to the screen
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    // This list is not emptied by the fixture, so draws recorded by an earlier test would
    // otherwise appear here.
    s_DeferredShadowDraws.clear();
    m_Device->ClearLog();
    {
        LogCapture log;
        // The camera now draws to the screen, which the fixture's Render does not cover.
        GetRenderManager().RenderCameras(0);
    }
    SetVRDevice(nullptr);
    const std::vector<std::string>& calls = m_Device->GetLog();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kShadowMapMarker), 1) << "one map for both eyes";
    const auto firstGBuffer = std::find(calls.begin(), calls.end(), "Clear(7, 0, 0, 0, 0, 1, 0)");
    const auto map = std::find(calls.begin(), calls.end(), kShadowMapMarker);
    ASSERT_NE(firstGBuffer, calls.end());
    ASSERT_NE(map, calls.end());
    EXPECT_LT(firstGBuffer - calls.begin(), map - calls.begin());
    // The search starts at the map, so a hit proves that another G-buffer was cleared after it.
    // The order is first eye, map, second eye.
    EXPECT_NE(std::find(map, calls.end(), "Clear(7, 0, 0, 0, 0, 1, 0)"), calls.end()) << "the second eye's G-buffer follows";
    // One volume draw for each eye, both with a map bound although only one was rendered.
    EXPECT_EQ(s_DeferredShadowDraws, (std::vector<std::string>{"SHADOWS_DEPTH map", "SHADOWS_DEPTH map"}));
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0) << "back in the pool after the last eye";
}
} // namespace

namespace
{
// The objects left to forward rendering draw their shadow-caster pass into the deferred depth when the main light
// casts shadows (its screen-space shadows read that depth) or the camera wants a depth texture.
TEST_F(DeferredShadingPathTest, BothPathsDrawTheForwardObjectsDepthForTheMainLightsShadows)
{
    // Both paths get their shader up front, so the cases can switch between 3 and 2 without
    // further setup.
    UseDeferredShadingShader();
    UseBuiltinShader(kLegacyDeferredLighting, "Test/LegacyLighting");
    GetGraphicsCaps().largeMemoryFlag = 1;
    AddRenderer("Test/ForwardCaster", {"ForwardBase", "ShadowCaster"});
    GameObject* sunObject = CreateGameObjectWithComponents(core::string("Sun"), "Transform", "Light", nullptr);
    m_Objects.push_back(sunObject);
    auto* sun = static_cast<Light*>(sunObject->FindComponentOfType(TypeOf<Light>()));
    sun->SetLightType(kLightDirectional);
    struct Case
    {
        int path;
        int shadowType;
        int depthTextureMode;
        int draws;
    };
    // Two draws of the object in every render: its forward pass and its caster pass in the camera's depth texture
    // (this device serves no deferred depth); a third in the deferred depth.
    const Case cases[] = {{3, kShadowsNone, 0, 2},
                          {3, kShadowsHard, 0, 3},
                          {3, kShadowsNone, kDepthTextureDepth, 3},
                          {2, kShadowsNone, 0, 2},
                          {2, kShadowsHard, 0, 3}};
    for (const Case& c : cases)
    {
        // Packs the inputs into one readable number, with the path in the hundreds.
        SCOPED_TRACE(c.path * 100 + c.shadowType * 10 + c.depthTextureMode);
        m_Camera->SetRenderingPath(c.path);
        // Set in every case because the camera remembers it; the rows after the one with a depth
        // texture depend on it returning to 0.
        m_Camera->SetDepthTextureMode(c.depthTextureMode);
        sun->SetShadowType(c.shadowType);
        s_DeferredNodeDraws = 0;
        Render();
        EXPECT_EQ(s_DeferredNodeDraws, c.draws);
    }
}

// The texture is combined from buffers the paths already have, so it needs only the combine
// shader. The first loop shows that nothing is published without it, the second that both paths
// publish it once the shader can be found by name.
TEST_F(DeferredShadingPathTest, BothPathsCombineTheDepthNormalsTextureFromTheirTargets)
{
    UseDeferredShadingShader();
    UseBuiltinShader(kLegacyDeferredLighting, "Test/LegacyLighting");
    GetGraphicsCaps().largeMemoryFlag = 1;
    AddRenderer("Test/BothPathsSurface", {"Deferred", "PrepassBase", "PrepassFinal"});
    m_Camera->SetDepthTextureMode(kDepthTextureDepthNormals);
    const TexturePropertyName name(InternPropertyName("_CameraDepthNormalsTexture"));
    for (int path : {3, 2})
    {
        SCOPED_TRACE(path);
        m_Camera->SetRenderingPath(path);
        // Clears what the other path may have published, so each pass of the loop proves its own
        // path.
        GetShaderGlobalContext()->properties.SetTexture(name, nullptr);
        Render();
        EXPECT_EQ(GlobalTextureID("_CameraDepthNormalsTexture"), 0u) << "without the combine shader";
    }
    Shader* combine = CreateTestShaderWithLightModes("Hidden/Internal-CombineDepthNormals", {nullptr});
    m_Assets.push_back(combine);
    ScriptMapper* mapper = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
    Object::AllocateAndRegisterInstanceID(mapper);
    // Placed at the front so that the mapper is destroyed before the shader it refers to.
    m_Assets.insert(m_Assets.begin(), mapper);
    mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(combine)] = "Hidden/Internal-CombineDepthNormals";
    // The entry was written straight into the map, so the index for lookups by name has to be
    // rebuilt before a render can find the shader.
    mapper->m_Shaders.RebuildNameIndex();
    SetManagerInTable(kManagerScriptMapper, mapper);
    for (int path : {3, 2})
    {
        SCOPED_TRACE(path);
        m_Camera->SetRenderingPath(path);
        GetShaderGlobalContext()->properties.SetTexture(name, nullptr);
        Render();
        EXPECT_NE(GlobalTextureID("_CameraDepthNormalsTexture"), 0u);
        EXPECT_EQ(GlobalTextureID("_LastCameraDepthNormalsTexture"), GlobalTextureID("_CameraDepthNormalsTexture"));
    }
}
} // namespace

namespace
{
// The main light's screen-space shadows read the camera's depth texture, which the deferred paths make from their
// own depth: its mask ("Screenspace ShadowMap", cleared to (1, 0, 1, 0)) is collected while the lights draw, after
// the G-buffer pass, not before the path runs.
TEST_F(DeferredShadingPathTest, BothPathsCollectTheMainLightsScreenSpaceShadowsAfterTheirGBuffer)
{
    UseDeferredShadingShader();
    UseBuiltinShader(kLegacyDeferredLighting, "Test/LegacyLighting");
    UseBuiltinShader(kScreenSpaceShadows, "Test/ScreenSpaceShadows");
    // The forward leftovers and the mask of a directional light depend on the tier's cascades, so
    // they are turned on whichever tier is active.
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        TierGraphicsSettings settings = m_Settings->GetTierSettings(tier);
        settings.useCascadedShadowMaps = true;
        m_Settings->SetTierSettings(tier, settings);
    }
    GetGraphicsCaps().largeMemoryFlag = 1;
    SettingsTestObject<QualitySettings> quality;
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    levels.push_back(MakeDefaultQualitySetting(0));
    levels[0].shadows = 1;
    levels[0].shadowDistance = 50.0f;
    quality->SetLevels(levels, 0);
    // The table points at a local object here, which is why the last line of the test takes it out
    // again.
    SetManagerInTable(kManagerQualitySettings, &*quality);
    AddRenderer("Test/BothPathsCaster", {"Deferred", "PrepassBase", "PrepassFinal", "ShadowCaster"});
    static_cast<RenderTestRenderer*>(m_Objects.back()->FindComponentOfType(TypeOf<RenderTestRenderer>()))->SetCastShadows(1);
    GameObject* sunObject = CreateGameObjectWithComponents(core::string("Sun"), "Transform", "Light", nullptr);
    m_Objects.push_back(sunObject);
    auto* sun = static_cast<Light*>(sunObject->FindComponentOfType(TypeOf<Light>()));
    sun->SetLightType(kLightDirectional);
    sun->SetShadowType(kShadowsHard);
    struct Case
    {
        int path;
        const char* firstPathClear; // the G-buffer's clear, or the legacy normals buffer's
    };
    for (const Case& c : {Case{3, "Clear(7, 0, 0, 0, 0, 1, 0)"}, Case{2, "Clear(7, 0, 0, 0, 0, 1, 0)"}})
    {
        SCOPED_TRACE(c.path);
        m_Camera->SetRenderingPath(c.path);
        m_Device->ClearLog();
        LogCapture log; // the test device binds no program for the collector's quad, which it reports
        Render();
        const std::vector<std::string>& calls = m_Device->GetLog();
        const auto pathClear = std::find(calls.begin(), calls.end(), c.firstPathClear);
        // Flags 1 with the colour (1, 0, 1, 0), then depth 1 and stencil 0. The colour is what
        // tells this clear apart from the others in the log.
        const auto maskClear = std::find(calls.begin(), calls.end(), "Clear(1, 1, 0, 1, 0, 1, 0)");
        ASSERT_NE(pathClear, calls.end());
        ASSERT_NE(maskClear, calls.end()) << "the mask was collected";
        EXPECT_LT(pathClear - calls.begin(), maskClear - calls.begin());
        // Being collected once also rules out an extra mask made before the path runs, which the
        // order check on the first match would catch only partly.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Clear(1, 1, 0, 1, 0, 1, 0)"), 1);
    }
    SetManagerInTable(kManagerQualitySettings, nullptr);
}
} // namespace

TEST_F(DeferredLightGeometryTest, AReflectionProbeAroundTheWholeViewIsAQuadAndOneAheadItsBox)
{
    UseBuiltinShader(kDeferredReflections, "Test/DeferredReflections");
    SetBuiltinMeshDrawFunction(&RecordDeferredMeshDraw);
    // Sets position, box and blend distance of a new probe. The blend distance is 0 so that the
    // box alone decides which planes it crosses.
    auto addProbe = [&](const Vector3f& position, float boxSize)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("Probe"), "Transform", "ReflectionProbe", nullptr);
        m_Objects.push_back(object);
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        auto* probe = static_cast<ReflectionProbe*>(object->FindComponentOfType(TypeOf<ReflectionProbe>()));
        ReflectionProbeSettings settings = probe->GetSettings();
        settings.m_BoxSize = Vector3f(boxSize, boxSize, boxSize);
        settings.m_BlendDistance = 0.0f;
        probe->SetSettings(settings);
    };
    // Half the box is 2500 units, well past the far plane at 1000, so its faces lie outside the
    // view and a quad has to stand in.
    addProbe(Vector3f(0, 0, -5), 5000.0f); // holds the camera and reaches past the far plane
    addProbe(Vector3f(0, 0, 5), 1.0f);     // ten units ahead
    // Runs after the probes have their final position and size, so the table the render reads is
    // built from those values.
    GetReflectionProbes().RebuildTable();
    Render();
    EXPECT_EQ(s_DeferredMeshDraws, (std::vector<std::string>{"Cube.fbx"})) << "only the probe ahead draws its box";
    // The probes are destroyed first and the table rebuilt afterwards, so it does not keep entries
    // for dead probes. The vector is emptied because TearDown would otherwise destroy the objects
    // again.
    for (GameObject* object : m_Objects)
        DestroyTestGameObject(object);
    m_Objects.clear();
    GetReflectionProbes().RebuildTable();
}

TEST_F(DeferredShadingPathTest, ObjectsDrawnForwardJoinTheDepthNormalsTextureThroughTheirRenderType)
{
    UseDeferredShadingShader();
    m_Camera->SetDepthTextureMode(kDepthTextureDepthNormals);
    Shader* combine = CreateTestShaderWithLightModes("Hidden/Internal-CombineDepthNormals", {nullptr});
    m_Assets.push_back(combine);
    ScriptMapper* mapper = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
    Object::AllocateAndRegisterInstanceID(mapper);
    m_Assets.insert(m_Assets.begin(), mapper);
    mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(combine)] = "Hidden/Internal-CombineDepthNormals";
    mapper->m_Shaders.RebuildNameIndex();
    SetManagerInTable(kManagerScriptMapper, mapper);
    // A forward-only opaque object: the G-buffer leaves it to the forward path.
    Shader* forward = CreateTestShaderWithCaster("Test/ForwardOpaque", false, "Opaque");
    Material* material = Material::CreateMaterial(*forward, 0);
    m_Assets.insert(m_Assets.begin(), material);
    m_Assets.push_back(forward);
    RenderTestRenderer* renderer = CreateTestRendererObject("forward");
    renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    renderer->SetMaterial(0, material);
    m_Objects.push_back(&renderer->GetGameObject());

    Render();
    EXPECT_EQ(s_DeferredNodeDraws, 1) << "without a depth-normals shader: the forward draw only";
    // The third argument is the render type. It equals the one of the forward object's shader, and
    // that match is what selects the pass used to draw the object's depth and normals.
    Shader* depthNormals = CreateTestShaderWithCaster("Test/DepthNormals", false, "Opaque");
    m_Assets.push_back(depthNormals);
    BuiltinShaderSettings setting;
    setting.m_Mode = 1;
    setting.m_Shader = ShaderReference(depthNormals->GetInstanceID());
    m_Settings->SetBuiltinShaderSettings(kDepthNormals, setting);
    // Reset so that the 2 below belongs to this render alone.
    s_DeferredNodeDraws = 0;
    Render();
    EXPECT_EQ(s_DeferredNodeDraws, 2) << "the forward draw, then its depth and normals";
}

TEST_F(DeferredShadingPathTest, ForwardAndVertexLitCamerasDrawOnlyThePassesTheirLightingHas)
{
    // Offers six passes, more than any one path may use. ForwardAdd waits for additional lights
    // and VertexLM for a lightmap, so neither is drawn; the pass without a light mode is drawn by
    // both paths.
    AddRenderer("Test/BaseAddVertex", {"ForwardBase", "ForwardAdd", "Vertex", "Vertex", "VertexLM", nullptr});
    struct Case
    {
        int path;
        int draws;
    };
    // No lights: forward draws its base pass and the always pass; vertex lit its two vertex passes and the always
    // pass (the object has no lightmap).
    const Case cases[] = {{1, 2}, {0, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        m_Camera->SetRenderingPath(c.path);
        s_DeferredNodeDraws = 0;
        Render();
        EXPECT_EQ(s_DeferredNodeDraws, c.draws);
    }
}

// The check on the number of passes must come before a material is made, and a refusal must not be
// remembered as a success. The second half shows how the cached material behaves once the setting
// names a usable shader.
TEST_F(DeferredShadingPathTest, AShadingShaderWithTooFewPassesIsReportedAndGetsNoMaterial)
{
    Shader* onePass = CreateTestShaderWithLightModes("Test/OnePassDeferred", {nullptr});
    m_Assets.push_back(onePass);
    BuiltinShaderSettings setting;
    setting.m_Mode = 1;
    setting.m_Shader = ShaderReference(onePass->GetInstanceID());
    m_Settings->SetBuiltinShaderSettings(kDeferredShading, setting);
    SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
    AddRenderer("Test/DeferredSurface", {"Deferred"});
    // Counts all loaded materials, including the one of the surface added above, so only the
    // difference between two calls has a meaning.
    const auto materialCount = []
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<Material>(), materials, false);
        return materials.size();
    };
    const size_t materialsBefore = materialCount();
    InstanceID cached = kInstanceIDNone;
    // Runs twice to show that the refusal repeats: each call reports it again, returns null and
    // leaves no material behind.
    for (int render = 0; render < 2; ++render)
    {
        LogCapture log;
        EXPECT_EQ(GetBuiltinShaderMaterial(kDeferredShading, cached, 2), nullptr);
        EXPECT_TRUE(log.Contains("This custom render path shader needs to have at least 2 passes."));
    }
    EXPECT_EQ(materialCount(), materialsBefore) << "no material made for it";
    // A shader that serves: one material, which follows the setting to another two-pass shader.
    UseDeferredShadingShader();
    Material* material = GetBuiltinShaderMaterial(kDeferredShading, cached, 2);
    ASSERT_NE(material, nullptr);
    Shader* other = CreateTestShaderWithLightModes("Test/OtherDeferred", {nullptr, nullptr});
    m_Assets.push_back(other);
    setting.m_Shader = ShaderReference(other->GetInstanceID());
    m_Settings->SetBuiltinShaderSettings(kDeferredShading, setting);
    // The cached ID leads back to the same material, and only its shader is exchanged. Code
    // holding the material across a settings change therefore keeps a valid pointer.
    EXPECT_EQ(GetBuiltinShaderMaterial(kDeferredShading, cached, 2), material);
    EXPECT_EQ(material->GetShader(), other);
    // The test takes over the destruction of this material. At the front it goes before both
    // shaders.
    m_Assets.insert(m_Assets.begin(), material);
}

// Colour comes from one texture and depth from another. The G-buffer pass must bind the depth
// surface it was given, so that later forward draws and the caller see the same depth.
TEST_F(DeferredShadingPathTest, ExplicitTargetBuffersLendTheirDepthBufferToTheGBuffer)
{
    UseDeferredShadingShader();
    AddRenderer("Test/DeferredSurface", {"Deferred"});
    RenderTexture* color = MakeTarget(0);
    RenderTexture* depth = MakeTarget(0);
    // The surfaces are asked for below, before any render would have created them.
    ASSERT_TRUE(color->Create() && depth->Create());
    m_Camera->SetTargetTexture(nullptr);
    RenderSurfaceBase* colorSurface = color->GetColorSurface();
    m_Camera->SetTargetBuffersImpl(nullptr, 1, &colorSurface, depth->GetDepthSurface(), &color);
    // Both entry points are called and the count must be exactly 1, so the camera with explicit
    // buffers is drawn by one of them and not by both.
    Render();
    GetRenderManager().RenderCameras(0);
    ASSERT_EQ(s_DeferredNodeDraws, 1);
    EXPECT_EQ(s_DrawnDepth, depth->GetDepthSurface()) << "not the colour texture's own depth buffer";
    // Takes the explicit buffers off the camera before TearDown destroys the textures behind them.
    m_Camera->SetTargetTexture(nullptr);
}
