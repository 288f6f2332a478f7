// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The bindings of KorvaEngine.AnimationCurve: a script-owned float curve held through a native pointer field. The
// managed object owns the curve from Internal_Create until its finalizer's Internal_Destroy; every other binding
// reads the pointer of its self (ArgumentNullException "_korva_self" when it is null). Main thread, apart from the
// finalizer's destroy, which runs on the collector's thread and touches only that curve.
#pragma once

/// Registers the AnimationCurve bindings with the scripting layer.
void RegisterAnimationCurveBindings();
