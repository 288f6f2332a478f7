// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/SerializedShader.h"

#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// An int held in memory and stored as "SInt8"; a stored byte is sign-extended. A field the stored layout lacks
// leaves the int as it was (not cut to a byte).
template <class TransferFunction> void TransferIntAsInt8(TransferFunction& transfer, int32_t& value, const char* name)
{
    // The cast keeps the low eight bits: 3 and -1 come back unchanged, while 300 is stored as 44.
    int8_t stored = static_cast<int8_t>(value);
    transfer.Transfer(stored, name);
    // Kinds that only write or describe the layout stop here, so `value` keeps its full width when
    // a record is written.
    if constexpr (TransferFunction::IsReading())
    {
        // A plain binary read takes each field as present; only a type-tree read can meet a layout
        // without it. Skipping the assignment then matters because `stored` holds the cut copy: a
        // `value` of 300 would otherwise become 44 although nothing was read.
        bool found = true;
        if constexpr (TransferFunction::IsReadingTypeTree())
            found = transfer.DidReadLastField();
        if (found)
            value = stored;
    }
}

// A property-name id stored as its text ("<noninit>" for none).
template <class TransferFunction> void TransferPropertyName(TransferFunction& transfer, int32_t& id, const char* name)
{
    core::string text(kMemTempAlloc);
    // Only a writing kind needs the text of the id. For the others `text` starts empty and is
    // filled by the read, if at all.
    if constexpr (TransferFunction::IsWriting())
        text = FastPropertyName{id}.GetName();
    transfer.Transfer(text, name);
    if constexpr (TransferFunction::IsReading())
    {
        // Without this check a missing field would leave `text` empty, and that empty text would
        // be resolved to an id in place of the one already held.
        bool found = true;
        if constexpr (TransferFunction::IsReadingTypeTree())
            found = transfer.DidReadLastField();
        // The comparison binds tighter than the conditional, so the marker text gives -1 and other
        // texts are resolved to the id they have in this process. That id need not equal the one
        // held when the record was written, which is why the text is stored.
        if (found)
            id = text == "<noninit>" ? -1 : ResolveFastPropertyNameNow(text.c_str());
    }
}
} // namespace

// `val` and the property name are both stored whether or not a property is set. The name goes
// through the helper because a direct transfer of the int would store the in-memory id.
template <class TransferFunction> void SerializedShaderFloatValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(val, "val");
    TransferPropertyName(transfer, name, "name");
}

// Each component is a full float value with its own property name, so one vector stores five
// names: four for the components and one for the vector as a whole.
template <class TransferFunction> void SerializedShaderVectorValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(w, "w");
    TransferPropertyName(transfer, name, "name");
}

// SerializedShaderState also calls this directly on its first blend state to read version 1 data,
// where these fields sit in the state itself. The field names therefore serve two layouts, and
// renaming one affects both.
template <class TransferFunction> void SerializedShaderRTBlendState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(srcBlend, "srcBlend");
    transfer.Transfer(destBlend, "destBlend");
    transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
    transfer.Transfer(destBlendAlpha, "destBlendAlpha");
    transfer.Transfer(blendOp, "blendOp");
    transfer.Transfer(blendOpAlpha, "blendOpAlpha");
    transfer.Transfer(colMask, "colMask");
}

template <class TransferFunction> void SerializedStencilOp::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pass, "pass");
    transfer.Transfer(fail, "fail");
    transfer.Transfer(zFail, "zFail");
    transfer.Transfer(comp, "comp");
}

template <class TransferFunction> void SerializedTagMap::Transfer(TransferFunction& transfer)
{
    // Texts sorted by key; a key stored twice keeps its first value.
    std::map<core::string, core::string> texts;
    // Ids are turned into texts before the transfer. Going through a map ordered by text makes the
    // stored order independent of how ids were handed out in this run.
    if constexpr (TransferFunction::IsWriting())
    {
        for (const auto& entry : tags)
            texts.emplace(ShaderTagID::GetName(entry.first), ShaderTagID::GetName(entry.second));
    }
    transfer.Transfer(texts, "tags");
    if constexpr (TransferFunction::IsReading())
    {
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            // A layout without the field leaves `tags` as it was.
            if (!transfer.DidReadLastField())
                return;
        }
        // Both key and value are turned back into tag ids of this process. A key already in `tags`
        // gets the value that was read.
        for (const auto& entry : texts)
            tags[ShaderTagID::Init(entry.first)] = ShaderTagID::Init(entry.second);
    }
}

// The order of the calls is the stored order and differs from the order of the members in the
// struct. A plain binary read has no branch for older layouts, so moving, adding or removing a
// field here changes what it expects.
template <class TransferFunction> void SerializedShaderState::Transfer(TransferFunction& transfer)
{
    // Version 2 is the layout with one blend state per render target. The number is declared
    // before the first field and is what the version 1 branch below is tested against.
    transfer.SetVersion(2);
    transfer.Transfer(m_Name, "m_Name");
    // Each blend state is a field of its own, "rtBlend0" to "rtBlend7", not an element of a stored
    // array. The longest name takes 9 bytes with its terminator, so the 16-byte buffer is enough;
    // changing kRenderTargetCount changes the stored layout.
    for (int i = 0; i < kRenderTargetCount; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "rtBlend%d", i);
        transfer.Transfer(rtBlend[i], name);
    }
    // The bool is followed by an alignment step so that the float values after it do not start
    // right behind a single byte.
    transfer.Transfer(rtSeparateBlend, "rtSeparateBlend");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Version 1 held one blend state, as fields of the state itself.
        if (transfer.IsVersion(1))
        {
            // The record's own Transfer is called here, not `transfer.Transfer(rtBlend[0], ...)`,
            // because the latter would look for a nested field. Only target 0 is filled this way;
            // with separate blending off, the single old state is the one that counts.
            rtBlend[0].Transfer(transfer);
            rtSeparateBlend = false;
        }
    }
    transfer.Transfer(zClip, "zClip");
    transfer.Transfer(zTest, "zTest");
    transfer.Transfer(zWrite, "zWrite");
    transfer.Transfer(culling, "culling");
    transfer.Transfer(offsetFactor, "offsetFactor");
    transfer.Transfer(offsetUnits, "offsetUnits");
    transfer.Transfer(alphaToMask, "alphaToMask");
    transfer.Transfer(stencilOp, "stencilOp");
    transfer.Transfer(stencilOpFront, "stencilOpFront");
    transfer.Transfer(stencilOpBack, "stencilOpBack");
    transfer.Transfer(stencilReadMask, "stencilReadMask");
    transfer.Transfer(stencilWriteMask, "stencilWriteMask");
    transfer.Transfer(stencilRef, "stencilRef");
    transfer.Transfer(fogStart, "fogStart");
    transfer.Transfer(fogEnd, "fogEnd");
    transfer.Transfer(fogDensity, "fogDensity");
    transfer.Transfer(fogColor, "fogColor");
    transfer.Transfer(fogMode, "fogMode");
    transfer.Transfer(gpuProgramID, "gpuProgramID");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
    // The trailing bool is aligned as well, so whatever follows the state in the stream starts on
    // an aligned position.
    transfer.Transfer(lighting, "lighting");
    transfer.Align();
}

// `m_Name` is left out on purpose: it is rebuilt from `m_NameIndex` by RestorePassNames once the
// whole pass has been read. Three 32-bit fields and two single bytes make 14 bytes, hence the
// alignment at the end, which keeps the next element of an array aligned.
template <class TransferFunction> void VectorParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    TransferIntAsInt8(transfer, m_Type, "m_Type");
    transfer.Transfer(m_Dim, "m_Dim");
    transfer.Align();
}

// Same layout as a vector parameter, with the row count in the place of the dimension. `m_Type` is
// an int in memory but a byte in the stream, while `m_RowCount` is a byte in both.
template <class TransferFunction> void MatrixParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    TransferIntAsInt8(transfer, m_Type, "m_Type");
    transfer.Transfer(m_RowCount, "m_RowCount");
    transfer.Align();
}

// The multisample flag and the dimension are the two small fields before the alignment. `m_Dim` is
// an int in memory and goes through the byte helper.
template <class TransferFunction> void SerializedTextureParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
    transfer.Transfer(m_MultiSampled, "m_MultiSampled");
    TransferIntAsInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

// Used for two lists of a sub-program, the buffer parameters and the constant buffer bindings, so
// a change of layout here touches both.
template <class TransferFunction> void BufferBinding::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
}

template <class TransferFunction> void SerializedUAVParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
}

// A sampler has no name and no name index, so it takes no part in the pass name table.
template <class TransferFunction> void SamplerParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

// Member records carry indices into the same pass-wide name table as the struct itself. Their
// names are the part after the dot, as split off by FindStructFor.
template <class TransferFunction> void SerializedStructParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_ArraySize, "m_ArraySize");
    transfer.Transfer(m_StructSize, "m_StructSize");
    transfer.Transfer(m_VectorMembers, "m_VectorMembers");
    transfer.Transfer(m_MatrixMembers, "m_MatrixMembers");
}

// Matrices are stored before vectors, whereas the name table numbers vectors first. The two orders
// are independent, since a reader finds names by index.
template <class TransferFunction> void SerializedConstantBuffer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_MatrixParams, "m_MatrixParams");
    transfer.Transfer(m_VectorParams, "m_VectorParams");
    transfer.Transfer(m_StructParams, "m_StructParams");
    transfer.Transfer(m_Size, "m_Size");
}

// No alignment here: elements stay packed at two bytes each, and ParserBindChannels aligns once
// after the whole array.
template <class TransferFunction> void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TransferIntAsInt8(transfer, source, "source");
    TransferIntAsInt8(transfer, target, "target");
}

template <class TransferFunction> void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Align();
    // The map is unsigned in memory but stored as a signed int. The casts keep the bits, so a map
    // with only bit 31 set is stored as -2147483648 and comes back as 0x80000000. When writing,
    // the assignment back changes nothing.
    int32_t sourceMap = static_cast<int32_t>(m_SourceMap);
    transfer.Transfer(sourceMap, "m_SourceMap");
    m_SourceMap = static_cast<uint32_t>(sourceMap);
}

// `m_Code` and `m_KeywordSet` are not transferred. The keyword set travels as `m_KeywordIndices`,
// which index the pass name table and so have meaning only together with the pass that owns this
// sub-program.
template <class TransferFunction> void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BlobIndex, "m_BlobIndex");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
    // Tier and program type are single bytes that follow an array of 16-bit values; the one
    // alignment after them covers both before the parameter lists begin.
    TransferIntAsInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferIntAsInt8(transfer, m_GpuProgramType, "m_GpuProgramType");
    transfer.Align();
    transfer.Transfer(m_VectorParams, "m_VectorParams");
    transfer.Transfer(m_MatrixParams, "m_MatrixParams");
    transfer.Transfer(m_TextureParams, "m_TextureParams");
    transfer.Transfer(m_BufferParams, "m_BufferParams");
    transfer.Transfer(m_ConstantBuffers, "m_ConstantBuffers");
    transfer.Transfer(m_ConstantBufferBindings, "m_ConstantBufferBindings");
    transfer.Transfer(m_UAVParams, "m_UAVParams");
    transfer.Transfer(m_Samplers, "m_Samplers");
    transfer.Transfer(m_ShaderRequirements, "m_ShaderRequirements");
}

template <class TransferFunction> void SerializedProgram::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SubPrograms, "m_SubPrograms");
}

// Name table, mask and programs depend on each other: records store indices, the table gives their
// texts, and the mask selects the stages that take part. Writing changes the pass as well, because
// the indices are rebuilt first.
template <class TransferFunction> void SerializedPass::Transfer(TransferFunction& transfer)
{
    // This has to come before the first transfer. The table is stored ahead of the programs, and
    // the indices inside the programs must already match it.
    if constexpr (TransferFunction::IsWriting())
        BuildPassNameIndices(*this);
    transfer.Transfer(m_NameIndices, "m_NameIndices");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    // Stages are stored as named fields, not as an array. Slot 0 has no field, and each of the
    // five others is transferred even when its bit in `m_ProgramMask` is clear.
    transfer.Transfer(m_Programs[1], "progVertex");
    transfer.Transfer(m_Programs[2], "progFragment");
    transfer.Transfer(m_Programs[3], "progGeometry");
    transfer.Transfer(m_Programs[4], "progHull");
    transfer.Transfer(m_Programs[5], "progDomain");
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Transfer(m_HasProceduralInstancingVariant, "m_HasProceduralInstancingVariant");
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");
    // Runs last because it needs the name table, the mask and the filled sub-programs together.
    // Before this step the parameter records just read have indices but no restored names.
    if constexpr (TransferFunction::IsReading())
        RestorePassNames(*this);
}

template <class TransferFunction> void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Passes, "m_Passes");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
}

template <class TransferFunction> void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DefaultName, "m_DefaultName");
    transfer.Transfer(m_TexDim, "m_TexDim");
}

template <class TransferFunction> void SerializedProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Description, "m_Description");
    transfer.Transfer(m_Attributes, "m_Attributes");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Flags, "m_Flags");
    // The four defaults are separate fields whose names include the brackets. Transferring the
    // array as a whole would be a different stored layout.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    transfer.Transfer(m_DefTexture, "m_DefTexture");
}

// The wrapper adds a level of its own to the stored layout, so it cannot be replaced by a bare
// vector without changing that layout.
template <class TransferFunction> void SerializedProperties::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Props, "m_Props");
}

template <class TransferFunction> void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(from, "from");
    transfer.Transfer(to, "to");
}

// Entry point for the whole tree. Nothing has to be prepared or restored at this level: each pass
// rebuilds and resolves its own name table inside its own Transfer, so indices are never shared
// between passes.
template <class TransferFunction> void SerializedShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PropInfo, "m_PropInfo");
    transfer.Transfer(m_SubShaders, "m_SubShaders");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
    transfer.Transfer(m_FallbackName, "m_FallbackName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
    transfer.Align();
}

// Every record is transferred by the four kinds that store or describe it.
#define KORVA_INSTANTIATE_SHADER_RECORD(Record)                                                                                  \
    template void Record::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);                                                     \
    template void Record::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);                                                   \
    template void Record::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);                                               \
    template void Record::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

// The Transfer bodies are defined in this source file only, so a use elsewhere links against these
// instantiations. A new record needs a line here, and a new transfer kind needs a line in the
// macro.
KORVA_INSTANTIATE_SHADER_RECORD(SerializedShaderFloatValue)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedShaderVectorValue)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedShaderRTBlendState)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedStencilOp)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedTagMap)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedShaderState)
KORVA_INSTANTIATE_SHADER_RECORD(VectorParameter)
KORVA_INSTANTIATE_SHADER_RECORD(MatrixParameter)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedTextureParameter)
KORVA_INSTANTIATE_SHADER_RECORD(BufferBinding)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedUAVParameter)
KORVA_INSTANTIATE_SHADER_RECORD(SamplerParameter)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedStructParameter)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedConstantBuffer)
KORVA_INSTANTIATE_SHADER_RECORD(ShaderBindChannel)
KORVA_INSTANTIATE_SHADER_RECORD(ParserBindChannels)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedSubProgram)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedProgram)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedPass)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedSubShader)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedTextureProperty)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedProperty)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedProperties)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedShaderDependency)
KORVA_INSTANTIATE_SHADER_RECORD(SerializedShader)
#undef KORVA_INSTANTIATE_SHADER_RECORD

// Sub-program records.

SerializedSubProgram::SerializedSubProgram() : m_KeywordIndices(kMemShader)
{
    // Room for the usual first few parameters, which saves regrowing the lists while they are
    // filled. These are not limits.
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

void ParserBindChannels::Bind(int32_t source, int32_t target)
{
    // A target of -1 skips the channel list but still marks the source in the map below.
    if (target != -1)
    {
        bool replaced = false;
        // Keeps at most one channel per target for channels added through here. Binding source 0
        // and then source 3 to target 5 leaves one entry, {3, 5}.
        for (ShaderBindChannel& channel : m_Channels)
        {
            if (channel.target == target)
            {
                channel.source = source;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_Channels.push_back({source, target});
    }
    // The cast to unsigned makes the remainder well defined for negative sources: 33 marks bit 1
    // and -1 marks bit 31. Bits are only ever added, so replacing a channel leaves the bit of its
    // earlier source set.
    m_SourceMap |= 1u << (static_cast<uint32_t>(source) % 32u);
}

namespace
{
// The struct of the last constant buffer named by the text before the first "." of `name`, or null.
SerializedStructParameter* FindStructFor(std::vector<SerializedConstantBuffer>& buffers, const core::string& name,
                                         core::string& member)
{
    if (buffers.empty())
        return nullptr;
    const char* text = name.c_str();
    // The split is at the first dot, so "Light.color.x" looks for the struct "Light" and yields
    // the member "color.x".
    const char* dot = std::strchr(text, '.');
    if (dot == nullptr)
        return nullptr;
    const size_t prefixLength = static_cast<size_t>(dot - text);
    for (SerializedStructParameter& structParam : buffers.back().m_StructParams)
    {
        // Comparing lengths first keeps "Light" from matching "Lights" and lets the bytes be
        // compared without cutting out a prefix string. With two structs of the same name the
        // first one wins.
        if (structParam.m_Name.size() == prefixLength && std::memcmp(structParam.m_Name.c_str(), text, prefixLength) == 0)
        {
            member = core::string(dot + 1);
            // The pointer refers into the struct vector of the last buffer and holds only until
            // that vector or the buffer list grows. The adders use it at once and do not keep it.
            // On a null return `member` is left unchanged.
            return &structParam;
        }
    }
    return nullptr;
}
} // namespace

// The destination depends on earlier calls: AddConstantBuffer and AddStructParam must come first.
// After buffer "PerDraw" and struct "Light", the name "Light.color" becomes member "color" of
// Light, while "Fog.color" without a struct "Fog" goes to PerDraw under its full name.
void SerializedSubProgram::AddVectorParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type,
                                          int32_t columns)
{
    VectorParameter param;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_Dim = static_cast<int8_t>(columns);
    core::string member;
    if (SerializedStructParameter* structParam = FindStructFor(m_ConstantBuffers, name, member))
    {
        param.m_Name = member;
        structParam->m_VectorMembers.push_back(param);
        return;
    }
    param.m_Name = name;
    (m_ConstantBuffers.empty() ? m_VectorParams : m_ConstantBuffers.back().m_VectorParams).push_back(param);
}

// Follows the same routing as AddVectorParam, ending in the matrix lists. `rows` is narrowed to a
// byte, the width it is stored in.
void SerializedSubProgram::AddMatrixParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type, int32_t rows)
{
    MatrixParameter param;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_Type = type;
    param.m_RowCount = static_cast<int8_t>(rows);
    core::string member;
    if (SerializedStructParameter* structParam = FindStructFor(m_ConstantBuffers, name, member))
    {
        param.m_Name = member;
        structParam->m_MatrixMembers.push_back(param);
        return;
    }
    param.m_Name = name;
    (m_ConstantBuffers.empty() ? m_MatrixParams : m_ConstantBuffers.back().m_MatrixParams).push_back(param);
}

// Textures are not routed into constant buffers; they go to the sub-program's own list whatever
// was added before. `m_NameIndex` stays -1 until the pass is written.
void SerializedSubProgram::AddTextureParam(const core::string& name, int32_t index, int32_t samplerIndex, bool multiSampled,
                                           int32_t dimension)
{
    SerializedTextureParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_SamplerIndex = samplerIndex;
    param.m_MultiSampled = multiSampled;
    param.m_Dim = dimension;
    m_TextureParams.push_back(param);
}

void SerializedSubProgram::AddBufferParam(const core::string& name, int32_t index)
{
    BufferBinding binding;
    binding.m_Name = name;
    binding.m_Index = index;
    m_BufferParams.push_back(binding);
}

// Records where a constant buffer is bound, apart from its contents. It does not open a buffer, so
// later vectors and matrices are not redirected by it.
void SerializedSubProgram::AddConstantBufferBinding(const core::string& name, int32_t index)
{
    BufferBinding binding;
    binding.m_Name = name;
    binding.m_Index = index;
    m_ConstantBufferBindings.push_back(binding);
}

void SerializedSubProgram::AddUAVParam(const core::string& name, int32_t index, int32_t originalIndex)
{
    SerializedUAVParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_OriginalIndex = originalIndex;
    m_UAVParams.push_back(param);
}

void SerializedSubProgram::AddSamplerParam(uint32_t sampler, int32_t bindPoint)
{
    m_Samplers.push_back({sampler, bindPoint});
}

// The new buffer becomes the last one and thereby receives the vectors, matrices and structs added
// from now on. Earlier buffers can no longer be reached through the adders.
void SerializedSubProgram::AddConstantBuffer(const core::string& name, int32_t size)
{
    SerializedConstantBuffer buffer;
    buffer.m_Name = name;
    buffer.m_Size = size;
    m_ConstantBuffers.push_back(std::move(buffer));
}

// A struct exists only inside a constant buffer. With none added yet the call does nothing, and
// later "Struct.member" names then go to the loose lists unsplit.
void SerializedSubProgram::AddStructParam(const core::string& name, int32_t index, int32_t arraySize, int32_t structSize)
{
    if (m_ConstantBuffers.empty())
        return;
    SerializedStructParameter param;
    param.m_Name = name;
    param.m_Index = index;
    param.m_ArraySize = arraySize;
    param.m_StructSize = structSize;
    m_ConstantBuffers.back().m_StructParams.push_back(std::move(param));
}

// The pass name table.

namespace
{
// Visits every named record of a sub-program in name-table order.
template <class Visitor> void VisitNamedRecords(SerializedSubProgram& program, Visitor&& visit)
{
    // The visitor gets references to both name and index, so the same walk serves numbering on
    // write and restoring on read. Reordering these loops changes which number a name gets, and
    // with it the stored bytes.
    for (auto& param : program.m_VectorParams)
        visit(param.m_Name, param.m_NameIndex);
    for (auto& param : program.m_MatrixParams)
        visit(param.m_Name, param.m_NameIndex);
    for (auto& param : program.m_TextureParams)
        visit(param.m_Name, param.m_NameIndex);
    for (auto& param : program.m_UAVParams)
        visit(param.m_Name, param.m_NameIndex);
    // The names of all buffers come before the contents of any buffer, which is why the list is
    // walked twice.
    for (auto& buffer : program.m_ConstantBuffers)
        visit(buffer.m_Name, buffer.m_NameIndex);
    for (auto& buffer : program.m_ConstantBuffers)
    {
        for (auto& param : buffer.m_VectorParams)
            visit(param.m_Name, param.m_NameIndex);
        for (auto& param : buffer.m_MatrixParams)
            visit(param.m_Name, param.m_NameIndex);
        for (auto& structParam : buffer.m_StructParams)
            visit(structParam.m_Name, structParam.m_NameIndex);
        // Likewise, the names of a buffer's structs are all visited before the members of the
        // first one.
        for (auto& structParam : buffer.m_StructParams)
        {
            for (auto& param : structParam.m_VectorMembers)
                visit(param.m_Name, param.m_NameIndex);
            for (auto& param : structParam.m_MatrixMembers)
                visit(param.m_Name, param.m_NameIndex);
        }
    }
    for (auto& binding : program.m_ConstantBufferBindings)
        visit(binding.m_Name, binding.m_NameIndex);
    for (auto& binding : program.m_BufferParams)
        visit(binding.m_Name, binding.m_NameIndex);
}

template <class Visitor> void VisitPresentPrograms(SerializedPass& pass, Visitor&& visit)
{
    // Bit n of the mask stands for stage n. A mask of 6 (binary 110) visits vertex and fragment;
    // bit 0 is ignored because slot 0 is unused.
    for (int stage = 1; stage < SerializedPass::kStageCount; ++stage)
    {
        if ((pass.m_ProgramMask >> stage & 1) == 0)
            continue;
        for (SerializedSubProgram& program : pass.m_Programs[stage].m_SubPrograms)
            visit(program);
    }
}
} // namespace

void BuildPassNameIndices(SerializedPass& pass)
{
    auto& table = pass.m_NameIndices;
    // Starting from an empty table keeps the numbers dense, from 0 to size - 1, and drops names
    // that no present stage uses any more.
    table.clear();
    auto indexOf = [&table](const core::string& name)
    {
        auto found = table.find(name);
        if (found != table.end())
            return found->second;
        // The size before the insert is the next free number. Names met in the order "_Color",
        // "_MainTex", "_Color" get 0, 1 and 0, so a name is stored once per pass however many
        // variants use it.
        const int32_t index = static_cast<int32_t>(table.size());
        table.emplace(name, index);
        return index;
    };
    VisitPresentPrograms(pass,
                         [&](SerializedSubProgram& program)
                         {
                             VisitNamedRecords(program,
                                               [&](core::string& name, int32_t& nameIndex) { nameIndex = indexOf(name); });
                             // Cleared first, since a pass may be written more than once and the
                             // indices would otherwise pile up.
                             program.m_KeywordIndices.clear();
                             for (int keyword = 0; keyword < ShaderKeywordSet::kMaxKeywords; ++keyword)
                             {
                                 // Keywords share the table with the parameter names and are
                                 // numbered after those of the same sub-program. They are stored
                                 // by name because the position in the set is an id of the running
                                 // process.
                                 if (program.m_KeywordSet.IsEnabled(keyword))
                                     program.m_KeywordIndices.push_back(
                                         static_cast<uint16_t>(indexOf(core::string(ShaderKeywordMap::GetKeywordName(keyword)))));
                             }
                         });
}

void RestorePassNames(SerializedPass& pass)
{
    // The inverse of the stored table. It points at the keys of `m_NameIndices` instead of copying
    // them, so that map must not change while the lambda below runs. If two names carry the same
    // number, the first in text order is kept.
    std::map<int32_t, const core::string*> names;
    for (const auto& entry : pass.m_NameIndices)
        names.emplace(entry.second, &entry.first);
    VisitPresentPrograms(pass,
                         [&](SerializedSubProgram& program)
                         {
                             VisitNamedRecords(program,
                                               [&](core::string& name, int32_t& nameIndex)
                                               {
                                                   // -1 is the default of a record that was never
                                                   // numbered. Such a record, like one whose index is
                                                   // not in the table, keeps the name it has.
                                                   if (nameIndex == -1)
                                                       return;
                                                   auto found = names.find(nameIndex);
                                                   if (found != names.end())
                                                       name = *found->second;
                                               });
                             // Clearing first makes the set hold just the keywords listed in the
                             // indices, with nothing left from earlier use.
                             program.m_KeywordSet.Clear();
                             for (uint16_t index : program.m_KeywordIndices)
                             {
                                 // The name is turned into a keyword id of this process, which may
                                 // differ from the id at writing time. An index without a name in
                                 // the table is skipped.
                                 auto found = names.find(index);
                                 if (found != names.end())
                                     program.m_KeywordSet.Enable(ShaderKeywordMap::Create(found->second->c_str()));
                             }
                         });
}
