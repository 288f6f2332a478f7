// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ShaderBindings.h"

#include <cstdint>

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// A null string gives -1 instead of being converted. The temporary converted string lives until
// the interning call returns, so its c_str() stays valid throughout.
int32_t PropertyToID(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    return InternPropertyName(ScriptingStringToCoreString(name).c_str());
}

int32_t GetGraphicsShaderLevel()
{
    // Worked out from the feature bits on each call, so it follows the current capabilities.
    return GetShaderLevelFromRequirements(GetGraphicsCaps().shaderFeatures);
}

bool SupportsImageEffects()
{
    // Any level of support above zero counts; the script side only gets yes or no.
    return GetGraphicsCaps().npotRenderTextureSupport > 0;
}

bool Supports3DTextures()
{
    return GetGraphicsCaps().has3DTexture != 0;
}

bool SupportsComputeShaders()
{
    // Bit 14 is the mask 0x4000: feature bits 0x4001 give true, 0x3FFF gives false.
    return (GetGraphicsCaps().shaderFeatures & (1u << 14)) != 0;
}

int32_t SupportedRandomWriteTargetCount()
{
    return GetGraphicsCaps().maxRandomWriteTargets;
}

bool HasRenderTextureNative(int32_t renderTextureFormat)
{
    // Scripts pass the enum as a plain integer, so negative values are turned away before the
    // cast.
    if (renderTextureFormat < 0)
        return false;
    const GraphicsFormat format = GetGraphicsFormatForRenderTexture(static_cast<RenderTextureFormat>(renderTextureFormat), 0);
    // kFormatNone is ruled out before the usage table is indexed. Bit 3 is the mask 8: usage bits
    // 0x0A give true, 0x07 gives false.
    return format != kFormatNone && (GetGraphicsCaps().formatUsage[format] & (1u << 3)) != 0;
}

bool IsFormatSupported(int32_t format, int32_t usage)
{
    // Tested before the casts, because a usage of -1 would become 4294967295, a mask with every
    // bit set.
    if (format < 0 || usage < 0)
        return false;
    return GetGraphicsCaps().IsFormatSupportedForScripts(static_cast<GraphicsFormat>(format), static_cast<uint32_t>(usage));
}

// False as well for a shader that fell back to the error shader's runtime form.
bool Shader_GetIsSupported(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Shader>(self).IsSupported();
}

// Gives null for an object of another type too, so callers have one case to handle and the
// static_cast is reached only for a real Shader.
Shader* ShaderArgument(ScriptingObjectPtr shader)
{
    Object* object = ScriptingGetObjectArgument(shader);
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}

// A missing or wrong argument yields a material with the error shader. If that shader cannot be
// found either, the wrapper is left without a native material.
void Material_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    Shader* native = ShaderArgument(shader);
    if (native == nullptr)
        native = Shader::GetErrorShader();
    if (native != nullptr)
        AttachScriptingWrapper(self, Material::CreateMaterial(*native, 0));
}

void Material_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    // Uses the required form of the argument lookup, which yields a reference, since a copy has no
    // substitute source as CreateWithShader has.
    Object& object = ScriptingGetRequiredObjectArgument(source);
    // A source of another type attaches nothing to the new wrapper.
    if (object.Is<Material>())
        AttachScriptingWrapper(self, Material::CreateMaterialCopy(static_cast<Material&>(object), 0));
}

// Takes no string, because its content would not be used: CreateMaterialFromString reports an
// error and supplies an error shader material, or null when there is no error shader.
void Material_CreateWithString(ScriptingObjectPtr self)
{
    if (Material* material = CreateMaterialFromString())
        AttachScriptingWrapper(self, material);
}

ScriptingObjectPtr Material_GetShader(ScriptingObjectPtr self)
{
    // Returns the script object for the native shader, so scripts do not handle the native
    // pointer.
    return GetOrCreateScriptingWrapper(ScriptingGetSelf<Material>(self).GetShader());
}

// Properties are named by integer ID here and in the setters below, the kind of ID PropertyToID
// returns; a null name's -1 can therefore arrive too.
bool Material_HasProperty(ScriptingObjectPtr self, int32_t name)
{
    return ScriptingGetSelf<Material>(self).HasProperty(name);
}

void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    // A named local, so the string argument stays alive for the whole keyword call.
    ScriptingStringArgument text(keyword);
    ScriptingGetSelf<Material>(self).EnableKeyword(text.ToCoreString());
}

void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    ScriptingStringArgument text(keyword);
    ScriptingGetSelf<Material>(self).DisableKeyword(text.ToCoreString());
}

int32_t Material_GetPassCount(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Material>(self).GetPassCount();
}

// Goes through MaterialSetPassFromScript, which checks the range and finds the global context that
// scripts do not pass.
bool Material_SetPass(ScriptingObjectPtr self, int32_t pass)
{
    return MaterialSetPassFromScript(ScriptingGetSelf<Material>(self), pass);
}

void Material_SetFloatImpl(ScriptingObjectPtr self, int32_t name, float value)
{
    ScriptingGetSelf<Material>(self).SetFloat(name, value);
}

// The colour arrives by address and is read during the call; this form belongs to the _Injected
// name in the table.
void Material_SetColorImpl(ScriptingObjectPtr self, int32_t name, const ColorRGBAf* value)
{
    ScriptingGetSelf<Material>(self).SetColor(name, *value);
}

void Material_SetMatrixImpl(ScriptingObjectPtr self, int32_t name, const Matrix4x4f* value)
{
    // Hands on a pointer to the matrix elements, as SetMatrix takes the values rather than the
    // matrix type.
    ScriptingGetSelf<Material>(self).SetMatrix(name, value->GetPtr());
}

void Material_SetTextureImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr texture)
{
    Object* object = ScriptingGetObjectArgument(texture);
    // A null argument and an object that is not a Texture both pass null to SetTexture, so the
    // type test stands before the cast.
    ScriptingGetSelf<Material>(self).SetTexture(name, object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object)
                                                                                                 : nullptr);
}

// The buffer is reached through the pointer cached in its wrapper, not through an Object lookup,
// so the wrapper has to be that of a ComputeBuffer.
void Material_SetBufferImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr buffer)
{
    // A null or released buffer binds none.
    ComputeBuffer* native = static_cast<ComputeBuffer*>(GetCachedPtrFromScriptingWrapper(buffer));
    ScriptingGetSelf<Material>(self).SetComputeBuffer(name, native);
}

// Wraps the result like get_shader does, for whichever Texture class is bound.
ScriptingObjectPtr Material_GetTextureImpl(ScriptingObjectPtr self, int32_t name)
{
    return GetOrCreateScriptingWrapper(ScriptingGetSelf<Material>(self).GetTexture(name));
}

// Pairs each script-side method name with its native function. The cast to const void* drops the
// signature, so the compiler cannot check it: parameters and return type must be kept in step with
// the script declaration by hand. Properties use the get_ prefix, and the colour and matrix
// setters, which take their value by address, end in _Injected.
const ScriptingBinding kShaderBindings[] = {
    {"KorvaEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&PropertyToID)},
    {"KorvaEngine.SystemInfo::GetGraphicsShaderLevel", reinterpret_cast<const void*>(&GetGraphicsShaderLevel)},
    {"KorvaEngine.SystemInfo::SupportsImageEffects", reinterpret_cast<const void*>(&SupportsImageEffects)},
    {"KorvaEngine.SystemInfo::Supports3DTextures", reinterpret_cast<const void*>(&Supports3DTextures)},
    {"KorvaEngine.SystemInfo::SupportsComputeShaders", reinterpret_cast<const void*>(&SupportsComputeShaders)},
    {"KorvaEngine.SystemInfo::SupportedRandomWriteTargetCount", reinterpret_cast<const void*>(&SupportedRandomWriteTargetCount)},
    {"KorvaEngine.SystemInfo::HasRenderTextureNative", reinterpret_cast<const void*>(&HasRenderTextureNative)},
    {"KorvaEngine.SystemInfo::IsFormatSupported", reinterpret_cast<const void*>(&IsFormatSupported)},
    {"KorvaEngine.Shader::get_isSupported", reinterpret_cast<const void*>(&Shader_GetIsSupported)},
    {"KorvaEngine.Material::CreateWithShader", reinterpret_cast<const void*>(&Material_CreateWithShader)},
    {"KorvaEngine.Material::CreateWithMaterial", reinterpret_cast<const void*>(&Material_CreateWithMaterial)},
    {"KorvaEngine.Material::CreateWithString", reinterpret_cast<const void*>(&Material_CreateWithString)},
    {"KorvaEngine.Material::get_shader", reinterpret_cast<const void*>(&Material_GetShader)},
    {"KorvaEngine.Material::HasProperty", reinterpret_cast<const void*>(&Material_HasProperty)},
    {"KorvaEngine.Material::EnableKeyword", reinterpret_cast<const void*>(&Material_EnableKeyword)},
    {"KorvaEngine.Material::DisableKeyword", reinterpret_cast<const void*>(&Material_DisableKeyword)},
    {"KorvaEngine.Material::get_passCount", reinterpret_cast<const void*>(&Material_GetPassCount)},
    {"KorvaEngine.Material::SetPass", reinterpret_cast<const void*>(&Material_SetPass)},
    {"KorvaEngine.Material::SetFloatImpl", reinterpret_cast<const void*>(&Material_SetFloatImpl)},
    {"KorvaEngine.Material::SetColorImpl_Injected", reinterpret_cast<const void*>(&Material_SetColorImpl)},
    {"KorvaEngine.Material::SetMatrixImpl_Injected", reinterpret_cast<const void*>(&Material_SetMatrixImpl)},
    {"KorvaEngine.Material::SetTextureImpl", reinterpret_cast<const void*>(&Material_SetTextureImpl)},
    {"KorvaEngine.Material::SetBufferImpl", reinterpret_cast<const void*>(&Material_SetBufferImpl)},
    {"KorvaEngine.Material::GetTextureImpl", reinterpret_cast<const void*>(&Material_GetTextureImpl)},
};
} // namespace

// Returns true only if the pass was applied. A false result without a logged range error means
// there was no global context or SetPass returned -1.
bool MaterialSetPassFromScript(Material& material, int32_t pass)
{
    const int count = material.GetPassCount();
    // With three passes, 0 to 2 are accepted and 3 or -1 is reported; with none, every index is
    // rejected. The "(0)" in the message is fixed text, not the active subshader.
    if (pass < 0 || pass >= count)
    {
        KORVA_ERROR("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                    material.GetName(), count);
        return false;
    }
    ShaderGlobalContext* context = GetShaderGlobalContext();
    // The null test comes first, so the context is dereferenced only when it exists.
    return context != nullptr && material.SetPass(pass, *context, 0) != -1;
}

// Reports the error on every call but still tries to return a material, so the calling script gets
// something it can use. The result is null only when there is no error shader or the creation
// itself returns null.
Material* CreateMaterialFromString()
{
    KORVA_ERROR("Trying to create a material from string - this is no longer supported.");
    Shader* error = Shader::GetErrorShader();
    return error != nullptr ? Material::CreateMaterial(*error, 0) : nullptr;
}

// Has to run before scripts call any of these methods. The table is a constant with static
// lifetime, so its entries stay valid after registration.
void RegisterShaderBindings()
{
    RegisterBindings(kShaderBindings);
}
