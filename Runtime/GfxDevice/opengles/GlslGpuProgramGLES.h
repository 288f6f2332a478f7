// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The OpenGL ES form of a GPU program: one GL program built from the GLSL text of one compiled sub-program
// (stages split from "#ifdef VERTEX" / "#ifdef FRAGMENT" blocks), with vertex attributes bound by name in channel
// order, uniforms reflected into GpuProgramParameters, a cache of uniform values shared by its variants, and
// further variants compiled on demand per instancing array size. Render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

// What every holder of one GLSL text shares: its GL programs (the variants), their uniform cache and what building
// them found. The shader system asks for a program per stage and per sub-program, and materials of one shader load
// the same texts again; a driver keeps its compiled code per GL program, so identical texts are linked once.
struct GlslProgramStateGLES : std::enable_shared_from_this<GlslProgramStateGLES>
{
    GlslProgramStateGLES() = default;
    /// Deletes the variants' GL programs (when a context remains) and leaves the registry of shared texts.
    ~GlslProgramStateGLES();
    GlslProgramStateGLES(const GlslProgramStateGLES&) = delete;
    GlslProgramStateGLES& operator=(const GlslProgramStateGLES&) = delete;

    std::vector<GlslProgramVariant> variants;
    uint32_t currentVariant = 0;
    core::string stageSources[5]; // vertex, fragment, geometry, hull, domain: kept for instancing variants
    int64_t instancingMarkerPos[5] = {-1, -1, -1, -1, -1};
    bool keepSources = false;
    core::string debugName;
    UniformLocationMapGLES locationMap;
    bool stagePresent[5] = {};
    int32_t geometryInputPrimitive = 0;
    int32_t patchVertices = 0;
    UniformCacheGLES cache;
    uint32_t clipDistanceMask = 0;
    int32_t channelMask = -1;
    std::string shareKey; // the text it is registered under; empty when it is not shared
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr uint32_t kRebindBit = 0x80000000u;

    /// Builds the program from a combined source; the parameters go to `info`'s output record.
    GlslGpuProgramGLES(const char* source, size_t length, GpuProgramCreateInfo& info);
    /// Another holder of a built program's state: reflects its parameters into `info`'s output record, links nothing.
    GlslGpuProgramGLES(std::shared_ptr<GlslProgramStateGLES> state, GpuProgramCreateInfo& info);
    ~GlslGpuProgramGLES() override = default;

    /// Selects (building when needed) the variant for the array size, binds it when needed and uploads the values
    /// changed since its last upload.
    void Apply(int stamp, const GpuProgramParameters& parameters, int instancingArraySize);
    /// Stores packed values (PrepareValues form) into the cache and the device's constant buffers.
    void SetParameters(int stamp, const GpuProgramParameters& parameters, const uint8_t* values, bool bindConstantBuffers);
    /// True when the variant list changed (found or built a variant for the size).
    bool SelectInstancingVariant(int arraySize);
    void SetDebugName(const char* name);

    bool HasStage(int shaderType) const { return shaderType >= 1 && shaderType <= 5 && m_State->stagePresent[shaderType - 1]; }
    const GlslProgramVariant* GetCurrentVariant() const;
    size_t GetVariantCount() const { return m_State->variants.size(); }
    uint32_t GetCurrentVariantBits() const { return m_State->currentVariant; }
    void MarkForRebind() { m_State->currentVariant |= kRebindBit; }
    const UniformCacheGLES& GetUniformCache() const { return m_State->cache; }
    const GpuProgramParameters* GetParameters() const { return m_Parameters; }
    int GetGeometryInputPrimitive() const { return m_State->geometryInputPrimitive; }
    /// The state this program shares with the other holders of its text.
    const std::shared_ptr<GlslProgramStateGLES>& GetState() const { return m_State; }

private:
    bool CompileAndLinkProgram(uint32_t& programOut, const core::string stages[5], int32_t* channelMaskOut);
    /// The holder's half of construction, once variant 0 is linked: parameters, their cache (first holder), support.
    void AttachHolder(GpuProgramCreateInfo& info, bool firstHolder);
    void BuildUniformCache(const GpuProgramParameters& parameters, GlslProgramVariant& variant);
    void StoreValue(int parameterIndex, const uint32_t* words, size_t count, int stamp);
    void UploadChangedUniforms(const GlslProgramVariant& variant, uint32_t sinceStamp, const GpuProgramParameters& parameters);

    std::shared_ptr<GlslProgramStateGLES> m_State;
    const GpuProgramParameters* m_Parameters = nullptr; // this holder's: its sub-program owns them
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

/// The GLSL program factory of the device (types 2 to 8): a text already built and still held gives another holder
/// of the same GL programs. Render thread.
GpuProgram* CreateGlslGpuProgramGLES(int programType, const dynamic_array<uint8_t>& code, GpuProgramCreateInfo& info);
