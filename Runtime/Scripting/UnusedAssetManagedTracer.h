// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The unused-asset collector's view of managed memory: every engine-object wrapper that managed code can still
// reach (from static fields, or from the script instance of a reached script behaviour) keeps its native object.
#pragma once

/// Installs the tracer with the unused-asset collector. Main thread, engine start-up.
void InstallUnusedAssetManagedTracer();
/// Removes it again.
void UninstallUnusedAssetManagedTracer();
