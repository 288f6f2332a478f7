// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The CPU-writable 2D textures of realtime GI: the output atlases (irradiance, directionality) and the debug
// views of GI inputs, each a hidden Texture2D named after its size and type with a format, usage mode, colour
// space and filter fixed per GI texture type, and all pixel bytes zero. Main thread.
#pragma once

#include <cstdint>

class Texture2D;

/// The GI texture types.
enum GITextureType : int32_t
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
    kGITextureBakedUVOverlap = 13,
};

/// Hide flags of GI textures: hidden, never saved, kept when unused assets are unloaded.
inline constexpr uint32_t kGITextureHideFlags = 61;

/// A new width × height texture of `type`, zero-filled and uploaded; null (after destroying the half-made object)
/// when the texture refuses the size or format. An unlisted type logs "Explicitly handle all the GI texture types
/// in BuildSystemTexture." and gets an RGBA linear texture without a name suffix. The caller owns the object.
Texture2D* BuildSystemTexture(int width, int height, int type);

/// The texture format a type is built in (22 RGB9E5 or 4 RGBA32 for irradiance, by the selected output format).
int32_t GetGISystemTextureFormat(int type);
