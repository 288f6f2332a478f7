// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ShaderVariantWarmUp.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/StaticVertexFormat.h"

namespace
{
// Gets the driver to prepare shader programs ahead of use by drawing a degenerate triangle through
// the passes that listed variants select. Control runs from the first-scene callback through the
// graphics settings to a collection's WarmUp, which opens a frame if needed, fills a vertex chunk
// with zeros and sets simple matrices. It then walks shaders, sub-shaders and passes and hands the
// matches to WarmUpPass, which applies the pass and issues the draws. The vertex declaration comes
// from an installable function kept here beside the layout it is given.
WarmUpVertexDeclarationFunction s_VertexDeclaration = nullptr;

// The warm-up's vertex layout, requested at program start: the first six channels (position, normal, tangent,
// colour, two texture coordinates), 60 bytes a vertex. Graphics start-up gives it its format.
StaticVertexFormat s_WarmUpVertexFormat(63u);

void WarmUpPreloadedShadersOfSettings()
{
    // The settings are looked up when the callback runs, not when it is registered, so settings
    // that are gone by then simply mean no warm-up.
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmUpPreloadedShaders();
}
} // namespace

namespace
{
constexpr uint32_t kWarmUpVertexStride = 60; // the first six channels
constexpr uint32_t kWarmUpVertexCount = 3;
constexpr uint32_t kInstanceStep = 32;

// Maps x and y from 0..1 to -1..1 (2 * 0 - 1 = -1, 2 * 1 - 1 = 1). With near -1 and far 100 the
// depth terms are -2/101 and -99/101, so z = 1 lands on -1 and z = -100 on 1.
Matrix4x4f OrthoMatrix(float nearPlane, float farPlane)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Unit square, depth from near to far.
    matrix.Get(0, 0) = 2.0f;
    matrix.Get(1, 1) = 2.0f;
    matrix.Get(2, 2) = -2.0f / (farPlane - nearPlane);
    matrix.Get(0, 3) = -1.0f;
    matrix.Get(1, 3) = -1.0f;
    matrix.Get(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return matrix;
}

// Builds the instancing layout of the applied variants and, when its buffers are sized per draw, uploads them
// sized for its largest draw and holding one instance of `defaults`. The most instances one draw can carry, or 0
// when the layout cannot be prepared (the pass is then drawn once, without instances).
uint32_t PrepareWarmUpInstancing(GfxDevice& device, Glimstack::SubProgram* const variants[InstancingLayout::kProgramCount],
                                 const ShaderPropertySheet* defaults)
{
    // A stage without an applied variant keeps a null entry, so an index means the same stage in
    // both arrays.
    const GpuProgramParameters* programs[InstancingLayout::kProgramCount] = {};
    for (int i = 0; i < InstancingLayout::kProgramCount; ++i)
        programs[i] = variants[i] != nullptr ? variants[i]->m_Parameters : nullptr;
    InstancingLayout layout;
    layout.BuildFromPrograms(programs);
    // The default sheet has to be in place before PrepareForWarmup, which fills the one uploaded
    // instance from it.
    layout.m_DefaultSheet = defaults;
    return layout.PrepareForWarmup(device) ? layout.m_MaxInstances : 0;
}
} // namespace

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set before the checks below, so a call that finds no shaders, no device or an invalid device
    // also counts as the one warm-up.
    m_WarmedUp = true;
    if (m_Shaders.empty() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // A frame is opened only when none is running, and only that frame is closed at the end; a
    // caller's own frame stays open.
    const bool beganFrame = device.GetDeviceFlags().insideFrame == 0;
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            // BeginFrame has already run, so the frame is closed on this early exit too.
            device.EndFrame();
            return;
        }
    }
    if (device.GetRenderer() != kGfxRendererNull)
    {
        DynamicVBO& vbo = device.GetDynamicVBO();
        DynamicVBOChunkHandle chunk;
        if (vbo.GetChunk(kWarmUpVertexStride, kWarmUpVertexCount, 0, 0, 1, &chunk))
        {
            // Zeros put all three vertices (180 bytes) on one point, so the triangle covers no
            // pixels while the draw still reaches the driver.
            if (chunk.vertexData != nullptr)
                std::memset(chunk.vertexData, 0, kWarmUpVertexStride * kWarmUpVertexCount);
            vbo.ReleaseChunk(chunk, kWarmUpVertexCount, 0);
            // The three matrices are held by value, so the changes below cannot alter what is put
            // back after the draws.
            const Matrix4x4f world = device.GetWorldMatrix();
            const Matrix4x4f view = device.GetViewMatrix();
            const Matrix4x4f projection = device.GetProjectionMatrix();
            device.SetWorldMatrix(Matrix4x4f::identity);
            device.SetViewMatrix(Matrix4x4f::identity);
            device.SetProjectionMatrix(OrthoMatrix(-1.0f, 100.0f));
            WarmUpCollectionVariants(*this, &WarmUpPass, vbo, chunk);
            // Setting the view resets the world matrix, so the world goes back last.
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            device.SetWorldMatrix(world);
        }
    }
    if (beganFrame)
        device.EndFrame();
}

void WarmUpCollectionVariants(ShaderVariantCollection& collection, WarmUpPassFunction warmPass, DynamicVBO& vbo,
                              DynamicVBOChunkHandle& chunk)
{
    ShaderGlobalContext context;
    // Works on a copy of the global context, because the keywords are replaced for each match and
    // the real globals must keep theirs.
    if (ShaderGlobalContext* global = GetShaderGlobalContext())
        context.CopyFrom(*global);
    for (const auto& entry : collection.m_Shaders)
    {
        Shader* shader = entry.first;
        Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
        if (runtime == nullptr)
            continue;
        for (const ShaderVariantCollection::Variant& variant : entry.second)
        {
            // Pass types can come from outside code, so values outside 0..kShaderLightModeCount -
            // 1 are skipped before any pass is compared.
            if (variant.passType < 0 || variant.passType >= kShaderLightModeCount)
                continue;
            // Every sub-shader within the LOD limit is visited, not just the first usable one, so
            // one variant can warm several passes.
            for (int s = 0; s < runtime->GetSubShaderCount(); ++s)
            {
                Glimstack::SubShader& subShader = runtime->GetSubShader(s);
                if (subShader.m_LOD > GetGlobalMaximumLOD())
                    continue;
                for (int p = 0; p < subShader.GetPassCount(); ++p)
                {
                    Glimstack::Pass* pass = subShader.GetPass(p);
                    if (pass->m_LightMode != variant.passType || pass->m_Kind != Glimstack::kPassNormal)
                        continue;
                    // Assigned whole for each match, so no keyword carries over from the variant
                    // before.
                    context.keywords = variant.keywords;
                    warmPass(*shader, *pass, context, vbo, chunk);
                }
            }
        }
    }
}

void WarmUpPass(Shader& shader, Glimstack::Pass& pass, ShaderGlobalContext& context, DynamicVBO& vbo,
                DynamicVBOChunkHandle& chunk)
{
    Glimstack::RuntimeShader* runtime = shader.GetGlimstackShader();
    Glimstack::SubProgram* variants[6] = {};
    const int channels = pass.ApplyPass(0, runtime != nullptr ? runtime->m_DefaultProperties : nullptr, context, &shader, 0,
                                        nullptr, variants, nullptr);
    // -1 means the pass was not applied, so there is no program to draw with. Other values are the
    // vertex channels it reads.
    if (channels == -1)
        return;
    VertexDeclaration* declaration = GetWarmUpVertexDeclaration(GetGfxDevice(), static_cast<uint32_t>(channels));
    // An instance count of 0 asks for a plain draw. It stays 0 unless the bucket loop below runs.
    WarmUpDrawParams params{channels, 0};
    const bool instancingSupported = (GetGraphicsCaps().shaderFeatures & (1u << 11)) != 0;
    // All three conditions are needed: the variant asks for instancing, the pass has such a
    // variant, and the device supports it.
    if (context.keywords.IsEnabled(kShaderKeywordInstancingOn) && pass.m_HasInstancingVariant && instancingSupported)
    {
        GfxDevice& device = GetGfxDevice();
        const ShaderPropertySheet* defaults = runtime != nullptr ? runtime->m_DefaultProperties : nullptr;
        const uint32_t maxInstances = PrepareWarmUpInstancing(device, variants, defaults);
        if (maxInstances > 0)
        {
            // One draw per bucket of 32 instances up to the maximum, so every buffer size the driver can meet is
            // prepared; the device's instance count is reset afterwards.
            for (uint32_t count = kInstanceStep; count < maxInstances + kInstanceStep; count += kInstanceStep)
            {
                // The last bucket is cut to the maximum: 70 gives draws of 32, 64 and 70, while 64
                // gives just 32 and 64.
                params.instanceCount = static_cast<int32_t>(std::min(maxInstances, count));
                device.BindConstantBuffers(nullptr, nullptr, 0, params.instanceCount);
                vbo.DrawChunk(chunk, declaration, &params);
            }
            device.BindConstantBuffers(nullptr, nullptr, 0, 0);
            return;
        }
    }
    // Reached by passes without instancing and by instanced ones whose layout could not be
    // prepared.
    vbo.DrawChunk(chunk, declaration, &params);
}

void SetWarmUpVertexDeclarationFunction(WarmUpVertexDeclarationFunction function)
{
    // A later call replaces the earlier function, and passing null removes it.
    s_VertexDeclaration = function;
}

VertexDeclaration* GetWarmUpVertexDeclaration(GfxDevice& device, uint32_t channels)
{
    return s_VertexDeclaration != nullptr ? s_VertexDeclaration(device, s_WarmUpVertexFormat.GetVertexFormat(), channels)
                                          : nullptr;
}

void RegisterPreloadedShaderWarmUp()
{
    if (GetGraphicsSettingsPtr() == nullptr)
        return;
    CallbackArray<>& beforeFirstScene = EngineCallbacks::Get().beforeFirstSceneLoad;
    // The check keeps a second start-up call from adding the callback twice.
    if (!beforeFirstScene.IsRegistered(&WarmUpPreloadedShadersOfSettings))
        beforeFirstScene.Register(&WarmUpPreloadedShadersOfSettings);
}

void UnregisterPreloadedShaderWarmUp()
{
    // Does not ask for the settings, so it also works in clean-up after they have been destroyed.
    EngineCallbacks::Get().beforeFirstSceneLoad.Unregister(&WarmUpPreloadedShadersOfSettings);
}

void StartGraphicsSettingsShaders()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    RegisterPreloadedShaderWarmUp();
    settings->SelectPlatformShaderDefines();
}

// Defined here rather than beside the settings: the renderer-to-compiler-platform map is the shader library's.
int32_t GraphicsSettings::SelectPlatformShaderDefines()
{
    // Goes from the running device's blob renderer kind to the compiler platform, whose number
    // then selects the defines to copy.
    const int32_t platform = static_cast<int32_t>(GetShaderCompilerPlatform(GetShaderBlobRendererKind()));
    CopyPlatformShaderDefines(platform);
    return platform;
}

// Defined here rather than beside the settings: following a collection reference needs the collection class.
void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const ShaderVariantCollectionReference& reference : m_PreloadedShaders)
    {
        // References that resolve to nothing are skipped. A collection listed twice is warmed
        // once, since WarmUp keeps its own flag.
        if (ShaderVariantCollection* collection = reference)
            collection->WarmUp();
    }
}
