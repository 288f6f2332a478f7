// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A shader made in code for the batching tests: programs of the shader test device's program type, optionally
// with an instancing variant, so that the draw batcher and the render loops can apply its pass on a recording
// device. Main thread; the shader test device must be installed while it is used.
#pragma once

#include <cstdint>
#include <vector>

class Shader;

// The per-instance values of an instanced test pass: vectors of its instancing buffer's structure, at 16-byte
// steps after the world matrix.
using InstancedVectors = std::vector<const char*>;

/// A built shader whose first pass has a vertex program reading `channelMask`; with `grabPass` its second pass is a
/// grab pass, which applies no programs (no draw may follow it). `disableBatching` is the subshader's tag value or
/// null. With `instanced` the first pass has an instancing variant whose vertex program holds an instancing buffer
/// of `instances` structures: the world matrix, then `instanced` vectors. Destroy it as a registered object.
Shader* CreateBatchingTestShader(uint32_t channelMask, const char* disableBatching, const InstancedVectors* instanced = nullptr,
                                 int32_t instances = 100, bool grabPass = true);
