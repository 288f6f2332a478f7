// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalShell.h"

#include "Platform/Metal/MetalCommandBuffer.h"

namespace
{
// Keeps the one set of shell hooks the process uses and supplies a screenless implementation of
// them. Installing that shell only stores the profile and the hooks; the device and its queues are
// made when initRendering is first called.
MetalShellHooks s_MetalShellHooks;

// The headless shell's display: the device and the surface's two command queues.
struct HeadlessMetalDisplay
{
    metal::Ref<metal::Device> device;
    metal::Ref<metal::CommandQueue> queues[2];
};
HeadlessMetalDisplay s_HeadlessMetalDisplay;
metal::DeviceProfile s_HeadlessMetalProfile;

metal::Device* HeadlessMetalInitRendering()
{
    HeadlessMetalDisplay& display = s_HeadlessMetalDisplay;
    // Later calls return the same device. A failed creation leaves it null, so the next call tries
    // again.
    if (!display.device)
    {
        display.device = metal::Device::CreateSystemDefaultDevice(s_HeadlessMetalProfile);
        if (!display.device)
            return nullptr;
        display.queues[0] = display.device->NewCommandQueue();
        display.queues[1] = display.device->NewCommandQueue();
    }
    return display.device.Get();
}

metal::CommandQueue* HeadlessMetalCommandQueue(int index)
{
    // Null as well for a valid index until HeadlessMetalInitRendering has made the queues.
    return index >= 0 && index < 2 ? s_HeadlessMetalDisplay.queues[index].Get() : nullptr;
}

int HeadlessMetalOperatingSystemVersion()
{
    // 12 * 10000 + 0 * 100 + 0.
    return 120000;
}

const metal::Bundle* HeadlessMetalFrameworkBundle()
{
    return &metal::FrameworkBundle();
}
} // namespace

void SetMetalShellHooks(const MetalShellHooks& hooks)
{
    s_MetalShellHooks = hooks;
}

const MetalShellHooks& GetMetalShellHooks()
{
    return s_MetalShellHooks;
}

void InstallHeadlessMetalShell(const metal::DeviceProfile& profile)
{
    // Dropping the old device makes the next initRendering build one from the new profile;
    // otherwise it would return the existing one.
    s_HeadlessMetalDisplay = HeadlessMetalDisplay();
    s_HeadlessMetalProfile = profile;
    MetalShellHooks hooks;
    hooks.initRendering = HeadlessMetalInitRendering;
    hooks.getCommandQueue = HeadlessMetalCommandQueue;
    hooks.getOperatingSystemVersion = HeadlessMetalOperatingSystemVersion;
    hooks.getFrameworkBundle = HeadlessMetalFrameworkBundle;
    // Hooks not assigned above stay null, so callers must test them before calling.
    SetMetalShellHooks(hooks);
}

void RemoveHeadlessMetalShell()
{
    s_HeadlessMetalDisplay = HeadlessMetalDisplay();
    SetMetalShellHooks(MetalShellHooks());
}
