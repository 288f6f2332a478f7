// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Overlay drawing on the recording device: the overlay pass set-up per display, the vertex layouts drawn and the
// order of the batches of an overlay canvas and its nested canvases.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderRuntimeTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasDrawing.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
std::vector<std::string> OverlayPassCalls()
{
    std::vector<std::string> calls;
    for (const std::string& line : UITestDevice().GetLog())
        if (line.rfind("Clear(", 0) == 0 || line.rfind("SetViewport(", 0) == 0)
            calls.push_back(line);
    return calls;
}
} // namespace

TEST(CanvasDrawing, OverlayPassIsPreparedOncePerDisplayWithOverlayCanvases)
{
    UI::Canvas* first = CreateTestCanvas("First", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* second = CreateTestCanvas("Second", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* world = CreateTestCanvas("World", UI::kRenderModeWorldSpace);
    UITestDevice().ClearLog();
    UI::GetCanvasManagerPtr()->RenderOverlayCanvases(0);
    EXPECT_EQ(OverlayPassCalls(), (std::vector<std::string>{"Clear(4, 0, 0, 0, 0, 1, 0)", "SetViewport(0, 0, 1024, 768)"}));

    // Display 1 has only a world-space canvas (and an overlay canvas of another display): nothing is set.
    first->SetTargetDisplay(2);
    UITestDevice().ClearLog();
    UI::GetCanvasManagerPtr()->RenderOverlayCanvases(1);
    EXPECT_TRUE(OverlayPassCalls().empty());
    for (UI::Canvas* canvas : {first, second, world})
        DestroyUITestObject(canvas->GetGameObjectPtr());
}

TEST(CanvasDrawing, VertexChannelsFollowTheCanvasLayoutAndThePass)
{
    // Normal and uv1 on the canvas; the pass reads position, colour, uv0 and uv1 (not the normal).
    const int32_t channels = UI::kCanvasChannelNormal | UI::kCanvasChannelTexCoord1;
    const uint32_t passChannels = 0x01 | 0x08 | 0x10 | 0x20;
    const VertexChannelsInfo info = UI::GetCanvasVertexChannels(channels, UI::GetCanvasVertexChannelMask(channels), passChannels);
    EXPECT_EQ(info.channels[kShaderChannelVertex].dimension, 3);
    EXPECT_EQ(info.channels[kShaderChannelNormal].dimension, 0);
    EXPECT_EQ(info.channels[kShaderChannelColor].offset, 24); // after position and normal
    EXPECT_EQ(info.channels[kShaderChannelTexCoord0].offset, 28);
    EXPECT_EQ(info.channels[kShaderChannelTexCoord1].offset, 36);
}

namespace
{
// Each drawn batch sets the world matrix just before its material's passes: at that moment the last pass set
// is the previous batch's, so the list below (plus the last pass after the draw) gives the materials in order.
class BatchOrderDevice : public GfxDeviceRecording
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        previousMaterials.push_back(GetCurrentSetPassState().material);
        GfxDeviceRecording::SetWorldMatrix(matrix);
    }
    std::vector<InstanceID> previousMaterials;
};

// A one-pass shader: its pass applies nothing on this device, but every batch's material sets it.
class OverlayOrderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SerializedShader parsed;
        parsed.m_Name = "Test/OverlayOrder";
        parsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("P", nullptr)}));
        // Building asks the real device for its renderer kind.
        SetRealGfxDevice(&UITestDevice());
        shader = CreateBuiltShader(parsed);
        SetRealGfxDevice(nullptr);
        mesh = CreateUITestQuadMesh("Quad", 1);
    }
    void TearDown() override
    {
        for (Material* material : materials)
            DeleteObjectInstance(material);
        DestroyTestObject(shader);
        DestroyUITestMesh(mesh);
    }
    InstanceID AddQuad(GameObject* parent)
    {
        Material* material = Material::CreateMaterial(*shader, 0);
        materials.push_back(material);
        UI::CanvasRenderer* renderer = AddTestCanvasRenderer(CreateUITestObject("Quad", parent));
        renderer->SetMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        return material->GetInstanceID();
    }
    std::vector<InstanceID> DrawnMaterials(UI::Canvas& root)
    {
        UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
        BatchOrderDevice device;
        SetGfxDevice(&device);
        UI::DrawOverlay(root);
        SetGfxDevice(&UITestDevice());
        std::vector<InstanceID> drawn(device.previousMaterials.begin() + 1, device.previousMaterials.end());
        if (!device.previousMaterials.empty())
            drawn.push_back(GetCurrentSetPassState().material);
        return drawn;
    }

    Shader* shader = nullptr;
    Mesh* mesh = nullptr;
    std::vector<Material*> materials;
};
} // namespace

TEST_F(OverlayOrderTest, ANestedCanvasIsDrawnAtThePlaceOfItsBatch)
{
    // Root: A, nested canvas (X, Y), B; all quads overlap, so each keeps its own batch in drawing order.
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    const InstanceID a = AddQuad(root->GetGameObjectPtr());
    UI::Canvas* nested = CreateTestCanvas("Nested", UI::kRenderModeScreenSpaceOverlay, root->GetGameObjectPtr());
    const InstanceID x = AddQuad(nested->GetGameObjectPtr());
    const InstanceID y = AddQuad(nested->GetGameObjectPtr());
    const InstanceID b = AddQuad(root->GetGameObjectPtr());
    EXPECT_EQ(DrawnMaterials(*root), (std::vector<InstanceID>{a, x, y, b}));
    ASSERT_EQ(root->GetBatchData().batches.size(), 3u);
    EXPECT_TRUE(root->GetBatchData().batches[1].isNestedCanvas);
    DestroyUITestObject(root->GetGameObjectPtr());
}

TEST_F(OverlayOrderTest, ARootWithOnlyNestedCanvasesDrawsThemInOrder)
{
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* first = CreateTestCanvas("First", UI::kRenderModeScreenSpaceOverlay, root->GetGameObjectPtr());
    const InstanceID x = AddQuad(first->GetGameObjectPtr());
    UI::Canvas* second = CreateTestCanvas("Second", UI::kRenderModeScreenSpaceOverlay, root->GetGameObjectPtr());
    const InstanceID y = AddQuad(second->GetGameObjectPtr());
    EXPECT_EQ(DrawnMaterials(*root), (std::vector<InstanceID>{x, y}));
    DestroyUITestObject(root->GetGameObjectPtr());
}
