// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/MetalWindowTarget.h"

#include "Platform/Metal/MetalVulkan.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <mutex>

namespace metal
{
namespace
{
// Puts a finished screen texture into a window through a Vulkan swapchain. Extension names for the
// window system are handed over first and freeze once they have been read. Make then turns a
// caller's surface into a target that owns it, and Show runs once per frame: it remakes the
// swapchain if needed, acquires an image, clears it to black, blits the screen into a rectangle
// and presents. A swapchain reported as stale is only flagged, and the next Show replaces it.
// Access to the shared queue here goes through the context's submitMutex.
std::mutex s_ExtensionsMutex;
// Guarded by s_ExtensionsMutex, and not changed again once s_ExtensionsTaken is true.
std::vector<std::string> s_WindowExtensions;
bool s_ExtensionsTaken = false; // the instance was made with them

// Owns the surface, the fence and the swapchain, but only refers to the context, which must
// outlive it because the destructor still uses its device and instance.
class WindowTargetVk final : public WindowTarget
{
public:
    WindowTargetVk(VulkanContext& context, VkSurfaceKHR surface, VkFence acquireFence)
        : m_Context(context), m_Surface(surface), m_AcquireFence(acquireFence)
    {
    }
    ~WindowTargetVk() override;
    // True does not promise that a picture appeared: a window without pixels or an out-of-date
    // swapchain skips the frame and still counts as success. False means that making the
    // swapchain, acquiring, copying or presenting failed.
    bool Show(Texture& screen, uint32_t width, uint32_t height, const int rect[4]) override;

private:
    enum class Swapchain
    {
        Ready,
        NoSize, // the window system's window has no pixels (minimised)
        Failed, // logged
    };
    Swapchain MakeSwapchain(uint32_t width, uint32_t height);
    // Makes keep the current swapchain and destroys the previous one if it differs. With the
    // default null handle it just tears down.
    void DropSwapchain(VkSwapchainKHR keep = VK_NULL_HANDLE);

    VulkanContext& m_Context;
    VkSurfaceKHR m_Surface;
    // Unsignalled between frames: Show waits for it and resets it right after each successful
    // acquire, as the next acquire needs it unsignalled.
    VkFence m_AcquireFence;
    VkSwapchainKHR m_Swapchain = VK_NULL_HANDLE;
    // These belong to the swapchain and go away with it, so they are never destroyed one by one.
    std::vector<VkImage> m_Images;
    // The size the swapchain was really made with, after the surface's limits, not necessarily the
    // size asked for.
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    // Set when an acquire or a present reports that the swapchain no longer fits the surface, and
    // cleared only when a new one has been made.
    bool m_OutOfDate = false;
};

// Unsigned BGRA as the screen's drawables hold it, so the copy keeps the bytes; else what the surface offers first.
VkSurfaceFormatKHR ChooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats)
{
    auto unorm = std::find_if(formats.begin(), formats.end(),
                              [](const VkSurfaceFormatKHR& f) { return f.format == VK_FORMAT_B8G8R8A8_UNORM; });
    // front() needs a non-empty list, which MakeSwapchain checks before it calls this.
    return unorm != formats.end() ? *unorm : formats.front();
}

// The display link paces the frames: a present that waited for the display's refresh as well would halve a late
// frame's rate. Immediate, else mailbox, else the first-in-first-out mode every driver has.
VkPresentModeKHR ChoosePresentMode(const std::vector<VkPresentModeKHR>& modes)
{
    for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end())
            return wanted;
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkCompositeAlphaFlagBitsKHR ChooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported)
{
    for (VkCompositeAlphaFlagBitsKHR alpha :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR})
        if ((supported & alpha) != 0)
            return alpha;
    // A surface must support at least one of the four modes, so when the three above are missing
    // this is the one left.
    return VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR;
}

VkImageMemoryBarrier ImageBarrier(VkImage image, VkAccessFlags from, VkAccessFlags to, VkImageLayout oldLayout,
                                  VkImageLayout newLayout)
{
    VkImageMemoryBarrier barrier = MakeVk<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = from;
    barrier.dstAccessMask = to;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    // Both families are ignored because the image changes only layout and access here, not the
    // queue family that owns it.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // One mip level and one array layer, which matches swapchain images made with imageArrayLayers
    // = 1.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

WindowTargetVk::~WindowTargetVk()
{
    // The swapchain has to go before the surface it was made from. Dropping it also waits for the
    // queue to go idle.
    DropSwapchain();
    vkDestroyFence(m_Context.device, m_AcquireFence, nullptr);
    vkDestroySurfaceKHR(m_Context.instance, m_Surface, nullptr);
}

void WindowTargetVk::DropSwapchain(VkSwapchainKHR keep)
{
    if (m_Swapchain != VK_NULL_HANDLE && m_Swapchain != keep)
    {
        // Presentations still queued use the swapchain's images.
        {
            // Vulkan wants calls on one queue kept apart by the caller, and waiting for idle
            // counts as such a call, so it takes the same lock as the present in Show.
            std::lock_guard lock(m_Context.submitMutex);
            vkQueueWaitIdle(m_Context.queue);
        }
        vkDestroySwapchainKHR(m_Context.device, m_Swapchain, nullptr);
    }
    m_Swapchain = keep;
    // Cleared even when a new swapchain is kept, since the old handles mean nothing to it.
    // MakeSwapchain fills the list again.
    m_Images.clear();
}

WindowTargetVk::Swapchain WindowTargetVk::MakeSwapchain(uint32_t width, uint32_t height)
{
    VkSurfaceCapabilitiesKHR capabilities{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_Context.physicalDevice, m_Surface, &capabilities);
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_Context.physicalDevice, m_Surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_Context.physicalDevice, m_Surface, &count, formats.data());
    vkGetPhysicalDeviceSurfacePresentModesKHR(m_Context.physicalDevice, m_Surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(m_Context.physicalDevice, m_Surface, &count, modes.data());
    KORVA_FAIL_COND_V(formats.empty(), Swapchain::Failed, "Window: the window's surface offers no format");
    KORVA_FAIL_COND_V((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) == 0, Swapchain::Failed,
                      "Window: the window's images cannot be copied into");
    // The window system's size when it fixes one, else the window's, within what the surface allows.
    VkExtent2D extent = capabilities.currentExtent;
    // A width of UINT32_MAX means the surface lets the swapchain choose its size. Asking for 5000
    // with a maximum of 4096 then gives 4096. Otherwise the surface's own extent wins over the
    // arguments.
    if (extent.width == UINT32_MAX)
        extent = {std::clamp(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
                  std::clamp(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
    // Vulkan does not allow a swapchain with a zero extent. Leaving here keeps the old swapchain
    // and its flags as they were, so a later Show can try again.
    if (extent.width == 0 || extent.height == 0)
        return Swapchain::NoSize;
    const VkSurfaceFormatKHR format = ChooseSurfaceFormat(formats);
    VkSwapchainCreateInfoKHR info = MakeVk<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = m_Surface;
    // At least two images, within the surface's limits, where a maximum of 0 means no limit.
    // Minimum 1 and maximum 0 give 2, minimum 3 and maximum 8 give 3, minimum 1 and maximum 1 give
    // 1.
    info.minImageCount = std::max(capabilities.minImageCount, 2u);
    if (capabilities.maxImageCount != 0)
        info.minImageCount = std::min(info.minImageCount, capabilities.maxImageCount);
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = ChooseCompositeAlpha(capabilities.supportedCompositeAlpha);
    info.presentMode = ChoosePresentMode(modes);
    info.clipped = VK_TRUE;
    // A surface takes only one live swapchain at a time, so the present one must be named here for
    // its successor to be accepted.
    info.oldSwapchain = m_Swapchain;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    const VkResult result = vkCreateSwapchainKHR(m_Context.device, &info, nullptr, &swapchain);
    // Comes before the result is checked because the old swapchain is retired even when creation
    // fails. On failure the handle is null, so m_Swapchain ends up null and the next Show starts
    // afresh.
    DropSwapchain(swapchain);
    KORVA_FAIL_COND_V(result != VK_SUCCESS, Swapchain::Failed, "Window: vkCreateSwapchainKHR failed (%d)",
                      static_cast<int>(result));
    vkGetSwapchainImagesKHR(m_Context.device, m_Swapchain, &count, nullptr);
    m_Images.resize(count);
    vkGetSwapchainImagesKHR(m_Context.device, m_Swapchain, &count, m_Images.data());
    m_Width = extent.width;
    m_Height = extent.height;
    m_OutOfDate = false;
    return Swapchain::Ready;
}

bool WindowTargetVk::Show(Texture& screen, uint32_t width, uint32_t height, const int rect[4])
{
    if (width == 0 || height == 0)
        return true;
    // Covers the first frame, a swapchain flagged as stale and a resized window. For example,
    // going from 800x600 to 1024x600 fails the width test alone and remakes it.
    if (m_Swapchain == VK_NULL_HANDLE || m_OutOfDate || width != m_Width || height != m_Height)
    {
        const Swapchain made = MakeSwapchain(width, height);
        if (made != Swapchain::Ready)
            return made == Swapchain::NoSize;
    }
    uint32_t index = 0;
    VkResult result = vkAcquireNextImageKHR(m_Context.device, m_Swapchain, UINT64_MAX, VK_NULL_HANDLE, m_AcquireFence, &index);
    if (result == VK_ERROR_OUT_OF_DATE_KHR)
    {
        m_OutOfDate = true; // remade at the next frame, at the window's size then
        return true;
    }
    // A suboptimal result still hands over a usable image and signals the fence, so the frame goes
    // on.
    KORVA_FAIL_COND_V(result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR, false, "Window: vkAcquireNextImageKHR failed (%d)",
                      static_cast<int>(result));
    // The index is known as soon as the acquire returns, but the image may still be in use by the
    // presentation engine. The fence tells when it may be written, which is why no semaphore is
    // passed.
    vkWaitForFences(m_Context.device, 1, &m_AcquireFence, VK_TRUE, UINT64_MAX);
    vkResetFences(m_Context.device, 1, &m_AcquireFence);
    const VkImage target = m_Images[index];
    // The cast is unchecked, so screen must be a TextureVk.
    const VkImage source = static_cast<TextureVk&>(screen).Image();
    const TextureDescriptor& descriptor = screen.Descriptor();
    const bool copied = m_Context.RunAndWait(
        [&](VkCommandBuffer commands)
        {
            // The screen's texture stays in the general layout; the frame that drew it completed before.
            const VkImageMemoryBarrier before[] = {ImageBarrier(source, VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                                                                VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL),
                                                   ImageBarrier(target, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                                                                VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL)};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                 nullptr, 2, before);
            const VkClearColorValue black = {{0.0f, 0.0f, 0.0f, 1.0f}};
            const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdClearColorImage(commands, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
            // The clear and the blit both write the target. Without this barrier their order would
            // not be guaranteed, and black could land over the picture.
            const VkImageMemoryBarrier cleared =
                ImageBarrier(target, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                 nullptr, 1, &cleared);
            // The picture's rectangle, within the image the window system gave.
            const int32_t x0 = std::clamp(rect[0], 0, static_cast<int>(m_Width));
            const int32_t y0 = std::clamp(rect[1], 0, static_cast<int>(m_Height));
            const int32_t x1 = std::clamp(rect[0] + rect[2], x0, static_cast<int>(m_Width));
            const int32_t y1 = std::clamp(rect[1] + rect[3], y0, static_cast<int>(m_Height));
            if (x1 > x0 && y1 > y0)
            {
                // srcOffsets[0] stays at zero, so the whole screen texture is scaled into the
                // rectangle, with linear filtering when the sizes differ.
                VkImageBlit blit{};
                blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                blit.srcOffsets[1] = {static_cast<int32_t>(descriptor.width), static_cast<int32_t>(descriptor.height), 1};
                blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                blit.dstOffsets[0] = {x0, y0, 0};
                blit.dstOffsets[1] = {x1, y1, 1};
                vkCmdBlitImage(commands, source, VK_IMAGE_LAYOUT_GENERAL, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                               VK_FILTER_LINEAR);
            }
            // Presenting requires this layout. No destination access is named because no later
            // command here touches the image.
            const VkImageMemoryBarrier after = ImageBarrier(
                target, VK_ACCESS_TRANSFER_WRITE_BIT, 0, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                                 nullptr, 1, &after);
        });
    KORVA_FAIL_COND_V(!copied, false, "Window: the screen could not be copied into the window's image");
    // No wait semaphores are set, so the copy has to be finished by the time RunAndWait returns.
    VkPresentInfoKHR present = MakeVk<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    present.swapchainCount = 1;
    present.pSwapchains = &m_Swapchain;
    present.pImageIndices = &index;
    {
        std::lock_guard lock(m_Context.submitMutex);
        result = vkQueuePresentKHR(m_Context.queue, &present);
    }
    // A suboptimal present still showed the frame. Both results therefore count as success and
    // only make the next Show build a new swapchain.
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR)
        m_OutOfDate = true;
    else
        KORVA_FAIL_COND_V(result != VK_SUCCESS, false, "Window: vkQueuePresentKHR failed (%d)", static_cast<int>(result));
    return true;
}
} // namespace

bool SetWindowInstanceExtensions(std::vector<std::string> names)
{
    // The flag is tested and the list replaced under one lock, so a reader cannot take the names
    // in between. After the first read the call returns false and changes nothing.
    std::lock_guard lock(s_ExtensionsMutex);
    if (s_ExtensionsTaken)
        return false;
    s_WindowExtensions = std::move(names);
    return true;
}

const std::vector<std::string>& WindowInstanceExtensions()
{
    std::lock_guard lock(s_ExtensionsMutex);
    // Reading closes the list for good. That is what lets the returned reference be used after the
    // lock is released, since the setter no longer writes to it.
    s_ExtensionsTaken = true;
    return s_WindowExtensions;
}

Ref<WindowTarget> WindowTarget::Make(const WindowSurfaceMaker& makeSurface, std::string& error)
{
    VulkanContext* context = GetVulkanContext();
    if (context == nullptr)
    {
        error = "no Metal device";
        return nullptr;
    }
    if (!context->swapchains)
    {
        error = "the Metal device was made without swapchains (no window named before it, or the driver lacks them)";
        return nullptr;
    }
    // From here on the surface belongs to this function: it is either destroyed on the failure
    // path below or passed to the new target.
    const uint64_t handle = makeSurface(context->instance);
    if (handle == 0)
    {
        error = "the window's Vulkan surface could not be made";
        return nullptr;
    }
    auto surface = reinterpret_cast<VkSurfaceKHR>(handle);
    VkBool32 presents = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(context->physicalDevice, context->queueFamily, surface, &presents);
    VkFenceCreateInfo fenceInfo = MakeVk<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    VkFence fence = VK_NULL_HANDLE;
    // The test for presenting comes first, so no fence is made when it fails. On either failure
    // only the surface needs destroying, and presents then tells which message applies.
    if (presents != VK_TRUE || vkCreateFence(context->device, &fenceInfo, nullptr, &fence) != VK_SUCCESS)
    {
        vkDestroySurfaceKHR(context->instance, surface, nullptr);
        error = presents != VK_TRUE ? "the Metal device's queue cannot present to the window" : "vkCreateFence failed";
        return nullptr;
    }
    return Ref<WindowTarget>::Adopt(new WindowTargetVk(*context, surface, fence));
}
} // namespace metal
