// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Shaders/ShaderMaterialLayout.h"
#include "Runtime/Shaders/Tests/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using Glimstack::Pass;
using Glimstack::Program;
using Glimstack::RuntimeShader;
using Glimstack::SubProgram;

// Names go through the shared keyword map, so two sets built from the same names compare equal and
// can serve as both variant keywords and requests. An empty list gives the empty set.
ShaderKeywordSet Keywords(std::initializer_list<const char*> names)
{
    ShaderKeywordSet set;
    for (const char* name : names)
        set.Enable(ShaderKeywordMap::Create(name));
    return set;
}

// The code text is copied without its terminating zero. The test device accepts "ok" and refuses
// "bad", which is how the tests choose whether a variant can be built. Callers add the result to a
// Program and release just that Program, without deleting the variant.
SubProgram* NewVariant(const ShaderKeywordSet& keywords, const char* code = "ok")
{
    dynamic_array<uint8_t> bytes(kMemShader);
    bytes.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
    return new SubProgram("Test", kTestProgramType, bytes, keywords, nullptr);
}

// A script mapper in its manager slot, naming the shaders given, for one test.
class ScopedScriptMapper
{
public:
    // The mapper gets an instance ID before it goes into the manager table, where name look-ups
    // during a shader build find it. Declare it after the test device so that it is destroyed
    // first.
    ScopedScriptMapper()
    {
        m_Mapper = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
        Object::AllocateAndRegisterInstanceID(m_Mapper);
        SetManagerInTable(kManagerScriptMapper, m_Mapper);
    }
    ~ScopedScriptMapper() { DestroyTestObject(m_Mapper); }
    void Add(Shader* shader, const char* name)
    {
        // The map is written directly, which leaves the name index out of date. It has to be
        // rebuilt after each entry or a look-up by name would miss the new shader.
        m_Mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(shader)] = name;
        m_Mapper->m_Shaders.RebuildNameIndex();
    }
    ScriptMapper* operator->() { return m_Mapper; }

private:
    ScriptMapper* m_Mapper;
};

SerializedShader NamedShader(const char* name, std::vector<SerializedSubShader> subShaders)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    parsed.m_SubShaders = std::move(subShaders);
    return parsed;
}
} // namespace

// A variant scores one point per requested keyword it has and loses 16 per keyword that was not
// requested. For the request {A}, the empty variant scores 0 and {A, B} scores 1 - 16 = -15, so
// the empty one wins. For {A, B}, the variant {B} scores 1 and {A, B} scores 2, so the later
// variant wins in spite of its place.
TEST(RuntimeShaderVariants, ScoringPrefersNoUnwantedKeywordsThenTheEarlierVariant)
{
    ScopedShaderTestDevice device;
    struct Case
    {
        std::vector<ShaderKeywordSet> variants;
        ShaderKeywordSet requested;
        int expected;
    } cases[] = {
        {{Keywords({}), Keywords({"A", "B"})}, Keywords({"A"}), 0},         // 0 against 1 - 16
        {{Keywords({"A"}), Keywords({"B"})}, Keywords({"A", "B"}), 0},      // a tie goes to the earlier
        {{Keywords({"B"}), Keywords({"A", "B"})}, Keywords({"A", "B"}), 1}, // all requested wins
    };
    for (const Case& c : cases)
    {
        Program* program = KORVA_NEW(Program, kMemShader)(1, 0);
        // Keeps the addresses in the order of adding, so the expected index in a case can be
        // turned into the variant that must be returned.
        std::vector<SubProgram*> made;
        for (const ShaderKeywordSet& set : c.variants)
        {
            made.push_back(NewVariant(set));
            program->AddSubProgram(made.back());
        }
        // Starts as true so that the check below proves the search writes false on success and
        // does not merely leave the flag alone.
        bool unsupported = true;
        ShaderKeywordSet failed;
        EXPECT_EQ(program->FindSubProgram(c.requested, &unsupported, &failed), made[static_cast<size_t>(c.expected)]);
        EXPECT_FALSE(unsupported);
        // A second request is answered from the cache with the same variant.
        EXPECT_EQ(program->FindSubProgram(c.requested, &unsupported, &failed), made[static_cast<size_t>(c.expected)]);
        // Releasing the program is the whole clean-up; the variants in made are not deleted
        // separately.
        program->Release();
    }
}

// The single variant has no keywords, so a request for {A} selects it, its code fails and no other
// candidate is left. The search then returns null and reports the failure once.
TEST(RuntimeShaderVariants, FailingVariantsAreExcludedUntilNothingIsLeft)
{
    ScopedShaderTestDevice device;
    Program* program = KORVA_NEW(Program, kMemShader)(1, 0);
    SubProgram* bad = NewVariant(Keywords({}), "bad");
    program->AddSubProgram(bad);
    bool unsupported = false;
    // Filled with an unrelated keyword to prove it is overwritten. What comes back is the keyword
    // set of the variant that failed, here the empty set, and not the requested {A}.
    ShaderKeywordSet failed = Keywords({"X"});
    EXPECT_EQ(program->FindSubProgram(Keywords({"A"}), &unsupported, &failed), nullptr);
    EXPECT_TRUE(unsupported);
    EXPECT_TRUE(failed == Keywords({}));
    // Both sets are marked: the one that was requested and the one the failing variant carries. A
    // caller can thus ask about either without starting another build.
    EXPECT_TRUE(program->IsMarkedUnsupported(Keywords({"A"})));
    EXPECT_TRUE(program->IsMarkedUnsupported(Keywords({})));
    // Every variant excluded: the stage yields nothing, and says so without a failure.
    EXPECT_EQ(program->FindSubProgram(Keywords({"A"}), &unsupported, &failed), nullptr);
    EXPECT_FALSE(unsupported);
    program->Release();

    // A program without id and variants is an absent stage.
    Program* empty = KORVA_NEW(Program, kMemShader)(2, -1);
    EXPECT_EQ(empty->FindSubProgram(Keywords({}), &unsupported, &failed), nullptr);
    EXPECT_FALSE(unsupported);
    empty->Release();
}

// A queue text is a base name in any letter case with an optional signed offset: transparent is
// 3000, so "transparent+5" gives 3005 and "Transparent-100" gives 2900. A number after a space
// counts as an offset too, so "Background 7" is 1000 + 7. A sign without digits and an unknown
// name both fail.
TEST(RuntimeShaderQueues, QueueTextsParse)
{
    struct Case
    {
        const char* text;
        bool parses;
        int queue;
    } cases[] = {
        {"transparent+5", true, 3005},   {"Geometry", true, 2000},     {"Geometry+", false, 0},
        {"Transparent-100", true, 2900}, {"Geometry+1", true, 2001},   {"OVERLAY", true, 4000},
        {"AlphaTest", true, 2450},       {"Background 7", true, 1007}, {"Opaque", false, 0},
    };
    for (const Case& c : cases)
    {
        int queue = 0;
        EXPECT_EQ(ParseRenderQueue(c.text, &queue), c.parses) << c.text;
        // The number is compared only after a successful parse, so the table's 0 in the failing
        // rows is a filler and not a promise about the output.
        if (c.parses)
            EXPECT_EQ(queue, c.queue) << c.text;
    }
}

// The first subshader that passes the tests becomes active, in the order of the list. With a limit
// of 250 the one with LOD 300 is too detailed, so index 1 with LOD 200 is chosen; without a limit
// index 0 wins.
TEST(RuntimeShaderBuild, ActiveSubShaderFollowsLODAndRenderPipeline)
{
    ScopedShaderTestDevice device;
    SerializedShader parsed = NamedShader(
        "Test/LOD", {MakeSubShader({MakeNormalPass("A", nullptr)}, 300), MakeSubShader({MakeNormalPass("B", nullptr)}, 200)});
    Shader* shader = CreateTestShader(parsed);
    // The limit has to be set between reading and PostLoad, because PostLoad builds the runtime
    // form and makes the first choice.
    SetGlobalMaximumLOD(250);
    shader->PostLoad();
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    // Lifts the limit, which also keeps it from affecting later tests. The choice is then made
    // again by an explicit call on the same runtime shader.
    SetGlobalMaximumLOD(INT_MAX);
    shader->GetGlimstackShader()->ChooseActiveSubShader(shader->GetName());
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    DestroyTestObject(shader);

    SerializedShader piped = NamedShader(
        "Test/Pipeline", {MakeSubShader({MakeNormalPass("A", nullptr)}), MakeSubShader({MakeNormalPass("B", nullptr)})});
    // A subshader tagged for a pipeline that is not in use is passed over, while the untagged
    // second one fits and becomes active.
    SetTag(piped.m_SubShaders[0].m_Tags, "RenderPipeline", "OtherPipeline");
    shader = CreateBuiltShader(piped);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    DestroyTestObject(shader);
}

TEST(RuntimeShaderBuild, PerPathSlotsKeepTheEarliestSubShader)
{
    ScopedShaderTestDevice device;
    // Must be set before the build, since deferred passes are filtered at that point and the
    // second subshader needs its one.
    GetGraphicsCaps().largeMemoryMultiTargetFlag = 1;
    // The first subshader takes slots 0 and 2 with its vertex and forward passes. The second gets
    // slot 1, but its deferred slot is cleared to -1 because lower slots already belong to an
    // earlier subshader.
    SerializedShader parsed =
        NamedShader("Test/Paths", {MakeSubShader({MakeNormalPass("V", "Vertex"), MakeNormalPass("F", "ForwardBase")}),
                                   MakeSubShader({MakeNormalPass("L", "VertexLM"), MakeNormalPass("D", "Deferred")})});
    Shader* shader = CreateBuiltShader(parsed);
    const RuntimeShader& runtime = *shader->GetGlimstackShader();
    EXPECT_EQ(runtime.m_PerPathSubShader[0], 0);
    EXPECT_EQ(runtime.m_PerPathSubShader[1], 1); // slot 1 is exempt from the clearing
    EXPECT_EQ(runtime.m_PerPathSubShader[2], 0);
    EXPECT_EQ(runtime.m_PerPathSubShader[4], -1); // a slot below holds an earlier subshader
    EXPECT_EQ(runtime.m_PerPathSubShader[5], -1);
    // Bit n of the mask stands for path slot n, so slots 0 and 2 give 0b101.
    EXPECT_EQ(runtime.GetSubShader(0).m_PathMask, 0b101);
    EXPECT_EQ(runtime.GetSubShader(0).m_LightingFlag, 1);
    DestroyTestObject(shader);

    // Without the multi-target flag deferred passes are dropped while building.
    GetGraphicsCaps().largeMemoryMultiTargetFlag = 0;
    shader = CreateBuiltShader(
        NamedShader("Test/NoDeferred", {MakeSubShader({MakeNormalPass("D", "Deferred"), MakeNormalPass("A", nullptr)})}));
    // Of the two passes only the untagged one is left, and the subshader survives with it.
    EXPECT_EQ(shader->GetGlimstackShader()->GetSubShader(0).GetPassCount(), 1);
    DestroyTestObject(shader);
}

// A subshader's forward and shadow flags and a pass's flags come from their tags and their variants: the
// forward-add shadows flag from a "SHADOWSUPPORT" tag or from a stage with shadow variants.
TEST(RuntimeShaderBuild, PassAndSubShaderFlagsComeFromTheirTagsAndVariants)
{
    ScopedShaderTestDevice device;
    SerializedPass base = MakeNormalPass("BASE", "ForwardBase");
    SetTag(base.m_State.m_Tags, "PassFlags", "OnlyDirectional");
    SetTag(base.m_State.m_Tags, "RequireOptions", "SoftVegetation");
    SerializedPass tagged = MakeNormalPass("ADD", "ForwardAdd");
    SetTag(tagged.m_State.m_Tags, "ShadowSupport", "true");
    SerializedPass shadowed = MakeNormalPass("ADD", "ForwardAdd");
    // Index 2 is the fragment stage. The shadow variant is added next to the default one and is
    // the only sign of shadow support in this subshader, since the pass has no tag for it.
    shadowed.m_Programs[2].m_SubPrograms.push_back(MakeVariant({"SHADOWS_DEPTH"}));
    SerializedSubShader noCasting = MakeSubShader({MakeNormalPass("BASE", "ForwardBase"), MakeNormalPass("ADD", "ForwardAdd")});
    SetTag(noCasting.m_Tags, "ForceNoShadowCasting", "true");
    Shader* shader = CreateBuiltShader(NamedShader(
        "Test/Flags", {MakeSubShader({base, tagged}), MakeSubShader({MakeNormalPass("BASE", "ForwardBase"), shadowed}), noCasting,
                       MakeSubShader({MakeNormalPass("ONLY", "ForwardBase")})}));
    const RuntimeShader& runtime = *shader->GetGlimstackShader();
    ASSERT_EQ(runtime.GetSubShaderCount(), 4);
    struct Case
    {
        int subShader;
        uint8_t onlyDirectional, forwardAdd, forwardAddShadows, castsShadows;
    };
    // Row 0 gets its shadow flag from the tag and row 1 from the shadow variant. Row 2 has a
    // forward-add pass with neither, so that flag stays 0, and its own tag switches shadow casting
    // off. Row 3 has no forward-add pass at all but still casts shadows, which is the default.
    const Case cases[] = {{0, 1, 1, 1, 1}, {1, 0, 1, 1, 1}, {2, 0, 1, 0, 0}, {3, 0, 0, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "subshader " << c.subShader);
        const Glimstack::SubShader& subShader = runtime.GetSubShader(c.subShader);
        EXPECT_EQ(subShader.m_ForwardBaseOnlyDirectional, c.onlyDirectional);
        EXPECT_EQ(subShader.m_HasForwardAdd, c.forwardAdd);
        EXPECT_EQ(subShader.m_ForwardAddShadows, c.forwardAddShadows);
        EXPECT_EQ(subShader.m_CastsShadows, c.castsShadows);
    }
    // The "PassFlags" and "RequireOptions" tags contribute one bit each, giving 0b11. The second
    // pass carries just "ShadowSupport", which affects the subshader and leaves the pass flags at
    // 0.
    EXPECT_EQ(runtime.GetSubShader(0).GetPass(0)->m_PassFlags, 0b11);
    EXPECT_EQ(runtime.GetSubShader(0).GetPass(1)->m_PassFlags, 0);
    DestroyTestObject(shader);
}

TEST(RuntimeShaderBuild, QueueTagsAndTheirErrors)
{
    ScopedShaderTestDevice device;
    SerializedShader parsed = NamedShader("Test/Queue", {MakeSubShader({MakeNormalPass("A", nullptr)})});
    // The lower-case name must still be recognized, and 3000 + 5 must reach both the shader's
    // queue and the queue of its subshader.
    SetTag(parsed.m_SubShaders[0].m_Tags, "Queue", "transparent+5");
    SetTag(parsed.m_SubShaders[0].m_Tags, "IgnoreProjector", "true");
    SetTag(parsed.m_SubShaders[0].m_Tags, "DisableBatching", "LodFading");
    Shader* shader = CreateBuiltShader(parsed);
    EXPECT_EQ(shader->GetGlimstackShader()->m_Queue, 3005);
    EXPECT_EQ(shader->GetGlimstackShader()->GetQueueForSubShader(0), 3005);
    EXPECT_TRUE(shader->GetGlimstackShader()->m_IgnoreProjector);
    EXPECT_EQ(shader->GetGlimstackShader()->m_DisableBatching, 2);
    DestroyTestObject(shader);

    SetTag(parsed.m_SubShaders[0].m_Tags, "Queue", "Geometry+");
    // The same parsed form is built again with a bad queue. The new name ties the expected message
    // to this second build.
    parsed.m_Name = "Test/BadQueue";
    LogCapture log;
    shader = CreateBuiltShader(parsed);
    EXPECT_TRUE(log.Contains("Shader Test/BadQueue uses undefined Queue: 'Geometry+'"));
    // An unreadable queue does not fail the build: the shader falls back to 2000, the queue of
    // plain "Geometry".
    EXPECT_EQ(shader->GetGlimstackShader()->m_Queue, 2000);
    DestroyTestObject(shader);
}

// Forward passes are used together, so when the additive one cannot run, the base pass is removed
// although it is valid by itself. The Meta pass lies outside the lighting path and remains, which
// keeps the shader supported with one pass.
TEST(RuntimeShaderBuild, AnUnsupportedForwardAddPassTakesTheWholePathWithIt)
{
    ScopedShaderTestDevice device;
    SerializedPass add = MakeNormalPass("ADD", "ForwardAdd");
    add.m_ProgramMask = 1u << 1; // no fragment stage
    SerializedShader parsed = NamedShader(
        "Test/Forward", {MakeSubShader({MakeNormalPass("BASE", "ForwardBase"), add, MakeNormalPass("META", "Meta")})});
    LogCapture log;
    Shader* shader = CreateBuiltShader(parsed);
    EXPECT_TRUE(log.Contains("WARNING: Shader Unsupported: 'Test/Forward' - Pass 'ADD' has no fragment shader"));
    ASSERT_TRUE(shader->IsSupported());
    const Glimstack::SubShader& subShader = shader->GetGlimstackShader()->GetSubShader(0);
    ASSERT_EQ(subShader.GetPassCount(), 1);
    EXPECT_EQ(subShader.GetPass(0)->m_Name, "META");
    DestroyTestObject(shader);

    // Without a vertex stage the message names that stage.
    add.m_ProgramMask = 1u << 2;
    // Messages of the first build are dropped so that the check can only match the second one.
    log.Clear();
    shader = CreateBuiltShader(NamedShader("Test/NoVertex", {MakeSubShader({add, MakeNormalPass("META", "Meta")})}));
    EXPECT_TRUE(log.Contains("WARNING: Shader Unsupported: 'Test/NoVertex' - Pass 'ADD' has no vertex shader")) << log.Text();
    EXPECT_EQ(shader->GetGlimstackShader()->GetSubShader(0).GetPassCount(), 1);
    DestroyTestObject(shader);
}

TEST(RuntimeShaderBuild, AGrabPassAloneIsNotEnough)
{
    ScopedShaderTestDevice device;
    // The error shader must exist before the failing build, because a shader without usable
    // subshaders takes over its runtime form. It is destroyed last for the same reason.
    Shader* error = CreateErrorShader();
    SerializedPass base = MakeNormalPass("BASE", "ForwardBase");
    // Stage 1 alone means no fragment shader, so this pass is removed and the grab pass remains. A
    // grab pass draws nothing by itself, so the subshader counts as empty.
    base.m_ProgramMask = 1u << 1;
    SerializedShader parsed = NamedShader("Test/GrabOnly", {MakeSubShader({MakeGrabPass(nullptr), base})});
    LogCapture log;
    Shader* shader = CreateBuiltShader(parsed);
    EXPECT_TRUE(log.Contains("WARNING: Shader Unsupported: 'Test/GrabOnly' - All passes removed"));
    EXPECT_TRUE(log.Contains("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
    EXPECT_TRUE(log.Contains("WARNING: Shader Unsupported: 'Test/GrabOnly' - Setting to default shader."));
    EXPECT_FALSE(shader->IsSupported());
    // The runtime form is shared, not copied: the unsupported shader points at the very object of
    // the error shader.
    EXPECT_EQ(shader->GetGlimstackShader(), Shader::GetErrorRuntime());
    DestroyTestObject(shader);

    // The message can be disabled.
    parsed.m_DisableNoSubshadersMessage = true;
    log.Clear();
    shader = CreateBuiltShader(parsed);
    EXPECT_FALSE(log.Contains("not supported on this GPU"));
    DestroyTestObject(shader);
    DestroyTestObject(error);
}

TEST(RuntimeShaderBuild, FallbacksAppendTheirSubShadersAndShareThePasses)
{
    ScopedShaderTestDevice device;
    ScopedScriptMapper mapper;
    Shader* base = CreateBuiltShader(NamedShader("Test/Base", {MakeSubShader({MakeNormalPass("B", nullptr)})}));
    // Fallbacks are looked up by name through the mapper, so the base shader has to be registered
    // before the child is built.
    mapper.Add(base, "Test/Base");

    SerializedShader parsed = NamedShader("Test/Child", {MakeSubShader({MakeNormalPass("C", nullptr)})});
    parsed.m_FallbackName = "Test/Base";
    Shader* child = CreateBuiltShader(parsed);
    const RuntimeShader& runtime = *child->GetGlimstackShader();
    // The child's own subshader keeps index 0 and the fallback's is appended behind it, so the
    // child's own work is preferred when the active one is chosen.
    ASSERT_EQ(runtime.GetSubShaderCount(), 2);
    EXPECT_EQ(runtime.GetSubShader(1).m_FromFallback, 1);
    EXPECT_EQ(runtime.GetSubShader(1).GetPass(0), base->GetGlimstackShader()->GetSubShader(0).GetPass(0));
    // One reference belongs to the base shader and one to the child. Destroying the child below
    // must bring the count back to 1 and leave the base usable.
    EXPECT_EQ(runtime.GetSubShader(1).GetPass(0)->GetRefCount(), 2);
    ASSERT_EQ(child->m_Dependencies.size(), 1u); // the look-up recorded the fallback
    EXPECT_EQ(child->m_Dependencies[0].GetInstanceID(), base->GetInstanceID());
    DestroyTestObject(child);
    EXPECT_EQ(base->GetGlimstackShader()->GetSubShader(0).GetPass(0)->GetRefCount(), 1);

    // A shader naming itself gets no fallback and no message; a missing one a message.
    LogCapture log;
    parsed.m_FallbackName = "Test/Child";
    child = CreateBuiltShader(parsed);
    EXPECT_EQ(child->GetGlimstackShader()->GetSubShaderCount(), 1);
    // The child is not registered in the mapper, so an ordinary look-up would fail with a message
    // quoting its name. The absence of that text shows that a self-reference is recognized before
    // any look-up is reported.
    EXPECT_EQ(log.Text().find("Test/Child'"), std::string::npos);
    DestroyTestObject(child);
    parsed.m_FallbackName = "Test/Missing";
    child = CreateBuiltShader(parsed);
    EXPECT_TRUE(log.Contains("Shader 'Test/Child': fallback shader 'Test/Missing' not found"));
    DestroyTestObject(child);
    DestroyTestObject(base);
}

// A falls back to B and B back to A. Building A starts the build of B, which finds A still
// unfinished, reports this and goes on without a fallback. The loop ends there: B has its own
// subshader, and A has its own plus the one from B.
TEST(RuntimeShaderBuild, AFallbackChainThatReturnsFindsTheShaderBeingBuilt)
{
    ScopedShaderTestDevice device;
    ScopedScriptMapper mapper;
    SerializedShader a = NamedShader("Test/A", {MakeSubShader({MakeNormalPass("A", nullptr)})});
    a.m_FallbackName = "Test/B";
    SerializedShader b = NamedShader("Test/B", {MakeSubShader({MakeNormalPass("B", nullptr)})});
    b.m_FallbackName = "Test/A";
    // Both shaders are only read here, and registered before either is built. A shader built at
    // once would look for its partner too early and the loop would not be exercised.
    Shader* shaderA = CreateTestShader(a);
    Shader* shaderB = CreateTestShader(b);
    mapper.Add(shaderA, "Test/A");
    mapper.Add(shaderB, "Test/B");
    LogCapture log;
    shaderA->PostLoad(); // builds B on the way, which finds A without a runtime form
    EXPECT_TRUE(log.Contains("Shader 'Test/B': failed to set fallback shader 'Test/A'"));
    EXPECT_EQ(shaderB->GetGlimstackShader()->GetSubShaderCount(), 1);
    EXPECT_EQ(shaderA->GetGlimstackShader()->GetSubShaderCount(), 2);
    DestroyTestObject(shaderA);
    DestroyTestObject(shaderB);
}

// The text is split at its last slash: "Some/Shader/PASS" means the pass "PASS" of the shader
// "Some/Shader". Pass names are compared without regard to case and all matches are taken, so
// passes 0 and 2 of the source arrive while "other" is left out.
TEST(RuntimeShaderBuild, UsePassFindsPassesOfTheNamedShaderInAnyCase)
{
    ScopedShaderTestDevice device;
    ScopedScriptMapper mapper;
    Shader* source = CreateBuiltShader(NamedShader(
        "Some/Shader",
        {MakeSubShader({MakeNormalPass("pass", nullptr), MakeNormalPass("other", nullptr), MakeNormalPass("Pass", nullptr)})}));
    mapper.Add(source, "Some/Shader");
    Shader* user = CreateBuiltShader(
        NamedShader("Test/User", {MakeSubShader({MakeUsePass("Some/Shader/PASS")}), MakeSubShader({MakeUsePass("NoSlash")})}));
    const RuntimeShader& runtime = *user->GetGlimstackShader();
    ASSERT_EQ(runtime.GetSubShaderCount(), 1); // the subshader with "NoSlash" is gone
    ASSERT_EQ(runtime.GetSubShader(0).GetPassCount(), 2);
    // The pointers are equal because the passes are shared with the source shader. The expected
    // source index jumps from 0 to 2, which also checks that the order is kept.
    EXPECT_EQ(runtime.GetSubShader(0).GetPass(0), source->GetGlimstackShader()->GetSubShader(0).GetPass(0));
    EXPECT_EQ(runtime.GetSubShader(0).GetPass(1), source->GetGlimstackShader()->GetSubShader(0).GetPass(2));
    DestroyTestObject(user);
    DestroyTestObject(source);
}

TEST(RuntimeShaderBuild, ShadowCasterOffsetsOfOneBecomeZero)
{
    ScopedShaderTestDevice device;
    SerializedPass caster = MakeNormalPass("CASTER", "ShadowCaster");
    SerializedPass forward = MakeNormalPass("FORWARD", "ForwardBase");
    // Both passes get the same offsets, so the light mode is the one thing that can explain a
    // different result.
    for (SerializedPass* pass : {&caster, &forward})
    {
        pass->m_State.offsetFactor.val = 1.0f;
        pass->m_State.offsetUnits.val = 1.0f;
    }
    Shader* shader = CreateBuiltShader(NamedShader("Test/Offsets", {MakeSubShader({forward, caster})}));
    const Glimstack::SubShader& subShader = shader->GetGlimstackShader()->GetSubShader(0);
    EXPECT_EQ(GetStateValueConstant(subShader.GetPass(0)->m_State.offsetUnits), 1.0f);
    // For the shadow caster, a factor and units of 1 are replaced by 0, while the forward pass
    // above keeps its 1.
    EXPECT_EQ(GetStateValueConstant(subShader.GetPass(1)->m_State.offsetUnits), 0.0f);
    EXPECT_EQ(GetStateValueConstant(subShader.GetPass(1)->m_State.offsetFactor), 0.0f);
    EXPECT_EQ(subShader.m_ShadowCasterPass, 1);
    // Starts at -1 so that the check proves the index is written. The returned pass and the index
    // must describe the same pass, number 1.
    int passIndex = -1;
    EXPECT_EQ(shader->GetShadowCasterPassToUse(0, &passIndex), subShader.GetPass(1));
    EXPECT_EQ(passIndex, 1);
    EXPECT_EQ(subShader.FindPassByLightMode(ShaderTagID::Init("ShadowCaster")), 1);
    EXPECT_EQ(subShader.FindPassByLightMode(ShaderTagID::Init("ForwardBase")), 0);
    // A light mode that no pass has gives -1, so callers must test the result before using it as
    // an index.
    EXPECT_EQ(subShader.FindPassByLightMode(ShaderTagID::Init("Deferred")), -1);
    DestroyTestObject(shader);
}

TEST(RuntimeShaderBuild, DefaultPropertiesFollowTheirGammaFlags)
{
    ScopedShaderTestDevice device;
    // Conversion depends on the colour space, so the query is replaced before the build. It is
    // reset at the end, since it would otherwise stay in force for later tests.
    SetShaderColorSpaceQuery([] { return 1; });
    SerializedShader parsed = NamedShader("Test/Props", {MakeSubShader({MakeNormalPass("A", nullptr)})});
    auto add = [&parsed](const char* name, int type, uint32_t flags, float value)
    {
        SerializedProperty property;
        property.m_Name = name;
        property.m_Type = type;
        property.m_Flags = flags;
        // Every component gets the same value, so comparing the first one is enough below.
        for (float& v : property.m_DefValue)
            v = value;
        parsed.m_PropInfo.m_Props.push_back(property);
    };
    add("_Color", kSerializedPropColor, 0, 0.5f);
    add("_HDRColor", kSerializedPropColor, 16, 0.5f);
    add("_GammaVector", kSerializedPropVector, 32, 0.5f);
    add("_Vector", kSerializedPropVector, 0, 0.5f);
    add("_Range", kSerializedPropRange, 0, 0.25f);
    add("_MainTex", kSerializedPropTexture, 0, 0.0f);
    Shader* shader = CreateBuiltShader(parsed);
    const ShaderPropertySheet& sheet = *shader->GetGlimstackShader()->m_DefaultProperties;
    auto stored = [&sheet](const char* name)
    {
        const int index = sheet.FindVectorPropertyIndex(InternPropertyName(name));
        // -1 stands for a missing property. It lies far from each expected value, so an absent
        // property fails its check and does not read from a bad index.
        return index < 0 ? -1.0f : static_cast<const float*>(sheet.GetValueData(index))[0];
    };
    // A plain colour is converted from gamma to linear: ((0.5 + 0.055) / 1.055) to the power 2.4
    // is about 0.21404. Flag 16 exempts a colour and flag 32 opts a vector in, so "_HDRColor" and
    // the plain "_Vector" keep 0.5.
    EXPECT_NEAR(stored("_Color"), 0.21404f, 1e-4f);
    EXPECT_FLOAT_EQ(stored("_HDRColor"), 0.5f);
    EXPECT_NEAR(stored("_GammaVector"), 0.21404f, 1e-4f);
    EXPECT_FLOAT_EQ(stored("_Vector"), 0.5f);
    // A range is stored as a float and not as a vector, and a texture has an entry of its own, so
    // each needs a different look-up.
    EXPECT_GE(sheet.FindFloatPropertyOffset(InternPropertyName("_Range")), 0);
    EXPECT_NE(sheet.FindTextureEntry(InternPropertyName("_MainTex")), nullptr);
    SetShaderColorSpaceQuery(nullptr);
    DestroyTestObject(shader);
}

TEST(RuntimeShaderBuild, RendererKind4BuildsWithoutGpuPrograms)
{
    ScopedShaderTestDevice device(kGfxRendererNull);
    Shader* shader = CreateBuiltShader(NamedShader("Test/Null", {MakeSubShader({MakeNormalPass("A", "ForwardBase")})}));
    ASSERT_TRUE(shader->IsSupported());
    const Pass* pass = shader->GetGlimstackShader()->GetSubShader(0).GetPass(0);
    ASSERT_NE(pass->m_State.programs[1], nullptr);
    // The variant and its keywords exist although no GPU program was made for it. With this
    // renderer the missing program does not count as a failure, so the shader stays supported.
    EXPECT_EQ(pass->m_State.programs[1]->GetSubProgramCount(), 1u);
    EXPECT_EQ(pass->m_State.programs[1]->GetSubProgram(0)->GetGpuProgram(), nullptr);
    DestroyTestObject(shader);
}

TEST(RuntimeShaderBuild, VariantsThatFailWhileBuildingAreDropped)
{
    ScopedShaderTestDevice device;
    SerializedPass pass = MakeNormalPass("A", nullptr);
    // Removes the default variant, so the stage consists of exactly one failing and one working
    // variant.
    pass.m_Programs[1].m_SubPrograms.clear();
    pass.m_Programs[1].m_SubPrograms.push_back(MakeVariant({"K1"}, "bad"));
    pass.m_Programs[1].m_SubPrograms.push_back(MakeVariant({"K2"}));
    Shader* shader = CreateBuiltShader(NamedShader("Test/Drop", {MakeSubShader({pass})}));
    const Pass* built = shader->GetGlimstackShader()->GetSubShader(0).GetPass(0);
    // After the drop K2 moves up to index 0. Indices into the built program therefore need not
    // match those of the serialized list.
    ASSERT_EQ(built->m_State.programs[1]->GetSubProgramCount(), 1u);
    EXPECT_TRUE(built->m_State.programs[1]->GetKeywordSet(0) == Keywords({"K2"}));
    // The dropped keyword set is remembered as unsupported, although the variant itself is gone.
    EXPECT_TRUE(built->m_State.programs[1]->IsMarkedUnsupported(Keywords({"K1"})));
    DestroyTestObject(shader);

    // A stage whose only variant fails makes its pass unsupported, and the shader falls back to the error shader.
    Shader* error = CreateErrorShader();
    // Removes K2 and leaves the failing K1 as the only variant of the stage.
    pass.m_Programs[1].m_SubPrograms.pop_back();
    shader = CreateBuiltShader(NamedShader("Test/AllBad", {MakeSubShader({pass})}));
    EXPECT_FALSE(shader->IsSupported());
    DestroyTestObject(shader);
    DestroyTestObject(error);
}

// Each row breaks one rule. A start of 8 is not a multiple of 16. A 4 by 4 matrix takes 64 bytes,
// so at 208 it would end at 272 in a buffer of 256, although 208 itself is aligned. The last row
// breaks several rules at once, yet gives no error because unknown names are ignored.
TEST(PerDrawLayout, PlacementErrors)
{
    struct Case
    {
        const char* name;
        int32_t type, rows, columns, offset;
        int32_t bufferSize;
        int32_t error;
    } cases[] = {
        {"korva_ObjectToWorld", 0, 4, 2, 0, 256, kPerDrawLayoutBadShape},
        {"korva_ObjectToWorld", 0, 3, 4, 0, 256, kPerDrawLayoutBadShape},
        {"korva_LODFade", 1, 1, 4, 0, 256, kPerDrawLayoutBadType},
        {"korva_LODFade", 0, 1, 4, 8, 256, kPerDrawLayoutMisaligned},
        {"korva_ObjectToWorld", 0, 4, 4, 208, 256, kPerDrawLayoutOutOfBuffer},
        {"_NotPerDraw", 1, 9, 9, 3, 256, kPerDrawLayoutOK},
    };
    for (const Case& c : cases)
    {
        // A fresh layout per case keeps the error of one row from reaching the next.
        PerDrawLayout layout;
        layout.AddBuffer(c.bufferSize);
        layout.AddParameter(c.name, c.type, c.rows, c.columns, c.offset);
        EXPECT_EQ(layout.GetError(), c.error) << c.name << " at " << c.offset;
    }
    PerDrawLayout conflict;
    conflict.AddBuffer(256);
    conflict.AddParameter("korva_ObjectToWorld", 0, 4, 4, 0);
    // The matrix covers bytes 0 to 63, which are rows 0 to 3. Byte 16 starts row 1, so the two
    // parameters claim the same row.
    conflict.AddParameter("korva_LODFade", 0, 1, 4, 16); // row 1 belongs to the matrix
    EXPECT_EQ(conflict.GetError(), kPerDrawLayoutConflict);
    PerDrawLayout sizes;
    sizes.AddBuffer(256);
    // Buffers of one layout must agree in size, and 256 followed by 128 does not. A layout with an
    // error is also reported as inconsistent, whatever its parameters say.
    sizes.AddBuffer(128);
    EXPECT_EQ(sizes.GetError(), kPerDrawLayoutSizeMismatch);
    int32_t starts[kPerDrawBlockCount];
    EXPECT_FALSE(sizes.IsConsistent(starts));
}

// A block's start is a parameter's offset less its place within the block. The two matrices at 0
// and 64 agree on start 0 for block 0, and the lightmap parameter puts block 1 at 160. A block
// without parameters gets no mask bit and the start -1.
TEST(PerDrawLayout, BlocksStartWhereTheirRowsSay)
{
    PerDrawLayout layout;
    layout.AddBuffer(512);
    layout.AddParameter("korva_ObjectToWorld", 0, 4, 4, 0);
    layout.AddParameter("korva_WorldToObject", 0, 4, 4, 64);
    layout.AddParameter("korva_LightmapST", 0, 1, 4, 160);
    int32_t starts[kPerDrawBlockCount];
    // Asserted and not merely expected, because the starts read below are meaningful only for a
    // consistent layout.
    ASSERT_TRUE(layout.IsConsistent(starts));
    EXPECT_EQ(layout.GetBlockMask(), 0b11u);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 160);
    EXPECT_EQ(starts[2], -1);
    // The same block at two start offsets is not consistent.
    layout.AddParameter("korva_WorldTransformParams", 0, 1, 4, 272);
    EXPECT_FALSE(layout.IsConsistent(starts));
}

TEST(RuntimeShaderBuild, VariantsReadTheirCodeFromTheProgramBlob)
{
    ScopedShaderTestDevice device;
    ShaderBlobEntry entry;
    entry.programType = kTestProgramType;
    entry.keywords = {"BLOB_KEYWORD"};
    entry.code = {'b', 'l', 'o', 'b'};
    // Each pair is a source and a target, and the map stores the target less 13. So {0, 13}
    // becomes entry 0 with value 0, and {3, 15} becomes entry 3 with value 2.
    entry.channels = {{0, 13}, {3, 15}, {200, 14}}; // the last source is out of range and skipped
    ShaderBlobEntryConstantBuffer loose;
    loose.params.push_back(ShaderBlobEntryParam{core::string("_BlobColor"), 0, 1, 4, 0, 0, 0});
    entry.constantBuffers.push_back(loose);
    // The blob holds a single entry, so index 0 is valid and the 7 used below points past its end.
    const std::vector<uint8_t> blob = BuildShaderProgramBlob({WriteSubProgramBlobEntry(entry)});

    SerializedPass pass = MakeNormalPass("A", nullptr);
    // Replaced by an empty variant with just a type and an index, so the keywords, channels and
    // parameters checked later can only have come from the blob.
    pass.m_Programs[1].m_SubPrograms[0] = SerializedSubProgram();
    pass.m_Programs[1].m_SubPrograms[0].m_GpuProgramType = kTestProgramType;
    pass.m_Programs[1].m_SubPrograms[0].m_BlobIndex = 0;
    SerializedSubProgram missing = MakeVariant({"MISSING"});
    missing.m_BlobIndex = 7;
    pass.m_Programs[1].m_SubPrograms.push_back(missing);
    SerializedShader parsed = NamedShader("Test/Blob", {MakeSubShader({pass})});
    Shader* shader = CreateTestShader(parsed);
    // The blob must be in place before PostLoad builds the variants, which is why the shader is
    // created unbuilt.
    shader->SetProgramBlobForBuild(blob);
    LogCapture log;
    shader->PostLoad();
    EXPECT_TRUE(log.Contains("Failed to find expected binary shader data in 'Test/Blob'."));
    const Glimstack::Program& vertex = *shader->GetGlimstackShader()->GetSubShader(0).GetPass(0)->m_State.programs[1];
    // The variant with the bad index is reported but still counted, so one broken entry does not
    // cost the stage its other variants.
    ASSERT_EQ(vertex.GetSubProgramCount(), 2u);
    EXPECT_TRUE(vertex.GetKeywordSet(0) == Keywords({"BLOB_KEYWORD"}));
    const SubProgram& variant = *vertex.GetSubProgram(0);
    EXPECT_EQ(variant.m_ChannelMap[0], 0);
    EXPECT_EQ(variant.m_ChannelMap[3], 2);
    const std::vector<int32_t>& used = shader->GetGlimstackShader()->GetSubShader(0).GetPass(0)->m_UsedProperties;
    // Parameters found in the blob are added to the properties the pass uses, although the
    // serialized pass did not mention this one.
    EXPECT_NE(std::find(used.begin(), used.end(), InternPropertyName("_BlobColor")), used.end());
    DestroyTestObject(shader);
}

TEST(ShaderAssetRuntime, NamesAndSupportBeforeAndAfterLoading)
{
    ScopedShaderTestDevice device;
    SerializedShader parsed = NamedShader("Test/Named", {MakeSubShader({MakeNormalPass("A", nullptr)})});
    Shader* shader = CreateTestShader(parsed);
    EXPECT_FALSE(shader->IsSupported()); // read but not built
    // Renaming before the build is accepted but has no visible effect yet, and the name set here
    // does not come back after PostLoad either.
    shader->SetName("Other/Name");
    EXPECT_STREQ(shader->GetName(), "Test/Named"); // the parsed form's name while it exists
    shader->PostLoad();
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_STREQ(shader->GetName(), "Test/Named");
    // Once the runtime form has been built, the same call does change the name that is reported.
    shader->SetName("Other/Name");
    EXPECT_STREQ(shader->GetName(), "Other/Name");
    EXPECT_STREQ(shader->NamedObject::GetName(), ""); // the stored object name is not touched
    DestroyTestObject(shader);
}

TEST(ShaderAssetRuntime, ChannelSourcesOutsideTheVertexChannelsAreSkipped)
{
    ScopedShaderTestDevice device;
    SerializedPass pass = MakeNormalPass("A", nullptr);
    ShaderBindChannel far;
    far.source = 40;
    far.target = 14;
    ShaderBindChannel negative;
    negative.source = -5;
    negative.target = 15;
    ShaderBindChannel good;
    good.source = 13;
    good.target = 28;
    // The two bad channels come first, so the good one also proves that skipping does not end the
    // loop.
    pass.m_Programs[1].m_SubPrograms[0].m_Channels.m_Channels = {far, negative, good};
    Shader* shader = CreateBuiltShader(NamedShader("Test/Channels", {MakeSubShader({pass})}));
    const SubProgram& variant = *shader->GetGlimstackShader()->GetSubShader(0).GetPass(0)->m_State.programs[1]->GetSubProgram(0);
    // The target is stored less 13, so 28 becomes 15.
    EXPECT_EQ(variant.m_ChannelMap[13], 15);
    // The skipped channels must leave no trace: had a source of 40 or -5 been clamped or wrapped
    // into the range, one of these entries might no longer be -1.
    for (int source = 0; source < 13; ++source)
        EXPECT_EQ(variant.m_ChannelMap[source], -1) << source;
    DestroyTestObject(shader);
}

// The threads share the list of pending repairs, and each adds its shader 100 times. Every shader
// must be switched in the end, so no request may be lost and repeated ones must do no harm.
TEST(ShaderAssetRuntime, RepairsScheduledFromSeveralThreadsAreAllApplied)
{
    ScopedShaderTestDevice device;
    Shader* error = CreateErrorShader();
    std::vector<Shader*> shaders;
    for (int i = 0; i < 4; ++i)
        shaders.push_back(CreateBuiltShader(NamedShader("Test/Repair", {MakeSubShader({MakeNormalPass("A", nullptr)})})));
    std::vector<std::thread> threads;
    // The pointer is captured by value, because the loop variable is gone by the time a thread
    // runs.
    for (Shader* shader : shaders)
        threads.emplace_back(
            [shader]
            {
                for (int i = 0; i < 100; ++i)
                    ScheduleShaderSwitch(shader);
            });
    // All threads must have finished before the repairs are processed, or late requests would be
    // missed by the single call below.
    for (std::thread& thread : threads)
        thread.join();
    ProcessShaderRepairs();
    for (Shader* shader : shaders)
    {
        EXPECT_FALSE(shader->IsSupported());
        DestroyTestObject(shader);
    }
    DestroyTestObject(error);
}

// One thread looks up state 0 over and over while the main thread adds 300 more. The entry exists
// from the start, so each look-up has to find it however the list grows in the meantime.
TEST(ShaderAssetRuntime, DeviceStatesGrowWhileOthersSearchThem)
{
    ScopedShaderTestDevice device;
    Shader* shader = CreateBuiltShader(NamedShader("Test/States", {MakeSubShader({MakeNormalPass("A", nullptr)})}));
    Glimstack::ShaderState& state = shader->GetGlimstackShader()->GetSubShader(0).GetPass(0)->m_State;
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                Glimstack::DeviceStateEntry entry{};
                // A wrong key counts as a miss too, since it would mean that a half-written or
                // foreign entry was copied out.
                if (!state.FindDeviceStates(0, &entry) || entry.stateKey != 0)
                    misses.fetch_add(1);
            }
        });
    // Keys start at 1 because 0 is taken by the entry from the build, which gives 1 + 300 = 301
    // states at the end.
    for (int key = 1; key <= 300; ++key)
        state.AddDeviceStates(Glimstack::DeviceStateEntry{key, nullptr, nullptr, nullptr, nullptr});
    // The reader is stopped only after the last addition, and joined before the count is read and
    // the shader destroyed, since it holds a reference to the pass state.
    done.store(true);
    reader.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(state.GetDeviceStateCount(), 301u);
    DestroyTestObject(shader);
}

// An unsupported blend state removes its pass. The Meta pass uses default blending and keeps the
// subshader alive, so the pass count tells the outcome: 2 if the state is accepted and 1 if not.
// The row 7 with 0 shows that the colour operation alone is enough for refusal, and the last row
// that separate blending needs a capability of its own.
TEST(RuntimeShaderBuild, BlendOperationsNeedTheirCapabilities)
{
    ScopedShaderTestDevice device;
    struct Case
    {
        float op;
        float opAlpha;
        bool separate;
        bool supported;
    } cases[] = {{0, 0, false, true}, {3, 3, false, false}, {7, 0, false, false}, {22, 22, false, false}, {0, 0, true, false}};
    for (const Case& c : cases)
    {
        SerializedPass pass = MakeNormalPass("A", "ForwardBase");
        pass.m_State.rtBlend[0].blendOp.val = c.op;
        pass.m_State.rtBlend[0].blendOpAlpha.val = c.opAlpha;
        pass.m_State.rtSeparateBlend = c.separate;
        Shader* shader = CreateBuiltShader(NamedShader("Test/Blend", {MakeSubShader({pass, MakeNormalPass("M", "Meta")})}));
        EXPECT_EQ(shader->GetGlimstackShader()->GetSubShader(0).GetPassCount(), c.supported ? 2 : 1) << c.op;
        DestroyTestObject(shader);
    }
    // With advanced blending available, operation 22 is no longer refused for lack of support, so
    // the mismatch with 23 is the remaining reason to drop the pass.
    GetGraphicsCaps().hasBlendAdvanced = 1;
    SerializedPass mixed = MakeNormalPass("A", "ForwardBase");
    mixed.m_State.rtBlend[0].blendOp.val = 22;
    mixed.m_State.rtBlend[0].blendOpAlpha.val = 23; // advanced operations must match
    Shader* shader = CreateBuiltShader(NamedShader("Test/Blend", {MakeSubShader({mixed, MakeNormalPass("M", "Meta")})}));
    EXPECT_EQ(shader->GetGlimstackShader()->GetSubShader(0).GetPassCount(), 1);
    DestroyTestObject(shader);
}

TEST(RuntimeShaderBuild, StereoBufferSizesAreCheckedOnMetal)
{
    ScopedShaderTestDevice device(kGfxRendererMetal);
    // The build recognizes the stereo buffers by names prepared here, so this has to run before
    // the shader is created.
    InitializeStereoConstantBufferNames();
    SerializedPass pass = MakeNormalPass("A", nullptr);
    // Both stages are switched to the same program type, since the default variants are meant for
    // the plain test device.
    for (int stage : {1, 2})
    {
        SerializedSubProgram& variant = pass.m_Programs[stage].m_SubPrograms[0];
        variant.m_GpuProgramType = 23;
        variant.m_Code.clear(); // an empty Metal vertex program needs no compiler
    }
    SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms[0];
    // This size matches the expected one, so the buffer is treated as builtin. The next buffer has
    // 20 bytes where 16 are expected, so it is reported and handled as an ordinary one; the build
    // itself goes on.
    vertex.AddConstantBuffer(core::string("KorvaStereoGlobals"), 1088);
    vertex.AddConstantBuffer(core::string("KorvaStereoEyeIndex"), 20);
    vertex.AddConstantBuffer(core::string("KorvaInstancingProps"), 64);
    vertex.AddConstantBuffer(core::string("Plain"), 20);
    LogCapture log;
    Shader* shader = CreateBuiltShader(NamedShader("Test/Stereo", {MakeSubShader({pass})}));
    EXPECT_TRUE(
        log.Contains("Expected size of KorvaStereoEyeIndex constant buffer is 16, but found 20 in shader 'Test/Stereo'."));
    const SubProgram& variant = *shader->GetGlimstackShader()->GetSubShader(0).GetPass(0)->m_State.programs[1]->GetSubProgram(0);
    const dynamic_array<ConstantBuffer>& buffers = variant.GetParameters().GetConstantBuffers();
    // The buffers keep the order in which they were added, so the indices below follow the four
    // calls above.
    ASSERT_EQ(buffers.size(), 4u);
    EXPECT_EQ(buffers[0].kind, kConstantBufferBuiltin);
    EXPECT_EQ(buffers[1].kind, kConstantBufferOrdinary);
    EXPECT_EQ(buffers[2].kind, kConstantBufferInstancing);
    EXPECT_EQ(buffers[3].kind, kConstantBufferOrdinary);
    EXPECT_EQ(buffers[3].size, 32u); // rounded up to 16
    DestroyTestObject(shader);
}
