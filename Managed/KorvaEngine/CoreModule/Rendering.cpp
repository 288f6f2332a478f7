// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/ComputeBuffer.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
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
// Carries the managed graphics classes over to native engine functions: shaders, textures, render
// textures, materials, device queries, draw calls and immediate drawing. Most methods hold a
// static binding and pass their arguments on; the others first check arguments, turn names into
// property ids or build descriptors. Texture constructors turn formats and flags into one native
// create call and raise when it reports failure, while an unsupported graphics format is only
// logged and leaves the texture uncreated. Structs cross the boundary by address. Little state is
// kept here beyond the cached instance limit in Graphics.
constexpr char kRenderingMainTextureName[] = "_MainTex";
// Shared by Texture2D, Cubemap and Texture3D; the 2D array has its own text below.
constexpr char kRenderingCreationFailed[] = "Failed to create texture because of invalid parameters.";
constexpr char kRenderingArrayCreationFailed[] = "Failed to create 2D array texture because of invalid parameters.";
// CreateNonReadableException replaces "{0}" by hand. The placeholder must stay in the text,
// because std::string::replace throws when given the position of a failed find.
constexpr char kRenderingNotReadableFormat[] =
    "Texture '{0}' is not readable, the texture memory can not be accessed from scripts. "
    "You can make the texture readable in the Texture Import Settings.";
// Filled by LogErrorFormat from an object array: entry 0 is the texture's name, entry 1 the boxed
// graphics format.
constexpr char kRenderingUnsupportedFormat[] =
    "Texture '{0}': graphics format {1} is not supported for this usage on this device.";

// RenderTextureFormat values run from 0 to 27.
constexpr int32_t kRenderingRenderTextureFormatCount = 28;

// The texture's name for the fixed texts ("" for a destroyed one).
VelmirString* RenderingTextureName(Texture* texture)
{
    // op_Implicit is asked only about a non-null pointer, and get_name only about a texture it
    // accepts, so an error text can be built even when the texture is gone.
    return texture != nullptr && Object::op_Implicit(texture) ? texture->get_name() : VelmirStringNew("");
}
} // namespace

namespace Experimental::Rendering
{
// The sRGB flag is chosen by the caller: Texture2D and Texture2DArray pass the opposite of their
// `linear` argument, while Cubemap and Texture3D pass false.
int32_t GraphicsFormatUtility::GetGraphicsFormat(int32_t textureFormat, bool sRGB)
{
    static Binding<int32_t(int32_t, bool)> s_Binding(
        "KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat(KorvaEngine."
        "TextureFormat,System.Boolean)");
    return s_Binding(textureFormat, sRGB);
}

bool GraphicsFormatUtility::IsSRGBFormat(int32_t graphicsFormat)
{
    static Binding<bool(int32_t)> s_Binding("KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat(KorvaEngine."
                                            "Experimental.Rendering.GraphicsFormat)");
    return s_Binding(graphicsFormat);
}

int32_t GraphicsFormatUtility::GetRenderTextureFormat(int32_t graphicsFormat)
{
    static Binding<int32_t(int32_t)> s_Binding("KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat("
                                               "KorvaEngine.Experimental.Rendering.GraphicsFormat)");
    return s_Binding(graphicsFormat);
}
} // namespace Experimental::Rendering

int32_t Shader::PropertyToID(VelmirString* name)
{
    static Binding<int32_t(VelmirString*)> s_Binding("KorvaEngine.Shader::PropertyToID(System.String)");
    return s_Binding(name);
}

// Makes a new managed string on every call. Code that sets the same property often can keep the id
// and use the overloads of Material that take one.
int32_t Shader::PropertyToID(const char* name)
{
    return PropertyToID(VelmirStringNew(name));
}

bool Shader::get_isSupported()
{
    static Binding<bool(Shader*)> s_Binding("KorvaEngine.Shader::get_isSupported()");
    return s_Binding(this);
}

// The native function has another name, GetDataWidth; RenderTexture has a getter with a binding of
// its own. The height below follows the same pattern.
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
    // The native function writes the struct through a pointer instead of returning it, so a zeroed
    // local receives the value. The descriptor, render buffer and bilinear colour getters work the
    // same way.
    Vector2 result{};
    s_Binding(this, &result);
    return result;
}

void Texture::set_width(int32_t value)
{
    // The class must be exactly RenderTexture; another class, even one derived from it, raises
    // NotImplementedException. The raise leaves the method, so the cast below is reached only for
    // an object of that class.
    if (VelmirObjectGetClass(this) != GetCoreModuleClasses().renderTexture)
        VelmirBaseRaise(VelmirGetBaseClasses().notImplementedException, nullptr);
    static_cast<RenderTexture*>(this)->set_width(value);
}

void Texture::set_height(int32_t value)
{
    // The same exact class test as in set_width guards this cast.
    if (VelmirObjectGetClass(this) != GetCoreModuleClasses().renderTexture)
        VelmirBaseRaise(VelmirGetBaseClasses().notImplementedException, nullptr);
    static_cast<RenderTexture*>(this)->set_height(value);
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

// Asks whether the device supports `format` for `usage`. A refusal is logged and returned as
// false, not raised, so the ConstructWithGraphicsFormat methods end quietly without creating
// anything.
bool Texture::ValidateFormat(int32_t format, int32_t usage)
{
    static Binding<bool(int32_t, int32_t)> s_Binding("KorvaEngine.SystemInfo::IsFormatSupported(KorvaEngine.Experimental."
                                                     "Rendering.GraphicsFormat,KorvaEngine.Experimental.Rendering.FormatUsage)");
    if (s_Binding(format, usage))
        return true;
    // The log call takes a managed object array for its placeholders. The format is a plain
    // integer and must be boxed as the GraphicsFormat enum before an array of references can hold
    // it.
    VelmirArray* arguments = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 2);
    *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 0)) =
        reinterpret_cast<VelmirObject*>(RenderingTextureName(this));
    *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 1)) =
        VelmirValueBox(GetCoreModuleClasses().graphicsFormat, &format);
    DebugLog::LogErrorFormat(this, VelmirStringNew(kRenderingUnsupportedFormat), arguments);
    return false;
}

// Builds the exception but leaves raising it to the caller, so Texture2D and Texture3D can share
// it. For a texture named "Wall" the message begins "Texture 'Wall' is not readable".
VelmirException* Texture::CreateNonReadableException(Texture* texture)
{
    const std::string name = VelmirStringToUTF8(RenderingTextureName(texture));
    std::string message = kRenderingNotReadableFormat;
    // The 3 is the length of "{0}". Only the first occurrence is replaced, and the text has just
    // one.
    message.replace(message.find("{0}"), 3, name);
    return VelmirExceptionFromNameMessage(VelmirClassGetImage(GetCoreModuleClasses().korvaException), "KorvaEngine",
                                          "KorvaException", message.c_str());
}

void Texture2D::Construct(int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear)
{
    static Binding<bool(Texture2D*, int32_t, int32_t, int32_t, int32_t, void*)> s_Create(
        "KorvaEngine.Texture2D::Internal_CreateImpl(KorvaEngine.Texture2D,System.Int32,System.Int32,"
        "KorvaEngine.Experimental.Rendering.GraphicsFormat,KorvaEngine.Experimental.Rendering.TextureCreationFlags,System."
        "IntPtr)");
    using Experimental::Rendering::GraphicsFormatUtility;
    // The native create call takes a graphics format, so the texture format and the colour choice
    // are merged first. With `linear` false the sRGB variant is asked for.
    const int32_t format = GraphicsFormatUtility::GetGraphicsFormat(textureFormat, !linear);
    // Mip chain and extra flag are separate bits that can be set together; a format that needs the
    // extra flag gets it with or without mips.
    int32_t flags = mipChain ? kCreationMipChain : 0;
    if (GraphicsFormatUtility::NeedsExtraCreationFlag(textureFormat))
        flags |= kCreationExtraFlag;
    // No existing native texture is handed over, hence the null pointer. A false result is the
    // only sign of failure, so it becomes an exception here.
    if (!s_Create(this, width, height, format, flags, nullptr))
        RaiseKorvaException(kRenderingCreationFailed);
}

Texture2D* Texture2D::New(int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear)
{
    // Allocation and construction are separate steps. Construct makes the native texture, and if
    // it raises, the caller gets no pointer.
    auto* texture = static_cast<Texture2D*>(VelmirObjectNew(GetCoreModuleClasses().texture2D));
    texture->Construct(width, height, textureFormat, mipChain, linear);
    return texture;
}

// Raises unless the texture's pixels can be reached from scripts. SetPixel, GetPixelBilinear and
// Apply call it before their own binding, so a refused call changes nothing.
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
        // A width of 256 gives 32 at level 3, 1 at level 8, and 0 raised to 1 at level 9. Levels
        // below 0 or above 30 skip the shift, since a negative or too large shift count is
        // undefined in C++, and also end up as 1.
        const int32_t shifted = mipLevel >= 0 && mipLevel < 31 ? extent >> mipLevel : 0;
        return shifted < 2 ? 1 : shifted;
    };
    // The block starts at 0, 0 and covers the whole level. The level itself is passed on
    // unchanged, even when the extents were raised to 1.
    return s_Binding(this, 0, 0, levelExtent(get_width()), levelExtent(get_height()), mipLevel);
}

void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
{
    static Binding<void(Texture2D*, int32_t, int32_t, int32_t, const Color*)> s_Binding(
        "KorvaEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,KorvaEngine.Color&)");
    // The check must precede the write, so that a texture without readable pixels raises instead
    // of reaching the native setter.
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
    // The check looks at the state before this call, so passing makeNoLongerReadable as true does
    // not make the call itself fail.
    CheckReadable();
    s_Binding(this, updateMipmaps, makeNoLongerReadable);
}

Texture2D* Texture2D::get_whiteTexture()
{
    static Binding<Texture2D*()> s_Binding("KorvaEngine.Texture2D::get_whiteTexture()");
    return s_Binding();
}

// Fills a descriptor for a plain texture. The whole struct is reset first, so fields not named
// here lose their former values; callers set their extras, such as samples or memoryless mode,
// afterwards.
void RenderTextureDescriptor::Construct(int32_t inWidth, int32_t inHeight, int32_t format, int32_t depthBits)
{
    *this = RenderTextureDescriptor{};
    width = inWidth;
    height = inHeight;
    colorFormat = format;
    // Depth is stored as an index into kDepthBits, not as a number of bits, and
    // get_depthBufferBits turns it back.
    depthBufferBitsIndex = DepthIndexFromBits(depthBits);
    // One sample and one slice are values that Validate accepts, so a caller who leaves them alone
    // passes those two tests.
    msaaSamples = 1;
    volumeDepth = 1;
    dimension = 2;
    shadowSamplingMode = 2;
    flags = kNewFlags;
}

int32_t RenderTextureDescriptor::get_depthBufferBits()
{
    // The index is a plain field that may hold any integer. Values outside 0 to 2 raise here
    // rather than read past the table.
    if (depthBufferBitsIndex < 0 || depthBufferBitsIndex > 2)
        RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
    return kDepthBits[depthBufferBitsIndex];
}

void RenderTextureDescriptor::set_depthBufferBits(int32_t value)
{
    depthBufferBitsIndex = DepthIndexFromBits(value);
}

// Raises for the first bad field in the order width, height, volume depth, samples, depth bits;
// with width and height both 0, only the width is reported. It runs before the descriptor reaches
// the native side, both for a constructed render texture and for a temporary one.
void RenderTextureDescriptor::Validate() const
{
    VelmirClass* argumentException = VelmirGetCorlibClass(kVelmirCorlibArgumentException);
    if (width <= 0)
        VelmirBaseRaise(argumentException, "The width of a render texture must be greater than zero (width).", "width");
    if (height <= 0)
        VelmirBaseRaise(argumentException, "The height of a render texture must be greater than zero (height).", "height");
    if (volumeDepth <= 0)
        VelmirBaseRaise(argumentException, "The volume depth of a render texture must be greater than zero (volumeDepth).",
                        "volumeDepth");
    // Zero is refused as well: a texture without multisampling must say 1.
    if (msaaSamples != 1 && msaaSamples != 2 && msaaSamples != 4 && msaaSamples != 8)
        VelmirBaseRaise(argumentException, "The sample count of a render texture must be 1, 2, 4 or 8 (msaaSamples).",
                        "msaaSamples");
    // get_depthBufferBits is not const, so it is called on a copy. An index outside the table
    // raises the index exception there, before the argument test below is reached.
    const int32_t depthBits = RenderTextureDescriptor(*this).get_depthBufferBits();
    if (depthBits != 0 && depthBits != 16 && depthBits != 24)
        VelmirBaseRaise(argumentException, "The depth buffer of a render texture must have 0, 16 or 24 bits (depthBufferBits).",
                        "depthBufferBits");
}

// Makes the native counterpart of this object. The constructors call it before any setter or
// descriptor call, since those act on that counterpart.
void RenderTexture::Create()
{
    static Binding<void(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::Internal_Create(KorvaEngine.RenderTexture)");
    s_Binding(this);
}

void RenderTexture::SetRenderTextureDescriptor(const RenderTextureDescriptor& descriptor)
{
    static Binding<void(RenderTexture*, const RenderTextureDescriptor*)> s_Binding(
        "KorvaEngine.RenderTexture::INTERNAL_CALL_SetRenderTextureDescriptor(KorvaEngine.RenderTexture,KorvaEngine."
        "RenderTextureDescriptor&)");
    s_Binding(this, &descriptor);
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    static Binding<void(RenderTexture*, bool)> s_Binding("KorvaEngine.RenderTexture::SetSRGBReadWrite(System.Boolean)");
    s_Binding(this, sRGB);
}

void RenderTexture::Construct(RenderTextureDescriptor descriptor)
{
    // Validation comes before Create, so a bad descriptor raises without leaving a native texture
    // behind.
    descriptor.Validate();
    Create();
    SetRenderTextureDescriptor(descriptor);
}

// Takes over the size, format and other settings of `source` through its descriptor; its pixels
// are not copied here.
void RenderTexture::Construct(RenderTexture* source)
{
    if (source == nullptr)
        VelmirRaiseException(VelmirExceptionArgumentNull("textureToCopy"));
    Construct(source->get_descriptor());
}

void RenderTexture::ConstructWithGraphicsFormat(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat)
{
    // On an unsupported format the method returns before Create, so the object gets no native
    // texture from this call and the log entry is the only sign.
    if (!ValidateFormat(graphicsFormat, kFormatUsageRender))
        return;
    using Experimental::Rendering::GraphicsFormatUtility;
    Create();
    set_width(width);
    set_height(height);
    set_depth(depth);
    // A graphics format carries both layout and colour encoding, while a render texture takes them
    // as two settings. It is therefore split: the render texture format here, the sRGB flag on the
    // next line.
    set_format(GraphicsFormatUtility::GetRenderTextureFormat(graphicsFormat));
    SetSRGBReadWrite(GraphicsFormatUtility::IsSRGBFormat(graphicsFormat));
}

void RenderTexture::Construct(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite)
{
    // ColorSpace 1: linear. Textures of the default read-write mode are sRGB exactly when the colour space is linear.
    Create();
    set_width(width);
    set_height(height);
    set_depth(depth);
    set_format(format);
    // An explicit sRGB request gives true and a linear one false, whatever the colour space. Only
    // the default mode asks QualitySettings: colour space 1 gives true, another value false.
    SetSRGBReadWrite(readWrite == kReadWriteDefault ? QualitySettings::get_activeColorSpace() == 1 : readWrite == kReadWriteSRGB);
}

RenderTexture* RenderTexture::New(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite)
{
    auto* texture = static_cast<RenderTexture*>(VelmirObjectNew(GetCoreModuleClasses().renderTexture));
    texture->Construct(width, height, depth, format, readWrite);
    return texture;
}

int32_t RenderTexture::get_width()
{
    static Binding<int32_t(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::get_width()");
    return s_Binding(this);
}

void RenderTexture::set_width(int32_t value)
{
    static Binding<void(RenderTexture*, int32_t)> s_Binding("KorvaEngine.RenderTexture::set_width(System.Int32)");
    s_Binding(this, value);
}

int32_t RenderTexture::get_height()
{
    static Binding<int32_t(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::get_height()");
    return s_Binding(this);
}

void RenderTexture::set_height(int32_t value)
{
    static Binding<void(RenderTexture*, int32_t)> s_Binding("KorvaEngine.RenderTexture::set_height(System.Int32)");
    s_Binding(this, value);
}

void RenderTexture::set_depth(int32_t bits)
{
    static Binding<void(RenderTexture*, int32_t)> s_Binding("KorvaEngine.RenderTexture::set_depth(System.Int32)");
    s_Binding(this, bits);
}

int32_t RenderTexture::get_format()
{
    static Binding<int32_t(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::get_format()");
    return s_Binding(this);
}

void RenderTexture::set_format(int32_t format)
{
    static Binding<void(RenderTexture*, int32_t)> s_Binding(
        "KorvaEngine.RenderTexture::set_format(KorvaEngine.RenderTextureFormat)");
    s_Binding(this, format);
}

// Returns a copy of the settings. Changing it has no effect on the texture until it is passed to
// SetRenderTextureDescriptor.
RenderTextureDescriptor RenderTexture::get_descriptor()
{
    static Binding<void(RenderTexture*, RenderTextureDescriptor*)> s_Binding(
        "KorvaEngine.RenderTexture::INTERNAL_CALL_GetDescriptor(KorvaEngine.RenderTexture,KorvaEngine.RenderTextureDescriptor&)");
    RenderTextureDescriptor result{};
    s_Binding(this, &result);
    return result;
}

RenderBuffer RenderTexture::get_colorBuffer()
{
    static Binding<void(RenderTexture*, RenderBuffer*)> s_Binding(
        "KorvaEngine.RenderTexture::GetColorBuffer_Injected(KorvaEngine.RenderBuffer&)");
    RenderBuffer result{};
    s_Binding(this, &result);
    return result;
}

RenderBuffer RenderTexture::get_depthBuffer()
{
    static Binding<void(RenderTexture*, RenderBuffer*)> s_Binding(
        "KorvaEngine.RenderTexture::GetDepthBuffer_Injected(KorvaEngine.RenderBuffer&)");
    RenderBuffer result{};
    s_Binding(this, &result);
    return result;
}

void RenderTexture::MarkRestoreExpected()
{
    static Binding<void(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::MarkRestoreExpected()");
    s_Binding(this);
}

RenderTexture* RenderTexture::GetTemporary(RenderTextureDescriptor descriptor)
{
    // The descriptor is this method's own copy, so the flag added below does not show up in the
    // caller's. Bad values raise before a temporary texture is requested.
    descriptor.Validate();
    descriptor.flags |= RenderTextureDescriptor::kFlagCreatedFromScript;
    static Binding<RenderTexture*(const RenderTextureDescriptor*)> s_Binding(
        "KorvaEngine.RenderTexture::INTERNAL_CALL_GetTemporary_Internal(KorvaEngine.RenderTextureDescriptor&)");
    return s_Binding(&descriptor);
}

RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format, int32_t readWrite,
                                           int32_t antiAliasing, int32_t memorylessMode, int32_t vrUsage, bool useDynamicScale)
{
    // The long argument list is packed into a descriptor and goes through the overload above, so
    // both ways share one validation and one native call.
    RenderTextureDescriptor descriptor{};
    descriptor.Construct(width, height, format, depthBits);
    // The value is not adjusted: antiAliasing 0 or 3 makes Validate raise, while 1, 2, 4 and 8
    // pass.
    descriptor.msaaSamples = antiAliasing;
    descriptor.vrUsage = vrUsage;
    descriptor.memoryless = static_cast<uint32_t>(memorylessMode);
    // A default read-write mode gives an sRGB temporary whatever the colour space.
    descriptor.set_sRGB(readWrite != kReadWriteLinear);
    descriptor.set_useDynamicScale(useDynamicScale);
    return GetTemporary(descriptor);
}

void RenderTexture::SetActive(RenderTexture* texture)
{
    static Binding<void(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::SetActive(KorvaEngine.RenderTexture)");
    s_Binding(texture);
}

// Takes textures obtained from GetTemporary. The pointer is handed on without a check here.
void RenderTexture::ReleaseTemporary(RenderTexture* temporary)
{
    static Binding<void(RenderTexture*)> s_Binding("KorvaEngine.RenderTexture::ReleaseTemporary(KorvaEngine.RenderTexture)");
    s_Binding(temporary);
}

void Cubemap::ConstructWithGraphicsFormat(int32_t width, int32_t graphicsFormat, int32_t flags)
{
    // Two kinds of failure behave differently: an unsupported format is logged and nothing is
    // created, while a failed native create raises. Texture3D and Texture2DArray follow the same
    // rule.
    if (ValidateFormat(graphicsFormat, 0))
        Create(width, graphicsFormat, flags, nullptr);
}

void Cubemap::Construct(int32_t width, int32_t textureFormat, int32_t flags, void* nativeTexture)
{
    // The sRGB argument is fixed to false. The flags come ready-made from the caller, unlike
    // Texture3D and Texture2DArray, which work them out from mipChain and the format.
    Create(width, Experimental::Rendering::GraphicsFormatUtility::GetGraphicsFormat(textureFormat, false), flags, nativeTexture);
}

// Both constructors end here. Only the one taking a texture format can hand over an existing
// native texture; the other passes null.
void Cubemap::Create(int32_t width, int32_t graphicsFormat, int32_t flags, void* nativeTexture)
{
    static Binding<bool(Cubemap*, int32_t, int32_t, int32_t, void*)> s_Binding(
        "KorvaEngine.Cubemap::Internal_CreateImpl(KorvaEngine.Cubemap,System.Int32,KorvaEngine.Experimental.Rendering."
        "GraphicsFormat,"
        "KorvaEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)");
    if (!s_Binding(this, width, graphicsFormat, flags, nativeTexture))
        RaiseKorvaException(kRenderingCreationFailed);
}

void Texture3D::ConstructWithGraphicsFormat(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    if (ValidateFormat(graphicsFormat, 0))
        Create(width, height, depth, graphicsFormat, flags);
}

void Texture3D::Construct(int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain)
{
    using Experimental::Rendering::GraphicsFormatUtility;
    // The flags are built as in Texture2D, so a format that needs the extra creation flag is
    // treated alike in both classes.
    int32_t flags = mipChain ? kCreationMipChain : 0;
    if (GraphicsFormatUtility::NeedsExtraCreationFlag(textureFormat))
        flags |= kCreationExtraFlag;
    Create(width, height, depth, GraphicsFormatUtility::GetGraphicsFormat(textureFormat, false), flags);
}

void Texture3D::Create(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    static Binding<bool(Texture3D*, int32_t, int32_t, int32_t, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Texture3D::Internal_CreateImpl(KorvaEngine.Texture3D,System.Int32,System.Int32,System.Int32,"
        "KorvaEngine.Experimental.Rendering.GraphicsFormat,KorvaEngine.Experimental.Rendering.TextureCreationFlags)");
    if (!s_Binding(this, width, height, depth, graphicsFormat, flags))
        RaiseKorvaException(kRenderingCreationFailed);
}

void Texture3D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    static Binding<bool(Texture3D*)> s_IsReadable("KorvaEngine.Texture3D::IsReadable()");
    static Binding<void(Texture3D*, bool, bool)> s_Apply("KorvaEngine.Texture3D::ApplyImpl(System.Boolean,System.Boolean)");
    // Texture3D has its own native readable test, because Texture2D::CheckReadable is bound to the
    // Texture2D function. The exception text is shared.
    if (!s_IsReadable(this))
        VelmirRaiseException(CreateNonReadableException(this));
    s_Apply(this, updateMipmaps, makeNoLongerReadable);
}

void Texture3D::SetPixels(VelmirArray* colors, int32_t mipLevel)
{
    static Binding<void(Texture3D*, VelmirArray*, int32_t)> s_Binding(
        "KorvaEngine.Texture3D::SetPixels(KorvaEngine.Color[],System.Int32)");
    s_Binding(this, colors, mipLevel);
}

int32_t QualitySettings::get_activeColorSpace()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.QualitySettings::get_activeColorSpace()");
    return s_Binding();
}

void Texture2DArray::ConstructWithGraphicsFormat(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat,
                                                 int32_t flags)
{
    if (ValidateFormat(graphicsFormat, 0))
        Create(width, height, depth, graphicsFormat, flags);
}

void Texture2DArray::Construct(int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain, bool linear)
{
    using Experimental::Rendering::GraphicsFormatUtility;
    // Unlike Texture3D, the array lets the caller pick the colour encoding: `linear` false asks
    // for the sRGB variant of the format.
    int32_t flags = mipChain ? kCreationMipChain : 0;
    if (GraphicsFormatUtility::NeedsExtraCreationFlag(textureFormat))
        flags |= kCreationExtraFlag;
    Create(width, height, depth, GraphicsFormatUtility::GetGraphicsFormat(textureFormat, !linear), flags);
}

void Texture2DArray::Create(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags)
{
    static Binding<bool(Texture2DArray*, int32_t, int32_t, int32_t, int32_t, int32_t)> s_Binding(
        "KorvaEngine.Texture2DArray::Internal_CreateImpl(KorvaEngine.Texture2DArray,System.Int32,System.Int32,System.Int32,"
        "KorvaEngine.Experimental.Rendering.GraphicsFormat,KorvaEngine.Experimental.Rendering.TextureCreationFlags)");
    // Works like the create step of the other textures, but with a message that names the 2D
    // array, so the log shows which kind failed.
    if (!s_Binding(this, width, height, depth, graphicsFormat, flags))
        RaiseKorvaException(kRenderingArrayCreationFailed);
}

// Allocates the managed object and lets Construct tie it to a native material made from the
// shader. The overload below does the same with another material as its model.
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
    static Binding<void(Material*, Shader*)> s_Binding(
        "KorvaEngine.Material::CreateWithShader(KorvaEngine.Material,KorvaEngine.Shader)");
    s_Binding(this, shader);
}

void Material::Construct(Material* source)
{
    static Binding<void(Material*, Material*)> s_Binding(
        "KorvaEngine.Material::CreateWithMaterial(KorvaEngine.Material,KorvaEngine.Material)");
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
    // Reads the property called "_MainTex". Each call makes a managed string and looks up its id,
    // so repeated use costs more than keeping the returned texture.
    return GetTexture(VelmirStringNew(kRenderingMainTextureName));
}

Texture* Material::GetTexture(VelmirString* name)
{
    static Binding<Texture*(Material*, int32_t)> s_Binding("KorvaEngine.Material::GetTextureImpl(System.Int32)");
    // Native material functions identify properties by integer id, so the name is translated
    // first. The other accessors that take a name do the same; keywords are passed as strings.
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
// These four bindings are namespace-scope objects, constructed with the file's other globals
// rather than on the first call of a setter.
Binding<void(Material*, int32_t, float)> s_MaterialSetFloatImpl("KorvaEngine.Material::SetFloatImpl(System.Int32,System.Single)");
Binding<void(Material*, int32_t, const Color*)>
    s_MaterialSetColorImpl("KorvaEngine.Material::SetColorImpl_Injected(System.Int32,KorvaEngine.Color&)");
Binding<void(Material*, int32_t, const Matrix4x4*)>
    s_MaterialSetMatrixImpl("KorvaEngine.Material::SetMatrixImpl_Injected(System.Int32,KorvaEngine.Matrix4x4&)");
Binding<void(Material*, int32_t, Texture*)>
    s_MaterialSetTextureImpl("KorvaEngine.Material::SetTextureImpl(System.Int32,KorvaEngine.Texture)");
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
    // The value is stored as a float, which holds whole numbers exactly only up to 16777216;
    // 16777217 arrives as 16777216.
    SetFloat(name, static_cast<float>(value));
}

void Material::SetColor(VelmirString* name, Color value)
{
    // The name overload only finds the id and calls the one below, so the native setter is called
    // from a single place. SetMatrix is built the same way.
    SetColor(Shader::PropertyToID(name), value);
}

void Material::SetColor(int32_t nameID, Color value)
{
    s_MaterialSetColorImpl(this, nameID, &value);
}

void Material::SetVector(VelmirString* name, Vector4 value)
{
    // Vectors share the colour path: x, y, z and w travel as the four parts of a Color in that
    // order, and no part is changed here.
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
    // Wraps the C string in a managed string and uses the managed-name overload, as the C string
    // versions of SetFloat, SetVector and SetTexture do.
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

void Material::SetBuffer(VelmirString* name, ComputeBuffer* value)
{
    static Binding<void(Material*, int32_t, ComputeBuffer*)> s_Binding(
        "KorvaEngine.Material::SetBufferImpl(System.Int32,KorvaEngine.ComputeBuffer)");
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

int32_t SystemInfo::GetOperatingSystemFamily()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.SystemInfo::GetOperatingSystemFamily()");
    return s_Binding();
}

bool SystemInfo::get_supports3DTextures()
{
    // The native name differs from the method's: Supports3DTextures here, and
    // SupportedRandomWriteTargetCount in the next getter. The signature text must follow the
    // native side.
    static Binding<bool()> s_Binding("KorvaEngine.SystemInfo::Supports3DTextures()");
    return s_Binding();
}

int32_t SystemInfo::get_supportedRandomWriteTargetCount()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.SystemInfo::SupportedRandomWriteTargetCount()");
    return s_Binding();
}

bool SystemInfo::SupportsRenderTextureFormat(int32_t format)
{
    static Binding<bool(int32_t)> s_Binding("KorvaEngine.SystemInfo::HasRenderTextureNative(KorvaEngine.RenderTextureFormat)");
    // Numbers outside the enum raise before the native query: 27 is passed on, while 28 and -1
    // raise an ArgumentException for "format".
    if (format < 0 || format >= kRenderingRenderTextureFormatCount)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException),
                        "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat", "format");
    return s_Binding(format);
}

// Puts the same native question as Texture::ValidateFormat but only returns the answer, so code
// can probe formats without writing errors to the log.
bool SystemInfo::IsFormatSupported(int32_t format, int32_t usage)
{
    static Binding<bool(int32_t, int32_t)> s_Binding("KorvaEngine.SystemInfo::IsFormatSupported(KorvaEngine.Experimental."
                                                     "Rendering.GraphicsFormat,KorvaEngine.Experimental.Rendering.FormatUsage)");
    return s_Binding(format, usage);
}

void Graphics::SetRenderTarget(RenderTexture* texture, int32_t mipLevel, int32_t face, int32_t depthSlice)
{
    static Binding<void(const RenderBuffer*, const RenderBuffer*, int32_t, int32_t, int32_t)> s_SetTarget(
        "KorvaEngine.Graphics::Internal_SetRTSimple_Injected(KorvaEngine.RenderBuffer&,KorvaEngine.RenderBuffer&,System.Int32,"
        "KorvaEngine.CubemapFace,System.Int32)");
    static Binding<void()> s_SetScreen("KorvaEngine.Graphics::Internal_SetNullRT()");
    // A null or destroyed texture selects the screen. Mip level, face and slice are then ignored,
    // since the screen call takes no arguments.
    if (!Object::op_Implicit(texture))
    {
        s_SetScreen();
        return;
    }
    // Colour and depth buffers are fetched as local structs and passed by address. They describe
    // the texture's buffers at this moment and are read anew on each call.
    const RenderBuffer color = texture->get_colorBuffer();
    const RenderBuffer depth = texture->get_depthBuffer();
    s_SetTarget(&color, &depth, mipLevel, face, depthSlice);
}

void Graphics::ClearRandomWriteTargets()
{
    static Binding<void()> s_Binding("KorvaEngine.Graphics::ClearRandomWriteTargets()");
    s_Binding();
}

void Graphics::DrawMeshNow(Object* mesh, Matrix4x4 matrix, int32_t materialIndex)
{
    static Binding<void(Object*, int32_t, const Matrix4x4*)> s_Binding(
        "KorvaEngine.Graphics::Internal_DrawMeshNow2_Injected(KorvaEngine.Mesh,System.Int32,KorvaEngine.Matrix4x4&)");
    // op_Implicit also rejects a mesh that was destroyed while its managed object lives on; both
    // cases are reported as a null argument.
    if (!Object::op_Implicit(mesh))
        VelmirRaiseException(VelmirExceptionArgumentNull("mesh"));
    s_Binding(mesh, materialIndex, &matrix);
}

void Graphics::Blit(Texture* source, RenderTexture* destination)
{
    static Binding<void(Texture*, RenderTexture*)> s_Binding(
        "KorvaEngine.Graphics::Blit2(KorvaEngine.Texture,KorvaEngine.RenderTexture)");
    s_Binding(source, destination);
}

void Graphics::Blit(Texture* source, RenderTexture* destination, Material* material, int32_t pass)
{
    static Binding<void(Texture*, RenderTexture*, Material*, int32_t, bool)> s_Binding(
        "KorvaEngine.Graphics::Internal_BlitMaterial(KorvaEngine.Texture,KorvaEngine.RenderTexture,KorvaEngine.Material,System."
        "Int32,System.Boolean)");
    // The last argument is fixed to true, so callers choose only the pass.
    s_Binding(source, destination, material, pass, true);
}
void Graphics::BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, VelmirArray* offsets)
{
    static Binding<void(Texture*, RenderTexture*, Material*, VelmirArray*)> s_Binding(
        "KorvaEngine.Graphics::Internal_BlitMultiTap(KorvaEngine.Texture,KorvaEngine.RenderTexture,KorvaEngine.Material,"
        "KorvaEngine.Vector2[])");
    // NullCheck deals with a missing array before its length is read. An empty one raises too, so
    // the native blit always gets at least one offset.
    if (VelmirArrayGetLength(NullCheck(offsets)) == 0)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), "A multi-tap blit needs at least one offset.",
                        "offsets");
    s_Binding(source, destination, material, offsets);
}

// Zero means that the limit has not been asked for yet.
int32_t Graphics::s_MaxDrawMeshInstanceCount = 0;

int32_t Graphics::GetMaxDrawMeshInstanceCount()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()");
    // The native function is asked once and its answer reused. If it returned 0, the next call
    // would ask again, because 0 also marks the empty cache.
    if (s_MaxDrawMeshInstanceCount == 0)
        s_MaxDrawMeshInstanceCount = s_Binding();
    return s_MaxDrawMeshInstanceCount;
}

void Graphics::ResetStaticState()
{
    // Empties the cache, so the next request asks the native side again.
    s_MaxDrawMeshInstanceCount = 0;
}

void Graphics::SetRandomWriteTarget(int32_t index, ComputeBuffer* buffer, bool preserveCounterValue)
{
    static Binding<void(int32_t, ComputeBuffer*, bool)> s_Binding(
        "KorvaEngine.Graphics::Internal_SetRandomWriteTargetBuffer(System.Int32,KorvaEngine.ComputeBuffer,System.Boolean)");
    // The tests run from the object to the index: a missing buffer, then one whose native pointer
    // is gone, then the slot. The first two name the parameter "uav" in the exception.
    if (buffer == nullptr)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), "Value cannot be null.", "uav");
    if (buffer->m_BufferPtr == nullptr)
        VelmirBaseRaise(VelmirGetBaseClasses().objectDisposedException, "The compute buffer was released.", "uav");
    // With 8 targets, index 7 passes and index 8 raises "must be non-negative less than 8."; with
    // 0 targets every index is refused. The limit is read from the device on each call.
    const int32_t targets = SystemInfo::get_supportedRandomWriteTargetCount();
    if (index < 0 || index >= targets)
    {
        const std::string message = "must be non-negative less than " + std::to_string(targets) + ".";
        VelmirBaseRaise(VelmirGetBaseClasses().argumentOutOfRangeException, message.c_str(), "index");
    }
    s_Binding(index, buffer, preserveCounterValue);
}

void Graphics::DrawProceduralIndirect(int32_t topology, ComputeBuffer* bufferWithArgs, int32_t argsOffset)
{
    static Binding<void(int32_t, ComputeBuffer*, int32_t)> s_Binding(
        "KorvaEngine.Graphics::Internal_DrawProceduralIndirect(KorvaEngine.MeshTopology,KorvaEngine.ComputeBuffer,System.Int32)");
    // Only a missing buffer is caught at this point; topology and offset go to the native side as
    // given.
    if (bufferWithArgs == nullptr)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), "Value cannot be null.", "bufferWithArgs");
    s_Binding(topology, bufferWithArgs, argsOffset);
}

void Graphics::BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, const Vector2* offsets,
                            int32_t count)
{
    // A negative count becomes an empty array; cast directly to an unsigned length, it would turn
    // into a huge number. With a count of 0 or less the loop does not run, `offsets` is not read,
    // and the managed overload raises for the empty array.
    VelmirArray* taps = VelmirArrayNew(GetCoreModuleClasses().vector2, static_cast<uintptr_t>(count > 0 ? count : 0));
    // The caller's vectors are copied one by one into the managed array, so the pointer is needed
    // only until this loop ends.
    for (int32_t i = 0; i < count; ++i)
        *static_cast<Vector2*>(VelmirArrayAddressAt(taps, sizeof(Vector2), static_cast<uintptr_t>(i))) = offsets[i];
    BlitMultiTap(source, destination, material, taps);
}

// The GL methods keep nothing on this side. Each call goes to the native engine at once, so the
// caller's order of calls is the order it sees.
void GL::Vertex3(float x, float y, float z)
{
    static Binding<void(float, float, float)> s_Binding("KorvaEngine.GL::Vertex3(System.Single,System.Single,System.Single)");
    s_Binding(x, y, z);
}

void GL::TexCoord3(float x, float y, float z)
{
    static Binding<void(float, float, float)> s_Binding("KorvaEngine.GL::TexCoord3(System.Single,System.Single,System.Single)");
    s_Binding(x, y, z);
}

void GL::MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    static Binding<void(int32_t, float, float, float)> s_Binding(
        "KorvaEngine.GL::MultiTexCoord3(System.Int32,System.Single,System.Single,System.Single)");
    s_Binding(unit, x, y, z);
}

void GL::Begin(int32_t mode)
{
    static Binding<void(int32_t)> s_Binding("KorvaEngine.GL::Begin(System.Int32)");
    s_Binding(mode);
}

void GL::End()
{
    static Binding<void()> s_Binding("KorvaEngine.GL::End()");
    s_Binding();
}

// Pushes are not counted here; pairing each one with a PopMatrix is up to the caller.
void GL::PushMatrix()
{
    static Binding<void()> s_Binding("KorvaEngine.GL::PushMatrix()");
    s_Binding();
}

void GL::PopMatrix()
{
    static Binding<void()> s_Binding("KorvaEngine.GL::PopMatrix()");
    s_Binding();
}

void GL::LoadIdentity()
{
    static Binding<void()> s_Binding("KorvaEngine.GL::LoadIdentity()");
    s_Binding();
}

void GL::LoadOrtho()
{
    static Binding<void()> s_Binding("KorvaEngine.GL::LoadOrtho()");
    s_Binding();
}

void GL::LoadProjectionMatrix(Matrix4x4 matrix)
{
    static Binding<void(const Matrix4x4*)> s_Binding("KorvaEngine.GL::LoadProjectionMatrix_Injected(KorvaEngine.Matrix4x4&)");
    s_Binding(&matrix);
}

Matrix4x4 GL::GetGPUProjectionMatrix(Matrix4x4 projection, bool renderIntoTexture)
{
    static Binding<void(const Matrix4x4*, bool, Matrix4x4*)> s_Binding(
        "KorvaEngine.GL::GetGPUProjectionMatrix_Injected(KorvaEngine.Matrix4x4&,System.Boolean,KorvaEngine.Matrix4x4&)");
    // The result has its own storage, apart from the input matrix, so the native function can
    // write one while still reading the other.
    Matrix4x4 result{};
    s_Binding(&projection, renderIntoTexture, &result);
    return result;
}

void GL::Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
{
    static Binding<void(bool, bool, const Color*, float)> s_Binding(
        "KorvaEngine.GL::GLClear_Injected(System.Boolean,System.Boolean,KorvaEngine.Color&,System.Single)");
    // Colour and depth values are passed even when their flags are false; the two flags tell the
    // native side what to clear.
    s_Binding(clearDepth, clearColor, &backgroundColor, depth);
}
} // namespace KorvaEngine
