// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/AudioKit/SoundDecoding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Tools/DataBuilder/AudioClipWriter.h"
#include "Tools/DataBuilder/MeshAssets.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"
#include "Tools/DataBuilder/Tests/DataBuilderTest.h"

// Writes described scenes as serialized level files and loads them back through the persistent
// manager to compare names, hierarchy, clips and payload bytes; other tests read managers and
// meshes from a copy of the built player data. The usual path is parse, serialize into memory,
// write to the test's data folder, then find an object by file path and local ID. Local IDs follow
// the order of writing, so the numbers used here depend on the order of the described objects.
// Loaded objects are deleted before their file is unloaded, because the manager is shared.
TEST_F(DataBuilderTest, WrittenLevelHoldsTheDescribedObjectsWithTheirHierarchy)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("t", "object Top\nposition 0 5 0\nobject Below\nparent Top\nactive 0\n", scene, error));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    // Serializing fills a memory buffer and touches no file. The manager loads by path, so the
    // bytes have to be written out before anything can be read back.
    ASSERT_TRUE(SerializeScene(scene, bytes, buildError)) << buildError.c_str();
    fs::create_directories(m_Data);
    const fs::path level = m_Data / "level0";
    ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));

    // Local IDs: Top 1, its transform 2, Below 3, its transform 4.
    PathNamePersistentManager& manager = *GetPersistentManager();
    // The path and local ID give an instance ID, and resolving that gives the object from the
    // file. The cast is unchecked and rests on the numbering: a change in the order of writing
    // would make it treat another class as a GameObject.
    GameObject* below = static_cast<GameObject*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 3)));
    ASSERT_NE(below, nullptr);
    EXPECT_STREQ(below->GetName(), "Below");
    // Asks for the object's own flag, which is what the active line sets; the state inherited from
    // Top plays no part.
    EXPECT_FALSE(below->IsSelfActive());
    Transform* belowTransform = static_cast<Transform*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 4)));
    Transform* topTransform = static_cast<Transform*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 2)));
    ASSERT_NE(belowTransform, nullptr);
    ASSERT_NE(topTransform, nullptr);
    // Compares pointers: the parent reference inside the file and the direct lookup of local ID 2
    // have to lead to the same loaded object.
    EXPECT_EQ(belowTransform->GetParent(), topTransform);
    EXPECT_EQ(topTransform->GetLocalPosition().y, 5.0f);
    // Top is fetched just so that it can be deleted with the rest.
    Object* top = InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 1));
    // Comes after the last check, since the pointers are dead from here on. Objects left alive
    // would still be around for later tests in the same process.
    DeleteObjectInstance(below);
    DeleteObjectInstance(belowTransform);
    DeleteObjectInstance(topTransform);
    DeleteObjectInstance(top);
    manager.UnloadFile(level.c_str(), true);
}

// Follows one tone line through both of its outputs: the sound data, which goes to a file of its
// own, and the clip in the level, which holds the path, offset and size of that data. The end of
// the test covers a tone on an object that has nothing to play it.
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
    // This overload takes the path of the sound file because the clip stores it. The path given
    // here has to be the one the sounds are written to below, or the clip would point at a file
    // that does not exist.
    ASSERT_TRUE(SerializeScene(scene, soundFile.c_str(), bytes, sounds, buildError)) << buildError.c_str();
    ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));
    ASSERT_TRUE(WriteFileAtomically(core::string(soundFile.c_str()), sounds.data(), sounds.size()));

    // The payload is a WAV of 0.25 s at 22050 Hz, at half amplitude.
    audiokit::DecodedAudio audio;
    ASSERT_TRUE(audiokit::DecodeWav(sounds.data(), sounds.size(), audio, nullptr));
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.frequency, kToneSampleRate);
    // 0.25 s * 22050 Hz = 5512.5, and a half frame cannot be written, so the count is cut to 5512.
    EXPECT_EQ(audio.frames, 5512u);
    float peak = 0.0f;
    for (float sample : audio.samples)
        peak = std::max(peak, std::fabs(sample));
    // The tolerance is needed because the samples of a wave do not have to fall exactly on its
    // crest.
    EXPECT_NEAR(peak, 0.5f, 0.01f);

    // Local IDs: the clip 1, Speaker 2, its transform 3, its source 4.
    PathNamePersistentManager& manager = *GetPersistentManager();
    // The checked cast gives null for an object of another class, so the assertion below covers
    // both a missing clip and a wrong local ID.
    AudioClip* clip = dynamic_cast<AudioClip*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 1)));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Speaker tone");
    EXPECT_STREQ(clip->GetResource().m_Source.c_str(), soundFile.c_str());
    // The only payload starts at the beginning of the sound file and fills it, so its size is that
    // of the whole buffer.
    EXPECT_EQ(clip->GetResource().m_Offset, 0u);
    EXPECT_EQ(clip->GetResource().m_Size, sounds.size());
    EXPECT_EQ(clip->m_Frequency, kToneSampleRate);
    // The 5512 whole frames last 5512 / 22050 = 0.24998 s, about 0.00002 short of the 0.25 asked
    // for and well within the tolerance.
    EXPECT_NEAR(clip->m_Length, 0.25f, 1e-4f);
    AudioSource* source = dynamic_cast<AudioSource*>(InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 4)));
    ASSERT_NE(source, nullptr);
    // Nothing in the text names the clip for the source; writing the tone has to set this
    // reference itself.
    EXPECT_EQ(source->GetAudioClip(), clip);
    // The game object is reached through the source, so this has to be done before the source is
    // deleted.
    GameObject* speaker = &source->GetGameObject();
    Object* transform = InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), 3));
    DeleteObjectInstance(source);
    DeleteObjectInstance(transform);
    DeleteObjectInstance(speaker);
    DeleteObjectInstance(clip);
    manager.UnloadFile(level.c_str(), true);

    // The parser accepts a tone without an AudioSource; the writer is the one to refuse it. Its
    // message therefore has the name of the text but no line number.
    ASSERT_TRUE(ParseSceneDescription("t", "object Mute\ntone 440 0.25\n", scene, error));
    EXPECT_FALSE(SerializeScene(scene, soundFile.c_str(), bytes, sounds, buildError));
    EXPECT_STREQ(buildError.c_str(), "t: the object 'Mute' has a tone but no AudioSource component");
}

// Scenes written into one sound bank: a tone the bank holds already is not added again, and the clips of both
// scenes name the same payload in the bank's file; another tone follows it.
TEST_F(DataBuilderTest, ScenesShareTheirSoundBanksPayloadsOfEqualTones)
{
    // The bank is declared outside the loop and handed to each scene in turn. Sharing payloads
    // depends on that: with a new bank per scene, no tone would be found again.
    SceneSoundBank sounds;
    // The clips store this name as their source, so it has to be set before the first scene is
    // written.
    sounds.fileName = kSharedSoundsFileName;
    struct Written
    {
        const char* text;
        size_t bankSize;     // the bank's size in bytes after the scene
        uint64_t clipOffset; // the offset of the scene's last clip's payload
    };
    // Made by the same function with the same arguments as the scenes' tone lines, so the expected
    // sizes and bytes follow any change of the format without numbers being edited here.
    const std::vector<uint8_t> quarter = MakeToneWav(440, 0.25f, kToneSampleRate);
    const std::vector<uint8_t> half = MakeToneWav(660, 0.5f, kToneSampleRate);
    // The first scene adds the 440 Hz tone at offset 0. The second uses it twice and leaves the
    // bank at the same size. The third brings a new tone, which goes behind the first, so its
    // offset equals the size of the first payload. The order of the rows matters, as each builds
    // on the bank left by the one before.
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
        // A size that grew too far means a repeated tone was stored again.
        EXPECT_EQ(sounds.bytes.size(), scenes[i].bankSize);
        // Each scene gets a path of its own, because objects are looked up by path and local ID,
        // and the local IDs start at 1 in every scene.
        const fs::path level = m_Data / core::FormatString("level%zu", i).c_str();
        ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));
        // The clips follow no script assets: local IDs from 1, one per tone line.
        const size_t clips = scene.objects.size();
        // The number of objects can stand for the number of clips because in these texts every
        // object has exactly one tone line. A row with an object without a tone would break that.
        for (size_t clipIndex = 0; clipIndex < clips; ++clipIndex)
        {
            auto* clip = dynamic_cast<AudioClip*>(
                InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), static_cast<int64_t>(clipIndex + 1))));
            ASSERT_NE(clip, nullptr);
            EXPECT_STREQ(clip->GetResource().m_Source.c_str(), kSharedSoundsFileName);
            // The source is checked for all clips, the offset just for the last, since the table
            // holds a single offset per scene.
            if (clipIndex + 1 == clips)
                EXPECT_EQ(clip->GetResource().m_Offset, scenes[i].clipOffset);
            DeleteObjectInstance(clip);
        }
        manager.UnloadFile(level.c_str(), true);
    }
    // Sizes and offsets alone would not show overwritten data, so the bytes are compared at the
    // end: the first payload unchanged at the front, and the second directly behind it.
    EXPECT_TRUE(std::equal(quarter.begin(), quarter.end(), sounds.bytes.begin()));
    EXPECT_TRUE(std::equal(half.begin(), half.end(), sounds.bytes.begin() + static_cast<std::ptrdiff_t>(quarter.size())));
}

// The parser takes any single word as a component class; whether the class exists is found out
// when the scene is serialized. By then the object A may already have been created, so the failure
// path has to remove what it built.
TEST_F(DataBuilderTest, UnknownComponentClassFailsTheSceneAndLeavesNoObjects)
{
    SceneDescription scene;
    std::string error;
    ASSERT_TRUE(ParseSceneDescription("t", "object A\ncomponent NoSuchClass\n", scene, error));
    // Counted after parsing and directly before serializing, so a difference can come only from
    // the failed call.
    dynamic_array<InstanceID> before(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<Object>(), before, false);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    core::string buildError;
    EXPECT_FALSE(SerializeScene(scene, bytes, buildError));
    EXPECT_STREQ(buildError.c_str(), "t: the object 'A' cannot have a 'NoSuchClass' component");
    dynamic_array<InstanceID> after(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<Object>(), after, false);
    // Compares how many objects there are, not which ones. Asking for the base class Object takes
    // in game objects and components alike.
    EXPECT_EQ(after.size(), before.size());
}

// The order of the assembly list is part of the data, so the test checks names by position, not by
// presence. Adding, removing or moving an assembly shifts the entries behind it, and the indices
// and counts here have to move too.
TEST_F(DataBuilderTest, ScriptingManagerListsTheFacadeFirstAndTheAssetsStartWithPreloadData)
{
    // The built data is copied into the test's own bundle, and the files are read from there.
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    ScriptAssemblyManager* scripting = static_cast<ScriptAssemblyManager*>(LoadWrittenManager(kManagerScriptAssembly));
    ASSERT_NE(scripting, nullptr);
    // Fatal size checks come before the entries they cover are read, here and further down, so a
    // short list ends the test instead of being read past its end.
    ASSERT_GE(scripting->GetAssemblyNames().size(), 2u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[0].c_str(), "KorvaEngine.dll");
    EXPECT_STREQ(scripting->GetAssemblyNames()[1].c_str(), "KorvaEngine.CoreModule.dll");
    ASSERT_GE(scripting->GetAssemblyNames().size(), 3u);
    EXPECT_STREQ(scripting->GetAssemblyNames()[2].c_str(), "KorvaEngine.PhysicsModule.dll");
    // Types and names are parallel lists: entry i of one belongs to entry i of the other. The
    // engine modules checked here have type 2, the assemblies of the scenes' scripts at the end of
    // the list type 1.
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
    // The resource manager just has to load; nothing in it is compared.
    EXPECT_NE(LoadWrittenManager(kManagerResource), nullptr);
    BuildSettings* build = static_cast<BuildSettings*>(LoadWrittenManager(kManagerBuildSettings));
    ASSERT_NE(build, nullptr);
    // The scenes in the build settings come from the same list the parser tests go through, so
    // their number has to agree with it.
    EXPECT_EQ(build->GetSceneCount(), static_cast<int>(GetGameScenes().size()));
    // The menu at build index 0, level i at i + 1.
    ASSERT_EQ(build->GetSceneCount(), 9);
    // Index 1 is level 0, whose scene is called Main, not Level0. That is why the loop below
    // starts at level 1.
    EXPECT_EQ(build->GetScenePathByBuildIndex(0), "Assets/Scenes/Menu.korvascene");
    EXPECT_EQ(build->GetScenePathByBuildIndex(1), "Assets/Scenes/Main.korvascene");
    // The lookup goes the other way round, from path to index: Level1 is at 2 and Level7 at 8, the
    // last of the nine.
    for (int level = 1; level < 8; ++level)
        EXPECT_EQ(build->GetBuildIndexForScene(core::FormatString("Assets/Scenes/Level%d.korvascene", level)), level + 1);
    // In both asset files the preload data has to be the object with local ID 1, ahead of any
    // asset.
    for (const char* file : {"globalgamemanagers.assets", "sharedassets0.assets"})
    {
        SCOPED_TRACE(file);
        const fs::path path = m_Data / file;
        Object* preload = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(path.c_str(), 1));
        ASSERT_NE(preload, nullptr);
        // Checks the class, since any object at local ID 1 would pass the null check.
        EXPECT_TRUE(preload->Is<PreloadData>());
        DeleteObjectInstance(preload);
        GetPersistentManager()->UnloadFile(path.c_str(), true);
    }
}

// Checks that the corners of each triangle are listed so that its normal points away from the
// mesh. Only the order of the indices decides this: with two corners swapped the positions and
// bounds stay the same, but the face turns inwards.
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
    // The cube is measured from its centre, so its segment has length 0. The capsule has a radius
    // of 0.5 around a segment from y = -0.5 to 0.5, which gives the half height of 0.5 + 0.5 = 1
    // in its extent.
    const Case cases[] = {
        {kSharedAssetsCubeLocalID, "Cube", Vector3f(0.5f, 0.5f, 0.5f), 0.0f},
        {kSharedAssetsCapsuleLocalID, "Capsule", Vector3f(0.5f, 1.0f, 0.5f), 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(path.c_str(), c.localID));
        ASSERT_NE(object, nullptr);
        // Fatal, because the cast below does not check the class.
        ASSERT_TRUE(object->Is<Mesh>());
        Mesh& mesh = *static_cast<Mesh*>(object);
        EXPECT_STREQ(mesh.GetName(), c.name);
        EXPECT_TRUE(mesh.GetIsReadable());
        EXPECT_NEAR(mesh.GetLocalAABB().GetExtent().y, c.extent.y, 1e-5f);
        EXPECT_NEAR(mesh.GetLocalAABB().GetExtent().x, c.extent.x, 1e-5f);
        // Sized beforehand, as ExtractVertexArray gets a bare pointer and writes one position per
        // vertex through it.
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        mesh.ExtractVertexArray(positions.data());
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh.GetAllTriangles(triangles);
        ASSERT_FALSE(triangles.empty());
        // The indices are read in threes, so a leftover would make the last step read past the
        // end.
        ASSERT_EQ(triangles.size() % 3, 0u);
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f a = positions[triangles[t]], b = positions[triangles[t + 1]], d = positions[triangles[t + 2]];
            const Vector3f ab = b - a, ad = d - a;
            // The cross product of two edges from corner a. Its direction depends on the order of
            // the corners, and its length does not matter, as only a sign is tested.
            const Vector3f face(ab.y * ad.z - ab.z * ad.y, ab.z * ad.x - ab.x * ad.z, ab.x * ad.y - ab.y * ad.x);
            const Vector3f centroid = (a + b + d) * (1.0f / 3.0f);
            // Finds the point of the segment nearest in height to the triangle. On the capsule a
            // centroid at y = 0.2 is measured from 0.2, straight out from the side; one at y = 0.8
            // is held at 0.5, the centre of the upper cap. For the cube the limits are both 0, so
            // the point stays at the centre.
            const float axisY = std::max(-c.halfCylinder, std::min(c.halfCylinder, centroid.y));
            const Vector3f outward = centroid - Vector3f(0, axisY, 0);
            // A positive dot product means that the normal and the outward direction agree. A
            // triangle without area has a zero normal and fails too, since 0 is not greater than
            // 0.
            EXPECT_GT(face.x * outward.x + face.y * outward.y + face.z * outward.z, 0.0f) << "triangle " << t / 3;
        }
        DeleteObjectInstance(object);
    }
    // Both meshes come from this file, so it is unloaded after the loop, when the last of them has
    // been deleted.
    GetPersistentManager()->UnloadFile(path.c_str(), true);
}
