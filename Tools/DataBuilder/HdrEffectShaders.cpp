// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shaders of the effects that work on high-dynamic-range images and on the camera's motion. Each pass's GLSL is
// written with "$Name" tokens for the shared property names (Managed/ImageEffects/EffectShaderProperties.h),
// replaced when the definition is made. What the passes compute is this builder's choice; the pass numbers are the
// effects'.
#include <string>
#include <utility>

#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Tools/DataBuilder/EffectShaderParts.h"
#include "Tools/DataBuilder/EffectShaders.h"

namespace
{
namespace Props = KorvaEngine::ImageEffects::ShaderProperties;

// Longer names first, so that no token is replaced inside a longer one.
const std::pair<const char*, const char*> kHdrEffectTokens[] = {
    {"$FocusCurveParameters", Props::kFocusCurveParameters},
    {"$ForegroundExtrude", Props::kForegroundExtrude},
    {"$TapLowBackground", Props::kTapLowBackground},
    {"$TapLowForeground", Props::kTapLowForeground},
    {"$BokehThresholds", Props::kBokehThresholds},
    {"$BlurredColourTexture", Props::kBlurredColourTexture},
    {"$ForegroundCocTexture", Props::kForegroundCocTexture},
    {"$BokehParameters", Props::kBokehParameters},
    {"$SpawnHeuristic", Props::kSpawnHeuristic},
    {"$ScreenParameters", Props::kScreenParameters},
    {"$PointBuffer", Props::kPointBuffer},
    {"$InverseSize", Props::kInverseSize},
    {"$BokehSource", Props::kBokehSource},
    {"$BokehScale", Props::kBokehScale},
    {"$TapMedium", Props::kTapMedium},
    {"$Intensity", Props::kIntensity},
    {"$TapHigh", Props::kTapHigh},
    {"$TapLow", Props::kTapLow},
    {"$ForegroundOverlapTexture", Props::kForegroundOverlapTexture},
    {"$LowResolutionTexture", Props::kLowResolutionTexture},
    {"$CurveParameters", Props::kCurveParameters},
    {"$InverseViewProjection", Props::kInverseViewProjection},
    {"$PreviousViewProjection", Props::kPreviousViewProjection},
    {"$DisplayVelocityScale", Props::kDisplayVelocityScale},
    {"$NeighbourMaxTexture", Props::kNeighbourMaxTexture},
    {"$VelocityTexture", Props::kVelocityTexture},
    {"$VelocityScale", Props::kVelocityScale},
    {"$SoftZDistance", Props::kSoftZDistance},
    {"$TileMaxTexture", Props::kTileMaxTexture},
    {"$BlurDirection", Props::kBlurDirection},
    {"$NoiseTexture", Props::kNoiseTexture},
    {"$MaxRadiusOrTile", Props::kMaxRadiusOrTile},
    {"$MaxVelocity", Props::kMaxVelocity},
    {"$MinVelocity", Props::kMinVelocity},
    {"$Jitter", Props::kJitter},
    {"$Offsets", Props::kOffsets},
    {"$AdaptationSpeed", Props::kAdaptationSpeed},
    {"$HdrParameters", Props::kHdrParameters},
    {"$SmallTexture", Props::kSmallTexture},
    {"$CurveTexture", Props::kCurveTexture},
    {"$RangeScale", Props::kRangeScale},
    {"$Exposure", Props::kExposure},
};

std::string ReplaceHdrEffectTokens(std::string text)
{
    for (const auto& [token, name] : kHdrEffectTokens)
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
            text.replace(at, std::string(token).size(), name);
    return text;
}

std::string HdrEffectPass(const std::string& text)
{
    return EffectBlitPass(ReplaceHdrEffectTokens(text));
}

// A blit pass of the compute-level shaders: OpenGL ES 3.10, so that a device without compute refuses the shader.
std::string ComputeLevelEffectPass(const std::string& text)
{
    std::string pass = HdrEffectPass(text);
    const std::string version = "#version 300 es";
    return "#version 310 es" + pass.substr(version.size());
}

// The tonemapping's shared pieces: the luminance of a colour and a colour rescaled to a new luminance.
const char kToneCommon[] = R"(uniform highp float $Exposure;
uniform highp float $RangeScale;
uniform highp float $AdaptationSpeed;
uniform highp vec4 $HdrParameters;
uniform highp sampler2D $CurveTexture;
uniform highp sampler2D $SmallTexture;
highp float Luminance(highp vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
highp vec4 WithLuminance(highp vec4 c, highp float from, highp float to) {
  return vec4(c.rgb * (to / max(from, 0.0001)), c.a);
}
)";

// The adaptive mapping: the pixel's luminance scaled by the key over the adapted (log-average) luminance, then
// compressed towards the white point.
const char kToneAdaptiveMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp float average = exp(texture($SmallTexture, vec2(0.5)).r);
  highp float lum = Luminance(c.rgb);
  highp float scaled = $HdrParameters.x * lum / max(average, 0.0001);
  highp float mapped = scaled * (1.0 + scaled / $HdrParameters.w) / (1.0 + scaled);
  fragColor = WithLuminance(c, lum, mapped);
}
)";

// The measurement: the logarithm of the luminance, averaged by the reductions.
const char kToneLuminanceMain[] = R"(void main() {
  highp float lum = Luminance(texture(_MainTex, vs_TexCoord).rgb);
  fragColor = vec4(log(max(lum, 0.0001)));
}
)";

// The adaptation: the measured value with the share of one frame at the adaptation speed (blended over the kept
// value); the first adaptation takes the measurement as it is.
const char kToneAdaptMain[] = R"(void main() {
  highp float measured = texture(_MainTex, vec2(0.5)).r;
  fragColor = vec4(measured, measured, measured, clamp(1.0 - exp(-$AdaptationSpeed / 60.0), 0.0, 1.0));
}
)";
const char kToneFirstAdaptMain[] = R"(void main() {
  highp float measured = texture(_MainTex, vec2(0.5)).r;
  fragColor = vec4(measured, measured, measured, 1.0);
}
)";

// The fixed operators: the user curve over the luminance, a simple reciprocal, an exponential, a filmic curve and
// a rational fit.
const char kToneCurveMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp float lum = Luminance(c.rgb);
  fragColor = WithLuminance(c, lum, texture($CurveTexture, vec2(lum * $RangeScale, 0.5)).r);
}
)";
const char kToneReciprocalMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec3 x = c.rgb * $Exposure;
  fragColor = vec4(x / (1.0 + x), c.a);
}
)";
const char kToneExponentialMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(1.0 - exp2(-$Exposure * c.rgb), c.a);
}
)";
const char kToneFilmicMain[] = R"(highp vec3 Filmic(highp vec3 x) {
  return ((x * (0.15 * x + 0.05) + 0.004) / (x * (0.15 * x + 0.5) + 0.06)) - 0.0667;
}
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(Filmic(c.rgb * $Exposure) / Filmic(vec3(11.2)), c.a);
}
)";
const char kToneRationalMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec3 x = c.rgb * $Exposure;
  fragColor = vec4(clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0), c.a);
}
)";
// The reduction: the mean of the 2 x 2 source texels under each target texel.
const char kToneReduceMain[] = R"(void main() {
  highp vec2 half_ = 0.5 * TexelSize();
  fragColor = 0.25 * (texture(_MainTex, vs_TexCoord + vec2(-half_.x, -half_.y)) + texture(_MainTex, vs_TexCoord + vec2(half_.x, -half_.y)) +
                      texture(_MainTex, vs_TexCoord + vec2(-half_.x, half_.y)) + texture(_MainTex, vs_TexCoord + half_));
}
)";

// The camera motion blur. Velocities are in target pixels, kept in the red and green channels and limited to the
// tile size; the reconstruction averages the image along the largest velocity around the pixel, each tap weighted
// by whether it lies in front of the pixel (soft depth comparison), with the start jittered by the noise texture.
const char kMotionCommon[] = R"(uniform highp sampler2D _CameraDepthTexture;
uniform highp mat4 $InverseViewProjection;
uniform highp mat4 $PreviousViewProjection;
uniform highp float $MaxVelocity;
uniform highp float $MaxRadiusOrTile;
uniform highp float $MinVelocity;
uniform highp float $VelocityScale;
uniform highp float $Jitter;
uniform highp float $SoftZDistance;
uniform highp float $DisplayVelocityScale;
uniform highp vec4 $BlurDirection;
uniform highp sampler2D $NoiseTexture;
uniform highp sampler2D $VelocityTexture;
uniform highp sampler2D $NeighbourMaxTexture;
uniform highp sampler2D $TileMaxTexture;
highp vec2 Limited(highp vec2 v) {
  highp float size = length(v);
  return size > $MaxVelocity ? v * ($MaxVelocity / size) : v;
}
highp vec4 BlurAlong(highp vec2 velocity, bool weighDepth) {
  highp vec2 step = velocity / vec2(textureSize(_MainTex, 0)) / 8.0;
  highp float start = (texture($NoiseTexture, vs_TexCoord * 16.0).r - 0.5) * $Jitter;
  highp float depth = texture(_CameraDepthTexture, vs_TexCoord).r;
  highp vec4 sum = texture(_MainTex, vs_TexCoord);
  highp float total = 1.0;
  if (length(velocity) < $MinVelocity) return sum;
  for (int k = -4; k <= 4; ++k) {
    if (k == 0) continue;
    highp vec2 at = vs_TexCoord + (float(k) + start) * step;
    highp float weight = 1.0;
    if (weighDepth) weight = clamp(1.0 - (texture(_CameraDepthTexture, at).r - depth) / $SoftZDistance, 0.0, 1.0);
    sum += weight * texture(_MainTex, at);
    total += weight;
  }
  return sum / total;
}
)";
const char kMotionVelocityMain[] = R"(void main() {
  highp float depth = texture(_CameraDepthTexture, vs_TexCoord).r;
  highp vec4 world = $InverseViewProjection * vec4(vs_TexCoord * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
  highp vec4 previous = $PreviousViewProjection * (world / world.w);
  highp vec2 before = previous.xy / previous.w * 0.5 + 0.5;
  highp vec2 velocity = (vs_TexCoord - before) * vec2(textureSize(_MainTex, 0)) * $VelocityScale;
  fragColor = vec4(Limited(velocity), 0.0, 1.0);
}
)";
const char kMotionShowVelocityMain[] = R"(void main() {
  highp vec2 velocity = texture(_MainTex, vs_TexCoord).rg;
  fragColor = vec4(abs(velocity) * $DisplayVelocityScale / max($MaxVelocity, 1.0), 0.0, 1.0);
}
)";
// The largest velocity of the tile's texels (at most 10 x 10).
const char kMotionTileMaxMain[] = R"(void main() {
  highp vec2 texel = 1.0 / vec2(textureSize(_MainTex, 0));
  int tile = int($MaxVelocity);
  highp vec2 corner = vs_TexCoord - 0.5 * float(tile - 1) * texel;
  highp vec2 largest = vec2(0.0);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      if (x >= tile || y >= tile) continue;
      highp vec2 v = texture(_MainTex, corner + vec2(float(x), float(y)) * texel).rg;
      if (dot(v, v) > dot(largest, largest)) largest = v;
    }
  }
  fragColor = vec4(largest, 0.0, 1.0);
}
)";
// The compute-level material gets the tile size under its second name only; its texels are read exactly.
const char kMotionComputeTileMaxMain[] = R"(void main() {
  int tile = clamp(int($MaxRadiusOrTile), 1, 10);
  ivec2 size = textureSize(_MainTex, 0);
  ivec2 first = ivec2(gl_FragCoord.xy) * tile;
  highp vec2 largest = vec2(0.0);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      if (x >= tile || y >= tile) continue;
      highp vec2 v = texelFetch(_MainTex, min(first + ivec2(x, y), size - 1), 0).rg;
      if (dot(v, v) > dot(largest, largest)) largest = v;
    }
  }
  fragColor = vec4(largest, 0.0, 1.0);
}
)";
const char kMotionNeighbourMaxMain[] = R"(void main() {
  highp vec2 texel = TexelSize();
  highp vec2 largest = vec2(0.0);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      highp vec2 v = texture(_MainTex, vs_TexCoord + vec2(float(x), float(y)) * texel).rg;
      if (dot(v, v) > dot(largest, largest)) largest = v;
    }
  }
  fragColor = vec4(largest, 0.0, 1.0);
}
)";
const char kMotionReconstructionMain[] =
    "void main() { fragColor = BlurAlong(texture($NeighbourMaxTexture, vs_TexCoord).rg, true); }\n";
const char kMotionVelocityBlurMain[] =
    "void main() { fragColor = BlurAlong(texture($VelocityTexture, vs_TexCoord).rg, false); }\n";
const char kMotionCameraBlurMain[] = R"(void main() {
  highp vec2 centred = vs_TexCoord - 0.5;
  highp vec2 velocity = Limited($BlurDirection.xy * 0.01 + centred * $BlurDirection.w * 0.01 + vec2(-centred.y, centred.x) * $BlurDirection.z * 0.01);
  fragColor = BlurAlong(velocity, false);
}
)";
const char kMotionClearMain[] = "void main() { fragColor = vec4(0.0); }\n";

// The depth of field. The circle of confusion (0 sharp, 1 fully blurred) grows with the distance of the pixel's
// linear depth from the focal distance beyond half the focal size, scaled by the aperture strength; it travels in
// the alpha channel. The blurs gather taps on a disc (or along an axis) weighted by the taps' circles.
const char kFocusCommon[] = R"(uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 $CurveParameters;
uniform highp vec4 $Offsets;
uniform highp sampler2D $ForegroundOverlapTexture;
uniform highp sampler2D $LowResolutionTexture;
highp float LinearDepth(highp vec2 uv) {
  return 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
}
highp float Circle(highp vec2 uv) {
  highp float away = abs(LinearDepth(uv) - $CurveParameters.w) - 0.5 * $CurveParameters.y * $CurveParameters.w;
  return clamp(max(away, 0.0) * $CurveParameters.z / max($CurveParameters.w, 0.0001), 0.0, 1.0);
}
highp vec4 Disc(int taps) {
  highp vec4 centre = texture(_MainTex, vs_TexCoord);
  highp vec2 radius = $Offsets.y * TexelSize() * max(centre.a, $Offsets.z);
  highp vec4 sum = centre;
  highp float total = 1.0;
  for (int k = 0; k < taps; ++k) {
    highp float angle = 6.2831853 * float(k) / float(taps);
    highp vec4 tap = texture(_MainTex, vs_TexCoord + vec2(cos(angle), sin(angle)) * radius);
    sum += tap * tap.a;
    total += tap.a;
  }
  return vec4(sum.rgb / total, centre.a);
}
highp vec4 Along(highp vec2 axis) {
  highp vec4 sum = vec4(0.0);
  for (int k = -2; k <= 2; ++k) sum += texture(_MainTex, vs_TexCoord + float(k) * axis * TexelSize());
  return sum / 5.0;
}
)";
const char kFocusCocMain[] = R"(void main() {
  fragColor = vec4(texture(_MainTex, vs_TexCoord).rgb, Circle(vs_TexCoord));
}
)";
const char kFocusWidenedCocMain[] = R"(void main() {
  highp float widened = max(Circle(vs_TexCoord), texture($ForegroundOverlapTexture, vs_TexCoord).a);
  fragColor = vec4(texture(_MainTex, vs_TexCoord).rgb, widened);
}
)";
const char kFocusForegroundCocMain[] = R"(void main() {
  highp float circle = LinearDepth(vs_TexCoord) < $CurveParameters.w ? Circle(vs_TexCoord) : 0.0;
  fragColor = vec4(texture(_MainTex, vs_TexCoord).rgb, circle);
}
)";
const char kFocusAxisBlurMain[] = "void main() { fragColor = Along($Offsets.xy); }\n";
const char kFocusDownsampleMain[] = R"(void main() {
  highp vec2 half_ = 0.5 * TexelSize();
  fragColor = 0.25 * (texture(_MainTex, vs_TexCoord - half_) + texture(_MainTex, vs_TexCoord + half_) +
                      texture(_MainTex, vs_TexCoord + vec2(half_.x, -half_.y)) + texture(_MainTex, vs_TexCoord + vec2(-half_.x, half_.y)));
}
)";
const char kFocusCompositeMain[] = R"(void main() {
  highp vec4 sharp = texture(_MainTex, vs_TexCoord);
  highp vec4 blurred = texture($LowResolutionTexture, vs_TexCoord);
  highp float amount = max(sharp.a, texture($ForegroundOverlapTexture, vs_TexCoord).a);
  fragColor = vec4(mix(sharp.rgb, blurred.rgb, clamp(amount, 0.0, 1.0)), sharp.a);
}
)";
const char kFocusFewTapMain[] = "void main() { fragColor = Disc(8); }\n";
const char kFocusManyTapMain[] = "void main() { fragColor = Disc(16); }\n";
const char kFocusBrightMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(max(c.rgb - 1.0, 0.0), c.a);
}
)";
// The focus display tints the sharp parts half-way towards orange (0.8, 0.4, 0): black in focus shows as
// (0.4, 0.2, 0), exact in 8 bits; what lies outside the focus keeps its colour.
const char kFocusDisplayMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(mix(c.rgb, vec3(0.8, 0.4, 0.0), 0.5 * (1.0 - c.a)), 1.0);
}
)";
const char kFocusCopyMain[] = "void main() { fragColor = texture(_MainTex, vs_TexCoord); }\n";

// The older depth of field. Its circle of confusion grows on either side of the focal depth beyond half the sharp
// range, at the near and far curve rates; the composites blend the sharp image towards the blurred taps by it.
const char kOldFocusCommon[] = R"(uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 $FocusCurveParameters;
uniform highp vec4 $InverseSize;
uniform highp vec4 $BokehThresholds;
uniform highp float $ForegroundExtrude;
uniform highp sampler2D $TapLowBackground;
uniform highp sampler2D $TapLowForeground;
uniform highp sampler2D $TapMedium;
highp float Depth01(highp vec2 uv) { return 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y); }
highp float FarCircle(highp vec2 uv) {
  return clamp(max(Depth01(uv) - $FocusCurveParameters.w - $FocusCurveParameters.z, 0.0) * $FocusCurveParameters.y, 0.0, 1.0);
}
highp float NearCircle(highp vec2 uv) {
  return clamp(max($FocusCurveParameters.w - $FocusCurveParameters.z - Depth01(uv), 0.0) * $FocusCurveParameters.x, 0.0, 1.0);
}
)";
const char kOldFocusBackgroundMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(mix(c.rgb, texture($TapLowBackground, vs_TexCoord).rgb, c.a), c.a);
}
)";
const char kOldFocusShowMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(mix(c.rgb, vec3(0.2, 1.0, 0.2), 0.5 * c.a), 1.0);
}
)";
const char kOldFocusPrepareMain[] =
    "void main() { fragColor = vec4(texture(_MainTex, vs_TexCoord).rgb, FarCircle(vs_TexCoord)); }\n";
const char kOldFocusForegroundMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp vec4 blurred = texture($TapLowForeground, vs_TexCoord);
  fragColor = vec4(mix(c.rgb, blurred.rgb, clamp(blurred.a * $ForegroundExtrude, 0.0, 1.0)), c.a);
}
)";
const char kOldFocusForegroundToSourceMain[] =
    "void main() { fragColor = vec4(texture(_MainTex, vs_TexCoord).rgb, NearCircle(vs_TexCoord)); }\n";
const char kOldFocusDownsampleMain[] = R"(void main() {
  highp vec2 half_ = 0.5 * $InverseSize.xy;
  fragColor = 0.25 * (texture(_MainTex, vs_TexCoord - half_) + texture(_MainTex, vs_TexCoord + half_) +
                      texture(_MainTex, vs_TexCoord + vec2(half_.x, -half_.y)) + texture(_MainTex, vs_TexCoord + vec2(-half_.x, half_.y)));
}
)";
// The sprites' sum, laid over the target by its brightness.
const char kOldFocusBokehAddMain[] = R"(void main() {
  highp vec3 sprites = texture(_MainTex, vs_TexCoord).rgb;
  fragColor = vec4(sprites, clamp(max(max(sprites.r, sprites.g), sprites.b), 0.0, 1.0));
}
)";
// A mark where a bright pixel stands out from the blurred medium image.
const char kOldFocusBokehMarksMain[] = R"(void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp float lum = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
  highp float around = dot(texture(_MainTex, vs_TexCoord, 2.0).rgb, vec3(0.2126, 0.7152, 0.0722));
  highp float mark = lum > $BokehThresholds.y && lum - around > $BokehThresholds.x ? c.a : 0.0;
  fragColor = vec4(c.rgb * mark, mark);
}
)";
const char kOldBlurCommon[] = R"(uniform highp vec4 $Offsets;
uniform highp sampler2D $TapLow;
uniform highp sampler2D $TapMedium;
uniform highp sampler2D $TapHigh;
highp vec4 Along() {
  const highp float weights[7] = float[7](1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0);
  highp vec4 sum = vec4(0.0);
  for (int k = 0; k < 7; ++k) sum += weights[k] * texture(_MainTex, vs_TexCoord + float(k - 3) * $Offsets.xy);
  return sum / 64.0;
}
)";
const char kOldBlurAlongMain[] = "void main() { fragColor = Along(); }\n";
// The foreground blur keeps the widest circle of the sharp taps, so that the blurred foreground spreads over its edge.
const char kOldBlurForegroundMain[] = R"(void main() {
  highp vec4 blurred = Along();
  fragColor = vec4(blurred.rgb, max(blurred.a, texture($TapHigh, vs_TexCoord).a));
}
)";
const char kOldBlurDefocusMain[] = R"(void main() {
  highp vec4 medium = texture($TapMedium, vs_TexCoord);
  highp vec4 low = texture($TapLow, vs_TexCoord);
  fragColor = vec4(mix(medium.rgb, low.rgb, clamp(medium.a * 2.0, 0.0, 1.0)), medium.a);
}
)";
// The bokeh sprites: each grid cell's quad sized by the cell's mark, drawn straight in clip space.
const char kOldFocusBokehPass[] = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
uniform highp sampler2D $BokehSource;
uniform highp vec4 $BokehScale;
out highp vec2 vs_Corner;
out highp vec3 vs_Colour;
void main() {
  highp vec4 mark = textureLod($BokehSource, in_TEXCOORD1, 0.0);
  vs_Corner = in_TEXCOORD0;
  vs_Colour = mark.rgb;
  highp vec2 extent = (in_TEXCOORD0 * 2.0 - 1.0) * $BokehScale.xy * step(0.001, mark.a);
  gl_Position = vec4(in_POSITION0.xy + extent, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _MainTex;
uniform highp float $Intensity;
in highp vec2 vs_Corner;
in highp vec3 vs_Colour;
out highp vec4 fragColor;
void main() {
  fragColor = vec4(vs_Colour * texture(_MainTex, vs_Corner).a * $Intensity, 1.0);
}
#endif
)";
// The depth of field's bokeh scatter (OpenGL ES 3.10). Pass 0 copies the image and, for each pixel much brighter
// than its blurred surroundings with a circle of confusion above the spawn heuristic, appends a point of seven
// floats to the point buffer (random-write target 1, its count in the buffer's counter): screen position, colour
// times the intensity, sprite size in pixels and the circle; such a pixel shows its blurred surroundings instead,
// as its light is drawn by its sprite. Passes 1 (half resolution) and 2 (full resolution) draw the points: one
// point sprite each, read from the buffer by vertex index, shaped by the main texture's alpha.
const char kScatterAppendPass[] = R"(#version 310 es
$BlitVertex
#ifdef FRAGMENT
uniform highp sampler2D _MainTex;
uniform highp sampler2D $BlurredColourTexture;
uniform highp float $SpawnHeuristic;
uniform highp vec4 $BokehParameters;
layout(std430, binding = 1) writeonly buffer $PointBuffer { highp float points[]; };
layout(binding = 1, offset = 0) uniform atomic_uint $PointBuffer_counter;
in highp vec2 vs_TexCoord;
out highp vec4 fragColor;
void main() {
  highp vec4 colour = texture(_MainTex, vs_TexCoord);
  highp vec3 around = texture($BlurredColourTexture, vs_TexCoord).rgb;
  highp float contrast = dot(colour.rgb - around, vec3(0.3, 0.59, 0.11));
  fragColor = colour;
  if (colour.a > $SpawnHeuristic && contrast > $BokehParameters.z) {
    uint index = atomicCounterIncrement($PointBuffer_counter);
    if (index < 90000u) {
      uint at = index * 7u;
      points[at] = vs_TexCoord.x;
      points[at + 1u] = vs_TexCoord.y;
      points[at + 2u] = colour.r * $BokehParameters.y;
      points[at + 3u] = colour.g * $BokehParameters.y;
      points[at + 4u] = colour.b * $BokehParameters.y;
      points[at + 5u] = colour.a * $BokehParameters.x * $BokehParameters.w;
      points[at + 6u] = colour.a;
    }
    fragColor = vec4(around, colour.a);
  }
}
#endif
)";
const char kScatterSpritePass[] = R"(#version 310 es
#ifdef VERTEX
layout(std430, binding = 1) readonly buffer $PointBuffer { highp float points[]; };
uniform highp vec4 $ScreenParameters;
out highp vec4 vs_Colour;
void main() {
  int at = gl_VertexID * 7;
  highp vec2 position = vec2(points[at], points[at + 1]);
  vs_Colour = vec4(points[at + 2], points[at + 3], points[at + 4], points[at + 6]);
  gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0);
  gl_PointSize = clamp(points[at + 5] * SPRITE_SCALE, 1.0, 64.0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _MainTex;
in highp vec4 vs_Colour;
out highp vec4 fragColor;
void main() {
  highp float shape = texture(_MainTex, gl_PointCoord).a;
  fragColor = vec4(vs_Colour.rgb, shape * vs_Colour.a);
}
#endif
)";

std::string ScatterEffectPass(const char* text, const char* spriteScale)
{
    std::string pass = ReplaceHdrEffectTokens(text);
    const std::string vertexToken = "$BlitVertex";
    const size_t vertex = pass.find(vertexToken);
    if (vertex != std::string::npos)
        pass.replace(vertex, vertexToken.size(), kEffectBlitVertex);
    const std::string scaleToken = "SPRITE_SCALE";
    const size_t scale = pass.find(scaleToken);
    if (scale != std::string::npos)
        pass.replace(scale, scaleToken.size(), spriteScale);
    return pass;
}
} // namespace

bool FindHdrEffectShader(const std::string& name, EffectShaderDefinition& out)
{
    if (name == kTonemappingShaderName)
    {
        for (const char* property : {Props::kExposure, Props::kRangeScale, Props::kAdaptationSpeed})
            out.properties.push_back({property, kSerializedPropFloat, {}});
        out.properties.push_back({Props::kHdrParameters, kSerializedPropVector, {}});
        for (const char* property : {Props::kCurveTexture, Props::kSmallTexture})
            out.properties.push_back({property, kSerializedPropTexture, {}});
        const auto pass = [](const char* main) { return HdrEffectPass(std::string(kToneCommon) + main); };
        // 0 adaptive, 1 luminance, 2 adaptation (blended), 3 first adaptation, 4 user curve, 5 reciprocal,
        // 6 exponential, 7 filmic, 8 rational, 9 reduction, 10 adaptive after the reductions.
        out.passes = {pass(kToneAdaptiveMain), pass(kToneLuminanceMain),  pass(kToneAdaptMain),       pass(kToneFirstAdaptMain),
                      pass(kToneCurveMain),    pass(kToneReciprocalMain), pass(kToneExponentialMain), pass(kToneFilmicMain),
                      pass(kToneRationalMain), pass(kToneReduceMain),     pass(kToneAdaptiveMain)};
        out.blendedPasses = {2};
        return true;
    }
    const auto motionPass = [](const char* main) { return HdrEffectPass(std::string(kMotionCommon) + main); };
    const auto motionProperties = [&out]()
    {
        for (const char* property : {Props::kMaxVelocity, Props::kMaxRadiusOrTile, Props::kMinVelocity, Props::kVelocityScale,
                                     Props::kJitter, Props::kSoftZDistance, Props::kDisplayVelocityScale})
            out.properties.push_back({property, kSerializedPropFloat, {}});
        out.properties.push_back({Props::kBlurDirection, kSerializedPropVector, {}});
        for (const char* property :
             {Props::kNoiseTexture, Props::kVelocityTexture, Props::kNeighbourMaxTexture, Props::kTileMaxTexture})
            out.properties.push_back({property, kSerializedPropTexture, {}});
    };
    if (name == kCameraMotionBlurShaderName)
    {
        motionProperties();
        // 0 velocity, 1 velocity display, 2 tile maximum, 3 neighbour maximum, 4 and 7 reconstruction, 5 velocity
        // blur, 6 camera-vector blur.
        out.passes = {motionPass(kMotionVelocityMain),       motionPass(kMotionShowVelocityMain),
                      motionPass(kMotionTileMaxMain),        motionPass(kMotionNeighbourMaxMain),
                      motionPass(kMotionReconstructionMain), motionPass(kMotionVelocityBlurMain),
                      motionPass(kMotionCameraBlurMain),     motionPass(kMotionReconstructionMain)};
        return true;
    }
    if (name == kCameraMotionBlurComputeLevelShaderName)
    {
        motionProperties();
        // 0 tile maximum, 1 neighbour maximum, 2 reconstruction.
        const auto computePass = [](const char* main) { return ComputeLevelEffectPass(std::string(kMotionCommon) + main); };
        out.passes = {computePass(kMotionComputeTileMaxMain), computePass(kMotionNeighbourMaxMain),
                      computePass(kMotionReconstructionMain)};
        return true;
    }
    if (name == kDepthOfFieldShaderName)
    {
        out.properties.push_back({Props::kCurveParameters, kSerializedPropVector, {}});
        out.properties.push_back({Props::kOffsets, kSerializedPropVector, {}});
        for (const char* property : {Props::kForegroundOverlapTexture, Props::kLowResolutionTexture})
            out.properties.push_back({property, kSerializedPropTexture, {}});
        const auto pass = [](const char* main) { return HdrEffectPass(std::string(kFocusCommon) + main); };
        // 0 circle, 2 axis blur, 4 foreground circle, 5 and 21 box blurs, 6 down-sample, 9, 12 and 18 composites,
        // 11 and 17 disc blurs, 13 widened circle, 15 bright part, 16 focus display, 19 colour blur; the others
        // (and 3 and 20) copy.
        out.passes = {
            pass(kFocusCocMain),           pass(kFocusCopyMain),       pass(kFocusAxisBlurMain),   pass(kFocusCopyMain),
            pass(kFocusForegroundCocMain), pass(kFocusAxisBlurMain),   pass(kFocusDownsampleMain), pass(kFocusCopyMain),
            pass(kFocusCopyMain),          pass(kFocusCompositeMain),  pass(kFocusCopyMain),       pass(kFocusManyTapMain),
            pass(kFocusCompositeMain),     pass(kFocusWidenedCocMain), pass(kFocusCopyMain),       pass(kFocusBrightMain),
            pass(kFocusDisplayMain),       pass(kFocusFewTapMain),     pass(kFocusCompositeMain),  pass(kFocusAxisBlurMain),
            pass(kFocusCopyMain),          pass(kFocusAxisBlurMain)};
        return true;
    }
    if (name == kDepthOfFieldScatterShaderName)
    {
        for (const char* property : {Props::kBlurredColourTexture, Props::kForegroundCocTexture})
            out.properties.push_back({property, kSerializedPropTexture, {}});
        out.properties.push_back({Props::kSpawnHeuristic, kSerializedPropFloat, {}});
        for (const char* property : {Props::kBokehParameters, Props::kScreenParameters})
            out.properties.push_back({property, kSerializedPropVector, {}});
        // 0 append, 1 half-resolution sprites, 2 full-resolution sprites (twice the size), both blended.
        out.passes = {ScatterEffectPass(kScatterAppendPass, "1.0"), ScatterEffectPass(kScatterSpritePass, "1.0"),
                      ScatterEffectPass(kScatterSpritePass, "2.0")};
        out.blendedPasses = {1, 2};
        return true;
    }
    if (name == kOldFocusShaderName)
    {
        out.properties.push_back({Props::kForegroundExtrude, kSerializedPropFloat, {}});
        for (const char* property : {Props::kFocusCurveParameters, Props::kInverseSize, Props::kBokehThresholds})
            out.properties.push_back({property, kSerializedPropVector, {}});
        for (const char* property : {Props::kTapLowBackground, Props::kTapLowForeground, Props::kTapMedium})
            out.properties.push_back({property, kSerializedPropTexture, {}});
        const auto pass = [](const char* main) { return HdrEffectPass(std::string(kOldFocusCommon) + main); };
        // 0 background, 1 and 2 focus display, 3 prepare, 4 foreground, 5 foreground to source, 6 down-sample,
        // 8 bokeh add (blended), 11 bokeh marks; 7, 9 and 10 copy.
        out.passes = {pass(kOldFocusBackgroundMain), pass(kOldFocusShowMain),       pass(kOldFocusShowMain),
                      pass(kOldFocusPrepareMain),    pass(kOldFocusForegroundMain), pass(kOldFocusForegroundToSourceMain),
                      pass(kOldFocusDownsampleMain), pass(kFocusCopyMain),          pass(kOldFocusBokehAddMain),
                      pass(kFocusCopyMain),          pass(kFocusCopyMain),          pass(kOldFocusBokehMarksMain)};
        out.blendedPasses = {8};
        return true;
    }
    if (name == kOldFocusBlurShaderName)
    {
        out.properties.push_back({Props::kOffsets, kSerializedPropVector, {}});
        for (const char* property : {Props::kTapLow, Props::kTapMedium, Props::kTapHigh})
            out.properties.push_back({property, kSerializedPropTexture, {}});
        const auto pass = [](const char* main) { return HdrEffectPass(std::string(kOldBlurCommon) + main); };
        // 0 low background, 1 low foreground, 2 medium foreground, 3 defocus merge, 4 medium.
        out.passes = {pass(kOldBlurAlongMain), pass(kOldBlurForegroundMain), pass(kOldBlurForegroundMain),
                      pass(kOldBlurDefocusMain), pass(kOldBlurAlongMain)};
        return true;
    }
    if (name == kOldFocusBokehShaderName)
    {
        out.properties.push_back({Props::kBokehSource, kSerializedPropTexture, {}});
        out.properties.push_back({Props::kBokehScale, kSerializedPropVector, {}});
        out.properties.push_back({Props::kIntensity, kSerializedPropFloat, {}});
        std::string text = kOldFocusBokehPass;
        for (const auto& [token, property] : kHdrEffectTokens)
            for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
                text.replace(at, std::string(token).size(), property);
        out.passes = {text};
        out.alphaBlended = true;
        return true;
    }
    if (name == kCameraMotionBlurClearShaderName)
    {
        out.passes = {motionPass(kMotionClearMain)};
        return true;
    }
    return false;
}
