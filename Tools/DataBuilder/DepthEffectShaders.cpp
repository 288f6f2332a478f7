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
    return false;
}
