// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ShaderMaterialLayout.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Works out whether a shader can take its material values from one constant buffer, and where the
// built-in per-draw values sit in each variant's buffer. DeriveMaterialBufferLayout walks passes
// and variant indices, and feeds the stages that share an index into one PerDrawLayout, so these
// stages must agree with each other. PerDrawLayout maps 16-byte rows to table entries and keeps
// its first error; IsConsistent then turns the rows into one start offset per block. Texture
// slots, buffer properties and the compatible flag build up across the whole shader, while bind
// points, texture lists and block starts go to the individual sub-programs.
struct PerDrawEntry
{
    const char* name;
    // Height in 16-byte rows: 4 for a matrix, 1 for a vector. A declared parameter must match it
    // exactly.
    int32_t rows;
};

// A group of values that must keep their relative positions. The array is sized for the largest
// block, which has seven entries, and count tells how many are filled.
struct PerDrawBlock
{
    PerDrawEntry entries[7];
    int count;
};

// Order matters at both levels. A block's index is its bit in the block mask and its place in the
// starts array, and an entry's expected offset is the sum of the rows listed before it. In the
// first block korva_WorldToObject follows a 4-row matrix and so belongs at byte 64, and
// korva_LODFade at byte 128.
const PerDrawBlock kPerDrawBlocks[kPerDrawBlockCount] = {
    {{{"korva_ObjectToWorld", 4}, {"korva_WorldToObject", 4}, {"korva_LODFade", 1}, {"korva_WorldTransformParams", 1}}, 4},
    {{{"korva_LightmapST", 1}, {"korva_DynamicLightmapST", 1}}, 2},
    {{{"korva_SHAr", 1},
      {"korva_SHAg", 1},
      {"korva_SHAb", 1},
      {"korva_SHBr", 1},
      {"korva_SHBg", 1},
      {"korva_SHBb", 1},
      {"korva_SHC", 1}},
     7},
    {{{"korva_ProbeVolumeParams", 1},
      {"korva_ProbeVolumeWorldToObject", 4},
      {"korva_ProbeVolumeSizeInv", 1},
      {"korva_ProbeVolumeMin", 1}},
     4},
    {{{"korva_ProbesOcclusion", 1}}, 1},
    {{{"korva_MatrixPreviousM", 4}, {"korva_MatrixPreviousMI", 4}, {"korva_MotionVectorsParams", 1}}, 3},
    {{{"korva_SpecCube0_HDR", 1}}, 1},
    {{{"korva_SpecCube1_HDR", 1}}, 1},
    {{{"korva_LightIndicesOffsetAndCount", 1}, {"korva_4LightIndices0", 1}, {"korva_4LightIndices1", 1}}, 3},
};

// The position in this list is the index into a sub-program's m_BuiltinTextureSlots, so reordering
// names changes what each slot means.
const char* const kBuiltinTextureNames[7] = {"korva_DynamicLightmap", "korva_DynamicDirectionality", "korva_Lightmap",
                                             "korva_LightmapInd",     "korva_ProbeVolumeSH",         "korva_SpecCube0",
                                             "korva_SpecCube1"};

// Case-sensitive linear search through the table. The outputs are written only on a match, so a
// caller must test the result before using them.
bool FindPerDrawEntry(const char* name, int* outBlock, int* outEntry)
{
    for (int b = 0; b < kPerDrawBlockCount; ++b)
    {
        for (int e = 0; e < kPerDrawBlocks[b].count; ++e)
        {
            if (std::strcmp(kPerDrawBlocks[b].entries[e].name, name) == 0)
            {
                *outBlock = b;
                *outEntry = e;
                return true;
            }
        }
    }
    return false;
}

// Returns the index into m_BuiltinTextureSlots, or -1 for a texture that is not built in.
int BuiltinTextureSlot(const char* name)
{
    for (int i = 0; i < 7; ++i)
    {
        if (std::strcmp(kBuiltinTextureNames[i], name) == 0)
            return i;
    }
    return -1;
}

// Without a default sheet no name counts as a material property, so such a shader cannot fail the
// checks that use this.
bool IsDefaultSheetProperty(const ShaderPropertySheet* sheet, int32_t name)
{
    return sheet != nullptr && sheet->HasProperty(name);
}
} // namespace

bool IsBuiltinPerDrawName(const char* name)
{
    int block = 0;
    int entry = 0;
    return FindPerDrawEntry(name, &block, &entry);
}

// Block -1 marks a free row, and size -1 means that no buffer has been added yet.
PerDrawLayout::PerDrawLayout() : m_BlockMask(0), m_Error(kPerDrawLayoutOK), m_BufferSize(-1)
{
    for (Row& row : m_Rows)
        row = Row{-1, -1, 0};
}

void PerDrawLayout::AddBuffer(int32_t size)
{
    // The size is recorded once. A later mismatch becomes the error only if none is set, so
    // GetError reports the first problem found.
    if (m_BufferSize == -1)
        m_BufferSize = size;
    else if (m_BufferSize != size && m_Error == kPerDrawLayoutOK)
        m_Error = kPerDrawLayoutSizeMismatch;
}

// Checks type, shape, alignment and bounds in that order, then claims the rows the parameter
// covers. AddBuffer has to run first: while the size is still -1, any offset fails the bounds
// check.
void PerDrawLayout::AddParameter(const char* name, int32_t type, int32_t rows, int32_t columns, int32_t offset)
{
    if (m_Error != kPerDrawLayoutOK)
        return;
    int block = 0;
    int entry = 0;
    if (!FindPerDrawEntry(name, &block, &entry))
        return;
    const PerDrawBlock& blockInfo = kPerDrawBlocks[block];
    if (type != 0)
    {
        m_Error = kPerDrawLayoutBadType;
        return;
    }
    // Three columns are accepted as well as four, since a row takes 16 bytes either way.
    if ((columns != 3 && columns != 4) || rows != blockInfo.entries[entry].rows)
    {
        m_Error = kPerDrawLayoutBadShape;
        return;
    }
    if (offset % 16 != 0)
    {
        m_Error = kPerDrawLayoutMisaligned;
        return;
    }
    // The sum is widened to 64 bits so that a huge offset cannot wrap around and pass. A 4-row
    // matrix at offset 64 needs a buffer of at least 128 bytes.
    if (offset < 0 || static_cast<int64_t>(offset) + 16 * rows > m_BufferSize)
    {
        m_Error = kPerDrawLayoutOutOfBuffer;
        return;
    }
    // Rows of the earlier entries give this entry's distance from the start of its block.
    int rowsBefore = 0;
    for (int e = 0; e < entry; ++e)
        rowsBefore += blockInfo.entries[e].rows;
    const int firstRow = offset / 16;
    for (int r = 0; r < rows; ++r)
    {
        const int row = firstRow + r;
        // Only the first 64 rows, 1024 bytes, are tracked. A parameter that starts beyond them
        // changes neither the rows nor the mask.
        if (row >= kPerDrawRowCount)
            break;
        // The expected offset is relative to the block, not the buffer. Row 2 of
        // korva_WorldToObject gets 64 + 32 = 96 wherever the block starts.
        const Row value{static_cast<int8_t>(block), static_cast<int8_t>(entry), 16 * rowsBefore + 16 * r};
        Row& slot = m_Rows[row];
        // Two stages may declare the same value at the same place, so an identical claim passes. A
        // different value on a taken row is a conflict. Rows written before the conflict stay, but
        // the error already makes IsConsistent return false.
        if (slot.block != -1 &&
            (slot.block != value.block || slot.entry != value.entry || slot.expectedOffset != value.expectedOffset))
        {
            m_Error = kPerDrawLayoutConflict;
            return;
        }
        slot = value;
        m_BlockMask |= 1u << block;
    }
}

// On false, starts may be only partly filled, so the caller must not use it. With no parameters
// placed it returns true and leaves each start at -1.
bool PerDrawLayout::IsConsistent(int32_t starts[kPerDrawBlockCount]) const
{
    for (int b = 0; b < kPerDrawBlockCount; ++b)
        starts[b] = -1;
    if (m_Error != kPerDrawLayoutOK)
        return false;
    for (int row = 0; row < kPerDrawRowCount; ++row)
    {
        const Row& slot = m_Rows[row];
        if (slot.block == -1)
            continue;
        // Actual position minus position within the block gives the block's start. With
        // korva_ObjectToWorld at 16 and korva_WorldToObject at 80, the rows yield 16 - 0 and 80 -
        // 64, both 16, so they agree. If the second matrix sat at 96 it would yield 32 and fail.
        const int delta = 16 * row - slot.expectedOffset;
        // A negative start would put the block's beginning before the buffer, as when
        // korva_WorldToObject is at offset 0.
        if (delta < 0)
            return false;
        if (starts[slot.block] == -1)
            starts[slot.block] = delta;
        else if (starts[slot.block] != delta)
            return false;
    }
    return true;
}

// The per-material buffer layout of the shader's own subshaders (not those from fallbacks).
void Shader::DeriveMaterialBufferLayout()
{
    // Results are reset before the null check, so a shader without a runtime ends up compatible,
    // with no texture slots, no properties and size -1.
    m_MaterialBufferCompatible = true;
    m_TextureSlotCount = 0;
    for (ShaderTextureSlot& slot : m_TextureSlots)
        slot = ShaderTextureSlot();
    m_MaterialBufferProperties.clear();
    m_MaterialBufferSize = -1;
    if (m_Runtime == nullptr)
        return;
    const ShaderPropertySheet* defaults = m_Runtime->m_DefaultProperties;
    const int32_t perMaterialName = InternPropertyName("KorvaPerMaterial");
    const int32_t perDrawName = InternPropertyName("KorvaPerDraw");
    for (int s = 0; s < m_Runtime->GetSubShaderCount(); ++s)
    {
        const Glimstack::SubShader& subShader = m_Runtime->GetSubShader(s);
        if (subShader.m_FromFallback)
            continue;
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            Glimstack::Pass* pass = subShader.GetPass(p);
            size_t variantCount = 0;
            size_t firstCount = 0;
            bool sawStage = false;
            for (Glimstack::Program* program : pass->m_State.programs)
            {
                if (program == nullptr)
                    continue;
                const size_t count = program->GetSubProgramCount();
                if (!sawStage)
                    firstCount = count;
                sawStage = true;
                // Keeps the smallest non-zero count, so that an index below it exists in every
                // stage that has variants. Counts of 8, 0 and 6 give 6; the empty stage does not
                // pull the result to zero.
                if (count != 0 && (variantCount == 0 || count < variantCount))
                    variantCount = count;
            }
            if (variantCount == 0)
                variantCount = firstCount;
            for (size_t l = 0; l < variantCount; ++l)
            {
                Glimstack::SubProgram* variants[6] = {};
                for (int stage = 0; stage < 6; ++stage)
                {
                    Glimstack::Program* program = pass->m_State.programs[stage];
                    if (program == nullptr || program->GetSubProgramCount() <= l)
                        continue;
                    Glimstack::SubProgram* variant = program->GetSubProgram(l);
                    // Clears the results of an earlier run. The zero block mask and size remain if
                    // the variant is later found unusable.
                    for (int32_t& slot : variant->m_BuiltinTextureSlots)
                        slot = -1;
                    variant->m_MaterialTextures.clear();
                    variant->m_PerDrawBlockMask = 0;
                    variant->m_PerDrawBufferSize = 0;
                    variants[stage] = variant;
                }
                bool compatible = true;
                int builtinTextureStages = 0;
                // One layout for all stages of this variant index: a size or row that differs
                // between two stages shows up as an error here.
                PerDrawLayout perDraw;
                for (Glimstack::SubProgram* variant : variants)
                {
                    if (variant == nullptr)
                        continue;
                    const GpuProgramParameters& parameters = variant->GetParameters();
                    bool usesBuiltinTextures = false;
                    for (const TextureParameter& texture : parameters.GetTextureParams())
                    {
                        const char* name = GetPropertyNameText(texture.name);
                        const int builtin = BuiltinTextureSlot(name);
                        if (builtin >= 0)
                        {
                            // Packs the sampler index into the upper 16 bits and the texture index
                            // into the lower. Sampler 2 with texture 5 is stored as 0x20005. The
                            // reset value -1 means the variant does not use this texture.
                            variant->m_BuiltinTextureSlots[builtin] = (texture.samplerIndex << 16) | texture.index;
                            usesBuiltinTextures = true;
                            continue;
                        }
                        // A texture that is neither built in nor a material property is left out
                        // of the tables and does not affect compatibility.
                        if (defaults == nullptr || defaults->FindTexturePropertyOffset(texture.name) < 0)
                            continue;
                        // Slots are shared by all passes handled here, so a texture used in
                        // several passes takes one slot, and its dimension comes from the first
                        // use.
                        int slot = -1;
                        for (int i = 0; i < m_TextureSlotCount; ++i)
                        {
                            if (m_TextureSlots[i].name == texture.name)
                                slot = i;
                        }
                        if (slot == -1)
                        {
                            // The table holds 64 textures: a shader that needs more cannot use per-material buffers.
                            if (m_TextureSlotCount >= kMaxMaterialTextureSlots)
                            {
                                compatible = false;
                                continue;
                            }
                            slot = m_TextureSlotCount++;
                            m_TextureSlots[slot] = ShaderTextureSlot{texture.name, texture.dimension};
                        }
                        // The list holds three integers per texture, hence the factor of 3 in the
                        // limit.
                        if (variant->m_MaterialTextures.size() >= 3 * kMaxMaterialTextureSlots)
                        {
                            compatible = false;
                            continue;
                        }
                        // Pushed as a triple of shader-wide slot, texture index and sampler index.
                        // Readers have to step by three, in this order.
                        variant->m_MaterialTextures.push_back(slot);
                        variant->m_MaterialTextures.push_back(texture.index);
                        variant->m_MaterialTextures.push_back(texture.samplerIndex);
                    }
                    if (usesBuiltinTextures)
                        ++builtinTextureStages;
                    for (const ConstantBuffer& buffer : parameters.GetConstantBuffers())
                    {
                        if (buffer.name == perMaterialName)
                        {
                            // The first per-material buffer met sets the size for the whole
                            // shader, whereas the bind point is kept per sub-program.
                            if (m_MaterialBufferSize == -1)
                                m_MaterialBufferSize = static_cast<int32_t>(buffer.size);
                            variant->m_MaterialBufferBindPoint = buffer.bindIndex;
                            for (const ValueParameter& value : buffer.values)
                            {
                                // A property is recorded once per shader, with the offset and
                                // shape of its first declaration.
                                bool known = false;
                                for (const MaterialBufferProperty& property : m_MaterialBufferProperties)
                                    known = known || property.name == value.name;
                                if (known)
                                    continue;
                                // Kind is 2 for a matrix, 1 for a vector and 0 for a scalar.
                                const int32_t kind = (value.flags & kValueParamMatrix) != 0 ? 2 : (value.columns > 1 ? 1 : 0);
                                // Size in 4-byte words. A plain value counts its own components,
                                // so a three-component vector takes 3. In an array each row is
                                // padded to four words, so an array of 5 scalars takes 5 * 1 * 4 =
                                // 20.
                                const int32_t words =
                                    value.arraySize < 1 ? value.rows * value.columns : value.arraySize * value.rows * 4;
                                const uint8_t integer = (value.type == 1 || value.type == 2 || value.type == 5) ? 1 : 0;
                                m_MaterialBufferProperties.push_back(
                                    MaterialBufferProperty{value.name, kind, value.index, words, integer});
                            }
                        }
                        else if (buffer.name == perDrawName)
                        {
                            variant->m_PerDrawBindPoint = buffer.bindIndex;
                            // Must come before the parameters, which are checked against this
                            // size.
                            perDraw.AddBuffer(static_cast<int32_t>(buffer.size));
                            for (const ValueParameter& value : buffer.values)
                                perDraw.AddParameter(GetPropertyNameText(value.name), value.type, value.rows, value.columns,
                                                     value.index);
                            // The two object matrices can also be reported through separate slots
                            // instead of the buffer's value list. The low 32 bits of the slot's
                            // constantBuffer are compared with the buffer name. Type 0 is passed
                            // so that the float check accepts them.
                            for (int m = 0; m < 2; ++m)
                            {
                                const BuiltinMatrixBinding& slot = parameters.GetBuiltinMatrixSlot(m);
                                if (slot.index >= 0 && static_cast<int32_t>(slot.constantBuffer & 0xFFFFFFFFu) == perDrawName)
                                    perDraw.AddParameter(m == 0 ? "korva_ObjectToWorld" : "korva_WorldToObject", 0, slot.rows,
                                                         slot.columns, slot.index);
                            }
                        }
                        else
                        {
                            // Material and per-draw values must live in their own buffers. Finding
                            // one in any other buffer rules the shader out.
                            for (const ValueParameter& value : buffer.values)
                            {
                                if (IsDefaultSheetProperty(defaults, value.name) ||
                                    IsBuiltinPerDrawName(GetPropertyNameText(value.name)))
                                    compatible = false;
                            }
                        }
                    }
                    // A material property bound as a buffer or UAV cannot be part of the
                    // per-material constant buffer, so it rules the shader out too.
                    for (const BufferParameter& buffer : parameters.GetBufferParams())
                        compatible = compatible && !IsDefaultSheetProperty(defaults, buffer.name);
                    for (const UAVParameter& uav : parameters.GetUAVParams())
                        compatible = compatible && !IsDefaultSheetProperty(defaults, uav.name);
                }
                // At most one stage of a variant may read built-in textures.
                if (builtinTextureStages > 1)
                    compatible = false;
                // One incompatible variant decides for the whole shader. Later variants still get
                // their texture lists and bind points from the code above, but their block mask
                // stays 0.
                if (!m_MaterialBufferCompatible)
                    continue;
                if (!compatible)
                {
                    m_MaterialBufferCompatible = false;
                    continue;
                }
                int32_t starts[kPerDrawBlockCount];
                // A bad per-draw layout affects this variant alone: its mask and size stay 0 and
                // the shader remains compatible.
                if (!perDraw.IsConsistent(starts))
                    continue;
                for (Glimstack::SubProgram* variant : variants)
                {
                    if (variant == nullptr)
                        continue;
                    // The stages of the variant receive identical per-draw data. If none of them
                    // declares the per-draw buffer, the mask is 0, the size is -1 and the starts
                    // are -1.
                    variant->m_PerDrawBlockMask = perDraw.GetBlockMask();
                    variant->m_PerDrawBufferSize = perDraw.GetBufferSize();
                    std::copy(starts, starts + kPerDrawBlockCount, variant->m_PerDrawBlockStarts);
                }
            }
        }
    }
    // Until here the properties are in order of discovery. Sorting by offset puts them in buffer
    // order.
    std::sort(m_MaterialBufferProperties.begin(), m_MaterialBufferProperties.end(),
              [](const MaterialBufferProperty& a, const MaterialBufferProperty& b) { return a.offset < b.offset; });
}
