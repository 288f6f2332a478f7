// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
int32_t Shader::PropertyToID(VelmirString* name)
{
    static Binding<int32_t(VelmirString*)> s_Binding("KorvaEngine.Shader::PropertyToID(System.String)");
    return s_Binding(name);
}

int32_t Shader::PropertyToID(const char* name)
{
    return PropertyToID(VelmirStringNew(name));
}

bool Shader::get_isSupported()
{
    static Binding<bool(Shader*)> s_Binding("KorvaEngine.Shader::get_isSupported()");
    return s_Binding(this);
}

int32_t Texture::get_width()
{
    static Binding<int32_t(Texture*)> s_Binding("KorvaEngine.Texture::GetDataWidth()");
    return s_Binding(this);
}

int32_t Texture::get_height()
{
    static Binding<int32_t(Texture*)> s_Binding("KorvaEngine.Texture::GetDataHeight()");
    return s_Binding(this);
}

Vector2 Texture::get_texelSize()
{
    static Binding<void(Texture*, Vector2*)> s_Binding("KorvaEngine.Texture::get_texelSize_Injected(KorvaEngine.Vector2&)");
    Vector2 result{};
    s_Binding(this, &result);
    return result;
}

void Texture::set_filterMode(int32_t value)
{
    static Binding<void(Texture*, int32_t)> s_Binding("KorvaEngine.Texture::set_filterMode(KorvaEngine.FilterMode)");
    s_Binding(this, value);
}

void Texture::set_anisoLevel(int32_t value)
{
    static Binding<void(Texture*, int32_t)> s_Binding("KorvaEngine.Texture::set_anisoLevel(System.Int32)");
    s_Binding(this, value);
}

int32_t RenderTexture::get_format()
{
    static Binding<int32_t(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::get_format()");
    return s_Binding(this);
}

RenderTexture* RenderTexture::GetTemporary(RenderTextureDescriptor descriptor)
{
    if (descriptor.width <= 0)
        RaiseArgumentException("The width of a render texture must be greater than zero (width).");
    if (descriptor.height <= 0)
        RaiseArgumentException("The height of a render texture must be greater than zero (height).");
    if (descriptor.volumeDepth <= 0)
        RaiseArgumentException("The volume depth of a render texture must be greater than zero (volumeDepth).");
    if (descriptor.msaaSamples != 1 && descriptor.msaaSamples != 2 && descriptor.msaaSamples != 4 && descriptor.msaaSamples != 8)
        RaiseArgumentException("The sample count of a render texture must be 1, 2, 4 or 8 (msaaSamples).");
    if (descriptor.depthBufferBits < 0 || descriptor.depthBufferBits > 2)
        RaiseArgumentException("The depth buffer of a render texture must have 0, 16 or 24 bits (depthBufferBits).");
    constexpr uint32_t kCreatedFromScript = 0x20;
    descriptor.flags |= kCreatedFromScript;
    static Binding<RenderTexture*(const RenderTextureDescriptor*)> s_Binding(
        "KorvaEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal(KorvaEngine.RenderTextureDescriptor&)");
    return s_Binding(&descriptor);
}

RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format)
{
    // Auto-generated mips and the flipped-target hint (0x82), sRGB (0x4) for read-write 0.
    constexpr uint32_t kTemporaryFlags = 0x82 | 0x4;
    RenderTextureDescriptor descriptor{};
    descriptor.width = width;
    descriptor.height = height;
    descriptor.msaaSamples = 1;
    descriptor.volumeDepth = 1;
    descriptor.colorFormat = format;
    descriptor.depthBufferBits = depthBits <= 0 ? 0 : depthBits <= 16 ? 1 : 2;
    descriptor.dimension = 2;
    descriptor.shadowSamplingMode = 2;
    descriptor.flags = kTemporaryFlags;
    return GetTemporary(descriptor);
}

void RenderTexture::SetActive(RenderTexture* texture)
{
    static Binding<void(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::SetActive(KorvaEngine.RenderTexture)");
    s_Binding(texture);
}

void RenderTexture::ReleaseTemporary(RenderTexture* temporary)
{
    static Binding<void(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::ReleaseTemporary(KorvaEngine.RenderTexture)");
    s_Binding(temporary);
}

Material* Material::New(Shader* shader)
{
    static Binding<void(Material*, Shader*)> s_Create("KorvaEngine.Material::CreateWithShader(KorvaEngine.Material,KorvaEngine.Shader)");
    auto* material = static_cast<Material*>(VelmirObjectNew(GetCoreModuleClasses().material));
    s_Create(material, shader);
    return material;
}

Shader* Material::get_shader()
{
    static Binding<Shader*(Material*)> s_Binding("KorvaEngine.Material::get_shader()");
    return s_Binding(this);
}

int32_t Material::get_passCount()
{
    static Binding<int32_t(Material*)> s_Binding("KorvaEngine.Material::get_passCount()");
    return s_Binding(this);
}

bool Material::SetPass(int32_t pass)
{
    static Binding<bool(Material*, int32_t)> s_Binding("KorvaEngine.Material::SetPass(System.Int32)");
    return s_Binding(this, pass);
}

void Material::SetFloat(const char* name, float value)
{
    static Binding<void(Material*, int32_t, float)> s_Binding("KorvaEngine.Material::SetFloatImpl(System.Int32,System.Single)");
    s_Binding(this, Shader::PropertyToID(name), value);
}

void Material::SetVector(const char* name, Vector4 value)
{
    // A vector property is stored as a colour with the same four components.
    static Binding<void(Material*, int32_t, const Vector4*)> s_Binding(
        "KorvaEngine.Material::SetColorImpl_Injected(System.Int32,KorvaEngine.Color&)");
    s_Binding(this, Shader::PropertyToID(name), &value);
}

void Material::SetMatrix(const char* name, const Matrix4x4& value)
{
    static Binding<void(Material*, int32_t, const Matrix4x4*)> s_Binding(
        "KorvaEngine.Material::SetMatrixImpl_Injected(System.Int32,KorvaEngine.Matrix4x4&)");
    s_Binding(this, Shader::PropertyToID(name), &value);
}

void Material::SetTexture(const char* name, Texture* value)
{
    static Binding<void(Material*, int32_t, Texture*)> s_Binding("KorvaEngine.Material::SetTextureImpl(System.Int32,KorvaEngine.Texture)");
    s_Binding(this, Shader::PropertyToID(name), value);
}

bool SystemInfo::SupportsImageEffects()
{
    static Binding<bool()> s_Binding("KorvaEngine.SystemInfo::SupportsImageEffects()");
    return s_Binding();
}

bool SystemInfo::SupportsComputeShaders()
{
    static Binding<bool()> s_Binding("KorvaEngine.SystemInfo::SupportsComputeShaders()");
    return s_Binding();
}

int32_t SystemInfo::GetGraphicsShaderLevel()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.SystemInfo::GetGraphicsShaderLevel()");
    return s_Binding();
}

bool SystemInfo::SupportsRenderTextureFormat(int32_t format)
{
    static Binding<bool(int32_t)> s_Binding("KorvaEngine.SystemInfo::HasRenderTextureNative(KorvaEngine.RenderTextureFormat)");
    return s_Binding(format);
}

void Graphics::Blit(Texture* source, RenderTexture* destination)
{
    static Binding<void(Texture*, RenderTexture*)> s_Binding("KorvaEngine.Graphics::Blit2(KorvaEngine.Texture,KorvaEngine.RenderTexture)");
    s_Binding(source, destination);
}

void Graphics::Blit(Texture* source, RenderTexture* destination, Material* material, int32_t pass)
{
    static Binding<void(Texture*, RenderTexture*, Material*, int32_t, bool)> s_Binding(
        "KorvaEngine.Graphics::Internal_BlitMaterial(KorvaEngine.Texture,KorvaEngine.RenderTexture,KorvaEngine.Material,System.Int32,System.Boolean)");
    s_Binding(source, destination, material, pass, true);
}
void Graphics::BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, const Vector2* offsets, int32_t count)
{
    static Binding<void(Texture*, RenderTexture*, Material*, VelmirArray*)> s_Binding(
        "KorvaEngine.Graphics::Internal_BlitMultiTap(KorvaEngine.Texture,KorvaEngine.RenderTexture,KorvaEngine.Material,KorvaEngine.Vector2[])");
    VelmirArray* taps = VelmirArrayNew(GetCoreModuleClasses().vector2, static_cast<uintptr_t>(count));
    for (int32_t i = 0; i < count; ++i)
        *static_cast<Vector2*>(VelmirArrayAddressAt(taps, sizeof(Vector2), static_cast<uintptr_t>(i))) = offsets[i];
    s_Binding(source, destination, material, taps);
}
} // namespace KorvaEngine
