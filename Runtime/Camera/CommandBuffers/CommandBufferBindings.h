// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Rendering.CommandBuffer and of the camera's command-buffer members: the managed
// buffer owns one reference to a RenderingCommandBuffer through its pointer field. Main thread.
#pragma once

/// Registers the bindings; the player's start-up calls it with the other families above the scripting layer.
void RegisterCommandBufferBindings();
