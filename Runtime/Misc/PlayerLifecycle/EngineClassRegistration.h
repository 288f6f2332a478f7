// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The one list of the engine's native classes. The player's engine start-up and the data builder register the
// same classes, so that the data the builder writes names exactly the types the player reads.
#pragma once

/// Registers every native class of this build (the non-object types first) with the type registry; the caller
/// then assigns the runtime type indices (TypeRegistry::Initialize). Also installs the unused-asset collector and
/// its class attribute kinds. Main thread, once per run.
void RegisterEngineClasses();
