// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's own small textures, made in code when graphics start: neutral fills (white, black, red, grey, a
// flat normal map), the default texture of each dimension, lookup textures (attenuation, halo, a specular
// NdotH-by-roughness table, a grayscale ramp, random rotations) and dither masks. They are bound to the device's
// built-in texture parameters ("white", "bump", "_DitherMaskLOD2D", ...) and serve as the default texture records
// of material slots without a texture. The objects are never saved and never destroyed here: cleanup only forgets
// them. Main thread (graphics start-up, shutdown and rendering); the module state has no lock.
//
// The volume, 2D-array and cube-array defaults and the volume dither mask are not made (a device-dependent set
// would give rendered and headless runs different instance IDs): their entries, default records and bindings carry
// no texture, as on a device that cannot sample those kinds.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;
class Texture2D;
struct TexEnvValue;

/// Makes the whole set and binds the device's built-in texture parameters; nothing while the set exists.
void InitializeBuiltinTextures();
/// Forgets the set, the default table and the default records (the objects stay with the object system).
void CleanupBuiltinTextures();

/// The current references; null before set-up and after cleanup.
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Texture* GetBlackCubeTexture();
/// Looked up by the object names of the set ("KorvaWhite", "KorvaDitherMask2D", ...); null when absent.
Texture* FindBuiltinTexture(const char* name);
/// Require set-up.
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
/// The default texture's ID for a TextureDimension (0 none .. 6 cube array); 0 when the entry is empty.
TextureID GetDefaultTextureID(int dimension);
/// The default texture record of a dimension, or the flagged 2D record.
const TexEnvValue* GetDefaultTexEnv(int dimension, bool flagged);
