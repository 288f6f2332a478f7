// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ShaderBindings.h"

#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertyNames.h"

namespace
{
int32_t PropertyToID(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    return InternPropertyName(ScriptingStringToCoreString(name).c_str());
}

int32_t GetGraphicsShaderLevel()
{
    return GetShaderLevelFromRequirements(GetGraphicsCaps().shaderFeatures);
}

bool SupportsImageEffects()
{
    return GetGraphicsCaps().npotRenderTextureSupport > 0;
}

bool Supports3DTextures()
{
    return GetGraphicsCaps().has3DTexture != 0;
}

bool SupportsComputeShaders()
{
    return (GetGraphicsCaps().shaderFeatures & (1u << 14)) != 0;
}

int32_t SupportedRandomWriteTargetCount()
{
    return GetGraphicsCaps().maxRandomWriteTargets;
}

bool HasRenderTextureNative(int32_t renderTextureFormat)
{
    if (renderTextureFormat < 0)
        return false;
    const GraphicsFormat format = GetGraphicsFormatForRenderTexture(static_cast<RenderTextureFormat>(renderTextureFormat), 0);
    return format != kFormatNone && (GetGraphicsCaps().formatUsage[format] & (1u << 3)) != 0;
}

bool IsFormatSupported(int32_t format, int32_t usage)
{
    if (format < 0 || usage < 0)
        return false;
    return GetGraphicsCaps().IsFormatSupportedForScripts(static_cast<GraphicsFormat>(format), static_cast<uint32_t>(usage));
}

struct Binding
{
    const char* name;
    const void* function;
};

const Binding kShaderBindings[] = {
    {"KorvaEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&PropertyToID)},
    {"KorvaEngine.SystemInfo::GetGraphicsShaderLevel", reinterpret_cast<const void*>(&GetGraphicsShaderLevel)},
    {"KorvaEngine.SystemInfo::SupportsImageEffects", reinterpret_cast<const void*>(&SupportsImageEffects)},
    {"KorvaEngine.SystemInfo::Supports3DTextures", reinterpret_cast<const void*>(&Supports3DTextures)},
    {"KorvaEngine.SystemInfo::SupportsComputeShaders", reinterpret_cast<const void*>(&SupportsComputeShaders)},
    {"KorvaEngine.SystemInfo::SupportedRandomWriteTargetCount", reinterpret_cast<const void*>(&SupportedRandomWriteTargetCount)},
    {"KorvaEngine.SystemInfo::HasRenderTextureNative", reinterpret_cast<const void*>(&HasRenderTextureNative)},
    {"KorvaEngine.SystemInfo::IsFormatSupported", reinterpret_cast<const void*>(&IsFormatSupported)},
};
} // namespace

void RegisterShaderBindings()
{
    for (const Binding& binding : kShaderBindings)
        RegisterBinding(binding.name, binding.function);
}
