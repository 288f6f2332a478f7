// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/AnimatorCheckScene.h"

#include <cstdio>
#include <string>

#include "Tests/CheckScenes/AnimatorCheckScripts.h"
#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
// The "key" lines of a pose clip: a position and a rotation key at 0 and 1 s for each value in which the pose
// differs from the scene's, so that the clip holds the pose and leaves every other value to the scene's default.
std::string AnimatorCheckClipKeys(const AnimatorCheckBonePose (&pose)[kAnimatorCheckBoneCount])
{
    std::string text;
    char line[160];
    // A bone whose pose equals the scene's adds no lines; one that differs in both position and
    // rotation adds four, two for each time.
    for (int bone = 0; bone < kAnimatorCheckBoneCount; ++bone)
    {
        const AnimatorCheckBonePose& scene = kAnimatorCheckScenePose[bone];
        const float* p = pose[bone].position;
        const float* r = pose[bone].rotation;
        for (int time = 0; time <= 1; ++time)
        {
            // Exact comparison is enough because both sides are table constants and not computed
            // values. One differing component writes the whole position, since a key line carries
            // all three numbers.
            if (p[0] != scene.position[0] || p[1] != scene.position[1] || p[2] != scene.position[2])
            {
                // Nine significant digits are enough to bring a float back to the same value when
                // the text is parsed, so the text adds no rounding error to the tolerance used by
                // the check.
                std::snprintf(line, sizeof(line), "key position %s %d %.9g %.9g %.9g\n", kAnimatorCheckBonePaths[bone], time,
                              p[0], p[1], p[2]);
                text += line;
            }
            if (r[0] != scene.rotation[0] || r[1] != scene.rotation[1] || r[2] != scene.rotation[2] || r[3] != scene.rotation[3])
            {
                std::snprintf(line, sizeof(line), "key rotation %s %d %.9g %.9g %.9g %.9g\n", kAnimatorCheckBonePaths[bone], time,
                              r[0], r[1], r[2], r[3]);
                text += line;
            }
        }
    }
    return text;
}

std::string AnimatorCheckSceneText()
{
    std::string text = R"(# The Animator check: a chain of three bones posed by two clips that a bool blends between.
asset Mesh Cube
asset Shader Korva/Colour
asset Material Black
property m_Shader Korva/Colour
colour _Color 0 0 0 1

asset AnimationClip Reach
loop 1
)";
    // The text above stops right after the Reach clip's "loop 1", so the key lines appended here
    // belong to that clip; Curl is built the same way.
    text += AnimatorCheckClipKeys(kAnimatorCheckReachPose);
    text += "asset AnimationClip Curl\nloop 1\n";
    text += AnimatorCheckClipKeys(kAnimatorCheckCurlPose);
    // The state names here must match those that AnimatorCheckStatePose compares, and the
    // parameter "Curl" the one the script sets. The model's rotation is 30 degrees about y (sin 15
    // = 0.258819, cos 15 = 0.965926). With the offset position it makes world values differ from
    // local ones, so the world check is a real test of the composition.
    text += R"(asset AnimatorController ChainController
parameter Curl bool
parameter Reach bool
clips Reach, Curl
layer Base
state Reaching Reach loop
state Curling Curl loop
transition Reaching Curling if Curl ifnot Reach duration 0.25 fixed
transition Curling Reaching ifnot Curl duration 0.25 fixed

object Model
position 0.5 -1 2
rotation 0 0.258819045 0 0.965925826
component Animator
property m_Controller ChainController
property m_CullingMode 0
property m_UpdateMode 0
property m_ApplyRootMotion 0
property m_HasTransformHierarchy 1
script KorvaAnimatorCheck.dll Korva.AnimatorCheck ChainCheck
)";
    // Large enough for both lines: a float printed with %.9g takes at most 15 characters, which
    // gives 57 for the position line and 73 for the rotation line, 130 in all.
    char line[160];
    for (int bone = 0; bone < kAnimatorCheckBoneCount; ++bone)
    {
        const AnimatorCheckBonePose& scene = kAnimatorCheckScenePose[bone];
        const std::string name = kAnimatorCheckBoneNames[bone];
        // Each bone hangs below the one before it, and the first below the model, so a parent is
        // written ahead of its children.
        text += "object " + name + "\nparent " +
                (bone == 0 ? std::string("Model") : std::string(kAnimatorCheckBoneNames[bone - 1])) + "\n";
        std::snprintf(line, sizeof(line), "position %.9g %.9g %.9g\nrotation %.9g %.9g %.9g %.9g\n", scene.position[0],
                      scene.position[1], scene.position[2], scene.rotation[0], scene.rotation[1], scene.rotation[2],
                      scene.rotation[3]);
        text += line;
        // Only the last bone gets the collider, which is the one CheckPhysics looks up.
        if (bone == kAnimatorCheckBoneCount - 1)
            text += "component BoxCollider\nproperty m_Size 0.2 0.2 0.2\n";
        // The bone's cube is a child, so that its size does not scale the bones below.
        text += "object " + name + " Cube\nparent " + name +
                "\nscale 0.1 0.1 0.1\ncomponent MeshFilter\nproperty m_Mesh Cube\ncomponent MeshRenderer\nproperty m_Materials "
                "Black\n";
    }
    return text;
}
} // namespace

const char* GetAnimatorCheckSceneDescription()
{
    // Built on the first call and kept until exit, so the returned pointer stays valid and is the
    // same for every caller.
    static const std::string scene = AnimatorCheckSceneText();
    return scene.c_str();
}

bool BuildAnimatorCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, GetAnimatorCheckSceneDescription());
}
