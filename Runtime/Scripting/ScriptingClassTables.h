// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Set-up and tear-down of the class tables. The core table and every module table register a builder and a
// destroyer here; the scripting manager runs all builders after loading its assemblies (and fills the common
// table) and all destroyers when it goes. Main thread only, no lock.
#pragma once

struct CommonScriptingClasses;

using ScriptingClassTableFunction = void (*)();

/// Adds the builder to the set-up list and the destroyer to the tear-down list, each unless that function
/// is already listed there. Either may be null (nothing is added for it).
void RegisterScriptingClassTable(ScriptingClassTableFunction builder, ScriptingClassTableFunction destroyer);
/// Calls every builder in registration order (tables built earlier are built afresh), then fills the common
/// table: slot 0 with the image of the core table's KorvaEngine.Object class, slots 1..32 from the base
/// library (each missing one logged), and last sets the class proxies up.
void SetUpScriptingClasses(CommonScriptingClasses& common);
/// Clears the class proxies, calls every destroyer in registration order, then zeroes the common table.
void TearDownScriptingClasses(CommonScriptingClasses& common);
