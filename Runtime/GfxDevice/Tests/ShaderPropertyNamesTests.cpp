// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Ids with the top bit set do not fit a positive int32_t: 0x80000000 | 6 becomes -2147483642. The
// cast keeps the bit pattern so that it can be compared with the signed index.
int32_t Id(uint32_t value)
{
    return static_cast<int32_t>(value);
}
} // namespace

TEST(ShaderPropertyNames, BuiltinAndSequentialIds)
{
    TestPropertyName(""); // the registry is up
    struct Case
    {
        const char* name;
        int32_t id;
        // The text read back from the id, which can differ from the name looked up when several
        // names share one id.
        const char* text;
    };
    // The bits at the top select a range and the low bits a position in it. Array names resolve to
    // element 0 and further elements follow: korva_LightPosition is 8, and light 2 is 8 + 2 = 10.
    // In the same way _World2Shadow1 is 6 + 1 = 7.
    const Case kCases[] = {
        {"_Time", Id(0x40000000u | 74), "_Time"},
        {"glstate_light2_position", Id(0x40000000u | 10), "korva_LightPosition2"},
        {"korva_LightPosition", Id(0x40000000u | 8), "korva_LightPosition0"},
        {"white", Id(0xC0000000u), "white"},
        {"korva_WorldToShadow", Id(0x80000000u | 6), "korva_WorldToShadow0"},
        {"_World2Shadow1", Id(0x80000000u | 7), "korva_WorldToShadow1"},
        {"", 0, ""},
        {"<noninit>", -1, "<noninit>"},
    };
    const int32_t before = GetInternedPropertyNameCount();
    for (const Case& c : kCases)
    {
        FastPropertyName name;
        name.Init(c.name);
        EXPECT_EQ(name.index, c.id) << c.name;
        EXPECT_STREQ(name.GetName(), c.text) << c.name;
    }
    EXPECT_EQ(GetInternedPropertyNameCount(), before); // built-in names use no sequential id

    FastPropertyName first, second;
    first.Init("_NamesTestFresh");
    second.Init("_NamesTestFresh");
    // Sequential ids start at 0 without gaps, so the count before registration is also the next
    // id. The second Init finds the name and adds nothing.
    EXPECT_EQ(first.index, before);
    EXPECT_EQ(second.index, before);
    EXPECT_EQ(GetInternedPropertyNameCount(), before + 1);
    EXPECT_STREQ(first.GetName(), "_NamesTestFresh");

    // Three positions that have no name in the built-in ranges, and a sequential id far above
    // those handed out. GetName must answer with the placeholder text for each.
    const int32_t unused[] = {Id(0x40000000u | 120), Id(0x80000000u | 21), Id(0xC0000000u | 23), 0x3FFFFFF0};
    for (int32_t id : unused)
        EXPECT_STREQ(FastPropertyName{id}.GetName(), "<noninit>") << id;
}

TEST(ShaderPropertyNames, ConcurrentRegistrationGivesOneId)
{
    TestPropertyName("");
    // A name can be new only once, so each round makes a fresh one to give the threads another
    // chance to collide.
    for (int round = 0; round < 20; ++round)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "_NamesRace%d", round);
        const int32_t before = GetInternedPropertyNameCount();
        int32_t ids[2] = {-5, -5};
        // Both lambdas capture by reference. The joins below keep text and ids alive long enough,
        // and each thread writes its own element.
        std::thread a([&] { ids[0] = InternPropertyName(text); });
        std::thread b([&] { ids[1] = InternPropertyName(text); });
        a.join();
        b.join();
        EXPECT_EQ(ids[0], ids[1]);
        EXPECT_EQ(GetInternedPropertyNameCount(), before + 1);
    }
}

TEST(ShaderPropertyNames, NameHash)
{
    EXPECT_EQ(GetPropertyNameHash(""), 0u);
    const char* names[] = {"_MainTex", "_Color", "korva_ObjectToWorld", "123456789"};
    for (const char* name : names)
        EXPECT_LT(GetPropertyNameHash(name), 0x10000000u) << name;
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits. The hash keeps the
    // low 28 bits, here 0x0BF43926.
    EXPECT_EQ(GetPropertyNameHash("123456789"), 0xCBF43926u & 0x0FFFFFFFu);
    FastPropertyName found;
    const int32_t id = TestPropertyName("_NamesHashed");
    FindPropertyNameByHash(&found, GetPropertyNameHash("_NamesHashed"));
    EXPECT_EQ(found.index, id);
    // The exclusive or flips all 28 bits, giving a value that is in range but differs from the
    // registered hash, and the search ends with index -1.
    FindPropertyNameByHash(&found, 0x0FFFFFFFu ^ GetPropertyNameHash("_NamesHashed"));
    EXPECT_EQ(found.index, -1);
}

// Runs in a child process: it takes the registry down and up again, which would renumber the names other
// tests hold.
TEST(ShaderPropertyNamesDeathTest, StaticNameQueuedBeforeStartupResolvesAfter)
{
    // While the registry is down, Init leaves the index at -1 and queues the name.
    // InitializeFastPropertyNames later writes the real id into that same object, so s_Early must
    // stay alive and in place in between, which static storage ensures.
    EXPECT_EXIT(
        {
            CleanupFastPropertyNames();
            static FastPropertyName s_Early;
            s_Early.Init("_NamesQueuedEarly");
            const bool queued = s_Early.index == -1 && GetDeferredFastPropertyNameCount() == 1;
            InitializeFastPropertyNames();
            // "" holds id 0, the queued name the next one.
            const bool resolved =
                s_Early.index == 1 && std::strcmp(s_Early.GetName(), "_NamesQueuedEarly") == 0 && InternPropertyName("") == 0;
            std::exit(queued && resolved ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// In a child process: the start-up list would otherwise run other units' initialisers in this test process.
TEST(ShaderPropertyNamesDeathTest, StartUpOrder)
{
    // The results are read before ExecuteCleanup, which takes away the global context and the
    // tags, and those two are then checked for being gone. The name, tag, keyword and stereo
    // buffer checks each need a different unit to have been started by ExecuteInitializations.
    EXPECT_EXIT(
        {
            // From a clean state, whatever earlier tests of this process set up.
            CleanupFastPropertyNames();
            CleanupShaderTagIDs();
            ShaderKeywordMap::Cleanup();
            DestroyShaderGlobalContext();
            ExecuteInitializations();
            bool ok = InternPropertyName("") == 0 && GetShaderTagCount() == 28 &&
                      ShaderKeywordMap::GetKeywordCount() == kShaderKeywordBuiltinCount && GetShaderGlobalContext() != nullptr &&
                      GetStereoConstantBufferSize(InternPropertyName("KorvaDrawCallInfo")) == 16;
            ExecuteCleanup();
            ok = ok && GetShaderGlobalContext() == nullptr && GetShaderTagCount() == 0;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
