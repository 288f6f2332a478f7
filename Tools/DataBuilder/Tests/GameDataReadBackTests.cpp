// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's data as the player reads it: the player starts without graphics on the bundle korva-build-data wrote
// (the game runs' fixture bundle, named by KORVA_GAME_BUNDLE), then every scene file and the resources file are read
// through the persistent manager with the game's scripts loaded, and every game component is checked in its
// managed fields: every reference set to a loaded object, the per-jump arrays, the clips, the bones and bodies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Jumper.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/SoundPlayers.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/CheckScenes/CheckScriptAssemblies.h"
#include "Tools/DataBuilder/DataBuilder.h"

namespace
{
namespace fs = std::filesystem;

// The player started without graphics on the fixture's bundle, as korva-player starts it.
class GameBundleEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        const char* bundle = std::getenv("KORVA_GAME_BUNDLE");
        ASSERT_NE(bundle, nullptr) << "KORVA_GAME_BUNDLE names the bundle korva-build-data wrote";
        ASSERT_TRUE(fs::exists(fs::path(bundle) / "Data" / "globalgamemanagers")) << bundle;
        s_Data = fs::path(bundle) / "Data";
        static char program[] = "korva_game_data_tests";
        static char* arguments[] = {program, nullptr};
        LogCapture log; // the banner and the start-up's lines
        PlayerRuntimeInit(1, arguments);
        RegisterGameAndCheckScriptAssemblies();
        PlayerStartupNoGraphics(bundle);
        // Without a rendering API chosen the graphics start creates no device; it loads the other global managers.
        PlayerStartupGraphics();
    }
    void TearDown() override { PlayerShutdown(); }

    static inline fs::path s_Data;
};
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new GameBundleEnvironment);

// The objects of one data file, loaded through the persistent manager; unloaded with everything in it.
class LoadedFile
{
public:
    explicit LoadedFile(const std::string& name) : m_Path((GameBundleEnvironment::s_Data / name).string())
    {
        PathNamePersistentManager& manager = *GetPersistentManager();
        manager.LoadFileCompletely(m_Path.c_str());
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        manager.ListFileObjects(m_Path.c_str(), localIDs);
        for (int64_t localID : localIDs)
            if (Object* object = InstanceIDToObject(manager.PathAndLocalIDToInstanceID(m_Path.c_str(), localID)))
                m_Objects.push_back(object);
    }
    ~LoadedFile() { GetPersistentManager()->UnloadFile(m_Path.c_str(), true); }

    template <class T> std::vector<T*> All() const
    {
        std::vector<T*> found;
        for (Object* object : m_Objects)
            if (object->Is<T>())
                found.push_back(static_cast<T*>(object));
        return found;
    }
    GameObject* Find(const std::string& name) const
    {
        for (GameObject* gameObject : All<GameObject>())
            if (name == gameObject->GetName())
                return gameObject;
        return nullptr;
    }

private:
    std::string m_Path;
    std::vector<Object*> m_Objects;
};

// The engine object a managed reference stands for, or null (a null reference, or one to no loaded object).
Object* Referenced(VelmirObject* reference)
{
    if (reference == nullptr)
        return nullptr;
    return FindObjectInInstanceIDMap(GetInstanceIDFromScriptingWrapper(reference));
}

// Whether a field of a stored tree holds references: a reference, or an array of them.
bool HoldsReferences(TypeTreeIterator field)
{
    if (std::string(field.Type()).rfind("PPtr<", 0) == 0)
        return true;
    for (TypeTreeIterator child = field.FirstChild(); !child.IsNull(); child = child.Next())
        if (HoldsReferences(child))
            return true;
    return false;
}

// The stored script fields of the game component that hold engine objects (those of its tree that its class
// declares), each with what it names: every reference set to a loaded object, every array non-empty with every
// element set. Adds a failure per field that is not.
void ExpectEveryReferenceSet(ScriptBehaviour& behaviour, const std::string& where)
{
    uint8_t* const instance = reinterpret_cast<uint8_t*>(behaviour.GetInstance());
    ASSERT_NE(instance, nullptr) << where;
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(behaviour, tree, kTransferFileReferences);
    for (TypeTreeIterator stored = tree.Root().FirstChild(); !stored.IsNull(); stored = stored.Next())
    {
        VelmirField* field = VelmirClassGetFieldFromName(static_cast<VelmirClass*>(behaviour.GetClass()), stored.Name());
        if (field == nullptr || VelmirFieldGetOffset(field) < 0 || !HoldsReferences(stored))
            continue; // the component's native fields
        const std::string name = where + "." + stored.Name();
        void* const slot = instance + VelmirFieldGetOffset(field);
        if (VelmirClassGetElementClass(VelmirClassFromType(VelmirFieldGetType(field))) == nullptr)
        {
            EXPECT_NE(Referenced(*static_cast<VelmirObject**>(slot)), nullptr) << name << " is not set";
            continue;
        }
        VelmirArray* array = *static_cast<VelmirArray**>(slot);
        ASSERT_NE(array, nullptr) << name;
        EXPECT_GT(VelmirArrayGetLength(array), 0u) << name << " is empty";
        for (uintptr_t i = 0; i < VelmirArrayGetLength(array); ++i)
            EXPECT_NE(Referenced(*static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(void*), i))), nullptr)
                << name << "[" << i << "] is not set";
    }
}

bool IsGameComponent(const ScriptBehaviour& behaviour)
{
    VelmirClass* klass = static_cast<VelmirClass*>(behaviour.GetClass());
    return klass != nullptr && std::string(VelmirClassGetAssemblyName(klass)) + ".dll" == KorvaGame::kGameAssembly;
}

// The array in the component's field `name`; null when it has no such field or the field holds none.
VelmirArray* ArrayField(const ScriptBehaviour& behaviour, const char* name)
{
    VelmirField* field = VelmirClassGetFieldFromName(static_cast<VelmirClass*>(behaviour.GetClass()), name);
    if (field == nullptr || VelmirFieldGetOffset(field) < 0)
        return nullptr;
    return *reinterpret_cast<VelmirArray**>(reinterpret_cast<uint8_t*>(behaviour.GetInstance()) + VelmirFieldGetOffset(field));
}

std::string ClassName(const ScriptBehaviour& behaviour)
{
    return VelmirClassGetName(static_cast<VelmirClass*>(behaviour.GetClass()));
}
} // namespace

// The menu and the eight levels: every game component's references are set, each level's per-jump arrays hold at
// least its jump count (level 0 at least six jumps), every collider's object of a level carries the surface tag,
// each level's camera rides on the camera rig, and the sound players have their clips.
TEST(GameDataReadBack, EveryGameComponentOfTheScenesHasItsReferencesAndArrays)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    ASSERT_NE(build, nullptr);
    ASSERT_EQ(build->GetSceneCount(), 9) << "the menu and eight levels";
    std::map<std::string, size_t> componentsPerClass;
    for (int index = 0; index < build->GetSceneCount(); ++index)
    {
        const std::string file = "level" + std::to_string(index);
        SCOPED_TRACE(file);
        LogCapture log; // components whose classes lie in other assemblies may report on load
        LoadedFile scene(file);
        const bool isLevel = index >= 1;
        for (ScriptBehaviour* behaviour : scene.All<ScriptBehaviour>())
        {
            if (!IsGameComponent(*behaviour))
                continue;
            const std::string className = ClassName(*behaviour);
            const std::string where = std::string(behaviour->GetGameObject().GetName()) + ": " + className;
            ++componentsPerClass[className];
            ExpectEveryReferenceSet(*behaviour, where);
            if (className == "LevelLayout")
            {
                const auto& layout = *static_cast<KorvaGame::LevelLayout*>(behaviour->GetInstance());
                EXPECT_GE(layout.jumpCount, index == 1 ? 6 : 1) << where;
                for (VelmirArray* perJump : {layout.pivotStartJumps, layout.jumpStartPoints, layout.referenceYaws,
                                             layout.zoneLeftMarkers, layout.zoneRightMarkers})
                {
                    ASSERT_NE(perJump, nullptr) << where;
                    EXPECT_GE(VelmirArrayGetLength(perJump), layout.jumpCount) << where;
                }
            }
            if (className == "MusicPlayer" || className == "AmbientMusic")
            {
                VelmirArray* clips = ArrayField(*behaviour, "clips");
                ASSERT_NE(clips, nullptr) << where;
                EXPECT_EQ(VelmirArrayGetLength(clips), className == "MusicPlayer" ? 5u : 2u) << where;
            }
        }
        if (!isLevel)
            continue;
        for (Collider* collider : scene.All<Collider>())
            EXPECT_EQ(collider->GetGameObject().GetTag(), GetTagManager().StringToTag(KorvaGame::kSurfaceTag))
                << collider->GetGameObject().GetName();
        GameObject* camera = scene.Find("Main Camera");
        ASSERT_NE(camera, nullptr);
        Transform* parent = static_cast<Transform*>(camera->FindComponentOfType(TypeOf<Transform>()))->GetParent();
        ASSERT_NE(parent, nullptr);
        EXPECT_STREQ(parent->GetGameObject().GetName(), KorvaGame::kCameraRigName);
    }
    EXPECT_EQ(componentsPerClass["MainMenu"], 1u);
    EXPECT_EQ(componentsPerClass["LevelManager"], 8u);
    EXPECT_EQ(componentsPerClass["LevelLayout"], 8u);
    EXPECT_EQ(componentsPerClass["SaveDataLoader"], 9u);
    EXPECT_EQ(componentsPerClass["MusicPlayer"], 9u);
    EXPECT_EQ(componentsPerClass["AmbientMusic"], 9u);
    EXPECT_EQ(componentsPerClass["ReplayRecorder"], 8u);
}

// The nine character prefabs: every game component's references are set, each jumper has 21 pose bones, 21 ragdoll
// bones and 11 ragdoll bodies, and the controller its models play has its 13 bool parameters.
TEST(GameDataReadBack, EveryCharacterPrefabHasItsBonesBodiesAndController)
{
    LogCapture log;
    LoadedFile resources(kResourcesFileName);
    size_t jumpers = 0;
    for (ScriptBehaviour* behaviour : resources.All<ScriptBehaviour>())
    {
        if (!IsGameComponent(*behaviour))
            continue;
        const std::string className = ClassName(*behaviour);
        const std::string where = std::string(behaviour->GetGameObject().GetName()) + ": " + className;
        ExpectEveryReferenceSet(*behaviour, where);
        if (className != "PlayerController")
            continue;
        ++jumpers;
        const auto& jumper = *static_cast<KorvaGame::PlayerController*>(behaviour->GetInstance());
        for (const auto& [array, expected] :
             {std::pair{jumper.poseBones, 21u}, {jumper.ragdollBones, 21u}, {jumper.ragdollBodies, 11u}})
        {
            ASSERT_NE(array, nullptr) << where;
            EXPECT_EQ(VelmirArrayGetLength(array), expected) << where;
        }
    }
    EXPECT_EQ(jumpers, 9u);
    const std::vector<AnimatorController*> controllers = resources.All<AnimatorController>();
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0]->GetControllerConstant()->m_DefaultValues->m_BoolCount, 13u);
}
