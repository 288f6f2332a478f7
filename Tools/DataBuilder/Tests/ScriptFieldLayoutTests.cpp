// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The builder's type trees of script fields agree with the engine's: for every script class of the game's and the
// check scenes' assemblies, and for every script component in every scene the builder writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Classes/ScriptAssemblies/BenchmarkScripts.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/UI/UIAssembly.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Tests/CheckScenes/AudioCheckScene.h"
#include "Tests/CheckScenes/AudioCheckScripts.h"
#include "Tests/CheckScenes/EffectsCheckScene.h"
#include "Tests/CheckScenes/EffectsCheckScripts.h"
#include "Tests/CheckScenes/InputFieldCheckScene.h"
#include "Tests/CheckScenes/InputFieldCheckScripts.h"
#include "Tests/CheckScenes/SmokeTestScripts.h"
#include "Tests/CheckScenes/SocialCheckScripts.h"
#include "Tests/CheckScenes/UIEventCheckScene.h"
#include "Tests/CheckScenes/UIEventCheckScripts.h"
#include "Tests/CheckScenes/UIFrameCheckScene.h"
#include "Tests/CheckScenes/UIFrameCheckScripts.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GUISkinWriter.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/ScriptFieldLayouts.h"

namespace
{
// The script assemblies whose classes scenes of the builder name.
const std::vector<std::string> kLayoutAssemblies = {KorvaGame::kGameAssembly, kSmokeTestAssembly,
                                                    kBenchmarkAssembly,       kSocialCheckAssembly,
                                                    kAudioCheckAssembly,      kUIEventCheckAssembly,
                                                    kUIFrameCheckAssembly,    kEffectsCheckAssembly,
                                                    KorvaUI::kUIAssembly,     KorvaEngine::ImageEffects::kImageEffectsAssembly,
                                                    kInputFieldCheckAssembly};

std::string Describe(TypeTreeIterator node)
{
    const TypeTreeNode& data = node.GetNode();
    return std::string(node.Type()) + " " + node.Name() + " size " + std::to_string(data.m_ByteSize) + " version " +
           std::to_string(data.m_Version) + " array " + std::to_string(data.m_IsArray) + " flags " +
           std::to_string(data.m_MetaFlag);
}

// The subtree as lines of nodes, depth-first, each indented by its depth.
std::string Lines(TypeTreeIterator node, int depth = 0)
{
    std::string text = std::string(static_cast<size_t>(depth) * 2, ' ') + Describe(node) + "\n";
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        text += Lines(child, depth + 1);
    return text;
}

// The children of `root` from the `skip`-th on, as lines.
std::string ChildLines(TypeTreeIterator root, size_t skip)
{
    std::string text;
    size_t index = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next(), ++index)
        if (index >= skip)
            text += Lines(child);
    return text;
}

size_t ChildCount(TypeTreeIterator node)
{
    size_t count = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        ++count;
    return count;
}

class ScriptFieldLayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture log; // the builder's assemblies lack a few engine classes the lookups report
        m_Layouts.emplace(kLayoutAssemblies);
    }
    void TearDown() override { m_Layouts.reset(); }

    // The engine's tree of a script component of `klass`, and the number of its native fields.
    void EngineTree(ScriptingClassPtr klass, TypeTree& tree, size_t& nativeFields)
    {
        ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(Object::CreateByType(
            TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        TypeTree native(kMemTypeTree);
        GenerateTypeTreeForObject(*behaviour, native, kTransferFileReferences);
        nativeFields = ChildCount(native.Root());
        {
            LogCapture log; // a constructor may log
            behaviour->SetScriptClass(klass);
        }
        ASSERT_NE(behaviour->GetClass(), nullptr) << ScriptingClassGetName(klass);
        GenerateTypeTreeForObject(*behaviour, tree, kTransferFileReferences);
        DeleteObjectInstance(behaviour);
    }

    std::optional<ScriptFieldLayouts> m_Layouts;
};

// Every script component class of the assemblies: the builder's tree with all the class's fields named is the
// engine's tree of a component of that class after its native part, node for node.
TEST_F(ScriptFieldLayoutTest, EveryScriptClassOfTheGameAndTheCheckAssembliesGetsTheEnginesTree)
{
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    ASSERT_NE(manager, nullptr);
    ScriptingClassPtr behaviourClass = manager->FindClass("KorvaEngine.dll", "KorvaEngine", "ScriptBehaviour");
    ASSERT_NE(behaviourClass, nullptr);
    size_t classes = 0;
    size_t gameClasses = 0;
    for (const std::string& assembly : kLayoutAssemblies)
    {
        ScriptingImagePtr image = manager->FindLoadedAssemblyImage(assembly.c_str());
        ASSERT_NE(image, nullptr) << assembly;
        void* iterator = nullptr;
        while (VelmirClass* klass = VelmirImageGetClasses(image, &iterator))
        {
            if (!ScriptingClassIsSubclassOf(klass, behaviourClass) || ScriptingClassIsAbstract(klass) ||
                ScriptingClassIsGeneric(klass))
                continue;
            SCOPED_TRACE(assembly + " " + ScriptingClassGetName(klass));
            ++classes;
            if (assembly == KorvaGame::kGameAssembly)
                ++gameClasses;
            TypeTree engine(kMemTypeTree);
            size_t nativeFields = 0;
            EngineTree(klass, engine, nativeFields);

            TypeTree classTree(kMemTypeTree);
            DescribeScriptClassFields(klass, classTree);
            std::vector<std::string> names;
            for (TypeTreeIterator field = classTree.Root().FirstChild(); !field.IsNull(); field = field.Next())
                names.push_back(field.Name());
            TypeTree written(kMemTypeTree);
            std::string reason;
            ASSERT_TRUE(AppendNamedScriptFields(classTree, names, written, written.Root(), reason)) << reason;
            EXPECT_EQ(ChildLines(written.Root(), 0), ChildLines(engine.Root(), nativeFields));
        }
    }
    EXPECT_GE(gameClasses, 10u);
    EXPECT_GT(classes, gameClasses);
}

// A stored field agrees with the engine's field of that name: a named field is the engine's whole subtree; a nested
// class holding only some named fields has the engine's node (of no fixed size) over fields that agree in turn.
// `parentType` is the type the engine's renamed-field rows of the parent's fields are keyed by.
void ExpectStoredFieldAgrees(TypeTreeIterator stored, TypeTreeIterator engineParent, const char* parentType,
                             const std::string& path)
{
    SCOPED_TRACE(path);
    TypeTreeIterator engine = engineParent.FirstChild();
    while (!engine.IsNull() && std::string(engine.Name()) != stored.Name())
        engine = engine.Next();
    // A field the scene names by a former key is stored under that key.
    for (TypeTreeIterator renamed = engineParent.FirstChild(); engine.IsNull() && !renamed.IsNull(); renamed = renamed.Next())
        for (const FieldNameConversion& conversion : FindFieldNameConversions(parentType, renamed.Name()))
            if (std::string(conversion.oldName) == stored.Name())
                engine = renamed;
    ASSERT_FALSE(engine.IsNull()) << "the engine's class has no field " << stored.Name();
    if (stored.GetNode().m_ByteSize == -1 && engine.GetNode().m_ByteSize != -1)
    {
        EXPECT_EQ(std::string(stored.Type()), engine.Type());
        EXPECT_EQ(stored.GetNode().m_MetaFlag, engine.GetNode().m_MetaFlag);
        for (TypeTreeIterator child = stored.FirstChild(); !child.IsNull(); child = child.Next())
            ExpectStoredFieldAgrees(child, engine, engine.Type(), path + "." + child.Name());
        return;
    }
    std::string expected = Lines(engine);
    expected.replace(expected.find(' ') + 1, std::string(engine.Name()).size(), stored.Name());
    EXPECT_EQ(Lines(stored), expected);
}

// Every script component the builder writes into the game's levels, the resources file and the check scenes
// stores its fields under the engine's trees of its class.
TEST_F(ScriptFieldLayoutTest, EveryWrittenScriptComponentStoresTheEnginesTreesOfItsFields)
{
    std::vector<std::pair<std::string, std::string>> scenes;
    SetSmokeTestScene(true);
    for (const GameSceneSource& source : GetGameScenes())
        scenes.emplace_back(source.path, source.text);
    SetSmokeTestScene(false);
    for (const GameSceneSource& source : GetGameScenes())
        scenes.emplace_back(source.path, source.text);
    scenes.emplace_back("resources.assets", GetResourcesDescription());
    scenes.emplace_back("audio check", GetAudioCheckSceneDescription());
    scenes.emplace_back("effects check", GetEffectsCheckSceneDescription());
    scenes.emplace_back("effects chain check", GetEffectsChainCheckSceneDescription());
    scenes.emplace_back("UI event check", GetUIEventCheckSceneDescription());
    scenes.emplace_back("UI tap check", GetUITapCheckSceneDescription());
    scenes.emplace_back("UI frame check", GetUIFrameCheckSceneDescription());
    scenes.emplace_back("UI input check", GetInputFieldCheckSceneDescription());

    const std::filesystem::path folder = std::filesystem::path(TestRunFolder()) / "ScriptFieldLayouts";
    std::filesystem::create_directories(folder);
    size_t checkedFields = 0;
    for (const auto& [name, text] : scenes)
    {
        SCOPED_TRACE(name);
        SceneDescription description;
        std::string parseError;
        ASSERT_TRUE(ParseSceneDescription(name, text, description, parseError)) << parseError;
        // The builder writes one script asset per class, first, in the order the classes first appear.
        std::vector<const SceneScriptDescription*> scriptAssets;
        for (const SceneObjectDescription& object : description.objects)
            for (const SceneScriptDescription& script : object.scripts)
            {
                bool known = false;
                for (const SceneScriptDescription* other : scriptAssets)
                    known = known || std::tie(other->assembly, other->nameSpace, other->className) ==
                                         std::tie(script.assembly, script.nameSpace, script.className);
                if (!known)
                    scriptAssets.push_back(&script);
            }

        dynamic_array<uint8_t> bytes(kMemSerialization);
        core::string error;
        {
            LogCapture log;
            ASSERT_TRUE(SerializeScene(description, bytes, error)) << error.c_str();
        }
        const std::filesystem::path path = folder / "level";
        ASSERT_TRUE(WriteFileAtomically(core::string(path.c_str()), bytes.data(), bytes.size()));
        SerializedAssetFile* file = new SerializedAssetFile(kMemSerialization);
        ResourceImage* images[kResourceImageSlotCount] = {};
        ASSERT_EQ(file->Open(core::string(path.c_str()), images, 4096, false, 0, 0, -1), 0);
        for (const SerializedType& type : file->GetTypes())
        {
            if (type.m_Type != TypeOf<ScriptBehaviour>() || type.m_ScriptIndex < 0 || type.m_StoredTypeTree == nullptr)
                continue;
            const int64_t scriptLocalID = file->GetScriptTypes()[type.m_ScriptIndex].m_PathID;
            ASSERT_GE(scriptLocalID, 1);
            ASSERT_LE(static_cast<size_t>(scriptLocalID), scriptAssets.size());
            const SceneScriptDescription& script = *scriptAssets[static_cast<size_t>(scriptLocalID - 1)];
            SCOPED_TRACE(script.className);
            ScriptingClassPtr klass = m_Layouts->FindClass(script.assembly, script.nameSpace, script.className);
            if (klass == nullptr)
                continue; // a class no assembly has is written without fields
            TypeTree engine(kMemTypeTree);
            size_t nativeFields = 0;
            EngineTree(klass, engine, nativeFields);
            size_t index = 0;
            for (TypeTreeIterator field = type.m_StoredTypeTree->Root().FirstChild(); !field.IsNull();
                 field = field.Next(), ++index)
            {
                if (index < nativeFields)
                    continue;
                ExpectStoredFieldAgrees(field, engine.Root(), ScriptingClassGetName(klass), field.Name());
                ++checkedFields;
            }
        }
        file->Release();
    }
    // The smoke test's five fields, the game's, the effects' and the checks' fields.
    EXPECT_GE(checkedFields, 60u);
}

// The two trees the builder once made up: a nested serializable class is typed by its class, and a reference to a
// script component by the script's class.
TEST_F(ScriptFieldLayoutTest, NestedClassesAndScriptReferencesAreTypedByTheirClasses)
{
    ScriptingClassPtr klass = m_Layouts->FindClass(kSmokeTestAssembly, "Korva.SmokeTest", "SmokeTestBehaviour");
    ASSERT_NE(klass, nullptr);
    TypeTree classTree(kMemTypeTree);
    DescribeScriptClassFields(klass, classTree);
    TypeTree written(kMemTypeTree);
    std::string reason;
    ASSERT_TRUE(AppendNamedScriptFields(classTree, {"settings.gravity", "partner"}, written, written.Root(), reason)) << reason;
    const TypeTreeIterator settings = written.Root().FirstChild();
    ASSERT_FALSE(settings.IsNull());
    EXPECT_STREQ(settings.Name(), "settings");
    EXPECT_STREQ(settings.Type(), "SmokeTestSettings");
    EXPECT_STREQ(settings.FirstChild().Name(), "gravity");
    EXPECT_STREQ(settings.Next().Name(), "partner");
    EXPECT_STREQ(settings.Next().Type(), "PPtr<$SmokeTestBehaviour>");

    EXPECT_FALSE(AppendNamedScriptFields(classTree, {"settings.weight"}, written, written.Root(), reason));
    EXPECT_EQ(reason, "the script class SmokeTestBehaviour has no serialized field 'settings.weight'");
}
} // namespace

namespace
{
// Whether a field of a class's tree holds references: a reference, or an array of them.
bool HoldsReferences(TypeTreeIterator field)
{
    if (std::string(field.Type()).rfind("PPtr<", 0) == 0)
        return true;
    for (TypeTreeIterator child = field.FirstChild(); !child.IsNull(); child = child.Next())
        if (HoldsReferences(child))
            return true;
    return false;
}

const SceneFieldDescription* FindGameField(const SceneScriptDescription& script, const std::string& name)
{
    for (const SceneFieldDescription& field : script.fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

// The entries of a field line: numbers (three per vector3) or object names.
size_t GameFieldEntries(const SceneFieldDescription& field)
{
    if (field.type == "vector3[]")
        return field.values.size() / 3;
    return static_cast<size_t>(
        std::count_if(field.values.begin(), field.values.end(), [](const std::string& value) { return !value.empty(); }));
}

const SceneObjectDescription* FindGameObject(const SceneDescription& scene, const std::string& name)
{
    for (const SceneObjectDescription& object : scene.objects)
        if (object.name == name)
            return &object;
    return nullptr;
}

bool HasGameComponent(const SceneObjectDescription& object, const char* component)
{
    return std::find(object.components.begin(), object.components.end(), component) != object.components.end();
}

// The sprite arrays and the count of pictures each needs.
const std::map<std::string, size_t> kGameSpriteFields = {
    {"levelPictures", 8}, {"soundSprites", 2}, {"turnSprites", 2}, {"trickIcons", 6}, {"mirrorSprites", 2}};
} // namespace

// The game's data read back: every reference field of every game component of the menu, the eight levels and the
// jumper's prefab is set to objects of its scene (the sprite arrays to their count of drawn pictures), each level's per-jump
// arrays hold at least its jump count (level 0 at least six jumps), every collider object of a level carries the surface tag,
// every sound player has its clips, the prefab has 21 pose bones, 21 ragdoll bones and 11 ragdoll bodies, and the
// jumper's controller has its 13 bool parameters.
TEST_F(ScriptFieldLayoutTest, EveryReferenceOfTheGamesComponentsIsSetInItsScene)
{
    std::vector<std::pair<std::string, std::string>> scenes;
    for (const GameSceneSource& source : GetGameScenes())
        scenes.emplace_back(source.path, source.text);
    ASSERT_EQ(scenes.size(), 9u) << "the menu and eight levels";
    EXPECT_EQ(scenes[0].first, "Assets/Scenes/Menu.korvascene");
    scenes.emplace_back("resources.assets", GetResourcesDescription());

    std::map<std::string, size_t> componentsPerClass;
    for (size_t sceneIndex = 0; sceneIndex < scenes.size(); ++sceneIndex)
    {
        const auto& [name, text] = scenes[sceneIndex];
        SCOPED_TRACE(name);
        SceneDescription description;
        std::string parseError;
        ASSERT_TRUE(ParseSceneDescription(name, text, description, parseError)) << parseError;
        const bool isLevel = sceneIndex >= 1 && sceneIndex <= 8;
        // Every level's camera rides on the camera rig, which carries the layout: the camera with its listener and
        // the disabled results effect that filters its image.
        if (isLevel)
        {
            const SceneObjectDescription* camera = FindGameObject(description, "Main Camera");
            ASSERT_NE(camera, nullptr);
            EXPECT_TRUE(HasGameComponent(*camera, "Camera"));
            EXPECT_TRUE(HasGameComponent(*camera, "AudioListener"));
            EXPECT_EQ(camera->parent, KorvaGame::kCameraRigName);
            ASSERT_EQ(camera->scripts.size(), 1u);
            EXPECT_EQ(camera->scripts[0].className, "BlurOptimized");
            EXPECT_FALSE(camera->scripts[0].enabled);
            const SceneObjectDescription* rig = FindGameObject(description, KorvaGame::kCameraRigName);
            ASSERT_NE(rig, nullptr);
            ASSERT_EQ(rig->scripts.size(), 1u);
            EXPECT_EQ(rig->scripts[0].className, "LevelLayout");
        }
        for (const SceneObjectDescription& object : description.objects)
        {
            if (isLevel && (HasGameComponent(object, "BoxCollider") || HasGameComponent(object, "SphereCollider") ||
                            HasGameComponent(object, "CapsuleCollider") || HasGameComponent(object, "MeshCollider")))
            {
                EXPECT_EQ(object.tag, KorvaGame::kSurfaceTag) << object.name;
            }
            for (const SceneScriptDescription& script : object.scripts)
            {
                if (script.assembly != KorvaGame::kGameAssembly)
                    continue;
                SCOPED_TRACE(object.name + ": " + script.className);
                ++componentsPerClass[script.className];
                ScriptingClassPtr klass = m_Layouts->FindClass(script.assembly, script.nameSpace, script.className);
                ASSERT_NE(klass, nullptr);
                TypeTree engine(kMemTypeTree);
                size_t nativeFields = 0;
                EngineTree(klass, engine, nativeFields);
                size_t index = 0;
                for (TypeTreeIterator field = engine.Root().FirstChild(); !field.IsNull(); field = field.Next(), ++index)
                {
                    if (index < nativeFields || !HoldsReferences(field))
                        continue;
                    const SceneFieldDescription* line = FindGameField(script, field.Name());
                    EXPECT_TRUE(line != nullptr && GameFieldEntries(*line) > 0)
                        << "the reference field " << field.Name() << " is not set";
                    // Each sprite array holds its count of pictures, each a sprite the builder draws.
                    const auto sprites = kGameSpriteFields.find(field.Name());
                    if (line == nullptr || sprites == kGameSpriteFields.end())
                        continue;
                    EXPECT_EQ(GameFieldEntries(*line), sprites->second) << field.Name();
                    for (const std::string& spriteName : line->values)
                    {
                        const SceneObjectDescription* sprite = FindGameObject(description, spriteName);
                        ASSERT_NE(sprite, nullptr) << spriteName;
                        EXPECT_EQ(sprite->assetClass, "Sprite") << spriteName;
                        EXPECT_FALSE(sprite->drawing.shape.empty()) << spriteName;
                    }
                }
                if (script.className == "LevelLayout")
                {
                    const SceneFieldDescription* count = FindGameField(script, "jumpCount");
                    ASSERT_NE(count, nullptr);
                    const size_t jumps = static_cast<size_t>(std::stoi(count->values.at(0)));
                    EXPECT_GE(jumps, sceneIndex == 1 ? 6u : 1u);
                    for (const char* perJump :
                         {"pivotStartJumps", "jumpStartPoints", "referenceYaws", "zoneLeftMarkers", "zoneRightMarkers"})
                    {
                        const SceneFieldDescription* line = FindGameField(script, perJump);
                        ASSERT_NE(line, nullptr) << perJump;
                        EXPECT_GE(GameFieldEntries(*line), jumps) << perJump;
                    }
                }
                if (script.className == "MusicPlayer" || script.className == "AmbientMusic")
                {
                    const SceneFieldDescription* clips = FindGameField(script, "clips");
                    ASSERT_NE(clips, nullptr);
                    EXPECT_EQ(GameFieldEntries(*clips), script.className == "MusicPlayer" ? 5u : 2u);
                    // Each clip is the tone of an object of the scene.
                    for (const std::string& clip : clips->values)
                    {
                        ASSERT_GT(clip.size(), 5u);
                        const SceneObjectDescription* holder = FindGameObject(description, clip.substr(0, clip.size() - 5));
                        ASSERT_NE(holder, nullptr) << clip;
                        EXPECT_GT(holder->toneFrequency, 0.0f) << clip;
                    }
                }
                if (script.className == "PlayerController")
                {
                    for (const auto& [field, expected] :
                         {std::pair<const char*, size_t>{"poseBones", 21}, {"ragdollBones", 21}, {"ragdollBodies", 11}})
                    {
                        const SceneFieldDescription* line = FindGameField(script, field);
                        ASSERT_NE(line, nullptr) << field;
                        EXPECT_EQ(GameFieldEntries(*line), expected) << field;
                    }
                }
            }
        }
    }
    // The menu's, each level's and the prefab's components.
    EXPECT_EQ(componentsPerClass["MainMenu"], 1u);
    EXPECT_EQ(componentsPerClass["LevelManager"], 8u);
    EXPECT_EQ(componentsPerClass["LevelLayout"], 8u);
    EXPECT_EQ(componentsPerClass["SaveDataLoader"], 9u);
    EXPECT_EQ(componentsPerClass["MusicPlayer"], 9u);
    EXPECT_EQ(componentsPerClass["AmbientMusic"], 9u);
    EXPECT_EQ(componentsPerClass["ReplayRecorder"], 8u);
    EXPECT_EQ(componentsPerClass["PlayerController"], static_cast<size_t>(KorvaGame::kCharacterCount));

    SceneDescription controller;
    std::string parseError;
    ASSERT_TRUE(ParseSceneDescription("controller", GetJumperPoseClipsDescription() + GetJumperControllerDescription(),
                                      controller, parseError))
        << parseError;
    const SceneObjectDescription* jumperController = FindGameObject(controller, kJumperControllerName);
    ASSERT_NE(jumperController, nullptr);
    size_t bools = 0;
    for (const SceneControllerParameter& parameter : jumperController->controller.parameters)
        bools += parameter.kind == "bool" ? 1 : 0;
    EXPECT_EQ(bools, 13u);
}

// The nine characters: each prefab's ragdoll has 11 bodies joined by 10 character joints, each body drawn by a
// renderer of its own look, its top inactive; the landing sensor the replay removes sits on pose bone 1; and every
// prefab holds the same objects, components and settings as character 0's, but for its material.
TEST(GameCharacters, ShareOneSkeletonAndPhysicsAndDifferInTheirLookOnly)
{
    SceneDescription description;
    std::string parseError;
    ASSERT_TRUE(ParseSceneDescription("resources.assets", GetResourcesDescription(), description, parseError)) << parseError;
    // A prefab's objects in order, each as one line of its written name, parent, components and properties, the
    // character's own names taken out.
    auto prefabLines = [&](int character)
    {
        const std::string prefab = "Jumper" + std::to_string(character);
        std::vector<std::string> lines;
        for (const SceneObjectDescription& object : description.objects)
        {
            if (object.prefab != prefab)
                continue;
            std::string line = (object.objectName.empty() ? object.name : object.objectName) + " < " + object.parent +
                               " active " + std::to_string(object.active);
            for (const std::string& component : object.components)
                line += " " + component;
            for (const ScenePropertyDescription& property : object.properties)
                line += " " + property.name + "=" + property.text;
            for (const SceneScriptDescription& script : object.scripts)
                for (const SceneFieldDescription& field : script.fields)
                    for (const std::string& value : field.values)
                        line += " " + field.name + "=" + value;
            for (const std::string& own : {prefab, "Jumper Material " + std::to_string(character)})
                for (size_t at = line.find(own); at != std::string::npos; at = line.find(own, at + 1))
                    line.replace(at, own.size(), "<own>");
            lines.push_back(line);
        }
        return lines;
    };
    const std::vector<std::string> first = prefabLines(0);
    ASSERT_FALSE(first.empty());
    for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
    {
        SCOPED_TRACE(character);
        const std::string prefab = "Jumper" + std::to_string(character);
        EXPECT_EQ(prefabLines(character), first);
        const SceneObjectDescription* root = FindGameObject(description, prefab);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->scripts.size(), 1u);
        const SceneScriptDescription& player = root->scripts[0];
        const SceneFieldDescription* bones = FindGameField(player, "ragdollBones");
        const SceneFieldDescription* bodies = FindGameField(player, "ragdollBodies");
        const SceneFieldDescription* poseBones = FindGameField(player, "poseBones");
        ASSERT_TRUE(bones != nullptr && bodies != nullptr && poseBones != nullptr);
        ASSERT_EQ(bones->values.size(), 21u);
        ASSERT_EQ(bodies->values.size(), 11u);
        ASSERT_EQ(poseBones->values.size(), 21u);
        // The ragdoll's top starts inactive; the model is the active part.
        const SceneObjectDescription* top = FindGameObject(description, bones->values[0]);
        ASSERT_NE(top, nullptr);
        EXPECT_FALSE(top->active);
        size_t joints = 0;
        for (const std::string& bodyName : bodies->values)
        {
            const SceneObjectDescription* body = FindGameObject(description, bodyName);
            ASSERT_NE(body, nullptr) << bodyName;
            EXPECT_EQ(body->prefab, prefab);
            EXPECT_TRUE(HasGameComponent(*body, "Rigidbody")) << bodyName;
            joints += HasGameComponent(*body, "CharacterJoint") ? 1 : 0;
            // Drawn: a look of its own below it.
            bool drawn = false;
            for (const SceneObjectDescription& look : description.objects)
                drawn = drawn || (look.parent == bodyName && HasGameComponent(look, "MeshRenderer") &&
                                  HasGameComponent(look, "MeshFilter"));
            EXPECT_TRUE(drawn) << bodyName;
        }
        EXPECT_EQ(joints, 10u);
        // The replay removes the landing sensor from pose bone 1, the body.
        const SceneObjectDescription* bodyBone = FindGameObject(description, poseBones->values[1]);
        ASSERT_NE(bodyBone, nullptr);
        ASSERT_EQ(bodyBone->scripts.size(), 1u);
        EXPECT_EQ(bodyBone->scripts[0].className, "LandingSensor");
        EXPECT_TRUE(HasGameComponent(*bodyBone, "Rigidbody"));
    }
}

// The built-in GUI skin's stored fields are the engine's tree of a GUISkin after its native part, node for node:
// the player reads them on its fast path straight into the styles' native records.
TEST_F(ScriptFieldLayoutTest, TheBuiltinSkinsFieldsGetTheEnginesTree)
{
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    ASSERT_NE(manager, nullptr);
    ScriptingClassPtr skinClass =
        manager->FindClass(kBuiltinSkinScriptAssembly, kBuiltinSkinScriptNamespace, kBuiltinSkinScriptClass);
    ASSERT_NE(skinClass, nullptr);
    TypeTree engine(kMemTypeTree);
    size_t nativeFields = 0;
    EngineTree(skinClass, engine, nativeFields);
    TypeTree builder(kMemTypeTree);
    DescribeBuiltinSkinFields(builder);
    EXPECT_EQ(ChildCount(builder.Root()), 7u);
    EXPECT_EQ(ChildLines(builder.Root(), 0), ChildLines(engine.Root(), nativeFields)) << ChildLines(engine.Root(), 0);
}
