// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Camera render set-up and clearing, the device matrix scopes, the render loop's draw records and sort distances,
// the forward pass filter and the per-object built-in value trackers, on a recording null device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Billboard/BillboardParameters.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The pointer leads into the device's own value storage, so it reflects whatever was written last.
// For a parameter that spans several vectors, the following ones are reached by stepping four
// floats at a time, as the clip plane check does.
const float* BuiltinVector(GfxDevice& device, const char* name)
{
    return device.GetBuiltinParamValues().vectors[BuiltinVectorSlot(name)];
}

void ExpectVector(const float* actual, float x, float y, float z, float w, float tolerance)
{
    EXPECT_NEAR(actual[0], x, tolerance);
    EXPECT_NEAR(actual[1], y, tolerance);
    EXPECT_NEAR(actual[2], z, tolerance);
    EXPECT_NEAR(actual[3], w, tolerance);
}

// The tolerance is absolute, not relative, so it suits matrices whose elements are small. The
// element number in the message is the index into m_Data.
void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], 1e-5f) << "element " << i;
}

// The device is a member, so it exists before SetUp creates the camera and outlives TearDown,
// which destroys the camera. Tests read the recorded device calls as strings and usually clear the
// log just before the call they examine.
class CameraRenderingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With 200 by 100 pixels, the right half of the screen is a 100 by 100 square. Tests that
        // use that viewport therefore expect x = 100, width = 100 and an aspect of 1.
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Render Camera");
    }
    void TearDown() override
    {
        DestroyTestGameObject(&m_Camera->GetGameObject());
        // The screen size lives outside the fixture, so it is put back for the tests that run
        // afterwards.
        SetRenderTestScreenSize(1280, 720);
    }

    ScopedTestGfxDevice m_Device;
    Camera* m_Camera = nullptr;
};

// Runs ClearCamera directly, without going through a camera's own flags. The first number in the
// recorded Clear call is the mask of what is cleared: 1 is colour and 6 is the rest, so 7 is
// everything.
TEST_F(CameraRenderingTest, ClearKindsClearTheBitsTheCameraAsksFor)
{
    struct ClearCase
    {
        uint32_t kind;
        bool hasSkybox;
        bool colorOnly;
        const char* expected; // null: nothing cleared
    };
    // Colour-only keeps just bit 1 of the mask. A solid colour clear goes from 7 to 1, while a
    // depth clear goes from 6 to 0 and so issues no call. A skybox clear drops the colour bit only
    // when there is a skybox to draw; without one it falls back to the full clear.
    const ClearCase cases[] = {
        {kCameraClearSolidColor, false, false, "Clear(7, 0.25, 0.5, 0.75, 1, 1, 0)"},
        {kCameraClearDepth, false, false, "Clear(6, 0.25, 0.5, 0.75, 1, 1, 0)"},
        {kCameraClearNothing, false, false, nullptr},
        {kCameraClearSkybox, false, false, "Clear(7, 0.25, 0.5, 0.75, 1, 1, 0)"},
        {kCameraClearSkybox, true, false, "Clear(6, 0.25, 0.5, 0.75, 1, 1, 0)"},
        {kCameraClearSolidColor, false, true, "Clear(1, 0.25, 0.5, 0.75, 1, 1, 0)"},
        {kCameraClearDepth, false, true, nullptr},
    };
    for (const ClearCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " skybox " << c.hasSkybox << " colour only " << c.colorOnly);
        // As in a camera render, the viewport is the rectangle being cleared.
        m_Device->SetViewport(RectInt{10, 5, 20, 30});
        // The log is emptied after the viewport is set, so the exact log sizes below count only
        // what ClearCamera does.
        m_Device->ClearLog();
        // The x of 10.4 is deliberately fractional: the scissor rectangle expected below starts at
        // pixel 10, so the conversion to whole pixels is covered too.
        ClearCamera(c.kind, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), c.hasSkybox, c.colorOnly, Rectf(10.4f, 5.0f, 20.0f, 30.0f));
        EXPECT_EQ(m_Device->CountCalls("Clear("), c.expected != nullptr ? 1 : 0);
        const std::vector<std::string>& log = m_Device->GetLog();
        if (c.expected == nullptr)
        {
            // When nothing is to be cleared, the scissor must not be touched either, so the whole
            // log has to be empty and not merely free of Clear calls.
            EXPECT_TRUE(log.empty());
            continue;
        }
        // This one is fatal because the next lines index the log. The clear has to sit between the
        // two scissor calls: the first confines it to the rectangle, and the last keeps that
        // rectangle from clipping later draws.
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0], "SetScissorRect(10, 5, 20, 30)");
        EXPECT_EQ(log[1], c.expected);
        EXPECT_EQ(log[2], "DisableScissor");
    }
}

// Checks that the camera hands its own settings to the clear. The normalized rectangle (0.5, 0,
// 0.5, 1) on a 200 by 100 screen becomes the pixel rectangle (100, 0, 100, 100).
TEST_F(CameraRenderingTest, CameraClearUsesItsFlagsColourAndPixelRectangle)
{
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    m_Camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.25f));
    // Binding the target comes before the log is emptied, so its calls do not shift the indices
    // checked below.
    m_Camera->ActivateRenderTarget();
    m_Device->ClearLog();
    m_Camera->Clear(false);
    ASSERT_EQ(m_Device->GetLog().size(), 3u);
    EXPECT_EQ(m_Device->GetLog()[0], "SetScissorRect(100, 0, 100, 100)");
    EXPECT_EQ(m_Device->GetLog()[1], "Clear(7, 0.5, 0.5, 0.5, 0.25, 1, 0)");
    // A skybox clear without a skybox material is a full clear with the background colour.
    m_Camera->SetClearFlags(kCameraClearSkybox);
    m_Device->ClearLog();
    m_Camera->Clear(false);
    EXPECT_EQ(m_Device->GetLog()[1], "Clear(7, 0.5, 0.5, 0.5, 0.25, 1, 0)");
}

TEST(CameraUtil, GammaToLinearFollowsTheSRGBCurve)
{
    EXPECT_NEAR(GammaToLinearChannel(0.5f), 0.214f, 0.001f);
    EXPECT_FLOAT_EQ(GammaToLinearChannel(0.04f), 0.04f / 12.92f);
    EXPECT_FLOAT_EQ(GammaToLinearChannel(1.0f), 1.0f);
    EXPECT_NEAR(GammaToLinearChannel(2.0f), std::pow(2.0f, 2.2f), 1e-5f);
}

// Goes from the camera's settings to the values shaders read. The position has three different
// components, so a swapped or negated axis shows up in the checks.
TEST_F(CameraRenderingTest, SetupInstallsViewportMatricesAndCameraValues)
{
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    static_cast<Transform*>(m_Camera->GetGameObject().FindComponentOfType(TypeOf<Transform>()))
        ->SetPosition(Vector3f(1.0f, 2.0f, -3.0f));
    ShaderGlobalContext context;
    m_Device->ClearLog();
    m_Camera->SetupRender(context, kRenderFlagActivateTarget);
    // Without a target texture the back buffer is bound, then the camera's viewport set.
    ASSERT_GE(m_Device->GetLog().size(), 2u);
    EXPECT_EQ(m_Device->GetLog()[0], "SetRenderTargetsImpl(colors=[0:0/0] depth=0:0/0 flags=0x0 mip=0 face=-1 slice=0)");
    EXPECT_EQ(m_Device->GetLog()[1], "SetViewport(100, 0, 100, 100)");
    GfxDevice& device = *m_Device;
    ExpectMatrixNear(device.GetProjectionMatrix(), m_Camera->GetProjectionMatrix());
    ExpectMatrixNear(device.GetViewMatrix(), m_Camera->GetWorldToCameraMatrix());
    ExpectVector(BuiltinVector(device, "_WorldSpaceCameraPos"), 1.0f, 2.0f, -3.0f, 0.0f, 1e-5f);
    // The last two components are 1 + 1/width and 1 + 1/height, here 1 + 1/100 = 1.01. The sizes
    // are those of the camera's viewport, not of the 200 pixel wide screen.
    ExpectVector(BuiltinVector(device, "_ScreenParams"), 100.0f, 100.0f, 1.01f, 1.01f, 1e-5f);
    // After the leading 1 come the near distance, the far distance and 1/far, which is 1/1000
    // here.
    ExpectVector(BuiltinVector(device, "_ProjectionParams"), 1.0f, 0.3f, 1000.0f, 0.001f, 1e-5f);
    // Near 0.3, far 1000, normal depth buffer.
    const float r = 1000.0f / 0.3f;
    // With r about 3333.33 the expected vector is roughly (-3332.33, 3333.33, -3.332, 3.333). The
    // first two are far larger than the other values tested here, and neighbouring floats of that
    // size are more than 1e-5 apart, hence the looser tolerance.
    ExpectVector(BuiltinVector(device, "_ZBufferParams"), 1.0f - r, r, (1.0f - r) / 1000.0f, r / 1000.0f, 0.01f);
    EXPECT_EQ(BuiltinVector(device, "korva_OrthoParams")[3], 0.0f);
    // Camera space with +Z forward: the camera's position maps to the origin, a point ahead has positive z.
    const Matrix4x4f& worldToCamera = device.GetBuiltinParamValues().matrices[BuiltinMatrixSlotIndex("korva_WorldToCamera")];
    // The camera stands at z = -3 and the point at z = 2 with the same x and y, so the result is 2
    // - (-3) = 5 straight ahead.
    const Vector3f ahead = worldToCamera.MultiplyPoint3(Vector3f(1.0f, 2.0f, 2.0f));
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.z, 5.0f, 1e-5f);
    // The near clip plane faces forward: the camera's position is outside, a point one unit ahead inside.
    const float* nearPlane = BuiltinVector(device, "korva_CameraWorldClipPlanes") + 4 * 4;
    EXPECT_NEAR(nearPlane[2], 1.0f, 1e-4f);
    // Only the z term and the constant are needed because the camera looks along +Z. The near
    // plane stands at world z = -3 + 0.3 = -2.7, so the constant is about 2.7: the camera's
    // position gives -0.3 and the point one unit ahead gives 0.7.
    EXPECT_LT(nearPlane[2] * -3.0f + nearPlane[3], 0.0f);
    EXPECT_GT(nearPlane[2] * -2.0f + nearPlane[3], 0.0f);

    m_Camera->SetOrthographic(true);
    m_Camera->SetupRender(context, 0);
    // The last component tells the projections apart: 0 for the perspective camera above, 1 now.
    // The viewport is square, so the first two components are equal.
    ExpectVector(BuiltinVector(device, "korva_OrthoParams"), 5.0f, 5.0f, 0.0f, 1.0f, 1e-5f);
}

// Nests two scopes, each with its own matrices, to prove that every scope puts back what it found
// on entry and not some fixed default.
TEST(CameraUtil, MatrixScopesRestoreTheOuterMatricesInOrder)
{
    ScopedTestGfxDevice device;
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(0, 0, -4));
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    {
        // The scope has to be constructed before anything is loaded, because what it restores is
        // the state at its construction.
        DeviceMVPMatricesState outer(*device);
        LoadOrthoMatrices(*device, -1.0f, 100.0f);
        {
            DeviceMVPMatricesState inner(*device);
            // The inner scope uses a different rectangle so that a failed restore is visible: in a
            // 64 wide projection the x of 0.5 would land near -0.98 instead of 0.
            LoadRectOrthoMatrices(Rectf(0, 0, 64, 32), *device, true);
            device->SetWorldMatrix(Matrix4x4f::identity);
        }
        // Back to the unit square: its centre lands in the middle of clip space.
        const Vector3f centre = device->GetProjectionMatrix().MultiplyPoint3(Vector3f(0.5f, 0.5f, 0.0f));
        EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
        EXPECT_NEAR(centre.y, 0.0f, 1e-6f);
        ExpectMatrixNear(device->GetViewMatrix(), Matrix4x4f::identity);
    }
    // All three matrices differ from one another and from identity, so a scope that mixes them up
    // or leaves one out fails here.
    ExpectMatrixNear(device->GetProjectionMatrix(), projection);
    ExpectMatrixNear(device->GetViewMatrix(), view);
    ExpectMatrixNear(device->GetWorldMatrix(), world);
    // Without single-pass stereo the stereo scope leaves the constants alone.
    device->ClearLog();
    {
        // Constructed and destroyed at once. The log is checked after the closing brace, so both
        // ends of the scope are covered.
        DeviceStereoMatricesState stereo(*device);
    }
    EXPECT_TRUE(device->GetLog().empty());
}

// This scope is checked for the view and projection matrices only; the world matrix takes no part
// in the test.
TEST(CameraUtil, ViewProjectionScopeAndDisplayPixelMatrices)
{
    ScopedTestGfxDevice device;
    Matrix4x4f view, projection;
    view.SetTranslate(Vector3f(0, 0, -4));
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    {
        DeviceViewProjMatricesState scope(*device);
        // The size is changed before the matrices are loaded because both the viewport and the
        // projection expected below come from the display's pixel size.
        SetRenderTestScreenSize(200, 100);
        LoadDisplayPixelMatrices(*device, 0);
        EXPECT_EQ(device->GetViewport().width, 200);
        EXPECT_EQ(device->GetViewport().height, 100);
        // Pixel (200, 100) is the top right corner of clip space.
        const Vector3f corner = device->GetProjectionMatrix().MultiplyPoint3(Vector3f(200.0f, 100.0f, 0.0f));
        EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
        EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
        ExpectMatrixNear(device->GetViewMatrix(), Matrix4x4f::identity);
        // There is no fixture to put the screen size back, so the test does it itself. The checks
        // above are non-fatal, so a failed one does not skip this line.
        SetRenderTestScreenSize(1280, 720);
    }
    ExpectMatrixNear(device->GetProjectionMatrix(), projection);
    ExpectMatrixNear(device->GetViewMatrix(), view);
}

// The adjusted matrix must equal one built from scratch with the same field of view or box and the
// new depth range. Comparing all sixteen elements also catches changes to terms that have nothing
// to do with depth. Perspective and orthographic matrices store depth differently, so each has its
// own case.
TEST(CameraUtil, AdjustDepthRangeReplacesOnlyTheDepthTerms)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    Matrix4x4f expected;
    expected.SetPerspective(60.0f, 1.5f, 0.003f, 1000.0f);
    ExpectMatrixNear(AdjustDepthRange(perspective, 0.003f, 1000.0f), expected);
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 2, -1, 1, 0.3f, 100.0f);
    expected.SetOrtho(-2, 2, -1, 1, 1.0f, 50.0f);
    ExpectMatrixNear(AdjustDepthRange(ortho, 1.0f, 50.0f), expected);
}

// A built shader of one subshader whose passes have the given light modes (null: no tag), queue 2000.
Shader* CreateForwardTestShader(const std::vector<const char*>& lightModes)
{
    // The shader is described in memory in its serialized form, which avoids compiling any source.
    // The passes carry a name and tags but no programs.
    SerializedShader parsed;
    parsed.m_Name = "Test/Forward";
    SerializedSubShader subShader;
    for (const char* lightMode : lightModes)
    {
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_State.m_Name = lightMode != nullptr ? lightMode : "PLAIN";
        // Tags are stored as a pair of ids, one for the key and one for the value. A null light
        // mode leaves the tag out altogether, which is not the same as an empty one.
        if (lightMode != nullptr)
            pass.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init(lightMode);
        subShader.m_Passes.push_back(pass);
    }
    parsed.m_SubShaders.push_back(subShader);
    Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    // The order of the steps matters: the object gets its instance ID, then its parsed form is
    // filled in, and only then do the two load steps run on it. The caller owns the result and has
    // to destroy it.
    Object::AllocateAndRegisterInstanceID(shader);
    *shader->GetParsedForm() = parsed;
    shader->m_ShaderIsBaked = false;
    shader->AwakeAfterLoadThreaded();
    shader->PostLoad();
    return shader;
}

// Builds render object lists from hand-made nodes, with a context that has no camera. A test calls
// AddNode for each node, adjusts the returned node's render data, calls Build once and then reads
// the context's opaque and transparent lists.
class RenderLoopRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture log; // passes without programs: the shader reports it is not supported
        m_Shader = CreateForwardTestShader({nullptr});
        m_Material.m_Shader = m_Shader;
        // The value returns in the upper bits of each record's material sort key, where a test
        // looks for it.
        m_Material.m_Owner = 3;
        m_Context.worldToCameraMatrix.SetScale(Vector3f(1, 1, -1)); // camera at the origin looking along +Z
    }
    void TearDown() override { DestroyTestObject(m_Shader); }

    // The node keeps only a pointer to the slots, so the caller's vector must stay alive and must
    // not grow until Build has run. The returned reference is into m_Nodes and dies if a later
    // call makes that vector reallocate, so a test that adds several nodes reserves room first.
    RenderNode& AddNode(std::vector<RenderNodeMaterial>& slots, const Vector3f& center)
    {
        RenderNode& node = m_Nodes.emplace_back();
        node = RenderNode{};
        node.worldBounds = AABB(center, Vector3f(1, 1, 1));
        node.renderData = RendererRenderData{};
        node.materials = slots.data();
        node.materialCount = static_cast<int>(slots.size());
        return node;
    }
    // The node pointer and count are taken here and not in AddNode, since adding nodes can move
    // the array. Nodes added afterwards are not seen by the context.
    void Build()
    {
        m_Context.visibleNodes = m_Nodes.data();
        m_Context.visibleNodeCount = static_cast<int>(m_Nodes.size());
        BuildRenderObjectLists(m_Context, nullptr, 0);
    }

    Shader* m_Shader = nullptr;
    SharedMaterialData m_Material;
    std::vector<RenderNode> m_Nodes;
    RenderLoopContext m_Context{nullptr};
};

// Covers the boundary between the two lists: queue 2500 is still opaque and 2501 is the first
// transparent one. One node with four slots ends up in both lists.
TEST_F(RenderLoopRecordsTest, SlotsSplitAtQueue2500AndShadowsOnlyNodesAreSkipped)
{
    m_Nodes.reserve(4);
    // The second value of a slot is its queue; -1 defers to the shader. The slots therefore
    // resolve to 2000, 2500, 2501 and 3000, two for each list.
    std::vector<RenderNodeMaterial> slots = {{&m_Material, -1}, {&m_Material, 2500}, {&m_Material, 2501}, {&m_Material, 3000}};
    AddNode(slots, Vector3f(0, 0, 10));
    std::vector<RenderNodeMaterial> one = {{&m_Material, -1}};
    RenderNode& shadowsOnly = AddNode(one, Vector3f(0, 0, 5));
    // The shadow casting mode is a field inside the flags, and the value 3 there means shadows
    // only. The node is nearer than the other one, so distance cannot be why it is left out.
    shadowsOnly.renderData.rendererFlags = 3u << kRendererFlagCastShadowsShift;
    Build();
    ASSERT_EQ(m_Context.opaqueObjects.size(), 2u);
    ASSERT_EQ(m_Context.transparentObjects.size(), 2u);
    EXPECT_EQ(m_Context.opaqueObjects[0].queueIndex, 2000); // the shader's queue
    EXPECT_EQ(m_Context.opaqueObjects[1].queueIndex, 2500);
    EXPECT_EQ(m_Context.transparentObjects[0].queueIndex, 2501);
    for (const RenderObjectData& record : m_Context.opaqueObjects)
    {
        // Each opaque record comes from the first node, which together with the list sizes shows
        // that the shadows-only node added nothing.
        EXPECT_EQ(record.nodeIndex, 0u);
        EXPECT_EQ(record.subShaderIndex, 0xFFFF);
        EXPECT_EQ(record.shader, m_Shader);
        EXPECT_FLOAT_EQ(record.cameraDepth, 10.0f);
        // The sort distance is the negated squared distance, -(10 * 10), while the camera depth
        // above stays the plain 10.
        EXPECT_FLOAT_EQ(record.sortDistance, -100.0f);
        EXPECT_EQ(record.materialSortKey >> 20, 3u);
    }
    // The slot index is kept through the split, so a record still leads back to its material: the
    // one at queue 2500 came from slot 1.
    EXPECT_EQ(m_Context.opaqueObjects[1].GetMaterialSlot(), 1);
}

// A statically batched node owns a range of submeshes, here 5 and 6. Slots 0 and 1 map to them in
// turn, while slot 2 would give 7, which is outside the range, and is held at 5 + 2 - 1 = 6.
TEST_F(RenderLoopRecordsTest, StaticBatchedSlotsBeyondTheRangeUseTheLastSubmesh)
{
    std::vector<RenderNodeMaterial> slots(3, RenderNodeMaterial{&m_Material, -1});
    RenderNode& node = AddNode(slots, Vector3f(0, 0, 1));
    node.renderData.firstSubMesh = 5;
    node.renderData.subMeshCount = 2;
    Build();
    ASSERT_EQ(m_Context.opaqueObjects.size(), 3u);
    EXPECT_EQ(m_Context.opaqueObjects[0].subMeshIndex, 5);
    EXPECT_EQ(m_Context.opaqueObjects[1].subMeshIndex, 6);
    EXPECT_EQ(m_Context.opaqueObjects[2].subMeshIndex, 6);
}

TEST(RenderLoop, SortDistancesFollowTheTransparencyMode)
{
    RenderLoopContext context(nullptr);
    // Negating z gives a view space in which points ahead have negative z, so the test point (0,
    // 3, 4) has a view z of -4.
    context.worldToCameraMatrix.SetScale(Vector3f(1, 1, -1));
    context.cameraPosition = Vector3f(0, 0, 0);
    context.customSortAxis = Vector3f(0, 1, 0);
    struct SortCase
    {
        int mode;
        float bias;
        float expected;
    };
    // Without a bias the squared distance is used as it is. A bias applies to the true distance,
    // so it is added before squaring: the length is 5, and (5 + 1)^2 = 36. The results are all
    // negative, so in each mode a farther point gets the lower number.
    const SortCase cases[] = {
        {kTransparencySortPerspective, 0.0f, -25.0f}, // -(3^2 + 4^2)
        {kTransparencySortPerspective, 1.0f, -36.0f}, // -(5 + 1)^2
        {kTransparencySortOrthographic, 1.0f, -5.0f}, // view z -4, minus the bias
        {kTransparencySortCustomAxis, 0.5f, -3.5f},   // -(dot(p, axis) + bias)
    };
    for (const SortCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        context.transparencySortMode = c.mode;
        float distance = 0.0f, viewZ = 0.0f;
        CalculateSortDistances(context, Vector3f(0, 3, 4), c.bias, &distance, &viewZ);
        EXPECT_FLOAT_EQ(distance, c.expected);
        // The view z is returned separately and must ignore both the mode and the bias.
        EXPECT_FLOAT_EQ(viewZ, -4.0f);
    }
}

TEST(ForwardPath, PassFilterFollowsLightModesAndLighting)
{
    Glimstack::Pass* pass = new Glimstack::Pass(Glimstack::kPassNormal);
    struct PassCase
    {
        int lightMode;
        bool lightmapped;
        bool vertexLit;
        bool additive;
        bool expected;
    };
    // Each row gives the light mode, then lightmapped, vertex-lit and additive. Additive passes
    // need the additive switch, and a vertex-lit object gets no forward base pass. Among the
    // vertex-lit modes the lightmapped flag decides: the plain vertex pass is for objects without
    // a lightmap and the LM pass for those with one.
    const PassCase cases[] = {
        {kShaderLightModeAlways, false, false, false, true},      {kShaderLightModeForwardBase, false, false, false, true},
        {kShaderLightModeForwardAdd, false, false, false, false}, {kShaderLightModeForwardAdd, false, false, true, true},
        {kShaderLightModeVertex, false, false, false, false},     {kShaderLightModeVertex, false, true, false, true},
        {kShaderLightModeVertex, true, true, false, false},       {kShaderLightModeVertexLM, true, true, false, true},
        {kShaderLightModeForwardBase, false, true, false, false}, {kShaderLightModeShadowCaster, false, false, false, false},
    };
    for (const PassCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "light mode " << c.lightMode << " vertex-lit " << c.vertexLit);
        EXPECT_EQ(IsForwardPassAllowed(true, 0, c.lightMode, c.lightmapped, c.vertexLit, c.additive, nullptr, *pass), c.expected);
    }
    // Soft-vegetation passes need the quality switch.
    EXPECT_FALSE(IsForwardPassAllowed(false, 1, kShaderLightModeAlways, false, false, false, nullptr, *pass));
    // The pass is reference counted, so the test gives up its reference instead of deleting the
    // object.
    pass->Release();
}

// Declaration order matters here, since members are constructed from top to bottom: the batcher
// takes the device and the node array, so both must exist first. It also holds on to the array's
// address, so tests must not resize m_Nodes.
class BuiltinTrackersTest : public testing::Test
{
protected:
    ScopedTestGfxDevice m_Device;
    std::vector<RenderNode> m_Nodes = std::vector<RenderNode>(1);
    DrawBatcher m_Batcher{*m_Device, m_Nodes.data(), true, true, false};
};

// The second component is the fade's size rounded down to sixteenths: 0.5 and 0.55 both give 8/16.
// A full fade of 1.0 would be 16/16 but is held at 15/16.
TEST_F(BuiltinTrackersTest, LODFadeIsRewrittenOnlyWhenItsSixteenthOrSignChanges)
{
    LODFadeState state;
    InitLODFadeState(state, m_Batcher);
    GfxDevice& device = *m_Device;
    ApplyLODFade(state, 0.50f);
    ExpectVector(BuiltinVector(device, "korva_LODFade"), 0.5f, 0.5f, 0.0f, 0.0f, 1e-6f);
    ApplyLODFade(state, 0.55f); // same sixteenth: nothing written
    ExpectVector(BuiltinVector(device, "korva_LODFade"), 0.5f, 0.5f, 0.0f, 0.0f, 1e-6f);
    ApplyLODFade(state, -0.50f);
    ExpectVector(BuiltinVector(device, "korva_LODFade"), 0.5f, 0.5f, 0.0f, 0.0f, 1e-6f);
    // The vector for -0.5 is the same as for 0.5, so it cannot show whether the sign change was
    // noticed. The remembered fade can.
    EXPECT_FLOAT_EQ(state.lastFade, -0.5f);
    ApplyLODFade(state, 1.0f);
    ExpectVector(BuiltinVector(device, "korva_LODFade"), 1.0f, 15.0f / 16.0f, 0.0f, 0.0f, 1e-6f);
}

TEST_F(BuiltinTrackersTest, ReflectionProbeValuesFollowTheNodesBlend)
{
    ReflectionProbeState state;
    InitReflectionProbeState(state, m_Batcher);
    GfxDevice& device = *m_Device;
    ExpectVector(BuiltinVector(device, "korva_SpecCube0_BoxMin"), 0, 0, 0, 0, 0.0f);
    // Starts with everything zero, so any component expected as zero below is one the test never
    // set.
    ReflectionBlendData blend{};
    blend.slots[0].boxCenter = Vector3f(1, 2, 3);
    blend.slots[0].boxExtents = Vector3f(1, 1, 1);
    blend.slots[0].textureID = 7;
    blend.slots[0].probePosition = Vector3f(5, 6, 7);
    blend.slots[0].boxProjection = 1.0f;
    blend.slots[1].textureID = 9;
    blend.slots[1].hdrDecode[0] = 2.0f;
    blend.blendFactor = 0.25f;
    ApplyNodeReflectionProbes(state, blend);
    // The box corners are the centre minus and plus the extents: (1, 2, 3) with extents of 1 gives
    // (0, 1, 2) and (2, 3, 4). The blend factor travels in the fourth component of the first
    // probe's minimum corner.
    ExpectVector(BuiltinVector(device, "korva_SpecCube0_BoxMin"), 0, 1, 2, 0.25f, 0.0f);
    ExpectVector(BuiltinVector(device, "korva_SpecCube0_BoxMax"), 2, 3, 4, 1, 0.0f);
    // The fourth component is the probe's box projection value.
    ExpectVector(BuiltinVector(device, "korva_SpecCube0_ProbePosition"), 5, 6, 7, 1, 0.0f);
    ExpectVector(BuiltinVector(device, "korva_SpecCube1_HDR"), 2, 0, 0, 0, 0.0f);
    ExpectVector(BuiltinVector(device, "korva_SpecCube1_BoxMin"), 0, 0, 0, 1, 0.0f);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // The two probes use neighbouring texture slots, the first in 20 and the second in 21.
    EXPECT_EQ(values.texEnvs[20].textureID, 7u);
    EXPECT_EQ(values.texEnvs[20].dimension, 4);
    EXPECT_EQ(values.texEnvs[21].textureID, 9u);
}

TEST_F(BuiltinTrackersTest, LightmapScaleOffsetFollowsTheNodeUnlessStaticallyBatched)
{
    LightmapSTState state;
    InitLightmapSTState(state, m_Batcher);
    GfxDevice& device = *m_Device;
    // Scale 1 with offset 0 leaves the lightmap coordinates as they are. This is the default the
    // tracker starts with and goes back to.
    ExpectVector(BuiltinVector(device, "korva_LightmapST"), 1, 1, 0, 0, 0.0f);
    RenderNode node{};
    node.renderData = RendererRenderData{};
    node.renderData.lightmapIndex = 0;
    node.renderData.lightmapST = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    ApplyNodeLightmapST(state, node);
    ExpectVector(BuiltinVector(device, "korva_LightmapST"), 0.5f, 0.25f, 0.1f, 0.2f, 0.0f);
    // The tracker remembers whether the default is in place. Now that a node's own values have
    // been written, that must read as no.
    EXPECT_EQ(state.defaultSet, 0);
    node.renderData.subMeshCount = 2; // statically batched: the scale-offset is baked into the vertices
    ApplyNodeLightmapST(state, node);
    ExpectVector(BuiltinVector(device, "korva_LightmapST"), 1, 1, 0, 0, 0.0f);
    ExpectVector(BuiltinVector(device, "korva_DynamicLightmapST"), 1, 1, 0, 0, 0.0f);
}

// The lightmap sets of the lightmap settings' shared data as the forward loop holds them.
class LightmapTexturesTest : public BuiltinTrackersTest
{
protected:
    // Every texture ID is different, and its first digit tells the set: 2 and 3 for the two baked
    // sets, 4 for the realtime one. A wrong ID in a failure message thus names what was bound by
    // mistake.
    LightmapTexturesTest()
    {
        m_Lightmaps->lightmapTextureIDs.push_back(LightmapTextureIDs{TextureID{21}, TextureID{22}, TextureID{23}});
        m_Lightmaps->lightmapTextureIDs.push_back(LightmapTextureIDs{TextureID{31}, TextureID{32}, TextureID{33}});
        m_Lightmaps->realtimeLightmapTextureIDs.push_back(LightmapTextureIDs{TextureID{41}, TextureID{42}, TextureID{43}});
        m_Node.renderData = RendererRenderData{};
    }
    // The shared settings are reference counted and this drops the fixture's reference. The base
    // class members, the device among them, are still alive at this point.
    ~LightmapTexturesTest() override { m_Lightmaps->Release(); }

    uint32_t TexEnvTexture(int slot) { return m_Device->GetBuiltinParamValues().texEnvs[slot].textureID; }

    // Created by its member initializer, so it already exists when the constructor's body fills in
    // the sets.
    SharedLightmapSettingsData* m_Lightmaps = KORVA_NEW(SharedLightmapSettingsData, kMemDefault)(kMemDefault);
    RenderNode m_Node{};
    ShaderKeywordSet m_Keywords;
};

TEST_F(LightmapTexturesTest, BakedSetBindsItsTexturesWithLightmapOn)
{
    // Turned on beforehand so that the test proves the call clears a keyword left over from an
    // earlier draw, not merely that it leaves it off.
    m_Keywords.Enable(kShaderKeywordDynamicLightmapOn);
    m_Node.renderData.lightmapIndex = 1;
    SetLightmapTextures(*m_Device, m_Lightmaps, m_Node, m_Keywords);
    EXPECT_TRUE(m_Keywords.IsEnabled(kShaderKeywordLightmapOn));
    EXPECT_FALSE(m_Keywords.IsEnabled(kShaderKeywordDynamicLightmapOn));
    EXPECT_TRUE(m_Keywords.IsEnabled(kShaderKeywordDirLightmapCombined));
    EXPECT_EQ(TexEnvTexture(10), 31u); // korva_Lightmap
    EXPECT_EQ(TexEnvTexture(11), 32u); // korva_LightmapInd
    EXPECT_EQ(m_Device->GetBuiltinParamValues().texEnvs[10].dimension, 2);
    EXPECT_EQ(TexEnvTexture(13), 0u);
    // Non-directional lightmaps, or directional ones turned off: no combined directional keyword.
    m_Lightmaps->m_LightmapsMode = kLightmapsModeNonDirectional;
    SetLightmapTextures(*m_Device, m_Lightmaps, m_Node, m_Keywords);
    EXPECT_FALSE(m_Keywords.IsEnabled(kShaderKeywordDirLightmapCombined));
    // The mode goes back to combined first, so the bake mode set on the next line is the only
    // reason left for the keyword to stay off.
    m_Lightmaps->m_LightmapsMode = kLightmapsModeCombinedDirectional;
    m_Lightmaps->autoBakeMode = 2;
    SetLightmapTextures(*m_Device, m_Lightmaps, m_Node, m_Keywords);
    EXPECT_FALSE(m_Keywords.IsEnabled(kShaderKeywordDirLightmapCombined));
}

TEST_F(LightmapTexturesTest, RealtimeSetBindsDirectionalityUnlessNonDirectional)
{
    // No baked index is set, so only the realtime set can bind, and the baked keyword has to
    // remain off.
    m_Node.renderData.lightmapIndexDynamic = 0;
    m_Lightmaps->m_LightmapsMode = kLightmapsModeNonDirectional;
    SetLightmapTextures(*m_Device, m_Lightmaps, m_Node, m_Keywords);
    EXPECT_FALSE(m_Keywords.IsEnabled(kShaderKeywordLightmapOn));
    EXPECT_TRUE(m_Keywords.IsEnabled(kShaderKeywordDynamicLightmapOn));
    EXPECT_EQ(TexEnvTexture(13), 41u); // korva_DynamicLightmap
    EXPECT_EQ(TexEnvTexture(14), 0u);  // korva_DynamicDirectionality left alone
    m_Lightmaps->m_LightmapsMode = kLightmapsModeCombinedDirectional;
    SetLightmapTextures(*m_Device, m_Lightmaps, m_Node, m_Keywords);
    // The same node and the same set now bind the second texture as well, so the lightmaps mode
    // alone decides about directionality.
    EXPECT_EQ(TexEnvTexture(14), 42u);
}

// An index that does not lead to an existing set has to be treated as having no lightmap, for the
// two lookup functions and for the keywords alike. There are two baked sets and one realtime set,
// so the first invalid indices are 2 and 1.
TEST_F(LightmapTexturesTest, IndicesPastTheSetsDrawUnlightmapped)
{
    struct Case
    {
        uint16_t baked, realtime;
        bool withSets;
        uint16_t expectedBaked, expectedRealtime;
    };
    const Case cases[] = {
        {0, 0, true, 0, 0},
        {2, 1, true, kLightmapIndexNone, kLightmapIndexNone}, // one past each array
        {40, 0xFFFD, true, kLightmapIndexNone, kLightmapIndexNone},
        {kLightmapIndexNotLightmapped, kLightmapIndexNone, true, kLightmapIndexNone, kLightmapIndexNone},
        {0, 0, false, kLightmapIndexNone, kLightmapIndexNone}, // no lightmap settings at all
    };
    for (const Case& c : cases)
    {
        m_Node.renderData.lightmapIndex = c.baked;
        m_Node.renderData.lightmapIndexDynamic = c.realtime;
        const SharedLightmapSettingsData* lightmaps = c.withSets ? m_Lightmaps : nullptr;
        EXPECT_EQ(NodeBakedLightmapIndex(m_Node, lightmaps), c.expectedBaked) << c.baked;
        EXPECT_EQ(NodeRealtimeLightmapIndex(m_Node, lightmaps), c.expectedRealtime) << c.realtime;
        // All three keywords are switched on before each case, so the rows that end up without a
        // lightmap also prove that stale keywords are removed.
        m_Keywords.Enable(kShaderKeywordLightmapOn);
        m_Keywords.Enable(kShaderKeywordDynamicLightmapOn);
        m_Keywords.Enable(kShaderKeywordDirLightmapCombined);
        SetLightmapTextures(*m_Device, lightmaps, m_Node, m_Keywords);
        EXPECT_EQ(m_Keywords.IsEnabled(kShaderKeywordLightmapOn), c.expectedBaked != kLightmapIndexNone) << c.baked;
        EXPECT_EQ(m_Keywords.IsEnabled(kShaderKeywordDynamicLightmapOn), c.expectedRealtime != kLightmapIndexNone);
        // The directional keyword is expected to follow the baked index. That is enough for this
        // table because no row has a valid realtime index without a valid baked one; such a row
        // would need its own expectation.
        EXPECT_EQ(m_Keywords.IsEnabled(kShaderKeywordDirLightmapCombined), c.expectedBaked != kLightmapIndexNone);
    }
}

TEST_F(BuiltinTrackersTest, NeutralSHAndWindingSign)
{
    ShaderKeywordSet keywords;
    // Enabled in advance to show that initializing the tracker clears it.
    keywords.Enable(kShaderKeywordLightProbeSH);
    LightProbeSHState state;
    // The tracker keeps access to the keyword set: ApplySH below changes the keywords without
    // being given them. The set must therefore live as long as the state.
    InitLightProbeSHState(state, m_Batcher, keywords);
    GfxDevice& device = *m_Device;
    EXPECT_FALSE(keywords.IsEnabled(kShaderKeywordLightProbeSH));
    ExpectVector(BuiltinVector(device, "korva_SHAr"), 0, 0, 0, 0, 0.0f);
    ExpectVector(BuiltinVector(device, "korva_SHC"), 0, 0, 0, 1, 0.0f);
    SHVectors sh = GetNeutralSHVectors();
    // Only the first vector differs from the neutral ones, and it is the one that arrives in
    // korva_SHAr.
    sh.v[0] = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
    ApplySH(state, sh, true);
    EXPECT_TRUE(keywords.IsEnabled(kShaderKeywordLightProbeSH));
    ExpectVector(BuiltinVector(device, "korva_SHAr"), 0.1f, 0.2f, 0.3f, 0.4f, 0.0f);
    ApplySH(state, sh, false); // keyword off writes the neutral vectors
    ExpectVector(BuiltinVector(device, "korva_SHAr"), 0, 0, 0, 0, 0.0f);

    SetWindingSign(device, true);
    EXPECT_EQ(BuiltinVector(device, "korva_WorldTransformParams")[3], -1.0f);
    SetWindingSign(device, false);
    EXPECT_EQ(BuiltinVector(device, "korva_WorldTransformParams")[3], 1.0f);
}
} // namespace

namespace
{
// Carries the test's data through the callback's untyped pointer. The test sets the results and
// the invalidate flag and reads the number of calls back.
struct ReentryProbe
{
    CullResults* results = nullptr;
    int calls = 0;
    bool invalidate = false;
};

// Registered before the camera's own pre-render step: renders the camera again, or makes it invalid.
void RenderAgainBeforeCameraRender(void* userData, Camera& camera)
{
    // The cast relies on the registration having passed a ReentryProbe as its user data.
    auto& probe = *static_cast<ReentryProbe*>(userData);
    ++probe.calls;
    if (probe.invalidate)
        camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    else
        camera.Render(*probe.results, *GetShaderGlobalContext(), kRenderFlagActivateTarget, nullptr);
}

TEST_F(CameraRenderingTest, RenderRefusesReentryAndCamerasMadeInvalidBeforeRendering)
{
    ReentryProbe probe;
    CullResults results;
    m_Camera->Cull(results);
    // Fatal, because rendering with results that were never culled would not exercise the re-entry
    // check.
    ASSERT_NE(results.culled, 0);
    probe.results = &results;
    EngineCallbacks::Get().beforeCameraRender.Register(nullptr, &RenderAgainBeforeCameraRender, &probe);
    {
        LogCapture log;
        m_Device->ClearLog();
        m_Camera->Render(results, *GetShaderGlobalContext(), kRenderFlagActivateTarget, nullptr);
        // A single call proves that the refused inner render never got as far as the callbacks.
        EXPECT_EQ(probe.calls, 1);
        EXPECT_TRUE(log.Contains("Attempting to render from camera 'Render Camera' that is currently being used to render."));
        // The outer render went on: the camera's target was set up and cleared.
        EXPECT_EQ(m_Device->CountCalls("SetViewport("), 1);
        EXPECT_EQ(m_Device->CountCalls("Clear("), 1);
        // The flag must be down once the render is over, or the next render below would be refused
        // as re-entrant instead of reaching the validity check.
        EXPECT_FALSE(m_Camera->IsRendering());
    }
    probe.invalidate = true;
    {
        LogCapture log;
        m_Device->ClearLog();
        m_Camera->Render(results, *GetShaderGlobalContext(), kRenderFlagActivateTarget, nullptr);
        EXPECT_TRUE(log.Contains(
            "After executing OnPreRender callback, Camera 'Render Camera' is no longer valid to use for rendering."));
        EXPECT_EQ(m_Device->CountCalls("Clear("), 0);
        // The early exit has to lower the flag as well; left up, it would block every later render
        // of this camera.
        EXPECT_FALSE(m_Camera->IsRendering());
    }
    // The callback list is global and the probe is a local variable, so the entry has to go before
    // the test returns. It is removed with the same function and user data it was registered with.
    EngineCallbacks::Get().beforeCameraRender.Unregister(&RenderAgainBeforeCameraRender, &probe);
}
} // namespace

namespace
{
// A standalone render works on a camera that the regular pass skips. By default it returns the
// device to its earlier state, and with the keep-state flag it does not.
TEST_F(CameraRenderingTest, StandaloneRenderDrawsADisabledCameraAndRestoresTheDeviceUnlessAsked)
{
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    m_Camera->SetEnabled(false);
    GfxDevice& device = *m_Device;

    // The frame's pass skips the disabled camera.
    m_Device->ClearLog();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Device->CountCalls("Clear("), 0);

    // This rectangle and the projection below differ from the camera's own, so the later checks
    // can tell a restored state from one the camera set.
    RectInt before;
    before.x = 1, before.y = 2, before.width = 3, before.height = 4;
    device.SetViewport(before);
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    m_Device->ClearLog();
    m_Camera->StandaloneRender(kRenderFlagActivateTarget, nullptr, nullptr, Camera::DefaultPerformRenderFunction::Get());
    EXPECT_EQ(m_Device->CountCalls("Clear("), 1);
    // Shows that the camera's viewport really was installed during the render, so the matching
    // viewport afterwards is due to a restore and not to the viewport never changing.
    EXPECT_EQ(m_Device->CountCalls("SetViewport(100, 0, 100, 100)"), 1);
    EXPECT_TRUE(device.GetViewport() == before);
    ExpectMatrixNear(device.GetProjectionMatrix(), projection);
    EXPECT_EQ(device.GetDeviceFlags().insideFrame, 0); // the frame it began is ended

    // Flag 0x10: the render leaves the device as the camera set it up.
    m_Camera->StandaloneRender(kRenderFlagActivateTarget | kRenderFlagStandaloneKeepState, nullptr, nullptr,
                               Camera::DefaultPerformRenderFunction::Get());
    // The viewport was back at x = 1 before this call, so 100 can only have been left there by the
    // second render.
    EXPECT_EQ(device.GetViewport().x, 100);
    EXPECT_EQ(device.GetViewport().width, 100);
    ExpectMatrixNear(device.GetProjectionMatrix(), m_Camera->GetProjectionMatrix());
}

TEST_F(CameraRenderingTest, SetupPublishesTheBillboardFrameOfItsViewAndTheQualityLevelsKeyword)
{
    static_cast<Transform*>(m_Camera->GetGameObject().FindComponentOfType(TypeOf<Transform>()))
        ->SetPosition(Vector3f(1.0f, 2.0f, -3.0f));
    GfxDevice& device = *m_Device;
    ShaderGlobalContext context;
    // Enabled first, so that the check after the set-up proves the keyword was actively cleared.
    context.keywords.Enable(GetBillboardFaceCameraKeyword());
    // No quality settings: the keyword is cleared. The camera looks along +Z, so the view's z axis is (0, 0, -1):
    // tangent (1, 0, 0), normal (0, 0, -1), heading 3 pi / 2.
    m_Camera->SetupRender(context, 0);
    EXPECT_FALSE(context.keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
    ExpectVector(BuiltinVector(device, "korva_BillboardTangent"), 1.0f, 0.0f, 0.0f, 0.0f, 1e-5f);
    ExpectVector(BuiltinVector(device, "korva_BillboardNormal"), 0.0f, 0.0f, -1.0f, 0.0f, 1e-5f);
    // The first three components are the camera's position and the last is the heading of the
    // normal: z = -1 with x = 0 is an angle of -pi / 2, which is the same direction as 3 pi / 2,
    // or 4.712389.
    ExpectVector(BuiltinVector(device, "korva_BillboardCameraParams"), 1.0f, 2.0f, -3.0f, 4.712389f, 1e-5f);

    SettingsTestObject<QualitySettings> quality;
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    levels.push_back(MakeDefaultQualitySetting(0));
    levels[0].billboardsFaceCameraPosition = true;
    quality->SetLevels(levels, 0);
    // The table stores a plain pointer to the local settings object. It is reset straight after
    // the set-up, before that object is destroyed, so that no later lookup finds a dead manager.
    SetManagerInTable(kManagerQualitySettings, &*quality);
    m_Camera->SetupRender(context, 0);
    SetManagerInTable(kManagerQualitySettings, nullptr);
    EXPECT_TRUE(context.keywords.IsEnabled(GetBillboardFaceCameraKeyword()));
}

// The saved state has to include the projection mode and not just the matrices: after the restore,
// the camera must again derive its projection from its lens settings.
TEST_F(CameraRenderingTest, MatrixStateRoundTripsAndSkyboxProjectionKeepsTheLens)
{
    const CameraMatrixState saved = m_Camera->GetMatrixState();
    Matrix4x4f oblique;
    oblique.SetPerspective(40.0f, 2.0f, 1.0f, 50.0f);
    // The altered element gives a matrix that a field of view, aspect and clip distances alone
    // would not produce, so it has to be kept as given.
    oblique.m_Data[2] = 0.25f;
    m_Camera->SetProjectionMatrix(oblique);
    EXPECT_EQ(m_Camera->GetProjectionMatrixMode(), kProjectionExplicit);
    m_Camera->SetMatrixState(saved);
    EXPECT_EQ(m_Camera->GetProjectionMatrixMode(), kProjectionImplicit);
    Matrix4x4f expected;
    expected.SetPerspective(60.0f, m_Camera->GetAspect(), 0.3f, 1000.0f);
    ExpectMatrixNear(m_Camera->GetProjectionMatrix(), expected);
    // The skybox's projection: near moved in, far at the camera's far clip.
    expected.SetPerspective(60.0f, m_Camera->GetAspect(), 0.003f, 1000.0f);
    // Only the near distance differs from the camera's regular projection. Field of view, aspect
    // and far distance must stay the same for the sky to line up with the scene.
    ExpectMatrixNear(m_Camera->GetSkyboxProjectionMatrix(0.003f), expected);
    EXPECT_EQ(m_Camera->GetSinglePassStereoMode(), 0);
}
} // namespace

namespace
{
// Even with no objects, the job must run, since it is also what resets device state and performs a
// requested clear.
TEST_F(CameraRenderingTest, AnEmptyForwardListStillRunsOneDrawingJob)
{
    RenderLoopContext context(m_Camera);
    CullResults results;
    dynamic_array<RenderObjectData> none(kMemTempAlloc);
    m_Device->ClearLog();
    // The last flag before the final 0 asks for the clear. It is off here and on in the second
    // call, and it is the only argument that changes.
    RenderForwardObjects(context, none, results, true, false, false, 0);
    // The job's last steps: object culling flip reset and the scissor state put back.
    EXPECT_EQ(m_Device->CountCalls("SetObjectInvertCulling(0)"), 1);
    EXPECT_EQ(m_Device->CountCalls("DisableScissor"), 1);
    EXPECT_EQ(m_Device->CountCalls("Clear("), 0);
    // Asked to clear first, the camera's target is cleared before the (empty) drawing.
    m_Device->ClearLog();
    RenderForwardObjects(context, none, results, true, false, true, 0);
    EXPECT_EQ(m_Device->CountCalls("Clear("), 1);
}
} // namespace
