// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The unused-asset collector's direct reference reports for the physics classes (their fields read directly
// instead of through the serialized-data walk). Game objects, transforms and script behaviours are walked by the
// collector itself; the renderer, mesh filter and material paths come with their classes.
#pragma once

class GenericSlowGarbageCollector;
class Object;

/// A box collider keeps its game object (when persistent) and its physic material alive.
void ReportBoxColliderReferences(Object& object, bool persistent, GenericSlowGarbageCollector& collector);

/// Installs the fast paths of this build's classes. Main thread, engine start-up.
void InstallUnusedAssetFastPaths();
