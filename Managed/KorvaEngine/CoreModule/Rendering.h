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
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

struct VelmirArray;
struct VelmirException;
struct VelmirString;

namespace KorvaEngine
{
struct ComputeBuffer;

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
    /// A plain texture's size cannot change: NotImplementedException; a render texture's setters apply.
    void set_width(int32_t value);
    void set_height(int32_t value);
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
    // Creation flag bits the descriptor's properties set: sRGB, made from a script, dynamically scalable; and the
    // flags every new descriptor starts with.
    static constexpr uint32_t kFlagSRGB = 0x4;
    static constexpr uint32_t kFlagCreatedFromScript = 0x20;
    static constexpr uint32_t kFlagDynamicallyScalable = 0x400;
    static constexpr uint32_t kNewFlags = 0x82;
    // The depth bits of each depth index.
    static constexpr int32_t kDepthBits[3] = {0, 16, 24};

    int32_t width;
    int32_t height;
    int32_t msaaSamples;
    int32_t volumeDepth;
    int32_t colorFormat;          // RenderTextureFormat; 7 is the device's default colour format
    int32_t depthBufferBitsIndex; // 0 none, 1 16-bit, 2 24-bit
    int32_t dimension;            // 2 for a plain 2D texture
    int32_t shadowSamplingMode;
    int32_t vrUsage;
    uint32_t flags;
    uint32_t memoryless;

    /// The constructor's body: one sample, one slice, 2D, the new flags.
    void Construct(int32_t inWidth, int32_t inHeight, int32_t format, int32_t depthBits);
    /// The depth bits of the index (IndexOutOfRangeException outside 0..2); the setter stores the index of 0 bits for
    /// a value <= 0, of 16 for <= 16, else of 24.
    int32_t get_depthBufferBits();
    void set_depthBufferBits(int32_t value);
    static int32_t DepthIndexFromBits(int32_t bits) { return bits <= 0 ? 0 : bits <= 16 ? 1 : 2; }
    bool get_sRGB() { return (flags & kFlagSRGB) != 0; }
    void set_sRGB(bool value) { SetOrClearFlag(kFlagSRGB, value); }
    bool get_useDynamicScale() { return (flags & kFlagDynamicallyScalable) != 0; }
    void set_useDynamicScale(bool value) { SetOrClearFlag(kFlagDynamicallyScalable, value); }
    bool get_createdFromScript() { return (flags & kFlagCreatedFromScript) != 0; }
    void set_createdFromScript(bool value) { SetOrClearFlag(kFlagCreatedFromScript, value); }
    void SetOrClearFlag(uint32_t flag, bool value) { flags = value ? flags | flag : flags & ~flag; }
    /// ArgumentException naming the field for a width, height or volume depth <= 0, a sample count other than 1, 2,
    /// 4 or 8, or depth bits other than 0, 16 or 24 (an index outside 0..2).
    void Validate() const;
};
static_assert(sizeof(RenderTextureDescriptor) == 44, "the engine's descriptor layout");

// KorvaEngine.RenderBuffer: a colour or depth surface of a render texture (its instance ID and the surface).
struct RenderBuffer
{
    int32_t renderTextureInstanceID;
    void* bufferPtr;
};
static_assert(sizeof(RenderBuffer) == 16, "two pointer-width words");

struct RenderTexture : Texture
{
    // RenderTextureFormat 7: the device's default colour format. RenderTextureReadWrite: 0 by the colour space,
    // 1 linear, 2 sRGB.
    static constexpr int32_t kDefaultFormat = 7;
    static constexpr int32_t kReadWriteDefault = 0;
    static constexpr int32_t kReadWriteLinear = 1;
    static constexpr int32_t kReadWriteSRGB = 2;
    // FormatUsage 3: rendering into the format.
    static constexpr int32_t kFormatUsageRender = 3;

    // The constructors' bodies. From a description (validated first) or a copy of another render texture's
    // (ArgumentNullException for null); from a graphics format (an unsupported one logs an error and leaves the
    // object without an engine texture); from a render-texture format and read-write mode (0: sRGB when the
    // active colour space is linear).
    void Construct(RenderTextureDescriptor descriptor);
    void Construct(RenderTexture* source);
    void ConstructWithGraphicsFormat(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat);
    void Construct(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite);
    void Construct(int32_t width, int32_t height, int32_t depth, int32_t format)
    {
        Construct(width, height, depth, format, kReadWriteDefault);
    }
    void Construct(int32_t width, int32_t height, int32_t depth)
    {
        Construct(width, height, depth, kDefaultFormat, kReadWriteDefault);
    }
    static RenderTexture* New(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t readWrite);

    int32_t get_width();
    void set_width(int32_t value);
    int32_t get_height();
    void set_height(int32_t value);
    void set_depth(int32_t bits);
    int32_t get_format();
    void set_format(int32_t format);
    RenderTextureDescriptor get_descriptor();
    RenderBuffer get_colorBuffer();
    RenderBuffer get_depthBuffer();
    void MarkRestoreExpected();

    /// A pooled texture of the description after Validate (the created-from-script flag added); null when the
    /// engine has none to give.
    static RenderTexture* GetTemporary(RenderTextureDescriptor descriptor);
    /// A pooled 2D texture: sRGB unless `readWrite` is linear, dynamically scalable when asked; depth bits <= 0
    /// give no depth buffer, <= 16 a 16-bit one, else 24-bit.
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format, int32_t readWrite,
                                       int32_t antiAliasing, int32_t memorylessMode, int32_t vrUsage, bool useDynamicScale);
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t format)
    {
        return GetTemporary(width, height, depthBits, format, kReadWriteDefault, 1, 0, 0, false);
    }
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBits)
    {
        return GetTemporary(width, height, depthBits, kDefaultFormat);
    }
    static RenderTexture* GetTemporary(int32_t width, int32_t height) { return GetTemporary(width, height, 0, kDefaultFormat); }
    /// Makes `texture` the active render target; null activates the screen.
    static void SetActive(RenderTexture* texture);
    /// Hands a temporary back to the pool; null is ignored by the engine.
    static void ReleaseTemporary(RenderTexture* temporary);

private:
    void Create();
    void SetRenderTextureDescriptor(const RenderTextureDescriptor& descriptor);
    void SetSRGBReadWrite(bool sRGB);
};

// KorvaEngine.Cubemap: a cube texture made from script code.
struct Cubemap : Texture
{
    /// An unsupported graphics format (usage 0) logs an error and leaves the object without an engine texture.
    void ConstructWithGraphicsFormat(int32_t width, int32_t graphicsFormat, int32_t flags);
    /// `flags` is the creation flag value (1: mip chain); KorvaException when the engine cannot make the texture.
    void Construct(int32_t width, int32_t textureFormat, int32_t flags, void* nativeTexture);
    void Construct(int32_t width, int32_t textureFormat, int32_t flags) { Construct(width, textureFormat, flags, nullptr); }

private:
    void Create(int32_t width, int32_t graphicsFormat, int32_t flags, void* nativeTexture);
};

// KorvaEngine.Texture3D and KorvaEngine.Texture2DArray: volume and layered textures made from script code.
struct Texture3D : Texture
{
    /// An unsupported graphics format (usage 0) logs an error and leaves the object without an engine texture.
    void ConstructWithGraphicsFormat(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags);
    /// Linear (never sRGB); KorvaException when the engine cannot make the texture.
    void Construct(int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain);
    /// Uploads the pixels (rebuilding the mips when asked, dropping the readable copy when `makeNoLongerReadable`);
    /// KorvaException when not readable.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void Apply() { Apply(true, false); }
    /// Writes `colors` (Color[], x fastest, then y, then z) into mip level `mipLevel` of the readable copy;
    /// ArgumentNullException for null, KorvaException when not readable.
    void SetPixels(VelmirArray* colors, int32_t mipLevel);
    void SetPixels(VelmirArray* colors) { SetPixels(colors, 0); }

private:
    void Create(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags);
};

struct Texture2DArray : Texture
{
    void ConstructWithGraphicsFormat(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags);
    /// sRGB unless `linear`; KorvaException when the engine cannot make the texture.
    void Construct(int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain, bool linear);
    void Construct(int32_t width, int32_t height, int32_t depth, int32_t textureFormat, bool mipChain)
    {
        Construct(width, height, depth, textureFormat, mipChain, false);
    }

private:
    void Create(int32_t width, int32_t height, int32_t depth, int32_t graphicsFormat, int32_t flags);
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
    /// Binds `value`'s device buffer to the buffer property `name` (null or released: none).
    void SetBuffer(VelmirString* name, ComputeBuffer* value);
};

struct SystemInfo
{
    /// The OperatingSystemFamily code of the running system (1-3: the desktop families).
    static int32_t get_operatingSystemFamily() { return GetOperatingSystemFamily(); }
    static int32_t get_graphicsShaderLevel() { return GetGraphicsShaderLevel(); }
    static bool get_supportsImageEffects() { return SupportsImageEffects(); }
    static bool get_supports3DTextures();
    static bool get_supportsComputeShaders() { return SupportsComputeShaders(); }
    static int32_t get_supportedRandomWriteTargetCount();
    static bool SupportsImageEffects();
    static bool SupportsComputeShaders();
    static int32_t GetGraphicsShaderLevel();
    static int32_t GetOperatingSystemFamily();
    /// Whether the device renders into RenderTextureFormat `format`; ArgumentException for a value that is no
    /// render-texture format.
    static bool SupportsRenderTextureFormat(int32_t format);
    /// Whether graphics format `format` supports FormatUsage `usage` on the device.
    static bool IsFormatSupported(int32_t format, int32_t usage);
};

struct Graphics
{
    /// Makes the colour and depth buffers of `texture` the render target (a null or destroyed one: the screen);
    /// ArgumentException when the engine refuses the buffers.
    static void SetRenderTarget(RenderTexture* texture, int32_t mipLevel, int32_t face, int32_t depthSlice);
    static void SetRenderTarget(RenderTexture* texture) { SetRenderTarget(texture, 0, -1, 0); }
    static void ClearRandomWriteTargets();
    /// Draws submesh `materialIndex` (-1: all) of `mesh` with the pass of the last Material.SetPass;
    /// ArgumentNullException for a null or destroyed mesh.
    static void DrawMeshNow(Object* mesh, Matrix4x4 matrix, int32_t materialIndex);
    static void DrawMeshNow(Object* mesh, Matrix4x4 matrix) { DrawMeshNow(mesh, matrix, -1); }
    /// Copies `source` into `destination` (null: the screen).
    static void Blit(Texture* source, RenderTexture* destination);
    /// Draws `source` into `destination` with pass `pass` of `material` (-1: every pass); ArgumentNullException
    /// for a null material.
    static void Blit(Texture* source, RenderTexture* destination, Material* material, int32_t pass);
    static void Blit(Texture* source, RenderTexture* destination, Material* material) { Blit(source, destination, material, -1); }
    /// Draws `source` into `destination` with `material`, sampling at each texel offset of the Vector2[]:
    /// NullReferenceException for a null array, ArgumentException for an empty one.
    static void BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, VelmirArray* offsets);
    static void BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, const Vector2* offsets,
                             int32_t count);
    /// Binds `buffer` as random-write target `index`, its counter reset unless `preserveCounterValue`, checked in
    /// this order: ArgumentNullException for null, ObjectDisposedException for a released buffer,
    /// ArgumentOutOfRangeException for an index outside the device's random-write targets.
    static void SetRandomWriteTarget(int32_t index, ComputeBuffer* buffer, bool preserveCounterValue);
    static void SetRandomWriteTarget(int32_t index, ComputeBuffer* buffer) { SetRandomWriteTarget(index, buffer, false); }
    /// Draws MeshTopology `topology` with the counts in `bufferWithArgs` at byte `argsOffset`, with the pass of the
    /// last Material.SetPass; ArgumentNullException for a null buffer.
    static void DrawProceduralIndirect(int32_t topology, ComputeBuffer* bufferWithArgs, int32_t argsOffset);
    /// The most instances one instanced draw takes, read from the engine once (when the class's static state is
    /// first used, as its static constructor would).
    static int32_t GetMaxDrawMeshInstanceCount();
    /// Forgets the count read, for a new domain.
    static void ResetStaticState();

private:
    static int32_t s_MaxDrawMeshInstanceCount; // 0: not read yet
};

// KorvaEngine.GL: immediate-mode drawing with the pass of the last Material.SetPass, and the device's matrices.
struct GL
{
    // Primitive modes of Begin.
    static constexpr int32_t kTriangles = 4;
    static constexpr int32_t kTriangleStrip = 5;
    static constexpr int32_t kQuads = 7;
    static constexpr int32_t kLines = 1;
    static constexpr int32_t kLineStrip = 2;

    static void Vertex3(float x, float y, float z);
    static void Vertex(Vector3 v) { Vertex3(v.x, v.y, v.z); }
    static void TexCoord3(float x, float y, float z);
    static void TexCoord2(float x, float y) { TexCoord3(x, y, 0.0f); }
    static void MultiTexCoord3(int32_t unit, float x, float y, float z);
    static void MultiTexCoord2(int32_t unit, float x, float y) { MultiTexCoord3(unit, x, y, 0.0f); }
    /// ArgumentException for a mode other than 1, 2, 4, 5 or 7.
    static void Begin(int32_t mode);
    static void End();
    static void PushMatrix();
    static void PopMatrix();
    static void LoadIdentity();
    /// Projection over 0..1 in x and y.
    static void LoadOrtho();
    static void LoadProjectionMatrix(Matrix4x4 matrix);
    /// `projection` converted to the device's clip-space conventions.
    static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 projection, bool renderIntoTexture);
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor)
    {
        Clear(clearDepth, clearColor, backgroundColor, 1.0f);
    }
};
} // namespace KorvaEngine
