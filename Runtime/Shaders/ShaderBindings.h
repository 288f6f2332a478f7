// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script classes KorvaEngine.Shader (property ids) and KorvaEngine.SystemInfo (graphics
// capability queries), registered as internal calls. Main thread (script calls).
#pragma once

/// Registers the KorvaEngine.Shader and KorvaEngine.SystemInfo bindings; a binding family of RegisterAllBindings.
void RegisterShaderBindings();
