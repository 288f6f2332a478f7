// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The immediate-mode GUI's two hidden shaders, made by code like the canvas's (UIShaders.h) and written with
// them among the always-included shaders: "Hidden/Internal-GUITextureClip" draws a texture × "_Color" × vertex
// colour (converting the texture to linear first when "_ManualTex2SRGB" is set) and
// "Hidden/Internal-GUITextureClipText" draws glyph coverage (the texture's alpha) in "_Color" × vertex colour.
// Both multiply the alpha by the global clip texture "_GUIClipTexture", sampled where `korva_GUIClipTextureMatrix`
// maps the GUI-space position, so that everything outside the current clip rectangle vanishes.
// "Hidden/Internal-GUITexture" (the splash screen's and the GUI layer's) draws the texture × vertex colour × 2
// without clipping: its callers halve the colour they pass. Main thread.
#pragma once

#include <cstdint>
#include <string>

class SerializedAssetFileWriter;
class Shader;

inline constexpr char kGUITextureClipShaderName[] = "Hidden/Internal-GUITextureClip";
inline constexpr char kGUITextureClipTextShaderName[] = "Hidden/Internal-GUITextureClipText";
inline constexpr char kGUITextureShaderName[] = "Hidden/Internal-GUITexture";

/// Whether `name` is one of the two GUI clip shaders or the unclipped GUI texture shader.
bool IsGUIClipShaderName(const char* name);
/// Fills the parsed form of the named GUI clip shader: its properties, one pass blending by source alpha
/// without depth writes, depth test or culling, and one vertex and one fragment program. False for another name.
bool BuildGUIClipShader(Shader& shader, const char* name);
/// The GLSL program (vertex and fragment stages in one text) of a shader filled by BuildGUIClipShader.
std::string GetGUIClipShaderGLSL(const Shader& shader);
/// Adds a shader filled by BuildGUIClipShader to `writer` under `localID` with its GLSL program. False when the
/// writer refuses it.
bool AddGUIClipShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader);
