// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The bindings of KorvaEngine.Gradient: the managed object owns a native gradient through its pointer field, from
// Init (a new default two-key gradient) to Cleanup (destroys it; a null self or pointer raises
// ArgumentNullException "_korva_self"). Main thread, apart from a finalizer's Cleanup, which touches only that
// gradient.
#pragma once

/// Registers the Gradient bindings with the scripting layer.
void RegisterGradientBindings();
