// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Recording stand-ins for the immediate-mode drawing natives (GL matrices, Begin/End, texture coordinates and
// vertices, Material.SetPass and passCount, RenderTexture.SetActive), shared by every test of this executable that
// draws, since a native resolves to the first function registered for it. Main thread.
#pragma once

#include <string>
#include <vector>

namespace EffectsTests
{
/// The drawing calls in order, one line each: "SetActive", "Push", "Pop", "Identity", "Ortho", "Projection m00",
/// "Pass P", "Begin M", "End", "Vertex u,v x,y,z" (with the unit-0 texture coordinate set before it) and
/// "Corner u,v" (a unit-1 texture coordinate). Tests may append lines of their own.
std::vector<std::string>& DrawingCalls();
/// What Material.passCount answers.
int& DrawingPassCount();
/// Registers the stand-ins and forgets what they recorded (the pass count goes back to 2).
void RegisterDrawingStandIns();
/// A number as the lines show it (four significant digits, tiny values as 0).
std::string DrawingNumber(float value);
} // namespace EffectsTests
