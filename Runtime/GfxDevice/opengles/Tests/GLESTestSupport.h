// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support of korva_gles: a scripted entry-point table for detection tests without a context, a counting
// wrapper around a real table for call-count tests, and a live surfaceless EGL context (Mesa llvmpipe) with an
// OpenGL ES device made on it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class GLESApi;
class GfxDeviceGLES;

// The scripted driver: strings, integer queries and queued errors.
struct FakeGLDriver
{
    std::string vendor = "Fake Vendor";
    std::string renderer = "Fake Renderer";
    std::string version = "OpenGL ES 3.0 Fake";
    std::vector<std::string> extensions;
    std::map<uint32_t, int32_t> integers;
    std::deque<uint32_t> errors;
    uint32_t stuckError = 0; // answered for ever once the queue is empty
    int versionQueries = 0;  // GL_MAJOR_VERSION / GL_MINOR_VERSION reads

    /// Installs this driver's functions into the table (glGetString, glGetStringi, glGetIntegerv, glGetError).
    void Install(GLESApi& api);
};

// Replaces every non-null entry of a table with a counting forwarder to the original; restores on destruction.
class GLESCallCounter
{
public:
    explicit GLESCallCounter(GLESApi& api);
    ~GLESCallCounter();
    GLESCallCounter(const GLESCallCounter&) = delete;
    GLESCallCounter& operator=(const GLESCallCounter&) = delete;

    /// Every call since construction or the last Reset.
    int Total() const;
    /// Calls of one entry point, by name ("glDrawArrays").
    int Count(const char* name) const;
    void Reset();

private:
    GLESApi& m_Api;
};

/// True once a surfaceless EGL context could be made (the first call makes the master context and installs the
/// shell hooks). The context and its display are released when the test program ends, before the process exits.
bool EnsureLiveGLESContext();

// Creates the OpenGL ES 3 device (renderer 11) on the live context as the process-wide device; destroys it after.
// The shell's rendering API picks the level: 3 gives OpenGL ES 3.0, 4 OpenGL ES 3.1 (compute).
class ScopedLiveGLESDevice
{
public:
    static constexpr int kES30 = 3;
    static constexpr int kES31 = 4;
    explicit ScopedLiveGLESDevice(int shellAPI = kES30);
    ~ScopedLiveGLESDevice();
    ScopedLiveGLESDevice(const ScopedLiveGLESDevice&) = delete;
    ScopedLiveGLESDevice& operator=(const ScopedLiveGLESDevice&) = delete;

    GfxDeviceGLES* operator->() { return m_Device; }
    GfxDeviceGLES& operator*() { return *m_Device; }
    GfxDeviceGLES* Get() { return m_Device; }

private:
    GfxDeviceGLES* m_Device;
};

// The CPU reference of skinning. Interleaved source vertex: position 3, normal 3, tangent 4, bone indices 4,
// weights 4 floats; output vertex: position 3, normal 3, tangent 4 (w copied). Bones are column-major 4x4.
inline constexpr int kSkinSourceFloats = 18;
inline constexpr int kSkinOutFloats = 10;
void CpuSkinReference(const std::vector<float>& source, const std::vector<float>& bones, int bonesPerVertex, int count,
                      std::vector<float>& out);
