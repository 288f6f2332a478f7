// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process command line, stored once at start-up and queried by option name afterwards.
// Options are written "-name"; names compare ASCII case-insensitively.
#pragma once

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

/// Stores the vector (not copied: it must outlive the player) and evaluates the batch-mode, test-run,
/// automated and stack-trace options; main thread, once, before runtime initialisation.
void SetupArgv(int argc, const char* const* argv);

/// True when some argument (the program path included) is "-" + name in any letter case; any thread.
bool HasCommandLineArgument(const char* name);
/// Index of the first argument that is "-" + name, or -1; any thread.
int FindCommandLineArgument(const char* name);
/// The arguments after the first "-" + name up to the next option; empty when absent; any thread.
dynamic_array<core::string> GetValuesForArgument(const char* name);
/// The first of those values, or an empty string (label String); any thread.
core::string GetFirstValueForArgument(const char* name);
/// The argument at `index` when it is a value rather than an option, else null (also out of range).
/// Values: texts not beginning with "-", a lone "-", and "-" followed by a digit.
const char* IsArgumentValue(int index);

/// The batch-mode flag; main thread writes it (the player frame sets it every frame).
bool IsBatchmode();
void SetIsBatchmode(bool batchmode);
/// False in batch mode, test runs and automated runs.
bool IsInteractiveSession();
