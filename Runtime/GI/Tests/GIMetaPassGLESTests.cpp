// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The meta pass rendering its images through the OpenGL ES device on a live surfaceless context (Mesa llvmpipe):
// renderers drawn by their lightmap coordinates into the albedo and emission images, read back as texels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
constexpr int kMetaImageSize = 8;
constexpr int kMetaGLSLProgramType = 4; // the program type the OpenGL ES 3 device compiles

// The lightmap coordinate is the vertex position, placed by korva_LightmapST and projected by the meta pass's
// orthographic 0..1 view; the colour is the material's.
const char kMetaShaderCode[] = "#version 300 es\n"
                               "#ifdef VERTEX\n"
                               "in highp vec4 in_POSITION0;\n"
                               "uniform highp vec4 korva_LightmapST;\n"
                               "uniform highp mat4 korva_MatrixVP;\n"
                               "void main() {\n"
                               "  highp vec2 uv = in_POSITION0.xy * korva_LightmapST.xy + korva_LightmapST.zw;\n"
                               "  gl_Position = korva_MatrixVP * vec4(uv, 0.0, 1.0);\n"
                               "}\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "uniform highp vec4 _Color;\n"
                               "out highp vec4 fragColor;\n"
                               "void main() { fragColor = _Color; }\n"
                               "#endif\n";

struct MetaTriangle
{
    GfxBuffer* buffer = nullptr;
    VertexDeclaration* declaration = nullptr;
};
MetaTriangle* s_MetaTriangle = nullptr;

void DrawMetaTriangleNode(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex)
{
    (void)nodes, (void)nodeIndex, (void)channels, (void)subsetIndex;
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    const uint32_t stride = 12;
    GfxBuffer* buffers[1] = {s_MetaTriangle->buffer};
    GetGfxDevice().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, s_MetaTriangle->declaration);
}

int AddMetaTriangleNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    const int next = renderer.AddAsRenderNode(queue, parameters);
    if (next > parameters.nodeIndex)
        queue.GetNode(parameters.nodeIndex).renderCallback = &DrawMetaTriangleNode;
    return next;
}

// One byte per channel of an albedo texel (R, G, B, A) or four half floats of an emission texel.
std::vector<int> AlbedoTexel(const GIMetaImage& image, int x, int y)
{
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}
std::vector<uint16_t> EmissionTexel(const GIMetaImage& image, int x, int y)
{
    uint16_t texel[4];
    std::memcpy(texel, &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 8], 8);
    return {texel[0], texel[1], texel[2], texel[3]};
}

constexpr uint16_t kHalfZero = 0x0000, kHalfHalf = 0x3800, kHalfOne = 0x3C00, kHalfTwo = 0x4000;

class GIMetaPassGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            LogCapture capture;
            m_Device = std::make_unique<ScopedLiveGLESDevice>();
        }
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, kMetaImageSize, kMetaImageSize));
        RegisterGfxDeviceGLES();
        RegisterRenderNodeTypeFunctions(kRendererMesh, &AddMetaTriangleNode, nullptr);
        // Legs of 4 in lightmap space: the triangle covers the whole tile a renderer's scale and offset give it
        // when the scale is at most a quarter along one axis and a half along the other.
        const float vertices[9] = {0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f};
        CreatePositionTriangle(**m_Device, vertices, m_Triangle.buffer, m_Triangle.declaration);
        s_MetaTriangle = &m_Triangle;
    }
    void TearDown() override
    {
        for (RenderTestRenderer* renderer : m_Renderers)
            DestroyTestGameObject(renderer->GetGameObjectPtr());
        for (Object* object : m_Assets)
            DestroyTestObject(object);
        s_MetaTriangle = nullptr;
        RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, nullptr);
        // The meta pass's temporary targets wait in the pool: freed while their device lives.
        GetRenderBufferManager().ReleaseAll();
        if (m_Device != nullptr && m_Device->Get() != nullptr)
        {
            if (m_Triangle.buffer != nullptr)
                (*m_Device)->DeleteBuffer(m_Triangle.buffer);
            DestroyDisplayFramebufferGLES();
        }
        m_Device.reset();
    }

    // A material of a shader whose only pass has light mode `lightMode` (culling off), in `colour`.
    Material* MakeMaterial(const char* lightMode, const ColorRGBAf& colour, uint32_t lightmapFlags)
    {
        SerializedShader parsed;
        parsed.m_Name = "Test/Meta";
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_State.m_Name = "META";
        pass.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init(lightMode);
        pass.m_State.culling = SerializedShaderFloatValue(0.0f);
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        for (int stage : {1, 2})
        {
            SerializedSubProgram variant;
            variant.m_GpuProgramType = kMetaGLSLProgramType;
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(kMetaShaderCode),
                                  reinterpret_cast<const uint8_t*>(kMetaShaderCode) + sizeof(kMetaShaderCode) - 1);
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
        }
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        parsed.m_SubShaders.push_back(subShader);
        Shader* shader = CreateTestShaderFromParsed(parsed);
        m_Assets.push_back(shader);
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Assets.insert(m_Assets.begin(), material);
        material->SetName("Meta Material");
        material->SetColor(InternPropertyName("_Color"), colour);
        material->m_LightmapFlags = lightmapFlags;
        return material;
    }

    MetaRendererEntry MakeEntry(Material* material, const Vector4f& st)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject("Meta Renderer");
        m_Renderers.push_back(renderer);
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material);
        MetaRendererEntry entry;
        entry.instanceID = renderer->GetInstanceID();
        entry.lightmapST = st;
        return entry;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    MetaTriangle m_Triangle;
    std::vector<RenderTestRenderer*> m_Renderers;
    std::vector<Object*> m_Assets;
};
} // namespace

// Without entries the images hold the clear colours: albedo all zero, emission black with alpha 1.
TEST_F(GIMetaPassGLESTest, AnEmptyEntryListGivesTheClearColour)
{
    GIMetaImage albedo;
    albedo.Init(kMetaImageSize, kMetaImageSize, false);
    albedo.pixels[0] = 77;
    ASSERT_TRUE(RenderMetaPassToImage(kGIMetaImageAlbedo, nullptr, 0, kGIMetaAlbedo, albedo, true));
    for (uint8_t byte : albedo.pixels)
        ASSERT_EQ(byte, 0);
    GIMetaImage emission;
    emission.Init(kMetaImageSize, kMetaImageSize, true);
    ASSERT_TRUE(RenderMetaPassToImage(kGIMetaImageEmission, nullptr, 0, kGIMetaRealtimeEmission, emission, false));
    for (int y = 0; y < kMetaImageSize; ++y)
        for (int x = 0; x < kMetaImageSize; ++x)
            ASSERT_EQ(EmissionTexel(emission, x, y), (std::vector<uint16_t>{kHalfZero, kHalfZero, kHalfZero, kHalfOne}))
                << x << " " << y;
}

// A renderer placed by its scale and offset in the upper right quarter: its albedo there (R, G, B, A after the
// reorder; rows bottom-up), nothing elsewhere.
TEST_F(GIMetaPassGLESTest, ARendererDrawsItsAlbedoWhereItsLightmapCoordinatesLie)
{
    const MetaRendererEntry entry = MakeEntry(MakeMaterial("META", ColorRGBAf(1, 0, 1, 1), 1), Vector4f(0.5f, 0.25f, 0.5f, 0.5f));
    GIMetaImage albedo;
    albedo.Init(kMetaImageSize, kMetaImageSize, false);
    ASSERT_TRUE(RenderMetaPassToImage(kGIMetaImageAlbedo, &entry, 1, kGIMetaAlbedo, albedo, true));
    for (int y = 0; y < kMetaImageSize; ++y)
        for (int x = 0; x < kMetaImageSize; ++x)
        {
            const bool covered = x >= kMetaImageSize / 2 && y >= kMetaImageSize / 2;
            EXPECT_EQ(AlbedoTexel(albedo, x, y), covered ? (std::vector<int>{255, 0, 255, 255}) : (std::vector<int>{0, 0, 0, 0}))
                << x << " " << y;
        }
}

// Emission requests draw realtime emissive materials (lightmap flags 1) in half floats beyond 1, and skip a
// material marked black (flags 5).
TEST_F(GIMetaPassGLESTest, EmissionDrawsRealtimeEmissiveMaterialsOnly)
{
    const MetaRendererEntry entries[2] = {
        MakeEntry(MakeMaterial("META", ColorRGBAf(2, 0.5f, 0, 1), 1), Vector4f(0.5f, 0.25f, 0.5f, 0.5f)),
        MakeEntry(MakeMaterial("META", ColorRGBAf(1, 1, 1, 1), 5), Vector4f(0.5f, 0.25f, 0.0f, 0.0f)),
    };
    GIMetaImage emission;
    emission.Init(kMetaImageSize, kMetaImageSize, true);
    ASSERT_TRUE(RenderMetaPassToImage(kGIMetaImageEmission, entries, 2, kGIMetaRealtimeEmission, emission, false));
    EXPECT_EQ(EmissionTexel(emission, 6, 6), (std::vector<uint16_t>{kHalfTwo, kHalfHalf, kHalfZero, kHalfOne}));
    EXPECT_EQ(EmissionTexel(emission, 1, 1), (std::vector<uint16_t>{kHalfZero, kHalfZero, kHalfZero, kHalfOne}));
}

// A material without a meta pass, when the default material has none either, leaves its renderer out with the
// message naming both; the other renderers still draw.
TEST_F(GIMetaPassGLESTest, AMaterialWithoutAMetaPassIsLeftOutWithAMessage)
{
    const MetaRendererEntry entries[2] = {
        MakeEntry(MakeMaterial("ForwardBase", ColorRGBAf(1, 1, 1, 1), 1), Vector4f(0.5f, 0.25f, 0.0f, 0.0f)),
        MakeEntry(MakeMaterial("META", ColorRGBAf(0, 1, 0, 1), 1), Vector4f(0.5f, 0.25f, 0.5f, 0.5f)),
    };
    GIMetaImage albedo;
    albedo.Init(kMetaImageSize, kMetaImageSize, false);
    LogCapture capture;
    ASSERT_TRUE(RenderMetaPassToImage(kGIMetaImageAlbedo, entries, 2, kGIMetaAlbedo, albedo, true));
    EXPECT_NE(
        capture.Messages().find("GI: material 'Meta Material' does not have Meta pass, and could not find default material. "
                                "Object 'Meta Renderer' will not be affecting GI.\n"),
        std::string::npos)
        << capture.Text();
    EXPECT_EQ(AlbedoTexel(albedo, 1, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(AlbedoTexel(albedo, 6, 6), (std::vector<int>{0, 255, 0, 255}));
}

// The GI's albedo request: reduced once from 8 x 8 into 4 x 4 after one dilation, the covered quarter's texels
// averaged; without post-processing the texels are copied as rendered.
TEST_F(GIMetaPassGLESTest, TheAlbedoRequestCopiesOrReducesTheImage)
{
    const MetaRendererEntry entry = MakeEntry(MakeMaterial("META", ColorRGBAf(1, 0, 0, 1), 1), Vector4f(0.5f, 0.25f, 0.5f, 0.5f));
    std::vector<uint8_t> copied(kMetaImageSize * kMetaImageSize * 4, 9);
    ASSERT_TRUE(RenderAlbedoForGI(kMetaImageSize, kMetaImageSize, &entry, 1, copied.data(), 1, 1, kGIMetaAlbedo, false, nullptr));
    EXPECT_EQ(copied[(7 * kMetaImageSize + 7) * 4], 255);
    EXPECT_EQ(copied[0], 0);
    std::vector<uint8_t> reduced(4 * 4 * 4, 9);
    ASSERT_TRUE(RenderAlbedoForGI(kMetaImageSize, kMetaImageSize, &entry, 1, reduced.data(), 1, 1, kGIMetaAlbedo, true, nullptr));
    const uint8_t* corner = &reduced[(3 * 4 + 3) * 4];
    EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2], corner[3]}), (std::vector<int>{255, 0, 0, 255}));
}

// A chart map keeps the covered charts apart in the dilation; a texel map of another size than the image is not used
// as one (it would be read past its end) and the dilation runs without charts.
TEST_F(GIMetaPassGLESTest, TheTexelMapIsUsedOnlyAtTheImagesSize)
{
    const MetaRendererEntry entry = MakeEntry(MakeMaterial("META", ColorRGBAf(1, 0, 0, 1), 1), Vector4f(0.5f, 0.25f, 0.5f, 0.5f));
    // Chart 1 under the covered quarter, chart 2 everywhere else: the empty texels beside the quarter stay empty.
    std::vector<uint32_t> charts(kMetaImageSize * kMetaImageSize, 2);
    for (int y = kMetaImageSize / 2; y < kMetaImageSize; ++y)
        for (int x = kMetaImageSize / 2; x < kMetaImageSize; ++x)
            charts[static_cast<size_t>(y * kMetaImageSize + x)] = 1;
    GITexelMap fitting;
    fitting.values = charts.data();
    fitting.width = kMetaImageSize;
    fitting.height = kMetaImageSize;
    std::vector<uint8_t> output(kMetaImageSize * kMetaImageSize * 4, 9);
    ASSERT_TRUE(RenderAlbedoForGI(kMetaImageSize, kMetaImageSize, &entry, 1, output.data(), 0, 1, kGIMetaAlbedo, true, &fitting));
    const auto alphaAt = [&](int x, int y)
    { return output[(static_cast<size_t>(y) * kMetaImageSize + static_cast<size_t>(x)) * 4 + 3]; };
    EXPECT_EQ(alphaAt(3, 6), 0);
    EXPECT_EQ(alphaAt(4, 6), 255);
    GITexelMap small = fitting;
    small.width = 2;
    small.height = 2;
    ASSERT_TRUE(RenderAlbedoForGI(kMetaImageSize, kMetaImageSize, &entry, 1, output.data(), 0, 1, kGIMetaAlbedo, true, &small));
    EXPECT_EQ(alphaAt(3, 6), 255);
    fitting.values = nullptr;
}

// The runtime's default re-render of a system: its renderers from the active lightmap settings' scene mapping, each
// placed by its scale-offset in the system, rendered at twice the output size and reduced once; a system the
// mapping does not hold renders nothing.
TEST_F(GIMetaPassGLESTest, TheRuntimesDefaultReRenderDrawsTheMappedRenderersOfTheSystem)
{
    const MetaRendererEntry entry = MakeEntry(MakeMaterial("META", ColorRGBAf(1, 0, 0, 1), 1), Vector4f(1, 1, 0, 0));
    SettingsTestObject<LightmapSettings> settings;
    SetManagerInTable(kManagerLightmapSettings, &*settings);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation info;
    info.renderer = InstanceIDToObject(entry.instanceID);
    info.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.5f, 0.5f);
    mapping.GetRenderers().push_back(info);
    EnlightenSystemInformation system;
    system.rendererSize = 1;
    system.inputSystemHash.u64[0] = 7;
    mapping.GetSystems().push_back(system);
    mapping.RebuildRendererIndex();
    ResetEnlightenRuntimeServices();
    auto* render = GetEnlightenRuntimeServices().renderSystemImage;
    ASSERT_NE(render, nullptr);

    constexpr int kOutput = kMetaImageSize / 2;
    std::vector<uint8_t> albedo(kOutput * kOutput * 4, 9);
    ASSERT_TRUE(render(system.inputSystemHash, false, kOutput, kOutput, albedo.data()));
    const auto texel = [&](int x, int y)
    {
        const uint8_t* p = &albedo[(static_cast<size_t>(y) * kOutput + static_cast<size_t>(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(texel(3, 3), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(texel(0, 0), (std::vector<int>{0, 0, 0, 0}));
    Hash128 unknown;
    unknown.u64[0] = 8;
    EXPECT_FALSE(render(unknown, false, kOutput, kOutput, albedo.data()));
    SetManagerInTable(kManagerLightmapSettings, nullptr);
}
