// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The deferred paths on a live surfaceless OpenGL ES 3 context (Mesa llvmpipe): a surface written into the G-buffer,
// lit by a directional light in the light buffer and decoded into the camera's target, next to an object that only
// the forward path can draw; a camera on half the target; the light pre-pass lighting a surface through its final
// pass; an HDR camera adding its lights into its own target; a spot light's shadow map drawn in its light pass; the
// motion vectors drawn after the path (the camera's quad, then the objects that moved or are forced, with
// "_ForceNoMotion"); read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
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
constexpr int kDeferredSize = 64;
constexpr int kDeferredProgramType = 4;

#define KORVA_DEFERRED_VERTEX                                                                                                    \
    "#version 300 es\n"                                                                                                          \
    "#ifdef VERTEX\n"                                                                                                            \
    "in highp vec4 in_POSITION0;\n"                                                                                              \
    "uniform highp mat4 korva_ObjectToWorld;\n"                                                                                  \
    "uniform highp mat4 korva_MatrixVP;\n"                                                                                       \
    "void main() { gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0); }\n"                                     \
    "#endif\n"

// The surface: albedo in target 0, a normal facing the camera (-Z) in target 2, and `LIGHT` in target 3: the light
// buffer's start, no emission (1 for the LDR buffer's multiplication, 0 for the HDR camera target's additions).
#define KORVA_DEFERRED_SURFACE(LIGHT)                                                                                            \
    KORVA_DEFERRED_VERTEX "#ifdef FRAGMENT\n"                                                                                    \
                          "uniform mediump vec4 _Color;\n"                                                                       \
                          "layout(location = 0) out mediump vec4 gbuffer0;\n"                                                    \
                          "layout(location = 1) out mediump vec4 gbuffer1;\n"                                                    \
                          "layout(location = 2) out mediump vec4 gbuffer2;\n"                                                    \
                          "layout(location = 3) out mediump vec4 gbuffer3;\n"                                                    \
                          "void main() {\n"                                                                                      \
                          "  gbuffer0 = _Color;\n"                                                                               \
                          "  gbuffer1 = vec4(0.0);\n"                                                                            \
                          "  gbuffer2 = vec4(0.5, 0.5, 0.0, 1.0);\n"                                                             \
                          "  gbuffer3 = " LIGHT ";\n"                                                                            \
                          "}\n"                                                                                                  \
                          "#endif\n"
const char kDeferredSurfaceCode[] = KORVA_DEFERRED_SURFACE("vec4(1.0)");
const char kDeferredHDRSurfaceCode[] = KORVA_DEFERRED_SURFACE("vec4(0.0, 0.0, 0.0, 1.0)");
#undef KORVA_DEFERRED_SURFACE

// Pass 0 of the deferred shading shader: the light's share `lit` of the albedo, written as `OUTPUT`.
#define KORVA_DEFERRED_LIGHT(OUTPUT)                                                                                             \
    KORVA_DEFERRED_VERTEX "#ifdef FRAGMENT\n"                                                                                    \
                          "uniform highp vec4 _LightDir;\n"                                                                      \
                          "uniform mediump vec4 _LightColor;\n"                                                                  \
                          "uniform mediump sampler2D _CameraGBufferTexture0;\n"                                                  \
                          "uniform mediump sampler2D _CameraGBufferTexture2;\n"                                                  \
                          "out mediump vec4 fragColor;\n"                                                                        \
                          "void main() {\n"                                                                                      \
                          "  highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture0, 0));\n"                  \
                          "  mediump vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;\n"                                   \
                          "  mediump vec3 normal = texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0;\n"                       \
                          "  mediump vec3 lit = albedo * _LightColor.rgb * max(dot(normal, -_LightDir.xyz), 0.0);\n"             \
                          "  fragColor = " OUTPUT ";\n"                                                                          \
                          "}\n"                                                                                                  \
                          "#endif\n"
// Encoded for multiplicative LDR accumulation; added as it is into an HDR camera's own target.
const char kDeferredLightCode[] = KORVA_DEFERRED_LIGHT("vec4(exp2(-lit), 1.0)");
const char kDeferredHDRLightCode[] = KORVA_DEFERRED_LIGHT("vec4(lit, 0.0)");
#undef KORVA_DEFERRED_LIGHT

// Pass 1: the light buffer decoded into the camera's target.
const char kDeferredFinalCode[] = KORVA_DEFERRED_VERTEX
    "#ifdef FRAGMENT\n"
    "uniform highp vec4 _ScreenParams;\n"
    "uniform mediump sampler2D _LightBuffer;\n"
    "out mediump vec4 fragColor;\n"
    "void main() {\n"
    "  mediump vec3 encoded = texture(_LightBuffer, gl_FragCoord.xy / vec2(textureSize(_LightBuffer, 0))).rgb;\n"
    "  fragColor = vec4(-log2(max(encoded, vec3(0.0001))), 1.0);\n"
    "}\n"
    "#endif\n";

// The light pre-pass surface: the normal (facing the camera) into "Deferred NormalsSpec", then the albedo times
// the light read back from "_LightBuffer".
const char kPrePassBaseCode[] = KORVA_DEFERRED_VERTEX "#ifdef FRAGMENT\n"
                                                      "out mediump vec4 fragColor;\n"
                                                      "void main() { fragColor = vec4(0.5, 0.5, 0.0, 0.0); }\n"
                                                      "#endif\n";
const char kPrePassFinalCode[] = KORVA_DEFERRED_VERTEX
    "#ifdef FRAGMENT\n"
    "uniform highp vec4 _ScreenParams;\n"
    "uniform mediump vec4 _Color;\n"
    "uniform mediump sampler2D _LightBuffer;\n"
    "out mediump vec4 fragColor;\n"
    "void main() {\n"
    "  mediump vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(0.0001)));\n"
    "  fragColor = vec4(_Color.rgb * light, 1.0);\n"
    "}\n"
    "#endif\n";

// Pass 0 (LDR) of the legacy lighting shader: the light's share from the normals, encoded for multiplication.
const char kLegacyLightCode[] = KORVA_DEFERRED_VERTEX
    "#ifdef FRAGMENT\n"
    "uniform highp vec4 _ScreenParams;\n"
    "uniform highp vec4 _LightDir;\n"
    "uniform mediump vec4 _LightColor;\n"
    "uniform mediump sampler2D _CameraNormalsTexture;\n"
    "out mediump vec4 fragColor;\n"
    "void main() {\n"
    "  mediump vec3 normal = texture(_CameraNormalsTexture, gl_FragCoord.xy / _ScreenParams.xy).xyz * 2.0 - 1.0;\n"
    "  fragColor = vec4(exp2(-(_LightColor.rgb * max(dot(normal, -_LightDir.xyz), 0.0))), 1.0);\n"
    "}\n"
    "#endif\n";

// A forward-only material: its colour.
const char kDeferredForwardCode[] = KORVA_DEFERRED_VERTEX "#ifdef FRAGMENT\n"
                                                          "uniform mediump vec4 _Color;\n"
                                                          "out mediump vec4 fragColor;\n"
                                                          "void main() { fragColor = _Color; }\n"
                                                          "#endif\n";
// Pass 0 of a deferred shading shader for a spot light with its shadow, drawn as a quad whose corners carry the world
// points they cover at the near plane: the camera sits at the origin and the test's surface lies on the plane z = 3,
// so each pixel's world point is its ray scaled to that plane. Behind the depth the light's map holds the light's
// share is scaled by _LightShadowData.x (strength 1: nothing).
const char kDeferredShadowedLightCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "out highp vec3 vs_Ray;\n"
    "void main() { vs_Ray = in_NORMAL0; gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _LightColor;\n"
    "uniform highp vec4 _LightShadowData;\n"
    "uniform highp mat4 korva_WorldToShadow0;\n"
    "uniform mediump sampler2D _CameraGBufferTexture0;\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\n"
    "in highp vec3 vs_Ray;\n"
    "out mediump vec4 fragColor;\n"
    "void main() {\n"
    "  highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture0, 0));\n"
    "  mediump vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;\n"
    "  highp vec4 shadow = korva_WorldToShadow0 * vec4(vs_Ray * (3.0 / vs_Ray.z), 1.0);\n"
    "  highp vec3 c = shadow.xyz / shadow.w;\n"
    "  highp float lit = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, c));\n"
    "  fragColor = vec4(exp2(-(albedo * _LightColor.rgb * lit)), 1.0);\n"
    "}\n"
    "#endif\n";

// The shadow-caster pass: depth only.
const char kDeferredCasterCode[] = KORVA_DEFERRED_VERTEX "#ifdef FRAGMENT\n"
                                                         "out mediump vec4 fragColor;\n"
                                                         "void main() { fragColor = vec4(0.0); }\n"
                                                         "#endif\n";
// The motion-vector shader's passes: the objects' pass writes "_ForceNoMotion" in red and 1 in green; the camera's pass
// (a quad over the view) writes 0.25 in red, so a pixel no object redrew reads (0.25, 0).
const char kMotionObjectCode[] = KORVA_DEFERRED_VERTEX "#ifdef FRAGMENT\n"
                                                       "uniform highp float _ForceNoMotion;\n"
                                                       "out highp vec4 fragColor;\n"
                                                       "void main() { fragColor = vec4(_ForceNoMotion, 1.0, 0.0, 1.0); }\n"
                                                       "#endif\n";
const char kMotionCameraCode[] = KORVA_DEFERRED_VERTEX "#ifdef FRAGMENT\n"
                                                       "out highp vec4 fragColor;\n"
                                                       "void main() { fragColor = vec4(0.25, 0.0, 0.0, 1.0); }\n"
                                                       "#endif\n";
// A transparent object drawn after the motion vectors: it shows the motion texture's red and green where it lies.
const char kMotionReaderCode[] =
    KORVA_DEFERRED_VERTEX "#ifdef FRAGMENT\n"
                          "uniform highp sampler2D _CameraMotionVectorsTexture;\n"
                          "out mediump vec4 fragColor;\n"
                          "void main() {\n"
                          "  highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraMotionVectorsTexture, 0));\n"
                          "  fragColor = vec4(texture(_CameraMotionVectorsTexture, uv).rg, 0.0, 1.0);\n"
                          "}\n"
                          "#endif\n";
#undef KORVA_DEFERRED_VERTEX

struct DeferredGeometry
{
    GfxBuffer* buffer = nullptr;
    VertexDeclaration* declaration = nullptr;
};
DeferredGeometry* s_DeferredGeometry = nullptr;

void DrawDeferredTriangle(const RenderNode*, int, uint32_t, int)
{
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    range.instanceCount = 1;
    const uint32_t stride = 12;
    GfxBuffer* buffers[1] = {s_DeferredGeometry->buffer};
    GetGfxDevice().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, s_DeferredGeometry->declaration);
}

int AddDeferredTriangleNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    const int next = renderer.AddAsRenderNode(queue, parameters);
    if (next > parameters.nodeIndex)
        queue.GetNode(parameters.nodeIndex).renderCallback = &DrawDeferredTriangle;
    return next;
}

SerializedPass MakeDeferredPass(const char* lightMode, const char* code)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = lightMode != nullptr ? lightMode : "PASS";
    if (lightMode != nullptr)
        pass.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init(lightMode);
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (int stage : {1, 2})
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kDeferredProgramType;
        variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
    return pass;
}

class DeferredShadingGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            LogCapture capture;
            m_Device = std::make_unique<ScopedLiveGLESDevice>();
        }
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, kDeferredSize, kDeferredSize));
        RegisterGfxDeviceGLES();
        m_Caps = GetGraphicsCaps();
        ASSERT_GE(GetGraphicsCaps().maxMRTs, 4);
        GetGraphicsCaps().largeMemoryMultiTargetFlag = 1; // the deferred shading capability
        SetRenderTestScreenSize(kDeferredSize, kDeferredSize);
        RegisterRenderNodeTypeFunctions(kRendererMesh, &AddDeferredTriangleNode, nullptr);
        const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
        CreatePositionTriangle(Device(), vertices, m_Geometry.buffer, m_Geometry.declaration);
        s_DeferredGeometry = &m_Geometry;
        Device().BeginFrame();
    }
    void TearDown() override
    {
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        ClearDeferredShadingMaterial();
        ClearLegacyDeferredMaterial();
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        for (Object* object : m_Assets)
            DestroyTestObject(object);
        s_DeferredGeometry = nullptr;
        if (m_Device != nullptr && m_Device->Get() != nullptr)
        {
            ReleaseFreeTemporaryRenderTextures();
            if (Device().GetDeviceFlags().insideFrame != 0)
                Device().EndFrame();
            if (m_Geometry.buffer != nullptr)
                Device().DeleteBuffer(m_Geometry.buffer);
            DestroyDisplayFramebufferGLES();
        }
        m_Device.reset();
        GetGraphicsCaps() = m_Caps;
        SetRenderTestScreenSize(1280, 720);
    }

    GfxDeviceGLES& Device() { return **m_Device; }

    Shader* MakeShader(const char* name, const std::vector<SerializedPass>& passes)
    {
        SerializedShader parsed;
        parsed.m_Name = name;
        SerializedSubShader subShader;
        subShader.m_Passes = passes;
        parsed.m_SubShaders.push_back(subShader);
        Shader* shader = CreateTestShaderFromParsed(parsed);
        m_Assets.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(Shader* shader, const ColorRGBAf& color)
    {
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Assets.insert(m_Assets.begin(), material);
        material->SetColor(InternPropertyName("_Color"), color);
        return material;
    }
    void UseDeferredShadingShader(const char* lightCode = kDeferredLightCode)
    {
        SerializedPass light = MakeDeferredPass(nullptr, lightCode);
        light.m_State.rtBlend[0].srcBlend.name = InternPropertyName("_SrcBlend");
        light.m_State.rtBlend[0].destBlend.name = InternPropertyName("_DstBlend");
        SerializedPass final = MakeDeferredPass(nullptr, kDeferredFinalCode);
        // Only the pixels the G-buffer marked: the background keeps the camera's clear colour.
        final.m_State.stencilRef.name = InternPropertyName("_StencilNonBackground");
        final.m_State.stencilReadMask = SerializedShaderFloatValue(128.0f);
        final.m_State.stencilWriteMask = SerializedShaderFloatValue(0.0f);
        final.m_State.stencilOp.comp = SerializedShaderFloatValue(3.0f); // equal
        final.m_State.zTest = SerializedShaderFloatValue(8.0f);          // always
        final.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        light.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        Shader* shader = MakeShader("Test/DeferredShading", {light, final});
        BuiltinShaderSettings setting;
        setting.m_Mode = 1;
        setting.m_Shader = ShaderReference(shader->GetInstanceID());
        m_Settings->SetBuiltinShaderSettings(kDeferredShading, setting);
        SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
    }
    void UseLegacyLightingShader()
    {
        SerializedPass ldr = MakeDeferredPass(nullptr, kLegacyLightCode);
        ldr.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(2.0f); // DstColor
        ldr.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(0.0f);
        ldr.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        Shader* shader = MakeShader("Test/LegacyLighting", {ldr, MakeDeferredPass(nullptr, kLegacyLightCode)});
        BuiltinShaderSettings setting;
        setting.m_Mode = 1;
        setting.m_Shader = ShaderReference(shader->GetInstanceID());
        m_Settings->SetBuiltinShaderSettings(kLegacyDeferredLighting, setting);
        SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
    }
    RenderTestRenderer* MakeRenderer(const char* name, Material* material, const Vector3f& position)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(&renderer->GetGameObject());
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.1f)));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material);
        static_cast<Transform*>(renderer->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        return renderer;
    }
    Light* MakeDirectionalLight(const ColorRGBAf& color, float intensity)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("Deferred Light"), "Transform", "Light", nullptr);
        m_Objects.push_back(object);
        Light* light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
        light->SetLightType(kLightDirectional);
        light->SetColor(color);
        light->SetIntensity(intensity);
        return light;
    }
    // A perspective camera of the rendering path drawing into its own target texture over a blue background.
    Camera* MakeCamera(const char* name, int renderingPath, RenderTexture* target)
    {
        Camera* camera = CreateTestCameraObject(name);
        m_Objects.push_back(&camera->GetGameObject());
        camera->SetTargetTexture(target);
        camera->ResetAspect();
        camera->SetRenderingPath(renderingPath);
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        return camera;
    }
    // The surface pixel (left of the centre by default): its albedo (1, 0.5, 0.25) lit by `lightColor` head-on.
    void ExpectLitSurface(const ColorRGBAf& lightColor, int x = 21, int y = 30)
    {
        const std::vector<int> lit = Pixel(x, y);
        const float albedo[3] = {1.0f, 0.5f, 0.25f};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(lit[c], std::fmin(albedo[c] * (&lightColor.r)[c], 1.0f) * 255.0f, 3.0) << "channel " << c;
    }
    RenderTexture* MakeTarget(int colorFormat = 0)
    {
        RenderTexture* target = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(target);
        m_Assets.insert(m_Assets.begin(), target);
        target->Reset();
        target->SetWidth(kDeferredSize);
        target->SetHeight(kDeferredSize);
        target->SetColorFormat(colorFormat);
        target->SetDepthFormat(2);
        target->AwakeAfterLoad(4);
        return target;
    }
    std::vector<int> Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(Device().CaptureScreenshot(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    GraphicsCaps m_Caps;
    SettingsTestObject<GraphicsSettings> m_Settings;
    DeferredGeometry m_Geometry;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

TEST_F(DeferredShadingGLESTest, ASurfaceIsLitInTheLightBufferAndForwardOnlyObjectsStillDraw)
{
    UseDeferredShadingShader();
    Shader* surface = MakeShader("Test/DeferredSurface", {MakeDeferredPass("Deferred", kDeferredSurfaceCode)});
    Shader* forward = MakeShader("Test/ForwardOnly", {MakeDeferredPass(nullptr, kDeferredForwardCode)});
    RenderTexture* target = MakeTarget();
    ASSERT_EQ(MakeCamera("Deferred Camera", 3, target)->CalculateRenderingPath(), 3);
    // Left: the deferred surface; right: the forward-only object. Both 3 units ahead of the camera.
    MakeRenderer("Surface", MakeMaterial(surface, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)), Vector3f(-0.6f, 0.0f, 3.0f));
    MakeRenderer("Forward", MakeMaterial(forward, ColorRGBAf(1, 1, 0, 1)), Vector3f(0.6f, 0.0f, 3.0f));
    Light* light = MakeDirectionalLight(ColorRGBAf(1, 1, 1, 1), 0.5f); // shining along +Z, onto the surface
    const ColorRGBAf lightColor = light->GetSharedLightData().finalColor;

    LogCapture log;
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_FALSE(log.Contains("GL error")) << log.Text();
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    ExpectLitSurface(lightColor);
    EXPECT_EQ(Pixel(43, 30), (std::vector<int>{255, 255, 0, 255})) << "the forward leftover";
    EXPECT_EQ(Pixel(2, 60), (std::vector<int>{0, 0, 255, 255})) << "the background keeps the clear colour";
    RenderTexture::SetBackBufferActive();
}

TEST_F(DeferredShadingGLESTest, TheLightPrePassLightsASurfaceThroughItsFinalPass)
{
    GetGraphicsCaps().largeMemoryFlag = 1; // the legacy deferred capability
    UseLegacyLightingShader();
    SerializedPass final = MakeDeferredPass("PrepassFinal", kPrePassFinalCode);
    Shader* surface = MakeShader("Test/PrePassSurface", {MakeDeferredPass("PrepassBase", kPrePassBaseCode), final});
    RenderTexture* target = MakeTarget();
    ASSERT_EQ(MakeCamera("Legacy Camera", 2, target)->CalculateRenderingPath(), 2);
    MakeRenderer("Surface", MakeMaterial(surface, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)), Vector3f(-0.6f, 0.0f, 3.0f));
    const ColorRGBAf lightColor = MakeDirectionalLight(ColorRGBAf(1, 1, 1, 1), 0.5f)->GetSharedLightData().finalColor;

    LogCapture log;
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_FALSE(log.Contains("GL error")) << log.Text();
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    ExpectLitSurface(lightColor);
    EXPECT_EQ(Pixel(2, 60), (std::vector<int>{0, 0, 255, 255})) << "the background keeps the clear colour";
    RenderTexture::SetBackBufferActive();
}

TEST_F(DeferredShadingGLESTest, ACameraOnHalfTheTargetLightsOnlyItsOwnRectangle)
{
    UseDeferredShadingShader();
    Shader* surface = MakeShader("Test/DeferredSurface", {MakeDeferredPass("Deferred", kDeferredSurfaceCode)});
    RenderTexture* target = MakeTarget();
    Camera* camera = MakeCamera("Right Half Camera", 3, target);
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    camera->ResetAspect();
    MakeRenderer("Surface", MakeMaterial(surface, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)), Vector3f(0.0f, 0.0f, 3.0f));
    const ColorRGBAf lightColor = MakeDirectionalLight(ColorRGBAf(1, 1, 1, 1), 0.5f)->GetSharedLightData().finalColor;
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    Device().Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);

    GetRenderManager().RenderOffscreenCameras();
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    ExpectLitSurface(lightColor, 48, 30);
    EXPECT_EQ(Pixel(10, 30), (std::vector<int>{255, 0, 0, 255})) << "left of the camera: untouched";
    EXPECT_EQ(Pixel(34, 60), (std::vector<int>{0, 0, 255, 255})) << "the camera's background";
    RenderTexture::SetBackBufferActive();
}

// A spot light at the camera shines onto a surface 3 units ahead through a caster that only casts shadows (the camera
// never draws it) halfway between them. The light pass renders the light's map itself, after the G-buffer, and lights
// the surface with it: the caster's shadow falls exactly where the caster would be seen, and the rest is lit.
TEST_F(DeferredShadingGLESTest, ASpotLightRendersItsShadowMapInItsPassAndShadowsTheSurface)
{
    UseDeferredShadingShader(kDeferredShadowedLightCode);
    SettingsTestObject<QualitySettings> quality;
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    levels.push_back(MakeDefaultQualitySetting(0));
    levels[0].shadows = 1;
    levels[0].shadowDistance = 50.0f;
    levels[0].shadowResolution = 3;
    quality->SetLevels(levels, 0);
    SetManagerInTable(kManagerQualitySettings, &*quality);
    Shader* surface = MakeShader("Test/DeferredSurface", {MakeDeferredPass("Deferred", kDeferredSurfaceCode)});
    SerializedPass casterPass = MakeDeferredPass("ShadowCaster", kDeferredCasterCode);
    casterPass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    casterPass.m_State.zTest = SerializedShaderFloatValue(4.0f); // less or equal
    Shader* caster = MakeShader("Test/DeferredCaster", {casterPass});
    RenderTexture* target = MakeTarget();
    MakeCamera("Deferred Camera", 3, target);
    // The surface's triangle, four times the unit one: at y = 0 it spans x -1 .. 1 (pixels 13 .. 51), and casts no
    // shadow. The caster, half the unit one at z = 1.5 around x = -0.3: x -0.55 .. -0.05 and y -0.25 .. 0.25 at
    // y = 0, seen over pixels 12 .. 30 across and 23 .. 41 up (tan 30 degrees = 0.577 is half the view at depth 1).
    RenderTestRenderer* ground =
        MakeRenderer("Surface", MakeMaterial(surface, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)), Vector3f(0.0f, 0.0f, 3.0f));
    static_cast<Transform*>(ground->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetLocalScale(Vector3f(4, 4, 1));
    ground->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.1f)));
    ground->SetCastShadows(0);
    RenderTestRenderer* blocker =
        MakeRenderer("Caster", MakeMaterial(caster, ColorRGBAf(0, 0, 0, 1)), Vector3f(-0.3f, 0.0f, 1.5f));
    static_cast<Transform*>(blocker->GetGameObject().FindComponentOfType(TypeOf<Transform>()))
        ->SetLocalScale(Vector3f(0.5f, 0.5f, 1));
    blocker->SetCastShadows(3); // shadows only
    GameObject* object = CreateGameObjectWithComponents(core::string("Spot"), "Transform", "Light", nullptr);
    m_Objects.push_back(object);
    Light* spot = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
    spot->SetLightType(kLightSpot);
    spot->SetRange(10.0f);
    spot->SetSpotAngle(90.0f);
    spot->SetIntensity(0.5f);
    spot->SetShadowType(kShadowsHard);
    const ColorRGBAf lightColor = spot->GetSharedLightData().finalColor;

    LogCapture log;
    GetRenderManager().RenderOffscreenCameras();
    SetManagerInTable(kManagerQualitySettings, nullptr);
    EXPECT_FALSE(log.Contains("GL error")) << log.Text();
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    for (int x : {18, 24})
        EXPECT_EQ(Pixel(x, 32), (std::vector<int>{0, 0, 0, 255})) << "in the caster's shadow, pixel " << x;
    for (int x : {38, 46})
    {
        SCOPED_TRACE(x);
        ExpectLitSurface(lightColor, x, 32);
    }
    ExpectLitSurface(lightColor, 24, 48); // above the shadow
    EXPECT_EQ(Pixel(2, 60), (std::vector<int>{0, 0, 255, 255})) << "the background keeps the clear colour";
    RenderTexture::SetBackBufferActive();
}

// The motion-vector pass after the deferred path: the camera's quad covers the motion texture, then a still object is
// redrawn into it only when its mode forces it, and then with "_ForceNoMotion" 1; a moved object of mode 1 is redrawn
// with 0. A transparent object over it shows what the texture holds there.
TEST_F(DeferredShadingGLESTest, AForcedStillObjectDrawsItsMotionWithForceNoMotionOne)
{
    UseDeferredShadingShader();
    const SerializedPass camera = []
    {
        SerializedPass pass = MakeDeferredPass(nullptr, kMotionCameraCode);
        pass.m_State.zTest = SerializedShaderFloatValue(8.0f); // always
        pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        pass.m_State.culling = SerializedShaderFloatValue(0.0f); // off: the quad's winding is the view's
        return pass;
    }();
    Shader* motion = MakeShader("Test/MotionVectors", {MakeDeferredPass("MotionVectors", kMotionObjectCode), camera, camera});
    BuiltinShaderSettings setting;
    setting.m_Mode = 1;
    setting.m_Shader = ShaderReference(motion->GetInstanceID());
    m_Settings->SetBuiltinShaderSettings(kMotionVectors, setting);
    Shader* surface = MakeShader("Test/DeferredSurface", {MakeDeferredPass("Deferred", kDeferredSurfaceCode)});
    Shader* reader = MakeShader("Test/MotionReader", {MakeDeferredPass(nullptr, kMotionReaderCode)});
    Material* readerMaterial = MakeMaterial(reader, ColorRGBAf(1, 1, 1, 1));
    readerMaterial->SetCustomRenderQueue(3000);
    RenderTexture* target = MakeTarget();
    Camera* deferredCamera = MakeCamera("Deferred Camera", 3, target);
    deferredCamera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    RenderTestRenderer* object =
        MakeRenderer("Surface", MakeMaterial(surface, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)), Vector3f(0.0f, 0.0f, 3.0f));
    Transform& transform = *static_cast<Transform*>(object->GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    MakeRenderer("Reader", readerMaterial, Vector3f(0.0f, 0.0f, 2.5f));
    MakeDirectionalLight(ColorRGBAf(1, 1, 1, 1), 0.5f);
    struct Case
    {
        const char* name;
        uint32_t mode;
        bool moved;
        std::vector<int> pixel; // the reader's colour over the object
    };
    const Case cases[] = {
        {"mode 1, still: not redrawn, the camera's motion only", kMotionVectorsObject, false, {64, 0, 0, 255}},
        {"mode 2, still: redrawn with _ForceNoMotion 1", kMotionVectorsForceZero, false, {255, 255, 0, 255}},
        {"mode 1, moved: redrawn with _ForceNoMotion 0", kMotionVectorsObject, true, {0, 255, 0, 255}},
        {"mode 1 again, still: the camera's pass covers what the last render drew", kMotionVectorsObject, false, {64, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t& flags = object->GetRenderDataForWriting().rendererFlags;
        flags = (flags & ~(3u << kRendererFlagMotionVectorsShift)) | (c.mode << kRendererFlagMotionVectorsShift);
        transform.SetPosition(Vector3f(0.0f, 0.0f, 3.0f));
        object->UpdateTransformInfo();
        object->CommitPreviousMatrix();
        if (c.moved)
        {
            transform.SetPosition(Vector3f(0.01f, 0.0f, 3.0f));
            object->UpdateTransformInfo();
        }
        LogCapture log;
        GetRenderManager().RenderOffscreenCameras();
        EXPECT_FALSE(log.Contains("GL error")) << log.Text();
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        EXPECT_EQ(Pixel(32, 28), c.pixel);
        RenderTexture::SetBackBufferActive();
    }
}

// An HDR camera lights into its own half-float target: the G-buffer's fourth target is the camera's, the lights add
// into it, and no final pass decodes anything (the background keeps the clear colour).
TEST_F(DeferredShadingGLESTest, AnHDRCameraAddsItsLightsIntoItsOwnTarget)
{
    UseDeferredShadingShader(kDeferredHDRLightCode);
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        TierGraphicsSettings settings = m_Settings->GetTierSettings(tier);
        settings.useHDR = true;
        settings.hdrMode = 1;
        m_Settings->SetTierSettings(tier, settings);
    }
    Shader* surface = MakeShader("Test/DeferredHDRSurface", {MakeDeferredPass("Deferred", kDeferredHDRSurfaceCode)});
    RenderTexture* target = MakeTarget(2); // half-float: an HDR format
    Camera* camera = MakeCamera("HDR Camera", 3, target);
    MakeRenderer("Surface", MakeMaterial(surface, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)), Vector3f(-0.6f, 0.0f, 3.0f));
    const ColorRGBAf lightColor = MakeDirectionalLight(ColorRGBAf(1, 1, 1, 1), 0.5f)->GetSharedLightData().finalColor;

    LogCapture log;
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_FALSE(log.Contains("GL error")) << log.Text();
    ASSERT_TRUE(camera->GetUsingHDR());
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    ExpectLitSurface(lightColor);
    EXPECT_EQ(Pixel(2, 60), (std::vector<int>{0, 0, 255, 255})) << "the background keeps the clear colour";
    RenderTexture::SetBackBufferActive();
}
} // namespace
