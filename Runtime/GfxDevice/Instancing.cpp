// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/Instancing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/HalfConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Ties a per-instance built-in to its two names. An entry's index in kBuiltins is its identity
// elsewhere: it is stored in InstancedProperty::builtin and selects the bit in the built-in and
// group masks.
struct BuiltinEntry
{
    const char* plainName;
    const char* arrayName;
    const char* type;
    uint8_t groupLength; // 0: not the first entry of a group
};

// Order matters beyond the index. The members of a group must follow its first entry directly,
// because BuildFromPrograms expects member k to have the index of the first entry plus k. For
// example, korva_SHAr is entry 3 with length 3, so its group is entries 3, 4 and 5.
const BuiltinEntry kBuiltins[] = {
    {"korva_LODFade", "korva_LODFadeArray", "float2", 0},
    {"korva_SpriteFlipArray", "korva_SpriteFlipArray", "float2", 2},
    {"korva_SpriteRendererColorArray", "korva_SpriteRendererColorArray", "float4", 0},
    {"korva_SHAr", "korva_SHArArray", "float4", 3},
    {"korva_SHAg", "korva_SHAgArray", "float4", 0},
    {"korva_SHAb", "korva_SHAbArray", "float4", 0},
    {"korva_SHBr", "korva_SHBrArray", "float4", 4},
    {"korva_SHBg", "korva_SHBgArray", "float4", 0},
    {"korva_SHBb", "korva_SHBbArray", "float4", 0},
    {"korva_SHC", "korva_SHCArray", "float4", 0},
    {"korva_ProbesOcclusion", "korva_ProbesOcclusionArray", "float4", 0},
    {"korva_LightmapST", "korva_LightmapSTArray", "float4", 2},
    {"korva_DynamicLightmapST", "korva_DynamicLightmapSTArray", "float4", 0},
    {"korva_ObjectToWorldArray", "korva_ObjectToWorldArray", "float4x4", 2},
    {"korva_WorldToObjectArray", "korva_WorldToObjectArray", "float4x4", 0},
};
// Catches an entry added without raising the count, which also sizes the name arrays. It cannot
// catch reordered entries.
static_assert(std::size(kBuiltins) == kInstancingBuiltinCount);

constexpr int kInstancingOnKeyword = 25;
constexpr int kProceduralInstancingOnKeyword = 26;
constexpr uint32_t kMaxInstancingBufferSize = 65536;
constexpr uint32_t kBucketSize = 32;
constexpr uint32_t kInstancingBoundSizeRounding = 2048;

uint32_t s_CapsFlags = 0;
uint32_t s_MaxBufferSize = 0;

int32_t s_PlainNames[kInstancingBuiltinCount];
int32_t s_ArrayNames[kInstancingBuiltinCount];
int32_t s_BaseInstanceIDName = -1;
// Stays false until every name has an id other than -1, so a lookup made too early is repeated on
// the next call instead of leaving -1 cached for good.
bool s_NamesResolved = false;

// The names are interned once the shader system's name registry is up.
void ResolveBuiltinNames()
{
    if (s_NamesResolved)
        return;
    bool all = true;
    for (int i = 0; i < kInstancingBuiltinCount; ++i)
    {
        s_PlainNames[i] = ResolveFastPropertyNameNow(kBuiltins[i].plainName);
        s_ArrayNames[i] = ResolveFastPropertyNameNow(kBuiltins[i].arrayName);
        all = all && s_PlainNames[i] != -1 && s_ArrayNames[i] != -1;
    }
    s_BaseInstanceIDName = ResolveFastPropertyNameNow("korva_BaseInstanceID");
    s_NamesResolved = all && s_BaseInstanceIDName != -1;
}

// Shader struct members are matched by array name only. The linear scan is short and runs once per
// new property while a layout is built.
int BuiltinFromArrayName(int32_t name)
{
    ResolveBuiltinNames();
    for (int i = 0; i < kInstancingBuiltinCount; ++i)
    {
        if (s_ArrayNames[i] == name)
            return i;
    }
    return kInstancingNotBuiltin;
}

bool IsRendererWithPerDrawSizes(int renderer)
{
    switch (renderer)
    {
    case 2:
    case 11:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 21:
    case 22:
    case 23:
        return true;
    default:
        return false;
    }
}

const char* NameText(int32_t name)
{
    return FastPropertyName{name}.GetName();
}
} // namespace

// Returns the byte just past this property within the first array element; the stride plays no
// part. A float4x4 at offset 64 has 16 components of 4 bytes and ends at 128.
uint32_t InstancedProperty::End() const
{
    return offset + static_cast<uint32_t>(Instancing::ComponentSize(ComponentType())) * componentCount;
}

namespace Instancing
{
uint32_t GetCapsFlags()
{
    return s_CapsFlags;
}
uint32_t GetMaxBufferSize()
{
    return s_MaxBufferSize;
}
bool IsEnabled()
{
    return (s_CapsFlags & kInstancingAvailable) != 0;
}
bool HasBucketedPerDrawSizes()
{
    return (s_CapsFlags & (kInstancingPerDrawSized | kInstancingBucketedSizes)) ==
           (kInstancingPerDrawSized | kInstancingBucketedSizes);
}

// Recomputes both values from scratch, so it can run again with other inputs. Layouts read the
// results while they are being built and do not follow later changes.
void ComputeCaps(bool instancingSupported, int maxConstantBufferSize, int renderer)
{
    s_CapsFlags = 0;
    s_MaxBufferSize = 0;
    if (!instancingSupported)
        return;
    s_CapsFlags = kInstancingAvailable;
    // A negative size counts as 0, and larger sizes are capped: 1048576 becomes 65536, while 16384
    // stays as it is.
    s_MaxBufferSize = std::min(static_cast<uint32_t>(std::max(maxConstantBufferSize, 0)), kMaxInstancingBufferSize);
    // Instancing stays available here, but without per-draw sizing the instance limit comes from
    // the array sizes declared in the shader.
    if (s_MaxBufferSize == 0 || !IsRendererWithPerDrawSizes(renderer))
        return;
    s_CapsFlags |= kInstancingPerDrawSized;
    // Exact and bucketed sizing are refinements of per-draw sizing, and no renderer gets both.
    // Renderers 2, 13, 14, 18 and 23 get neither flag.
    if (renderer == 16 || renderer == 21 || renderer == 22)
        s_CapsFlags |= kInstancingExactBufferSize;
    if (renderer == 11 || renderer == 17)
        s_CapsFlags |= kInstancingBucketedSizes;
}

int ComponentSize(int componentType)
{
    return componentType == kInstancedHalf ? 2 : 4;
}

int32_t GetBuiltinName(int entry)
{
    ResolveBuiltinNames();
    return s_PlainNames[entry];
}
int32_t GetBuiltinArrayName(int entry)
{
    ResolveBuiltinNames();
    return s_ArrayNames[entry];
}
int32_t GetBaseInstanceIDName()
{
    ResolveBuiltinNames();
    return s_BaseInstanceIDName;
}

uint16_t FloatToHalf(float value)
{
    // The leading :: selects the global conversion function. Without it the call would resolve to
    // this wrapper and recurse forever.
    return ::FloatToHalf(value);
}
} // namespace Instancing

void InitializeInstancingCaps()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Without a device the renderer is 0, which is not in the per-draw list, so at most plain
    // availability is reported.
    const int renderer = IsGfxDevice() ? static_cast<int>(GetGfxDevice().GetRenderer()) : 0;
    Instancing::ComputeCaps(caps.hasInstancing != 0, caps.maxConstantBufferSize, renderer);
}

void RegisterInstancingCaps()
{
    EngineCallbacks::Get().graphicsCapsInitialized.Register(InitializeInstancingCaps);
}
void UnregisterInstancingCaps()
{
    EngineCallbacks::Get().graphicsCapsInitialized.Unregister(InitializeInstancingCaps);
}

void SetInstancingKeywords(ShaderKeywordSet& keywords, int mode)
{
    // Both keywords are cleared first, so a set reused from another draw never ends up with both
    // enabled. Any mode other than 1 or 2 leaves instancing off.
    keywords.Disable(kInstancingOnKeyword);
    keywords.Disable(kProceduralInstancingOnKeyword);
    if (mode == 1)
        keywords.Enable(kInstancingOnKeyword);
    else if (mode == 2)
        keywords.Enable(kProceduralInstancingOnKeyword);
}

// A new layout is unusable until BuildFromPrograms has run. The arrays take their memory from the
// temp allocator label.
InstancingLayout::InstancingLayout()
    : m_PerDrawSized(0), m_MaxInstances(kUnusable), m_BuiltinMask(0), m_DefaultSheet(nullptr), m_PropertyKinds(kMemTempAlloc),
      m_Buffers(kMemTempAlloc), m_LastProperty(kMemTempAlloc), m_Properties(kMemTempAlloc), m_GroupMask(0)
{
}

// Per-draw sizing starts from the device capability here, and BuildFromPrograms can only withdraw
// it.
void InstancingLayout::Reset()
{
    m_PerDrawSized = (Instancing::GetCapsFlags() & kInstancingPerDrawSized) != 0 ? 1 : 0;
    m_MaxInstances = kUnusable;
    m_BuiltinMask = 0;
    m_PropertyKinds.clear();
    m_Buffers.clear();
    m_LastProperty.clear();
    m_Properties.clear();
    m_GroupMask = 0;
}

// Inserts one struct member while keeping m_Properties sorted by buffer, then offset. The group
// search relies on that order to find neighbouring members side by side.
void InstancingLayout::AddProperty(uint8_t buffer, int32_t memberName, int memberType, int rows, int columns, uint32_t offset,
                                   uint32_t stride)
{
    auto position = std::lower_bound(m_Properties.begin(), m_Properties.end(), std::make_pair(buffer, offset),
                                     [](const InstancedProperty& p, const std::pair<uint8_t, uint32_t>& key)
                                     { return p.buffer != key.first ? p.buffer < key.first : p.offset < key.second; });
    // Several programs can declare the same buffer, so a member at a known buffer and offset is
    // already recorded. The first declaration wins.
    if (position != m_Properties.end() && position->buffer == buffer && position->offset == offset)
        return;
    uint8_t componentType;
    switch (memberType)
    {
    case 0:
        componentType = kInstancedFloat;
        break;
    case 3:
        componentType = kInstancedHalf;
        break;
    case 1:
    case 5:
        componentType = kInstancedInt;
        break;
    default:
        // Members of other types are left out of the layout, although their struct's array size
        // has already lowered m_MaxInstances in the caller.
        return;
    }
    // Rows are tested first, so anything with two or more rows is a matrix. One row with four
    // columns is a vector, and one row with one column is a scalar.
    const uint8_t propertyClass = rows >= 2 ? kInstancedMatrix : (columns == 1 ? kInstancedScalar : kInstancedVector);
    InstancedProperty property{};
    property.buffer = buffer;
    // The component type sits in the low four bits and the class above them.
    property.format = static_cast<uint8_t>(componentType | (propertyClass << 4));
    property.componentCount = static_cast<uint8_t>(rows * columns);
    property.offset = static_cast<uint16_t>(offset);
    const int builtin = BuiltinFromArrayName(memberName);
    property.builtin = static_cast<uint8_t>(builtin);
    // Built-ins are stored under their plain name although the shader declares the array name.
    // Other properties keep the name of the member.
    property.name = builtin != kInstancingNotBuiltin ? Instancing::GetBuiltinName(builtin) : memberName;
    // A zero stride means tightly packed elements: a half 4x4 matrix then gets 2 * 16 = 32 bytes.
    property.stride =
        static_cast<uint16_t>(stride != 0 ? stride : Instancing::ComponentSize(componentType) * property.componentCount);
    const size_t index = static_cast<size_t>(position - m_Properties.begin());
    m_Properties.insert(m_Properties.begin() + static_cast<std::ptrdiff_t>(index), property);
    if (builtin != kInstancingNotBuiltin)
        m_BuiltinMask |= 1u << builtin;
    else
        m_PropertyKinds.push_back(InstancedPropertyKind{memberName, propertyClass});
}

// Merges the instancing buffers of all programs into one layout, then derives groups, the last
// property of each buffer, the instance limit and the sorted kind table. Null program slots are
// skipped. The steps depend on each other: the limit needs the last properties, and those need the
// finished property list.
void InstancingLayout::BuildFromPrograms(const GpuProgramParameters* const programs[kProgramCount])
{
    Reset();
    for (int p = 0; p < kProgramCount; ++p)
    {
        if (programs[p] == nullptr)
            continue;
        for (const ConstantBuffer& cb : programs[p]->GetConstantBuffers())
        {
            if (cb.kind != kConstantBufferInstancing)
                continue;
            if (!cb.values.empty())
            {
                KORVA_WARNING("Instancing: CB '%s' has non-struct arrays. Ignoring.", NameText(cb.name));
                continue;
            }
            if (cb.structs.empty())
                continue;
            // Per-draw sizing needs each instancing buffer to hold exactly one struct array
            // declared with size 2. A single buffer of another shape turns it off for the whole
            // layout.
            if (m_PerDrawSized != 0 && !(cb.structs.size() == 1 && cb.structs[0].arraySize == 2))
                m_PerDrawSized = 0;
            // Name and size together identify a buffer, so equal names with different sizes stay
            // separate. The unsigned cast keeps a negative name from spreading its sign bits into
            // the size half.
            const uint64_t id = static_cast<uint32_t>(cb.name) | (static_cast<uint64_t>(cb.size) << 32);
            auto found = std::find(m_Buffers.begin(), m_Buffers.end(), id);
            const size_t bufferIndex = static_cast<size_t>(found - m_Buffers.begin());
            if (found == m_Buffers.end())
                m_Buffers.push_back(id);
            for (const StructParameter& structure : cb.structs)
            {
                if (structure.arraySize <= 0)
                {
                    KORVA_WARNING("Instancing: Ignore non-array property '%s' declared in CB '%s'.", NameText(structure.name),
                                  NameText(cb.name));
                    continue;
                }
                // An instance index must be valid in all the arrays, so the smallest one decides:
                // sizes 500 and 250 give 250.
                m_MaxInstances = std::min(m_MaxInstances, static_cast<uint32_t>(structure.arraySize));
                for (const StructMember& member : structure.members)
                {
                    // Adding the struct's start to the member's gives an offset within the whole
                    // buffer, which makes members of different structs comparable.
                    AddProperty(static_cast<uint8_t>(bufferIndex), member.name, member.type, member.rows, member.columns,
                                static_cast<uint32_t>(structure.index + member.index),
                                static_cast<uint32_t>(structure.structSize));
                }
            }
        }
    }
    // No usable struct array was found, so no property was added and the kind table is still
    // empty.
    if (m_MaxInstances == kUnusable)
        return;

    if (m_BuiltinMask != 0)
    {
        // Looks for groups whose members lie back to back in one buffer with equal stride and
        // component type. Three float4 members at offsets 0, 16 and 32 qualify as the korva_SHAr
        // group; a gap between them or a different order does not.
        for (size_t i = 0; i < m_Properties.size(); ++i)
        {
            const InstancedProperty& first = m_Properties[i];
            if (first.builtin == kInstancingNotBuiltin || kBuiltins[first.builtin].groupLength < 2)
                continue;
            const size_t length = kBuiltins[first.builtin].groupLength;
            // Checked before the inner loop so that it cannot read past the end of the list.
            bool together = i + length <= m_Properties.size();
            for (size_t k = 1; together && k < length; ++k)
            {
                const InstancedProperty& previous = m_Properties[i + k - 1];
                const InstancedProperty& next = m_Properties[i + k];
                together = next.builtin == first.builtin + k && next.buffer == first.buffer && next.stride == first.stride &&
                           next.ComponentType() == first.ComponentType() && next.offset == previous.End();
            }
            if (together)
            {
                m_GroupMask |= 1u << first.builtin;
                // Skips the remaining members; the loop's own increment steps past the last one.
                i += length - 1;
            }
        }
    }

    // The new slots hold no defined value, but the loop below writes each of them, using kUnusable
    // for a buffer without properties.
    m_LastProperty.resize_uninitialized(m_Buffers.size());
    for (size_t b = 0; b < m_Buffers.size(); ++b)
    {
        uint32_t best = kUnusable;
        for (size_t i = 0; i < m_Properties.size(); ++i)
        {
            if (m_Properties[i].buffer != b)
                continue;
            // Compares ends rather than offsets, since the list order only tells which property
            // starts last.
            if (best == kUnusable || m_Properties[i].End() > m_Properties[best].End())
                best = static_cast<uint32_t>(i);
        }
        m_LastProperty[b] = best;
    }

    // The declared size of 2 says nothing about the real capacity here, so the limit taken from it
    // above is replaced by one computed from the maximum buffer size.
    if (m_PerDrawSized != 0)
    {
        // Unsigned arithmetic: a last property that lies past the maximum buffer size leaves room for no
        // instance instead of wrapping to a huge count.
        const uint32_t maxSize = Instancing::GetMaxBufferSize();
        uint32_t maximum = kUnusable;
        for (size_t b = 0; b < m_Buffers.size(); ++b)
        {
            if (m_LastProperty[b] == kUnusable)
                continue;
            const InstancedProperty& last = m_Properties[m_LastProperty[b]];
            const uint32_t room = maxSize > last.offset ? maxSize - last.offset : 0;
            // With a maximum of 65536, a last property at offset 64 and a stride of 128, the room
            // is 65472 and the limit 511. The buffer with the least capacity decides.
            maximum = std::min(maximum, last.stride != 0 ? room / last.stride : 0u);
        }
        m_MaxInstances = maximum;
    }
    if (m_MaxInstances == 0)
        m_MaxInstances = kUnusable; // cannot carry one instance: draw without instancing

    for (int p = 0; p < kProgramCount; ++p)
    {
        if (programs[p] == nullptr)
            continue;
        // Names found outside instancing buffers are appended after the instanced ones; the
        // duplicate removal below depends on this order.
        for (const ValueParameter& value : programs[p]->GetValueParams())
            m_PropertyKinds.push_back(InstancedPropertyKind{value.name, kInstancedOutsideBuffers});
        for (const ConstantBuffer& cb : programs[p]->GetConstantBuffers())
        {
            if (cb.kind == kConstantBufferInstancing)
                continue;
            for (const ValueParameter& value : cb.values)
                m_PropertyKinds.push_back(InstancedPropertyKind{value.name, kInstancedOutsideBuffers});
        }
    }
    // The sort must be stable. Among equal names the entry added first stays in front and
    // std::unique keeps it, so a name declared both inside and outside an instancing buffer keeps
    // its instanced class.
    std::stable_sort(m_PropertyKinds.begin(), m_PropertyKinds.end(),
                     [](const InstancedPropertyKind& a, const InstancedPropertyKind& b) { return a.name < b.name; });
    auto end = std::unique(m_PropertyKinds.begin(), m_PropertyKinds.end(),
                           [](const InstancedPropertyKind& a, const InstancedPropertyKind& b) { return a.name == b.name; });
    m_PropertyKinds.resize_uninitialized(static_cast<size_t>(end - m_PropertyKinds.begin()));
}

// Binary search, which needs the table sorted and free of duplicates as BuildFromPrograms leaves
// it. Returns -1 for a name that is not in it.
int InstancingLayout::FindPropertyKind(int32_t name) const
{
    auto it = std::lower_bound(m_PropertyKinds.begin(), m_PropertyKinds.end(), name,
                               [](const InstancedPropertyKind& kind, int32_t key) { return kind.name < key; });
    return it != m_PropertyKinds.end() && it->name == name ? it->kind : -1;
}

// Tells whether the values in a sheet can be supplied per instance. One unsuitable property is
// enough to refuse the sheet.
bool InstancingLayout::IsSheetCompatible(const ShaderPropertySheet& sheet) const
{
    // The sheet groups its properties by type, so a texture range starting at the property count
    // means there are no textures. The class selection below can therefore treat whatever follows
    // the vectors as a matrix.
    if (sheet.GetTypeStart(kShaderPropTexture) != sheet.GetPropertyCount())
        return false;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
    {
        if (sheet.GetArraySize(i) != 1)
            return false;
        const int kind = FindPropertyKind(sheet.GetName(i));
        // The layout knows no such name, so the value does not stand in the way of instancing.
        if (kind == -1)
            continue;
        const int sheetClass = i < sheet.GetTypeEnd(kShaderPropFloat)    ? kShaderPropFloat
                               : i < sheet.GetTypeEnd(kShaderPropVector) ? kShaderPropVector
                                                                         : kShaderPropMatrix;
        // A value read outside the instancing buffers cannot vary per instance, and a vector
        // cannot fill a scalar slot. The comparison needs the instanced classes and the sheet
        // types to share the same numbering.
        if (kind == kInstancedOutsideBuffers || kind != sheetClass)
            return false;
    }
    return true;
}
