// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Transform and KorvaEngine.RectTransform: poses, the hierarchy and the rect
// transform's layout values, forwarded to the engine's transforms (which wait for the hierarchy's job fence).
// A null or destroyed self raises NullReferenceException. Main thread (script calls).
#pragma once

/// Registers every Transform and RectTransform binding; one of the binding families of RegisterAllBindings.
void RegisterTransformBindings();
