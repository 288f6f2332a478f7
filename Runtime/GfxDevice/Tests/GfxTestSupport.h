// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support of korva_gfx: the shader system's property-name registry (started before any test runs) and a null or recording
// device installed as the process-wide device for one test.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceNull.h"

/// The id the test resolver gives a name (built-in names get their built-in ids).
int32_t TestPropertyName(const char* name);

class ScopedTestGfxDevice
{
public:
    explicit ScopedTestGfxDevice(GfxDeviceRenderer renderer = kGfxRendererNull);
    ~ScopedTestGfxDevice();
    ScopedTestGfxDevice(const ScopedTestGfxDevice&) = delete;
    ScopedTestGfxDevice& operator=(const ScopedTestGfxDevice&) = delete;

    GfxDeviceRecording& operator*() { return *m_Device; }
    GfxDeviceRecording* operator->() { return m_Device; }

private:
    GfxDeviceRecording* m_Device;
};
