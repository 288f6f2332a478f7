// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/Version.h"
#include "Tests/CheckScenes/TextureCheckScene.h"
#include "Tools/DataBuilder/EffectTextures.h"
#include "Tools/DataBuilder/SplashMark.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"
#include "Tools/DataBuilder/Tests/DataBuilderTest.h"

// ListFolder sorts by name and the comparison is exact, so a file the builder adds or drops fails
// here, and the expected names must be pushed in sorted order. The shared sounds file belongs
// between resources.assets and sharedassets0.assets for that reason.
TEST_F(DataBuilderTest, WritesGlobalManagersAndBootConfigIntoTheBundlesDataFolder)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    // The menu and the eight levels, each with its shared assets, and the sounds they share (the effect tracks and
    // ambient loops).
    std::vector<std::string> expected = {"boot.config", "globalgamemanagers", "globalgamemanagers.assets",
                                         "korva default resources"};
    // Nine scenes keep the numbers at one digit, so counting order is also sorted order. With
    // eleven scenes, "level10" would sort between "level1" and "level2", and this loop would no
    // longer match ListFolder.
    for (int scene = 0; scene < 9; ++scene)
        expected.push_back(core::FormatString("level%d", scene).c_str());
    expected.push_back("resources.assets");
    expected.push_back(kSharedSoundsFileName);
    for (int scene = 0; scene < 9; ++scene)
        expected.push_back(core::FormatString("sharedassets%d.assets", scene).c_str());
    EXPECT_EQ(ListFolder(m_Data), expected);
    EXPECT_EQ(ReadWholeFile(m_Data / "boot.config"), kBootConfigText);
    // The mask singles out the read bit for other users, so the remaining permission bits may
    // differ without failing the test.
    EXPECT_EQ(fs::status(m_Managers).permissions() & fs::perms::others_read, fs::perms::others_read);
}

// The tests' bundle: the first scene also carries the smoke-test component, first, so its assembly comes first
// among the scenes'.
TEST_F(DataBuilderTest, TheSmokeTestBundleAddsTheSmokeTestScriptToTheFirstScene)
{
    // The switch is process-wide state that decides the text of the first scene, so it has to be
    // on before the build serializes that scene. TearDown turns it off again even when an ASSERT
    // leaves the test early.
    SetSmokeTestScene(true);
    ASSERT_TRUE(BuildPlayerData(m_Bundle.c_str()));
    ScriptAssemblyManager* scripting = static_cast<ScriptAssemblyManager*>(LoadWrittenManager(kManagerScriptAssembly));
    ASSERT_NE(scripting, nullptr);
    // The exact count guards the indexing below: eleven assemblies fill indexes 0 to 10, and the
    // four from the scenes follow at 11 to 14. An assembly added ahead of them shifts all four
    // expected positions.
    ASSERT_EQ(scripting->GetAssemblyNames().size(), 15u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[11].c_str(), "KorvaSmokeTest.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[11], 1);
    EXPECT_STREQ(scripting->GetAssemblyNames()[12].c_str(), "KorvaGame.dll");
    EXPECT_STREQ(scripting->GetAssemblyNames()[13].c_str(), "KorvaEngine.ImageEffects.dll");
    EXPECT_STREQ(scripting->GetAssemblyNames()[14].c_str(), "KorvaUI.dll");
    // A find result of 0 means the text begins with the smoke-test object, not merely that it
    // contains it. That position is what puts the object's assembly ahead of the other scene
    // assemblies.
    EXPECT_EQ(std::string(GetGameScenes()[0].text).find("object Smoke Test\n"), 0u);
    SetSmokeTestScene(false);
    // GetGameScenes is asked again after the switch is off, and npos shows that the object is gone
    // from the whole text, so the setting leaves nothing behind in the scene for later builds.
    EXPECT_EQ(std::string(GetGameScenes()[0].text).find("Smoke Test"), std::string::npos);
}

TEST_F(DataBuilderTest, WrittenDefaultResourcesHoldTheGamesFont)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    const fs::path resources = m_Data / "korva default resources";
    Object* object =
        InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(resources.c_str(), kBuiltinFontLocalID));
    ASSERT_NE(object, nullptr);
    // Objects put into m_Loaded are deleted by TearDown, which first reads their instance IDs
    // through these pointers. Nothing listed there may be destroyed earlier in the test.
    m_Loaded.push_back(object);
    // The exact type has to be settled before the static_cast below, which checks nothing at run
    // time.
    ASSERT_EQ(object->GetType(), TypeOf<TextRendering::Font>());
    auto* font = static_cast<TextRendering::Font*>(object);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_STREQ(font->GetName(), "DejaVu Sans");
    EXPECT_EQ(font->GetFontSize(), 16);
    ASSERT_FALSE(font->GetFontNames().empty());
    EXPECT_EQ(font->GetFontNames()[0], core::string("DejaVu Sans"));
    // The font file is embedded whole, so the stored data has the same length as the file on disk.
    // The length is compared here, not the bytes.
    EXPECT_EQ(font->GetFontData().size(), fs::file_size(kGameFontPath));
    EXPECT_GT(font->GetAscent(), 10.0f);
    EXPECT_GT(font->GetLineSpacing(), font->GetAscent());
    EXPECT_NE(font->FindFaceForCharacter('A', 0), nullptr); // its own face, opened on load
    // Its glyph texture came with it, also as its material's main texture (where text widgets take it from): the
    // glyphs of a text are packed once each, control codes never.
    ASSERT_NE(font->GetTexture2D(), nullptr);
    // A dynamic_cast of null gives null, so the one assertion after it covers both a material that
    // did not load and an object of another class.
    auto* material = dynamic_cast<Material*>(InstanceIDToObject(font->GetMaterialID()));
    ASSERT_NE(material, nullptr);
    m_Loaded.push_back(material);
    EXPECT_EQ(material->GetTexture(InternPropertyName("_MainTex")), font->GetTexture2D());
    const uint16_t hello[] = {'H', 'e', 'l', 'l', 'o', '\n'};
    EXPECT_TRUE(font->CacheCharacters(hello, 6, 0, 0, nullptr, 1.0f));
    // Six code units go in and four glyphs come out: H, e, l and o. The second l reuses the first
    // one's entry and the newline makes none. The exact count also means that no other glyph was
    // in the lookup.
    EXPECT_EQ(font->GetGlyphLookup().size(), 4u);
    // The lookup repeats the arguments that CacheCharacters was given after the text and its
    // length, so it asks for the same variant of H that was just packed.
    const GlyphRects h = font->FindGlyph('H', 0, 0, nullptr, 1.0f);
    EXPECT_GT(h.vert.width, 0.0f);
    EXPECT_GE(h.uv.x, 0.0f);
    // Left edge plus width must stay within 1, as texture coordinates run from 0 to 1. A larger
    // sum would sample beyond the right edge of the glyph texture.
    EXPECT_LE(h.uv.x + h.uv.width, 1.0f);
    // TearDown unloads the managers file but not this one, so a test that loads from the default
    // resources closes that file itself.
    GetPersistentManager()->UnloadFile(resources.c_str(), true);
}

// The GUI's default skin: a script object of the GUISkin class of the GUI's assembly, beside its textures.
TEST_F(DataBuilderTest, WrittenDefaultResourcesHoldTheGUISkin)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    const fs::path resources = m_Data / "korva default resources";
    PersistentManager& persistent = *GetPersistentManager();
    auto* box = dynamic_cast<Texture2D*>(
        InstanceIDToObject(persistent.PathAndLocalIDToInstanceID(resources.c_str(), kBuiltinSkinBoxTextureLocalID)));
    ASSERT_NE(box, nullptr);
    m_Loaded.push_back(box);
    EXPECT_STREQ(box->GetName(), "box");
    EXPECT_EQ(box->GetDataWidth(), kBuiltinSkinTextureSize);
    // The raw data is read as rows of four-byte RGBA texels, so a texel's index is y * width + x.
    // This holds only while the skin's textures are stored uncompressed in that format.
    const ColorRGBA32* texels = reinterpret_cast<const ColorRGBA32*>(box->GetSharedTextureData()->GetData());
    EXPECT_EQ(texels[0], kBuiltinSkinBoxFrame);
    // Row 3, column 3 already has the fill colour while the corner texel has the frame colour, so
    // the frame may be at most three texels thick here. A thicker frame needs another sample
    // position.
    EXPECT_EQ(texels[3 * kBuiltinSkinTextureSize + 3], kBuiltinSkinBoxFill);

    // The test world runs no scripts: the skin is loaded without its class, which the loader reports by name.
    LogCapture log;
    // The script asset is loaded by its own local ID to have a pointer to compare with the skin's
    // reference. The log capture above must already exist when the skin loads, or the message
    // about the missing class would be lost.
    auto* script = dynamic_cast<ScriptAsset*>(
        InstanceIDToObject(persistent.PathAndLocalIDToInstanceID(resources.c_str(), kBuiltinSkinScriptLocalID)));
    ASSERT_NE(script, nullptr);
    m_Loaded.push_back(script);
    Object* object = InstanceIDToObject(persistent.PathAndLocalIDToInstanceID(resources.c_str(), kBuiltinSkinLocalID));
    EXPECT_TRUE(log.Contains("The referenced script (KorvaEngine.GUISkin) on this Behaviour is missing!")) << log.Text();
    ASSERT_NE(object, nullptr);
    m_Loaded.push_back(object);
    ASSERT_EQ(object->GetType(), TypeOf<ScriptBehaviour>());
    auto* skin = static_cast<ScriptBehaviour*>(object);
    // Comparing pointers shows that the skin's stored reference resolves to the very asset loaded
    // above, not to a second copy or to null. The missing class therefore does not cost the skin
    // its link to the script.
    EXPECT_EQ(skin->GetScript(), script);
    EXPECT_EQ(script->GetScriptClassName(), core::string(kBuiltinSkinScriptClass));
    EXPECT_EQ(script->GetNameSpace(), core::string(kBuiltinSkinScriptNamespace));
    EXPECT_EQ(script->GetAssemblyName(), core::string(kBuiltinSkinScriptAssembly));
    // Its fields are read into the styles' native records by the player (korva_player_draws_world_canvas draws its
    // box); their layout is the engine's (ScriptFieldLayoutTest.TheBuiltinSkinsFieldsGetTheEnginesTree).
    persistent.UnloadFile(resources.c_str(), true);
}

// The splash screen's engine logo: a sprite over all of its texture, the mark's texels in white without mip levels.
TEST_F(DataBuilderTest, WrittenDefaultResourcesHoldTheSplashLogo)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    const fs::path resources = m_Data / "korva default resources";
    PersistentManager& persistent = *GetPersistentManager();
    auto* sprite = dynamic_cast<Sprite*>(
        InstanceIDToObject(persistent.PathAndLocalIDToInstanceID(resources.c_str(), kBuiltinSplashLogoSpriteLocalID)));
    ASSERT_NE(sprite, nullptr);
    m_Loaded.push_back(sprite);
    auto* texture = dynamic_cast<Texture2D*>(
        InstanceIDToObject(persistent.PathAndLocalIDToInstanceID(resources.c_str(), kBuiltinSplashLogoTextureLocalID)));
    ASSERT_NE(texture, nullptr);
    m_Loaded.push_back(texture);
    EXPECT_STREQ(sprite->GetName(), "KorvaSplash-cube.png");
    EXPECT_STREQ(texture->GetName(), "KorvaSplash-cube.png");
    // The sprite names its texture by reference, so equal instance IDs show that the reference
    // leads to the texture stored under the splash logo's texture ID in the same file.
    EXPECT_EQ(sprite->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(sprite->GetRect(), Rectf(0, 0, kSplashMarkWidth, kSplashMarkHeight));
    EXPECT_EQ(sprite->GetRenderData().textureRect, Rectf(0, 0, kSplashMarkWidth, kSplashMarkHeight));
    // Both dimensions are asserted rather than expected because the loops below index the texel
    // data with these constants. A smaller texture would be read past its end.
    ASSERT_EQ(texture->GetDataWidth(), kSplashMarkWidth);
    ASSERT_EQ(texture->GetDataHeight(), kSplashMarkHeight);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    const ColorRGBA32* texels = reinterpret_cast<const ColorRGBA32*>(texture->GetSharedTextureData()->GetData());
    int covered = 0;
    for (int y = 0; y < kSplashMarkHeight; ++y)
        for (int x = 0; x < kSplashMarkWidth; ++x)
        {
            const ColorRGBA32 texel = texels[y * kSplashMarkWidth + x];
            // The colour must be white even where the alpha is 0, so what varies between texels is
            // the alpha from SplashMarkAlpha. ASSERT stops at the first wrong texel and prints its
            // position, instead of reporting each one of a wholly wrong image.
            ASSERT_EQ(texel, ColorRGBA32(255, 255, 255, SplashMarkAlpha(x, y))) << x << "," << y;
            // Only fully opaque texels are counted; partly transparent ones count as uncovered.
            covered += texel.a == 255 ? 1 : 0;
        }
    // Neither empty nor a full block: a mark.
    EXPECT_GT(covered, kSplashMarkWidth * kSplashMarkHeight / 4);
    // The product is formed before the division, so rounding happens once. For a 4 by 4 mark the
    // limits would be 16 / 4 = 4 and 48 / 4 = 12, and since both are exclusive, 5 to 11 covered
    // texels would pass.
    EXPECT_LT(covered, kSplashMarkWidth * kSplashMarkHeight * 3 / 4);
    persistent.UnloadFile(resources.c_str(), true);
}

TEST_F(DataBuilderTest, AMissingFontFileStopsTheBuildNamingIt)
{
    // Two different failures are told apart by their messages: a path that does not exist, and a
    // file that exists but holds no font. One log capture spans both calls, so each check looks
    // for text that belongs to its own case.
    dynamic_array<uint8_t> out(kMemTempAlloc);
    LogCapture log;
    EXPECT_FALSE(SerializeDefaultResources("/nonexistent/korva-font.ttf", out));
    EXPECT_TRUE(log.Contains("/nonexistent/korva-font.ttf"));
    const fs::path notFont = fs::path(TestRunFolder()) / "korva-not-a-font.ttf";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the serializer opens it. A named stream could still hold the text in its buffer.
    std::ofstream(notFont) << "plain text, not a font";
    EXPECT_FALSE(SerializeDefaultResources(notFont.c_str(), out));
    EXPECT_TRUE(log.Contains("is not a font FreeType can open"));
    // This file lies beside the test's bundle folder, not inside it, so TearDown would not remove
    // it.
    fs::remove(notFont);
}

TEST_F(DataBuilderTest, WrittenManagersReadBackWithEqualSettings)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    for (const GlobalManagerEntry& entry : GetGlobalManagerEntries())
    {
        SCOPED_TRACE(GetManagerClassName(entry.slot));
        // The resource manager lists the resources file's objects besides its settings (its own test below).
        if (entry.slot == kManagerResource)
            continue;
        // The helper turns the slot into local ID slot + 1, the numbering under which the managers
        // are stored in the file, and registers the object for deletion in TearDown.
        Object* loaded = LoadWrittenManager(entry.slot);
        ASSERT_NE(loaded, nullptr);
        // The reference object is made by the same table entry that the builder's list provides.
        // It is created after the null check, so a manager that fails to load leaves no stray
        // object behind.
        Object* expected = entry.create();
        EXPECT_EQ(loaded->GetType(), expected->GetType());
        // SerializeAlone writes each object under local ID 1 in a file of its own, so the IDs and
        // neighbours of the built file cannot cause a difference. Unequal bytes mean that the type
        // or a serialized setting differs.
        EXPECT_EQ(SerializeAlone(*loaded), SerializeAlone(*expected));
        // The reference object is not in m_Loaded, so it is deleted here, before the next entry
        // creates its own.
        DeleteObjectInstance(expected);
    }
}

TEST_F(DataBuilderTest, WrittenSettingsCarryTheGamesIdentityAndABuildVersionThePlayerAccepts)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    PlayerSettings* player = static_cast<PlayerSettings*>(LoadWrittenManager(kManagerPlayerSettings));
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->productName.c_str(), "Korva");
    EXPECT_STREQ(player->companyName.c_str(), "Korva");
    EXPECT_FALSE(player->GetSplashScreen().GetShowSplashScreen()); // the first scene loads synchronously
    // Auto-rotation between the two portrait orientations only.
    EXPECT_EQ(player->defaultScreenOrientation, 4);
    // Orientations 0 and 1 must be allowed, 2 and 3 refused.
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_EQ(player->IsAutorotationAllowed(orientation), orientation < 2) << orientation;
    BuildSettings* build = static_cast<BuildSettings*>(LoadWrittenManager(kManagerBuildSettings));
    ASSERT_NE(build, nullptr);
    EXPECT_STREQ(build->GetVersion().c_str(), "7.2.11f1");
    // Negating "less than" expresses "at least": a build version equal to the minimum also passes.
    // Raising kMinimumDataVersion above the version that the builder writes fails here.
    EXPECT_FALSE(Version(build->GetVersion().c_str()) < Version(BuildSettings::kMinimumDataVersion));
}

TEST_F(DataBuilderTest, WrittenInputManagerHoldsTheEighteenDefaultAxesWithTheirKeyNames)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    InputManager* input = static_cast<InputManager*>(LoadWrittenManager(kManagerInput));
    ASSERT_NE(input, nullptr);
    const dynamic_array<InputAxis>& axes = input->GetAxes();
    // The count is asserted because the rows below index up to 17, the last of the eighteen axes.
    ASSERT_EQ(axes.size(), 18u);
    struct Expected
    {
        size_t row;
        const char* name;
        const char* positive;
        const char* negative;
        const char* altPositive;
    };
    // Rows are picked by index because axis names repeat: "Horizontal" is both row 0, with keys,
    // and row 9, with none. Looking an axis up by name could not tell the two apart.
    const Expected expected[] = {
        {0, "Horizontal", "right", "left", "d"},
        {1, "Vertical", "up", "down", "w"},
        {2, "Fire1", "left ctrl", "", "mouse 0"},
        {5, "Jump", "space", "", ""},
        {9, "Horizontal", "", "", ""},
        {15, "Submit", "return", "", "joystick button 0"},
        {17, "Cancel", "escape", "", "joystick button 1"},
    };
    for (const Expected& row : expected)
    {
        SCOPED_TRACE(row.row);
        const InputAxis& axis = axes[row.row];
        EXPECT_STREQ(axis.GetName().c_str(), row.name);
        // An axis without a key in this position is expected to give an empty string, as Jump does
        // for its negative key, so unset keys are checked along with the named ones.
        EXPECT_STREQ(KeyToString(axis.positiveKey), row.positive);
        EXPECT_STREQ(KeyToString(axis.negativeKey), row.negative);
        EXPECT_STREQ(KeyToString(axis.altPositiveKey), row.altPositive);
    }
}

TEST_F(DataBuilderTest, WrittenPhysicsManagerCarriesTheDefaultSettingsInSlotNine)
{
    // The player's start-up has started the physics kit through the manager's class initialisation.
    EXPECT_TRUE(IsPhysicsKitLoaded());
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    // This asks whether the builder's table has an entry for the manager at all, which separates a
    // missing entry from one that was written but does not load.
    ASSERT_NE(FindEntry(kManagerPhysics), nullptr);
    PhysicsManager* physics = dynamic_cast<PhysicsManager*>(LoadWrittenManager(kManagerPhysics));
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_FLOAT_EQ(physics->GetBounceThreshold(), 2.0f);
    EXPECT_FLOAT_EQ(physics->GetSleepThreshold(), 0.005f);
    EXPECT_FLOAT_EQ(physics->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(physics->GetDefaultSolverIterations(), 6);
    EXPECT_EQ(physics->GetDefaultSolverVelocityIterations(), 1);
    // The matrix has 32 rows of 32 bits, one row per layer. The loop below expects all bits set,
    // so a single cleared layer pair fails the test.
    ASSERT_EQ(physics->GetLayerCollisionMatrix().size(), 32u);
    for (uint32_t row : physics->GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
    EXPECT_EQ(physics->GetWorldSubdivisions(), 8);
    EXPECT_EQ(physics->GetWorldBounds().GetExtent(), Vector3f(250.0f, 250.0f, 250.0f));
}

TEST_F(DataBuilderTest, WrittenAudioManagerCarriesTheDefaultSettingsInSlotThree)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    // The entry is looked up before loading, so a manager dropped from the builder's table is
    // reported as that and not as a load failure.
    ASSERT_NE(FindEntry(kManagerAudio), nullptr);
    AudioManager* audio = dynamic_cast<AudioManager*>(LoadWrittenManager(kManagerAudio));
    ASSERT_NE(audio, nullptr);
    EXPECT_FLOAT_EQ(audio->GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio->GetRolloffScale(), 1.0f);
    EXPECT_FLOAT_EQ(audio->GetDopplerFactor(), 1.0f);
    EXPECT_EQ(audio->m_DefaultSpeakerMode, 2);
    EXPECT_EQ(audio->m_DSPBufferSize, 1024);
    EXPECT_EQ(audio->m_VirtualVoiceCount, 512);
    EXPECT_EQ(audio->m_RealVoiceCount, 32);
    EXPECT_FALSE(audio->IsAudioDisabled());
    EXPECT_TRUE(audio->GetVirtualizeEffects());
}

TEST_F(DataBuilderTest, WrittenTimeTagAndQualityManagersHoldTheirDefaults)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    TimeManager* time = static_cast<TimeManager*>(LoadWrittenManager(kManagerTime));
    ASSERT_NE(time, nullptr);
    // These floats are compared exactly: a value that is stored and read back unchanged keeps its
    // bits. 0.33333334f is the float nearest to one third.
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetMaximumTimestep(), 0.33333334f);
    EXPECT_EQ(time->GetTimeScale(), 1.0f);
    EXPECT_EQ(time->GetMaximumParticleTimestep(), 0.03f);
    TagManager* tags = static_cast<TagManager*>(LoadWrittenManager(kManagerTag));
    ASSERT_NE(tags, nullptr);
    // The position in the array is the layer number, and an empty string stands for a layer
    // without a name. These eight entries and the loop from 8 to 31 together cover all 32 layers.
    const char* const layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (uint32_t layer = 0; layer < std::size(layers); ++layer)
        EXPECT_STREQ(tags->LayerToString(layer).c_str(), layers[layer]) << layer;
    for (uint32_t layer = 8; layer < 32; ++layer)
        EXPECT_STREQ(tags->LayerToString(layer).c_str(), "") << layer;
    QualitySettings* quality = static_cast<QualitySettings*>(LoadWrittenManager(kManagerQualitySettings));
    ASSERT_NE(quality, nullptr);
    const char* const levels[] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    // The size must match before the names are compared, since the loop and the checks after it
    // index the levels directly.
    ASSERT_EQ(quality->GetLevels().size(), std::size(levels));
    for (size_t i = 0; i < std::size(levels); ++i)
        EXPECT_STREQ(quality->GetLevels()[i].name.c_str(), levels[i]);
    EXPECT_EQ(quality->GetCurrentIndex(), kGameQualityLevel);
    // The current level's shadow resolution of 1 differs from the 0 of level 1 and the 2 of level
    // 4 checked below, so changes meant for the game's level that reach either of those show up.
    EXPECT_EQ(quality->GetCurrent().shadows, 2);
    EXPECT_EQ(quality->GetCurrent().shadowResolution, 1);
    EXPECT_EQ(quality->GetLevels()[1].shadowResolution, 0); // the other levels keep their defaults
    EXPECT_EQ(quality->GetLevels()[1].shadows, 0);
    EXPECT_EQ(quality->GetLevels()[4].shadowResolution, 2);
}

TEST_F(DataBuilderTest, StartUpLoadsEveryWrittenManagerIntoItsSlot)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    // An empty string means success; otherwise the text says which manager failed. The managers go
    // into the process-wide table, which TearDown empties of objects by slot.
    const core::string error = LoadGlobalGameManagers(m_Managers.c_str());
    EXPECT_TRUE(error.empty()) << error.c_str();
    // The slots checked are those in kStartupSlots, not all that the file holds. Each needs an
    // entry in the builder's table, an object in the manager table and the class name that belongs
    // to its slot.
    for (int slot : kStartupSlots)
    {
        SCOPED_TRACE(GetManagerClassName(slot));
        EXPECT_NE(FindEntry(slot), nullptr);
        Object* manager = GetManagerFromTable(slot);
        ASSERT_NE(manager, nullptr);
        EXPECT_STREQ(manager->GetType()->className, GetManagerClassName(slot));
    }
}

TEST_F(DataBuilderTest, StartUpStopsAtTheFirstManagerMissingFromTheFile)
{
    // The written managers without the quality settings.
    fs::create_directories(m_Data);
    {
        // The inner block finishes the file and deletes the objects made for writing it before the
        // load below starts, so the load works from the file.
        SerializedAssetFileWriter writer(kMemSerialization);
        std::vector<Object*> managers;
        for (const GlobalManagerEntry& entry : GetGlobalManagerEntries())
        {
            if (entry.slot == kManagerQualitySettings)
                continue;
            managers.push_back(entry.create());
            // The local ID is slot + 1, as in a real build. Leaving out one manager makes a gap in
            // the IDs but does not renumber those after it, so the loader looks for the others
            // where it expects them.
            ASSERT_TRUE(writer.AddObject(entry.slot + 1, *managers.back()));
        }
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(writer.Write(bytes));
        ASSERT_TRUE(WriteFileAtomically(core::string(m_Managers.c_str()), bytes.data(), bytes.size()));
        for (Object* manager : managers)
            DeleteObjectInstance(manager);
    }

    const core::string error = LoadGlobalGameManagers(m_Managers.c_str());
    // The whole message is compared, including its \r\n line breaks, so a change of wording in the
    // loader must be repeated here.
    EXPECT_STREQ(error.c_str(), "Failed to load QualitySettings (internal index #11).\r\nMost likely data file is corrupted, or "
                                "built with mismatching\r\neditor and platform support versions.");
    EXPECT_TRUE(IsManagerInTable(kManagerGraphicsSettings));         // loaded before it
    // This manager was written to the file, since the loop leaves out the quality settings alone.
    // Its absence from the table therefore shows that loading stopped, not that the file lacked
    // it.
    EXPECT_FALSE(IsManagerInTable(kManagerRuntimeInitializeOnLoad)); // loading stops at the failure
}

TEST_F(DataBuilderTest, FailedWriteLeavesNoPartialFileBehind)
{
    // A non-empty folder where the managers file belongs: the data is written, but cannot take its place.
    fs::create_directories(m_Managers / "occupied");
    LogCapture log;
    EXPECT_FALSE(BuildPlayerData(m_Bundle.c_str()));
    EXPECT_TRUE(log.Contains(("Cannot write '" + m_Managers.string() + "'").c_str())) << log.Text();
    // The folder listed as globalgamemanagers is the one this test made. The exact list also
    // proves that no temporary file stays behind and that the build did not go on to boot.config
    // after the failure.
    EXPECT_EQ(ListFolder(m_Data), (std::vector<std::string>{"globalgamemanagers", "resources.assets"}))
        << "written before the managers";
    // The obstacle keeps its content: a failed write must not clear the folder that stands in its
    // way.
    EXPECT_EQ(ListFolder(m_Managers), std::vector<std::string>{"occupied"});
}

TEST_F(DataBuilderTest, RefusesABundlePathThatIsAFile)
{
    // SetUp removes the bundle path but creates nothing, so the parent folder is ensured here
    // before a plain file is put in the bundle's place.
    fs::create_directories(m_Bundle.parent_path());
    std::ofstream(m_Bundle) << "not a folder";
    LogCapture log;
    EXPECT_FALSE(BuildPlayerData(m_Bundle.c_str()));
    // The message names the Data folder, not the bundle, because that is the path the builder
    // tries to create, and no folder can be made below a plain file.
    EXPECT_TRUE(log.Contains(("Cannot create the folder '" + m_Data.string() + "'").c_str())) << log.Text();
    // The refused build must leave the user's file as it was, neither replaced by a folder nor
    // truncated.
    EXPECT_EQ(ReadWholeFile(m_Bundle), "not a folder");
    fs::remove(m_Bundle);
}

TEST_F(DataBuilderTest, RebuildReplacesTheEarlierData)
{
    fs::create_directories(m_Data);
    // The old content is no serialized file at all, so the load at the end can succeed only from
    // newly written data. The stream closes with this statement, before the build replaces the
    // file.
    std::ofstream(m_Managers) << "stale";
    ASSERT_TRUE(BuildPlayerData(m_Bundle.c_str()));
    EXPECT_NE(ReadWholeFile(m_Managers), "stale");
    EXPECT_NE(LoadWrittenManager(kManagerPlayerSettings), nullptr);
}
