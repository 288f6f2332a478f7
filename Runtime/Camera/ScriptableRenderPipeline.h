// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The switch to a render pipeline written in script code, and the default materials such a pipeline's asset
// chooses for the shader and UI code. The pipeline is the graphics settings' render pipeline asset (a script
// object); cameras render with the built-in loops whenever the switch is off. The scripted pipeline's render call
// and its context are not built yet. Main thread.
#pragma once

class Material;

/// True when the scripting runtime runs (the script assembly manager exists) and the graphics settings' render
/// pipeline asset resolves to an object.
bool IsScriptableRenderPipelineActive();

/// The default material of `kind` that the pipeline asset's script answers: 0 "GetDefaultMaterial",
/// 1 "GetDefaultParticleMaterial", 2 "GetDefaultLineMaterial", 3 "GetDefaultTerrainMaterial", 4 "GetDefaultUIMaterial",
/// 5 "GetDefaultUIOverdrawMaterial", 6 "GetDefaultUIETC1SupportedMaterial", 7 "GetDefault2DMaterial", each called
/// without arguments on the asset's managed object. Null for any other kind (nothing looked up), without an asset,
/// its managed object or the method, and when the method answers null, no material or raises (logged with the
/// asset as context).
Material* GetDefaultMaterialFromPipeline(int kind);
