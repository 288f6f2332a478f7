// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script texture classes, registered as internal calls: KorvaEngine.Texture (sizes, sampler
// settings, texel size), KorvaEngine.Texture2D (creation from script, readability, Apply, pixel access, the built-in
// white texture), KorvaEngine.Texture3D (creation, readability, pixels, Apply), KorvaEngine.Cubemap and
// KorvaEngine.Texture2DArray (creation). Pixel reads need a readable texture; others raise
// KorvaEngine.KorvaException. Script creation of every kind goes through the factory installed here. Main thread
// (script calls).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

// Texture creation from script, through the installed factory: the four script texture classes.
enum ScriptTextureKind : int
{
    kScriptTexture2D = 0,
    kScriptCubemap = 1,
    kScriptTexture3D = 2,
    kScriptTexture2DArray = 3,
};
struct ScriptTextureInit
{
    int kind;
    int width, height, depth; // depth: 3D depth or array slices (1 otherwise)
    uint32_t textureFormat;   // TextureFormat of the requested GraphicsFormat
    uint32_t creationFlags;
    int imageCount;      // 1, or 6 for a cubemap
    bool mipChain;       // 3D and array textures: creation flags != 0
    void* nativeTexture; // 2D and cube: an existing native texture, or null
    int awakeKind;       // 2D: 2, cube: 4
};
class ScriptTextureFactory
{
public:
    virtual ~ScriptTextureFactory() = default;
    /// A new native object of the kind, registered with a new instance ID and reset; null on failure.
    virtual void* Create(int kind) = 0;
    virtual bool Initialize(void* texture, const ScriptTextureInit& init) = 0;
    virtual void Destroy(void* texture) = 0;
    /// Colour space (1 sRGB sampling), the managed wrapper attached, awake with mode 4.
    virtual void Finish(void* texture, ScriptingObjectPtr managed, int colorSpace) = 0;
    /// Texture3D's Apply for the script's texture (the native object of a script Texture3D): with
    /// `makeNoLongerReadable` the readable flag is cleared and its companion flag set, then the pixels are
    /// uploaded (mips regenerated when `updateMipmaps`) and the CPU copy of a texture that is not readable freed.
    virtual void ApplyTexture3D(void* texture, bool updateMipmaps, bool makeNoLongerReadable) = 0;
};
void SetScriptTextureFactory(ScriptTextureFactory* factory);
/// Applies a script Texture3D through the installed factory; logged when no texture library serves 3D textures.
void ApplyScriptTexture3D(void* texture, bool updateMipmaps, bool makeNoLongerReadable);
/// Creates and initialises a script texture; false on failure (a failed 2D texture leaves no object behind).
bool CreateScriptTexture(ScriptingObjectPtr managed, int kind, int width, int height, int depth, uint32_t graphicsFormat,
                         uint32_t creationFlags, void* nativeTexture);

/// Registers the bindings of the script texture classes above and installs the factory below; a binding family the
/// player's start-up registers.
void RegisterTexture2DBindings();
/// The factory RegisterTexture2DBindings installs for script-created textures of every kind.
ScriptTextureFactory& GetTextureScriptFactory();
