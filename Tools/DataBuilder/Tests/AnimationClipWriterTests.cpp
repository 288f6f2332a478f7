// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinora/ClipMuscleBuild.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataBuilder/AnimationClipWriter.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"

namespace fs = std::filesystem;

namespace
{
// The clip-wide curve index of each binding: transform bindings take 3 curves (4 for rotations), others 1.
std::vector<uint32_t> ClipWriterTestCurveIndices(const AnimationClip& clip)
{
    // A running total gives each binding the index of its first curve. Position, rotation and a
    // one-curve binding in that order start at 0, 3 and 7, and the next would start at 8. The
    // order of genericBindings therefore has to be the order in which the curves were laid out.
    std::vector<uint32_t> indices;
    uint32_t next = 0;
    for (const GenericBinding& binding : clip.m_ClipBindingConstant.genericBindings)
    {
        indices.push_back(next);
        // Type 4 with attribute 2 is the rotation case, the same 2 that ClipWriterTestAttribute
        // gives for "rotation". The two must agree, or all later start indices shift by one.
        next += binding.typeID == 4 ? (binding.attribute == 2 ? 4u : 3u) : 1u;
    }
    return indices;
}

std::vector<float> ClipWriterTestSample(const AnimationClip& clip, float time)
{
    // All curves of the clip are evaluated at one time, so the result is indexed by clip-wide
    // curve index, not by binding.
    const dynamic_array<float> samples = kinora::SampleClipCurves(*clip.GetMuscleClip()->m_Clip.Get(), time);
    return std::vector<float>(samples.begin(), samples.end());
}

uint32_t ClipWriterTestAttribute(const std::string& kind)
{
    // The three named kinds map to 1, 2 and 3; whatever else comes in, "euler" included, falls
    // through to 4.
    return kind == "position" ? 1u : kind == "rotation" ? 2u : kind == "scale" ? 3u : 4u;
}
} // namespace

TEST(AnimationClipWriter, TheBuiltResourcesHoldTheJumpersPoseClipsWithUsableMuscleClips)
{
    const fs::path bundle = fs::path(TestRunFolder()) / "korva-data-builder-pose-clips";
    // A fatal assertion returns before the removal at the end of the test, so an earlier run may
    // have left this folder behind. Removing a folder that does not exist is no error.
    fs::remove_all(bundle);
    ASSERT_TRUE(CopyBuiltPlayerData(bundle));
    const std::string resources = (bundle / "Data" / kResourcesFileName).string();

    // The local IDs the builder gave the description's objects, and the clips' descriptions.
    SceneDescription description;
    // Parsing the same description the resources were built from gives the expected keys
    // independently of the built file.
    std::string parseError;
    ASSERT_TRUE(ParseSceneDescription(kResourcesFileName, GetResourcesDescription(), description, parseError)) << parseError;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string error;
    std::map<std::string, int64_t> localIDs;
    int64_t objectCount = 0;
    // The serialized bytes are not looked at here; the call is made for localIDs, which maps
    // object names to the IDs used below to find them in the built file. That works as long as the
    // build numbers its objects in the same way.
    ASSERT_TRUE(SerializeScene(description, bytes, error, &localIDs, &objectCount)) << error.c_str();

    PathNamePersistentManager& manager = *GetPersistentManager();
    size_t clipsSeen = 0;
    for (const std::string& name : GetJumperPoseClipNames())
    {
        const auto found = std::find_if(description.objects.begin(), description.objects.end(),
                                        [&](const SceneObjectDescription& o) { return o.name == name; });
        // This must be fatal, because found is dereferenced on the next line and again for its
        // keys.
        ASSERT_NE(found, description.objects.end()) << name;
        ASSERT_EQ(found->assetClass, "AnimationClip");
        // Asking for the object by file path and local ID goes through the persistent manager, so
        // the clip under test is the one read from the built file and not one made in memory. A
        // name without an ID makes at() throw.
        Object* object = InstanceIDToObject(manager.PathAndLocalIDToInstanceID(resources.c_str(), localIDs.at(name)));
        ASSERT_NE(object, nullptr) << name;
        // The static_cast below checks nothing itself, so the type is settled first.
        ASSERT_TRUE(object->Is<AnimationClip>()) << name;
        AnimationClip& clip = static_cast<AnimationClip&>(*object);
        ++clipsSeen;
        EXPECT_STREQ(clip.GetName(), name.c_str());
        // The lines after this one dereference GetMuscleClip(), hence the fatal check.
        ASSERT_TRUE(clip.HasUsableMuscleClip()) << name;
        // The size stored with the clip is compared with one measured afresh from the loaded
        // constant.
        EXPECT_EQ(clip.GetMuscleClipSize(), kinora::MeasureClipMuscleConstantImage(*clip.GetMuscleClip())) << name;
        // The catch bends for a second (the swing starts while it moves), every other pose in a quarter.
        const bool isCatch = name == "BarCatch" || name == "BarCatchMirrored";
        // Exact comparison works because 1.0 and 0.25 have exact float representations.
        EXPECT_EQ(clip.GetMuscleClip()->m_StopTime, isCatch ? 1.0f : 0.25f) << name;
        EXPECT_EQ(clip.IsLooping(), name == "Circling") << name;

        // Every key of the description comes back from the muscle clip at its time.
        const std::vector<uint32_t> indices = ClipWriterTestCurveIndices(clip);
        const dynamic_array<GenericBinding>& bindings = clip.m_ClipBindingConstant.genericBindings;
        for (const SceneClipKey& key : found->clip.keys)
        {
            // Bindings hold the CRC32 of the transform path instead of its text, so the key's path
            // is hashed before the search.
            const uint32_t path = CRCDone(CRCFeed(CRCBegin(), key.path.c_str(), key.path.size()));
            size_t binding = 0;
            // A linear search for the binding with the same path hash and attribute. It ends at
            // bindings.size() when nothing matches, which the assertion below turns into a failure
            // before the index is used.
            while (binding < bindings.size() &&
                   !(bindings[binding].path == path && bindings[binding].attribute == ClipWriterTestAttribute(key.kind)))
                ++binding;
            ASSERT_LT(binding, bindings.size()) << name << " " << key.kind << " " << key.path;
            const std::vector<float> samples = ClipWriterTestSample(clip, key.time);
            const int components = key.kind == "rotation" ? 4 : 3;
            // The binding's curves lie side by side: a rotation whose first curve is 3 is read
            // from samples 3 to 6. The tolerance leaves room for rounding in the stored curves and
            // their evaluation.
            for (int c = 0; c < components; ++c)
                EXPECT_NEAR(samples[indices[binding] + c], key.value[c], 1e-5f)
                    << name << " " << key.kind << " " << key.path << " at " << key.time << " component " << c;
        }
        DeleteObjectInstance(object);
    }
    // The loop would pass with nothing checked if the list of names were empty, so the count is
    // pinned. Adding or dropping a pose clip means changing this number.
    EXPECT_EQ(clipsSeen, 13u);
    // The manager lets go of the file before its folder is deleted.
    manager.UnloadFile(resources.c_str(), true);
    fs::remove_all(bundle);
}

TEST(AnimationClipWriter, RefusesBadClipLinesWithTheirLineNumber)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"asset AnimationClip C\nsamplerate 0\n", "s:2: samplerate needs a number above 0 and at most 1000"},
        {"asset AnimationClip C\nrange 1 0\n", "s:2: range needs a start and a stop time, the start not after the stop"},
        {"asset AnimationClip C\nloop 2\n", "s:2: loop needs 0 or 1"},
        {"asset AnimationClip C\nkey spin - 0 1 2 3\n",
         "s:2: key needs a kind (position, rotation, euler, scale or float) and a path"},
        {"asset AnimationClip C\nkey rotation - 0 1 2 3\n", "s:2: a rotation key needs a time and 4 numbers"},
        {"asset AnimationClip C\nkey float - Animator\n", "s:2: a float key needs a class and an attribute"},
        {"asset AnimationClip C\nkey scale A 1 1 1 1\nkey scale A 1 2 2 2\n",
         "s:3: the keys of a curve must be in increasing time order"},
        {"asset Material M\nloop 1\n", "s:2: 'loop' does not apply to the asset 'M'"},
    };
    for (const auto& c : cases)
    {
        SceneDescription description;
        std::string error;
        EXPECT_FALSE(ParseSceneDescription("s", c.text, description, error)) << c.text;
        // The whole message is compared, so rewording one in the parser means updating the table.
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(AnimationClipWriter, AQuotedAttributeHoldsItsSpaces)
{
    SceneDescription description;
    std::string error;
    // After the kind come the path "-", the class, the quoted attribute, the time 0.5 and the
    // value 1. Without the quotes, "Forearm" would stand where the time is expected.
    ASSERT_TRUE(ParseSceneDescription("s", "asset AnimationClip C\nkey float - Animator \"Left Forearm Stretch\" 0.5 1\n",
                                      description, error))
        << error;
    // Both sizes are asserted before the first object and its first key are indexed.
    ASSERT_EQ(description.objects.size(), 1u);
    ASSERT_EQ(description.objects[0].clip.keys.size(), 1u);
    const SceneClipKey& key = description.objects[0].clip.keys[0];
    EXPECT_EQ(key.className, "Animator");
    EXPECT_EQ(key.attribute, "Left Forearm Stretch");
    EXPECT_EQ(key.time, 0.5f);
    EXPECT_EQ(key.value[0], 1.0f);
}
