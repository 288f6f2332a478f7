// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Collects the parameters of one GPU program and packs their current values from property sheets
// into a word stream. The Add methods resolve names to ids, file each parameter globally or under
// a constant buffer, and note the id in the caller's name set. ComputeValuesBufferSize then sorts
// the value lists; packed entries identify a value by its position there, so adds must come first.
// Both packers walk the lists in the same order: PrepareValues omits what its one sheet lacks,
// while PrepareValuesForBinding fills gaps and records patches for values from shared state.
constexpr uint32_t kBlockEnd = 0x0000FFFF;
// Buffer entries begin with a bare position, so their end mark is all ones rather than kBlockEnd,
// which could be a real position.
constexpr uint32_t kBuffersEnd = 0xFFFFFFFF;

// Programs are built after the shader system installed its name registry; without one the name stays unset.
int32_t InternName(const char* name)
{
    return ResolveFastPropertyNameNow(name);
}

// Keeps the set ascending and free of duplicates by inserting at the lower bound. A null set means
// the caller does not want the names collected.
void InsertName(PropertyNameSet* names, int32_t name)
{
    // Built-in ids never enter the set; the unset id -1 does.
    if (names == nullptr || (name != -1 && IsBuiltinPropertyName(name)))
        return;
    auto it = std::lower_bound(names->begin(), names->end(), name);
    if (it == names->end() || *it != name)
        names->insert(it, name);
}

void AppendWord(dynamic_array<uint8_t>& out, uint32_t word)
{
    // The old size is the write offset, so it is read before the resize. Copying with memcpy puts
    // no alignment demand on that offset.
    const size_t at = out.size();
    out.resize_uninitialized(at + 4);
    std::memcpy(out.data() + at, &word, 4);
}

void AppendBytes(dynamic_array<uint8_t>& out, const void* data, size_t bytes)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + bytes);
    // A lookup with nothing to copy may come with a null pointer, which memcpy must not be given
    // even for zero bytes.
    if (bytes != 0)
        std::memcpy(out.data() + at, data, bytes);
}

void AppendZeros(dynamic_array<uint8_t>& out, size_t bytes)
{
    const size_t at = out.size();
    out.resize_initialized(at + bytes, 0);
}

// The matrix flag is tested before the column count, so a matrix with a single column still packs
// as a matrix and not as a float.
int ValueClass(const ValueParameter& value)
{
    if ((value.flags & kValueParamMatrix) != 0)
        return kPatchMatrix;
    return value.columns == 1 ? kPatchFloat : kPatchVector;
}

// Sizes are per class, not per shape: a two-column vector still takes 16 bytes and a 3x3 matrix
// still takes 64. The sheet data copied by the packers has to use the same layout.
uint32_t ElementBytes(int valueClass)
{
    return valueClass == kPatchMatrix ? 64u : valueClass == kPatchVector ? 16u : 4u;
}

// Orders a list as floats, then vectors, then matrices, and counts the three runs. The key is
// rows, columns, matrix flag: AddVectorParam stores one row, so scalars (1x1) precede vectors (1x2
// to 1x4), and matrices with more rows follow both. Entries of equal shape end up in no particular
// order, because std::sort is not stable.
void SortAndCount(dynamic_array<ValueParameter>& values, uint32_t* floats, uint32_t* vectors, uint32_t* matrices)
{
    if (values.size() >= 2)
    {
        std::sort(values.begin(), values.end(),
                  [](const ValueParameter& a, const ValueParameter& b)
                  {
                      if (a.rows != b.rows)
                          return a.rows < b.rows;
                      if (a.columns != b.columns)
                          return a.columns < b.columns;
                      return (a.flags & kValueParamMatrix) < (b.flags & kValueParamMatrix);
                  });
    }
    size_t i = 0;
    *floats = *vectors = *matrices = 0;
    // Each loop stops at the first entry outside its run, so the counts are right only on the
    // sorted list. Whatever remains after the floats and vectors is counted as matrices.
    while (i < values.size() && values[i].columns == 1 && (values[i].flags & kValueParamMatrix) == 0)
    {
        ++*floats;
        ++i;
    }
    while (i < values.size() && (values[i].flags & kValueParamMatrix) == 0)
    {
        ++*vectors;
        ++i;
    }
    *matrices = static_cast<uint32_t>(values.size() - i);
}

// Bytes one value block takes when each entry is present. The initial 4 is the end mark, and each
// entry adds a header word and its data. A float plus a vector array of 3 gives 4 + (4 + 4) + (4 +
// 48) = 64.
uint32_t BlockSize(const dynamic_array<ValueParameter>& values)
{
    uint32_t size = 4;
    for (const ValueParameter& value : values)
        size += 4 + ElementBytes(ValueClass(value)) * static_cast<uint32_t>(std::max(1, value.arraySize));
    return size;
}

// Turns the lookup's flag and out value into one number, with -1 for a name that is not a per-draw
// matrix. AddMatrixParam indexes m_BuiltinMatrices with the result directly.
int FindBuiltinMatrixSlot(const char* name)
{
    int slot = -1;
    return FindBuiltinPerDrawMatrix(name, &slot) ? slot : -1;
}
} // namespace

GpuProgramParameters::GpuProgramParameters()
    : m_FloatCount(0), m_VectorCount(0), m_MatrixCount(0), m_ValuesBufferSize(0), m_ValueParams(kMemDynamicArray),
      m_TextureParams(kMemDynamicArray), m_UAVParams(kMemDynamicArray), m_BufferParams(kMemDynamicArray),
      m_Samplers(kMemDynamicArray), m_ConstantBuffers(kMemDynamicArray), m_ReflectedNames(kMemDynamicArray),
      m_ReflectedBufferValues(kMemDynamicArray)
{
}

// Files a value in one of three places: a struct of a constant buffer, the constant buffer itself,
// or the global list when constantBuffer is negative. An index past the end drops the value
// silently, and its name then stays out of the set too. Constant buffers and their structs must
// therefore exist before their values are added.
void GpuProgramParameters::AddValue(int32_t name, const ValueParameter& value, int constantBuffer, int structIndex,
                                    PropertyNameSet* names)
{
    if (constantBuffer >= 0 && static_cast<size_t>(constantBuffer) >= m_ConstantBuffers.size())
        return;
    if (structIndex >= 0)
    {
        if (constantBuffer < 0 ||
            static_cast<size_t>(structIndex) >= m_ConstantBuffers[static_cast<size_t>(constantBuffer)].structs.size())
            return;
        StructParameter& structParam =
            m_ConstantBuffers[static_cast<size_t>(constantBuffer)].structs[static_cast<size_t>(structIndex)];
        // A struct member keeps only name, offset, type and shape; array size and flags are not
        // carried over.
        structParam.members.push_back(StructMember{name, value.index, value.type, value.rows, value.columns});
    }
    else if (constantBuffer < 0)
        m_ValueParams.push_back(value);
    else
        m_ConstantBuffers[static_cast<size_t>(constantBuffer)].values.push_back(value);
    InsertName(names, name);
}

void GpuProgramParameters::AddVectorParam(const char* name, int index, int arraySize, int type, int dimension, int constantBuffer,
                                          int structIndex, PropertyNameSet* names)
{
    const int32_t id = InternName(name);
    // A vector is stored as one row with the dimension as its column count, so dimension 1 yields
    // a scalar. SortAndCount and ValueClass both depend on this form.
    const ValueParameter value{id, index, arraySize, type, 1, static_cast<uint8_t>(dimension), 0};
    AddValue(id, value, constantBuffer, structIndex, names);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int index, int arraySize, int type, int rows, int columns,
                                          int constantBuffer, int structIndex, uint8_t flags, PropertyNameSet* names)
{
    const int32_t id = InternName(name);
    // Only matrices outside a struct can claim a built-in slot; a struct member with the same name
    // is treated as ordinary data.
    if (structIndex == -1)
    {
        const int slot = FindBuiltinMatrixSlot(name);
        if (slot >= 0)
        {
            BuiltinMatrixBinding& builtin = m_BuiltinMatrices[slot];
            builtin.index = index;
            builtin.rows = static_cast<uint16_t>(rows);
            builtin.columns = static_cast<uint16_t>(columns);
            builtin.vectorized = (flags & kValueParamVectorizedMatrix) != 0 ? 1 : 0;
            // Name and size are copied here, so the constant buffer record must be filled in
            // before its matrices are added. For a global matrix the field keeps its previous
            // value.
            if (constantBuffer >= 0 && static_cast<size_t>(constantBuffer) < m_ConstantBuffers.size())
            {
                const ConstantBuffer& buffer = m_ConstantBuffers[static_cast<size_t>(constantBuffer)];
                // The cast to 32 bits stops a negative name from being sign-extended over the size
                // in the high half. Name 5 with size 64 gives 0x0000004000000005.
                builtin.constantBuffer = static_cast<uint32_t>(buffer.name) | (static_cast<uint64_t>(buffer.size) << 32);
            }
            // Slots 0 and 1 end here and enter neither the value lists nor the name set. Slots 2
            // to 5 are recorded in their slot and also added as normal values.
            if (slot < 2) // object-to-world and world-to-object are per-draw only
                return;
        }
    }
    const ValueParameter value{id, index, arraySize, type, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns), flags};
    AddValue(id, value, constantBuffer, structIndex, names);
}

// Chooses the adder by the matrix bit alone. For a vector, rows is ignored and columns becomes its
// dimension; struct index -1 keeps the value out of structs.
void GpuProgramParameters::AddValueParameter(const char* name, int index, int arraySize, int type, int rows, int columns,
                                             int constantBuffer, uint8_t flags, PropertyNameSet* names)
{
    if ((flags & kValueParamMatrix) != 0)
        AddMatrixParam(name, index, arraySize, type, rows, columns, constantBuffer, -1, flags, names);
    else
        AddVectorParam(name, index, arraySize, type, columns, constantBuffer, -1, names);
}

void GpuProgramParameters::AddTextureParam(const char* name, int index, int samplerIndex, bool multisampled, int dimension,
                                           PropertyNameSet* names)
{
    const int32_t id = InternName(name);
    m_TextureParams.push_back(TextureParameter{id, index, samplerIndex, static_cast<uint8_t>(multisampled ? 1 : 0), dimension});
    InsertName(names, id);
}

void GpuProgramParameters::AddUAVParam(const char* name, int index, int originalIndex, PropertyNameSet* names)
{
    const int32_t id = InternName(name);
    m_UAVParams.push_back(UAVParameter{id, index, originalIndex});
    InsertName(names, id);
}

void GpuProgramParameters::AddBufferParam(const char* name, int index, PropertyNameSet* names, int valueA, int valueB)
{
    const int32_t id = InternName(name);
    m_BufferParams.push_back(BufferParameter{id, index, valueA, valueB});
    InsertName(names, id);
}

// Grows or shrinks at the end only, so records below the new count keep their contents and
// indexes.
void GpuProgramParameters::ResizeConstantBuffers(size_t count)
{
    while (m_ConstantBuffers.size() > count)
        m_ConstantBuffers.pop_back();
    while (m_ConstantBuffers.size() < count)
        m_ConstantBuffers.emplace_back();
}

// Sorts first and sizes second, for the global list and each constant buffer. The total is what
// PrepareValuesForBinding reserves, so it counts each section that packer writes.
void GpuProgramParameters::ComputeValuesBufferSize()
{
    SortAndCount(m_ValueParams, &m_FloatCount, &m_VectorCount, &m_MatrixCount);
    uint32_t size = BlockSize(m_ValueParams);
    for (ConstantBuffer& buffer : m_ConstantBuffers)
    {
        SortAndCount(buffer.values, &buffer.floatCount, &buffer.vectorCount, &buffer.matrixCount);
        // Kinds other than ordinary count as an empty block, just the end mark, matching what
        // PrepareValuesForBinding writes for them.
        size += buffer.kind == kConstantBufferOrdinary ? BlockSize(buffer.values) : 4;
    }
    size += 4 + 16 * static_cast<uint32_t>(m_TextureParams.size());
    size += 4 + 8 * static_cast<uint32_t>(m_Samplers.size());
    // The packers write 8 bytes per buffer parameter, so the 20 counted here make the total an
    // upper bound rather than the exact length.
    size += 4 + 20 * static_cast<uint32_t>(m_BufferParams.size());
    m_ValuesBufferSize = size;
}

// Packs the values of one list that the sheet holds. Skipped values leave gaps in the positions,
// so a reader must use the position in each header and not count entries.
static void PrepareBlockFromSheet(const dynamic_array<ValueParameter>& values, const ShaderPropertySheet& sheet,
                                  dynamic_array<uint8_t>& out)
{
    for (size_t position = 0; position < values.size(); ++position)
    {
        const ValueParameter& value = values[position];
        const int valueClass = ValueClass(value);
        const int index = sheet.FindPropertyIndex(valueClass, value.name);
        if (index < 0)
            continue;
        // Takes the smaller of what the sheet has and what the program declares, with array size 0
        // treated as 1. A vector array of 8 at position 2, for which the sheet has 3 elements,
        // gets header 0x00030002 and 48 bytes.
        const int count = std::min(sheet.GetArraySize(index), std::max(1, value.arraySize));
        AppendWord(out, (static_cast<uint32_t>(count) << 16) | (static_cast<uint32_t>(position) & 0xFFFF));
        AppendBytes(out, sheet.GetValueData(index), ElementBytes(valueClass) * static_cast<size_t>(count));
    }
    // Written even when nothing was found, so blocks stay aligned with the constant buffer order.
    // An entry with a count of at least 1 has a nonzero upper half and cannot be mistaken for this
    // mark.
    AppendWord(out, kBlockEnd);
}

void GpuProgramParameters::PrepareValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& out) const
{
    PrepareBlockFromSheet(m_ValueParams, sheet, out);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
    {
        // Only the built-in kind is left empty here. Values of an instancing buffer are looked up
        // in the sheet, unlike in PrepareValuesForBinding.
        if (buffer.kind == kConstantBufferBuiltin)
            AppendWord(out, kBlockEnd);
        else
            PrepareBlockFromSheet(buffer.values, sheet, out);
    }
    // The number of textures is known only after the loop has skipped the unusable ones, so a zero
    // is written now and overwritten later. An offset is kept instead of a pointer because
    // appending may move the storage.
    const size_t countAt = out.size();
    AppendWord(out, 0);
    uint32_t textureCount = 0;
    for (const TextureParameter& texture : m_TextureParams)
    {
        const ShaderTextureEntry* entry = sheet.FindTextureEntry(texture.name);
        if (entry == nullptr || entry->texEnv.textureID == 0)
            continue;
        // Dimension 1 accepts whatever the sheet holds; any other value must match exactly or the
        // texture is left out.
        if (texture.dimension != 1 && texture.dimension != entry->texEnv.dimension)
            continue;
        GfxTextureBinding binding;
        // Clearing the whole record also zeroes its padding, so equal bindings produce equal bytes
        // in the stream.
        std::memset(static_cast<void*>(&binding), 0, sizeof(binding));
        binding.index = texture.index;
        binding.samplerIndex = texture.samplerIndex;
        binding.multisampled = texture.multisampled;
        binding.texture = TextureID{entry->texEnv.textureID};
        AppendBytes(out, &binding, sizeof(binding));
        ++textureCount;
    }
    if (textureCount != 0)
        std::memcpy(out.data() + countAt, &textureCount, 4);
    for (size_t position = 0; position < m_BufferParams.size(); ++position)
    {
        const uint32_t* handle = sheet.FindBufferValue(m_BufferParams[position].name);
        if (handle == nullptr)
            continue;
        AppendWord(out, static_cast<uint32_t>(position));
        AppendWord(out, *handle);
    }
    AppendWord(out, kBuffersEnd);
    // Stands where PrepareValuesForBinding writes its sampler count, so this form carries no
    // samplers.
    AppendWord(out, 0);
}

// Records where a value was written, so it can be rewritten later without packing again. Recording
// is optional: a null patches pointer turns it into a no-op. The destination is baseOffset plus
// the offset in the output buffer, including bytes that were there before packing began.
static void AddPatch(PrepareValuesContext& context, int patchClass, uint64_t destination, int32_t name, int32_t sourceOffset,
                     int32_t textureIndex, int32_t samplerIndex, uint16_t available, uint16_t elements)
{
    if (context.patches == nullptr)
        return;
    context.patches->entries[patchClass].push_back(PreparedValuePatch{context.baseOffset + destination, name, sourceOffset,
                                                                      textureIndex, samplerIndex, available, elements});
    // Totals count elements, not patches: one float array of 4 adds one entry but raises its class
    // total by 4.
    context.patches->totals[patchClass] += elements;
}

// Writes an entry for each value, found or not, so each entry has the full declared length. That
// fixed layout is what lets a patch replace the data in place.
static void PrepareBlockForBinding(const dynamic_array<ValueParameter>& values, PrepareValuesContext& context,
                                   const BuiltinShaderParamValues& builtins, dynamic_array<uint8_t>& out)
{
    for (size_t position = 0; position < values.size(); ++position)
    {
        const ValueParameter& value = values[position];
        const int valueClass = ValueClass(value);
        const PropertyValueResult found =
            valueClass == kPatchMatrix   ? FindMatrixValue(context.localSheet, context.globalSheet, builtins, value.name)
            : valueClass == kPatchVector ? FindVectorValue(context.localSheet, context.globalSheet, builtins, value.name)
                                         : FindFloatValue(context.localSheet, context.globalSheet, builtins, value.name);
        // The count has 16 bits in both the header and the patch, so array sizes must stay within
        // 65535.
        const uint16_t elements = static_cast<uint16_t>(std::max(1, value.arraySize));
        const uint16_t copied = static_cast<uint16_t>(std::min<int>(elements, found.count));
        AppendWord(out, (static_cast<uint32_t>(elements) << 16) | (static_cast<uint32_t>(position) & 0xFFFF));
        const size_t dataAt = out.size();
        const uint32_t elementBytes = ElementBytes(valueClass);
        AppendBytes(out, found.data, static_cast<size_t>(elementBytes) * copied);
        // Fills elements the source does not supply. For a vector array of 4 with 2 available, 32
        // bytes are copied and 32 are zeroed, while the header still says 4.
        AppendZeros(out, static_cast<size_t>(elementBytes) * (elements - copied));
        // Values from the local sheet get no patch. The patch keeps the source's own count beside
        // the declared one, since the two may differ.
        if (found.source == kPropertySourceGlobal || found.source == kPropertySourceBuiltin ||
            found.source == kPropertySourceDefault)
            AddPatch(context, valueClass, dataAt, value.name, found.sourceOffset, 0, 0, static_cast<uint16_t>(found.count),
                     elements);
    }
    AppendWord(out, kBlockEnd);
}

void GpuProgramParameters::PrepareValuesForBinding(PrepareValuesContext& context, dynamic_array<uint8_t>& out) const
{
    const BuiltinShaderParamValues* builtins = context.builtins;
    if (builtins == nullptr)
    {
        // With neither supplied built-ins nor a device, nothing is appended, not even the end
        // marks, so the caller cannot assume that a parsable stream follows.
        if (!IsGfxDevice())
            return;
        builtins = &GetGfxDevice().GetBuiltinParamValues();
    }
    out.reserve(out.size() + m_ValuesBufferSize);
    PrepareBlockForBinding(m_ValueParams, context, *builtins, out);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
    {
        if (buffer.kind != kConstantBufferOrdinary)
            AppendWord(out, kBlockEnd);
        else
            PrepareBlockForBinding(buffer.values, context, *builtins, out);
    }
    // Each texture parameter yields a binding, so the count can be written up front, unlike in
    // PrepareValues.
    AppendWord(out, static_cast<uint32_t>(m_TextureParams.size()));
    for (const TextureParameter& texture : m_TextureParams)
    {
        const TextureValueResult found =
            FindTextureValue(context.localSheet, context.globalSheet, *builtins, texture.name, texture.dimension);
        GfxTextureBinding binding;
        std::memset(static_cast<void*>(&binding), 0, sizeof(binding));
        binding.index = texture.index;
        binding.samplerIndex = texture.samplerIndex;
        binding.multisampled = texture.multisampled;
        binding.texture = TextureID{found.texEnv->textureID};
        const size_t bindingAt = out.size();
        AppendBytes(out, &binding, sizeof(binding));
        // The flag is only ever raised here, so a context used again keeps it until the caller
        // clears it. Default textures also get no patch.
        if (found.source == kPropertySourceDefault)
            context.missingTexture = 1;
        else if (found.source == kPropertySourceGlobal || found.source == kPropertySourceBuiltin)
        {
            // A built-in texture is identified in its patch by its slot with the top two bits set,
            // so slot 3 becomes 0xC0000003. Global textures keep their property name.
            const int32_t name = found.source == kPropertySourceBuiltin
                                     ? static_cast<int32_t>(static_cast<uint32_t>(found.builtinSlot) | 0xC0000000u)
                                     : texture.name;
            // The destination is the start of the 16-byte binding, not the texture ID inside it.
            AddPatch(context, kPatchTexture, bindingAt, name, 0, texture.index, texture.samplerIndex, 1, 1);
        }
    }
    for (size_t position = 0; position < m_BufferParams.size(); ++position)
    {
        int32_t source = kPropertySourceDefault;
        const uint32_t handle = FindBufferValue(context.localSheet, context.globalSheet, m_BufferParams[position].name, &source);
        AppendWord(out, static_cast<uint32_t>(position));
        const size_t handleAt = out.size();
        AppendWord(out, handle);
        // Unlike textures, a buffer that fell back to the default is patched too, so a handle set
        // globally later can still reach this place.
        if (source == kPropertySourceGlobal || source == kPropertySourceDefault)
            AddPatch(context, kPatchBuffer, handleAt, m_BufferParams[position].name, 0, 0, 0, 1, 1);
    }
    AppendWord(out, kBuffersEnd);
    AppendWord(out, static_cast<uint32_t>(m_Samplers.size()));
    if (!m_Samplers.empty())
        AppendBytes(out, m_Samplers.data(), m_Samplers.size() * sizeof(SamplerBinding));
}

// The minimum length of 4 demands at least one character before "[0]": "a[0]" qualifies, a bare
// "[0]" does not. The suffix alone is enough, so "a[0]" with array size 1 still counts as an
// array. The length must be the name's real length, since the suffix is located from it.
bool IsArrayParameterName(const char* name, int length, int arraySize, bool* outEndsWithIndex)
{
    const bool endsWithIndex = length >= 4 && std::strncmp(name + length - 3, "[0]", 3) == 0;
    if (outEndsWithIndex != nullptr)
        *outEndsWithIndex = endsWithIndex;
    return endsWithIndex || arraySize > 1;
}

// Splits a flattened struct member name. "lights[2].color" gives "lights", "color" and 2; without
// "]." the form "lightsArray.color" gives "lightsArray", "color" and 0. On an error the struct
// name, member name and index are left untouched, so the caller must look at outError before using
// them.
bool ParseStructParameterName(const char* name, core::string* outStructName, core::string* outMemberName, int* outArrayIndex,
                              core::string* outError)
{
    const char* firstClose = std::strstr(name, "].");
    if (firstClose == nullptr)
    {
        const char* array = std::strstr(name, "Array.");
        if (array == nullptr)
            return false;
        *outStructName = core::string(name, static_cast<size_t>(array + 5 - name));
        *outMemberName = core::string(array + 6);
        *outArrayIndex = 0;
        return true;
    }
    // Only a second "]." counts as nesting. "a[1].b[2].c" is refused, while "a[1].b[2]" passes
    // with "b[2]" as its member name.
    if (std::strstr(firstClose + 2, "].") != nullptr)
    {
        *outError = core::FormatString("struct parameter '%s' has nested arrays", name);
        return true;
    }
    const char* open = std::strchr(name, '[');
    // The first bracket must open before the first "]."; otherwise there is no index text between
    // them.
    if (open == nullptr || open > firstClose)
    {
        *outError = core::FormatString("array index of struct parameter '%s' cannot be recognized", name);
        return true;
    }
    const core::string indexText(open + 1, static_cast<size_t>(firstClose - open - 1));
    const int index = std::atoi(indexText.c_str());
    // atoi also answers 0 for text that is not a number, so a zero is accepted only when the text
    // is exactly "0".
    if (index == 0 && std::strcmp(indexText.c_str(), "0") != 0)
    {
        *outError = core::FormatString("array index of struct parameter '%s' cannot be recognized", name);
        return true;
    }
    *outStructName = core::string(name, static_cast<size_t>(open - name));
    *outMemberName = core::string(firstClose + 2);
    *outArrayIndex = index;
    return true;
}
