// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator check's script assembly "KorvaAnimatorCheck.dll" that the Animator check bundle's level0 carries a
// component of ("korva-build-data --animator-check"): "Korva.AnimatorCheck.ChainCheck", on the model, sets its
// Animator's bool "Curl" in frame kAnimatorCheckCurlFrame and clears it in frame kAnimatorCheckUncurlFrame (by name,
// through the native Animator), and after each frame's animation checks, inside the player, what the Animator wrote:
// every bone's local pose against the pose of the layer's current state, or mid-transition against the two states'
// poses blended by the transition time T read from the layer's state-machine memory; every bone's world pose
// against its local values composed down the chain; and the tip's box collider against the tip's world position
// (the physics transform sync saw the write). It logs one line per frame with the state, T and each check's result.
//
// The chain's poses live here, so that the scene description the builder writes and the check read the same numbers.
#pragma once

inline constexpr char kAnimatorCheckAssembly[] = "KorvaAnimatorCheck.dll";

/// The frames (counted from 0, as the player's frame count less one) in which the check sets and clears "Curl".
inline constexpr int kAnimatorCheckCurlFrame = 2;
inline constexpr int kAnimatorCheckUncurlFrame = 8;

/// A bone's local position and rotation (x, y, z, w).
struct AnimatorCheckBonePose
{
    float position[3];
    float rotation[4];
};

/// The chain's bones below the model, each the child of the one before; every scale is 1.
inline constexpr int kAnimatorCheckBoneCount = 3;
inline constexpr const char* kAnimatorCheckBoneNames[kAnimatorCheckBoneCount] = {"Root", "Upper", "Tip"};
inline constexpr const char* kAnimatorCheckBonePaths[kAnimatorCheckBoneCount] = {"Root", "Root/Upper", "Root/Upper/Tip"};
/// The bones' poses in the scene: what a clip that does not animate a value leaves it at.
inline constexpr AnimatorCheckBonePose kAnimatorCheckScenePose[kAnimatorCheckBoneCount] = {
    {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
};
/// Clip "Reach" (state "Reaching", the default state) turns the root by 30 degrees about z and moves the upper bone;
/// clip "Curl" (state "Curling") turns the upper bone by -60 degrees about z and moves the tip. A clip keys exactly
/// the values in which its pose differs from the scene's.
inline constexpr AnimatorCheckBonePose kAnimatorCheckReachPose[kAnimatorCheckBoneCount] = {
    {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.258819045f, 0.965925826f}},
    {{0.0f, 1.25f, 0.1f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
};
inline constexpr AnimatorCheckBonePose kAnimatorCheckCurlPose[kAnimatorCheckBoneCount] = {
    {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -0.5f, 0.866025404f}},
    {{0.2f, 0.8f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
};

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterAnimatorCheckScripts();
