// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/EffectShaders.h"

#include <algorithm>
#include <vector>

#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/EffectShaderParts.h"

namespace
{
namespace Props = KorvaEngine::ImageEffects::ShaderProperties;

constexpr int32_t kEffectShaderGLSLProgramType = 4; // the program type the OpenGL ES 3 device compiles
constexpr int kEffectShaderVertexStage = 1;
constexpr int kEffectShaderFragmentStage = 2;
constexpr float kEffectShaderCompareAlways = 8.0f;
constexpr float kEffectShaderBlendSourceAlpha = 5.0f;
constexpr float kEffectShaderBlendOneMinusSourceAlpha = 10.0f;
constexpr int kAntialiasingModeCount = 7;
constexpr int32_t kEffectShaderVolumeDimension = 3;

// The multi-tap blit's quad: one texture coordinate per tap in units 0 to 3.
const char kEffectFourTapVertex[] = "#ifdef VERTEX\n"
                                    "in highp vec4 in_POSITION0;\n"
                                    "in highp vec2 in_TEXCOORD0;\n"
                                    "in highp vec2 in_TEXCOORD1;\n"
                                    "in highp vec2 in_TEXCOORD2;\n"
                                    "in highp vec2 in_TEXCOORD3;\n"
                                    "uniform highp mat4 korva_ObjectToWorld;\n"
                                    "uniform highp mat4 korva_MatrixVP;\n"
                                    "out highp vec2 vs_Tap0;\n"
                                    "out highp vec2 vs_Tap1;\n"
                                    "out highp vec2 vs_Tap2;\n"
                                    "out highp vec2 vs_Tap3;\n"
                                    "void main() {\n"
                                    "  vs_Tap0 = in_TEXCOORD0;\n"
                                    "  vs_Tap1 = in_TEXCOORD1;\n"
                                    "  vs_Tap2 = in_TEXCOORD2;\n"
                                    "  vs_Tap3 = in_TEXCOORD3;\n"
                                    "  gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0);\n"
                                    "}\n"
                                    "#endif\n";

const char kEffectCopyMain[] = "void main() { fragColor = texture(_MainTex, vs_TexCoord); }\n";

// The blurs of the optimized blur and bloom: binomial kernels (1 6 15 20 15 6 1 and 1 4 6 4 1) along one axis,
// their taps |_Parameter.x| texels apart, so that every iteration spreads one texel further.
std::string EffectBlurMain(bool vertical, bool sevenTaps)
{
    const std::string direction = vertical ? "vec2(0.0, 1.0)" : "vec2(1.0, 0.0)";
    const std::string weights =
        sevenTaps ? "float[7](1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0)" : "float[5](1.0, 4.0, 6.0, 4.0, 1.0)";
    const std::string taps = sevenTaps ? "7" : "5";
    return std::string("uniform highp vec4 ") + Props::kBlurParameter + ";\n" +
           "void main() {\n"
           "  const highp float weights[" +
           taps + "] = " + weights + ";\n" + "  highp vec2 step = " + direction + " * abs(" + Props::kBlurParameter +
           ".x) * TexelSize();\n" +
           "  highp vec4 sum = vec4(0.0);\n"
           "  highp float total = 0.0;\n"
           "  for (int k = 0; k < " +
           taps + "; ++k) {\n" + "    sum += weights[k] * texture(_MainTex, vs_TexCoord + float(k - " + taps +
           " / 2) * step);\n" +
           "    total += weights[k];\n"
           "  }\n"
           "  fragColor = sum / total;\n"
           "}\n";
}

// Bloom: the composite adds the blurred bright parts scaled by the intensity (w); the down-sample keeps what lies
// above the threshold (z).
std::string EffectBloomCompositeMain()
{
    return std::string("uniform highp sampler2D ") + Props::kBloomTexture + ";\n" + "uniform highp vec4 " +
           Props::kBlurParameter + ";\n" +
           "void main() {\n"
           "  fragColor = texture(_MainTex, vs_TexCoord) + texture(" +
           Props::kBloomTexture + ", vs_TexCoord) * " + Props::kBlurParameter + ".w;\n" + "}\n";
}

std::string EffectBloomThresholdMain()
{
    return std::string("uniform highp vec4 ") + Props::kBlurParameter + ";\n" +
           "void main() { fragColor = max(texture(_MainTex, vs_TexCoord) - " + Props::kBlurParameter + ".z, vec4(0.0)); }\n";
}

// The cone-tap blur: the mean of the four taps the multi-tap blit places.
const char kEffectFourTapFragment[] =
    "#ifdef FRAGMENT\n"
    "uniform highp sampler2D _MainTex;\n"
    "in highp vec2 vs_Tap0;\n"
    "in highp vec2 vs_Tap1;\n"
    "in highp vec2 vs_Tap2;\n"
    "in highp vec2 vs_Tap3;\n"
    "out highp vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = 0.25 * (texture(_MainTex, vs_Tap0) + texture(_MainTex, vs_Tap1) + texture(_MainTex, vs_Tap2) +\n"
    "                      texture(_MainTex, vs_Tap3));\n"
    "}\n";

// Grayscale: the luminance shifted by the ramp offset, tinted by the ramp's colour there (white without a ramp).
std::string EffectGrayscaleMain()
{
    return std::string("uniform highp sampler2D ") + Props::kRampTexture + ";\n" + "uniform highp float " + Props::kRampOffset +
           ";\n" +
           "void main() {\n"
           "  highp vec4 c = texture(_MainTex, vs_TexCoord);\n"
           "  highp float grey = clamp(dot(c.rgb, vec3(0.299, 0.587, 0.114)) + " +
           Props::kRampOffset + ", 0.0, 1.0);\n" + "  fragColor = vec4(grey * texture(" + Props::kRampTexture +
           ", vec2(grey, 0.5)).rgb, c.a);\n" + "}\n";
}

// Ramp colour correction: each channel looked up in the same channel of the ramp.
std::string EffectRampMain()
{
    return std::string("uniform highp sampler2D ") + Props::kRampTexture + ";\n" +
           "void main() {\n"
           "  highp vec4 c = texture(_MainTex, vs_TexCoord);\n"
           "  fragColor = vec4(texture(" +
           Props::kRampTexture + ", vec2(c.r, 0.5)).r, texture(" + Props::kRampTexture + ", vec2(c.g, 0.5)).g,\n" +
           "                   texture(" + Props::kRampTexture + ", vec2(c.b, 0.5)).b, c.a);\n" + "}\n";
}

// Sepia: the luminance tinted brown.
const char kEffectSepiaMain[] = "void main() {\n"
                                "  highp vec4 c = texture(_MainTex, vs_TexCoord);\n"
                                "  highp float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
                                "  fragColor = vec4(clamp(grey * vec3(1.07, 0.74, 0.43), 0.0, 1.0), c.a);\n"
                                "}\n";

// Colour inversion: each colour channel c as 1 - c, alpha kept.
const char kEffectInvertMain[] = "void main() {\n"
                                 "  highp vec4 c = texture(_MainTex, vs_TexCoord);\n"
                                 "  fragColor = vec4(vec3(1.0) - c.rgb, c.a);\n"
                                 "}\n";

// Twirl: inside the radius the offset from the centre is turned by the rotation matrix, fully at the centre and
// not at all at the radius. Vortex: the offset is turned by the angle (radians) scaled the same way.
std::string EffectRotationMain(bool vortex)
{
    std::string code = std::string("uniform highp mat4 ") + Props::kRotation + ";\n" + "uniform highp vec4 " +
                       Props::kCentreRadius + ";\n" + "uniform highp float " + Props::kAngle + ";\n" + "void main() {\n" +
                       "  highp vec2 offset = vs_TexCoord - " + Props::kCentreRadius + ".xy;\n" +
                       "  highp float falloff = max(1.0 - length(offset / " + Props::kCentreRadius + ".zw), 0.0);\n";
    if (vortex)
        code += std::string("  highp float a = ") + Props::kAngle + " * falloff;\n" +
                "  highp vec2 turned = vec2(cos(a) * offset.x - sin(a) * offset.y, sin(a) * offset.x + cos(a) * offset.y);\n";
    else
        code +=
            std::string("  highp vec2 turned = mix(offset, (") + Props::kRotation + " * vec4(offset, 0.0, 0.0)).xy, falloff);\n";
    return code + "  fragColor = texture(_MainTex, " + Props::kCentreRadius + ".xy + turned);\n}\n";
}

// Antialiasing: where the luminance of the four neighbours (`distance` texels away) spans more than the threshold,
// the pixel is blended towards their mean by the edge's contrast times the sharpness.
std::string EffectEdgeBlendMain(const std::string& distance)
{
    return std::string("uniform highp float ") + Props::kEdgeThresholdMin + ";\n" + "uniform highp float " +
           Props::kEdgeThreshold + ";\n" + "uniform highp float " + Props::kEdgeSharpness + ";\n" + "uniform highp float " +
           Props::kOffsetScale + ";\n" + "uniform highp float " + Props::kBlurRadius + ";\n" +
           "highp float Luma(highp vec4 c) { return dot(c.rgb, vec3(0.299, 0.587, 0.114)); }\n"
           "void main() {\n"
           "  highp vec2 d = (" +
           distance + ") * TexelSize();\n" +
           "  highp vec4 c = texture(_MainTex, vs_TexCoord);\n"
           "  highp vec4 n = texture(_MainTex, vs_TexCoord + vec2(0.0, d.y));\n"
           "  highp vec4 s = texture(_MainTex, vs_TexCoord - vec2(0.0, d.y));\n"
           "  highp vec4 e = texture(_MainTex, vs_TexCoord + vec2(d.x, 0.0));\n"
           "  highp vec4 w = texture(_MainTex, vs_TexCoord - vec2(d.x, 0.0));\n"
           "  highp float lo = min(min(min(Luma(n), Luma(s)), min(Luma(e), Luma(w))), Luma(c));\n"
           "  highp float hi = max(max(max(Luma(n), Luma(s)), max(Luma(e), Luma(w))), Luma(c));\n"
           "  highp float contrast = hi - lo;\n"
           "  if (contrast < max(" +
           Props::kEdgeThresholdMin + ", hi * " + Props::kEdgeThreshold + ")) {\n" +
           "    fragColor = c;\n"
           "    return;\n"
           "  }\n"
           "  highp float blend = 0.5 * clamp(contrast * " +
           Props::kEdgeSharpness + ", 0.0, 1.0);\n" +
           "  fragColor = vec4(mix(c.rgb, 0.25 * (n.rgb + s.rgb + e.rgb + w.rgb), blend), c.a);\n"
           "}\n";
}

// The first pass of antialiasing mode 6: the luminance kept in alpha for the passes after it.
const char kEffectLumaToAlphaMain[] = "void main() {\n"
                                      "  highp vec4 c = texture(_MainTex, vs_TexCoord);\n"
                                      "  fragColor = vec4(c.rgb, dot(c.rgb, vec3(0.299, 0.587, 0.114)));\n"
                                      "}\n";

std::vector<std::string> EffectBlurPasses(bool sevenTaps)
{
    return {EffectBlitPass(EffectBlurMain(true, sevenTaps)), EffectBlitPass(EffectBlurMain(false, sevenTaps))};
}

// The definition of the shader named `name`; false for a name that is none of the effects'.
bool FindEffectShaderDefinition(const std::string& name, EffectShaderDefinition& out)
{
    const EffectShaderProperty parameter{Props::kBlurParameter, kSerializedPropVector, {}};
    const EffectShaderProperty ramp{Props::kRampTexture, kSerializedPropTexture, {}};
    out = EffectShaderDefinition();
    out.properties.push_back(kEffectMainTexture);
    auto append = [&out](std::vector<std::string> passes) { out.passes.insert(out.passes.end(), passes.begin(), passes.end()); };
    if (name == kBlitCopyShaderName || name == kSepiaToneShaderName)
        out.passes = {EffectBlitPass(name == kBlitCopyShaderName ? kEffectCopyMain : kEffectSepiaMain)};
    else if (name == kInvertColoursShaderName)
        out.passes = {EffectBlitPass(kEffectInvertMain)};
    else if (name == kBlurOptimizedShaderName)
    {
        // 0 down-sample, 1/2 the seven-tap blur (vertical, horizontal), 3/4 the five-tap blur.
        out.properties.push_back(parameter);
        out.passes = {EffectBlitPass(kEffectCopyMain)};
        append(EffectBlurPasses(true));
        append(EffectBlurPasses(false));
    }
    else if (name == kBloomOptimizedShaderName)
    {
        // 0 composite, 1 down-sample above the threshold, 2/3 the seven-tap blur, 4/5 the five-tap blur.
        out.properties.push_back(parameter);
        out.properties.push_back({Props::kBloomTexture, kSerializedPropTexture, {}});
        out.passes = {EffectBlitPass(EffectBloomCompositeMain()), EffectBlitPass(EffectBloomThresholdMain())};
        append(EffectBlurPasses(true));
        append(EffectBlurPasses(false));
    }
    else if (name == kConeTapBlurShaderName)
        out.passes = {std::string("#version 300 es\n") + kEffectFourTapVertex + kEffectFourTapFragment + "#endif\n"};
    else if (name == kGrayscaleShaderName)
    {
        out.properties.push_back(ramp);
        out.properties.push_back({Props::kRampOffset, kSerializedPropFloat, {}});
        out.passes = {EffectBlitPass(EffectGrayscaleMain())};
    }
    else if (name == kColorCorrectionRampShaderName)
    {
        out.properties.push_back(ramp);
        out.passes = {EffectBlitPass(EffectRampMain())};
    }
    else if (name == kTwirlShaderName || name == kVortexShaderName)
    {
        out.properties.push_back({Props::kRotation, kSerializedPropVector, {}});
        out.properties.push_back({Props::kCentreRadius, kSerializedPropVector, {0.5f, 0.5f, 0.3f, 0.3f}});
        out.properties.push_back({Props::kAngle, kSerializedPropFloat, {}});
        out.passes = {EffectBlitPass(EffectRotationMain(name == kVortexShaderName))};
    }
    else if (name.size() == sizeof(kAntialiasingShaderPrefix) &&
             name.compare(0, sizeof(kAntialiasingShaderPrefix) - 1, kAntialiasingShaderPrefix) == 0 && name.back() >= '0' &&
             name.back() < '0' + kAntialiasingModeCount)
    {
        // The tuning values of mode 1 and mode 4 with the effect's defaults; every mode draws with them. Mode 4
        // spreads its taps by offset scale x blur radius (3.6 texels at the defaults) and has a finer second pass;
        // mode 6 stores the luminance first, then blends at one or two texels.
        out.properties.push_back({Props::kEdgeThresholdMin, kSerializedPropFloat, {0.05f}});
        out.properties.push_back({Props::kEdgeThreshold, kSerializedPropFloat, {0.2f}});
        out.properties.push_back({Props::kEdgeSharpness, kSerializedPropFloat, {4.0f}});
        out.properties.push_back({Props::kOffsetScale, kSerializedPropFloat, {0.2f}});
        out.properties.push_back({Props::kBlurRadius, kSerializedPropFloat, {18.0f}});
        const std::string spread = std::string(Props::kOffsetScale) + " * " + Props::kBlurRadius;
        switch (name.back() - '0')
        {
        case 4:
            out.passes = {EffectBlitPass(EffectEdgeBlendMain(spread)), EffectBlitPass(EffectEdgeBlendMain("0.5 * " + spread))};
            break;
        case 6:
            out.passes = {EffectBlitPass(kEffectLumaToAlphaMain), EffectBlitPass(EffectEdgeBlendMain("1.0")),
                          EffectBlitPass(EffectEdgeBlendMain("2.0"))};
            break;
        default:
            out.passes = {EffectBlitPass(EffectEdgeBlendMain("1.0"))};
            break;
        }
    }
    else
        return FindStylisingEffectShader(name, out) || FindDepthEffectShader(name, out) || FindHdrEffectShader(name, out);
    return true;
}

// A blit pass: programs of entry `blobIndex`, drawn over whatever the target holds.
SerializedPass MakeEffectPass(uint32_t blobIndex, bool alphaBlended)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "EFFECT";
    pass.m_State.zTest = SerializedShaderFloatValue(kEffectShaderCompareAlways);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    if (alphaBlended)
    {
        pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kEffectShaderBlendSourceAlpha);
        pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kEffectShaderBlendOneMinusSourceAlpha);
    }
    pass.m_ProgramMask = (1u << kEffectShaderVertexStage) | (1u << kEffectShaderFragmentStage);
    for (int stage : {kEffectShaderVertexStage, kEffectShaderFragmentStage})
    {
        SerializedSubProgram program;
        program.m_GpuProgramType = kEffectShaderGLSLProgramType;
        program.m_BlobIndex = blobIndex;
        pass.m_Programs[stage].m_SubPrograms.push_back(program);
    }
    return pass;
}
} // namespace

std::vector<std::string> GetEffectShaderPassSources(const std::string& name)
{
    EffectShaderDefinition definition;
    if (!FindEffectShaderDefinition(name, definition))
        return {};
    return definition.passes;
}

bool IsEffectShaderName(const std::string& name)
{
    EffectShaderDefinition definition;
    return FindEffectShaderDefinition(name, definition);
}

bool BuildEffectShader(Shader& shader, const std::string& name)
{
    EffectShaderDefinition definition;
    if (!FindEffectShaderDefinition(name, definition))
        return false;
    SerializedShader& parsed = *shader.GetParsedForm();
    parsed = SerializedShader();
    parsed.m_Name = name.c_str();
    for (const EffectShaderProperty& source : definition.properties)
    {
        SerializedProperty property;
        property.m_Name = source.name;
        property.m_Description = source.name;
        property.m_Type = source.type;
        for (int i = 0; i < 4; ++i)
            property.m_DefValue[i] = source.value[i];
        if (source.type == kSerializedPropTexture)
        {
            property.m_DefTexture.m_DefaultName = source.volume ? "" : "white";
            if (source.volume)
                property.m_DefTexture.m_TexDim = kEffectShaderVolumeDimension;
        }
        parsed.m_PropInfo.m_Props.push_back(property);
    }
    SerializedSubShader subShader;
    for (size_t pass = 0; pass < definition.passes.size(); ++pass)
    {
        const bool blended =
            definition.alphaBlended || std::find(definition.blendedPasses.begin(), definition.blendedPasses.end(),
                                                 static_cast<int>(pass)) != definition.blendedPasses.end();
        subShader.m_Passes.push_back(MakeEffectPass(static_cast<uint32_t>(pass), blended));
    }
    parsed.m_SubShaders.push_back(subShader);
    return true;
}

bool AddEffectShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader)
{
    EffectShaderDefinition definition;
    if (!FindEffectShaderDefinition(shader.GetParsedForm()->m_Name.c_str(), definition))
        return false;
    return AddCodeShaderAssetWithPrograms(writer, localID, shader, definition.passes);
}

// The quad every blit draws and the start of every fragment stage, shared with the other effect shaders.
// The full-target quad of a blit: the blit puts its own matrices on the device and the source's coordinates in
// unit 0 (every unit for a plain blit).
const char kEffectBlitVertex[] = "#ifdef VERTEX\n"
                                 "in highp vec4 in_POSITION0;\n"
                                 "in highp vec2 in_TEXCOORD0;\n"
                                 "uniform highp mat4 korva_ObjectToWorld;\n"
                                 "uniform highp mat4 korva_MatrixVP;\n"
                                 "out highp vec2 vs_TexCoord;\n"
                                 "void main() {\n"
                                 "  vs_TexCoord = in_TEXCOORD0;\n"
                                 "  gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0);\n"
                                 "}\n"
                                 "#endif\n";

const char kEffectFragmentHead[] = "#ifdef FRAGMENT\n"
                                   "uniform highp sampler2D _MainTex;\n"
                                   "in highp vec2 vs_TexCoord;\n"
                                   "out highp vec4 fragColor;\n"
                                   "highp vec2 TexelSize() { return 1.0 / vec2(textureSize(_MainTex, 0)); }\n";

std::string EffectBlitPass(const std::string& fragmentMain)
{
    return std::string("#version 300 es\n") + kEffectBlitVertex + kEffectFragmentHead + fragmentMain + "#endif\n";
}
