// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's one shader, made by code: a GLSL ES 3.00 vertex/fragment pair for the OpenGL ES 3 device that draws
// in the material's "_Color", shaded by a fixed light from above and in front. Written as a Shader asset through
// the engine's own shader records and program blob container. Main thread; the runtime must be started.
#pragma once

#include <cstdint>

class SerializedAssetFileWriter;
class Shader;

// The shader's name; a scene's "asset Shader" of this name is made by BuildColourShader.
inline constexpr const char kColourShaderName[] = "Korva/Colour";

/// Fills the shader's parsed form: one sub-shader with one pass whose vertex and fragment programs are entry 0 of
/// the program blob, and the colour property "_Color" (default white).
void BuildColourShader(Shader& shader);
/// Adds `shader` (filled by BuildColourShader) to `writer` under `localID`: its parsed form and a program
/// container with the OpenGL ES 3 block holding the GLSL entry. False when the writer refuses it.
bool AddColourShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader);
