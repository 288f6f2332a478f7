// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cameras drawing through the OpenGL ES device on a live surfaceless context (Mesa llvmpipe): clearing, viewport
// and matrices, camera order, and a renderer's triangle drawn by the forward path, read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/LOD/LODManager.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Tests/ManualPlatformClock.h"

namespace
{
// Renders small scenes into a 64 by 64 frame buffer on a live OpenGL ES context and compares
// pixels and device state with exact values. The fixture opens the device and a frame, then tests
// build cameras, materials and renderers, call the render manager and read pixels back. Renderer
// nodes are queued through a registered function that swaps in drawing callbacks; these reach the
// shared triangle through a global pointer and record the draws they make, so a test can tell
// single, batched and instanced paths apart. Teardown destroys scene objects first, then assets,
// and the device last, since the others depend on it.
constexpr int kSize = 64;
// The fixture stamps this type on the variants it builds, so their source is compiled as GLSL
// text.
constexpr int kGLSLProgramType = 4; // the program type the OpenGL ES 3 device compiles

// Positions through the camera's view-projection; the material's colour.
const char kTriangleShaderCode[] = "#version 300 es\n"
                                   "#ifdef VERTEX\n"
                                   "in highp vec4 in_POSITION0;\n"
                                   "uniform highp mat4 korva_ObjectToWorld;\n"
                                   "uniform highp mat4 korva_MatrixVP;\n"
                                   "void main() { gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0); }\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "uniform mediump vec4 _Color;\n"
                                   "out mediump vec4 fragColor;\n"
                                   "void main() { fragColor = _Color; }\n"
                                   "#endif\n";

// The colour of the global texture "_Released" at its centre, opaque.
const char kReleasedSamplingShaderCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "void main() { gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump sampler2D _Released;\n"
    "out mediump vec4 fragColor;\n"
    "void main() { fragColor = vec4(texture(_Released, vec2(0.5)).rgb, 1.0); }\n"
    "#endif\n";

// The instancing variant: each instance's world matrix from the instancing buffer, indexed by the instance number.
const char kInstancedTriangleShaderCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "uniform highp float korva_BaseInstanceID;\n"
    "struct InstanceData { highp mat4 korva_ObjectToWorldArray; };\n"
    "layout(std140) uniform KorvaInstancingProps { InstanceData korva_Instances[16]; };\n"
    "void main() {\n"
    "    int id = gl_InstanceID + int(korva_BaseInstanceID);\n"
    "    gl_Position = korva_MatrixVP * (korva_Instances[id].korva_ObjectToWorldArray * in_POSITION0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _Color;\n"
    "out mediump vec4 fragColor;\n"
    "void main() { fragColor = _Color; }\n"
    "#endif\n";

// What the triangle nodes draw with, and what they saw on the device.
struct TriangleGeometry
{
    // Created through the device in SetUp and given back to it in TearDown, before the device
    // itself goes.
    GfxBuffer* buffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    // One entry per single draw, in draw order. Empty after a frame means the triangles went
    // through a batch callback or were not drawn.
    std::vector<Matrix4x4f> worldMatrices;
    // Runs parallel to worldMatrices: DrawTriangleNode pushes to both, so index i describes the
    // same draw.
    std::vector<float> lodFadeX;
    std::vector<int> batchSizes; // one per batch draw
};
// The callbacks are plain functions with no user data, so they find the geometry here. It points
// at the running fixture's member and is null between tests.
TriangleGeometry* s_Triangle = nullptr;

// Single-draw callback. It first records what the render loop left on the device, then issues the
// draw, so a test can check the per-object state that was in force at that moment. The node
// arguments are ignored because the matrix is read from the device, which is the thing under test.
void DrawTriangleNode(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex)
{
    (void)nodes, (void)nodeIndex, (void)channels, (void)subsetIndex;
    GfxDevice& device = GetGfxDevice();
    s_Triangle->worldMatrices.push_back(device.GetWorldMatrix());
    s_Triangle->lodFadeX.push_back(device.GetBuiltinParamValues().vectors[BuiltinVectorSlot("korva_LODFade")][0]);
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    // Three floats per position, 12 bytes, with no other vertex attribute.
    const uint32_t stride = 12;
    GfxBuffer* buffers[1] = {s_Triangle->buffer};
    device.DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, s_Triangle->declaration);
}

// The test renderers' nodes draw the triangle.
int AddTriangleNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    // The renderer fills in the node as it normally would and returns the next free index. An
    // unchanged index means it added nothing, and then there is no node to patch.
    const int next = renderer.AddAsRenderNode(queue, parameters);
    if (next > parameters.nodeIndex)
        queue.GetNode(parameters.nodeIndex).renderCallback = &DrawTriangleNode;
    // Passing the index on unchanged keeps the queue's numbering right for the renderers that
    // follow.
    return next;
}

// A batch of triangle nodes: every triangle transformed on the CPU into one chunk, drawn once.
void DrawTriangleBatch(const RenderNode* nodes, const RenderNodeBatch& batch, uint32_t channels)
{
    (void)channels;
    GfxDevice& device = GetGfxDevice();
    // Recorded before the chunk is requested, so a failed request still counts as a batch and
    // shows up as missing pixels instead.
    s_Triangle->batchSizes.push_back(batch.count);
    // The same three corners, in the same winding, as the vertex buffer made in SetUp. The two
    // must stay equal for batched and single draws to cover the same pixels.
    const Vector3f corners[3] = {Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.0f, 0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f)};
    const uint32_t vertexCount = static_cast<uint32_t>(batch.count) * 3;
    // Two renderers need 6 vertices and 6 indices: the triangles share no corners, so the index
    // list simply counts up.
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(12, vertexCount, 2, vertexCount, kPrimitiveTriangles, &chunk))
        return;
    auto* vertices = static_cast<Vector3f*>(chunk.vertexData);
    auto* indices = static_cast<uint16_t*>(chunk.indexData);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Dividing by 3 picks the triangle and the remainder picks the corner: vertex 4 is corner
        // 1 of batch item 1. The batch item holds an index into the node array, not the node
        // itself.
        vertices[v] = nodes[batch.items[v / 3].nodeIndex].worldMatrix.MultiplyPoint3(corners[v % 3]);
        indices[v] = static_cast<uint16_t>(v);
    }
    // Writing ends here; the chunk is handed back with the counts really used before it is drawn.
    vbo.ReleaseChunk(chunk, vertexCount, vertexCount);
    // The vertices are already in world space, so the object matrix must be identity. A matrix
    // left by an earlier draw would move the whole batch a second time.
    device.SetWorldMatrix(Matrix4x4f::identity);
    vbo.DrawChunk(chunk, s_Triangle->declaration, nullptr);
}

// Adds the batch callback beside the single one instead of replacing it. Both stay on the node, so
// the test can see from the recorded vectors which of them the render loop chose.
int AddBatchedTriangleNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    const int next = AddTriangleNode(queue, renderer, parameters);
    if (next > parameters.nodeIndex)
    {
        queue.GetNode(parameters.nodeIndex).batchCallback = &DrawTriangleBatch;
        // Marks the node as a candidate for batching. The assignment replaces whatever flags the
        // renderer had set.
        queue.GetNode(parameters.nodeIndex).instancingFlags = kRenderNodeDynamicBatchCandidate;
    }
    return next;
}

// An instanced batch of triangle nodes: the device layer's instanced path over the triangle buffer.
bool PrepareInstancedTriangle(const Instancing::InstancingRenderNode&, void*, uint32_t, Instancing::PreparedInstancedDraw* out)
{
    // The draw setup keeps a pointer to the stride, so it has to outlive this function; a plain
    // local would dangle once the function returns. The buffer pointer likewise refers to the
    // fixture's member.
    static const uint32_t s_Stride = 12;
    out->setup = Instancing::DrawSetup{nullptr, &s_Triangle->buffer, &s_Stride, 1, s_Triangle->declaration};
    out->range = DrawBuffersRange{};
    out->range.topology = kPrimitiveTriangles;
    out->range.vertexCount = 3;
    return true;
}

// Batch callback for the instanced path. It hands over one world matrix per node and lets the
// device layer place them in the instancing buffer, so the shader rather than the CPU transforms
// the vertices.
void DrawTriangleInstanced(const RenderNode* nodes, const RenderNodeBatch& batch, uint32_t channels)
{
    (void)channels;
    // Without a layout there is nothing to describe the instancing buffer. The assertion leaves
    // the function before the batch is recorded, so the test fails on the batch count as well.
    ASSERT_NE(batch.instancingLayout, nullptr);
    s_Triangle->batchSizes.push_back(batch.count);
    std::vector<Instancing::InstancingRenderNode> instances(static_cast<size_t>(batch.count));
    std::vector<Instancing::InstanceRecord> records(static_cast<size_t>(batch.count));
    for (int i = 0; i < batch.count; ++i)
    {
        // Instances are packed in batch order, while the nodes may lie anywhere in the queue;
        // record i carries the number i to match instances[i].
        instances[static_cast<size_t>(i)].worldMatrix = nodes[batch.items[i].nodeIndex].worldMatrix;
        records[static_cast<size_t>(i)] = Instancing::InstanceRecord{{static_cast<uint32_t>(i), 0, 0, 0}};
    }
    // The instanced shader declares room for 16 matrices per draw, so larger scenes would need
    // that array considered; the test draws three.
    Instancing::DrawRenderLoopBatch(GetGfxDevice(), *batch.instancingLayout, instances.data(), records.data(),
                                    static_cast<uint32_t>(batch.count), nullptr, &PrepareInstancedTriangle);
}

// Uses the same two-callback scheme as the dynamic batch version, with the instanced callback in
// the batch slot.
int AddInstancedTriangleNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    const int next = AddTriangleNode(queue, renderer, parameters);
    if (next > parameters.nodeIndex)
    {
        queue.GetNode(parameters.nodeIndex).batchCallback = &DrawTriangleInstanced;
        // The instancing flag comes on top of the batch candidate flag; the material must also
        // carry the instancing variant for the shader to read the instance matrices.
        queue.GetNode(parameters.nodeIndex).instancingFlags = kRenderNodeDynamicBatchCandidate | kRenderNodeInstancing;
    }
    return next;
}

// Assumes the game object has a Transform: the lookup result is dereferenced without a null check.
Transform& TransformOf(Component& component)
{
    return *static_cast<Transform*>(component.GetGameObject().FindComponentOfType(TypeOf<Transform>()));
}

// Owns the device, the triangle and whatever the helpers create. Tests hold plain pointers and
// delete nothing themselves; the helpers put new objects on the two lists that TearDown empties.
class CameraRenderingGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            // Log output from bringing up the context is captured for this inner scope, so it does
            // not mix with what a test checks later.
            LogCapture capture;
            m_Device = std::make_unique<ScopedLiveGLESDevice>();
        }
        ASSERT_NE(m_Device->Get(), nullptr);
        // Stands in for the display: the cameras without a target texture draw here. It needs the
        // live device, hence the assertion just before.
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, kSize, kSize));
        RegisterGfxDeviceGLES();
        // Must match the frame buffer size, since viewports and aspect ratios in the tests are
        // worked out from a 64 by 64 screen. TearDown sets 1280 by 720 again.
        SetRenderTestScreenSize(kSize, kSize);
        // The registration is global, and some tests replace it with a batching or instancing
        // function. Setting it here for each test undoes such a replacement.
        RegisterRenderNodeTypeFunctions(kRendererMesh, &AddTriangleNode, nullptr);

        // Clockwise in the camera's view: the engine's front faces.
        const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
        CreatePositionTriangle(Device(), vertices, m_Triangle.buffer, m_Triangle.declaration);
        s_Triangle = &m_Triangle;
        // The tests render and read back inside this one frame, even those that call the render
        // manager several times.
        Device().BeginFrame();
    }
    void TearDown() override
    {
        // Scene objects go before assets, because renderers refer to materials and cameras may
        // refer to a target texture.
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        for (Object* object : m_Assets)
            DestroyTestObject(object);
        s_Triangle = nullptr;
        // TearDown also runs when an assertion in SetUp has failed, so the device, the frame and
        // the triangle buffer may each be absent.
        if (m_Device != nullptr && m_Device->Get() != nullptr)
        {
            if (Device().GetDeviceFlags().insideFrame != 0)
                Device().EndFrame();
            if (m_Triangle.buffer != nullptr)
                Device().DeleteBuffer(m_Triangle.buffer);
            DestroyDisplayFramebufferGLES();
        }
        // Comes after the objects, assets and buffers above, which hold resources on this device.
        m_Device.reset();
        SetRenderTestScreenSize(1280, 720);
    }

    // Dereferences twice: the unique pointer gives the scoped holder, and the holder gives the
    // device. Valid only after SetUp has got a live device.
    GfxDeviceGLES& Device() { return **m_Device; }

    // Creates a camera that the fixture will destroy. The aspect is reset here for the full
    // screen; a test that later narrows the viewport resets it again.
    Camera* MakeCamera(const char* name, uint32_t clearFlags, const ColorRGBAf& background)
    {
        Camera* camera = CreateTestCameraObject(name);
        m_Objects.push_back(&camera->GetGameObject());
        camera->ResetAspect();
        camera->SetClearFlags(clearFlags);
        camera->SetBackgroundColor(background);
        return camera;
    }

    // With `instanced` the pass has an instancing variant and the material enables it; `code` replaces the plain
    // variant's program; with `depthTested` the pass tests less-or-equal and writes depth, as opaque shaders do.
    Material* MakeTriangleMaterial(const ColorRGBAf& color, bool instanced = false, const char* code = kTriangleShaderCode,
                                   bool depthTested = false)
    {
        // Builds the shader as parsed data in memory, the form a loaded shader has, so no asset is
        // needed. The nesting is shader, subshader, pass, then one program per stage with its
        // variants.
        SerializedShader parsed;
        parsed.m_Name = "Test/Triangle";
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_State.m_Name = "TRIANGLE";
        if (depthTested)
        {
            pass.m_State.zTest.val = 4.0f; // less-or-equal
            pass.m_State.zWrite.val = 1.0f;
        }
        // Bits 1 and 2, giving 6, name the same two stages that the loop below fills. Changing one
        // without the other would announce a program that has no variants.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        for (int stage : {1, 2})
        {
            SerializedSubProgram variant;
            variant.m_GpuProgramType = kGLSLProgramType;
            // Both stages receive the whole source; its VERTEX and FRAGMENT sections separate
            // them. The length comes from strlen because code is a pointer, and the terminating
            // zero is left out.
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code),
                                  reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
            if (!instanced)
                continue;
            // The plain variant has already been copied into the list, so the same local is reused
            // for the instancing one. Here sizeof works because the source is an array;
            // subtracting 1 drops the terminator.
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(kInstancedTriangleShaderCode),
                                  reinterpret_cast<const uint8_t*>(kInstancedTriangleShaderCode) +
                                      sizeof(kInstancedTriangleShaderCode) - 1);
            // The keyword is stored both as an index and in the set, so the two descriptions of
            // the variant agree.
            variant.m_KeywordIndices.push_back(kShaderKeywordInstancingOn);
            variant.m_KeywordSet.Enable(kShaderKeywordInstancingOn);
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
        }
        pass.m_HasInstancingVariant = instanced;
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        parsed.m_SubShaders.push_back(subShader);
        // The order matters: the parsed form must be in place before the two loading steps run, as
        // they work from it.
        Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
        Object::AllocateAndRegisterInstanceID(shader);
        *shader->GetParsedForm() = parsed;
        shader->m_ShaderIsBaked = false;
        shader->AwakeAfterLoadThreaded();
        shader->PostLoad();
        m_Assets.push_back(shader);
        Material* material = Material::CreateMaterial(*shader, 0);
        // Materials go to the front and shaders to the back, so TearDown destroys materials before
        // the shaders they use. With two calls the list reads material 2, material 1, shader 1,
        // shader 2.
        m_Assets.insert(m_Assets.begin(), material);
        if (instanced)
        {
            // The flag is written straight to the field, so the material is woken again with it
            // set.
            material->m_EnableInstancingVariants = true;
            material->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
        }
        material->SetColor(InternPropertyName("_Color"), color);
        return material;
    }

    // A screen-sized render texture with a depth buffer, destroyed with the test's assets.
    RenderTexture* MakeTargetTexture()
    {
        RenderTexture* target = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(target);
        // Listed before it is configured, so it is destroyed even if a later step fails. Cameras
        // that target it are on the object list and go first.
        m_Assets.insert(m_Assets.begin(), target);
        target->Reset();
        // Using the screen size lets Capture read the texture with the same rectangle and pixel
        // positions as the screen.
        target->SetWidth(kSize);
        target->SetHeight(kSize);
        target->SetDepthFormat(2);
        target->AwakeAfterLoad(4);
        return target;
    }

    // Places one triangle in the world. At orthographic size 1 the view is 2 units high over 64
    // pixels, so one unit is 32 pixels: a triangle at x = -0.5 is centred on column 16, one at 0.5
    // on column 48.
    RenderTestRenderer* MakeTriangleRenderer(const char* name, Material* material, const Vector3f& position)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(&renderer->GetGameObject());
        // Culling works from these bounds rather than the vertex data, so they must enclose the
        // triangle's corners at plus and minus 0.5. The small depth keeps the box from being flat.
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.1f)));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material);
        TransformOf(*renderer).SetPosition(position);
        return renderer;
    }

    // Reads the surface that is currently bound, four bytes per pixel in red, green, blue, alpha
    // order. Row 0 is the bottom: a triangle raised to y = 0.6 is found at row 48. If the read
    // fails, the pixels stay zero and the colour checks fail too.
    std::vector<uint8_t> Capture()
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        return pixels;
    }
    // Pixel (32, 28) starts at byte (28 * 64 + 32) * 4 = 7296. The coordinates are not checked and
    // must lie within 0 to 63. Returning ints lets the values compare with the plain lists and
    // print as numbers.
    static std::vector<int> Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Red marks pixels a camera left alone. It clears depth to 1 as well, the far end, so later
    // depth tests are not blocked.
    void FillRed() { Device().Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0); }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    TriangleGeometry m_Triangle;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

// Full channels are used so the 8-bit results are exact and need no tolerance.
const std::vector<int> kRed = {255, 0, 0, 255};
const std::vector<int> kGreen = {0, 255, 0, 255};
const std::vector<int> kBlue = {0, 0, 255, 255};

TEST_F(CameraRenderingGLESTest, ClearFlagsGiveTheExpectedPixels)
{
    struct ClearCase
    {
        uint32_t flags;
        std::vector<int> expected;
    };
    const ClearCase cases[] = {
        {kCameraClearSolidColor, kBlue},
        {kCameraClearSkybox, kBlue}, // no skybox material: the background colour
        {kCameraClearDepth, kRed},
        {kCameraClearNothing, kRed},
    };
    // The background is blue and the fill is red, so a pixel tells at once whether the colour was
    // cleared.
    Camera* camera = MakeCamera("Clearing Camera", kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1));
    for (const ClearCase& c : cases)
    {
        SCOPED_TRACE(c.flags);
        camera->SetClearFlags(c.flags);
        // Refilled for each case; otherwise the blue from the first case would still be there when
        // the depth-only case expects red.
        FillRed();
        GetRenderManager().RenderCameras(0);
        const std::vector<uint8_t> pixels = Capture();
        for (auto [x, y] : {std::pair{0, 0}, std::pair{32, 32}, std::pair{63, 63}})
            EXPECT_EQ(Pixel(pixels, x, y), c.expected) << x << ", " << y;
    }
}

TEST_F(CameraRenderingGLESTest, ViewportRectAndMatricesReachTheDevice)
{
    Camera* camera = MakeCamera("Right Half", kCameraClearSolidColor, ColorRGBAf(0, 1, 0, 1));
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // The viewport is now 32 by 64, so the aspect has to be worked out again after the rectangle
    // changes.
    camera->ResetAspect();
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic);
        camera->SetOrthographic(orthographic);
        FillRed();
        GetRenderManager().RenderCameras(0);
        const std::vector<uint8_t> pixels = Capture();
        EXPECT_EQ(Pixel(pixels, 10, 32), kRed);
        // Columns 31 and 32 lie on either side of the edge, at 0.5 * 64 = 32, so an error of one
        // pixel in the viewport is caught.
        EXPECT_EQ(Pixel(pixels, 31, 32), kRed);
        EXPECT_EQ(Pixel(pixels, 32, 32), kGreen);
        EXPECT_EQ(Pixel(pixels, 63, 0), kGreen);
        // The camera's state stays on the device after rendering, which is what allows the
        // viewport, matrices and built-in values to be compared here.
        const RectInt viewport = Device().GetViewport();
        EXPECT_EQ(viewport.x, 32);
        EXPECT_EQ(viewport.y, 0);
        EXPECT_EQ(viewport.width, 32);
        EXPECT_EQ(viewport.height, 64);
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_FLOAT_EQ(Device().GetProjectionMatrix().m_Data[i], camera->GetProjectionMatrix().m_Data[i]) << i;
            EXPECT_FLOAT_EQ(Device().GetViewMatrix().m_Data[i], camera->GetWorldToCameraMatrix().m_Data[i]) << i;
        }
        const float* ortho = Device().GetBuiltinParamValues().vectors[BuiltinVectorSlot("korva_OrthoParams")];
        // The last component tells shaders which projection is in use: 1 for orthographic, 0 for
        // perspective.
        EXPECT_EQ(ortho[3], orthographic ? 1.0f : 0.0f);
        const float* screen = Device().GetBuiltinParamValues().vectors[BuiltinVectorSlot("_ScreenParams")];
        // The values follow the camera's viewport, 32 by 64, not the 64 by 64 screen.
        EXPECT_EQ(screen[0], 32.0f);
        EXPECT_EQ(screen[1], 64.0f);
    }
}

TEST_F(CameraRenderingGLESTest, TwoCamerasDrawInDepthOrder)
{
    // Added first but deeper: it must draw last, over the left half.
    Camera* front = MakeCamera("Front", kCameraClearSolidColor, ColorRGBAf(0, 1, 0, 1));
    front->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    front->SetDepth(1.0f);
    // Keeps the full-screen viewport, so if it drew second it would paint over the green half and
    // the left pixel would be red.
    Camera* back = MakeCamera("Back", kCameraClearSolidColor, ColorRGBAf(1, 0, 0, 1));
    back->SetDepth(0.0f);
    // Blue belongs to neither camera, so a blue pixel would mean that a camera did not draw.
    Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    GetRenderManager().RenderCameras(0);
    const std::vector<uint8_t> pixels = Capture();
    EXPECT_EQ(Pixel(pixels, 5, 32), kGreen);
    EXPECT_EQ(Pixel(pixels, 60, 32), kRed);
}

TEST_F(CameraRenderingGLESTest, ForwardPathDrawsARendererAtItsPixels)
{
    Camera* camera = MakeCamera("Ortho Camera", kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    // Half the view height: y runs from -1 to 1 over 64 rows, so the triangle spans rows 16 to 48
    // and columns 16 to 48.
    camera->SetOrthographicSize(1.0f);
    Material* material = MakeTriangleMaterial(ColorRGBAf(1, 1, 0, 1));
    MakeTriangleRenderer("Triangle", material, Vector3f(0.0f, 0.0f, 5.0f));
    // Behind the camera: culled, never drawn.
    MakeTriangleRenderer("Behind", material, Vector3f(0.0f, 0.0f, -5.0f));

    GetRenderManager().RenderCameras(0);
    const std::vector<uint8_t> pixels = Capture();
    // Just below the centre, at y of about -0.11, the triangle is about 0.61 units or 19 pixels
    // wide, so the sample lies well away from its edges.
    EXPECT_EQ(Pixel(pixels, 32, 28), (std::vector<int>{255, 255, 0, 255}));
    for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}, std::pair{32, 60}})
        EXPECT_EQ(Pixel(pixels, x, y), kBlue) << x << ", " << y;

    // The node's object-to-world matrix was on the device when it drew, with the neutral per-object values.
    ASSERT_EQ(m_Triangle.worldMatrices.size(), 1u);
    Matrix4x4f expected;
    expected.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m_Triangle.worldMatrices[0].m_Data[i], expected.m_Data[i]) << i;
    EXPECT_EQ(m_Triangle.lodFadeX[0], 0.0f);
    const float* lightmapST = Device().GetBuiltinParamValues().vectors[BuiltinVectorSlot("korva_LightmapST")];
    // Scale 1, 1 and offset 0, 0 leave lightmap coordinates unchanged.
    EXPECT_EQ(std::vector<float>(lightmapST, lightmapST + 4), (std::vector<float>{1, 1, 0, 0}));

    // Moved to the left edge, the triangle follows on the next frame.
    m_Triangle.worldMatrices.clear();
    // Index 1 because the camera was created first and holds index 0; creating objects in another
    // order would break this.
    GameObject* triangleObject = m_Objects[1];
    static_cast<Transform*>(triangleObject->FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(-0.5f, 0.0f, 5.0f));
    GetRenderManager().RenderCameras(0);
    const std::vector<uint8_t> moved = Capture();
    // At this row the moved triangle covers roughly columns 6 to 26, so column 32 shows background
    // again. It also shows that the second frame was cleared.
    EXPECT_EQ(Pixel(moved, 32, 28), kBlue);
    EXPECT_EQ(Pixel(moved, 16, 28), (std::vector<int>{255, 255, 0, 255}));
}
} // namespace

namespace
{
TEST_F(CameraRenderingGLESTest, ALODGroupShowsOnlyTheRenderersOfItsSelectedLOD)
{
    // A fresh LOD manager with one group of world size 1: the yellow triangle on the left is LOD 0, the green one on
    // the right LOD 1. An orthographic camera of size 1 measures every group as 2 / bias = 2.
    DestroyLODManager();
    CreateLODManager();
    // Time moves only when the test advances it, so the selection does not depend on how fast the
    // test runs.
    ManualPlatformClock clock(5.0);
    LODManager& lods = *GetLODManagerPtr();
    const uint32_t group = lods.AddGroup();
    Camera* camera = MakeCamera("LOD Camera", kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    // The masks have one bit per level: 0x1 for level 0 and 0x2 for level 1.
    MakeTriangleRenderer("LOD 0", MakeTriangleMaterial(ColorRGBAf(1, 1, 0, 1)), Vector3f(-0.5f, 0.0f, 5.0f))
        ->SetLODGroupMembership(group, 0x1);
    MakeTriangleRenderer("LOD 1", MakeTriangleMaterial(ColorRGBAf(0, 1, 0, 1)), Vector3f(0.5f, 0.0f, 5.0f))
        ->SetLODGroupMembership(group, 0x2);
    // Each level's height becomes a distance limit, the world size divided by the height. With
    // size 1, a height of 0.4 gives 2.5, and the measured 2 falls below it, so level 0 is chosen.
    auto setHeights = [&](float lod0, float lod1)
    {
        LODGroupDescription description;
        description.lodCount = 2;
        description.levels[0] = {lod0, 0.0f, 1};
        description.levels[1] = {lod1, 0.0f, 1};
        lods.UpdateGroup(group, description, Vector3f(0.0f, 0.0f, 5.0f), 1.0f);
    };
    const std::vector<int> kYellow = {255, 255, 0, 255};
    struct Case
    {
        float lod0Height;
        float lod1Height;
        std::vector<int> left;
        std::vector<int> right;
    };
    const Case cases[] = {
        {0.4f, 0.1f, kYellow, kBlue}, // thresholds 2.5 and 10: LOD 0
        {0.6f, 0.1f, kBlue, kGreen},  // thresholds 1.67 and 10: LOD 1
        {0.6f, 0.55f, kBlue, kBlue},  // thresholds 1.67 and 1.82: culled
    };
    for (const Case& c : cases)
    {
        setHeights(c.lod0Height, c.lod1Height);
        // Without this step the camera would keep the selection made for the previous case.
        clock.Advance(0.1); // the camera's selection is evaluated again after a millisecond
        GetRenderManager().RenderCameras(0);
        const std::vector<uint8_t> pixels = Capture();
        EXPECT_EQ(Pixel(pixels, 16, 28), c.left) << "LOD 0 height " << c.lod0Height << ", LOD 1 height " << c.lod1Height;
        EXPECT_EQ(Pixel(pixels, 48, 28), c.right) << "LOD 0 height " << c.lod0Height << ", LOD 1 height " << c.lod1Height;
    }
    // The manager is global; replacing it drops the test's group, so later tests start from an
    // empty one.
    DestroyLODManager();
    CreateLODManager();
}

TEST_F(CameraRenderingGLESTest, TransparentObjectsDrawFarFirstWithTheirOwnPropertyOverrides)
{
    Camera* camera = MakeCamera("Ortho Camera", kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    Material* material = MakeTriangleMaterial(ColorRGBAf(1, 1, 0, 1));
    // Moves the material into the transparent range, where objects are sorted from far to near.
    material->SetCustomRenderQueue(3000);
    RenderTestRenderer* far = MakeTriangleRenderer("Far", material, Vector3f(-0.5f, 0.0f, 8.0f));
    MakeTriangleRenderer("Near", material, Vector3f(0.5f, 0.0f, 5.0f));
    // The far one overrides the colour; the near one, drawn after it with the same material, must not inherit it.
    ShaderPropertySheet* sheet = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    const float green[4] = {0, 1, 0, 1};
    sheet->SetVector(InternPropertyName("_Color"), green);
    // Hashes describe the contents, so they are computed after the last value is set and before
    // the renderer gets the sheet.
    sheet->ComputeHashes();
    far->SetCustomProperties(sheet);
    // Gives up the reference from creation once the renderer has been handed the sheet.
    sheet->Release();

    GetRenderManager().RenderCameras(0);
    const std::vector<uint8_t> pixels = Capture();
    EXPECT_EQ(Pixel(pixels, 16, 28), kGreen);
    EXPECT_EQ(Pixel(pixels, 48, 28), (std::vector<int>{255, 255, 0, 255}));
    // The triangles do not overlap on screen, so pixels cannot show the order. The recorded
    // matrices can: matrices are stored by column, which puts the z translation at element 14.
    ASSERT_EQ(m_Triangle.worldMatrices.size(), 2u);
    EXPECT_FLOAT_EQ(m_Triangle.worldMatrices[0].m_Data[14], 8.0f); // far first
    EXPECT_FLOAT_EQ(m_Triangle.worldMatrices[1].m_Data[14], 5.0f);
}
} // namespace

namespace
{
TEST_F(CameraRenderingGLESTest, ACameraWithATargetTextureDrawsIntoTheTextureNotTheScreen)
{
    RenderTexture* target = MakeTargetTexture();
    Camera* camera = MakeCamera("Texture Camera", kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1));
    camera->SetTargetTexture(target);
    Material* yellow = MakeTriangleMaterial(ColorRGBAf(1, 1, 0, 1));
    MakeTriangleRenderer("Triangle", yellow, Vector3f(0, 0, 0));
    TransformOf(*camera).SetPosition(Vector3f(0, 0, -3));

    // Fills the screen, not the texture, so any drawing that strays to the screen would replace
    // the red.
    FillRed();
    GetRenderManager().RenderOffscreenCameras();
    // The helper sets the texture up without creating its surfaces explicitly; after rendering
    // they must exist.
    ASSERT_TRUE(target->IsCreated());
    // The camera leaves its texture bound: read it back, then the screen.
    ASSERT_EQ(Device().GetActiveRenderColorSurface(0), target->GetColorSurface());
    const std::vector<uint8_t> texture = Capture();
    EXPECT_EQ(Pixel(texture, 2, 2), kBlue);
    EXPECT_EQ(Pixel(texture, 32, 28), (std::vector<int>{255, 255, 0, 255}));
    // Capture reads the bound surface, so the screen has to be bound before it can be checked. It
    // also leaves the texture unbound when TearDown destroys it.
    RenderTexture::SetBackBufferActive();
    const std::vector<uint8_t> screen = Capture();
    EXPECT_EQ(Pixel(screen, 2, 2), kRed);
    EXPECT_EQ(Pixel(screen, 32, 28), kRed);
}

// A camera that clears nothing draws over what its target holds, depth included: behind a depth the device cleared
// to 0 just before (the target still bound, or bound again after the back buffer), an opaque triangle fails the
// depth test and the cleared colour stays; cleared to 1 it shows.
TEST_F(CameraRenderingGLESTest, ACameraClearingNothingKeepsTheDepthItsTargetWasClearedTo)
{
    RenderTexture* target = MakeTargetTexture();
    // The blue background must not appear anywhere: it would reveal a clear that the flags forbid.
    Camera* camera = MakeCamera("Keeping Camera", kCameraClearNothing, ColorRGBAf(0, 0, 1, 1));
    camera->SetTargetTexture(target);
    // The default source is spelled out to reach the last argument. Depth testing is essential
    // here, since without it the triangle would show in all three cases.
    Material* opaque = MakeTriangleMaterial(ColorRGBAf(1, 1, 0, 1), false, kTriangleShaderCode, true);
    MakeTriangleRenderer("Triangle", opaque, Vector3f(0, 0, 0));
    TransformOf(*camera).SetPosition(Vector3f(0, 0, -3));
    struct DepthCase
    {
        float clearedDepth;
        bool backBufferBetween;
        std::vector<int> centre;
    };
    // The second case leaves the target and comes back, which checks that rebinding loads the
    // stored depth instead of discarding it.
    const DepthCase cases[] = {
        {0.0f, false, kRed},
        {0.0f, true, kRed},
        {1.0f, false, {255, 255, 0, 255}},
    };
    for (const DepthCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.clearedDepth << (c.backBufferBetween ? " back buffer between" : ""));
        // Bound explicitly in each pass so that the clear reaches the texture's colour and depth,
        // not the screen's.
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        Device().Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), c.clearedDepth, 0);
        if (c.backBufferBetween)
            RenderTexture::SetBackBufferActive();
        GetRenderManager().RenderOffscreenCameras();
        ASSERT_EQ(Device().GetActiveRenderColorSurface(0), target->GetColorSurface());
        const std::vector<uint8_t> pixels = Capture();
        // A corner outside the triangle: red here shows the colour was kept, whatever the depth
        // test decided at the centre.
        EXPECT_EQ(Pixel(pixels, 2, 2), kRed);
        EXPECT_EQ(Pixel(pixels, 32, 28), c.centre);
    }
    // Unbinds the texture before TearDown destroys it.
    RenderTexture::SetBackBufferActive();
}

TEST_F(CameraRenderingGLESTest, BatchableRenderersShareOneBatchDrawAndBothShow)
{
    // Replaces the function set in SetUp, and must come before rendering, when the nodes are
    // queued.
    RegisterRenderNodeTypeFunctions(kRendererMesh, &AddBatchedTriangleNode, nullptr);
    Camera* camera = MakeCamera("Ortho Camera", kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    // Both renderers share one material, which is what lets them join a single batch.
    Material* material = MakeTriangleMaterial(ColorRGBAf(0, 1, 0, 1));
    MakeTriangleRenderer("Left", material, Vector3f(-0.5f, 0.0f, 5.0f));
    MakeTriangleRenderer("Right", material, Vector3f(0.5f, 0.0f, 5.0f));

    GetRenderManager().RenderCameras(0);
    const std::vector<uint8_t> pixels = Capture();
    // The list must hold exactly one entry of 2; two separate batches would read 1, 1.
    EXPECT_EQ(m_Triangle.batchSizes, (std::vector<int>{2})) << "one batch draw for both renderers";
    EXPECT_TRUE(m_Triangle.worldMatrices.empty()) << "no single draws";
    EXPECT_EQ(Pixel(pixels, 16, 28), kGreen);
    EXPECT_EQ(Pixel(pixels, 48, 28), kGreen);
    EXPECT_EQ(Pixel(pixels, 32, 60), kBlue);
}
TEST_F(CameraRenderingGLESTest, IdenticalRenderersBecomeOneInstancedDrawAtTheirOwnPlaces)
{
    // Works out instancing support from the live device. The check that follows stops the test
    // early when it is absent, as no instanced batch could form.
    InitializeInstancingCaps();
    ASSERT_TRUE(Instancing::IsEnabled());
    RegisterRenderNodeTypeFunctions(kRendererMesh, &AddInstancedTriangleNode, nullptr);
    Camera* camera = MakeCamera("Ortho Camera", kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    // The extra argument adds the instancing variant and turns it on in the material; without it
    // the nodes' instancing flag has no matching shader.
    Material* material = MakeTriangleMaterial(ColorRGBAf(0, 1, 0, 1), true);
    MakeTriangleRenderer("Left", material, Vector3f(-0.5f, 0.0f, 5.0f));
    MakeTriangleRenderer("Right", material, Vector3f(0.5f, 0.0f, 5.0f));
    MakeTriangleRenderer("Top", material, Vector3f(0.0f, 0.6f, 5.0f));

    // Started after setup, so it holds messages from the rendering alone. An OpenGL error is
    // reported in the log and need not change a pixel.
    LogCapture log;
    GetRenderManager().RenderCameras(0);
    const std::vector<uint8_t> pixels = Capture();
    EXPECT_EQ(m_Triangle.batchSizes, (std::vector<int>{3})) << "one instanced batch for the three renderers";
    EXPECT_TRUE(m_Triangle.worldMatrices.empty()) << "no single draws";
    EXPECT_FALSE(log.Contains("GL error")) << log.Text();
    // Each instance at its own renderer's place: the world matrices came from the instancing buffer.
    EXPECT_EQ(Pixel(pixels, 16, 28), kGreen);
    EXPECT_EQ(Pixel(pixels, 48, 28), kGreen);
    EXPECT_EQ(Pixel(pixels, 32, 48), kGreen);
    EXPECT_EQ(Pixel(pixels, 32, 2), kBlue);
    // Instancing support is global state, so it is set back to off for the tests that follow.
    Instancing::ComputeCaps(false, 0, 0);
}
} // namespace

namespace
{
// A command buffer draws into a temporary and publishes it under a global name; the temporary goes back to the pool
// by its ReleaseTemporaryRT or, never released, at the end of the execution. Another camera then takes the pooled
// texture and fills it red. A shader sampling the name afterwards reads the built-in black texture, not the other
// camera's image.
TEST_F(CameraRenderingGLESTest, ASampledNameReadsBlackOnceItsTemporaryIsBackInThePool)
{
    // The built-in textures live on this device: they go with the test's assets, before the device.
    dynamic_array<Object*> textures(kMemTempAlloc);
    // Taken before the built-in textures exist. Comparing with the list made afterwards picks out
    // exactly the new ones, which then go on the asset list.
    FindAllObjectsOfType(TypeOf<Texture>(), textures, true);
    InitializeBuiltinTextures();
    dynamic_array<Object*> withBuiltins(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture>(), withBuiltins, true);
    for (Object* texture : withBuiltins)
        if (std::find(textures.begin(), textures.end(), texture) == textures.end())
            m_Assets.push_back(texture);
    // Empties the pool, so that the later request with the same description gets the texture the
    // command buffer gave back and not an older one.
    GetRenderBufferManager().ReleaseAll();
    const int32_t name = InternPropertyName("_Released");
    // The same description is used for the temporary and for the later request; a difference would
    // stop the pool from handing the texture on.
    RenderTextureDesc desc{};
    desc.width = 16;
    desc.height = 16;
    desc.msaaSamples = 1;
    desc.volumeDepth = 1;
    desc.dimension = 2;
    Camera* camera = MakeCamera("Ortho Camera", kCameraClearSolidColor, ColorRGBAf(0, 0, 1, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    // The sampling shader ignores the material colour and forces alpha to 1, so the sampled
    // texture alone decides the red, green and blue values.
    MakeTriangleRenderer("Sampler", MakeTriangleMaterial(ColorRGBAf(1, 1, 1, 1), false, kReleasedSamplingShaderCode),
                         Vector3f(0.0f, 0.0f, 5.0f));
    for (const bool release : {true, false})
    {
        SCOPED_TRACE(release ? "released by the buffer" : "returned at the end of the execution");
        RenderingCommandBuffer* buffer = NewRenderingCommandBuffer(kMemRenderer);
        // One name serves twice: it identifies the temporary inside the command buffer and is the
        // global property the shader samples.
        const RenderTargetIdentifier temporary{-1, kRenderTargetTemporary, name};
        buffer->GetTemporaryRT(name, desc, 0);
        buffer->SetRenderTarget(temporary);
        // Green marks the temporary's own image. In the final check green would mean stale
        // contents, red the new owner's image, and black the expected fallback.
        const float green[4] = {0, 1, 0, 1};
        buffer->ClearRenderTarget(kGfxClearColor, green, 1.0f, 0);
        // Recorded before the release, so the name is bound to a live temporary and the release
        // has a binding to deal with.
        buffer->SetGlobalTexture(name, temporary);
        if (release)
            buffer->ReleaseTemporaryRT(name);
        ExecuteCommandBuffer(*buffer, *GetShaderGlobalContext(), false, nullptr, RenderingCommandBuffer::kGraphicsQueue, nullptr);
        buffer->Release();

        // Held until after the render, so the red image is in place while the shader samples the
        // name.
        RenderTexture* other = GetRenderBufferManager().GetTempBufferFromDesc(desc);
        ASSERT_NE(other, nullptr);
        RenderTexture::SetActive(other, 0, -1, 0, 0);
        Device().Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        // The camera has no target texture, and Capture must read the screen rather than the
        // pooled texture.
        RenderTexture::SetBackBufferActive();

        LogCapture log;
        GetRenderManager().RenderCameras(0);
        const std::vector<uint8_t> pixels = Capture();
        EXPECT_FALSE(log.Contains("GL error")) << log.Text();
        // Black with alpha 255 differs from the blue background, so this also proves that the
        // triangle was drawn.
        EXPECT_EQ(Pixel(pixels, 32, 28), (std::vector<int>{0, 0, 0, 255})) << "the black texture, not the other camera's red";
        EXPECT_EQ(Pixel(pixels, 32, 60), kBlue);
        // Goes back to the pool so that the second pass begins with the texture available again.
        GetRenderBufferManager().ReleaseTempBuffer(other);
    }
    // The global shader context outlives the test, so the name is cleared before the pool and the
    // built-in textures are let go.
    GetShaderGlobalContext()->properties.SetTexture(TexturePropertyName(name), nullptr);
    GetRenderBufferManager().ReleaseAll();
    CleanupBuiltinTextures();
}
} // namespace
