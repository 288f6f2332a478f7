// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script face of shaders, materials, textures (2D, render and cube), the texture format conversions, the
// device's capabilities, the material blits and immediate-mode drawing, each a binding wrapper over the engine's
// rendering natives. Property names are looked up per call (Shader::PropertyToID). Managed code decides the
// creation arguments of textures (graphics format and creation flags), raises KorvaException when a creation fails
// and checks that a 2D texture is readable before its pixels are touched. Instance members raise
// NullReferenceException on a destroyed object through their natives. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

struct VelmirArray;
struct VelmirException;
struct VelmirString;

namespace KorvaEngine
{
struct Shader : Object
{
    /// The engine's identifier of a shader property name; -1 for null.
    static int32_t PropertyToID(VelmirString* name);
    static int32_t PropertyToID(const char* name);
    bool get_isSupported();
};

namespace Experimental::Rendering
{
// Conversions between the texture formats scripts name and the engine's graphics formats.
struct GraphicsFormatUtility
{
    /// The graphics format of TextureFormat `format`, its sRGB form when `sRGB` and the format has one.
    static int32_t GetGraphicsFormat(int32_t textureFormat, bool sRGB);
    static bool IsSRGBFormat(int32_t graphicsFormat);
    /// The RenderTextureFormat the graphics format corresponds to.
    static int32_t GetRenderTextureFormat(int32_t graphicsFormat);
    /// Whether textures of the format need the extra creation flag 0x40: no format does.
    static bool NeedsExtraCreationFlag(int32_t) { return false; }
};
} // namespace Experimental::Rendering

struct Texture : Object
{
    // TextureCreationFlags: 1 makes a mip chain, 0x40 is the extra flag some formats need.
    static constexpr int32_t kCreationMipChain = 1;
    static constexpr int32_t kCreationExtraFlag = 0x40;

    int32_t get_width();
    int32_t get_height();
    /// A plain texture's size cannot change: NotImplementedException (render textures have their own).
    [[noreturn]] void set_width(int32_t value);
    [[noreturn]] void set_height(int32_t value);
    /// (1 / width, 1 / height); the height is negative for a texture stored upside down.
    Vector2 get_texelSize();
    int32_t get_wrapMode();
    void set_wrapMode(int32_t value);
    void set_filterMode(int32_t value);
    void set_anisoLevel(int32_t value);

    /// Whether the device supports graphics format `format` for `usage`; else an error naming the texture and the
    /// format is logged (with the texture as context) and the answer is false.
    bool ValidateFormat(int32_t format, int32_t usage);
    /// A new KorvaException (not raised) saying that the texture's pixels cannot be read from scripts.
    static VelmirException* CreateNonReadableException(Texture* texture);
};

struct Texture2D : Texture
{
    // TextureFormat 4: 8-bit RGBA, the default format.
    static constexpr int32_t kDefaultFormat = 4;

    /// The constructors' bodies: an engine texture of the size and format (converted to a graphics format, sRGB
    /// unless `linear`) with a mip chain when asked; KorvaException when the engine cannot make it.
    void Construct(int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear);
    void Construct(int32_t width, int32_t height) { Construct(width, height, kDefaultFormat, true, false); }
    static Texture2D* New(int32_t width, int32_t height, int32_t textureFormat, bool mipChain, bool linear);
    static Texture2D* New(int32_t width, int32_t height) { return New(width, height, kDefaultFormat, true, false); }

    /// A new Color[] of the whole of mip level `mipLevel` (at least 1 x 1); KorvaException when not readable.
    VelmirArray* GetPixels(int32_t mipLevel);
    VelmirArray* GetPixels() { return GetPixels(0); }
    /// Writes one pixel of the readable copy (uploaded by Apply); KorvaException when not readable.
    void SetPixel(int32_t x, int32_t y, Color color);
    /// The colour at (u, v) filtered between the four nearest pixels; KorvaException when not readable.
    Color GetPixelBilinear(float u, float v);
    /// Uploads the readable copy (rebuilding the mips when asked; dropping the copy when `makeNoLongerReadable`);
    /// KorvaException when not readable.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void Apply() { Apply(true, false); }
    static Texture2D* get_whiteTexture();

private:
    void CheckReadable();
};

// KorvaEngine.RenderTextureDescriptor: the engine's render texture description, read in place by the bindings.
struct RenderTextureDescriptor
{
    int32_t width;
    int32_t height;
    int32_t msaaSamples;
    int32_t volumeDepth;
    int32_t colorFormat;     // RenderTextureFormat; 7 is the device's default colour format
    int32_t depthBufferBits; // stored as an index: 0 none, 1 16-bit, 2 24-bit
    int32_t dimension;       // 2 for a plain 2D texture
    int32_t shadowSamplingMode;
    int32_t vrUsage;
    uint32_t flags;
    uint32_t memoryless;
};
static_assert(sizeof(RenderTextureDescriptor) == 44, "the engine's descriptor layout");

struct RenderTexture : Texture
{
    // RenderTextureFormat 7: the device's default colour format.
    static constexpr int32_t kDefaultFormat = 7;

    int32_t get_format();
    /// A pooled texture of the description: ArgumentException for a width, height or volume depth <= 0, a sample
    /// count other than 1, 2, 4 or 8, or a depth index other than 0..2; null when the engine has none to give.
    static RenderTexture* GetTemporary(RenderTextureDescriptor descriptor);
    /// A pooled 2D texture of one sample, sRGB (read-write 0), without dynamic scale; depth bits <= 0 give no depth
    /// buffer, <= 16 a 16-bit one, else 24-bit.
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format);
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBits) { return GetTemporary(width, height, depthBits, kDefaultFormat); }
    static RenderTexture* GetTemporary(int32_t width, int32_t height) { return GetTemporary(width, height, 0, kDefaultFormat); }
    /// Makes `texture` the active render target; null activates the screen.
    static void SetActive(RenderTexture* texture);
    /// Hands a temporary back to the pool; null is ignored by the engine.
    static void ReleaseTemporary(RenderTexture* temporary);
};

struct Material : Object
{
    /// A new material over `shader`: the wrapper is allocated and bound to a new engine material (the engine's
    /// error shader stands in for a missing one).
    static Material* New(Shader* shader);
    /// A new material copying `source`.
    static Material* New(Material* source);

    // The constructors' bodies: bind this wrapper to a new engine material over `shader`, a copy of `source`, or
    // (the text is ignored) one over the error shader.
    void Construct(Shader* shader);
    void Construct(Material* source);
    void Construct(VelmirString* contents);

    Shader* get_shader();
    /// The texture of the main texture property "_MainTex".
    Texture* get_mainTexture();
    Texture* GetTexture(VelmirString* name);
    bool HasProperty(VelmirString* name);
    void EnableKeyword(VelmirString* keyword);
    void DisableKeyword(VelmirString* keyword);
    int32_t get_passCount();
    bool SetPass(int32_t pass);
    void SetFloat(VelmirString* name, float value);
    void SetFloat(const char* name, float value);
    /// Stored as the float of the same value.
    void SetInt(VelmirString* name, int32_t value);
    void SetColor(VelmirString* name, Color value);
    void SetColor(int32_t nameID, Color value);
    /// Stored as a colour of the same four components.
    void SetVector(VelmirString* name, Vector4 value);
    void SetVector(const char* name, Vector4 value);
    void SetMatrix(VelmirString* name, Matrix4x4 value);
    void SetMatrix(int32_t nameID, Matrix4x4 value);
    void SetMatrix(const char* name, const Matrix4x4& value);
    void SetTexture(VelmirString* name, Texture* value);
    void SetTexture(const char* name, Texture* value);
};

struct SystemInfo
{
    static bool SupportsImageEffects();
    static bool SupportsComputeShaders();
    static int32_t GetGraphicsShaderLevel();
    /// Whether the device renders into RenderTextureFormat `format`.
    static bool SupportsRenderTextureFormat(int32_t format);
};

struct Graphics
{
    /// Copies `source` into `destination` (null: the screen).
    static void Blit(Texture* source, RenderTexture* destination);
    /// Draws `source` into `destination` with pass `pass` of `material` (-1: every pass); ArgumentNullException
    /// for a null material.
    static void Blit(Texture* source, RenderTexture* destination, Material* material, int32_t pass);
    static void Blit(Texture* source, RenderTexture* destination, Material* material) { Blit(source, destination, material, -1); }
    /// Draws `source` into `destination` with `material`, sampling at each of the `count` texel offsets.
    static void BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, const Vector2* offsets, int32_t count);
};
} // namespace KorvaEngine
