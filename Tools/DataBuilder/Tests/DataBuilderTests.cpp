// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/SaveData.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Platform/AudioKit/SoundDecoding.h"
#include "Platform/GIKit/KitTypes.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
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
#include "Runtime/File/FileSystem.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/Version.h"
#include "Tools/DataBuilder/AudioClipWriter.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/EffectTextures.h"
#include "Tools/DataBuilder/Etc2CheckBlocks.h"
#include "Tools/DataBuilder/GUIClipShaders.h"
#include "Tools/DataBuilder/GUISkinWriter.h"
#include "Tools/DataBuilder/GameWidgets.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/LightProbeBake.h"
#include "Tools/DataBuilder/LightmapBake.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/RealtimeGICheckScene.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/SplashMark.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"
#include "Tools/DataBuilder/TextureCheckScene.h"
#include "Tools/DataBuilder/UIShaders.h"
#include <map>
#include <set>
#include <tuple>

namespace
{
namespace fs = std::filesystem;

// The slots the player's start-up loads from "globalgamemanagers", in its order.
constexpr int kStartupSlots[] = {kManagerPlayerSettings,   kManagerInput,           kManagerBuildSettings,
                                 kManagerGraphicsSettings, kManagerQualitySettings, kManagerRuntimeInitializeOnLoad};

const GlobalManagerEntry* FindEntry(int slot)
{
    for (const GlobalManagerEntry& entry : GetGlobalManagerEntries())
        if (entry.slot == slot)
            return &entry;
    return nullptr;
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> ListFolder(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes an object's serialized file would hold when it were the only object: equal settings give equal bytes.
std::vector<uint8_t> SerializeAlone(Object& object)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    EXPECT_TRUE(writer.AddObject(1, object));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    EXPECT_TRUE(writer.Write(bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A fresh bundle folder per test, removed with everything the test loaded from it.
class DataBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_Bundle = fs::path(TestRunFolder()) / (std::string("korva-data-builder-") + info->name());
        fs::remove_all(m_Bundle);
        m_Data = m_Bundle / "Data";
        m_Managers = m_Data / "globalgamemanagers";
        SetSmokeTestScene(false);
        SetSingleLevelScene(-1);
    }
    void TearDown() override
    {
        SetSmokeTestScene(false);
        SetSingleLevelScene(-1);
        // By ID: a manager that takes its slot itself (the scripting manager) is both loaded and in the table.
        std::vector<InstanceID> loaded;
        for (Object* object : m_Loaded)
            loaded.push_back(object->GetInstanceID());
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
            DeleteObjectInstance(GetManagerFromTable(slot));
        for (InstanceID id : loaded)
            DeleteObjectInstance(FindObjectInInstanceIDMap(id));
        GetPersistentManager()->UnloadFile(m_Managers.c_str(), true);
        // The managers name the always-included shaders by the bare path of their assets file, which every bundle of
        // this process shares: IDs handed out for it here would decide how a later test's loads order the script
        // mapper's shaders (its map is keyed by ID). Local ID 1 is the preload list, the shaders follow.
        for (int64_t localID = 1; localID <= GetAlwaysIncludedShaderCount() + 1; ++localID)
            GetPersistentManager()->MakeObjectUnpersistent(
                GetPersistentManager()->PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, localID), 0);
        fs::remove_all(m_Bundle);
    }

    // Serializes the scene into the bundle's "level0"; `load` then answers a described object by name.
    ::testing::AssertionResult WriteLevel(const SceneDescription& scene, std::map<std::string, int64_t>& localIDs)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        core::string buildError;
        if (!SerializeScene(scene, bytes, buildError, &localIDs))
            return ::testing::AssertionFailure() << buildError.c_str();
        fs::create_directories(m_Data);
        m_Level = m_Data / "level0";
        if (!WriteFileAtomically(core::string(m_Level.c_str()), bytes.data(), bytes.size()))
            return ::testing::AssertionFailure() << "level0 was not written";
        return ::testing::AssertionSuccess();
    }
    Object* LoadFromLevel(const std::map<std::string, int64_t>& localIDs, const char* name)
    {
        return InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(m_Level.c_str(), localIDs.at(name)));
    }

    Object* LoadWrittenManager(int slot)
    {
        Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(m_Managers.c_str(), slot + 1));
        if (object != nullptr)
            m_Loaded.push_back(object);
        return object;
    }

    fs::path m_Bundle;
    fs::path m_Data;
    fs::path m_Managers;
    fs::path m_Level; // the level WriteLevel wrote
    std::vector<Object*> m_Loaded;
};
} // namespace

TEST_F(DataBuilderTest, WritesGlobalManagersAndBootConfigIntoTheBundlesDataFolder)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    // The menu and the eight levels, each with its shared assets, and the sounds they share (the effect tracks and
    // ambient loops).
    std::vector<std::string> expected = {"boot.config", "globalgamemanagers", "globalgamemanagers.assets",
                                         "korva default resources"};
    for (int scene = 0; scene < 9; ++scene)
        expected.push_back(core::FormatString("level%d", scene).c_str());
    expected.push_back("resources.assets");
    expected.push_back(kSharedSoundsFileName);
    for (int scene = 0; scene < 9; ++scene)
        expected.push_back(core::FormatString("sharedassets%d.assets", scene).c_str());
    EXPECT_EQ(ListFolder(m_Data), expected);
    EXPECT_EQ(ReadWholeFile(m_Data / "boot.config"), kBootConfigText);
    EXPECT_EQ(fs::status(m_Managers).permissions() & fs::perms::others_read, fs::perms::others_read);
}

// The tests' bundle: the first scene also carries the smoke-test component, first, so its assembly comes first
// among the scenes'.
TEST_F(DataBuilderTest, TheSmokeTestBundleAddsTheSmokeTestScriptToTheFirstScene)
{
    SetSmokeTestScene(true);
    ASSERT_TRUE(BuildPlayerData(m_Bundle.c_str()));
    ScriptAssemblyManager* scripting = static_cast<ScriptAssemblyManager*>(LoadWrittenManager(kManagerScriptAssembly));
    ASSERT_NE(scripting, nullptr);
    ASSERT_EQ(scripting->GetAssemblyNames().size(), 15u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[11].c_str(), "KorvaSmokeTest.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[11], 1);
    EXPECT_STREQ(scripting->GetAssemblyNames()[12].c_str(), "KorvaGame.dll");
    EXPECT_STREQ(scripting->GetAssemblyNames()[13].c_str(), "KorvaEngine.ImageEffects.dll");
    EXPECT_STREQ(scripting->GetAssemblyNames()[14].c_str(), "KorvaUI.dll");
    EXPECT_EQ(std::string(GetGameScenes()[0].text).find("object Smoke Test\n"), 0u);
    SetSmokeTestScene(false);
    EXPECT_EQ(std::string(GetGameScenes()[0].text).find("Smoke Test"), std::string::npos);
}

TEST_F(DataBuilderTest, WrittenDefaultResourcesHoldTheGamesFont)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    const fs::path resources = m_Data / "korva default resources";
    Object* object =
        InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(resources.c_str(), kBuiltinFontLocalID));
    ASSERT_NE(object, nullptr);
    m_Loaded.push_back(object);
    ASSERT_EQ(object->GetType(), TypeOf<TextRendering::Font>());
    auto* font = static_cast<TextRendering::Font*>(object);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_STREQ(font->GetName(), "DejaVu Sans");
    EXPECT_EQ(font->GetFontSize(), 16);
    ASSERT_FALSE(font->GetFontNames().empty());
    EXPECT_EQ(font->GetFontNames()[0], core::string("DejaVu Sans"));
    EXPECT_EQ(font->GetFontData().size(), fs::file_size(kGameFontPath));
    EXPECT_GT(font->GetAscent(), 10.0f);
    EXPECT_GT(font->GetLineSpacing(), font->GetAscent());
    EXPECT_NE(font->FindFaceForCharacter('A', 0), nullptr); // its own face, opened on load
    // Its glyph texture came with it, also as its material's main texture (where text widgets take it from): the
    // glyphs of a text are packed once each, control codes never.
    ASSERT_NE(font->GetTexture2D(), nullptr);
    auto* material = dynamic_cast<Material*>(InstanceIDToObject(font->GetMaterialID()));
    ASSERT_NE(material, nullptr);
    m_Loaded.push_back(material);
    EXPECT_EQ(material->GetTexture(InternPropertyName("_MainTex")), font->GetTexture2D());
    const uint16_t hello[] = {'H', 'e', 'l', 'l', 'o', '\n'};
    EXPECT_TRUE(font->CacheCharacters(hello, 6, 0, 0, nullptr, 1.0f));
    EXPECT_EQ(font->GetGlyphLookup().size(), 4u);
    const GlyphRects h = font->FindGlyph('H', 0, 0, nullptr, 1.0f);
    EXPECT_GT(h.vert.width, 0.0f);
    EXPECT_GE(h.uv.x, 0.0f);
    EXPECT_LE(h.uv.x + h.uv.width, 1.0f);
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
    const ColorRGBA32* texels = reinterpret_cast<const ColorRGBA32*>(box->GetSharedTextureData()->GetData());
    EXPECT_EQ(texels[0], kBuiltinSkinBoxFrame);
    EXPECT_EQ(texels[3 * kBuiltinSkinTextureSize + 3], kBuiltinSkinBoxFill);

    // The test world runs no scripts: the skin is loaded without its class, which the loader reports by name.
    LogCapture log;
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
    EXPECT_EQ(sprite->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(sprite->GetRect(), Rectf(0, 0, kSplashMarkWidth, kSplashMarkHeight));
    EXPECT_EQ(sprite->GetRenderData().textureRect, Rectf(0, 0, kSplashMarkWidth, kSplashMarkHeight));
    ASSERT_EQ(texture->GetDataWidth(), kSplashMarkWidth);
    ASSERT_EQ(texture->GetDataHeight(), kSplashMarkHeight);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    const ColorRGBA32* texels = reinterpret_cast<const ColorRGBA32*>(texture->GetSharedTextureData()->GetData());
    int covered = 0;
    for (int y = 0; y < kSplashMarkHeight; ++y)
        for (int x = 0; x < kSplashMarkWidth; ++x)
        {
            const ColorRGBA32 texel = texels[y * kSplashMarkWidth + x];
            ASSERT_EQ(texel, ColorRGBA32(255, 255, 255, SplashMarkAlpha(x, y))) << x << "," << y;
            covered += texel.a == 255 ? 1 : 0;
        }
    // Neither empty nor a full block: a mark.
    EXPECT_GT(covered, kSplashMarkWidth * kSplashMarkHeight / 4);
    EXPECT_LT(covered, kSplashMarkWidth * kSplashMarkHeight * 3 / 4);
    persistent.UnloadFile(resources.c_str(), true);
}

TEST_F(DataBuilderTest, AMissingFontFileStopsTheBuildNamingIt)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    LogCapture log;
    EXPECT_FALSE(SerializeDefaultResources("/nonexistent/korva-font.ttf", out));
    EXPECT_TRUE(log.Contains("/nonexistent/korva-font.ttf"));
    const fs::path notFont = fs::path(TestRunFolder()) / "korva-not-a-font.ttf";
    std::ofstream(notFont) << "plain text, not a font";
    EXPECT_FALSE(SerializeDefaultResources(notFont.c_str(), out));
    EXPECT_TRUE(log.Contains("is not a font FreeType can open"));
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
        Object* loaded = LoadWrittenManager(entry.slot);
        ASSERT_NE(loaded, nullptr);
        Object* expected = entry.create();
        EXPECT_EQ(loaded->GetType(), expected->GetType());
        EXPECT_EQ(SerializeAlone(*loaded), SerializeAlone(*expected));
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
    for (int orientation = 0; orientation < 4; ++orientation)
        EXPECT_EQ(player->IsAutorotationAllowed(orientation), orientation < 2) << orientation;
    BuildSettings* build = static_cast<BuildSettings*>(LoadWrittenManager(kManagerBuildSettings));
    ASSERT_NE(build, nullptr);
    EXPECT_STREQ(build->GetVersion().c_str(), "7.2.11f1");
    EXPECT_FALSE(Version(build->GetVersion().c_str()) < Version(BuildSettings::kMinimumDataVersion));
}

TEST_F(DataBuilderTest, WrittenInputManagerHoldsTheEighteenDefaultAxesWithTheirKeyNames)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    InputManager* input = static_cast<InputManager*>(LoadWrittenManager(kManagerInput));
    ASSERT_NE(input, nullptr);
    const dynamic_array<InputAxis>& axes = input->GetAxes();
    ASSERT_EQ(axes.size(), 18u);
    struct Expected
    {
        size_t row;
        const char* name;
        const char* positive;
        const char* negative;
        const char* altPositive;
    };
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
    ASSERT_NE(FindEntry(kManagerPhysics), nullptr);
    PhysicsManager* physics = dynamic_cast<PhysicsManager*>(LoadWrittenManager(kManagerPhysics));
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_FLOAT_EQ(physics->GetBounceThreshold(), 2.0f);
    EXPECT_FLOAT_EQ(physics->GetSleepThreshold(), 0.005f);
    EXPECT_FLOAT_EQ(physics->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(physics->GetDefaultSolverIterations(), 6);
    EXPECT_EQ(physics->GetDefaultSolverVelocityIterations(), 1);
    ASSERT_EQ(physics->GetLayerCollisionMatrix().size(), 32u);
    for (uint32_t row : physics->GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
    EXPECT_EQ(physics->GetWorldSubdivisions(), 8);
    EXPECT_EQ(physics->GetWorldBounds().GetExtent(), Vector3f(250.0f, 250.0f, 250.0f));
}

TEST_F(DataBuilderTest, WrittenAudioManagerCarriesTheDefaultSettingsInSlotThree)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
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
    EXPECT_EQ(time->GetFixedDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetMaximumTimestep(), 0.33333334f);
    EXPECT_EQ(time->GetTimeScale(), 1.0f);
    EXPECT_EQ(time->GetMaximumParticleTimestep(), 0.03f);
    TagManager* tags = static_cast<TagManager*>(LoadWrittenManager(kManagerTag));
    ASSERT_NE(tags, nullptr);
    const char* const layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
    for (uint32_t layer = 0; layer < std::size(layers); ++layer)
        EXPECT_STREQ(tags->LayerToString(layer).c_str(), layers[layer]) << layer;
    for (uint32_t layer = 8; layer < 32; ++layer)
        EXPECT_STREQ(tags->LayerToString(layer).c_str(), "") << layer;
    QualitySettings* quality = static_cast<QualitySettings*>(LoadWrittenManager(kManagerQualitySettings));
    ASSERT_NE(quality, nullptr);
    const char* const levels[] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    ASSERT_EQ(quality->GetLevels().size(), std::size(levels));
    for (size_t i = 0; i < std::size(levels); ++i)
        EXPECT_STREQ(quality->GetLevels()[i].name.c_str(), levels[i]);
    EXPECT_EQ(quality->GetCurrentIndex(), kGameQualityLevel);
    EXPECT_EQ(quality->GetCurrent().shadows, 2);
    EXPECT_EQ(quality->GetCurrent().shadowResolution, 1);
    EXPECT_EQ(quality->GetLevels()[1].shadowResolution, 0); // the other levels keep their defaults
    EXPECT_EQ(quality->GetLevels()[1].shadows, 0);
    EXPECT_EQ(quality->GetLevels()[4].shadowResolution, 2);
}

TEST_F(DataBuilderTest, StartUpLoadsEveryWrittenManagerIntoItsSlot)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    const core::string error = LoadGlobalGameManagers(m_Managers.c_str());
    EXPECT_TRUE(error.empty()) << error.c_str();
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
        SerializedAssetFileWriter writer(kMemSerialization);
        std::vector<Object*> managers;
        for (const GlobalManagerEntry& entry : GetGlobalManagerEntries())
        {
            if (entry.slot == kManagerQualitySettings)
                continue;
            managers.push_back(entry.create());
            ASSERT_TRUE(writer.AddObject(entry.slot + 1, *managers.back()));
        }
        dynamic_array<uint8_t> bytes(kMemSerialization);
        ASSERT_TRUE(writer.Write(bytes));
        ASSERT_TRUE(WriteFileAtomically(core::string(m_Managers.c_str()), bytes.data(), bytes.size()));
        for (Object* manager : managers)
            DeleteObjectInstance(manager);
    }

    const core::string error = LoadGlobalGameManagers(m_Managers.c_str());
    EXPECT_STREQ(error.c_str(), "Failed to load QualitySettings (internal index #11).\r\nMost likely data file is corrupted, or "
                                "built with mismatching\r\neditor and platform support versions.");
    EXPECT_TRUE(IsManagerInTable(kManagerGraphicsSettings));         // loaded before it
    EXPECT_FALSE(IsManagerInTable(kManagerRuntimeInitializeOnLoad)); // loading stops at the failure
}

TEST_F(DataBuilderTest, FailedWriteLeavesNoPartialFileBehind)
{
    // A non-empty folder where the managers file belongs: the data is written, but cannot take its place.
    fs::create_directories(m_Managers / "occupied");
    LogCapture log;
    EXPECT_FALSE(BuildPlayerData(m_Bundle.c_str()));
    EXPECT_TRUE(log.Contains(("Cannot write '" + m_Managers.string() + "'").c_str())) << log.Text();
    EXPECT_EQ(ListFolder(m_Data), (std::vector<std::string>{"globalgamemanagers", "resources.assets"}))
        << "written before the managers";
    EXPECT_EQ(ListFolder(m_Managers), std::vector<std::string>{"occupied"});
}

TEST_F(DataBuilderTest, RefusesABundlePathThatIsAFile)
{
    fs::create_directories(m_Bundle.parent_path());
    std::ofstream(m_Bundle) << "not a folder";
    LogCapture log;
    EXPECT_FALSE(BuildPlayerData(m_Bundle.c_str()));
    EXPECT_TRUE(log.Contains(("Cannot create the folder '" + m_Data.string() + "'").c_str())) << log.Text();
    EXPECT_EQ(ReadWholeFile(m_Bundle), "not a folder");
    fs::remove(m_Bundle);
}

TEST_F(DataBuilderTest, RebuildReplacesTheEarlierData)
{
    fs::create_directories(m_Data);
    std::ofstream(m_Managers) << "stale";
    ASSERT_TRUE(BuildPlayerData(m_Bundle.c_str()));
    EXPECT_NE(ReadWholeFile(m_Managers), "stale");
    EXPECT_NE(LoadWrittenManager(kManagerPlayerSettings), nullptr);
}

TEST(SceneDescriptionParse, ReadsObjectsWithTheirTransformsAndComponents)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("test",
                                      "# a comment\n"
                                      "object Root Node   # names run to the end of the line\n"
                                      "  position 1 2 3\n"
                                      "\n"
                                      "object Child\n"
                                      "  parent Root Node\n"
                                      "  rotation 0 0.5 0 1\n"
                                      "  scale 2 2 2\n"
                                      "  active 0\n"
                                      "  layer 31\n"
                                      "  component Transform\n"
                                      "  script Game.dll - Runner\n"
                                      "  order -1000\n",
                                      scene, error))
        << error;
    ASSERT_EQ(scene.objects.size(), 2u);
    EXPECT_EQ(scene.objects[0].name, "Root Node");
    EXPECT_EQ(scene.objects[0].position[2], 3.0f);
    EXPECT_EQ(scene.objects[0].scale[0], 1.0f);
    EXPECT_TRUE(scene.objects[0].active);
    EXPECT_EQ(scene.objects[1].parent, "Root Node");
    EXPECT_EQ(scene.objects[1].rotation[1], 0.5f);
    EXPECT_FALSE(scene.objects[1].active);
    EXPECT_EQ(scene.objects[1].layer, 31u);
    EXPECT_EQ(scene.objects[1].components, std::vector<std::string>{"Transform"});
    ASSERT_EQ(scene.objects[1].scripts.size(), 1u);
    EXPECT_EQ(scene.objects[1].scripts[0].assembly, "Game.dll");
    EXPECT_EQ(scene.objects[1].scripts[0].nameSpace, "");
    EXPECT_EQ(scene.objects[1].scripts[0].className, "Runner");
    EXPECT_EQ(scene.objects[1].scripts[0].executionOrder, -1000);
}

TEST(SceneDescriptionParse, ReadsFieldLinesOfTheLastScript)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("test",
                                      "object Target Two\n"
                                      "object Runner\n"
                                      "  script Game.dll - Runner\n"
                                      "  field speed int -3\n"
                                      "  field title string  Big jump \n"
                                      "  field empty string\n"
                                      "  field heights float[] 1.5 2\n"
                                      "  field none int[]\n"
                                      "  field settings.gravity float 9.5\n"
                                      "  field on bool 1\n"
                                      "  field target ref Target Two\n"
                                      "  field later ref Later\n"
                                      "object Later\n",
                                      scene, error))
        << error;
    const std::vector<SceneFieldDescription>& fields = scene.objects[1].scripts[0].fields;
    ASSERT_EQ(fields.size(), 9u);
    const struct
    {
        const char* name;
        const char* type;
        std::vector<std::string> values;
    } expected[] = {
        {"speed", "int", {"-3"}},    {"title", "string", {"Big jump"}},
        {"empty", "string", {""}},   {"heights", "float[]", {"1.5", "2"}},
        {"none", "int[]", {}},       {"settings.gravity", "float", {"9.5"}},
        {"on", "bool", {"1"}},       {"target", "ref", {"Target Two"}},
        {"later", "ref", {"Later"}},
    };
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_EQ(fields[i].name, expected[i].name);
        EXPECT_EQ(fields[i].type, expected[i].type);
        EXPECT_EQ(fields[i].values, expected[i].values) << expected[i].name;
    }
}

// Listener lines of one event add to one field of the last script, five values per listener, in line order.
TEST(SceneDescriptionParse, ListenerLinesAddToTheirEventsListenerList)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("test",
                                      "object Level\nscript G.dll - LevelManager\n"
                                      "object Go\nscript KorvaUI.dll Korva.UI Button\n"
                                      "listener onClick Level, LevelManager, OnReplayButton\n"
                                      "listener onClick Level, LevelManager, OnJumpSelectButton, bool 1\n"
                                      "listener onClick Go, GameObject, SetActive, bool 0\n",
                                      scene, error))
        << error;
    const std::vector<SceneFieldDescription>& fields = scene.objects[1].scripts[0].fields;
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "onClick");
    EXPECT_EQ(fields[0].type, kSceneListenerType);
    const std::vector<std::string> values = {"Level", "LevelManager", "OnReplayButton",     "none", "",
                                             "Level", "LevelManager", "OnJumpSelectButton", "bool", "1",
                                             "Go",    "GameObject",   "SetActive",          "bool", "0"};
    EXPECT_EQ(fields[0].values, values);
}

TEST(SceneDescriptionParse, DisabledTurnsOffOnlyTheLastScript)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(
        "test", "object A\nscript G.dll - First\nscript G.dll - Second\ndisabled\nfield speed int 3\n", scene, error))
        << error;
    ASSERT_EQ(scene.objects[0].scripts.size(), 2u);
    EXPECT_TRUE(scene.objects[0].scripts[0].enabled);
    EXPECT_FALSE(scene.objects[0].scripts[1].enabled);
    EXPECT_EQ(scene.objects[0].scripts[1].fields.size(), 1u);
}

TEST(SceneDescriptionParse, RefusesBadLinesWithTheirLineNumber)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"position 1 2 3\n", "s:1: 'position' before the first object"},
        {"object A\nposition 1 2\n", "s:2: position needs three numbers"},
        {"object A\ntone 440\n", "s:2: tone needs a frequency below 11025 Hz and a length of at most 10 seconds"},
        {"object A\ntone 20000 1\n", "s:2: tone needs a frequency below 11025 Hz and a length of at most 10 seconds"},
        {"object A\ntone 440 0\n", "s:2: tone needs a frequency below 11025 Hz and a length of at most 10 seconds"},
        {"object A\nposition 1 2 x\n", "s:2: position needs three numbers"},
        {"object A\nrotation 0 0 0 1 5\n", "s:2: rotation needs four numbers"},
        {"object A\nscale 1 1 nan\n", "s:2: scale needs three numbers"},
        {"object A\nparent B\n", "s:2: the parent 'B' is not an object described above"},
        {"object A\nparent A\n", "s:2: the parent 'A' is not an object described above"},
        {"object A\n\nobject A\n", "s:3: the object 'A' is described twice"},
        {"object\n", "s:1: object needs a name"},
        {"object A\nactive yes\n", "s:2: active needs 0 or 1"},
        {"object A\nlayer 32\n", "s:2: layer needs a whole number from 0 to 31"},
        {"object A\ncomponent Two Words\n", "s:2: component needs one class name"},
        {"object A\nvelocity 1\n", "s:2: unknown statement 'velocity'"},
        {"object A\nscript Game.dll Runner\n", "s:2: script needs an assembly, a namespace (- for none) and a class name"},
        {"object A\nfield speed int 3\n", "s:2: field before the object's first script"},
        {"object A\norder -5\n", "s:2: order before the object's first script"},
        {"object A\nscript G.dll - R\norder first\n", "s:3: order needs a whole number from -32000 to 32000"},
        {"object A\nscript G.dll - R\norder 40000\n", "s:3: order needs a whole number from -32000 to 32000"},
        {"object A\ndisabled\n", "s:2: disabled stands alone after a script"},
        {"object A\nscript G.dll - R\ndisabled now\n", "s:3: disabled stands alone after a script"},
        {"asset Material M\ncolour _Color 1 0 0\n", "s:2: colour needs a property name and four numbers"},
        {"asset Material M\ncolour\n", "s:2: colour needs a property name and four numbers"},
        {"asset Mesh M\ncolour _Color 1 0 0 1\n", "s:2: colour applies only to a Material asset"},
        {"object A\ncolour _Color 1 0 0 1\n", "s:2: colour applies only to a Material asset"},
        {"asset Mesh M\ntexture _MainTex T\n", "s:2: texture applies only to a Material asset"},
        {"asset Material M\ntexture _MainTex\n", "s:2: texture needs a property name and a texture asset"},
        {"object A\nscript G.dll - R\nfield speed\n", "s:3: field needs a name, a type and its value"},
        {"object A\nscript G.dll - R\nfield speed double 3\n",
         "s:3: the field type 'double' is not int, byte, float, bool, vector3, string, int[], float[], bool[], vector3[], "
         "ref, ref<CLASS> or ref<CLASS>[]"},
        {"object A\nscript G.dll - R\nfield count byte 256\n", "s:3: '256' is not a value of type byte"},
        {"object A\nscript G.dll - R\nfield at vector3 1 2\n", "s:3: the field 'at' needs three numbers"},
        {"object A\nscript G.dll - R\nfield path vector3[] 1 2 3 4\n", "s:3: the field 'path' needs three numbers per element"},
        {"object A\nscript G.dll - R\nfield parts ref<Transform>[] A,,A\n",
         "s:3: the field 'parts' needs object names separated by commas"},
        {"object A\nscript G.dll - R\nfield part ref<Transform> Nobody\n",
         "s:3: the object 'Nobody' of a ref field is not described in the scene"},
        {"object A\nproperty m_Mass 1\n", "s:2: property before the object's first component"},
        {"object A\ncomponent Rigidbody\nproperty m_Mass\n", "s:3: property needs a field name and its value"},
        {"object A\ntag Boss\n", "s:2: the tag 'Boss' is not Untagged or one of the game's tags"},
        {"asset PhysicMaterial\n", "s:1: asset needs a class and a name"},
        {"asset PhysicMaterial M\nposition 0 0 0\n", "s:2: 'position' does not apply to the asset 'M'"},
        {"object A\nscript G.dll - R\nfield speed int 3 4\n", "s:3: the field 'speed' needs one value"},
        {"object A\nscript G.dll - R\nfield speed int 3.5\n", "s:3: '3.5' is not a value of type int"},
        {"object A\nscript G.dll - R\nfield speed int 4294967296\n", "s:3: '4294967296' is not a value of type int"},
        {"object A\nscript G.dll - R\nfield on bool 2\n", "s:3: '2' is not a value of type bool"},
        {"object A\nscript G.dll - R\nfield list float[] 1 x\n", "s:3: 'x' is not a value of type float[]"},
        {"object A\nscript G.dll - R\nfield a.b int 1\nfield a int 2\n", "s:4: the field 'a' is given twice"},
        {"object A\nscript G.dll - R\nfield .b int 1\n", "s:3: the field name '.b' is not valid"},
        {"object A\nscript G.dll - R\nfield target ref\n", "s:3: the field 'target' needs an object name"},
        {"object A\nscript G.dll - R\nfield target ref Nobody\n",
         "s:3: the object 'Nobody' of a ref field is not described in the scene"},
        {"object A\ndrawing star 0 1 1 1 1\n", "s:2: drawing applies only to a Sprite asset"},
        {"asset Material M\ndrawing star 0 1 1 1 1\n", "s:2: drawing applies only to a Sprite asset"},
        {"asset Sprite S\ndrawing star 256 1 1 1 1\n",
         "s:2: drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1"},
        {"asset Sprite S\ndrawing star 1 1 1 1\n",
         "s:2: drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1"},
        {"asset Sprite S\ndrawing star 1 1 1 1.5 1\n",
         "s:2: drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1"},
        {"asset Sprite S\ndrawing star x 1 1 1 1\n",
         "s:2: drawing needs a shape, a seed from 0 to 255 and four numbers from 0 to 1"},
        {"asset Sprite S\ndrawing moon 0 1 1 1 1\n", "s:2: the builder draws no shape 'moon'"},
        {"asset Sprite S\ndrawing star 0 1 1 1 1\ndrawing star 0 1 1 1 1\n", "s:3: the sprite 'S' has a drawing already"},
        {"asset Sprite S\nasset Mesh Cube\n", "s:1: the sprite 'S' has no drawing line"},
        {"asset Sprite S\ndrawing star 0 1 1 1 1\nobject S Texture\n", "s:3: the object 'S Texture' is described twice"},
        {"object A\nlistener onClick A, R, Go\n", "s:2: listener before the object's first script"},
        {"object A\nscript G.dll - R\nlistener onClick A, R\n",
         "s:3: listener needs an event field, then an object, a component class, a method and an optional argument, separated by "
         "commas"},
        {"object A\nscript G.dll - R\nlistener onClick\n",
         "s:3: listener needs an event field, then an object, a component class, a method and an optional argument, separated by "
         "commas"},
        {"object A\nscript G.dll - R\nlistener onClick A, R, Go, long 3\n",
         "s:3: the listener's argument 'long 3' is not int, float, string or bool with its value"},
        {"object A\nscript G.dll - R\nfield onClick int 1\nlistener onClick A, R, Go\n",
         "s:4: the field 'onClick' is given twice"},
        {"object A\nscript G.dll - R\nlistener onClick Nobody, R, Go\n",
         "s:3: the object 'Nobody' of a ref field is not described in the scene"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SceneDescription scene;
        std::string error;
        EXPECT_FALSE(ParseSceneDescription("s", c.text, scene, error));
        EXPECT_EQ(error, c.error);
    }
}

// Two prefabs with objects of the same names: each object is known by its prefab and written under its own name,
// and a parent, a ref field or a property reference inside a prefab names the prefab's own object, else the file's.
TEST(SceneDescriptionParse, PrefabsKeepTheirObjectsOfTheSameNamesApart)
{
    const char kText[] = "asset Material Look\n"
                         "object Shared\n"
                         "prefab A\nscript G.dll - P\nfield body ref<Rigidbody> Body\nfield other ref Shared\n"
                         "object Body\nparent A\ncomponent Rigidbody\ncomponent MeshRenderer\nproperty m_Materials Look\n"
                         "object Arm\nparent Body\ncomponent CharacterJoint\nproperty m_ConnectedBody Body\n"
                         "prefab B\nscript G.dll - P\nfield body ref<Rigidbody> Body\nfield other ref Shared\n"
                         "object Body\nparent B\ncomponent Rigidbody\n";
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("s", kText, scene, error)) << error;
    ASSERT_EQ(scene.objects.size(), 7u);
    const struct
    {
        const char* name;
        const char* objectName;
        const char* prefab;
        const char* parent;
    } objects[] = {{"Shared", "", "", ""},          {"A", "", "A", ""}, {"A/Body", "Body", "A", "A"},
                   {"A/Arm", "Arm", "A", "A/Body"}, {"B", "", "B", ""}, {"B/Body", "Body", "B", "B"}};
    for (size_t i = 0; i < std::size(objects); ++i)
    {
        const SceneObjectDescription& object = scene.objects[i + 1];
        SCOPED_TRACE(object.name);
        EXPECT_EQ(object.name, objects[i].name);
        EXPECT_EQ(object.objectName, objects[i].objectName);
        EXPECT_EQ(object.prefab, objects[i].prefab);
        EXPECT_EQ(object.parent, objects[i].parent);
    }
    EXPECT_EQ(scene.objects[2].scripts[0].fields[0].values, std::vector<std::string>{"A/Body"});
    EXPECT_EQ(scene.objects[2].scripts[0].fields[1].values, std::vector<std::string>{"Shared"});
    EXPECT_EQ(scene.objects[5].scripts[0].fields[0].values, std::vector<std::string>{"B/Body"});
    EXPECT_EQ(scene.objects[3].properties[0].text, "Look");
    EXPECT_EQ(scene.objects[4].properties[0].text, "A/Body");
    EXPECT_EQ(scene.objects[4].properties[0].values, std::vector<std::string>{"A/Body"});

    // Within one prefab a name is still described once; "prefab" needs a name.
    EXPECT_FALSE(ParseSceneDescription("s", "prefab A\nobject Body\nobject Body\n", scene, error));
    EXPECT_EQ(error, "s:3: the object 'Body' is described twice");
    EXPECT_FALSE(ParseSceneDescription("s", "prefab\n", scene, error));
    EXPECT_EQ(error, "s:1: prefab needs a name");
}

TEST(GameScenes, EveryGameSceneParses)
{
    ASSERT_FALSE(GetGameScenes().empty());
    for (const GameSceneSource& source : GetGameScenes())
    {
        SceneDescription scene;
        std::string error;
        EXPECT_TRUE(ParseSceneDescription(source.path, source.text, scene, error)) << error;
        EXPECT_FALSE(scene.objects.empty()) << source.path;
    }
}

// The menu shows one page at a time: at start only the level page (1) is active, and every widget of the canvas
// lies on one page, except the page buttons, what the menu hides at start, the welcome pop-up, the splash and the
// start overlay, which show over every page.
TEST(GameScenes, TheMenuShowsOnlyTheLevelPageAtStartAndEveryPageWidgetLiesOnItsPage)
{
    const auto menuSource =
        std::find_if(GetGameScenes().begin(), GetGameScenes().end(),
                     [](const GameSceneSource& source) { return std::string(source.path).find("Menu") != std::string::npos; });
    ASSERT_NE(menuSource, GetGameScenes().end());
    SceneDescription menu;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(menuSource->path, menuSource->text, menu, error)) << error;
    std::map<std::string, const SceneObjectDescription*> byName;
    for (const SceneObjectDescription& object : menu.objects)
        byName[object.name] = &object;
    for (int page = 0; page < 4; ++page)
    {
        const std::string name = "Tab Page " + std::to_string(page);
        ASSERT_EQ(byName.count(name), 1u) << name;
        EXPECT_EQ(byName[name]->parent, KorvaGame::kCanvasName) << name;
        EXPECT_EQ(byName[name]->active, page == 1) << name;
    }
    // The widget directly under the canvas that `name` lies in (itself when it is one); empty outside the canvas.
    const auto topWidget = [&](const std::string& name)
    {
        std::string current = name;
        while (byName.count(current) != 0 && byName[current]->parent != KorvaGame::kCanvasName)
            current = byName[current]->parent;
        return byName.count(current) != 0 ? current : std::string();
    };
    const std::set<std::string> overPages = {"Hidden At Start", "Welcome Popup", "Splash Image", "Start Overlay",
                                             "Tab Button 0",    "Tab Button 1",  "Tab Button 2", "Tab Button 3"};
    size_t onPages = 0;
    for (const SceneObjectDescription& object : menu.objects)
    {
        const std::string top = topWidget(object.name);
        if (top.empty() || (top == object.name && top.rfind("Tab Page ", 0) == 0))
            continue;
        if (top.rfind("Tab Page ", 0) == 0)
            ++onPages;
        else
            EXPECT_EQ(overPages.count(top), 1u) << object.name << " lies on no page";
    }
    EXPECT_GT(onPages, 40u);
    const std::pair<const char*, const char*> placed[] = {
        {"Sound Button", "Tab Page 0"},           {"Frame Rate Label", "Tab Page 0"},
        {"Level Picture", "Tab Page 1"},          {"Play Normal Button", "Tab Page 1"},
        {"Upgrades Points Label", "Tab Page 2"},  {"Trick Upgrade Plus Button", "Tab Page 2"},
        {"Characters Level Label", "Tab Page 3"}, {"Character Button 8", "Tab Page 3"},
    };
    for (const auto& [name, page] : placed)
        EXPECT_EQ(topWidget(name), page) << name;
}

// The menu's labels start with the texts the menu shows a fresh player, never their object names, and lie on no
// button but the one they caption and on no other label.
TEST(GameWidgets, MenuLabelsShowRealTextsAndOverlapOnlyTheButtonsTheyCaption)
{
    struct Box
    {
        std::string name;
        float x0, y0, x1, y1;
    };
    const auto overlaps = [](const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; };
    std::vector<Box> buttons;
    for (const GameButton& button : GetGameButtons())
        if (button.screen == GameScreen::kMenu)
            buttons.push_back({button.name, button.x, button.y, button.x + button.width, button.y + button.height});
    const GameSceneSource* menu = nullptr;
    for (const GameSceneSource& source : GetGameScenes())
        if (std::string(source.path).find("Menu") != std::string::npos)
            menu = &source;
    ASSERT_NE(menu, nullptr);
    const std::string menuText = menu->text;
    const std::vector<GameLabel>& labels = GetMenuLabels();
    ASSERT_FALSE(labels.empty());
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const GameLabel& label = labels[i];
        const Box box{label.name, label.x, label.y, label.x + label.width, label.y + label.height};
        EXPECT_TRUE(box.x0 >= 0.0f && box.y0 >= 0.0f && box.x1 <= 750.0f && box.y1 <= 1334.0f) << label.name;
        EXPECT_EQ(label.text.find("Label"), std::string::npos) << label.name << ": " << label.text;
        // The menu scene writes the label under its parent with its text.
        const size_t object = menuText.find("object " + label.name + "\nparent " + label.parent + "\n");
        ASSERT_NE(object, std::string::npos) << label.name;
        const size_t next = menuText.find("\nobject ", object + 1);
        EXPECT_NE(menuText.substr(object, next - object).find("field m_Content string " + label.text + "\n"), std::string::npos)
            << label.name;
        bool captionFound = label.captions.empty();
        for (const Box& button : buttons)
        {
            if (button.name == label.captions)
            {
                captionFound = true;
                EXPECT_TRUE(overlaps(box, button)) << label.name << " does not lie on " << button.name;
            }
            else
            {
                EXPECT_FALSE(overlaps(box, button)) << label.name << " overlaps " << button.name;
            }
        }
        EXPECT_TRUE(captionFound) << label.name << " captions a missing button " << label.captions;
        for (size_t j = i + 1; j < labels.size(); ++j)
        {
            const Box other{labels[j].name, labels[j].x, labels[j].y, labels[j].x + labels[j].width,
                            labels[j].y + labels[j].height};
            EXPECT_FALSE(overlaps(box, other)) << label.name << " overlaps " << other.name;
        }
    }
    // Texts of the game's header, as a fresh player sees them.
    const auto textOf = [&labels](const std::string& name)
    {
        for (const GameLabel& label : labels)
            if (label.name == name)
                return label.text;
        return std::string("(none)");
    };
    EXPECT_EQ(textOf("Level Title Label"), "Stage 1");
    EXPECT_EQ(textOf("Sound Label"), "On");
    EXPECT_EQ(textOf("Lock Label"), "0 / 2");
    EXPECT_EQ(textOf("Upgrades Experience Label"), "0 / 250");
    EXPECT_EQ(textOf("Character Label 0"), "Selected");
    EXPECT_EQ(textOf("Character Label 1"), "Select");
    EXPECT_EQ(textOf("Character Label 8"), "Level 9");
    EXPECT_EQ(textOf("Goal Label 0"), "Finish the level");
}

TEST_F(DataBuilderTest, WrittenLevelHoldsTheDescribedObjectsWithTheirHierarchy)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("t", "object Top\nposition 0 5 0\nobject Below\nparent Top\nactive 0\n", scene, error));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    ASSERT_TRUE(SerializeScene(scene, bytes, buildError)) << buildError.c_str();
    fs::create_directories(m_Data);
    const fs::path level = m_Data / "level0";
    ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));

    // Local IDs: Top 1, its transform 2, Below 3, its transform 4.
    PathNamePersistentManager& manager = *GetPersistentManager();
    GameObject* below = static_cast<GameObject*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 3)));
    ASSERT_NE(below, nullptr);
    EXPECT_STREQ(below->GetName(), "Below");
    EXPECT_FALSE(below->IsSelfActive());
    Transform* belowTransform = static_cast<Transform*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 4)));
    Transform* topTransform = static_cast<Transform*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 2)));
    ASSERT_NE(belowTransform, nullptr);
    ASSERT_NE(topTransform, nullptr);
    EXPECT_EQ(belowTransform->GetParent(), topTransform);
    EXPECT_EQ(topTransform->GetLocalPosition().y, 5.0f);
    Object* top = InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 1));
    DeleteObjectInstance(below);
    DeleteObjectInstance(belowTransform);
    DeleteObjectInstance(topTransform);
    DeleteObjectInstance(top);
    manager.UnloadFile(level.c_str(), true);
}

TEST_F(DataBuilderTest, AToneLineWritesAClipThatTheObjectsAudioSourcePlays)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("t", "object Speaker\ncomponent AudioSource\ntone 440 0.25\n", scene, error)) << error;
    fs::create_directories(m_Data);
    const fs::path level = m_Data / "level0";
    const fs::path soundFile = m_Data / "level0.sounds";
    dynamic_array<uint8_t> bytes(kMemSerialization);
    dynamic_array<uint8_t> sounds(kMemSerialization);
    core::string buildError;
    ASSERT_TRUE(SerializeScene(scene, soundFile.c_str(), bytes, sounds, buildError)) << buildError.c_str();
    ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));
    ASSERT_TRUE(WriteFileAtomically(core::string(soundFile.c_str()), sounds.data(), sounds.size()));

    // The payload is a WAV of 0.25 s at 22050 Hz, at half amplitude.
    audiokit::DecodedAudio audio;
    ASSERT_TRUE(audiokit::DecodeWav(sounds.data(), sounds.size(), audio, nullptr));
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.frequency, kToneSampleRate);
    EXPECT_EQ(audio.frames, 5512u);
    float peak = 0.0f;
    for (float sample : audio.samples)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_NEAR(peak, 0.5f, 0.01f);

    // Local IDs: the clip 1, Speaker 2, its transform 3, its source 4.
    PathNamePersistentManager& manager = *GetPersistentManager();
    AudioClip* clip = dynamic_cast<AudioClip*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 1)));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Speaker tone");
    EXPECT_STREQ(clip->GetResource().m_Source.c_str(), soundFile.c_str());
    EXPECT_EQ(clip->GetResource().m_Offset, 0u);
    EXPECT_EQ(clip->GetResource().m_Size, sounds.size());
    EXPECT_EQ(clip->m_Frequency, kToneSampleRate);
    EXPECT_NEAR(clip->m_Length, 0.25f, 1e-4f);
    AudioSource* source = dynamic_cast<AudioSource*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 4)));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetAudioClip(), clip);
    GameObject* speaker = &source->GetGameObject();
    Object* transform = InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 3));
    DeleteObjectInstance(source);
    DeleteObjectInstance(transform);
    DeleteObjectInstance(speaker);
    DeleteObjectInstance(clip);
    manager.UnloadFile(level.c_str(), true);

    ASSERT_TRUE(ParseSceneDescription("t", "object Mute\ntone 440 0.25\n", scene, error));
    EXPECT_FALSE(SerializeScene(scene, soundFile.c_str(), bytes, sounds, buildError));
    EXPECT_STREQ(buildError.c_str(), "t: the object 'Mute' has a tone but no AudioSource component");
}

// Scenes written into one sound bank: a tone the bank holds already is not added again, and the clips of both
// scenes name the same payload in the bank's file; another tone follows it.
TEST_F(DataBuilderTest, ScenesShareTheirSoundBanksPayloadsOfEqualTones)
{
    SceneSoundBank sounds;
    sounds.fileName = kSharedSoundsFileName;
    struct Written
    {
        const char* text;
        size_t bankSize;     // the bank's size in bytes after the scene
        uint64_t clipOffset; // the offset of the scene's last clip's payload
    };
    const std::vector<uint8_t> quarter = MakeToneWav(440, 0.25f, kToneSampleRate);
    const std::vector<uint8_t> half = MakeToneWav(660, 0.5f, kToneSampleRate);
    const Written scenes[] = {
        {"object A\ncomponent AudioSource\ntone 440 0.25\n", quarter.size(), 0},
        {"object B\ncomponent AudioSource\ntone 440 0.25\nobject C\ncomponent AudioSource\ntone 440 0.25\n", quarter.size(), 0},
        {"object D\ncomponent AudioSource\ntone 660 0.5\n", quarter.size() + half.size(), quarter.size()},
    };
    fs::create_directories(m_Data);
    PathNamePersistentManager& manager = *GetPersistentManager();
    for (size_t i = 0; i < std::size(scenes); ++i)
    {
        SCOPED_TRACE(scenes[i].text);
        SceneDescription scene;
        std::string parseError;
        ASSERT_TRUE(ParseSceneDescription("t", scenes[i].text, scene, parseError)) << parseError;
        dynamic_array<uint8_t> bytes(kMemSerialization);
        core::string error;
        ASSERT_TRUE(SerializeScene(scene, sounds, bytes, error)) << error.c_str();
        EXPECT_EQ(sounds.bytes.size(), scenes[i].bankSize);
        const fs::path level = m_Data / core::FormatString("level%zu", i).c_str();
        ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));
        // The clips follow no script assets: local IDs from 1, one per tone line.
        const size_t clips = scene.objects.size();
        for (size_t clipIndex = 0; clipIndex < clips; ++clipIndex)
        {
            auto* clip = dynamic_cast<AudioClip*>(
                InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), static_cast<int64_t>(clipIndex + 1))));
            ASSERT_NE(clip, nullptr);
            EXPECT_STREQ(clip->GetResource().m_Source.c_str(), kSharedSoundsFileName);
            if (clipIndex + 1 == clips)
                EXPECT_EQ(clip->GetResource().m_Offset, scenes[i].clipOffset);
            DeleteObjectInstance(clip);
        }
        manager.UnloadFile(level.c_str(), true);
    }
    EXPECT_TRUE(std::equal(quarter.begin(), quarter.end(), sounds.bytes.begin()));
    EXPECT_TRUE(std::equal(half.begin(), half.end(), sounds.bytes.begin() + static_cast<std::ptrdiff_t>(quarter.size())));
}

TEST_F(DataBuilderTest, UnknownComponentClassFailsTheSceneAndLeavesNoObjects)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("t", "object A\ncomponent NoSuchClass\n", scene, error));
    dynamic_array<InstanceID> before(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<Object>(), before, false);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    EXPECT_FALSE(SerializeScene(scene, bytes, buildError));
    EXPECT_STREQ(buildError.c_str(), "t: the object 'A' cannot have a 'NoSuchClass' component");
    dynamic_array<InstanceID> after(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<Object>(), after, false);
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(DataBuilderTest, ScriptingManagerListsTheFacadeFirstAndTheAssetsStartWithPreloadData)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    ScriptAssemblyManager* scripting = static_cast<ScriptAssemblyManager*>(LoadWrittenManager(kManagerScriptAssembly));
    ASSERT_NE(scripting, nullptr);
    ASSERT_GE(scripting->GetAssemblyNames().size(), 2u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[0].c_str(), "KorvaEngine.dll");
    EXPECT_STREQ(scripting->GetAssemblyNames()[1].c_str(), "KorvaEngine.CoreModule.dll");
    ASSERT_GE(scripting->GetAssemblyNames().size(), 3u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[2].c_str(), "KorvaEngine.PhysicsModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[2], 2);
    ASSERT_GE(scripting->GetAssemblyNames().size(), 5u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[3].c_str(), "KorvaEngine.TextRenderingModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[3], 2);
    EXPECT_STREQ(scripting->GetAssemblyNames()[4].c_str(), "KorvaEngine.AudioModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[4], 2);
    ASSERT_GE(scripting->GetAssemblyNames().size(), 6u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[5].c_str(), "KorvaEngine.UIModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[5], 2);
    ASSERT_GE(scripting->GetAssemblyNames().size(), 7u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[6].c_str(), "KorvaEngine.GameCenterModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[6], 2);
    ASSERT_GE(scripting->GetAssemblyNames().size(), 8u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[7].c_str(), "KorvaEngine.KorvaAnalyticsModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[7], 2);
    ASSERT_GE(scripting->GetAssemblyNames().size(), 9u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[8].c_str(), "KorvaEngine.KorvaWebRequestModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[8], 2);
    ASSERT_GE(scripting->GetAssemblyNames().size(), 10u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[9].c_str(), "KorvaEngine.AnimationModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[9], 2);
    ASSERT_GE(scripting->GetAssemblyNames().size(), 11u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[10].c_str(), "KorvaEngine.IMGUIModule.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[10], 2);
    // Then the assemblies of the scenes' scripts, outside the engine's class search: the game's data holds no
    // smoke test; the menu first, with the game's scripts and the widget library's (canvas, event system), then
    // level 0's camera rig with its results effect from the image effects' assembly.
    ASSERT_EQ(scripting->GetAssemblyNames().size(), 14u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[11].c_str(), "KorvaGame.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[11], 1);
    EXPECT_STREQ(scripting->GetAssemblyNames()[12].c_str(), "KorvaUI.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[12], 1);
    EXPECT_STREQ(scripting->GetAssemblyNames()[13].c_str(), "KorvaEngine.ImageEffects.dll");
    EXPECT_EQ(scripting->GetAssemblyTypes()[13], 1);
    EXPECT_NE(LoadWrittenManager(kManagerResource), nullptr);
    BuildSettings* build = static_cast<BuildSettings*>(LoadWrittenManager(kManagerBuildSettings));
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->GetSceneCount(), static_cast<int>(GetGameScenes().size()));
    // The menu at build index 0, level i at i + 1.
    ASSERT_EQ(build->GetSceneCount(), 9);
    EXPECT_EQ(build->GetScenePathByBuildIndex(0), "Assets/Scenes/Menu.korvascene");
    EXPECT_EQ(build->GetScenePathByBuildIndex(1), "Assets/Scenes/Main.korvascene");
    for (int level = 1; level < 8; ++level)
        EXPECT_EQ(build->GetBuildIndexForScene(core::FormatString("Assets/Scenes/Level%d.korvascene", level)), level + 1);
    for (const char* file : {"globalgamemanagers.assets", "sharedassets0.assets"})
    {
        SCOPED_TRACE(file);
        const fs::path path = m_Data / file;
        Object* preload = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(path.c_str(), 1));
        ASSERT_NE(preload, nullptr);
        EXPECT_TRUE(preload->Is<PreloadData>());
        DeleteObjectInstance(preload);
        GetPersistentManager()->UnloadFile(path.c_str(), true);
    }
}

TEST_F(DataBuilderTest, TheFirstSharedAssetsCarryTheCubeAndTheCapsuleWoundOutwards)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    const fs::path path = m_Data / "sharedassets0.assets";
    struct Case
    {
        int64_t localID;
        const char* name;
        Vector3f extent;
        float halfCylinder; // the segment of the y axis the surface lies around
    };
    const Case cases[] = {
        {kSharedAssetsCubeLocalID, "Cube", Vector3f(0.5f, 0.5f, 0.5f), 0.0f},
        {kSharedAssetsCapsuleLocalID, "Capsule", Vector3f(0.5f, 1.0f, 0.5f), 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(path.c_str(), c.localID));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->Is<Mesh>());
        Mesh& mesh = *static_cast<Mesh*>(object);
        EXPECT_STREQ(mesh.GetName(), c.name);
        EXPECT_TRUE(mesh.GetIsReadable());
        EXPECT_NEAR(mesh.GetLocalAABB().GetExtent().y, c.extent.y, 1e-5f);
        EXPECT_NEAR(mesh.GetLocalAABB().GetExtent().x, c.extent.x, 1e-5f);
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        mesh.ExtractVertexArray(positions.data());
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh.GetAllTriangles(triangles);
        ASSERT_FALSE(triangles.empty());
        ASSERT_EQ(triangles.size() % 3, 0u);
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f a = positions[triangles[t]], b = positions[triangles[t + 1]], d = positions[triangles[t + 2]];
            const Vector3f ab = b - a, ad = d - a;
            const Vector3f face(ab.y * ad.z - ab.z * ad.y, ab.z * ad.x - ab.x * ad.z, ab.x * ad.y - ab.y * ad.x);
            const Vector3f centroid = (a + b + d) * (1.0f / 3.0f);
            const float axisY = std::max(-c.halfCylinder, std::min(c.halfCylinder, centroid.y));
            const Vector3f outward = centroid - Vector3f(0, axisY, 0);
            EXPECT_GT(face.x * outward.x + face.y * outward.y + face.z * outward.z, 0.0f) << "triangle " << t / 3;
        }
        DeleteObjectInstance(object);
    }
    GetPersistentManager()->UnloadFile(path.c_str(), true);
}

// Every manager the builder writes holds the defaults its documentation lists, both as a fresh object and as read
// back from the built "globalgamemanagers" (a binary write and read). The input, physics, time, tag, quality and
// scripting managers have their own read-back tests above; the fields the game sets itself (names, splash screen,
// version, scenes, graphics APIs) are checked there too and left out here.
namespace
{
template <class T> T* CreateFreshManager()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}

struct PlayerSettingsDefault
{
    const char* name;
    int64_t (*get)(const PlayerSettings&);
    int64_t expected;
};
#define KORVA_DEFAULT_FIELD(field, value)                                                                                        \
    PlayerSettingsDefault                                                                                                        \
    {                                                                                                                            \
#field, [](const PlayerSettings& s) { return static_cast<int64_t>(s.field); }, static_cast < int64_t>(value)             \
    }

// The written settings differ from the fresh ones in the game's orientations: portrait only.
void ExpectPlayerSettingsDefaults(const PlayerSettings& settings, bool written = false)
{
    const PlayerSettingsDefault defaults[] = {
        KORVA_DEFAULT_FIELD(AndroidProfiler, false),
        KORVA_DEFAULT_FIELD(AndroidFilterTouchesWhenObscured, false),
        KORVA_DEFAULT_FIELD(AndroidEnableSustainedPerformanceMode, false),
        KORVA_DEFAULT_FIELD(defaultScreenOrientation, 4),
        KORVA_DEFAULT_FIELD(targetDevice, 2),
        KORVA_DEFAULT_FIELD(useOnDemandResources, false),
        KORVA_DEFAULT_FIELD(accelerometerFrequency, 60),
        KORVA_DEFAULT_FIELD(defaultScreenWidth, 1024),
        KORVA_DEFAULT_FIELD(defaultScreenHeight, 768),
        KORVA_DEFAULT_FIELD(defaultScreenWidthWeb, 960),
        KORVA_DEFAULT_FIELD(defaultScreenHeightWeb, 600),
        KORVA_DEFAULT_FIELD(m_StereoRenderingPath, 0),
        KORVA_DEFAULT_FIELD(m_ActiveColorSpace, 0),
        KORVA_DEFAULT_FIELD(m_MTRendering, true),
        KORVA_DEFAULT_FIELD(iosShowActivityIndicatorOnLoading, -1),
        KORVA_DEFAULT_FIELD(androidShowActivityIndicatorOnLoading, -1),
        KORVA_DEFAULT_FIELD(iosAppInBackgroundBehavior, 0),
        KORVA_DEFAULT_FIELD(displayResolutionDialog, 1),
        KORVA_DEFAULT_FIELD(iosAllowHTTPDownload, true),
        KORVA_DEFAULT_FIELD(allowedAutorotateToPortrait, true),
        KORVA_DEFAULT_FIELD(allowedAutorotateToPortraitUpsideDown, true),
        KORVA_DEFAULT_FIELD(allowedAutorotateToLandscapeRight, !written),
        KORVA_DEFAULT_FIELD(allowedAutorotateToLandscapeLeft, !written),
        KORVA_DEFAULT_FIELD(useOSAutorotation, true),
        KORVA_DEFAULT_FIELD(use32BitDisplayBuffer, true),
        KORVA_DEFAULT_FIELD(preserveFramebufferAlpha, false),
        KORVA_DEFAULT_FIELD(disableDepthAndStencilBuffers, false),
        KORVA_DEFAULT_FIELD(androidBlitType, 0),
        KORVA_DEFAULT_FIELD(defaultIsNativeResolution, true),
        KORVA_DEFAULT_FIELD(macRetinaSupport, true),
        KORVA_DEFAULT_FIELD(runInBackground, false),
        KORVA_DEFAULT_FIELD(captureSingleScreen, false),
        KORVA_DEFAULT_FIELD(muteOtherAudioSources, false),
        KORVA_DEFAULT_FIELD(deferSystemGesturesMode, 0),
        KORVA_DEFAULT_FIELD(hideHomeButton, false),
        KORVA_DEFAULT_FIELD(submitAnalytics, true),
        KORVA_DEFAULT_FIELD(usePlayerLog, true),
        KORVA_DEFAULT_FIELD(bakeCollisionMeshes, false),
        KORVA_DEFAULT_FIELD(forceSingleInstance, false),
        KORVA_DEFAULT_FIELD(resizableWindow, false),
        KORVA_DEFAULT_FIELD(gpuSkinning, false),
        KORVA_DEFAULT_FIELD(graphicsJobs, false),
        KORVA_DEFAULT_FIELD(xboxPIXTextureCapture, false),
        KORVA_DEFAULT_FIELD(xboxEnableAvatar, false),
        KORVA_DEFAULT_FIELD(xboxEnableKinect, false),
        KORVA_DEFAULT_FIELD(xboxEnableKinectAutoTracking, false),
        KORVA_DEFAULT_FIELD(xboxEnableFitness, false),
        KORVA_DEFAULT_FIELD(visibleInBackground, true),
        KORVA_DEFAULT_FIELD(allowFullscreenSwitch, true),
        KORVA_DEFAULT_FIELD(graphicsJobMode, 0),
        KORVA_DEFAULT_FIELD(fullscreenMode, 1),
        KORVA_DEFAULT_FIELD(xboxSpeechDB, 0),
        KORVA_DEFAULT_FIELD(xboxEnableHeadOrientation, false),
        KORVA_DEFAULT_FIELD(xboxEnableGuest, false),
        KORVA_DEFAULT_FIELD(xboxEnablePIXSampling, false),
        KORVA_DEFAULT_FIELD(metalFramebufferOnly, false),
        KORVA_DEFAULT_FIELD(n3dsDisableStereoscopicView, false),
        KORVA_DEFAULT_FIELD(n3dsEnableSharedListOpt, true),
        KORVA_DEFAULT_FIELD(n3dsEnableVSync, false),
        KORVA_DEFAULT_FIELD(xboxOneResolution, 0),
        KORVA_DEFAULT_FIELD(xboxOneSResolution, 0),
        KORVA_DEFAULT_FIELD(xboxOneXResolution, 3),
        KORVA_DEFAULT_FIELD(xboxOneManagedLoggingLevel, 0),
        KORVA_DEFAULT_FIELD(xboxOneLoggingLevel, 1),
        KORVA_DEFAULT_FIELD(xboxOneDisableEsram, false),
        KORVA_DEFAULT_FIELD(xboxOnePresentImmediateThreshold, 0),
        KORVA_DEFAULT_FIELD(switchQueueCommandMemory, 0),
        KORVA_DEFAULT_FIELD(videoMemoryForVertexBuffers, 0),
        KORVA_DEFAULT_FIELD(psp2PowerMode, 0),
        KORVA_DEFAULT_FIELD(psp2AcquireBGM, true),
        KORVA_DEFAULT_FIELD(vulkanEnableSetSRGBWrite, false),
        KORVA_DEFAULT_FIELD(vulkanUseSWCommandBuffers, false),
        KORVA_DEFAULT_FIELD(metroInputSource, 0),
        KORVA_DEFAULT_FIELD(wsaTransparentSwapchain, false),
        KORVA_DEFAULT_FIELD(m_HolographicPauseOnTrackingLoss, true),
        KORVA_DEFAULT_FIELD(xboxOneDisableKinectGpuReservation, false),
        KORVA_DEFAULT_FIELD(xboxOneEnable7thCore, true),
        KORVA_DEFAULT_FIELD(isWsaHolographicRemotingEnabled, false),
        KORVA_DEFAULT_FIELD(protectGraphicsMemory, false),
        KORVA_DEFAULT_FIELD(useHDRDisplay, false),
        KORVA_DEFAULT_FIELD(targetPixelDensity, 0),
        KORVA_DEFAULT_FIELD(resolutionScalingMode, 0),
        KORVA_DEFAULT_FIELD(androidSupportedAspectRatio, 1),
        KORVA_DEFAULT_FIELD(cloudEnabled, false),
        KORVA_DEFAULT_FIELD(enableNativePlatformBackendsForNewInputSystem, false),
        KORVA_DEFAULT_FIELD(disableOldInputManagerSupport, false),
        KORVA_DEFAULT_FIELD(prepareIOSForRecording, false),
        KORVA_DEFAULT_FIELD(forceIOSSpeakersWhenRecording, false),
    };
    for (const PlayerSettingsDefault& row : defaults)
        EXPECT_EQ(row.get(settings), row.expected) << row.name;
    EXPECT_EQ(settings.productGUID, GUID());
    EXPECT_EQ(settings.cursorHotspot, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(settings.defaultCursor.GetInstanceID(), kInstanceIDNone);
    EXPECT_EQ(settings.m_HolographicTrackingLossScreen.GetInstanceID(), kInstanceIDNone);
    EXPECT_EQ(settings.m_StackTraceTypes.size(), size_t(PlayerSettings::kStackTraceLogTypeCount));
    for (int32_t mode : settings.m_StackTraceTypes)
        EXPECT_EQ(mode, 1);
    ASSERT_EQ(settings.m_ColorGamuts.size(), 1u);
    EXPECT_EQ(settings.m_ColorGamuts[0], 0);
    EXPECT_TRUE(settings.preloadedAssets.empty());
    EXPECT_STREQ(settings.bundleVersion.c_str(), "1.0");
    EXPECT_STREQ(settings.macAppStoreCategory.c_str(), "public.app-category.games");
    EXPECT_FLOAT_EQ(settings.androidMaxAspectRatio, 2.1f);
    EXPECT_TRUE(settings.cloudProjectId.empty());
    EXPECT_TRUE(settings.projectName.empty());
    EXPECT_TRUE(settings.organizationId.empty());
    const AspectRatios& ratios = settings.m_SupportedAspectRatios;
    EXPECT_TRUE(ratios.aspect4by3 && ratios.aspect5by4 && ratios.aspect16by10 && ratios.aspect16by9 && ratios.others);
    const VRSettings& vr = settings.vrSettings;
    EXPECT_EQ(vr.cardboard.depthFormat, 0);
    EXPECT_FALSE(vr.cardboard.enableTransitionView);
    EXPECT_EQ(vr.daydream.depthFormat, 0);
    EXPECT_FALSE(vr.daydream.useSustainedPerformanceMode || vr.daydream.enableVideoLayer || vr.daydream.useProtectedVideoMemory);
    EXPECT_EQ(vr.hololens.depthFormat, 1);
    EXPECT_FALSE(vr.hololens.depthBufferSharingEnabled);
    EXPECT_FALSE(vr.oculus.sharedDepthBuffer || vr.oculus.dashSupport);
    EXPECT_FALSE(vr.enable360StereoCapture);
}
#undef KORVA_DEFAULT_FIELD

void ExpectBuildSettingsDefaults(const BuildSettings& settings)
{
    EXPECT_TRUE(settings.GetPreloadedPlugins().empty());
    EXPECT_TRUE(settings.GetEnabledVRDevices().empty());
    EXPECT_TRUE(settings.GetBuildTags().empty());
    EXPECT_EQ(settings.GetBuildGUID(), GUID());
    EXPECT_FALSE(settings.IsEmbedded());
    EXPECT_TRUE(settings.HasShadows());
    EXPECT_TRUE(settings.HasSoftShadows());
    EXPECT_TRUE(settings.HasLocalLightShadows());
    EXPECT_TRUE(settings.IsDynamicBatchingEnabled());
    EXPECT_TRUE(settings.IsDebugBuild());
    EXPECT_TRUE(settings.UsesOnMouseEvents());
    EXPECT_FALSE(settings.HasClusterRendering());
    EXPECT_TRUE(settings.GetRuntimeClassHashes().empty());
    EXPECT_TRUE(settings.GetScriptHashes().empty());
}

// `renderingPath`: 0 in a fresh object; the game's written settings render every tier forward (1) with cascaded shadow
// maps and name the screen-space shadow collector `screenSpaceShadows` (none in a fresh object).
void ExpectGraphicsSettingsDefaults(const GraphicsSettings& settings, int32_t renderingPath,
                                    InstanceID screenSpaceShadows = kInstanceIDNone)
{
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
        EXPECT_EQ(settings.GetBuiltinShaderSettings(static_cast<BuiltinShaderType>(type)).m_Mode, 1) << type;
    EXPECT_EQ(settings.GetBuiltinShaderSettings(kScreenSpaceShadows).m_Shader.GetInstanceID(), screenSpaceShadows);
    const bool cascaded = screenSpaceShadows != kInstanceIDNone;
    EXPECT_TRUE(settings.GetAlwaysIncludedShaders().empty());
    EXPECT_TRUE(settings.GetPreloadedShaders().empty());
    EXPECT_EQ(settings.GetCustomRenderPipeline(), kInstanceIDNone);
    EXPECT_EQ(settings.GetTransparencySortMode(), 0);
    EXPECT_EQ(settings.GetTransparencySortAxis(), Vector3f(0.0f, 0.0f, 1.0f));
    for (int tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        const TierGraphicsSettings& t = settings.GetTierSettings(tier);
        EXPECT_EQ(t.renderingPath, renderingPath) << tier;
        EXPECT_EQ(t.hdrMode, 0) << tier;
        EXPECT_EQ(t.realtimeGICPUUsage, 0) << tier;
        EXPECT_EQ(t.useCascadedShadowMaps, cascaded) << tier;
        EXPECT_FALSE(t.prefer32BitShadowMaps || t.enableLPPV || t.useHDR) << tier;
    }
    EXPECT_TRUE(settings.GetShaderDefinesPerShaderCompiler().empty());
    EXPECT_FALSE(settings.GetLightsUseLinearIntensity());
    EXPECT_FALSE(settings.GetLightsUseColorTemperature());
}

// The written resource manager lists the game's resources only, the nine characters; a fresh one lists nothing.
void ExpectEmptyLoadManagers(const ResourceManager& resources, const RuntimeInitializeOnLoadManager& onLoad,
                             const DelayedCallManager& delayed, bool written = false)
{
    std::set<std::string> paths;
    for (const auto& entry : resources.GetContainer())
        paths.insert(entry.first.c_str());
    std::set<std::string> characters;
    for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
        characters.insert("characters/jumper" + std::to_string(character));
    EXPECT_EQ(paths, written ? characters : std::set<std::string>());
    EXPECT_EQ(resources.GetContainer().size(), written ? characters.size() : 0u);
    EXPECT_EQ(resources.GetDependentAssets().size(), written ? characters.size() : 0u);
    EXPECT_TRUE(onLoad.GetAssemblyNames().empty());
    EXPECT_TRUE(onLoad.GetNamespaceNames().empty());
    EXPECT_TRUE(onLoad.GetClassInfos().empty());
    EXPECT_TRUE(onLoad.GetClassMethodInfos().empty());
    EXPECT_EQ(delayed.GetRecordCount(), 0u);
}
} // namespace

TEST_F(DataBuilderTest, EveryWrittenManagerHoldsItsDefaultsFreshAndReadBack)
{
    {
        SCOPED_TRACE("fresh");
        PlayerSettings* player = CreateFreshManager<PlayerSettings>();
        ExpectPlayerSettingsDefaults(*player);
        EXPECT_TRUE(player->productName.empty());
        EXPECT_TRUE(player->companyName.empty());
        DeleteObjectInstance(player);
        BuildSettings* build = CreateFreshManager<BuildSettings>();
        ExpectBuildSettingsDefaults(*build);
        EXPECT_TRUE(build->GetScenes().empty());
        EXPECT_TRUE(build->GetGraphicsAPIs().empty());
        EXPECT_STREQ(build->GetVersion().c_str(), "1.6.0");
        DeleteObjectInstance(build);
        ResourceManager* resources = CreateFreshManager<ResourceManager>();
        RuntimeInitializeOnLoadManager* onLoad = CreateFreshManager<RuntimeInitializeOnLoadManager>();
        DelayedCallManager* delayed = CreateFreshManager<DelayedCallManager>();
        ExpectEmptyLoadManagers(*resources, *onLoad, *delayed);
        DeleteObjectInstance(resources);
        DeleteObjectInstance(onLoad);
        DeleteObjectInstance(delayed);
        GraphicsSettings* graphics = CreateFreshManager<GraphicsSettings>();
        ExpectGraphicsSettingsDefaults(*graphics, 0);
        DeleteObjectInstance(graphics);
    }
    SCOPED_TRACE("read back");
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    PlayerSettings* player = dynamic_cast<PlayerSettings*>(LoadWrittenManager(kManagerPlayerSettings));
    BuildSettings* build = dynamic_cast<BuildSettings*>(LoadWrittenManager(kManagerBuildSettings));
    ResourceManager* resources = dynamic_cast<ResourceManager*>(LoadWrittenManager(kManagerResource));
    RuntimeInitializeOnLoadManager* onLoad =
        dynamic_cast<RuntimeInitializeOnLoadManager*>(LoadWrittenManager(kManagerRuntimeInitializeOnLoad));
    DelayedCallManager* delayed = dynamic_cast<DelayedCallManager*>(LoadWrittenManager(kManagerDelayedCall));
    ASSERT_TRUE(player != nullptr && build != nullptr && resources != nullptr && onLoad != nullptr && delayed != nullptr);
    ExpectPlayerSettingsDefaults(*player, true);
    ExpectBuildSettingsDefaults(*build);
    ExpectEmptyLoadManagers(*resources, *onLoad, *delayed, true);
    GraphicsSettings* graphics = dynamic_cast<GraphicsSettings*>(LoadWrittenManager(kManagerGraphicsSettings));
    ASSERT_NE(graphics, nullptr);
    ExpectGraphicsSettingsDefaults(*graphics, 1,
                                   GetPersistentManager()->PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 7));
}

// The first level is lit: a white directional sun along (-0.3, -1, 0.4) and flat ambient light of 0.2 without a
// skybox, read back through the engine's own serialization.
TEST_F(DataBuilderTest, TheFirstLevelHoldsItsSunAndLighting)
{
    // Level 0, after the menu.
    ASSERT_GE(GetGameScenes().size(), 2u);
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(GetGameScenes()[1].path, GetGameScenes()[1].text, scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));

    GameObject* sun = static_cast<GameObject*>(LoadFromLevel(localIDs, "Main Light"));
    ASSERT_NE(sun, nullptr);
    const Light* light = static_cast<Light*>(sun->FindComponentOfType(TypeOf<Light>()));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetLightType(), kLightDirectional);
    EXPECT_EQ(light->GetSettings().m_Intensity, 1.0f);
    EXPECT_EQ(light->GetSettings().m_Color, ColorRGBAf(1, 1, 1, 1));
    const Transform& transform = *static_cast<Transform*>(sun->FindComponentOfType(TypeOf<Transform>()));
    const Vector3f forward = transform.GetLocalToWorldMatrix().GetAxisZ();
    const Vector3f expected = Normalize(Vector3f(-0.3f, -1.0f, 0.4f));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(forward[i], expected[i], 1e-4f) << i;

    Object* lighting = LoadFromLevel(localIDs, "Lighting");
    ASSERT_NE(lighting, nullptr);
    ASSERT_TRUE(lighting->Is<RenderSettings>());
    const RenderSettings& settings = *static_cast<RenderSettings*>(lighting);
    EXPECT_EQ(settings.GetAmbientMode(), kAmbientFlat);
    EXPECT_EQ(settings.GetAmbientSkyColor(), ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    EXPECT_FALSE(settings.GetFog());
    EXPECT_EQ(settings.GetSkyboxMaterialID(), kInstanceIDNone);

    DestroyObjectWithRules(sun, true);
    DeleteObjectInstance(lighting);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

namespace
{
// The probe lighting in direction `n` as the colour shader evaluates the SH constants (linear).
Vector3f EvaluateProbeSH(const SphericalHarmonicsL2& sh, const Vector3f& n)
{
    SHShaderConstants c;
    sh.GetShaderConstants(c);
    const Vector4f n1(n.x, n.y, n.z, 1.0f);
    const Vector4f quadratic(n.x * n.y, n.y * n.z, n.z * n.z, n.z * n.x);
    const auto dot4 = [](const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; };
    Vector3f out;
    for (int channel = 0; channel < 3; ++channel)
        out[channel] = dot4(c.vectors[channel], n1) + dot4(c.vectors[3 + channel], quadratic) +
                       c.vectors[6][channel] * (n.x * n.x - n.y * n.y);
    return out;
}
} // namespace

// The first level's light probes, baked by the builder: eight probes over the ground (x -50..250, z -10..10, from
// its top at y 0 to 20) in six cells, every probe lit by the flat ambient of 0.2 from all sides and from below also
// by the sun's bounce off the green ground; the level's lightmap settings name them.
TEST_F(DataBuilderTest, TheFirstLevelsLightProbesHoldTheAmbientAndTheGroundsBounce)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(GetGameScenes()[1].path, GetGameScenes()[1].text, scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));

    Object* settingsObject = LoadFromLevel(localIDs, "Baked Lighting");
    ASSERT_NE(settingsObject, nullptr);
    ASSERT_TRUE(settingsObject->Is<LightmapSettings>());
    Object* probesObject = LoadFromLevel(localIDs, "Light Probes");
    ASSERT_NE(probesObject, nullptr);
    ASSERT_TRUE(probesObject->Is<LightProbes>());
    const LightProbes& probes = static_cast<LightProbes&>(*probesObject);
    EXPECT_EQ(static_cast<LightmapSettings*>(settingsObject)->GetLightProbesID(), probes.GetInstanceID());

    const LightProbeData& data = probes.GetData();
    ASSERT_EQ(data.GetNumProbes(), 8);
    ASSERT_EQ(data.GetNumTetrahedra(), 6);
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f expected((corner & 1) ? 250.0f : -50.0f, (corner & 2) ? 20.0f : 0.0f, (corner & 4) ? 10.0f : -10.0f);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(data.m_Positions[corner][axis], expected[axis], 1e-3f) << corner << " " << axis;
    }

    // Ambient 0.2 (gamma) everywhere; below, the ground's albedo (gamma 0.36, 0.58, 0.28) under the white sun of
    // intensity 1 at the cosine of its direction (-0.3, -1, 0.4) with the vertical.
    Object* lightingObject = LoadFromLevel(localIDs, "Lighting");
    ASSERT_NE(lightingObject, nullptr);
    RenderSettings& lighting = static_cast<RenderSettings&>(*lightingObject);
    lighting.UpdateAmbientProbe();
    const SphericalHarmonicsL2 ambientProbe = lighting.GetAmbientProbeInUse();
    const float cosine = 1.0f / std::sqrt(0.09f + 1.0f + 0.16f);
    const Vector3f bounce(GammaToLinearSpace(0.36f) * cosine, GammaToLinearSpace(0.58f) * cosine,
                          GammaToLinearSpace(0.28f) * cosine);
    ASSERT_EQ(probes.GetBakedCoefficients().size(), 8u);
    for (const SphericalHarmonicsL2& sh : probes.GetBakedCoefficients())
    {
        const Vector3f up = EvaluateProbeSH(sh, Vector3f(0, 1, 0)) - EvaluateProbeSH(ambientProbe, Vector3f(0, 1, 0));
        const Vector3f down = EvaluateProbeSH(sh, Vector3f(0, -1, 0)) - EvaluateProbeSH(ambientProbe, Vector3f(0, -1, 0));
        const Vector3f side = EvaluateProbeSH(sh, Vector3f(1, 0, 0)) - EvaluateProbeSH(ambientProbe, Vector3f(1, 0, 0));
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_NEAR(down[channel], bounce[channel], 1e-4f) << channel;
            // The lobe's second-order tail: small and never brighter than the bounce below.
            EXPECT_LT(std::fabs(up[channel]), 0.1f * bounce[channel]) << channel;
            EXPECT_GT(side[channel], 0.0f) << channel;
            EXPECT_LT(side[channel], down[channel]) << channel;
        }
    }

    // The cells cover the box: the jumper's start lies in one with weights in 0..1 summing to 1, and a point beyond
    // the box's end walks to the cell at that end and extrapolates with weights summing to 1.
    for (const Vector3f& point : {Vector3f(0, 4, 0), Vector3f(400, 4, 0)})
    {
        int32_t hint = 0;
        float weights[4] = {};
        LightProbes::FindTetrahedron(data, point, hint, weights);
        ASSERT_GE(hint, 0);
        ASSERT_LT(hint, 6);
        EXPECT_NEAR(weights[0] + weights[1] + weights[2] + weights[3], 1.0f, 1e-4f);
        Vector3f reached(0, 0, 0);
        for (int i = 0; i < 4; ++i)
            reached += data.m_Positions[data.m_Tetrahedralization.m_Tetrahedra[hint].indices[i]] * weights[i];
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(reached[axis], point[axis], 1e-2f) << point.x << " " << axis;
    }
    int32_t hint = 0;
    float weights[4] = {};
    LightProbes::FindTetrahedron(data, Vector3f(0, 4, 0), hint, weights);
    for (float weight : weights)
    {
        EXPECT_GE(weight, -1e-5f);
        EXPECT_LE(weight, 1.0f + 1e-5f);
    }

    DeleteObjectInstance(lightingObject);
    DeleteObjectInstance(settingsObject);
    DeleteObjectInstance(probesObject);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

namespace
{
// The colour shader's gamma rule for its linear ambient term.
float ShaderLinearToGamma(float c)
{
    return std::max(1.055f * std::pow(std::max(c, 0.0f), 1.0f / 2.4f) - 0.055f, 0.0f);
}

// The texel of `lightmap` under lightmap coordinate `uv`.
ColorRGBA32 LightmapTexelAt(const Texture2D& lightmap, float u, float v)
{
    ColorRGBA32 texel;
    const int x = static_cast<int>(std::floor(u * static_cast<float>(lightmap.GetDataWidth())));
    const int y = static_cast<int>(std::floor(v * static_cast<float>(lightmap.GetDataHeight())));
    EXPECT_TRUE(lightmap.GetPixels32(x, y, 1, 1, 0, &texel, 0)) << x << " " << y;
    return texel;
}

// The lightmap coordinate of a point of a lightmapped cube on face `face` at face coordinates (a, b) in -0.5..0.5
// (a along the face's first uv axis), from the lightmap coordinates of the object's mesh and its scale-offset.
Vector2f CubeLightmapUV(GameObject& object, int face, float a, float b)
{
    const Renderer& renderer = *static_cast<Renderer*>(object.FindComponentOfType(TypeOf<Renderer>()));
    const Mesh& mesh = *static_cast<MeshFilter*>(object.FindComponentOfType(TypeOf<MeshFilter>()))->GetSharedMesh();
    std::vector<float> uvs(static_cast<size_t>(mesh.GetVertexCount()) * 2);
    mesh.ExtractUVArray(1, uvs.data(), 2);
    const auto corner = [&](int index) { return Vector2f(uvs[(face * 4 + index) * 2], uvs[(face * 4 + index) * 2 + 1]); };
    const Vector2f uv = corner(0) + (corner(1) - corner(0)) * (a + 0.5f) + (corner(2) - corner(0)) * (b + 0.5f);
    const Vector4f& st = renderer.GetRenderData().lightmapST;
    return Vector2f(uv.x * st.x + st.z, uv.y * st.y + st.w);
}
} // namespace

// The lightmap check scene's bake, read back from the written level: one lightmap shared by the ground and the wall,
// each drawn through its own copy of the cube whose faces have charts of ten texels per unit, the capsule
// unlightmapped, the sun marked baked; the ground's texels hold the flat ambient 0.2 plus the sun at its cosine with
// the vertical, ambient alone in the capsule's shadow, the wall's front the sun at its cosine with -z.
TEST_F(DataBuilderTest, TheLightmapCheckSceneBakesTheSunIntoTheGroundAndTheWall)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", GetLightmapCheckSceneDescription(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));

    Object* settingsObject = LoadFromLevel(localIDs, "Baked Lighting");
    ASSERT_NE(settingsObject, nullptr);
    ASSERT_TRUE(settingsObject->Is<LightmapSettings>());
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*settingsObject);
    EXPECT_EQ(settings.GetLightmapsMode(), kLightmapsModeNonDirectional);
    ASSERT_EQ(settings.GetLightmaps().size(), 1u);
    Texture2D* lightmap = settings.GetLightmaps()[0].m_Lightmap;
    ASSERT_NE(lightmap, nullptr);
    EXPECT_STREQ(lightmap->GetName(), "Baked Lightmap 0");
    // The ground's faces (20 x 20 and 20 x 1 units: 204 x 204 and 204 x 14 texels with their gutters) and the wall's
    // (8 x 3, 8 x 1 and 1 x 3: 84 x 34, 84 x 14 and 34 x 14, each lying with its longer side across) need 512 texels
    // across, in four rows: 204, 34, 14 and 14 texels high, rounded up to 268.
    EXPECT_EQ(lightmap->GetDataWidth(), 512);
    EXPECT_EQ(lightmap->GetDataHeight(), 268);
    EXPECT_EQ(lightmap->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(lightmap->GetLightmapFormat(), 0);

    const auto renderData = [&](const char* name)
    {
        GameObject* object = static_cast<GameObject*>(LoadFromLevel(localIDs, name));
        const Renderer* renderer = static_cast<Renderer*>(object->FindComponentOfType(TypeOf<Renderer>()));
        return renderer->GetRenderData();
    };
    EXPECT_EQ(renderData("Ground").lightmapIndex, 0);
    EXPECT_EQ(renderData("Ground").lightmapST, Vector4f(1, 1, 0, 0));
    EXPECT_EQ(renderData("Wall").lightmapIndex, 0);
    EXPECT_EQ(renderData("Wall").lightmapST, Vector4f(1, 1, 0, 0));
    const auto meshOf = [&](const char* name)
    {
        GameObject* object = static_cast<GameObject*>(LoadFromLevel(localIDs, name));
        return static_cast<MeshFilter*>(object->FindComponentOfType(TypeOf<MeshFilter>()))->GetSharedMesh();
    };
    EXPECT_STREQ(meshOf("Ground")->GetName(), "Ground Lightmap Mesh");
    EXPECT_NE(meshOf("Ground"), meshOf("Wall"));
    EXPECT_EQ(renderData("Floating Capsule").lightmapIndex, kLightmapIndexNone);
    GameObject* sun = static_cast<GameObject*>(LoadFromLevel(localIDs, "Sun"));
    const LightBakingOutput& baking =
        static_cast<Light*>(sun->FindComponentOfType(TypeOf<Light>()))->GetSettings().m_BakingOutput;
    EXPECT_TRUE(baking.isBaked);
    EXPECT_EQ(baking.lightmapBakeMode.lightmapBakeType, kLightBakeBaked);

    RenderSettings& lighting = static_cast<RenderSettings&>(*LoadFromLevel(localIDs, "Lighting"));
    lighting.UpdateAmbientProbe();
    const float ambient = ShaderLinearToGamma(EvaluateProbeSH(lighting.GetAmbientProbeInUse(), Vector3f(0, 1, 0)).x);
    const float sunLength = std::sqrt(0.09f + 1.0f + 0.16f);
    const auto level = [](float light) { return static_cast<uint8_t>(std::lround(std::min(light, 1.0f) * 255.0f)); };
    struct TexelCase
    {
        const char* what;
        const char* object;
        int face;   // the cube face: 3 the top (+y, a along z, b along x), 4 the front (-z, a along x, b along y)
        float a, b; // face coordinates
        uint8_t expected;
    };
    const TexelCase cases[] = {
        // Ground (20 x 20): world (2, 0, -2) sunlit, (-0.6, 0, 0.8) in the capsule's shadow.
        {"sunlit ground", "Ground", 3, -2.0f / 20.0f, 2.0f / 20.0f, level(ambient + 1.0f / sunLength)},
        {"shadowed ground", "Ground", 3, 0.8f / 20.0f, -0.6f / 20.0f, level(ambient)},
        // Wall (8 x 3): its front at world (-2.5, 1.5, 4.5).
        {"wall front", "Wall", 4, -2.5f / 8.0f, 0.0f, level(ambient + 0.4f / sunLength)},
    };
    for (const TexelCase& c : cases)
    {
        const Vector2f uv = CubeLightmapUV(*static_cast<GameObject*>(LoadFromLevel(localIDs, c.object)), c.face, c.a, c.b);
        const ColorRGBA32 texel = LightmapTexelAt(*lightmap, uv.x, uv.y);
        EXPECT_EQ(texel, ColorRGBA32(c.expected, c.expected, c.expected, 255)) << c.what;
    }
    // The lightmap's last texel lies beyond every chart and its gutter: it stays empty.
    EXPECT_EQ(LightmapTexelAt(*lightmap, 0.999f, 0.999f), ColorRGBA32(0, 0, 0, 0));
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// The realtime GI check scene gets one GI system of its floor and wall: the scene mapping, the renderers' realtime
// lightmap index and scale-offset in the atlas, and the system's files with one input point per covered output
// texel (each cube face 8 x 8 texels).
TEST_F(DataBuilderTest, TheRealtimeGICheckSceneGetsOneSystemOfItsFloorAndWall)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", GetRealtimeGICheckSceneDescription(), scene, error)) << error;
    const fs::path folder = m_Bundle / "GI";
    SetRealtimeGIDataFolder(folder.string());
    std::map<std::string, int64_t> localIDs;
    const bool written = WriteLevel(scene, localIDs);
    SetRealtimeGIDataFolder(std::string());
    ASSERT_TRUE(written);
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Realtime Lighting"));
    EXPECT_FLOAT_EQ(settings.GetGISettingsForReading().m_BounceScale, 2.0f);
    const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    const auto renderData = [&](const char* name)
    {
        GameObject* object = static_cast<GameObject*>(LoadFromLevel(localIDs, name));
        return static_cast<Renderer*>(object->FindComponentOfType(TypeOf<Renderer>()))->GetRenderData();
    };
    ASSERT_EQ(mapping.GetSystems().size(), 1u);
    ASSERT_EQ(mapping.GetRenderers().size(), 2u);
    ASSERT_EQ(mapping.GetSystemAtlases().size(), 1u);
    EXPECT_EQ(mapping.GetSystemAtlases()[0].atlasSize, kRealtimeGIAtlasSize);
    EXPECT_EQ(mapping.GetSystems()[0].rendererSize, 2u);
    EXPECT_EQ(mapping.GetRenderers()[0].dynamicLightmapSTInSystem, Vector4f(0.5f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(mapping.GetRenderers()[1].dynamicLightmapSTInSystem, Vector4f(0.5f, 1.0f, 0.5f, 0.0f));
    EXPECT_EQ(renderData("Floor").lightmapIndexDynamic, 0);
    EXPECT_EQ(renderData("Floor").lightmapSTDynamic, Vector4f(0.5f, 1.0f / 3.0f, 0.0f, 0.0f));
    EXPECT_EQ(renderData("Red Wall").lightmapSTDynamic, Vector4f(0.5f, 1.0f / 3.0f, 0.5f, 0.0f));
    EXPECT_EQ(renderData("Red Wall").lightmapIndex, kLightmapIndexNone);

    // The input workspace: the GUID, the point count, then the points (iws.neo: 8-byte header, 16 zero bytes, the
    // first block's 8-byte head).
    const Hash128 radiosity = mapping.GetSystems()[0].radiositySystemHash;
    const fs::path workspacePath = folder / BuildGIFileRelativePath(radiosity, core::string("iws.neo")).c_str();
    std::ifstream workspace(workspacePath, std::ios::binary);
    ASSERT_TRUE(workspace.good()) << workspacePath;
    const std::string bytes((std::istreambuf_iterator<char>(workspace)), std::istreambuf_iterator<char>());
    constexpr size_t kPoints = 8 + 16 + 8 + 16 + 8;
    ASSERT_GT(bytes.size(), kPoints);
    Hash128 guid;
    std::memcpy(&guid, bytes.data() + kPoints - 24, sizeof(guid));
    EXPECT_EQ(guid, mapping.GetSystems()[0].inputSystemHash);
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + kPoints - 8, sizeof(count));
    EXPECT_EQ(count, 12 * 64);
    ASSERT_GE(bytes.size(), kPoints + static_cast<size_t>(count) * sizeof(gikit::InputPoint));
    int floorTop = 0, wallFront = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        gikit::InputPoint point;
        std::memcpy(&point, bytes.data() + kPoints + static_cast<size_t>(i) * sizeof(point), sizeof(point));
        // Floor texels lie in the left half, the wall's in the right.
        const bool floor = point.texelX < kRealtimeGISystemWidth / 2;
        if (floor && point.normal[1] > 0.99f)
        {
            ++floorTop;
            EXPECT_NEAR(point.position[1], 0.0f, 1e-4f);
            EXPECT_LE(std::fabs(point.position[0]), 5.0f);
        }
        if (!floor && point.normal[2] < -0.99f)
        {
            ++wallFront;
            EXPECT_NEAR(point.position[2], 4.0f, 1e-4f);
        }
    }
    EXPECT_EQ(floorTop, 64);
    EXPECT_EQ(wallFront, 64);
    for (const char* kind : {"vis", "rsc.neo", "rgb", "ecm", "caw"})
        EXPECT_TRUE(fs::exists(folder / BuildGIFileRelativePath(radiosity, core::string(kind)).c_str())) << kind;
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// Outside the check's build (no GI folder) the same scene gets no GI system and no files.
TEST_F(DataBuilderTest, WithoutAGIFolderTheScenesRenderersGetNoRealtimeGI)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", GetRealtimeGICheckSceneDescription(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Realtime Lighting"));
    EXPECT_TRUE(settings.GetEnlightenSceneMapping().GetSystems().empty());
    GameObject* floor = static_cast<GameObject*>(LoadFromLevel(localIDs, "Floor"));
    EXPECT_EQ(static_cast<Renderer*>(floor->FindComponentOfType(TypeOf<Renderer>()))->GetRenderData().lightmapIndexDynamic,
              kLightmapIndexNone);
    EXPECT_FALSE(fs::exists(m_Bundle / "GI"));
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// The lightmap check's additive scene bakes its own lightmap: its block's top holds its warm sun alone (no ambient
// light), and the scene list of a check bundle with a second scene has it at build index 1.
TEST_F(DataBuilderTest, TheLightmapChecksAdditiveSceneBakesItsOwnLightmap)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level1", GetLightmapCheckAdditiveSceneDescription(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Additive Lighting"));
    ASSERT_EQ(settings.GetLightmaps().size(), 1u);
    const Texture2D* lightmap = settings.GetLightmaps()[0].m_Lightmap;
    ASSERT_NE(lightmap, nullptr);
    GameObject* block = static_cast<GameObject*>(LoadFromLevel(localIDs, "Block"));
    const RendererRenderData& data = static_cast<Renderer*>(block->FindComponentOfType(TypeOf<Renderer>()))->GetRenderData();
    EXPECT_EQ(data.lightmapIndex, 0);
    EXPECT_EQ(data.lightmapST, Vector4f(1, 1, 0, 0));
    const Vector2f top = CubeLightmapUV(*block, 3, 0.0f, 0.0f);
    EXPECT_EQ(LightmapTexelAt(*lightmap, top.x, top.y), ColorRGBA32(255, 153, 51, 255));
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);

    SetSingleLevelScene(0);
    SetSecondCheckScene(GetLightmapCheckAdditiveSceneDescription());
    const std::vector<GameSceneSource> scenes = GetGameScenes();
    SetSecondCheckScene(nullptr);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_STREQ(scenes[1].path, "Assets/Scenes/CheckSecond.korvascene");
    EXPECT_EQ(scenes[1].text, GetLightmapCheckAdditiveSceneDescription());
    EXPECT_EQ(GetGameScenes().size(), 1u);
}

// A scene whose sun is not baked gets no lightmap: its settings hold no set, its renderers no lightmap index and
// its light is not marked baked.
TEST_F(DataBuilderTest, ASceneWithoutABakedLightGetsNoLightmap)
{
    std::string text = GetLightmapCheckSceneDescription();
    const size_t mode = text.find("property m_Lightmapping 2\n");
    ASSERT_NE(mode, std::string::npos);
    text.erase(mode, std::strlen("property m_Lightmapping 2\n"));
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", text.c_str(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Baked Lighting"));
    EXPECT_TRUE(settings.GetLightmaps().empty());
    GameObject* ground = static_cast<GameObject*>(LoadFromLevel(localIDs, "Ground"));
    EXPECT_EQ(static_cast<Renderer*>(ground->FindComponentOfType(TypeOf<Renderer>()))->GetRenderData().lightmapIndex,
              kLightmapIndexNone);
    GameObject* sun = static_cast<GameObject*>(LoadFromLevel(localIDs, "Sun"));
    EXPECT_FALSE(static_cast<Light*>(sun->FindComponentOfType(TypeOf<Light>()))->GetSettings().m_BakingOutput.isBaked);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// An inactive renderer is neither drawn nor baked: with the capsule switched off, the ground where its shadow lay
// holds the sun's light.
TEST_F(DataBuilderTest, AnInactiveRendererCastsNoBakedShadow)
{
    std::string text = GetLightmapCheckSceneDescription();
    const std::string capsule = "object Floating Capsule\n";
    const size_t at = text.find(capsule);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + capsule.size(), "active 0\n");
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", text.c_str(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightmapSettings& settings = static_cast<LightmapSettings&>(*LoadFromLevel(localIDs, "Baked Lighting"));
    ASSERT_EQ(settings.GetLightmaps().size(), 1u);
    const Vector2f uv =
        CubeLightmapUV(*static_cast<GameObject*>(LoadFromLevel(localIDs, "Ground")), 3, 0.8f / 20.0f, -0.6f / 20.0f);
    const ColorRGBA32 texel = LightmapTexelAt(*settings.GetLightmaps()[0].m_Lightmap, uv.x, uv.y);
    RenderSettings& lighting = static_cast<RenderSettings&>(*LoadFromLevel(localIDs, "Lighting"));
    lighting.UpdateAmbientProbe();
    const float ambient = ShaderLinearToGamma(EvaluateProbeSH(lighting.GetAmbientProbeInUse(), Vector3f(0, 1, 0)).x);
    const uint8_t sunlit = static_cast<uint8_t>(std::lround(std::min(ambient + 1.0f / std::sqrt(1.25f), 1.0f) * 255.0f));
    ASSERT_NE(sunlit, static_cast<uint8_t>(std::lround(ambient * 255.0f)));
    EXPECT_EQ(texel, ColorRGBA32(sunlit, sunlit, sunlit, 255));
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// The first level's lighting check: the level's ground, bars, zones, camera and baked sun without its scripts or
// other objects, the rig where the level manager puts it for the first jump, and the first jumper at the start point
// turned to the jump's yaw, its scripts and Animator left out and its ragdoll inactive.
TEST(LightmapBake, TheFirstLevelCheckIsTheLevelsLitObjectsWithTheStandingJumper)
{
    const std::string text = GetFirstLevelLightmapCheckSceneDescription();
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", text, scene, error)) << error;
    std::map<std::string, const SceneObjectDescription*> objects;
    for (const SceneObjectDescription& object : scene.objects)
    {
        objects[object.name] = &object;
        EXPECT_TRUE(object.scripts.empty()) << object.name;
        EXPECT_TRUE(object.prefab.empty()) << object.name;
    }
    for (const char* name :
         {"Main Light", "Camera Rig", "Main Camera", "Ground", "Ground Mesh", "Bar 5 Mesh", "Zone Right 5 Mesh", "Jumper0",
          "Model", "Body Look", "Head Look", "Ragdoll", "Ground Material", "Capsule"})
        EXPECT_EQ(objects.count(name), 1u) << name;
    for (const char* name : {"Reflection Probe", "Event System", "Music", "Click Sound"})
        EXPECT_EQ(objects.count(name), 0u) << name;
    EXPECT_NE(text.find("component Light\nproperty m_Lightmapping 2\n"), std::string::npos);
    EXPECT_NE(text.find("object Camera Rig\nposition -1.889 8.49 -2.69\n"), std::string::npos);
    EXPECT_NE(text.find("object Model\nparent Jumper0\nposition 0 4 0\nrotation 0 1 0 -4.371139e-08\n"), std::string::npos);
    EXPECT_EQ(text.find("component Animator"), std::string::npos);
    EXPECT_NE(text.find("object Ragdoll\nparent Jumper0\nposition 0 0 0\nactive 0\n"), std::string::npos);
}

// A receiver whose mesh has no lightmap coordinates and is not the builder's cube fails the scene by name.
TEST_F(DataBuilderTest, ALightmappedMeshWithoutLightmapCoordinatesFailsTheScene)
{
    std::string text = GetLightmapCheckSceneDescription();
    text += "\nobject Lying Capsule\ncomponent MeshFilter\nproperty m_Mesh Capsule\ncomponent MeshRenderer\n"
            "property m_Materials Wall Material\nproperty m_LightProbeUsage 0\n";
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", text.c_str(), scene, error)) << error;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    EXPECT_FALSE(SerializeScene(scene, bytes, buildError));
    EXPECT_STREQ(buildError.c_str(), "level0: the mesh 'Capsule' of the lightmapped 'Lying Capsule' has no lightmap coordinates");
}

// The baked light at a point: the ambient probe through the shader's gamma rule, plus each light at its cosine
// unless a caster blocks a shadowing light; clamped to 1.
TEST(LightmapBake, EvaluatesAmbientDirectLightAndShadows)
{
    LightmapBakeScene scene;
    scene.ambient.SetZero();
    scene.ambient.AddAmbient(ColorRGBAf(0.04f, 0.04f, 0.04f, 1.0f));
    const float ambient = ShaderLinearToGamma(EvaluateProbeSH(scene.ambient, Vector3f(0, 1, 0)).x);
    BakedDirectionalLight sun;
    sun.direction = Vector3f(0, -1, 0);
    sun.colour = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
    sun.shadows = true;
    scene.lights.push_back(sun);
    LightmapBakeCaster roof; // a triangle over the origin at height 2
    roof.Add({Vector3f(-1, 2, -1), Vector3f(1, 2, -1), Vector3f(0, 2, 1)});
    scene.casters.push_back(roof);
    const float tilted = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        Vector3f position, normal;
        bool shadows;
        float scale; // of the sun's colour added to the ambient
    };
    const Case cases[] = {
        {"under the roof", Vector3f(0, 0, 0), Vector3f(0, 1, 0), true, 0.0f},
        {"under the roof, the light casting no shadows", Vector3f(0, 0, 0), Vector3f(0, 1, 0), false, 1.0f},
        {"beside the roof", Vector3f(3, 0, 0), Vector3f(0, 1, 0), true, 1.0f},
        {"tilted by 45 degrees", Vector3f(3, 0, 0), Vector3f(tilted, tilted, 0), true, tilted},
        {"facing away", Vector3f(3, 0, 0), Vector3f(0, -1, 0), true, 0.0f},
        {"above the roof", Vector3f(0, 3, 0), Vector3f(0, 1, 0), true, 1.0f},
    };
    for (const Case& c : cases)
    {
        scene.lights[0].shadows = c.shadows;
        const ColorRGBAf light = EvaluateBakedLight(scene, c.position, c.normal);
        const float ambientAt = ShaderLinearToGamma(EvaluateProbeSH(scene.ambient, c.normal).x);
        EXPECT_NEAR(light.r, ambientAt + 0.5f * c.scale, 1e-5f) << c.what;
        EXPECT_NEAR(light.g, ambientAt + 0.25f * c.scale, 1e-5f) << c.what;
        EXPECT_NEAR(light.b, ambientAt + 0.125f * c.scale, 1e-5f) << c.what;
    }
    EXPECT_GT(ambient, 0.0f);
    scene.lights[0].colour = ColorRGBAf(4, 4, 4, 1);
    EXPECT_EQ(EvaluateBakedLight(scene, Vector3f(3, 0, 0), Vector3f(0, 1, 0)), ColorRGBAf(1, 1, 1, 1));
}

// Chart sides: ten texels per unit plus the gutters, at least one texel inside, at most the lightmap's side.
TEST(LightmapBake, ChartSidesFollowTheTexelDensity)
{
    EXPECT_EQ(LightmapBakeChartSide(0.0f), 1 + 2 * kLightmapBakeGutter);
    EXPECT_EQ(LightmapBakeChartSide(2.0f), 20 + 2 * kLightmapBakeGutter);
    EXPECT_EQ(LightmapBakeChartSide(0.25f), 3 + 2 * kLightmapBakeGutter);
    EXPECT_EQ(LightmapBakeChartSide(300.0f), 3000 + 2 * kLightmapBakeGutter);
    EXPECT_EQ(LightmapBakeChartSide(1000.0f), kLightmapBakeMaxSize);
}

// Charts go in rows, tallest first, in a power-of-two width that holds the widest chart and the square root of
// their area; the height is the rows' total rounded up to 4, refused past the largest side.
TEST(LightmapBake, PacksChartsInRowsTallestFirst)
{
    std::vector<LightmapBakeChart> charts = {{10, 4}, {20, 8}, {5, 8}};
    int width = 0, height = 0;
    ASSERT_TRUE(PackLightmapCharts(charts, width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(charts[1].x, 0); // the tallest first, ties in their order
    EXPECT_EQ(charts[2].x, 20);
    EXPECT_EQ(charts[0].x, 25);
    EXPECT_EQ(charts[0].y, 0);

    charts = {{40, 10}, {40, 10}, {100, 3}};
    ASSERT_TRUE(PackLightmapCharts(charts, width, height));
    EXPECT_EQ(width, 128); // the widest chart
    EXPECT_EQ(charts[0].y, 0);
    EXPECT_EQ(charts[1].x, 40);
    EXPECT_EQ(charts[2].y, 10); // past the row's end: a new row under the tallest of the first
    EXPECT_EQ(height, 16);      // 13 rounded up to 4

    charts = {{64, 64}, {64, 64}, {64, 64}, {64, 64}, {64, 64}};
    ASSERT_TRUE(PackLightmapCharts(charts, width, height));
    EXPECT_EQ(width, 256); // 128 x 128 holds less than the 5 x 64 x 64 texels
    EXPECT_EQ(height, 128);

    charts = {{kLightmapBakeMaxSize, 3000}, {kLightmapBakeMaxSize, 3000}};
    EXPECT_FALSE(PackLightmapCharts(charts, width, height));
}

// The cube's lightmap charts: each face inside its own inset cell of the 3 x 2 grid; other meshes are refused.
TEST_F(DataBuilderTest, CubeLightmapChartsKeepToTheirCells)
{
    Mesh* cube = static_cast<Mesh*>(
        Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    Mesh* capsule = static_cast<Mesh*>(
        Object::CreateByType(TypeOf<Mesh>(), TypeOf<Mesh>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    BuildUnitCubeMesh(*cube);
    BuildCapsuleMesh(*capsule, 0.5f, 2.0f, 16, 8);
    ASSERT_TRUE(AddUnitCubeLightmapUVs(*cube));
    EXPECT_FALSE(AddUnitCubeLightmapUVs(*capsule));
    EXPECT_FALSE(capsule->GetVertexData().HasChannel(kShaderChannelTexCoord1));
    std::vector<float> uvs(48);
    cube->ExtractUVArray(1, uvs.data(), 2);
    for (int vertex = 0; vertex < 24; ++vertex)
    {
        const int face = vertex / 4;
        const float u = uvs[vertex * 2] * 3.0f - static_cast<float>(face % 3);
        const float v = uvs[vertex * 2 + 1] * 2.0f - static_cast<float>(face / 3);
        EXPECT_NEAR(std::min(u, 1.0f - u), kCubeLightmapChartInset, 1e-5f) << vertex;
        EXPECT_NEAR(std::min(v, 1.0f - v), kCubeLightmapChartInset, 1e-5f) << vertex;
    }
    DeleteObjectInstance(cube);
    DeleteObjectInstance(capsule);
}

// The probe check scene's probes, baked from its two baked suns: every probe holds the ambient, the suns' direct
// light and their bounce off the grey ground and the walls' inner sides; the red wall's bounce arrives from -x, the
// green wall's from +x, each at the wall's albedo times the one sun that reaches it at its cosine with the wall.
TEST_F(DataBuilderTest, TheProbeCheckScenesProbesHoldTheWallsBounce)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("level0", GetProbeCheckSceneDescription(), scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    const LightProbes& probes = static_cast<LightProbes&>(*LoadFromLevel(localIDs, "Light Probes"));
    ASSERT_EQ(probes.GetBakedCoefficients().size(), 8u);
    const SphericalHarmonicsL2& sh = probes.GetBakedCoefficients()[0];
    for (const SphericalHarmonicsL2& other : probes.GetBakedCoefficients())
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            ASSERT_EQ(other.sh[i], sh.sh[i]);

    // The lobe of a directional term at cosine t with its direction, 1 straight at it.
    const auto lobe = [](float t) { return (0.25f + 0.5f * t + 5.0f / 32.0f * (3.0f * t * t - 1.0f)) / (17.0f / 16.0f); };
    const float wallCosine = 0.5f / std::sqrt(1.25f);
    const float bounce = 0.5f * wallCosine * (GammaToLinearSpace(0.8f) - GammaToLinearSpace(0.1f)) * (lobe(1.0f) - lobe(-1.0f));
    const Vector3f left = EvaluateProbeSH(sh, Vector3f(-1, 0, 0));
    const Vector3f right = EvaluateProbeSH(sh, Vector3f(1, 0, 0));
    EXPECT_NEAR(left.x - left.y, bounce, 1e-4f);
    EXPECT_NEAR(right.y - right.x, bounce, 1e-4f);
    EXPECT_NEAR(left.z, right.z, 1e-5f);
    // Blue straight up: the two suns' direct light (each 0.5 at the cosine of its light with the vertical) over the
    // ambient and the small tails of the bounces.
    RenderSettings& lighting = static_cast<RenderSettings&>(*LoadFromLevel(localIDs, "Lighting"));
    lighting.UpdateAmbientProbe();
    const float ambient = EvaluateProbeSH(lighting.GetAmbientProbeInUse(), Vector3f(0, 1, 0)).x;
    const float sunCosine = 1.0f / std::sqrt(1.25f);
    const float groundBounce = 2.0f * GammaToLinearSpace(0.5f) * 0.5f * sunCosine * lobe(-1.0f);
    const float wallTails = 0.5f * wallCosine * 2.0f * GammaToLinearSpace(0.1f) * lobe(0.0f); // both walls' blue is 0.1
    EXPECT_NEAR(EvaluateProbeSH(sh, Vector3f(0, 1, 0)).z, ambient + 2.0f * 0.5f * lobe(sunCosine) + groundBounce + wallTails,
                1e-4f);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// The probes' harmonics from a level's lighting: a sun's bounce off each surface it reaches, from the surface; a
// surface facing away from the sun sends nothing; baked suns add their direct light.
TEST(LightProbeBake, SunsBounceOffTheSurfacesTheyReach)
{
    LevelBounceLighting lighting;
    lighting.ambient.SetZero();
    lighting.suns.push_back({Vector3f(0, 0, 1), ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)});
    lighting.surfaces.push_back({Vector3f(0, 0, -1), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f)}); // faces the sun
    lighting.surfaces.push_back({Vector3f(0, 0, 1), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)});  // faces away
    const SphericalHarmonicsL2 bounced = ComputeLevelProbeSH(lighting);
    const Vector3f towardsSurface = EvaluateProbeSH(bounced, Vector3f(0, 0, 1));
    EXPECT_NEAR(towardsSurface.x, 0.5f, 1e-5f);
    EXPECT_NEAR(towardsSurface.y, 0.25f, 1e-5f);
    EXPECT_NEAR(towardsSurface.z, 0.125f, 1e-5f);
    lighting.sunsBaked = true;
    const Vector3f withSun = EvaluateProbeSH(ComputeLevelProbeSH(lighting), Vector3f(0, 0, -1));
    const Vector3f withoutSun = EvaluateProbeSH(bounced, Vector3f(0, 0, -1));
    EXPECT_NEAR(withSun.x - withoutSun.x, 1.0f, 1e-5f);
    EXPECT_NEAR(withSun.y - withoutSun.y, 0.5f, 1e-5f);
    EXPECT_NEAR(withSun.z - withoutSun.z, 0.25f, 1e-5f);
}

// The first level's baked reflection probe: a cube probe around the first jump whose baked texture is the builder's
// cube map, six faces of one colour each, which the probe provides as its texture.
TEST_F(DataBuilderTest, TheFirstLevelsReflectionProbeProvidesTheGeneratedCubeMap)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription(GetGameScenes()[1].path, GetGameScenes()[1].text, scene, error)) << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));

    GameObject* object = static_cast<GameObject*>(LoadFromLevel(localIDs, "Reflection Probe"));
    ASSERT_NE(object, nullptr);
    const ReflectionProbe* probe = static_cast<ReflectionProbe*>(object->FindComponentOfType(TypeOf<ReflectionProbe>()));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetSettings().m_Mode, kReflectionProbeBaked);
    EXPECT_EQ(probe->GetSettings().m_BoxSize, Vector3f(20, 20, 20));
    Object* cubeObject = LoadFromLevel(localIDs, "Reflection Cube");
    ASSERT_NE(cubeObject, nullptr);
    ASSERT_TRUE(cubeObject->Is<Cubemap>());
    const Cubemap& cube = static_cast<Cubemap&>(*cubeObject);
    EXPECT_EQ(probe->GetSettings().m_BakedTexture.GetInstanceID(), cube.GetInstanceID());
    EXPECT_EQ(probe->GetTexture(), cube.GetInstanceID());
    ASSERT_EQ(cube.GetDataWidth(), kProbeCubemapFaceSize);
    for (int face = 0; face < kCubemapFaceCount; ++face)
    {
        std::vector<ColorRGBA32> texels(static_cast<size_t>(kProbeCubemapFaceSize * kProbeCubemapFaceSize));
        ASSERT_TRUE(cube.GetPixels32(0, 0, kProbeCubemapFaceSize, kProbeCubemapFaceSize, 0, texels.data(), face)) << face;
        for (const ColorRGBA32& texel : texels)
            ASSERT_EQ(texel, kProbeCubemapFaceColours[face]) << face;
    }
    // Every face differs from the others.
    for (int a = 0; a < kCubemapFaceCount; ++a)
        for (int b = a + 1; b < kCubemapFaceCount; ++b)
            EXPECT_NE(kProbeCubemapFaceColours[a], kProbeCubemapFaceColours[b]) << a << " " << b;

    DestroyObjectWithRules(object, true);
    DeleteObjectInstance(cubeObject);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// Engine components and assets described with property lines: the written level reads back through the engine's
// own serialization with every described value, references included.
TEST_F(DataBuilderTest, PropertyLinesSetEngineComponentFieldsThatReadBack)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("t",
                                      "asset PhysicMaterial Bouncy\n"
                                      "property m_Bounciness 0.75\n"
                                      "property m_DynamicFriction 0.2\n"
                                      "object Ground\n"
                                      "tag Surface\n"
                                      "component BoxCollider\n"
                                      "property m_Size 30 1 10\n"
                                      "property m_Center 0 -0.5 0\n"
                                      "property m_Material Bouncy\n"
                                      "object Body\n"
                                      "position 0 2 0\n"
                                      "component Rigidbody\n"
                                      "property m_Mass 4.5\n"
                                      "property m_IsKinematic 1\n"
                                      "component CapsuleCollider\n"
                                      "property m_Radius 0.2\n"
                                      "property m_Height 1.4\n"
                                      "property m_Direction 2\n"
                                      "object Head\n"
                                      "parent Body\n"
                                      "component Rigidbody\n"
                                      "component SphereCollider\n"
                                      "property m_Radius 0.15\n"
                                      "property m_IsTrigger 1\n"
                                      "component CharacterJoint\n"
                                      "property m_ConnectedBody Body\n"
                                      "property m_Anchor 0 -0.2 0\n"
                                      "property m_LowTwistLimit.limit -30\n"
                                      "property m_HighTwistLimit.limit 45\n",
                                      scene, error))
        << error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(WriteLevel(scene, localIDs));
    auto load = [&](const char* name) { return static_cast<GameObject*>(LoadFromLevel(localIDs, name)); };
    GameObject* ground = load("Ground");
    GameObject* body = load("Body");
    GameObject* head = load("Head");
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(head, nullptr);

    EXPECT_EQ(ground->GetTag(), TagManager::kFirstUserTag) << "Surface is the game's first tag";
    EXPECT_EQ(GetGameTags().front(), "Surface");
    const BoxCollider* box = static_cast<BoxCollider*>(ground->FindComponentOfType(TypeOf<BoxCollider>()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSize(), Vector3f(30, 1, 10));
    EXPECT_EQ(box->GetCenter(), Vector3f(0, -0.5f, 0));
    const PhysicMaterial* material = box->GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->GetBounciness(), 0.75f);
    EXPECT_FLOAT_EQ(material->GetDynamicFriction(), 0.2f);
    EXPECT_STREQ(material->GetName(), "Bouncy");

    const Rigidbody* bodyRigidbody = static_cast<Rigidbody*>(body->FindComponentOfType(TypeOf<Rigidbody>()));
    ASSERT_NE(bodyRigidbody, nullptr);
    EXPECT_FLOAT_EQ(bodyRigidbody->GetMass(), 4.5f);
    EXPECT_TRUE(bodyRigidbody->GetIsKinematic());
    EXPECT_FLOAT_EQ(bodyRigidbody->GetDrag(), 0.0f) << "fields without a property line keep their defaults";
    const CapsuleCollider* capsule = static_cast<CapsuleCollider*>(body->FindComponentOfType(TypeOf<CapsuleCollider>()));
    ASSERT_NE(capsule, nullptr);
    EXPECT_FLOAT_EQ(capsule->GetRadius(), 0.2f);
    EXPECT_FLOAT_EQ(capsule->GetHeight(), 1.4f);
    EXPECT_EQ(capsule->GetDirection(), 2);

    const SphereCollider* sphere = static_cast<SphereCollider*>(head->FindComponentOfType(TypeOf<SphereCollider>()));
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 0.15f);
    EXPECT_TRUE(sphere->GetIsTrigger());
    const CharacterJoint* joint = static_cast<CharacterJoint*>(head->FindComponentOfType(TypeOf<CharacterJoint>()));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetConnectedBody(), bodyRigidbody);
    EXPECT_EQ(joint->GetAnchor(), Vector3f(0, -0.2f, 0));
    EXPECT_FLOAT_EQ(joint->GetLowTwistLimit().limit, -30.0f);
    EXPECT_FLOAT_EQ(joint->GetHighTwistLimit().limit, 45.0f);
    EXPECT_FLOAT_EQ(joint->GetLowTwistLimit().bounciness, 0.0f);

    for (GameObject* object : {head, body, ground})
        DestroyObjectWithRules(object, true);
    if (Object* asset = LoadFromLevel(localIDs, "Bouncy"))
        DeleteObjectInstance(asset);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

TEST_F(DataBuilderTest, BadPropertyLinesAndReferencesFailTheSceneByName)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"object A\ncomponent Rigidbody\nproperty m_Weight 1\n",
         "t: the property 'm_Weight' of 'A': a Rigidbody has no stored field 'm_Weight'"},
        {"object A\ncomponent Rigidbody\nproperty m_Mass 1 2\n",
         "t: the property 'm_Mass' of 'A': the property 'm_Mass' has more values than its field"},
        {"object A\ncomponent BoxCollider\nproperty m_Size 1 2\n",
         "t: the property 'm_Size' of 'A': the property 'm_Size' needs more values"},
        {"object A\ncomponent Rigidbody\nproperty m_Mass heavy\n", "t: the property 'm_Mass' of 'A': 'heavy' is not a number"},
        {"object A\ncomponent BoxCollider\nproperty m_Material Nobody\n",
         "t: the property 'm_Material' of 'A': the object 'Nobody' is not in the scene"},
        {"object A\ncomponent CharacterJoint\nproperty m_ConnectedBody B\nobject B\n",
         "t: the property 'm_ConnectedBody' of 'A': the object 'B' has no Rigidbody component"},
        {"object A\nscript G.dll - R\nfield body ref<Rigidbody> A\n",
         "t: the field 'body' of 'A': the object 'A' has no Rigidbody component"},
        {"object A\nscript G.dll - R\nfield font ref<Font> builtin:Nope.ttf\n",
         "t: the field 'font' of 'A': there is no built-in resource 'Nope.ttf'"},
        {"object A\nscript G.dll - R\nfield body ref<Rigidbody> builtin:Arial.ttf\n",
         "t: the field 'body' of 'A': the built-in resource 'Arial.ttf' is no Rigidbody"},
        {"asset Transform T\n", "t: the asset 'T' cannot be a 'Transform'"},
        {"asset Shader Other\n", "t: the builder makes no Shader 'Other'"},
        {"asset Mesh Cube\nobject A\ncomponent MeshRenderer\nproperty m_Materials Cube\n",
         "t: the property 'm_Materials' of 'A': the asset 'Cube' is no Material"},
        {"object A\ncomponent MeshRenderer\nproperty m_Materials , M\n",
         "t: the property 'm_Materials' of 'A': the property 'm_Materials' names an empty reference"},
        {"object A\ncomponent MeshRenderer\nproperty m_Materials 1 2\n",
         "t: the property 'm_Materials' of 'A': the object '1 2' is not in the scene"},
        {"asset Mesh Cube\nasset Material M\ntexture _MainTex Cube\n",
         "t: the texture '_MainTex' of 'M' names no texture asset 'Cube'"},
        {"asset Material M\ntexture _MainTex Nobody\n", "t: the texture '_MainTex' of 'M' names no texture asset 'Nobody'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SceneDescription scene;
        std::string error;
        ASSERT_TRUE(ParseSceneDescription("t", c.text, scene, error)) << error;
        dynamic_array<InstanceID> before(kMemTempAlloc);
        FindAllObjectIDsOfType(TypeOf<Object>(), before, false);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        core::string buildError;
        LogCapture log;
        EXPECT_FALSE(SerializeScene(scene, bytes, buildError));
        EXPECT_STREQ(buildError.c_str(), c.error);
        dynamic_array<InstanceID> after(kMemTempAlloc);
        FindAllObjectIDsOfType(TypeOf<Object>(), after, false);
        EXPECT_EQ(after.size(), before.size()) << "nothing is left behind";
    }
}

// The built-in assets a scene names: the cube, the colour shader and a coloured material on a mesh renderer (a
// reference list) read back connected, with the colour and the shader's programs in place.
TEST_F(DataBuilderTest, BuiltInMeshShaderAndColouredMaterialsReadBackOnARenderer)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("t",
                                      "asset Mesh Cube\n"
                                      "asset Shader Korva/Colour\n"
                                      "asset Material Red\n"
                                      "property m_Shader Korva/Colour\n"
                                      "colour _Color 1 0 0 1\n"
                                      "asset Material Blue\n"
                                      "property m_Shader Korva/Colour\n"
                                      "colour _Color 0 0 1 0.5\n"
                                      "object Box\n"
                                      "component MeshFilter\n"
                                      "property m_Mesh Cube\n"
                                      "component MeshRenderer\n"
                                      "property m_Materials Red, Blue\n",
                                      scene, error))
        << error;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(SerializeScene(scene, bytes, buildError, &localIDs)) << buildError.c_str();
    fs::create_directories(m_Data);
    const fs::path level = m_Data / "level0";
    ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));

    PathNamePersistentManager& manager = *GetPersistentManager();
    auto load = [&](const char* name)
    { return InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), localIDs.at(name))); };
    GameObject* box = static_cast<GameObject*>(load("Box"));
    ASSERT_NE(box, nullptr);
    const MeshFilter* filter = static_cast<MeshFilter*>(box->FindComponentOfType(TypeOf<MeshFilter>()));
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->GetSharedMesh(), nullptr);
    EXPECT_EQ(filter->GetSharedMesh()->GetVertexCount(), 24u);
    const MeshRenderer* renderer = static_cast<MeshRenderer*>(box->FindComponentOfType(TypeOf<MeshRenderer>()));
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->GetMaterialCount(), 2);
    Material* red = renderer->GetMaterial(0);
    Material* blue = renderer->GetMaterial(1);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    EXPECT_STREQ(red->GetName(), "Red");
    const int32_t colour = InternPropertyName("_Color");
    ASSERT_EQ(red->GetSavedProperties().m_Colors.count(colour), 1u);
    EXPECT_EQ(red->GetSavedProperties().m_Colors.at(colour), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(blue->GetSavedProperties().m_Colors.at(colour), ColorRGBAf(0, 0, 1, 0.5f));
    Shader* shader = red->GetShader();
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(blue->GetShader(), shader);
    EXPECT_STREQ(shader->GetName(), kColourShaderName);
    // The colour shader casts shadows through its third pass.
    int casterPass = -1;
    EXPECT_NE(shader->GetShadowCasterPassToUse(0, &casterPass), nullptr);
    EXPECT_EQ(casterPass, 2);

    DestroyObjectWithRules(box, true);
    for (const char* name : {"Red", "Blue", "Korva/Colour", "Cube"})
        if (Object* asset = load(name))
            DeleteObjectInstance(asset);
    manager.UnloadFile(level.c_str(), true);
}

// The ETC2 check's material reads back with its texture: the check blocks as they are, ETC2 RGBA8 without mips,
// point-filtered, on the unlit texture shader.
TEST_F(DataBuilderTest, TheEtc2CheckMaterialReadsBackWithItsBlockCompressedTexture)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("t",
                                      "asset Texture2D Etc2 Pattern\n"
                                      "asset Shader Korva/UnlitTexture\n"
                                      "asset Material Pattern\n"
                                      "property m_Shader Korva/UnlitTexture\n"
                                      "texture _MainTex Etc2 Pattern\n",
                                      scene, error))
        << error;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(SerializeScene(scene, bytes, buildError, &localIDs)) << buildError.c_str();
    fs::create_directories(m_Data);
    const fs::path level = m_Data / "level0";
    ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));

    PathNamePersistentManager& manager = *GetPersistentManager();
    auto load = [&](const char* name)
    { return InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), localIDs.at(name))); };
    Material* material = static_cast<Material*>(load("Pattern"));
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->GetShader(), nullptr);
    EXPECT_STREQ(material->GetShader()->GetName(), kUnlitTextureShaderName);
    const auto& textures = material->GetSavedProperties().m_TexEnvs;
    const auto found = textures.find(InternPropertyName("_MainTex"));
    ASSERT_NE(found, textures.end());
    Texture* stored = found->second.m_Texture;
    Texture2D* texture = dynamic_cast<Texture2D*>(stored);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, load(kEtc2CheckTextureName));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatETC2_RGBA8);
    EXPECT_EQ(texture->GetDataWidth(), kEtc2CheckSize);
    EXPECT_EQ(texture->GetDataHeight(), kEtc2CheckSize);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, kTexFilterNearest);
    const Etc2CheckBlocks blocks = MakeEtc2CheckBlocks();
    const SharedTextureData* data = texture->GetSharedTextureData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->GetDataSize(), blocks.size());
    EXPECT_EQ(std::memcmp(data->GetData(), blocks.data(), blocks.size()), 0);

    for (const char* name : {"Pattern", kEtc2CheckTextureName, kUnlitTextureShaderName})
        if (Object* asset = load(name))
            DeleteObjectInstance(asset);
    manager.UnloadFile(level.c_str(), true);
}

// The characters' resources: the resource manager lists each prefab's root under the prefix and its index, in the
// resources file (the player's end-to-end test loads and plays character 0), and a root's dependencies name the
// file's assets (the script assets among them) and its own objects, none of another character.
TEST_F(DataBuilderTest, TheResourcesFileHoldsTheNineCharacterPrefabsListedByTheirPaths)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    EXPECT_TRUE(fs::exists(m_Data / kResourcesFileName));
    ResourceManager* resources = static_cast<ResourceManager*>(LoadWrittenManager(kManagerResource));
    ASSERT_NE(resources, nullptr);
    // The resources file holds the two script assets (local IDs 1 and 2), the capsule and the colour shader (3, 4),
    // the nine characters' materials (5 to 13), the jumpers' pose clips and their controller, then each prefab's
    // root game object followed by its objects.
    PathNamePersistentManager& manager = *GetPersistentManager();
    const int64_t clipCount = static_cast<int64_t>(GetJumperPoseClipNames().size()) + 1; // and the rest pose
    const int64_t firstRoot = 13 + clipCount + 2;
    std::vector<InstanceID> roots;
    for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
    {
        const ResourceManager::PathRange range =
            resources->GetPathRange(core::string(KorvaGame::kCharacterPrefabPrefix) + std::to_string(character).c_str());
        std::vector<InstanceID> entries;
        for (auto entry = range.first; entry != range.second; ++entry)
            entries.push_back(entry->second.GetInstanceID());
        ASSERT_EQ(entries.size(), 1u) << "the prefab only, character " << character;
        roots.push_back(entries[0]);
    }
    EXPECT_EQ(roots[0], manager.PathAndLocalIDToInstanceID(kResourcesFileName, firstRoot));
    // The prefabs are alike: each root as far from the next.
    int64_t prefabObjects = 1;
    while (prefabObjects < 1000 && manager.PathAndLocalIDToInstanceID(kResourcesFileName, firstRoot + prefabObjects) != roots[1])
        ++prefabObjects;
    for (int character = 1; character < KorvaGame::kCharacterCount; ++character)
        EXPECT_EQ(roots[static_cast<size_t>(character)],
                  manager.PathAndLocalIDToInstanceID(kResourcesFileName, firstRoot + character * prefabObjects));
    ASSERT_EQ(resources->GetDependentAssets().size(), roots.size());
    for (size_t character = 0; character < roots.size(); ++character)
    {
        SCOPED_TRACE(character);
        const ResourceManager_Dependency& dependency = resources->GetDependentAssets()[character];
        EXPECT_EQ(dependency.m_Object.GetInstanceID(), roots[character]);
        std::set<InstanceID> dependencies;
        for (const PPtr<Object>& object : dependency.m_Dependencies)
            dependencies.insert(object.GetInstanceID());
        EXPECT_EQ(dependencies.size(), dependency.m_Dependencies.size());
        const int64_t root = firstRoot + static_cast<int64_t>(character) * prefabObjects;
        EXPECT_EQ(dependencies.size(), static_cast<size_t>(firstRoot - 1 + prefabObjects - 1));
        for (int64_t localID = 1; localID < firstRoot; ++localID)
            EXPECT_EQ(dependencies.count(manager.PathAndLocalIDToInstanceID(kResourcesFileName, localID)), 1u) << localID;
        for (int64_t localID = root + 1; localID < root + prefabObjects; ++localID)
            EXPECT_EQ(dependencies.count(manager.PathAndLocalIDToInstanceID(kResourcesFileName, localID)), 1u) << localID;
    }
}

TEST_F(DataBuilderTest, TexturesWrittenByTheBuilderLoadBackThroughThePersistentManager)
{
    Texture2D* texture = CreateTexture2D(kMemTexture, 4);
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1));
    texture->SetName("Checker");
    texture->SetWrapMode(kTexWrapClamp);
    SharedTextureData* data = texture->GetSharedTextureData();
    for (size_t i = 0; i < data->GetTotalImageSize(); ++i)
        data->GetData()[i] = static_cast<uint8_t>(i * 3);
    const std::vector<uint8_t> expected(data->GetData(), data->GetData() + data->GetTotalImageSize());
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    ASSERT_TRUE(writer.AddObject(1, *texture));
    DeleteObjectInstance(texture);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(writer.Write(bytes));
    fs::create_directories(m_Data);
    const fs::path path = m_Data / "textures.assets";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(path.c_str(), 1));
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->Is<Texture2D>());
    Texture2D* read = static_cast<Texture2D*>(object);
    EXPECT_STREQ(read->GetName(), "Checker");
    EXPECT_EQ(read->GetDataWidth(), 4);
    EXPECT_EQ(read->GetDataHeight(), 2);
    EXPECT_EQ(read->CountMipmaps(), 3);
    EXPECT_EQ(read->GetSettings().m_WrapV, kTexWrapClamp);
    ASSERT_NE(read->GetSharedTextureData(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(read->GetSharedTextureData()->GetData(),
                                   read->GetSharedTextureData()->GetData() + read->GetSharedTextureData()->GetTotalImageSize()),
              expected);
    DeleteObjectInstance(read);
    GetPersistentManager()->UnloadFile(path.c_str(), true);
}

// A scene's drawn sprites: each written with its own texture, read back through the persistent manager with the
// picture where the drawing puts it, and the same texels from a second drawing.
TEST_F(DataBuilderTest, DrawnSpritesLoadBackWithTheirTextures)
{
    const char kSpriteScene[] =
        "asset Sprite Star\ndrawing star 0 1 0.5 0 1\nasset Sprite Picture\ndrawing landscape 3 0.2 0.6 0.2 1\n"
        "object Holder\n";
    SceneDescription scene;
    std::string parseError;
    ASSERT_TRUE(ParseSceneDescription("sprites", kSpriteScene, scene, parseError)) << parseError;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string error;
    std::map<std::string, int64_t> localIDs;
    ASSERT_TRUE(SerializeScene(scene, bytes, error, &localIDs)) << error.c_str();
    fs::create_directories(m_Data);
    const fs::path path = m_Data / "sprites.assets";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    struct Case
    {
        const char* name;
        int width;
        int height;
        int insideX, insideY;   // a texel the picture covers
        ColorRGBA32 inside;     // its colour
        int outsideX, outsideY; // a texel it leaves to the ground
        ColorRGBA32 outside;
    };
    const Case cases[] = {
        // The star's middle in its colour, the corner clear.
        {"Star", 32, 32, 16, 15, ColorRGBA32(255, 128, 0, 255), 0, 31, ColorRGBA32(255, 128, 0, 0)},
        // The landscape's bottom row is ground in its colour, its top row sky.
        {"Picture", 64, 32, 10, 0, ColorRGBA32(51, 153, 51, 255), 10, 31, ColorRGBA32(203, 229, 255, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(localIDs.count(c.name), 1u);
        Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(path.c_str(), localIDs[c.name]));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->Is<Sprite>());
        const Sprite& sprite = static_cast<const Sprite&>(*object);
        EXPECT_EQ(sprite.GetRect(), Rectf(0, 0, static_cast<float>(c.width), static_cast<float>(c.height)));
        EXPECT_EQ(sprite.GetPivot(), Vector2f(0.5f, 0.5f));
        EXPECT_EQ(sprite.GetRenderData().textureRect, Rectf(0, 0, static_cast<float>(c.width), static_cast<float>(c.height)));
        const Texture2D* texture = sprite.GetRenderData().texture;
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(std::string(texture->GetName()), std::string(c.name) + " Texture");
        ASSERT_EQ(texture->GetDataWidth(), c.width);
        ASSERT_EQ(texture->GetDataHeight(), c.height);
        const ColorRGBA32* texels = reinterpret_cast<const ColorRGBA32*>(texture->GetSharedTextureData()->GetData());
        EXPECT_EQ(texels[c.insideY * c.width + c.insideX], c.inside);
        EXPECT_EQ(texels[c.outsideY * c.width + c.outsideX], c.outside);

        // Drawn again: the same texels.
        Sprite* again = static_cast<Sprite*>(
            Object::CreateByType(TypeOf<Sprite>(), TypeOf<Sprite>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        Texture2D* againTexture = CreateTexture2D(kMemTexture, 1);
        again->SetName(c.name);
        std::string reason;
        const SceneObjectDescription* description = nullptr;
        for (const SceneObjectDescription& candidate : scene.objects)
            description = candidate.name == c.name ? &candidate : description;
        ASSERT_NE(description, nullptr);
        ASSERT_TRUE(BuildDrawnSprite(*again, *againTexture, description->drawing, reason)) << reason;
        const size_t size = texture->GetSharedTextureData()->GetTotalImageSize();
        ASSERT_EQ(againTexture->GetSharedTextureData()->GetTotalImageSize(), size);
        EXPECT_TRUE(std::equal(texture->GetSharedTextureData()->GetData(), texture->GetSharedTextureData()->GetData() + size,
                               againTexture->GetSharedTextureData()->GetData()));
        DeleteObjectInstance(again);
        DeleteObjectInstance(againTexture);
    }
    GetPersistentManager()->UnloadFile(path.c_str(), true);
}

TEST_F(DataBuilderTest, TheScriptMapperFindsTheAlwaysIncludedUIShadersByName)
{
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    ScriptMapper* mapper = static_cast<ScriptMapper*>(LoadWrittenManager(kManagerScriptMapper));
    ASSERT_NE(mapper, nullptr);
    EXPECT_TRUE(mapper->Is<ScriptMapper>());
    // The mapper's references point into the managers' assets file, which the player reads from the Data folder.
    const core::string previousFolder = FileSystem::SetCurrentDirectory(m_Data.c_str());
    PathNamePersistentManager& persistent = *GetPersistentManager();
    for (const auto& [name, localID] :
         {std::pair{kUIDefaultShaderName, 2}, std::pair{kUIDefaultETC1ShaderName, 3}, std::pair{kBlitCopyShaderName, 4},
          std::pair{kGUITextureClipShaderName, 5}, std::pair{kGUITextureClipTextShaderName, 6},
          std::pair{kScreenSpaceShadowShaderName, 7}, std::pair{kGUITextureShaderName, 8}})
    {
        SCOPED_TRACE(name);
        Shader* shader = mapper->FindShader(core::string(name));
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetInstanceID(), persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, localID));
        EXPECT_STREQ(shader->GetName(), name);
        m_Loaded.push_back(shader);
    }
    EXPECT_EQ(mapper->FindShader(core::string("UI/Unknown")), nullptr);
    // The canvas's default materials take these shaders through the mapper in its slot.
    SetManagerInTable(kManagerScriptMapper, mapper);
    UI::Canvas::ForgetDefaultCanvasMaterials();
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
    UI::Canvas::ForgetDefaultCanvasMaterials();
    // The preload list names all of them, so that start-up loads them with the managers.
    Object* preload = InstanceIDToObject(persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 1));
    ASSERT_NE(preload, nullptr);
    ASSERT_TRUE(preload->Is<PreloadData>());
    m_Loaded.push_back(preload);
    std::vector<InstanceID> listed;
    for (const PPtr<Object>& asset : static_cast<PreloadData*>(preload)->m_Assets)
        listed.push_back(asset.GetInstanceID());
    EXPECT_EQ(listed, (std::vector<InstanceID>{persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 2),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 3),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 4),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 5),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 6),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 7),
                                               persistent.PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, 8)}));
    persistent.UnloadFile(kGlobalManagerAssetsFileName, true);
    FileSystem::SetCurrentDirectory(previousFolder.c_str());
}

// Each effect shader has the passes its effect draws by number and declares the properties the effect sets; every
// pass draws over the whole target (no depth test, no depth writes, no culling) from its own program blob entry.
TEST(EffectShaders, HaveTheirEffectsPassesAndProperties)
{
    const struct
    {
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
    auto* shader = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(shader, nullptr);
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.name);
        EXPECT_TRUE(IsEffectShaderName(expected.name));
        ASSERT_TRUE(BuildEffectShader(*shader, expected.name));
        const SerializedShader& parsed = *shader->GetParsedForm();
        EXPECT_EQ(parsed.m_Name.c_str(), expected.name);
        std::vector<std::string> properties;
        for (const SerializedProperty& property : parsed.m_PropInfo.m_Props)
            properties.push_back(property.m_Name.c_str());
        EXPECT_EQ(properties, expected.properties);
        ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
        const std::vector<SerializedPass>& passes = parsed.m_SubShaders[0].m_Passes;
        ASSERT_EQ(passes.size(), expected.passes);
        // Only the accumulation blur blends its output (source alpha, one minus source alpha) over the target.
        const bool blended = expected.name == kMotionBlurShaderName;
        for (size_t pass = 0; pass < passes.size(); ++pass)
        {
            EXPECT_EQ(passes[pass].m_State.rtBlend[0].srcBlend.val, blended ? 5.0f : 1.0f);
            EXPECT_EQ(passes[pass].m_State.rtBlend[0].destBlend.val, blended ? 10.0f : 0.0f);
            EXPECT_EQ(passes[pass].m_State.zTest.val, 8.0f);
            EXPECT_EQ(passes[pass].m_State.zWrite.val, 0.0f);
            EXPECT_EQ(passes[pass].m_State.culling.val, 0.0f);
            for (int stage : {1, 2})
            {
                ASSERT_EQ(passes[pass].m_Programs[stage].m_SubPrograms.size(), 1u);
                EXPECT_EQ(passes[pass].m_Programs[stage].m_SubPrograms[0].m_BlobIndex, pass);
            }
        }
    }
    // The lookup volume is a 3D texture property.
    ASSERT_TRUE(BuildEffectShader(*shader, kColourLookupShaderName));
    EXPECT_EQ(shader->GetParsedForm()->m_PropInfo.m_Props[1].m_DefTexture.m_TexDim, 3);
    ASSERT_TRUE(BuildEffectShader(*shader, std::string(kAntialiasingShaderPrefix) + "6"));
    // Names that are no effect shader's leave the shader as it was.
    for (const std::string name : {"Korva/Colour", "Korva/Effects/Antialiasing7", "Korva/Effects/Antialiasing",
                                   "Korva/Effects/Blur", "Korva/Textures/GrainNoise"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsEffectShaderName(name));
        EXPECT_FALSE(BuildEffectShader(*shader, name));
        EXPECT_STREQ(shader->GetParsedForm()->m_Name.c_str(), "Korva/Effects/Antialiasing6");
    }
    DeleteObjectInstance(shader);
}

// The effects' data textures are made by code, the same texels every build: the noise spreads over all values, the
// grain lies around mid-grey, the scratches are black but for a few bright columns.
TEST(EffectTextures, AreMadeByCodeAndReproducible)
{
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
        for (int build = 0; build < 2; ++build)
        {
            Texture2D* texture = CreateTexture2D(kMemBaseObject, 0);
            ASSERT_TRUE(BuildEffectTexture(*texture, c.name));
            EXPECT_EQ(texture->GetDataWidth(), c.size);
            EXPECT_EQ(texture->GetDataHeight(), c.size);
            EXPECT_STREQ(texture->GetName(), c.name);
            std::vector<ColorRGBA32> texels(static_cast<size_t>(c.size * c.size));
            ASSERT_TRUE(texture->GetPixels32(0, 0, c.size, c.size, 0, texels.data(), 0));
            builds.push_back(texels);
            DeleteObjectInstance(texture);
        }
        EXPECT_EQ(builds[0], builds[1]);
        int low = 0;
        int high = 0;
        for (const ColorRGBA32& texel : builds[0])
        {
            low += texel.r < 64 ? 1 : 0;
            high += texel.r >= 192 ? 1 : 0;
        }
        const int total = c.size * c.size;
        if (std::string(c.name) == kGrainNoiseTextureName)
        {
            EXPECT_GT(low, total / 8);
            EXPECT_GT(high, total / 8);
        }
        else if (std::string(c.name) == kFilmGrainTextureName)
            EXPECT_LT(low + high, total * 3 / 10); // a quarter expected, against half for uniform noise
        else
        {
            EXPECT_GT(low, total * 3 / 4);
            EXPECT_GT(high, 0);
        }
    }
    Texture2D* texture = CreateTexture2D(kMemBaseObject, 0);
    EXPECT_FALSE(BuildEffectTexture(*texture, kFilmGrainShaderName));
    DeleteObjectInstance(texture);
}

// The colour shader's base and additive passes take their light's shadow in variants chosen by "SHADOWS_DEPTH"
// (keyword 5) or, for point lights, "SHADOWS_CUBE" (7), with "SHADOWS_SOFT" (8) and, for the base pass's cascades,
// "SHADOWS_SPLIT_SPHERES" (9); the caster pass draws cube faces with "SHADOWS_CUBE"; the base pass reads the
// screen-space mask with "SHADOWS_SCREEN" (6); the additive pass has spot light ("SPOT", 0) and point cookie
// ("POINT_COOKIE", 4) variants with their shadows, both passes a directional cookie one ("DIRECTIONAL_COOKIE", 2);
// from program entries 3 on.
TEST(ColourShader, BaseAndAdditivePassesHaveShadowedVariants)
{
    auto* shader = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(shader, nullptr);
    BuildColourShader(*shader);
    const SerializedSubShader& lit = shader->GetParsedForm()->m_SubShaders[0];
    struct Expected
    {
        uint32_t entry;
        std::vector<int> keywords;
    };
    const std::vector<Expected> base = {{0, {}},   {3, {5}},     {5, {5, 8}}, {7, {5, 9}},   {8, {5, 8, 9}}, {12, {6}},
                                        {20, {2}}, {21, {2, 6}}, {22, {11}},  {23, {11, 6}}, {24, {11, 5}},  {25, {13}}};
    const std::vector<Expected> add = {{1, {}},      {4, {5}},        {6, {5, 8}}, {9, {7}},     {10, {7, 8}},    {13, {0}},
                                       {14, {0, 5}}, {15, {0, 5, 8}}, {16, {4}},   {17, {4, 7}}, {18, {4, 7, 8}}, {19, {2}}};
    const std::vector<Expected> caster = {{2, {}}, {11, {7}}};
    for (int pass : {0, 1, 2})
        for (int stage : {1, 2})
        {
            SCOPED_TRACE(pass * 10 + stage);
            const std::vector<Expected>& expected = pass == 0 ? base : pass == 1 ? add : caster;
            const std::vector<SerializedSubProgram>& variants = lit.m_Passes[pass].m_Programs[stage].m_SubPrograms;
            ASSERT_EQ(variants.size(), expected.size());
            for (size_t v = 0; v < variants.size(); ++v)
            {
                EXPECT_EQ(variants[v].m_BlobIndex, expected[v].entry);
                EXPECT_EQ(variants[v].m_KeywordSet.Count(), static_cast<int>(expected[v].keywords.size()));
                for (int keyword : expected[v].keywords)
                    EXPECT_TRUE(variants[v].m_KeywordSet.IsEnabled(keyword));
            }
        }
    DeleteObjectInstance(shader);
}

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
        EXPECT_EQ(pass.m_State.rtBlend[0].srcBlend.val, 5.0f);
        EXPECT_EQ(pass.m_State.rtBlend[0].destBlend.val, 10.0f);
        for (int stage : {1, 2})
            EXPECT_EQ(pass.m_Programs[stage].m_SubPrograms.size(), 1u) << stage;
        DeleteObjectInstance(shader);
    }
    auto* other = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(BuildGUIClipShader(*other, kUIDefaultShaderName));
    DeleteObjectInstance(other);
}

// The screen-space shadow collector: a hard subshader 0 and a soft one tagged "ShadowmapFilter" = "PCF_SOFT", each one
// pass over the whole target whose variants are chosen by "SHADOWS_DEPTH" (5) with or without "SHADOWS_SPLIT_SPHERES"
// (9), from program entries 0 to 3.
TEST(ColourShader, TheScreenSpaceShadowCollectorHasAHardAndASoftSubShader)
{
    auto* shader = static_cast<Shader*>(
        Object::CreateByType(TypeOf<Shader>(), TypeOf<Shader>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(shader, nullptr);
    BuildScreenSpaceShadowShader(*shader);
    const SerializedShader& parsed = *shader->GetParsedForm();
    EXPECT_STREQ(parsed.m_Name.c_str(), kScreenSpaceShadowShaderName);
    ASSERT_EQ(parsed.m_SubShaders.size(), 2u);
    const ShaderTagID filter = ShaderTagID::Init("ShadowmapFilter");
    EXPECT_EQ(parsed.m_SubShaders[0].m_Tags.tags.count(filter), 0u);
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
            ASSERT_EQ(variants.size(), 2u);
            for (uint32_t v = 0; v < 2; ++v)
            {
                EXPECT_EQ(variants[v].m_BlobIndex, sub * 2 + v);
                EXPECT_EQ(variants[v].m_KeywordSet.Count(), 1 + static_cast<int>(v));
                EXPECT_TRUE(variants[v].m_KeywordSet.IsEnabled(5));
                EXPECT_EQ(variants[v].m_KeywordSet.IsEnabled(9), v == 1);
            }
        }
    }
    DeleteObjectInstance(shader);
}

TEST(UIShaders, CarryTheCanvasPropertiesStencilStateAndFourKeywordVariants)
{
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
        std::vector<std::string> expected = {"_MainTex"};
        if (alphaTexture)
            expected.push_back("_AlphaTex");
        expected.insert(expected.end(), common.begin(), common.end());
        EXPECT_EQ(properties, expected);
        ASSERT_EQ(parsed.m_SubShaders.size(), 1u);
        ASSERT_EQ(parsed.m_SubShaders[0].m_Passes.size(), 1u);
        const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
        EXPECT_EQ(pass.m_State.zTest.name, ResolveFastPropertyNameNow("korva_GUIZTestMode"));
        EXPECT_EQ(pass.m_State.zWrite.val, 0.0f);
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
                EXPECT_EQ(programs[variant].m_BlobIndex, variant);
                EXPECT_EQ(programs[variant].m_KeywordSet.IsEnabled(clipRect), (variant & 1) != 0) << variant;
                EXPECT_EQ(programs[variant].m_KeywordSet.IsEnabled(alphaClip), (variant & 2) != 0) << variant;
                EXPECT_EQ(programs[variant].m_KeywordSet.Count(), __builtin_popcount(static_cast<unsigned>(variant)));
            }
        }
        DeleteObjectInstance(shader);
    }
}
