// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Internal to Platform/Metal: the process's Vulkan context and the Vulkan-backed resources. Included only by this
// folder's .cpp files, so Vulkan headers stay out of the public ones.
#pragma once

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Threads/Thread.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace metal
{
class CommandBufferVk;
class DescriptorPoolsVk;
class EncodingCommandBufferVk;

/// One Vulkan instance, device and queue per process, plus the completion thread; destroyed only by the shutdown. All command
/// queues of the layer submit to the one VkQueue, under `submitMutex` (Vulkan requires external synchronisation).
struct VulkanContext
{
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT validationMessenger = VK_NULL_HANDLE; // with KORVA_METAL_VALIDATION=1
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    std::vector<int> sampleCounts;
    bool samplerAnisotropy = false;
    bool textureCompressionBC = false;
    // Raster variants the driver offers: triangles drawn as lines, depth clamping, a bounded depth bias.
    bool fillModeNonSolid = false;
    bool depthClamp = false;
    bool depthBiasClamp = false;
    bool tessellationShader = false; // patch pipelines need it
    // The driver's image limits, for refusing textures it cannot make.
    uint32_t maxImageDimension2D = 0;
    uint32_t maxImageDimension3D = 0;
    uint32_t maxImageDimensionCube = 0;
    uint32_t maxImageArrayLayers = 0;
    uint32_t maxUniformBufferRange = 0;
    uint32_t minUniformBufferOffsetAlignment = 1;
    bool swapchains = false; // VK_KHR_swapchain enabled: a window was named before creation
    std::mutex submitMutex;

    // Submitted command buffers in submission order (one reference each), finished by the completion thread.
    std::mutex completionMutex;
    std::condition_variable completionChanged;
    std::deque<CommandBufferVk*> inFlight;
    bool completionsHeld = false;
    bool finishing = false;          // the completion thread is finishing and releasing a buffer it took off `inFlight`
    bool completionStopping = false; // the shutdown: the thread ends once nothing is in flight
    Thread completionThread;

    /// Submits `commandBuffer` (recording ended) and hands it to the completion thread; the caller holds the
    /// queue's order lock, so submissions follow enqueue order.
    bool Submit(CommandBufferVk& commandBuffer, VkCommandBuffer handle, VkFence fence);
    /// Records work with `record`, submits it and waits for it; for resource initialisation only.
    bool RunAndWait(const std::function<void(VkCommandBuffer)>& record);
    /// Memory of the first type with `properties` that `requirements` allow; VK_NULL_HANDLE when there is none or
    /// it is exhausted. The caller frees it.
    VkDeviceMemory Allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags properties);
};

/// The sample count the driver backs `sampleCount` with: the same when the driver offers it, else the next it offers
/// (a device profile may offer counts the driver lacks, such as 2 on lavapipe, so that callers' choices can be
/// tested); textures and pipelines of one count agree.
VkSampleCountFlagBits DriverSampleCount(const VulkanContext& context, uint32_t sampleCount);

/// The process's context, created on first call; null after logging what is missing, and after the shutdown. Any
/// thread.
VulkanContext* GetVulkanContext();
/// What the layer keeps with the context, released by the shutdown (each file's own).
void ReleaseDefaultSampledResources(VulkanContext& context);
void ReleaseRenderPipelineLayout(VulkanContext& context);
void ReleaseComputePipelineLayout(VulkanContext& context);
void ReleasePackingResources(VulkanContext& context);
/// The instance extensions named by SetWindowInstanceExtensions (MetalWindowTarget.cpp); empty without a window.
const std::vector<std::string>& WindowInstanceExtensions();
/// The completion thread's loop (MetalCommandBuffer.cpp): waits for each in-flight buffer's fence in order,
/// then finishes it (status, handlers, release of what it held) unless completions are held.
void RunCompletionLoop(VulkanContext& context);

class HeapVk;

/// Where a resource of a heap lies in the heap's memory. Its bytes go back to the heap when the resource is made
/// aliasable or destroyed, whichever comes first.
struct HeapPlacementVk
{
    Ref<HeapVk> heap;
    VkDeviceSize offset = 0;
    VkDeviceSize length = 0;
    std::atomic<bool> aliasable{false};
    /// Gives the bytes back once (true the first time); nothing without a heap.
    bool GiveBack();
};

/// A heap: one allocation of device memory (mapped for shared storage) whose ranges are placed first fit.
class HeapVk final : public Heap
{
public:
    HeapVk(VulkanContext& context, const HeapDescriptor& descriptor);
    ~HeapVk() override;
    bool IsValid() const { return m_Memory != VK_NULL_HANDLE; }
    size_t UsedSize() const override;
    size_t MaxAvailableSize(size_t alignment) const override;
    Ref<Buffer> NewBuffer(size_t length) override;
    Ref<Texture> NewTexture(const TextureDescriptor& descriptor) override;
    PurgeableState SetPurgeableState(PurgeableState state) override;

    VkDeviceMemory Memory() const { return m_Memory; }
    /// The mapped bytes of a shared heap, else null.
    void* Mapped() const { return m_Mapped; }
    /// Takes a range `requirements` allow into `placement` (which then holds the heap); false when the heap's
    /// memory type does not suit the resource or no free range is large enough.
    bool Place(const VkMemoryRequirements& requirements, HeapPlacementVk& placement);
    void GiveBack(VkDeviceSize offset, VkDeviceSize length);
    /// The device that made the heap, whose texture checks its textures pass (kept while the heap lives).
    void SetDevice(Device& device) { m_Device = Ref<Device>::Share(&device); }

private:
    VulkanContext& m_Context;
    Ref<Device> m_Device;
    VkDeviceMemory m_Memory = VK_NULL_HANDLE;
    uint32_t m_MemoryType = 0;
    void* m_Mapped = nullptr;
    mutable std::mutex m_Mutex;                  // the free ranges, the used size and the purgeable state
    std::map<VkDeviceSize, VkDeviceSize> m_Free; // offset -> length, coalesced
    size_t m_Used = 0;
    PurgeableState m_Purgeable = PurgeableState::NonVolatile;
};

/// The checks and creation of the device's NewTexture, the texture placed in `heap` when one is given.
Ref<Texture> MakeTextureVk(const Device& device, VulkanContext& context, const TextureDescriptor& descriptor, HeapVk* heap);

class BufferVk final : public Buffer
{
public:
    BufferVk(VulkanContext& context, size_t length, StorageMode storage);
    /// A buffer placed in `heap`, of its storage.
    BufferVk(HeapVk& heap, VulkanContext& context, size_t length);
    ~BufferVk() override;
    bool IsValid() const { return m_Buffer != VK_NULL_HANDLE; }
    VkBuffer Handle() const { return m_Buffer; }
    Heap* GetHeap() const override { return m_Placement.heap.Get(); }
    void MakeAliasable() override;
    bool IsAliasable() const override { return m_Placement.aliasable.load(std::memory_order_acquire); }

    /// How the layer's buffers of `length` bytes are made.
    static VkBufferCreateInfo CreateInfo(size_t length);

private:
    VulkanContext& m_Context;
    VkBuffer m_Buffer = VK_NULL_HANDLE;
    VkDeviceMemory m_Memory = VK_NULL_HANDLE; // own memory; none in a heap
    HeapPlacementVk m_Placement;
};

/// Where a slice and level of a texture lie in its Vulkan image: a level, an array layer, or for 3D textures a depth
/// plane of layer 0 (see TextureVk::Where).
struct ImageSliceVk
{
    uint32_t level;
    uint32_t layer;
    int32_t z;
};

/// Textures stay in VK_IMAGE_LAYOUT_GENERAL for their whole life, so command buffers recorded in any order agree
/// on the layout; the transition happens once at creation.
///
/// A single-sampled depth texture's image holds depth alone (D32_SFLOAT) until a stencil texture is paired with
/// it; it then moves to a combined depth-stencil image (D32_SFLOAT_S8_UINT, which multisampled depth textures and
/// stencil textures have from the start), since Vulkan needs a pass's depth and stencil attachments to be views of
/// one image.
class TextureVk final : public Texture
{
public:
    /// A texture of its own memory, or placed in `heap` (invalid when the heap has no room).
    TextureVk(VulkanContext& context, const TextureDescriptor& descriptor, HeapVk* heap = nullptr);
    ~TextureVk() override;
    /// A view of `root`'s image (never itself a view): `descriptor` is the view's shape, its level 0 and slice 0 being
    /// `baseLevel` and `baseSlice` of the root. Made only by Texture::NewTextureView, which checked the shape.
    TextureVk(TextureVk& root, const TextureDescriptor& descriptor, uint32_t baseLevel, uint32_t baseSlice);
    bool IsValid() const { return m_Image.view != VK_NULL_HANDLE; }
    Ref<Texture> NewTextureView(PixelFormat format, TextureType type, TextureRange levels, TextureRange slices) override;
    Heap* GetHeap() const override { return m_ViewOf ? m_ViewOf->GetHeap() : m_Placement.heap.Get(); }
    void MakeAliasable() override;
    bool IsAliasable() const override
    {
        return m_ViewOf ? m_ViewOf->IsAliasable() : m_Placement.aliasable.load(std::memory_order_acquire);
    }
    /// Where `slice` of `level` (as this texture names them) lies in Image(): views add their base level and slice.
    ImageSliceVk Where(uint32_t slice, uint32_t level) const
    {
        if (Descriptor().textureType == TextureType::Type3D)
            return {level + m_BaseLevel, 0, static_cast<int32_t>(slice)};
        return {level + m_BaseLevel, slice + m_BaseSlice, 0};
    }
    /// The image copies read and write: a paired stencil texture's is its depth texture's.
    VkImage Image() const;
    /// The format of the texture's own image: ToVkFormat of its pixel format, or D32_SFLOAT for a depth texture
    /// without a stencil aspect.
    VkFormat ImageFormat() const;
    /// Whether the texture's own image has a stencil aspect (depth textures: once a stencil texture was paired).
    bool HasStencilAspect() const;
    /// The texture whose image holds this stencil texture's values: its depth texture once paired, else itself.
    TextureVk* StencilHolder();
    /// Pairs this stencil texture with `depth` for good (true), or true when it already is; false after logging
    /// when it is paired with another depth texture, the shapes differ or the depth texture's image could not take a
    /// stencil aspect. A depth image without one moves to a combined image first (GiveStencilAspect).
    bool PairWithDepth(TextureVk& depth, EncodingCommandBufferVk& commandBuffer);
    /// A depth texture: moves its image to a combined depth-stencil image (true), or true when it already is one.
    /// When commands may have used the depth-only image, `commandBuffer` copies its depth values into the new image
    /// before anything it encodes next, and the old image lives on with the texture for those commands. False after
    /// logging when there is no memory.
    bool GiveStencilAspect(EncodingCommandBufferVk& commandBuffer);
    /// Whether a stencil texture is paired with this depth texture, so that its image's stencil aspect holds that
    /// texture's values; otherwise nothing reads that aspect.
    bool HoldsPairedStencil() const { return m_HoldsPairedStencil.load(std::memory_order_acquire); }
    /// Whether kernels may write the texture: its shape and format allow it and its image has storage usage.
    bool KernelsMayWrite() const;
    /// The view shaders sample: 2D for one slice, a 2D array otherwise.
    VkImageView SampledView() const;
    void ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow) override;
    /// A view of one slice and level for rendering (depth and stencil textures: both aspects of the combined
    /// image); created on demand, owned by the texture.
    VkImageView AttachmentView(uint32_t slice, uint32_t level) { return LevelView(LevelViewKind::Attachment, slice, level); }
    /// Textures of a packed target format (PackedTargetOf): a sampled view of one slice and level (what a pass that
    /// loads unpacks), the integer view of its bits that a pass that stores packs into, and the stand-in image that
    /// holds the slice and level's values while a pass renders (made on first use, kept with the texture).
    VkImageView LevelSampledView(uint32_t slice, uint32_t level) { return LevelView(LevelViewKind::Sampled, slice, level); }
    VkImageView BitsView(uint32_t slice, uint32_t level) { return LevelView(LevelViewKind::Bits, slice, level); }
    TextureVk* StandIn(uint32_t slice, uint32_t level);

private:
    enum class LevelViewKind : uint64_t
    {
        Attachment,
        Sampled,
        Bits,
    };
    /// A Vulkan image with its memory, its sampled view and the per-level views made on demand.
    struct ImageVk
    {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
        std::vector<std::pair<uint64_t, VkImageView>> levelViews;
    };
    /// Creates the image `info` describes, in the general layout, with its sampled view; false when any step failed
    /// (what was made is left in `outImage` for DestroyImage).
    /// Placed in `heap` when one is given: the memory is then the heap's and the image's own stays null.
    bool MakeImage(const VkImageCreateInfo& info, ImageVk* outImage, HeapVk* heap = nullptr);
    /// The view shaders sample of `image` (of `format`): this texture's levels and slices.
    VkImageView NewSampledView(VkImage image, VkFormat format) const;
    /// The usages of the texture's image that a view's format supports.
    VkImageUsageFlags ViewUsage() const;
    void DestroyImage(ImageVk& image) const;
    VkImageView LevelView(LevelViewKind kind, uint32_t slice, uint32_t level);
    /// ReplaceRegion of a compressed texture (the region already checked against the level).
    void ReplaceBlocks(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                       uint32_t levelWidth, uint32_t levelHeight);
    /// Copies the staged bytes into a region of one level and slice, `rowLength` texels a row (0: tightly packed);
    /// false when the copy failed.
    bool CopyStagedIntoRegion(const BufferVk& staging, const Region& region, uint32_t level, uint32_t slice,
                              VkImageAspectFlags aspect, uint32_t rowLength);

    VulkanContext& m_Context;
    VkImageCreateInfo m_ImageInfo{};
    bool m_Packed = false;
    HeapPlacementVk m_Placement; // a texture placed in a heap: its range there
    Ref<TextureVk> m_ViewOf;     // a view's root texture, whose image it shares (and whose image it does not destroy)
    uint32_t m_BaseLevel = 0;
    uint32_t m_BaseSlice = 0;
    mutable std::mutex m_ViewMutex; // the image, its views, the stencil aspect and the pairing
    ImageVk m_Image;
    bool m_StencilAspect = false;
    mutable std::atomic<bool> m_ImageReferenced{false}; // a command may have used m_Image (a view or handle went out)
    std::vector<ImageVk> m_RetiredImages;               // depth-only images replaced while commands might use them
    std::vector<std::pair<uint64_t, Ref<TextureVk>>> m_StandIns;
    Ref<TextureVk> m_PairedDepth;                  // a stencil texture's depth texture, set once
    std::atomic<bool> m_HoldsPairedStencil{false}; // a depth texture's: a stencil texture was paired with it
};

/// Whether textures of `format` store texels as laid out in a format of their own (no conversion, decoding,
/// stand-in or depth), so that a view may read them as another such format of the same size.
bool ReinterpretableFormat(VulkanContext& context, PixelFormat format);
/// The format of the Vulkan image that stores `format`: RGBA8 (or its sRGB form) for the emulated block formats.
VkFormat ToVkFormat(PixelFormat format);
/// Whether the driver's optimally tiled images of `format` have every bit of `features`.
bool FormatHasFeatures(VulkanContext& context, PixelFormat format, VkFormatFeatureFlags features);
bool IsASTCFormat(PixelFormat format);
bool IsBCFormat(PixelFormat format);
/// Whether `format` is a block format the layer stores decoded (every compressed one but BC).
bool IsEmulatedFormat(PixelFormat format);
/// Decodes ASTC blocks (`size` bytes covering a width x height image) into tightly packed RGBA8 with the system's
/// ASTC codec (MetalTextureDecode.cpp); false after logging when the codec refuses them.
bool DecodeASTCBlocks(PixelFormat format, uint32_t width, uint32_t height, const void* blocks, size_t size, void* rgba8);
/// Whether the driver renders into textures of `format` as they are stored (not ABGR4: its stored channels are not in
/// the platform's order).
bool TextureSupportsColorAttachment(VulkanContext& context, PixelFormat format);
/// A colour format the platform renders into but the driver cannot (ABGR4, RGB9E5): a pass renders into a stand-in
/// image of a renderable format that holds the values, unpacked from the texture first when the pass loads, and packed
/// into the texture at the end when it stores, by a draw writing the bits through an integer view of the texel's size.
enum class PackingStep
{
    Unpack,     // the values as sampled
    PackRGB9E5, // shared-exponent bits
    PackABGR4,  // 4-bit channels, red in the top bits
};
struct PackedTargetVk
{
    PixelFormat format;
    PixelFormat standIn;
    VkFormat bitsFormat; // the integer view the packing draw writes
    PackingStep pack;
    bool hasAlpha; // without: the stand-in's alpha reads 1, as the texture's does
};
/// The packed target of `format`, or null when the driver renders it directly or lacks what the stand-in needs.
const PackedTargetVk* PackedTargetOf(VulkanContext& context, PixelFormat format);
/// The format colour attachments of `format` render in: the stand-in's for packed targets.
VkFormat ColorAttachmentVkFormat(VulkanContext& context, PixelFormat format);
/// Records a layer-internal draw outside any pass: every texel of `target` (`extent`, in `targetFormat`) takes
/// `step` of the texel at its position in `source` (a single-level 2D view). False after logging when the draw's
/// pipeline or descriptors cannot be made. MetalPackedTargets.cpp.
bool RecordPackingDraw(VulkanContext& context, VkCommandBuffer commands, DescriptorPoolsVk& pools, PackingStep step,
                       VkImageView source, VkImageView target, VkFormat targetFormat, VkExtent2D extent);

/// Whether kernels may write textures of `descriptor` (single-sample 2D of a format the driver can store, with the
/// identity swizzle): such textures are made with storage usage.
bool TextureSupportsStorage(VulkanContext& context, const TextureDescriptor& descriptor);

/// Bytes per texel of the storage of extended-range textures (RGBA16Float).
inline constexpr size_t kExtendedRangeStorageBytes = 8;
/// Converts `width` x `height` texels of extended-range `format` (rows `bytesPerRow` apart) into tightly packed
/// RGBA half floats (linear values: the sRGB forms are decoded). MetalExtendedRange.cpp.
void DecodeExtendedRange(PixelFormat format, const void* texels, size_t bytesPerRow, uint32_t width, uint32_t height,
                         void* halves);
/// The inverse: tightly packed RGBA half floats into texels of `format`, rows `bytesPerRow` apart. Values outside
/// the format's range are clamped to it.
void EncodeExtendedRange(PixelFormat format, const void* halves, uint32_t width, uint32_t height, void* texels,
                         size_t bytesPerRow);
/// Formats whose Vulkan storage lays texels out otherwise than the platform does (`BytesPerPixel`): the
/// extended-range formats (RGBA16Float) and the one- and two-channel 8-bit sRGB formats where the driver lacks them
/// (RGBA8 sRGB). Uploads are converted into the storage and copies into buffers out of it. Bytes per stored texel, 0
/// for formats stored as laid out.
size_t ConvertedStorageBytes(PixelFormat format);
/// `width` x `height` texels of `format` (rows `bytesPerRow` apart) into tightly packed stored texels, and back.
void ConvertIntoStorage(PixelFormat format, const void* texels, size_t bytesPerRow, uint32_t width, uint32_t height,
                        void* stored);
void ConvertFromStorage(PixelFormat format, const void* stored, uint32_t width, uint32_t height, void* texels,
                        size_t bytesPerRow);
/// Decodes GBGR422 blocks (`width` x `height` texels, rows of blocks tightly packed) into RGBA8.
void DecodeGBGR422Blocks(uint32_t width, uint32_t height, const void* blocks, void* rgba8);
/// The aspect copies and sampled views of a format's textures use: depth or stencil for those formats, else colour.
VkImageAspectFlags ImageAspect(PixelFormat format);
/// The aspects of the combined image that barriers and attachment views of depth and stencil textures cover.
VkImageAspectFlags AspectsOfImage(VkFormat format);

class SamplerVk final : public SamplerState
{
public:
    SamplerVk(VulkanContext& context, const SamplerDescriptor& descriptor);
    ~SamplerVk() override;
    VkSampler Handle() const { return m_Sampler; }

private:
    VulkanContext& m_Context;
    VkSampler m_Sampler = VK_NULL_HANDLE;
};

/// A stage-input line of a kernel section: `layout(location = L) in TYPE name;`.
struct StageInputDeclarationVk
{
    uint32_t location;
    std::string type;
    std::string name;
};

/// A compiled section: its SPIR-V words; for a kernel with stage input also what its stage-input variants are
/// compiled from.
class FunctionVk final : public Function
{
public:
    FunctionVk(FunctionType type, std::string name, std::vector<uint32_t> spirv, std::vector<uint32_t> inputLocations,
               uint32_t bufferBindings, metal::PatchType patchType = metal::PatchType::None, uint32_t controlPoints = 0,
               std::vector<Attribute> attributes = {},
               metal::TessellationFactorStepFunction factorStepFunction = metal::TessellationFactorStepFunction::PerPatch)
        : Function(type, std::move(name)), m_Spirv(std::move(spirv))
    {
        m_InputLocations = std::move(inputLocations);
        m_StageInputAttributes = std::move(attributes);
        m_BufferBindings = bufferBindings;
        m_PatchType = patchType;
        m_PatchControlPointCount = controlPoints;
        m_FactorStepFunction = factorStepFunction;
    }
    const std::vector<uint32_t>& Spirv() const { return m_Spirv; }
    void SetUniformBufferBindings(uint32_t bindings) { m_UniformBufferBindings = bindings; }

    /// A kernel's stage input and the text its variants compile (the section with its `main` renamed
    /// korvaKernelMain, the fetch code and the real `main` to be appended).
    void SetStageInput(std::vector<StageInputDeclarationVk> inputs, std::string variantText)
    {
        m_InputLocations.clear();
        for (const StageInputDeclarationVk& input : inputs)
            m_InputLocations.push_back(input.location);
        m_StageInputs = std::move(inputs);
        m_StageInputText = std::move(variantText);
    }
    const std::vector<StageInputDeclarationVk>& StageInputs() const { return m_StageInputs; }
    const std::string& StageInputText() const { return m_StageInputText; }

private:
    std::vector<uint32_t> m_Spirv;
    std::vector<StageInputDeclarationVk> m_StageInputs;
    std::string m_StageInputText;
};

/// Takes the stage-input lines out of a kernel section's body: each becomes a global of its type (on the same line,
/// so the compiler's line numbers stay). False with `error` naming the line for a malformed one, a type the fetch
/// code cannot fill or a location used twice. `firstLine`: the body's first line in the library text.
bool TakeKernelStageInputs(std::string* body, int firstLine, std::vector<StageInputDeclarationVk>* inputs, std::string* error);
/// GLSL text of the layer's own making (a kernel's stage-input variant, the packing draws) compiled into SPIR-V for
/// the stage of `type`; empty after logging when it does not compile.
std::vector<uint32_t> CompileLayerShader(const std::string& text, FunctionType type, const std::string& name);

/// What unbound texture and sampler slots of a written set hold: a 1 x 1 texture (RGBA8, zero) and a
/// nearest-filtering sampler, made on first use and kept for the process.
struct DefaultSampledResourcesVk
{
    Object* objects[2] = {nullptr, nullptr}; // the texture and the sampler, released by the context's shutdown
    VkImageView textureView = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
};
const DefaultSampledResourcesVk& GetDefaultSampledResources(VulkanContext& context);

/// The one pipeline layout of render pipelines: set 0 the vertex stage's storage buffers (binding 31: the
/// tessellation factors of patch draws, read by the layer's control stage), set 1 the fragment
/// stage's (bindings 0..30), set 2 the kernel stage's (never written by draws), set 3 the vertex stage's textures (bindings
/// 0..30) and samplers (bindings 32..47), set 4 the fragment stage's. Made on first use, lives with the process's
/// context.
struct RenderPipelineLayoutVk
{
    VkDescriptorSetLayout stageSets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    VkDescriptorSetLayout kernelSet = VK_NULL_HANDLE;
    VkDescriptorSetLayout textureSets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    VkPipelineLayout layout = VK_NULL_HANDLE;
};
inline constexpr uint32_t kTessellationFactorBinding = 31;
/// Where the layer's tessellation control stage reads a patch pipeline's per-patch stage input (set 0).
inline constexpr uint32_t kPatchDataBinding = 32;
/// The push constants of patch draws, read by the layer's tessellation control stage: where the draw's factors start
/// and an instance's stride (in 32-bit words), the patch start, the base instance, and where the per-patch stage input
/// starts in its buffer (in 32-bit words).
struct PatchDrawConstantsVk
{
    uint32_t firstWord;
    uint32_t instanceStrideWords;
    uint32_t patchStart;
    uint32_t baseInstance;
    uint32_t patchDataFirstWord;
};
inline constexpr uint32_t kMaxTextureBindings = 31;
inline constexpr uint32_t kMaxSamplerBindings = 16;
inline constexpr uint32_t kFirstSamplerBinding = 32;
const RenderPipelineLayoutVk& GetRenderPipelineLayout(VulkanContext& context);

class RenderPipelineStateVk final : public RenderPipelineState
{
public:
    RenderPipelineStateVk(VulkanContext& context, const RenderPipelineDescriptor& descriptor)
        : RenderPipelineState(descriptor), m_Context(context)
    {
    }
    ~RenderPipelineStateVk() override;
    /// The Vulkan pipeline for the primitive class of `type` (no type: patches), with triangles drawn as lines and
    /// depth clamped as asked (made on first use; each only where the driver can), for passes whose depth image
    /// has no stencil aspect when `depthOnly`; VK_NULL_HANDLE after logging when the driver refuses it, or when the
    /// vertex function draws patches and `type` is given, or the other way round. Any thread.
    VkPipeline PipelineFor(std::optional<PrimitiveType> type, bool lines = false, bool depthClamp = false,
                           bool depthOnly = false);
    /// The buffer index a patch pipeline's per-patch stage input comes from (-1: it has none) and its stride.
    int PatchDataBufferIndex() const { return m_PatchDataBufferIndex; }
    uint32_t PatchDataStride() const { return m_PatchDataStride; }
    void SetPatchData(int bufferIndex, uint32_t stride)
    {
        m_PatchDataBufferIndex = bufferIndex;
        m_PatchDataStride = stride;
    }

private:
    bool MakeModules();

    VulkanContext& m_Context;
    std::mutex m_Mutex;
    // Points, lines, triangles, patches; filled or lines; clipped or clamped; combined or depth-only depth image.
    VkPipeline m_Pipelines[4][2][2][2] = {};
    // Vertex, fragment, then for patch pipelines the layer's tessellation control stage and the evaluation stage
    // (the post-tessellation vertex function with the pipeline's partition mode and winding).
    VkShaderModule m_Modules[4] = {VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE};
    bool m_ModulesMade = false;
    bool m_ModulesFailed = false;
    int m_PatchDataBufferIndex = -1;
    uint32_t m_PatchDataStride = 0;
};

VkPrimitiveTopology ToVkTopology(PrimitiveType type);

/// Descriptor pools of one render encoder; released with the command buffer that used their sets.
class DescriptorPoolsVk final : public Object
{
public:
    explicit DescriptorPoolsVk(VulkanContext& context) : m_Context(context) {}
    ~DescriptorPoolsVk() override;
    /// A set of `layout`, taking a new pool when the current one is full; VK_NULL_HANDLE on failure.
    VkDescriptorSet Allocate(VkDescriptorSetLayout layout);

private:
    VulkanContext& m_Context;
    std::vector<VkDescriptorPool> m_Pools;
};

/// What encoders made outside MetalCommandBuffer.cpp use of their command buffer.
class EncodingCommandBufferVk : public CommandBuffer
{
public:
    virtual VkCommandBuffer Handle() const = 0;
    /// Keeps `object` alive until the buffer's completion handlers ran.
    virtual void Keep(Object* object) = 0;
    /// Keeps `buffer` and records the range a command reads for the hazard checker.
    virtual void KeepRead(Buffer* buffer, size_t offset, size_t size) = 0;
    /// Ends the open encoder with a full barrier.
    virtual void CloseEncoder() = 0;
};

/// A compute encoder recording into `commandBuffer` (MetalCompute.cpp); the command buffer checked it may open one.
Ref<ComputeCommandEncoder> MakeComputeCommandEncoderVk(EncodingCommandBufferVk& commandBuffer);

/// A zeroed Vulkan structure with its type set.
template <typename T> T MakeVk(VkStructureType type)
{
    T value{};
    value.sType = type;
    return value;
}
} // namespace metal
