// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Class registration of the content managers of this folder.
#pragma once

/// Registers ResourceManager (class ID 147) and RuntimeInitializeOnLoadManager (class ID 300, with its class
/// initialisation and clean-up) with the type registry. Main thread, start-up, after RegisterObjectModelClasses
/// and before TypeRegistry::Initialize.
void RegisterResourceClasses();
