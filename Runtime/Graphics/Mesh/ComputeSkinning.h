// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compute skinning: the engine's skinning compute shader ("internalskinning.compute") and the device hook that runs
// it. Twelve kernels, indexed (bones per vertex / 2) x 4 + (normal bit) + 2 x (tangent bit), blend one, two or four
// bone matrices per vertex exactly as the CPU kernels do: one bone applies its matrix unweighted, two and four bones
// sum the weighted transforms as stored, normals are not renormalised, the tangent's w is copied, and an influence
// whose bone index lies outside the pose adds nothing.
//
// Buffers (std430, fixed bindings): 0 "g_SourceVBO" the source vertices (floats: position, then normal, then
// tangent, packed), 1 "g_SourceSkin" the influences in the CPU layout (1 bone: a 32-bit index; 2: two float weights
// and two 32-bit indices; 4: four weights and four indices), 2 "g_mBones" the column-major bone matrices, 3
// "g_MeshVertsOut" the skinned vertices in the source layout; "g_VertCount" the vertex count.
//
// The shader is built when the device starts: from its GLSL ES 3.10 text on OpenGL ES devices with compute, from
// the same code as Metal kernels (the Metal device's binding model: buffer indices 0..3 seen from their first byte,
// so after each compute buffer's 4-byte counter, the vertex count in a constant buffer at index 4) with their
// resource tables on the Metal device, which reflects none; the capability flag `hasComputeSkinning` is set only
// when every kernel built. Main thread.
#pragma once

#include <string>

/// The GLSL ES 3.10 text of one kernel (0 to 11); empty for another index.
std::string GetComputeSkinningKernelSource(int kernel);

/// Builds the skinning shader on the running device and installs it as the device's compute skinning; sets
/// `GraphicsCaps::hasComputeSkinning`. False (nothing installed, flag clear) without a device, on a device that is
/// neither an OpenGL ES nor a Metal one with compute, or when a kernel does not build (its error is the device's).
bool InstallComputeSkinning();
/// Removes the hook, clears the flag and destroys the shader; before the device goes. Safe when nothing is installed.
void UninstallComputeSkinning();
