// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The renderer side of mip streaming: renderers register with the texture streaming manager when they join the
// renderer scene and leave with it, and the hooks installed here answer the manager's questions about them
// (activity, world bounds, their texture lists) and about the cameras. Main thread.
#pragma once

class Renderer;

/// The first two UV channels' mesh metrics of the renderer's mesh; false when the renderer has no mesh (its
/// texture list is then left as it is). Installed by the mesh library; without it no list is built.
using RendererStreamingMeshQuery = bool (*)(Renderer& renderer, float outMetrics[2], bool outHasUV[2]);
void SetRendererStreamingMeshQuery(RendererStreamingMeshQuery query);

/// Installs the manager's renderer hooks (Renderer class start-up) and removes them (clean-up).
void InstallRendererTextureStreamingHooks();
void RemoveRendererTextureStreamingHooks();
