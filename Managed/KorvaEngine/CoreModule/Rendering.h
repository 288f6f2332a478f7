// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script face of shaders, materials, textures, render textures, the device's capabilities and the material
// blits: the members the camera image effects call, each a binding wrapper over the engine's rendering natives.
// Property names are looked up per call (Shader::PropertyToID). Instance members raise NullReferenceException on a
// destroyed object through their natives. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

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

struct Texture : Object
{
    int32_t get_width();
    int32_t get_height();
    /// (1 / width, 1 / height); the height is negative for a texture stored upside down.
    Vector2 get_texelSize();
    void set_filterMode(int32_t value);
    void set_anisoLevel(int32_t value);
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

    Shader* get_shader();
    int32_t get_passCount();
    bool SetPass(int32_t pass);
    void SetFloat(const char* name, float value);
    void SetVector(const char* name, Vector4 value);
    void SetMatrix(const char* name, const Matrix4x4& value);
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
