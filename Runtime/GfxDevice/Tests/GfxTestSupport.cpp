// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"

#include <map>
#include <mutex>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
int32_t ResolveTestName(const char* name)
{
    static std::mutex s_Mutex;
    static std::map<std::string, int32_t> s_Names;
    int slot = -1;
    if (FindBuiltinVector(name, &slot))
        return static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(slot));
    if (FindBuiltinMatrix(name, &slot))
        return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(slot));
    if (FindBuiltinTexEnv(name, &slot))
        return static_cast<int32_t>(0xC0000000u | static_cast<uint32_t>(slot));
    std::lock_guard<std::mutex> lock(s_Mutex);
    auto it = s_Names.find(name);
    if (it != s_Names.end())
        return it->second;
    const int32_t id = static_cast<int32_t>(s_Names.size());
    s_Names.emplace(name, id);
    return id;
}

struct ResolverInstaller
{
    ResolverInstaller() { InstallFastPropertyNameResolver(ResolveTestName); }
} s_ResolverInstaller;
} // namespace

int32_t TestPropertyName(const char* name)
{
    return ResolveTestName(name);
}

ScopedTestGfxDevice::ScopedTestGfxDevice(GfxDeviceRenderer renderer)
{
    ResetGraphicsCaps();
    m_Device = KORVA_NEW(GfxDeviceRecording, kMemGfxDevice)(renderer);
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}

ScopedTestGfxDevice::~ScopedTestGfxDevice()
{
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    KORVA_DELETE(m_Device, kMemGfxDevice);
    ResetGraphicsCaps();
}
