// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIDataTextures.h"
#include "Runtime/GI/GIKitDataWriter.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/Tests/GITestFileSystem.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Both halves of a test use this folder: AppendScene writes the kit files here and UpdateScene is
// told to read from here. SetUp creates its parent "mem:/GI", and the scene path "mem:/Level.x" in
// the time-sliced test has to lead to the same place, so the three strings change together.
constexpr const char* kSceneSystemsFolder = "mem:/GI/Level";

// The first number tells the kinds of hash apart: 0x100 + scene for GUIDs, 0x200 + scene for
// radiosity hashes, 0x300 + scene for atlases and 0x400 for the probe set. Mixing up two kinds
// therefore gives a lookup that fails instead of one that passes by accident.
Hash128 SceneSystemsHash(uint64_t a, uint64_t b)
{
    Hash128 hash;
    hash.u64[0] = a;
    hash.u64[1] = b;
    return hash;
}

// Scenes 1 and 2 with one GI system each (own 16 × 16 atlas, 4 × 4 output at (4, 8)), whose data files are in a
// memory file system; the lightmap settings in the manager table hold the merged mapping.
class EnlightenSceneSystemsTest : public ::testing::Test
{
protected:
    // The order matters. The file system has to run before the folder is made, and the output
    // format is saved before it is replaced. The services are reset before one of them is
    // overridden, as a later reset would undo the override. The manager comes last, when the
    // settings, the mapping and the data files are all in place.
    void SetUp() override
    {
        m_FileSystem.Begin();
        FilePathEntry("mem:/GI").CreateDirectory();
        m_SavedOutputFormat = GetGIOutputFormat(0);
        SetGIIrradianceOutputFormat(kTexFormatRGBA32); // the test device samples no RGB9E5
        ResetEnlightenRuntimeServices();
        GetEnlightenRuntimeServices().isRealtimeGIEnabled = [] { return true; };
        SetManagerInTable(kManagerLightmapSettings, &*m_Settings);
        for (uint64_t scene = 1; scene <= 2; ++scene)
            AppendScene(static_cast<int32_t>(scene), 4, 8, 4);
        m_Manager = new EnlightenRuntimeManager(2);
    }
    // The manager is deleted first, while the settings and the file system it worked with still
    // exist. Resetting the services also removes the render callback or clock a test installed,
    // which would otherwise carry over into the next test.
    void TearDown() override
    {
        delete m_Manager;
        SetManagerInTable(kManagerLightmapSettings, nullptr);
        ResetEnlightenRuntimeServices();
        SetGIIrradianceOutputFormat(m_SavedOutputFormat);
        m_FileSystem.End();
    }

    // The manager takes two kinds of hash. HasAddedSystem, RemoveSystem, GetSystemOutputTexture
    // and the data store are asked by this radiosity hash; ReRenderSystem, ApplyAlbedo,
    // BuildGIDataTexture and the keys of the render and apply queues use the GUID below. Both are
    // Hash128, so the compiler does not notice a swap.
    static Hash128 Radiosity(int scene) { return SceneSystemsHash(0x200 + scene, 7); }
    static Hash128 Guid(int scene) { return SceneSystemsHash(0x100 + scene, 7); }

    // Adds one scene twice over: as a mapping part with one atlas and one system, and as kit files
    // on disk. The function returns void because ASSERT_TRUE needs that, and a failed assertion
    // leaves this function but not its caller.
    void AppendScene(int32_t scene, int offsetX, int offsetY, int outputSize)
    {
        EnlightenSceneMapping part;
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasSize = 16;
        atlas.atlasHash = SceneSystemsHash(0x300 + scene, 7);
        part.GetSystemAtlases().push_back(atlas);
        EnlightenSystemInformation system;
        // The offset and the output size together decide whether the output fits. With the values
        // from SetUp it does: 4 + 4 = 8 and 8 + 4 = 12, both within the 16 texels of the atlas.
        system.atlasOffsetX = offsetX;
        system.atlasOffsetY = offsetY;
        system.inputSystemHash = Guid(scene);
        system.radiositySystemHash = Radiosity(scene);
        part.GetSystems().push_back(system);
        m_Settings->GetEnlightenSceneMapping().AppendScene(scene, part);

        GIKitSystemFiles files;
        // The same two hashes as in the mapping entry above. The files are stored under the
        // radiosity hash, so a different value here would leave the system in the mapping without
        // data.
        files.radiosityHash = Radiosity(scene);
        files.systemGuid = Guid(scene);
        files.outputWidth = outputSize;
        files.outputHeight = outputSize;
        files.points.push_back({{0, 0, 0}, {0, 1, 0}, 0, 0});
        ASSERT_TRUE(WriteGIKitSystemFiles(kSceneSystemsFolder, files));
    }

    GITestFileSystem m_FileSystem;
    int32_t m_SavedOutputFormat = 0;
    SettingsTestObject<LightmapSettings> m_Settings;
    // Owned by the fixture and held as a plain pointer, so that TearDown can end its life before
    // the settings leave the manager table.
    EnlightenRuntimeManager* m_Manager = nullptr;
};

// The kit files exist, but scene handle 9999 belongs to no loaded scene. The failure has to be
// reported once for each system of the merged mapping, and nothing may be added.
TEST_F(EnlightenSceneSystemsTest, UnknownSceneFailsEveryLoadPerHash)
{
    LogCapture log;
    m_Manager->SceneLoaded(9999, 0);
    for (int scene = 1; scene <= 2; ++scene)
    {
        // This message writes the hash with a leading 0x. The other messages checked in these
        // tests print it without one, so the expected texts cannot share a helper.
        const std::string line =
            "Failed loading Enlighten system data for hash: 0x" + std::string(Hash128ToString(Radiosity(scene)).c_str());
        EXPECT_TRUE(log.Contains(line.c_str())) << scene;
    }
    EXPECT_EQ(m_Manager->GetAddedSystemCount(), 0u);
}

TEST_F(EnlightenSceneSystemsTest, ReplacingLoadAddsEverySystemOfTheMapping)
{
    // The second argument chooses between a replacing load (false) and an additive one (true). A
    // replacing load wants what the whole mapping holds, so scene 2's system is added although
    // scene 1 is named.
    m_Manager->UpdateScene(1, false, kSceneSystemsFolder);
    EXPECT_TRUE(m_Manager->HasAddedSystem(Radiosity(1)));
    EXPECT_TRUE(m_Manager->HasAddedSystem(Radiosity(2)));
    // Each new system is queued for its albedo.
    EXPECT_EQ(m_Manager->GetRenderQueue().GetKeys().size(), 2u);
    // Output texture sets are found by atlas hash, not by system: 0x301 is 0x300 + 1, the atlas of
    // scene 1.
    GIOutputTextureSet* set = m_Manager->FindOutputTextureSet(SceneSystemsHash(0x301, 7));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->refCount.load(), 2);
    EXPECT_NE(m_Manager->GetSystemOutputTexture(Radiosity(1), 0), nullptr);
}

TEST_F(EnlightenSceneSystemsTest, AdditiveLoadsKeepOtherScenesSystems)
{
    {
        // Scene 2's atlas has no output yet: published black, with the warning.
        LogCapture log;
        // An additive load takes the systems of the named scene and leaves the rest alone. The
        // capture lives in its own block so that messages from the second load further down stay
        // out of the comparison.
        m_Manager->UpdateScene(1, true, kSceneSystemsFolder);
        // Comparing the whole log shows that this warning is its sole message. The GUID comes
        // first and the radiosity hash follows in brackets.
        EXPECT_EQ(log.Messages(), "GI output for inputsystem: " + std::string(Hash128ToString(Guid(2)).c_str()) + " (" +
                                      std::string(Hash128ToString(Radiosity(2)).c_str()) + ") is missing.\n");
    }
    EXPECT_TRUE(m_Manager->HasAddedSystem(Radiosity(1)));
    EXPECT_FALSE(m_Manager->HasAddedSystem(Radiosity(2)));
    m_Manager->UpdateScene(2, true, kSceneSystemsFolder);
    EXPECT_TRUE(m_Manager->HasAddedSystem(Radiosity(1)));
    EXPECT_TRUE(m_Manager->HasAddedSystem(Radiosity(2)));

    // Scene 2 unloaded from the mapping, then a replacing update: its system goes.
    const int range = m_Settings->GetEnlightenSceneMapping().FindSceneRange(2);
    // RemoveScene takes the range index found here, not the scene number, so a negative result has
    // to stop the test before it is used as an index.
    ASSERT_GE(range, 0);
    m_Settings->GetEnlightenSceneMapping().RemoveScene(range);
    // A replacing load also removes: what was added earlier and is no longer in the mapping goes,
    // while scene 1's system, still wanted, stays.
    m_Manager->UpdateScene(1, false, kSceneSystemsFolder);
    EXPECT_TRUE(m_Manager->HasAddedSystem(Radiosity(1)));
    EXPECT_FALSE(m_Manager->HasAddedSystem(Radiosity(2)));
}

TEST_F(EnlightenSceneSystemsTest, UnchangedWantedListsChangeNothing)
{
    m_Manager->UpdateScene(1, false, kSceneSystemsFolder);
    // The first load queues both systems for their albedo. The queue has to be empty before the
    // second load, or leftover entries would look the same as entries queued again.
    m_Manager->ProcessRenderQueue(1000);
    ASSERT_TRUE(m_Manager->GetRenderQueue().GetKeys().empty());
    // Starts after the first load, so the empty log speaks for the repeated call alone.
    LogCapture log;
    m_Manager->UpdateScene(1, false, kSceneSystemsFolder);
    EXPECT_EQ(m_Manager->GetAddedSystemCount(), 2u);
    EXPECT_TRUE(m_Manager->GetRenderQueue().GetKeys().empty());
    EXPECT_EQ(log.Messages(), "");
}

TEST_F(EnlightenSceneSystemsTest, OutputLargerThanItsAtlasRectangleGetsNoRegion)
{
    // Scene 3's system claims 8 × 8 texels at (12, 0) of a 16-texel atlas.
    AppendScene(3, 12, 0, 8);
    LogCapture log;
    // Horizontally 12 + 8 = 20 exceeds 16; vertically 0 + 8 = 8 would fit. One axis is enough to
    // refuse the region, yet the system itself is still added and keeps its data.
    m_Manager->UpdateScene(3, true, kSceneSystemsFolder);
    EXPECT_TRUE(m_Manager->HasAddedSystem(Radiosity(3)));
    EXPECT_TRUE(log.Contains("output 8x8 does not fit its atlas rectangle at (12, 0) of 16"));
    // Scene 3's atlas holds just this one system, so without its region no texture set is made for
    // the atlas at all.
    EXPECT_EQ(m_Manager->FindOutputTextureSet(SceneSystemsHash(0x303, 7)), nullptr);
}
} // namespace

namespace
{
// Stands in for the render of a system's image. Returning true reports that the image was
// produced, and the hash is ignored because each system gets the same white.
bool SceneSystemsRenderWhite(const Hash128&, bool emission, int width, int height, uint8_t* out)
{
    // An emission texel takes 8 bytes and an albedo texel 4, so a 4 × 4 output fills 128 or 64
    // bytes. The cast comes first so that the product is computed in size_t.
    std::memset(out, 0xFF, static_cast<size_t>(width) * height * (emission ? 8 : 4));
    return true;
}

TEST_F(EnlightenSceneSystemsTest, ReRenderWithRealtimeGIDisabledBlanksTheEmission)
{
    m_Manager->UpdateScene(1, true, kSceneSystemsFolder);
    // Installed after the load, so that the white image is used by the explicit re-render below.
    GetEnlightenRuntimeServices().renderSystemImage = &SceneSystemsRenderWhite;
    RadiosityData* data = m_Manager->GetDataStore().FindSystem(Radiosity(1));
    ASSERT_NE(data, nullptr);
    // The second argument says whether realtime GI is enabled. With false the emission has to end
    // up black even though the callback would deliver white.
    ASSERT_TRUE(m_Manager->ReRenderSystem(Guid(1), false));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(data->GetOutputSize(width, height));
    ASSERT_EQ(width, 4);
    const uint8_t* emission = data->GetEmissiveTextureData();
    // All 4 × 4 × 8 = 128 bytes are checked, since a partly cleared buffer would pass a test of
    // its first texel.
    EXPECT_TRUE(std::all_of(emission, emission + width * height * 8, [](uint8_t b) { return b == 0; }));
    // White albedo proves that the callback did run and that the black emission is not simply a
    // buffer nobody filled.
    EXPECT_EQ(data->GetAlbedoTextureData()[0], 0xFF);
    // The new buffers wait in the apply queue until they are sent.
    ASSERT_EQ(m_Manager->GetApplyQueue().GetKeys().size(), 1u);
    EXPECT_TRUE(m_Manager->ApplyAlbedo(Guid(1)));
}

// A system's data texture exists for its albedo (its output size, the rendered texels); the baked types 5 and 6, a
// system outside the mapping and a type without data give none.
TEST_F(EnlightenSceneSystemsTest, DataTexturesExistOnlyForTheRealtimeTypesOfAMappedSystem)
{
    m_Manager->UpdateScene(1, true, kSceneSystemsFolder);
    GetEnlightenRuntimeServices().renderSystemImage = &SceneSystemsRenderWhite;
    ASSERT_TRUE(m_Manager->ReRenderSystem(Guid(1), false));
    // The result is an instance ID rather than a pointer, and 0 means that no texture was made. It
    // has to be resolved through InstanceIDToObject before use.
    const int32_t albedo = BuildGIDataTexture(*m_Manager, Guid(1), kGITextureAlbedo);
    Texture2D* texture = static_cast<Texture2D*>(InstanceIDToObject(albedo));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_EQ(texture->GetDataHeight(), 4);
    ColorRGBA32 texel;
    ASSERT_TRUE(texture->GetPixels32(0, 0, 1, 1, 0, &texel, 0));
    EXPECT_EQ(texel.r, 0xFF);
    // The texture belongs to the caller once it is built, so each test that gets one deletes it.
    DeleteObjectInstance(texture);
    for (int type : {kGITextureBaked, kGITextureBakedDirectional, kGITextureBakedAlbedo})
        EXPECT_EQ(BuildGIDataTexture(*m_Manager, Guid(1), type), 0) << type;
    // 0x999 matches no GUID of the fixture, so this type, which worked above, gives 0 for the
    // system's sake.
    EXPECT_EQ(BuildGIDataTexture(*m_Manager, SceneSystemsHash(0x999, 7), kGITextureAlbedo), 0);
}

TEST_F(EnlightenSceneSystemsTest, ApplyWithoutDataReportsTheHash)
{
    // No scene has been loaded, so the store is empty. The message does not print the GUID that
    // was passed in: it shows zeros here, and the radiosity hash in the retry test further down,
    // where the system had been added before its data went.
    LogCapture log;
    EXPECT_FALSE(m_Manager->ApplyAlbedo(Guid(1)));
    EXPECT_EQ(log.Messages(), "Failed to apply albedo. SystemCoreData 00000000000000000000000000000000 not found.\n");
}
} // namespace

namespace
{
TEST_F(EnlightenSceneSystemsTest, DamagedInputWorkspaceIsReportedAndSkipped)
{
    // Scene 1's workspace claims 1000 points in a block that holds one.
    GIKitSystemFiles files;
    // These are the hashes of Radiosity(1) and Guid(1), so the files replace the ones SetUp wrote
    // for scene 1 and the existing mapping entry leads to them.
    files.radiosityHash = SceneSystemsHash(0x201, 7);
    files.systemGuid = SceneSystemsHash(0x101, 7);
    files.outputWidth = 4;
    files.outputHeight = 4;
    files.points.push_back({{0, 0, 0}, {0, 1, 0}, 0, 0});
    ASSERT_TRUE(WriteGIKitSystemFiles(kSceneSystemsFolder, files));
    // For 0x201 the path ends in "01/01020000000000000700000000000000.iws.neo": the hash is
    // written byte by byte in memory order, lowest byte first, and its first two digits name the
    // sub-folder.
    const core::string path =
        core::string(kSceneSystemsFolder) + "/" + BuildGIFileRelativePath(files.radiosityHash, core::string("iws.neo"));
    FileAccessor file;
    // Opened for reading and writing so that the rest of the file stays as it was and just the
    // count changes.
    ASSERT_TRUE(file.OpenPath(path.c_str(), kFileModeReadWrite, 0));
    // Magic, version, 16 header bytes, the block's type words and length, then the GUID: the count follows.
    const int32_t count = 1000;
    uint64_t written = 0;
    // The sum is 48, so the four bytes from 48 to 51 are overwritten. The block's own length is
    // left alone: the framing stays valid and just the contents contradict themselves, which a
    // check of block lengths cannot notice.
    ASSERT_TRUE(file.Seek(4 + 4 + 16 + 8 + 16, kFileSeekBegin));
    ASSERT_TRUE(file.Write(sizeof(count), &count, written));
    // Closed before the load, so that the manager opens a finished file.
    file.Close();

    LogCapture log;
    m_Manager->UpdateScene(1, true, kSceneSystemsFolder);
    EXPECT_FALSE(m_Manager->HasAddedSystem(files.radiosityHash));
    const std::string line = "Error adding Enlighten system data: " + std::string(Hash128ToString(files.radiosityHash).c_str()) +
                             ". RadiosityData is missing.";
    // Looks for the line inside the log instead of comparing all of it, because the load can
    // report other things too, such as scene 2's missing output.
    EXPECT_TRUE(log.Contains(line.c_str()));
}
} // namespace

namespace
{
// A global, because the callback is a plain function without arguments and has no other place to
// count.
int gSceneSystemsProbeEvents = 0;

void SceneSystemsCountProbeEvent()
{
    ++gSceneSystemsProbeEvents;
}

TEST_F(EnlightenSceneSystemsTest, ProbeSetsFillTheLightProbesRealtimeCoefficients)
{
    const Hash128 hash = SceneSystemsHash(0x400, 7);
    // The six numbers are two positions, (0, 1, 0) and (2, 1, 0). They match the positions given
    // to the light probes below, and the set's size of 2 has to agree with both.
    ASSERT_TRUE(WriteGIKitProbeSetFiles(kSceneSystemsFolder, hash, SceneSystemsHash(0x401, 7), {0, 1, 0, 2, 1, 0}));
    // The set has to be in the mapping before UpdateScene, which takes its list of wanted probe
    // sets from there.
    m_Settings->GetEnlightenSceneMapping().GetProbesets().push_back(hash);
    SettingsTestObject<LightProbes> probes;
    LightProbeData data;
    data.m_Positions.push_back(Vector3f(0, 1, 0));
    data.m_Positions.push_back(Vector3f(2, 1, 0));
    ProbeSetIndex set;
    set.m_Hash = hash;
    // The set covers the probes from index 0 up to 0 + 2, the whole list.
    set.m_Offset = 0;
    set.m_Size = 2;
    data.m_ProbeSets.push_back(set);
    dynamic_array<SphericalHarmonicsL2> baked;
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    // One zeroed coefficient entry for each of the two positions.
    baked.resize_initialized(2, zero);
    ASSERT_TRUE(probes->SetData(data, baked, dynamic_array<LightProbeOcclusion>()));
    // Made active before the load, so that the load can connect these probes with the manager's
    // output.
    SetActiveLightProbes(&*probes);

    m_Manager->UpdateScene(1, false, kSceneSystemsFolder);
    EXPECT_TRUE(m_Manager->HasAddedProbeSet(hash));
    ASSERT_EQ(m_Manager->GetProbeOutput().size(), 2u);
    // Compares addresses, not values: the probes read straight from the manager's output buffer,
    // so a later solve shows up in them without a copy.
    EXPECT_EQ(probes->GetRealtimeCoefficients(), m_Manager->GetProbeOutput().data());

    // A solve of the set's probes reaches the coefficients and raises the change event.
    gSceneSystemsProbeEvents = 0;
    // Registered after the load and after the counter is cleared, so that an event raised by the
    // load itself is not counted as a solve.
    EngineCallbacks::Get().lightProbesChanged.Register(&SceneSystemsCountProbeEvent);
    // The solve need not arrive in the first frame. Four frames are the limit, and the loop ends
    // early once an event has been counted.
    for (int frame = 0; frame < 4 && gSceneSystemsProbeEvents == 0; ++frame)
    {
        m_Manager->Update();
        m_Manager->GetUpdateManager()->Flush();
    }
    EXPECT_GE(gSceneSystemsProbeEvents, 1);
    // The registry outlives the test, so the function is taken out again. The active probes are
    // cleared as well, because the object is a local that is destroyed when the test returns.
    EngineCallbacks::Get().lightProbesChanged.Unregister(&SceneSystemsCountProbeEvent);
    SetActiveLightProbes(nullptr);
}
} // namespace

namespace
{
TEST_F(EnlightenSceneSystemsTest, EmissionColourOfARendererReachesItsSystemWithoutRendering)
{
    RenderTestRenderer* renderer = CreateTestRendererObject("GI Emissive");
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation info;
    info.renderer = renderer;
    // The link is needed in both directions: the renderer entry names system 0, and the system
    // names its range of renderers, start 0 and size 1. RebuildRendererIndex then has to run, as
    // the entries were added directly and a lookup by renderer would miss them.
    info.systemId = 0;
    mapping.GetRenderers().push_back(info);
    mapping.GetSystems()[0].rendererIndex = 0;
    mapping.GetSystems()[0].rendererSize = 1;
    mapping.RebuildRendererIndex();
    m_Manager->UpdateScene(1, true, kSceneSystemsFolder);

    // A null renderer is refused with false instead of being dereferenced.
    EXPECT_FALSE(m_Manager->UpdateRendererEmissiveColor(nullptr, ColorRGBAf(1, 1, 1, 1)));
    // No render callback is installed in this test, so the colour has to get into the system's
    // buffers directly. The alpha of 0.5 differs from the other channels so that a mix-up would
    // show.
    ASSERT_TRUE(m_Manager->UpdateRendererEmissiveColor(renderer, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f)));
    RadiosityData* data = m_Manager->GetDataStore().FindSystem(Radiosity(1));
    ASSERT_NE(data, nullptr);
    // Linear (1, 1, 1) with alpha 0.5 in the dynamic workspace; the emissive buffer takes the colour.
    gikit::MaterialWorkspace workspace;
    // Copied out with memcpy because the workspace comes as raw memory; this makes no demand on
    // its alignment or type.
    std::memcpy(&workspace, data->GetDynamicMaterialWorkspace(), sizeof(workspace));
    EXPECT_EQ(workspace.emissiveColour[0], 1.0f);
    EXPECT_EQ(workspace.emissiveColour[3], 0.5f);
    gikit::EmissiveBuffer emissive;
    std::memcpy(&emissive, data->GetEmissiveBuffer(), sizeof(emissive));
    EXPECT_EQ(emissive.average[1], 1.0f);
    // The new colour is in the buffers but not yet sent, so the system waits in the apply queue.
    EXPECT_EQ(m_Manager->GetApplyQueue().GetKeys().size(), 1u);
    // The renderer's albedo re-render is queued through the same mapping.
    EXPECT_TRUE(m_Manager->QueueRendererAlbedoUpdate(renderer->GetInstanceID()));
    DestroyTestGameObject(renderer->GetGameObjectPtr());
}
} // namespace

namespace
{
// Not reset between tests, which is harmless because elapsed time is a difference between two
// reads.
uint64_t gSceneSystemsClock = 0;

// Every read advances 3 ms: the apply loop's 8 ms allow three attempts a frame.
uint64_t SceneSystemsClock()
{
    gSceneSystemsClock += 3000000;
    return gSceneSystemsClock;
}

TEST_F(EnlightenSceneSystemsTest, AnAlbedoThatCannotBeSentIsRetriedForItsBudgetEveryFrame)
{
    RenderTestRenderer* renderer = CreateTestRendererObject("GI Albedo Retry");
    // The same two-way link between renderer and system as in the previous test. Without it the
    // emission colour would find no system to go to.
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    EnlightenRendererInformation info;
    info.renderer = renderer;
    info.systemId = 0;
    mapping.GetRenderers().push_back(info);
    mapping.GetSystems()[0].rendererIndex = 0;
    mapping.GetSystems()[0].rendererSize = 1;
    mapping.RebuildRendererIndex();
    m_Manager->UpdateScene(1, true, kSceneSystemsFolder);
    // Drain the first renders and sends of the new systems.
    for (int frame = 0; frame < 4; ++frame)
    {
        m_Manager->Update();
        m_Manager->GetUpdateManager()->Flush();
    }
    // Both queues have to be empty here, so that the entry counted later can come from the
    // emission colour alone.
    ASSERT_TRUE(m_Manager->GetRenderQueue().GetKeys().empty());
    ASSERT_TRUE(m_Manager->GetApplyQueue().GetKeys().empty());

    // Scene 1's data goes while its new emission waits to be sent.
    ASSERT_TRUE(m_Manager->UpdateRendererEmissiveColor(renderer, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)));
    // Removes the data from the store but leaves the manager's queues alone, so the entry stays
    // behind without data. RemoveSystem on the manager would drop the entry too, as the next test
    // shows.
    m_Manager->GetDataStore().RemoveSystem(Radiosity(1));
    // Installed after the draining frames, which would otherwise have run on the artificial time.
    GetEnlightenRuntimeServices().nowNanoseconds = &SceneSystemsClock;
    const std::string failure = "Failed to apply albedo. SystemCoreData " + std::string(Hash128ToString(Radiosity(1)).c_str()) +
                                " not found.\nFailed to issue albedo update.\n";
    // Taken before the two frames as the base for the comparison below.
    const uint32_t albedoVersion = m_Manager->GetAlbedoVersion();
    for (uint32_t frame = 1; frame <= 2; ++frame)
    {
        LogCapture log;
        m_Manager->Update();
        m_Manager->GetUpdateManager()->Flush();
        // Each attempt logs two lines. Elapsed times of 3 and 6 ms leave room for another attempt
        // and 9 ms does not, which gives three failures in a frame.
        EXPECT_EQ(log.Messages(), failure + failure + failure) << frame;
        // A failed send keeps its place in the queue, still under the GUID, and is tried again in
        // the next frame.
        ASSERT_EQ(m_Manager->GetApplyQueue().GetKeys().size(), 1u) << frame;
        EXPECT_EQ(m_Manager->GetApplyQueue().GetKeys()[0], Guid(1)) << frame;
        // The version rises by one a frame and not by one an attempt: after two frames with six
        // failures it is two higher.
        EXPECT_EQ(m_Manager->GetAlbedoVersion(), albedoVersion + frame);
    }
    DestroyTestGameObject(renderer->GetGameObjectPtr());
}
TEST_F(EnlightenSceneSystemsTest, QueueingAllAlbedoUpdatesQueuesEveryAddedSystemOnceAndRemovalDropsItsSend)
{
    m_Manager->UpdateScene(1, false, kSceneSystemsFolder);
    for (int frame = 0; frame < 4; ++frame)
    {
        m_Manager->Update();
        m_Manager->GetUpdateManager()->Flush();
    }
    ASSERT_TRUE(m_Manager->GetRenderQueue().GetKeys().empty());
    // Without a device nothing renders; a grey image stands in for the meta pass.
    GetEnlightenRuntimeServices().renderSystemImage = [](const Hash128&, bool emission, int width, int height, uint8_t* out)
    {
        std::fill(out, out + static_cast<size_t>(width) * height * (emission ? 8 : 4), uint8_t{0x40});
        return true;
    };
    m_Manager->QueueAllAlbedoUpdates();
    // The second call has to add nothing, because a key already waiting is not queued again: two
    // keys result, not four.
    m_Manager->QueueAllAlbedoUpdates();
    const dynamic_array<Hash128>& queued = m_Manager->GetRenderQueue().GetKeys();
    ASSERT_EQ(queued.size(), 2u);
    // The keys come in the order of the systems in the mapping, and they are GUIDs.
    EXPECT_EQ(queued[0], Guid(1));
    EXPECT_EQ(queued[1], Guid(2));

    // Re-rendered, both wait to be sent; a system removed before that is not sent.
    ASSERT_TRUE(m_Manager->ReRenderSystem(Guid(1), true));
    ASSERT_TRUE(m_Manager->ReRenderSystem(Guid(2), true));
    EXPECT_EQ(m_Manager->GetApplyQueue().GetKeys().size(), 2u);
    // Takes the radiosity hash, while the waiting entry is stored under the GUID. The manager has
    // to translate between the two to drop the right entry.
    m_Manager->RemoveSystem(Radiosity(1));
    ASSERT_EQ(m_Manager->GetApplyQueue().GetKeys().size(), 1u);
    EXPECT_EQ(m_Manager->GetApplyQueue().GetKeys()[0], Guid(2));
    m_Manager->GetUpdateManager()->Flush();
}
TEST_F(EnlightenSceneSystemsTest, ABudgetUsedUpExactlyKeepsUpdatesPausedUntilACallWithTimeToSpare)
{
    // The scene's GI folder is the one the fixture wrote.
    KorvaScene* scene = GetSceneManager().CreateEmptyScene();
    scene->SetPath("mem:/Level.x");
    m_Manager->CreateUpdateManager();
    // The pause is what the load has to end. Without it, Update would count from the start and the
    // checks below would show nothing.
    m_Manager->PauseUpdates();
    GetEnlightenRuntimeServices().nowNanoseconds = &SceneSystemsClock;

    // Each of the two systems takes 3 ms to load: a 6 ms budget is used up by the second.
    EXPECT_FALSE(m_Manager->LoadSceneDataTimeSliced(6, scene->GetHandle(), &*m_Settings, 0));
    // Both systems are loaded although the call returned false. Elapsed time goes from 3 to 6 ms,
    // and 6 of 6 counts as used up, so false means "call again" and not that data is missing.
    EXPECT_NE(m_Manager->GetDataStore().FindSystem(Radiosity(1)), nullptr);
    EXPECT_NE(m_Manager->GetDataStore().FindSystem(Radiosity(2)), nullptr);
    m_Manager->Update();
    EXPECT_EQ(m_Manager->GetUpdateCount(), 0u); // still paused

    // Everything is loaded: the next call has its whole budget left and ends the pause.
    EXPECT_TRUE(m_Manager->LoadSceneDataTimeSliced(6, scene->GetHandle(), &*m_Settings, 0));
    m_Manager->Update();
    // The count goes from 0 to 1, so the Update made during the pause was dropped and not saved
    // up.
    EXPECT_EQ(m_Manager->GetUpdateCount(), 1u);
    m_Manager->GetUpdateManager()->Flush();
    GetSceneManager().UnloadScene(scene);
}
TEST_F(EnlightenSceneSystemsTest, AnInputWorkspaceOfTenPointsGivesAThreeByFourTextureWithTheLastTwoTexelsZero)
{
    GIKitSystemFiles files;
    files.radiosityHash = Radiosity(1);
    files.systemGuid = Guid(1);
    files.outputWidth = 4;
    files.outputHeight = 4;
    for (int i = 0; i < 10; ++i)
        files.points.push_back({{static_cast<float>(i), 0, 0}, {0, 1, 0}, 0, 0});
    // Same hashes as in SetUp, so the ten points replace the single point there. This has to
    // happen before UpdateScene reads the file.
    ASSERT_TRUE(WriteGIKitSystemFiles(kSceneSystemsFolder, files));
    m_Manager->UpdateScene(1, true, kSceneSystemsFolder);

    Texture2D* texture =
        static_cast<Texture2D*>(InstanceIDToObject(BuildGIDataTexture(*m_Manager, Guid(1), kGITextureInputWorkspace)));
    ASSERT_NE(texture, nullptr);
    // In rows of three texels, ten points need four rows. That makes 12 texels, two more than
    // there are points.
    EXPECT_EQ(texture->GetDataWidth(), 3);
    EXPECT_EQ(texture->GetDataHeight(), 4);
    // The last row: point 9 (lit, opaque), then the two texels past the points.
    ColorRGBA32 row[3];
    // Reads three texels of row 3. Point 9 lies there because 9 / 3 = 3, in column 9 % 3 = 0;
    // columns 1 and 2 would be points 10 and 11.
    ASSERT_TRUE(texture->GetPixels32(0, 3, 3, 1, 0, row, 0));
    // Full alpha marks a texel that belongs to a point, which sets it apart from the zeroed
    // padding even where a colour is black.
    EXPECT_EQ(row[0].a, 0xFF);
    for (const ColorRGBA32& texel : {row[1], row[2]})
        EXPECT_EQ(std::make_tuple(texel.r, texel.g, texel.b, texel.a), std::make_tuple(0, 0, 0, 0));
    DeleteObjectInstance(texture);
}
} // namespace
