// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/ColourShader.h"

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"

namespace
{
constexpr int32_t kGLSLProgramType = 4; // the program type the OpenGL ES 3 device compiles
constexpr int kVertexStage = 1;
constexpr int kFragmentStage = 2;

// Positions through the object's and the camera's matrices; the colour is lit by a fixed light from above and in
// front, never darker than the ambient part.
const char kColourShaderCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "out mediump float vs_Light;\n"
    "void main() {\n"
    "  highp vec3 normal = normalize(mat3(korva_ObjectToWorld) * in_NORMAL0);\n"
    "  vs_Light = 0.55 + 0.45 * max(dot(normal, normalize(vec3(0.3, 0.8, -0.5))), 0.0);\n"
    "  gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _Color;\n"
    "in mediump float vs_Light;\n"
    "out mediump vec4 fragColor;\n"
    "void main() { fragColor = vec4(_Color.rgb * vs_Light, _Color.a); }\n"
    "#endif\n";

// The built-in error shader: what a shader that cannot run on the device falls back to, in plain magenta so that
// it stands out.
const char kErrorShaderCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "void main() { gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out mediump vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n"
    "#endif\n";

// One pass whose vertex and fragment programs are entry 0 of the program blob (the stage macro picks the half).
SerializedSubShader MakeOnePassSubShader(const char* passName)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = passName;
    pass.m_ProgramMask = (1u << kVertexStage) | (1u << kFragmentStage);
    for (int stage : {kVertexStage, kFragmentStage})
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kGLSLProgramType;
        variant.m_BlobIndex = 0;
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    return subShader;
}

// The stored fields of a Shader in their order, with the program container filled: the shader's own write leaves
// the container empty (a loaded shader keeps no code to write back).
struct StoredColourShader
{
    Shader* shader = nullptr;
    ShaderBlobContainer container;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        shader->NamedObject::Transfer(transfer);
        transfer.Transfer(*shader->GetParsedForm(), "m_ParsedForm");
        transfer.Transfer(container.platforms, "platforms");
        transfer.Transfer(container.offsets, "offsets");
        transfer.Transfer(container.compressedLengths, "compressedLengths");
        transfer.Transfer(container.decompressedLengths, "decompressedLengths");
        transfer.Transfer(container.compressedBlob, "compressedBlob");
        transfer.Transfer(shader->m_Dependencies, "m_Dependencies");
        transfer.Transfer(shader->m_NonModifiableTextures, "m_NonModifiableTextures");
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
        transfer.Align();
    }
};
} // namespace

void BuildColourShader(Shader& shader)
{
    SerializedShader& parsed = *shader.GetParsedForm();
    parsed = SerializedShader();
    parsed.m_Name = kColourShaderName;
    SerializedProperty colour;
    colour.m_Name = "_Color";
    colour.m_Description = "Colour";
    colour.m_Type = kSerializedPropColor;
    colour.m_DefValue[0] = colour.m_DefValue[1] = colour.m_DefValue[2] = colour.m_DefValue[3] = 1.0f;
    parsed.m_PropInfo.m_Props.push_back(colour);
    parsed.m_SubShaders.push_back(MakeOnePassSubShader("COLOUR"));
}

void BuildErrorShader(Shader& shader)
{
    SerializedShader& parsed = *shader.GetParsedForm();
    parsed = SerializedShader();
    parsed.m_Name = kErrorShaderName;
    parsed.m_SubShaders.push_back(MakeOnePassSubShader("ERROR"));
}

bool AddCodeShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader)
{
    const bool isError = shader.GetParsedForm()->m_Name == kErrorShaderName;
    return AddCodeShaderAssetWithPrograms(writer, localID, shader, {isError ? kErrorShaderCode : kColourShaderCode});
}

bool AddCodeShaderAssetWithPrograms(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader,
                                    const std::vector<std::string>& programs)
{
    std::vector<std::vector<uint8_t>> entries;
    for (const std::string& code : programs)
    {
        ShaderBlobEntry entry;
        entry.programType = kGLSLProgramType;
        entry.code.assign(code.begin(), code.end());
        entries.push_back(WriteSubProgramBlobEntry(entry));
    }
    StoredColourShader stored;
    stored.shader = &shader;
    AddShaderBlobPlatform(stored.container, GetShaderCompilerPlatform(kGfxRendererOpenGLES3x), BuildShaderProgramBlob(entries));

    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    BinaryWriteTransfer transfer(kNoTransferFlags, shader.GetMemoryLabel());
    transfer.GetStream().Init(blocks);
    transfer.TransferWithTypeString(stored, "Base", "Shader", kNoMetaFlags);
    transfer.GetStream().Finish();
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(blocks.GetLength());
    MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
    reader.ReadDirect(data.data(), 0, data.size());
    return writer.AddObjectData(localID, writer.FindOrAddTypeOfObject(shader), data.data(), static_cast<uint32_t>(data.size()));
}
