// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GUI layer: hit tests (camera rectangle, depth order, the ignore-raycast layer), the elements a camera draws
// after it rendered, pixel snapping and the GUI texture quads with their passes.
#include "Runtime/Camera/GUILayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Sets up a camera with a GUI layer on a 200 x 100 screen, the size that the tests' pixel
// positions assume. Elements note their instance IDs in the static s_DrawOrder when drawn, so the
// list is cleared both before and after a test to keep one test's draws out of the next.
class GUILayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetRenderTestScreenSize(200, 100);
        RenderTestGUIElement::s_DrawOrder.clear();
        m_Camera = CreateTestCameraObject("GUI Camera");
        core::string error;
        // If the component can't be added, the assertion ends SetUp with the error text and the
        // test body is skipped, so tests can use m_Layer without checking it.
        m_Layer = static_cast<GUILayer*>(AddComponentByName(m_Camera->GetGameObject(), "GUILayer", &error));
        ASSERT_NE(m_Layer, nullptr) << error.c_str();
    }
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        // With the elements' objects destroyed, the registry must be empty; an element left behind
        // would turn up in the hits and draws of later tests.
        EXPECT_EQ(CountRegisteredGUIElements(), 0);
        RenderTestGUIElement::s_DrawOrder.clear();
        SetRenderTestScreenSize(1280, 720);
    }
    // The element's object is remembered for TearDown to destroy, so a test must not destroy the
    // returned element itself.
    RenderTestGUIElement* AddElement(const char* name, const Rectf& rect, float depth, int layer = 0)
    {
        RenderTestGUIElement* element = CreateTestGUIElementObject(name, rect, depth, layer);
        m_Objects.push_back(&element->GetGameObject());
        return element;
    }

    ScopedShaderTestDevice m_Device;
    Camera* m_Camera = nullptr;
    GUILayer* m_Layer = nullptr;
    std::vector<GameObject*> m_Objects;
};

TEST_F(GUILayerTest, AHitOutsideTheCameraRectangleFindsNothing)
{
    // The element covers the whole screen, so the miss at x 50 comes from the camera. Viewport x
    // is (50 - 100) / 100 = -0.5 there, 0.5 at pixel 150, and exactly 1 at pixel 200, which
    // already counts as outside.
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f)); // pixels 100..200 of 200
    RenderTestGUIElement* element = AddElement("Everywhere", Rectf(0, 0, 200, 100), 0.0f);
    EXPECT_EQ(m_Layer->HitTest(Vector2f(50, 50)), nullptr) << "left of the camera";
    EXPECT_EQ(m_Layer->HitTest(Vector2f(200, 50)), nullptr) << "at the right edge: viewport x 1";
    EXPECT_EQ(m_Layer->HitTest(Vector2f(150, 50)), element);
}

TEST_F(GUILayerTest, TheGreatestDepthWinsAndEqualDepthsKeepTheLowerInstanceID)
{
    RenderTestGUIElement* first = AddElement("First", Rectf(0, 0, 100, 100), 1.0f);
    RenderTestGUIElement* second = AddElement("Second", Rectf(0, 0, 100, 100), 1.0f);
    // Instance IDs are not assumed to grow in order of creation, so the expected winner is found
    // by comparing them.
    RenderTestGUIElement* lower = first->GetInstanceID() < second->GetInstanceID() ? first : second;
    EXPECT_EQ(m_Layer->HitTest(Vector2f(50, 50)), lower);
    RenderTestGUIElement* front = AddElement("Front", Rectf(0, 0, 100, 100), 2.0f);
    EXPECT_EQ(m_Layer->HitTest(Vector2f(50, 50)), front);
    EXPECT_EQ(m_Layer->HitTest(Vector2f(150, 50)), nullptr) << "no element there";
}

TEST_F(GUILayerTest, AnElementOnLayerTwoIsDrawnButNeverHit)
{
    // The mask lets layer 2 through, so the missed hit can't be blamed on culling; the draw that
    // follows confirms that the camera does see the element.
    m_Camera->SetCullingMask(1u << 2);
    RenderTestGUIElement* element = AddElement("Ignore Raycast", Rectf(0, 0, 200, 100), 0.0f, 2);
    EXPECT_EQ(m_Layer->HitTest(Vector2f(50, 50)), nullptr);
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(RenderTestGUIElement::s_DrawOrder, (std::vector<int32_t>{element->GetInstanceID()}));
}

TEST_F(GUILayerTest, CamerasDrawTheirLayersElementsBackToFront)
{
    // The front element is created first on purpose: drawing in order of creation would give the
    // reverse of the expected list. The element on layer 4 is left out because mask 1 admits layer
    // 0 alone.
    RenderTestGUIElement* front = AddElement("Front", Rectf(0, 0, 10, 10), 5.0f);
    RenderTestGUIElement* back = AddElement("Back", Rectf(0, 0, 10, 10), -1.0f);
    AddElement("Other Layer", Rectf(0, 0, 10, 10), 0.0f, 4);
    m_Camera->SetCullingMask(1u);
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(RenderTestGUIElement::s_DrawOrder, (std::vector<int32_t>{back->GetInstanceID(), front->GetInstanceID()}));

    // A disabled GUI layer draws nothing; a disabled element leaves the registry.
    RenderTestGUIElement::s_DrawOrder.clear();
    m_Layer->SetEnabled(false);
    GetRenderManager().RenderCameras(0);
    EXPECT_TRUE(RenderTestGUIElement::s_DrawOrder.empty());
    // The layer is switched back on so that the disabled element is the only reason for a missing
    // draw. The list was just found empty, so it needs no clearing before the next render.
    m_Layer->SetEnabled(true);
    front->SetEnabled(false);
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(RenderTestGUIElement::s_DrawOrder, (std::vector<int32_t>{back->GetInstanceID()}));
}

TEST(GUISnapping, PointsSnapThroughTheMatricesOnlyWithAScreenSize)
{
    SetGUITextureMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
    // A zero screen size turns snapping off: the point comes back unchanged, and the pixel output
    // receives the same unsnapped value.
    SetGUITextureScreenSize(0.0f, 0.0f);
    Vector2f pixel;
    EXPECT_EQ(SnapGUIPointToPixel(Vector2f(0.123f, -0.4f), &pixel), Vector2f(0.123f, -0.4f));
    EXPECT_EQ(pixel, Vector2f(0.123f, -0.4f));
    // GUI space = device space; 100 x 50 pixels: x 0.013 is pixel 50.65 + 0.48 -> 51, back to 0.02.
    SetGUITextureScreenSize(100.0f, 50.0f);
    const Vector2f snapped = SnapGUIPointToPixel(Vector2f(0.013f, 0.0f), &pixel);
    // For y, device 0 is pixel 25 of 50; 25 + 0.48 rounds down to 25, which maps back to 0.
    EXPECT_EQ(pixel, Vector2f(51.0f, 25.0f));
    EXPECT_NEAR(snapped.x, 0.02f, 1e-6f);
    EXPECT_NEAR(snapped.y, 0.0f, 1e-6f);
    Rectf pixels;
    // The rectangle runs from -1 to 1 on both axes, all of device space, so it must snap to the
    // full 100 x 50 pixels.
    SnapGUIRectToPixels(Rectf(-1.0f, -1.0f, 2.0f, 2.0f), &pixels);
    EXPECT_EQ(pixels, Rectf(0.0f, 0.0f, 100.0f, 50.0f));
    // The screen size outlives the call that sets it, so it is put back to zero to leave snapping
    // off for whatever runs next.
    SetGUITextureScreenSize(0.0f, 0.0f);
}

// Draws through a material whose shader has two passes and checks the calls that the device's
// dynamic vertex buffer writes to its log. The log is cleared at the end of SetUp, so its first
// line in a test comes from that test's own draw.
class GUITextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Shader = CreateTestShaderWithLightModes("Test/GUITexture", {nullptr, nullptr});
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        m_Texture = CreateTestTexture();
        VBO().m_Log.clear();
    }
    void TearDown() override
    {
        DestroyTestObject(m_Material);
        DestroyTestObject(m_Shader);
        DestroyTestObject(m_Texture);
        ClearGUITextureMaterials();
    }
    // The cast is unchecked; it depends on the test device handing out the recording buffer.
    DynamicVBORecording& VBO() { return static_cast<DynamicVBORecording&>(m_Device->GetDynamicVBO()); }
    // Searching backwards from position 0 can match only at the start of the line, so this counts
    // the lines that begin with the prefix.
    int Count(const char* prefix)
    {
        const std::vector<std::string>& log = VBO().m_Log;
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }

    ScopedShaderTestDevice m_Device;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    RenderTestTexture* m_Texture = nullptr;
};

TEST_F(GUITextureTest, BordersMakeNineCellsAndEveryPassDraws)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    // Pass -1 draws every pass. Without borders the texture is one quad: 4 vertices and 6 indices.
    DrawGUITexture(Rectf(0, 0, 64, 32), m_Texture, GUITextureBorders{}, white, m_Material, -1);
    EXPECT_EQ(VBO().m_Log.front(), "GetChunk(24, 4, 2, 6, 0)");
    EXPECT_EQ(Count("DrawChunk"), 2) << "both passes";
    VBO().m_Log.clear();
    // Borders cut the quad into a 4 x 4 grid of 16 vertices with 9 cells, and 9 cells of 6 indices
    // make 54. The log was cleared first, so the first line and the count describe this draw
    // alone.
    DrawGUITexture(Rectf(0, 0, 64, 32), m_Texture, GUITextureBorders{4, 4, 2, 2}, white, m_Material, 1);
    EXPECT_EQ(VBO().m_Log.front(), "GetChunk(24, 16, 2, 54, 0)");
    EXPECT_EQ(Count("DrawChunk"), 1) << "the one pass asked for";
}

TEST_F(GUITextureTest, BadPassesAndMissingTexturesAreLoggedAndDrawNothing)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    LogCapture log;
    // Passes count from 0, so 2 is the first number past the end for this two-pass shader.
    DrawGUITexture(Rectf(0, 0, 64, 32), m_Texture, GUITextureBorders{}, white, m_Material, 2);
    DrawGUITexture(Rectf(0, 0, 64, 32), nullptr, GUITextureBorders{}, white, m_Material, -1);
    const std::string invalidPass =
        "Invalid pass number (2) for Graphics.DrawTexture. Material=" + std::string(m_Material->GetName()) + ", npasses=2";
    EXPECT_TRUE(log.Contains(invalidPass.c_str())) << log.Text();
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
    EXPECT_EQ(Count("DrawChunk"), 0);
}

TEST_F(GUITextureTest, RoundedRectangleValuesAreClampedToTheRectangle)
{
    // Radii are limited to between 0 and half the smaller side, min(64, 32) / 2 = 16, so 100
    // becomes 16 and -1 becomes 0. Widths are only raised to 0: -3 becomes 0, but 50 stays
    // although the rectangle is 32 high.
    const float widths[4] = {-3.0f, 2.0f, 50.0f, 0.0f};
    const float radii[4] = {100.0f, -1.0f, 4.0f, 8.0f};
    DrawGUITexture(Rectf(0, 0, 64, 32), m_Texture, Rectf(0, 0, 1, 1), GUITextureBorders{}, ColorRGBA32(255, 255, 255, 255),
                   widths, radii, m_Material, -1);
    const ShaderPropertySheet& sheet = m_Material->GetPropertySheet();
    // Reads four floats back from the material's own sheet, where the draw leaves them. A property
    // that was not found keeps the -99 fill, which matches no expected value, so the comparison
    // fails with a recognizable result.
    auto arrayOf = [&](const char* name)
    {
        const int index = sheet.FindPropertyIndex(kShaderPropFloat, InternPropertyName(name));
        std::vector<float> values(4, -99.0f);
        if (index >= 0)
            std::copy_n(static_cast<const float*>(sheet.GetValueData(index)), 4, values.begin());
        return values;
    };
    EXPECT_EQ(arrayOf("_CornerRadiuses"), (std::vector<float>{16.0f, 0.0f, 4.0f, 8.0f})) << "half the smaller side at most";
    EXPECT_EQ(arrayOf("_BorderWidths"), (std::vector<float>{0.0f, 2.0f, 50.0f, 0.0f}));
    EXPECT_EQ(arrayOf("_Rect"), (std::vector<float>{0.0f, 0.0f, 64.0f, 32.0f}));
}
} // namespace
