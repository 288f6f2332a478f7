// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script constraints ("KorvaEngine.Animations.ConstraintComponent::..."): the weight, the
// active switch, the source count and the sources by index (a source crosses as {Transform wrapper, weight}). An
// index outside the source list raises System.ArgumentOutOfRangeException; a null or destroyed constraint raises
// the scripting null-reference error. Main thread.
#pragma once

/// Registers the constraints' bindings with the binding registry; once, at start-up.
void RegisterConstraintBindings();
