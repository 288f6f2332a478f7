// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The colour shader's meta pass as the data builder writes it, drawn by the GI meta pass through a mesh renderer's
// own render node on a live surfaceless context (Mesa llvmpipe): the builder's cube, its lightmap charts filled
// with the material's albedo. The engine's classes come from the GUI clip tests' environment in this executable.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/MeshAssets.h"

namespace
{
constexpr int kColourMetaCell = 16; // texels per chart cell of the cube's 3 x 2 grid

class ColourShaderMetaGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            LogCapture capture;
            m_Device = std::make_unique<ScopedLiveGLESDevice>();
        }
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 3 * kColourMetaCell, 2 * kColourMetaCell));
        RegisterGfxDeviceGLES();
    }
    void TearDown() override
    {
        if (m_Object != nullptr)
            DestroyObjectWithRules(m_Object, true);
        for (Object* object : m_Assets)
            DeleteObjectInstance(object);
        GetRenderBufferManager().ReleaseAll();
        if (m_Device != nullptr && m_Device->Get() != nullptr)
            DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }

    // The colour shader as the builder fills it, its meta pass's GLSL attached to the pass itself.
    Material* MakeColourMaterial(const ColorRGBAf& colour)
    {
        Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
        Object::AllocateAndRegisterInstanceID(shader);
        m_Assets.push_back(shader);
        BuildColourShader(*shader);
        const std::string code = GetColourMetaProgram();
        for (SerializedPass& pass : shader->GetParsedForm()->m_SubShaders[0].m_Passes)
            if (pass.m_State.m_Name == "META")
                for (int stage : {1, 2})
                    for (SerializedSubProgram& program : pass.m_Programs[stage].m_SubPrograms)
                    {
                        program.m_BlobIndex = 0xFFFFFFFFu;
                        program.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                                              reinterpret_cast<const uint8_t*>(code.data()) + code.size());
                    }
        shader->m_ShaderIsBaked = false;
        shader->AwakeAfterLoadThreaded();
        shader->PostLoad();
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Assets.insert(m_Assets.begin(), material);
        material->SetColor(InternPropertyName("_Color"), colour);
        return material;
    }

    // A mesh renderer of the builder's cube with its lightmap charts.
    Renderer* MakeCubeRenderer(Material* material)
    {
        Mesh* cube = static_cast<Mesh*>(
            Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(cube);
        BuildUnitCubeMesh(*cube);
        EXPECT_TRUE(AddUnitCubeLightmapUVs(*cube));
        m_Object = CreateGameObjectWithComponents(core::string("Meta Cube"), "Transform", "MeshFilter", "MeshRenderer", nullptr);
        static_cast<MeshFilter*>(m_Object->FindComponentOfType(TypeOf<MeshFilter>()))->SetSharedMesh(cube);
        Renderer* renderer = static_cast<Renderer*>(m_Object->FindComponentOfType(TypeOf<Renderer>()));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material);
        return renderer;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    GameObject* m_Object = nullptr;
    std::vector<Object*> m_Assets;
};
} // namespace

// Each of the cube's six charts holds the material's colour as linear albedo: the game renders in the gamma colour
// space, where the target writes without sRGB encoding, so the texels hold the decoded colour (0.5 -> 0.214,
// 0.25 -> 0.051) and 1 held at the meta pass's maximum output, 0.97. The meta pass is the colour shader's fourth.
TEST_F(ColourShaderMetaGLESTest, TheCubesChartsHoldTheMaterialsAlbedo)
{
    Material* material = MakeColourMaterial(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(FindMetaPass(material), 3);
    Renderer* renderer = MakeCubeRenderer(material);
    MetaRendererEntry entry;
    entry.instanceID = renderer->GetInstanceID();
    GIMetaImage albedo;
    albedo.Init(3 * kColourMetaCell, 2 * kColourMetaCell, false);
    ASSERT_TRUE(RenderMetaPassToImage(kGIMetaImageAlbedo, &entry, 1, kGIMetaAlbedo | kGIMetaStaticLightmapUVs, albedo, true));
    for (int face = 0; face < 6; ++face)
    {
        const int x = (face % 3) * kColourMetaCell + kColourMetaCell / 2, y = (face / 3) * kColourMetaCell + kColourMetaCell / 2;
        const uint8_t* texel = &albedo.pixels[(static_cast<size_t>(y) * albedo.width + static_cast<size_t>(x)) * 4];
        EXPECT_NEAR(texel[0], 55, 1) << face;
        EXPECT_NEAR(texel[1], 13, 1) << face;
        EXPECT_NEAR(texel[2], 247, 1) << face;
        EXPECT_EQ(texel[3], 255) << face;
    }
}
