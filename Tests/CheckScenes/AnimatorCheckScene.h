// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator check bundle ("korva-build-data --animator-check DIR"): the game's data with level0 replaced by a
// model whose Animator (always animate, normal update, no root motion, a transform hierarchy) plays a controller of
// two bool parameters ("Curl", "Reach") and two states over a chain of three bones ("Root", "Upper", "Tip"), each
// drawn as a small black cube: "Reaching" (the default state) plays the pose clip "Reach", "Curling" the pose clip
// "Curl" (the poses of `Tests/CheckScenes/AnimatorCheckScripts.h`); "Curl" on (with "Reach" off) blends into "Curling" over
// 0.25 s, "Curl" off back into "Reaching". The tip carries a box collider. The check script of
// "KorvaAnimatorCheck.dll" on the model switches "Curl" and checks the written poses every frame. Main thread,
// runtime started.
#pragma once

/// The scene description of the check's level0: the model "Model" at (0.5, -1, 2) turned about y, its bone chain
/// and the check's clips and controller.
const char* GetAnimatorCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on the
/// first failure.
bool BuildAnimatorCheckData(const char* bundleFolder);
