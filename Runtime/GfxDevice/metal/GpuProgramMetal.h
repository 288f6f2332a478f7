// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GPU programs of the Metal device: the program blob's shading source compiled at run time per attachment-remap
// variant, the entry function of each variant, and the render pipeline states built with the program as vertex
// program. Created where shaders load, used on the thread that owns the device; the pipeline cache locks itself.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "Platform/Metal/MetalRenderPipeline.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class GpuProgramMetal;
class VertexDeclaration;

namespace metal
{
/// The value key of a render pipeline state; hashed and compared as its 56 bytes (zero-filled before use).
struct PipeKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclaration* vertexDeclaration;
    const void* blendState; // the bound GfxBlendState description
    uint64_t outputRemap;
    uint16_t formatSetIndex;
    uint16_t firstVertexBufferIndex;
    uint8_t tessellated;
    uint8_t streamStrides[4]; // 255: stream not bound; 0: a per-draw constant stream
    uint8_t padding[7];
};
static_assert(sizeof(PipeKey) == 56);

// Empty key: 56 bytes 0xFE; deleted key: 49 bytes 0xFF and the last 7 left 0xFE.
struct PipeKeyEmptyDeleted
{
    static PipeKey Empty();
    static PipeKey Deleted();
};
} // namespace metal

inline constexpr uint64_t kMetalNoRemap = 0x0123456701234567ull;

struct MetalRenderTargetFormatKey;

/// The tessellation words of a program blob with header, kept as read (all 0 for a blob without header), and the
/// step function of the factors its patch kernel writes, which the post-tessellation function declares.
struct MetalProgramTessellation
{
    uint32_t partitionMode = 0;
    uint32_t outputWindingOrder = 0;
    uint32_t maxFactor = 0;
    uint32_t patchesPerThreadgroup = 0;
    int32_t vertexBufferBaseIndex = 0; // read from blobs of version 2 and later
    metal::TessellationFactorStepFunction factorStepFunction = metal::TessellationFactorStepFunction::PerPatch;
};

/// The largest tessellation factor a pipeline takes: the program's, capped at 16.
inline uint32_t MetalPipelineMaxTessellationFactor(uint32_t programFactor)
{
    return programFactor < 16 ? programFactor : 16;
}

/// Fills in what a vertex program drawing patches leaves open, once its function's control-point count is known:
/// patches per thread group 0 becomes 32 / control points (0 without control points), a maximum factor of 0 becomes
/// 64 and an odd one the next even value.
void MetalApplyTessellationDefaults(MetalProgramTessellation& tessellation, uint32_t controlPointCount);

class GpuProgramMetal : public GpuProgram
{
public:
    static constexpr uint32_t kMagic = 0xF00DCAFEu;

    GpuProgramMetal() { m_ProgramKind = 2; }
    ~GpuProgramMetal() override;

    /// Reads a program blob (with or without header) and compiles its no-remap variant. A malformed blob gives an
    /// empty program, logged and unsupported, as is a program whose source does not compile; never null.
    static GpuProgramMetal* Create(int programType, const uint8_t* blob, size_t size);
    /// Keeps the source and entry name and compiles the no-remap variant; marks the program failed without one.
    void CreateFromSource(int programType, const char* entryName, const char* source, size_t length);
    /// Internal programs: stage 1 vertex, else fragment; whether the entry function exists.
    bool CreateFromInternalSource(int stage, const char* source, size_t length, const char* entryName);

    /// The entry function compiled for `remapKey`, compiling it on first use; null when compilation failed.
    metal::Function* GetFunction(uint64_t remapKey);
    /// The render pipeline state for `key` (this program is the key's vertex program); built once per key, a
    /// failure is cached as null and reported once. Any thread.
    metal::RenderPipelineState* GetPipelineState(const metal::PipeKey& key);

    int GetStage() const { return m_Stage; }
    bool IsFailed() const { return m_Failed; }
    uint32_t GetVersion() const { return m_Version; }
    const MetalProgramTessellation& GetTessellation() const { return m_Tessellation; }
    /// Whether the program's function is a post-tessellation vertex function on a device with tessellation: its
    /// pipeline keys are marked tessellated.
    bool DrawsPatches() const { return m_DrawsPatches; }
    /// The library's "patchKernel" function of a program that draws patches, or null.
    metal::Function* GetPatchKernel() const { return m_PatchKernel.Get(); }
    bool HasPatchKernel() const { return m_HasPatchKernel; }
    /// The strides of the control-point and per-patch stage input, set when a tessellated pipeline is built.
    uint32_t GetControlPointStride() const { return m_ControlPointStride; }
    uint32_t GetPatchStride() const { return m_PatchStride; }
    const std::string& GetSource() const { return m_Source; }
    const std::string& GetEntryName() const { return m_EntryName; }
    const metal::CompileOptions& GetLastCompileOptions() const { return m_LastCompileOptions; }
    /// The text compiled for `remapKey`: the source, with the two remap defines in front for any other key.
    std::string SourceForRemap(uint64_t remapKey) const;
    /// Pipeline states built so far (tests).
    int GetPipelineBuildCount() const { return m_PipelineBuilds; }
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    const std::string& GetLabel() const { return m_Label; }

private:
    /// Logs why a blob of `size` bytes is malformed and marks the (empty) program unsupported; returns it.
    GpuProgramMetal* RefuseBlob(size_t size, const char* reason);
    metal::RenderPipelineState* CreatePipelineState(const metal::PipeKey& key);
    metal::Ref<metal::Library> CompileLibrary(uint64_t remapKey);

    int32_t m_Stage = 0;
    bool m_Failed = false;
    uint32_t m_Version = 0;
    MetalProgramTessellation m_Tessellation;
    bool m_DrawsPatches = false;
    bool m_HasPatchKernel = false;
    metal::Ref<metal::Function> m_PatchKernel;
    uint32_t m_ControlPointStride = 0;
    uint32_t m_PatchStride = 0;
    std::string m_Source;
    std::string m_EntryName;
    std::string m_Label;
    metal::CompileOptions m_LastCompileOptions;
    std::unordered_map<uint64_t, metal::Ref<metal::Function>> m_Functions;
    GfxDoubleCache<metal::PipeKey, metal::RenderPipelineState*, GfxGenericHash<metal::PipeKey>, MemCmpEqualTo<metal::PipeKey>,
                   GfxDoubleCacheConcurrencyPolicy::LocklessGet, metal::PipeKeyEmptyDeleted>
        m_Pipelines;
    int m_PipelineBuilds = 0;
};

/// The vertex format of a declaration channel of `format` (the channel format table) and `dimension` (its low three
/// bits: components 1..4); Invalid for what the device does not fetch.
metal::VertexFormat MetalChannelVertexFormat(uint8_t format, uint8_t dimension);

/// `source` as compiled under `remapKey`: unchanged without remap, else behind the two remap defines.
std::string MetalSourceForRemap(const std::string& source, uint64_t remapKey);
/// Compiles `source` under `remapKey` into a library, with fast math unless the source contains
/// "KORVA_DISABLE_FASTMATH" (the options used go to `used`); a failure prints the compiler's text and the source.
metal::Ref<metal::Library> CompileMetalLibrary(metal::Device& device, const std::string& source, uint64_t remapKey,
                                               metal::CompileOptions* used = nullptr);

/// The factory of program types 23 and 24 installed by RegisterGfxDeviceMetal.
GpuProgram* CreateGpuProgramMetal(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info);
/// Builds a program blob with header (tests and the data builder's layout): entry name and source.
dynamic_array<uint8_t> MakeMetalProgramBlob(const char* entryName, const std::string& source);
