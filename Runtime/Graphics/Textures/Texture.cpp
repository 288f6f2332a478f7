// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/Texture.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include <cstring>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureDecompression.h"
#include "Runtime/Graphics/Textures/TextureStreamedUpload.h"
#include "Runtime/Graphics/Textures/TextureStreaming.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Holds what all texture classes share: the life of the texture ID, the stored base fields,
// sampler settings that reach the device when they change, and the request for a streamed upload.
// StartAsyncUpload queues a record and keeps its handle, which IsUploadDone and LoadStreamedData
// use later. Global passes walk the live textures to apply quality settings, change the mip limit
// or reload everything. RegisterTextureClasses hooks the setup and teardown of the shared services
// to the base class.
bool TextureIsPowerOfTwo(int value)
{
    // A power of two has a single bit set, so clearing the lowest set bit leaves 0: 8 & 7 is 0,
    // while 100 & 99 is 96. Zero would pass that test too, hence the first condition.
    return value > 0 && (value & (value - 1)) == 0;
}

// sRGB sampling only matters when the project renders in linear colour space.
int SamplingColorSpace(int colorSpace)
{
    return GetShaderActiveColorSpace() == 1 ? colorSpace : 0;
}

// Collects the textures first and then calls back on raw pointers, so a callback must not destroy
// textures. ReloadAllTextures goes by instance ID instead.
template <class Callback> void ForEachLiveTexture(bool sorted, Callback callback)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Texture>(), textures, sorted);
    for (Object* object : textures)
        callback(*static_cast<Texture*>(object));
}
} // namespace

// A texture gets its ID at construction even when there is no device yet; the shared allocator
// supplies it then.
Texture::Texture(MemLabelId label)
    : NamedObject(label), m_TexID(IsGfxDevice() ? GetGfxDevice().CreateTextureID() : GetTextureIDAllocator().Create())
{
}

Texture::~Texture() = default;

// Takes the ID out of the registry and the global shader properties before it is freed, so that a
// later texture given the same ID isn't reached through leftover references. Clearing m_TexID
// afterwards keeps a second call from freeing it twice.
void Texture::CleanupBeforeDestroy()
{
    UnregisterTextureID(m_TexID);
    if (ShaderGlobalContext* context = GetShaderGlobalContext())
        context->properties.ClearTextureReferences(m_TexID.m_ID);
    if (m_TexID.IsValid())
    {
        if (IsGfxDevice())
            GetGfxDevice().FreeTextureID(m_TexID);
        else
            GetTextureIDAllocator().Free(m_TexID);
    }
    m_TexID = TextureID();
    NamedObject::CleanupBeforeDestroy();
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

// Leaves the texture ID and the sampler settings alone.
void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    // Must come before the base class stores the new name, or the comparison would find no change.
    // A null name compares as an empty one.
    if (m_TexID.IsValid() && IsGfxDevice() && std::strcmp(GetName(), name != nullptr ? name : "") != 0)
        GetGfxDevice().SetTextureName(m_TexID, name);
    NamedObject::SetName(name);
}

// The order of these fields is the stored format, and subclasses append theirs after it. Align
// pads the end so that the next field starts on a boundary. The lightmap format and colour space
// are not transferred here.
template <class TransferFunction> void Texture::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
    transfer.Align();
}

// The template body is visible in this source file alone, so each transfer type used by subclasses
// elsewhere has to be instantiated here.
template void Texture::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void Texture::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void Texture::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void Texture::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void Texture::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

// A virtual method can't be a template, so there is one overload per transfer type, all leading to
// the same Transfer.
void Texture::TransferVirtual(BinaryWriteTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Texture::TransferVirtual(BinaryReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Texture::TransferVirtual(PPtrRemapTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Texture::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Texture::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Texture::ApplySettings()
{
    // Without a device the values simply stay in m_TextureSettings.
    if (!IsGfxDevice())
        return;
    // Judged by the size on the GPU, which can differ from that of the stored data.
    const bool npot = !TextureIsPowerOfTwo(GetGPUWidth()) || !TextureIsPowerOfTwo(GetGPUHeight());
    m_TextureSettings.Apply(GetGfxDevice(), GetTextureID(), GetDimension(), HasMipMap(), SamplingColorSpace(m_ColorSpace),
                            GetShadowSamplingMode(), npot);
}

// Starts no read itself. It waits for the request that StartAsyncUpload queued and returns true
// whenever there is one; a streamed texture without a request gets the error and false.
bool Texture::LoadStreamedData()
{
    if (m_StreamData.path.empty())
        return false;
    RegisterTextureID(m_TexID, this);
    if (m_UploadRequest != nullptr)
    {
        if (!IsUploadDone() && IsGfxDevice())
        {
            const QualitySettings* quality = GetQualitySettingsPtr();
            // Without quality settings a buffer of 4 MB is assumed.
            const int bufferSizeMB = quality != nullptr ? quality->GetCurrent().asyncUploadBufferSize : 4;
            GetGfxDevice().SyncAsyncResourceUpload(bufferSizeMB, m_UploadRequest, m_UploadRequestVersion);
        }
        return true;
    }
    KORVA_ERROR_OBJECT(GetInstanceID(), "No texture data available. Please mark the texture readable or don't instantiate it.");
    return false;
}

// Fills a record with what the upload needs and queues it. False means nothing was queued: no
// stream path, no upload manager, or the queue didn't take the record. Returning true doesn't mean
// that the data has arrived; IsUploadDone tells that.
bool Texture::StartAsyncUpload(int skipMips)
{
    if (m_StreamData.path.empty() || GetAsyncUploadManager() == nullptr)
        return false;
    TextureStreamedUpload* request = TextureStreamedUpload::Acquire();
    request->textureID = m_TexID;
    request->name = GetName();
    request->forcedFallbackFormat = m_ForcedFallbackFormat;
    request->downscaleFallback = m_DownscaleFallback;
    request->dataWidth = GetDataWidth();
    request->dataHeight = GetDataHeight();
    request->mipBias = m_TextureSettings.m_MipBias;
    request->packedSettings = PackUploadSettings(m_MipCount, m_TextureSettings, GetDimension(), m_LightmapFormat);
    request->sRGB = GetShaderActiveColorSpace() == 1 ? m_ColorSpace : 0;
    request->mipSkip = skipMips;
    request->settings = m_TextureSettings;
    request->usageMode = m_LightmapFormat;
    // Comes after the shared fields, so the class-specific part can build on them or replace them.
    // It adds what depends on the kind of texture, such as sizes and file offset.
    FillUploadRequest(*request, skipMips);
    const AsyncUploadHandle handle = QueueTextureUpload(request);
    if (handle.request == nullptr)
    {
        // A record that was not queued still belongs to this method and has to go back here. Once
        // queued, it must not be recycled from this side.
        request->Recycle();
        return false;
    }
    // Pointer and version belong together: the version is what lets IsUploadDone tell that the
    // handle has gone stale.
    m_UploadRequest = handle.request;
    m_UploadRequestVersion = handle.version;
    return true;
}

bool Texture::IsUploadDone() const
{
    // A texture that has requested nothing counts as done.
    return m_UploadRequest == nullptr || AsyncUploadHandle{m_UploadRequest, m_UploadRequestVersion}.IsStale();
}

bool Texture::ExtractImage(ImageReference& image, int blitMode, int imageIndex) const
{
    (void)image;
    (void)blitMode;
    (void)imageIndex;
    // The base class has no pixels to offer, so it reports an error and leaves the image
    // untouched. Classes with a CPU copy override this.
    KORVA_ERROR_OBJECT(GetInstanceID(), "Texture is not accessible.");
    return false;
}

void Texture::GetDecodeValues(float out[4]) const
{
    // The sRGB flag is set when the project renders in linear space and the texture itself is
    // marked as sRGB; either one alone is not enough.
    GetTextureDecodeValues(m_LightmapFormat, GetShaderActiveColorSpace() == 1 && m_ColorSpace != 0, out);
}

void Texture::SetFilterMode(int mode)
{
    // As in the setters below, an unchanged value returns early and spares the device a call.
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    GLTextureSettings& s = m_TextureSettings;
    // All three axes have to match before the call is skipped. With U and V already at the new
    // mode but W different, the settings are still applied.
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int format)
{
    if (m_LightmapFormat == format)
        return;
    // The format also goes into the decode values and the packed settings of the next streamed
    // upload.
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::SetColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

// Reads a texture again from disk when it has no CPU copy and isn't marked readable; otherwise it
// returns false and changes nothing. An object that isn't persistent skips the read, yet its
// settings are applied and the result is true, so true doesn't prove that a read took place.
bool Texture::ReloadFromStorage(bool hasCPUData, bool readable)
{
    if (hasCPUData || readable)
        return false;
    // Copied before the read, which goes over the object's own fields.
    const GLTextureSettings saved = m_TextureSettings;
    if (IsPersistent())
    {
        if (PathNamePersistentManager* manager = GetPersistentManager())
            manager->ReloadFromDisk(this);
    }
    m_TextureSettings = saved; // changes made at run time survive the reload
    ApplySettings();
    return true;
}

bool Texture::IsPersistentAndLoadable() const
{
    PathNamePersistentManager* manager = GetPersistentManager();
    return IsPersistent() && manager != nullptr && manager->IsObjectAvailable(GetInstanceID());
}

namespace
{
// One slot for the whole program: setting a callback replaces the previous one, and null switches
// it off.
void (*s_TexturesReloaded)() = nullptr;
} // namespace

void SetAnisotropicFilteringMode(int mode, bool force)
{
    // A false result ends the call here, so the pass over all textures is skipped.
    if (!SetAnisotropicFilteringModeLimits(mode, force))
        return;
    ForEachLiveTexture(false, [](Texture& texture) { texture.ApplySettings(); });
}

void ApplyQualityLevelToTextures(const QualitySetting& level)
{
    SetAnisotropicFilteringMode(level.anisotropicTextures, false);
    // Asks for the reload so that a new limit shows at once on textures that are already loaded.
    SetMasterTextureLimit(level.textureQuality, true);
}

void SetMasterTextureLimit(int limit, bool reloadTextures)
{
    // The limit is stored first, so it takes effect for later uploads even when no reload is
    // wanted. With the two conditions swapped it would be lost in that case.
    if (!StoreMasterTextureLimit(limit) || !reloadTextures)
        return;
    dynamic_array<Texture*> reloaded(kMemTempAlloc);
    ForEachLiveTexture(false,
                       [&](Texture& texture)
                       {
                           // Without mips there is no top level to leave out, and a texture that
                           // can't be reloaded would be lost by the unload.
                           if (texture.HasMipMap() && texture.IsReloadable())
                           {
                               texture.UnloadFromGfxDevice(false);
                               reloaded.push_back(&texture);
                           }
                       });
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        // All unloads come first, then one wait for the device, then the uploads, so that the wait
        // isn't repeated for each texture.
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
    for (Texture* texture : reloaded)
        texture->UploadToGfxDevice();
    // Also called when no texture qualified for a reload.
    if (s_TexturesReloaded != nullptr)
        s_TexturesReloaded();
}

void ReloadAllTextures(bool unload, bool upload, bool unloadArgument)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // IDs are kept instead of pointers because unloading or uploading one texture may destroy
    // another. The next loop looks each one up again and skips those that are gone or no longer
    // textures.
    FindAllObjectIDsOfType(TypeOf<Texture>(), ids, true);
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object == nullptr || !object->Is<Texture>())
            continue;
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromGfxDevice(unloadArgument);
        if (upload)
            texture->UploadToGfxDevice();
    }
    if (s_TexturesReloaded != nullptr)
        s_TexturesReloaded();
}

void SetTexturesReloadedCallback(void (*callback)())
{
    s_TexturesReloaded = callback;
}

void BuildTextureBindingInfo(TextureBindingInfo& info, const Texture* texture, bool useGPUSize)
{
    // Writes nothing but the ID, so the other fields keep their old values; a reader of info has
    // to look at textureID first.
    if (texture == nullptr)
    {
        info.textureID = TextureID();
        return;
    }
    // With useGPUSize set, the texture's own ID goes with the GPU size. Otherwise GetTextureID,
    // which a subclass can redirect, goes with the data size.
    info.textureID = useGPUSize ? texture->m_TexID : texture->GetTextureID();
    info.dimension = texture->GetDimension();
    info.stereoUsage = texture->GetStereoUsage();
    info.boundMultisampled = texture->IsBoundMultisampled();
    texture->GetTexelSize(info.texelSizeX, info.texelSizeY);
    info.width = static_cast<float>(useGPUSize ? texture->GetGPUWidth() : texture->GetDataWidth());
    info.height = static_cast<float>(useGPUSize ? texture->GetGPUHeight() : texture->GetDataHeight());
    texture->GetDecodeValues(info.decode);
}

namespace
{
// The quality level is applied again once a scene has loaded, so that its textures follow it too.
void ApplyQualityAfterSceneLoad(int, AwakeAfterLoadQueue&, int)
{
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings();
}

// The built-in textures are made once the graphics are up (they upload to the device) and forgotten with the class.
void InitializeTextureClass()
{
    ClearTextureRegistry();
    CreateTextureUploadPool();
    InitializeTextureStreamingManager();
    InstallTextureImageConversion();
    // Merely registers the call. The built-in textures need a device, which may not exist when the
    // class is set up.
    EngineCallbacks::Get().engineGraphicsInitialized.Register(&InitializeBuiltinTextures);
    SetQualityLevelApplier(&ApplyQualityLevelToTextures);
    EngineCallbacks::Get().sceneLoaded.Register(&ApplyQualityAfterSceneLoad);
}
// Removes the callbacks and the quality applier first, so none of them can run into services that
// are being taken down. The built-in textures go before the registry and the upload pool.
void CleanupTextureClass()
{
    EngineCallbacks::Get().sceneLoaded.Unregister(&ApplyQualityAfterSceneLoad);
    SetQualityLevelApplier(nullptr);
    EngineCallbacks::Get().engineGraphicsInitialized.Unregister(&InitializeBuiltinTextures);
    CleanupBuiltinTextures();
    ClearTextureRegistry();
    CleanupTextureStreamingManager();
    DestroyTextureUploadPool();
    RemoveTextureImageConversion();
}
} // namespace

void RegisterTextureClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    TypeRegistrationRecord texture =
        MakeTypeRegistrationRecord<Texture, NamedObject>(kTextureClassID, "Texture", "", "Core", kTypeAbstract);
    // The hooks sit on the abstract base, so one setup serves the whole family. They have to be in
    // the record before it is registered.
    texture.initializeClass = &InitializeTextureClass;
    texture.cleanupClass = &CleanupTextureClass;
    // The base goes in before Texture2D and the other classes that build on it.
    registry.RegisterType(texture);
    registry.RegisterType(
        MakeTypeRegistrationRecord<Texture2D, Texture>(kTexture2DClassID, "Texture2D", "", "Core", kTypeConcrete));
    RegisterRenderTextureClass();
    RegisterLowerResBlitTextureClass();
    RegisterCubemapClass();
    RegisterVolumeTextureClasses();
}
