// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Lens flares: slot reuse and per-camera brightness, the fade steps, the viewport test, the texture cells of
// every layout and the quads of one flare.
#include "Runtime/Camera/Flares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Works on a manager of its own, so slot numbers start at 0 whatever other tests did with the
// global one.
class FlaresTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
    }
    // The fixture owns the camera through its game object and destroys it in TearDown. Tests also
    // use such objects merely as holders of a transform to place a flare.
    Camera* MakeCamera()
    {
        Camera* camera = CreateTestCameraObject("flare camera");
        m_Objects.push_back(camera->GetGameObjectPtr());
        return camera;
    }
    Transform* TransformOf(Camera& holder)
    {
        return static_cast<Transform*>(holder.GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    }

    FlareManager m_Manager;
    std::vector<GameObject*> m_Objects;
};

TEST_F(FlaresTest, ARemovedSlotIsReusedWithBrightnessZeroForEveryCamera)
{
    Camera* a = MakeCamera();
    Camera* b = MakeCamera();
    EXPECT_EQ(m_Manager.AddFlare(1), 0);
    m_Manager.AddCamera(*a);
    EXPECT_EQ(m_Manager.AddFlare(1), 1);
    m_Manager.AddCamera(*b);
    // The arrays agree in size whichever comes first: camera a had one slot and grew with the
    // second flare, while camera b was added late and got both slots at once.
    ASSERT_EQ(m_Manager.GetCameraBrightness(*a)->size(), 2u);
    ASSERT_EQ(m_Manager.GetCameraBrightness(*b)->size(), 2u);
    EXPECT_EQ(m_Manager.GetEntries()[0].fadeSpeed, 3.0f);
    EXPECT_EQ(m_Manager.GetEntries()[0].layerBit, -1);

    // Light a flare up for camera a through the visibility pass, then remove it and add another.
    Transform* target = TransformOf(*MakeCamera());
    target->SetPosition(Vector3f(0, 0, 10));
    // The last argument is the fade speed. One visibility pass of 0.25 at speed 2 raises the
    // brightness from 0 to 0.25 * 2 = 0.5.
    m_Manager.UpdateFlare(0, 7, target, false, ColorRGBAf(1, 1, 1, 1), 1, kLightFlareIgnoreLayers, 1.0f, 2.0f);
    m_Manager.UpdateFlareVisibility(*a, 0.25f);
    EXPECT_EQ((*m_Manager.GetCameraBrightness(*a))[0], 0.5f);
    // Removing frees the slot but does not shrink the arrays, so the indices of the other flares
    // stay valid.
    m_Manager.RemoveFlare(0);
    EXPECT_FALSE(m_Manager.GetEntries()[0].inUse);
    EXPECT_EQ(m_Manager.GetEntries()[0].transform, nullptr);
    EXPECT_EQ((*m_Manager.GetCameraBrightness(*a))[0], 0.5f); // kept until the slot is reused
    // The freed slot 0 is taken again before the list grows. Without the reset, the new flare
    // would start at the 0.5 its predecessor had reached.
    EXPECT_EQ(m_Manager.AddFlare(0), 0);
    EXPECT_EQ((*m_Manager.GetCameraBrightness(*a))[0], 0.0f);
    // The slot was first added with 1 and now with 0, and the entry shows the new argument; the
    // old flare ID 7 is gone as well.
    EXPECT_EQ(m_Manager.GetEntries()[0].transformSystem, 0);
    EXPECT_EQ(m_Manager.GetEntries()[0].flare, kInstanceIDNone);
    // Slots 0 and 1 are both in use now, so this one is appended and the remaining camera's array
    // grows to three.
    EXPECT_EQ(m_Manager.AddFlare(1), 2);

    m_Manager.RemoveCamera(*b);
    EXPECT_EQ(m_Manager.GetCameraBrightness(*b), nullptr);
    ASSERT_EQ(m_Manager.GetCameraBrightness(*a)->size(), 3u);
}

TEST_F(FlaresTest, FlaresFadeInAtTheSpeedAndOutAtHalfOfIt)
{
    // The arguments are brightness, target and step. Rising adds the whole step and stops at the
    // target: 0.95 + 0.1 ends at 1. Falling subtracts half of it and stops at zero: 0.5 - 0.125 =
    // 0.375, and 0.1 - 0.25 ends at 0.
    EXPECT_EQ(StepFlareBrightness(0.95f, 1.0f, 0.1f), 1.0f);
    EXPECT_EQ(StepFlareBrightness(0.5f, 1.0f, 0.25f), 0.75f);
    EXPECT_EQ(StepFlareBrightness(0.5f, 0.0f, 0.25f), 0.375f);
    EXPECT_EQ(StepFlareBrightness(0.1f, 0.0f, 0.5f), 0.0f);
    EXPECT_EQ(StepFlareBrightness(1.0f, 1.0f, 0.5f), 1.0f);
}

TEST_F(FlaresTest, OnlyFlaresStrictlyInsideTheViewportAndBeforeTheFarPlaneAreTested)
{
    // Points are viewport x and y with the depth as z, tested against a far plane at 100. The
    // borders 0 and 1 and the depth 100 itself count as outside. A directional flare skips the
    // depth test, so 5000 passes, but it must still lie within the viewport.
    const struct
    {
        Vector3f point;
        bool directional;
        bool expected;
    } cases[] = {
        {{0.5f, 0.5f, 10.0f}, false, true},  {{0.0f, 0.5f, 10.0f}, false, false}, {{1.0f, 0.5f, 10.0f}, false, false},
        {{0.5f, 0.0f, 10.0f}, false, false}, {{0.5f, 1.0f, 10.0f}, false, false}, {{0.5f, 0.5f, 100.0f}, false, false},
        {{0.5f, 0.5f, 5000.0f}, true, true}, {{1.5f, 0.5f, 10.0f}, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFlareInView(c.point, c.directional, 100.0f), c.expected)
            << c.point.x << ", " << c.point.y << ", " << c.point.z << (c.directional ? " directional" : "");
}

TEST_F(FlaresTest, AFlareOutsideTheViewStaysDarkAndOneWithoutACameraArrayIsLeftAlone)
{
    Camera* camera = MakeCamera();
    Transform* beside = TransformOf(*MakeCamera());
    // Thirty units to the side at a depth of only one, far outside the camera's view.
    beside->SetPosition(Vector3f(30, 0, 1));
    m_Manager.AddFlare(1);
    // The visibility pass must not create the array itself; that is left to AddCamera.
    m_Manager.UpdateFlareVisibility(*camera, 1.0f); // no array for this camera yet: nothing happens
    EXPECT_EQ(m_Manager.GetCameraBrightness(*camera), nullptr);
    m_Manager.AddCamera(*camera);
    m_Manager.UpdateFlare(0, 7, beside, false, ColorRGBAf(1, 1, 1, 1), 1, kLightFlareIgnoreLayers, 1.0f, 1.0f);
    m_Manager.UpdateFlareVisibility(*camera, 1.0f);
    EXPECT_EQ((*m_Manager.GetCameraBrightness(*camera))[0], 0.0f);
    // A directional flare whose transform faces the camera's forward is "ahead" at any distance.
    m_Manager.UpdateFlare(0, 7, beside, true, ColorRGBAf(1, 1, 1, 1), 1, kLightFlareIgnoreLayers, 1.0f, 0.5f);
    m_Manager.UpdateFlareVisibility(*camera, 1.0f);
    // One pass of 1.0 at fade speed 0.5.
    EXPECT_EQ((*m_Manager.GetCameraBrightness(*camera))[0], 0.5f);
    // For a directional flare the entry holds a direction instead of a place: the transform itself
    // still stands at (30, 0, 1).
    EXPECT_EQ(m_Manager.GetEntries()[0].position, Vector3f(0, 0, 1));
}

TEST_F(FlaresTest, TextureCellsOfEveryLayout)
{
    // The inset that keeps a cell's edges away from its neighbours, passed for both u and v.
    const float h = 0.01f;
    // In a grid the image index splits into column and row: image 4 of layout 5 has four cells per
    // row, so column 0 and row 1, with v from 0.25 to 0.5. In layout 1 the pairs begin at image 3,
    // so image 6 is the fourth of them: right column, second row, u from 0.75 and v from 0.625.
    // The large cells of layout 1 have no inset at their lower edges.
    const struct
    {
        int32_t image;
        int32_t layout;
        FlareCell expected;
    } cases[] = {
        // Layouts 2 to 5: a grid of (layout - 1) cells per row.
        {0, 2, {h, h, 1.0f - h, 1.0f - h}},
        {3, 3, {0.5f + h, 0.5f + h, 1.0f - h, 1.0f - h}},
        {4, 5, {0.0f + h, 0.25f + h, 0.25f - h, 0.5f - h}},
        // Layout 0: one wide cell on top, then two per row of a quarter height.
        {0, 0, {h, h, 1.0f - h, 0.5f - h}},
        {1, 0, {0.0f + h, 0.5f + h, 0.5f - h, 0.75f - h}},
        {2, 0, {0.5f + h, 0.5f + h, 1.0f - h, 0.75f - h}},
        {4, 0, {0.5f + h, 0.75f + h, 1.0f - h, 1.0f - h}},
        // Layout 1: one wide cell, two half cells, then eighth-height pairs on the right half.
        {0, 1, {0.0f, 0.0f, 1.0f - h, 0.5f - h}},
        {1, 1, {0.0f, 0.5f, 0.5f - h, 0.75f - h}},
        {2, 1, {0.0f, 0.75f, 0.5f - h, 1.0f - h}},
        {3, 1, {0.5f + h, 0.5f + h, 0.75f - h, 0.625f - h}},
        {6, 1, {0.75f + h, 0.625f + h, 1.0f - h, 0.75f - h}},
    };
    for (const auto& c : cases)
    {
        const FlareCell cell = FlareCellRect(c.image, c.layout, h, h);
        // Compared with a tolerance of a few units in the last place, since the cell may be
        // computed in a different order of operations than the expected value.
        EXPECT_FLOAT_EQ(cell.uMin, c.expected.uMin) << c.image << " in layout " << c.layout;
        EXPECT_FLOAT_EQ(cell.vMin, c.expected.vMin) << c.image << " in layout " << c.layout;
        EXPECT_FLOAT_EQ(cell.uMax, c.expected.uMax) << c.image << " in layout " << c.layout;
        EXPECT_FLOAT_EQ(cell.vMax, c.expected.vMax) << c.image << " in layout " << c.layout;
    }
}

TEST_F(FlaresTest, ElementsLieAlongTheLineThroughTheScreenCentre)
{
    FlareElement elements[2];
    // Position 0 is the flare itself and 1 would be the screen centre, so an element's centre is
    // the flare's x and y times (1 - position): (3, 4) for this one and (-3, -4) for the second.
    elements[0].position = 0.0f;
    elements[0].size = 10.0f;
    elements[0].color = ColorRGBAf(1, 0.5f, 1, 1);
    elements[0].useLightColor = 1;
    elements[0].fade = 1;
    elements[1].position = 2.0f; // mirrored through the centre
    elements[1].size = 10.0f;
    elements[1].rotate = 1;
    elements[1].useLightColor = 0;
    elements[1].color = ColorRGBAf(1, 1, 1, 1);
    FlareGeometryInput input;
    input.worldToView = Matrix4x4f::identity;
    input.position = Vector3f(3, 4, -10);
    input.brightness = 1.0f;
    input.color = ColorRGBAf(1, 1, 0, 1);
    input.textureLayout = 2;
    input.elements = elements;
    input.elementCount = 2;
    // Four vertices per element, two elements. The writer gets only a pointer, so the caller has
    // to provide room for all of them.
    FlareVertex vertices[8];
    WriteFlareGeometry(input, vertices);

    // Half size s = z * size * 0.01 = -1: the first quad spans (3, 4) -/+ (s, s).
    EXPECT_EQ(vertices[0].position, Vector3f(4, 5, -10));
    EXPECT_EQ(vertices[1].position, Vector3f(2, 5, -10));
    EXPECT_EQ(vertices[2].position, Vector3f(2, 3, -10));
    EXPECT_EQ(vertices[3].position, Vector3f(4, 3, -10));
    // Layout 2 is a single cell, and the input sets no inset, so the quad covers the whole
    // texture.
    EXPECT_EQ(vertices[0].u, 1.0f);
    EXPECT_EQ(vertices[0].v, 1.0f);
    EXPECT_EQ(vertices[2].u, 0.0f);
    EXPECT_EQ(vertices[2].v, 0.0f);
    // Light colour times element colour, faded by brightness 1.
    EXPECT_EQ(vertices[0].color, ColorRGBA32(ColorRGBAf(1, 0.5f, 0, 1)));
    // The rotated element: centre (-3, -4), half vector 1.4 * s * (0.6, 0.8).
    EXPECT_FLOAT_EQ(vertices[4].position.x, -3.0f + 1.4f * 0.6f);
    EXPECT_FLOAT_EQ(vertices[4].position.y, -4.0f + 1.4f * 0.8f);
    // This element does not use the light colour, so it stays white although the light has no
    // blue.
    EXPECT_EQ(vertices[4].color, ColorRGBA32(255, 255, 255, 255));

    // Dense fog scales the brightness by exp(-(density z)^2); zoom shrinks the element with it.
    input.useFog = true;
    // Density 0.1 at depth -10 gives a product of -1, so the brightness drops to exp(-1), about
    // 0.37.
    input.fogDensity = 0.1f;
    elements[0].zoom = 1;
    WriteFlareGeometry(input, vertices);
    const float faded = std::exp(-1.0f);
    // The first element's half size shrinks from 1 to about 0.37 along with the brightness, and
    // the corner moves in from 4 to about 3.37.
    EXPECT_FLOAT_EQ(vertices[0].position.x, 3.0f + faded);
    EXPECT_EQ(vertices[4].color.r, ColorRGBA32(ColorRGBAf(LinearToGammaSpace(faded), 0, 0, 0)).r);
}
} // namespace

namespace
{
// The flare asset's stored form and repairs, the light's flare entry, the flare layer's camera array and the
// draws of a camera's flares on the recording device.
class FlareWiringTest : public testing::Test
{
protected:
    // Two textures, so that flares can be made to share one or to differ. The camera has no flare
    // layer yet; a test that needs one adds it.
    void SetUp() override
    {
        m_Texture = CreateTestTexture();
        m_OtherTexture = CreateTestTexture();
        m_Camera = CreateTestCameraObject("flare camera");
        m_Objects.push_back(m_Camera->GetGameObjectPtr());
    }
    void TearDown() override
    {
        // The render manager and the manager table hold plain pointers to things that belong to
        // one test. They are cleared first, before the camera is destroyed.
        GetRenderManager().SetCurrentCamera(nullptr);
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        // Users go before what they use: the lights first, then the flares they carry, and the
        // textures last.
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        for (Object* object : m_Assets)
            DestroyTestObject(object);
        DestroyTestObject(m_Texture);
        DestroyTestObject(m_OtherTexture);
    }
    Flare* MakeFlare(Texture* texture, int elementCount)
    {
        // Created by hand rather than through a scene: the instance ID has to be registered and
        // Reset run before the setters are used. TearDown destroys it through m_Assets.
        Flare* flare = KORVA_NEW(Flare, kMemRenderer)(kMemRenderer);
        Object::AllocateAndRegisterInstanceID(flare);
        flare->Reset();
        m_Assets.push_back(flare);
        flare->SetTexture(texture);
        // A count of 0 is allowed and passes an empty range.
        std::vector<FlareElement> elements(static_cast<size_t>(elementCount));
        flare->SetElements(elements.data(), elements.size());
        return flare;
    }
    // An enabled point light in front of the camera carrying `flare`.
    Light* MakeFlareLight(Flare* flare, float x)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("flare light"), "Transform", "Light", nullptr);
        m_Objects.push_back(object);
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(x, 0, 10));
        Light* light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
        // The flare is assigned last, when the light is already placed and has its type, and the
        // light registers it with the global manager.
        light->SetLightType(kLightPoint);
        light->SetFlare(flare);
        return light;
    }
    FlareLayer* AddFlareLayer()
    {
        return static_cast<FlareLayer*>(AddComponentByName(m_Camera->GetGameObject(), "FlareLayer", nullptr));
    }

    RenderTestTexture* m_Texture = nullptr;
    RenderTestTexture* m_OtherTexture = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

TEST_F(FlareWiringTest, TheAssetRoundTripsAndRepairsItsLayoutWithOneError)
{
    Flare* source = MakeFlare(m_Texture, 2);
    FlareElement elements[2];
    elements[1].imageIndex = 3;
    elements[1].position = 0.5f;
    elements[1].rotate = 1;
    source->SetElements(elements, 2);
    source->SetTextureLayout(4);
    source->SetUseFog(false);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kNoTransferFlags);
    // Starts without a texture or elements, so whatever matches afterwards must have come from the
    // bytes.
    Flare* binary = MakeFlare(nullptr, 0);
    ReadObjectBytes(*binary, bytes, kNoTransferFlags);
    // Writing the copy again also covers fields that the single checks below do not name.
    EXPECT_EQ(WriteObjectBytes(*binary, kNoTransferFlags), bytes);
    EXPECT_EQ(binary->GetTexture(), m_Texture);
    EXPECT_EQ(binary->GetTextureLayout(), 4);
    EXPECT_FALSE(binary->GetUseFog());
    ASSERT_EQ(binary->GetElements().size(), 2u);
    EXPECT_EQ(binary->GetElements()[1].element.imageIndex, 3);
    EXPECT_EQ(binary->GetElements()[1].element.rotate, 1);
    EXPECT_EQ(DescribeTopLevelFields(*source),
              (std::vector<std::string>{"m_Name string 8001", "m_FlareTexture PPtr<Texture> 0", "m_TextureLayout int 0",
                                        "m_Elements vector 8000", "m_UseFog bool 4000"}));

    LogCapture log;
    // A value outside 0 to 5 falls back to 0, not to the nearest valid one, and the setter reports
    // it in the log.
    binary->SetTextureLayout(9);
    EXPECT_EQ(binary->GetTextureLayout(), 0);
    EXPECT_TRUE(log.Contains("has a texture layout outside 0 to 5 or a negative image index; repaired to 0.")) << log.Text();
}

TEST_F(FlareWiringTest, AnEnabledLightWithAFlareKeepsOneEntry)
{
    FlareManager& manager = *GetFlareManagerPtr();
    Light* light = MakeFlareLight(MakeFlare(m_Texture, 1), 0.0f);
    // -1 means the light has no entry. The handle is an index into the global manager's entries.
    ASSERT_NE(light->GetFlareHandle(), -1);
    // Refers to the slot, not to the light. Once the light is disabled the slot is no longer its
    // own, so the later checks go back to the handle.
    const FlareEntry& entry = manager.GetEntries()[light->GetFlareHandle()];
    EXPECT_TRUE(entry.inUse);
    EXPECT_EQ(entry.ignoreLayers, 6);
    EXPECT_EQ(entry.layerBit, 1);
    EXPECT_FALSE(entry.directional);
    EXPECT_EQ(entry.transformSystem, 1);
    // The flare takes the light's colour without the halo's strength scaling, and follows its type.
    light->SetColor(ColorRGBAf(1.0f, 0.0f, 1.0f, 0.5f));
    EXPECT_EQ(entry.color, ColorRGBAf(1.0f, 0.0f, 1.0f, 0.5f));
    light->SetLightType(kLightDirectional);
    EXPECT_TRUE(entry.directional);
    light->SetEnabled(false);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    // Enabling registers the flare anew. The slot may be another one than before, so only the
    // presence of a handle is checked.
    light->SetEnabled(true);
    EXPECT_NE(light->GetFlareHandle(), -1);
    light->SetFlare(nullptr);
    EXPECT_EQ(light->GetFlareHandle(), -1);
}

// A light whose Transform object is replaced (a RectTransform added in its place) keeps its flare entry on the new
// transform instead of the destroyed one; removing the flare takes the node's interest away again.
TEST_F(FlareWiringTest, AFlareFollowsItsLightsReplacedTransform)
{
    FlareManager& manager = *GetFlareManagerPtr();
    Light* light = MakeFlareLight(MakeFlare(m_Texture, 1), 0.0f);
    ASSERT_NE(light->GetFlareHandle(), -1);
    GameObject& object = light->GetGameObject();
    Transform* old = static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    ASSERT_EQ(manager.GetEntries()[light->GetFlareHandle()].transform, old);
    const TransformAccess access = old->GetTransformAccess();
    // The 1 is the transform system that lights' entries carry in transformSystem, and the
    // system's name ends in the same number.
    const int32_t system = manager.GetTransformSystem(1);
    ASSERT_GE(system, 0);
    EXPECT_STREQ(GetTransformHierarchyChangeDispatch().GetSystemName(system), "s_HierarchySystemFlareTransformReplacement1");
    // The node has to be marked as interesting to this system, because that is how the manager
    // learns that the transform was replaced.
    EXPECT_TRUE(access.hierarchy->IsHierarchySystemInterested(access.nodeIndex, system));

    core::string error;
    // A game object has one transform, so adding a RectTransform replaces the old one. `old` and
    // `access` must not be used from here on, and the new transform is looked up again.
    Component* replacement = AddComponentByName(object, "RectTransform", &error);
    ASSERT_NE(replacement, nullptr) << error.c_str();
    Transform* now = static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
    ASSERT_EQ(now, replacement);
    EXPECT_EQ(manager.GetEntries()[light->GetFlareHandle()].transform, now);

    light->SetFlare(nullptr);
    const TransformAccess after = now->GetTransformAccess();
    // The interest had moved to the new node with the flare. It has to be taken back there, or the
    // node would go on reporting changes for a flare that no longer exists.
    EXPECT_FALSE(after.hierarchy->IsHierarchySystemInterested(after.nodeIndex, system));
}

TEST_F(FlareWiringTest, AFlareLayerGivesItsCameraABrightnessArrayWhileEnabled)
{
    FlareManager& manager = *GetFlareManagerPtr();
    EXPECT_EQ(manager.GetCameraBrightness(*m_Camera), nullptr);
    FlareLayer* layer = AddFlareLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(manager.GetCameraBrightness(*m_Camera), nullptr);
    // The global manager may hold slots from before this test, so the size is compared with its
    // entries and not with a fixed number.
    EXPECT_EQ(manager.GetCameraBrightness(*m_Camera)->size(), manager.GetEntries().size());
    layer->SetEnabled(false);
    // Disabling the layer removes the whole array, and with it the brightness reached so far.
    EXPECT_EQ(manager.GetCameraBrightness(*m_Camera), nullptr);
}

TEST_F(FlareWiringTest, FlaresSharingATextureShareOneDrawAndAlternatingTexturesCostOneEach)
{
    ScopedShaderTestDevice device;
    SettingsTestObject<GraphicsSettings> settings;
    Shader* shader = CreateTestShaderWithCaster("Test/Flare", false);
    m_Assets.push_back(shader);
    BuiltinShaderSettings flareShader;
    // The setting refers to the shader by instance ID, while m_Assets keeps the shader itself for
    // TearDown.
    flareShader.m_Shader = ShaderReference(shader->GetInstanceID());
    settings->SetBuiltinShaderSettings(kLensFlare, flareShader);
    SetManagerInTable(kManagerGraphicsSettings, &*settings);
    AddFlareLayer();
    GetRenderManager().SetCurrentCamera(m_Camera);
    // The cast relies on the test device handing out a recording buffer, whose log has one line
    // per call.
    auto& vbo = static_cast<DynamicVBORecording&>(device->GetDynamicVBO());
    // Renders the camera's flares once and returns how many draw calls that took. The log is
    // emptied first, so each count stands for itself.
    auto draws = [&]
    {
        vbo.m_Log.clear();
        RenderCameraFlareLayer(*m_Camera, m_Camera->GetWorldToCameraMatrix());
        int count = 0;
        for (const std::string& line : vbo.m_Log)
            count += line.rfind("DrawChunk(", 0) == 0 ? 1 : 0;
        return count;
    };

    Flare* a = MakeFlare(m_Texture, 2);
    Flare* b = MakeFlare(m_OtherTexture, 1);
    MakeFlareLight(a, -1.0f);
    MakeFlareLight(a, 1.0f);
    EXPECT_EQ(draws(), 1); // one run of eight vertices
    // Flares are drawn in the order of their entries without sorting by texture. The last light
    // uses a's texture again but follows b, so it needs a draw of its own.
    MakeFlareLight(b, 0.0f);
    MakeFlareLight(a, 0.5f);
    EXPECT_EQ(draws(), 3); // a, a | b | a
    // Without a FlareLayer the stage draws nothing.
    static_cast<FlareLayer*>(m_Camera->GetGameObject().FindComponentOfType(TypeOf<FlareLayer>()))->SetEnabled(false);
    // The lights and their flares are still there; the camera's layer alone decides whether they
    // are drawn.
    EXPECT_EQ(draws(), 0);
}
} // namespace
