// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/GUIClipShaders.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Tools/DataBuilder/ColourShader.h"

namespace
{
// Builds the parsed form and the GLSL text of the immediate-mode GUI's three shaders, which share
// one source body and one render state. BuildGUIClipShader stores the chosen name in the parsed
// form, and that stored name is what later selects the variant: GetGUIClipShaderGLSL compares it
// and puts the matching define in front of the body. A shader therefore has to be built before its
// source is asked for or it is added to a writer, and renaming the parsed form changes the code it
// gets.
constexpr int32_t kGUIClipShaderGLSLProgramType = 4; // the program type the OpenGL ES 3 device compiles
// The stage numbers serve both as indexes into a pass's m_Programs and as bit positions in its
// m_ProgramMask, so the two uses have to change together.
constexpr int kGUIClipShaderVertexStage = 1;
constexpr int kGUIClipShaderFragmentStage = 2;

// GUI vertices are in GUI space once the world and view matrices have placed them (a text mesh is moved by the
// view matrix); the clip matrix maps that space onto the clip texture.
const char kGUIClipShaderBody[] = "#ifdef VERTEX\n"
                                  "in highp vec4 in_POSITION0;\n"
                                  "in mediump vec4 in_COLOR0;\n"
                                  "in highp vec2 in_TEXCOORD0;\n"
                                  "uniform highp mat4 korva_ObjectToWorld;\n"
                                  "uniform highp mat4 korva_MatrixV;\n"
                                  "uniform highp mat4 korva_MatrixVP;\n"
                                  "uniform highp mat4 korva_GUIClipTextureMatrix;\n"
                                  "out mediump vec4 vs_Color;\n"
                                  "out highp vec2 vs_TexCoord;\n"
                                  "out highp vec2 vs_ClipCoord;\n"
                                  "void main() {\n"
                                  "  highp vec4 world = korva_ObjectToWorld * in_POSITION0;\n"
                                  "  vs_Color = in_COLOR0;\n"
                                  "  vs_TexCoord = in_TEXCOORD0;\n"
                                  "  vs_ClipCoord = (korva_GUIClipTextureMatrix * (korva_MatrixV * world)).xy;\n"
                                  "  gl_Position = korva_MatrixVP * world;\n"
                                  "}\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "uniform lowp sampler2D _MainTex;\n"
                                  "uniform lowp sampler2D _GUIClipTexture;\n"
                                  "uniform mediump vec4 _Color;\n"
                                  "uniform mediump float _ManualTex2SRGB;\n"
                                  "in mediump vec4 vs_Color;\n"
                                  "in highp vec2 vs_TexCoord;\n"
                                  "in highp vec2 vs_ClipCoord;\n"
                                  "out mediump vec4 fragColor;\n"
                                  "void main() {\n"
                                  "  mediump vec4 sampled = texture(_MainTex, vs_TexCoord);\n"
                                  "  mediump vec4 tint = vs_Color * _Color;\n"
                                  "#ifdef KORVA_GUI_UNCLIPPED\n"
                                  "  fragColor = sampled * vs_Color * 2.0;\n"
                                  "#else\n"
                                  "#ifdef KORVA_GUI_TEXT\n"
                                  "  mediump vec4 colour = vec4(tint.rgb, tint.a * sampled.a);\n"
                                  "#else\n"
                                  "  if (_ManualTex2SRGB != 0.0)\n"
                                  "    sampled.rgb = pow(sampled.rgb, vec3(2.2));\n"
                                  "  mediump vec4 colour = sampled * tint;\n"
                                  "#endif\n"
                                  "  colour.a *= texture(_GUIClipTexture, vs_ClipCoord).a;\n"
                                  "  fragColor = colour;\n"
                                  "#endif\n"
                                  "}\n"
                                  "#endif\n";

bool GUIClipShaderIsText(const Shader& shader)
{
    return shader.GetParsedForm()->m_Name == kGUITextureClipTextShaderName;
}

// In this variant the drawn colour depends on neither the clip texture, "_Color" nor
// "_ManualTex2SRGB": the body writes texture × vertex colour × 2 instead.
bool GUIClipShaderIsUnclipped(const Shader& shader)
{
    return shader.GetParsedForm()->m_Name == kGUITextureShaderName;
}

// The render states set by BuildGUIClipShader all go through here, so each carries the name -1
// beside its number.
SerializedShaderFloatValue GUIClipShaderStateValue(float value)
{
    SerializedShaderFloatValue result(value);
    result.name = -1;
    return result;
}

SerializedProperty GUIClipShaderProperty(const char* name, const char* description, int32_t type, float x, float y, float z,
                                         float w)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = type;
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
    // A texture's default is given by name, not by the four floats. White counts as 1 in the
    // body's products, so it leaves the tint as it is.
    if (type == kSerializedPropTexture)
        property.m_DefTexture.m_DefaultName = "white";
    return property;
}
} // namespace

bool IsGUIClipShaderName(const char* name)
{
    // The null test has to come first, because strcmp on a null pointer is undefined.
    return name != nullptr &&
           (std::strcmp(name, kGUITextureClipShaderName) == 0 || std::strcmp(name, kGUITextureClipTextShaderName) == 0 ||
            std::strcmp(name, kGUITextureShaderName) == 0);
}

bool BuildGUIClipShader(Shader& shader, const char* name)
{
    // Leaves before the parsed form is touched, so a refused name keeps the shader as it was.
    if (!IsGUIClipShaderName(name))
        return false;
    SerializedShader& parsed = *shader.GetParsedForm();
    // Starts from an empty form: the properties and the sub-shader are appended below, so building
    // the same shader twice would otherwise double them.
    parsed = SerializedShader();
    parsed.m_Name = name;
    std::vector<SerializedProperty>& props = parsed.m_PropInfo.m_Props;
    // The property names have to equal the uniform names in kGUIClipShaderBody. "_GUIClipTexture"
    // is not listed, being a global and not a value of the material.
    props.push_back(GUIClipShaderProperty("_MainTex", "Texture", kSerializedPropTexture, 0.0f, 0.0f, 0.0f, 0.0f));
    props.push_back(GUIClipShaderProperty("_Color", "Colour", kSerializedPropColor, 1.0f, 1.0f, 1.0f, 1.0f));
    props.push_back(GUIClipShaderProperty("_ManualTex2SRGB", "Convert To Linear", kSerializedPropFloat, 0.0f, 0.0f, 0.0f, 0.0f));

    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "DEFAULT";
    SerializedShaderState& state = pass.m_State;
    // Source-alpha blending over what is drawn, in drawing order: no depth test or writes, no culling.
    state.rtBlend[0].srcBlend = GUIClipShaderStateValue(5.0f);
    // The clipping relies on this blending. The body discards nothing and only multiplies alpha by
    // the clip texture's alpha, so a pixel with clip alpha 0 vanishes because it blends in with no
    // weight.
    state.rtBlend[0].destBlend = GUIClipShaderStateValue(10.0f);
    state.rtBlend[0].srcBlendAlpha = GUIClipShaderStateValue(5.0f);
    state.rtBlend[0].destBlendAlpha = GUIClipShaderStateValue(10.0f);
    state.rtBlend[0].colMask = GUIClipShaderStateValue(15.0f);
    state.zWrite = GUIClipShaderStateValue(0.0f);
    state.zTest = GUIClipShaderStateValue(8.0f);
    state.culling = GUIClipShaderStateValue(0.0f);
    // Bits 1 and 2, so 2 | 4 = 6: one bit for each stage that the loop below fills.
    pass.m_ProgramMask = (1u << kGUIClipShaderVertexStage) | (1u << kGUIClipShaderFragmentStage);
    for (int stage : {kGUIClipShaderVertexStage, kGUIClipShaderFragmentStage})
    {
        SerializedSubProgram program;
        program.m_GpuProgramType = kGUIClipShaderGLSLProgramType;
        // Both stages point at entry 0, because one text holds both of them between its VERTEX and
        // FRAGMENT conditions and AddGUIClipShaderAsset passes a list of just that one text.
        program.m_BlobIndex = 0;
        pass.m_Programs[stage].m_SubPrograms.push_back(program);
    }
    SerializedSubShader subShader;
    // The pass is copied into the sub-shader and the sub-shader into the form, so a change to
    // `pass` or `state` from here on would not reach the shader.
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    return true;
}

std::string GetGUIClipShaderGLSL(const Shader& shader)
{
    // GLSL ES wants the version directive before anything else, and the defines have to precede
    // the body whose conditions read them. VERTEX and FRAGMENT are not defined here, as the text
    // serves both stages.
    std::string code = "#version 300 es\n";
    // At most one of the two names matches. "Hidden/Internal-GUITextureClip" gets neither define
    // and so takes the body's path of texture × tint × clip alpha.
    if (GUIClipShaderIsText(shader))
        code += "#define KORVA_GUI_TEXT 1\n";
    if (GUIClipShaderIsUnclipped(shader))
        code += "#define KORVA_GUI_UNCLIPPED 1\n";
    return code + kGUIClipShaderBody;
}

// Expects a shader that BuildGUIClipShader has filled. The name is not checked here, and the text
// made for any name other than the text and unclipped ones is that of the plain clip variant.
bool AddGUIClipShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader)
{
    return AddCodeShaderAssetWithPrograms(writer, localID, shader, {GetGUIClipShaderGLSL(shader)});
}
