// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The realtime GI check bundle ("korva-build-data --realtime-gi-check DIR") and the builder's realtime GI data for
// it. The scene: a white floor and a red wall in one atlased GI system, lit by a realtime directional light that the
// script "Korva.LightingCheck.RotateSun" raises from 30 to 60 degrees elevation over 60 frames. The light reaches
// the surfaces only through the GI (its culling mask is empty, so the forward passes never draw it), so a frame shows
// each surface's colour times its realtime lightmap: the GI kit's direct term plus the bounce off the system's
// average albedo. Main thread; the runtime must be started.
#pragma once

#include <string>

#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
class Object;

/// Output texels of the check's GI system: each receiver (floor, wall) takes one half of the width, the cube's six
/// lightmap charts (3 x 2 cells, uv set 2) laid over it, so every face gets 8 x 8 texels.
inline constexpr int kRealtimeGISystemWidth = 48;
inline constexpr int kRealtimeGISystemHeight = 16;
/// The square atlas of the one system (at offset 0, 0).
inline constexpr int kRealtimeGIAtlasSize = 48;

/// When a GI folder is set (the check's build), a scene with a LightmapSettings asset gets one realtime GI system
/// of its mesh renderers that take no light probes (each a cube of the builder): uv set 2 on their meshes, the scene
/// mapping (system, renderers, atlas), each renderer's realtime lightmap index 0 and scale-offset, and the system's
/// GI data files written under the folder (one input point per covered output texel, at its surface point with the
/// face's normal). Without a folder it does nothing. False with `error` for a receiver that is not the cube or
/// files that cannot be written.
bool BakeSceneRealtimeGI(const dynamic_array<GameObject*>& objects, dynamic_array<Object*>& assets, std::string& error);

/// The GI folder BakeSceneRealtimeGI writes to (empty: none). The check's build sets it; tests set it themselves.
void SetRealtimeGIDataFolder(const std::string& folder);

const char* GetRealtimeGICheckSceneDescription();
/// Builds the bundle with the check scene as level 0 and its GI data under "Data/Assets/Scenes/GI/Main" (the GI
/// folder of the scene path "Assets/Scenes/Main.korvascene", relative to the player's current folder "Data").
bool BuildRealtimeGICheckData(const char* bundleFolder);
