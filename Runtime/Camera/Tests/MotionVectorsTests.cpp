// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The motion-vector pass: which opaque objects the object half redraws, the order it draws them in, and the camera
// whose depth-texture mode does not ask for motion vectors.
#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Flags of a node with the motion-vector mode and, optionally, last-frame positions.
uint32_t MotionFlags(uint32_t mode, bool lastPositions = false)
{
    // The mode is stored as a number in a two-bit field, not as a flag of its own. The camera mode
    // is 0, so without last positions it gives a flags word of 0.
    return (mode << kRendererFlagMotionVectorsShift) | (lastPositions ? kRendererFlagKeepsLastFramePositions : 0u);
}

// Feeds BuildMotionVectorRecords with hand-made nodes and objects, so these tests need neither a
// camera nor a render. Nodes and objects are added in pairs and share an index.
class MotionVectorRecordsTest : public testing::Test
{
protected:
    // A node whose previous matrix is its current one moved by `moved` along x.
    void AddNode(uint32_t flags, float moved)
    {
        RenderNode node{};
        node.worldMatrix = Matrix4x4f::identity;
        node.previousWorldMatrix = Matrix4x4f::identity;
        // Element 12 holds the x translation. The current matrix stays at identity, so `moved` is
        // the whole difference between the two frames.
        node.previousWorldMatrix.m_Data[12] = moved;
        node.renderData.rendererFlags = flags;
        m_Nodes.push_back(node);
        RenderObjectData object{};
        // Taken after the node was pushed, so size minus one is that node's index: the first
        // object gets 0.
        object.nodeIndex = static_cast<uint32_t>(m_Nodes.size() - 1);
        object.queueIndex = 2000;
        m_Objects.push_back(object);
    }
    // Returns the object indices of the records in the order they were built, before any sorting.
    std::vector<int> Build()
    {
        dynamic_array<MotionVectorObjectData> records(kMemTempAlloc);
        BuildMotionVectorRecords(m_Nodes.data(), m_Objects, MotionVectorObjectData(), records);
        std::vector<int> indices;
        for (const MotionVectorObjectData& record : records)
            indices.push_back(record.objectIndex);
        return indices;
    }

    // Passed on as a raw pointer. Adding a node can move the storage, so the tests take data()
    // only after the last AddNode.
    std::vector<RenderNode> m_Nodes;
    dynamic_array<RenderObjectData> m_Objects{kMemTempAlloc};
};

TEST_F(MotionVectorRecordsTest, OnlyMovingForcedOrSkinnedObjectsAreRedrawn)
{
    // The rows bracket the movement tolerance: 0.000009 still counts as static and 0.00002 as
    // moved. The first and last rows show that the camera mode excludes an object whatever else is
    // set.
    const struct
    {
        uint32_t flags;
        float moved;
        bool drawn;
    } cases[] = {
        {MotionFlags(kMotionVectorsCamera), 1.0f, false},       // camera motion only, even when moved
        {MotionFlags(kMotionVectorsObject), 0.0f, false},       // static
        {MotionFlags(kMotionVectorsObject), 0.000009f, false},  // within the tolerance
        {MotionFlags(kMotionVectorsObject), 0.00002f, true},    // moved
        {MotionFlags(kMotionVectorsForceZero), 0.0f, true},     // forced, even when static
        {MotionFlags(kMotionVectorsObject, true), 0.0f, true},  // last-frame positions
        {MotionFlags(kMotionVectorsCamera, true), 0.0f, false}, // mode 0 wins over last positions
    };
    std::vector<int> expected;
    for (const auto& entry : cases)
    {
        // Must come before AddNode, because the size is then still the index the new object will
        // get. The table gives {3, 4, 5}.
        if (entry.drawn)
            expected.push_back(static_cast<int>(m_Objects.size()));
        AddNode(entry.flags, entry.moved);
    }
    EXPECT_EQ(Build(), expected);
}

// The template holds what the pass has in common for its objects and is copied into the record.
// The previous object matrix comes from the node instead, here with its x translation of 3. This
// object has no motion pass of its own, so the template's pass index 7 stays.
TEST_F(MotionVectorRecordsTest, RecordsCarryThePreviousObjectMatrixAndTheTemplate)
{
    AddNode(MotionFlags(kMotionVectorsObject), 3.0f);
    MotionVectorObjectData templateRecord;
    templateRecord.passIndex = 7;
    templateRecord.previousViewProjection.m_Data[0] = 2.0f;
    dynamic_array<MotionVectorObjectData> records(kMemTempAlloc);
    BuildMotionVectorRecords(m_Nodes.data(), m_Objects, templateRecord, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].passIndex, 7);
    EXPECT_EQ(records[0].previousViewProjection.m_Data[0], 2.0f);
    EXPECT_EQ(records[0].previousObjectToWorld.m_Data[12], 3.0f);
}

TEST_F(MotionVectorRecordsTest, SorterOrdersByQueueThenDistanceAndEqualKeysByObjectIndex)
{
    // Forced mode, because these objects do not move and would otherwise get no record to sort.
    for (int i = 0; i < 4; ++i)
        AddNode(MotionFlags(kMotionVectorsForceZero), 0.0f);
    m_Objects[0].queueIndex = 2450; // later queue
    m_Objects[1].sortDistance = -1.0f;
    m_Objects[2].sortDistance = -1.0f;
    m_Objects[3].sortDistance = -0.5f; // nearer: equal top byte, larger distance first
    dynamic_array<MotionVectorObjectData> records(kMemTempAlloc);
    BuildMotionVectorRecords(m_Nodes.data(), m_Objects, MotionVectorObjectData(), records);
    std::vector<MotionVectorObjectData> sorted(records.begin(), records.end());
    // The records carry only an object index, so the sorter looks up queue and distance in
    // m_Objects. std::sort is not stable, so the order of equal keys has to come from the sorter
    // itself.
    std::sort(sorted.begin(), sorted.end(),
              [this](const MotionVectorObjectData& a, const MotionVectorObjectData& b)
              { return MotionVectorObjectSorter(m_Objects, m_Nodes.data(), a, b); });
    std::vector<int> order;
    for (const MotionVectorObjectData& record : sorted)
        order.push_back(record.objectIndex);
    // Object 0 goes last for its queue, 2450 against 2000. Of the rest, 3 leads with -0.5, and 1
    // and 2 tie at -1 and follow by index.
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2, 0}));
}

// A still object in object mode normally gets no record. It gets one here because its own shader
// has a "MotionVectors" pass, and the record then names that shader, material and pass instead of
// those in the template.
TEST_F(MotionVectorRecordsTest, AnObjectWithItsOwnMotionPassDrawsItEvenWhenStill)
{
    Shader* shader = CreateTestShaderWithLightModes("Test/OwnMotion", {nullptr, "MotionVectors"});
    SharedMaterialData material;
    material.m_Shader = shader;
    // Slot 0 has no material, so a record built from the wrong slot would not carry the material
    // expected below.
    RenderNodeMaterial slots[] = {{nullptr, -1}, {&material, -1}};
    AddNode(MotionFlags(kMotionVectorsObject), 0.0f);
    m_Nodes[0].materials = slots;
    m_Nodes[0].materialCount = 2;
    m_Objects[0].shader = shader;
    // The slot number sits above bit 0: 1 << 1 is 2 and selects slots[1].
    m_Objects[0].materialIndex = 1 << 1;
    MotionVectorObjectData templateRecord;
    // Deliberately different from 1, the place of the motion pass in the object's shader, so the
    // check shows that the template's index was replaced.
    templateRecord.passIndex = 2;
    dynamic_array<MotionVectorObjectData> records(kMemTempAlloc);
    BuildMotionVectorRecords(m_Nodes.data(), m_Objects, templateRecord, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].materialData, &material);
    EXPECT_EQ(records[0].shader, shader);
    EXPECT_EQ(records[0].passIndex, 1);
    EXPECT_NE(records[0].pass, nullptr);
    DestroyTestObject(shader);
}

// Draws of the test renderer's node, whatever pass drew it.
int s_MotionTestNodeDraws = 0;
void CountMotionTestNodeDraw(const RenderNode*, int, uint32_t, int)
{
    ++s_MotionTestNodeDraws;
}
// Lets the renderer fill its node as usual and then swaps the draw callback for the counter. The
// order matters, since the node has to be filled before its callback is replaced. The next node
// index is passed through unchanged.
int AddMotionTestNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    const int next = renderer.AddAsRenderNode(queue, parameters);
    queue.GetNode(parameters.nodeIndex).renderCallback = &CountMotionTestNodeDraw;
    return next;
}

// The texture the global "_CameraMotionVectorsTexture" names; 0 for none.
uint32_t PublishedMotionTexture()
{
    // Looks the name up in the global properties, where the pass publishes its texture. Comparing
    // IDs shows whether a render replaced the texture without touching the texture itself.
    const ShaderTextureEntry* entry =
        GetShaderGlobalContext()->properties.FindTextureEntry(InternPropertyName("_CameraMotionVectorsTexture"));
    return entry != nullptr ? entry->texEnv.textureID : 0;
}

// Runs whole camera renders on a test device. A marker texture is published under the motion
// texture's name beforehand, so a pass that did nothing leaves the marker's ID and a pass that ran
// leaves another.
class MotionVectorPassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Motion Camera");
        GetRenderManager().SetCurrentCamera(m_Camera);
        // A texture the pass must leave alone or replace.
        m_Marker = CreateTestTexture();
        GetShaderGlobalContext()->properties.SetTexture(TexturePropertyName(InternPropertyName("_CameraMotionVectorsTexture")),
                                                        m_Marker);
    }
    void TearDown() override
    {
        // The global entry is cleared before the marker is destroyed, so the shared properties do
        // not keep a destroyed texture.
        GetShaderGlobalContext()->properties.SetTexture(TexturePropertyName(InternPropertyName("_CameraMotionVectorsTexture")),
                                                        nullptr);
        DestroyTestObject(m_Marker);
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        // The motion-vector material is dropped before the shader it was made from is destroyed
        // below.
        ClearMotionVectorMaterial();
        // Still null in a test that never called UseMotionVectorShader.
        if (m_Shader != nullptr)
            DestroyTestObject(m_Shader);
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        RenderTexture::SetBackBufferActive();
        GetGraphicsCaps() = m_Caps;
        SetRenderTestScreenSize(1280, 720);
    }
    // Maps the built-in motion-vector shader to a test shader whose pass 2 has the "MotionVectors"
    // light mode. Not part of SetUp, because one test first renders without it.
    void UseMotionVectorShader()
    {
        m_Shader = CreateTestShaderWithLightModes("Test/MotionVectors", {nullptr, nullptr, "MotionVectors"});
        BuiltinShaderSettings setting;
        setting.m_Shader = ShaderReference(m_Shader->GetInstanceID());
        m_Settings->SetBuiltinShaderSettings(kMotionVectors, setting);
        SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
    }
    // Culls anew for each render, so changes to the camera or to a renderer between two calls take
    // effect.
    void Render()
    {
        CullResults results;
        m_Camera->Cull(results);
        m_Camera->Render(results, *GetShaderGlobalContext(), kRenderFlagActivateTarget, nullptr);
    }

    // Declared first, so the device is created before the other members and destroyed after them.
    ScopedTestGfxDevice m_Device;
    GraphicsCaps m_Caps;
    SettingsTestObject<GraphicsSettings> m_Settings;
    Camera* m_Camera = nullptr;
    Shader* m_Shader = nullptr;
    RenderTestTexture* m_Marker = nullptr;
};

TEST_F(MotionVectorPassTest, WithoutTheDepthOrMotionBitTheTextureIsUntouched)
{
    UseMotionVectorShader();
    const uint32_t marker = PublishedMotionTexture();
    // With an ID of 0 the comparisons below would also hold if nothing had ever been published.
    ASSERT_NE(marker, 0u);
    for (uint32_t mode : {0u, static_cast<uint32_t>(kDepthTextureDepth)})
    {
        m_Camera->SetDepthTextureMode(mode);
        Render();
        EXPECT_EQ(PublishedMotionTexture(), marker) << mode;
    }
}

TEST_F(MotionVectorPassTest, WithoutObjectsTheCameraPassStillPublishesTheTextureForOneRender)
{
    m_Camera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    const uint32_t marker = PublishedMotionTexture();
    Render(); // no motion-vector shader: nothing
    EXPECT_EQ(PublishedMotionTexture(), marker);
    UseMotionVectorShader();
    Render();
    // The published texture is neither the marker nor empty, although the scene holds no object to
    // redraw: the camera half of the pass is enough.
    EXPECT_NE(PublishedMotionTexture(), marker);
    EXPECT_NE(PublishedMotionTexture(), 0u);
    EXPECT_EQ(m_Camera->GetMotionVectorsTexture(), nullptr) << "back in the pool once the render ends";
    EXPECT_TRUE(GetGfxDevice().IsRenderingToBackBuffer());
}

// The counter sees draws of the node from any pass, so the camera mode, which causes no motion
// draw, serves as the baseline. The other two modes are judged by their difference from it: none
// for object mode, exactly one more for forced.
TEST_F(MotionVectorPassTest, AStillObjectIsRedrawnOnlyWhenItsModeForcesIt)
{
    UseMotionVectorShader();
    m_Camera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    // Moves the camera back so that the box around the origin lies five units ahead of it.
    static_cast<Transform*>(m_Camera->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(0, 0, -5));
    // This registration is global for mesh renderers, so the test resets it at the end.
    RegisterRenderNodeTypeFunctions(kRendererMesh, &AddMotionTestNode, nullptr);
    RenderTestRenderer* renderer = CreateTestRendererObject("still");
    renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    Shader* shader = CreateTestShaderWithCaster("Test/Still", false);
    Material* material = Material::CreateMaterial(*shader, 0);
    renderer->SetMaterial(0, material);
    // Indexed by the mode itself, so the three mode values have to stay within 0 to 2.
    int draws[3] = {};
    for (uint32_t mode : {kMotionVectorsCamera, kMotionVectorsObject, kMotionVectorsForceZero})
    {
        uint32_t& flags = renderer->GetRenderDataForWriting().rendererFlags;
        // Clears the two mode bits before setting the new ones, or the previous round's mode would
        // mix in. The other renderer flags are kept.
        flags = (flags & ~(3u << kRendererFlagMotionVectorsShift)) | (mode << kRendererFlagMotionVectorsShift);
        // Brings the previous matrix up to the current one, so the object counts as still in each
        // round.
        renderer->CommitPreviousMatrix();
        s_MotionTestNodeDraws = 0;
        Render();
        draws[mode] = s_MotionTestNodeDraws;
    }
    EXPECT_GE(draws[kMotionVectorsCamera], 1) << "the forward pass draws it";
    EXPECT_EQ(draws[kMotionVectorsObject], draws[kMotionVectorsCamera]) << "still: no motion draw";
    EXPECT_EQ(draws[kMotionVectorsForceZero], draws[kMotionVectorsCamera] + 1) << "forced: one motion draw";
    RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, nullptr);
    // The renderer goes first, then the material it uses, then the shader the material was made
    // from.
    DestroyTestGameObject(&renderer->GetGameObject());
    DestroyTestObject(material);
    DestroyTestObject(shader);
}
} // namespace

// The camera draws into the colour of one texture with the depth of the other. Both have a depth
// buffer of their own, so restoring through the colour texture alone would bind the wrong depth,
// and the last surface check would notice.
TEST_F(MotionVectorPassTest, ExplicitTargetBuffersGetTheirDepthBufferBackAfterThePass)
{
    UseMotionVectorShader();
    m_Camera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    std::vector<RenderTexture*> textures;
    for (int i = 0; i < 2; ++i)
    {
        RenderTexture* texture = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(texture);
        texture->Reset();
        texture->SetWidth(64);
        texture->SetHeight(32);
        // Size and depth format have to be set before Create, which makes the surfaces read below.
        texture->SetDepthFormat(2);
        texture->AwakeAfterLoad(4);
        ASSERT_TRUE(texture->Create());
        textures.push_back(texture);
    }
    RenderTexture* color = textures[0];
    RenderSurfaceBase* colorSurface = color->GetColorSurface();
    const RenderSurfaceBase* depthSurface = textures[1]->GetDepthSurface();
    m_Camera->SetTargetBuffersImpl(nullptr, 1, &colorSurface, textures[1]->GetDepthSurface(), &color);
    GetRenderManager().SetCurrentCamera(m_Camera); // retargeting moved it between the camera lists
    // Drops the binds made during set-up, so the log holds only those of the render.
    m_Device->ClearLog();
    Render();

    // The motion texture was drawn (its own colour bound), then the camera's colour buffer came back with the
    // explicit depth buffer, not the colour texture's own.
    const std::string colorID = "colors=[" + std::to_string(colorSurface->textureID.m_ID) + ":";
    // Counts target binds that do not name the camera's colour as their first colour. The colon in
    // the searched text ends the ID, so an ID of 1 is not found in "colors=[12:".
    int otherColorBinds = 0;
    for (const std::string& line : m_Device->GetLog())
        otherColorBinds += line.rfind("SetRenderTargetsImpl(", 0) == 0 && line.find(colorID) == std::string::npos ? 1 : 0;
    EXPECT_GE(otherColorBinds, 1);
    EXPECT_NE(PublishedMotionTexture(), 0u);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), colorSurface);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), depthSurface);
    // The camera lets go of the buffers and the back buffer becomes active before the textures are
    // destroyed, so neither still refers to them.
    m_Camera->SetTargetTexture(nullptr);
    RenderTexture::SetBackBufferActive();
    for (RenderTexture* texture : textures)
        DestroyTestObject(texture);
}

TEST_F(MotionVectorPassTest, ACameraStartsWithTheDeviceAdjustedMatricesOfItsFirstFrame)
{
    // An unmoved camera's previous and current view-projection must agree on its first frame after it registers,
    // also after the per-frame copy, or every pixel would show camera motion.
    m_Camera->SetEnabled(false);
    // Going from off to on makes the camera register again, which is the moment its starting
    // matrices are set.
    m_Camera->SetEnabled(true);
    // Calculated directly from the camera as the reference, before the per-frame copy below, and
    // without jitter so that a projection offset cannot pass for motion.
    const Matrix4x4f current = CalculateNonJitteredViewProjection(*m_Camera);
    m_Camera->StorePreviousViewProjection();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m_Camera->GetPreviousViewProjectionMatrix().m_Data[i], current.m_Data[i], 1e-6f) << "element " << i;
}
