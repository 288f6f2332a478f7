// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The four fixed tables of built-in shader value names (per-draw matrices, vectors, matrices, texture
// environments), their aliases and array names, and the shader level derived from a requirement mask.
// The registry is built once at start-up on the main thread and read-only afterwards (any thread).
#pragma once

#include <cstdint>

inline constexpr int kBuiltinPerDrawMatrixCount = 6;
inline constexpr int kBuiltinVectorCount = 120;
inline constexpr int kBuiltinMatrixCount = 21;
inline constexpr int kBuiltinTexEnvCount = 23;

// Vector and matrix slots the device writes itself.
inline constexpr int kShaderVecProjectionParams = 38;
inline constexpr int kShaderVecLightPosition0 = 8;
inline constexpr int kShaderMatProj = 0;
inline constexpr int kShaderMatView = 1;
inline constexpr int kShaderMatInvView = 2;
inline constexpr int kShaderMatViewProj = 3;

/// Builds the sorted name lists; a second call does nothing. Lookups build it on first use as well.
void InitBuiltinShaderPropertyNames();
/// Frees the lists.
void CleanupBuiltinShaderPropertyNames();

/// True and the slot when the name (or an alias or array name) is in that table; `outIndex` may be null.
bool FindBuiltinPerDrawMatrix(const char* name, int* outIndex);
bool FindBuiltinVector(const char* name, int* outIndex);
bool FindBuiltinMatrix(const char* name, int* outIndex);
bool FindBuiltinTexEnv(const char* name, int* outIndex);

/// 1, or the array size at an array's first slot; 1 outside the table.
uint16_t GetBuiltinVectorArraySize(int index);
uint16_t GetBuiltinMatrixArraySize(int index);

/// The primary name of a slot; "<noninit>" outside the table.
const char* GetBuiltinPerDrawMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTexEnvName(int index);

/// Shader level (20, 25, 30, 35, 40, 45, 46, 50) of a requirement mask of compiled programs.
int GetShaderLevelFromRequirements(uint32_t mask);
