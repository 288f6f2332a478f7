// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/iOS/GLES/ContextGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
// The fake entry points below are plain functions with no user data, so they reach their state
// through this pointer. Install sets it and nothing here clears it, so the driver object must
// outlive every call made through the table, and the last one installed answers for all tables.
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
        // The joined list is rebuilt on each query, so extensions "A" and "B" come back as "A B".
        // The returned pointer refers to shared storage and holds only until the next
        // GL_EXTENSIONS query.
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
    // Major and minor are counted separately, so reading both adds two.
    if (name == GL_MAJOR_VERSION || name == GL_MINOR_VERSION)
        ++s_Driver->versionQueries;
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<int32_t>(s_Driver->extensions.size());
        return;
    }
    // A name without an entry leaves the caller's value untouched, as no default is written.
    auto found = s_Driver->integers.find(name);
    if (found != s_Driver->integers.end())
        *value = found->second;
}

uint32_t FakeGetError()
{
    // Queued errors come out first, oldest first. After that stuckError is returned on every call,
    // so a nonzero value imitates a context whose error state never drains.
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
// Counts and saved pointers are global because the thunks are static functions. Only one
// GLESCallCounter may be alive at a time: a second one on the same table would save the thunks as
// originals, and they would then call themselves endlessly.
int s_Counts[kEntryCount];
void* s_Originals[kEntryCount];

// The entry index is a template argument so that entries sharing a signature still get distinct
// functions, each with its own counter slot.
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
    // The whole table is cleared first, so every entry point other than the four set below is
    // null. Install must therefore come before a GLESCallCounter is built, or it would discard the
    // thunks.
    api.gl = GLESFunctions{};
    api.gl.glGetString = FakeGetString;
    api.gl.glGetStringi = FakeGetStringi;
    api.gl.glGetIntegerv = FakeGetIntegerv;
    api.gl.glGetError = FakeGetError;
}

GLESCallCounter::GLESCallCounter(GLESApi& api) : m_Api(api)
{
    // Entries that are null stay null instead of turning into thunks that would call through a
    // null pointer.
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
// Null originals are written back as null too. The GLESApi is held by the counter and must outlive
// it.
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
    // -1 marks a name absent from the entry-point list, as distinct from 0 for a listed one that
    // was not called.
    return -1;
}

void GLESCallCounter::Reset()
{
    std::memset(s_Counts, 0, sizeof(s_Counts));
}

namespace
{
// Releases the live context and its display once every test and global environment is done, before the process
// exits. The driver's threads (llvmpipe's rasterizer threads and compute pool, the shader cache's writer) end with
// the display; left running into the leak check at exit, what llvmpipe's rasterizer threads hold is at times
// missed and some 250 KB of the driver's own allocations are reported as leaked.
class LiveGLESContextRelease : public testing::EmptyTestEventListener
{
    void OnTestProgramEnd(const testing::UnitTest&) override { DestroyGraphicsContextsGLES(); }
};
} // namespace

bool EnsureLiveGLESContext()
{
    // The static initializer runs the setup once per process, so the hooks and the listener are
    // installed a single time however many tests call this. The listener list takes ownership of
    // the appended object.
    static const bool s_Made = []
    {
        InstallGLESShellHooks();
        SetShellRenderingAPI(3);
        testing::UnitTest::GetInstance()->listeners().Append(new LiveGLESContextRelease);
        return true;
    }();
    return s_Made;
}

ScopedLiveGLESDevice::ScopedLiveGLESDevice(int shellAPI)
{
    EnsureLiveGLESContext();
    ResetGraphicsCaps();
    ResetGLESCaps();
    // The requested API applies only while the device is created; it is put back to 3 straight
    // after, so later code does not inherit this test's choice.
    SetShellRenderingAPI(shellAPI);
    m_Device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    SetShellRenderingAPI(3);
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}

ScopedLiveGLESDevice::~ScopedLiveGLESDevice()
{
    // Both global pointers are cleared before the device is destroyed so that neither is left
    // dangling. The caps are reset last so this device's values do not carry into the next test.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyGfxDeviceGLES(m_Device);
    ResetGraphicsCaps();
    ResetGLESCaps();
}

void CpuSkinReference(const std::vector<float>& source, const std::vector<float>& bones, int bonesPerVertex, int count,
                      std::vector<float>& out)
{
    out.assign(static_cast<size_t>(count) * kSkinOutFloats, 0.0f);
    for (int v = 0; v < count; ++v)
    {
        const float* in = &source[static_cast<size_t>(v) * kSkinSourceFloats];
        // With one bone the weight is fixed at 1 and the stored weight is ignored.
        float weights[4] = {1, 0, 0, 0};
        if (bonesPerVertex == 2)
        {
            // Two weights are normalized, so 1 and 3 become 0.25 and 0.75; their sum must not be
            // zero. Four weights are used exactly as stored.
            const float sum = in[14] + in[15];
            weights[0] = in[14] / sum;
            weights[1] = in[15] / sum;
        }
        else if (bonesPerVertex == 4)
        {
            for (int i = 0; i < 4; ++i)
                weights[i] = in[14 + i];
        }
        float m[16] = {};
        for (int b = 0; b < bonesPerVertex; ++b)
        {
            // Bone indices are stored as floats from slot 10 and select 16-float matrices, so
            // index 2 starts at float 32. The matrices are blended first, then the vertex is
            // transformed once by the result.
            const float* bone = &bones[static_cast<size_t>(in[10 + b]) * 16];
            for (int i = 0; i < 16; ++i)
                m[i] += bone[i] * weights[b];
        }
        float* o = &out[static_cast<size_t>(v) * kSkinOutFloats];
        // Matrices are column-major, with translation in elements 12 to 14. Only the first vector
        // receives it; the other two are rotated and scaled as directions and are not
        // renormalized.
        for (int r = 0; r < 3; ++r)
        {
            o[r] = m[r] * in[0] + m[r + 4] * in[1] + m[r + 8] * in[2] + m[r + 12];
            o[3 + r] = m[r] * in[3] + m[r + 4] * in[4] + m[r + 8] * in[5];
            o[6 + r] = m[r] * in[6] + m[r + 4] * in[7] + m[r + 8] * in[8];
        }
        o[9] = in[9];
    }
}
