// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shaders of the effects that read the camera's depth texture. Each pass's GLSL is written with "$Name" tokens
// for the shared property names (Managed/ImageEffects/EffectShaderProperties.h), replaced when the definition is
// made. What the passes compute is this builder's choice; the pass numbers are the effects'.
#include <string>
#include <utility>

#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Tools/DataBuilder/EffectShaderParts.h"
#include "Tools/DataBuilder/EffectShaders.h"

namespace
{
namespace Props = KorvaEngine::ImageEffects::ShaderProperties;

// Longer names first, so that no token is replaced inside a longer one.
const std::pair<const char*, const char*> kDepthEffectTokens[] = {
    {"$DistanceParameters", Props::kDistanceParameters},
    {"$SceneFogParameters", Props::kSceneFogParameters},
    {"$HeightParameters", Props::kHeightParameters},
    {"$FrustumCorners", Props::kFrustumCorners},
    {"$CameraPosition", Props::kCameraPosition},
    {"$SceneFogMode", Props::kSceneFogMode},
    {"$OcclusionParameters", Props::kOcclusionParameters},
    {"$OcclusionTexture", Props::kOcclusionTexture},
    {"$NoiseScale", Props::kNoiseScale},
    {"$FarCorner", Props::kFarCorner},
    {"$Offsets", Props::kOffsets},
    {"$BlurFilterDistance", Props::kBlurFilterDistance},
    {"$InverseProjection", Props::kInverseProjection},
    {"$ObscuranceTexture", Props::kObscuranceTexture},
    {"$RadiusSquared", Props::kRadiusSquared},
    {"$RandomTexture", Props::kRandomTexture},
    {"$Intensity", Props::kIntensity},
    {"$Radius", Props::kRadius},
    {"$Axis", Props::kAxis},
};

std::string DepthEffectPass(std::string text)
{
    for (const auto& [token, name] : kDepthEffectTokens)
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
            text.replace(at, std::string(token).size(), name);
    return EffectBlitPass(text);
}

// The view-space position of a pixel, rebuilt from the depth texture through the inverse projection.
const char kDepthViewPosition[] = R"(uniform highp sampler2D _CameraDepthTexture;
uniform highp mat4 $InverseProjection;
highp vec3 ViewPosition(highp vec2 uv) {
  highp float depth = texture(_CameraDepthTexture, uv).r;
  highp vec4 view = $InverseProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
  return view.xyz / view.w;
}
)";

// Obscurance from eight samples on a disc of the sampling radius around the pixel, turned by the random texture:
// each sample in front of the surface within the radius darkens the pixel.
const char kObscuranceEstimateMain[] = R"(uniform highp sampler2D $RandomTexture;
uniform highp float $Radius;
uniform highp float $RadiusSquared;
uniform highp float $Intensity;
void main() {
  highp vec3 centre = ViewPosition(vs_TexCoord);
  highp vec3 normal = normalize(cross(dFdx(centre), dFdy(centre)));
  highp float turn = texture($RandomTexture, gl_FragCoord.xy / 4.0).r * 6.2831853;
  highp float footprint = $Radius / max(abs(centre.z), 0.0001);
  highp float sum = 0.0;
  for (int i = 0; i < 8; ++i) {
    highp float a = turn + float(i) * 0.7853982;
    highp float r = (float(i) + 0.5) / 8.0;
    highp vec3 v = ViewPosition(vs_TexCoord + vec2(cos(a), sin(a)) * r * footprint) - centre;
    highp float vv = dot(v, v);
    sum += vv < $RadiusSquared ? max(dot(v, normal) - 0.002 * abs(centre.z), 0.0) / (vv + 0.01) : 0.0;
  }
  highp float obscurance = clamp(1.0 - $Intensity * 2.0 * sum / 8.0, 0.0, 1.0);
  fragColor = vec4(obscurance, obscurance, obscurance, 1.0);
}
)";

// Five taps along the axis, the blur filter distance apart in texels.
const char kObscuranceBlurMain[] = R"(uniform highp vec4 $Axis;
uniform highp float $BlurFilterDistance;
void main() {
  highp vec2 step = $Axis.xy * TexelSize() * $BlurFilterDistance;
  highp vec4 sum = texture(_MainTex, vs_TexCoord) * 0.4;
  sum += (texture(_MainTex, vs_TexCoord + step) + texture(_MainTex, vs_TexCoord - step)) * 0.2;
  sum += (texture(_MainTex, vs_TexCoord + 2.0 * step) + texture(_MainTex, vs_TexCoord - 2.0 * step)) * 0.1;
  fragColor = sum;
}
)";

const char kObscuranceCompositeMain[] = R"(uniform highp sampler2D $ObscuranceTexture;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(c.rgb * texture($ObscuranceTexture, vs_TexCoord).r, c.a);
}
)";

// The camera's depth-and-normals texture: the view-space normal in rg (stereographic), the depth as a share of the far
// plane in ba (two 8-bit parts).
const char kDepthNormalsDecode[] = R"(uniform highp sampler2D _CameraDepthNormalsTexture;
highp vec4 DepthNormal(highp vec2 uv) {
  highp vec4 e = texture(_CameraDepthNormalsTexture, uv);
  highp vec3 n = vec3(e.xy * 3.5554 - 1.7777, 1.0);
  highp float g = 2.0 / dot(n, n);
  return vec4(vec3(g * n.xy, g - 1.0), dot(e.zw, vec2(1.0, 1.0 / 255.0)));
}
)";

// Occlusion from `count` samples in the hemisphere above the normal, each reflected by the random texture: a
// sample whose scene depth lies in front of it by more than the minimum delta occludes, fading with distance.
std::string OcclusionEstimateMain(int count)
{
    return std::string(kDepthNormalsDecode) + R"(uniform highp sampler2D $RandomTexture;
uniform highp vec4 $FarCorner;
uniform highp vec4 $NoiseScale;
uniform highp vec4 $OcclusionParameters;
void main() {
  highp vec4 centre = DepthNormal(vs_TexCoord);
  highp vec3 random = texture($RandomTexture, vs_TexCoord * $NoiseScale.xy).xyz * 2.0 - 1.0;
  highp float scale = $OcclusionParameters.x / max(centre.w, 0.0001);
  highp float sum = 0.0;
  for (int i = 0; i < )" +
           std::to_string(count) + R"(; ++i) {
    highp float a = float(i) * 2.3999632;
    highp float r = (float(i) + 0.5) / )" +
           std::to_string(count) + R"(.0;
    highp vec3 ray = reflect(vec3(cos(a) * r, sin(a) * r, sqrt(max(1.0 - r * r, 0.0))), random);
    ray *= sign(dot(ray, centre.xyz));
    highp vec2 uv = vs_TexCoord + ray.xy * scale / $FarCorner.xy;
    highp float delta = centre.w - ray.z * $OcclusionParameters.x / $FarCorner.z - DepthNormal(uv).w;
    sum += delta > $OcclusionParameters.y ? pow(1.0 - clamp(delta * $FarCorner.z, 0.0, 1.0), $OcclusionParameters.z) : 0.0;
  }
  highp float occlusion = clamp(sum / )" +
           std::to_string(count) + R"(.0 * $OcclusionParameters.w, 0.0, 1.0);
  fragColor = vec4(1.0 - occlusion);
}
)";
}

// Five taps of the occlusion texture along the blur step (the source may be none).
const char kOcclusionBlurMain[] = R"(uniform highp sampler2D $OcclusionTexture;
uniform highp vec4 $Offsets;
void main() {
  highp vec2 step = $Offsets.xy;
  highp vec4 sum = texture($OcclusionTexture, vs_TexCoord) * 0.4;
  sum += (texture($OcclusionTexture, vs_TexCoord + step) + texture($OcclusionTexture, vs_TexCoord - step)) * 0.2;
  sum += (texture($OcclusionTexture, vs_TexCoord + 2.0 * step) + texture($OcclusionTexture, vs_TexCoord - 2.0 * step)) * 0.1;
  fragColor = sum;
}
)";

const char kOcclusionCompositeMain[] = R"(uniform highp sampler2D $OcclusionTexture;
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  fragColor = vec4(c.rgb * texture($OcclusionTexture, vs_TexCoord).r, c.a);
}
)";

// Global fog. The pixel's world position is the camera position plus its corner ray (interpolated from the rows
// bottom-left, bottom-right, top-left, top-right) scaled by the linear depth; the engine's "_ZBufferParams" turn the
// depth texture linear and "korva_FogColor" is the scene's fog colour. Fog amounts are 1 for clear, 0 for fog.
std::string GlobalFogMain(const char* amount)
{
    return std::string(R"(uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 korva_FogColor;
uniform highp mat4 $FrustumCorners;
uniform highp vec4 $CameraPosition;
uniform highp vec4 $HeightParameters;
uniform highp vec4 $DistanceParameters;
uniform highp vec4 $SceneFogParameters;
uniform highp vec4 $SceneFogMode;
highp vec3 CornerRow(int row) { return vec3($FrustumCorners[0][row], $FrustumCorners[1][row], $FrustumCorners[2][row]); }
highp float DistanceClear(highp float depth, highp vec3 offset, highp vec3 ray) {
  highp vec3 forward = 0.25 * (CornerRow(0) + CornerRow(1) + CornerRow(2) + CornerRow(3));
  highp float distance = $SceneFogMode.y > 0.5 ? length(offset) : depth * length(forward);
  distance = max(distance + $DistanceParameters.x, 0.0);
  highp float clear = 1.0;
  if ($SceneFogMode.x == 1.0) clear = distance * $SceneFogParameters.z + $SceneFogParameters.w;
  else if ($SceneFogMode.x == 2.0) clear = exp2(-$SceneFogParameters.y * distance);
  else if ($SceneFogMode.x == 3.0) clear = exp2(-($SceneFogParameters.x * distance) * ($SceneFogParameters.x * distance));
  if ($DistanceParameters.y == 1.0 && depth >= 0.9999) clear = 1.0;
  return clamp(clear, 0.0, 1.0);
}
highp float HeightClear(highp vec3 position, highp vec3 offset) {
  highp float k = $HeightParameters.z;
  highp float aboveP = position.y - $HeightParameters.x;
  highp float c1 = k * (aboveP + $HeightParameters.y);
  highp float c2 = (1.0 - 2.0 * k) * aboveP;
  highp float g = min(c2, 0.0);
  g = -length(offset) * $HeightParameters.w * (c1 - g * g / abs(offset.y + 1.0e-5));
  return clamp(exp2(-max(-g, 0.0)), 0.0, 1.0);
}
void main() {
  highp vec4 c = texture(_MainTex, vs_TexCoord);
  highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, vs_TexCoord).r + _ZBufferParams.y);
  highp vec3 ray = mix(mix(CornerRow(0), CornerRow(1), vs_TexCoord.x), mix(CornerRow(2), CornerRow(3), vs_TexCoord.x), vs_TexCoord.y);
  highp vec3 offset = depth * ray;
  highp vec3 position = $CameraPosition.xyz + offset;
  highp float clear = )") +
           amount + R"(;
  fragColor = vec4(mix(korva_FogColor.rgb, c.rgb, clear), c.a);
}
)";
}

const char kDepthEffectCopyMain[] = "void main() { fragColor = texture(_MainTex, vs_TexCoord); }\n";
} // namespace

bool FindDepthEffectShader(const std::string& name, EffectShaderDefinition& out)
{
    if (name == kAmbientObscuranceShaderName)
    {
        for (const char* property : {Props::kRadius, Props::kRadiusSquared, Props::kIntensity, Props::kBlurFilterDistance})
            out.properties.push_back({property, kSerializedPropFloat, {}});
        for (const char* property : {Props::kProjectionInfo, Props::kProjectionInfoLeft, Props::kProjectionInfoRight,
                                     Props::kInverseProjection, Props::kAxis})
            out.properties.push_back({property, kSerializedPropVector, {}});
        for (const char* property : {Props::kRandomTexture, Props::kObscuranceTexture})
            out.properties.push_back({property, kSerializedPropTexture, {}});
        // 0 estimate, 1 one-axis blur, 2 composite, 3 unused (a copy), 4 upsample.
        out.passes = {DepthEffectPass(std::string(kDepthViewPosition) + kObscuranceEstimateMain),
                      DepthEffectPass(kObscuranceBlurMain), DepthEffectPass(kObscuranceCompositeMain),
                      DepthEffectPass(kDepthEffectCopyMain), DepthEffectPass(kDepthEffectCopyMain)};
        return true;
    }
    if (name == kAmbientOcclusionShaderName)
    {
        for (const char* property : {Props::kFarCorner, Props::kNoiseScale, Props::kOcclusionParameters, Props::kOffsets})
            out.properties.push_back({property, kSerializedPropVector, {}});
        for (const char* property : {Props::kRandomTexture, Props::kOcclusionTexture})
            out.properties.push_back({property, kSerializedPropTexture, {}});
        // 0 to 2 the estimate with 8, 12 and 16 samples, 3 the one-axis blur, 4 the composite.
        out.passes = {DepthEffectPass(OcclusionEstimateMain(8)), DepthEffectPass(OcclusionEstimateMain(12)),
                      DepthEffectPass(OcclusionEstimateMain(16)), DepthEffectPass(kOcclusionBlurMain),
                      DepthEffectPass(kOcclusionCompositeMain)};
        return true;
    }
    if (name == kGlobalFogShaderName)
    {
        for (const char* property : {Props::kFrustumCorners, Props::kCameraPosition, Props::kHeightParameters,
                                     Props::kDistanceParameters, Props::kSceneFogParameters, Props::kSceneFogMode})
            out.properties.push_back({property, kSerializedPropVector, {}});
        // 0 distance and height fog, 1 distance only, 2 height only.
        out.passes = {DepthEffectPass(GlobalFogMain("DistanceClear(depth, offset, ray) * HeightClear(position, offset)")),
                      DepthEffectPass(GlobalFogMain("DistanceClear(depth, offset, ray)")),
                      DepthEffectPass(GlobalFogMain("HeightClear(position, offset)"))};
        return true;
    }
    return false;
}
