// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The unused-asset collector: a stop-the-world mark and sweep over every loaded object. Scene objects (non-
// persistent components), objects with hide flag 32, the global managers, the extra roots of the engine's
// unused-asset callbacks and, when traced, the managed objects keep what they reference alive; every other
// object that nothing reached is deleted. Main thread, inside UnloadUnusedAssetsOperation.
#pragma once

#include <cstddef>

class IUnusedAssetManagedTracer;

/// The whole collection; prints its summary and timings with PrintConsole. Marking never loads an object: when
/// the object count changed meanwhile, the error "UnloadUnusedAssets incorrect caused some assets to load. This
/// can easily cause deadlocks or crashes." is logged, and the deletion still runs.
void CollectUnusedAssets(bool traceManagedReferences, bool keepNonPersistentObjects);

/// Adds the collector's class attribute kinds (before the type registry's numbering) and installs
/// CollectUnusedAssets as the unload operation's collector. Main thread, engine start-up.
void InstallUnusedAssetCollector();

/// The scripting layer's tracer of managed references (null removes it). Main thread.
void SetUnusedAssetManagedTracer(IUnusedAssetManagedTracer* tracer);
IUnusedAssetManagedTracer* GetUnusedAssetManagedTracer();
