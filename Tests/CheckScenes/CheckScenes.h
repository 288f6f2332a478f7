// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What a program that writes the check scenes' bundles installs into the data builder (korva-build-data and the
// builder's tests): the check scenes' script assemblies beside the game's, so that their classes' fields are
// described, and the check scenes' assets the builder makes by code (the skinning check's cylinder, the humanoid
// check's avatar, the ETC2 check's texture, the instancing check's shader) with the realtime GI check's bake.
#pragma once

/// Installs both. Main thread, before the scripting runtime starts and before the first scene is written.
void InstallCheckScenes();
