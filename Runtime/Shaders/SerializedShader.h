// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The parsed form of a shader asset as it is stored: properties, subshaders, passes, render state and, per pass
// and stage, the compiled variants with their parameter tables. Plain records, each with one `Transfer` for
// every transfer kind (instantiated in SerializedShader.cpp). Property names of state values are held as
// FastPropertyName ids and tags as ShaderTagID pairs in memory; the stored form holds their texts.
// A record tree belongs to one shader and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct SerializedShaderFloatValue
{
    float val = 0.0f;
    int32_t name = -1; // FastPropertyName id; -1: no property (stored as "<noninit>")

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float value) : val(value) {}
    static const char* GetTypeString() { return "SerializedShaderFloatValue"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    int32_t name = -1;

    static const char* GetTypeString() { return "SerializedShaderVectorValue"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f}, destBlend, srcBlendAlpha{1.0f}, destBlendAlpha, blendOp, blendOpAlpha,
        colMask{15.0f};

    static const char* GetTypeString() { return "SerializedShaderRTBlendState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;

    static const char* GetTypeString() { return "SerializedStencilOp"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Tag-name id to tag-value id; stored as texts sorted by key.
struct SerializedTagMap
{
    ShaderTagMap tags;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderState
{
    static constexpr int kRenderTargetCount = 8;

    core::string m_Name;
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedShaderRTBlendState rtBlend[kRenderTargetCount];
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef, fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = -1;
    int32_t gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
    bool rtSeparateBlend = false;

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Parameter records: the name exists only in memory; `m_NameIndex` indexes the pass's name table.
struct VectorParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_Dim = 0;

    static const char* GetTypeString() { return "VectorParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MatrixParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_RowCount = 0;

    static const char* GetTypeString() { return "MatrixParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedTextureParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0;
    bool m_MultiSampled = false;
    int32_t m_Dim = 0;

    static const char* GetTypeString() { return "TextureParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BufferBinding
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;

    static const char* GetTypeString() { return "BufferBinding"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedUAVParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;

    static const char* GetTypeString() { return "UAVParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SamplerParameter
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "SamplerParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedStructParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_StructSize = 0;
    std::vector<VectorParameter> m_VectorMembers;
    std::vector<MatrixParameter> m_MatrixMembers;

    static const char* GetTypeString() { return "StructParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedConstantBuffer
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<SerializedStructParameter> m_StructParams;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ConstantBuffer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ShaderBindChannel
{
    int32_t source = 0;
    int32_t target = 0;

    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ParserBindChannels
{
    std::vector<ShaderBindChannel> m_Channels;
    uint32_t m_SourceMap = 0;

    /// Adds or replaces the binding of `target` (-1 adds none); marks bit (source mod 32) of the source map.
    void Bind(int32_t source, int32_t target);
    static const char* GetTypeString() { return "ParserBindChannels"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedSubProgram
{
    SerializedSubProgram();

    int32_t m_ShaderHardwareTier = 3; // 0..2 one tier; larger: every tier
    int32_t m_GpuProgramType = 0;
    int32_t m_ShaderRequirements = 0;
    dynamic_array<uint8_t> m_Code; // only in memory: the GPU code read from a blob entry
    uint32_t m_BlobIndex = 0xFFFFFFFFu;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices;
    ShaderKeywordSet m_KeywordSet; // only in memory: rebuilt from m_KeywordIndices
    std::vector<VectorParameter> m_VectorParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<SerializedTextureParameter> m_TextureParams;
    std::vector<SerializedUAVParameter> m_UAVParams;
    std::vector<BufferBinding> m_BufferParams;
    std::vector<SerializedConstantBuffer> m_ConstantBuffers;
    std::vector<BufferBinding> m_ConstantBufferBindings;
    std::vector<SamplerParameter> m_Samplers;

    // Parameter adders: vectors and matrices go into a struct of the last constant buffer (name "Struct.member"),
    // else into the last constant buffer, else into the loose lists.
    void AddVectorParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type, int32_t columns);
    void AddMatrixParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type, int32_t rows);
    void AddTextureParam(const core::string& name, int32_t index, int32_t samplerIndex, bool multiSampled, int32_t dimension);
    void AddBufferParam(const core::string& name, int32_t index);
    void AddConstantBufferBinding(const core::string& name, int32_t index);
    void AddUAVParam(const core::string& name, int32_t index, int32_t originalIndex);
    void AddSamplerParam(uint32_t sampler, int32_t bindPoint);
    void AddConstantBuffer(const core::string& name, int32_t size);
    void AddStructParam(const core::string& name, int32_t index, int32_t arraySize, int32_t structSize);

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedProgram
{
    std::vector<SerializedSubProgram> m_SubPrograms;

    static const char* GetTypeString() { return "SerializedProgram"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

struct SerializedPass
{
    static constexpr int kStageCount = 6; // slot 0 unused; 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain

    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    SerializedProgram m_Programs[kStageCount];
    bool m_HasInstancingVariant = false;
    bool m_HasProceduralInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;
    std::map<core::string, int32_t> m_NameIndices;

    static const char* GetTypeString() { return "SerializedPass"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedSubShader
{
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;

    static const char* GetTypeString() { return "SerializedSubShader"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 1;

    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

enum SerializedPropertyType : int32_t
{
    kSerializedPropColor = 0,
    kSerializedPropVector = 1,
    kSerializedPropFloat = 2,
    kSerializedPropRange = 3,
    kSerializedPropTexture = 4,
};

struct SerializedProperty
{
    core::string m_Name;
    core::string m_Description;
    std::vector<core::string> m_Attributes;
    int32_t m_Type = 0;
    uint32_t m_Flags = 0; // bit 4 HDR, bit 5 gamma
    float m_DefValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty m_DefTexture;

    static const char* GetTypeString() { return "SerializedProperty"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedProperties
{
    std::vector<SerializedProperty> m_Props;

    static const char* GetTypeString() { return "SerializedProperties"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShaderDependency
{
    core::string from;
    core::string to;

    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;

    static const char* GetTypeString() { return "SerializedShader"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// Before a pass is written: rebuilds its name table from the parameter names and keyword sets of the present
/// stages, renumbers every `m_NameIndex` and rebuilds every `m_KeywordIndices`.
void BuildPassNameIndices(SerializedPass& pass);
/// After a pass is read: restores parameter names from `m_NameIndex` and keyword sets from `m_KeywordIndices`.
void RestorePassNames(SerializedPass& pass);
