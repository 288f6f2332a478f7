// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// The shader system's name registry, started before the first test (the memory manager is up by then).
class PropertyNameEnvironment : public testing::Environment
{
public:
    void SetUp() override { InitializeFastPropertyNames(); }
};

// Registered during static initialisation, before tests run; GoogleTest takes ownership of the
// object.
[[maybe_unused]] testing::Environment* const s_PropertyNames = testing::AddGlobalTestEnvironment(new PropertyNameEnvironment);
} // namespace

int32_t TestPropertyName(const char* name)
{
    // Runs on every call besides SetUp, so repeated initialisation must be harmless.
    InitializeFastPropertyNames();
    return InternPropertyName(name);
}

ScopedTestGfxDevice::ScopedTestGfxDevice(GfxDeviceRenderer renderer)
{
    // Capabilities are global state; resetting them first keeps an earlier test's values away from
    // this device.
    ResetGraphicsCaps();
    m_Device = KORVA_NEW(GfxDeviceRecording, kMemGfxDevice)(renderer);
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}

ScopedTestGfxDevice::~ScopedTestGfxDevice()
{
    // Both global pointers are cleared before the delete, so neither is left pointing at a
    // destroyed device.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    KORVA_DELETE(m_Device, kMemGfxDevice);
    ResetGraphicsCaps();
}
