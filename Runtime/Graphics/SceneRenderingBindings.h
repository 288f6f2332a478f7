// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Renderer (enabled), KorvaEngine.Light (shadows, render mode, intensity) and
// KorvaEngine.QualitySettings (the current level's shadow distance and vertical sync count), forwarded to the
// renderer, the light and the quality settings manager. A null or destroyed self raises NullReferenceException.
// No state. Main thread (script calls).
#pragma once

/// Registers the family. Built into korva_render, so the player registers it itself before the root domain starts
/// (as the other families of libraries above the scripting layer).
void RegisterSceneRenderingBindings();
