// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeBlending.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GI/Tests/StandInEnlighten.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Ordered comparisons with a NaN are false, so a repair written as a plain "less than the minimum"
// check would let it through.
constexpr float kReflectionTestNaN = std::numeric_limits<float>::quiet_NaN();

// A probe as version-1 data stores it: the intensity only.
struct OlderReflectionProbe
{
    // A member and not a constant, so the same one-field layout can also be written as version 2,
    // which the reader must not convert.
    int32_t version = 1;
    float intensity = 1.0f;

    // Gives the component's own type name, so the stored data passes for a ReflectionProbe.
    static const char* GetTypeString() { return "ReflectionProbe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // The name has to match the component's field, because stored values are matched to fields
        // by name.
        transfer.Transfer(intensity, "m_IntensityMultiplier");
    }
};

// Gives each test a quality level with realtime probes switched on, and makes probes on game
// objects it owns. The probe manager is shared by the whole process, so whatever a test leaves in
// it has to be cleared again in TearDown.
class ReflectionProbeTest : public RenderTextureTestBase
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests use the manager
        // without checking it again.
        ASSERT_NE(GetReflectionProbesPtr(), nullptr);
        dynamic_array<QualitySetting> levels(kMemTempAlloc);
        levels.push_back(MakeDefaultQualitySetting(0));
        levels[0].realtimeReflectionProbes = true;
        m_Quality->SetLevels(levels, 0);
        SetManagerInTable(kManagerQualitySettings, &*m_Quality);
    }
    void TearDown() override
    {
        // The objects go first, which takes their probes out of the manager before its contexts
        // and table are cleaned up.
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        m_Objects.clear();
        // Capture contexts are pooled in the manager and would otherwise carry over into the next
        // test, where they would disturb checks on reuse and texture counts.
        GetReflectionProbes().FreeUnusedContexts(true);
        // Rebuilt now that the objects are gone, so the table starts the next test without this
        // one's probes.
        GetReflectionProbes().RebuildTable();
        // The table holds a plain pointer to m_Quality, which dies with the fixture, so the entry
        // is cleared while the object still exists.
        SetManagerInTable(kManagerQualitySettings, nullptr);
    }

    /// An enabled probe on a new active game object; settings applied through the repairs.
    ReflectionProbe* MakeProbe(const char* name, const ReflectionProbeSettings& settings = ReflectionProbeSettings())
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", "ReflectionProbe", nullptr);
        // The fixture owns the object from here on; callers get a borrowed pointer that is valid
        // until TearDown.
        m_Objects.push_back(object);
        auto* probe = static_cast<ReflectionProbe*>(object->FindComponentOfType(TypeOf<ReflectionProbe>()));
        // Goes through SetSettings, so out-of-range values are repaired and a test may read back
        // other numbers than it passed.
        probe->SetSettings(settings);
        return probe;
    }

    // Must outlive its entry in the manager table; SetUp enters it and TearDown removes it.
    SettingsTestObject<QualitySettings> m_Quality;
    std::vector<GameObject*> m_Objects;
};

// The render callbacks are plain functions without a context argument, so what they need and what
// they record is kept in statics.
ReflectionProbe* s_NestedReflectionProbe = nullptr;
int s_NestedCaptureCount = 0;
void RequestRefreshFromCapture(Camera&)
{
    // Counted before the request, so the count shows that the callback ran even when the manager
    // refuses the refresh.
    ++s_NestedCaptureCount;
    // Mask 63 has the bits 0 to 5 set, one for each of the six cube faces.
    GetReflectionProbes().ScheduleRefresh(*s_NestedReflectionProbe, kRefreshComplete, 63);
}

// The sky drawn from a capture's render callback, and the sun colour and capture state it saw.
Material* s_CaptureSkyMaterial = nullptr;
// A colour is never negative, so -1 means that the callback has not run; the test expects exactly
// 0 from a capture.
float s_CaptureSkySunRed = -1.0f;
bool s_CaptureSawProbeRendering = false;
float SkySunRed()
{
    // Reads the red component from the device's built-in parameters, where the last sky draw left
    // it. It has to be called right after DrawSkybox, before another draw can set it anew.
    return GetGfxDevice().GetBuiltinParamValues().vectors[BuiltinVectorSlot("_LightColor0")][0];
}
void DrawSkyFromCapture(Camera& camera)
{
    // Sampled inside the callback because the state holds just while the capture runs; the test
    // checks afterwards that it has ended.
    s_CaptureSawProbeRendering = GetReflectionProbes().IsRenderingProbe();
    DrawSkybox(s_CaptureSkyMaterial, camera);
    s_CaptureSkySunRed = SkySunRed();
}

// Counts the instances of T that exist at the moment. Tests compare two counts, since objects from
// elsewhere may be among them.
template <class T> size_t CountObjectsOfType()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<T>(), objects, false);
    return objects.size();
}

// A small 8-bit realtime probe; type 0 is captured as a cube and type 1 as a flat card. Tests that
// queue refreshes themselves change the refresh mode to scripting, because an every-frame probe
// adds items of its own to the queue.
ReflectionProbeSettings RealtimeEveryFrame(int32_t type)
{
    ReflectionProbeSettings s;
    s.m_Type = type;
    s.m_Mode = kReflectionProbeRealtime;
    s.m_RefreshMode = kReflectionProbeRefreshEveryFrame;
    s.m_TimeSlicingMode = 0;
    s.m_Resolution = 16;
    s.m_HDR = false;
    return s;
}
} // namespace

TEST_F(ReflectionProbeTest, IsRegisteredAsClass215)
{
    // Looked up by its name, so this also checks that the type is registered under that string.
    const Type* type = GetTypeRegistry().FindTypeByName("ReflectionProbe");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->persistentTypeID, kReflectionProbeClassID);
    EXPECT_EQ(type->base, TypeOf<Behaviour>());
}

TEST_F(ReflectionProbeTest, ConsistencyRepairsEverySetting)
{
    ReflectionProbeSettings s;
    s.m_Resolution = 1;
    s.m_UpdateFrequency = -3;
    s.m_NearClip = 0.0f;
    s.m_FarClip = 0.005f;
    s.m_ShadowDistance = -1.0f;
    s.m_IntensityMultiplier = -2.0f;
    s.m_BlendDistance = -1.0f;
    s.m_Importance = -4;
    // Each component is repaired alone: the NaNs become the default of 10 while the valid 4 in the
    // middle stays.
    s.m_BoxSize = Vector3f(kReflectionTestNaN, 4.0f, kReflectionTestNaN);
    // Infinity counts as invalid too, and an offset falls back to 0.
    s.m_BoxOffset = Vector3f(1.0f, std::numeric_limits<float>::infinity(), 2.0f);
    ReflectionProbe* probe = MakeProbe("repaired", s);
    const ReflectionProbeSettings& r = probe->GetSettings();
    EXPECT_EQ(r.m_Resolution, 2);
    EXPECT_EQ(r.m_UpdateFrequency, 0);
    EXPECT_EQ(r.m_NearClip, 0.01f);
    // The far plane depends on the near one, so near is repaired first: 0 becomes 0.01, and far,
    // at 0.005, is then behind it and is set to near + 0.00001.
    EXPECT_EQ(r.m_FarClip, 0.01f + 0.00001f);
    EXPECT_EQ(r.m_ShadowDistance, 0.0f);
    EXPECT_EQ(r.m_IntensityMultiplier, 0.0f);
    EXPECT_EQ(r.m_BlendDistance, 0.0f);
    EXPECT_EQ(r.m_Importance, 0);
    EXPECT_EQ(r.m_BoxSize, Vector3f(10.0f, 4.0f, 10.0f));
    EXPECT_EQ(r.m_BoxOffset, Vector3f(1.0f, 0.0f, 2.0f));

    // NaN clip planes return to the defaults 0.3 and 1000, unlike the too-small numbers above,
    // which are raised to the lowest allowed value.
    s = ReflectionProbeSettings();
    s.m_NearClip = kReflectionTestNaN;
    s.m_FarClip = kReflectionTestNaN;
    probe->SetSettings(s);
    EXPECT_EQ(probe->GetSettings().m_NearClip, 0.3f);
    EXPECT_EQ(probe->GetSettings().m_FarClip, 1000.0f);
}

TEST_F(ReflectionProbeTest, ASmallResolutionMakesTheCaptureTextureAt16WithAWarning)
{
    ReflectionProbeSettings s;
    // The settings repair raises 1 to 2, which is still below the 16 a capture texture needs. The
    // larger size is applied when the texture is made.
    s.m_Resolution = 1;
    s.m_HDR = false;
    ReflectionProbe* probe = MakeProbe("tiny probe", s);
    // Starts after the probe exists, so the exact comparison below covers the messages of
    // CreateCaptureTexture alone.
    LogCapture log;
    RenderTexture* texture = probe->CreateCaptureTexture(false);
    EXPECT_EQ(log.Messages(), "The minimum cubemap resolution is 16. The reflection probe 'tiny probe' will use this resolution "
                              "instead when baking the cubemap.\n");
    EXPECT_EQ(texture->GetWidth(), 16);
    // Dimension 4 is a cube texture; a card probe's capture has dimension 2.
    EXPECT_EQ(texture->GetDimension(), 4);
    // The caller owns the texture it was given, so its device resources are released and then the
    // object itself is deleted.
    texture->Release();
    DeleteObjectInstance(texture);
}

TEST_F(ReflectionProbeTest, ARealtimeProbeProvidesItsBakedTextureUntilARefreshFinished)
{
    RenderTexture* baked = MakeTexture(16, 16);
    ReflectionProbeSettings s = RealtimeEveryFrame(0);
    // Under scripting no refresh starts by itself, so the probe has no realtime texture throughout
    // this test.
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    ReflectionProbe* probe = MakeProbe("realtime", s);
    // Neither a realtime nor a baked texture exists yet, so there is nothing to provide.
    EXPECT_EQ(probe->GetTexture(), kInstanceIDNone);
    s.m_BakedTexture = PPtr<Texture>(baked);
    probe->SetSettings(s);
    EXPECT_EQ(probe->GetTexture(), baked->GetInstanceID());

    // The settings repair leaves an unknown mode as it is. GetTexture reports it and provides
    // nothing, although the baked texture is still set.
    s.m_Mode = 5;
    probe->SetSettings(s);
    LogCapture log;
    EXPECT_EQ(probe->GetTexture(), kInstanceIDNone);
    EXPECT_EQ(log.Messages(), "Unknown probe mode: 5\n");
}

TEST_F(ReflectionProbeTest, VersionOneIntensityIsSRGBEncoded)
{
    struct Case
    {
        float stored;
        float expected;
    };
    // The cases cover each branch of the curve. Above 1 a plain power applies: 4 to the 0.4545 is
    // about 1.878. Very small values are linear: 0.001 * 12.92 = 0.01292. Negative values give 0.
    // In between the sRGB formula applies: 0.5 gives about 0.735.
    const Case cases[] = {{1.0f, 1.0f},
                          {4.0f, std::pow(4.0f, 0.45454547f)},
                          {0.001f, 0.01292f},
                          {-1.0f, 0.0f},
                          {0.5f, 1.055f * std::pow(0.5f, 0.41666667f) - 0.055f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        SettingsTestObject<ReflectionProbe> probe;
        ReflectionProbeSettings before = probe->GetSettings();
        // Flipped away from its default, so a read that reset fields missing from the data would
        // be noticed.
        before.m_UseOcclusionCulling = !before.m_UseOcclusionCulling;
        probe->SetSettings(before);
        OlderReflectionProbe stored;
        stored.intensity = c.stored;
        ReadFromStoredLayout(stored, *probe);
        EXPECT_FLOAT_EQ(probe->GetSettings().m_IntensityMultiplier, c.expected);
        // A field the older layout lacks keeps the component's value.
        EXPECT_EQ(probe->GetSettings().m_UseOcclusionCulling, before.m_UseOcclusionCulling);
    }
    // A rounded number worked out separately, so the check does not rest on the same power
    // expression as the table above.
    EXPECT_NEAR(UpgradeReflectionProbeIntensity(4.0f), 1.878f, 0.001f);

    // Version 2 data is taken as stored.
    SettingsTestObject<ReflectionProbe> current;
    OlderReflectionProbe stored;
    stored.version = 2;
    stored.intensity = 4.0f;
    ReadFromStoredLayout(stored, *current);
    // With version 2 the 4 stays 4; converting it again would give 1.878 and dim the probe on each
    // load.
    EXPECT_EQ(current->GetSettings().m_IntensityMultiplier, 4.0f);
}

// The stored layout: version 2, the fields after the behaviour's in order with their types, sizes and flags (the
// four mode fields shown only in debug views, the mask a version 2 "BitField" of one bit-mask word, alignment
// after the importance).
TEST_F(ReflectionProbeTest, TheTypeTreeListsEveryFieldInOrderWithItsTypeSizeAndFlags)
{
    SettingsTestObject<ReflectionProbe> probe;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*probe, tree, kNoTransferFlags);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    struct Field
    {
        const char* name;
        const char* type;
        int32_t size;
        int32_t flags;
    };
    constexpr int32_t debug = 0x800000, align = 0x4000;
    constexpr int32_t flow = kFlowStyleMetaFlag; // vectors and colours are written on one line in text form
    // The loop below walks the tree and this table side by side, so order matters as much as
    // content: a field added to the component needs its row at the same position here.
    const Field fields[] = {{"m_Type", "int", 4, debug},
                            {"m_Mode", "int", 4, debug},
                            {"m_RefreshMode", "int", 4, debug},
                            {"m_TimeSlicingMode", "int", 4, debug},
                            {"m_Resolution", "int", 4, 0},
                            {"m_UpdateFrequency", "int", 4, debug},
                            {"m_BoxSize", "Vector3f", 12, flow},
                            {"m_BoxOffset", "Vector3f", 12, flow},
                            {"m_NearClip", "float", 4, 0},
                            {"m_FarClip", "float", 4, 0},
                            {"m_ShadowDistance", "float", 4, 0},
                            {"m_ClearFlags", "unsigned int", 4, 0},
                            {"m_BackGroundColor", "ColorRGBA", 16, flow},
                            {"m_CullingMask", "BitField", 4, 0},
                            {"m_IntensityMultiplier", "float", 4, 0},
                            {"m_BlendDistance", "float", 4, 0},
                            {"m_HDR", "bool", 1, 0},
                            {"m_BoxProjection", "bool", 1, 0},
                            {"m_RenderDynamicObjects", "bool", 1, 0},
                            {"m_UseOcclusionCulling", "bool", 1, 0},
                            {"m_Importance", "SInt16", 2, align},
                            {"m_CustomBakedTexture", "PPtr<Texture>", 12, 0},
                            {"m_BakedTexture", "PPtr<Texture>", 12, 0}};
    // The first two nodes, m_GameObject and m_Enabled, come from the behaviour; the probe's own
    // fields start after them.
    TypeTreeIterator node = tree.Root().FirstChild();
    ASSERT_FALSE(node.IsNull());
    EXPECT_STREQ(node.Name(), "m_GameObject");
    node = node.Next();
    ASSERT_FALSE(node.IsNull());
    EXPECT_STREQ(node.Name(), "m_Enabled");
    for (const Field& field : fields)
    {
        node = node.Next();
        // Fatal, because the checks below read through the iterator and need a node.
        ASSERT_FALSE(node.IsNull()) << field.name;
        EXPECT_STREQ(node.Name(), field.name);
        EXPECT_STREQ(node.Type(), field.type) << field.name;
        EXPECT_EQ(node.GetNode().m_ByteSize, field.size) << field.name;
        EXPECT_EQ(node.GetNode().m_MetaFlag, field.flags) << field.name;
        // The mask is the one field here whose children are checked, since its stored form is a
        // small versioned structure around the bits and not a bare integer.
        if (std::string(field.name) == "m_CullingMask")
        {
            EXPECT_EQ(node.GetNode().m_Version, 2);
            ASSERT_FALSE(node.FirstChild().IsNull());
            EXPECT_STREQ(node.FirstChild().Name(), "m_Bits");
            EXPECT_EQ(node.FirstChild().GetNode().m_MetaFlag, 0x400001);
        }
    }
    // No node may follow the last row, so a field appended to the component fails here even though
    // all rows above match.
    EXPECT_TRUE(node.Next().IsNull());
}

TEST_F(ReflectionProbeTest, TheBinaryRecordEndsWithTheTwoTextureReferencesAfterPadding)
{
    SettingsTestObject<ReflectionProbe> probe;
    ReflectionProbeSettings s;
    // The two bytes differ, so the expected 0x34, 0x12 below also fixes the byte order as low byte
    // first.
    s.m_Importance = 0x1234;
    s.m_UseOcclusionCulling = true;
    probe->SetSettings(s);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*probe, kNoTransferFlags);
    // The slices below count back 32 bytes from the end and would start before the buffer if it
    // were shorter.
    ASSERT_GE(bytes.size(), 32u);
    // m_HDR, m_BoxProjection, m_RenderDynamicObjects, m_UseOcclusionCulling, m_Importance, 2 bytes of padding.
    const std::vector<uint8_t> flags(bytes.end() - 32, bytes.end() - 24);
    // Four flags of one byte and two bytes of importance make 6, and the alignment pads them to 8.
    // The first 1 is the default of m_HDR, the fourth the occlusion flag set above.
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 0, 1, 0x34, 0x12, 0, 0}));
    const std::vector<uint8_t> references(bytes.end() - 24, bytes.end());
    // The two references are 12 bytes each, which makes up the last 24.
    EXPECT_EQ(references, ExpectedBytes().Reference(kInstanceIDNone).Reference(kInstanceIDNone).Get());

    SettingsTestObject<ReflectionProbe> copy;
    // The read has to consume exactly what was written; a shorter count would mean that reader and
    // writer disagree on the layout.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
    EXPECT_EQ(copy->GetSettings().m_Importance, 0x1234);
    // Writing the copy again compares all fields at once, including those not checked by name.
    EXPECT_EQ(WriteObjectBytes(*copy, kNoTransferFlags), bytes);
}

TEST_F(ReflectionProbeTest, TwoEveryFrameProbesInterleaveAndEachRefreshesEverySixFrames)
{
    // Card probes: the queue, contexts and finishing run without a scene capture.
    ReflectionProbe* a = MakeProbe("a", RealtimeEveryFrame(1));
    ReflectionProbe* b = MakeProbe("b", RealtimeEveryFrame(1));
    ReflectionProbes& manager = GetReflectionProbes();
    // Registration with refresh mode 1 queued complete refreshes: run them first.
    manager.ProcessRefreshQueue();
    std::vector<int> finishedA, finishedB;
    for (int frame = 1; frame <= 12; ++frame)
    {
        manager.UpdateRealtimeProbes();
        // True just in the frame a refresh finishes, because the probe's next update queues a new
        // one before this is read again.
        if (!a->IsRefreshPending())
            finishedA.push_back(frame);
        if (!b->IsRefreshPending())
            finishedB.push_back(frame);
        if (frame == 1)
        {
            // Both probes queued three items and the update already ran the first, the capture of
            // a, so five are left.
            ASSERT_EQ(manager.GetTimeSlicedItems().size(), 5u);
            const int32_t kinds[5] = {1, 2, 0, 1, 2};
            const ReflectionProbe* owners[5] = {a, a, b, b, b};
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_EQ(manager.GetTimeSlicedItems()[i].kind, kinds[i]);
                EXPECT_EQ(manager.GetTimeSlicedItems()[i].probe, owners[i]);
            }
        }
    }
    // a runs in frames 1 to 3 and queues again in frame 4, behind the items of b, which take
    // frames 4 to 6. Its second refresh then runs in frames 7 to 9, and b follows in 10 to 12.
    EXPECT_EQ(finishedA, (std::vector<int>{3, 9}));
    EXPECT_EQ(finishedB, (std::vector<int>{6, 12}));
    EXPECT_NE(a->GetRealtimeTexture(), nullptr);
}

TEST_F(ReflectionProbeTest, RemovingAProbeRemovesOnlyItsQueuedItems)
{
    ReflectionProbeSettings s = RealtimeEveryFrame(1);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    ReflectionProbe* a = MakeProbe("a", s);
    ReflectionProbe* b = MakeProbe("b", s);
    // Mode 0 queues 3 items: all faces in one, then two filtering stages.
    a->RequestRefresh(0, nullptr, false);
    // Mode 1 queues 8 items: six single faces, then two filtering stages. Together with the 3 from
    // a that gives the 11 expected below.
    b->RequestRefresh(1, nullptr, false);
    // Mode 2 puts one item in the immediate queue. It has to be forced, because a is still pending
    // from its first request.
    a->RequestRefresh(2, nullptr, true);
    ReflectionProbes& manager = GetReflectionProbes();
    ASSERT_EQ(manager.GetTimeSlicedItems().size(), 11u);
    ASSERT_EQ(manager.GetImmediateItems().size(), 1u);
    // Deactivating the object disables its probe, which takes it out of the manager together with
    // its 8 items.
    b->GetGameObject().SetActive(false);
    EXPECT_FALSE(manager.IsRegistered(*b));
    EXPECT_TRUE(manager.GetImmediateItems().size() == 1 && manager.GetImmediateItems()[0].probe == a);
    ASSERT_EQ(manager.GetTimeSlicedItems().size(), 3u);
    // The remaining items keep their order; the capture still comes before the filtering that
    // works on its result.
    const int32_t kinds[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(manager.GetTimeSlicedItems()[i].probe, a);
        EXPECT_EQ(manager.GetTimeSlicedItems()[i].kind, kinds[i]);
    }

    LogCapture log;
    // A disabled probe still returns its render ID, so the log is where the refusal can be seen.
    EXPECT_EQ(b->RequestRefresh(0, nullptr, false), b->GetRenderID());
    EXPECT_EQ(log.Messages(), "Attempting to update a disabled Reflection Probe. Action will be ignored.\n");
}

// A refresh into a live target texture leaves the probe without a texture of its own and provides the target; a
// time-sliced request while one is pending schedules nothing unless forced, and a forced one schedules it all again.
TEST_F(ReflectionProbeTest, ALiveTargetTakesTheRefreshAndAPendingRefreshIsRestartedOnlyWhenForced)
{
    ReflectionProbeSettings s = RealtimeEveryFrame(1);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    ReflectionProbe* probe = MakeProbe("targeted", s);
    RenderTexture* target = MakeTexture(16, 16, 0);
    ReflectionProbes& manager = GetReflectionProbes();

    probe->RequestRefresh(2, target, false);
    ASSERT_EQ(manager.GetImmediateItems().size(), 1u);
    manager.ProcessRefreshQueue();
    EXPECT_FALSE(probe->IsRefreshPending());
    // The capture went straight into the target, so no texture of the probe's own was made, and
    // GetTexture gives out the target instead.
    EXPECT_EQ(probe->GetRealtimeTexture(), nullptr);
    EXPECT_EQ(probe->GetTexture(), target->GetInstanceID());
    // The whole refresh counts as one update of the target, not one for each step.
    EXPECT_EQ(target->GetUpdateCount(), 1u);

    const int32_t id = probe->RequestRefresh(0, nullptr, false);
    ASSERT_TRUE(probe->IsRefreshPending());
    ASSERT_EQ(manager.GetTimeSlicedItems().size(), 3u);
    // The refused request returns the ID of the refresh already pending, so the return value alone
    // does not tell whether anything was scheduled.
    EXPECT_EQ(probe->RequestRefresh(1, nullptr, false), id);
    EXPECT_EQ(manager.GetTimeSlicedItems().size(), 3u) << "refused while pending";
    probe->RequestRefresh(1, nullptr, true);
    // Forcing appends the 8 new items and leaves the 3 older ones in the queue, so both schedules
    // will run.
    EXPECT_EQ(manager.GetTimeSlicedItems().size(), 3u + 8u) << "six single faces and the two filtering stages";
    // Items 3 to 8 are the single faces. Each carries one bit, from 1 for the first face to 32 for
    // the sixth.
    for (size_t i = 3; i < 9; ++i)
        EXPECT_EQ(manager.GetTimeSlicedItems()[i].faceMask, 1 << (i - 3));
    DestroyTexture(target);
}

// A probe that refreshes once on load captures only after the realtime GI has settled; other immediate refreshes
// do not wait.
TEST_F(ReflectionProbeTest, AProbeThatRefreshesOnLoadWaitsForTheRealtimeGIToSettle)
{
    class UnsettledGI final : public StandInEnlighten
    {
    public:
        bool IsConverged() override { return converged; }
        // Starts out unsettled; the test changes it between two runs of the queue.
        bool converged = false;
    } gi;
    // The replacement lives on the stack, so the previous manager is kept here and put back at the
    // end; otherwise the global pointer would outlive its object.
    IEnlighten* previous = GetEnlightenRuntimeManager();
    SetEnlightenRuntimeManager(&gi);
    ReflectionProbeSettings s = RealtimeEveryFrame(1);
    s.m_RefreshMode = kReflectionProbeRefreshOnAwake;
    ReflectionProbe* onLoad = MakeProbe("on load", s);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    ReflectionProbe* scripted = MakeProbe("scripted", s);
    ReflectionProbes& manager = GetReflectionProbes();
    // Both requests go to the immediate queue with the same arguments, so the refresh mode is the
    // one difference that can hold a probe back.
    manager.ScheduleRefresh(*onLoad, kRefreshComplete, 63);
    manager.ScheduleRefresh(*scripted, kRefreshComplete, 63);

    // The waiting probe is first in the queue but does not block the one behind it.
    manager.ProcessRefreshQueue();
    EXPECT_TRUE(onLoad->IsRefreshPending());
    EXPECT_EQ(onLoad->GetRealtimeTexture(), nullptr);
    EXPECT_FALSE(scripted->IsRefreshPending());
    EXPECT_NE(scripted->GetRealtimeTexture(), nullptr);
    // The waiting item stays queued, so no new request is needed once the lighting has settled.
    ASSERT_EQ(manager.GetImmediateItems().size(), 1u);
    EXPECT_EQ(manager.GetImmediateItems()[0].probe, onLoad);

    gi.converged = true;
    manager.ProcessRefreshQueue();
    EXPECT_FALSE(onLoad->IsRefreshPending());
    EXPECT_NE(onLoad->GetRealtimeTexture(), nullptr);
    EXPECT_TRUE(manager.GetImmediateItems().empty());
    SetEnlightenRuntimeManager(previous);
}

namespace
{
// What the capture camera looked like when it began rendering.
struct CardCaptureView
{
    // Counts across calls, so a capture that rendered the camera more than once would show.
    int renders = 0;
    bool orthographic = false;
    // Start as the opposite of what the card test expects, so a view that was never recorded
    // cannot pass.
    bool hdr = true, occlusionCulling = true;
    float size = 0.0f, aspect = 0.0f;
    Vector3f position, forward;
    InstanceID target = kInstanceIDNone;
};
CardCaptureView s_CardCapture;
void RecordCardCapture(Camera& camera)
{
    const Transform& transform = *static_cast<Transform*>(camera.GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    // The list fills the members in the order they are declared, so a member added to the struct
    // needs its value at the same place here. The old count is read before the assignment replaces
    // it.
    s_CardCapture = {s_CardCapture.renders + 1,
                     camera.GetOrthographic(),
                     camera.GetHDR(),
                     camera.GetOcclusionCulling(),
                     camera.GetOrthographicSize(),
                     camera.GetAspect(),
                     transform.GetPosition(),
                     transform.TransformDirection(Vector3f(0, 0, 1)),
                     camera.GetTargetTextureInstanceID()};
}
} // namespace

// A card probe is captured flat: from its near plane in front of it, looking back at it, orthographic over the
// probe's scale, into the capture texture, which the camera does not keep afterwards. The camera renders in HDR
// only into a floating-point capture and culls by occlusion as the probe says.
TEST_F(ReflectionProbeTest, ACardProbeIsCapturedFlatFromItsNearPlaneOverItsScale)
{
    ReflectionProbeSettings s = RealtimeEveryFrame(1);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    // The near distance places the camera: the card is at z = 3, so the capture is taken from z =
    // 3.5.
    s.m_NearClip = 0.5f;
    s.m_UseOcclusionCulling = false;
    ReflectionProbe* card = MakeProbe("card", s);
    Transform& transform = *static_cast<Transform*>(card->GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    transform.SetPosition(Vector3f(1, 2, 3));
    // Unequal in x and y, so the aspect has to come out as 4 / 2 = 2; a square card would hide
    // swapped axes.
    transform.SetLocalScale(Vector3f(4, 2, 1));
    // The record is static and has to be cleared, or the count would go on from an earlier run.
    s_CardCapture = {};
    EngineCallbacks::Get().beforeCameraRender.Register(&RecordCardCapture);
    GetReflectionProbes().ScheduleRefresh(*card, kRefreshComplete, 63);
    GetReflectionProbes().ProcessRefreshQueue();
    // The callback list is global, so the entry is removed before the checks; left in place it
    // would be called by the cameras of later tests.
    EngineCallbacks::Get().beforeCameraRender.Unregister(&RecordCardCapture);

    // The mask asks for six faces, but a flat capture has a single view and renders once.
    EXPECT_EQ(s_CardCapture.renders, 1);
    EXPECT_TRUE(s_CardCapture.orthographic);
    EXPECT_FALSE(s_CardCapture.hdr) << "an 8-bit capture texture";
    EXPECT_FALSE(s_CardCapture.occlusionCulling);
    EXPECT_FLOAT_EQ(s_CardCapture.size, 2.0f);
    EXPECT_FLOAT_EQ(s_CardCapture.aspect, 2.0f);
    EXPECT_TRUE(s_CardCapture.position == Vector3f(1.0f, 2.0f, 3.5f));
    // The camera stands on the +z side of the card and faces back along -z.
    EXPECT_NEAR(s_CardCapture.forward.z, -1.0f, 1e-5f);
    // Read as rendering began, when the capture texture was still attached.
    EXPECT_NE(s_CardCapture.target, kInstanceIDNone);
    ASSERT_NE(card->GetRealtimeTexture(), nullptr);
    EXPECT_EQ(card->GetRealtimeTexture()->GetDimension(), 2);
    EXPECT_FALSE(card->IsRefreshPending());
}

TEST_F(ReflectionProbeTest, ARefreshAskedForDuringACaptureIsRefused)
{
    ReflectionProbeSettings s = RealtimeEveryFrame(0);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    s_NestedReflectionProbe = MakeProbe("nested", s);
    s_NestedCaptureCount = 0;
    // A render callback of the capture asks for another refresh, as a script's would.
    EngineCallbacks::Get().beforeCameraRender.Register(&RequestRefreshFromCapture);
    // Queues three items, and the single run of the queue below executes the first of them, the
    // capture that triggers the callback.
    s_NestedReflectionProbe->RequestRefresh(0, nullptr, false);
    LogCapture log;
    GetReflectionProbes().ProcessRefreshQueue();
    EngineCallbacks::Get().beforeCameraRender.Unregister(&RequestRefreshFromCapture);
    EXPECT_GT(s_NestedCaptureCount, 0);
    // Looks for the message within the log and does not compare all of it, since the capture may
    // write other lines.
    EXPECT_TRUE(log.Contains("Reflection Probe 'nested' cannot schedule a refresh at this point. Recursive rendering has been "
                             "detected."))
        << log.Text();
    EXPECT_TRUE(GetReflectionProbes().GetImmediateItems().empty());
    // The two filtering stages of the outer refresh are left, so the refused request neither added
    // to its schedule nor cut it short.
    EXPECT_EQ(GetReflectionProbes().GetTimeSlicedItems().size(), 2u);
}

// The sky of a probe's capture has no sun colour (the sun's highlight is not reflected twice); a camera's sky has it.
TEST_F(ReflectionProbeTest, TheSkyOfAProbesCaptureHasNoSunColour)
{
    LogCapture log; // the test device binds no program for the sky's draws, which it reports
    GameObject* sunObject = CreateGameObjectWithComponents(core::string("sun"), "Transform", "Light", nullptr);
    m_Objects.push_back(sunObject);
    Light* sun = static_cast<Light*>(sunObject->FindComponentOfType(TypeOf<Light>()));
    sun->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    sun->SetIntensity(1.0f);
    SettingsTestObject<RenderSettings> settings;
    settings->SetSun(sun->GetInstanceID());
    // The table points at a local object, so the entry is cleared at the end of the test, before
    // the object goes out of scope.
    SetManagerInTable(kManagerRenderSettings, &*settings);
    Shader* shader = CreateTestShaderWithLightModes("Test/Sky", {nullptr});
    s_CaptureSkyMaterial = Material::CreateMaterial(*shader, 0);
    Camera* viewer = CreateTestCameraObject("viewer");
    // Handed to the fixture, which destroys the viewer in TearDown along with the probes.
    m_Objects.push_back(viewer->GetGameObjectPtr());
    // The control case: an ordinary camera's sky does receive the sun. Without it, the 0 read from
    // the capture could simply mean that no sun was set up.
    DrawSkybox(s_CaptureSkyMaterial, *viewer);
    EXPECT_GT(SkySunRed(), 0.0f);

    ReflectionProbeSettings s = RealtimeEveryFrame(0);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    MakeProbe("probe", s)->RequestRefresh(0, nullptr, false);
    // Reset here, so the value checked below can come from nothing but the capture's callback.
    s_CaptureSkySunRed = -1.0f;
    EngineCallbacks::Get().beforeCameraRender.Register(&DrawSkyFromCapture);
    GetReflectionProbes().ProcessRefreshQueue();
    EngineCallbacks::Get().beforeCameraRender.Unregister(&DrawSkyFromCapture);
    EXPECT_TRUE(s_CaptureSawProbeRendering);
    EXPECT_EQ(s_CaptureSkySunRed, 0.0f);
    // The state must end with the capture, or later camera skies would lose their sun as well.
    EXPECT_FALSE(GetReflectionProbes().IsRenderingProbe());

    SetManagerInTable(kManagerRenderSettings, nullptr);
    // The material uses the shader, so it is destroyed first.
    DestroyTestObject(s_CaptureSkyMaterial);
    s_CaptureSkyMaterial = nullptr;
    DestroyTestObject(shader);
}

// A refresh restarted while it runs gives the capture textures it held back to the pool, and the restarted capture
// takes them up again instead of making new ones.
TEST_F(ReflectionProbeTest, ARestartedRefreshGivesItsCaptureTexturesBackToThePool)
{
    LogCapture log; // the test device binds no program for the captured scene, which it reports
    ReflectionProbeSettings s = RealtimeEveryFrame(0);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    ReflectionProbe* probe = MakeProbe("restarted", s);
    probe->RequestRefresh(1, nullptr, false); // one face per frame
    GetReflectionProbes().ProcessRefreshQueue();
    // The context stays attached to the probe between slices, because the remaining faces go into
    // the same textures.
    ProbeRenderContext* held = probe->GetRenderContext();
    ASSERT_NE(held, nullptr);
    ASSERT_FALSE(held->free);

    probe->RequestRefresh(2, nullptr, true);
    EXPECT_EQ(probe->GetRenderContext(), nullptr);
    // Giving the context back happens in the request itself, before the queue runs. The object
    // remains valid because it returns to the pool and is not deleted, so the pointer can still be
    // read and compared.
    EXPECT_TRUE(held->free);
    // Each cube capture starts by dropping its target's old depth: both captures of the next update, the restarted
    // complete one and the next face of the earlier schedule (which still runs), use the pooled texture.
    const std::string discard =
        "DiscardContents(" + std::to_string(held->captureTexture->GetDepthSurface()->textureID.m_ID) + ")";
    // Cleared so that the count below covers a single run of the queue.
    m_Device->ClearLog();
    GetReflectionProbes().ProcessRefreshQueue();
    EXPECT_EQ(std::count(m_Device->GetLog().begin(), m_Device->GetLog().end(), discard), 2);
    // Getting the same context back shows that it was reused and not replaced by an equal one.
    EXPECT_EQ(probe->GetRenderContext(), held);
    // The restarted refresh is complete after one run, although slices of the earlier schedule are
    // still queued.
    EXPECT_FALSE(probe->IsRefreshPending());
}

// A complete refresh runs once per reflection bounce, so that each capture sees the others' latest textures; with
// no bounce it captures nothing and is done. Changing the active scene then deletes the idle capture textures.
TEST_F(ReflectionProbeTest, ACompleteRefreshRunsOncePerBounceAndASceneChangeDeletesIdleCaptures)
{
    SettingsTestObject<RenderSettings> settings;
    SetManagerInTable(kManagerRenderSettings, &*settings);
    ReflectionProbeSettings s = RealtimeEveryFrame(1);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    ReflectionProbe* probe = MakeProbe("bounced", s);
    struct Case
    {
        int bounces;
        uint32_t updates;
    };
    // The two-bounce case goes first: it makes the realtime texture, and the case without bounces
    // then has a count that must not move.
    for (const Case& c : {Case{2, 2}, Case{0, 0}})
    {
        settings->SetReflectionBounces(c.bounces);
        // The first case starts without a texture, so its count begins at 0; the second continues
        // from the updates already made, hence the difference below.
        const uint32_t before = probe->GetRealtimeTexture() != nullptr ? probe->GetRealtimeTexture()->GetUpdateCount() : 0;
        GetReflectionProbes().ScheduleRefresh(*probe, kRefreshComplete, 63);
        GetReflectionProbes().ProcessRefreshQueue();
        ASSERT_NE(probe->GetRealtimeTexture(), nullptr);
        EXPECT_EQ(probe->GetRealtimeTexture()->GetUpdateCount() - before, c.updates) << c.bounces << " bounces";
        EXPECT_FALSE(probe->IsRefreshPending()) << c.bounces << " bounces";
    }

    // The capture context is idle now: a scene change deletes its two textures with it.
    const size_t texturesBefore = CountObjectsOfType<RenderTexture>();
    // Calls the scene-change callbacks directly, without loading a scene.
    EngineCallbacks::Get().activeSceneChanged.Invoke(0, 1);
    EXPECT_EQ(CountObjectsOfType<RenderTexture>(), texturesBefore - 2);
    SetManagerInTable(kManagerRenderSettings, nullptr);
}

TEST_F(ReflectionProbeTest, ProbesOutsideTheFrustumAreListedAsInvisible)
{
    ReflectionProbe* front = MakeProbe("front");
    ReflectionProbe* behind = MakeProbe("behind");
    ReflectionProbeSettings card;
    card.m_Type = 1;
    MakeProbe("card", card); // never in the table
    // The probe sits at x = -50 with a box 10 wide, so the box ends at -45, well outside the half
    // space x >= 0 used below.
    static_cast<Transform*>(behind->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(-50, 0, 0));
    ReflectionProbes& manager = GetReflectionProbes();
    // The table has to be rebuilt after the move, since the visible records take their boxes from
    // it.
    manager.RebuildTable();
    const Plane planes[1] = {Plane(Vector3f(1, 0, 0), 0.0f)};
    dynamic_array<VisibleProbeRecord> visible(kMemTempAlloc);
    GatherVisibleReflectionProbes(manager, planes, 1, ~0ull, visible);
    // Two and not one: culling marks a probe as invisible but keeps its record in the list. The
    // card is missing altogether.
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0].record.probeInstanceID, front->GetInstanceID());
    EXPECT_TRUE(visible[0].visible);
    EXPECT_EQ(visible[1].record.probeInstanceID, behind->GetInstanceID());
    EXPECT_FALSE(visible[1].visible);
    // The index is the probe's place in the manager's table, which the culled probe in front of
    // the frustum leaves unchanged.
    EXPECT_EQ(visible[1].tableIndex, 1);
    EXPECT_EQ(visible[1].box.GetCenter(), Vector3f(-50, 0, 0));
}

TEST_F(ReflectionProbeTest, TheSharedSceneAssignsEachVisibleNodeTheProbesItOverlaps)
{
    ReflectionProbe* probe = MakeProbe("room"); // a 10 x 10 x 10 box at the origin
    (void)probe;
    RenderTestRenderer* inside = CreateTestRendererObject("inside");
    RenderTestRenderer* outside = CreateTestRendererObject("outside");
    m_Objects.push_back(&inside->GetGameObject());
    m_Objects.push_back(&outside->GetGameObject());
    for (RenderTestRenderer* renderer : {inside, outside})
    {
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        // The usage is a two-bit field in the renderer flags. The first argument is the mask of
        // the bits to replace, the second the new value 1, which blends probes without the
        // default.
        renderer->SetRendererFlagBits(3u << kRendererFlagReflectionProbeUsageShift, 1u << kRendererFlagReflectionProbeUsageShift);
    }
    // The renderer now spans 39.5 to 40.5 in x and the probe's box ends at 5, so they do not meet.
    static_cast<Transform*>(outside->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(40, 0, 0));
    // Brings the scene's bounds and nodes up to date with the new transforms; the cull input below
    // reads them directly.
    UpdateAllRenderers();
    GetReflectionProbes().RebuildTable();
    // Removes any spare scene kept from earlier work, so the one examined here is built for these
    // results.
    DestroySpareSharedRendererScene();
    {
        CullResults results;
        RendererScene& scene = GetRendererScene();
        // The renderers are entered as list 1, and the visible indices below have to be written
        // under the same number.
        results.parameters.renderers[1] = CullingRendererList{scene.GetBounds(), scene.GetNodes(), scene.GetNodeCount()};
        results.parameters.cullReflectionProbes = 1;
        // Makes room for both renderers; the loop below writes the handles without checking the
        // capacity.
        results.AllocateVisibleList(1, 2);
        for (RenderTestRenderer* renderer : {inside, outside})
            results.visible[1].indices[results.visible[1].count++] = renderer->GetSceneHandle();
        SharedRendererScene* shared = GetSharedRendererScene(results);
        ASSERT_EQ(shared->reflectionProbes.size(), 1u);
        const ObjectReflectionProbeLists& lists = shared->reflectionProbeLists;
        // The first node owns one probe and the second none: both renderers are visible, but an
        // empty range is recorded for the one that overlaps nothing.
        EXPECT_EQ(std::vector<int32_t>(lists.offsets.begin(), lists.offsets.end()), (std::vector<int32_t>{0, 1, 1}));
        ReflectionBlendData blend;
        GetRendererReflectionBlend(shared->defaultReflection, shared->reflectionProbes.data(), lists,
                                   shared->visibleNodes.GetNode(0), 0, blend);
        EXPECT_EQ(blend.slots[0].boxExtents, Vector3f(5, 5, 5));
        // The renderer is a small box at the origin, wholly inside the probe's box, so the lone
        // probe has the full weight.
        EXPECT_EQ(blend.blendFactor, 1.0f);
    }
    // Done after the inner block, so the cull results that used the shared scene are gone by then.
    DestroySpareSharedRendererScene();
}

TEST_F(ReflectionProbeTest, ACompleteRefreshFiltersTheMipChainOfItsCapture)
{
    ScriptMapper* mapper = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
    Object::AllocateAndRegisterInstanceID(mapper);
    // The filters find their shaders by name through this manager, so the mapper has to be in
    // place before the refresh runs.
    SetManagerInTable(kManagerScriptMapper, mapper);
    std::vector<Shader*> shaders;
    for (const char* name : {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"})
    {
        shaders.push_back(CreateTestShaderWithCaster(name, false));
        mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(shaders.back())] = name;
    }
    // The names were written straight into the map, so the index over them has to be rebuilt
    // before a lookup can find them.
    mapper->m_Shaders.RebuildNameIndex();

    ReflectionProbeSettings s = RealtimeEveryFrame(0);
    s.m_RefreshMode = kReflectionProbeRefreshViaScripting;
    ReflectionProbe* probe = MakeProbe("filtered", s);
    m_Device->ClearLog();
    GetReflectionProbes().ScheduleRefresh(*probe, kRefreshComplete, 63);
    GetReflectionProbes().ProcessRefreshQueue();
    // The capture renders mip 0 only; the blur chain writes the lower mips of the capture and filter textures.
    int lowerMipBindings = 0;
    // Counts the target bindings at mip level 1. A search that starts and matches at position 0
    // tests for a prefix, and the spaces around "mip=1" keep levels such as 10 from matching.
    for (const std::string& line : m_Device->GetLog())
        if (line.rfind("SetRenderTargetsImpl(", 0) == 0 && line.find(" mip=1 ") != std::string::npos)
            ++lowerMipBindings;
    EXPECT_GT(lowerMipBindings, 0);
    EXPECT_FALSE(probe->IsRefreshPending());

    SetManagerInTable(kManagerScriptMapper, nullptr);
    // The filter keeps materials made from these shaders, so they are dropped before the shaders
    // are destroyed.
    ClearCubemapFilterMaterials();
    for (Shader* shader : shaders)
        DestroyTestObject(shader);
    DestroyTestObject(mapper);
}

namespace
{
// The script side of the probe notifications: managed engine objects carrying their native pointer, and two
// static methods that record what they receive.
struct ProbeScriptObject : VelmirObject
{
    // The native object behind the managed one. It is registered as a managed field of the same
    // name, through which the scripting side reaches it.
    void* m_CachedPtr;
};
// Filled in by the assembly loader, so these are null until the assembly has been opened.
VelmirClass* s_ProbeScriptObjectClass = nullptr;
const VelmirMethod* s_ProbeEventMethod = nullptr;
const VelmirMethod* s_DefaultReflectionMethod = nullptr;
std::vector<std::pair<void*, int32_t>> s_ProbeEvents; // (native object or null, event; -1 for the default reflection)

// Accepts null, because clearing the default reflection passes no texture to the script.
void* ProbeScriptNative(VelmirObject* object)
{
    return object != nullptr ? static_cast<ProbeScriptObject*>(object)->m_CachedPtr : nullptr;
}
void RecordProbeEvent(VelmirObject* probe, int32_t event)
{
    // Stores the native pointer and not the managed object, so the test can compare with its own
    // probe and texture directly.
    s_ProbeEvents.push_back({ProbeScriptNative(probe), event});
}
void RecordDefaultReflection(VelmirObject* texture)
{
    // The -1 differs from both probe events, 0 for joining and 1 for leaving, so one list can keep
    // the order of all notifications.
    s_ProbeEvents.push_back({ProbeScriptNative(texture), -1});
}

void LoadProbeScriptTestAssembly(VelmirImage* image)
{
    s_ProbeScriptObjectClass =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(ProbeScriptObject)});
    // The offset comes from the member pointer, so the managed field stays in step with the
    // struct's layout.
    VelmirClassBuilder(s_ProbeScriptObjectClass)
        .Field("m_CachedPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &ProbeScriptObject::m_CachedPtr);
    VelmirClassBuilder hooks(VelmirImageAddClass(image, {.nameSpace = "ProbeScriptTests", .name = "Hooks", .size = 16}));
    const VelmirType* object = VelmirClassGetType(s_ProbeScriptObjectClass);
    const uint32_t flags = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    // The declared parameters, an object and a 32-bit integer, have to match the signature of the
    // native function that the call ends up in.
    hooks.Method<&RecordProbeEvent>("CallReflectionProbeEvent", VelmirCorlibType(kVelmirCorlibVoid),
                                    {{object, "probe"}, {VelmirCorlibType(kVelmirCorlibInt32), "probeEvent"}}, flags);
    // Has to be read before the next method is added, since it returns the one added last.
    s_ProbeEventMethod = hooks.GetLastMethod();
    hooks.Method<&RecordDefaultReflection>("CallSetDefaultReflection", VelmirCorlibType(kVelmirCorlibVoid), {{object, "texture"}},
                                           flags);
    s_DefaultReflectionMethod = hooks.GetLastMethod();
}

class ReflectionProbeScriptsTest : public ReflectionProbeTest
{
protected:
    void SetUp() override
    {
        ReflectionProbeTest::SetUp();
        // A static initialiser runs once in the process, while SetUp runs for each test, so the
        // assembly is registered a single time. The comma expression drops the call's result and
        // yields true.
        static const bool registered = (VelmirRegisterAssembly("ProbeScriptTests.dll", &LoadProbeScriptTestAssembly), true);
        (void)registered;
        ASSERT_NE(ScriptingRuntimeInitialize(".", ".", 0, nullptr), nullptr);
        // Opening the assembly runs the loader that sets the two method statics, so this must come
        // before they are copied into the hooks below.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "ProbeScriptTests.dll"), nullptr);
        GetCoreScriptingClasses().reflectionProbeCallReflectionProbeEvent = s_ProbeEventMethod;
        GetCoreScriptingClasses().reflectionProbeCallSetDefaultReflection = s_DefaultReflectionMethod;
        // The list is static and would otherwise still hold the events of an earlier test.
        s_ProbeEvents.clear();
    }
    void TearDown() override
    {
        // The hooks go first: the base TearDown destroys the probes, which makes them leave the
        // manager, and by then there must be no script method to call, because the runtime has
        // been shut down.
        GetCoreScriptingClasses().reflectionProbeCallReflectionProbeEvent = nullptr;
        GetCoreScriptingClasses().reflectionProbeCallSetDefaultReflection = nullptr;
        // The wrappers are managed objects, so they are detached while the runtime still exists.
        for (Object* object : m_Wrapped)
            object->SetScriptWrapper(nullptr);
        ScriptingRuntimeShutdown();
        ReflectionProbeTest::TearDown();
    }
    void Wrap(Object& object)
    {
        CreateScriptingWrapper(s_ProbeScriptObjectClass, &object);
        // Remembered so that TearDown can detach the wrapper. An object destroyed before that has
        // to be taken off this list, or TearDown would follow a dangling pointer.
        m_Wrapped.push_back(&object);
    }
    std::vector<Object*> m_Wrapped;
};
} // namespace

// The script side hears of every probe that joins or leaves the manager, and of every new default reflection.
TEST_F(ReflectionProbeScriptsTest, ScriptsHearOfProbesJoiningAndLeavingAndOfTheDefaultReflection)
{
    ReflectionProbe* probe = MakeProbe("heard");
    Wrap(*probe);
    // Drops the event of the probe's first joining, which came before it had a wrapper to be
    // recognised by.
    s_ProbeEvents.clear();
    // Disabling makes the probe leave the manager and enabling makes it join again, so event 1 is
    // expected ahead of event 0.
    probe->SetEnabled(false);
    probe->SetEnabled(true);
    RenderTexture* sky = MakeTexture(16, 16);
    Wrap(*sky);
    GetReflectionProbes().SetDefaultReflection(sky->GetInstanceID(), 0.5f);
    // Clearing the default reflection is reported too, with a null texture.
    GetReflectionProbes().SetDefaultReflection(kInstanceIDNone, 1.0f);
    const std::vector<std::pair<void*, int32_t>> expected = {{probe, 1}, {probe, 0}, {sky, -1}, {nullptr, -1}};
    EXPECT_EQ(s_ProbeEvents, expected);
    // The sky was wrapped last, so this removes exactly its entry. It is destroyed below, before
    // TearDown goes through the list.
    m_Wrapped.pop_back();
    sky->SetScriptWrapper(nullptr);
    DestroyTexture(sky);
}
