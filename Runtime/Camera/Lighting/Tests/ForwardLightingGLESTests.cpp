// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The lit forward path on a live surfaceless OpenGL ES context (Mesa llvmpipe): a directional main light in the
// base pass, point lights in additive passes, counted per draw and read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Flares.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kLitSize = 64;
constexpr int kLitGLSLProgramType = 4;

// The vertex stage of the passes without shadows: object to clip space.
#define KORVA_LIT_PLAIN_VERTEX                                                                                                   \
    "#version 300 es\n"                                                                                                          \
    "#ifdef VERTEX\n"                                                                                                            \
    "in highp vec4 in_POSITION0;\n"                                                                                              \
    "uniform highp mat4 korva_ObjectToWorld;\n"                                                                                  \
    "uniform highp mat4 korva_MatrixVP;\n"                                                                                       \
    "void main() { gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0); }\n"                                     \
    "#endif\n"

// The vertex stage of the "SHADOWS_DEPTH" variants: also the point in the light's shadow space.
#define KORVA_LIT_SHADOW_VERTEX                                                                                                  \
    "#version 300 es\n"                                                                                                          \
    "#ifdef VERTEX\n"                                                                                                            \
    "in highp vec4 in_POSITION0;\n"                                                                                              \
    "uniform highp mat4 korva_ObjectToWorld;\n"                                                                                  \
    "uniform highp mat4 korva_MatrixVP;\n"                                                                                       \
    "uniform highp mat4 korva_WorldToShadow0;\n"                                                                                 \
    "out highp vec4 vs_Shadow;\n"                                                                                                \
    "void main() {\n"                                                                                                            \
    "  highp vec4 world = korva_ObjectToWorld * in_POSITION0;\n"                                                                 \
    "  vs_Shadow = korva_WorldToShadow0 * world;\n"                                                                              \
    "  gl_Position = korva_MatrixVP * world;\n"                                                                                  \
    "}\n"                                                                                                                        \
    "#endif\n"

// The base pass: the material's colour lit by the main light, for a surface facing the camera (normal -Z).
const char kLitBaseCode[] =
    KORVA_LIT_PLAIN_VERTEX "#ifdef FRAGMENT\n"
                           "uniform mediump vec4 _Color;\n"
                           "uniform highp vec4 _WorldSpaceLightPos0;\n"
                           "uniform mediump vec4 _LightColor0;\n"
                           "out mediump vec4 fragColor;\n"
                           "void main() {\n"
                           "  mediump float lit = max(dot(vec3(0.0, 0.0, -1.0), _WorldSpaceLightPos0.xyz), 0.0);\n"
                           "  fragColor = vec4(_Color.rgb * _LightColor0.rgb * lit, 1.0);\n"
                           "}\n"
                           "#endif\n";

// The additive pass: a quarter of the material's colour times the pixel light's colour.
const char kLitAddCode[] = KORVA_LIT_PLAIN_VERTEX "#ifdef FRAGMENT\n"
                                                  "uniform mediump vec4 _Color;\n"
                                                  "uniform mediump vec4 _LightColor0;\n"
                                                  "out mediump vec4 fragColor;\n"
                                                  "void main() { fragColor = vec4(_Color.rgb * _LightColor0.rgb * 0.25, 0.0); }\n"
                                                  "#endif\n";

// The base pass's "SHADOWS_DEPTH" variant: the main light's share is scaled by _LightShadowData.x where the point's
// depth seen from the light lies behind the shadow map's (the map holds window depth, 0..1; its shadow sampler
// compares).
const char kLitShadowedBaseCode[] =
    KORVA_LIT_SHADOW_VERTEX "#ifdef FRAGMENT\n"
                            "uniform mediump vec4 _Color;\n"
                            "uniform highp vec4 _WorldSpaceLightPos0;\n"
                            "uniform mediump vec4 _LightColor0;\n"
                            "uniform highp vec4 _LightShadowData;\n"
                            "uniform highp sampler2DShadow _ShadowMapTexture;\n"
                            "in highp vec4 vs_Shadow;\n"
                            "out mediump vec4 fragColor;\n"
                            "void main() {\n"
                            "  highp vec3 c = vs_Shadow.xyz / vs_Shadow.w;\n"
                            "  highp float shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, c));\n"
                            "  mediump float lit = max(dot(vec3(0.0, 0.0, -1.0), _WorldSpaceLightPos0.xyz), 0.0);\n"
                            "  fragColor = vec4(_Color.rgb * _LightColor0.rgb * lit * shadow, 1.0);\n"
                            "}\n"
                            "#endif\n";

// The additive pass's "SHADOWS_DEPTH" variant: the light's quarter share is scaled by _LightShadowData.x behind the
// depth its shadow map holds (a spot light's map is a perspective view: divided by w).
const char kLitShadowedAddCode[] =
    KORVA_LIT_SHADOW_VERTEX "#ifdef FRAGMENT\n"
                            "uniform mediump vec4 _Color;\n"
                            "uniform mediump vec4 _LightColor0;\n"
                            "uniform highp vec4 _LightShadowData;\n"
                            "uniform highp sampler2DShadow _ShadowMapTexture;\n"
                            "in highp vec4 vs_Shadow;\n"
                            "out mediump vec4 fragColor;\n"
                            "void main() {\n"
                            "  highp vec3 c = vs_Shadow.xyz / vs_Shadow.w;\n"
                            "  highp float shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, c));\n"
                            "  fragColor = vec4(_Color.rgb * _LightColor0.rgb * 0.25 * shadow, 0.0);\n"
                            "}\n"
                            "#endif\n";

// The shadow-caster pass: depth only.
const char kLitCasterCode[] = KORVA_LIT_PLAIN_VERTEX "#ifdef FRAGMENT\n"
                                                     "out mediump vec4 fragColor;\n"
                                                     "void main() { fragColor = vec4(0.0); }\n"
                                                     "#endif\n";

#undef KORVA_LIT_PLAIN_VERTEX
#undef KORVA_LIT_SHADOW_VERTEX

struct LitGeometry
{
    GfxBuffer* buffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    std::map<int32_t, int> drawsPerRenderer; // renderer instance ID to draws
};
LitGeometry* s_LitGeometry = nullptr;

void DrawLitTriangle(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex)
{
    (void)channels, (void)subsetIndex;
    ++s_LitGeometry->drawsPerRenderer[nodes[nodeIndex].instanceID];
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    const uint32_t stride = 12;
    GfxBuffer* buffers[1] = {s_LitGeometry->buffer};
    GetGfxDevice().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, s_LitGeometry->declaration);
}

int AddLitTriangleNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    const int next = renderer.AddAsRenderNode(queue, parameters);
    if (next > parameters.nodeIndex)
        queue.GetNode(parameters.nodeIndex).renderCallback = &DrawLitTriangle;
    return next;
}

SerializedPass MakeLitPass(const char* lightMode, const char* code, bool additive)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = lightMode;
    pass.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init(lightMode);
    if (additive)
    {
        pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(1.0f);
        pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(1.0f);
    }
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage : {1, 2})
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kLitGLSLProgramType;
        variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
    return pass;
}

// Adds the variant of `code` that the keyword selects to both stages of the pass.
void AddLitKeywordVariant(SerializedPass& pass, int keyword, const char* code)
{
    for (int stage : {1, 2})
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kLitGLSLProgramType;
        variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
        variant.m_KeywordIndices.push_back(static_cast<uint16_t>(keyword));
        variant.m_KeywordSet.Enable(keyword);
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
}

class ForwardLightingGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            LogCapture capture;
            m_Device = std::make_unique<ScopedLiveGLESDevice>();
        }
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, kLitSize, kLitSize));
        RegisterGfxDeviceGLES();
        SetRenderTestScreenSize(kLitSize, kLitSize);
        RegisterRenderNodeTypeFunctions(kRendererMesh, &AddLitTriangleNode, nullptr);
        // Large enough to cover the middle of the view; clockwise seen from the camera.
        const float vertices[9] = {-2.0f, -2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 2.0f, -2.0f, 0.0f};
        CreatePositionTriangle(Device(), vertices, m_Geometry.buffer, m_Geometry.declaration);
        s_LitGeometry = &m_Geometry;
        Device().BeginFrame();

        Camera* camera = CreateTestCameraObject("Lit Camera");
        m_Objects.push_back(&camera->GetGameObject());
        camera->ResetAspect();
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(1.0f);
    }
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        for (Object* object : m_Assets)
            DestroyTestObject(object);
        s_LitGeometry = nullptr;
        if (m_Device != nullptr && m_Device->Get() != nullptr)
        {
            // Shadow maps wait in the temporary pool; their GL textures go with this device.
            ReleaseFreeTemporaryRenderTextures();
            if (Device().GetDeviceFlags().insideFrame != 0)
                Device().EndFrame();
            if (m_Geometry.buffer != nullptr)
                Device().DeleteBuffer(m_Geometry.buffer);
            DestroyDisplayFramebufferGLES();
        }
        m_Device.reset();
        SetRenderTestScreenSize(1280, 720);
    }

    GfxDeviceGLES& Device() { return **m_Device; }

    // A material over a built shader of one subshader; both are destroyed after the test (the material first).
    Material* MakeMaterial(const char* name, const SerializedSubShader& subShader)
    {
        SerializedShader parsed;
        parsed.m_Name = name;
        parsed.m_SubShaders.push_back(subShader);
        Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
        Object::AllocateAndRegisterInstanceID(shader);
        *shader->GetParsedForm() = parsed;
        shader->m_ShaderIsBaked = false;
        shader->AwakeAfterLoadThreaded();
        shader->PostLoad();
        m_Assets.push_back(shader);
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Assets.insert(m_Assets.begin(), material);
        return material;
    }

    Material* MakeLitMaterial(const ColorRGBAf& color)
    {
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(MakeLitPass("ForwardBase", kLitBaseCode, false));
        subShader.m_Passes.push_back(MakeLitPass("ForwardAdd", kLitAddCode, true));
        Material* material = MakeMaterial("Test/Lit", subShader);
        material->SetColor(InternPropertyName("_Color"), color);
        return material;
    }

    RenderTestRenderer* MakeLitRenderer(const char* name, Material* material, const Vector3f& position)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(&renderer->GetGameObject());
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.1f)));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material);
        static_cast<Transform*>(renderer->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        return renderer;
    }

    Light* MakeLight(int32_t type, const Vector3f& position, const Vector3f& forward)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("Lit Light"), "Transform", "Light", nullptr);
        m_Objects.push_back(object);
        Transform& transform = *static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
        Quaternionf rotation;
        if (LookRotationToQuaternion(forward, Vector3f(0, 1, 0), &rotation))
            transform.SetRotation(rotation);
        transform.SetPosition(position);
        Light* light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
        light->SetLightType(type);
        return light;
    }

    // Shadows on (hard only) up to 50 units at the highest resolution with `projection` (0 close fit, 1 stable fit),
    // for the test's quality settings.
    static void UseShadowQuality(QualitySettings& quality, int projection = 1)
    {
        dynamic_array<QualitySetting> levels(kMemTempAlloc);
        levels.push_back(MakeDefaultQualitySetting(0));
        levels[0].shadowProjection = projection;
        levels[0].shadows = 1;
        levels[0].shadowDistance = 50.0f;
        levels[0].shadowResolution = 3;
        quality.SetLevels(levels, 0);
        SetManagerInTable(kManagerQualitySettings, &quality);
    }

    struct ShadowScene
    {
        RenderTestRenderer* ground = nullptr;
        RenderTestRenderer* caster = nullptr;
    };
    // Ground across the view at z = 5 that casts no shadow, and a small caster in front of it: its triangle spans
    // x -0.5 .. 0.5 and y -0.5 .. 0.5 around (-0.5, 0, 4.5); at y = 0 it covers x -0.75 .. -0.25. Both draw with
    // the lit passes of `subShader` plus a depth-only shadow-caster pass, in an orange colour.
    ShadowScene MakeShadowScene(SerializedSubShader subShader)
    {
        SerializedPass casterPass = MakeLitPass("ShadowCaster", kLitCasterCode, false);
        casterPass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
        casterPass.m_State.zTest = SerializedShaderFloatValue(4.0f); // less or equal
        subShader.m_Passes.push_back(casterPass);
        Material* material = MakeMaterial("Test/Shadowed", subShader);
        material->SetColor(InternPropertyName("_Color"), ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f));
        ShadowScene scene;
        scene.ground = MakeLitRenderer("Ground", material, Vector3f(0, 0, 5));
        scene.ground->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(2.0f, 2.0f, 0.1f)));
        scene.ground->SetCastShadows(0);
        scene.caster = MakeLitRenderer("Caster", material, Vector3f(-0.5f, 0, 4.5f));
        static_cast<Transform*>(scene.caster->GetGameObject().FindComponentOfType(TypeOf<Transform>()))
            ->SetLocalScale(Vector3f(0.25f, 0.25f, 0.25f));
        scene.caster->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(2.0f, 2.0f, 0.1f)));
        return scene;
    }

    std::vector<int> PixelAt(int x, int y)
    {
        std::vector<uint8_t> pixels(kLitSize * kLitSize * 4);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kLitSize, kLitSize, pixels.data()));
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kLitSize + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    std::vector<int> CenterPixel() { return PixelAt(kLitSize / 2, kLitSize / 2); }

    static void ExpectPixelNear(const std::vector<int>& actual, const std::vector<int>& expected)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1) << "channel " << i;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    LitGeometry m_Geometry;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

TEST_F(ForwardLightingGLESTest, SixSidedSkyboxShowsEachFaceAlongItsAxis)
{
    // One flat colour per face: +Z red, -Z green, +X blue, -X yellow, +Y magenta, -Y cyan.
    const float faceColors[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    std::vector<std::string> codes;
    SerializedSubShader subShader;
    for (const auto& color : faceColors)
    {
        char code[512];
        std::snprintf(code, sizeof(code),
                      "#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nuniform highp mat4 korva_ObjectToWorld;\n"
                      "uniform highp mat4 korva_MatrixVP;\nvoid main() { gl_Position = korva_MatrixVP * (korva_ObjectToWorld * "
                      "in_POSITION0); }\n#endif\n#ifdef FRAGMENT\nout mediump vec4 fragColor;\nvoid main() { fragColor = "
                      "vec4(%g, %g, %g, 1.0); }\n#endif\n",
                      color[0], color[1], color[2]);
        codes.push_back(code);
        subShader.m_Passes.push_back(MakeLitPass("Always", codes.back().c_str(), false));
    }
    Material* sky = MakeMaterial("Test/SixSidedSky", subShader);

    RenderSettings* settings = static_cast<RenderSettings*>(Object::CreateByType(
        TypeOf<RenderSettings>(), TypeOf<RenderSettings>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    m_Assets.insert(m_Assets.begin(), settings);
    settings->SetSkyboxMaterial(sky->GetInstanceID());
    SetManagerInTable(kManagerRenderSettings, settings);

    Camera* camera = static_cast<Camera*>(m_Objects[0]->FindComponentOfType(TypeOf<Camera>()));
    camera->SetOrthographic(false);
    camera->SetFieldOfView(90.0f);
    camera->SetClearFlags(kCameraClearSkybox);
    Transform& transform = *static_cast<Transform*>(m_Objects[0]->FindComponentOfType(TypeOf<Transform>()));
    const Vector3f axes[6] = {Vector3f(0, 0, 1),  Vector3f(0, 0, -1), Vector3f(1, 0, 0),
                              Vector3f(-1, 0, 0), Vector3f(0, 1, 0),  Vector3f(0, -1, 0)};
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        Quaternionf rotation;
        ASSERT_TRUE(LookRotationToQuaternion(axes[face], std::fabs(axes[face].y) > 0.5f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0),
                                             &rotation));
        transform.SetRotation(rotation);
        GetRenderManager().RenderCameras(0);
        EXPECT_EQ(CenterPixel(),
                  (std::vector<int>{static_cast<int>(faceColors[face][0] * 255), static_cast<int>(faceColors[face][1] * 255),
                                    static_cast<int>(faceColors[face][2] * 255)}));
    }
    SetManagerInTable(kManagerRenderSettings, nullptr);
}

TEST_F(ForwardLightingGLESTest, DirectionalMainLightLightsTheBasePassOncePerObject)
{
    Material* material = MakeLitMaterial(ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f));
    RenderTestRenderer* renderer = MakeLitRenderer("Lit", material, Vector3f(0, 0, 5));
    // Shining down and away from the camera at 45°: n · L = cos 45° for a surface facing the camera.
    MakeLight(kLightDirectional, Vector3f(0, 0, 0), Normalize(Vector3f(0, -1, 1)));

    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Geometry.drawsPerRenderer[renderer->GetInstanceID()], 1); // no pixel lights: no additive pass
    const float lit = std::sqrt(0.5f);
    ExpectPixelNear(CenterPixel(), {static_cast<int>(0.8f * lit * 255.0f + 0.5f), static_cast<int>(0.4f * lit * 255.0f + 0.5f),
                                    static_cast<int>(0.2f * lit * 255.0f + 0.5f)});
}

TEST_F(ForwardLightingGLESTest, PixelPointLightsAddOneAdditivePassEachWithinTheirRange)
{
    Material* material = MakeLitMaterial(ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f));
    RenderTestRenderer* lit = MakeLitRenderer("Near", material, Vector3f(0, 0, 5));
    // In view at the top right, away from the middle pixel, far beyond both lights.
    RenderTestRenderer* far = MakeLitRenderer("Far", material, Vector3f(2.5f, 2.5f, 40));
    far->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(2.0f, 2.0f, 0.1f)));
    for (float x : {-0.5f, 0.5f})
    {
        Light* point = MakeLight(kLightPoint, Vector3f(x, 0, 4), Vector3f(0, 0, 1));
        point->SetRange(3.0f);
        point->SetRenderMode(kLightRenderImportant); // a pixel light whatever the quality level allows
    }

    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Geometry.drawsPerRenderer[lit->GetInstanceID()], 3); // the base pass and one add pass per light
    EXPECT_EQ(m_Geometry.drawsPerRenderer[far->GetInstanceID()], 1); // out of both lights' range: base only
    // No main light: the base is black; each add pass adds a quarter of the colour.
    ExpectPixelNear(CenterPixel(), {102, 51, 26});
}
TEST_F(ForwardLightingGLESTest, APointLightsAdditivePassIsScissoredToItsScreenRectangle)
{
    Material* material = MakeLitMaterial(ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f));
    MakeLitRenderer("Lit", material, Vector3f(0, 0, 5));
    // Its cube spans x 0.3 .. 1.5 and y -0.6 .. 0.6: pixels from 41.6 right and 12.8 .. 51.2 up of the 64 x 64 view.
    Light* point = MakeLight(kLightPoint, Vector3f(0.9f, 0, 4.7f), Vector3f(0, 0, 1));
    point->SetRange(0.6f);
    point->SetRenderMode(kLightRenderImportant);

    GetRenderManager().RenderCameras(0);
    ExpectPixelNear(PixelAt(56, 32), {51, 26, 13}); // a quarter of the colour inside the rectangle
    ExpectPixelNear(PixelAt(32, 32), {0, 0, 0});
    ExpectPixelNear(PixelAt(56, 5), {0, 0, 0});
}

// A small caster between the camera and the ground, lit from the side at 45°: the ground shows the caster's shadow
// half a unit to the right of it, and stays lit around it.
TEST_F(ForwardLightingGLESTest, AShadowedDirectionalLightDarkensTheGroundBehindACasterOnly)
{
    constexpr int kShadowsDepthKeyword = 5;
    SettingsTestObject<QualitySettings> quality;
    UseShadowQuality(*quality);

    SerializedSubShader subShader;
    SerializedPass base = MakeLitPass("ForwardBase", kLitBaseCode, false);
    AddLitKeywordVariant(base, kShadowsDepthKeyword, kLitShadowedBaseCode);
    subShader.m_Passes.push_back(base);
    const ShadowScene scene = MakeShadowScene(subShader);
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Normalize(Vector3f(1, 0, 1)));
    sun->SetShadowType(kShadowsHard);

    GetRenderManager().RenderCameras(0);
    SetManagerInTable(kManagerQualitySettings, nullptr);
    // Lit: the colour times cos 45°; in the shadow (strength 1) black. The shadow at y = 0 covers x -0.25 .. 0.25
    // (pixels 24 .. 40), checked 5 pixels inside it (the map's texels are 1.6 pixels wide and sampled filtered) and
    // 4 pixels beyond it; lit ground above the caster's reach.
    const float lit = std::sqrt(0.5f);
    const std::vector<int> litColour = {static_cast<int>(0.8f * lit * 255.0f + 0.5f),
                                        static_cast<int>(0.4f * lit * 255.0f + 0.5f),
                                        static_cast<int>(0.2f * lit * 255.0f + 0.5f)};
    EXPECT_EQ(m_Geometry.drawsPerRenderer[scene.caster->GetInstanceID()], 2); // into the shadow map, then its base pass
    EXPECT_EQ(m_Geometry.drawsPerRenderer[scene.ground->GetInstanceID()], 1); // casts no shadow: its base pass only
    for (int x : {29, 32, 35})
        ExpectPixelNear(PixelAt(x, 32), {0, 0, 0});
    for (int x : {44, 52, 60})
        ExpectPixelNear(PixelAt(x, 32), litColour);
    ExpectPixelNear(PixelAt(32, 56), litColour); // above the caster's reach
}

// A spot light off to the left shining at 45° through a small caster onto the ground: the shadow is the caster's
// outline seen from the light, twice as wide on the ground as the caster (the ground lies twice as far from the
// light), and the additive pass of the spot light darkens exactly that.
TEST_F(ForwardLightingGLESTest, AShadowedSpotLightDarkensItsAdditivePassBehindACasterOnly)
{
    constexpr int kShadowsDepthKeyword = 5;
    SettingsTestObject<QualitySettings> quality;
    UseShadowQuality(*quality, 0);

    SerializedSubShader subShader;
    subShader.m_Passes.push_back(MakeLitPass("ForwardBase", kLitBaseCode, false));
    SerializedPass add = MakeLitPass("ForwardAdd", kLitAddCode, true);
    AddLitKeywordVariant(add, kShadowsDepthKeyword, kLitShadowedAddCode);
    subShader.m_Passes.push_back(add);
    // At y = 0 the caster covers x -0.75 .. -0.25 at z = 4.5 (pixels 8 .. 24 of the orthographic view).
    const ShadowScene scene = MakeShadowScene(subShader);
    Light* spot = MakeLight(kLightSpot, Vector3f(-1, 0, 4), Normalize(Vector3f(1, 0, 1)));
    spot->SetRange(5.0f);
    spot->SetSpotAngle(90.0f);
    spot->SetRenderMode(kLightRenderImportant);
    spot->SetShadowType(kShadowsHard);

    GetRenderManager().RenderCameras(0);
    SetManagerInTable(kManagerQualitySettings, nullptr);
    // Rays from (-1, 0, 4) through the caster's ends reach the ground at x -0.5 and 0.5: at y = 0 the shadow covers
    // pixels 16 .. 48, of which 24 .. 48 are not hidden by the caster. No main light: the base is black; the spot's
    // pass adds a quarter of the colour where it is lit (strength 1: nothing in the shadow).
    EXPECT_EQ(m_Geometry.drawsPerRenderer[scene.caster->GetInstanceID()], 3); // the spot's map, the base and the add pass
    EXPECT_EQ(m_Geometry.drawsPerRenderer[scene.ground->GetInstanceID()], 2); // casts no shadow: base and add pass
    for (int x : {28, 32, 40, 44})
        ExpectPixelNear(PixelAt(x, 32), {0, 0, 0});
    for (int x : {52, 56, 60})
        ExpectPixelNear(PixelAt(x, 32), {51, 26, 13});
    // Close fit: the shadow fades by view depth (type 0) over the last fifth of the 50 units, from 40 to 50; y is the
    // camera's far plane (1000) over the shadow distance.
    const auto& vectors = Device().GetBuiltinParamValues().vectors;
    const float* shadowData = vectors[BuiltinVectorSlot("_LightShadowData")];
    EXPECT_FLOAT_EQ(shadowData[0], 0.0f);
    EXPECT_FLOAT_EQ(shadowData[1], 20.0f);
    EXPECT_FLOAT_EQ(shadowData[2], 0.1f);
    EXPECT_FLOAT_EQ(shadowData[3], -4.0f);
    EXPECT_EQ(vectors[BuiltinVectorSlot("korva_ShadowFadeCenterAndType")][3], 0.0f);
}
} // namespace

namespace
{
// The flare shader: view-space quads through the projection (the view is identity while flares draw), each
// vertex's colour as it is.
const char kFlareGLESCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in mediump vec4 in_COLOR0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "out mediump vec4 flareColor;\n"
    "void main() { flareColor = in_COLOR0; gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in mediump vec4 flareColor;\n"
    "out mediump vec4 fragColor;\n"
    "void main() { fragColor = flareColor; }\n"
    "#endif\n";
} // namespace

// A point light's lens flare of three elements along the line from the light's screen position through the screen
// centre: a red one on the light, a green one at the centre and a blue one mirrored beyond it. The camera (60 degrees,
// square) sees the light at (3, 2, 10): x / z = 0.3 and y / z = 0.2 over tan 30 put it at pixel (48.6, 43.1) from the
// bottom left; each element of size 10 reaches a tenth of the distance to each side, 5.5 pixels.
TEST_F(ForwardLightingGLESTest, ALensFlareDrawsItsElementsAlongTheLineThroughTheScreenCentre)
{
    Camera* camera = static_cast<Camera*>(m_Objects[0]->FindComponentOfType(TypeOf<Camera>()));
    camera->SetOrthographic(false);
    camera->SetFieldOfView(60.0f);
    AddComponentByName(camera->GetGameObject(), "FlareLayer", nullptr);

    SerializedPass pass = MakeLitPass("Always", kFlareGLESCode, false);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    Material* flareMaterial = MakeMaterial("Test/Flare", subShader);
    SettingsTestObject<GraphicsSettings> graphics;
    BuiltinShaderSettings flareShader;
    flareShader.m_Shader = ShaderReference(flareMaterial->GetShader()->GetInstanceID());
    graphics->SetBuiltinShaderSettings(kLensFlare, flareShader);
    SetManagerInTable(kManagerGraphicsSettings, &*graphics);

    RenderTestTexture* texture = CreateTestTexture(); // the shader samples nothing
    m_Assets.push_back(texture);
    Flare* flare = KORVA_NEW(Flare, kMemRenderer)(kMemRenderer);
    Object::AllocateAndRegisterInstanceID(flare);
    flare->Reset();
    m_Assets.insert(m_Assets.begin(), flare);
    flare->SetTexture(texture);
    FlareElement elements[3];
    const ColorRGBAf colors[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1)};
    for (int i = 0; i < 3; ++i)
    {
        elements[i].position = static_cast<float>(i);
        elements[i].size = 10.0f;
        elements[i].color = colors[i];
        elements[i].useLightColor = 0;
    }
    flare->SetElements(elements, 3);
    MakeLight(kLightPoint, Vector3f(3, 2, 10), Vector3f(0, 0, 1))->SetFlare(flare);

    GetRenderManager().RenderCameras(0);
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    // Centres: the light at (48.6, 43.1), the screen centre (32, 32), the mirror (15.4, 20.9); 4 pixels inside each
    // element, the colour alone.
    ExpectPixelNear(PixelAt(48, 43), {255, 0, 0});
    ExpectPixelNear(PixelAt(52, 46), {255, 0, 0});
    ExpectPixelNear(PixelAt(32, 32), {0, 255, 0});
    ExpectPixelNear(PixelAt(28, 29), {0, 255, 0});
    ExpectPixelNear(PixelAt(15, 21), {0, 0, 255});
    ExpectPixelNear(PixelAt(12, 18), {0, 0, 255});
    // Between and beyond the elements the clear colour stays.
    for (auto [x, y] : {std::pair{40, 38}, std::pair{58, 53}, std::pair{5, 10}, std::pair{48, 20}, std::pair{15, 43}})
        ExpectPixelNear(PixelAt(x, y), {0, 0, 0});
}
