// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/PassApplication.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantWarmUp.h"
#include "Runtime/Shaders/Tests/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using Glimstack::Pass;
using Glimstack::ShaderState;

// Wraps one serialized pass in one subshader, so the pass under test sits at subshader 0, pass 0,
// which is where FirstPass looks for it.
SerializedShader OnePassShader(const char* name, const SerializedPass& pass)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    parsed.m_SubShaders.push_back(MakeSubShader({pass}));
    return parsed;
}

// Goes through the shader's current runtime on each call instead of keeping a pointer. Once a
// shader has been moved to the error runtime, the same call therefore yields a pass of that
// runtime. The shader must have a runtime when this is called.
Pass* FirstPass(Shader* shader)
{
    return shader->GetGlimstackShader()->GetSubShader(0).GetPass(0);
}

// Reduces the device log to its state-setting calls and keeps their order, so a test can compare
// the whole sequence or look at back() for the last state that was set.
std::vector<std::string> StateCalls(const ShaderTestDevice& device)
{
    std::vector<std::string> calls;
    for (const std::string& line : device.GetLog())
    {
        // Searching backwards from position 0 can only match at the start of the line, so this is
        // a prefix test: a line with "Set" further in is skipped.
        if (line.rfind("Set", 0) == 0)
            calls.push_back(line);
    }
    return calls;
}

// Texture with a fixed id of 77 and a size of 4 by 4. The grab test looks for that id in the
// global properties to prove that this texture was published there.
class TestTexture : public Texture
{
public:
    TestTexture() : Texture(kMemTexture) { m_TexID.m_ID = 77; }
    int GetDimension() const override { return 2; }
    int GetGPUWidth() const override { return 4; }
    int GetGPUHeight() const override { return 4; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
};

// Stands in for the camera side of grab passes. Every request gets the same member texture, so
// tests tell requests apart by the counters, not by the texture. Releasing only counts; the
// texture lives as long as this object.
class FakeGrabServices : public GrabPassServices
{
public:
    bool HasCurrentCamera() override { return camera; }
    GrabTextureRequest DescribeGrabTexture() override
    {
        GrabTextureRequest request;
        request.width = 64;
        request.height = 32;
        request.format = format;
        request.sRGB = sRGB;
        return request;
    }
    Texture* GetTemporaryTexture(const GrabTextureRequest& request) override
    {
        flags.push_back(request.flags);
        ++taken;
        return &texture;
    }
    void ReleaseTemporaryTexture(Texture*) override { ++released; }
    void GrabPixels(Texture*) override { ++grabs; }

    TestTexture texture;
    bool camera = true;
    bool sRGB = false;
    GraphicsFormat format = 8;
    int taken = 0;
    int released = 0;
    int grabs = 0;
    std::vector<uint32_t> flags;
};
} // namespace

// Applies one pass twice. The first apply must issue the five state calls in the listed order and
// count as one set-pass call. The second, with the context's stencil flag at 0, must end by
// setting only the stencil reference.
TEST(PassApplication, CallOrderAndStencilReference)
{
    ScopedShaderTestDevice device;
    SerializedPass serialized = MakeNormalPass("A", nullptr);
    // The value 3 reappears in the logged "SetStencilState(3)" and "SetStencilRef(3)", which ties
    // both calls to this pass.
    serialized.m_State.stencilRef.val = 3.0f;
    Shader* shader = CreateBuiltShader(OnePassShader("Test/Apply", serialized));
    ShaderGlobalContext context;
    // Creating the shader may log calls of its own, so the log is emptied to leave only what
    // ApplyPass does.
    device->ClearLog();
    // One slot per program stage, filled by ApplyPass. Only slots 1 and 2, the vertex and fragment
    // stages, are checked.
    Glimstack::SubProgram* variants[6];
    // The vertex variant's input mask: the source map of its channels (none here).
    EXPECT_EQ(FirstPass(shader)->ApplyPass(0, nullptr, context, shader, 0, nullptr, variants, nullptr), 0);
    EXPECT_NE(variants[1], nullptr);
    EXPECT_NE(variants[2], nullptr);
    const std::vector<std::string> expected = {"SetShadersThreadable(2)", "SetBlendState", "SetDepthState", "SetRasterState",
                                               "SetStencilState(3)"};
    EXPECT_EQ(StateCalls(*device), expected);
    EXPECT_EQ(device->GetFrameStats().m_Batch.setPassCalls, 1);

    device->ClearLog();
    context.stencilFlag = 0;
    FirstPass(shader)->ApplyPass(0, nullptr, context, shader, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(StateCalls(*device).back(), "SetStencilRef(3)");
    DestroyTestObject(shader);
}

// Applies the pass once without an override to record its own four device states, then once per
// mask with the override. Each state must come from the override exactly when its bit is set, and
// from the recorded baseline otherwise.
TEST(PassApplication, AnOverrideReplacesOnlyTheStatesItsMaskNames)
{
    ScopedShaderTestDevice device;
    SerializedPass serialized = MakeNormalPass("A", nullptr);
    serialized.m_State.stencilRef.val = 3.0f;
    Shader* shader = CreateBuiltShader(OnePassShader("Test/Override", serialized));
    ShaderGlobalContext context;
    FirstPass(shader)->ApplyPass(0, nullptr, context, shader, 0, nullptr, nullptr, nullptr);
    const DeviceBlendState* passBlend = device->lastBlendState;
    const DeviceRasterState* passRaster = device->lastRasterState;
    const DeviceDepthState* passDepth = device->lastDepthState;
    const DeviceStencilState* passStencil = device->lastStencilState;
    // A null baseline would make the later comparisons against the pass's own state meaningless,
    // so the test stops here if no blend state was set.
    ASSERT_NE(passBlend, nullptr);

    // Stand-in states: only their addresses are compared.
    alignas(16) static char storage[4][16];
    // The four pointers are set up once and stay the same for all cases; only the mask changes
    // inside the loop.
    RenderStateOverride override;
    override.blend = reinterpret_cast<const DeviceBlendState*>(storage[0]);
    override.raster = reinterpret_cast<const DeviceRasterState*>(storage[1]);
    override.depth = reinterpret_cast<const DeviceDepthState*>(storage[2]);
    override.stencil = reinterpret_cast<const DeviceStencilState*>(storage[3]);
    // Differs from the pass's own reference of 3, so the logged number shows which of the two was
    // used.
    override.stencilRef = 9;
    struct Case
    {
        uint32_t mask;
        bool blend, raster, depth, stencil;
    };
    // The bits are 1 for blend, 2 for raster, 4 for depth and 8 for stencil. Besides each bit
    // alone, the table covers 0, where nothing is replaced, and 15 = 1 + 2 + 4 + 8, where
    // everything is.
    const Case cases[] = {
        {0, false, false, false, false}, {1, true, false, false, false}, {2, false, true, false, false},
        {4, false, false, true, false},  {8, false, false, false, true}, {15, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        override.mask = c.mask;
        device->ClearLog();
        FirstPass(shader)->ApplyPass(0, nullptr, context, shader, 0, nullptr, nullptr, &override);
        EXPECT_EQ(device->lastBlendState, c.blend ? override.blend : passBlend);
        EXPECT_EQ(device->lastRasterState, c.raster ? override.raster : passRaster);
        EXPECT_EQ(device->lastDepthState, c.depth ? override.depth : passDepth);
        EXPECT_EQ(device->lastStencilState, c.stencil ? override.stencil : passStencil);
        // The stencil state is the last state call of an apply, so back() is the stencil line
        // whichever states were replaced.
        EXPECT_EQ(StateCalls(*device).back(), c.stencil ? "SetStencilState(9)" : "SetStencilState(3)")
            << "the stencil reference goes with the stencil state";
    }
    DestroyTestObject(shader);
}

// Feeds out-of-range and fractional values into the state builder and checks the integers that
// come out. No shader is built; the state is filled by hand, with one value read from a material
// and the rest given as constants.
TEST(PassApplication, StateValuesAreTruncatedThenClamped)
{
    ScopedShaderTestDevice device;
    ShaderState state;
    const int32_t cullName = InternPropertyName("_TestCull");
    // Bound to a property, with 0 as its own value. The cull result of 2 further down can
    // therefore only come from the material's 7.9.
    state.cull = MakeStateValue(cullName, 0.0f);
    // A name of -1 means no property is involved and the number itself is used.
    state.blend[0][0] = MakeStateValue(-1, 11.0f);
    state.blend[0][4] = MakeStateValue(-1, 40.0f);
    state.blend[0][6] = MakeStateValue(-1, 20.0f);
    state.zTest = MakeStateValue(-1, 9.0f);
    state.zWrite = MakeStateValue(-1, 0.5f);
    state.offsetUnits = MakeStateValue(-1, -2.7f);
    state.offsetFactor = MakeStateValue(-1, 1.5f);
    state.stencilReadMask = MakeStateValue(-1, 511.0f);
    state.stencil[Glimstack::kStencilFront][Glimstack::kStencilComp] = MakeStateValue(-1, 9.0f);
    state.stencil[Glimstack::kStencilFront][Glimstack::kStencilPass] = MakeStateValue(-1, 8.0f);
    ShaderPropertySheet material(kMemShader);
    // The lookup goes by the interned id, so the sheet must be given the same id as the state
    // value above.
    material.SetFloat(cullName, 7.9f);
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
    BuildDeviceStateDescriptions(state, &material, nullptr, &blend, &depth, &raster, &stencil);
    // 7.9 is cut to 7 and then limited to 2, the highest cull mode. The other limits work alike:
    // 11 becomes 10, 40 becomes 35, 20 becomes 15 and 9 becomes 8.
    EXPECT_EQ(raster.cullMode, 2);
    EXPECT_EQ(blend.renderTarget[0].srcBlend, 10);
    EXPECT_EQ(blend.renderTarget[0].blendOp, 35);
    EXPECT_EQ(blend.renderTarget[0].writeMask, 15);
    EXPECT_EQ(depth.depthFunc, 8);
    // Depth write is an exception to truncation: 0.5 would be cut to 0, yet the result is 1, so a
    // non-zero value turns it on.
    EXPECT_EQ(depth.depthWrite, 1);
    // Truncation goes towards zero: -2.7 gives -2, where rounding down would give -3. The slope
    // factor below stays a float and keeps its fraction.
    EXPECT_EQ(raster.depthBias, -2);
    EXPECT_FLOAT_EQ(raster.slopeScaledDepthBias, 1.5f);
    EXPECT_EQ(raster.depthClip, 1); // the default word
    EXPECT_EQ(stencil.readMask, 255);
    EXPECT_EQ(stencil.enabled, 1);
    // The two-sided stencil group is left at its default here, and the front face shows the front
    // group's values, 9 limited to 8 and 8 limited to 7. The next test covers a two-sided group
    // that is set.
    EXPECT_EQ(stencil.stencilFuncFront, 8);
    EXPECT_EQ(stencil.stencilPassOpFront, 7);
    EXPECT_EQ(stencil.stencilFuncBack, 8); // the default back group leaves the defaults

    // Covers the lower limit: -3 becomes 0. The same description objects are filled again, so the
    // earlier cull mode of 2 must also be overwritten.
    material.SetFloat(cullName, -3.0f);
    BuildDeviceStateDescriptions(state, &material, nullptr, &blend, &depth, &raster, &stencil);
    EXPECT_EQ(raster.cullMode, 0);
}

// Gives the three stencil groups different comparison values, 3 for two-sided, 5 for front and 6
// for back, so each result tells which group it came from.
TEST(PassApplication, TwoSidedStencilFollowsCulling)
{
    ShaderState state;
    state.stencil[Glimstack::kStencilTwoSided][Glimstack::kStencilComp] = MakeStateValue(-1, 3.0f);
    state.stencil[Glimstack::kStencilFront][Glimstack::kStencilComp] = MakeStateValue(-1, 5.0f);
    state.stencil[Glimstack::kStencilBack][Glimstack::kStencilComp] = MakeStateValue(-1, 6.0f);
    // With cull 1 the front face keeps its own 5 and the back face takes the two-sided 3. Cull 0
    // gives 3 to both. Cull 2 is the mirror of cull 1: front takes 3 and back keeps 6. The
    // two-sided group thus goes to the faces that are not culled.
    struct Case
    {
        float cull;
        int front;
        int back;
    } cases[] = {{1.0f, 5, 3}, {0.0f, 3, 3}, {2.0f, 3, 6}};
    for (const Case& c : cases)
    {
        state.cull = MakeStateValue(-1, c.cull);
        GfxBlendState blend;
        GfxDepthState depth;
        GfxRasterState raster;
        GfxStencilState stencil;
        BuildDeviceStateDescriptions(state, nullptr, nullptr, &blend, &depth, &raster, &stencil);
        EXPECT_EQ(stencil.stencilFuncFront, c.front) << c.cull;
        EXPECT_EQ(stencil.stencilFuncBack, c.back) << c.cull;
        EXPECT_EQ(stencil.enabled, 1);
    }
}

// Covers the two halves of the state cache: ResolveDeviceStates reports whether it had to create
// states for a key, and ComputeStateKey derives the key from the property values that the states
// depend on.
TEST(PassApplication, DeviceStatesAreCachedPerStateKey)
{
    ScopedShaderTestDevice device;
    Shader* shader = CreateBuiltShader(OnePassShader("Test/Keys", MakeNormalPass("A", nullptr)));
    // A reference into the pass itself, so the counts below see what ResolveDeviceStates adds. It
    // is valid only until the shader is destroyed.
    ShaderState& state = FirstPass(shader)->m_State;
    EXPECT_EQ(state.GetDeviceStateCount(), 1u); // key 0 from the build
    // Key 0 is already present, so nothing is created and the result is false. Key 42 is new,
    // gives true and raises the count to 2.
    EXPECT_FALSE(ResolveDeviceStates(state, 0, nullptr, nullptr));
    EXPECT_TRUE(ResolveDeviceStates(state, 42, nullptr, nullptr));
    EXPECT_EQ(state.GetDeviceStateCount(), 2u);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    // A pass whose states depend on no property gets key 0, the same key that the build filled in,
    // so it needs no further device states.
    EXPECT_EQ(ComputeStateKey(ids, nullptr, nullptr), 0);
    ids.push_back(InternPropertyName("_KeyA"));
    ShaderPropertySheet a(kMemShader);
    ShaderPropertySheet b(kMemShader);
    a.SetFloat(ids[0], 1.0f);
    b.SetFloat(ids[0], 1.0f);
    // Two separate sheets with equal values must share a key, so the key depends on the values and
    // not on which sheet holds them. Changing one value to 2 must then give a different key.
    EXPECT_EQ(ComputeStateKey(ids, &a, nullptr), ComputeStateKey(ids, &b, nullptr));
    b.SetFloat(ids[0], 2.0f);
    EXPECT_NE(ComputeStateKey(ids, &a, nullptr), ComputeStateKey(ids, &b, nullptr));
    // Many ids spill from the stack into temporary memory with the same result as the values say.
    for (int i = 0; i < 600; ++i)
        ids.push_back(ids[0]);
    EXPECT_EQ(ComputeStateKey(ids, &a, nullptr), ComputeStateKey(ids, &a, nullptr));
    DestroyTestObject(shader);
}

// The vertex stage has one working variant and two that fail. A single ApplyPass must remove both
// failing ones, choose again after each, and end on the working one.
TEST(PassApplication, FailingVariantsAreRemovedAndTheChoiceRetried)
{
    ScopedShaderTestDevice device;
    SerializedPass serialized = MakeNormalPass("A", nullptr);
    serialized.m_Programs[1].m_SubPrograms.clear();
    serialized.m_Programs[1].m_SubPrograms.push_back(MakeVariant({"GOOD"}));
    serialized.m_Programs[1].m_SubPrograms.push_back(MakeVariant({}, "bad"));
    serialized.m_Programs[1].m_SubPrograms.push_back(MakeVariant({"OTHER"}, "bad"));
    serialized.m_Programs[2].m_SubPrograms.clear();
    // Its keyword set matches neither of the failing sets. A failed set is removed from every
    // stage, so a fragment variant under the empty set would vanish along with the vertex one.
    serialized.m_Programs[2].m_SubPrograms.push_back(MakeVariant({"FRAG"}));
    Shader* shader = CreateBuiltShader(OnePassShader("Test/Retry", serialized));
    ShaderGlobalContext context;
    // Makes {"OTHER"} match as well as the empty set, so both failing variants stand ahead of
    // {"GOOD"}, whose keyword is off. That one is chosen in the end because it is all that is
    // left.
    context.keywords.Enable(ShaderKeywordMap::Create("OTHER"));
    Glimstack::SubProgram* variants[6];
    FirstPass(shader)->ApplyPass(0, nullptr, context, shader, 0, nullptr, variants, nullptr);
    Glimstack::Program* vertex = FirstPass(shader)->m_State.programs[1];
    ASSERT_EQ(vertex->GetSubProgramCount(), 1u); // both failing variants are gone
    EXPECT_EQ(variants[1], vertex->GetSubProgram(0));
    EXPECT_EQ(variants[2], FirstPass(shader)->m_State.programs[2]->GetSubProgram(0));
    DestroyTestObject(shader);
}

// Follows a shader from its first failed apply to the error runtime, and then through the
// shut-down of that runtime. The apply borrows the error shader's variants at once; the shader
// itself is switched over only by ProcessShaderRepairs.
TEST(PassApplication, AStageLeftEmptyFallsBackToTheErrorShaderUntilRepaired)
{
    ScopedShaderTestDevice device;
    Shader* error = CreateErrorShader();
    SerializedPass serialized = MakeNormalPass("A", nullptr);
    serialized.m_Programs[1].m_SubPrograms.clear();
    serialized.m_Programs[1].m_SubPrograms.push_back(MakeVariant({"GOOD"}));
    serialized.m_Programs[1].m_SubPrograms.push_back(MakeVariant({}, "bad"));
    Shader* shader = CreateBuiltShader(OnePassShader("Test/Failing", serialized));
    // The broken variant does not make the build fail; it comes to light only when the pass is
    // applied.
    ASSERT_TRUE(shader->IsSupported());
    ShaderGlobalContext context;
    Glimstack::SubProgram* variants[6];
    // The failed set {} is removed from every stage, which empties the fragment stage.
    FirstPass(shader)->ApplyPass(0, nullptr, context, shader, 0, nullptr, variants, nullptr);
    Pass* errorPass = FirstPass(error);
    // Both stages come from the error pass, although the vertex stage still has {"GOOD"}: the pass
    // falls back as a whole and does not mix its own stages with the error shader's.
    EXPECT_EQ(variants[1], errorPass->m_State.programs[1]->GetSubProgram(0));
    EXPECT_EQ(variants[2], errorPass->m_State.programs[2]->GetSubProgram(0));
    EXPECT_TRUE(shader->IsSupported()); // until the repair point
    // Repairs are held back until this call, so the shader keeps its runtime during the apply that
    // found the failure.
    ProcessShaderRepairs();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetGlimstackShader(), Shader::GetErrorRuntime());
    DestroyTestObject(shader);

    // Graphics shut-down: a shader still on the error runtime forgets it first.
    Shader* unsupported = CreateBuiltShader(OnePassShader("Test/Unsupported", MakeGrabPass(nullptr)));
    ASSERT_EQ(unsupported->GetGlimstackShader(), Shader::GetErrorRuntime());
    // Shaders still pointing at the error runtime must drop it here or they would be left with a
    // dangling pointer. The shader is marked for a rebuild instead. The error Shader object
    // remains and is destroyed by the test at the end.
    CleanupErrorShader();
    EXPECT_EQ(unsupported->GetGlimstackShader(), nullptr);
    EXPECT_TRUE(unsupported->NeedsRebuild());
    DestroyTestObject(unsupported);
    DestroyTestObject(error);
}

// Applies a named and an unnamed grab pass twice each and follows the counters. The named one
// copies only the first time; the unnamed one copies at each use and publishes its result as
// "_GrabTexture".
TEST(PassApplication, GrabPassesCopyNamedOncePerCameraAndUnnamedEveryTime)
{
    ScopedShaderTestDevice device;
    FakeGrabServices services;
    // Registers a pointer to a local object, so it has to be reset to null before the test
    // returns.
    SetGrabPassServices(&services);
    SerializedShader parsed;
    parsed.m_Name = "Test/Grab";
    // Pass 0 is the named grab and pass 1 the unnamed one. The normal pass is never applied; it
    // keeps the shader supported, since grab passes alone would put it on the error runtime.
    parsed.m_SubShaders.push_back(MakeSubShader({MakeGrabPass("_MyGrab"), MakeGrabPass(nullptr), MakeNormalPass("A", nullptr)}));
    Shader* shader = CreateBuiltShader(parsed);
    Glimstack::SubShader& subShader = shader->GetGlimstackShader()->GetSubShader(0);
    ShaderGlobalContext context;
    Glimstack::SubProgram* variants[6];
    // A grab pass binds no programs: ApplyPass returns -1 and leaves the vertex slot null. Two
    // applies still make just one copy.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(subShader.GetPass(0)->ApplyPass(0, nullptr, context, shader, 0, nullptr, variants, nullptr), -1);
    EXPECT_EQ(variants[1], nullptr);
    EXPECT_EQ(services.grabs, 1);
    EXPECT_NE(context.properties.FindTextureEntry(InternPropertyName("_MyGrab")), nullptr);
    for (int i = 0; i < 2; ++i)
        subShader.GetPass(1)->ApplyPass(0, nullptr, context, shader, 1, nullptr, nullptr, nullptr);
    // One copy from the named pass plus two from the unnamed pass.
    EXPECT_EQ(services.grabs, 3);
    EXPECT_EQ(services.released, 1); // the first unnamed texture went back when the second was taken
    const ShaderTextureEntry* grabbed = context.properties.FindTextureEntry(InternPropertyName("_GrabTexture"));
    ASSERT_NE(grabbed, nullptr);
    EXPECT_EQ(grabbed->texEnv.textureID, 77u);
    // Gives back the two textures still held, the named one and the second unnamed one, which
    // brings the count from 1 to 3.
    ReleaseGrabTextures();
    EXPECT_EQ(services.released, 3);

    // No camera: nothing is grabbed.
    services.camera = false;
    subShader.GetPass(1)->ApplyPass(0, nullptr, context, shader, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(services.grabs, 3);
    SetGrabPassServices(nullptr);
    DestroyTestObject(shader);

    // The flags start from 130. The first argument adds 1024, giving 1154, the second adds 4,
    // giving 134, and both together give 1158.
    EXPECT_EQ(ComputeGrabTextureFlags(false, false), 130u);
    EXPECT_EQ(ComputeGrabTextureFlags(true, false), 1154u);
    EXPECT_EQ(ComputeGrabTextureFlags(false, true), 134u);
    EXPECT_EQ(ComputeGrabTextureFlags(true, true), 1158u);
}

// Checks a texture against what the sampler expects, in both directions of mismatch and then with
// a match. On the first mismatch the id bound is that of the default texture for the same
// dimension, not 9.
TEST(PassApplication, MultisampleMismatchBindsTheDefaultTexture)
{
    TexEnvValue texture;
    texture.textureID = 9;
    texture.dimension = 2;
    GfxTextureBinding binding;
    LogCapture log;
    CheckMultisampleBinding(texture, 1, 2, true, &binding);
    EXPECT_TRUE(log.Contains("A non-multisampled texture being bound to a multisampled sampler."));
    EXPECT_EQ(binding.texture.m_ID, GetDefaultTexEnv(2)->textureID);
    // On a mismatch the binding's flag follows the texture that was passed in, not the sampler: 0
    // here, and 1 in the opposite case below.
    EXPECT_EQ(binding.multisampled, 0);
    texture.multisampled = 1;
    CheckMultisampleBinding(texture, 1, 2, false, &binding);
    EXPECT_TRUE(log.Contains("A multisampled texture being bound to a non-multisampled sampler."));
    EXPECT_EQ(binding.multisampled, 1);
    // Emptied so that the check below proves a matching pair logs nothing.
    log.Clear();
    CheckMultisampleBinding(texture, 1, 2, true, &binding);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(binding.texture.m_ID, 9u);
    EXPECT_EQ(binding.index, 1);
    EXPECT_EQ(binding.samplerIndex, 2);
}

// Sets the time to 10 and reads the derived vectors back by name from the device's built-in
// parameters.
TEST(PassApplication, TimeValues)
{
    ScopedShaderTestDevice device;
    SetShaderTimeValues(10.0f);
    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    auto vector = [&values](const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
        return values.vectors[index];
    };
    // The components are multiples of the time: 10 / 20 = 0.5 in the first and 10 * 3 = 30 in the
    // last. "_PiTime" wraps at pi, so its second component is 2 * 10 reduced by whole multiples of
    // pi.
    EXPECT_FLOAT_EQ(vector("_Time")[0], 0.5f);
    EXPECT_FLOAT_EQ(vector("_Time")[3], 30.0f);
    EXPECT_FLOAT_EQ(vector("_SinTime")[3], std::sin(10.0f));
    EXPECT_FLOAT_EQ(vector("_PiTime")[1], std::fmod(20.0f, 3.1415927f));
    // Without a time manager the delta time is 0, clamped to 0.005 (the last time uses it unclamped).
    EXPECT_FLOAT_EQ(vector("korva_DeltaTime")[0], 0.005f);
    // The reciprocal of the clamped delta: 1 / 0.005 = 200. The clamp keeps this division away
    // from zero.
    EXPECT_FLOAT_EQ(vector("korva_DeltaTime")[1], 200.0f);
    EXPECT_FLOAT_EQ(vector("_LastTime")[1], 10.0f);
    EXPECT_EQ(values.dirty, 1);
}

namespace
{
// A vertex variant for "INSTANCING_ON" whose per-instance values sit in one 80-byte struct of a
// "KorvaInstancing" buffer: a matrix at 0 and a colour at 64, so an instance ends 80 bytes after its start.
SerializedSubProgram MakeInstancedVertexVariant()
{
    SerializedSubProgram variant = MakeVariant({"INSTANCING_ON"});
    // 160 bytes hold two 80-byte structs, which agrees with the array size of 2 given to the
    // struct parameter below.
    variant.AddConstantBuffer(core::string("KorvaInstancing_WarmProps"), 160);
    variant.AddStructParam(core::string("WarmProps"), 0, 2, 80);
    // The "WarmProps." prefix ties a member to its struct. The matrix takes bytes 0 to 63, and the
    // colour's four floats fill 64 to 79.
    variant.AddMatrixParam(core::string("WarmProps.korva_ObjectToWorldArray"), 0, 0, 0, 4);
    variant.AddVectorParam(core::string("WarmProps._Color"), 64, 0, 0, 4);
    return variant;
}
} // namespace

// Warms up a collection with a plain, an instanced and an unmatched variant, and compares the
// instance counts of the draws and of the buffer binds with the expected lists. A draw count of 0
// stands for the plain, non-instanced draw.
TEST(ShaderWarmUp, EachPassOnceAndInstancedInSteps)
{
    struct Case
    {
        const char* what;
        int renderer; // the kind the instancing capabilities are computed for
        std::vector<int> draws;
        std::vector<int> binds;
    };
    // Buffers of at most 8064 bytes hold (8064 - 64) / 80 = 100 instances. The per-draw sized layout uploads its
    // buffers bound for all 100, then binds each step and 0 at the end; kind 8 sizes no buffers per draw, so the
    // instanced variant is drawn once like the plain one.
    const Case kCases[] = {
        {"per-draw sized", kGfxRendererOpenGLES3x, {0, 32, 64, 96, 100}, {100, 32, 64, 96, 100, 0}},
        {"fixed buffers", kGfxRendererOpenGLES20, {0, 0}, {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ScopedShaderTestDevice device;
        GetGraphicsCaps().shaderFeatures |= 1u << 11;
        // The instancing limits are global. They are computed before the shader is built and reset
        // at the end of each case, so neither the next case nor a later test inherits them.
        Instancing::ComputeCaps(true, 8064, c.renderer);
        SerializedPass instanced = MakeNormalPass("I", "ForwardBase");
        // Added beside the plain vertex variant that the pass already has, so the same pass can be
        // drawn both ways.
        instanced.m_Programs[1].m_SubPrograms.push_back(MakeInstancedVertexVariant());
        instanced.m_HasInstancingVariant = true;
        SerializedShader parsed;
        parsed.m_Name = "Test/Warm";
        parsed.m_SubShaders.push_back(MakeSubShader({instanced}));
        Shader* shader = CreateBuiltShader(parsed);

        ShaderVariantCollection collection;
        ShaderVariantCollection::Variant plain;
        plain.passType = kShaderLightModeForwardBase;
        ShaderVariantCollection::Variant withInstancing = plain;
        withInstancing.keywords.Enable(kShaderKeywordInstancingOn);
        // No pass of the shader has this pass type, so it must add no draw; the expected lists
        // contain only the plain and the instanced draws.
        ShaderVariantCollection::Variant beyond = plain;
        beyond.passType = 15;
        collection.m_Shaders[PPtr<Shader>(shader)] = {plain, withInstancing, beyond};
        collection.WarmUp();
        EXPECT_EQ(device->drawInstanceCounts, c.draws);
        EXPECT_EQ(device->boundInstanceCounts, c.binds);
        EXPECT_EQ(device->CountCalls("BeginFrame"), 1);
        // A collection that is already warm does no further work, so the number of draws must stay
        // as it was.
        collection.WarmUp();
        EXPECT_EQ(device->drawInstanceCounts.size(), c.draws.size());
        Instancing::ComputeCaps(false, 0, 0);
        DestroyTestObject(shader);
    }
}

// Two situations in which warming up must not draw: a null renderer, and a subshader whose LOD is
// over the global maximum.
TEST(ShaderWarmUp, NothingOnRendererKind4OrAboveTheMaximumLOD)
{
    {
        // The inner block ends this device's lifetime before the second device is created.
        ScopedShaderTestDevice device(kGfxRendererNull);
        SerializedShader parsed;
        parsed.m_Name = "Test/WarmNull";
        parsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("A", "ForwardBase")}));
        Shader* shader = CreateBuiltShader(parsed);
        ShaderVariantCollection collection;
        collection.m_Shaders[PPtr<Shader>(shader)] = {
            ShaderVariantCollection::Variant{ShaderKeywordSet(), kShaderLightModeForwardBase}};
        collection.WarmUp();
        // The collection counts as warmed up although nothing was drawn, so callers waiting for it
        // are not held up on this renderer.
        EXPECT_TRUE(collection.IsWarmedUp());
        EXPECT_TRUE(device->drawInstanceCounts.empty());
        EXPECT_EQ(device->CountCalls("SetShadersThreadable"), 0);
        DestroyTestObject(shader);
    }
    ScopedShaderTestDevice device;
    SerializedShader parsed;
    parsed.m_Name = "Test/WarmLOD";
    parsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("A", "ForwardBase")}, 500));
    Shader* shader = CreateBuiltShader(parsed);
    // The subshader's LOD of 500 exceeds 400, which rules out the only subshader. The limit is
    // global, so it is put back to INT_MAX below for the tests that follow.
    SetGlobalMaximumLOD(400);
    ShaderVariantCollection collection;
    collection.m_Shaders[PPtr<Shader>(shader)] = {
        ShaderVariantCollection::Variant{ShaderKeywordSet(), kShaderLightModeForwardBase}};
    collection.WarmUp();
    EXPECT_TRUE(device->drawInstanceCounts.empty());
    SetGlobalMaximumLOD(INT_MAX);
    DestroyTestObject(shader);
}

// Same copying rules as without a cache, but the textures are taken beforehand by
// PrepareGrabTexture and the pixels are copied only when the passes are applied.
TEST(PassApplication, PreparedGrabsCopyUnnamedAtEveryUseAndNamedOnce)
{
    ScopedShaderTestDevice device;
    FakeGrabServices services;
    SetGrabPassServices(&services);
    SerializedShader parsed;
    parsed.m_Name = "Test/GrabCache";
    parsed.m_SubShaders.push_back(MakeSubShader({MakeGrabPass("_Named"), MakeGrabPass(nullptr), MakeNormalPass("A", nullptr)}));
    Shader* shader = CreateBuiltShader(parsed);
    Glimstack::SubShader& subShader = shader->GetGlimstackShader()->GetSubShader(0);
    ShaderPropertySheet mainGlobal(kMemShader);
    GrabPassCache cache;
    ASSERT_TRUE(cache.PrepareGrabTexture(*subShader.GetPass(0), mainGlobal));
    ASSERT_TRUE(cache.PrepareGrabTexture(*subShader.GetPass(1), mainGlobal));
    EXPECT_EQ(services.grabs, 0); // preparing takes textures without copying
    EXPECT_EQ(cache.Find(InternPropertyName("_GrabTexture"))->state, 1);
    // Preparing already publishes the named texture in the sheet passed in, before it holds any
    // pixels. The apply calls below publish into the context's own properties.
    EXPECT_NE(mainGlobal.FindTextureEntry(InternPropertyName("_Named")), nullptr);
    ShaderGlobalContext context;
    for (int i = 0; i < 2; ++i)
    {
        subShader.GetPass(0)->ApplyPass(0, nullptr, context, shader, 0, &cache, nullptr, nullptr);
        subShader.GetPass(1)->ApplyPass(0, nullptr, context, shader, 1, &cache, nullptr, nullptr);
    }
    EXPECT_EQ(services.grabs, 3); // named once, unnamed at both uses
    EXPECT_NE(context.properties.FindTextureEntry(InternPropertyName("_GrabTexture")), nullptr);
    // Textures go back through the registered services, so this must happen before the services
    // are unset.
    ReleaseGrabTextures();
    SetGrabPassServices(nullptr);
    DestroyTestObject(shader);
}

// Puts twelve failing variants ahead of a working one to reach the limit on retries within a
// single apply.
TEST(PassApplication, TenFailedRetriesUseTheErrorShader)
{
    ScopedShaderTestDevice device;
    Shader* error = CreateErrorShader();
    SerializedPass serialized = MakeNormalPass("A", nullptr);
    serialized.m_Programs[1].m_SubPrograms.clear();
    serialized.m_Programs[1].m_SubPrograms.push_back(MakeVariant({"BASE"}));
    static const char* const kNames[] = {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12"};
    ShaderGlobalContext context;
    for (const char* name : kNames)
    {
        serialized.m_Programs[1].m_SubPrograms.push_back(MakeVariant({name}, "bad"));
        // With all twelve keywords on, each failing variant matches better than {"BASE"}, so the
        // working one is not reached before the limit.
        context.keywords.Enable(ShaderKeywordMap::Create(name));
    }
    Shader* shader = CreateBuiltShader(OnePassShader("Test/TenRetries", serialized));
    Glimstack::SubProgram* variants[6];
    FirstPass(shader)->ApplyPass(0, nullptr, context, shader, 0, nullptr, variants, nullptr);
    // The error shader's variant is used even though {"BASE"} is still there, because the search
    // gives up after ten failures. Of 13 vertex variants, 13 - 10 = 3 remain.
    EXPECT_EQ(variants[1], FirstPass(error)->m_State.programs[1]->GetSubProgram(0));
    // Ten failing variants were tried and removed; the two left were never reached.
    EXPECT_EQ(FirstPass(shader)->m_State.programs[1]->GetSubProgramCount(), 3u);
    ProcessShaderRepairs(); // a re-check: the subshader still has a usable pass
    EXPECT_TRUE(shader->IsSupported());
    DestroyTestObject(shader);
    DestroyTestObject(error);
}
