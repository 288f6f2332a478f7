// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process's Vulkan context, the device and the Vulkan-backed buffers and textures.
#include "Platform/Metal/MetalVulkan.h"

#include "Runtime/Logging/LogAssert.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace metal
{
namespace
{
// Creation result shared by every caller: the context or the reason it could not be made.
struct MetalVulkanCreation
{
    // Null when creation failed, and then `failure` says why. CreateMetalVulkanContext builds the
    // context in a local and moves it in here as its last step, so a non-null context has its
    // device, its queue and a running completion thread.
    std::unique_ptr<VulkanContext> context;
    std::string failure;
};

// Asks in Vulkan's two-call form: the first call, with a null array, yields the count, the second
// fills a vector of that size. The names are fixed char arrays in the property structs, hence
// strcmp and not a pointer comparison.
bool MetalVulkanHasExtension(VkPhysicalDevice physicalDevice, const char* name)
{
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, extensions.data());
    return std::any_of(extensions.begin(), extensions.end(),
                       [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// The first missing requirement of the device code, or empty when the device has them all.
std::string MetalVulkanMissingRequirement(VkPhysicalDevice physicalDevice)
{
    // The version is tested before anything else because the 1.3 feature struct chained below may
    // only be queried from a device of that version. Versions are packed with the major number in
    // the higher bits, so a plain `<` orders them.
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    if (properties.apiVersion < VK_API_VERSION_1_3)
        return "Vulkan 1.3 (dynamic rendering, extended dynamic state)";
    VkPhysicalDeviceVulkan11Features features11 =
        MakeVk<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    VkPhysicalDeviceVulkan12Features features12 =
        MakeVk<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    VkPhysicalDeviceVulkan13Features features13 =
        MakeVk<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    VkPhysicalDeviceFeatures2 features = MakeVk<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    // One query fills all three structs by walking the pNext chain: features -> 1.1 -> 1.2 -> 1.3.
    // A struct left out of the chain would keep its zeroes, and its features would read as
    // unsupported.
    features.pNext = &features11;
    features11.pNext = &features12;
    features12.pNext = &features13;
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features);
    if (!features13.dynamicRendering)
        return "the dynamicRendering feature";
    if (!features12.scalarBlockLayout)
        return "the scalarBlockLayout feature";
    if (!features11.storageBuffer16BitAccess)
        return "the storageBuffer16BitAccess feature";
    if (!MetalVulkanHasExtension(physicalDevice, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME))
        return VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME;
    // Both depth layouts are needed: TextureVk makes a single-sampled depth texture as D32_SFLOAT
    // and changes it to D32_SFLOAT_S8_UINT once a stencil texture is paired with it.
    // Device::SupportsTextureFormat answers true for depth and stencil without asking the driver,
    // which holds only because of this check.
    const VkFormat depthFormats[] = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT};
    for (VkFormat format : depthFormats)
    {
        VkFormatProperties formatProperties;
        vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &formatProperties);
        if ((formatProperties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) == 0)
            return format == VK_FORMAT_D32_SFLOAT ? "depth format D32_SFLOAT" : "depth-stencil format D32_SFLOAT_S8_UINT";
    }
    return {};
}

// The sample counts the driver offers for colour and depth attachments alike, since a pass may use
// both at one count. Vulkan's flag for n samples has the value n, so the loop variable is both the
// count and its bit: colour 1|4|8 = 13 and depth 1|4 = 5 give 13 & 5 = 5, thus {1, 4}. The result
// ascends, which DriverSampleCount depends on.
std::vector<int> MetalVulkanSampleCounts(VkPhysicalDevice physicalDevice)
{
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    const VkSampleCountFlags offered =
        properties.limits.framebufferColorSampleCounts & properties.limits.framebufferDepthSampleCounts;
    std::vector<int> counts;
    for (int count = 1; count <= 64; count *= 2)
        if ((offered & static_cast<VkSampleCountFlags>(count)) != 0)
            counts.push_back(count);
    return counts;
}

// A pointer object with static storage, not a macro or an array: instance creation passes its
// address as a one-element array of layer names.
constexpr const char* kMetalValidationLayer = "VK_LAYER_KHRONOS_validation";

// KORVA_METAL_VALIDATION=1 (set by CI) runs the layer under Vulkan's validation layer.
bool MetalValidationRequested()
{
    // Exactly "1" turns validation on; an unset variable, an empty one or "true" leaves it off.
    const char* value = std::getenv("KORVA_METAL_VALIDATION");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Asked before the instance is made, so that the failure can name the layer and the package to
// install instead of a bare error number from vkCreateInstance.
bool MetalValidationLayerInstalled()
{
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [](const VkLayerProperties& layer) { return std::strcmp(layer.layerName, kMetalValidationLayer) == 0; });
}

// A validation message is a fault of the layer's Vulkan use: it is reported as a failed assertion, which fails the
// test that caused it (the test main's handler) and shows in a program's log. Any thread that calls Vulkan.
VKAPI_ATTR VkBool32 VKAPI_CALL MetalValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                      VkDebugUtilsMessageTypeFlagsEXT types,
                                                      const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData)
{
    (void)severity;
    (void)types;
    (void)userData;
    // Both the callback data and its message pointer may be null, and "%s" must not be given a
    // null pointer, so an empty text takes their place.
    ReportAssertFailure(__FILE__, __LINE__, "Vulkan validation: %s",
                        data != nullptr && data->pMessage != nullptr ? data->pMessage : "");
    // VK_TRUE would make the validation layer abort the Vulkan call that raised the message. With
    // VK_FALSE the call goes on as it would without validation.
    return VK_FALSE;
}

// Warnings and errors only, of the general and validation kinds. Each message that passes this
// filter becomes a failed assertion, so adding the info or verbose severity, or the performance
// type, would turn mere remarks into failures.
VkDebugUtilsMessengerCreateInfoEXT MetalValidationMessengerInfo()
{
    VkDebugUtilsMessengerCreateInfoEXT info =
        MakeVk<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    info.pfnUserCallback = MetalValidationMessage;
    return info;
}

// Builds the context in dependency order: instance, messenger, physical device, queue family,
// logical device, cached limits, completion thread. Each step uses handles of the one before, and
// the first that fails returns with `failure` set and no context. MetalVulkanCreationOnce calls it
// once and keeps either result, so a failure is not tried again within the process.
MetalVulkanCreation CreateMetalVulkanContext()
{
    MetalVulkanCreation result;
    auto context = std::make_unique<VulkanContext>();
    VkApplicationInfo application = MakeVk<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    application.pApplicationName = "Korva";
    // The highest Vulkan version the layer uses. Without it the instance counts as a 1.0
    // application, and the core 1.3 functions the layer relies on, such as dynamic rendering,
    // would not be available to it.
    application.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo instanceInfo = MakeVk<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    instanceInfo.pApplicationInfo = &application;
    const bool validation = MetalValidationRequested();
    // The messenger starts after instance creation: what the loader finds then (no driver) is reported by the
    // creation's result, not as a fault of the layer's Vulkan use.
    const VkDebugUtilsMessengerCreateInfoEXT messengerInfo = MetalValidationMessengerInfo();
    // A window's surface extensions when the shell named them (a window shows the screen), and the validation
    // layer's messenger.
    std::vector<const char*> instanceExtensions;
    for (const std::string& name : WindowInstanceExtensions())
        instanceExtensions.push_back(name.c_str());
    if (validation)
    {
        if (!MetalValidationLayerInstalled())
        {
            // A request that cannot be met fails the whole creation. Going on without the layer
            // would let a run that asked for validation pass unchecked.
            result.failure = std::string("the Vulkan validation layer ") + kMetalValidationLayer +
                             " asked for by KORVA_METAL_VALIDATION=1 (is vulkan-validationlayers installed?)";
            return result;
        }
        instanceInfo.enabledLayerCount = 1;
        instanceInfo.ppEnabledLayerNames = &kMetalValidationLayer;
        // The messenger's create function below can be looked up only when this extension is
        // enabled on the instance.
        instanceExtensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    instanceInfo.enabledExtensionCount = static_cast<uint32_t>(instanceExtensions.size());
    instanceInfo.ppEnabledExtensionNames = instanceExtensions.data();
    // VK_ERROR_INCOMPATIBLE_DRIVER is what the loader reports when it finds no usable driver, the
    // usual case on a machine without one, so it gets its own hint. Other results are given as
    // their number.
    if (VkResult r = vkCreateInstance(&instanceInfo, nullptr, &context->instance); r != VK_SUCCESS)
    {
        result.failure =
            r == VK_ERROR_INCOMPATIBLE_DRIVER
                ? "no Vulkan driver (vkCreateInstance: VK_ERROR_INCOMPATIBLE_DRIVER; is mesa-vulkan-drivers installed?)"
                : "vkCreateInstance failed (" + std::to_string(r) + ")";
        return result;
    }
    if (validation)
    {
        // Extension functions have to be fetched through the instance at run time. The lookup
        // gives null when the extension is not enabled, which is treated like a failed creation.
        auto createMessenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(context->instance, "vkCreateDebugUtilsMessengerEXT"));
        if (createMessenger == nullptr ||
            createMessenger(context->instance, &messengerInfo, nullptr, &context->validationMessenger) != VK_SUCCESS)
        {
            result.failure = "the Vulkan validation layer's messenger could not be made";
            return result;
        }
    }
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(context->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(count);
    vkEnumeratePhysicalDevices(context->instance, &count, physicalDevices.data());
    if (physicalDevices.empty())
    {
        result.failure = "no Vulkan physical device (is mesa-vulkan-drivers installed?)";
        return result;
    }
    // The first device that has everything is taken, in the driver's order and without a
    // preference for one kind of GPU. When all are refused, `missing` holds what the last one
    // lacked: if the first device lacks push descriptors and the second Vulkan 1.3, the message
    // speaks of Vulkan 1.3.
    std::string missing;
    for (VkPhysicalDevice candidate : physicalDevices)
    {
        missing = MetalVulkanMissingRequirement(candidate);
        if (missing.empty())
        {
            context->physicalDevice = candidate;
            break;
        }
    }
    if (context->physicalDevice == VK_NULL_HANDLE)
    {
        result.failure = "the Vulkan device lacks " + missing;
        return result;
    }

    // `count` is used again from the device enumeration; this call overwrites it with the number
    // of queue families.
    vkGetPhysicalDeviceQueueFamilyProperties(context->physicalDevice, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(context->physicalDevice, &count, families.data());
    // One family has to do both graphics and compute, because the context has a single queue that
    // takes all the work. That is also why resources can be made with exclusive sharing and
    // barriers need no queue family transfer.
    constexpr VkQueueFlags needed = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    auto family = std::find_if(families.begin(), families.end(),
                               [](const VkQueueFamilyProperties& f) { return (f.queueFlags & needed) == needed; });
    if (family == families.end())
    {
        result.failure = "no Vulkan queue family with graphics and compute";
        return result;
    }
    context->queueFamily = static_cast<uint32_t>(family - families.begin());

    // Given to Vulkan by address, so it must stay in scope until vkCreateDevice has returned; the
    // same goes for the feature structs and the extension list below.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo = MakeVk<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    queueInfo.queueFamilyIndex = context->queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkPhysicalDeviceVulkan11Features features11 =
        MakeVk<VkPhysicalDeviceVulkan11Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES);
    // The features set outright in these three structs are ones the device is known to have:
    // MetalVulkanMissingRequirement checked them, or Vulkan 1.3 obliges every device to offer
    // them. vkCreateDevice fails when asked for a feature the device lacks, so a new entry here
    // needs a check there.
    features11.storageBuffer16BitAccess = VK_TRUE;
    VkPhysicalDeviceVulkan12Features features12 =
        MakeVk<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    features12.scalarBlockLayout = VK_TRUE;
    VkPhysicalDeviceVulkan13Features features13 =
        MakeVk<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    features13.dynamicRendering = VK_TRUE;
    features13.maintenance4 = VK_TRUE; // kernels' thread-group sizes are specialisation constants (LocalSizeId); core in 1.3
    features11.pNext = &features12;
    features12.pNext = &features13;
    std::vector<const char*> extensions = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    // Swapchains for a window, when the instance has its surface extensions and the driver has them.
    context->swapchains =
        !WindowInstanceExtensions().empty() && MetalVulkanHasExtension(context->physicalDevice, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // The flag in the context and the enabled extension go together: code that sees `swapchains`
    // true may count on the extension being on.
    if (context->swapchains)
        extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // Anisotropic filtering when the driver has it (samplers ask for up to 16).
    VkPhysicalDeviceFeatures supported{};
    vkGetPhysicalDeviceFeatures(context->physicalDevice, &supported);
    VkPhysicalDeviceFeatures enabled{};
    // Optional features are copied from what the driver reports, so the request cannot exceed what
    // it has and creation does not fail over them. The context keeps a bool for those that other
    // code has to ask about; SamplerVk, for example, leaves anisotropy off when this one is false.
    enabled.samplerAnisotropy = supported.samplerAnisotropy;
    context->samplerAnisotropy = supported.samplerAnisotropy == VK_TRUE;
    // Draws write storage buffers (random-write targets, append counters) and draw point sprites of any size.
    enabled.fragmentStoresAndAtomics = supported.fragmentStoresAndAtomics;
    enabled.vertexPipelineStoresAndAtomics = supported.vertexPipelineStoresAndAtomics;
    enabled.largePoints = supported.largePoints;
    // BC textures are stored as they are when the driver samples them (lavapipe does).
    enabled.textureCompressionBC = supported.textureCompressionBC;
    context->textureCompressionBC = supported.textureCompressionBC == VK_TRUE;
    // Wireframe, depth clamping and bounded depth bias of the encoder's raster state.
    enabled.fillModeNonSolid = supported.fillModeNonSolid;
    context->fillModeNonSolid = supported.fillModeNonSolid == VK_TRUE;
    enabled.depthClamp = supported.depthClamp;
    context->depthClamp = supported.depthClamp == VK_TRUE;
    enabled.depthBiasClamp = supported.depthBiasClamp;
    context->depthBiasClamp = supported.depthBiasClamp == VK_TRUE;
    // Colour targets of one pass blend each by its own record, as on the platform.
    enabled.independentBlend = supported.independentBlend;
    // Patch draws (post-tessellation vertex functions) where the driver has tessellation stages (lavapipe does).
    enabled.tessellationShader = supported.tessellationShader;
    context->tessellationShader = supported.tessellationShader == VK_TRUE;
    VkDeviceCreateInfo deviceInfo = MakeVk<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    // The 1.1 to 1.3 features travel in the pNext chain and the 1.0 features through
    // pEnabledFeatures. Vulkan allows this pair only while the chain holds no
    // VkPhysicalDeviceFeatures2, which would carry the 1.0 features a second time.
    deviceInfo.pNext = &features11;
    deviceInfo.pEnabledFeatures = &enabled;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    deviceInfo.ppEnabledExtensionNames = extensions.data();
    if (VkResult r = vkCreateDevice(context->physicalDevice, &deviceInfo, nullptr, &context->device); r != VK_SUCCESS)
    {
        result.failure = "vkCreateDevice failed (" + std::to_string(r) + ")";
        return result;
    }
    vkGetDeviceQueue(context->device, context->queueFamily, 0, &context->queue);
    vkGetPhysicalDeviceMemoryProperties(context->physicalDevice, &context->memoryProperties);
    context->sampleCounts = MetalVulkanSampleCounts(context->physicalDevice);
    VkPhysicalDeviceProperties deviceProperties;
    vkGetPhysicalDeviceProperties(context->physicalDevice, &deviceProperties);
    // The limits are read once and kept, so that checks such as those in MakeTextureVk need no
    // driver call for each texture.
    context->maxImageDimension2D = deviceProperties.limits.maxImageDimension2D;
    context->maxImageDimension3D = deviceProperties.limits.maxImageDimension3D;
    context->maxImageDimensionCube = deviceProperties.limits.maxImageDimensionCube;
    context->maxImageArrayLayers = deviceProperties.limits.maxImageArrayLayers;
    context->maxUniformBufferRange = deviceProperties.limits.maxUniformBufferRange;
    // Vulkan caps this alignment at 256 bytes, so narrowing it to 32 bits loses nothing.
    context->minUniformBufferOffsetAlignment = static_cast<uint32_t>(deviceProperties.limits.minUniformBufferOffsetAlignment);
    // The thread gets a plain pointer to the context. Moving the unique_ptr into the result
    // afterwards changes the owner but not the object's address, so the pointer stays good. The
    // thread starts after the last step that can fail: an early return below this point would
    // destroy a context that a running thread still uses.
    VulkanContext* raw = context.get();
    context->completionThread.SetName(kCompletionThreadName);
    context->completionThread.Run(
        [](void* userData) -> void*
        {
            RunCompletionLoop(*static_cast<VulkanContext*>(userData));
            return nullptr;
        },
        raw);
    result.context = std::move(context);
    return result;
}

} // namespace

// Turns a sample count the layer accepted into one the driver can make, rounding up where it can.
// With offered counts {1, 4}, a request for 2 gives 4, and one for 8 gives 4 as the largest there
// is; an empty list gives 1. A profile may list counts the driver lacks, so a texture can hold
// more or fewer samples than its descriptor says.
VkSampleCountFlagBits DriverSampleCount(const VulkanContext& context, uint32_t sampleCount)
{
    // Counts ascend: the first at or above the asked one, else the largest.
    int count = context.sampleCounts.empty() ? 1 : context.sampleCounts.back();
    for (const int offered : context.sampleCounts)
        if (offered >= static_cast<int>(sampleCount))
        {
            count = offered;
            break;
        }
    return static_cast<VkSampleCountFlagBits>(count);
}

namespace
{
// The Device that callers get. It adds only the making of objects; the questions about formats,
// sample counts and selectors are answered by the base class from the profile and the context.
class DeviceVk final : public Device
{
public:
    DeviceVk(VulkanContext& context, const DeviceProfile& profile) : Device(profile, context.sampleCounts), m_Context(context) {}
    Ref<Buffer> NewBuffer(size_t length, StorageMode storage) override;
    Ref<Buffer> NewBufferWithBytes(const void* bytes, size_t length, StorageMode storage) override;
    Ref<Texture> NewTexture(const TextureDescriptor& descriptor) override;
    Ref<CommandQueue> NewCommandQueue() override;
    Ref<SamplerState> NewSamplerState(const SamplerDescriptor& descriptor) override;
    Ref<Heap> NewHeap(const HeapDescriptor& descriptor) override;
    SizeAndAlign HeapBufferSizeAndAlign(size_t length, StorageMode storage) const override;

private:
    // Borrowed, not owned. The context belongs to the process-wide creation record and is shared
    // by every device, so destroying a device tears down nothing in Vulkan.
    VulkanContext& m_Context;
};
} // namespace

Ref<CommandQueue> MakeCommandQueueVk(VulkanContext& context);

namespace
{
// Set once the context's creation ran, so that a shutdown never creates it; set by the shutdown, after which no
// caller gets the context again.
std::atomic<bool> s_MetalVulkanCreated{false};
std::atomic<bool> s_MetalVulkanShutDown{false};

// The function-local static is initialised exactly once, even when several threads come first
// together: the others wait for the one that creates. A failed creation is kept in the same way,
// so later callers get the same reason again.
MetalVulkanCreation& MetalVulkanCreationOnce()
{
    // Made on first use; its record outlives the shutdown, which destroys only what the record holds.
    static MetalVulkanCreation& creation = *new MetalVulkanCreation(CreateMetalVulkanContext());
    // Set after a failed creation too: it says that the attempt was made, not that there is a
    // context. The shutdown therefore tests the pointer as well.
    s_MetalVulkanCreated.store(true, std::memory_order_release);
    return creation;
}

// Keeps the driver's module loaded past the instance's destruction, as the platform's driver stays: the loader would
// unload it, and what the driver keeps in its own globals would then read as leaks to the process's leak check.
void KeepVulkanDriverLoaded()
{
    // Visits each module loaded in the process and pins those whose path contains "libvulkan_",
    // the usual name of Mesa's drivers. The path is needed because dlopen finds an already loaded
    // module by its name.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int
        {
            const char* name = info->dlpi_name;
            // RTLD_NOLOAD makes dlopen find the module without loading anything new, and
            // RTLD_NODELETE marks it to stay mapped. The returned handle is dropped on purpose:
            // the mark outlives the handle's count.
            if (name != nullptr && std::strstr(name, "libvulkan_") != nullptr)
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Any other value would end the walk at this module.
            return 0;
        },
        nullptr);
}
} // namespace

// The way to the context for the layer's code: the first call creates it, later ones return the
// same pointer. Null, with an error logged, when creation failed or the shutdown has run, so
// callers have to test the result. The pointer stays owned by the creation record.
VulkanContext* GetVulkanContext()
{
    // Tested before the record is touched: after the shutdown the record still holds a context
    // object, but its device and instance are gone.
    KORVA_FAIL_COND_V(s_MetalVulkanShutDown.load(std::memory_order_acquire), nullptr,
                      "Metal device creation failed: the Vulkan context was shut down");
    MetalVulkanCreation& creation = MetalVulkanCreationOnce();
    KORVA_FAIL_COND_V(creation.context == nullptr, nullptr, "Metal device creation failed: %s", creation.failure.c_str());
    return creation.context.get();
}

// Tears the context down in the reverse order of its making: wait for the GPU, drain and stop the
// completion thread, release the layer's shared objects, then destroy device, messenger and
// instance. Everything that needs the device has to be released before vkDestroyDevice.
void ShutdownVulkanContext()
{
    // The order of the two tests matters. When no context was ever asked for, the first one
    // returns and the shut-down flag stays false, so a later GetVulkanContext can still create
    // one. Otherwise exchange lets just the first caller through, and a second shutdown returns at
    // once.
    if (!s_MetalVulkanCreated.load(std::memory_order_acquire) || s_MetalVulkanShutDown.exchange(true))
        return;
    // Read from the record directly, because GetVulkanContext refuses as soon as the shut-down
    // flag is set.
    VulkanContext* context = MetalVulkanCreationOnce().context.get();
    if (context == nullptr)
        return;
    vkDeviceWaitIdle(context->device);
    {
        // Every submitted buffer is finished (handlers run, what it held released) before the thread stops.
        std::unique_lock lock(context->completionMutex);
        // An empty queue alone is not enough: `finishing` covers a buffer that has left `inFlight`
        // while its completion work still runs. The wait gives up the mutex, so the completion
        // thread can make progress meanwhile.
        context->completionChanged.wait(lock, [context] { return context->inFlight.empty() && !context->finishing; });
        context->completionStopping = true;
        // The stop flag changes under the mutex that goes with this condition, so a thread that
        // has just tested the flag and is about to sleep cannot miss the wake-up.
        context->completionChanged.notify_all();
    }
    context->completionThread.WaitForExit(false);
    // These four give up objects made on the device, which Vulkan wants destroyed before the
    // device itself. By now the completion thread has ended, so nothing there can still use them.
    ReleaseComputePipelineLayout(*context);
    ReleasePackingResources(*context);
    ReleaseRenderPipelineLayout(*context);
    ReleaseDefaultSampledResources(*context);
    // The device's and the instance's destruction end the driver's own threads (its queue, rasterizer and compiler
    // threads), which otherwise run on, freeing through the process's allocator, into the memory manager's teardown.
    vkDestroyDevice(context->device, nullptr);
    // The context object itself is not freed, only its handles. Clearing them shows that they are
    // gone to whatever still reaches the context.
    context->device = VK_NULL_HANDLE;
    // Null unless validation was asked for. The messenger is a child of the instance, and its
    // destroy function is looked up through the instance, so both steps come before
    // vkDestroyInstance.
    if (context->validationMessenger != VK_NULL_HANDLE)
    {
        auto destroyMessenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(context->instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroyMessenger != nullptr)
            destroyMessenger(context->instance, context->validationMessenger, nullptr);
        context->validationMessenger = VK_NULL_HANDLE;
    }
    // Has to come before vkDestroyInstance, which is the call that lets the loader unload the
    // driver.
    KeepVulkanDriverLoaded();
    vkDestroyInstance(context->instance, nullptr);
    context->instance = VK_NULL_HANDLE;
}

// Takes the first memory type that the resource accepts and that has all the wanted properties.
// With memoryTypeBits 0b110 and host-visible, coherent memory wanted, type 0 is skipped for its
// clear bit, type 1 if it is only device-local, and type 2 is used. Null when no type fits or when
// the allocation from that type fails. The caller owns the memory and frees it.
VkDeviceMemory VulkanContext::Allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags properties)
{
    for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; ++i)
    {
        if ((requirements.memoryTypeBits & (1u << i)) == 0 ||
            (memoryProperties.memoryTypes[i].propertyFlags & properties) != properties)
            continue;
        VkMemoryAllocateInfo allocateInfo = MakeVk<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
        allocateInfo.allocationSize = requirements.size;
        allocateInfo.memoryTypeIndex = i;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        return vkAllocateMemory(device, &allocateInfo, nullptr, &memory) == VK_SUCCESS ? memory : VK_NULL_HANDLE;
    }
    return VK_NULL_HANDLE;
}

// Records, submits and waits in one call; when it returns true, the GPU has finished the commands.
// Uploads and the first layout change of images go through it. Each call makes a pool of its own,
// because a command pool must not be used by two threads at once, so callers on different threads
// need no common lock while recording.
bool VulkanContext::RunAndWait(const std::function<void(VkCommandBuffer)>& record)
{
    VkCommandPoolCreateInfo poolInfo = MakeVk<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    poolInfo.queueFamilyIndex = queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    if (vkCreateCommandPool(device, &poolInfo, nullptr, &pool) != VK_SUCCESS)
        return false;
    VkCommandBufferAllocateInfo allocateInfo =
        MakeVk<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    allocateInfo.commandPool = pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer handle = VK_NULL_HANDLE;
    VkFenceCreateInfo fenceInfo = MakeVk<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    VkFence fence = VK_NULL_HANDLE;
    // The && skips the fence when the command buffer could not be allocated. `fence` then stays
    // null, which the cleanup below tests for.
    bool ok = vkAllocateCommandBuffers(device, &allocateInfo, &handle) == VK_SUCCESS &&
              vkCreateFence(device, &fenceInfo, nullptr, &fence) == VK_SUCCESS;
    if (ok)
    {
        VkCommandBufferBeginInfo beginInfo = MakeVk<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(handle, &beginInfo);
        // Runs at once on the calling thread, so the function passed in may capture the caller's
        // locals by reference.
        record(handle);
        vkEndCommandBuffer(handle);
        VkSubmitInfo submitInfo = MakeVk<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        submitInfo.commandBufferCount = 1;
        submitInfo.pCommandBuffers = &handle;
        {
            // Vulkan lets only one thread at a time use a queue. The lock covers the submission
            // alone; holding it over the wait below would stall every other submitter until this
            // work is done.
            std::lock_guard lock(submitMutex);
            ok = vkQueueSubmit(queue, 1, &submitInfo, fence) == VK_SUCCESS;
        }
        // Waits without a time limit. The short-circuit matters: after a failed submission the
        // fence would not be signalled, and the wait would not end.
        ok = ok && vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX) == VK_SUCCESS;
    }
    if (fence != VK_NULL_HANDLE)
        vkDestroyFence(device, fence, nullptr);
    // Destroying the pool frees the command buffer allocated from it, so that needs no call of its
    // own.
    vkDestroyCommandPool(device, pool, nullptr);
    return ok;
}

// Bytes of one texel as callers lay them out, which is not always what the image stores:
// R8Unorm_sRGB is 1 byte here but may be stored as 4, and BGR10_XR is 4 here but stored as 8 (see
// ConvertedStorageBytes). The result is 0 for Invalid and the block formats, so callers that
// divide by it have to sort those out first, as ReplaceRegion does.
size_t BytesPerPixel(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::R8Unorm:
    case PixelFormat::R8Unorm_sRGB:
    case PixelFormat::A8Unorm:
    case PixelFormat::Stencil8:
        return 1;
    case PixelFormat::RG8Unorm:
    case PixelFormat::RG8Unorm_sRGB:
    case PixelFormat::R16Unorm:
    case PixelFormat::R16Float:
    case PixelFormat::B5G6R5Unorm:
    case PixelFormat::ABGR4Unorm:
    case PixelFormat::A1BGR5Unorm:
        return 2;
    case PixelFormat::RGBA8Unorm:
    case PixelFormat::BGRA8Unorm:
    case PixelFormat::RGBA8Unorm_sRGB:
    case PixelFormat::BGRA8Unorm_sRGB:
    case PixelFormat::Depth32Float:
    case PixelFormat::BGR10_XR:
    case PixelFormat::BGR10_XR_sRGB:
    case PixelFormat::RG16Float:
    case PixelFormat::R32Float:
    case PixelFormat::RGB9E5Float:
    case PixelFormat::RGB10A2Unorm:
    case PixelFormat::RG11B10Float:
    case PixelFormat::RG16Unorm:
    case PixelFormat::R32Uint:
        return 4;
    case PixelFormat::RGBA16Float:
    case PixelFormat::BGRA10_XR:
    case PixelFormat::BGRA10_XR_sRGB:
    case PixelFormat::RG32Float:
    case PixelFormat::RGBA16Unorm:
    case PixelFormat::RG32Uint:
    case PixelFormat::RGBA16Uint:
        return 8;
    case PixelFormat::RGBA32Float:
    case PixelFormat::RGBA32Uint:
        return 16;
    default: // Invalid and the compressed formats
        break;
    }
    return 0;
}

// Rests on the order of the enumerators: everything from BC1_RGBA to ASTC_12x12_sRGB counts as a
// block format, so a plain format added between them would be taken for one. GBGR422 lies outside
// that range and is named by itself.
bool IsCompressedFormat(PixelFormat format)
{
    return (format >= PixelFormat::BC1_RGBA && format <= PixelFormat::ASTC_12x12_sRGB) || format == PixelFormat::GBGR422;
}

// A range test like the one above. PVRTC is set apart because its texels depend on neighbouring
// blocks, which forces whole-level uploads and a minimum level size.
bool IsPVRTCFormat(PixelFormat format)
{
    return format >= PixelFormat::PVRTC_RGB_2BPP && format <= PixelFormat::PVRTC_RGBA_4BPP_sRGB;
}

// A list rather than a range, since the sRGB forms are scattered through the enumeration.
// ToVkFormat uses it to choose between the sRGB and the linear RGBA8 image for decoded block
// formats, so an sRGB format left out here would be sampled without the conversion to linear.
bool IsSRGBPixelFormat(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::RGBA8Unorm_sRGB:
    case PixelFormat::BGRA8Unorm_sRGB:
    case PixelFormat::R8Unorm_sRGB:
    case PixelFormat::RG8Unorm_sRGB:
    case PixelFormat::BGRA10_XR_sRGB:
    case PixelFormat::BGR10_XR_sRGB:
    case PixelFormat::BC1_RGBA_sRGB:
    case PixelFormat::BC2_RGBA_sRGB:
    case PixelFormat::BC3_RGBA_sRGB:
    case PixelFormat::BC7_RGBAUnorm_sRGB:
    case PixelFormat::PVRTC_RGB_2BPP_sRGB:
    case PixelFormat::PVRTC_RGBA_2BPP_sRGB:
    case PixelFormat::PVRTC_RGB_4BPP_sRGB:
    case PixelFormat::PVRTC_RGBA_4BPP_sRGB:
    case PixelFormat::ETC2_RGB8_sRGB:
    case PixelFormat::ETC2_RGB8A1_sRGB:
    case PixelFormat::EAC_RGBA8_sRGB:
    case PixelFormat::ASTC_4x4_sRGB:
    case PixelFormat::ASTC_5x5_sRGB:
    case PixelFormat::ASTC_6x6_sRGB:
    case PixelFormat::ASTC_8x8_sRGB:
    case PixelFormat::ASTC_10x10_sRGB:
    case PixelFormat::ASTC_12x12_sRGB:
        return true;
    default:
        return false;
    }
}

// The size in texels and the bytes of one block. Uncompressed formats count as blocks of 1 x 1
// texel, so size computations such as LevelByteSize need no second path for them; Invalid comes
// out with 0 bytes.
PixelFormatBlock BlockOf(PixelFormat format)
{
    if (!IsCompressedFormat(format))
        return {1, 1, static_cast<uint32_t>(BytesPerPixel(format))};
    if (IsASTCFormat(format))
    {
        // ASTC 4x4 .. 12x12 come in LDR / sRGB pairs; every block is 16 bytes.
        static constexpr uint32_t kEdges[] = {4, 5, 6, 8, 10, 12};
        // Dividing by 2 joins the two forms of a pair: ASTC_8x8_sRGB lies 7 places after
        // ASTC_4x4_LDR, 7 / 2 = 3, and kEdges[3] is 8. The enumerators must keep this order for
        // the lookup to hold.
        const int index = (static_cast<int>(format) - static_cast<int>(PixelFormat::ASTC_4x4_LDR)) / 2;
        return {kEdges[index], kEdges[index], 16};
    }
    switch (format)
    {
    case PixelFormat::PVRTC_RGB_2BPP:
    case PixelFormat::PVRTC_RGB_2BPP_sRGB:
    case PixelFormat::PVRTC_RGBA_2BPP:
    case PixelFormat::PVRTC_RGBA_2BPP_sRGB:
        // 2 bits per texel: 8 x 4 texels make 64 bits, or 8 bytes.
        return {8, 4, 8};
    case PixelFormat::BC1_RGBA:
    case PixelFormat::BC1_RGBA_sRGB:
    case PixelFormat::BC4_RUnorm:
    case PixelFormat::PVRTC_RGB_4BPP:
    case PixelFormat::PVRTC_RGB_4BPP_sRGB:
    case PixelFormat::PVRTC_RGBA_4BPP:
    case PixelFormat::PVRTC_RGBA_4BPP_sRGB:
    case PixelFormat::EAC_R11Unorm:
    case PixelFormat::EAC_R11Snorm:
    case PixelFormat::ETC2_RGB8:
    case PixelFormat::ETC2_RGB8_sRGB:
    case PixelFormat::ETC2_RGB8A1:
    case PixelFormat::ETC2_RGB8A1_sRGB:
        // 4 bits per texel: 4 x 4 texels make 64 bits, or 8 bytes.
        return {4, 4, 8};
    case PixelFormat::GBGR422:
        // Two texels side by side share one red and one blue value and have a green each, 4 bytes
        // in all; see DecodeGBGR422Blocks.
        return {2, 1, 4};
    default: // BC2, BC3, BC5, BC6H, BC7, EAC RG11 and RGBA8
        return {4, 4, 16};
    }
}

// Bytes of one tightly packed level of one slice. Partly covered blocks count in full: a BC1 level
// of 10 x 6 texels has (10 + 3) / 4 = 3 blocks across and (6 + 3) / 4 = 2 down, so 3 x 2 x 8 = 48
// bytes. A 4-bit PVRTC level of 4 x 4 is first raised to 8 x 8 and takes 2 x 2 x 8 = 32 bytes.
size_t LevelByteSize(PixelFormat format, uint32_t width, uint32_t height)
{
    const PixelFormatBlock block = BlockOf(format);
    if (IsPVRTCFormat(format))
    {
        // A PVRTC level holds at least 2 x 2 blocks: decoding reads the neighbouring blocks' colours.
        width = std::max(width, block.width * 2);
        height = std::max(height, block.height * 2);
    }
    const size_t across = (width + block.width - 1) / block.width;
    const size_t down = (height + block.height - 1) / block.height;
    return across * down * block.bytes;
}

namespace
{
// The hook through which the program supplies the decoder for the PVRTC, ETC2 and EAC formats.
// Null until one is installed; SupportsTextureFormat then reports those formats as unsupported.
std::atomic<TextureBlockDecoder> s_TextureBlockDecoder{nullptr};
} // namespace

// Expands the blocks row by row into tightly packed RGBA8. Each row starts on a block of its own:
// a width of 3 reads two blocks per row and takes only the first texel of the second, which is
// what the std::min is for. `blocks` must be packed without padding between the rows.
void DecodeGBGR422Blocks(uint32_t width, uint32_t height, const void* blocks, void* rgba8)
{
    const auto* block = static_cast<const uint8_t*>(blocks);
    auto* out = static_cast<uint8_t*>(rgba8);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; x += 2, block += 4)
            for (uint32_t texel = x; texel < std::min(x + 2, width); ++texel, out += 4)
            {
                // The bytes of a block are the first green, blue, the second green, red. The block
                // {10, 20, 30, 40} gives the texels (40, 10, 20, 255) and (40, 30, 20, 255).
                out[0] = block[3];
                out[1] = block[texel == x ? 0 : 2];
                out[2] = block[1];
                out[3] = 255;
            }
}

// May be called from any thread. The release store pairs with the acquire load in
// GetTextureBlockDecoder, so a thread that sees the new pointer also sees what was set up before
// it was installed. Passing null takes the decoder out again.
void SetTextureBlockDecoder(TextureBlockDecoder decoder)
{
    s_TextureBlockDecoder.store(decoder, std::memory_order_release);
}

TextureBlockDecoder GetTextureBlockDecoder()
{
    return s_TextureBlockDecoder.load(std::memory_order_acquire);
}

// Again a range over the enumeration. BlockOf subtracts ASTC_4x4_LDR to find the block size, so
// this range must hold nothing but the LDR and sRGB pairs.
bool IsASTCFormat(PixelFormat format)
{
    return format >= PixelFormat::ASTC_4x4_LDR && format <= PixelFormat::ASTC_12x12_sRGB;
}

// The block formats that the image can keep as they are. Whether the driver samples them is a
// separate question, answered by textureCompressionBC in the context.
bool IsBCFormat(PixelFormat format)
{
    return format >= PixelFormat::BC1_RGBA && format <= PixelFormat::BC7_RGBAUnorm_sRGB;
}

// Block formats that are not BC: ToVkFormat gives them an RGBA8 image, and ReplaceBlocks decodes
// their blocks on the CPU before the upload.
bool IsEmulatedFormat(PixelFormat format)
{
    return IsCompressedFormat(format) && !IsBCFormat(format);
}

// Every aspect that the Vulkan image has. Barriers on a combined depth-stencil image have to name
// both, and attachment views cover both. For the one aspect that a texture stands for, see
// ImageAspect.
VkImageAspectFlags AspectsOfImage(VkFormat format)
{
    return format == VK_FORMAT_D32_SFLOAT_S8_UINT ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
           : format == VK_FORMAT_D32_SFLOAT       ? VK_IMAGE_ASPECT_DEPTH_BIT
                                                  : VK_IMAGE_ASPECT_COLOR_BIT;
}

// The single aspect that a texture's format means, whatever image lies behind it. A Depth32Float
// texture on a combined image yields depth alone, as it must: buffer copies and sampled views take
// one aspect at a time.
VkImageAspectFlags ImageAspect(PixelFormat format)
{
    return IsDepthFormat(format)     ? VK_IMAGE_ASPECT_DEPTH_BIT
           : IsStencilFormat(format) ? VK_IMAGE_ASPECT_STENCIL_BIT
                                     : VK_IMAGE_ASPECT_COLOR_BIT;
}

namespace
{
// Whether the driver lacks the one- or two-channel 8-bit sRGB format as a sampled, renderable and blendable image
// (lavapipe does): its textures are then RGBA8 sRGB. Asked once per process.
bool NarrowSrgbStoredWide(PixelFormat format)
{
    // Queried on the first call and kept as a pair, one-channel format first, two-channel second.
    // A texture's format thus cannot change between calls, which the conversions and the swizzles
    // depend on.
    static const std::pair<bool, bool> s_Wide = []
    {
        VulkanContext* context = GetVulkanContext();
        const auto lacks = [context](VkFormat vkFormat)
        {
            // Without a context there is no driver to ask, and both formats count as stored wide.
            if (context == nullptr)
                return true;
            VkFormatProperties properties;
            vkGetPhysicalDeviceFormatProperties(context->physicalDevice, vkFormat, &properties);
            constexpr VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                                    VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
            // All three features are required at once: a format that can be sampled but not
            // blended is stored wide as well, so that one image serves each use.
            return (properties.optimalTilingFeatures & needed) != needed;
        };
        return std::pair<bool, bool>(lacks(VK_FORMAT_R8_SRGB), lacks(VK_FORMAT_R8G8_SRGB));
    }();
    // The && belongs to the last operand of the conditional: R8 sRGB gives the first answer, RG8
    // sRGB the second, and any other format false.
    return format == PixelFormat::R8Unorm_sRGB ? s_Wide.first : format == PixelFormat::RG8Unorm_sRGB && s_Wide.second;
}
} // namespace

// Bytes per texel in the image for formats stored otherwise than callers lay them out, and 0 for
// formats stored as they are. Callers use the zero as the test for a plain copy, so it is an
// answer and not an error.
size_t ConvertedStorageBytes(PixelFormat format)
{
    if (IsExtendedRangeFormat(format))
        return 8; // RGBA16Float
    return NarrowSrgbStoredWide(format) ? 4 : 0;
}

// Converts caller rows into what the image holds. `bytesPerRow` applies to the source only; the
// output is packed without gaps, width x ConvertedStorageBytes a row. Call it only for formats
// where ConvertedStorageBytes is not 0. An RG8 sRGB texel (10, 20) becomes (10, 20, 0, 255), and
// an R8 sRGB texel 10 becomes (10, 0, 0, 255).
void ConvertIntoStorage(PixelFormat format, const void* texels, size_t bytesPerRow, uint32_t width, uint32_t height, void* stored)
{
    if (IsExtendedRangeFormat(format))
    {
        DecodeExtendedRange(format, texels, bytesPerRow, width, height, stored);
        return;
    }
    // Widened: the missing channels 0, alpha opaque (what sampling reads through the view's swizzle anyway).
    const size_t channels = BytesPerPixel(format);
    // The colour bytes are copied without any arithmetic: source and image are both sRGB-encoded,
    // so only the number of channels changes.
    auto* out = static_cast<uint8_t*>(stored);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(texels) + y * bytesPerRow;
        for (uint32_t x = 0; x < width; ++x, out += 4)
        {
            out[0] = row[x * channels];
            out[1] = channels > 1 ? row[x * channels + 1] : 0;
            out[2] = 0;
            out[3] = 255;
        }
    }
}

// The way back, from tightly packed stored texels to the caller's layout. Padding bytes at the end
// of the caller's rows are left as they were.
void ConvertFromStorage(PixelFormat format, const void* stored, uint32_t width, uint32_t height, void* texels, size_t bytesPerRow)
{
    if (IsExtendedRangeFormat(format))
    {
        EncodeExtendedRange(format, stored, width, height, texels, bytesPerRow);
        return;
    }
    // Red and green are the first bytes of a stored RGBA8 texel, so copying its first one or two
    // bytes drops just the channels that ConvertIntoStorage added.
    const size_t channels = BytesPerPixel(format);
    const auto* in = static_cast<const uint8_t*>(stored);
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(texels) + y * bytesPerRow;
        for (uint32_t x = 0; x < width; ++x, in += 4)
            std::memcpy(row + x * channels, in, channels);
    }
}

// A fixed list, answered without asking the driver. RGB9E5Float and ABGR4Unorm are in it although
// the driver may be unable to render them: PackedTargetOf then puts a blendable format in their
// place. Integer formats and RGBA32Float are not in it.
bool IsBlendableFormat(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::R8Unorm:
    case PixelFormat::R8Unorm_sRGB:
    case PixelFormat::R16Unorm:
    case PixelFormat::R16Float:
    case PixelFormat::RG8Unorm:
    case PixelFormat::RG8Unorm_sRGB:
    case PixelFormat::B5G6R5Unorm:
    case PixelFormat::A1BGR5Unorm:
    case PixelFormat::ABGR4Unorm:
    case PixelFormat::R32Float:
    case PixelFormat::RG16Unorm:
    case PixelFormat::RG16Float:
    case PixelFormat::RGBA8Unorm:
    case PixelFormat::RGBA8Unorm_sRGB:
    case PixelFormat::BGRA8Unorm:
    case PixelFormat::BGRA8Unorm_sRGB:
    case PixelFormat::RGB10A2Unorm:
    case PixelFormat::RG11B10Float:
    case PixelFormat::RGB9E5Float:
    case PixelFormat::RG32Float:
    case PixelFormat::RGBA16Unorm:
    case PixelFormat::RGBA16Float:
    case PixelFormat::BGRA10_XR:
    case PixelFormat::BGR10_XR:
        return true;
    default:
        return false;
    }
}

// Adds the formats that a pass may write but not blend: three integer formats and RGBA32Float.
bool IsRenderableFormat(PixelFormat format)
{
    return IsBlendableFormat(format) || format == PixelFormat::R32Uint || format == PixelFormat::RG32Uint ||
           format == PixelFormat::RGBA32Uint || format == PixelFormat::RGBA32Float;
}

// The format of the image that holds a texture of this format, which may be wider or decoded. It
// says nothing about driver support, which FormatHasFeatures asks; VK_FORMAT_UNDEFINED means that
// the layer has no image for the format. Several formats share one image format, so the mapping
// cannot be turned round.
VkFormat ToVkFormat(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::RGBA8Unorm:
        return VK_FORMAT_R8G8B8A8_UNORM;
    case PixelFormat::BGRA8Unorm:
        return VK_FORMAT_B8G8R8A8_UNORM;
    case PixelFormat::RGBA16Float:
    case PixelFormat::BGRA10_XR:
    case PixelFormat::BGRA10_XR_sRGB:
    case PixelFormat::BGR10_XR:
    case PixelFormat::BGR10_XR_sRGB:
        // The extended-range formats are kept as half floats. Their texels pass through
        // DecodeExtendedRange on the way in and EncodeExtendedRange on the way out.
        return VK_FORMAT_R16G16B16A16_SFLOAT;
    case PixelFormat::RGBA32Float:
        return VK_FORMAT_R32G32B32A32_SFLOAT;
    case PixelFormat::R8Unorm:
        return VK_FORMAT_R8_UNORM;
    case PixelFormat::RG8Unorm:
        return VK_FORMAT_R8G8_UNORM;
    case PixelFormat::RGBA8Unorm_sRGB:
        return VK_FORMAT_R8G8B8A8_SRGB;
    case PixelFormat::BGRA8Unorm_sRGB:
        return VK_FORMAT_B8G8R8A8_SRGB;
    case PixelFormat::Depth32Float:
    case PixelFormat::Stencil8:
        // One combined image: a pass's depth and stencil attachments must be views of the same image in Vulkan.
        return VK_FORMAT_D32_SFLOAT_S8_UINT;
    case PixelFormat::R16Unorm:
        return VK_FORMAT_R16_UNORM;
    case PixelFormat::A8Unorm:
        // Stored in the red channel; SampledSwizzle moves it to alpha when a shader reads it.
        return VK_FORMAT_R8_UNORM;
    case PixelFormat::R16Float:
        return VK_FORMAT_R16_SFLOAT;
    case PixelFormat::RG16Float:
        return VK_FORMAT_R16G16_SFLOAT;
    case PixelFormat::R32Float:
        return VK_FORMAT_R32_SFLOAT;
    case PixelFormat::RG32Float:
        return VK_FORMAT_R32G32_SFLOAT;
    case PixelFormat::B5G6R5Unorm:
        return VK_FORMAT_R5G6B5_UNORM_PACK16;
    case PixelFormat::ABGR4Unorm:
        // The driver has no R4G4B4A4: the same bits as B4G4R4A4, red and blue exchanged by the sampled view.
        return VK_FORMAT_B4G4R4A4_UNORM_PACK16;
    case PixelFormat::RGB9E5Float:
        return VK_FORMAT_E5B9G9R9_UFLOAT_PACK32;
    // Vulkan names packed channels from the highest bits down: the same bits.
    case PixelFormat::A1BGR5Unorm:
        return VK_FORMAT_R5G5B5A1_UNORM_PACK16;
    case PixelFormat::RGB10A2Unorm:
        return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case PixelFormat::RG11B10Float:
        return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
    case PixelFormat::RGBA16Unorm:
        return VK_FORMAT_R16G16B16A16_UNORM;
    case PixelFormat::RG16Unorm:
        return VK_FORMAT_R16G16_UNORM;
    case PixelFormat::R32Uint:
        return VK_FORMAT_R32_UINT;
    case PixelFormat::RG32Uint:
        return VK_FORMAT_R32G32_UINT;
    case PixelFormat::RGBA32Uint:
        return VK_FORMAT_R32G32B32A32_UINT;
    case PixelFormat::RGBA16Uint:
        return VK_FORMAT_R16G16B16A16_UINT;
    case PixelFormat::R8Unorm_sRGB:
    case PixelFormat::RG8Unorm_sRGB:
        // Must agree with ConvertedStorageBytes, which asks the same function: one decides the
        // image's format, the other how the uploaded bytes are laid out.
        return NarrowSrgbStoredWide(format)          ? VK_FORMAT_R8G8B8A8_SRGB
               : format == PixelFormat::R8Unorm_sRGB ? VK_FORMAT_R8_SRGB
                                                     : VK_FORMAT_R8G8_SRGB;
    case PixelFormat::BC1_RGBA:
        return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
    case PixelFormat::BC1_RGBA_sRGB:
        return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
    case PixelFormat::BC2_RGBA:
        return VK_FORMAT_BC2_UNORM_BLOCK;
    case PixelFormat::BC2_RGBA_sRGB:
        return VK_FORMAT_BC2_SRGB_BLOCK;
    case PixelFormat::BC3_RGBA:
        return VK_FORMAT_BC3_UNORM_BLOCK;
    case PixelFormat::BC3_RGBA_sRGB:
        return VK_FORMAT_BC3_SRGB_BLOCK;
    case PixelFormat::BC4_RUnorm:
        return VK_FORMAT_BC4_UNORM_BLOCK;
    case PixelFormat::BC5_RGUnorm:
        return VK_FORMAT_BC5_UNORM_BLOCK;
    case PixelFormat::BC6H_RGBUfloat:
        return VK_FORMAT_BC6H_UFLOAT_BLOCK;
    case PixelFormat::BC7_RGBAUnorm:
        return VK_FORMAT_BC7_UNORM_BLOCK;
    case PixelFormat::BC7_RGBAUnorm_sRGB:
        return VK_FORMAT_BC7_SRGB_BLOCK;
    case PixelFormat::Invalid:
        break;
    default:
        // The emulated block formats are stored decoded.
        if (IsEmulatedFormat(format))
            return IsSRGBPixelFormat(format) ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
        break;
    }
    return VK_FORMAT_UNDEFINED;
}

// True only if the driver has every one of the wanted features for the image format behind
// `format`. The optimal tiling column is the right one because TextureVk makes its images with
// that tiling.
bool FormatHasFeatures(VulkanContext& context, PixelFormat format, VkFormatFeatureFlags features)
{
    const VkFormat vkFormat = ToVkFormat(format);
    if (vkFormat == VK_FORMAT_UNDEFINED)
        return false;
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(context.physicalDevice, vkFormat, &properties);
    return (properties.optimalTilingFeatures & features) == features;
}

// Answers by the way the format is stored: through the driver's format table for plain formats,
// through the BC feature for BC, and through the decoders for the rest. The answer for PVRTC, ETC2
// and EAC can change during a run, as it depends on whether a decoder is installed at the time of
// the call.
bool Device::SupportsTextureFormat(PixelFormat format) const
{
    if (format == PixelFormat::Invalid)
        return false;
    if (IsDepthFormat(format) || IsStencilFormat(format))
        return true; // the device is made only with its depth-stencil format
    if (!IsCompressedFormat(format))
    {
        VulkanContext* context = GetVulkanContext();
        return context != nullptr && FormatHasFeatures(*context, format, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
    }
    if (IsASTCFormat(format) || format == PixelFormat::GBGR422)
        return true; // decoded by the ASTC codec, or by the layer itself
    if (IsBCFormat(format))
    {
        VulkanContext* context = GetVulkanContext();
        return context != nullptr && context->textureCompressionBC;
    }
    // PVRTC, ETC2 and unsigned EAC through the installed decoder; the engine has no decoder of signed EAC.
    return format != PixelFormat::EAC_R11Snorm && format != PixelFormat::EAC_RG11Snorm && GetTextureBlockDecoder() != nullptr;
}

// For colour targets only; depth and stencil formats give false. A format counts either because
// the driver renders it or because PackedTargetOf has a detour for it. The detour goes through a
// single-sample texture, so it does not count for multisampled targets.
bool Device::SupportsRenderTargetFormat(PixelFormat format, bool multisampled) const
{
    VulkanContext* context = GetVulkanContext();
    return context != nullptr && !IsDepthFormat(format) && !IsStencilFormat(format) && SupportsTextureFormat(format) &&
           (TextureSupportsColorAttachment(*context, format) || (!multisampled && PackedTargetOf(*context, format) != nullptr));
}

Device::Device(DeviceProfile profile, std::vector<int> driverSampleCounts)
    : m_Profile(std::move(profile)), m_DriverSampleCounts(std::move(driverSampleCounts))
{
}

bool Device::SupportsFeatureSet(int featureSet) const
{
    return std::find(m_Profile.featureSets.begin(), m_Profile.featureSets.end(), featureSet) != m_Profile.featureSets.end();
}

// The profile's list wins over the driver's when it is not empty. With profile counts {1, 2, 4} on
// a driver that offers {1, 4}, 2 is reported as supported, and DriverSampleCount makes such a
// texture with 4 samples.
bool Device::SupportsTextureSampleCount(int sampleCount) const
{
    const std::vector<int>& counts = m_Profile.sampleCounts.empty() ? m_DriverSampleCounts : m_Profile.sampleCounts;
    return std::find(counts.begin(), counts.end(), sampleCount) != counts.end();
}

// A selector counts when it is in the table and the device profile does not list it among the
// methods to leave out. A profile can thus take methods away but not add any. Null gives false,
// and names must match in full, colons included.
bool Device::RespondsTo(const char* selector) const
{
    static const char* const kImplemented[] = {
        "supportsTextureSampleCount:",
        "setVertexBufferOffset:atIndex:",
        "setDepthClipMode:",
        "newTextureViewWithPixelFormat:textureType:levels:slices:",
        "setLabel:",
    };
    if (selector == nullptr)
        return false;
    const auto same = [selector](const char* other) { return std::strcmp(selector, other) == 0; };
    return std::any_of(std::begin(kImplemented), std::end(kImplemented), same) &&
           std::none_of(m_Profile.methodsWithout.begin(), m_Profile.methodsWithout.end(),
                        [selector](const std::string& other) { return other == selector; });
}

// The same object on every call, made on the first one and alive until the process exits, so
// callers may keep the reference.
const Bundle& FrameworkBundle()
{
    static const Bundle s_Bundle;
    return s_Bundle;
}

// Looks the name up in a static table, with case counting, and returns null for null or unknown
// names. The pointer leads into the table: it must not be freed, and the same name gives the same
// pointer each time.
const DescriptorClass* ClassNamed(const char* name)
{
    static const DescriptorClass kClasses[] = {
        {"MTLDepthStencilDescriptor"},
        {"MTLStencilDescriptor"},
        {"MTLRenderPipelineDescriptor"},
        {"MTLComputePipelineDescriptor"},
        {"MTLRenderPipelineColorAttachmentDescriptor"},
        {"MTLRenderPassDescriptor"},
        {"MTLRenderPassAttachmentDescriptor"},
        {"MTLRenderPassColorAttachmentDescriptor"},
        {"MTLRenderPassDepthAttachmentDescriptor"},
        {"MTLRenderPassStencilAttachmentDescriptor"},
        {"MTLSamplerDescriptor"},
        {"MTLVertexDescriptor"},
        {"MTLVertexAttributeDescriptor"},
        {"MTLVertexBufferLayoutDescriptor"},
        {"MTLTextureDescriptor"},
        {"MTLCompileOptions"},
        {"MTLStageInputOutputDescriptor"},
        {"MTLHeapDescriptor"},
        {"MTLBufferLayoutDescriptor"},
        {"MTLAttributeDescriptor"},
    };
    if (name == nullptr)
        return nullptr;
    for (const DescriptorClass& descriptorClass : kClasses)
        if (std::strcmp(descriptorClass.name, name) == 0)
            return &descriptorClass;
    return nullptr;
}

// Each call makes a new device object on the one shared context, with a profile of its own. Null
// when there is no context; GetVulkanContext has logged the reason by then.
Ref<Device> Device::CreateSystemDefaultDevice(const DeviceProfile& profile)
{
    VulkanContext* context = GetVulkanContext();
    if (context == nullptr)
        return nullptr;
    return Ref<Device>::Adopt(new DeviceVk(*context, profile));
}

// Stops or resumes the handling of finished command buffers. The flag changes under
// completionMutex so that a waiter cannot test the old value and then sleep through the
// notification. Being built on GetVulkanContext, the call creates the context when there is none
// yet.
void SetCompletionsHeld(bool held)
{
    VulkanContext* context = GetVulkanContext();
    if (context == nullptr)
        return;
    {
        std::lock_guard lock(context->completionMutex);
        context->completionsHeld = held;
    }
    context->completionChanged.notify_all();
}

// Blocks until no submitted buffer is in flight and none is being finished. It also returns while
// completions are held, so its return proves that the work is done only when they are not.
void WaitForCompletionsToFinish()
{
    VulkanContext* context = GetVulkanContext();
    if (context == nullptr)
        return;
    std::unique_lock lock(context->completionMutex);
    // Held completions cannot progress: waiting for them would never end.
    context->completionChanged.wait(lock, [&]
                                    { return context->completionsHeld || (context->inFlight.empty() && !context->finishing); });
}

// Shared by both constructors and by DeviceVk::HeapBufferSizeAndAlign, so that the size quoted for
// a heap is the size a buffer then asks for. A length of 0 stays 0, which Vulkan does not allow;
// NewBuffer refuses it, and the heap query raises it to 1.
VkBufferCreateInfo BufferVk::CreateInfo(size_t length)
{
    VkBufferCreateInfo info = MakeVk<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    // Whole words, so that the layer's stage-input fetch, which reads buffers as arrays of words, reaches the last
    // bytes of any length.
    info.size = (length + 3) & ~size_t{3};
    // Every use the layer has for buffers is switched on, since a buffer is made without saying
    // what it will be bound as, and Vulkan does not let usages be added later.
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                 VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                 VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return info;
}

// A buffer inside a heap. The heap owns the memory, so m_Memory stays null and the destructor
// frees nothing but the buffer and its range. Any failure leaves m_Buffer null, with nothing
// thrown.
BufferVk::BufferVk(HeapVk& heap, VulkanContext& context, size_t length) : Buffer(length, heap.Storage()), m_Context(context)
{
    const VkBufferCreateInfo info = CreateInfo(length);
    if (vkCreateBuffer(context.device, &info, nullptr, &m_Buffer) != VK_SUCCESS)
        return;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(context.device, m_Buffer, &requirements);
    if (!heap.Place(requirements, m_Placement) ||
        vkBindBufferMemory(context.device, m_Buffer, heap.Memory(), m_Placement.offset) != VK_SUCCESS)
    {
        // The buffer goes first and its range second, so the heap cannot hand the range to another
        // resource while this buffer is still bound to it.
        vkDestroyBuffer(context.device, m_Buffer, nullptr);
        m_Buffer = VK_NULL_HANDLE;
        m_Placement.GiveBack();
        return;
    }
    if (heap.Mapped() != nullptr)
    {
        // The heap's memory is mapped as a whole, and the buffer's bytes start at its offset in
        // it. The range may have belonged to an earlier resource, so it is cleared: a new shared
        // buffer reads as zeroes.
        m_Contents = static_cast<uint8_t*>(heap.Mapped()) + m_Placement.offset;
        std::memset(m_Contents, 0, length);
    }
}

void Buffer::MakeAliasable()
{
    // The answer for buffers that own their memory: there is no range to give back, so the call
    // only reports an error.
    KORVA_FAIL_COND(true, "MakeAliasable: the buffer '%s' is not in a heap", Label().c_str());
}

void BufferVk::MakeAliasable()
{
    KORVA_FAIL_COND(!m_Placement.heap, "MakeAliasable: the buffer '%s' is not in a heap", Label().c_str());
    // Gives the range back while the buffer stays alive and bound to it. What the heap places
    // there next shares these bytes, so the caller must have finished with the contents.
    m_Placement.GiveBack();
}

// A buffer with memory of its own: create, ask for the requirements, allocate, bind and, for
// shared storage, map. The mapping is kept for the buffer's whole life. After a failure m_Buffer
// is null, and memory that was already allocated is freed by the destructor.
BufferVk::BufferVk(VulkanContext& context, size_t length, StorageMode storage) : Buffer(length, storage), m_Context(context)
{
    const VkBufferCreateInfo info = CreateInfo(length);
    if (vkCreateBuffer(context.device, &info, nullptr, &m_Buffer) != VK_SUCCESS)
        return;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(context.device, m_Buffer, &requirements);
    // Shared memory is host-visible and coherent: the platform needs no flushes, so none are added here either.
    const VkMemoryPropertyFlags wanted = storage == StorageMode::Shared
                                             ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                             : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    m_Memory = context.Allocate(requirements, wanted);
    // The tests run from left to right, each depending on the one before: no binding without
    // memory, no mapping without a binding. Other storage modes skip the mapping, and m_Contents
    // stays null.
    if (m_Memory == VK_NULL_HANDLE || vkBindBufferMemory(context.device, m_Buffer, m_Memory, 0) != VK_SUCCESS ||
        (storage == StorageMode::Shared && vkMapMemory(context.device, m_Memory, 0, VK_WHOLE_SIZE, 0, &m_Contents) != VK_SUCCESS))
    {
        vkDestroyBuffer(context.device, m_Buffer, nullptr);
        m_Buffer = VK_NULL_HANDLE;
        return;
    }
    // Clears `length` bytes of mapped memory. Private memory cannot be reached from here, so its
    // first contents are undefined until something is copied into it.
    if (m_Contents != nullptr)
        std::memset(m_Contents, 0, length);
}

// Each handle is tested because a constructor may have stopped halfway. The buffer is destroyed
// before the memory or heap range it is bound to is let go.
BufferVk::~BufferVk()
{
    if (m_Buffer != VK_NULL_HANDLE)
        vkDestroyBuffer(m_Context.device, m_Buffer, nullptr);
    if (m_Memory != VK_NULL_HANDLE)
        vkFreeMemory(m_Context.device, m_Memory, nullptr);
    m_Placement.GiveBack();
}

// Whether the texture's image gets storage usage, so that shaders can write it directly. Limited
// to plain two-dimensional textures with one slice and one sample; the driver then has the last
// word on the format.
bool TextureSupportsStorage(VulkanContext& context, const TextureDescriptor& descriptor)
{
    // Storage views take no swizzle: A8, ABGR4 and the widened formats are read through one.
    if (descriptor.textureType != TextureType::Type2D || descriptor.arrayLength != 1 || descriptor.sampleCount > 1 ||
        descriptor.format == PixelFormat::A8Unorm || descriptor.format == PixelFormat::ABGR4Unorm ||
        ConvertedStorageBytes(descriptor.format) != 0 || IsDepthFormat(descriptor.format) || IsStencilFormat(descriptor.format))
        return false;
    return FormatHasFeatures(context, descriptor.format, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
}

// Whether a pass can render into the texture's own image. ABGR4Unorm is ruled out whatever the
// driver says: its image has red and blue exchanged, which only a sampled view can put right, as
// attachment views take no swizzle.
bool TextureSupportsColorAttachment(VulkanContext& context, PixelFormat format)
{
    return !IsCompressedFormat(format) && format != PixelFormat::ABGR4Unorm &&
           FormatHasFeatures(context, format, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
}

// The detour for formats that the driver can sample but not render: passes draw into a texture of
// the `standIn` format, and the result is packed as integers into the texture's bits. Null means
// that no detour applies: the format is not in the table, the driver renders it directly, or the
// driver lacks something the detour needs. The pointer leads into a static table.
const PackedTargetVk* PackedTargetOf(VulkanContext& context, PixelFormat format)
{
    // The stand-ins hold at least the formats' precision: half floats for the 9-bit mantissas, 8 bits for 4.
    static const PackedTargetVk kPackedTargets[] = {
        {PixelFormat::RGB9E5Float, PixelFormat::RGBA16Float, VK_FORMAT_R32_UINT, PackingStep::PackRGB9E5, false},
        {PixelFormat::ABGR4Unorm, PixelFormat::RGBA8Unorm, VK_FORMAT_R16_UINT, PackingStep::PackABGR4, true},
    };
    for (const PackedTargetVk& packed : kPackedTargets)
    {
        if (packed.format != format)
            continue;
        if (TextureSupportsColorAttachment(context, format))
            return nullptr;
        VkFormatProperties bits;
        vkGetPhysicalDeviceFormatProperties(context.physicalDevice, packed.bitsFormat, &bits);
        // The detour needs three things of the driver: the replacement must be rendered, blended
        // and sampled, the packed format itself must be sampled, and the integer format of the
        // same size must be renderable, because the packed bits are written through it.
        const bool usable =
            FormatHasFeatures(context, packed.standIn,
                              VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT |
                                  VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) &&
            FormatHasFeatures(context, format, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) &&
            (bits.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) != 0;
        return usable ? &packed : nullptr;
    }
    return nullptr;
}

// The format that passes really render in, which for a packed target is the replacement's.
// Pipelines and attachments have to agree on it, so both should get it from here.
VkFormat ColorAttachmentVkFormat(VulkanContext& context, PixelFormat format)
{
    const PackedTargetVk* packed = PackedTargetOf(context, format);
    return ToVkFormat(packed != nullptr ? packed->standIn : format);
}

namespace
{
// How shaders read the stored channels of `format`.
VkComponentMapping SampledSwizzle(PixelFormat format)
{
    // Vulkan has no alpha-only format: the one channel of A8 reads as alpha, colour as zero.
    if (format == PixelFormat::A8Unorm)
        return {VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_R};
    // The texture's bits are labelled with red and blue exchanged, so reading blue as red and red
    // as blue restores the colours.
    if (format == PixelFormat::ABGR4Unorm)
        return {VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_A};
    // Widened one- and two-channel formats read the channels they lack as the platform does, whatever a pass wrote.
    if (ConvertedStorageBytes(format) != 0 && !IsExtendedRangeFormat(format))
        return {VK_COMPONENT_SWIZZLE_R, format == PixelFormat::RG8Unorm_sRGB ? VK_COMPONENT_SWIZZLE_G : VK_COMPONENT_SWIZZLE_ZERO,
                VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ONE};
    // Zero is VK_COMPONENT_SWIZZLE_IDENTITY, so an empty mapping leaves all four channels alone.
    return {};
}
} // namespace

// Works out the image's format, flags and usages from the descriptor and then has MakeImage create
// it, with memory from `heap` when one is given. The constructor cannot return a failure: callers
// have to ask IsValid, and the destructor cleans up whatever was made.
TextureVk::TextureVk(VulkanContext& context, const TextureDescriptor& descriptor, HeapVk* heap)
    : Texture(descriptor), m_Context(context)
{
    VkImageCreateInfo info = MakeVk<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    const bool volume = descriptor.textureType == TextureType::Type3D;
    info.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    // A single-sampled depth texture holds depth alone until a stencil texture is paired with it: half the bytes
    // to clear, test and write. Multisampled ones cannot have their texels copied later, so they hold both.
    m_StencilAspect = IsStencilFormat(descriptor.format) || (IsDepthFormat(descriptor.format) && descriptor.sampleCount > 1);
    // A single-sampled Depth32Float texture starts as D32_SFLOAT, and with 4 samples it is
    // D32_SFLOAT_S8_UINT from the start. GiveStencilAspect makes the change later for the first
    // kind.
    info.format = IsDepthFormat(descriptor.format) && !m_StencilAspect ? VK_FORMAT_D32_SFLOAT : ToVkFormat(descriptor.format);
    info.extent = {descriptor.width, descriptor.height, volume ? descriptor.depth : 1u};
    info.mipLevels = descriptor.mipmapLevelCount;
    info.arrayLayers = descriptor.SliceCount();
    if (descriptor.textureType == TextureType::TypeCube)
        info.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    // May differ from the descriptor's count, since the driver's nearest offered count is used.
    info.samples = DriverSampleCount(context, descriptor.sampleCount);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    const bool depth = IsDepthFormat(descriptor.format) || IsStencilFormat(descriptor.format);
    // Compressed textures are never rendered into (the emulated ones neither: their platform format cannot be), nor
    // are the colour formats the driver cannot render; packed targets are written through an integer view of their
    // bits, a usage their own format lacks.
    VkImageUsageFlags attachment = depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Volumes are left out: the detour packs into single slices of two-dimensional textures.
    m_Packed = !depth && descriptor.textureType != TextureType::Type3D && PackedTargetOf(context, descriptor.format) != nullptr;
    if (m_Packed)
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT | VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;
    else if (!depth && !TextureSupportsColorAttachment(context, descriptor.format))
        attachment = 0;
    // A volume is rendered into plane by plane, through two-dimensional views of its planes.
    if (volume && attachment != 0)
        info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT;
    // Texture views may read and write the texels as another format of their size.
    if (ReinterpretableFormat(context, descriptor.format))
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    // Copies and sampling are allowed on every texture, while attachment and storage usage depend
    // on the format. A usage that the driver lacks for the format would make vkCreateImage
    // invalid.
    info.usage = attachment | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                 (TextureSupportsStorage(context, descriptor) ? VkImageUsageFlags(VK_IMAGE_USAGE_STORAGE_BIT) : 0u);
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Kept because GiveStencilAspect makes the combined image from the same description with only
    // the format changed, and because views read their usages and format from it.
    m_ImageInfo = info;
    MakeImage(info, &m_Image, heap);
}

// The answer for textures without a heap, as for buffers: an error and nothing else.
void Texture::MakeAliasable()
{
    KORVA_FAIL_COND(true, "MakeAliasable: the texture '%s' is not in a heap", Label().c_str());
}

void TextureVk::MakeAliasable()
{
    // A view has no range of its own, since its texels lie in the root texture's image. The
    // request goes to the root, and the range is given back for the root and all its views alike.
    if (m_ViewOf)
    {
        m_ViewOf->MakeAliasable();
        return;
    }
    KORVA_FAIL_COND(!m_Placement.heap, "MakeAliasable: the texture '%s' is not in a heap", Label().c_str());
    m_Placement.GiveBack();
}

// A view: it shares the root's image and keeps the root alive through m_ViewOf, while its sampled
// view and level views are its own. `root` must not itself be a view, because the bases count from
// the image's first level and slice; NewTextureView sees to that.
TextureVk::TextureVk(TextureVk& root, const TextureDescriptor& descriptor, uint32_t baseLevel, uint32_t baseSlice)
    : Texture(descriptor), m_Context(root.m_Context), m_ImageInfo(root.m_ImageInfo), m_ViewOf(Ref<TextureVk>::Share(&root)),
      m_BaseLevel(baseLevel), m_BaseSlice(baseSlice)
{
    // Set before the sampled view is made: NewSampledView compares this format with the root's to
    // decide which usages the view may have.
    m_ImageInfo.format = ToVkFormat(descriptor.format);
    m_Image.image = root.Image();
    m_Image.view = NewSampledView(m_Image.image, m_ImageInfo.format);
}

// Whether a texture's texels can be read as another format of the same size. That needs an image
// whose bits are laid out as the format says, which rules out the converted, packed, compressed
// and depth-stencil formats. The constructor sets the mutable-format flag by the same test, so
// NewTextureView only allows what the image was made for.
bool ReinterpretableFormat(VulkanContext& context, PixelFormat format)
{
    return format != PixelFormat::Invalid && !IsCompressedFormat(format) && !IsDepthFormat(format) && !IsStencilFormat(format) &&
           !IsExtendedRangeFormat(format) && ConvertedStorageBytes(format) == 0 && PackedTargetOf(context, format) == nullptr;
}

// Checks the ranges, passes a view's request on to its root, then checks formats and texture types
// before it makes the view. Null with an error for anything that does not fit.
Ref<Texture> TextureVk::NewTextureView(PixelFormat format, TextureType type, TextureRange levels, TextureRange slices)
{
    const TextureDescriptor& own = Descriptor();
    // Written with subtractions so that huge counts cannot wrap around: of 5 levels, start 3 with
    // count 2 passes as 2 <= 5 - 3, and a count of 0xFFFFFFFF fails where start + count would
    // overflow. The start is tested first, so the subtraction cannot go below zero.
    const bool inside = levels.count != 0 && slices.count != 0 && levels.start < own.mipmapLevelCount &&
                        levels.count <= own.mipmapLevelCount - levels.start && slices.start < own.SliceCount() &&
                        slices.count <= own.SliceCount() - slices.start;
    KORVA_FAIL_COND_V(!inside, nullptr, "NewTextureView: levels %u+%u and slices %u+%u are outside '%s' (%u levels, %u slices)",
                      levels.start, levels.count, slices.start, slices.count, Label().c_str(), own.mipmapLevelCount,
                      own.SliceCount());
    // Views of views are made on the root, with the bases added up: on a view that starts at level
    // 2, a request for level 1 becomes level 3 of the root. The range was checked against this
    // view just above, so the result cannot reach beyond what this view shows.
    if (m_ViewOf)
        return m_ViewOf->NewTextureView(format, type, {levels.start + m_BaseLevel, levels.count},
                                        {slices.start + m_BaseSlice, slices.count});
    KORVA_FAIL_COND_V(IsDepthFormat(own.format) || IsStencilFormat(own.format), nullptr,
                      "NewTextureView: '%s' is a depth or stencil texture, which has no views", Label().c_str());
    KORVA_FAIL_COND_V(PackedTargetOf(m_Context, own.format) != nullptr, nullptr,
                      "NewTextureView: '%s' is rendered through a stand-in (pixel format %d) and has no views", Label().c_str(),
                      static_cast<int>(own.format));
    // The texture's own format passes without further tests. Another one must have the same bytes
    // per texel, with both formats reinterpretable: RGBA8Unorm can be viewed as R32Uint, 4 bytes
    // each, but not as RG32Uint with 8.
    KORVA_FAIL_COND_V(format != own.format &&
                          (!ReinterpretableFormat(m_Context, own.format) || !ReinterpretableFormat(m_Context, format) ||
                           BytesPerPixel(format) != BytesPerPixel(own.format)),
                      nullptr, "NewTextureView: '%s' of pixel format %d cannot be viewed as pixel format %d", Label().c_str(),
                      static_cast<int>(own.format), static_cast<int>(format));
    const bool layered = own.textureType == TextureType::Type2D || own.textureType == TextureType::Type2DArray ||
                         own.textureType == TextureType::TypeCube;
    // One slice of an array or a cube can be viewed as a 2D texture, and any run of slices as an
    // array. A cube view needs all six faces of a cube. Volumes and multisample textures can only
    // be viewed as what they are.
    const bool typeFits = (type == TextureType::Type2D && layered && slices.count == 1) ||
                          (type == TextureType::Type2DArray && layered) ||
                          (type == TextureType::TypeCube && own.textureType == TextureType::TypeCube && slices.count == 6) ||
                          (type == own.textureType && (type == TextureType::Type3D || type == TextureType::Type2DMultisample));
    KORVA_FAIL_COND_V(!typeFits, nullptr, "NewTextureView: '%s' of texture type %d has no view of type %d over %u slices",
                      Label().c_str(), static_cast<int>(own.textureType), static_cast<int>(type), slices.count);
    TextureDescriptor descriptor = own;
    descriptor.textureType = type;
    descriptor.format = format;
    // The view's size is that of its first level. Each level halves the size and stops at 1: a
    // width of 20 at level 2 gives 5, and a width of 4 at level 3 gives 0, raised to 1.
    descriptor.width = std::max(own.width >> levels.start, 1u);
    descriptor.height = std::max(own.height >> levels.start, 1u);
    descriptor.depth = type == TextureType::Type3D ? std::max(own.depth >> levels.start, 1u) : 1u;
    descriptor.mipmapLevelCount = levels.count;
    // For a cube, arrayLength counts cubes and not faces, so six slices become 1.
    descriptor.arrayLength = type == TextureType::TypeCube ? 1u : slices.count;
    auto view = Ref<TextureVk>::Adopt(new TextureVk(*this, descriptor, levels.start, slices.start));
    KORVA_FAIL_COND_V(!view->IsValid(), nullptr, "NewTextureView: the driver refused a view of '%s'", Label().c_str());
    view->SetLabel(Label() + " view");
    return view;
}

// Both halves are needed for views. The image has storage usage only if the root's shape and
// format allowed it, and the view's own format and shape have to allow it as well: a 2D view of
// one slice of an array passes the second test but fails the first.
bool TextureVk::KernelsMayWrite() const
{
    return (m_ImageInfo.usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0 && TextureSupportsStorage(m_Context, Descriptor());
}

// Makes the view through which shaders read the texture: all its levels and slices, with the
// channels put in order by SampledSwizzle. Used for new images and for texture views; the caller
// owns the result, which is null on failure. It takes no lock, so it may be called with
// m_ViewMutex held.
VkImageView TextureVk::NewSampledView(VkImage image, VkFormat format) const
{
    const TextureDescriptor& descriptor = Descriptor();
    VkImageViewCreateInfo viewInfo = MakeVk<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    viewInfo.image = image;
    // The sampled view: shaders read single textures as 2D, arrays as 2D arrays, cubes as cubes and volumes as 3D.
    viewInfo.viewType = descriptor.textureType == TextureType::Type3D     ? VK_IMAGE_VIEW_TYPE_3D
                        : descriptor.textureType == TextureType::TypeCube ? VK_IMAGE_VIEW_TYPE_CUBE
                        : descriptor.textureType == TextureType::Type2DArray || descriptor.arrayLength > 1
                            ? VK_IMAGE_VIEW_TYPE_2D_ARRAY
                            : VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    // The aspect comes from the texture's format, not from the image's: a depth texture on a
    // combined image must show depth alone, as a sampled view cannot have both aspects.
    viewInfo.subresourceRange = {ImageAspect(descriptor.format), m_BaseLevel, descriptor.mipmapLevelCount, m_BaseSlice,
                                 descriptor.SliceCount()};
    // Views of a packed target's own format are only sampled: the format has no attachment usage. A view in another
    // format keeps the usages of the texture that format supports.
    VkImageViewUsageCreateInfo usage = MakeVk<VkImageViewUsageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO);
    // Without this struct a view inherits all usages of its image, and Vulkan refuses a view whose
    // format does not support one of them. It is chained for packed targets and for views in
    // another format. ViewUsage keeps the transfer bits that every image has, so its result
    // differs from sampling alone, and the test below catches the second case.
    usage.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    if (m_ViewOf && m_ImageInfo.format != m_ViewOf->m_ImageInfo.format)
        usage.usage = ViewUsage();
    if (m_Packed || usage.usage != VK_IMAGE_USAGE_SAMPLED_BIT)
        viewInfo.pNext = &usage;
    viewInfo.components = SampledSwizzle(descriptor.format);
    VkImageView view = VK_NULL_HANDLE;
    return vkCreateImageView(m_Context.device, &viewInfo, nullptr, &view) == VK_SUCCESS ? view : VK_NULL_HANDLE;
}

// The usages that a view in this texture's format may have: those the image was made with, less
// the ones the driver does not support for the new format. Transfers are kept without asking the
// driver.
VkImageUsageFlags TextureVk::ViewUsage() const
{
    const PixelFormat format = Descriptor().format;
    VkImageUsageFlags usage = m_ImageInfo.usage & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    const std::pair<VkImageUsageFlags, VkFormatFeatureFlags> needs[] = {
        {VK_IMAGE_USAGE_SAMPLED_BIT, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT},
        {VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
        {VK_IMAGE_USAGE_STORAGE_BIT, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT}};
    for (const auto& [bit, feature] : needs)
        if ((m_ImageInfo.usage & bit) != 0 && FormatHasFeatures(m_Context, format, feature))
            usage |= bit;
    return usage;
}

// Creates an image with its memory, moves it to its working layout and makes its sampled view. On
// failure it returns false and leaves what was already made in `outImage`, so the caller has to
// pass that to DestroyImage; for m_Image the destructor does so. It takes no lock itself.
bool TextureVk::MakeImage(const VkImageCreateInfo& info, ImageVk* outImage, HeapVk* heap)
{
    ImageVk& made = *outImage;
    if (vkCreateImage(m_Context.device, &info, nullptr, &made.image) != VK_SUCCESS)
        return false;
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(m_Context.device, made.image, &requirements);
    // In a heap the image is bound into the heap's memory and `made.memory` stays null, which
    // keeps DestroyImage from freeing memory that the heap owns.
    if (heap != nullptr)
    {
        if (!heap->Place(requirements, m_Placement) ||
            vkBindImageMemory(m_Context.device, made.image, heap->Memory(), m_Placement.offset) != VK_SUCCESS)
            return false;
    }
    else
    {
        made.memory = m_Context.Allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        if (made.memory == VK_NULL_HANDLE || vkBindImageMemory(m_Context.device, made.image, made.memory, 0) != VK_SUCCESS)
            return false;
    }
    const VkImageSubresourceRange image{AspectsOfImage(info.format), 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    // All levels and layers go to the GENERAL layout once and stay there: the copies in this file
    // name that layout, and no later step changes it. UNDEFINED as the old layout discards the
    // contents, which a new image does not have. The call waits for the GPU, so the image can be
    // used as soon as it returns.
    const bool transitioned = m_Context.RunAndWait(
        [&made, &image](VkCommandBuffer handle)
        {
            VkImageMemoryBarrier barrier = MakeVk<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
            barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = made.image;
            barrier.subresourceRange = image;
            vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                                 nullptr, 1, &barrier);
        });
    if (!transitioned)
        return false;
    made.view = NewSampledView(made.image, info.format);
    return made.view != VK_NULL_HANDLE;
}

// Views go before the image, and the image before its memory. A texture view destroys only its own
// views, as the image belongs to its root. Fields still null are skipped, and the final reset
// makes a second call on the same ImageVk do nothing.
void TextureVk::DestroyImage(ImageVk& image) const
{
    for (auto& [key, view] : image.levelViews)
        vkDestroyImageView(m_Context.device, view, nullptr);
    if (image.view != VK_NULL_HANDLE)
        vkDestroyImageView(m_Context.device, image.view, nullptr);
    if (image.image != VK_NULL_HANDLE && !m_ViewOf)
        vkDestroyImage(m_Context.device, image.image, nullptr);
    if (image.memory != VK_NULL_HANDLE)
        vkFreeMemory(m_Context.device, image.memory, nullptr);
    image = ImageVk{};
}

// Retired images are those replaced by GiveStencilAspect, kept until now for commands that may use
// them. The heap range goes back last, when no image of this texture is bound to it any more.
TextureVk::~TextureVk()
{
    DestroyImage(m_Image);
    for (ImageVk& retired : m_RetiredImages)
        DestroyImage(retired);
    m_Placement.GiveBack();
}

// Changes a depth-only texture into one whose image holds depth and stencil, keeping its depth
// values. It makes a combined image, records a copy of the old values into `commandBuffer` and
// swaps the images. False leaves the texture as it was. The lock is held throughout, so no other
// thread can fetch the old image in the middle of the change.
bool TextureVk::GiveStencilAspect(EncodingCommandBufferVk& commandBuffer)
{
    std::lock_guard lock(m_ViewMutex);
    if (m_StencilAspect)
        return true;
    const TextureDescriptor& descriptor = Descriptor();
    VkImageCreateInfo info = m_ImageInfo;
    info.format = ToVkFormat(descriptor.format);
    ImageVk combined;
    // No heap is passed: the combined image gets memory of its own even when the texture was
    // placed in a heap.
    if (!MakeImage(info, &combined))
    {
        DestroyImage(combined);
        KORVA_ERROR("no memory for the depth and stencil of '%s'", Label().c_str());
        return false;
    }
    // Values need moving only if the old image was ever handed out; Image, SampledView and
    // LevelView set the flag for this test. Memoryless textures keep nothing between passes, so
    // there is nothing to move.
    if (m_ImageReferenced.load(std::memory_order_acquire) && descriptor.storage != StorageMode::Memoryless)
    {
        // Commands already encoded may still use the depth-only image, so it lives as long as the texture; the
        // values its last command leaves move into the combined image ahead of the pass that pairs it.
        size_t texels = 0;
        for (uint32_t level = 0; level < descriptor.mipmapLevelCount; ++level)
            texels += size_t{std::max(descriptor.width >> level, 1u)} * std::max(descriptor.height >> level, 1u) *
                      descriptor.SliceCount();
        // 4 bytes per texel, since the depth aspect of both formats is copied as a 32-bit float.
        // Private storage is enough because only the GPU writes and reads the buffer.
        auto staging = Ref<BufferVk>::Adopt(new BufferVk(m_Context, texels * 4, StorageMode::Private));
        if (!staging->IsValid())
        {
            DestroyImage(combined);
            KORVA_ERROR("no memory to move the depth of '%s' next to a stencil", Label().c_str());
            return false;
        }
        // The copies run when the command buffer does, after this function has returned, so the
        // buffer must outlive the local reference.
        commandBuffer.Keep(staging.Get());
        std::vector<VkBufferImageCopy> copies;
        VkDeviceSize offset = 0;
        for (uint32_t level = 0; level < descriptor.mipmapLevelCount; ++level)
        {
            // The levels lie one after the other, each with all its slices. For a 4 x 4 texture
            // with two levels and one slice, level 0 starts at 0 and level 1 at 16 x 4 = 64, and
            // the buffer has 20 x 4 = 80 bytes. The same list serves for both copies.
            VkBufferImageCopy copy{};
            copy.bufferOffset = offset;
            copy.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, level, 0, descriptor.SliceCount()};
            copy.imageExtent = {std::max(descriptor.width >> level, 1u), std::max(descriptor.height >> level, 1u), 1};
            copies.push_back(copy);
            offset += VkDeviceSize{copy.imageExtent.width} * copy.imageExtent.height * descriptor.SliceCount() * 4;
        }
        // Vulkan does not allow copies inside a render pass, so the texture has to be paired
        // before the pass that uses it has begun.
        const VkCommandBuffer commands = commandBuffer.Handle();
        const auto barrier = [commands]
        {
            VkMemoryBarrier memory = MakeVk<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            memory.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
            memory.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &memory,
                                 0, nullptr, 0, nullptr);
        };
        vkCmdCopyImageToBuffer(commands, m_Image.image, VK_IMAGE_LAYOUT_GENERAL, staging->Handle(),
                               static_cast<uint32_t>(copies.size()), copies.data());
        // Lets the second copy see what the first one wrote into the buffer. The barrier after the
        // second copy does the same for the pass that then tests against the moved depth.
        barrier();
        vkCmdCopyBufferToImage(commands, staging->Handle(), combined.image, VK_IMAGE_LAYOUT_GENERAL,
                               static_cast<uint32_t>(copies.size()), copies.data());
        barrier();
        m_RetiredImages.push_back(std::move(m_Image));
    }
    else
        DestroyImage(m_Image); // nothing ever used it
    // Image, description and aspect flag change together under the lock: LevelView takes its
    // format from m_ImageInfo and its image from m_Image, and the two must match.
    m_Image = std::move(combined);
    m_ImageInfo = info;
    m_StencilAspect = true;
    m_ImageReferenced.store(false, std::memory_order_release);
    return true;
}

// Writes texels from CPU memory into one slice of one level and returns when the GPU has finished
// the copy. The way is caller rows, shared staging buffer, image, with a conversion in the middle
// for formats stored differently; block formats branch off to ReplaceBlocks. Anything invalid is
// reported and leaves the texture unchanged.
void TextureVk::ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow)
{
    const TextureDescriptor& descriptor = Descriptor();
    KORVA_FAIL_COND(bytes == nullptr || region.width == 0 || region.height == 0, "ReplaceRegion: no texels for '%s'",
                    Label().c_str());
    KORVA_FAIL_COND(level >= descriptor.mipmapLevelCount || slice >= descriptor.SlicesOfLevel(level),
                    "ReplaceRegion: level %u, slice %u outside '%s'", level, slice, Label().c_str());
    const uint32_t width = std::max(descriptor.width >> level, 1u);
    const uint32_t height = std::max(descriptor.height >> level, 1u);
    // Comparing against what is left after the origin keeps the test right for large values: in a
    // level 16 wide, x = 12 with width 4 passes as 4 <= 16 - 12, while a width near 2^32 fails
    // instead of wrapping around.
    KORVA_FAIL_COND(region.x > width || region.width > width - region.x || region.y > height || region.height > height - region.y,
                    "ReplaceRegion: region (%u, %u, %u x %u) outside level %u of '%s' (%u x %u)", region.x, region.y,
                    region.width, region.height, level, Label().c_str(), width, height);
    if (IsCompressedFormat(descriptor.format))
    {
        ReplaceBlocks(region, level, slice, bytes, bytesPerRow, width, height);
        return;
    }
    const size_t pixelBytes = BytesPerPixel(descriptor.format);
    // The copy states its row length in whole texels, so a row must be a multiple of the texel
    // size. A value of 0 is refused here, unlike in ReplaceBlocks, where it means tightly packed
    // rows.
    KORVA_FAIL_COND(bytesPerRow < region.width * pixelBytes || bytesPerRow % pixelBytes != 0,
                    "ReplaceRegion: %zu bytes per row for %u pixels of %zu bytes", bytesPerRow, region.width, pixelBytes);
    // Formats stored otherwise than laid out: the staging rows hold the texels converted, tightly packed.
    const size_t storedBytes = ConvertedStorageBytes(descriptor.format);
    // The last row counts without its padding, as the caller's memory may end right after its
    // texels. For 2 x 3 RGBA8 texels at 16 bytes per row that is 16 x 2 + 8 = 40 bytes, not 48.
    const size_t size = storedBytes != 0 ? size_t{region.width} * region.height * storedBytes
                                         : bytesPerRow * (region.height - 1) + region.width * pixelBytes;
    BufferVk staging(m_Context, size, StorageMode::Shared);
    KORVA_FAIL_COND(!staging.IsValid(), "ReplaceRegion: no staging memory for %zu bytes", size);
    if (storedBytes != 0)
        ConvertIntoStorage(descriptor.format, bytes, bytesPerRow, region.width, region.height, staging.Contents());
    else
        std::memcpy(staging.Contents(), bytes, size);
    // In texels, as Vulkan wants it: 16 bytes per row of a 4-byte format is 4. Converted rows are
    // packed tightly, so their length is the region's width.
    const uint32_t rowLength = storedBytes != 0 ? region.width : static_cast<uint32_t>(bytesPerRow / pixelBytes);
    KORVA_FAIL_COND(!CopyStagedIntoRegion(staging, region, level, slice, ImageAspect(descriptor.format), rowLength),
                    "ReplaceRegion: the upload into '%s' failed", Label().c_str());
}

// The branch of ReplaceRegion for block formats. BC blocks are copied as they are; the others are
// gathered, decoded to RGBA8 on the CPU and uploaded as texels. `bytesPerRow` here means one row
// of blocks, and 0 means no gaps. ReplaceRegion has already checked the region against the level.
void TextureVk::ReplaceBlocks(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                              uint32_t levelWidth, uint32_t levelHeight)
{
    const PixelFormat format = Descriptor().format;
    const PixelFormatBlock block = BlockOf(format);
    const bool pvrtc = IsPVRTCFormat(format);
    // PVRTC blocks blend their neighbours' colours: only whole levels can be decoded.
    KORVA_FAIL_COND(pvrtc && (region.x != 0 || region.y != 0 || region.width != levelWidth || region.height != levelHeight),
                    "ReplaceRegion: '%s' is PVRTC and takes whole levels, not (%u, %u, %u x %u) of level %u", Label().c_str(),
                    region.x, region.y, region.width, region.height, level);
    // A region must start on a block and end on one, or end at the level's edge. In a level 10
    // wide with blocks of 4, x = 8 with width 2 passes because 8 + 2 = 10, and x = 4 with width 2
    // does not.
    const auto onBlocks = [](uint32_t origin, uint32_t extent, uint32_t edge, uint32_t blockEdge)
    { return origin % blockEdge == 0 && (extent % blockEdge == 0 || origin + extent == edge); };
    KORVA_FAIL_COND(!onBlocks(region.x, region.width, levelWidth, block.width) ||
                        !onBlocks(region.y, region.height, levelHeight, block.height),
                    "ReplaceRegion: region (%u, %u, %u x %u) of '%s' is not on %u x %u block boundaries", region.x, region.y,
                    region.width, region.height, Label().c_str(), block.width, block.height);
    const uint32_t across = (region.width + block.width - 1) / block.width;
    const uint32_t down = (region.height + block.height - 1) / block.height;
    const size_t packedRow = size_t{across} * block.bytes;
    if (bytesPerRow == 0)
        bytesPerRow = packedRow;
    KORVA_FAIL_COND(bytesPerRow < packedRow || bytesPerRow % block.bytes != 0,
                    "ReplaceRegion: %zu bytes per row for %u blocks of %u bytes", bytesPerRow, across, block.bytes);
    if (!IsEmulatedFormat(format))
    {
        // Native blocks (BC) go to the image as they are.
        const size_t size = bytesPerRow * (down - 1) + packedRow;
        BufferVk staging(m_Context, size, StorageMode::Shared);
        KORVA_FAIL_COND(!staging.IsValid(), "ReplaceRegion: no staging memory for %zu bytes", size);
        std::memcpy(staging.Contents(), bytes, size);
        // Vulkan counts the row length of block formats in texels too: 32 bytes per row of BC1 are
        // 4 blocks of 8 bytes, so 16 texels.
        const uint32_t rowLength = static_cast<uint32_t>(bytesPerRow / block.bytes) * block.width;
        KORVA_FAIL_COND(!CopyStagedIntoRegion(staging, region, level, slice, VK_IMAGE_ASPECT_COLOR_BIT, rowLength),
                        "ReplaceRegion: the upload into '%s' failed", Label().c_str());
        return;
    }
    // Emulated: gather the region's blocks tightly (PVRTC levels as the format lays them out, small levels padded to
    // the minimum), decode them into RGBA8 and upload that.
    const size_t packedSize = pvrtc ? LevelByteSize(format, region.width, region.height) : packedRow * down;
    std::vector<uint8_t> packed(packedSize);
    if (pvrtc)
        std::memcpy(packed.data(), bytes, packedSize);
    else
        for (uint32_t row = 0; row < down; ++row)
            std::memcpy(packed.data() + row * packedRow, static_cast<const uint8_t*>(bytes) + row * bytesPerRow, packedRow);
    // Sized for the region itself and not for whole blocks. A decoder must therefore leave out the
    // texels of edge blocks that lie beyond the region.
    std::vector<uint8_t> texels(size_t{region.width} * region.height * 4);
    bool decoded = false;
    if (IsASTCFormat(format))
        decoded = DecodeASTCBlocks(format, region.width, region.height, packed.data(), packed.size(), texels.data());
    else if (format == PixelFormat::GBGR422)
    {
        DecodeGBGR422Blocks(region.width, region.height, packed.data(), texels.data());
        decoded = true;
    }
    else
    {
        const TextureBlockDecoder decoder = GetTextureBlockDecoder();
        // SupportsTextureFormat let the texture be made while a decoder was installed, but it may
        // have been taken out since, so this is tested again at the upload.
        KORVA_FAIL_COND(decoder == nullptr, "ReplaceRegion: no block decoder is installed for '%s' (pixel format %d)",
                        Label().c_str(), static_cast<int>(format));
        decoded = decoder(format, region.width, region.height, packed.data(), packed.size(), texels.data());
    }
    KORVA_FAIL_COND(!decoded, "ReplaceRegion: the blocks of '%s' (pixel format %d) could not be decoded", Label().c_str(),
                    static_cast<int>(format));
    const size_t size = texels.size();
    BufferVk staging(m_Context, size, StorageMode::Shared);
    KORVA_FAIL_COND(!staging.IsValid(), "ReplaceRegion: no staging memory for %zu bytes", size);
    std::memcpy(staging.Contents(), texels.data(), size);
    // A row length of 0 tells Vulkan that the rows are packed to the width of the region, as the
    // decoded texels are.
    KORVA_FAIL_COND(!CopyStagedIntoRegion(staging, region, level, slice, VK_IMAGE_ASPECT_COLOR_BIT, 0),
                    "ReplaceRegion: the upload into '%s' failed", Label().c_str());
}

// Copies the staging buffer into one slice of one level and waits. Because of the wait the callers
// can keep the staging buffer as a local that is destroyed on return. False when the commands
// could not be submitted or finished.
bool TextureVk::CopyStagedIntoRegion(const BufferVk& staging, const Region& region, uint32_t level, uint32_t slice,
                                     VkImageAspectFlags aspect, uint32_t rowLength)
{
    const VkBuffer from = staging.Handle();
    const VkImage to = Image();
    return m_Context.RunAndWait(
        [&](VkCommandBuffer handle)
        {
            // Translates the slice and level, which are relative to this texture, into the image's
            // layer, level and depth plane, so the same copy serves arrays, views and volumes.
            const ImageSliceVk where = Where(slice, level);
            VkBufferImageCopy copy{};
            copy.bufferRowLength = rowLength;
            copy.imageSubresource = {aspect, where.level, where.layer, 1};
            copy.imageOffset = {static_cast<int32_t>(region.x), static_cast<int32_t>(region.y), where.z};
            copy.imageExtent = {region.width, region.height, 1};
            vkCmdCopyBufferToImage(handle, from, to, VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
        });
}

// The Vulkan image that holds the texels. A paired stencil texture answers with the image of its
// depth texture, and a view with that of its root. The call also marks the image as used, after
// which GiveStencilAspect has to preserve its contents. Since that method can replace the image,
// fetch the handle again for each use and do not keep it.
VkImage TextureVk::Image() const
{
    std::unique_lock lock(m_ViewMutex);
    if (m_PairedDepth || m_ViewOf)
    {
        TextureVk* holder = m_PairedDepth ? m_PairedDepth.Get() : m_ViewOf.Get();
        // Let go before the holder is asked, as the holder takes its own lock. The pointer stays
        // good because the reference it came from is a member of this texture.
        lock.unlock();
        return holder->Image();
    }
    m_ImageReferenced.store(true, std::memory_order_release);
    return m_Image.image;
}

// Always this texture's own view, even when it is paired or a view. Handing it out counts as a use
// of the image, just as in Image.
VkImageView TextureVk::SampledView() const
{
    std::lock_guard lock(m_ViewMutex);
    m_ImageReferenced.store(true, std::memory_order_release);
    return m_Image.view;
}

// Locked because the format can change from depth-only to depth-stencil when a stencil texture is
// paired with this one.
VkFormat TextureVk::ImageFormat() const
{
    std::lock_guard lock(m_ViewMutex);
    return m_ImageInfo.format;
}

bool TextureVk::HasStencilAspect() const
{
    std::lock_guard lock(m_ViewMutex);
    return m_StencilAspect;
}

// The texture whose image carries the stencil values: the paired depth texture, or this one while
// it is unpaired.
TextureVk* TextureVk::StencilHolder()
{
    std::lock_guard lock(m_ViewMutex);
    return m_PairedDepth ? m_PairedDepth.Get() : this;
}

// Ties this stencil texture to a depth texture, so that one combined image serves both
// attachments. The pairing is permanent: asking again with the same depth texture succeeds at
// once, and with another one it fails. The shapes must be equal in size, levels, slices and
// samples, since both live in one image.
bool TextureVk::PairWithDepth(TextureVk& depth, EncodingCommandBufferVk& commandBuffer)
{
    const TextureDescriptor& mine = Descriptor();
    const TextureDescriptor& theirs = depth.Descriptor();
    std::lock_guard lock(m_ViewMutex);
    if (m_PairedDepth)
    {
        KORVA_FAIL_COND_V(m_PairedDepth.Get() != &depth, false,
                          "the stencil texture '%s' is paired with the depth texture '%s' and cannot be used with '%s'",
                          Label().c_str(), m_PairedDepth->Label().c_str(), depth.Label().c_str());
        return true;
    }
    KORVA_FAIL_COND_V(
        mine.width != theirs.width || mine.height != theirs.height || mine.mipmapLevelCount != theirs.mipmapLevelCount ||
            mine.SliceCount() != theirs.SliceCount() || mine.sampleCount != theirs.sampleCount,
        false, "the stencil texture '%s' (%u x %u) cannot be paired with the depth texture '%s' (%u x %u) of another shape",
        Label().c_str(), mine.width, mine.height, depth.Label().c_str(), theirs.width, theirs.height);
    // The pairing is recorded only after this has succeeded, so a failure leaves the stencil
    // texture unpaired and a later pass can try again. This texture's lock is held while the depth
    // texture takes its own; code that locks both has to keep that order.
    if (!depth.GiveStencilAspect(commandBuffer))
        return false;
    m_PairedDepth = Ref<TextureVk>::Share(&depth);
    depth.m_HoldsPairedStencil.store(true, std::memory_order_release);
    return true;
}

// A two-dimensional view of one slice of one level, made on first request and kept with the image.
// Because the cache sits in m_Image, the views of a replaced image retire with it, and the new
// image starts with none. Null when the kind does not apply to the format or the driver refuses.
VkImageView TextureVk::LevelView(LevelViewKind kind, uint32_t slice, uint32_t level)
{
    // Levels stay below 32 and slices below 2^28.
    const uint64_t key = (static_cast<uint64_t>(kind) << 60) | (static_cast<uint64_t>(slice) << 32) | level;
    // The key packs the kind from bit 60, the slice from bit 32 and the level below: kind 1, slice
    // 2, level 3 gives 0x1000000200000003. The lock covers both search and insertion, so two
    // threads asking for the same view get one.
    std::lock_guard lock(m_ViewMutex);
    m_ImageReferenced.store(true, std::memory_order_release);
    for (auto& [viewKey, view] : m_Image.levelViews)
        if (viewKey == key)
            return view;
    const PixelFormat format = Descriptor().format;
    VkImageViewCreateInfo viewInfo = MakeVk<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    // Taken from the member and not through Image(), which would lock the mutex that is already
    // held here.
    viewInfo.image = m_Image.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = m_ImageInfo.format;
    // All aspects of the image, since a depth-stencil attachment view covers both. The bases are
    // added here, while the key does without them, because each texture view has a cache of its
    // own.
    viewInfo.subresourceRange = {AspectsOfImage(m_ImageInfo.format), level + m_BaseLevel, 1, slice + m_BaseSlice, 1};
    VkImageViewUsageCreateInfo usage = MakeVk<VkImageViewUsageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO);
    if (kind == LevelViewKind::Attachment && Descriptor().textureType == TextureType::Type3D)
    {
        // A plane of a volume is a two-dimensional view that only a pass renders into.
        usage.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        viewInfo.pNext = &usage;
    }
    else if (kind == LevelViewKind::Attachment && m_ViewOf && m_ImageInfo.format != m_ViewOf->m_ImageInfo.format)
    {
        usage.usage = ViewUsage();
        viewInfo.pNext = &usage;
    }
    else if (kind != LevelViewKind::Attachment)
    {
        // The kinds other than Attachment exist for packed targets alone. Sampled reads the texels
        // in their own format with the channels put right; the other kind shows the same bits as
        // integers, so that a pass can write the packed values.
        const PackedTargetVk* packed = PackedTargetOf(m_Context, format);
        if (packed == nullptr)
            return VK_NULL_HANDLE;
        usage.usage = kind == LevelViewKind::Sampled ? VK_IMAGE_USAGE_SAMPLED_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        viewInfo.pNext = &usage;
        if (kind == LevelViewKind::Sampled)
            viewInfo.components = SampledSwizzle(format);
        else
            viewInfo.format = packed->bitsFormat;
    }
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(m_Context.device, &viewInfo, nullptr, &view) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    // Only views that were made are stored, so a failed request is tried again the next time.
    m_Image.levelViews.emplace_back(key, view);
    return view;
}

// The texture that passes render into in place of one slice and level of a packed target. There is
// one for each pair, made on first use with the size of that level and kept as long as this
// texture, so the pointer is only borrowed. Null both for formats that need no detour and when the
// texture could not be made.
TextureVk* TextureVk::StandIn(uint32_t slice, uint32_t level)
{
    const PackedTargetVk* packed = PackedTargetOf(m_Context, Descriptor().format);
    if (packed == nullptr)
        return nullptr;
    const uint64_t key = (static_cast<uint64_t>(slice) << 32) | level;
    std::lock_guard lock(m_ViewMutex);
    for (auto& [standInKey, standIn] : m_StandIns)
        if (standInKey == key)
            return standIn.Get();
    TextureDescriptor descriptor;
    descriptor.format = packed->standIn;
    descriptor.width = std::max(Descriptor().width >> level, 1u);
    descriptor.height = std::max(Descriptor().height >> level, 1u);
    auto standIn = Ref<TextureVk>::Adopt(new TextureVk(m_Context, descriptor));
    if (!standIn->IsValid())
        return nullptr;
    standIn->SetLabel(Label() + " stand-in");
    m_StandIns.emplace_back(key, standIn);
    return standIn.Get();
}

Ref<Buffer> DeviceVk::NewBuffer(size_t length, StorageMode storage)
{
    KORVA_FAIL_COND_V(length == 0, nullptr, "NewBuffer: length 0 is not allowed");
    auto* buffer = new BufferVk(m_Context, length, storage);
    // Adopted before the validity test, so that a buffer that failed halfway is released by the
    // reference on the early return.
    Ref<Buffer> ref = Ref<Buffer>::Adopt(buffer);
    KORVA_FAIL_COND_V(!buffer->IsValid(), nullptr, "NewBuffer: could not allocate %zu bytes", length);
    return ref;
}

// Shared buffers are filled directly, private ones through a shared staging buffer. The method
// calls itself for the staging buffer and goes only one level deep, because a shared buffer has
// mapped contents and takes the direct branch. Null bytes with length 0 pass the first test and
// are then refused by NewBuffer.
Ref<Buffer> DeviceVk::NewBufferWithBytes(const void* bytes, size_t length, StorageMode storage)
{
    KORVA_FAIL_COND_V(bytes == nullptr && length != 0, nullptr, "NewBufferWithBytes: no bytes given for %zu bytes", length);
    Ref<Buffer> buffer = NewBuffer(length, storage);
    if (!buffer)
        return nullptr;
    if (buffer->Contents() != nullptr)
    {
        std::memcpy(buffer->Contents(), bytes, length);
        return buffer;
    }
    // GPU-only memory is filled through a shared staging buffer and a copy that has finished on return.
    Ref<Buffer> staging = NewBufferWithBytes(bytes, length, StorageMode::Shared);
    if (!staging)
        return nullptr;
    // The casts hold because NewBuffer of this class makes nothing but BufferVk objects.
    const VkBuffer from = static_cast<BufferVk*>(staging.Get())->Handle();
    const VkBuffer to = static_cast<BufferVk*>(buffer.Get())->Handle();
    const bool copied = m_Context.RunAndWait(
        [from, to, length](VkCommandBuffer handle)
        {
            // Copies the caller's length, not the size rounded up to whole words.
            const VkBufferCopy region{0, 0, length};
            vkCmdCopyBuffer(handle, from, to, 1, &region);
        });
    KORVA_FAIL_COND_V(!copied, nullptr, "NewBufferWithBytes: the upload of %zu bytes failed", length);
    return buffer;
}

Ref<Texture> DeviceVk::NewTexture(const TextureDescriptor& descriptor)
{
    return MakeTextureVk(*this, m_Context, descriptor, nullptr);
}

// The common way to a texture for the device, which passes no heap, and for callers that place it
// in one. All rules on shape, limits and format are tested before anything is made, because Vulkan
// itself does not check them and an invalid request is undefined behaviour there.
Ref<Texture> MakeTextureVk(const Device& device, VulkanContext& context, const TextureDescriptor& descriptor, HeapVk* heap)
{
    KORVA_FAIL_COND_V(descriptor.width == 0 || descriptor.height == 0 || descriptor.mipmapLevelCount == 0 ||
                          descriptor.arrayLength == 0,
                      nullptr, "NewTexture: empty texture %ux%u, %u levels, %u slices", descriptor.width, descriptor.height,
                      descriptor.mipmapLevelCount, descriptor.arrayLength);
    KORVA_FAIL_COND_V(descriptor.format == PixelFormat::Invalid, nullptr, "NewTexture: invalid pixel format");
    KORVA_FAIL_COND_V(descriptor.depth == 0 || (descriptor.textureType == TextureType::Type3D &&
                                                (descriptor.arrayLength != 1 || descriptor.sampleCount != 1 ||
                                                 IsDepthFormat(descriptor.format) || IsStencilFormat(descriptor.format))),
                      nullptr, "NewTexture: a 3D texture has one slice, one sample, at least one plane and a colour format");
    KORVA_FAIL_COND_V(descriptor.textureType == TextureType::TypeCube &&
                          (descriptor.width != descriptor.height || descriptor.arrayLength != 1),
                      nullptr, "NewTexture: a cube texture must be square with one cube, not %ux%u with %u", descriptor.width,
                      descriptor.height, descriptor.arrayLength);
    const bool multisample = descriptor.textureType == TextureType::Type2DMultisample;
    // The type and the count must agree in both directions: a multisample type with 1 sample is
    // refused, and so is an ordinary type with 4. Zero samples are refused for either.
    KORVA_FAIL_COND_V(multisample != (descriptor.sampleCount > 1) || descriptor.sampleCount == 0 ||
                          (multisample && (descriptor.mipmapLevelCount != 1 || descriptor.arrayLength != 1)),
                      nullptr, "NewTexture: %u samples need a multisample texture of one level and one slice",
                      descriptor.sampleCount);
    // The driver's own limits: a larger texture is refused here, as the platform refuses it, not handed to the driver.
    const bool volume = descriptor.textureType == TextureType::Type3D;
    const uint32_t sideLimit = volume                                            ? context.maxImageDimension3D
                               : descriptor.textureType == TextureType::TypeCube ? context.maxImageDimensionCube
                                                                                 : context.maxImageDimension2D;
    KORVA_FAIL_COND_V(
        descriptor.width > sideLimit || descriptor.height > sideLimit || (volume && descriptor.depth > sideLimit) ||
            descriptor.arrayLength > context.maxImageArrayLayers,
        nullptr, "NewTexture: a %ux%ux%u texture of %u slices is larger than the device's limits (%u a side, %u slices)",
        descriptor.width, descriptor.height, descriptor.depth, descriptor.arrayLength, sideLimit, context.maxImageArrayLayers);
    // Asks the device given, so for PVRTC, ETC2 and EAC the answer depends on a decoder being
    // installed before the texture is made.
    KORVA_FAIL_COND_V(!device.SupportsTextureFormat(descriptor.format), nullptr,
                      "NewTexture: the device cannot store or decode pixel format %d", static_cast<int>(descriptor.format));
    KORVA_FAIL_COND_V(IsCompressedFormat(descriptor.format) && multisample, nullptr,
                      "NewTexture: compressed pixel format %d cannot be multisampled", static_cast<int>(descriptor.format));
    KORVA_FAIL_COND_V(multisample && PackedTargetOf(context, descriptor.format) != nullptr, nullptr,
                      "NewTexture: pixel format %d cannot be multisampled: the driver cannot render into it, and passes "
                      "render it through a single-sample stand-in",
                      static_cast<int>(descriptor.format));
    KORVA_FAIL_COND_V(!device.SupportsTextureSampleCount(static_cast<int>(descriptor.sampleCount)), nullptr,
                      "NewTexture: the device does not support %u samples", descriptor.sampleCount);
    // Owned by the reference from the next line on, so each early return below destroys a texture
    // that could not be completed.
    auto* texture = new TextureVk(context, descriptor, heap);
    Ref<Texture> ref = Ref<Texture>::Adopt(texture);
    if (!texture->IsValid() && heap != nullptr)
        return nullptr; // no room left in the heap: null without an error, as for buffers
    KORVA_FAIL_COND_V(!texture->IsValid(), nullptr, "NewTexture: could not create a %ux%u texture", descriptor.width,
                      descriptor.height);
    return ref;
}

// A heap is one allocation from which buffers and textures take ranges. Memoryless storage is
// refused since it has no lasting memory to share out.
Ref<Heap> DeviceVk::NewHeap(const HeapDescriptor& descriptor)
{
    KORVA_FAIL_COND_V(descriptor.size == 0, nullptr, "NewHeap: size 0 is not allowed");
    KORVA_FAIL_COND_V(descriptor.storage == StorageMode::Memoryless, nullptr, "NewHeap: a heap cannot be memoryless");
    auto heap = Ref<HeapVk>::Adopt(new HeapVk(m_Context, descriptor));
    KORVA_FAIL_COND_V(!heap->IsValid(), nullptr, "NewHeap: could not allocate %zu bytes", descriptor.size);
    heap->SetDevice(*this);
    return heap;
}

// Finds the size and alignment by making a buffer, asking for its requirements and destroying it;
// no memory is allocated. A length of 5 is created with 8 bytes, and the driver may ask for more
// than that. If the probe cannot be made, the rounded size with alignment 1 is returned. The
// storage mode plays no part in the answer.
SizeAndAlign DeviceVk::HeapBufferSizeAndAlign(size_t length, StorageMode) const
{
    // What a buffer of this length asks of memory: its bytes rounded as the buffer rounds them, its alignment.
    const VkBufferCreateInfo info = BufferVk::CreateInfo(std::max<size_t>(length, 1));
    VkBuffer probe = VK_NULL_HANDLE;
    if (vkCreateBuffer(m_Context.device, &info, nullptr, &probe) != VK_SUCCESS)
        return {info.size, 1};
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(m_Context.device, probe, &requirements);
    vkDestroyBuffer(m_Context.device, probe, nullptr);
    return {static_cast<size_t>(requirements.size), static_cast<size_t>(requirements.alignment)};
}

Ref<CommandQueue> DeviceVk::NewCommandQueue()
{
    return MakeCommandQueueVk(m_Context);
}

namespace
{
VkSamplerAddressMode ToVkAddressMode(SamplerAddressMode mode)
{
    // Written without a default so that the compiler can warn when a new address mode is not
    // handled. Clamp to edge is also what an unknown value falls back to.
    switch (mode)
    {
    case SamplerAddressMode::Repeat:
        return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case SamplerAddressMode::MirrorRepeat:
        return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case SamplerAddressMode::MirrorClampToEdge:
        return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    case SamplerAddressMode::ClampToEdge:
        break;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}
} // namespace

// Translates the layer's sampler description. There is no failure to return: NewSamplerState takes
// a null handle as the driver's refusal.
SamplerVk::SamplerVk(VulkanContext& context, const SamplerDescriptor& descriptor) : SamplerState(descriptor), m_Context(context)
{
    VkSamplerCreateInfo info = MakeVk<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = descriptor.magFilter == SamplerMinMagFilter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = descriptor.minFilter == SamplerMinMagFilter::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode =
        descriptor.mipFilter == SamplerMipFilter::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = ToVkAddressMode(descriptor.sAddressMode);
    info.addressModeV = ToVkAddressMode(descriptor.tAddressMode);
    info.addressModeW = ToVkAddressMode(descriptor.rAddressMode);
    // Without driver support the request is dropped quietly and the sampler filters without
    // anisotropy; Vulkan ignores maxAnisotropy while the feature is off for the sampler.
    info.anisotropyEnable = descriptor.maxAnisotropy > 1 && context.samplerAnisotropy ? VK_TRUE : VK_FALSE;
    info.maxAnisotropy = static_cast<float>(descriptor.maxAnisotropy);
    info.minLod = descriptor.lodMinClamp;
    // Not mipmapped: level 0 only, as the platform samples it.
    info.maxLod = descriptor.mipFilter == SamplerMipFilter::NotMipmapped ? descriptor.lodMinClamp : descriptor.lodMaxClamp;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    // The layer's comparison functions are numbered as Vulkan's.
    info.compareEnable = descriptor.compareFunction != CompareFunction::Never ? VK_TRUE : VK_FALSE;
    // Never doubles as "no comparison": a sampler with it is an ordinary one. The cast depends on
    // the enumerators keeping Vulkan's order.
    info.compareOp = static_cast<VkCompareOp>(descriptor.compareFunction);
    vkCreateSampler(context.device, &info, nullptr, &m_Sampler);
}

SamplerVk::~SamplerVk()
{
    if (m_Sampler != VK_NULL_HANDLE)
        vkDestroySampler(m_Context.device, m_Sampler, nullptr);
}

namespace
{
// One texture and one sampler for the whole process, in static storage. The struct holds the two
// objects, which own the handles, next to the plain handles that callers bind.
DefaultSampledResourcesVk s_DefaultSampledResources;
std::once_flag s_DefaultSampledResourcesOnce;
} // namespace

// Called by ShutdownVulkanContext while the device still exists, since releasing the objects
// destroys Vulkan handles. The pointers are cleared, so a second call does nothing.
void ReleaseDefaultSampledResources(VulkanContext&)
{
    for (Object*& object : s_DefaultSampledResources.objects)
    {
        if (object != nullptr)
            object->Release();
        object = nullptr;
    }
}

// Makes the default texture and sampler on the first call, from default descriptors; call_once
// makes threads that arrive together wait for it. Later calls return the same handles and ignore
// `context`.
const DefaultSampledResourcesVk& GetDefaultSampledResources(VulkanContext& context)
{
    std::call_once(s_DefaultSampledResourcesOnce,
                   [&context]
                   {
                       // Kept with the context, reachable through these statics, until the context's shutdown.
                       TextureDescriptor descriptor;
                       // Made with plain `new` and not wrapped in a Ref: the reference that each
                       // object starts with is held by the `objects` array until
                       // ReleaseDefaultSampledResources gives it up.
                       auto* texture = new TextureVk(context, descriptor);
                       texture->SetLabel("Default sampled texture");
                       auto* sampler = new SamplerVk(context, SamplerDescriptor());
                       s_DefaultSampledResources.objects[0] = texture;
                       s_DefaultSampledResources.objects[1] = sampler;
                       s_DefaultSampledResources.textureView = texture->SampledView();
                       s_DefaultSampledResources.sampler = sampler->Handle();
                   });
    return s_DefaultSampledResources;
}

// Checks the anisotropy range here, since the sampler's constructor passes the value on unchecked.
// Null with an error when it lies outside or when the driver gives no sampler.
Ref<SamplerState> DeviceVk::NewSamplerState(const SamplerDescriptor& descriptor)
{
    KORVA_FAIL_COND_V(descriptor.maxAnisotropy < 1 || descriptor.maxAnisotropy > 16, nullptr,
                      "NewSamplerState: anisotropy %u outside 1..16", descriptor.maxAnisotropy);
    auto* sampler = new SamplerVk(m_Context, descriptor);
    Ref<SamplerState> ref = Ref<SamplerState>::Adopt(sampler);
    KORVA_FAIL_COND_V(sampler->Handle() == VK_NULL_HANDLE, nullptr, "NewSamplerState: the driver refused the sampler '%s'",
                      descriptor.label.c_str());
    return ref;
}
} // namespace metal
