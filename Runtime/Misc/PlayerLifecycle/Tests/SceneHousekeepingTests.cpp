// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's clean-up after a scene load, as far as the device sees it.
#include "Runtime/Misc/PlayerLifecycle/SceneHousekeeping.h"

#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

namespace
{
// Counts the requests to forget the cached state.
class InvalidationCountingDevice : public GfxDeviceRecording
{
public:
    void InvalidateState() override
    {
        ++m_Invalidations;
        GfxDeviceRecording::InvalidateState();
    }
    int m_Invalidations = 0;
};

TEST(SceneHousekeeping, TheCleanupAfterASceneLoadMakesTheDeviceForgetItsCachedState)
{
    CleanupAfterSceneLoad(); // without a device there is nothing to forget
    InvalidationCountingDevice* device = KORVA_NEW(InvalidationCountingDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    CleanupAfterSceneLoad();
    EXPECT_EQ(device->m_Invalidations, 1);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    KORVA_DELETE(device, kMemGfxDevice);
}
} // namespace
