// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The runtime form of a shader asset: subshaders in preference order, each with passes; a pass holds its render
// state and one program per stage; a program holds the compiled variants of its stage, one per keyword set.
// Built once on the main thread (RuntimeShaderBuild.h); passes and programs are then read by the thread that
// records rendering (main thread or render jobs): variant choice, the unsupported lists and the device state
// entries are guarded by their own locks.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

class GpuProgram;
class GpuProgramParameters;
class Shader;
class ShaderPropertySheet;
struct DeviceBlendState;
struct ShaderGlobalContext;
struct RenderStateOverride;
class GrabPassCache;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

// Sorted property names a program reads (as GpuProgramParameters collects them).
using PropertyNameSet = dynamic_array<int32_t>;

inline constexpr int kRenderPathCount = 6; // vertex-lit, vertex-lit with lightmaps, forward, pre-pass, deferred, motion vectors
inline constexpr int kDefaultRenderQueue = 2000;

/// The rendering path bit of a light mode (0..14), -1 for light modes without one.
int GetRenderPathOfLightMode(int lightMode);
/// A queue text: a base name (any ASCII case) and an optional signed offset. False when it does not parse.
bool ParseRenderQueue(const core::string& text, int* outQueue);

/// The process-wide maximum LOD (largest int by default) and the render pipeline name subshaders must match.
int GetGlobalMaximumLOD();
void SetGlobalMaximumLOD(int lod);
const core::string& GetCurrentRenderPipelineName();
void SetCurrentRenderPipelineName(const core::string& name);

// A render-state word: a property name id in the high half (-1: none), the constant's float bits in the low half.
using StateValue = uint64_t;
inline StateValue MakeStateValue(int32_t name, float constant)
{
    uint32_t bits = 0;
    if (name == -1)
        __builtin_memcpy(&bits, &constant, 4);
    return (static_cast<uint64_t>(static_cast<uint32_t>(name)) << 32) | bits;
}
inline int32_t GetStateValueName(StateValue value)
{
    return static_cast<int32_t>(value >> 32);
}
inline float GetStateValueConstant(StateValue value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    float constant;
    __builtin_memcpy(&constant, &bits, 4);
    return constant;
}

namespace Glimstack
{
class Pass;
class Program;
class SubShader;

struct KeywordSetHasher
{
    uint32_t operator()(const ShaderKeywordSet& set) const;
};

// One compiled variant of a stage.
class SubProgram
{
public:
    SubProgram(const char* shaderName, int programType, const dynamic_array<uint8_t>& code, const ShaderKeywordSet& keywords,
               std::vector<int32_t>* passUsedProperties);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    /// Creates the GPU program on first use; a race between threads keeps the first program stored.
    void EnsureGpuProgram();
    GpuProgram* GetGpuProgram() const { return __atomic_load_n(&m_GpuProgram, __ATOMIC_ACQUIRE); }
    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    /// The property names the parameters read (filled while they are added).
    PropertyNameSet& GetParameterNames() { return m_ParameterNames; }
    /// True when the GPU program exists and reports itself supported.
    bool IsGpuProgramSupported() const;

    // Parameter adders for the build (names are interned).
    void AddVectorParam(const char* name, int index, int arraySize, int type, int columns, int constantBuffer, int structIndex);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rows, int constantBuffer, int structIndex);
    void SetConstantBufferCount(size_t count);
    void SetConstantBuffer(size_t index, int32_t name, uint32_t size, int32_t bindIndex, int32_t kind);
    /// Appends a struct to a constant buffer; its index there.
    int AddStructParam(size_t constantBuffer, int32_t name, int index, int arraySize, int structSize);
    void AddTextureParam(const char* name, int index, int samplerIndex, bool multisampled, int dimension);
    void AddBufferParam(const char* name, int index);
    void AddUAVParam(const char* name, int index, int originalIndex);
    void AddSampler(int bindPoint, uint32_t sampler);
    void FinishParameters();

    GpuProgramParameters* m_Parameters;
    int32_t m_VertexInputMask = -1;
    int8_t m_ChannelMap[14];
    ShaderKeywordSet m_Keywords;
    int32_t m_ProgramType;
    dynamic_array<uint8_t> m_Code;
    core::string m_Name;
    std::vector<int32_t>* m_PassUsedProperties;
    // Binding tables of the per-material constant buffer layout (filled by the shader after its build).
    int32_t m_BuiltinTextureSlots[7];
    dynamic_array<int32_t> m_MaterialTextures; // {slot, texture index, sampler index} triples, at most 64
    int32_t m_MaterialBufferBindPoint = -1;
    int32_t m_PerDrawBindPoint = -1;
    uint32_t m_PerDrawBlockMask = 0;
    int32_t m_PerDrawBufferSize = 0;
    int32_t m_PerDrawBlockStarts[9];

private:
    GpuProgram* m_GpuProgram = nullptr;
    PropertyNameSet m_ParameterNames;
};

/// Installs the destroy function the back ends call for sub-programs (start-up of the shader system).
void InstallSubProgramDestroyFunction();
/// True when the device accepts programs of the type.
bool IsProgramTypeAccepted(int programType);

// The compiled variants of one stage of a pass.
class Program : public ThreadSharedObject<Program>
{
public:
    Program(int stage, int programID);
    ~Program() override;

    void AddSubProgram(SubProgram* subProgram);
    /// The variant for `requested`. Null with `*outUnsupported` false when nothing qualifies; null with it true
    /// when the best variant failed on the device (its set in `*outFailedSet`, the caller retries).
    SubProgram* FindSubProgram(const ShaderKeywordSet& requested, bool* outUnsupported, ShaderKeywordSet* outFailedSet);
    void MarkUnsupported(const ShaderKeywordSet& set);
    bool IsMarkedUnsupported(const ShaderKeywordSet& set) const;
    /// Copies the unsupported sets (under the read lock).
    void GetUnsupportedSets(dynamic_array<ShaderKeywordSet>& out) const;
    /// Destroys every variant whose set is listed; true when the stage still has variants.
    bool RemoveSubPrograms(const dynamic_array<ShaderKeywordSet>& sets);
    bool HasSubPrograms() const { return !m_SubPrograms.empty(); }
    bool HasKeywordSet(const ShaderKeywordSet& set) const;
    size_t GetSubProgramCount() const { return m_SubPrograms.size(); }
    SubProgram* GetSubProgram(size_t index) const { return m_SubPrograms[index]; }
    const ShaderKeywordSet& GetKeywordSet(size_t index) const { return m_KeywordSets[index]; }
    int GetStage() const { return m_Stage; }
    int GetProgramID() const { return m_ProgramID; }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    void ComputeShadowVariants();

private:
    dynamic_array<SubProgram*> m_SubPrograms;
    dynamic_array<ShaderKeywordSet> m_KeywordSets;
    core::hash_map<ShaderKeywordSet, SubProgram*, KeywordSetHasher> m_VariantCache;
    dynamic_array<ShaderKeywordSet> m_UnsupportedSets;
    // Guards the unsupported sets and the variant cache (several threads may choose variants at once).
    mutable ReadWriteSpinLock m_Lock;
    int32_t m_ProgramID;
    int32_t m_Stage;
    bool m_HasVariants = false;
    bool m_HasShadowVariants = false;
};

// The device state objects made for one combination of render-state property values.
struct DeviceStateEntry
{
    int32_t stateKey;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
};

enum StencilGroup : int
{
    kStencilTwoSided = 0,
    kStencilFront = 1,
    kStencilBack = 2,
};
enum StencilField : int
{
    kStencilComp = 0,
    kStencilPass = 1,
    kStencilFail = 2,
    kStencilZFail = 3,
};

// The render state of a pass.
struct ShaderState
{
    ShaderState();
    ~ShaderState();

    /// The entry for `key`, or the first entry when none matches; false when there is none at all.
    bool FindDeviceStates(int32_t key, DeviceStateEntry* out) const;
    bool HasDeviceStates(int32_t key) const;
    void AddDeviceStates(const DeviceStateEntry& entry);
    size_t GetDeviceStateCount() const;

    StateValue stencilRef;
    Program* programs[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    uint8_t unsupported = 0;
    dynamic_array<int32_t> propertyIDs;
    uint8_t needsLiveState = 0;
    StateValue blend[8][7]; // source, destination, source alpha, destination alpha, operation, alpha operation, colour mask
    StateValue alphaToMask;
    uint8_t separateBlend = 0;
    StateValue zWrite, zTest, cull, offsetUnits, offsetFactor, zClip;
    StateValue stencilReadMask, stencilWriteMask;
    StateValue stencil[3][4]; // StencilGroup x StencilField
    dynamic_array<ShaderKeywordSet> unsupportedVariants;
    mutable ReadWriteSpinLock unsupportedLock;
    // The blend description of the first device state entry (the support test reads its operations).
    GfxBlendState firstBlend;

private:
    // Appended on the main thread while render jobs search it: guarded.
    dynamic_array<DeviceStateEntry> m_DeviceStates;
    mutable ReadWriteSpinLock m_DeviceStatesLock;
};

enum PassKind : int
{
    kPassNormal = 0,
    kPassUsePlaceholder = 1,
    kPassGrab = 2,
};

class Pass
{
public:
    explicit Pass(int kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    void Release();
    int GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_RELAXED); }

    /// Computes the light-mode index and pass flags from the tags.
    void UpdateLightModeAndFlags();
    bool IsSupported(const char* shaderName) const;
    /// Applies the pass to the device (PassApplication.cpp): the vertex variant's input mask, -1 for none or a
    /// pass that is not a normal pass. `outVariants` (six stages) may be null.
    int ApplyPass(int32_t stateKey, const ShaderPropertySheet* materialSheet, ShaderGlobalContext& context, Shader* shader,
                  int passIndex, GrabPassCache* grabCache, SubProgram** outVariants, const RenderStateOverride* renderOverride);
    /// Merges every stage's unsupported sets into the state's list; true when it changed.
    bool MergeUnsupportedSets();
    /// Removes from every stage the variants whose sets the state's unsupported list names; marks the state
    /// unsupported when a stage is left empty. True when something was removed.
    bool RemoveUnsupportedVariants();

    ShaderState m_State;
    int32_t m_LightMode = 0;
    core::string m_Name;
    int32_t m_Kind;
    int32_t m_PassFlags = 0; // bit 0 soft vegetation, bit 1 only directional
    ShaderTagMap m_Tags;
    int32_t m_GrabTextureName = -1; // -1: "_GrabTexture"
    std::vector<int32_t> m_UsedProperties;
    uint8_t m_HasInstancingVariant = 0;
    uint8_t m_HasProceduralInstancingVariant = 0;

private:
    ~Pass();
    int32_t m_RefCount = 1;
};

class SubShader
{
public:
    SubShader();
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    int GetPassCount() const { return static_cast<int>(m_Passes.size()); }
    Pass* GetPass(int index) const { return m_Passes[static_cast<size_t>(index)]; }
    /// Appends a pass, taking over the caller's reference.
    void AddPass(Pass* pass)
    {
        m_Passes.push_back(pass);
        m_ValidPassCount = GetPassCount();
    }
    bool RemoveUnsupportedPasses(const char* shaderName);
    /// Pass index of the first pass with that LightMode tag value, -1 when none.
    int FindPassByLightMode(ShaderTagID lightMode) const;
    void BuildLightModePassTable();
    /// Path mask, forward flags, shadow-caster pass, casts-shadows and queue from the passes and tags.
    void ComputePathMaskAndFlags(const char* shaderName);
    /// A copy sharing the passes (references raised), marked as coming from a fallback.
    SubShader* Clone() const;
    ShaderTagID GetTag(ShaderTagID key) const;

    dynamic_array<Pass*> m_Passes;
    dynamic_array<int16_t> m_LightModePassTable;
    int32_t m_ValidPassCount = 0;
    ShaderTagMap m_Tags;
    int32_t m_LOD = 0;
    int32_t m_PathMask = 0;
    uint8_t m_FromFallback = 0;
    uint8_t m_HasForwardAdd = 0;
    uint8_t m_ForwardBaseOnlyDirectional = 0;
    uint8_t m_ForwardAddShadows = 0;
    uint8_t m_LightingFlag = 0;
    uint8_t m_CastsShadows = 1;
    int32_t m_ShadowCasterPass = -1;
    int32_t m_Queue = -1;
};

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    int GetSubShaderCount() const { return static_cast<int>(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[static_cast<size_t>(index)]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    SubShader& GetActiveSubShader() const { return GetSubShader(m_ActiveSubShader); }
    int GetQueueForSubShader(int index) const;
    ShaderTagID GetTag(ShaderTagID key, bool activeOnly) const;
    /// Chooses the active subshader and the per-path slots; `shaderName` (null: "Unknown") feeds messages.
    void ChooseActiveSubShader(const char* shaderName);
    /// Moves subshaders whose passes all proved unsupported to the removed list.
    void RemoveUnsupportedSubShaders(const char* shaderName);
    void PurgeRemovedSubShaders(const char* shaderName);
    /// Every pass prepares its device states for `stateKey`.
    void ResolveStates(int32_t stateKey, const ShaderPropertySheet* materialSheet, const ShaderPropertySheet* globalSheet);

    std::vector<SubShader*> m_SubShaders;
    std::vector<SubShader*> m_RemovedSubShaders;
    int32_t m_PerPathSubShader[kRenderPathCount] = {-1, -1, -1, -1, -1, -1};
    int32_t m_ActiveSubShader = 0;
    int32_t m_Queue = kDefaultRenderQueue;
    int32_t m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    uint8_t m_DisableBatching = 0;
    uint8_t m_LightingFlag = 0;
    dynamic_array<int32_t> m_RenderStatePropertyIDs;
    ShaderPropertySheet* m_DefaultProperties = nullptr;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<std::pair<core::string, core::string>> m_Dependencies;
};
} // namespace Glimstack
