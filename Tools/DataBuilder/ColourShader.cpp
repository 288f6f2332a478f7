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

// The base pass: the material's colour lit by the main directional light (_WorldSpaceLightPos0 holds the direction
// towards it, _LightColor0 its colour) over the ambient light of the object's spherical harmonics. The harmonics
// are linear; the game renders in the gamma colour space, so their sum is gamma encoded before it is added. Its
// "SHADOWS_DEPTH" variant (the same code with the macro defined) scales the main light by _LightShadowData.x where
// the point lies behind the depth the main light's shadow map holds (window depth, 0..1).
const char kColourShaderCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "out highp vec3 vs_Normal;\n"
    "#ifdef SHADOWS_DEPTH\n"
    "uniform highp mat4 korva_WorldToShadow0;\n"
    "out highp vec4 vs_Shadow;\n"
    "#endif\n"
    "void main() {\n"
    "  highp vec4 world = korva_ObjectToWorld * in_POSITION0;\n"
    "  vs_Normal = mat3(korva_ObjectToWorld) * in_NORMAL0;\n"
    "#ifdef SHADOWS_DEPTH\n"
    "  vs_Shadow = korva_WorldToShadow0 * world;\n"
    "#endif\n"
    "  gl_Position = korva_MatrixVP * world;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#ifdef SHADOWS_DEPTH\n"
    "uniform highp sampler2D _ShadowMapTexture;\n"
    "uniform highp vec4 _LightShadowData;\n"
    "in highp vec4 vs_Shadow;\n"
    "#endif\n"
    "uniform mediump vec4 _Color;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform mediump vec4 _LightColor0;\n"
    "uniform mediump vec4 korva_SHAr;\n"
    "uniform mediump vec4 korva_SHAg;\n"
    "uniform mediump vec4 korva_SHAb;\n"
    "uniform mediump vec4 korva_SHBr;\n"
    "uniform mediump vec4 korva_SHBg;\n"
    "uniform mediump vec4 korva_SHBb;\n"
    "uniform mediump vec4 korva_SHC;\n"
    "in highp vec3 vs_Normal;\n"
    "out mediump vec4 fragColor;\n"
    "mediump vec3 AmbientSH(highp vec3 n) {\n"
    "  highp vec4 n1 = vec4(n, 1.0);\n"
    "  highp vec4 quadratic = n.xyzz * n.yzzx;\n"
    "  return vec3(dot(korva_SHAr, n1), dot(korva_SHAg, n1), dot(korva_SHAb, n1)) +\n"
    "         vec3(dot(korva_SHBr, quadratic), dot(korva_SHBg, quadratic), dot(korva_SHBb, quadratic)) +\n"
    "         korva_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
    "}\n"
    "mediump vec3 LinearToGamma(mediump vec3 c) {\n"
    "  return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));\n"
    "}\n"
    "void main() {\n"
    "  highp vec3 n = normalize(vs_Normal);\n"
    "  mediump vec3 ambient = LinearToGamma(AmbientSH(n));\n"
    "  mediump float diffuse = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);\n"
    "#ifdef SHADOWS_DEPTH\n"
    "  highp vec3 shadowCoord = vs_Shadow.xyz / vs_Shadow.w;\n"
    "  if (shadowCoord.z > texture(_ShadowMapTexture, shadowCoord.xy).r) diffuse *= _LightShadowData.x;\n"
    "#endif\n"
    "  fragColor = vec4(_Color.rgb * (ambient + diffuse * _LightColor0.rgb), _Color.a);\n"
    "}\n"
    "#endif\n";

// The additive pass of one pixel light, added onto the base: directional lights (w = 0) as in the base pass, point
// lights attenuated by the distance in light space (korva_WorldToLight scales the range to 1) along the curve the
// attenuation texture holds, faded to zero from 0.64 of the squared range. Its "SHADOWS_DEPTH" variant scales the
// light by _LightShadowData.x behind the depth of the light's shadow map (a spot light's is a perspective view: the
// coordinate is divided by w).
const char kColourAddShaderCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "out highp vec3 vs_Normal;\n"
    "out highp vec3 vs_World;\n"
    "#ifdef SHADOWS_DEPTH\n"
    "uniform highp mat4 korva_WorldToShadow0;\n"
    "out highp vec4 vs_Shadow;\n"
    "#endif\n"
    "void main() {\n"
    "  highp vec4 world = korva_ObjectToWorld * in_POSITION0;\n"
    "  vs_World = world.xyz;\n"
    "  vs_Normal = mat3(korva_ObjectToWorld) * in_NORMAL0;\n"
    "#ifdef SHADOWS_DEPTH\n"
    "  vs_Shadow = korva_WorldToShadow0 * world;\n"
    "#endif\n"
    "  gl_Position = korva_MatrixVP * world;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#ifdef SHADOWS_DEPTH\n"
    "uniform highp sampler2D _ShadowMapTexture;\n"
    "uniform highp vec4 _LightShadowData;\n"
    "in highp vec4 vs_Shadow;\n"
    "#endif\n"
    "uniform mediump vec4 _Color;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform mediump vec4 _LightColor0;\n"
    "uniform highp mat4 korva_WorldToLight;\n"
    "in highp vec3 vs_Normal;\n"
    "in highp vec3 vs_World;\n"
    "out mediump vec4 fragColor;\n"
    "void main() {\n"
    "  highp vec3 n = normalize(vs_Normal);\n"
    "  highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - vs_World * _WorldSpaceLightPos0.w);\n"
    "  highp vec3 lightSpace = (korva_WorldToLight * vec4(vs_World, 1.0)).xyz;\n"
    "  highp float d2 = dot(lightSpace, lightSpace);\n"
    "  highp float fade = d2 < 0.64 ? 1.0 : max((1.0 - d2) / 0.36, 0.0);\n"
    "  highp float attenuation = _WorldSpaceLightPos0.w == 0.0 ? 1.0 : fade / (1.0 + 25.0 * d2);\n"
    "  mediump float diffuse = max(dot(n, toLight), 0.0) * attenuation;\n"
    "#ifdef SHADOWS_DEPTH\n"
    "  highp vec3 shadowCoord = vs_Shadow.xyz / vs_Shadow.w;\n"
    "  if (shadowCoord.z > texture(_ShadowMapTexture, shadowCoord.xy).r) diffuse *= _LightShadowData.x;\n"
    "#endif\n"
    "  fragColor = vec4(_Color.rgb * _LightColor0.rgb * diffuse, 0.0);\n"
    "}\n"
    "#endif\n";

// The shadow-caster pass: depth only, seen from the light. The world position moves against its normal by the
// normal bias (korva_LightShadowBias.z, in world units) and the depth away from the light by the depth bias (.x, in
// clip units), so that lit surfaces do not shadow themselves.
const char kColourShadowCasterCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "uniform highp vec4 korva_LightShadowBias;\n"
    "void main() {\n"
    "  highp vec4 world = korva_ObjectToWorld * in_POSITION0;\n"
    "  highp vec3 n = mat3(korva_ObjectToWorld) * in_NORMAL0;\n"
    "  highp float length2 = dot(n, n);\n"
    "  if (length2 > 0.0) world.xyz -= n * inversesqrt(length2) * korva_LightShadowBias.z;\n"
    "  gl_Position = korva_MatrixVP * world;\n"
    "  gl_Position.z += korva_LightShadowBias.x * gl_Position.w;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out mediump vec4 fragColor;\n"
    "void main() { fragColor = vec4(0.0); }\n"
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

// A pass whose vertex and fragment programs are entry `blobIndex` of the program blob (the stage macro picks the
// half).
SerializedPass MakeCodePass(const char* passName, uint32_t blobIndex)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = passName;
    pass.m_ProgramMask = (1u << kVertexStage) | (1u << kFragmentStage);
    for (int stage : {kVertexStage, kFragmentStage})
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kGLSLProgramType;
        variant.m_BlobIndex = blobIndex;
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
    return pass;
}

// A lit pass's variant for its light's shadow: program entry `blobIndex`, chosen by "SHADOWS_DEPTH".
void AddShadowsDepthVariant(SerializedPass& pass, uint32_t blobIndex)
{
    constexpr uint16_t kShadowsDepthKeyword = 5;
    for (int stage : {kVertexStage, kFragmentStage})
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kGLSLProgramType;
        variant.m_BlobIndex = blobIndex;
        variant.m_KeywordIndices.push_back(kShadowsDepthKeyword);
        variant.m_KeywordSet.Enable(kShadowsDepthKeyword);
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
}

// `code` with `macro` defined right after its version line.
std::string WithMacro(const char* code, const char* macro)
{
    std::string text(code);
    const size_t afterVersion = text.find('\n') + 1;
    return text.insert(afterVersion, std::string("#define ") + macro + " 1\n");
}

SerializedSubShader MakeOnePassSubShader(const char* passName)
{
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(MakeCodePass(passName, 0));
    return subShader;
}

// The lit passes: the base pass (entry 0, its shadowed variant entry 3) tests and writes depth; each pixel light's
// additive pass (entry 1, its shadowed variant entry 4) adds its light where the base drew (depth less or equal, no depth writes); the
// shadow-caster pass (entry 2) writes depth into shadow maps and depth textures.
SerializedSubShader MakeLitSubShader()
{
    constexpr float kCompareLessEqual = 4.0f;
    constexpr float kBlendOne = 1.0f;
    SerializedPass base = MakeCodePass("FORWARD", 0);
    AddShadowsDepthVariant(base, 3);
    base.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("ForwardBase");
    base.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    base.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    SerializedPass add = MakeCodePass("FORWARD_DELTA", 1);
    AddShadowsDepthVariant(add, 4);
    add.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("ForwardAdd");
    add.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    add.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    add.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kBlendOne);
    add.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kBlendOne);
    SerializedPass caster = MakeCodePass("SHADOWCASTER", 2);
    caster.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("ShadowCaster");
    caster.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    caster.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(base);
    subShader.m_Passes.push_back(add);
    subShader.m_Passes.push_back(caster);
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
    parsed.m_SubShaders.push_back(MakeLitSubShader());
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
    if (isError)
        return AddCodeShaderAssetWithPrograms(writer, localID, shader, {kErrorShaderCode});
    return AddCodeShaderAssetWithPrograms(writer, localID, shader, {kColourShaderCode, kColourAddShaderCode, kColourShadowCasterCode,
                                                            WithMacro(kColourShaderCode, "SHADOWS_DEPTH"),
                                                            WithMacro(kColourAddShaderCode, "SHADOWS_DEPTH")},
                                          {{}, {}, {}, {"SHADOWS_DEPTH"}, {"SHADOWS_DEPTH"}});
}

bool AddCodeShaderAssetWithPrograms(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader,
                                    const std::vector<std::string>& programs,
                                    const std::vector<std::vector<std::string>>& programKeywords)
{
    std::vector<std::vector<uint8_t>> entries;
    for (size_t i = 0; i < programs.size(); ++i)
    {
        ShaderBlobEntry entry;
        entry.programType = kGLSLProgramType;
        entry.code.assign(programs[i].begin(), programs[i].end());
        if (i < programKeywords.size())
            for (const std::string& keyword : programKeywords[i])
                entry.keywords.emplace_back(keyword.c_str());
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
