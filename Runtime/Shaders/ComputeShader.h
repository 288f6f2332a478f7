// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The run-time side of compute shaders: variant choice, per-kernel parameter, texture and buffer bindings, the
// checks before a dispatch, and the script-created ComputeBuffer. The asset loader (outside this file) fills the
// variant tables through AddVariant. Used on the thread that records rendering work; no lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class ShaderPropertySheet;
class Texture;

// A kernel: its name, its resource lists (records start with the property name and end with the expected texture
// dimension; bind points are the program's), its loose parameters and its program.
struct ComputeShaderKernel : ComputeKernelResources
{
    core::string name;
    std::vector<ComputeShaderParam> looseParams; // parameters outside constant buffers
    ComputeProgram* program = nullptr;           // null: the kernel failed to compile
};

struct ComputeShaderVariant
{
    int32_t renderer = 0;
    int32_t level = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    uint8_t flag = 0;
};

/// Finds the texture behind a TextureID (installed by the texture code); used to test the memoryless and
/// random-write flags of textures bound to kernels.
using ComputeTextureLookup = Texture* (*)(TextureID id);
void SetComputeTextureLookup(ComputeTextureLookup lookup);

class ComputeShader : public NamedObject
{
public:
    explicit ComputeShader(MemLabelId label);
    ~ComputeShader() override;
    const Type* GetType() const override { return TypeOf<ComputeShader>(); }

    /// The loader's tables; a variant whose kernels or buffers exceed the binding limits is refused.
    bool AddVariant(const ComputeShaderVariant& variant);
    /// Creates a kernel's program on the device from its code and lets the device fill the kernel's resource
    /// lists, bind points and thread-group size from the linked program (its constant buffers and loose
    /// parameters join the variant's). False when the device builds no program; the kernel then stays invalid.
    /// The program is destroyed with the compute shader.
    bool CreateKernelProgram(size_t variant, size_t kernel, const uint8_t* code, size_t size);
    /// Chooses the variant for a renderer kind and level (kind 24: the running device) and makes it current.
    ComputeShaderVariant& GetCompatibleVariant(int rendererKind, int level);
    /// Makes the running device's variant current: kernel states, constant data and the unset lists.
    void SelectVariant(int rendererKind, int level);

    bool SetValueParam(int32_t name, int byteSize, const void* data, bool fromGlobals);
    bool SetTextureParam(uint32_t kernel, int32_t name, TextureID id, int dimension, bool fromGlobals, bool requireRandomWrite);
    bool SetBufferParam(uint32_t kernel, int32_t name, ComputeBufferID id, bool fromGlobals);
    bool DispatchComputeShader(uint32_t kernel, int x, int y, int z, const ShaderPropertySheet* globals);
    bool DispatchComputeShaderIndirect(uint32_t kernel, ComputeBufferID args, uint32_t argsOffset,
                                       const ShaderPropertySheet* globals);

    const std::vector<ComputeShaderVariant>& GetVariants() const { return m_Variants; }
    uint32_t GetKernelCount() const { return static_cast<uint32_t>(m_KernelStates.size()); }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const ComputeShaderKernelState& GetKernelState(uint32_t kernel) const { return m_KernelStates[kernel]; }
    const dynamic_array<uint8_t>& GetConstantData() const { return m_ConstantData; }

private:
    void ReleaseDeviceResources();
    void ApplyVariant(int index);
    bool PrepareDispatch(uint32_t kernel, const ShaderPropertySheet* globals);
    bool ValidateKernel(uint32_t kernel);
    void SetValuesFromGlobals(const ShaderPropertySheet& globals);
    void ClearKernelDirtyBits(uint32_t kernel);
    const ComputeShaderParam* FindConstantParam(int32_t name, int* bufferIndex) const;

    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<ComputeProgram*> m_OwnedPrograms;
    int m_Current = -1;
    std::vector<ComputeShaderKernelState> m_KernelStates;
    dynamic_array<uint8_t> m_ConstantData;
    uint32_t m_DirtyMask = 0;
    int32_t m_BufferOffsets[kMaxComputeConstantBuffers] = {};
    int32_t m_BufferSizes[kMaxComputeConstantBuffers] = {};
    uint32_t m_BufferIDs[kMaxComputeConstantBuffers] = {};
    std::set<int32_t> m_UnsetGlobals;
    std::vector<std::map<int32_t, int>> m_UnsetKernelInputs; // name to kind: 3 texture, 4 buffer
};

class ComputeBuffer
{
public:
    ComputeBuffer(uint64_t count, uint64_t stride, uint32_t typeFlags);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    void SetData(const void* data, size_t bytes, size_t byteOffset);
    void SetCounterValue(uint32_t value);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffsetBytes);

    ComputeBufferID GetBufferID() const { return m_BufferID; }
    GfxBuffer* GetGfxBuffer() const { return m_Buffer; }
    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }

    /// The device target bits of script buffer type bits.
    static uint32_t GetTargetFlags(uint32_t typeFlags);
    /// Buffers alive, newest first.
    static ComputeBuffer* GetFirstBuffer();
    ComputeBuffer* GetNextBuffer() const { return m_Next; }

private:
    void CreateGpuBuffer();

    uint64_t m_Count;
    uint64_t m_Stride;
    ComputeBufferID m_BufferID;
    uint32_t m_TypeFlags;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBuffer* m_Previous = nullptr;
    ComputeBuffer* m_Next = nullptr;
};
