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
  for (int i = 0; i < )" + std::to_string(count) + R"(; ++i) {
    highp float a = float(i) * 2.3999632;
    highp float r = (float(i) + 0.5) / )" + std::to_string(count) + R"(.0;
    highp vec3 ray = reflect(vec3(cos(a) * r, sin(a) * r, sqrt(max(1.0 - r * r, 0.0))), random);
    ray *= sign(dot(ray, centre.xyz));
    highp vec2 uv = vs_TexCoord + ray.xy * scale / $FarCorner.xy;
    highp float delta = centre.w - ray.z * $OcclusionParameters.x / $FarCorner.z - DepthNormal(uv).w;
    sum += delta > $OcclusionParameters.y ? pow(1.0 - clamp(delta * $FarCorner.z, 0.0, 1.0), $OcclusionParameters.z) : 0.0;
  }
  highp float occlusion = clamp(sum / )" + std::to_string(count) + R"(.0 * $OcclusionParameters.w, 0.0, 1.0);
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
        out.passes = {DepthEffectPass(std::string(kDepthViewPosition) + kObscuranceEstimateMain), DepthEffectPass(kObscuranceBlurMain),
                      DepthEffectPass(kObscuranceCompositeMain), DepthEffectPass(kDepthEffectCopyMain),
                      DepthEffectPass(kDepthEffectCopyMain)};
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
    return false;
}
