// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The reference-counted objects of our Metal-shaped layer (namespace `metal`): the base with retain/release, the
// `Ref<T>` holder, resource enums and the buffer and texture interfaces. No Vulkan type appears here: the
// implementations live in MetalVulkan.h, included only by this folder's .cpp files.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace metal
{
/// Base of every layer object. Created with one reference owned by the creator; the last Release deletes it.
/// Retain and Release may be called from any thread (the completion thread releases what command buffers held).
class Object
{
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int RefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    /// A debug name; used in the hazard checker's messages. Owner thread.
    void SetLabel(std::string label) { m_Label = std::move(label); }
    const std::string& Label() const { return m_Label; }

protected:
    Object() = default;
    virtual ~Object() = default;

private:
    std::atomic<int> m_RefCount{1};
    std::string m_Label;
};

/// Owns one reference. `Adopt` takes over the creator's reference; copying retains.
template <typename T> class Ref
{
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    static Ref Adopt(T* object)
    {
        Ref ref;
        ref.m_Object = object;
        return ref;
    }
    static Ref Share(T* object)
    {
        if (object != nullptr)
            object->Retain();
        return Adopt(object);
    }
    Ref(const Ref& other) : m_Object(other.m_Object)
    {
        if (m_Object != nullptr)
            m_Object->Retain();
    }
    Ref(Ref&& other) noexcept : m_Object(std::exchange(other.m_Object, nullptr)) {}
    template <typename U> Ref(Ref<U> other) : m_Object(other.Detach()) {}
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_Object, other.m_Object);
        return *this;
    }
    ~Ref()
    {
        if (m_Object != nullptr)
            m_Object->Release();
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    /// Gives up the reference without releasing it.
    T* Detach() { return std::exchange(m_Object, nullptr); }

private:
    T* m_Object = nullptr;
};

/// Where a resource's memory lives. Shared: CPU-visible and coherent, `Contents` valid until release.
/// Private: GPU only. Memoryless: render-pass-only attachments, backed by GPU memory here but, as on the platform,
/// never loaded, stored or copied: their samples live only while their pass runs.
enum class StorageMode
{
    Shared,
    Private,
    Memoryless,
};

class Heap;

/// A buffer of `Length` bytes. CPU writes through `Contents` are not tracked (as on the platform).
class Buffer : public Object
{
public:
    size_t Length() const { return m_Length; }
    StorageMode Storage() const { return m_Storage; }
    /// The mapped bytes of a shared buffer (valid until the last release), null for other storage modes.
    void* Contents() const { return m_Contents; }
    /// The heap the buffer was placed in, or null.
    virtual Heap* GetHeap() const { return nullptr; }
    /// A buffer of a heap: gives its bytes back to the heap for later placements, which may then overlap them, so
    /// its contents are undefined from the next placement on and it must no longer be used by new commands. An error
    /// for a buffer of no heap; once only (later calls do nothing). Any thread.
    virtual void MakeAliasable();
    virtual bool IsAliasable() const { return false; }

protected:
    Buffer(size_t length, StorageMode storage) : m_Length(length), m_Storage(storage) {}
    void* m_Contents = nullptr;

private:
    size_t m_Length;
    StorageMode m_Storage;
};

/// The hazard checker (off by default, on in tests). The platform does not track CPU writes through `Contents`;
/// the device reports its own writes here, and a write into a range that a command buffer read by an encoded command
/// and has not completed yet is logged as an error naming the buffer's label. Any thread.
void SetHazardCheckingEnabled(bool enabled);
void NoteCpuWrite(const Buffer& buffer, size_t offset, size_t length);

enum class PixelFormat
{
    Invalid,
    RGBA8Unorm,
    BGRA8Unorm,
    RGBA16Float,
    RGBA32Float,
    R8Unorm,
    RG8Unorm,
    RGBA8Unorm_sRGB,
    BGRA8Unorm_sRGB,
    Depth32Float,
    R16Unorm,
    A8Unorm, // stored as one 8-bit channel that shaders read as alpha
    // Extended-range wide colour: 10-bit channels n meaning (n - 384) / 510, so -0.75 to 1.25. Vulkan has no
    // equivalent: stored as RGBA16Float (linear values for the sRGB forms) and converted at upload and readback.
    BGRA10_XR,      // 8 bytes: blue, green, red, alpha, each in the high 10 bits of 16
    BGRA10_XR_sRGB, // the same, colour channels sRGB-encoded
    BGR10_XR,       // 4 bytes: blue in bits 0..9, green 10..19, red 20..29; alpha 1
    BGR10_XR_sRGB,  // the same, sRGB-encoded
    // 8-bit stencil. Vulkan binds depth and stencil of one pass as one image: a stencil texture is paired with the
    // depth texture it is first used with and from then on lives in that texture's image.
    Stencil8,
    // Block-compressed formats, each the platform's pixel format towards callers (sizes, copy rules, labels). BC
    // formats are stored natively when the driver samples them; PVRTC, ETC2 and EAC (which Vulkan lacks or lavapipe
    // does not sample) and ASTC are emulated: decoded on upload into RGBA8 (RGBA8 sRGB for the sRGB forms). See
    // SupportsTextureFormat and SetTextureBlockDecoder.
    BC1_RGBA,
    BC1_RGBA_sRGB,
    BC2_RGBA,
    BC2_RGBA_sRGB,
    BC3_RGBA,
    BC3_RGBA_sRGB,
    BC4_RUnorm,
    BC5_RGUnorm,
    BC6H_RGBUfloat,
    BC7_RGBAUnorm,
    BC7_RGBAUnorm_sRGB,
    PVRTC_RGB_2BPP,
    PVRTC_RGB_2BPP_sRGB,
    PVRTC_RGBA_2BPP,
    PVRTC_RGBA_2BPP_sRGB,
    PVRTC_RGB_4BPP,
    PVRTC_RGB_4BPP_sRGB,
    PVRTC_RGBA_4BPP,
    PVRTC_RGBA_4BPP_sRGB,
    EAC_R11Unorm,
    EAC_R11Snorm,
    EAC_RG11Unorm,
    EAC_RG11Snorm,
    ETC2_RGB8,
    ETC2_RGB8_sRGB,
    ETC2_RGB8A1,
    ETC2_RGB8A1_sRGB,
    EAC_RGBA8,
    EAC_RGBA8_sRGB,
    ASTC_4x4_LDR,
    ASTC_4x4_sRGB,
    ASTC_5x5_LDR,
    ASTC_5x5_sRGB,
    ASTC_6x6_LDR,
    ASTC_6x6_sRGB,
    ASTC_8x8_LDR,
    ASTC_8x8_sRGB,
    ASTC_10x10_LDR,
    ASTC_10x10_sRGB,
    ASTC_12x12_LDR,
    ASTC_12x12_sRGB,
    // One- and two-channel float formats and the packed ones, stored as Vulkan stores them.
    R16Float,
    RG16Float,
    R32Float,
    RG32Float,
    B5G6R5Unorm, // 16 bits: red in bits 11..15, green 5..10, blue 0..4
    // The next two are rendered into through a stand-in image the layer packs (MetalPackedTargets.cpp).
    ABGR4Unorm,  // 16 bits: red in bits 12..15, green 8..11, blue 4..7, alpha 0..3
    RGB9E5Float, // 32 bits: red, green, blue mantissas in bits 0..8, 9..17, 18..26, shared exponent 27..31
    // Packed formats, their channels named from the lowest bits up as above; stored in the Vulkan format of the same
    // bits.
    A1BGR5Unorm,  // 16 bits: alpha in bit 0, blue 1..5, green 6..10, red 11..15
    RGB10A2Unorm, // 32 bits: red in bits 0..9, green 10..19, blue 20..29, alpha 30..31
    RG11B10Float, // 32 bits: unsigned floats, red in bits 0..10, green 11..21 (11 bits), blue 22..31 (10 bits)
    RGBA16Unorm,
    RG16Unorm,
    // Unsigned integer formats: not blended, filtered or mipmapped; cleared to the clear colour's values as integers.
    R32Uint,
    RG32Uint,
    RGBA32Uint,
    RGBA16Uint,
    // 8-bit sRGB formats of one and two channels. Where the driver lacks them they are stored as RGBA8 sRGB, with the
    // platform's sizes towards callers: uploads are widened, readback narrowed, and samplers read the missing
    // channels as 0 (alpha 1).
    R8Unorm_sRGB,
    RG8Unorm_sRGB,
    // Two texels in a 32-bit block sharing red and blue: bytes green of the left texel, blue, green of the right
    // texel, red. A block format towards callers (rows of blocks; a level of odd width ends in a whole block),
    // emulated: decoded on upload into RGBA8.
    GBGR422,
};

/// The block of a block-compressed format: texels across and down, bytes. PVRTC's blocks are 8 x 4 (2 bits per
/// pixel) or 4 x 4 (4 bits) texels of 8 bytes, and a PVRTC level holds at least 16 x 8 or 8 x 8 texels' worth of
/// blocks (the format's rule). Uncompressed formats: {1, 1, bytes per pixel}.
struct PixelFormatBlock
{
    uint32_t width;
    uint32_t height;
    uint32_t bytes;
};
PixelFormatBlock BlockOf(PixelFormat format);
/// Whether `format` is a block format: block-compressed (BC1 to ASTC 12 x 12) or GBGR422.
bool IsCompressedFormat(PixelFormat format);
/// Whether `format` is PVRTC: uploaded whole levels at a time, rows and images given as 0 bytes.
bool IsPVRTCFormat(PixelFormat format);
/// Whether `format` is one of the sRGB-encoded forms (the compressed ones and the 8-bit colour ones).
bool IsSRGBPixelFormat(PixelFormat format);
/// Bytes of a width x height level of `format`: rows of blocks for compressed formats (PVRTC with its minimum
/// size), width x bytes per pixel per row otherwise.
size_t LevelByteSize(PixelFormat format, uint32_t width, uint32_t height);

/// Decodes a width x height image of PVRTC, ETC2 or EAC blocks (`size` bytes, the whole image's blocks) into tightly
/// packed RGBA8 texels; false when it cannot. The layer has no decoders of these families: the device installs the
/// engine's (SetTextureBlockDecoder). Called on the thread that uploads.
using TextureBlockDecoder = bool (*)(PixelFormat format, uint32_t width, uint32_t height, const void* blocks, size_t size,
                                     void* rgba8);
/// Installs the decoder of the emulated PVRTC, ETC2 and EAC formats (null removes it); main thread, before textures
/// of those formats are made.
void SetTextureBlockDecoder(TextureBlockDecoder decoder);
TextureBlockDecoder GetTextureBlockDecoder();

/// Whether `format` is one of the extended-range formats (stored as RGBA16Float, converted at upload and readback).
inline bool IsExtendedRangeFormat(PixelFormat format)
{
    return format == PixelFormat::BGRA10_XR || format == PixelFormat::BGRA10_XR_sRGB || format == PixelFormat::BGR10_XR ||
           format == PixelFormat::BGR10_XR_sRGB;
}

/// Whether `format` holds unsigned integers (R32Uint, RG32Uint, RGBA32Uint, RGBA16Uint).
inline bool IsUnsignedIntegerFormat(PixelFormat format)
{
    return format >= PixelFormat::R32Uint && format <= PixelFormat::RGBA16Uint;
}

/// The platform's blendable colour formats (a pipeline may blend into them) and its renderable ones (those and the
/// 32-bit integer formats and RGBA32Float): what copies and grabs may draw into.
bool IsBlendableFormat(PixelFormat format);
bool IsRenderableFormat(PixelFormat format);

/// Whether `format` holds depth (its textures are depth attachments and copy their depth aspect).
inline bool IsDepthFormat(PixelFormat format)
{
    return format == PixelFormat::Depth32Float;
}

/// Whether `format` holds stencil only (its textures are stencil attachments and copy their stencil aspect).
inline bool IsStencilFormat(PixelFormat format)
{
    return format == PixelFormat::Stencil8;
}

/// Bytes per pixel of an uncompressed format as callers lay it out (uploads, readback rows), 0 for Invalid and for
/// the compressed formats (whose sizes are BlockOf's).
size_t BytesPerPixel(PixelFormat format);

enum class TextureType
{
    Type2D,
    Type2DArray,
    TypeCube,          // six slices (+X, -X, +Y, -Y, +Z, -Z), square
    Type2DMultisample, // one level and one slice of `sampleCount` samples; rendered into and resolved, never copied
    Type3D,            // `depth` planes at level 0, halved per level; sampled, copied, rendered into a plane at a time
};

struct TextureDescriptor
{
    TextureType textureType = TextureType::Type2D;
    PixelFormat format = PixelFormat::RGBA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t depth = 1;       // Type3D only
    uint32_t arrayLength = 1; // cube textures: 1 (their six faces are slices 0..5); 3D textures: 1
    uint32_t sampleCount = 1; // above 1 only for Type2DMultisample
    StorageMode storage = StorageMode::Private;
    /// Only a render target: the drawables of a framebuffer-only layer. The layer itself reads them for the screen
    /// (`Layer::ReadScreen`); users of the device must not read them back.
    bool framebufferOnly = false;
    /// Slices the texture has: six per cube, else the array length.
    uint32_t SliceCount() const { return textureType == TextureType::TypeCube ? 6 * arrayLength : arrayLength; }
    /// Slices of one level, as uploads and copies name them: a 3D texture's slices are the depth planes of the level.
    uint32_t SlicesOfLevel(uint32_t level) const
    {
        return textureType == TextureType::Type3D ? std::max(depth >> std::min(level, 31u), 1u) : SliceCount();
    }
};

/// A rectangle of texels of one level.
struct Region
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

/// A run of levels or slices: `count` of them from `start`.
struct TextureRange
{
    uint32_t start = 0;
    uint32_t count = 1;
};

/// A 2D (array) texture. Its contents are reached through uploads, render passes, blit copies and samplers.
class Texture : public Object
{
public:
    const TextureDescriptor& Descriptor() const { return m_Descriptor; }
    /// A texture sharing this one's texels: `levels` and `slices` of it (its level and slice 0 are their starts), read
    /// as `format` and `type`. The format is this texture's or another colour format of the same bytes per pixel
    /// (both stored as laid out, neither block-compressed nor a packed render target); the type is 2D for one slice,
    /// a 2D array, a cube (of all six faces of a cube), or the texture's own type for 3D and multisample textures.
    /// Writes through either show in the other. Null with an error for any other shape, and for depth and stencil
    /// textures (whose image changes when they are paired). A view of a view is a view of the first texture. Any
    /// thread.
    virtual Ref<Texture> NewTextureView(PixelFormat format, TextureType type, TextureRange levels, TextureRange slices) = 0;
    /// As the buffer's: the heap the texture was placed in (a view's is its texture's), and making it aliasable.
    virtual Heap* GetHeap() const { return nullptr; }
    virtual void MakeAliasable();
    virtual bool IsAliasable() const { return false; }
    /// Writes `region` of `level` and `slice` from `bytes`, rows `bytesPerRow` apart (at least the region's width
    /// times the bytes per pixel); the copy has finished on return. Refused with an error for a region, level or
    /// slice outside the texture. As on the platform, nothing orders it against GPU work still reading the texture.
    /// Compressed formats: `bytes` are blocks, rows of blocks `bytesPerRow` apart (0: tightly packed), the region on
    /// block boundaries or reaching the level's edge; PVRTC takes whole levels with 0 bytes per row. Emulated formats
    /// are decoded first (an error when no decoder is installed or it fails).
    virtual void ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow) = 0;

protected:
    explicit Texture(const TextureDescriptor& descriptor) : m_Descriptor(descriptor) {}

private:
    TextureDescriptor m_Descriptor;
};

enum class SamplerMinMagFilter
{
    Nearest,
    Linear,
};

enum class SamplerMipFilter
{
    NotMipmapped, // level 0 only
    Nearest,
    Linear,
};

enum class SamplerAddressMode
{
    ClampToEdge,
    Repeat,
    MirrorRepeat,
    MirrorClampToEdge,
};

enum class CompareFunction
{
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always,
};

struct SamplerDescriptor
{
    SamplerMinMagFilter minFilter = SamplerMinMagFilter::Nearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilter::Nearest;
    SamplerMipFilter mipFilter = SamplerMipFilter::NotMipmapped;
    SamplerAddressMode sAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressMode::ClampToEdge;
    /// 1 to 16.
    uint32_t maxAnisotropy = 1;
    float lodMinClamp = 0.0f;
    float lodMaxClamp = 1000.0f;
    /// The depth comparison of comparison sampling (a shader's shadow sampler): the reference against each texel,
    /// the filter then blending the results. Never, the default, samples without comparison.
    CompareFunction compareFunction = CompareFunction::Never;
    std::string label;
};

/// An immutable sampler state; bound to render encoders by index.
class SamplerState : public Object
{
public:
    const SamplerDescriptor& Descriptor() const { return m_Descriptor; }

protected:
    explicit SamplerState(const SamplerDescriptor& descriptor) : m_Descriptor(descriptor) {}

private:
    SamplerDescriptor m_Descriptor;
};

enum class StencilOperation
{
    Keep,
    Zero,
    Replace,
    IncrementClamp,
    DecrementClamp,
    Invert,
    IncrementWrap,
    DecrementWrap,
};

struct StencilDescriptor
{
    CompareFunction compare = CompareFunction::Always;
    StencilOperation stencilFail = StencilOperation::Keep;
    StencilOperation depthFail = StencilOperation::Keep;
    StencilOperation depthStencilPass = StencilOperation::Keep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
};

/// Depth and stencil tests of a draw; a face without a descriptor passes its stencil test and keeps the value.
struct DepthStencilDescriptor
{
    CompareFunction depthCompare = CompareFunction::Always;
    bool depthWriteEnabled = false;
    bool hasFrontStencil = false;
    bool hasBackStencil = false;
    StencilDescriptor front;
    StencilDescriptor back;
};

/// An immutable depth-stencil state; set on render encoders (applied as dynamic state).
class DepthStencilState : public Object
{
public:
    explicit DepthStencilState(const DepthStencilDescriptor& descriptor) : m_Descriptor(descriptor) {}
    const DepthStencilDescriptor& Descriptor() const { return m_Descriptor; }

private:
    DepthStencilDescriptor m_Descriptor;
};

struct ClearColor
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
};

enum class LoadAction
{
    DontCare,
    Load,
    Clear,
};

enum class StoreAction
{
    DontCare,
    Store,
    /// Decided later through the encoder's SetColorStoreAction; DontCare if never decided.
    Unknown,
    /// Averages the samples into the attachment's resolve texture; the samples themselves are not kept.
    MultisampleResolve,
    StoreAndMultisampleResolve,
};

/// One colour attachment of a render pass: the texture's slice and level, its load and store actions.
struct RenderPassColorAttachment
{
    Ref<Texture> texture;
    uint32_t slice = 0;
    uint32_t level = 0;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::Store;
    ClearColor clearColor;
    /// Where a resolving store action writes: a single-sample texture of the same format and size.
    Ref<Texture> resolveTexture;
    uint32_t resolveSlice = 0;
    uint32_t resolveLevel = 0;
};

inline constexpr int kMaxColorAttachments = 8;

/// The depth attachment of a render pass (a texture of a depth format, or none).
struct RenderPassDepthAttachment
{
    Ref<Texture> texture;
    uint32_t slice = 0;
    uint32_t level = 0;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::DontCare;
    double clearDepth = 1.0;
    /// Where MultisampleResolve writes a multisampled depth texture's first sample: a single-sample depth texture
    /// of its size (level 0, slice 0).
    Ref<Texture> resolveTexture;
};

/// The stencil attachment of a render pass (a Stencil8 texture, or none). With a depth attachment as well, both
/// name the same slice and level, and the stencil texture is paired with that depth texture for good: a pass that
/// names it with another depth texture is refused with an error.
struct RenderPassStencilAttachment
{
    Ref<Texture> texture;
    uint32_t slice = 0;
    uint32_t level = 0;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::DontCare;
    uint32_t clearStencil = 0;
};

struct RenderPassDescriptor
{
    RenderPassColorAttachment colorAttachments[kMaxColorAttachments];
    RenderPassDepthAttachment depthAttachment;
    RenderPassStencilAttachment stencilAttachment;
};
} // namespace metal
