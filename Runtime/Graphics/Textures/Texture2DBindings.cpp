// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/Texture2DBindings.h"

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// The bit of the script's creation flags that both creation paths for 2D textures and cube maps
// translate. Script bits and the Texture2DCreationFlags bits are separate sets: bit 2 means
// kTextureCreateNoFill to InitTexture, so a raw script value must not be passed to it.
constexpr uint32_t kScriptCreationMipChain = 1 << 0; // TextureCreationFlags.MipChain

// Resolves the script object to its native texture for the Texture bindings. The type test has to
// come before the cast, because static_cast checks nothing at run time.
Texture& TextureSelf(ScriptingObjectPtr self)
{
    Object& object = ScriptingGetSelfObject(self);
    if (!object.Is<Texture>())
        RaiseNullReferenceException();
    return static_cast<Texture&>(object);
}

Texture2D& Texture2DSelf(ScriptingObjectPtr self)
{
    Object& object = ScriptingGetSelfObject(self);
    if (!object.Is<Texture2D>())
        RaiseNullReferenceException();
    return static_cast<Texture2D&>(object);
}

int32_t Texture_GetDataWidth(ScriptingObjectPtr self)
{
    // A virtual call, so each class answers with its own size. For a Texture2D that is m_Width,
    // the size of the data, not the m_GLWidth that is uploaded after rounding.
    return TextureSelf(self).GetDataWidth();
}
int32_t Texture_GetDataHeight(ScriptingObjectPtr self)
{
    return TextureSelf(self).GetDataHeight();
}
int32_t Texture_GetWrapMode(ScriptingObjectPtr self)
{
    return TextureSelf(self).GetWrapMode();
}
void Texture_SetWrapMode(ScriptingObjectPtr self, int32_t mode)
{
    TextureSelf(self).SetWrapMode(mode);
}
void Texture_SetFilterMode(ScriptingObjectPtr self, int32_t mode)
{
    TextureSelf(self).SetFilterMode(mode);
}
void Texture_SetAnisoLevel(ScriptingObjectPtr self, int32_t level)
{
    TextureSelf(self).SetAnisoLevel(level);
}

// One over the width and height of the image.
void Texture_GetTexelSize(ScriptingObjectPtr self, Vector2f* out)
{
    const Texture& texture = TextureSelf(self);
    // Data size again, so rounding or padding for the device does not change what scripts see. A
    // 256 x 128 texture gives (0.00390625, 0.0078125), and a dimension of 0 gives 0 instead of a
    // division by zero.
    const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
    *out = Vector2f(width != 0 ? 1.0f / static_cast<float>(width) : 0.0f, height != 0 ? 1.0f / static_cast<float>(height) : 0.0f);
}

ScriptingObjectPtr Texture2D_GetWhiteTexture()
{
    // Wraps the shared built-in texture; no new Texture2D is made for the caller.
    return GetOrCreateScriptingWrapper(GetWhiteTexture());
}

// Made, initialised, given the colour space of the format, bound to the script's object and awoken; a texture
// that cannot be initialised is destroyed again.
bool Texture2D_CreateImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t graphicsFormat, int32_t flags,
                          void* nativeTexture)
{
    // This path builds the texture directly and does not need an installed factory, unlike the
    // cube map, volume and array bindings below. The texture is registered and reset before
    // InitTexture, so the failure branch deletes a registered object.
    Texture2D* texture = KORVA_NEW(Texture2D, kMemTexture)(kMemTexture);
    Object::AllocateAndRegisterInstanceID(texture);
    texture->Reset();
    const GraphicsFormat format = static_cast<GraphicsFormat>(graphicsFormat);
    // An invalid graphics format becomes texture format 0 without being passed to
    // GetTextureFormat, which leaves the decision to InitTexture.
    const TextureFormat textureFormat = IsValidGraphicsFormat(format) ? GetTextureFormat(format) : 0;
    // Just the mip bit survives the translation: flags 5 gives kTextureCreateMipmaps, flags 4
    // gives 0.
    const uint32_t creationFlags = (static_cast<uint32_t>(flags) & kScriptCreationMipChain) != 0 ? kTextureCreateMipmaps : 0u;
    // One image, with -1 as the mip count: a single level, or the full chain when the mip flag is
    // set, so 256 x 256 gets 9 levels from 256 down to 1.
    if (!texture->InitTexture(width, height, textureFormat, creationFlags, 1, -1, nativeTexture, 2))
    {
        // The script object has not been attached yet, so it is never left bound to the deleted
        // texture.
        DeleteObjectInstance(texture);
        return false;
    }
    // Set before AwakeAfterLoad, so the colour space is already in place when the texture wakes.
    // An invalid format counts as not sRGB.
    texture->SetColorSpaceNoApply(IsValidGraphicsFormat(format) && IsSRGBFormat(format) ? 1 : 0);
    // Without a script object the texture is still created and awoken, just not bound to a
    // wrapper.
    if (self != nullptr)
        AttachScriptingWrapper(self, texture);
    texture->AwakeAfterLoad(4);
    return true;
}

bool Texture2D_IsReadable(ScriptingObjectPtr self)
{
    return Texture2DSelf(self).IsReadable();
}

void Texture2D_ApplyImpl(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Texture2DSelf(self).Apply(updateMipmaps, makeNoLongerReadable);
}

void Texture2D_SetPixelImpl(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y, const ColorRGBAf* color)
{
    // Changes the CPU copy alone; the device sees the new colour after a later Apply. The colour
    // is dereferenced here, so the pointer must not be null.
    Texture2DSelf(self).SetPixel(image, x, y, *color);
}

void Texture2D_GetPixelBilinearImpl(ScriptingObjectPtr self, int32_t image, float u, float v, ColorRGBAf* out)
{
    *out = Texture2DSelf(self).GetPixelBilinear(image, u, v);
}

ScriptingArrayPtr Texture2D_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                      int32_t mip)
{
    Texture2D& texture = Texture2DSelf(self);
    // Tested before the array is allocated, so an unreadable texture costs no script memory.
    if (!texture.IsReadable())
        RaiseKorvaException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make "
                            "the texture readable in the Texture Import Settings.",
                            texture.GetName());
    // Multiplied as unsigned because signed overflow is undefined in C++, while unsigned
    // arithmetic wraps. The division below then detects the wrap: 65536 x 65536 wraps to 0, and 0
    // / 65536 is not 65536, so the result is null. A width of 0 skips the division and leads to an
    // empty array.
    const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(blockWidth) * static_cast<uint32_t>(blockHeight));
    if (blockWidth != 0 && count / blockWidth != blockHeight)
        return nullptr;
    // Catches a single negative dimension, which passes the division test: -2 x 3 gives -6, and -6
    // / -2 is 3. Without this the cast to uint32_t below would ask for a huge array.
    if (count < 0)
        return nullptr;
    ScriptingArrayPtr array =
        ScriptingArrayNew(GetCoreScriptingClasses().color, sizeof(ColorRGBAf), static_cast<uint32_t>(count));
    if (array == nullptr)
        return nullptr;
    // An empty array has no element 0 whose address could be taken. Otherwise GetPixels writes
    // straight into the script array, which holds exactly blockWidth * blockHeight colours, row
    // data of image 0.
    if (count > 0)
        texture.GetPixels(x, y, blockWidth, blockHeight, mip,
                          static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(array, 0, sizeof(ColorRGBAf))), 0);
    return array;
}

bool Texture3D_IsReadable(ScriptingObjectPtr self)
{
    Object& object = ScriptingGetSelfObject(self);
    if (!object.Is<Texture3D>())
        RaiseNullReferenceException();
    return static_cast<Texture3D&>(object).IsReadable();
}

// Writes the colours of a script Color[] into mip level `mip` of a readable volume (uploaded by Apply).
void Texture3D_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
{
    Object& object = ScriptingGetSelfObject(self);
    if (!object.Is<Texture3D>())
        RaiseNullReferenceException();
    Texture3D& texture = static_cast<Texture3D&>(object);
    // Raised before the array is looked at, so an unreadable volume reports an error even when
    // there is nothing to write.
    if (!texture.IsReadable())
        RaiseKorvaException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make "
                            "the texture readable in the Texture Import Settings.",
                            texture.GetName());
    // A null or empty array writes nothing.
    const uint32_t count = ScriptingArrayLength(colors);
    texture.SetPixels(
        static_cast<int>(count),
        count == 0 ? nullptr : static_cast<const ColorRGBAf*>(ScriptingArrayElementAddress(colors, 0, sizeof(ColorRGBAf))), mip);
}

// Script creation of the other texture classes, through the installed factory.
bool Cubemap_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t extent, int32_t format, int32_t flags, void* native)
{
    // Cube faces are square, so the one extent serves as both width and height. The depth is 1;
    // the six faces are expressed as an image count in CreateScriptTexture.
    return CreateScriptTexture(managed, kScriptCubemap, extent, extent, 1, static_cast<uint32_t>(format),
                               static_cast<uint32_t>(flags), native);
}
bool Texture3D_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t width, int32_t height, int32_t depth, int32_t format,
                                   int32_t flags)
{
    // Volumes take no native texture from scripts, hence the null.
    return CreateScriptTexture(managed, kScriptTexture3D, width, height, depth, static_cast<uint32_t>(format),
                               static_cast<uint32_t>(flags), nullptr);
}
void Texture3D_ApplyImpl(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ApplyScriptTexture3D(&ScriptingGetSelfObject(self), updateMipmaps, makeNoLongerReadable);
}
bool Texture2DArray_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t width, int32_t height, int32_t depth, int32_t format,
                                        int32_t flags)
{
    // Here the depth carries the number of layers.
    return CreateScriptTexture(managed, kScriptTexture2DArray, width, height, depth, static_cast<uint32_t>(format),
                               static_cast<uint32_t>(flags), nullptr);
}

// Pairs script method names with native functions. The casts to const void* erase the signatures,
// so the compiler cannot notice a mismatch: a changed parameter list must be changed on the script
// side too. The entries ending in _Injected pass a vector or colour through a pointer instead of
// by value.
const ScriptingBinding kTexture2DBindings[] = {
    {"KorvaEngine.Texture::GetDataWidth", reinterpret_cast<const void*>(&Texture_GetDataWidth)},
    {"KorvaEngine.Texture::GetDataHeight", reinterpret_cast<const void*>(&Texture_GetDataHeight)},
    {"KorvaEngine.Texture::get_wrapMode", reinterpret_cast<const void*>(&Texture_GetWrapMode)},
    {"KorvaEngine.Texture::set_wrapMode", reinterpret_cast<const void*>(&Texture_SetWrapMode)},
    {"KorvaEngine.Texture::set_filterMode", reinterpret_cast<const void*>(&Texture_SetFilterMode)},
    {"KorvaEngine.Texture::set_anisoLevel", reinterpret_cast<const void*>(&Texture_SetAnisoLevel)},
    {"KorvaEngine.Texture::get_texelSize_Injected", reinterpret_cast<const void*>(&Texture_GetTexelSize)},
    {"KorvaEngine.Texture2D::get_whiteTexture", reinterpret_cast<const void*>(&Texture2D_GetWhiteTexture)},
    {"KorvaEngine.Texture2D::Internal_CreateImpl", reinterpret_cast<const void*>(&Texture2D_CreateImpl)},
    {"KorvaEngine.Texture2D::IsReadable", reinterpret_cast<const void*>(&Texture2D_IsReadable)},
    {"KorvaEngine.Texture2D::ApplyImpl", reinterpret_cast<const void*>(&Texture2D_ApplyImpl)},
    {"KorvaEngine.Texture2D::SetPixelImpl_Injected", reinterpret_cast<const void*>(&Texture2D_SetPixelImpl)},
    {"KorvaEngine.Texture2D::GetPixelBilinearImpl_Injected", reinterpret_cast<const void*>(&Texture2D_GetPixelBilinearImpl)},
    {"KorvaEngine.Texture2D::GetPixels", reinterpret_cast<const void*>(&Texture2D_GetPixels)},
    {"KorvaEngine.Texture3D::IsReadable", reinterpret_cast<const void*>(&Texture3D_IsReadable)},
    {"KorvaEngine.Texture3D::SetPixels", reinterpret_cast<const void*>(&Texture3D_SetPixels)},
    {"KorvaEngine.Cubemap::Internal_CreateImpl", reinterpret_cast<const void*>(&Cubemap_Internal_CreateImpl)},
    {"KorvaEngine.Texture3D::Internal_CreateImpl", reinterpret_cast<const void*>(&Texture3D_Internal_CreateImpl)},
    {"KorvaEngine.Texture3D::ApplyImpl", reinterpret_cast<const void*>(&Texture3D_ApplyImpl)},
    {"KorvaEngine.Texture2DArray::Internal_CreateImpl", reinterpret_cast<const void*>(&Texture2DArray_Internal_CreateImpl)},
};

// Serves the script creation of 2D textures, cube maps, volumes and arrays.
class TextureScriptFactory : public ScriptTextureFactory
{
public:
    // First step of the creation sequence: the object returned is registered and reset but has no
    // storage yet. It must go on to Initialize, then to Finish on success or Destroy on failure.
    void* Create(int kind) override
    {
        Texture* texture = nullptr;
        switch (kind)
        {
        case kScriptTexture2D:
            texture = KORVA_NEW(Texture2D, kMemTexture)(kMemTexture);
            break;
        case kScriptCubemap:
            texture = KORVA_NEW(Cubemap, kMemTexture)(kMemTexture);
            break;
        case kScriptTexture3D:
            texture = KORVA_NEW(Texture3D, kMemTexture)(kMemTexture);
            break;
        case kScriptTexture2DArray:
            texture = KORVA_NEW(Texture2DArray, kMemTexture)(kMemTexture);
            break;
        default:
            // Leaves before the registration below, which needs an object.
            return nullptr;
        }
        Object::AllocateAndRegisterInstanceID(texture);
        texture->Reset();
        // Becomes a void* from a Texture*, so Initialize, Destroy and Finish cast back to Texture*
        // first and to the concrete class afterwards. Casting the void* to another type than it
        // came from is not guaranteed to give the right address.
        return texture;
    }
    bool Initialize(void* native, const ScriptTextureInit& init) override
    {
        Texture* texture = static_cast<Texture*>(native);
        const TextureFormat format = static_cast<TextureFormat>(init.textureFormat);
        switch (init.kind)
        {
        case kScriptTexture3D:
            // Volumes and arrays have their own InitTexture, which takes a depth and a plain mip
            // switch in place of flags, image count and native texture.
            return static_cast<Texture3D*>(texture)->InitTexture(init.width, init.height, init.depth, format, init.mipChain);
        case kScriptTexture2DArray:
            return static_cast<Texture2DArray*>(texture)->InitTexture(init.width, init.height, init.depth, format, init.mipChain);
        default:
        {
            // 2D textures and cube maps share this branch, since both are initialised through
            // Texture2D::InitTexture. They differ in the image count, 1 or 6, and in the native
            // dimension, 2 or 4.
            const uint32_t flags = (init.creationFlags & kScriptCreationMipChain) != 0 ? kTextureCreateMipmaps : 0u;
            return static_cast<Texture2D*>(texture)->InitTexture(init.width, init.height, format, flags, init.imageCount, -1,
                                                                 init.nativeTexture, init.kind == kScriptCubemap ? 4 : 2);
        }
        }
    }
    void Destroy(void* texture) override { DeleteObjectInstance(static_cast<Texture*>(texture)); }
    // Last step, in the same order as Texture2D_CreateImpl: colour space, wrapper, then awake, so
    // the texture wakes with both already set.
    void Finish(void* native, ScriptingObjectPtr managed, int colorSpace) override
    {
        Texture* texture = static_cast<Texture*>(native);
        texture->SetColorSpaceNoApply(colorSpace);
        if (managed != nullptr)
            AttachScriptingWrapper(managed, texture);
        texture->AwakeAfterLoad(4);
    }
    void ApplyTexture3D(void* native, bool updateMipmaps, bool makeNoLongerReadable) override
    {
        Texture3D* texture = static_cast<Texture3D*>(native);
        // Texture3D::Apply takes the mip switch alone, so the request is recorded on the texture
        // before the call.
        if (makeNoLongerReadable)
            texture->SetNoLongerReadable();
        texture->Apply(updateMipmaps);
    }
};
// Has no fields, so it keeps no state between calls, and its static lifetime keeps the installed
// pointer valid while the program runs.
TextureScriptFactory s_TextureScriptFactory;

// The factory in use, null until one is installed. Users load it once into a local, so the null
// test and the calls after it work on the same factory even if another is installed meanwhile.
std::atomic<ScriptTextureFactory*> s_TextureFactory{nullptr};
} // namespace

ScriptTextureFactory& GetTextureScriptFactory()
{
    // Returns the built-in factory, whichever one is currently installed.
    return s_TextureScriptFactory;
}

void SetScriptTextureFactory(ScriptTextureFactory* factory)
{
    // Stores the pointer without taking ownership, so the factory must outlive its use. Passing
    // null makes later creations return false.
    s_TextureFactory.store(factory);
}

void ApplyScriptTexture3D(void* texture, bool updateMipmaps, bool makeNoLongerReadable)
{
    ScriptTextureFactory* factory = s_TextureFactory.load();
    if (factory == nullptr)
    {
        // There is no return value to carry the failure, so it is logged; CreateScriptTexture
        // reports the same condition by returning false.
        KORVA_ERROR("Texture3D.Apply failed: no texture library serves 3D textures.");
        return;
    }
    factory->ApplyTexture3D(texture, updateMipmaps, makeNoLongerReadable);
}

// Drives the installed factory through Create, Initialize and Finish. The script object is handed
// over in Finish alone, so a failure at an earlier step leaves it unbound.
bool CreateScriptTexture(ScriptingObjectPtr managed, int kind, int width, int height, int depth, uint32_t graphicsFormat,
                         uint32_t creationFlags, void* nativeTexture)
{
    ScriptTextureFactory* factory = s_TextureFactory.load();
    // The range test relies on kScriptTexture2D being the lowest kind and kScriptTexture2DArray
    // the highest. A new kind outside that range would be refused here.
    if (factory == nullptr || kind < kScriptTexture2D || kind > kScriptTexture2DArray)
        return false;
    void* texture = factory->Create(kind);
    if (texture == nullptr)
        return false;
    ScriptTextureInit init{};
    init.kind = kind;
    init.width = width;
    init.height = height;
    // A 64 x 64 array of 10 layers gets depth 10 and image count 1, while a cube map of extent 512
    // gets depth 1 and image count 6. Layers therefore travel in the depth, faces in the image
    // count.
    init.depth = kind == kScriptTexture3D || kind == kScriptTexture2DArray ? depth : 1;
    init.textureFormat = GetTextureFormat(graphicsFormat);
    init.creationFlags = creationFlags;
    init.imageCount = kind == kScriptCubemap ? 6 : 1;
    init.mipChain = creationFlags != 0;
    // Matches the factory's Initialize, where the shared 2D and cube map branch is the one that
    // reads the native texture.
    init.nativeTexture = kind == kScriptTexture2D || kind == kScriptCubemap ? nativeTexture : nullptr;
    init.awakeKind = kind == kScriptCubemap ? 4 : 2;
    if (!factory->Initialize(texture, init))
    {
        // A failed creation leaves no native object behind, whatever the class.
        factory->Destroy(texture);
        return false;
    }
    factory->Finish(texture, managed, IsSRGBFormat(graphicsFormat) ? 1 : 0);
    return true;
}

void RegisterTexture2DBindings()
{
    RegisterBindings(kTexture2DBindings);
    // Needed as well as the table: the cube map, volume and array creation bindings go through the
    // installed factory and would return false without it.
    SetScriptTextureFactory(&s_TextureScriptFactory);
}
