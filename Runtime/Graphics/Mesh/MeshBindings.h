// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Mesh: channel arrays in and out (converted through one-channel vertex data),
// indices, clearing, bounds, access checks and script creation, forwarded to the mesh's editing operations. A null
// or destroyed self raises NullReferenceException. No state. Main thread (script calls).
#pragma once

/// Registers every mesh binding. Built into korva_meshes, so the player registers the family itself before the
/// root domain starts (as the other families of libraries above the scripting layer).
void RegisterMeshBindings();
