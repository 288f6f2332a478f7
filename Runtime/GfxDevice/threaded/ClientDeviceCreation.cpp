// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The creation sequence of the process-wide device for a threading mode: the real device alone (mode 0), or the
// device client over it, with the worker thread in modes 2 to 4.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Logging/LogAssert.h"

GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode == kGfxThreadingModeDirect)
    {
        GfxDevice* device = CreateRealGfxDevice(renderer);
        if (device == nullptr)
            return nullptr;
        SetRealGfxDevice(device);
        SetRealGfxDeviceThread();
        return device;
    }

    const bool threaded = mode != kGfxThreadingModeNonThreadedClient;
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    GfxDevice* real = CreateRealGfxDevice(renderer);
    if (real == nullptr)
        return nullptr; // nothing built yet: no client, no thread
    SetRealGfxDevice(real);
    auto* client = KORVA_NEW(GfxDeviceClient, kMemGfxDevice)(real, threaded);
    // The back end hears of its creation on the main thread, while the worker (if any) holds off.
    client->AcquireThreadOwnership();
    if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(real))
        threadable->OnDeviceCreated(false);
    client->ReleaseThreadOwnership();
    return client;
}
