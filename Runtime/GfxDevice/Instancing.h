// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GPU instancing: the process-wide capability flags, the fifteen built-in per-instance properties, the per-pass
// `InstancingLayout` (every per-instance value of the pass's "KorvaInstancing..." constant buffers and the most
// instances one draw can carry) and the instanced draws of the script/command-buffer path (`Instancing::DrawAPI`).
// Layouts and draws: the thread that owns the device. Fill jobs run on job workers and read only their own copies.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class GpuProgramParameters;
class ShaderPropertySheet;
struct ShaderKeywordSet;

enum InstancingCapsFlags : uint32_t
{
    kInstancingAvailable = 1 << 0,
    kInstancingPerDrawSized = 1 << 1,    // buffers can be sized for each draw
    kInstancingBucketedSizes = 1 << 2,   // per-draw counts rounded up to buckets of 32 instances
    kInstancingExactBufferSize = 1 << 3, // per-draw buffers bound at their exact size (else rounded to 2048 bytes)
};

enum InstancingBuiltin : uint8_t
{
    kInstancingLODFade = 0,
    kInstancingSpriteFlip = 1,
    kInstancingSpriteColor = 2,
    kInstancingSHAr = 3,
    kInstancingSHC = 9,
    kInstancingProbesOcclusion = 10,
    kInstancingLightmapST = 11,
    kInstancingDynamicLightmapST = 12,
    kInstancingObjectToWorld = 13,
    kInstancingWorldToObject = 14,
    kInstancingBuiltinCount = 15,
    kInstancingNotBuiltin = 255,
};

// Component types (format bits 0-3) and classes (bits 4-5) of a per-instance value.
enum InstancedComponentType : uint8_t
{
    kInstancedFloat = 0,
    kInstancedHalf = 1,
    kInstancedInt = 2,
};
enum InstancedPropertyClass : uint8_t
{
    kInstancedScalar = 0,
    kInstancedVector = 1,
    kInstancedMatrix = 2,
    kInstancedOutsideBuffers = 3, // property kinds only: read outside the instancing buffers
};

struct InstancedProperty
{
    int32_t name;           // for a built-in: the entry's plain name
    uint8_t buffer;         // index into the layout's buffer list
    uint8_t builtin;        // InstancingBuiltin, or 255
    uint8_t format;         // component type | class << 4
    uint8_t componentCount; // rows x columns
    uint16_t offset;        // of instance 0 inside the buffer
    uint16_t stride;

    int ComponentType() const { return format & 0xF; }
    int Class() const { return (format >> 4) & 3; }
    uint32_t End() const;
};
static_assert(sizeof(InstancedProperty) == 12);

struct InstancedPropertyKind
{
    int32_t name;
    int32_t kind; // InstancedPropertyClass
};

namespace Instancing
{
uint32_t GetCapsFlags();
/// min(the capabilities' maximum constant-buffer size, 65536).
uint32_t GetMaxBufferSize();
bool IsEnabled();
bool HasBucketedPerDrawSizes();
/// The capability computation itself (InitializeInstancingCaps feeds it from the graphics capabilities).
void ComputeCaps(bool instancingSupported, int maxConstantBufferSize, int renderer);
/// Bytes per component of a component type: float 4, half 2, integer 4.
int ComponentSize(int componentType);
/// The interned plain and array names of a built-in entry, and of "korva_BaseInstanceID"; main thread.
int32_t GetBuiltinName(int entry);
int32_t GetBuiltinArrayName(int entry);
int32_t GetBaseInstanceIDName();
/// Float to 16-bit float (the math library's conversion): rounded to nearest, NaN stays a NaN, too large values
/// become infinity.
uint16_t FloatToHalf(float value);
} // namespace Instancing

/// Reads the graphics capabilities and the current device's renderer kind; registered on the
/// graphics-capabilities callbacks by RegisterInstancingCaps.
void InitializeInstancingCaps();
/// Start-up and shut-down of the unit: adds and removes InitializeInstancingCaps on the capabilities callbacks.
void RegisterInstancingCaps();
void UnregisterInstancingCaps();

/// Clears "INSTANCING_ON" (25) and "PROCEDURAL_INSTANCING_ON" (26), then sets 25 for mode 1, 26 for mode 2.
void SetInstancingKeywords(ShaderKeywordSet& keywords, int mode);

class InstancingLayout
{
public:
    static constexpr uint32_t kUnusable = 0xFFFFFFFFu;
    static constexpr int kProgramCount = 6;

    InstancingLayout();

    void Reset();
    /// Builds from the parameters of the pass's six stage programs (null entries skipped). Warnings name the
    /// offending buffers; a layout that ends up holding nothing, or that cannot carry one instance, is unusable.
    void BuildFromPrograms(const GpuProgramParameters* const programs[kProgramCount]);
    /// Whether a renderer's own sheet can be drawn in an instanced batch with this layout.
    bool IsSheetCompatible(const ShaderPropertySheet& sheet) const;
    bool IsUsable() const { return m_MaxInstances != kUnusable && m_MaxInstances != 0; }
    /// The kind of `name` in the property kinds, or -1 when the programs do not read it.
    int FindPropertyKind(int32_t name) const;
    /// Before shaders are warmed up: a per-draw sized layout sizes its buffers on `device` for the maximum
    /// instance count and uploads them filled for one instance from the material's values, so the warm-up can bind
    /// every bucket. False, with nothing bound or uploaded, for other layouts.
    bool PrepareForWarmup(GfxDevice& device) const;

    uint8_t m_PerDrawSized;
    uint32_t m_MaxInstances;
    uint32_t m_BuiltinMask;
    const ShaderPropertySheet* m_DefaultSheet; // the material's sheet, set by the caller
    dynamic_array<InstancedPropertyKind> m_PropertyKinds;
    dynamic_array<uint64_t> m_Buffers; // low half the buffer name, high half its size in bytes
    dynamic_array<uint32_t> m_LastProperty;
    dynamic_array<InstancedProperty> m_Properties;
    uint32_t m_GroupMask;

private:
    void AddProperty(uint8_t buffer, int32_t memberName, int memberType, int rows, int columns, uint32_t offset, uint32_t stride);
};

namespace Instancing
{
// Optional light-probe values of an API draw: null pointers are not given.
struct LightProbeValues
{
    const float* firstBlock = nullptr;  // 3 x 4 floats for entries 3, 4, 5
    const float* secondBlock = nullptr; // 4 x 4 floats for entries 6, 7, 8, 9
    const float* occlusion = nullptr;   // 4 floats for entry 10
    int32_t callerValue = 0;
};

struct DrawSetup
{
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* const* vertexBuffers = nullptr;
    const uint32_t* strides = nullptr;
    int vertexBufferCount = 0;
    VertexDeclaration* declaration = nullptr;
};

// Values of an API draw the fill jobs read (a copy per job). Holds a reference to the per-draw sheet.
struct DrawAPIArgs
{
    DrawAPIArgs(const ShaderPropertySheet* perDrawSheet, const LightProbeValues* values);
    DrawAPIArgs(const DrawAPIArgs& other);
    DrawAPIArgs& operator=(const DrawAPIArgs&) = delete;
    ~DrawAPIArgs();

    uint32_t exclusionMask;
    const ShaderPropertySheet* perDrawSheet;
    float firstBlock[12];
    float secondBlock[16];
    float occlusion[4];
    int32_t callerValue;
    uint8_t presence; // bit 0 first block, bit 1 second block, bit 2 occlusion
};

/// Sizes and allocates the instancing buffers of one draw of `instanceCount` instances. `ids` receives the
/// layout's ids with the bound size in the high half for a per-draw sized layout; `outSizes` the allocated sizes;
/// `outData` one writable block per buffer (freed by the device's UpdateConstantBuffersFromData).
void SetupInstancingBuffers(const InstancingLayout& layout, GfxDevice& device, void** outData, uint64_t* ids, int* outSizes,
                            uint32_t instanceCount);
/// Writes instances [first, first + count) of an API draw into the buffer blocks.
void WriteDrawAPIInstances(const InstancedProperty* properties, int propertyCount, uint32_t groupMask, void* const* bufferData,
                           uint32_t first, uint32_t count, const ShaderPropertySheet* defaults, const DrawAPIArgs& args);
/// Draws the instances of `perDrawSheet` (one per element of "korva_ObjectToWorldArray") in draws of at most
/// the layout's maximum. False, with nothing drawn, when the layout is unusable (the caller then draws without
/// instancing); true otherwise, also when the sheet holds no instance.
bool DrawAPI(GfxDevice& device, const InstancingLayout& layout, const ShaderPropertySheet& perDrawSheet,
             const LightProbeValues* lightProbeValues, const DrawSetup& drawSetup, const DrawBuffersRange& range);
// What the render loop's node array gives the instanced path of one node (the render loop fills it).
struct InstancingRenderNode
{
    Matrix4x4f worldMatrix;
    int transformType = 0;
    float lodFade = 0;
    const ShaderPropertySheet* rendererSheet = nullptr;        // per-renderer values, or null
    const ShaderPropertySheet* const* submeshSheets = nullptr; // per-submesh sheets when the renderer keeps them
    int submeshSheetCount = 0;
    int firstSubmesh = 0;
    uint32_t stateKey = 0; // per-renderer state: instances with different keys are drawn in separate runs
    bool isSprite = false;
    float spriteColor[4] = {1, 1, 1, 1};
    uint8_t flipX = 0, flipY = 0;
    int32_t instanceID = 0; // context of warnings
};

// Instance records of a render-loop batch: four 32-bit words each, `recordsPerInstance` per instance. Record 0:
// node index, sub-key, two spare words; then the SH, occlusion and lightmap records the layout needs.
struct InstanceRecord
{
    uint32_t words[4];
};

struct RenderLoopArgs
{
    uint32_t exclusionMask = 0;
    const InstanceRecord* records = nullptr; // the draw's own records
    uint32_t recordsPerInstance = 1;
    uint32_t shOffset = 0, occlusionOffset = 0, lightmapOffset = 0;
    const InstancingRenderNode* nodes = nullptr;
};

// What the render loop's per-node preparation hands back for a draw.
struct PreparedInstancedDraw
{
    DrawSetup setup;
    DrawBuffersRange range{};
};
/// The render loop's per-node preparation: false when the node cannot be drawn.
using PrepareInstancedNode = bool (*)(const InstancingRenderNode& node, void* userArg, uint32_t subKey,
                                      PreparedInstancedDraw* out);

/// Draws a render-loop batch of `recordCount` records over `nodes`, cut into runs of one per-renderer state and
/// draws of at most the layout's maximum. False, nothing drawn, when the layout is unusable.
bool DrawRenderLoopBatch(GfxDevice& device, const InstancingLayout& layout, const InstancingRenderNode* nodes,
                         const InstanceRecord* records, uint32_t recordCount, void* userArg, PrepareInstancedNode prepareNode);
/// Writes `count` instances of a render-loop draw (args.records hold exactly those instances).
void WriteRenderLoopInstances(const InstancedProperty* properties, int propertyCount, uint32_t groupMask, void* const* bufferData,
                              uint32_t count, const ShaderPropertySheet* defaults, const RenderLoopArgs& args);
/// 0 found in `sheet`, 1 found in `defaults`, 2 in neither (offset 0). `sheet` and `defaults` may be null.
int FindInstanceProperty(int32_t name, int propertyClass, const ShaderPropertySheet* sheet, const ShaderPropertySheet* defaults,
                         int* outIndex, int* outOffset);
} // namespace Instancing
