// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include <GLES3/gl32.h>

#include <cstring>

#include "Platform/iOS/ContextGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
FakeGLDriver* s_Driver = nullptr;
std::string s_ExtensionList;

const uint8_t* FakeGetString(uint32_t name)
{
    switch (name)
    {
    case GL_VENDOR:
        return reinterpret_cast<const uint8_t*>(s_Driver->vendor.c_str());
    case GL_RENDERER:
        return reinterpret_cast<const uint8_t*>(s_Driver->renderer.c_str());
    case GL_VERSION:
        return reinterpret_cast<const uint8_t*>(s_Driver->version.c_str());
    case GL_EXTENSIONS:
        s_ExtensionList.clear();
        for (size_t i = 0; i < s_Driver->extensions.size(); ++i)
            s_ExtensionList += (i == 0 ? "" : " ") + s_Driver->extensions[i];
        return reinterpret_cast<const uint8_t*>(s_ExtensionList.c_str());
    default:
        return nullptr;
    }
}

const uint8_t* FakeGetStringi(uint32_t name, uint32_t index)
{
    if (name != GL_EXTENSIONS || index >= s_Driver->extensions.size())
        return nullptr;
    return reinterpret_cast<const uint8_t*>(s_Driver->extensions[index].c_str());
}

void FakeGetIntegerv(uint32_t name, int32_t* value)
{
    if (name == GL_MAJOR_VERSION || name == GL_MINOR_VERSION)
        ++s_Driver->versionQueries;
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<int32_t>(s_Driver->extensions.size());
        return;
    }
    auto found = s_Driver->integers.find(name);
    if (found != s_Driver->integers.end())
        *value = found->second;
}

uint32_t FakeGetError()
{
    if (!s_Driver->errors.empty())
    {
        const uint32_t error = s_Driver->errors.front();
        s_Driver->errors.pop_front();
        return error;
    }
    return s_Driver->stuckError;
}

// Counting forwarders: one per entry, generated from the entry-point list.
enum EntryIndex : int
{
#define KORVA_GLES_ENTRY_INDEX(name, ret, params) kEntry_##name,
    KORVA_GLES_ENTRY_POINTS(KORVA_GLES_ENTRY_INDEX)
#undef KORVA_GLES_ENTRY_INDEX
        kEntryCount
};
const char* const kEntryNames[kEntryCount] = {
#define KORVA_GLES_ENTRY_NAME(name, ret, params) #name,
    KORVA_GLES_ENTRY_POINTS(KORVA_GLES_ENTRY_NAME)
#undef KORVA_GLES_ENTRY_NAME
};
int s_Counts[kEntryCount];
void* s_Originals[kEntryCount];

template <int Index, typename Function> struct CountingThunk;
template <int Index, typename R, typename... Args> struct CountingThunk<Index, R (*)(Args...)>
{
    static R Call(Args... args)
    {
        ++s_Counts[Index];
        return reinterpret_cast<R (*)(Args...)>(s_Originals[Index])(args...);
    }
};
} // namespace

void FakeGLDriver::Install(GLESApi& api)
{
    s_Driver = this;
    api.gl = GLESFunctions{};
    api.gl.glGetString = FakeGetString;
    api.gl.glGetStringi = FakeGetStringi;
    api.gl.glGetIntegerv = FakeGetIntegerv;
    api.gl.glGetError = FakeGetError;
}

GLESCallCounter::GLESCallCounter(GLESApi& api) : m_Api(api)
{
    Reset();
#define KORVA_GLES_WRAP(name, ret, params)                                                                                       \
    s_Originals[kEntry_##name] = reinterpret_cast<void*>(api.gl.name);                                                           \
    if (api.gl.name != nullptr)                                                                                                  \
        api.gl.name = &CountingThunk<kEntry_##name, decltype(api.gl.name)>::Call;
    KORVA_GLES_ENTRY_POINTS(KORVA_GLES_WRAP)
#undef KORVA_GLES_WRAP
}

GLESCallCounter::~GLESCallCounter()
{
#define KORVA_GLES_UNWRAP(name, ret, params)                                                                                     \
    m_Api.gl.name = reinterpret_cast<decltype(m_Api.gl.name)>(s_Originals[kEntry_##name]);
    KORVA_GLES_ENTRY_POINTS(KORVA_GLES_UNWRAP)
#undef KORVA_GLES_UNWRAP
}

int GLESCallCounter::Total() const
{
    int total = 0;
    for (int count : s_Counts)
        total += count;
    return total;
}

int GLESCallCounter::Count(const char* name) const
{
    for (int i = 0; i < kEntryCount; ++i)
        if (std::strcmp(kEntryNames[i], name) == 0)
            return s_Counts[i];
    return -1;
}

void GLESCallCounter::Reset()
{
    std::memset(s_Counts, 0, sizeof(s_Counts));
}

bool EnsureLiveGLESContext()
{
    static const bool s_Made = []
    {
        InstallGLESShellHooks();
        SetShellRenderingAPI(3);
        return true;
    }();
    return s_Made;
}

ScopedLiveGLESDevice::ScopedLiveGLESDevice(int shellAPI)
{
    EnsureLiveGLESContext();
    ResetGraphicsCaps();
    ResetGLESCaps();
    SetShellRenderingAPI(shellAPI);
    m_Device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    SetShellRenderingAPI(3);
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}

ScopedLiveGLESDevice::~ScopedLiveGLESDevice()
{
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyGfxDeviceGLES(m_Device);
    ResetGraphicsCaps();
    ResetGLESCaps();
}
