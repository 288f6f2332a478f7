// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The OpenGL ES form of a GPU program: one GL program built from the GLSL text of one compiled sub-program
// (stages split from "#ifdef VERTEX" / "#ifdef FRAGMENT" blocks), with vertex attributes bound by name in channel
// order, uniforms reflected into GpuProgramParameters, a cache of uniform values shared by its variants, and
// further variants compiled on demand per instancing array size. Render thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Utilities/BasicString.h"

class GfxDeviceGLES;

struct GlslProgramVariant
{
    int32_t arraySize = 0;
    uint32_t program = 0;
    int32_t uploadStamp = 0;
    std::vector<int32_t> locations;
    int32_t builtinLocations[6] = {-1, -1, -1, -1, -1, -1};
};

// Uniform values outside blocks, shared by the variants: per global value parameter its name, word offset and stamp.
struct UniformCacheGLES
{
    struct Entry
    {
        int32_t name;
        int32_t offset;
        uint32_t stamp;
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> values; // new words hold 0x7FC00000, so any first write is a change
};

struct UniformLocationMapGLES
{
    std::vector<int32_t> valueIndices;
    int32_t builtinIndices[6] = {-1, -1, -1, -1, -1, -1};
    std::vector<int32_t> samplerIndices;
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr uint32_t kRebindBit = 0x80000000u;

    /// Builds the program from a combined source; the parameters go to `info`'s output record.
    GlslGpuProgramGLES(const char* source, size_t length, GpuProgramCreateInfo& info);
    ~GlslGpuProgramGLES() override;

    /// Selects (building when needed) the variant for the array size, binds it when needed and uploads the values
    /// changed since its last upload.
    void Apply(int stamp, const GpuProgramParameters& parameters, int instancingArraySize);
    /// Stores packed values (PrepareValues form) into the cache and the device's constant buffers.
    void SetParameters(int stamp, const GpuProgramParameters& parameters, const uint8_t* values, bool bindConstantBuffers);
    /// True when the variant list changed (found or built a variant for the size).
    bool SelectInstancingVariant(int arraySize);
    void SetDebugName(const char* name);

    bool HasStage(int shaderType) const { return shaderType >= 1 && shaderType <= 5 && m_StagePresent[shaderType - 1]; }
    const GlslProgramVariant* GetCurrentVariant() const;
    size_t GetVariantCount() const { return m_Variants.size(); }
    uint32_t GetCurrentVariantBits() const { return m_CurrentVariant; }
    void MarkForRebind() { m_CurrentVariant |= kRebindBit; }
    const UniformCacheGLES& GetUniformCache() const { return m_Cache; }
    const GpuProgramParameters* GetParameters() const { return m_Parameters; }
    int GetGeometryInputPrimitive() const { return m_GeometryInputPrimitive; }

private:
    bool CompileAndLinkProgram(uint32_t& programOut, const core::string stages[5], int32_t* channelMaskOut);
    void BuildUniformCache(const GpuProgramParameters& parameters, GlslProgramVariant& variant);
    void StoreValue(int parameterIndex, const uint32_t* words, size_t count, int stamp);
    void UploadChangedUniforms(const GlslProgramVariant& variant, uint32_t sinceStamp, const GpuProgramParameters& parameters);

    std::vector<GlslProgramVariant> m_Variants;
    uint32_t m_CurrentVariant = 0;
    core::string m_StageSources[5]; // vertex, fragment, geometry, hull, domain: kept for instancing variants
    int64_t m_InstancingMarkerPos[5] = {-1, -1, -1, -1, -1};
    bool m_KeepSources = false;
    core::string m_DebugName;
    UniformLocationMapGLES m_LocationMap;
    bool m_StagePresent[5] = {};
    int32_t m_GeometryInputPrimitive = 0;
    int32_t m_PatchVertices = 0;
    UniformCacheGLES m_Cache;
    uint32_t m_ClipDistanceMask = 0;
    const GpuProgramParameters* m_Parameters = nullptr;
};

/// Splits the leading white space, "#" and "//" lines and "/* */" comments of a GLSL text from its body.
void SplitShaderHeader(const core::string& text, core::string& header, core::string& body);
/// Adds the default float precision after the header at ES levels when the text names none.
core::string PatchFragmentPrecision(const core::string& text, int level, bool highp);
/// Binds the attribute names the vertex text uses to locations 0, 1, ... in table order; false (mask untouched)
/// when more names are used than the device has attributes.
bool BindVertexAttributes(const core::string& vertexText, uint32_t program, int32_t* channelMaskOut);
/// The stage texts of a combined source: vertex, fragment, geometry, hull, domain (empty when absent).
void SplitGlslStages(const core::string& source, core::string outStages[5]);

/// The end marker of the storage buffers in prepared property values.
inline constexpr uint32_t kPreparedBuffersEndGLES = 0xFFFFFFFFu;
/// The counter placement (GfxDeviceGLES::BindComputeBuffer) of a reflected storage buffer: its counter's binding in
/// the low and byte offset in the high 32 bits; all ones when the program declares no counter for it.
uint64_t GetBufferCounterPlacementGLES(const BufferParameter& buffer);

/// Reflects a linked program's uniforms, blocks and samplers into the parameters.
void ReflectProgramParameters(uint32_t program, GpuProgramParameters& parameters, PropertyNameSet* usedNames,
                              UniformLocationMapGLES* locationMap);

/// The program binary cache: the folder the cache files go to (null, the default, switches the cache off; the
/// string must outlive its use). Files are named by the name provider, which in this system answers an empty name.
void SetProgramBinaryCacheFolder(const core::string* folder);
/// Loads a linked program from a cache file (binary format word, then the driver's binary); false and no program
/// for a missing, short or foreign file.
bool LoadProgramBinary(uint32_t& programOut, const core::string& vertexText, int32_t* channelMaskOut, const core::string& path);
/// Writes the program's binary to the cache file; false when it could not be written whole.
bool SaveProgramBinary(uint32_t program, const core::string& path);

/// The GLSL program factory of the device (types 2 to 8).
GpuProgram* CreateGlslGpuProgramGLES(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info);
