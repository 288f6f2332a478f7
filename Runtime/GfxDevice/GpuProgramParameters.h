// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What one compiled GPU program reads from outside: value parameters (globally and per constant buffer),
// textures, UAVs, buffers, samplers and the six built-in matrix slots; and the two packers that turn property
// sheets into the packed values buffer the back ends upload. Built on one thread, read-only afterwards.
//
// Packed values buffer (little-endian 32-bit words):
//   value blocks  global block, then one per constant buffer; entries {(count << 16) | position, data...},
//                 each block ended by 0x0000FFFF (data: 4 bytes a float, 16 a vector, 64 a matrix element)
//   textures      count, then 16-byte bindings {index, sampler index, multisampled byte, 3 zero bytes, texture ID}
//   buffers       {position, handle} pairs, ended by 0xFFFFFFFF
//   tail          PrepareValues: 0. PrepareValuesForBinding: sampler count, then 8-byte SamplerBinding records.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/StringFwd.h"

class ShaderPropertySheet;
struct BuiltinShaderParamValues;

enum ValueParameterFlags : uint8_t
{
    kValueParamMatrix = 1,
    kValueParamVectorizedMatrix = 2, // declared as an array of vectors by the cross-compiler
};

struct ValueParameter
{
    int32_t name;
    int32_t index;     // register, location or byte offset in the constant buffer
    int32_t arraySize; // 0: not an array (packs as one element)
    int32_t type;      // 0 float, 1 int, 2 bool, 3 half, 4 16-bit int, 5 unsigned
    uint8_t rows;
    uint8_t columns;
    uint8_t flags; // 0 vector/scalar, 1 matrix, 3 matrix declared as vec4 array
};

struct TextureParameter
{
    int32_t name;
    int32_t index;
    int32_t samplerIndex;
    uint8_t multisampled;
    int32_t dimension; // 0 none, 1 any, 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
};

struct UAVParameter
{
    int32_t name;
    int32_t index;
    int32_t originalIndex;
};

struct BufferParameter
{
    int32_t name;
    int32_t index;
    int32_t valueA;
    int32_t valueB;
};

struct StructMember
{
    int32_t name;
    int32_t index; // byte offset inside one structure element
    int32_t type;
    uint8_t rows;
    uint8_t columns;
};

struct StructParameter
{
    int32_t name = -1;
    int32_t index = 0;
    int32_t structSize = 0;
    int32_t arraySize = 0;
    dynamic_array<StructMember> members{kMemDynamicArray};
};

enum ConstantBufferKind : int32_t
{
    kConstantBufferOrdinary = 0,
    kConstantBufferInstancing = 1, // name begins "KorvaInstancing"
    kConstantBufferBuiltin = 2,    // set by the shader runtime
};

struct ConstantBuffer
{
    int32_t name = -1;
    dynamic_array<ValueParameter> values{kMemDynamicArray};
    dynamic_array<StructParameter> structs{kMemDynamicArray};
    uint32_t size = 0;
    int32_t bindIndex = 0;
    int32_t kind = kConstantBufferOrdinary;
    uint32_t floatCount = 0, vectorCount = 0, matrixCount = 0;
};

struct BuiltinMatrixBinding
{
    int32_t index = -1; // -1: the program does not use this matrix
    uint16_t rows = 0;
    uint16_t columns = 0;
    uint64_t constantBuffer = 0; // low half the buffer's name, high half its size
    uint8_t vectorized = 0;
};

// One destination of a value that came from shared state, so it can be patched later.
struct PreparedValuePatch
{
    uint64_t destination;
    int32_t name;
    int32_t sourceOffset;
    int32_t textureIndex;
    int32_t samplerIndex;
    uint16_t availableCount;
    uint16_t elementCount;
};

enum PatchClass : int
{
    kPatchFloat = 0,
    kPatchVector = 1,
    kPatchMatrix = 2,
    kPatchTexture = 3,
    kPatchBuffer = 4,
    kPatchClassCount = 5,
};

struct PreparedValuePatches
{
    dynamic_array<PreparedValuePatch> entries[kPatchClassCount];
    uint64_t totals[kPatchClassCount] = {0, 0, 0, 0, 0};
};

struct PrepareValuesContext
{
    const ShaderPropertySheet* localSheet = nullptr;
    const ShaderPropertySheet* globalSheet = nullptr;
    const BuiltinShaderParamValues* builtins = nullptr; // the device's when null
    PreparedValuePatches* patches = nullptr;
    uint64_t baseOffset = 0;
    uint8_t missingTexture = 0; // out: a default texture was bound
};

// A sorted set of property names (ascending, signed, no duplicates).
using PropertyNameSet = dynamic_array<int32_t>;

class GpuProgramParameters
{
public:
    static constexpr int kBuiltinMatrixSlotCount = 6;

    GpuProgramParameters();

    void AddVectorParam(const char* name, int index, int arraySize, int type, int dimension, int constantBuffer, int structIndex,
                        PropertyNameSet* names);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rows, int columns, int constantBuffer,
                        int structIndex, uint8_t flags, PropertyNameSet* names);
    void AddTextureParam(const char* name, int index, int samplerIndex, bool multisampled, int dimension, PropertyNameSet* names);
    void AddUAVParam(const char* name, int index, int originalIndex, PropertyNameSet* names);
    void AddBufferParam(const char* name, int index, PropertyNameSet* names, int valueA = -1, int valueB = -1);
    /// The generic adder: a matrix when `flags` has bit 0, a vector or scalar otherwise.
    void AddValueParameter(const char* name, int index, int arraySize, int type, int rows, int columns, int constantBuffer,
                           uint8_t flags, PropertyNameSet* names = nullptr);
    void AddSampler(int bindPoint, uint32_t sampler) { m_Samplers.push_back(SamplerBinding{bindPoint, sampler}); }
    /// Resizes the constant buffer list; new records have name -1 and zero numbers.
    void ResizeConstantBuffers(size_t count);
    ConstantBuffer& GetConstantBuffer(size_t index) { return m_ConstantBuffers[index]; }

    /// Sorts every value list, counts its runs and stores the packed buffer size. Once, after the last add.
    void ComputeValuesBufferSize();
    /// Appends the values found in one sheet; entries the sheet lacks are omitted.
    void PrepareValues(const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& out) const;
    /// Appends every entry: local sheet, global sheet, built-ins, else defaults; fills the patch record.
    void PrepareValuesForBinding(PrepareValuesContext& context, dynamic_array<uint8_t>& out) const;

    uint32_t GetValuesBufferSize() const { return m_ValuesBufferSize; }
    uint32_t GetGlobalFloatCount() const { return m_FloatCount; }
    uint32_t GetGlobalVectorCount() const { return m_VectorCount; }
    uint32_t GetGlobalMatrixCount() const { return m_MatrixCount; }
    const dynamic_array<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const dynamic_array<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<UAVParameter>& GetUAVParams() const { return m_UAVParams; }
    const dynamic_array<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<SamplerBinding>& GetSamplers() const { return m_Samplers; }
    const dynamic_array<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const BuiltinMatrixBinding& GetBuiltinMatrixSlot(int slot) const { return m_BuiltinMatrices[slot]; }

private:
    void AddValue(int32_t name, const ValueParameter& value, int constantBuffer, int structIndex, PropertyNameSet* names);

    uint32_t m_FloatCount, m_VectorCount, m_MatrixCount;
    uint32_t m_ValuesBufferSize;
    dynamic_array<ValueParameter> m_ValueParams;
    dynamic_array<TextureParameter> m_TextureParams;
    dynamic_array<UAVParameter> m_UAVParams;
    dynamic_array<BufferParameter> m_BufferParams;
    dynamic_array<SamplerBinding> m_Samplers;
    dynamic_array<ConstantBuffer> m_ConstantBuffers;
    dynamic_array<int32_t> m_ReflectedNames;        // filled by the OpenGL ES reflection
    dynamic_array<int32_t> m_ReflectedBufferValues; // one per constant buffer, same
    BuiltinMatrixBinding m_BuiltinMatrices[kBuiltinMatrixSlotCount];
};

/// Sets `*outEndsWithIndex` when the name is at least 4 characters long and ends in "[0]"; true when it does
/// or when the array size exceeds 1.
bool IsArrayParameterName(const char* name, int length, int arraySize, bool* outEndsWithIndex);
/// False when the name is not a struct member; on a malformed index or nested arrays sets `outError` and
/// answers true.
bool ParseStructParameterName(const char* name, core::string* outStructName, core::string* outMemberName, int* outArrayIndex,
                              core::string* outError);
