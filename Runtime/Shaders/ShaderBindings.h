// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script classes KorvaEngine.Shader (property ids, support), KorvaEngine.Material (creation,
// properties, keywords, passes) and KorvaEngine.SystemInfo (graphics capability queries), registered as internal
// calls. Main thread (script calls).
#pragma once

#include <cstdint>

class Material;

/// Registers the KorvaEngine.Shader, KorvaEngine.Material and KorvaEngine.SystemInfo bindings; a binding family
/// the player's start-up registers.
void RegisterShaderBindings();

/// The SetPass of scripts: subshader 0; an index outside its passes logs the error and answers false.
bool MaterialSetPassFromScript(Material& material, int32_t pass);
/// Materials from shader source text are not supported: logs the error and makes one with the error shader.
Material* CreateMaterialFromString();
