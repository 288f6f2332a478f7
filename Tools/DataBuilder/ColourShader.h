// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's one shader, made by code: GLSL ES 3.00 vertex/fragment pairs for the OpenGL ES 3 device that draw
// the material's "_Color" lit by the scene's lights (a "ForwardBase" pass with the main directional light and the
// ambient light, a "ForwardAdd" pass per further pixel light, a "ShadowCaster" pass for shadow maps and depth
// textures); and the built-in error shader the engine falls back to, in plain magenta. Written as Shader assets through the
// engine's own shader records and program blob container. Main thread; the runtime must be started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SerializedAssetFileWriter;
class Shader;

// The shader's name; a scene's "asset Shader" of this name is made by BuildColourShader.
inline constexpr const char kColourShaderName[] = "Korva/Colour";
// The built-in error shader's name (the built-in resources hold it as "Internal-ErrorShader.shader").
inline constexpr const char kErrorShaderName[] = "Korva/Internal-Error";
inline constexpr const char kScreenSpaceShadowShaderName[] = "Korva/Internal-ScreenSpaceShadows";
// The mirror-like shader of the probe check's chrome sphere.
inline constexpr const char kChromeShaderName[] = "Korva/Chrome";
// The texture check's shader: the material's "_MainTex" as it is, without lights.
inline constexpr const char kUnlitTextureShaderName[] = "Korva/UnlitTexture";

/// Fills the shader's parsed form: one sub-shader with the base pass (programs: entry 0 of the program blob; its
/// "SHADOWS_DEPTH" variant, which takes the main light's shadow, entry 3), the additive pass (entry 1) and the
/// "ShadowCaster" pass (entry 2), the "Meta" pass of the GI (the last entry), and the colour property "_Color"
/// (default white).
void BuildColourShader(Shader& shader);
/// Fills the error shader's parsed form: one pass of entry 0, without properties; it draws plain magenta.
void BuildErrorShader(Shader& shader);
/// The GLSL of the colour shader's "Meta" pass (its fourth pass, the last program entry): the GI meta pass draws
/// the material's albedo, linear, by the lightmap coordinates; emission black.
std::string GetColourMetaProgram();
/// Fills the chrome shader's parsed form: one "ForwardBase" pass (entry 0, depth tested and written) drawing "_Color"
/// times the renderer's first reflection probe's cube map (korva_SpecCube0, expanded by korva_SpecCube0_HDR as a
/// lightmap is) in the direction the view reflects off the surface; no lights, no blending of a second probe.
void BuildChromeShader(Shader& shader);
/// Fills the unlit texture shader's parsed form: one "ForwardBase" pass (entry 0, depth tested and written) drawing
/// "_MainTex" at the mesh's first uv set, its colour times its alpha, opaque; no lights.
void BuildUnlitTextureShader(Shader& shader);
/// The graphics settings' screen-space shadow collector (a hard and a "PCF_SOFT" subshader).
void BuildScreenSpaceShadowShader(Shader& shader);
/// Adds `shader` (filled by BuildColourShader or BuildErrorShader) to `writer` under `localID`: its parsed form and
/// a program container with the OpenGL ES 3 block holding its GLSL entries. False when the writer refuses it.
bool AddCodeShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader);
/// The same for any shader made by code: `programs` are the GLSL entries of the program blob, in the order its
/// sub-programs' blob indices name them; `programKeywords` the keywords of each entry's variant (entries beyond it:
/// none), which the loaded shader selects the variant by.
bool AddCodeShaderAssetWithPrograms(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader,
                                    const std::vector<std::string>& programs,
                                    const std::vector<std::vector<std::string>>& programKeywords = {});
