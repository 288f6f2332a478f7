// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The instancing check bundle ("korva-build-data --instancing-check DIR"): the game's data with level0 replaced by
// 200 crates (unit cubes scaled to 0.4) in a grid of 20 x 10 twenty units ahead of the camera, all drawn with one
// material of the instanced colour shader with instancing on, and no lights. The forward loop hands the crates to the
// instanced path as one batch: a player run with the engine option "-log-instanced-draws 1" logs one instanced draw
// of 200 per drawn frame. Main thread, runtime started.
#pragma once

#include <cstdint>

class SerializedAssetFileWriter;
class Shader;

inline constexpr int kInstancingCheckCrates = 200;
// The shader's name; a scene's "asset Shader" of this name is made by BuildInstancedColourShader.
inline constexpr const char kInstancedColourShaderName[] = "Korva/InstancedColour";

/// Fills the shader's parsed form: one "ForwardBase" pass drawing the material's "_Color" unlit, with a plain
/// variant (program entry 0) and an "INSTANCING_ON" variant (entry 1) that reads each instance's world matrix from
/// the instancing buffer.
void BuildInstancedColourShader(Shader& shader);
/// Adds the shader (filled by BuildInstancedColourShader) with its OpenGL ES 3 programs to `writer` under `localID`.
bool AddInstancedColourShaderAsset(SerializedAssetFileWriter& writer, int64_t localID, Shader& shader);

/// Writes the player data into `bundleFolder` with the crates as level0. False, with the reason logged, on the
/// first failure.
bool BuildInstancingCheckData(const char* bundleFolder);
