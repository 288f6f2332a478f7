// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
constexpr char kRenderingMainTextureName[] = "_MainTex";
constexpr char kRenderingCreationFailed[] = "Failed to create texture because of invalid parameters.";
constexpr char kRenderingNotReadableFormat[] = "Texture '{0}' is not readable, the texture memory can not be accessed from scripts. "
                                               "You can make the texture readable in the Texture Import Settings.";
constexpr char kRenderingUnsupportedFormat[] = "Texture '{0}': graphics format {1} is not supported for this usage on this device.";

// The texture's name for the fixed texts ("" for a destroyed one).
VelmirString* RenderingTextureName(Texture* texture)
{
    return texture != nullptr && Object::op_Implicit(texture) ? texture->get_name() : VelmirStringNew("");
}
} // namespace

namespace Experimental::Rendering
{
int32_t GraphicsFormatUtility::GetGraphicsFormat(int32_t textureFormat, bool sRGB)
{
    static Binding<int32_t(int32_t, bool)> s_Binding(
        "KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat(KorvaEngine.TextureFormat,System.Boolean)");
    return s_Binding(textureFormat, sRGB);
}

bool GraphicsFormatUtility::IsSRGBFormat(int32_t graphicsFormat)
{
    static Binding<bool(int32_t)> s_Binding(
        "KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat(KorvaEngine.Experimental.Rendering.GraphicsFormat)");
    return s_Binding(graphicsFormat);
}

int32_t GraphicsFormatUtility::GetRenderTextureFormat(int32_t graphicsFormat)
{
    static Binding<int32_t(int32_t)> s_Binding(
        "KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat(KorvaEngine.Experimental.Rendering.GraphicsFormat)");
    return s_Binding(graphicsFormat);
}
} // namespace Experimental::Rendering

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

void Texture::set_width(int32_t)
{
    VelmirBaseRaise(VelmirGetBaseClasses().notImplementedException, nullptr);
}

void Texture::set_height(int32_t)
{
    VelmirBaseRaise(VelmirGetBaseClasses().notImplementedException, nullptr);
}

int32_t Texture::get_wrapMode()
{
    static Binding<int32_t(Texture*)> s_Binding("KorvaEngine.Texture::get_wrapMode()");
    return s_Binding(this);
}

void Texture::set_wrapMode(int32_t value)
{
    static Binding<void(Texture*, int32_t)> s_Binding("KorvaEngine.Texture::set_wrapMode(KorvaEngine.TextureWrapMode)");
    s_Binding(this, value);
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

bool Texture::ValidateFormat(int32_t format, int32_t usage)
{
    static Binding<bool(int32_t, int32_t)> s_Binding(
        "KorvaEngine.SystemInfo::IsFormatSupported(KorvaEngine.Experimental.Rendering.GraphicsFormat,KorvaEngine.Experimental.Rendering.FormatUsage)");
    if (s_Binding(format, usage))
        return true;
    VelmirArray* arguments = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 2);
    *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 0)) =
        reinterpret_cast<VelmirObject*>(RenderingTextureName(this));
    *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 1)) =
        VelmirValueBox(GetCoreModuleClasses().graphicsFormat, &format);
    DebugLog::LogErrorFormat(this, VelmirStringNew(kRenderingUnsupportedFormat), arguments);
    return false;
}

VelmirException* Texture::CreateNonReadableException(Texture* texture)
{
    const std::string name = VelmirStringToUTF8(RenderingTextureName(texture));
    std::string message = kRenderingNotReadableFormat;
    message.replace(message.find("{0}"), 3, name);
    return VelmirExceptionFromNameMessage(VelmirClassGetImage(GetCoreModuleClasses().korvaException), "KorvaEngine", "KorvaException",
                                          message.c_str());
}

void Texture2D::Construct(int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear)
{
    static Binding<bool(Texture2D*, int32_t, int32_t, int32_t, int32_t, void*)> s_Create(
        "KorvaEngine.Texture2D::Internal_CreateImpl(KorvaEngine.Texture2D,System.Int32,System.Int32,"
        "KorvaEngine.Experimental.Rendering.GraphicsFormat,KorvaEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)");
    using Experimental::Rendering::GraphicsFormatUtility;
    const int32_t format = GraphicsFormatUtility::GetGraphicsFormat(textureFormat, !linear);
    int32_t flags = mipChain ? kCreationMipChain : 0;
    if (GraphicsFormatUtility::NeedsExtraCreationFlag(textureFormat))
        flags |= kCreationExtraFlag;
    if (!s_Create(this, width, height, format, flags, nullptr))
        RaiseKorvaException(kRenderingCreationFailed);
}

Texture2D* Texture2D::New(int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear)
{
    auto* texture = static_cast<Texture2D*>(VelmirObjectNew(GetCoreModuleClasses().texture2D));
    texture->Construct(width, height, textureFormat, mipChain, linear);
    return texture;
}

void Texture2D::CheckReadable()
{
    static Binding<bool(Texture2D*)> s_Binding("KorvaEngine.Texture2D::IsReadable()");
    if (!s_Binding(this))
        VelmirRaiseException(CreateNonReadableException(this));
}

VelmirArray* Texture2D::GetPixels(int32_t mipLevel)
{
    static Binding<VelmirArray*(Texture2D*, int32_t, int32_t, int32_t, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Texture2D::GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)");
    // A level past the smallest mip still reads a 1 x 1 block.
    const auto levelExtent = [mipLevel](int32_t extent)
    {
        const int32_t shifted = mipLevel >= 0 && mipLevel < 31 ? extent >> mipLevel : 0;
        return shifted < 2 ? 1 : shifted;
    };
    return s_Binding(this, 0, 0, levelExtent(get_width()), levelExtent(get_height()), mipLevel);
}

void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
{
    static Binding<void(Texture2D*, int32_t, int32_t, int32_t, const Color*)> s_Binding(
        "KorvaEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,KorvaEngine.Color&)");
    CheckReadable();
    s_Binding(this, 0, x, y, &color);
}

Color Texture2D::GetPixelBilinear(float u, float v)
{
    static Binding<void(Texture2D*, int32_t, float, float, Color*)> s_Binding(
        "KorvaEngine.Texture2D::GetPixelBilinearImpl_Injected(System.Int32,System.Single,System.Single,KorvaEngine.Color&)");
    CheckReadable();
    Color result{};
    s_Binding(this, 0, u, v, &result);
    return result;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    static Binding<void(Texture2D*, bool, bool)> s_Binding("KorvaEngine.Texture2D::ApplyImpl(System.Boolean,System.Boolean)");
    CheckReadable();
    s_Binding(this, updateMipmaps, makeNoLongerReadable);
}

Texture2D* Texture2D::get_whiteTexture()
{
    static Binding<Texture2D*()> s_Binding("KorvaEngine.Texture2D::get_whiteTexture()");
    return s_Binding();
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
    auto* material = static_cast<Material*>(VelmirObjectNew(GetCoreModuleClasses().material));
    material->Construct(shader);
    return material;
}

Material* Material::New(Material* source)
{
    auto* material = static_cast<Material*>(VelmirObjectNew(GetCoreModuleClasses().material));
    material->Construct(source);
    return material;
}

void Material::Construct(Shader* shader)
{
    static Binding<void(Material*, Shader*)> s_Binding("KorvaEngine.Material::CreateWithShader(KorvaEngine.Material,KorvaEngine.Shader)");
    s_Binding(this, shader);
}

void Material::Construct(Material* source)
{
    static Binding<void(Material*, Material*)> s_Binding("KorvaEngine.Material::CreateWithMaterial(KorvaEngine.Material,KorvaEngine.Material)");
    s_Binding(this, source);
}

void Material::Construct(VelmirString*)
{
    static Binding<void(Material*)> s_Binding("KorvaEngine.Material::CreateWithString(KorvaEngine.Material)");
    s_Binding(this);
}

Shader* Material::get_shader()
{
    static Binding<Shader*(Material*)> s_Binding("KorvaEngine.Material::get_shader()");
    return s_Binding(this);
}

Texture* Material::get_mainTexture()
{
    return GetTexture(VelmirStringNew(kRenderingMainTextureName));
}

Texture* Material::GetTexture(VelmirString* name)
{
    static Binding<Texture*(Material*, int32_t)> s_Binding("KorvaEngine.Material::GetTextureImpl(System.Int32)");
    return s_Binding(this, Shader::PropertyToID(name));
}

bool Material::HasProperty(VelmirString* name)
{
    static Binding<bool(Material*, int32_t)> s_Binding("KorvaEngine.Material::HasProperty(System.Int32)");
    return s_Binding(this, Shader::PropertyToID(name));
}

void Material::EnableKeyword(VelmirString* keyword)
{
    static Binding<void(Material*, VelmirString*)> s_Binding("KorvaEngine.Material::EnableKeyword(System.String)");
    s_Binding(this, keyword);
}

void Material::DisableKeyword(VelmirString* keyword)
{
    static Binding<void(Material*, VelmirString*)> s_Binding("KorvaEngine.Material::DisableKeyword(System.String)");
    s_Binding(this, keyword);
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

namespace
{
Binding<void(Material*, int32_t, float)> s_MaterialSetFloatImpl("KorvaEngine.Material::SetFloatImpl(System.Int32,System.Single)");
Binding<void(Material*, int32_t, const Color*)> s_MaterialSetColorImpl(
    "KorvaEngine.Material::SetColorImpl_Injected(System.Int32,KorvaEngine.Color&)");
Binding<void(Material*, int32_t, const Matrix4x4*)> s_MaterialSetMatrixImpl(
    "KorvaEngine.Material::SetMatrixImpl_Injected(System.Int32,KorvaEngine.Matrix4x4&)");
Binding<void(Material*, int32_t, Texture*)> s_MaterialSetTextureImpl("KorvaEngine.Material::SetTextureImpl(System.Int32,KorvaEngine.Texture)");
} // namespace

void Material::SetFloat(VelmirString* name, float value)
{
    s_MaterialSetFloatImpl(this, Shader::PropertyToID(name), value);
}

void Material::SetFloat(const char* name, float value)
{
    SetFloat(VelmirStringNew(name), value);
}

void Material::SetInt(VelmirString* name, int32_t value)
{
    SetFloat(name, static_cast<float>(value));
}

void Material::SetColor(VelmirString* name, Color value)
{
    SetColor(Shader::PropertyToID(name), value);
}

void Material::SetColor(int32_t nameID, Color value)
{
    s_MaterialSetColorImpl(this, nameID, &value);
}

void Material::SetVector(VelmirString* name, Vector4 value)
{
    SetColor(name, Color(value.x, value.y, value.z, value.w));
}

void Material::SetVector(const char* name, Vector4 value)
{
    SetVector(VelmirStringNew(name), value);
}

void Material::SetMatrix(VelmirString* name, Matrix4x4 value)
{
    SetMatrix(Shader::PropertyToID(name), value);
}

void Material::SetMatrix(int32_t nameID, Matrix4x4 value)
{
    s_MaterialSetMatrixImpl(this, nameID, &value);
}

void Material::SetMatrix(const char* name, const Matrix4x4& value)
{
    SetMatrix(VelmirStringNew(name), value);
}

void Material::SetTexture(VelmirString* name, Texture* value)
{
    s_MaterialSetTextureImpl(this, Shader::PropertyToID(name), value);
}

void Material::SetTexture(const char* name, Texture* value)
{
    SetTexture(VelmirStringNew(name), value);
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
