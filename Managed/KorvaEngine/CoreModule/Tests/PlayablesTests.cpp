// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The playable handle values: their null values, equality by node and version, equality with boxed objects and
// the hash.
#include "Managed/KorvaEngine/CoreModule/Playables.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Playables::Playable;
using KorvaEngine::Playables::PlayableHandle;
using KorvaEngine::Playables::PlayableOutput;
using KorvaEngine::Playables::PlayableOutputHandle;

// Two distinct addresses used as native nodes; the integers themselves are not read.
int s_Node = 0;
int s_OtherNode = 0;

using PlayablesTest = CoreModuleTest;

// Stand-ins of the engine's handle bindings: they record the handle they were handed by reference.
PlayableHandle s_AskedHandle{};
// Set by the test before each GetPlayableType call and returned as it is.
VelmirObject* s_PlayableTypeAnswer = nullptr;
bool IsValidStandIn(PlayableHandle* handle)
{
    // Copies the handle, as the pointer may refer to a temporary that is gone by the time the test
    // looks at it.
    s_AskedHandle = *handle;
    // An arbitrary rule that lets a test get both answers: a handle with version 4 is valid, one
    // with version 6 is not.
    return handle->m_Version == 4;
}
VelmirObject* GetPlayableTypeStandIn(PlayableHandle* handle)
{
    s_AskedHandle = *handle;
    return s_PlayableTypeAnswer;
}

// Both parts of a handle must match. The table varies the version and the node separately, so a
// comparison that skipped either one would fail a case.
TEST_F(PlayablesTest, HandlesAreEqualOnlyWithTheSameNodeAndVersion)
{
    struct Case
    {
        PlayableHandle a;
        PlayableHandle b;
        bool equal;
    };
    const Case cases[] = {
        {PlayableHandle::get_Null(), PlayableHandle{nullptr, 0}, false}, // the null version has every bit set
        {PlayableHandle::get_Null(), PlayableHandle{nullptr, 0xFFFFFFFFu}, true},
        {PlayableHandle{&s_Node, 4}, PlayableHandle{&s_Node, 4}, true},
        {PlayableHandle{&s_Node, 4}, PlayableHandle{&s_Node, 6}, false},
        {PlayableHandle{&s_Node, 4}, PlayableHandle{&s_OtherNode, 4}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PlayableHandle::op_Equality(c.a, c.b), c.equal);
        EXPECT_EQ(PlayableHandle::op_Inequality(c.a, c.b), !c.equal);
        // Rebuilds the same pair as output handles, so both handle types are held to the same
        // table.
        const PlayableOutputHandle a{c.a.m_Handle, c.a.m_Version};
        const PlayableOutputHandle b{c.b.m_Handle, c.b.m_Version};
        EXPECT_EQ(PlayableOutputHandle::op_Equality(a, b), c.equal);
        // Equal handles must have equal hashes; unequal ones may collide, so the loop makes no
        // claim about them.
        if (c.equal)
        {
            EXPECT_EQ(c.a.GetHashCode(), c.b.GetHashCode());
        }
    }
    // Checks one chosen pair on the same node, to show that the version takes part in the hash.
    EXPECT_NE(PlayableHandle({&s_Node, 4}).GetHashCode(), PlayableHandle({&s_Node, 6}).GetHashCode());
    EXPECT_TRUE(Playable::get_Null().Equals(Playable{PlayableHandle::get_Null()}));
    EXPECT_FALSE(Playable::get_Null().Equals(Playable{PlayableHandle{nullptr, 0}}));
    EXPECT_TRUE(PlayableOutput::get_Null().GetHandle().Equals(PlayableOutputHandle::get_Null()));
}

// Equality with a boxed object needs the right class as well as the right content, and a null
// object is simply unequal.
TEST_F(PlayablesTest, AnObjectIsEqualOnlyWhenItIsAnEqualBoxedHandleOfTheSameKind)
{
    const KorvaEngine::CoreModuleClasses& classes = KorvaEngine::GetCoreModuleClasses();
    PlayableHandle handle{&s_Node, 2};
    PlayableHandle other{&s_Node, 8};
    // Holds the same node and version as handle, so the false results between the two can only
    // come from the difference in class.
    PlayableOutputHandle output{&s_Node, 2};
    EXPECT_TRUE(handle.Equals(VelmirValueBox(classes.playableHandle, &handle)));
    EXPECT_FALSE(handle.Equals(VelmirValueBox(classes.playableHandle, &other)));
    EXPECT_FALSE(handle.Equals(VelmirValueBox(classes.playableOutputHandle, &output)));
    EXPECT_FALSE(handle.Equals(static_cast<VelmirObject*>(nullptr)));
    EXPECT_TRUE(output.Equals(VelmirValueBox(classes.playableOutputHandle, &output)));
    EXPECT_FALSE(output.Equals(VelmirValueBox(classes.playableHandle, &handle)));
}

// Both calls must hand the handle to the engine and return its answer unchanged; the recorded
// handle shows what was passed.
TEST_F(PlayablesTest, ValidityAndTypeAreTheEnginesAnswersForTheHandle)
{
    VelmirAddInternalCall("KorvaEngine.Playables.PlayableHandle::IsValid_Injected",
                          reinterpret_cast<const void*>(&IsValidStandIn));
    VelmirAddInternalCall("KorvaEngine.Playables.PlayableHandle::GetPlayableType_Injected",
                          reinterpret_cast<const void*>(&GetPlayableTypeStandIn));
    EXPECT_TRUE(PlayableHandle({&s_Node, 4}).IsValid());
    EXPECT_EQ(s_AskedHandle.m_Handle, &s_Node);
    EXPECT_FALSE(PlayableHandle({&s_OtherNode, 6}).IsValid());
    EXPECT_EQ(s_AskedHandle.m_Handle, &s_OtherNode);
    EXPECT_EQ(s_AskedHandle.m_Version, 6u);

    s_PlayableTypeAnswer = VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().playable));
    // Compares the managed type object by identity.
    EXPECT_EQ(PlayableHandle({&s_Node, 8}).GetPlayableType(), s_PlayableTypeAnswer);
    EXPECT_EQ(s_AskedHandle.m_Version, 8u);
    s_PlayableTypeAnswer = nullptr;
    EXPECT_EQ(PlayableHandle::get_Null().GetPlayableType(), nullptr);
    EXPECT_EQ(s_AskedHandle.m_Version, 0xFFFFFFFFu);
}
} // namespace
} // namespace CoreModuleTests
