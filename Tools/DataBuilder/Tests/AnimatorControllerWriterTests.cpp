// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Managed/Game/JumperRules.h"
#include "Managed/Game/SaveData.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataBuilder/AnimationClipWriter.h"
#include "Tools/DataBuilder/AnimatorControllerWriter.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"

namespace fs = std::filesystem;

namespace
{
uint32_t ControllerWriterTestHash(const std::string& text)
{
    // The same CRC32 over the text's bytes, without a terminator, that the controller's name IDs
    // are compared with below.
    return CRCDone(CRCFeed(CRCBegin(), text.c_str(), text.size()));
}

std::vector<uint8_t> ControllerWriterTestWrite(AnimatorController& controller)
{
    // Serializes the controller into memory through its own transfer method, then flattens the
    // result so that two writes can be compared with ==.
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer;
    transfer.GetStream().Init(memory);
    controller.TransferVirtual(transfer);
    // The stream has to be finished before the length is taken, so that what it still buffers is
    // counted.
    transfer.GetStream().Finish();
    std::vector<uint8_t> bytes(memory.GetLength());
    // The cache keeps its data in blocks of equal size: the quotient picks the block and the
    // remainder the offset in it. With blocks of 256 bytes, byte 300 would be at offset 44 of
    // block 1.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = memory.GetBlocks()[i / memory.GetBlockSize()][i % memory.GetBlockSize()];
    return bytes;
}

void ControllerWriterTestRead(AnimatorController& controller, const std::vector<uint8_t>& bytes)
{
    // The reader takes an array of block pointers. Here that array is this one local pointer, and
    // the block size equals the total size, so the whole vector is presented as a single block.
    // Both the pointer and the vector have to outlive the transfer.
    const uint8_t* block = bytes.data();
    MemoryCacherReadBlocks provider(&block, static_cast<int32_t>(bytes.size()), bytes.size());
    BinaryReadTransfer transfer;
    transfer.GetStream().Init(provider, 0, bytes.size());
    // The same TransferVirtual serves both directions; the type of transfer passed in decides
    // whether the controller is written or filled.
    controller.TransferVirtual(transfer);
    transfer.GetStream().End();
}
} // namespace

TEST(AnimatorControllerWriter, TheJumpersControllerReadsBackInOneBlockWithItsNamesAndClips)
{
    const fs::path bundle = fs::path(TestRunFolder()) / "korva-data-builder-controller";
    // Clears what a run that stopped at a fatal assertion may have left.
    fs::remove_all(bundle);
    ASSERT_TRUE(CopyBuiltPlayerData(bundle));
    const std::string resources = (bundle / "Data" / kResourcesFileName).string();

    SceneDescription description;
    std::string parseError;
    ASSERT_TRUE(ParseSceneDescription(kResourcesFileName, GetResourcesDescription(), description, parseError)) << parseError;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string error;
    std::map<std::string, int64_t> localIDs;
    int64_t objectCount = 0;
    // Run for the name-to-ID map, which later finds the controller and each character's model in
    // the built file; the bytes themselves go unused.
    ASSERT_TRUE(SerializeScene(description, bytes, error, &localIDs, &objectCount)) << error.c_str();

    PathNamePersistentManager& manager = *GetPersistentManager();
    Object* object =
        InstanceIDToObject(manager.PathAndLocalIDToInstanceID(resources.c_str(), localIDs.at(kJumperControllerName)));
    ASSERT_NE(object, nullptr);
    // Settles the type before the unchecked cast.
    ASSERT_TRUE(object->Is<AnimatorController>());
    AnimatorController& controller = static_cast<AnimatorController&>(*object);
    const kinora::ControllerConstant* constant = controller.GetControllerConstant();
    ASSERT_NE(constant, nullptr);

    // The constant starts the first block, reserved with exactly the stored size (the binding set built on load
    // follows in later blocks).
    const kinora::memory::ChainedAllocator::Block* first = controller.GetAllocator().GetFirstBlock();
    ASSERT_NE(first, nullptr);
    // Equal addresses mean that nothing was allocated ahead of the constant. Together with the
    // capacity check, this shows the block was sized from the stored controller size.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(constant), first->dataStart);
    EXPECT_EQ(first->capacity, controller.GetControllerSize());

    // The pose parameters as bools, the rest pose's state first, then one state per pose clip, the any-state
    // transition into "Landing".
    const std::vector<std::string>& poses = GetJumperPoseClipNames();
    // One value per pose, and the next line requires the same number of bool defaults, so no
    // parameter is of another kind.
    ASSERT_EQ(constant->m_Values->m_Count, poses.size());
    EXPECT_EQ(constant->m_DefaultValues->m_BoolCount, poses.size());
    ASSERT_EQ(constant->m_StateMachineCount, 1u);
    const kinora::StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    // One more state than there are poses: index 0 is the rest pose, and the pose at position i
    // has state i + 1.
    ASSERT_EQ(machine.m_StateConstantCount, poses.size() + 1);
    ASSERT_EQ(machine.m_AnyStateTransitionConstantCount, 1u);
    // A transition stores its destination as an index into the machine's state array, which is why
    // the state is looked up there and only then identified by name.
    const kinora::StateConstant& landing =
        *machine.m_StateConstantArray[machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState];
    // States carry IDs, not text; the controller's string table turns them back. The path ID
    // stands for the layer and state names joined by a dot.
    EXPECT_STREQ(controller.StringFromID(landing.m_NameID).c_str(), "Landing");
    EXPECT_STREQ(controller.StringFromID(landing.m_PathID).c_str(), "Base.Landing");
    // Looking up a hash computed here shows that the IDs in the table are plain CRC32 values of
    // the names.
    EXPECT_STREQ(controller.StringFromID(ControllerWriterTestHash("PivotStart")).c_str(), "PivotStart");
    EXPECT_STREQ(controller.StringFromID(machine.m_StateConstantArray[0]->m_NameID).c_str(), kJumperRestPose);
    // The transitions lead forward through the phases, each state's to the poses that can follow it: the rest pose to
    // the pivot start, the circling and the two catches; the circling to its release; each release to the five
    // tricks; each trick to the four others (the second trick) and the open-out; the open-out to none but the landing.
    const auto transitions = [&](const std::string& pose)
    {
        // Maps a pose name to its state by its position in the list, shifted by one for the rest
        // pose in front.
        const auto at = std::find(poses.begin(), poses.end(), pose);
        // For a name not in the list, the iterator is at the end and the index would be
        // poses.size() + 1, one past the last state, so 0 is returned without touching the array.
        return at == poses.end() ? 0u : machine.m_StateConstantArray[1 + (at - poses.begin())]->m_TransitionConstantCount;
    };
    EXPECT_EQ(machine.m_StateConstantArray[0]->m_TransitionConstantCount, 4u);
    EXPECT_EQ(transitions("Circling"), 1u);
    EXPECT_EQ(transitions("BarCatch"), 1u);
    EXPECT_EQ(transitions("BarRelease"), 5u);
    EXPECT_EQ(transitions("PivotRelease"), 5u);
    // Four other tricks plus the open-out make five for each trick.
    for (const char* trick : KorvaGame::kTrickNames)
        EXPECT_EQ(transitions(trick), 5u) << trick;
    EXPECT_EQ(transitions("OpenOut"), 0u);

    // The binding set covers every clip, each loaded.
    const AnimationSetBindings* bindings = controller.GetClipBindingSet();
    ASSERT_NE(bindings, nullptr);
    // The rest pose's clip is counted on top of the pose clips, just as with the states.
    ASSERT_EQ(bindings->clipSet->m_ClipCount, poses.size() + 1);
    // A clip reference that did not resolve on load would show up as a null entry here, and the
    // index in the message tells which one.
    for (uint32_t i = 0; i < bindings->clipSet->m_ClipCount; ++i)
        EXPECT_NE(bindings->clipSet->m_Clips[i].m_Clip, nullptr) << i;
    // The clip list follows the same order as the states: the rest pose at 0, then the poses, so
    // poses[0] is at 1.
    AnimationClip* firstClip = controller.GetAnimationClips()[0];
    ASSERT_NE(firstClip, nullptr);
    EXPECT_STREQ(firstClip->GetName(), kJumperRestPose);
    EXPECT_STREQ(controller.GetAnimationClips()[1]->GetName(), poses[0].c_str());

    // A rewrite is byte-identical; read alone, the constant fills one block exactly; the stored size is the loaded
    // constant's.
    const std::vector<uint8_t> written = ControllerWriterTestWrite(controller);
    // An empty controller of the same type, with no instance ID of its own, to be filled from the
    // written bytes alone.
    AnimatorController* copy = static_cast<AnimatorController*>(Object::CreateByType(
        TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ControllerWriterTestRead(*copy, written);
    // First and last block being the same means one allocation block was enough, in contrast to
    // the loaded controller, whose binding set takes further ones.
    EXPECT_EQ(copy->GetAllocator().GetFirstBlock(), copy->GetAllocator().GetLastBlock());
    // The cursor stands exactly at the end of the stored size. A smaller size would have forced a
    // second block, and a larger one would leave the cursor short of this point.
    EXPECT_EQ(copy->GetAllocator().GetCursor(), copy->GetAllocator().GetFirstBlock()->dataStart + copy->GetControllerSize());
    // Write, read and write again must give the same bytes, which also covers fields that no other
    // expectation here looks at.
    EXPECT_EQ(ControllerWriterTestWrite(*copy), written);
    EXPECT_EQ(copy->GetControllerSize(), controller.GetControllerSize());
    // The size is computed again from the constant that was read back, so a stored size that
    // merely survives the round trip is not enough to pass.
    EXPECT_EQ(kinora::ComputeControllerConstantSize(*copy->GetControllerConstant(), copy->GetAllocator()),
              controller.GetControllerSize());
    // The copy belongs to this test and is deleted here; the loaded controller stays, because the
    // Animators below are compared with its address.
    DeleteObjectInstance(copy);

    // Every character's model's Animator plays it: the stored defaults otherwise (always animate, normal update, no
    // root motion, a transform hierarchy).
    for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
    {
        // Adds the character's number to any failure in this pass.
        SCOPED_TRACE(character);
        // Declared outside the inner block so that the log capture ends as soon as the model is
        // loaded, and messages from the checks after it are not swallowed.
        Object* model = nullptr;
        {
            // The model's hierarchy brings the jumper's script components, whose classes this test does not load
            // (the script assets the characters share warn once, at the first load).
            LogCapture scriptWarnings;
            // The key is the object's path in the description, for character 0 "Jumper0/Model".
            // Loading the model also loads what it refers to, which is where the warnings come
            // from.
            model = InstanceIDToObject(manager.PathAndLocalIDToInstanceID(
                resources.c_str(), localIDs.at("Jumper" + std::to_string(character) + "/Model")));
            // Only the first pass can expect the warning, since the shared script assets are
            // already loaded in the later ones.
            if (character == 0)
                EXPECT_TRUE(scriptWarnings.Contains("The referenced script (Unknown) on this Behaviour is missing!"));
        }
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(model->Is<GameObject>());
        // The search can come back null, and the cast keeps that null for the assertion below.
        auto* animator = static_cast<Animator*>(static_cast<GameObject*>(model)->FindComponentOfType(TypeOf<Animator>()));
        ASSERT_NE(animator, nullptr);
        // Compares addresses: the reference stored with the Animator has to resolve to the very
        // object loaded at the start of the test, not to a second instance of the same asset.
        EXPECT_EQ(animator->GetRuntimeAnimatorController(), &controller);
        EXPECT_EQ(animator->GetCullingMode(), kAnimatorAlwaysAnimate);
        EXPECT_EQ(animator->GetUpdateMode(), kAnimatorUpdateNormal);
        EXPECT_TRUE(animator->GetApplyRootMotion()) << "the pose clips' root curves never move the model the game places";
        EXPECT_TRUE(animator->GetHasTransformHierarchy());
    }

    // Unloads the file while it still exists, then removes the copied folder.
    manager.UnloadFile(resources.c_str(), true);
    fs::remove_all(bundle);
}

TEST(AnimatorControllerWriter, RefusesBadControllerLinesWithTheirLineNumber)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"asset AnimatorController C\nparameter P colour\n",
         "s:2: parameter needs a name and a kind (bool, trigger, int or float)"},
        {"asset AnimatorController C\nparameter P bool\nparameter P int\n", "s:3: the parameter 'P' is declared twice"},
        {"asset AnimatorController C\nstate S clip\n", "s:2: state needs a layer above it"},
        {"asset AnimatorController C\nlayer L\nstate S blend P A 1 B 0\n",
         "s:3: a blend state needs clips with ascending thresholds"},
        {"asset AnimatorController C\nlayer L\ntransition A B duration\n", "s:3: duration needs a number"},
        {"asset AnimatorController C\nlayer L\nanystate A when P\n", "s:3: 'when' is no transition option"},
        {"asset AnimatorController C\nlayer L\nstate S clip fly\n", "s:3: a state takes 'loop', 'nofootik' and 'speed S'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SceneDescription scene;
        std::string error;
        EXPECT_FALSE(ParseSceneDescription("s", c.text, scene, error));
        // The text is matched in full, so the file name, the line number and the wording are all
        // part of what is tested.
        EXPECT_EQ(error, c.error);
    }
}

TEST(AnimatorControllerWriter, RefusesControllersThatNameWhatTheyDoNotHave)
{
    // These texts are well formed and get through the parser; the names in them are only resolved
    // when the controller is built, so the reasons carry no line number.
    const struct
    {
        const char* name;
        const char* statements;
        const char* reason;
    } cases[] = {
        {"an unknown clip", "clips Missing\nlayer L\nstate S Missing\n",
         "the clip 'Missing' is not an animation clip of the file"},
        {"a state whose clip is not listed", "layer L\nstate S Other\n", "the clip 'Other' is not in the clip list"},
        {"an unknown destination", "layer L\nstate S Clip\ntransition S T if P\n",
         "the transition from 'S' to 'T' names a state the layer 'L' does not have"},
        {"an undeclared parameter", "layer L\nstate S Clip\nstate T Clip\ntransition S T if Q\n",
         "the parameter 'Q' is not declared"},
        {"a test that does not fit the kind", "layer L\nstate S Clip\nstate T Clip\ntransition S T greater P 1\n",
         "the condition 'greater' does not apply to the bool parameter 'P'"},
        {"no layer", "", "a controller needs a layer"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SceneDescription scene;
        std::string error;
        // Each text starts with the asset line and a bool parameter P. The line "clips Clip" is
        // added unless the case begins with its own clips line; rfind with position 0 is a
        // starts-with test. For "no layer" the result is just those three lines.
        std::string text = std::string("asset AnimatorController C\nparameter P bool\n") +
                           (std::string(c.statements).rfind("clips", 0) == 0 ? "" : "clips Clip\n") + c.statements;
        // Parsing has to succeed, or the refusal below would not come from the build step.
        ASSERT_TRUE(ParseSceneDescription("s", text, scene, error)) << error;
        AnimatorController* controller = static_cast<AnimatorController*>(Object::CreateByType(
            TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        AnimationClip* clip = static_cast<AnimationClip*>(Object::CreateByType(
            TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // The only asset the builder can find is "Clip". "Missing" is therefore listed but not
        // found among the assets, while "Other" is turned down earlier because it is not in the
        // clip list at all.
        const std::map<std::string, Object*> assets = {{"Clip", clip}};
        std::string reason;
        EXPECT_FALSE(BuildSceneAnimatorController(*controller, scene.objects[0].controller, assets, reason));
        EXPECT_EQ(reason, c.reason);
        // A refused build must leave the controller without a constant, not with a half-built one.
        EXPECT_EQ(controller->GetControllerConstant(), nullptr);
        // Both objects are made anew for each case and deleted here, so nothing carries over to
        // the next one.
        DeleteObjectInstance(controller);
        DeleteObjectInstance(clip);
    }
}

TEST(AnimatorControllerWriter, AStateWithoutFootIKLeavesTheFeetToTheMuscles)
{
    SceneDescription scene;
    std::string error;
    // Only the parser runs here. The text has no clips line, which would matter to the build but
    // not to the parsed states.
    ASSERT_TRUE(ParseSceneDescription("s", "asset AnimatorController C\nlayer L\nstate A clip\nstate B clip loop nofootik\n",
                                      scene, error))
        << error;
    // A reference into scene, which has to stay alive and unchanged while the states are read.
    const std::vector<SceneControllerState>& states = scene.objects[0].controller.layers[0].states;
    ASSERT_EQ(states.size(), 2u);
    // The first state has no options and so shows the default, foot IK on; the second shows that
    // "nofootik" turns it off.
    EXPECT_TRUE(states[0].footIK);
    EXPECT_FALSE(states[1].footIK);
    // The option after "loop" does not undo it: several options on one state line all take effect.
    EXPECT_TRUE(states[1].loop);
}
