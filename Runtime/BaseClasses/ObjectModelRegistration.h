// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Class registration of the object model: one call per class, in the order of the build's class list.
#pragma once

/// Registers the object model's classes (module "Core") with the type registry; main thread, start-up,
/// after RegisterNonObjectTypes and before TypeRegistry::Initialize.
void RegisterObjectModelClasses();

/// Starts the object model over the classes registered so far in one step, as tools and tests need it: the type
/// registry, the manager table, every class's initializer and post-initializer, then the message table. The player
/// runs the same steps apart (its post-initializers wait for the graphics device). Main thread.
void InitializeRegisteredClasses();

/// Undoes InitializeRegisteredClasses: clears the message table and runs every class's clean-up. Main thread.
void CleanupRegisteredClasses();
