// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.RenderSettings: the scene's fog settings read from the active render settings
// (zero when there are none). No state. Main thread (script calls).
#pragma once

/// Registers the render-settings bindings. Built into korva_render, so the player registers the family itself
/// before the root domain starts.
void RegisterRenderSettingsBindings();
