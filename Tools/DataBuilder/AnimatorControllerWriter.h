// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Animator controllers of the scene descriptions: the statements of an "asset AnimatorController NAME" block, the
// controller constant built from them in the asset's own allocator (with its strings, clip list and stored size),
// and the jumper's controller. Main thread; the runtime (object model, animation classes) must be started before a
// controller is made.
//
// Statements (after "asset AnimatorController NAME"; names are single words):
//   parameter NAME bool|trigger|int|float [DEFAULT]
//   clips NAME, NAME, ...    the clips the controller plays (animation clip assets of the same file), in order
//   layer NAME               a layer with its own state machine; the states and transitions below belong to it
//   state NAME CLIP [loop] [nofootik] [speed S]
//                            nofootik: a human avatar's feet do not follow the clip's foot goals
//   state NAME blend PARAMETER CLIP THRESHOLD [CLIP THRESHOLD ...]
//                            a state playing one clip of the list, or a 1D blend of clips by a float parameter
//                            (thresholds ascending); the layer's first state is its default state
//   transition FROM TO [OPTION ...]
//   anystate TO [OPTION ...] a transition between two states of the layer, or from any state
//     options: duration D, offset O, exit E (an exit time), fixed (a duration in seconds), and conditions
//     if P, ifnot P (bools and triggers), greater P V, less P V (floats and ints), equals P V, notequal P V (ints)
#pragma once

#include <map>
#include <string>
#include <vector>

class AnimatorController;
class Object;

struct SceneControllerCondition
{
    std::string test; // if, ifnot, greater, less, equals, notequal
    std::string parameter;
    float threshold = 0;
};

struct SceneControllerTransition
{
    std::string from; // empty: from any state
    std::string to;
    float duration = 0;
    float offset = 0;
    bool hasExitTime = false;
    float exitTime = 0;
    bool fixedDuration = false;
    std::vector<SceneControllerCondition> conditions;
};

struct SceneControllerState
{
    std::string name;
    std::string clip;           // a single clip
    std::string blendParameter; // not empty: a 1D blend of `blendClips` at `blendThresholds`
    std::vector<std::string> blendClips;
    std::vector<float> blendThresholds;
    bool loop = false;
    bool footIK = true; // a human avatar's feet follow their goals
    float speed = 1;
};

struct SceneControllerLayer
{
    std::string name;
    std::vector<SceneControllerState> states;
    std::vector<SceneControllerTransition> transitions;
};

struct SceneControllerParameter
{
    std::string name;
    std::string kind; // bool, trigger, int, float
    float value = 0;
};

struct SceneControllerDescription
{
    std::vector<SceneControllerParameter> parameters;
    std::vector<std::string> clips;
    std::vector<SceneControllerLayer> layers;
};

/// Whether `keyword` is a controller statement.
bool IsSceneControllerStatement(const std::string& keyword);
/// Adds one statement to `controller`; false with the reason (a bad kind or number, an option without its value,
/// a state or transition before the first layer, a name given twice).
bool ParseSceneControllerStatement(const std::string& keyword, const std::string& rest, SceneControllerDescription& controller,
                                   std::string& reason);
/// Builds the controller constant of the description in the controller's allocator, with the strings behind its
/// hashes (parameters, layers, states and their paths) and the clip list resolved in `assets` (by name); false with
/// the reason (an unknown clip, parameter or state, a layer without states, a condition that does not fit its
/// parameter's kind).
bool BuildSceneAnimatorController(AnimatorController& controller, const SceneControllerDescription& description,
                                  const std::map<std::string, Object*>& assets, std::string& reason);

/// The name of the jumper's controller in the resources file.
inline constexpr char kJumperControllerName[] = "Jumper Controller";
/// The description text of the jumper's controller: the pose parameters and trick names as bools, the rest pose's
/// state first (where the jumper starts), then one state per pose clip ("Circling" looping), a transition from the
/// rest pose into each pose but "Landing" on its bool, from "Circling" into each other pose on its bool and back
/// when the bool clears, and an any-state transition into "Landing" on its bool.
std::string GetJumperControllerDescription();
