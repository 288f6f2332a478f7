// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Sampler settings of a texture and the process-wide anisotropy and mipmap limits. `GLTextureSettings::Apply`
// turns a texture's stored settings into what the device samples with: wrap modes clamped (and forced to clamp for
// non-power-of-two 2D textures on devices with restricted NPOT support; mirror-once becomes mirror where the
// device lacks it), trilinear without mipmaps sampled bilinear, anisotropy bounded by the global limits. Main
// thread only.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

class GfxDevice;

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

enum TextureDimension : int32_t
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

enum AnisotropicFiltering : int32_t
{
    kAnisoDisabled = 0,
    kAnisoEnabled = 1,
    kAnisoForceEnabled = 2,
};

inline constexpr int kForcedMinAniso = 9;
inline constexpr int kForcedMaxAniso = 16;

/// What the device is asked to sample a texture with.
struct GfxTextureSamplerParams
{
    int32_t dimension;
    int32_t filter;
    int32_t wrapU, wrapV, wrapW;
    int32_t anisoLevel;
    float mipBias;
    bool hasMipMaps;
    int32_t sRGB;
    // 0 depth comparison (less or equal), 1 no comparison, 2 leave the device state unchanged.
    int32_t shadowSamplingMode;
};

struct GLTextureSettings
{
    int32_t m_FilterMode = kTexFilterBilinear;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapU = kTexWrapRepeat;
    int32_t m_WrapV = kTexWrapRepeat;
    int32_t m_WrapW = kTexWrapRepeat;

    /// Clamps the filter to 0..2 and each wrap mode to 0..3.
    void CheckConsistency();
    /// The sampler the device gets for this texture (see the file comment); logs the mirror-once warning when
    /// the device cannot sample it.
    GfxTextureSamplerParams MakeSamplerParams(int dimension, bool hasMipMaps, int sRGB, int shadowSamplingMode, bool npot) const;
    /// Point filtering when the device cannot filter the format linearly (judged on the format it samples the
    /// texture format as, along its fallback chain; nothing changes when no format in the chain can be sampled).
    void CheckFilterSupport(TextureFormat format);
    /// The same for a render texture format (the chain followed for rendering).
    void CheckRenderTextureFilterSupport(RenderTextureFormat format);

    static const char* GetTypeString() { return "GLTextureSettings"; }
    /// The six fields in order (version 2); a type-tree read of version 1 data takes "m_WrapMode" for all
    /// three wrap modes.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// MakeSamplerParams, then `GfxDevice::SetTextureParams` for the texture.
    void Apply(GfxDevice& device, TextureID texture, int dimension, bool hasMipMaps, int sRGB, int shadowSamplingMode,
               bool npot) const;
};

/// Stores both limits; min <= 0 and max > 16 are reported as errors but stored all the same.
void SetGlobalAnisoLimits(int minAniso, int maxAniso);
void GetGlobalAnisoLimits(int& minAniso, int& maxAniso);
/// Stores the mode and the limits it implies when it changed (or `force` is set). Returns true when it did, so
/// the caller re-applies the settings of every live texture.
bool SetAnisotropicFilteringModeLimits(int mode, bool force);
int GetAnisotropicFilteringMode();

/// Number of top mip levels that uploads skip. Returns true when the value changed (the caller then reloads the
/// textures when asked to).
bool StoreMasterTextureLimit(int limit);
int GetMasterTextureLimit();

class Texture;
/// The map from a device texture ID back to its texture (main thread). Registering an ID that is already
/// present keeps the existing entry.
void RegisterTextureID(TextureID id, Texture* texture);
/// Forgets every entry (start-up and shutdown of the texture classes).
void ClearTextureRegistry();
void UnregisterTextureID(TextureID id);
Texture* FindTextureByID(TextureID id);
