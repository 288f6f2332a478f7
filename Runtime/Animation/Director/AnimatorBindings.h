// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script Animator's parameter calls: "KorvaEngine.Animator::SetBoolString",
// "GetBoolString", "SetTriggerString", "ResetTriggerString" and "get_hasBoundPlayables". A null or destroyed
// Animator raises the scripting null-reference error. Main thread.
#pragma once

/// Registers the Animator's bindings with the binding registry; once, at start-up.
void RegisterAnimatorBindings();
