// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Class registration of the scripting layer: the scripting manager, the script asset and the text asset.
#pragma once

/// Registers the scripting layer's classes (module "Core") with the type registry; main thread, start-up, after
/// the object model's classes and before TypeRegistry::Initialize.
void RegisterScriptingClasses();
