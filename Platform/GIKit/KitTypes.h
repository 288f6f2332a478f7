// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GI kit's plain types: identifiers, format codes, the data a system and a probe set are made from, the
// kit's memory allocator and error sink, the GPU texture interfaces the runtime implements, and the thread group
// interface the update manager runs its solver tasks on. Nothing here depends on the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gikit
{
/// The kit's 128-bit identifier of a system, probe set, light or environment (two 64-bit words).
struct Guid
{
    uint64_t a = 0;
    uint64_t b = 0;
    bool operator==(const Guid& other) const { return a == other.a && b == other.b; }
    bool operator!=(const Guid& other) const { return !(*this == other); }
    bool operator<(const Guid& other) const { return a != other.a ? a < other.a : b < other.b; }
};

/// Texel format codes of output textures.
enum TextureFormatCode : int32_t
{
    kTextureFormatRGBA8 = 3,  // 8-bit RGBA: RGBM irradiance (M scaled by 5) or directionality
    kTextureFormatRGB9E5 = 11 // shared-exponent float irradiance
};

/// Irradiance output codes of the update manager properties.
enum IrradianceOutputCode : int32_t
{
    kIrradianceOutputRGB9E5 = 5,
    kIrradianceOutputRGBM = 6
};

enum OutputKind : int32_t
{
    kOutputIrradiance = 0,
    kOutputDirectionality = 1,
    kOutputKindCount = 4 // size of the adapter array handed to AllocateSolutionSpace; kinds 2 and 3 unused
};

/// Number of coefficients per colour channel of probe output (order-2 spherical harmonics).
inline constexpr int kProbeShCoefficients = 9;
/// Bytes of one probe's output: 27 floats (nine coefficients for red, then green, then blue).
inline constexpr int kProbeOutputBytes = 3 * kProbeShCoefficients * 4;
/// Solver iterations after an input change until a system is converged: the first computes direct light and the
/// environment, the second adds the bounce from the first's average.
inline constexpr int kConvergenceIterations = 2;
/// Entries of the input-light falloff table.
inline constexpr int kFalloffTableSize = 16;

/// One lit point of an input workspace: where it is, which way it faces, and which output texel it lights.
struct InputPoint
{
    float position[3];
    float normal[3];
    int32_t texelX;
    int32_t texelY;
};
static_assert(sizeof(InputPoint) == 32);

/// The radiosity core of a system: its identifier and output size in texels.
struct RadSystemCore
{
    Guid systemId;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
};

/// The input workspace of a system: its lit points.
struct InputWorkspace
{
    Guid systemId;
    std::vector<InputPoint> points;
};

/// Visibility data is accepted and kept; the kit's solver has no occlusion.
struct VisibilityData
{
    const void* data = nullptr;
    size_t size = 0;
};

/// The core of a probe set: its identifier and probe count.
struct RadProbeSetCore
{
    Guid probeSetId;
    int32_t probeCount = 0;
};

/// Allocator the kit makes all of its objects with; tags name the allocation for diagnostics.
class Allocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment, const char* tag) = 0;
    virtual void Free(void* block, const char* tag) = 0;
    virtual void Release() = 0;

protected:
    virtual ~Allocator() = default;
};

/// An allocator over the C heap (aligned_alloc), released with delete.
class AnsiAllocator final : public Allocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* tag) override;
    void Free(void* block, const char* tag) override;
    void Release() override {}
};

/// Installs the allocator for every later kit allocation; null restores the built-in C heap allocator. Objects
/// must be freed by the allocator that made them. Main thread, while no kit object exists.
void SetAllocator(Allocator* allocator);
Allocator& GetAllocator();

/// The kit reports failures (text without a trailing newline) through this sink; null silences them. Any thread.
using ErrorSink = void (*)(const char* message);
void SetErrorSink(ErrorSink sink);
void ReportError(const char* format, ...);

/// Objects released through their Release operation (which frees them through the kit allocator).
class Releasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~Releasable() = default;
};

/// Where and how the solver writes one output of one system: the runtime's view into its atlas texture.
class IGpuTextureUpdater : public Releasable
{
public:
    /// First texel of the system's rectangle; null writes nothing.
    virtual void* GetTextureData() = 0;
    virtual int32_t GetRowPitch() = 0;
    virtual int32_t GetDepthPitch() = 0;
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    virtual void BeginCommit() = 0;
    virtual void EndCommit() = 0;
    virtual void Invalidate() = 0;
    virtual bool IsFormatCompatible(int32_t formatCode) = 0;
};

/// An output texture: the holder of its updater.
class IGpuTexture : public Releasable
{
public:
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

class TaskCancellation
{
public:
    virtual bool IsCancelled() const = 0;

protected:
    virtual ~TaskCancellation() = default;
};

/// A solver task: the kit's context, an optional cancellation object and a parameter.
struct TaskContext;
struct Task
{
    TaskContext* context = nullptr;
    const TaskCancellation* cancellation = nullptr;
    intptr_t parameter = 0;
};
static_assert(sizeof(Task) == 24);

/// Runs one step of a task; true while the task has more work.
bool ExecuteTaskStep(TaskContext* context, intptr_t parameter);

/// Threads that run the solver's task arrays. The update manager calls Start before the first Run, Run with one
/// task per thread (fork-join: returns when all are done), and Stop before it is released. Worker thread of the
/// update manager.
class IThreadGroup : public Releasable
{
public:
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int32_t GetThreadCount() = 0;
    virtual void Run(const Task* tasks) = 0;
};

/// Runs one task array element to completion on the calling thread (what a thread group's worker does).
void RunTaskToCompletion(const Task& task);
} // namespace gikit
