// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Class registration of the object model: one call per class, in the order of the build's class list.
#pragma once

/// Registers the object model's classes (module "Core") with the type registry; main thread, start-up,
/// after RegisterNonObjectTypes and before TypeRegistry::Initialize.
void RegisterObjectModelClasses();
