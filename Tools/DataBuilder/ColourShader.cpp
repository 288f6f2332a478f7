// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/ColourShader.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/MetalPrograms.h"

namespace
{
constexpr int32_t kGLSLProgramType = 4; // the program type the OpenGL ES 3 device compiles
constexpr int kVertexStage = 1;
constexpr int kFragmentStage = 2;

// The shadow of a lit pass's light, shared by the base and additive programs (fragment stage, world position in;
// the shadowed variants only). "SHADOWS_DEPTH": directional lights (_WorldSpaceLightPos0.w = 0) pick their cascade
// by the split spheres ("SHADOWS_SPLIT_SPHERES", stable fit) or by the view depth between _LightSplitsNear and
// _LightSplitsFar, a point outside every cascade being lit ("SHADOWS_SINGLE_CASCADE": a map of one cascade tests
// cascade 0 alone, as the software rasteriser would otherwise run every cascade's test and coordinate on every
// pixel, whichever it picks); other lights take the single perspective view of
// korva_WorldToShadow0; a point behind the depth the map holds (window depth, 0..1; built with KORVA_REVERSED_Z, as the
// Metal programs are, both depths run from 1 near the light to 0, and a point outside every cascade gets depth 2)
// is shadowed. The map is read through a shadow sampler: the device compares the point's depth with the texels (lit
// where it is less or equal, in reversed depth greater or equal) and filters the comparisons, one lookup instead of
// a fetch and a comparison per texel. Hard shadows look up the centre of the texel under the point, so that the
// map's bilinear filter (set for screen-space cascades) blends nothing in; "SHADOWS_SOFT" looks up the point
// itself, and the bilinear filter weighs the comparisons of the 2 x 2 texels whose centres surround it, so that the
// shadow's edge blends over one texel instead of stepping from texel to texel (averaging four such lookups half a
// texel apart cost a level frame on the software rasteriser about a tenth more for an edge one texel wider).
// "SHADOWS_CUBE"
// (point lights): the cube map holds the distance to the light over its range along each direction (packed into its
// four 8-bit channels); a point whose
// own distance, scaled by _LightProjectionParams.w against acne, lies beyond it is shadowed; its "SHADOWS_SOFT"
// averages four lookups around the direction (_ShadowOffsets0..3). A shadowed point keeps
// _LightShadowData.x of the light. Shadows fade out over the end of the shadow range: by the distance from the range
// sphere's centre (korva_ShadowFadeCenterAndType.w = 1) or the view depth, scaled and offset by _LightShadowData.z
// and .w. "SHADOWS_SCREEN" (the main light's cascades collected in screen space) reads the shadow, fade and strength
// included, from the mask's texel at the pixel's window position (the mask is the size of the whole target). Where
// the program is built with KORVA_UV_STARTS_AT_TOP (the Metal programs), render textures hold their bottom row first
// and the screen its top row: a pass drawn without a flipped projection (_ProjectionParams.x 1, the screen) reads the
// mask's rows from the other end.
const char kColourShadowSampling[] =
    "#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)\n"
    "uniform highp vec4 _LightShadowData;\n"
    "uniform highp vec4 korva_ShadowFadeCenterAndType;\n"
    "uniform highp mat4 korva_MatrixV;\n"
    "#endif\n"
    "#ifdef SHADOWS_DEPTH\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\n"
    "uniform highp mat4 korva_WorldToShadow0;\n"
    "uniform highp mat4 korva_WorldToShadow1;\n"
    "uniform highp mat4 korva_WorldToShadow2;\n"
    "uniform highp mat4 korva_WorldToShadow3;\n"
    "#ifdef SHADOWS_SPLIT_SPHERES\n"
    "uniform highp vec4 korva_ShadowSplitSpheres0;\n"
    "uniform highp vec4 korva_ShadowSplitSpheres1;\n"
    "uniform highp vec4 korva_ShadowSplitSpheres2;\n"
    "uniform highp vec4 korva_ShadowSplitSpheres3;\n"
    "uniform highp vec4 korva_ShadowSplitSqRadii;\n"
    "#else\n"
    "uniform highp vec4 _LightSplitsNear;\n"
    "uniform highp vec4 _LightSplitsFar;\n"
    "#endif\n"
    "#ifndef KORVA_SHADOW_COLLECTOR\n"
    "highp vec3 CascadeCoord0(highp vec4 p) { return (korva_WorldToShadow0 * p).xyz; }\n"
    "highp vec3 CascadeCoord1(highp vec4 p) { return (korva_WorldToShadow1 * p).xyz; }\n"
    "highp vec3 CascadeCoord2(highp vec4 p) { return (korva_WorldToShadow2 * p).xyz; }\n"
    "highp vec3 CascadeCoord3(highp vec4 p) { return (korva_WorldToShadow3 * p).xyz; }\n"
    "#endif\n"
    "highp vec3 ShadowCoord(highp vec3 world, highp float viewDepth) {\n"
    "  highp vec4 p = vec4(world, 1.0);\n"
    "  if (_WorldSpaceLightPos0.w != 0.0) {\n"
    "    highp vec4 c = korva_WorldToShadow0 * p;\n"
    "    return c.xyz / c.w;\n"
    "  }\n"
    "#ifdef KORVA_REVERSED_Z\n"
    "  const highp vec3 outside = vec3(0.0, 0.0, 2.0);\n"
    "#else\n"
    "  const highp vec3 outside = vec3(0.0, 0.0, -1.0);\n"
    "#endif\n"
    "#ifdef SHADOWS_SINGLE_CASCADE\n"
    "#ifdef SHADOWS_SPLIT_SPHERES\n"
    "  highp vec3 d0 = world - korva_ShadowSplitSpheres0.xyz;\n"
    "  bool inside = dot(d0, d0) < korva_ShadowSplitSqRadii.x;\n"
    "#else\n"
    "  bool inside = viewDepth >= _LightSplitsNear.x && viewDepth < _LightSplitsFar.x;\n"
    "#endif\n"
    "  return inside ? CascadeCoord0(p) : outside;\n"
    "#else\n"
    "#ifdef SHADOWS_SPLIT_SPHERES\n"
    "  highp vec3 d0 = world - korva_ShadowSplitSpheres0.xyz;\n"
    "  highp vec3 d1 = world - korva_ShadowSplitSpheres1.xyz;\n"
    "  highp vec3 d2 = world - korva_ShadowSplitSpheres2.xyz;\n"
    "  highp vec3 d3 = world - korva_ShadowSplitSpheres3.xyz;\n"
    "  highp vec4 inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), korva_ShadowSplitSqRadii));\n"
    "#else\n"
    "  highp vec4 inside = vec4(greaterThanEqual(vec4(viewDepth), _LightSplitsNear)) * vec4(lessThan(vec4(viewDepth), "
    "_LightSplitsFar));\n"
    "#endif\n"
    "  if (inside.x > 0.0) return CascadeCoord0(p);\n"
    "  if (inside.y > 0.0) return CascadeCoord1(p);\n"
    "  if (inside.z > 0.0) return CascadeCoord2(p);\n"
    "  if (inside.w > 0.0) return CascadeCoord3(p);\n"
    "  return outside;\n"
    "#endif\n"
    "}\n"
    "highp float ShadowLookup(highp vec3 coord) {\n"
    "#ifndef SHADOWS_SOFT\n"
    "  highp vec2 size = vec2(textureSize(_ShadowMapTexture, 0));\n"
    "  coord.xy = (floor(coord.xy * size) + 0.5) / size;\n"
    "#endif\n"
    "  return texture(_ShadowMapTexture, coord);\n"
    "}\n"
    "highp float ShadowLit(highp vec3 world, highp float viewDepth) { return ShadowLookup(ShadowCoord(world, viewDepth)); }\n"
    "#endif\n"
    "#ifdef SHADOWS_CUBE\n"
    "uniform highp samplerCube _ShadowMapTexture;\n"
    "uniform highp vec4 _LightPositionRange;\n"
    "uniform highp vec4 _LightProjectionParams;\n"
    "#ifdef SHADOWS_SOFT\n"
    "uniform highp vec4 _ShadowOffsets0;\n"
    "uniform highp vec4 _ShadowOffsets1;\n"
    "uniform highp vec4 _ShadowOffsets2;\n"
    "uniform highp vec4 _ShadowOffsets3;\n"
    "#endif\n"
    "highp float ShadowTap(highp vec3 coord, highp vec2 offset) {\n"
    "  highp vec3 direction = coord + vec3(offset, offset.x * offset.y) * 4.0 * length(coord);\n"
    "  highp float distance = length(coord) * _LightPositionRange.w * _LightProjectionParams.w;\n"
    "  highp float stored = dot(texture(_ShadowMapTexture, direction), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / "
    "16581375.0));\n"
    "  return distance > stored ? 0.0 : 1.0;\n"
    "}\n"
    "highp float ShadowLit(highp vec3 world, highp float viewDepth) {\n"
    "  highp vec3 coord = world - _LightPositionRange.xyz;\n"
    "#ifdef SHADOWS_SOFT\n"
    "  return 0.25 * (ShadowTap(coord, _ShadowOffsets0.xy) + ShadowTap(coord, _ShadowOffsets1.xy) +\n"
    "                 ShadowTap(coord, _ShadowOffsets2.xy) + ShadowTap(coord, _ShadowOffsets3.xy));\n"
    "#else\n"
    "  return ShadowTap(coord, vec2(0.0));\n"
    "#endif\n"
    "}\n"
    "#endif\n"
    "#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)\n"
    "highp float ShadowFadeAt(highp float viewDepth, highp vec3 fromFadeCenter) {\n"
    "  highp float distance = mix(viewDepth, length(fromFadeCenter), korva_ShadowFadeCenterAndType.w);\n"
    "  return clamp(distance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);\n"
    "}\n"
    "highp float ShadowFade(highp vec3 world, highp float viewDepth) {\n"
    "  return ShadowFadeAt(viewDepth, world - korva_ShadowFadeCenterAndType.xyz);\n"
    "}\n"
    "highp float ShadowAttenuationFaded(highp vec3 world, highp float viewDepth, highp float fade) {\n"
    "  highp float lit = ShadowLit(world, viewDepth);\n"
    "  return mix(mix(_LightShadowData.x, 1.0, lit), 1.0, fade);\n"
    "}\n"
    "highp float ShadowAttenuationAt(highp vec3 world, highp float viewDepth) {\n"
    "  return ShadowAttenuationFaded(world, viewDepth, ShadowFade(world, viewDepth));\n"
    "}\n"
    "#ifdef KORVA_VERTEX_SHADOW\n"
    "in highp vec3 vs_ShadowCoord;\n"
    "in highp vec3 vs_FromFadeCenter;\n"
    "in highp float vs_ViewDepth;\n"
    "#ifdef SHADOWS_SPLIT_SPHERES\n"
    "in highp vec3 vs_FromSplitSphere;\n"
    "#endif\n"
    "highp float ShadowAttenuation(highp vec3 world) {\n"
    "#ifdef SHADOWS_SPLIT_SPHERES\n"
    "  bool inside = dot(vs_FromSplitSphere, vs_FromSplitSphere) < korva_ShadowSplitSqRadii.x;\n"
    "#else\n"
    "  bool inside = vs_ViewDepth >= _LightSplitsNear.x && vs_ViewDepth < _LightSplitsFar.x;\n"
    "#endif\n"
    "#ifdef KORVA_REVERSED_Z\n"
    "  const highp vec3 outside = vec3(0.0, 0.0, 2.0);\n"
    "#else\n"
    "  const highp vec3 outside = vec3(0.0, 0.0, -1.0);\n"
    "#endif\n"
    "  highp float lit = ShadowLookup(inside ? vs_ShadowCoord : outside);\n"
    "  return mix(mix(_LightShadowData.x, 1.0, lit), 1.0, ShadowFadeAt(vs_ViewDepth, vs_FromFadeCenter));\n"
    "}\n"
    "#else\n"
    "highp float ShadowAttenuation(highp vec3 world) {\n"
    "  return ShadowAttenuationAt(world, -(korva_MatrixV * vec4(world, 1.0)).z);\n"
    "}\n"
    "#endif\n"
    "#elif defined(SHADOWS_SCREEN)\n"
    "uniform highp sampler2D _ShadowMapTexture;\n"
    "#ifdef KORVA_UV_STARTS_AT_TOP\n"
    "uniform highp vec4 _ProjectionParams;\n"
    "#endif\n"
    "highp float ShadowAttenuation(highp vec3 world) {\n"
    "  highp ivec2 pixel = ivec2(gl_FragCoord.xy);\n"
    "#ifdef KORVA_UV_STARTS_AT_TOP\n"
    "  if (_ProjectionParams.x > 0.0) pixel.y = textureSize(_ShadowMapTexture, 0).y - 1 - pixel.y;\n"
    "#endif\n"
    "  return texelFetch(_ShadowMapTexture, pixel, 0).r;\n"
    "}\n"
    "#else\n"
    "highp float ShadowAttenuation(highp vec3 world) { return 1.0; }\n"
    "#endif\n";

// The base pass's shadow of one cascade ("SHADOWS_SINGLE_CASCADE", unlightmapped) is placed by the vertex stage: the
// main light is directional, so the shadow coordinate, the view depth and the offsets from the fade centre and the
// split sphere are affine in the world position and interpolate exactly, and the fragment stage is left the test
// against the cascade, one lookup and the fade (the software rasteriser runs every instruction of the fragment stage
// on every pixel: the transforms there cost a level frame about as much as the rest of its lit pass).
const char kColourVertexShadowSwitch[] =
    "#if defined(KORVA_BASE_PASS) && defined(SHADOWS_DEPTH) && defined(SHADOWS_SINGLE_CASCADE) && !defined(LIGHTMAP_ON) && "
    "!defined(DYNAMICLIGHTMAP_ON)\n"
    "#define KORVA_VERTEX_SHADOW 1\n"
    "#endif\n";

// The vertex stage of both lit passes: world position and normal for the fragment stage; lightmapped variants
// ("LIGHTMAP_ON") also the lightmap coordinate, the second UV set placed in the lightmap by korva_LightmapST, and
// realtime-lightmapped ones ("DYNAMICLIGHTMAP_ON") the third UV set placed in the GI atlas by korva_DynamicLightmapST. The
// base pass without a lightmap ("KORVA_BASE_PASS") also evaluates the ambient light here: the object's spherical
// harmonics are linear; the game renders in the gamma colour space, so their sum is gamma encoded before the
// fragment stage adds it. Per vertex because the software rasteriser pays for every instruction of the fragment
// stage on every pixel (the power and the nine-term sum were about 40 % of a frame's rendering), while the ambient
// light varies slowly over a surface (not at all over a flat face).
const char kColourLitVertex[] =
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "out highp vec3 vs_Normal;\n"
    "out highp vec3 vs_World;\n"
    "#if defined(KORVA_BASE_PASS) && !defined(LIGHTMAP_ON) && !defined(DYNAMICLIGHTMAP_ON)\n"
    "uniform highp vec4 korva_SHAr;\n"
    "uniform highp vec4 korva_SHAg;\n"
    "uniform highp vec4 korva_SHAb;\n"
    "uniform highp vec4 korva_SHBr;\n"
    "uniform highp vec4 korva_SHBg;\n"
    "uniform highp vec4 korva_SHBb;\n"
    "uniform highp vec4 korva_SHC;\n"
    "out highp vec3 vs_Ambient;\n"
    "highp vec3 AmbientSH(highp vec3 n) {\n"
    "  highp vec4 n1 = vec4(n, 1.0);\n"
    "  highp vec4 quadratic = n.xyzz * n.yzzx;\n"
    "  return vec3(dot(korva_SHAr, n1), dot(korva_SHAg, n1), dot(korva_SHAb, n1)) +\n"
    "         vec3(dot(korva_SHBr, quadratic), dot(korva_SHBg, quadratic), dot(korva_SHBb, quadratic)) +\n"
    "         korva_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
    "}\n"
    "highp vec3 LinearToGamma(highp vec3 c) {\n"
    "  return max(1.055 * pow(max(c, vec3(0.0)), vec3(0.416666667)) - 0.055, vec3(0.0));\n"
    "}\n"
    "#endif\n"
    "#ifdef KORVA_VERTEX_SHADOW\n"
    "uniform highp mat4 korva_WorldToShadow0;\n"
    "uniform highp mat4 korva_MatrixV;\n"
    "uniform highp vec4 korva_ShadowFadeCenterAndType;\n"
    "out highp vec3 vs_ShadowCoord;\n"
    "out highp vec3 vs_FromFadeCenter;\n"
    "out highp float vs_ViewDepth;\n"
    "#ifdef SHADOWS_SPLIT_SPHERES\n"
    "uniform highp vec4 korva_ShadowSplitSpheres0;\n"
    "out highp vec3 vs_FromSplitSphere;\n"
    "#endif\n"
    "#endif\n"
    "#ifdef LIGHTMAP_ON\n"
    "in highp vec2 in_TEXCOORD1;\n"
    "uniform highp vec4 korva_LightmapST;\n"
    "out highp vec2 vs_LightmapUV;\n"
    "#endif\n"
    "#ifdef DYNAMICLIGHTMAP_ON\n"
    "in highp vec2 in_TEXCOORD2;\n"
    "uniform highp vec4 korva_DynamicLightmapST;\n"
    "out highp vec2 vs_DynamicLightmapUV;\n"
    "#endif\n"
    "void main() {\n"
    "  highp vec4 world = korva_ObjectToWorld * in_POSITION0;\n"
    "  vs_World = world.xyz;\n"
    "  vs_Normal = mat3(korva_ObjectToWorld) * in_NORMAL0;\n"
    "#if defined(KORVA_BASE_PASS) && !defined(LIGHTMAP_ON) && !defined(DYNAMICLIGHTMAP_ON)\n"
    "  vs_Ambient = LinearToGamma(AmbientSH(normalize(vs_Normal)));\n"
    "#endif\n"
    "  gl_Position = korva_MatrixVP * world;\n"
    "#ifdef KORVA_VERTEX_SHADOW\n"
    "  vs_ShadowCoord = (korva_WorldToShadow0 * world).xyz;\n"
    "  vs_FromFadeCenter = world.xyz - korva_ShadowFadeCenterAndType.xyz;\n"
    "  vs_ViewDepth = -(korva_MatrixV * world).z;\n"
    "#ifdef SHADOWS_SPLIT_SPHERES\n"
    "  vs_FromSplitSphere = world.xyz - korva_ShadowSplitSpheres0.xyz;\n"
    "#endif\n"
    "#endif\n"
    "#ifdef LIGHTMAP_ON\n"
    "  vs_LightmapUV = in_TEXCOORD1 * korva_LightmapST.xy + korva_LightmapST.zw;\n"
    "#endif\n"
    "#ifdef DYNAMICLIGHTMAP_ON\n"
    "  vs_DynamicLightmapUV = in_TEXCOORD2 * korva_DynamicLightmapST.xy + korva_DynamicLightmapST.zw;\n"
    "#endif\n"
    "}\n"
    "#endif\n";

// A light's share at a world position: 1 for directional lights, except through a cookie ("DIRECTIONAL_COOKIE": the
// cookie's alpha where korva_WorldToLight puts the point, the pattern repeating); for point and spot lights the
// distance in light space (korva_WorldToLight scales the range to 1) along the curve the attenuation texture holds,
// faded to zero from 0.64 of the squared range; spot lights ("SPOT") only inside their cone (a spot light's matrix
// projects its cone onto the disc of radius 0.5) and through their cookie's alpha; point lights with a cookie
// ("POINT_COOKIE") through the alpha of its cube in the light's direction. Without a cookie texture the device binds
// none, whose alpha reads 1. The base pass's light is always the main directional light (_WorldSpaceLightPos0.w = 0),
// so without a cookie its share is 1 and the rasteriser is spared the light-space transform on every pixel.
const char kColourLightAttenuation[] = "#if defined(KORVA_BASE_PASS) && !defined(DIRECTIONAL_COOKIE)\n"
                                       "highp float LightAttenuation(highp vec3 world) { return 1.0; }\n"
                                       "#else\n"
                                       "uniform highp mat4 korva_WorldToLight;\n"
                                       "#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)\n"
                                       "uniform highp sampler2D _LightTexture0;\n"
                                       "#elif defined(POINT_COOKIE)\n"
                                       "uniform highp samplerCube _LightTexture0;\n"
                                       "#endif\n"
                                       "highp float LightAttenuation(highp vec3 world) {\n"
                                       "  highp vec4 lightSpace = korva_WorldToLight * vec4(world, 1.0);\n"
                                       "#ifdef DIRECTIONAL_COOKIE\n"
                                       "  return texture(_LightTexture0, lightSpace.xy).a;\n"
                                       "#else\n"
                                       "  if (_WorldSpaceLightPos0.w == 0.0) return 1.0;\n"
                                       "  highp float d2 = dot(lightSpace.xyz, lightSpace.xyz);\n"
                                       "  highp float fade = d2 < 0.64 ? 1.0 : max((1.0 - d2) / 0.36, 0.0);\n"
                                       "  highp float attenuation = fade / (1.0 + 25.0 * d2);\n"
                                       "#ifdef SPOT\n"
                                       "  if (lightSpace.z <= 0.0) return 0.0;\n"
                                       "  highp vec2 disc = lightSpace.xy / lightSpace.w;\n"
                                       "  if (dot(disc, disc) > 0.25) return 0.0;\n"
                                       "  attenuation *= texture(_LightTexture0, disc + 0.5).a;\n"
                                       "#elif defined(POINT_COOKIE)\n"
                                       "  attenuation *= texture(_LightTexture0, lightSpace.xyz).a;\n"
                                       "#endif\n"
                                       "  return attenuation;\n"
                                       "#endif\n"
                                       "}\n"
                                       "#endif\n";

// The base pass: the material's colour lit by the main directional light (_WorldSpaceLightPos0 holds the direction
// towards it, _LightColor0 its colour) over the ambient light the vertex stage evaluated. The shadowed variants
// scale the main light by its shadow. Lightmapped variants ("LIGHTMAP_ON") take the baked light of korva_Lightmap
// (gamma space, like the colours) in place of the harmonics, expanded by korva_Lightmap_HDR: x times the texel's
// alpha (weighted by w) to the power y, times its colour. Realtime-lightmapped variants ("DYNAMICLIGHTMAP_ON") take
// the GI's irradiance from korva_DynamicLightmap (linear) instead, expanded by korva_DynamicLightmap_HDR: (x times the
// texel's alpha times its colour) to the power y, which puts it in the gamma space the colours use. The lit passes and the shadow
// collector compute in highp throughout: the software rasteriser lowers mediump to half floats and converts around every
// operation, which costs more than it saves.
const char kColourBaseFragment[] =
    "uniform highp vec4 _Color;\n"
    "uniform highp vec4 _LightColor0;\n"
    "in highp vec3 vs_Normal;\n"
    "in highp vec3 vs_World;\n"
    "out highp vec4 fragColor;\n"
    "#ifdef LIGHTMAP_ON\n"
    "uniform highp sampler2D korva_Lightmap;\n"
    "uniform highp vec4 korva_Lightmap_HDR;\n"
    "in highp vec2 vs_LightmapUV;\n"
    "highp vec3 BakedLight() {\n"
    "  highp vec4 texel = texture(korva_Lightmap, vs_LightmapUV);\n"
    "  highp float alpha = korva_Lightmap_HDR.w * (texel.a - 1.0) + 1.0;\n"
    "  return korva_Lightmap_HDR.x * pow(alpha, korva_Lightmap_HDR.y) * texel.rgb;\n"
    "}\n"
    "#elif defined(DYNAMICLIGHTMAP_ON)\n"
    "uniform highp sampler2D korva_DynamicLightmap;\n"
    "uniform highp vec4 korva_DynamicLightmap_HDR;\n"
    "in highp vec2 vs_DynamicLightmapUV;\n"
    "highp vec3 RealtimeLight() {\n"
    "  highp vec4 texel = texture(korva_DynamicLightmap, vs_DynamicLightmapUV);\n"
    "  return pow(max(korva_DynamicLightmap_HDR.x * texel.a * texel.rgb, vec3(0.0)), vec3(korva_DynamicLightmap_HDR.y));\n"
    "}\n"
    "#else\n"
    "in highp vec3 vs_Ambient;\n"
    "#endif\n"
    "void main() {\n"
    "  highp vec3 n = normalize(vs_Normal);\n"
    "#ifdef LIGHTMAP_ON\n"
    "  highp vec3 ambient = BakedLight();\n"
    "#elif defined(DYNAMICLIGHTMAP_ON)\n"
    "  highp vec3 ambient = RealtimeLight();\n"
    "#else\n"
    "  highp vec3 ambient = vs_Ambient;\n"
    "#endif\n"
    "  highp float diffuse = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0) * ShadowAttenuation(vs_World) * "
    "LightAttenuation(vs_World);\n"
    "  fragColor = vec4(_Color.rgb * (ambient + diffuse * _LightColor0.rgb), _Color.a);\n"
    "}\n";

// The additive pass of one pixel light, added onto the base: the light's share (LightAttenuation) of its diffuse
// light. The shadowed variants scale the light by its shadow.
const char kColourAddFragment[] =
    "uniform highp vec4 _Color;\n"
    "uniform highp vec4 _LightColor0;\n"
    "in highp vec3 vs_Normal;\n"
    "in highp vec3 vs_World;\n"
    "out highp vec4 fragColor;\n"
    "void main() {\n"
    "  highp vec3 n = normalize(vs_Normal);\n"
    "  highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - vs_World * _WorldSpaceLightPos0.w);\n"
    "  highp float diffuse = max(dot(n, toLight), 0.0) * LightAttenuation(vs_World) * ShadowAttenuation(vs_World);\n"
    "  fragColor = vec4(_Color.rgb * _LightColor0.rgb * diffuse, 0.0);\n"
    "}\n";

// The meta pass of the GI: each triangle drawn where its lightmap coordinates lie (the baked set when
// korva_MetaVertexControl.x is set, else the realtime set), writing the material's albedo as linear light, kept
// below korva_MaxOutputValue (in the gamma colour space the colour is decoded first; in the linear one the target's
// sRGB write encodes what it stores), or for emission black with alpha 1: the colour shader sends out no light of its
// own.
const char kColourMetaProgram[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec2 in_TEXCOORD1;\n"
    "in highp vec2 in_TEXCOORD2;\n"
    "uniform highp vec4 korva_LightmapST;\n"
    "uniform highp vec4 korva_DynamicLightmapST;\n"
    "uniform highp vec4 korva_MetaVertexControl;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "void main() {\n"
    "  highp vec2 uv = korva_MetaVertexControl.x > 0.0 ? in_TEXCOORD1 * korva_LightmapST.xy + korva_LightmapST.zw\n"
    "                                                  : in_TEXCOORD2 * korva_DynamicLightmapST.xy + "
    "korva_DynamicLightmapST.zw;\n"
    "  gl_Position = korva_MatrixVP * vec4(uv, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform highp vec4 _Color;\n"
    "uniform highp vec4 korva_MetaFragmentControl;\n"
    "uniform highp float korva_MaxOutputValue;\n"
    "uniform highp float korva_UseLinearSpace;\n"
    "out highp vec4 fragColor;\n"
    "highp vec3 GammaToLinear(highp vec3 c) {\n"
    "  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));\n"
    "}\n"
    "void main() {\n"
    "  if (korva_MetaFragmentControl.x > 0.0) {\n"
    "    highp vec3 albedo = korva_UseLinearSpace > 0.0 ? _Color.rgb : GammaToLinear(_Color.rgb);\n"
    "    fragColor = vec4(clamp(albedo, vec3(0.0), vec3(korva_MaxOutputValue)), 1.0);\n"
    "  } else {\n"
    "    fragColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "  }\n"
    "}\n"
    "#endif\n";

// The chrome shader's program: the view direction reflected off the surface looks up the reflection probe's cube.
const char kChromeProgram[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "out highp vec3 vs_Normal;\n"
    "out highp vec3 vs_World;\n"
    "void main() {\n"
    "  highp vec4 world = korva_ObjectToWorld * in_POSITION0;\n"
    "  vs_World = world.xyz;\n"
    "  vs_Normal = mat3(korva_ObjectToWorld) * in_NORMAL0;\n"
    "  gl_Position = korva_MatrixVP * world;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform highp vec4 _Color;\n"
    "uniform highp vec3 _WorldSpaceCameraPos;\n"
    "uniform highp samplerCube korva_SpecCube0;\n"
    "uniform highp vec4 korva_SpecCube0_HDR;\n"
    "in highp vec3 vs_Normal;\n"
    "in highp vec3 vs_World;\n"
    "out highp vec4 fragColor;\n"
    "void main() {\n"
    "  highp vec3 r = reflect(normalize(vs_World - _WorldSpaceCameraPos), normalize(vs_Normal));\n"
    "  highp vec4 texel = texture(korva_SpecCube0, r);\n"
    "  highp float alpha = korva_SpecCube0_HDR.w * (texel.a - 1.0) + 1.0;\n"
    "  fragColor = vec4(_Color.rgb * korva_SpecCube0_HDR.x * pow(alpha, korva_SpecCube0_HDR.y) * texel.rgb, _Color.a);\n"
    "}\n"
    "#endif\n";

// The unlit texture shader's program: the texel at the mesh's uv, its colour times its alpha so that both show in an
// opaque frame.
const char kUnlitTextureProgram[] = "#version 300 es\n"
                                    "#ifdef VERTEX\n"
                                    "in highp vec4 in_POSITION0;\n"
                                    "in highp vec2 in_TEXCOORD0;\n"
                                    "uniform highp mat4 korva_ObjectToWorld;\n"
                                    "uniform highp mat4 korva_MatrixVP;\n"
                                    "out highp vec2 vs_TexCoord;\n"
                                    "void main() {\n"
                                    "  vs_TexCoord = in_TEXCOORD0;\n"
                                    "  gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0);\n"
                                    "}\n"
                                    "#endif\n"
                                    "#ifdef FRAGMENT\n"
                                    "uniform highp sampler2D _MainTex;\n"
                                    "in highp vec2 vs_TexCoord;\n"
                                    "out highp vec4 fragColor;\n"
                                    "void main() {\n"
                                    "  highp vec4 texel = texture(_MainTex, vs_TexCoord);\n"
                                    "  fragColor = vec4(texel.rgb * texel.a, 1.0);\n"
                                    "}\n"
                                    "#endif\n";

// `code` (which starts with its version line) with each keyword of `keywords` defined after that line.
std::string WithDefines(const std::string& code, const std::vector<std::string>& keywords)
{
    const size_t afterVersion = code.find('\n') + 1;
    std::string defines;
    for (const std::string& keyword : keywords)
        defines += "#define " + keyword + " 1\n";
    return code.substr(0, afterVersion) + defines + code.substr(afterVersion);
}

// A lit program: the shared vertex stage (evaluating the ambient light for the base pass), then the fragment stage
// with the light and shadow code, with `keywords` defined.
std::string ColourLitProgram(const char* fragment, const std::vector<std::string>& keywords)
{
    std::string text = "#version 300 es\n";
    if (fragment == kColourBaseFragment)
        text += "#define KORVA_BASE_PASS 1\n";
    text += kColourVertexShadowSwitch;
    text += kColourLitVertex;
    text += "#ifdef FRAGMENT\nuniform highp vec4 _WorldSpaceLightPos0;\n";
    text += kColourShadowSampling;
    text += kColourLightAttenuation;
    text += fragment;
    text += "#endif\n";
    return WithDefines(text, keywords);
}

// The shadow-caster pass: depth only, seen from the light. The world position moves against its normal by the
// normal bias (korva_LightShadowBias.z, in world units) and the depth away from the light by the depth bias (.x, in
// clip units), so that lit surfaces do not shadow themselves. A cascade's orthographic view (.y = 1) takes the bias
// as it is; a spot light's perspective view (.y = 0) divides it by w twice over the perspective division, which
// keeps the push a constant distance along the light instead of one that grows with the squared distance (a fixed
// push in clip depth moved casters a few units away beyond the far plane). With KORVA_REVERSED_Z (the Metal programs)
// away from the light is towards depth 0, whatever the bias's sign. Its "SHADOWS_CUBE" variant (a point light's cube
// faces) writes the distance to the light over its range as the colour instead, packed into the four 8-bit channels
// (each channel the next 255ths of the one before), without the depth bias: the receivers scale their own distance
// down instead, and a clip-space bias would push casters near the far plane out of the face.
const char kColourShadowCasterCode[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "in highp vec3 in_NORMAL0;\n"
    "uniform highp mat4 korva_ObjectToWorld;\n"
    "uniform highp mat4 korva_MatrixVP;\n"
    "uniform highp vec4 korva_LightShadowBias;\n"
    "out highp vec3 vs_World;\n"
    "void main() {\n"
    "  highp vec4 world = korva_ObjectToWorld * in_POSITION0;\n"
    "  highp vec3 n = mat3(korva_ObjectToWorld) * in_NORMAL0;\n"
    "  highp float length2 = dot(n, n);\n"
    "  if (length2 > 0.0) world.xyz -= n * inversesqrt(length2) * korva_LightShadowBias.z;\n"
    "  vs_World = world.xyz;\n"
    "  gl_Position = korva_MatrixVP * world;\n"
    "#ifndef SHADOWS_CUBE\n"
    "#ifdef KORVA_REVERSED_Z\n"
    "  gl_Position.z -= abs(korva_LightShadowBias.x) * mix(1.0 / gl_Position.w, gl_Position.w, korva_LightShadowBias.y);\n"
    "#else\n"
    "  gl_Position.z += korva_LightShadowBias.x * mix(1.0 / gl_Position.w, gl_Position.w, korva_LightShadowBias.y);\n"
    "#endif\n"
    "#endif\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in highp vec3 vs_World;\n"
    "out highp vec4 fragColor;\n"
    "#ifdef SHADOWS_CUBE\n"
    "uniform highp vec4 _LightPositionRange;\n"
    "void main() {\n"
    "  highp float distance = min(length(vs_World - _LightPositionRange.xyz) * _LightPositionRange.w, 0.999);\n"
    "  highp vec4 channels = fract(distance * vec4(1.0, 255.0, 65025.0, 16581375.0));\n"
    "  fragColor = channels - channels.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);\n"
    "}\n"
    "#else\n"
    "void main() { fragColor = vec4(0.0); }\n"
    "#endif\n"
    "#endif\n";

// The screen-space shadow collector: one quad over the camera's viewport whose vertices carry the view-space ray to
// each corner's point on the far plane (texture coordinate 1). The camera's depth texture, made linear over the far
// plane with _ZBufferParams, scales the ray to the pixel's view position; the directional light's cascades then give
// its shadow as in the lit passes (fade and strength included). The soft subshader filters it soft. The
// software rasteriser runs this on every pixel of the screen, so what is linear along the ray is done per vertex:
// the world position and each cascade's shadow coordinate are the camera's (the same for all pixels, "flat") plus
// the corner's ray through korva_CameraToWorld or the cascade's matrix, scaled by the pixel's linear depth. Pixels
// that come out lit whatever the map holds (the sky at the far plane, ground beyond the shadow range where the
// shadow has faded out) are discarded: the mask was cleared to lit there, and the rasteriser skips the rest of the
// program for blocks of them.
const char kScreenSpaceShadowVertex[] = "#ifdef VERTEX\n"
                                        "in highp vec4 in_POSITION0;\n"
                                        "in highp vec2 in_TEXCOORD0;\n"
                                        "in highp vec3 in_TEXCOORD1;\n"
                                        "uniform highp mat4 korva_ObjectToWorld;\n"
                                        "uniform highp mat4 korva_MatrixVP;\n"
                                        "uniform highp mat4 korva_CameraToWorld;\n"
                                        "uniform highp mat4 korva_WorldToShadow0;\n"
                                        "uniform highp mat4 korva_WorldToShadow1;\n"
                                        "uniform highp mat4 korva_WorldToShadow2;\n"
                                        "uniform highp mat4 korva_WorldToShadow3;\n"
                                        "out highp vec2 vs_TexCoord;\n"
                                        "out highp vec4 vs_Ray;\n"
                                        "out highp vec3 vs_Cascade0;\n"
                                        "flat out highp vec3 vs_CascadeOrigin0;\n"
                                        "#ifndef SHADOWS_SINGLE_CASCADE\n"
                                        "out highp vec3 vs_Cascade1;\n"
                                        "out highp vec3 vs_Cascade2;\n"
                                        "out highp vec3 vs_Cascade3;\n"
                                        "flat out highp vec3 vs_CascadeOrigin1;\n"
                                        "flat out highp vec3 vs_CascadeOrigin2;\n"
                                        "flat out highp vec3 vs_CascadeOrigin3;\n"
                                        "#endif\n"
                                        "void main() {\n"
                                        "  vs_TexCoord = in_TEXCOORD0;\n"
                                        "  highp vec4 ray = vec4(mat3(korva_CameraToWorld) * in_TEXCOORD1, 0.0);\n"
                                        "  highp vec4 origin = vec4(korva_CameraToWorld[3].xyz, 1.0);\n"
                                        "  vs_Ray = vec4(ray.xyz, in_TEXCOORD1.z);\n"
                                        "  vs_Cascade0 = (korva_WorldToShadow0 * ray).xyz;\n"
                                        "  vs_CascadeOrigin0 = (korva_WorldToShadow0 * origin).xyz;\n"
                                        "#ifndef SHADOWS_SINGLE_CASCADE\n"
                                        "  vs_Cascade1 = (korva_WorldToShadow1 * ray).xyz;\n"
                                        "  vs_Cascade2 = (korva_WorldToShadow2 * ray).xyz;\n"
                                        "  vs_Cascade3 = (korva_WorldToShadow3 * ray).xyz;\n"
                                        "  vs_CascadeOrigin1 = (korva_WorldToShadow1 * origin).xyz;\n"
                                        "  vs_CascadeOrigin2 = (korva_WorldToShadow2 * origin).xyz;\n"
                                        "  vs_CascadeOrigin3 = (korva_WorldToShadow3 * origin).xyz;\n"
                                        "#endif\n"
                                        "  gl_Position = korva_MatrixVP * (korva_ObjectToWorld * in_POSITION0);\n"
                                        "}\n"
                                        "#endif\n";
// Before the shared shadow sampling: the cascades' coordinates along the pixel's ray.
const char kScreenSpaceShadowCascades[] =
    "#define KORVA_SHADOW_COLLECTOR 1\n"
    "highp float s_LinearDepth;\n"
    "in highp vec3 vs_Cascade0;\n"
    "flat in highp vec3 vs_CascadeOrigin0;\n"
    "highp vec3 CascadeCoord0(highp vec4 p) { return vs_CascadeOrigin0 + vs_Cascade0 * s_LinearDepth; }\n"
    "#ifndef SHADOWS_SINGLE_CASCADE\n"
    "in highp vec3 vs_Cascade1;\n"
    "in highp vec3 vs_Cascade2;\n"
    "in highp vec3 vs_Cascade3;\n"
    "flat in highp vec3 vs_CascadeOrigin1;\n"
    "flat in highp vec3 vs_CascadeOrigin2;\n"
    "flat in highp vec3 vs_CascadeOrigin3;\n"
    "highp vec3 CascadeCoord1(highp vec4 p) { return vs_CascadeOrigin1 + vs_Cascade1 * s_LinearDepth; }\n"
    "highp vec3 CascadeCoord2(highp vec4 p) { return vs_CascadeOrigin2 + vs_Cascade2 * s_LinearDepth; }\n"
    "highp vec3 CascadeCoord3(highp vec4 p) { return vs_CascadeOrigin3 + vs_Cascade3 * s_LinearDepth; }\n"
    "#endif\n";
const char kScreenSpaceShadowFragment[] = "uniform highp sampler2D _CameraDepthTexture;\n"
                                          "uniform highp vec4 _ZBufferParams;\n"
                                          "uniform highp mat4 korva_CameraToWorld;\n"
                                          "in highp vec2 vs_TexCoord;\n"
                                          "in highp vec4 vs_Ray;\n"
                                          "out highp vec4 fragColor;\n"
                                          "void main() {\n"
                                          "  highp float depth = texture(_CameraDepthTexture, vs_TexCoord).r;\n"
                                          "#ifdef KORVA_REVERSED_Z\n"
                                          "  if (depth <= 0.0) discard;\n"
                                          "#else\n"
                                          "  if (depth >= 1.0) discard;\n"
                                          "#endif\n"
                                          "  s_LinearDepth = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);\n"
                                          "  highp vec3 world = korva_CameraToWorld[3].xyz + vs_Ray.xyz * s_LinearDepth;\n"
                                          "  highp float viewDepth = vs_Ray.w * s_LinearDepth;\n"
                                          "  highp float fade = ShadowFade(world, viewDepth);\n"
                                          "  if (fade >= 1.0) discard;\n"
                                          "  fragColor = vec4(ShadowAttenuationFaded(world, viewDepth, fade));\n"
                                          "}\n";

// The collector's program: the light is directional (a zero light position picks the cascades).
std::string ScreenSpaceShadowProgram(const std::vector<std::string>& keywords)
{
    std::string text = "#version 300 es\n";
    text += kScreenSpaceShadowVertex;
    text += "#ifdef FRAGMENT\nconst highp vec4 _WorldSpaceLightPos0 = vec4(0.0);\n";
    text += kScreenSpaceShadowCascades;
    text += kColourShadowSampling;
    text += kScreenSpaceShadowFragment;
    text += "#endif\n";
    return WithDefines(text, keywords);
}

// The built-in error shader: what a shader that cannot run on the device falls back to, in plain magenta so that
// it stands out.
const char kErrorShaderCode[] = "#version 300 es\n"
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
// half). It uses no stencil: each stencil comparison is "always" with no operations, which leaves the device's
// stencil test off (a stored comparison of 0 would turn it on, and the software rasteriser then tests and keeps
// the stencil of every pixel of the frame's depth-stencil target).
SerializedPass MakeCodePass(const char* passName, uint32_t blobIndex)
{
    constexpr float kStencilCompareAlways = 8.0f;
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = passName;
    for (SerializedStencilOp* stencil : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        stencil->comp = SerializedShaderFloatValue(kStencilCompareAlways);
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

// The light and shadow keywords of the lit passes' variants, with their built-in indices.
struct ColourKeyword
{
    uint16_t index;
    const char* name;
};
constexpr ColourKeyword kColourSpot{0, "SPOT"};
constexpr ColourKeyword kColourDirectionalCookie{2, "DIRECTIONAL_COOKIE"};
constexpr ColourKeyword kColourPointCookie{4, "POINT_COOKIE"};
constexpr ColourKeyword kColourShadowsDepth{5, "SHADOWS_DEPTH"};
constexpr ColourKeyword kColourShadowsScreen{6, "SHADOWS_SCREEN"};
constexpr ColourKeyword kColourShadowsCube{7, "SHADOWS_CUBE"};
constexpr ColourKeyword kColourShadowsSoft{8, "SHADOWS_SOFT"};
constexpr ColourKeyword kColourShadowsSplitSpheres{9, "SHADOWS_SPLIT_SPHERES"};
constexpr ColourKeyword kColourShadowsSingleCascade{10, "SHADOWS_SINGLE_CASCADE"};
constexpr ColourKeyword kColourLightmapOn{11, "LIGHTMAP_ON"};
constexpr ColourKeyword kColourDynamicLightmapOn{13, "DYNAMICLIGHTMAP_ON"};

// The shadowed variants of the passes, program entries 3 on in this order: the base pass takes the main directional
// light's shadow hard or soft, its cascade chosen by view depth or split spheres; the additive pass a spot or
// directional light's shadow map or a point light's cube map, hard or soft; the caster pass draws cube faces; the base
// pass reads the main light's screen-space mask; then the additive pass of spot lights and of point lights with a
// cookie (with their shadows) and the directional cookie of both passes; last the lightmapped base pass, unshadowed
// and with the main light's screen-space mask or shadow map (a realtime light over baked light), the realtime-
// lightmapped base pass, and the base pass's main directional light shadow of one cascade, hard or soft, chosen by
// view depth or split spheres.
enum class ColourPass
{
    kBase,
    kAdd,
    kCaster,
};
struct ColourVariant
{
    ColourPass pass;
    std::vector<ColourKeyword> keywords;
};
const std::vector<ColourVariant>& ColourVariants()
{
    static const std::vector<ColourVariant> s_Variants = {
        {ColourPass::kBase, {kColourShadowsDepth}},
        {ColourPass::kAdd, {kColourShadowsDepth}},
        {ColourPass::kBase, {kColourShadowsDepth, kColourShadowsSoft}},
        {ColourPass::kAdd, {kColourShadowsDepth, kColourShadowsSoft}},
        {ColourPass::kBase, {kColourShadowsDepth, kColourShadowsSplitSpheres}},
        {ColourPass::kBase, {kColourShadowsDepth, kColourShadowsSplitSpheres, kColourShadowsSoft}},
        {ColourPass::kAdd, {kColourShadowsCube}},
        {ColourPass::kAdd, {kColourShadowsCube, kColourShadowsSoft}},
        {ColourPass::kCaster, {kColourShadowsCube}},
        {ColourPass::kBase, {kColourShadowsScreen}},
        {ColourPass::kAdd, {kColourSpot}},
        {ColourPass::kAdd, {kColourSpot, kColourShadowsDepth}},
        {ColourPass::kAdd, {kColourSpot, kColourShadowsDepth, kColourShadowsSoft}},
        {ColourPass::kAdd, {kColourPointCookie}},
        {ColourPass::kAdd, {kColourPointCookie, kColourShadowsCube}},
        {ColourPass::kAdd, {kColourPointCookie, kColourShadowsCube, kColourShadowsSoft}},
        {ColourPass::kAdd, {kColourDirectionalCookie}},
        {ColourPass::kBase, {kColourDirectionalCookie}},
        {ColourPass::kBase, {kColourDirectionalCookie, kColourShadowsScreen}},
        {ColourPass::kBase, {kColourLightmapOn}},
        {ColourPass::kBase, {kColourLightmapOn, kColourShadowsScreen}},
        {ColourPass::kBase, {kColourLightmapOn, kColourShadowsDepth}},
        {ColourPass::kBase, {kColourDynamicLightmapOn}},
        {ColourPass::kBase, {kColourShadowsDepth, kColourShadowsSingleCascade}},
        {ColourPass::kBase, {kColourShadowsDepth, kColourShadowsSoft, kColourShadowsSingleCascade}},
        {ColourPass::kBase, {kColourShadowsDepth, kColourShadowsSplitSpheres, kColourShadowsSingleCascade}},
        {ColourPass::kBase, {kColourShadowsDepth, kColourShadowsSplitSpheres, kColourShadowsSoft, kColourShadowsSingleCascade}},
    };
    return s_Variants;
}
constexpr uint32_t kColourFirstShadowVariantEntry = 3;
// The meta pass's program follows the shadowed variants.
const uint32_t kColourMetaProgramEntry = kColourFirstShadowVariantEntry + static_cast<uint32_t>(ColourVariants().size());

// A lit pass's variant for its light's shadow: program entry `blobIndex`, chosen by `keywords`.
void AddShadowVariant(SerializedPass& pass, uint32_t blobIndex, const std::vector<ColourKeyword>& keywords)
{
    for (int stage : {kVertexStage, kFragmentStage})
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = kGLSLProgramType;
        variant.m_BlobIndex = blobIndex;
        for (const ColourKeyword& keyword : keywords)
        {
            variant.m_KeywordIndices.push_back(keyword.index);
            variant.m_KeywordSet.Enable(keyword.index);
        }
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
}

SerializedSubShader MakeOnePassSubShader(const char* passName)
{
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(MakeCodePass(passName, 0));
    return subShader;
}

// The lit passes: the base pass (entry 0) tests and writes depth; each pixel light's additive pass (entry 1) adds its
// light where the base drew (depth less or equal, no depth writes); the shadow-caster pass (entry 2) writes depth
// into shadow maps and depth textures; the shadowed variants of the base and additive passes follow from entry 3.
// The three cull back faces: the game's meshes are closed, so a back face only ever hides behind a front one, and
// drawing it would cost the rasteriser its pixels again in every pass (for the ground, the whole screen).
SerializedSubShader MakeLitSubShader()
{
    constexpr float kCompareLessEqual = 4.0f;
    constexpr float kBlendOne = 1.0f;
    constexpr float kCullBack = 2.0f;
    SerializedPass base = MakeCodePass("FORWARD", 0);
    base.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("ForwardBase");
    base.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    base.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    SerializedPass add = MakeCodePass("FORWARD_DELTA", 1);
    SerializedPass caster = MakeCodePass("SHADOWCASTER", 2);
    for (SerializedPass* pass : {&base, &add, &caster})
        pass->m_State.culling = SerializedShaderFloatValue(kCullBack);
    uint32_t entry = kColourFirstShadowVariantEntry;
    for (const ColourVariant& variant : ColourVariants())
        AddShadowVariant(variant.pass == ColourPass::kBase  ? base
                         : variant.pass == ColourPass::kAdd ? add
                                                            : caster,
                         entry++, variant.keywords);
    add.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("ForwardAdd");
    add.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    add.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    add.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kBlendOne);
    add.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kBlendOne);
    caster.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("ShadowCaster");
    caster.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    caster.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    SerializedPass meta = MakeCodePass("META", kColourMetaProgramEntry);
    meta.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("Meta");
    meta.m_State.culling = SerializedShaderFloatValue(0.0f);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(base);
    subShader.m_Passes.push_back(add);
    subShader.m_Passes.push_back(caster);
    subShader.m_Passes.push_back(meta);
    return subShader;
}

// The collector's subshaders: 0 hard, 1 soft (tagged "ShadowmapFilter" = "PCF_SOFT"), each one pass drawn over
// everything, its cascades chosen by view depth or, with "SHADOWS_SPLIT_SPHERES", by split spheres, and with
// "SHADOWS_SINGLE_CASCADE" only cascade 0 tested. Programs: hard, hard with spheres, soft, soft with spheres, then
// the same four for one cascade.
constexpr int kScreenSpaceShadowProgramCount = 8;
constexpr uint32_t kScreenSpaceShadowSpheresProgram = 1;
constexpr uint32_t kScreenSpaceShadowSoftProgram = 2;
constexpr uint32_t kScreenSpaceShadowSingleCascadeProgram = 4;
SerializedSubShader MakeScreenSpaceShadowSubShader(bool soft)
{
    constexpr float kCompareAlways = 8.0f;
    const uint32_t first = soft ? kScreenSpaceShadowSoftProgram : 0u;
    SerializedPass pass = MakeCodePass("COLLECT", first);
    for (SerializedProgram& program : pass.m_Programs)
        for (SerializedSubProgram& variant : program.m_SubPrograms)
        {
            variant.m_KeywordIndices.push_back(kColourShadowsDepth.index);
            variant.m_KeywordSet.Enable(kColourShadowsDepth.index);
        }
    AddShadowVariant(pass, first + kScreenSpaceShadowSpheresProgram, {kColourShadowsDepth, kColourShadowsSplitSpheres});
    AddShadowVariant(pass, first + kScreenSpaceShadowSingleCascadeProgram, {kColourShadowsDepth, kColourShadowsSingleCascade});
    AddShadowVariant(pass, first + kScreenSpaceShadowSingleCascadeProgram + kScreenSpaceShadowSpheresProgram,
                     {kColourShadowsDepth, kColourShadowsSplitSpheres, kColourShadowsSingleCascade});
    pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    SerializedSubShader subShader;
    if (soft)
        subShader.m_Tags.tags[ShaderTagID::Init("ShadowmapFilter")] = ShaderTagID::Init("PCF_SOFT");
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
    parsed.m_SubShaders.push_back(MakeLitSubShader());
}

namespace
{
// A shader of one "ForwardBase" pass (blob entry 0, depth tested and written) and one property.
void BuildOnePassCodeShader(Shader& shader, const char* name, const SerializedProperty& property, const char* passName)
{
    constexpr float kCompareLessEqual = 4.0f;
    SerializedShader& parsed = *shader.GetParsedForm();
    parsed = SerializedShader();
    parsed.m_Name = name;
    parsed.m_PropInfo.m_Props.push_back(property);
    SerializedPass pass = MakeCodePass(passName, 0);
    pass.m_State.m_Tags.tags[ShaderTagID::Init("LightMode")] = ShaderTagID::Init("ForwardBase");
    pass.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
}
} // namespace

void BuildChromeShader(Shader& shader)
{
    SerializedProperty colour;
    colour.m_Name = "_Color";
    colour.m_Description = "Colour";
    colour.m_Type = kSerializedPropColor;
    colour.m_DefValue[0] = colour.m_DefValue[1] = colour.m_DefValue[2] = colour.m_DefValue[3] = 1.0f;
    BuildOnePassCodeShader(shader, kChromeShaderName, colour, "CHROME");
}

void BuildUnlitTextureShader(Shader& shader)
{
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Description = "Texture";
    texture.m_Type = kSerializedPropTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    BuildOnePassCodeShader(shader, kUnlitTextureShaderName, texture, "UNLIT");
}

void BuildScreenSpaceShadowShader(Shader& shader)
{
    SerializedShader& parsed = *shader.GetParsedForm();
    parsed = SerializedShader();
    parsed.m_Name = kScreenSpaceShadowShaderName;
    parsed.m_SubShaders.push_back(MakeScreenSpaceShadowSubShader(false));
    parsed.m_SubShaders.push_back(MakeScreenSpaceShadowSubShader(true));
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
    if (shader.GetParsedForm()->m_Name == kChromeShaderName)
        return AddCodeShaderAssetWithPrograms(writer, localID, shader, {kChromeProgram});
    if (shader.GetParsedForm()->m_Name == kUnlitTextureShaderName)
        return AddCodeShaderAssetWithPrograms(writer, localID, shader, {kUnlitTextureProgram});
    if (shader.GetParsedForm()->m_Name == kScreenSpaceShadowShaderName)
    {
        std::vector<std::string> programs;
        std::vector<std::vector<std::string>> keywords;
        for (int program = 0; program < kScreenSpaceShadowProgramCount; ++program)
        {
            std::vector<std::string> names = {kColourShadowsDepth.name};
            if ((program & kScreenSpaceShadowSpheresProgram) != 0)
                names.emplace_back(kColourShadowsSplitSpheres.name);
            if ((program & kScreenSpaceShadowSingleCascadeProgram) != 0)
                names.emplace_back(kColourShadowsSingleCascade.name);
            keywords.push_back(names);
            // The soft programs define soft filtering without asking for its keyword.
            if ((program & kScreenSpaceShadowSoftProgram) != 0)
                names.emplace_back(kColourShadowsSoft.name);
            programs.push_back(ScreenSpaceShadowProgram(names));
        }
        return AddCodeShaderAssetWithPrograms(writer, localID, shader, programs, keywords);
    }
    std::vector<std::string> programs = {ColourLitProgram(kColourBaseFragment, {}), ColourLitProgram(kColourAddFragment, {}),
                                         kColourShadowCasterCode};
    std::vector<std::vector<std::string>> keywords(programs.size());
    for (const ColourVariant& variant : ColourVariants())
    {
        std::vector<std::string> names;
        for (const ColourKeyword& keyword : variant.keywords)
            names.emplace_back(keyword.name);
        if (variant.pass == ColourPass::kCaster)
            programs.push_back(WithDefines(kColourShadowCasterCode, names));
        else
            programs.push_back(
                ColourLitProgram(variant.pass == ColourPass::kAdd ? kColourAddFragment : kColourBaseFragment, names));
        keywords.push_back(names);
    }
    programs.emplace_back(kColourMetaProgram);
    keywords.emplace_back();
    return AddCodeShaderAssetWithPrograms(writer, localID, shader, programs, keywords);
}

std::string GetColourMetaProgram()
{
    return kColourMetaProgram;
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
    // A build that lists Metal carries the same programs for the Metal device beside them.
    std::string metalError;
    if (GameBuildListsGraphicsAPI(kBuildGraphicsAPIMetal) &&
        !AddMetalProgramBlock(*shader.GetParsedForm(), stored.container, programs, programKeywords, metalError))
    {
        KORVA_ERROR("The Metal programs of shader '%s' could not be written: %s", shader.GetParsedForm()->m_Name.c_str(),
                    metalError.c_str());
        return false;
    }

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
