// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player benchmark's scenes (korva-build-data --benchmark-scene NAME): one scene written as level0 in place
// of the game's, so that korva-player --no-graphics runs the same work for every build. Main thread, before
// building.
#pragma once

#include <string>

/// The names SetBenchmarkScene accepts, for the usage text.
inline constexpr char kBenchmarkSceneNames[] = "empty, ragdoll, level, boxes-N (N from 1 to 20000), cubes-N (N from 1 to 100000)";

/// Chooses the scene: "empty" (no object), "ragdoll" (three bodies held by character joints falling onto a
/// ground box), "level" (the game's own scenes, unchanged), "boxes-N" (N boxes, each a rigid body with a box
/// collider and the benchmark's per-frame script, falling in two layers onto a ground box) or "cubes-N" (N cubes
/// of one lit material in view of the camera, without physics or scripts: the render loop at scale). False, with
/// the reason in `error`, for any other name.
bool SetBenchmarkScene(const std::string& name, std::string& error);
/// Chooses the social check scene instead (korva-build-data --social-check): not a benchmark, the player's
/// end-to-end check of the social API and the screen capture (Tests/CheckScenes/SocialCheckScripts.h) on a ground
/// under the default camera.
void SetSocialCheckScene();
/// The chosen scene's description text; empty when none was chosen or the game's level was.
const std::string& GetBenchmarkSceneText();
