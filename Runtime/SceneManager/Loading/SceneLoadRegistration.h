// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Start-up of the scene loading: the PreloadData class and the scene manager's load operations.
#pragma once

/// Registers PreloadData (class ID 150) with the type registry and lets the scene manager create scene load
/// operations. Main thread, start-up, after RegisterObjectModelClasses and before TypeRegistry::Initialize.
void RegisterSceneLoadClasses();
