// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the canvas module's script classes: KorvaEngine.Canvas, KorvaEngine.CanvasGroup,
// KorvaEngine.CanvasRenderer, KorvaEngine.RectTransformUtility and KorvaEngine.UISystemProfilerApi. Instance
// bindings raise NullReferenceException (empty message) for a null or destroyed self; engine objects passed in
// count as null when null or destroyed. No state. Main thread (script calls).
#pragma once

/// Registers every canvas binding. Built into korva_ui, so the player registers the family itself before the root
/// domain starts (as the other families of libraries above the scripting layer).
void RegisterUIBindings();
