// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the math operations of the script value types KorvaEngine.Matrix4x4, KorvaEngine.Vector3,
// KorvaEngine.Quaternion and of KorvaEngine.Random. Values cross by pointer (the "_Injected" form) with the
// native layouts: Vector3 three floats, Quaternion x, y, z, w, Matrix4x4 sixteen floats column-major. The
// computations touch no engine object and never fail: a singular matrix gives zero, a degenerate axis the
// identity, short vectors fall back to linear interpolation. Main thread (script calls); Random shares the
// process-wide generator.
#pragma once

/// Registers every math binding; one of the binding families of RegisterAllBindings.
void RegisterMathBindings();
