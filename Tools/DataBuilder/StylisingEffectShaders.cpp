// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shaders of the colour, contrast and stylising effects. Each pass's GLSL is written with "$Name" tokens for the
// shared property names (Managed/ImageEffects/EffectShaderProperties.h), replaced when the definition is made, so
// that code and shaders spell every property once. What the passes compute is this builder's choice; the pass
// numbers are the effects'.
#include <string>
#include <utility>

#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Tools/DataBuilder/EffectShaderParts.h"
#include "Tools/DataBuilder/EffectShaders.h"

namespace
{
namespace Props = KorvaEngine::ImageEffects::ShaderProperties;

// Longer names first, so that no token is replaced inside a longer one.
const std::pair<const char*, const char*> kStylisingTokens[] = {
    {"$BlurredDepthTexture", Props::kBlurredDepthTexture},
    {"$SharpDepthTexture", Props::kSharpDepthTexture},
    {"$DepthChannelTexture", Props::kDepthChannelTexture},
    {"$DepthCurveTexture", Props::kDepthCurveTexture},
    {"$ChannelIntensities", Props::kChannelIntensities},
    {"$ChromaticAberration", Props::kChromaticAberration},
    {"$AdaptationTexture", Props::kAdaptationTexture},
    {"$AdaptParameters", Props::kAdaptParameters},
    {"$AccumulationWeight", Props::kAccumulationWeight},
    {"$ScratchOffsetScale", Props::kScratchOffsetScale},
    {"$GrainOffsetScale", Props::kGrainOffsetScale},
    {"$BackgroundColour", Props::kBackgroundColour},
    {"$BackgroundFade", Props::kBackgroundFade},
    {"$SelectiveSource", Props::kSelectiveSource},
    {"$SelectiveTarget", Props::kSelectiveTarget},
    {"$AxialAberration", Props::kAxialAberration},
    {"$VignetteTexture", Props::kVignetteTexture},
    {"$BlurredTexture", Props::kBlurredTexture},
    {"$CurrentTexture", Props::kCurrentTexture},
    {"$SampleDistance", Props::kSampleDistance},
    {"$OverlayTexture", Props::kOverlayTexture},
    {"$ScratchTexture", Props::kScratchTexture},
    {"$ChannelTiling", Props::kChannelTiling},
    {"$LookupTexture", Props::kLookupTexture},
    {"$FisheyeStrength", Props::kFisheyeStrength},
    {"$LookupOffset", Props::kLookupOffset},
    {"$LookupScale", Props::kLookupScale},
    {"$CurveTexture", Props::kCurveTexture},
    {"$GrainTexture", Props::kGrainTexture},
    {"$NoiseTexture", Props::kNoiseTexture},
    {"$VignetteBlur", Props::kVignetteBlur},
    {"$BlurDistance", Props::kBlurDistance},
    {"$UVTransform", Props::kUVTransform},
    {"$Sensitivity", Props::kSensitivity},
    {"$NoiseAmount", Props::kNoiseAmount},
    {"$Saturation", Props::kSaturation},
    {"$FrameTime", Props::kFrameTime},
    {"$Luminance", Props::kLuminance},
    {"$Intensity", Props::kIntensity},
    {"$Threshold", Props::kThreshold},
    {"$BlurSize", Props::kBlurSize},
    {"$BlurArea", Props::kBlurArea},
    {"$Exponent", Props::kExponent},
    {"$MidGrey", Props::kMidGrey},
    {"$Offsets", Props::kOffsets},
};

std::string StylisingGlsl(std::string text)
{
    for (const auto& [token, name] : kStylisingTokens)
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
            text.replace(at, std::string(token).size(), name);
    return text;
}

std::string StylisingPass(const std::string& fragmentMain)
{
    return EffectBlitPass(StylisingGlsl(fragmentMain));
}

const char kStylisingLuma[] = "highp float Luma(highp vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }\n";

// Seven binomial taps (1 6 15 20 15 6 1) / 64 spaced by the step vector in texture coordinates.
const char kSeparableBlurMain[] = R"(uniform highp vec4 $Offsets;
void main() {
  const highp float weights[7] = float[7](1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0);
  highp vec4 sum = vec4(0.0);
  for (int k = 0; k < 7; ++k)
    sum += weights[k] * texture(_MainTex, vs_TexCoord + float(k - 3) * $Offsets.xy);
  fragColor = sum / 64.0;
}
)";

// Each pixel pushed away from its blurred neighbourhood where they differ by more than the threshold.
const char kUnsharpCompositeMain[] = R"(uniform highp sampler2D $BlurredTexture;
uniform highp float $Intensity;
uniform highp float $Threshold;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec3 difference = c.rgb - texture($BlurredTexture, vs_TexCoord).rgb;
  highp float amount = dot(abs(difference), vec3(1.0 / 3.0)) > $Threshold ? $Intensity : 0.0;
  fragColor = vec4(clamp(c.rgb + difference * amount, 0.0, 1.0), c.a);
}
)";

// The stretch's statistics: (lowest, highest) luminance in red and green.
const char kStretchLuminanceMain[] = R"(void main() {
  highp float l = Luma(texture(_MainTex, vs_TexCoord).rgb);
  fragColor = vec4(l, l, 0.0, 1.0);
}
)";

const char kStretchReduceMain[] = R"(void main() {
  highp vec2 d = 0.5 * TexelSize();
  highp vec4 a = texture(_MainTex, vs_TexCoord + vec2(-d.x, -d.y));
  highp vec4 b = texture(_MainTex, vs_TexCoord + vec2(d.x, -d.y));
  highp vec4 c = texture(_MainTex, vs_TexCoord + vec2(-d.x, d.y));
  highp vec4 e = texture(_MainTex, vs_TexCoord + vec2(d.x, d.y));
  fragColor = vec4(min(min(a.r, b.r), min(c.r, e.r)), max(max(a.g, b.g), max(c.g, e.g)), 0.0, 1.0);
}
)";

// The previous adaptation (the blit's source) moved towards this frame's statistics by the lerp; the range never
// narrows inside (minimum limit, maximum limit).
const char kStretchAdaptMain[] = R"(uniform highp sampler2D $CurrentTexture;
uniform highp vec4 $AdaptParameters;
void main() {
  highp vec2 previous = texture(_MainTex, vec2(0.5)).rg;
  highp vec2 current = texture($CurrentTexture, vec2(0.5)).rg;
  highp vec2 adapted = mix(previous, current, $AdaptParameters.x);
  fragColor = vec4(min(adapted.x, $AdaptParameters.y), max(adapted.y, $AdaptParameters.z), 0.0, 1.0);
}
)";

const char kStretchApplyMain[] = R"(uniform highp sampler2D $AdaptationTexture;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec2 range = texture($AdaptationTexture, vec2(0.5)).rg;
  fragColor = vec4(clamp((c.rgb - range.x) / max(range.y - range.x, 0.0001), 0.0, 1.0), c.a);
}
)";

const char kCreaseDepthMain[] = R"(uniform highp sampler2D _CameraDepthTexture;
void main() {
  highp float depth = texture(_CameraDepthTexture, vs_TexCoord).r;
  fragColor = vec4(depth, depth, depth, 1.0);
}
)";

// Darker where the sharp depth lies behind its blurred neighbourhood (a crease).
const char kCreaseApplyMain[] = R"(uniform highp sampler2D $SharpDepthTexture;
uniform highp sampler2D $BlurredDepthTexture;
uniform highp float $Intensity;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp float crease = max(texture($SharpDepthTexture, vs_TexCoord).r - texture($BlurredDepthTexture, vs_TexCoord).r, 0.0);
  fragColor = vec4(c.rgb * (1.0 - clamp(crease * $Intensity * 64.0, 0.0, 1.0)), c.a);
}
)";

const char kMotionBlurMain[] = R"(uniform highp float $AccumulationWeight;
void main() { fragColor = vec4(texture(_MainTex, vs_TexCoord).rgb, $AccumulationWeight); }
)";

// The offset from the centre shrunk by the bulge times its squared length: the middle is magnified.
const char kFisheyeMain[] = R"(uniform highp vec4 $FisheyeStrength;
void main() {
  highp vec2 offset = vs_TexCoord - 0.5;
  highp vec2 scaled = offset * 2.0;
  fragColor = texture(_MainTex, 0.5 + offset * (1.0 - $FisheyeStrength.xy * dot(scaled, scaled)));
}
)";

std::string ScreenOverlayMain(const char* blend)
{
    return std::string(R"(uniform highp sampler2D $OverlayTexture;
uniform highp vec4 $UVTransform;
uniform highp float $Intensity;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec2 uv = vec2(dot(vs_TexCoord, $UVTransform.xy), dot(vs_TexCoord, $UVTransform.zw));
  highp vec4 o = texture($OverlayTexture, uv);
  highp vec3 blended = )") +
           blend + R"(;
  fragColor = vec4(mix(c.rgb, clamp(blended, 0.0, 1.0), $Intensity), c.a);
}
)";
}

// Edges where the samples around a pixel differ: four neighbours at the sample distance, compared by depth and
// normal (the depth-normals texture), by depth alone or by luminance; edge pixels are drawn black over the image
// faded towards the background colour.
std::string EdgeDetectionMain(const std::string& measure)
{
    return std::string(R"(uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraDepthNormalsTexture;
uniform highp vec4 $Sensitivity;
uniform highp float $BackgroundFade;
uniform highp float $SampleDistance;
uniform highp vec4 $BackgroundColour;
uniform highp float $Exponent;
uniform highp float $Threshold;
)") + kStylisingLuma +
           R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec2 d = $SampleDistance * TexelSize();
  highp vec2 n = vs_TexCoord + vec2(0.0, d.y);
  highp vec2 s = vs_TexCoord - vec2(0.0, d.y);
  highp vec2 e = vs_TexCoord + vec2(d.x, 0.0);
  highp vec2 w = vs_TexCoord - vec2(d.x, 0.0);
  highp float edge = )" +
           measure + R"(;
  highp vec4 base = mix(c, $BackgroundColour, $BackgroundFade);
  fragColor = vec4(base.rgb * (1.0 - edge), c.a);
}
)";
}

const char kEdgeByNormals[] =
    "step(0.1, pow(max(length(texture(_CameraDepthNormalsTexture, n) - texture(_CameraDepthNormalsTexture, s)),"
    " length(texture(_CameraDepthNormalsTexture, e) - texture(_CameraDepthNormalsTexture, w))) * max($Sensitivity.x, "
    "$Sensitivity.y),"
    " $Exponent))";
const char kEdgeByDepth[] = "step(0.01, max(abs(texture(_CameraDepthTexture, n).r - texture(_CameraDepthTexture, s).r),"
                            " abs(texture(_CameraDepthTexture, e).r - texture(_CameraDepthTexture, w).r)) * $Sensitivity.x)";
const char kEdgeByLuminance[] =
    "(max(abs(Luma(texture(_MainTex, n).rgb) - Luma(texture(_MainTex, s).rgb)),"
    " abs(Luma(texture(_MainTex, e).rgb) - Luma(texture(_MainTex, w).rgb))) > $Threshold ? 1.0 : 0.0)";

// How far a pixel lies outside the sharp region: a horizontal band (shape 0) or an ellipse (shape 1).
std::string TiltShiftMask(bool ellipse)
{
    return ellipse ? "clamp(length((vs_TexCoord - 0.5) * 2.0) * $BlurArea - 0.2, 0.0, 1.0)"
                   : "clamp(abs(vs_TexCoord.y - 0.5) * 2.0 * $BlurArea - 0.2, 0.0, 1.0)";
}

// A disc of taps of the mask's radius; higher quality takes more rings.
std::string TiltShiftBlurMain(int quality, bool ellipse)
{
    return std::string(R"(uniform highp float $BlurSize;
uniform highp float $BlurArea;
void main() {
  highp float mask = )") +
           TiltShiftMask(ellipse) + R"(;
  highp vec2 radius = mask * $BlurSize * TexelSize();
  highp vec4 sum = texture(_MainTex, vs_TexCoord);
  highp float count = 1.0;
  for (int ring = 1; ring <= )" +
           std::to_string(quality + 1) + R"(; ++ring) {
    for (int k = 0; k < 8; ++k) {
      highp float a = 0.7853982 * float(k) + 0.3926991 * float(ring);
      sum += texture(_MainTex, vs_TexCoord + vec2(cos(a), sin(a)) * radius * float(ring) / )" +
           std::to_string(quality + 1) + R"(.0);
      count += 1.0;
    }
  }
  fragColor = vec4((sum / count).rgb, mask);
}
)";
}

const char kTiltShiftCompositeMain[] = R"(uniform highp sampler2D $BlurredTexture;
void main() {
  highp vec4 blurred = texture($BlurredTexture, vs_TexCoord);
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(mix(c.rgb, blurred.rgb, blurred.a), c.a);
}
)";

// Darkening 1 / (1 + strength x r^2), r^2 being 0 at the centre and 1 in the corners, so that a corner keeps
// 1 - intensity; towards the edges the blurred copy replaces the image by the blur strength.
const char kVignetteMain[] = R"(uniform highp float $Intensity;
uniform highp float $VignetteBlur;
uniform highp sampler2D $VignetteTexture;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec2 offset = vs_TexCoord - 0.5;
  highp float r2 = 2.0 * dot(offset, offset);
  highp vec3 blurred = texture($VignetteTexture, vs_TexCoord).rgb;
  highp vec3 colour = mix(c.rgb, blurred, clamp($VignetteBlur * r2, 0.0, 1.0));
  fragColor = vec4(colour / (1.0 + $Intensity * r2), c.a);
}
)";

// Red and blue shifted apart along the direction from the centre, growing with r^2; the advanced pass also blurs
// along that direction by the blur distance, less in dark pixels.
std::string AberrationMain(bool axial)
{
    std::string code = std::string(R"(uniform highp float $ChromaticAberration;
uniform highp float $AxialAberration;
uniform highp vec4 $BlurDistance;
uniform highp float $Luminance;
)") + kStylisingLuma +
                       R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec2 offset = vs_TexCoord - 0.5;
  highp vec2 shift = offset * 2.0 * dot(offset, offset) * $ChromaticAberration * TexelSize() * 16.0;
  highp vec3 colour = vec3(texture(_MainTex, vs_TexCoord - shift).r, c.g, texture(_MainTex, vs_TexCoord + shift).b);
)";
    if (axial)
        code += R"(  highp vec2 along = normalize(offset + 0.00001) * TexelSize();
  highp vec3 spread = 0.5 * (texture(_MainTex, vs_TexCoord + along * $BlurDistance.x).rgb +
                             texture(_MainTex, vs_TexCoord + along * $BlurDistance.y).rgb);
  highp float weight = clamp($AxialAberration * pow(Luma(c.rgb), 1.0 / $Luminance), 0.0, 1.0);
  colour = mix(colour, spread, weight * 2.0 * dot(offset, offset));
)";
    return code + "  fragColor = vec4(colour, c.a);\n}\n";
}

// Film grain drawn as tiles: the quad's position is its place on the target in 0..1, unit 0 the noise texel the
// tile shows and unit 1 the tile corner.
const char kGrainTileVertex[] = R"(#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
uniform highp mat4 korva_ObjectToWorld;
uniform highp mat4 korva_MatrixVP;
out highp vec2 vs_TexCoord;
out highp vec2 vs_Noise;
out highp vec2 vs_Corner;
void main() {
  vs_TexCoord = in_POSITION0.xy;
  vs_Noise = in_TEXCOORD0;
  vs_Corner = in_TEXCOORD1;
  gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0);
}
#endif
)";

const char kGrainCommon[] = R"(uniform highp sampler2D $NoiseTexture;
uniform highp vec4 $ChannelIntensities;
uniform highp vec4 $ChannelTiling;
uniform highp vec4 $MidGrey;
uniform highp vec4 $NoiseAmount;
uniform highp float $FrameTime;
// The grain's strength at luminance l: the base amount plus the shadow amount below mid-grey, the highlight
// amount above it.
highp float GrainWeight(highp float l) {
  highp float shadow = clamp(1.0 - l * $MidGrey.y, 0.0, 1.0);
  highp float highlight = clamp((l - $MidGrey.x) / max(1.0 - $MidGrey.x, 0.0001), 0.0, 1.0);
  return $NoiseAmount.x + $NoiseAmount.y * shadow + $NoiseAmount.z * highlight;
}
)";

// A tile pass: `grain` is the expression of the signed grain (three channels); the direct passes add it to the
// image, the soft ones store it around 0.5 for the composite.
std::string GrainTilePass(const std::string& grain, bool soft)
{
    std::string fragment = std::string("#ifdef FRAGMENT\nuniform highp sampler2D _MainTex;\nin highp vec2 vs_TexCoord;\n"
                                       "in highp vec2 vs_Noise;\nin highp vec2 vs_Corner;\nout highp vec4 fragColor;\n") +
                           kGrainCommon + kStylisingLuma + "void main() {\n  highp vec3 grain = " + grain + ";\n";
    if (soft)
        fragment += "  fragColor = vec4(0.5 + 0.5 * grain, 1.0);\n}\n";
    else
        fragment +=
            "  highp vec4 c = texture(_MainTex, vs_TexCoord);\n"
            "  fragColor = vec4(clamp(c.rgb + grain * GrainWeight(Luma(c.rgb)) * $ChannelIntensities.rgb, 0.0, 1.0), c.a);\n}\n";
    return std::string("#version 300 es\n") + kGrainTileVertex + StylisingGlsl(fragment) + "#endif\n";
}

// The basic grain: each channel reads the tile's noise texel spread over its tiling; the advanced one turns the
// texel with the frame number so that the grain moves every frame.
const char kBasicGrain[] =
    "2.0 * vec3(texture($NoiseTexture, vs_Noise + vs_Corner * $ChannelTiling.r / vec2(textureSize($NoiseTexture, 0)) / 64.0).r,"
    " texture($NoiseTexture, vs_Noise + vs_Corner * $ChannelTiling.g / vec2(textureSize($NoiseTexture, 0)) / 64.0).g,"
    " texture($NoiseTexture, vs_Noise + vs_Corner * $ChannelTiling.b / vec2(textureSize($NoiseTexture, 0)) / 64.0).b) - 1.0";
const char kAdvancedGrain[] =
    "2.0 * fract(texture($NoiseTexture, vs_Noise + vs_Corner / vec2(textureSize($NoiseTexture, 0))).rgb +"
    " 0.618034 * $FrameTime) - 1.0";
const char kAdvancedMonoGrain[] =
    "vec3(2.0 * fract(texture($NoiseTexture, vs_Noise + vs_Corner / vec2(textureSize($NoiseTexture, 0))).r +"
    " 0.618034 * $FrameTime) - 1.0)";

// The soft grain (in "$NoiseTexture", around 0.5) added to the image.
std::string GrainCompositeMain()
{
    return std::string(kGrainCommon) + kStylisingLuma + R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec3 grain = 2.0 * texture($NoiseTexture, vs_TexCoord).rgb - 1.0;
  fragColor = vec4(clamp(c.rgb + grain * GrainWeight(Luma(c.rgb)) * $ChannelIntensities.rgb, 0.0, 1.0), c.a);
}
)";
}

// Old film: the tiled grain brightens or darkens by its intensity, the scratches lighten where they are drawn.
std::string NoiseScratchesMain(bool monochrome)
{
    return std::string(R"(uniform highp sampler2D $GrainTexture;
uniform highp sampler2D $ScratchTexture;
uniform highp vec4 $GrainOffsetScale;
uniform highp vec4 $ScratchOffsetScale;
uniform highp vec4 $Intensity;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec3 grain = texture($GrainTexture, vs_TexCoord * $GrainOffsetScale.zw + $GrainOffsetScale.xy).)") +
           (monochrome ? "rrr" : "rgb") + R"(;
  highp float scratch = texture($ScratchTexture, vs_TexCoord * $ScratchOffsetScale.zw + $ScratchOffsetScale.xy).r;
  highp vec3 colour = c.rgb * (1.0 + (grain - 0.5) * 2.0 * $Intensity.x);
  fragColor = vec4(clamp(colour + scratch * $Intensity.y, 0.0, 1.0), c.a);
}
)";
}

// Every colour looked up in the volume at (colour x scale + offset), the centres of its first and last texels
// lying at 0 and 1; the linear pass looks up the gamma-encoded colour.
std::string ColourLookupMain(bool linear)
{
    const std::string lookup = "texture($LookupTexture, c.rgb * $LookupScale + $LookupOffset).rgb";
    return std::string(R"(uniform highp sampler3D $LookupTexture;
uniform highp float $LookupScale;
uniform highp float $LookupOffset;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
)") + (linear ? "  c.rgb = pow(max(c.rgb, 0.0), vec3(1.0 / 2.2));\n  fragColor = vec4(pow(" + lookup + ", vec3(2.2)), c.a);\n}\n"
              : "  fragColor = vec4(" + lookup + ", c.a);\n}\n");
}

// The curves: each channel read from its row of the 256-wide lookup at the centre of the colour's column, then
// moved from the luminance by the saturation (a macro: the Metal programs cannot pass a sampler to a function).
// The depth form blends towards the depth curves by the depth curve.
const char kCurvesCommon[] = R"(uniform highp sampler2D $CurveTexture;
uniform highp float $Saturation;
highp float Column(highp float value) { return value * (255.0 / 256.0) + 0.5 / 256.0; }
#define Curves(table, c) vec3(texture(table, vec2(Column((c).r), 0.125)).r, texture(table, vec2(Column((c).g), 0.375)).r, texture(table, vec2(Column((c).b), 0.625)).r)
highp vec3 Saturate(highp vec3 c) { return mix(vec3(Luma(c)), c, $Saturation); }
)";

std::string CurvesMain(bool depth)
{
    std::string code = std::string(kStylisingLuma) + kCurvesCommon;
    if (!depth)
        return code + R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(Saturate(Curves($CurveTexture, c.rgb)), c.a);
}
)";
    return code + R"(uniform highp sampler2D $DepthCurveTexture;
uniform highp sampler2D $DepthChannelTexture;
uniform highp sampler2D _CameraDepthTexture;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp float depth = texture(_CameraDepthTexture, vs_TexCoord).r;
  highp float blend = texture($DepthCurveTexture, vec2(Column(depth), 0.5)).r;
  highp vec3 colour = mix(Curves($CurveTexture, c.rgb), Curves($DepthChannelTexture, c.rgb), blend);
  fragColor = vec4(Saturate(colour), c.a);
}
)";
}

const char kCurvesSelectiveMain[] = R"(uniform highp vec4 $SelectiveSource;
uniform highp vec4 $SelectiveTarget;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = distance(c.rgb, $SelectiveSource.rgb) < 0.1 ? vec4($SelectiveTarget.rgb, c.a) : c;
}
)";

EffectShaderProperty StylisingProperty(const char* name, int32_t type)
{
    return EffectShaderProperty{name, type, {}};
}
} // namespace

bool FindStylisingEffectShader(const std::string& name, EffectShaderDefinition& out)
{
    const auto add = [&out](std::initializer_list<std::pair<const char*, int32_t>> properties)
    {
        for (const auto& [property, type] : properties)
            out.properties.push_back(StylisingProperty(property, type));
    };
    const int32_t kFloat = kSerializedPropFloat;
    const int32_t kVector = kSerializedPropVector;
    const int32_t kTexture = kSerializedPropTexture;
    const std::string luma = kStylisingLuma;
    if (name == kSeparableBlurShaderName)
    {
        add({{Props::kOffsets, kVector}});
        out.passes = {StylisingPass(kSeparableBlurMain)};
    }
    else if (name == kUnsharpCompositeShaderName)
    {
        add({{Props::kBlurredTexture, kTexture}, {Props::kIntensity, kFloat}, {Props::kThreshold, kFloat}});
        out.passes = {StylisingPass(kUnsharpCompositeMain)};
    }
    else if (name == kStretchLuminanceShaderName)
        out.passes = {StylisingPass(luma + kStretchLuminanceMain)};
    else if (name == kStretchReduceShaderName)
        out.passes = {StylisingPass(kStretchReduceMain)};
    else if (name == kStretchAdaptShaderName)
    {
        add({{Props::kCurrentTexture, kTexture}, {Props::kAdaptParameters, kVector}});
        out.passes = {StylisingPass(kStretchAdaptMain)};
    }
    else if (name == kStretchApplyShaderName)
    {
        add({{Props::kAdaptationTexture, kTexture}});
        out.passes = {StylisingPass(kStretchApplyMain)};
    }
    else if (name == kCreaseDepthShaderName)
        out.passes = {StylisingPass(kCreaseDepthMain)};
    else if (name == kCreaseApplyShaderName)
    {
        add({{Props::kSharpDepthTexture, kTexture}, {Props::kBlurredDepthTexture, kTexture}, {Props::kIntensity, kFloat}});
        out.passes = {StylisingPass(kCreaseApplyMain)};
    }
    else if (name == kMotionBlurShaderName)
    {
        add({{Props::kAccumulationWeight, kFloat}});
        out.passes = {StylisingPass(kMotionBlurMain)};
        out.alphaBlended = true;
    }
    else if (name == kFisheyeShaderName)
    {
        add({{Props::kFisheyeStrength, kVector}});
        out.passes = {StylisingPass(kFisheyeMain)};
    }
    else if (name == kScreenOverlayShaderName)
    {
        add({{Props::kOverlayTexture, kTexture}, {Props::kUVTransform, kVector}, {Props::kIntensity, kFloat}});
        for (const char* blend :
             {"c.rgb + o.rgb - 0.5", "1.0 - (1.0 - c.rgb) * (1.0 - o.rgb)", "c.rgb * o.rgb",
              "mix(2.0 * c.rgb * o.rgb, 1.0 - 2.0 * (1.0 - c.rgb) * (1.0 - o.rgb), step(0.5, c.rgb))", "mix(c.rgb, o.rgb, o.a)"})
            out.passes.push_back(StylisingPass(ScreenOverlayMain(blend)));
    }
    else if (name == kEdgeDetectionShaderName)
    {
        add({{Props::kSensitivity, kVector},
             {Props::kBackgroundFade, kFloat},
             {Props::kSampleDistance, kFloat},
             {Props::kBackgroundColour, kVector},
             {Props::kExponent, kFloat},
             {Props::kThreshold, kFloat}});
        for (const char* measure : {kEdgeByNormals, kEdgeByNormals, kEdgeByDepth, kEdgeByDepth, kEdgeByLuminance})
            out.passes.push_back(StylisingPass(EdgeDetectionMain(measure)));
    }
    else if (name == kTiltShiftShaderName)
    {
        add({{Props::kBlurSize, kFloat}, {Props::kBlurArea, kFloat}, {Props::kBlurredTexture, kTexture}});
        for (int pass = 0; pass < 8; ++pass)
            out.passes.push_back(StylisingPass(TiltShiftBlurMain(pass / 2, pass % 2 != 0)));
        out.passes.push_back(StylisingPass(kTiltShiftCompositeMain));
    }
    else if (name == kVignetteShaderName)
    {
        add({{Props::kIntensity, kFloat}, {Props::kVignetteBlur, kFloat}, {Props::kVignetteTexture, kTexture}});
        out.passes = {StylisingPass(kVignetteMain)};
    }
    else if (name == kChromaticAberrationShaderName)
    {
        add({{Props::kChromaticAberration, kFloat},
             {Props::kAxialAberration, kFloat},
             {Props::kBlurDistance, kVector},
             {Props::kLuminance, kFloat}});
        out.passes = {EffectBlitPass("void main() { fragColor = texture(_MainTex, vs_TexCoord); }\n"),
                      StylisingPass(AberrationMain(false)), StylisingPass(AberrationMain(true))};
    }
    else if (name == kFilmGrainShaderName || name == kFilmGrainAdvancedShaderName)
    {
        add({{Props::kNoiseTexture, kTexture},
             {Props::kChannelIntensities, kVector},
             {Props::kChannelTiling, kVector},
             {Props::kMidGrey, kVector},
             {Props::kNoiseAmount, kVector},
             {Props::kFrameTime, kFloat}});
        if (name == kFilmGrainShaderName)
            out.passes = {GrainTilePass(kBasicGrain, false), StylisingPass(GrainCompositeMain()),
                          GrainTilePass(kBasicGrain, true)};
        else
            out.passes = {GrainTilePass(kAdvancedGrain, false), GrainTilePass(kAdvancedMonoGrain, false),
                          GrainTilePass(kAdvancedGrain, true), GrainTilePass(kAdvancedMonoGrain, true),
                          StylisingPass(GrainCompositeMain())};
    }
    else if (name == kNoiseScratchesMonoShaderName || name == kNoiseScratchesColourShaderName)
    {
        add({{Props::kGrainTexture, kTexture},
             {Props::kScratchTexture, kTexture},
             {Props::kGrainOffsetScale, kVector},
             {Props::kScratchOffsetScale, kVector},
             {Props::kIntensity, kVector}});
        out.passes = {StylisingPass(NoiseScratchesMain(name == kNoiseScratchesMonoShaderName))};
    }
    else if (name == kColourLookupShaderName)
    {
        out.properties.push_back(EffectShaderProperty{Props::kLookupTexture, kTexture, {}, true});
        add({{Props::kLookupScale, kFloat}, {Props::kLookupOffset, kFloat}});
        out.passes = {StylisingPass(ColourLookupMain(false)), StylisingPass(ColourLookupMain(true))};
    }
    else if (name == kCurvesSimpleShaderName || name == kCurvesDepthShaderName)
    {
        add({{Props::kCurveTexture, kTexture}, {Props::kSaturation, kFloat}});
        if (name == kCurvesDepthShaderName)
            add({{Props::kDepthCurveTexture, kTexture}, {Props::kDepthChannelTexture, kTexture}});
        out.passes = {StylisingPass(CurvesMain(name == kCurvesDepthShaderName))};
    }
    else if (name == kCurvesSelectiveShaderName)
    {
        add({{Props::kSelectiveSource, kVector}, {Props::kSelectiveTarget, kVector}});
        out.passes = {StylisingPass(kCurvesSelectiveMain)};
    }
    else
        return false;
    return true;
}
