// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Native functions that managed code calls by name (the engine's bindings).
#pragma once

/// Registers `function` under `name`, e.g. "KorvaEngine.Transform::get_position_Injected"; a second
/// registration of a name replaces the first. Any time, also before the runtime is initialised; kept across
/// the scripting runtime's shutdown, freed by the engine's runtime clean-up; any thread.
void VelmirAddInternalCall(const char* name, const void* function);
/// The function for a full name such as "KorvaEngine.Transform::GetChild(System.Int32)": the full text when it
/// is registered, else the text before its first "(". Null when neither is registered or for null; any thread.
/// Not const: the caller casts it to the function's type, which a pointer to const data cannot become.
void* VelmirLookupInternalCall(const char* fullName);
/// Forgets every registered call and frees the table; the engine's runtime clean-up calls it. Any thread.
void VelmirReleaseInternalCalls();
