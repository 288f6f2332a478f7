// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <thread>

#include "Runtime/GfxDevice/ShaderTags.h"

namespace
{
struct TagRegistry : testing::Test
{
    // Runs once before the first test of the suite. The tests rely on the numbers this gives out,
    // so the fixed tags must be interned before any test adds its own.
    static void SetUpTestSuite() { InitShaderTagIDs(); }
};
} // namespace

TEST_F(TagRegistry, FixedVocabulary)
{
    // The empty name and "<invalid>" both mean no tag, which is ID 0 and reads back as an empty
    // string.
    EXPECT_EQ(ShaderTagID::Init("").id, 0);
    EXPECT_EQ(ShaderTagID::Init("<invalid>").id, 0);
    const ShaderTagID* const named[] = {
        &kShaderTagLightMode,
        &kShaderTagShadowCaster,
        &kShaderTagShadowCollector,
        &kShaderTagVertex,
        &kShaderTagVertexLM,
        &kShaderTagVertexLMRGBM,
        &kShaderTagTrue,
        &kShaderTagQueue,
        &kShaderTagRequireOptions,
        &kShaderTagForceNoShadowCasting,
        &kShaderTagIgnoreProjector,
        &kShaderTagShadowSupport,
        &kShaderTagPassFlags,
        &kShaderTagRenderType,
        &kShaderTagDisableBatching,
        &kShaderTagLodFading,
        &kShaderTagRenderPipeline,
    };
    for (int index = 0; index < 17; ++index)
        EXPECT_EQ(named[index]->id, index + 1) << index;
    // "VERTEX" joined the tag first interned as "Vertex" and reads back in that spelling.
    EXPECT_EQ(ShaderTagID::GetName(kShaderTagLightModeNames[kShaderLightModeVertex]), core::string("Vertex"));
    // Lookup ignores case, while the name reads back in the spelling that was interned first.
    EXPECT_EQ(ShaderTagID::Init("queue").id, 8);
    EXPECT_EQ(ShaderTagID::GetName(ShaderTagID{8}), core::string("QUEUE"));
    EXPECT_EQ(ShaderTagID::GetName(ShaderTagID{0}), core::string(""));
    EXPECT_EQ(ShaderTagID::GetName(ShaderTagID{1000}), core::string("<unknown tag>"));
    // Modes whose names match earlier tags reuse those IDs, such as 4, 5 and 6 for modes 1 to 3.
    // The other ten get 18 to 27, so together with ID 0 at least 28 tags exist.
    const int lightModeIDs[kShaderLightModeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int mode = 0; mode < kShaderLightModeCount; ++mode)
        EXPECT_EQ(kShaderTagLightModeNames[mode].id, lightModeIDs[mode]) << mode;
    EXPECT_GE(GetShaderTagCount(), 28);
    const int before = GetShaderTagCount();
    const ShaderTagID fresh = ShaderTagID::Init("TagsTestFresh");
    // IDs are handed out in sequence, so the count before the call is the next ID.
    EXPECT_EQ(fresh.id, before);
    EXPECT_EQ(ShaderTagID::Init("TAGSTESTFRESH").id, before);
    EXPECT_EQ(ShaderTagID::GetName(fresh), core::string("TagsTestFresh"));
}

TEST_F(TagRegistry, LightModeFromTags)
{
    ShaderTagMap tags;
    // A map without a light mode tag gives mode 0, which differs from an unknown mode name, which
    // gives 13.
    EXPECT_EQ(GetLightModeFromTags(0, tags), 0);
    tags[kShaderTagLightMode] = ShaderTagID::Init("ShadowCaster");
    EXPECT_EQ(GetLightModeFromTags(0, tags), 8);
    tags[kShaderTagLightMode] = ShaderTagID::Init("Vertex");
    EXPECT_EQ(GetLightModeFromTags(0, tags), 1);
    // The lower-case first letter still finds mode 4, because interning ignores case.
    tags[kShaderTagLightMode] = ShaderTagID::Init("forwardBase");
    EXPECT_EQ(GetLightModeFromTags(0, tags), 4);
    tags[kShaderTagLightMode] = ShaderTagID::Init("NoSuchMode");
    EXPECT_EQ(GetLightModeFromTags(0, tags), 13);
}

TEST_F(TagRegistry, ConcurrentInterningGivesDistinctIds)
{
    for (int round = 0; round < 10; ++round)
    {
        const int before = GetShaderTagCount();
        ShaderTagID ids[2];
        // Names carry the round number, so both threads intern something new in every round.
        const core::string a = core::FormatString("TagsRaceA%d", round);
        const core::string b = core::FormatString("TagsRaceB%d", round);
        // The threads write to different array elements, and the array is read only after both
        // joins, so the registry is the one thing they share.
        std::thread first([&] { ids[0] = ShaderTagID::Init(a); });
        std::thread second([&] { ids[1] = ShaderTagID::Init(b); });
        first.join();
        second.join();
        EXPECT_NE(ids[0].id, ids[1].id);
        EXPECT_EQ(GetShaderTagCount(), before + 2);
        EXPECT_EQ(ShaderTagID::Init(a).id, ids[0].id);
    }
}
