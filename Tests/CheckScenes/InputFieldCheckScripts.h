// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The input field check's script assembly "KorvaInputFieldCheck.dll" that the input field check bundle's level0
// carries a component of ("korva-build-data --ui-input-check"): "Korva.InputFieldCheck.FieldLogger" listens to its
// field's value-changed and edit-end events and logs each with the value it carries, and after the field's own late
// update logs the field's state whenever it changed (focus, the open on-screen keyboard's selection, the field's
// caret and what the label shows), so that a headless run with a scripted keyboard shows in its log what the field did
// and what the saved frames must hold.
#pragma once

inline constexpr char kInputFieldCheckAssembly[] = "KorvaInputFieldCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterInputFieldCheckScripts();
