// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/AnimationClipWriter.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iterator>
#include <map>
#include <sstream>

#include "Managed/Game/Jumper.h"
#include "Managed/Game/JumperRules.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
constexpr float kClipWriterMaxSampleRate = 1000.0f;
bool s_ClipWriterPoseClipsEnabled = true;

bool ClipWriterParseNumbers(std::istringstream& stream, float* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        std::string token;
        if (!(stream >> token))
            return false;
        char* end = nullptr;
        out[i] = std::strtof(token.c_str(), &end);
        if (end == token.c_str() || *end != '\0' || !std::isfinite(out[i]))
            return false;
    }
    std::string extra;
    return !(stream >> extra);
}

int ClipWriterKeyComponents(const std::string& kind)
{
    if (kind == "position" || kind == "euler" || kind == "scale")
        return 3;
    if (kind == "rotation")
        return 4;
    if (kind == "float")
        return 1;
    return 0;
}

// The curve a key belongs to: kind, path, class and attribute.
std::string ClipWriterCurveName(const SceneClipKey& key)
{
    return key.kind + "\n" + key.path + "\n" + key.className + "\n" + key.attribute;
}

template <typename Curve, typename Value> void ClipWriterAddKey(Curve& curve, float time, const Value& value)
{
    curve.AddKey(KeyframeTpl<Value>(time, value));
}
} // namespace

bool IsSceneClipStatement(const std::string& keyword)
{
    return keyword == "samplerate" || keyword == "range" || keyword == "loop" || keyword == "key";
}

bool ParseSceneClipStatement(const std::string& keyword, const std::string& rest, SceneClipDescription& clip, std::string& reason)
{
    std::istringstream stream(rest);
    if (keyword == "samplerate")
    {
        if (!ClipWriterParseNumbers(stream, &clip.sampleRate, 1) ||
            !(clip.sampleRate > 0.0f && clip.sampleRate <= kClipWriterMaxSampleRate))
            return reason = "samplerate needs a number above 0 and at most 1000", false;
        return true;
    }
    if (keyword == "range")
    {
        if (!ClipWriterParseNumbers(stream, clip.range, 2) || !(clip.range[0] <= clip.range[1]))
            return reason = "range needs a start and a stop time, the start not after the stop", false;
        clip.hasRange = true;
        return true;
    }
    if (keyword == "loop")
    {
        if (rest != "0" && rest != "1")
            return reason = "loop needs 0 or 1", false;
        clip.loop = rest == "1";
        return true;
    }
    SceneClipKey key;
    stream >> key.kind >> std::quoted(key.path);
    const int components = ClipWriterKeyComponents(key.kind);
    if (components == 0 || key.path.empty())
        return reason = "key needs a kind (position, rotation, euler, scale or float) and a path", false;
    if (key.path == "-")
        key.path.clear();
    if (key.kind == "float" && !(stream >> key.className >> std::quoted(key.attribute)))
        return reason = "a float key needs a class and an attribute", false;
    float numbers[5];
    if (!ClipWriterParseNumbers(stream, numbers, components + 1))
        return reason = core::FormatString("a %s key needs a time and %d numbers", key.kind.c_str(), components).c_str(), false;
    key.time = numbers[0];
    for (int i = 0; i < components; ++i)
        key.value[i] = numbers[i + 1];
    const std::string curve = ClipWriterCurveName(key);
    for (auto it = clip.keys.rbegin(); it != clip.keys.rend(); ++it)
        if (ClipWriterCurveName(*it) == curve)
        {
            if (!(it->time < key.time))
                return reason = "the keys of a curve must be in increasing time order", false;
            break;
        }
    clip.keys.push_back(key);
    return true;
}

bool BuildSceneAnimationClip(AnimationClip& clip, const SceneClipDescription& description, std::string& reason)
{
    // One curve per kind and path, in first-key order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const SceneClipKey*>> curves;
    for (const SceneClipKey& key : description.keys)
    {
        std::vector<const SceneClipKey*>& keys = curves[ClipWriterCurveName(key)];
        if (keys.empty())
            order.push_back(ClipWriterCurveName(key));
        keys.push_back(&key);
    }
    for (const std::string& name : order)
    {
        const std::vector<const SceneClipKey*>& keys = curves[name];
        const SceneClipKey& first = *keys.front();
        const core::string path(first.path.c_str());
        if (first.kind == "rotation")
        {
            AnimationCurveQuat curve(kMemAnimation);
            for (const SceneClipKey* key : keys)
                ClipWriterAddKey(curve, key->time, Quaternionf(key->value[0], key->value[1], key->value[2], key->value[3]));
            clip.AddRotationCurve(curve, path);
        }
        else if (first.kind == "float")
        {
            const Type* type = GetTypeRegistry().FindTypeByName(first.className.c_str());
            if (type == nullptr)
                return reason = "the float curve's class '" + first.className + "' is not registered", false;
            AnimationCurve curve(kMemAnimation);
            for (const SceneClipKey* key : keys)
                curve.AddKey(Keyframe(key->time, key->value[0]));
            clip.AddFloatCurve(curve, path, type, core::string(first.attribute.c_str()), 0);
        }
        else
        {
            AnimationCurveVec3 curve(kMemAnimation);
            for (const SceneClipKey* key : keys)
                ClipWriterAddKey(curve, key->time, Vector3f(key->value[0], key->value[1], key->value[2]));
            if (first.kind == "position")
                clip.AddPositionCurve(curve, path);
            else if (first.kind == "euler")
                clip.AddEulerCurve(curve, path);
            else
                clip.AddScaleCurve(curve, path);
        }
    }
    clip.m_SampleRate = description.sampleRate;
    clip.m_Compressed = false;
    // The settings have no stored form: start, stop and looping go into the muscle clip the build makes.
    const std::pair<float, float> range = clip.GetRange();
    clip.m_ClipSettings.startTime = description.hasRange ? description.range[0] : range.first;
    clip.m_ClipSettings.stopTime = description.hasRange ? description.range[1] : range.second;
    clip.m_ClipSettings.loopTime = description.loop;
    clip.BuildMuscleClip();
    if (!clip.HasUsableMuscleClip())
        return reason = "the clip has no curve to build", false;
    return true;
}

const std::vector<std::string>& GetJumperPoseClipNames()
{
    namespace Pose = KorvaGame::PoseParameters;
    static const std::vector<std::string> s_Names = []
    {
        std::vector<std::string> names = {Pose::kCircling,   Pose::kPivotStart,   Pose::kBarCatch, Pose::kBarCatchMirrored,
                                          Pose::kBarRelease, Pose::kPivotRelease, Pose::kOpenOut,  Pose::kLanding};
        for (const char* trick : KorvaGame::kTrickNames)
            names.emplace_back(trick);
        return names;
    }();
    return s_Names;
}

void SetJumperPoseClipsEnabled(bool enabled)
{
    s_ClipWriterPoseClipsEnabled = enabled;
}

bool AreJumperPoseClipsEnabled()
{
    return s_ClipWriterPoseClipsEnabled;
}

namespace
{
// The bones a pose turns, paths below the model: the spine, the upper arms, the upper and the lower legs. None of them
// carries a collider or a body: the body's own transform is the simulation's, so the tricks' torques turn it.
constexpr const char* kPoseBonePaths[] = {
    "Body/Spine",           "Body/Left Shoulder/Left Upper Arm",  "Body/Right Shoulder/Right Upper Arm",  "Body/Left Upper Leg",
    "Body/Right Upper Leg", "Body/Left Upper Leg/Left Lower Leg", "Body/Right Upper Leg/Right Lower Leg",
};

// A pose: the bend about z (degrees) of the spine, the arms, the hips and the knees, reached in `seconds`. The arms
// point up in the rest pose (the hands hold the bar); a positive hip angle brings the legs forward, a negative knee
// angle folds them back. The catch bends the spine for a whole second: the jumper holds its pin point until the
// catch's lock ends (0.65 s) and starts to swing once the pose moves that point, so the pose must still be moving.
struct JumperPoseAngles
{
    const char* pose;
    float spine, arms, hips, knees;
    float seconds = 0.25f;
};

constexpr JumperPoseAngles kJumperPoses[] = {
    {KorvaGame::PoseParameters::kCircling, 0, 0, 15, -10},
    {KorvaGame::PoseParameters::kPivotStart, 0, 0, 0, 0},
    {KorvaGame::PoseParameters::kBarCatch, 15, 0, 10, -15, 1},
    {KorvaGame::PoseParameters::kBarCatchMirrored, 15, 0, 10, -15, 1},
    {KorvaGame::PoseParameters::kBarRelease, 10, 20, 35, -20},
    {KorvaGame::PoseParameters::kPivotRelease, 10, 20, 35, -20},
    {KorvaGame::PoseParameters::kOpenOut, 0, 95, 5, 0},
    {KorvaGame::PoseParameters::kLanding, 20, 60, 45, -70},
    {KorvaGame::kTrickNames[0], 35, 150, 110, -125},
    {KorvaGame::kTrickNames[1], 45, 120, 90, -90},
    {KorvaGame::kTrickNames[2], 40, 165, 125, -140},
    {KorvaGame::kTrickNames[3], 40, 140, 110, 0},
    {KorvaGame::kTrickNames[4], 0, 175, 0, 0},
};
static_assert(std::size(kJumperPoses) == std::size(KorvaGame::kTrickNames) + 8);

// The euler keys of one bone at time 0 (the rest pose) and at `seconds` (the pose's angle).
std::string PoseBoneKeys(const char* path, float angle, float seconds)
{
    return core::FormatString("key euler \"%s\" 0 0 0 0\nkey euler \"%s\" %.7g 0 0 %.7g\n", path, path, seconds, angle).c_str();
}
} // namespace

std::string GetJumperPoseClipsDescription()
{
    // Each pose bends the bones from the prefab's rest pose (every pose's first key) over its time. The rest
    // pose holds the prefab's transforms for as long as it plays, so that a jumper looks the same however many frames
    // pass before its first tap: a replay taps a fresh jumper at once.
    std::string text = std::string("asset AnimationClip ") + kJumperRestPose + "\nsamplerate 30\nrange 0 0.25\nloop 0\n";
    text += "key position - 0 0 0 0\nkey position - 0.25 0 0 0\n";
    for (const char* path : kPoseBonePaths)
        text += PoseBoneKeys(path, 0.0f, 0.25f);
    text += "\n";
    for (const std::string& name : GetJumperPoseClipNames())
    {
        const JumperPoseAngles* angles = nullptr;
        for (const JumperPoseAngles& pose : kJumperPoses)
            if (name == pose.pose)
                angles = &pose;
        text += core::FormatString("asset AnimationClip %s\nsamplerate 30\nrange 0 %.7g\nloop %d\n", name.c_str(),
                                   angles->seconds, name == KorvaGame::PoseParameters::kCircling ? 1 : 0)
                    .c_str();
        text += core::FormatString("key position - 0 0 0 0\nkey position - %.7g 0 0 0\n", angles->seconds).c_str();
        const float bends[] = {angles->spine, angles->arms,  -angles->arms, angles->hips,
                               angles->hips,  angles->knees, angles->knees};
        for (size_t bone = 0; bone < std::size(kPoseBonePaths); ++bone)
            text += PoseBoneKeys(kPoseBonePaths[bone], bends[bone], angles->seconds);
        text += "\n";
    }
    return text;
}
