// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Animation clips of the scene descriptions: the statements of an "asset AnimationClip NAME" block, the clip made
// from them with the clip's own curve operations and muscle-clip build, and the game's pose clips. Main thread;
// the runtime (object model, animation classes) must be started before a clip is made.
//
// Statements (after "asset AnimationClip NAME"; PATH is a transform path below the animated object, "-" for the
// object itself, in double quotes when it holds spaces):
//   samplerate R             samples per second (default 60; above 0, at most 1000)
//   range START STOP         the clip settings' start and stop time (default: the keys' range)
//   loop 0|1                 whether the clip loops (default 0)
//   key position PATH T X Y Z
//   key rotation PATH T X Y Z W
//   key euler PATH T X Y Z   Euler angles in degrees
//   key scale PATH T X Y Z
//   key float PATH CLASS ATTRIBUTE T VALUE
//                            a key of the path's curve of that kind (one curve per kind and path, keys in time
//                            order, slopes 0); float curves animate ATTRIBUTE of the registered class CLASS (in
//                            double quotes when it holds spaces: key float - Animator "Left Forearm Stretch" 0 1)
#pragma once

#include <string>
#include <vector>

class AnimationClip;

struct SceneClipKey
{
    std::string kind; // position, rotation, euler, scale, float
    std::string path; // empty: the animated object
    std::string className;
    std::string attribute;
    float time = 0;
    float value[4] = {0, 0, 0, 0};
};

struct SceneClipDescription
{
    float sampleRate = 60;
    bool hasRange = false;
    float range[2] = {0, 0};
    bool loop = false;
    std::vector<SceneClipKey> keys;
};

/// Whether `keyword` is a clip statement.
bool IsSceneClipStatement(const std::string& keyword);
/// Adds one statement to `clip`; false with the reason (bad numbers, an unknown key kind, keys out of time order).
bool ParseSceneClipStatement(const std::string& keyword, const std::string& rest, SceneClipDescription& clip,
                             std::string& reason);
/// Fills `clip` from the description, sets its clip settings and builds its muscle clip; false with the reason (an
/// unknown class, a clip whose muscle clip is not usable).
bool BuildSceneAnimationClip(AnimationClip& clip, const SceneClipDescription& description, std::string& reason);

/// The names of the jumper's pose clips: the pose parameters, then the trick names.
const std::vector<std::string>& GetJumperPoseClipNames();
/// The jumper's rest pose: a clip and the controller's first state, not a parameter, that holds the prefab's pose.
inline constexpr char kJumperRestPose[] = "Rest";
/// Whether the resources file carries the pose clips (on by default; korva-build-data --without-pose-clips turns
/// them off so that end-to-end runs can compare against data without them). Main thread, before building.
void SetJumperPoseClipsEnabled(bool enabled);
bool AreJumperPoseClipsEnabled();
/// The description text of the jumper's pose clips, one "asset AnimationClip" block per pose, the rest pose's first.
/// They turn the model's spine, arms and legs, never its body, whose rotation the physics simulation owns.
std::string GetJumperPoseClipsDescription();
