// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Process-wide GUI drawing state: the GUI drawing matrices (the projection a GUI repaint draws with and its
// inverse), the GUI pixel-target size and the alignment of GUI points and rectangles to device pixels.
// The clip stack writes this state on repaint events and resets the target size at the end of a GUI pass.
// Main thread only.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

/// Sets the matrix GUI drawing projects with and its inverse (used by pixel alignment).
void SetGUIDrawingMatrices(const Matrix4x4f& matrix, const Matrix4x4f& inverse);
const Matrix4x4f& GetGUIDrawingMatrix();
const Matrix4x4f& GetGUIDrawingInverseMatrix();

/// The pixel size of the target GUI draws into; (0, 0) switches pixel alignment off.
void SetGUIPixelTargetSize(const Vector2f& size);
Vector2f GetGUIPixelTargetSize();

/// Moves a GUI point onto the nearest device pixel corner: through the drawing matrix to target pixels,
/// floor(v + 0.48), and back. Unchanged while the target size is (0, 0).
Vector2f AlignGUIPointToDevice(const Vector2f& point);
/// Aligns both corners of a rectangle; unchanged while the target size is (0, 0).
Rectf AlignGUIRectToDevice(const Rectf& rect);

/// Transforms (x, y, 0, 1) by m with the perspective divide; (0, 0) when |w| <= 1e-7.
Vector2f TransformGUIPoint(const Matrix4x4f& m, const Vector2f& point);
