// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device of our Metal-shaped layer: capability queries answered from a stand-in profile, and creation of
// buffers, textures and command queues. Implemented over Vulkan on Mesa's software driver (MetalVulkan.h).
#pragma once

#include "Platform/Metal/MetalHeap.h"
#include "Platform/Metal/MetalObjects.h"

#include <string>
#include <vector>

namespace metal
{
class CommandQueue;

/// The capabilities a device reports; tests create devices with other profiles.
struct DeviceProfile
{
    std::string name = "Korva Metal stand-in (lavapipe)";
    /// Feature sets the device supports (of 1, 4, 5, 7). Not 7 by default: the callers' paths it opens (store and
    /// resolve, tessellated draws) run under test profiles that name it.
    std::vector<int> featureSets = {5, 1, 4};
    /// Sample counts offered; empty means the counts the Vulkan driver offers for colour and depth.
    std::vector<int> sampleCounts;
    /// Optional methods this device does not respond to (selector texts such as "supportsTextureSampleCount:"), so
    /// that tests run the callers' fallbacks.
    std::vector<std::string> methodsWithout;
};

/// A descriptor class of the framework, found by name (see ClassNamed).
struct DescriptorClass
{
    const char* name;
};

/// The descriptor class called `name` ("MTLRenderPassDescriptor", ...), or null for a name the layer does not
/// know; the record lives for the process. Any thread.
const DescriptorClass* ClassNamed(const char* name);

/// The framework's bundle: where the device finds its descriptor classes by name, and what plug-ins are given to
/// do the same.
struct Bundle
{
    const DescriptorClass* ClassNamed(const char* name) const { return metal::ClassNamed(name); }
};
/// The bundle of this layer; one record for the process. Any thread.
const Bundle& FrameworkBundle();

class Device : public Object
{
public:
    /// Creates a device over the process's Vulkan device (created on first use). Returns null after logging an
    /// error naming what is missing (no driver, no device, a required feature); main thread.
    static Ref<Device> CreateSystemDefaultDevice(const DeviceProfile& profile = DeviceProfile());

    const std::string& Name() const { return m_Profile.name; }
    bool SupportsFeatureSet(int featureSet) const;
    bool SupportsTextureSampleCount(int sampleCount) const;
    /// Whether textures of `format` can be made and sampled: uncompressed formats the driver samples; BC when it samples
    /// it; ASTC (decoded by the system codec); PVRTC, ETC2 and unsigned EAC while a block decoder is installed
    /// (SetTextureBlockDecoder); never signed EAC. Any thread.
    bool SupportsTextureFormat(PixelFormat format) const;
    /// Whether passes can render into textures of `format`: colour formats the driver renders, or, single-sampled
    /// only, renders through a stand-in (RGB9E5, ABGR4). Any thread.
    bool SupportsRenderTargetFormat(PixelFormat format, bool multisampled = false) const;
    /// Whether the device and the objects it makes implement the optional method `selector`: true for the ones the
    /// layer implements, unless the profile lists it in `methodsWithout`.
    bool RespondsTo(const char* selector) const;

    /// A buffer of `length` bytes (zero-filled when shared). Null with an error for length 0 or when memory runs
    /// out; any thread.
    virtual Ref<Buffer> NewBuffer(size_t length, StorageMode storage) = 0;
    /// A buffer holding a copy of `bytes`; private storage is filled through an upload that has finished on return.
    virtual Ref<Buffer> NewBufferWithBytes(const void* bytes, size_t length, StorageMode storage) = 0;
    /// Null with an error for a zero size, an invalid format or exhausted memory; any thread.
    virtual Ref<Texture> NewTexture(const TextureDescriptor& descriptor) = 0;
    /// A heap of `descriptor.size` bytes. Null with an error for size 0, memoryless storage or exhausted memory; any
    /// thread.
    virtual Ref<Heap> NewHeap(const HeapDescriptor& descriptor) = 0;
    /// The bytes and alignment a buffer of `length` bytes takes in a heap of `storage`; any thread.
    virtual SizeAndAlign HeapBufferSizeAndAlign(size_t length, StorageMode storage) const = 0;
    virtual Ref<CommandQueue> NewCommandQueue() = 0;
    /// Null with an error for an anisotropy outside 1..16 or when the driver refuses it; any thread.
    virtual Ref<SamplerState> NewSamplerState(const SamplerDescriptor& descriptor) = 0;
    /// A depth-stencil state holding `descriptor`; any thread.
    Ref<DepthStencilState> NewDepthStencilState(const DepthStencilDescriptor& descriptor) const
    {
        return Ref<DepthStencilState>::Adopt(new DepthStencilState(descriptor));
    }

protected:
    explicit Device(DeviceProfile profile, std::vector<int> driverSampleCounts);

private:
    DeviceProfile m_Profile;
    std::vector<int> m_DriverSampleCounts;
};

/// The name of the thread that runs completion handlers (the system shows its first 15 bytes).
inline constexpr const char* kCompletionThreadName = "KorvaMetalCompletion";
/// True on that thread; any thread.
bool IsCompletionThread();

/// Test switch: while held, the completion thread finishes no command buffer (the GPU work still runs). Any
/// thread.
void SetCompletionsHeld(bool held);
/// Waits until the completion thread has finished and released every submitted command buffer (returns at once
/// while completions are held). For shut-down: what those buffers free must not outlive the allocators. Any thread
/// but the completion thread.
void WaitForCompletionsToFinish();
/// For the end of the process: waits for the GPU and the completion thread, releases what the layer keeps for its
/// devices and destroys the driver's device and instance, which ends the driver's own threads (they would otherwise
/// run on into the teardown of the process's allocators, through which they free). Nothing of the layer may be used
/// afterwards; does nothing when no device was made. Main thread, once every object of the layer was released.
void ShutdownVulkanContext();
} // namespace metal
