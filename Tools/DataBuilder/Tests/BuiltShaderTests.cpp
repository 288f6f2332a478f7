// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Tests/CheckScenes/TextureCheckScene.h"
#include "Tools/DataBuilder/EffectTextures.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"
#include "Tools/DataBuilder/Tests/DataBuilderTest.h"

// Compares the shaders and effect textures that the data builder makes with tables of what the
// runtime expects of them. The first test reads them back from a written data folder, through the
// script mapper, the canvas's default materials and the preload list. The others call the
// builder's functions on objects in memory and look at the shader's parsed form or the texture's
// texels. Program entries, keyword numbers and property order are written out here, so a change to
// them in the builder has to be made in these tables too.
TEST_F(DataBuilderTest, TheScriptMapperFindsTheAlwaysIncludedUIShadersByName)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    ScriptMapper* mapper = static_cast<ScriptMapper*>(LoadWrittenManager(kManagerScriptMapper));
    ASSERT_NE(mapper, nullptr);
    EXPECT_TRUE(mapper->Is<ScriptMapper>());
    // The mapper's references point into the managers' assets file, which the player reads from the Data folder.
    const core::string previousFolder = FileSystem::SetCurrentDirectory(m_Data.c_str());
    PathNamePersistentManager& persistent = *GetPersistentManager();
    // The managers' assets file numbers its objects from the preload list, 1, on to the seven
    // shaders, 2 to 8. The same numbers are expected again in the preload list below, so a shader
    // added to the file changes both places.
    for (const auto& [name, localID] :
         {std::pair{kUIDefaultShaderName, 2}, std::pair{kUIDefaultETC1ShaderName, 3}, std::pair{kBlitCopyShaderName, 4},
          std::pair{kGUITextureClipShaderName, 5}, std::pair{kGUITextureClipTextShaderName, 6},
          std::pair{kScreenSpaceShadowShaderName, 7}, std::pair{kGUITextureShaderName, 8}})
    {
        SCOPED_TRACE(name);
        Shader* shader = mapper->FindShader(core::string(name));
        ASSERT_NE(shader, nullptr);
        // Comparing instance IDs shows that the mapper gives the very object stored in the file
        // under that local ID, not just some shader of the same name.
        EXPECT_EQ(shader->GetInstanceID(), persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, localID));
        EXPECT_STREQ(shader->GetName(), name);
        m_Loaded.push_back(shader);
    }
    EXPECT_EQ(mapper->FindShader(core::string("UI/Unknown")), nullptr);
    // The canvas's default materials take these shaders through the mapper in its slot.
    SetManagerInTable(kManagerScriptMapper, mapper);
    // Materials made earlier in the process could hold shaders from another mapper, so they are
    // dropped before the getters below run.
    UI::Canvas::ForgetDefaultCanvasMaterials();
    // Both getters run while this list is built, before the first pass through the body, so the
    // mapper has to be in its slot by now.
    for (const auto& [material, shaderName, materialName] :
         {std::tuple{UI::Canvas::GetDefaultCanvasMaterial(), kUIDefaultShaderName, "Default UI Material"},
          std::tuple{UI::Canvas::GetETC1SupportedCanvasMaterial(), kUIDefaultETC1ShaderName, "ETC1 Supported UI Material"}})
    {
        SCOPED_TRACE(materialName);
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->GetName(), materialName);
        ASSERT_NE(material->GetShader(), nullptr);
        EXPECT_STREQ(material->GetShader()->GetName(), shaderName);
        m_Loaded.push_back(material);
    }
    // The materials refer to shaders of a file that is unloaded below, so the canvas must not keep
    // them for later tests.
    UI::Canvas::ForgetDefaultCanvasMaterials();
    // The preload list names all of them, so that start-up loads them with the managers.
    Object* preload = InstanceIDToObject(persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 1));
    ASSERT_NE(preload, nullptr);
    // The static_cast below checks nothing itself, so the type is settled here first.
    ASSERT_TRUE(preload->Is<PreloadData>());
    m_Loaded.push_back(preload);
    std::vector<InstanceID> listed;
    for (const PPtr<Object>& asset : static_cast<PreloadData*>(preload)->m_Assets)
        listed.push_back(asset.GetInstanceID());
    // Comparing whole vectors fixes the order and the count as well: a shader listed twice, left
    // out or moved fails. The list itself, local ID 1, is not among its own entries.
    EXPECT_EQ(listed, (std::vector<InstanceID>{persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 2),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 3),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 4),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 5),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 6),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 7),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 8)}));
    persistent.UnloadFile(kGlobalManagerAssetsFileName, true);
    // The current folder is not tied to this test's lifetime, so it is put back for whatever runs
    // next.
    FileSystem::SetCurrentDirectory(previousFolder.c_str());
}

// Each effect shader has the passes its effect draws by number and declares the properties the effect sets; every
// pass draws over the whole target (no depth test, no depth writes, no culling) from its own program blob entry.
TEST(EffectShaders, HaveTheirEffectsPassesAndProperties)
{
    // One row per effect shader. The properties stand in the order the shader declares them,
    // because the lists are compared as a whole.
    const struct
    {
        // A std::string because some names are put together from a prefix and a number, and so
        // that == compares text, not pointers.
        std::string name;
        size_t passes;
        std::vector<std::string> properties;
    } cases[] = {
        {kBlitCopyShaderName, 1, {"_MainTex"}},
        {kBlurOptimizedShaderName, 5, {"_MainTex", "_Parameter"}},
        {kBloomOptimizedShaderName, 6, {"_MainTex", "_Parameter", "_Bloom"}},
        {kConeTapBlurShaderName, 1, {"_MainTex"}},
        {kGrayscaleShaderName, 1, {"_MainTex", "_RampTex", "_RampOffset"}},
        {kSepiaToneShaderName, 1, {"_MainTex"}},
        {kColorCorrectionRampShaderName, 1, {"_MainTex", "_RampTex"}},
        {kTwirlShaderName, 1, {"_MainTex", "_Rotation", "_CentreRadius", "_Angle"}},
        {kVortexShaderName, 1, {"_MainTex", "_Rotation", "_CentreRadius", "_Angle"}},
        {std::string(kAntialiasingShaderPrefix) + "1",
         1,
         {"_MainTex", "_EdgeThresholdMin", "_EdgeThreshold", "_EdgeSharpness", "_OffsetScale", "_BlurRadius"}},
        {std::string(kAntialiasingShaderPrefix) + "4",
         2,
         {"_MainTex", "_EdgeThresholdMin", "_EdgeThreshold", "_EdgeSharpness", "_OffsetScale", "_BlurRadius"}},
        {std::string(kAntialiasingShaderPrefix) + "6",
         3,
         {"_MainTex", "_EdgeThresholdMin", "_EdgeThreshold", "_EdgeSharpness", "_OffsetScale", "_BlurRadius"}},
        {kSeparableBlurShaderName, 1, {"_MainTex", "_BlurStep"}},
        {kUnsharpCompositeShaderName, 1, {"_MainTex", "_BlurredTex", "_Intensity", "_Threshold"}},
        {kStretchLuminanceShaderName, 1, {"_MainTex"}},
        {kStretchReduceShaderName, 1, {"_MainTex"}},
        {kStretchAdaptShaderName, 1, {"_MainTex", "_LuminanceTex", "_AdaptationParameters"}},
        {kStretchApplyShaderName, 1, {"_MainTex", "_AdaptedTex"}},
        {kCreaseDepthShaderName, 1, {"_MainTex"}},
        {kCreaseApplyShaderName, 1, {"_MainTex", "_SharpDepthTex", "_BlurredDepthTex", "_Intensity"}},
        {kMotionBlurShaderName, 1, {"_MainTex", "_NewImageWeight"}},
        {kFisheyeShaderName, 1, {"_MainTex", "_Bulge"}},
        {kScreenOverlayShaderName, 5, {"_MainTex", "_OverlayTex", "_OverlayTransform", "_Intensity"}},
        {kEdgeDetectionShaderName,
         5,
         {"_MainTex", "_EdgeSensitivity", "_BackgroundFade", "_EdgeSampleDistance", "_BackgroundColour", "_EdgeExponent",
          "_Threshold"}},
        {kTiltShiftShaderName, 9, {"_MainTex", "_MaxBlurRadius", "_SharpArea", "_BlurredTex"}},
        {kVignetteShaderName, 1, {"_MainTex", "_Intensity", "_EdgeBlur", "_EdgeBlurredTex"}},
        {kChromaticAberrationShaderName,
         3,
         {"_MainTex", "_LateralAberration", "_AxialAberration", "_AberrationDistance", "_LuminanceDependency"}},
        {kFilmGrainShaderName,
         3,
         {"_MainTex", "_NoiseTex", "_ChannelAmounts", "_ChannelTiling", "_MidGrey", "_GrainAmounts", "_FrameNumber"}},
        {kFilmGrainAdvancedShaderName,
         5,
         {"_MainTex", "_NoiseTex", "_ChannelAmounts", "_ChannelTiling", "_MidGrey", "_GrainAmounts", "_FrameNumber"}},
        {kNoiseScratchesMonoShaderName,
         1,
         {"_MainTex", "_GrainTex", "_ScratchTex", "_GrainPlacement", "_ScratchPlacement", "_Intensity"}},
        {kNoiseScratchesColourShaderName,
         1,
         {"_MainTex", "_GrainTex", "_ScratchTex", "_GrainPlacement", "_ScratchPlacement", "_Intensity"}},
        {kColourLookupShaderName, 2, {"_MainTex", "_LookupVolume", "_LookupScale", "_LookupOffset"}},
        {kCurvesSimpleShaderName, 1, {"_MainTex", "_CurvesTex", "_Saturation"}},
        {kCurvesDepthShaderName, 1, {"_MainTex", "_CurvesTex", "_Saturation", "_DepthBlendTex", "_DepthCurvesTex"}},
        {kCurvesSelectiveShaderName, 1, {"_MainTex", "_SelectedColour", "_ReplacementColour"}},
    };
    // One shader object serves all the rows, so each build must replace the whole parsed form:
    // passes or properties left from the row before would fail the counts.
    auto* shader = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(shader, nullptr);
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.name);
        EXPECT_TRUE(IsEffectShaderName(expected.name));
        // Stops the test on failure, since the parsed form read next would not be this row's.
        ASSERT_TRUE(BuildEffectShader(*shader, expected.name));
        const SerializedShader& parsed = *shader->GetParsedForm();
        EXPECT_EQ(parsed.m_Name.c_str(), expected.name);
        std::vector<std::string> properties;
        for (const SerializedProperty& property : parsed.m_PropInfo.m_Props)
            properties.push_back(property.m_Name.c_str());
        EXPECT_EQ(properties, expected.properties);
        // The counts are asserted, not just expected, because the lines after them index into
        // these vectors.
        ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
        const std::vector<SerializedPass>& passes = parsed.m_SubShaders[0].m_Passes;
        ASSERT_EQ(passes.size(), expected.passes);
        // Only the accumulation blur blends its output (source alpha, one minus source alpha) over the target.
        const bool blended = expected.name == kMotionBlurShaderName;
        for (size_t pass = 0; pass < passes.size(); ++pass)
        {
            // 5 and 10 are the source alpha and one minus source alpha factors. The pair 1 and 0
            // lets a pass replace what the target held.
            EXPECT_EQ(passes[pass].m_State.rtBlend[0].srcBlend.val, blended ? 5.0f : 1.0f);
            EXPECT_EQ(passes[pass].m_State.rtBlend[0].destBlend.val, blended ? 10.0f : 0.0f);
            // 8 is the comparison "always", so depth already in the target cannot hide any part of
            // the effect. The state values are floats, but small whole numbers like these compare
            // exactly.
            EXPECT_EQ(passes[pass].m_State.zTest.val, 8.0f);
            EXPECT_EQ(passes[pass].m_State.zWrite.val, 0.0f);
            EXPECT_EQ(passes[pass].m_State.culling.val, 0.0f);
            for (int stage : {1, 2})
            {
                // One program per stage: the effect shaders have no keyword variants, so a pass is
                // chosen by its number alone.
                ASSERT_EQ(passes[pass].m_Programs[stage].m_SubPrograms.size(), 1u);
                // Both stages of a pass share the blob entry with the pass's number: the nine
                // tilt-shift passes use entries 0 to 8. A pass put in the middle moves the entries
                // of all that follow.
                EXPECT_EQ(passes[pass].m_Programs[stage].m_SubPrograms[0].m_BlobIndex, pass);
            }
        }
    }
    // The lookup volume is a 3D texture property.
    ASSERT_TRUE(BuildEffectShader(*shader, kColourLookupShaderName));
    // Index 1 is "_LookupVolume", which follows "_MainTex" in this shader's row above.
    EXPECT_EQ(shader->GetParsedForm()->m_PropInfo.m_Props[1].m_DefTexture.m_TexDim, 3);
    // Puts a known shader in place for the refusals below, which must leave exactly this name
    // behind.
    ASSERT_TRUE(BuildEffectShader(*shader, std::string(kAntialiasingShaderPrefix) + "6"));
    // Names that are no effect shader's leave the shader as it was.
    for (const std::string name : {"Korva/Colour", "Korva/Effects/Antialiasing7", "Korva/Effects/Antialiasing",
                                   "Korva/Effects/Blur", "Korva/Textures/GrainNoise"})
    {
        SCOPED_TRACE(name);
        // The list has the antialiasing prefix with no number and with one that has no shader, so
        // a test of the prefix alone would not pass here.
        EXPECT_FALSE(IsEffectShaderName(name));
        // The builder has to refuse a name before it writes to the shader; the next check would
        // catch a changed name.
        EXPECT_FALSE(BuildEffectShader(*shader, name));
        EXPECT_STREQ(shader->GetParsedForm()->m_Name.c_str(), "Korva/Effects/Antialiasing6");
    }
    DeleteObjectInstance(shader);
}

// The effects' data textures are made by code, the same texels every build: the noise spreads over all values, the
// grain lies around mid-grey, the scratches are black but for a few bright columns.
TEST(EffectTextures, AreMadeByCodeAndReproducible)
{
    // A texture's name and its edge length in texels, which holds for width and height alike.
    struct Case
    {
        const char* name;
        int size;
    };
    for (const Case& c :
         {Case{kGrainNoiseTextureName, 64}, Case{kFilmGrainTextureName, 128}, Case{kFilmScratchesTextureName, 128}})
    {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<ColorRGBA32>> builds;
        // Two builds into separate textures: a generator seeded from the clock, or one that
        // carries its state from one build to the next, would give different texels.
        for (int build = 0; build < 2; ++build)
        {
            Texture2D* texture = CreateTexture2D(kMemBaseObject, 0);
            ASSERT_TRUE(BuildEffectTexture(*texture, c.name));
            EXPECT_EQ(texture->GetDataWidth(), c.size);
            EXPECT_EQ(texture->GetDataHeight(), c.size);
            EXPECT_STREQ(texture->GetName(), c.name);
            std::vector<ColorRGBA32> texels(static_cast<size_t>(c.size * c.size));
            // A failed read ends the test, as the checks below would otherwise judge a buffer that
            // the texture never filled.
            ASSERT_TRUE(texture->GetPixels32(0, 0, c.size, c.size, 0, texels.data(), 0));
            // The texels are copied out, so they outlive the texture deleted next.
            builds.push_back(texels);
            DeleteObjectInstance(texture);
        }
        EXPECT_EQ(builds[0], builds[1]);
        // Counts of texels in the lowest quarter (red below 64) and the highest quarter (red from
        // 192) of the value range. Only red is used to judge the spread.
        int low = 0;
        int high = 0;
        for (const ColorRGBA32& texel : builds[0])
        {
            low += texel.r < 64 ? 1 : 0;
            high += texel.r >= 192 ? 1 : 0;
        }
        // 64 × 64 gives 4096 texels, 128 × 128 gives 16384. For the film grain the bound is then
        // 16384 × 3 / 10 = 4915, between the 4096 expected of it and the 8192 of uniform noise.
        const int total = c.size * c.size;
        if (std::string(c.name) == kGrainNoiseTextureName)
        {
            // Uniform noise puts about 1024 of its 4096 texels in each outer quarter. Asking for
            // more than 512 leaves room for chance, yet fails noise that gathers in the middle.
            EXPECT_GT(low, total / 8);
            EXPECT_GT(high, total / 8);
        }
        else if (std::string(c.name) == kFilmGrainTextureName)
            EXPECT_LT(low + high, total * 3 / 10); // a quarter expected, against half for uniform noise
        else
        {
            // More than 12288 of the 16384 texels must be dark, while a single bright one is
            // enough to show that there are scratches.
            EXPECT_GT(low, total * 3 / 4);
            EXPECT_GT(high, 0);
        }
    }
    Texture2D* texture = CreateTexture2D(kMemBaseObject, 0);
    // The film grain shader's name is easily taken for the film grain texture's; the texture
    // builder must refuse it.
    EXPECT_FALSE(BuildEffectTexture(*texture, kFilmGrainShaderName));
    DeleteObjectInstance(texture);
}

// The colour shader's base and additive passes take their light's shadow in variants chosen by "SHADOWS_DEPTH"
// (keyword 5) or, for point lights, "SHADOWS_CUBE" (7), with "SHADOWS_SOFT" (8) and, for the base pass's cascades,
// "SHADOWS_SPLIT_SPHERES" (9) and, for one cascade, "SHADOWS_SINGLE_CASCADE" (10); the caster pass draws cube faces
// with "SHADOWS_CUBE"; the base pass reads the screen-space mask with "SHADOWS_SCREEN" (6); the additive pass has
// spot light ("SPOT", 0) and point cookie ("POINT_COOKIE", 4) variants with their shadows, both passes a directional
// cookie one ("DIRECTIONAL_COOKIE", 2); from program entries 3 on.
TEST(ColourShader, BaseAndAdditivePassesHaveShadowedVariants)
{
    auto* shader = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(shader, nullptr);
    BuildColourShader(*shader);
    // A reference into the shader's own parsed form, valid only until the shader is built again or
    // deleted at the end of the test.
    const SerializedSubShader& lit = shader->GetParsedForm()->m_SubShaders[0];
    // A variant's program blob entry and the numbers of exactly those keywords that select it; an
    // empty list is the plain variant.
    struct Expected
    {
        uint32_t entry;
        std::vector<int> keywords;
    };
    // The three passes share one numbering of program entries, which is why each table has gaps:
    // together they use every entry from 0 to 29 once. A new variant therefore needs an entry that
    // none of the three has. As an example, {8, {5, 8, 9}} is the soft depth shadow with split
    // spheres.
    const std::vector<Expected> base = {{0, {}},        {3, {5}},         {5, {5, 8}},      {7, {5, 9}},
                                        {8, {5, 8, 9}}, {12, {6}},        {20, {2}},        {21, {2, 6}},
                                        {22, {11}},     {23, {11, 6}},    {24, {11, 5}},    {25, {13}},
                                        {26, {5, 10}},  {27, {5, 8, 10}}, {28, {5, 9, 10}}, {29, {5, 8, 9, 10}}};
    // "SHADOWS_SOFT" (8) comes only together with a shadow map keyword: {15, {0, 5, 8}} is a spot
    // light with a soft depth shadow, {18, {4, 7, 8}} a point cookie with a soft cube shadow.
    const std::vector<Expected> add = {{1, {}},      {4, {5}},        {6, {5, 8}}, {9, {7}},     {10, {7, 8}},    {13, {0}},
                                       {14, {0, 5}}, {15, {0, 5, 8}}, {16, {4}},   {17, {4, 7}}, {18, {4, 7, 8}}, {19, {2}}};
    const std::vector<Expected> caster = {{2, {}}, {11, {7}}};
    // Pass 0 is the base pass, 1 the additive pass and 2 the shadow caster, the order in which the
    // table is picked below.
    for (int pass : {0, 1, 2})
    {
        // The three cull back faces (2) and leave the stencil test off (every comparison "always", 8).
        const SerializedShaderState& state = lit.m_Passes[pass].m_State;
        EXPECT_EQ(state.culling.val, 2.0f) << pass;
        for (const SerializedStencilOp* stencil : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            EXPECT_EQ(stencil->comp.val, 8.0f) << pass;
        for (int stage : {1, 2})
        {
            // Pass and stage as one number in the failure message: 12 is pass 1, stage 2.
            SCOPED_TRACE(pass * 10 + stage);
            const std::vector<Expected>& expected = pass == 0 ? base : pass == 1 ? add : caster;
            const std::vector<SerializedSubProgram>& variants = lit.m_Passes[pass].m_Programs[stage].m_SubPrograms;
            // Ends the test on a mismatch, so the loop cannot index past the end of the expected
            // table.
            ASSERT_EQ(variants.size(), expected.size());
            for (size_t v = 0; v < variants.size(); ++v)
            {
                // Variants are matched by position, so their order in the pass has to follow the
                // table as well.
                EXPECT_EQ(variants[v].m_BlobIndex, expected[v].entry);
                // The count and the keywords checked one by one prove the exact set together: a
                // variant with 5, 8 and 9 where {5, 8} is expected has both keywords but counts 3.
                EXPECT_EQ(variants[v].m_KeywordSet.Count(), static_cast<int>(expected[v].keywords.size()));
                for (int keyword : expected[v].keywords)
                    EXPECT_TRUE(variants[v].m_KeywordSet.IsEnabled(keyword));
            }
        }
    }
    DeleteObjectInstance(shader);
}

// Builds both clip shaders, each into a new object, and holds them to the same properties and
// state: only their names differ here.
TEST(GUIClipShaders, DeclareTheirPropertiesBlendWithoutDepthAndHaveOneProgramPerStage)
{
    for (const char* name : {kGUITextureClipShaderName, kGUITextureClipTextShaderName})
    {
        SCOPED_TRACE(name);
        auto* shader = static_cast<Shader*>(
            Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(shader, nullptr);
        ASSERT_TRUE(BuildGUIClipShader(*shader, name));
        const SerializedShader& parsed = *shader->GetParsedForm();
        EXPECT_STREQ(parsed.m_Name.c_str(), name);
        std::vector<std::string> properties;
        for (const SerializedProperty& property : parsed.m_PropInfo.m_Props)
            properties.push_back(property.m_Name.c_str());
        EXPECT_EQ(properties, (std::vector<std::string>{"_MainTex", "_Color", "_ManualTex2SRGB"}));
        ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
        ASSERT_EQ(parsed.m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_State.zTest.val, 8.0f);
        EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
        // Source alpha (5) and one minus source alpha (10): the GUI is blended over what is
        // already drawn.
        EXPECT_EQ(pass.m_State.rtBlend[0].srcBlend.val, 5.0f);
        EXPECT_EQ(pass.m_State.rtBlend[0].destBlend.val, 10.0f);
        for (int stage : {1, 2})
            EXPECT_EQ(pass.m_Programs[stage].m_SubPrograms.size(), 1u) << stage;
        DeleteObjectInstance(shader);
    }
    auto* other = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(other, nullptr);
    // A real shader name from another family: the clip builder must answer only to its own two
    // names.
    EXPECT_FALSE(BuildGUIClipShader(*other, kUIDefaultShaderName));
    DeleteObjectInstance(other);
}

// The screen-space shadow collector: a hard subshader 0 and a soft one tagged "ShadowmapFilter" = "PCF_SOFT", each one
// pass over the whole target whose variants are chosen by "SHADOWS_DEPTH" (5) with or without "SHADOWS_SPLIT_SPHERES"
// (9) and "SHADOWS_SINGLE_CASCADE" (10): the hard programs are entries 0, 1, 4 and 5, the soft ones 2, 3, 6 and 7.
TEST(ColourShader, TheScreenSpaceShadowCollectorHasAHardAndASoftSubShader)
{
    auto* shader = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(shader, nullptr);
    BuildScreenSpaceShadowShader(*shader);
    const SerializedShader& parsed = *shader->GetParsedForm();
    EXPECT_STREQ(parsed.m_Name.c_str(), kScreenSpaceShadowShaderName);
    // Asserted because both subshaders are indexed below.
    ASSERT_EQ(parsed.m_SubShaders.size(), 2u);
    const ShaderTagID filter = ShaderTagID::Init("ShadowmapFilter");
    // The hard subshader has no such tag at all, so the tag's presence is what tells the two
    // apart.
    EXPECT_EQ(parsed.m_SubShaders[0].m_Tags.tags.count(filter), 0u);
    // Asserted first, since at() has nothing to return for a missing key.
    ASSERT_EQ(parsed.m_SubShaders[1].m_Tags.tags.count(filter), 1u);
    EXPECT_EQ(parsed.m_SubShaders[1].m_Tags.tags.at(filter), ShaderTagID::Init("PCF_SOFT"));
    for (uint32_t sub = 0; sub < 2; ++sub)
    {
        ASSERT_EQ(parsed.m_SubShaders[sub].m_Passes.size(), 1u);
        const SerializedPass& pass = parsed.m_SubShaders[sub].m_Passes[0];
        EXPECT_EQ(pass.m_State.zTest.val, 8.0f);
        EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
        EXPECT_EQ(pass.m_State.culling.val, 0.0f);
        for (int stage : {1, 2})
        {
            const std::vector<SerializedSubProgram>& variants = pass.m_Programs[stage].m_SubPrograms;
            ASSERT_EQ(variants.size(), 4u);
            for (uint32_t v = 0; v < 4; ++v)
            {
                // The loop index spells out the variant: its low bit turns on the split spheres,
                // and its upper half (2 and 3) the single cascade.
                const bool spheres = (v & 1) != 0;
                const bool single = v >= 2;
                // The entries are not in one run per subshader: the single cascade programs come
                // after the first four. Hard variant 2 is 0 + 0 + 4 = 4, soft variant 3 is 2 + 1 +
                // 4 = 7.
                EXPECT_EQ(variants[v].m_BlobIndex, sub * 2 + (spheres ? 1 : 0) + (single ? 4 : 0)) << v;
                // The 1 is "SHADOWS_DEPTH", on in all four variants. The count also rules out
                // "SHADOWS_SOFT": here softness is chosen by the subshader, not by a keyword.
                EXPECT_EQ(variants[v].m_KeywordSet.Count(), 1 + int(spheres) + int(single)) << v;
                EXPECT_TRUE(variants[v].m_KeywordSet.IsEnabled(5));
                EXPECT_EQ(variants[v].m_KeywordSet.IsEnabled(9), spheres) << v;
                EXPECT_EQ(variants[v].m_KeywordSet.IsEnabled(10), single) << v;
            }
        }
    }
    DeleteObjectInstance(shader);
}

// Builds the default UI shader and its ETC1 form and holds both to one set of checks; they differ
// only in name and in the extra alpha texture.
TEST(UIShaders, CarryTheCanvasPropertiesStencilStateAndFourKeywordVariants)
{
    // The properties both shaders declare after their textures, in this order.
    const std::vector<std::string> common = {"_UiStencilCompare",   "_UiStencilRef",      "_UiStencilOp",
                                             "_UiStencilWriteMask", "_UiStencilReadMask", "_UiColorWriteMask",
                                             "_UiAlphaClip",        "_UseClipRect",       "_ClipRect"};
    for (bool alphaTexture : {false, true})
    {
        SCOPED_TRACE(alphaTexture ? "ETC1" : "default");
        auto* shader = static_cast<Shader*>(
            Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(shader, nullptr);
        BuildUIShader(*shader, alphaTexture);
        const SerializedShader& parsed = *shader->GetParsedForm();
        EXPECT_STREQ(parsed.m_Name.c_str(), alphaTexture ? kUIDefaultETC1ShaderName : kUIDefaultShaderName);
        std::vector<std::string> properties;
        for (const SerializedProperty& property : parsed.m_PropInfo.m_Props)
            properties.push_back(property.m_Name.c_str());
        // ETC1 textures have no alpha channel, so that shader takes alpha from a second texture,
        // declared right after the first. That makes 11 properties in all, against 10 for the
        // default shader.
        std::vector<std::string> expected = {"_MainTex"};
        if (alphaTexture)
            expected.push_back("_AlphaTex");
        expected.insert(expected.end(), common.begin(), common.end());
        EXPECT_EQ(properties, expected);
        ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
        ASSERT_EQ(parsed.m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        // This state is bound to a property name instead of a fixed value, so the name is what
        // gets compared. Unlike the stencil names below, it is not among the properties the shader
        // declares.
        EXPECT_EQ(pass.m_State.zTest.name, ResolveFastPropertyNameNow("korva_GUIZTestMode"));
        EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
        // The stencil and colour mask states name properties from the list above, so a material
        // can change them without another shader variant.
        EXPECT_EQ(pass.m_State.stencilOp.comp.name, ResolveFastPropertyNameNow("_UiStencilCompare"));
        EXPECT_EQ(pass.m_State.stencilOp.pass.name, ResolveFastPropertyNameNow("_UiStencilOp"));
        EXPECT_EQ(pass.m_State.stencilRef.name, ResolveFastPropertyNameNow("_UiStencilRef"));
        EXPECT_EQ(pass.m_State.stencilReadMask.name, ResolveFastPropertyNameNow("_UiStencilReadMask"));
        EXPECT_EQ(pass.m_State.stencilWriteMask.name, ResolveFastPropertyNameNow("_UiStencilWriteMask"));
        EXPECT_EQ(pass.m_State.rtBlend[0].colMask.name, ResolveFastPropertyNameNow("_UiColorWriteMask"));
        // Four variants per stage: without keywords, with the clip rectangle, with alpha clip, with both.
        const int clipRect = ShaderKeywordMap::Create(kUIClipRectKeyword);
        const int alphaClip = ShaderKeywordMap::Create(kUIStencilAlphaClipKeyword);
        for (int stage : {1, 2})
        {
            const std::vector<SerializedSubProgram>& programs = pass.m_Programs[stage].m_SubPrograms;
            ASSERT_EQ(programs.size(), 4u);
            for (size_t variant = 0; variant < programs.size(); ++variant)
            {
                // The variant's number is its keyword set in bits: bit 0 the clip rectangle, bit 1
                // the alpha clip. Variant 2 has the alpha clip alone, variant 3 both.
                EXPECT_EQ(programs[variant].m_BlobIndex, variant);
                EXPECT_EQ(programs[variant].m_KeywordSet.IsEnabled(clipRect), (variant & 1) != 0) << variant;
                EXPECT_EQ(programs[variant].m_KeywordSet.IsEnabled(alphaClip), (variant & 2) != 0) << variant;
                // The number of set bits is the number of keywords, 2 for variant 3, so any
                // further keyword in the set fails.
                EXPECT_EQ(programs[variant].m_KeywordSet.Count(), __builtin_popcount(static_cast<unsigned>(variant)));
            }
        }
        DeleteObjectInstance(shader);
    }
}
