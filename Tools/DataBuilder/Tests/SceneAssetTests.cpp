// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/SaveData.h"
#include "Modules/TextRendering/Public/Font.h"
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
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Tests/CheckScenes/Etc2CheckBlocks.h"
#include "Tests/CheckScenes/TextureCheckScene.h"
#include "Tools/DataBuilder/EffectTextures.h"
#include "Tools/DataBuilder/Tests/BuiltPlayerData.h"
#include "Tools/DataBuilder/Tests/DataBuilderTest.h"

// Engine components and assets described with property lines: the written level reads back through the engine's
// own serialization with every described value, references included.
TEST_F(DataBuilderTest, PropertyLinesSetEngineComponentFieldsThatReadBack)
{
    // A property line belongs to the component or asset opened last before it: "m_Radius 0.2" goes
    // to Body's capsule and "m_Radius 0.15" to Head's sphere, though the field has the same name.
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
    // The cast is unchecked, so load is only for names of game objects. The asset Bouncy is read
    // further down through LoadFromLevel directly.
    auto load = [&](const char* name) { return static_cast<GameObject*>(LoadFromLevel(localIDs, name)); };
    GameObject* ground = load("Ground");
    GameObject* body = load("Body");
    GameObject* head = load("Head");
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(head, nullptr);

    EXPECT_EQ(ground->GetTag(), TagManager::kFirstUserTag) << "Surface is the game's first tag";
    // The expected tag number holds only while Surface stands first in the game's tag list; a new
    // tag put in front of it breaks this test.
    EXPECT_EQ(GetGameTags().front(), "Surface");
    const BoxCollider* box = static_cast<BoxCollider*>(ground->FindComponentOfType(TypeOf<BoxCollider>()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSize(), Vector3f(30, 1, 10));
    EXPECT_EQ(box->GetCenter(), Vector3f(0, -0.5f, 0));
    // The property line gives only the asset's name. The builder has to turn it into a reference
    // that leads to the material after loading.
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
    // The line names the game object Body, but the field holds a Rigidbody, so the builder has to
    // pick that component of the named object. Head has a Rigidbody of its own, and comparing
    // pointers shows that the joint is not tied to that one.
    EXPECT_EQ(joint->GetConnectedBody(), bodyRigidbody);
    EXPECT_EQ(joint->GetAnchor(), Vector3f(0, -0.2f, 0));
    EXPECT_FLOAT_EQ(joint->GetLowTwistLimit().limit, -30.0f);
    EXPECT_FLOAT_EQ(joint->GetHighTwistLimit().limit, 45.0f);
    // The dotted name m_LowTwistLimit.limit reaches one field inside a nested structure; its
    // neighbour bounciness must keep the default.
    EXPECT_FLOAT_EQ(joint->GetLowTwistLimit().bounciness, 0.0f);

    // The child Head goes before its parent Body, so the loop does not depend on what destroying a
    // parent does to its children.
    for (GameObject* object : {head, body, ground})
        DestroyObjectWithRules(object, true);
    // The material is an asset and no component of the three objects, so it is deleted on its own,
    // after the collider that refers to it.
    if (Object* asset = LoadFromLevel(localIDs, "Bouncy"))
        DeleteObjectInstance(asset);
    GetPersistentManager()->UnloadFile(m_Level.c_str(), true);
}

// Each case is a scene that parses but cannot be built. The test checks the exact message and that
// the failed build leaves no additional objects in memory.
TEST_F(DataBuilderTest, BadPropertyLinesAndReferencesFailTheSceneByName)
{
    // The messages begin with the scene's name "t", then give the property, field, texture or
    // asset at fault. Value counts must fit the field: "m_Mass 1 2" has one number too many for a
    // single float, "m_Size 1 2" one too few for a vector of three. In a reference list only the
    // comma separates names, so "1 2" is looked up as one object called "1 2", while ", M" starts
    // with an empty name.
    const struct
    {
        const char* text;
        // Compared as a whole, so a change to the builder's wording has to be made here too.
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
        // Parsing must succeed, because names are resolved only when the scene is serialized. One
        // case shows why: m_ConnectedBody names B before the line that declares object B.
        ASSERT_TRUE(ParseSceneDescription("t", c.text, scene, error)) << error;
        // The live objects are counted before and after the failed call. A build that stops
        // halfway has to destroy what it had already created, or the second count is higher.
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
    // Assets are referred to by the names given on their asset lines. The blank after the comma in
    // "Red, Blue" is not part of a name, and the order of the list is the order of the renderer's
    // material slots.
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
    // Besides the bytes, the call fills a map from each name to its local ID in the file. The test
    // needs it to find the objects again after loading.
    ASSERT_TRUE(SerializeScene(scene, bytes, buildError, &localIDs)) << buildError.c_str();
    fs::create_directories(m_Data);
    const fs::path level = m_Data / "level0";
    ASSERT_TRUE(WriteFileAtomically(core::string(level.c_str()), bytes.data(), bytes.size()));

    PathNamePersistentManager& manager = *GetPersistentManager();
    // Turns the file's path and a local ID into an instance ID and fetches the object for it. The
    // lookup with at() throws for a name the builder did not record, which fails the test instead
    // of asking for a wrong ID.
    auto load = [&](const char* name)
    { return InstanceIDToObject(manager.PathAndLocalIDToInstanceID(level.c_str(), localIDs.at(name))); };
    GameObject* box = static_cast<GameObject*>(load("Box"));
    ASSERT_NE(box, nullptr);
    const MeshFilter* filter = static_cast<MeshFilter*>(box->FindComponentOfType(TypeOf<MeshFilter>()));
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->GetSharedMesh(), nullptr);
    // A cube with separate corners for each face has 6 x 4 = 24 vertices. The 8 shared corners
    // would not do, since the three faces that meet at a corner need different normals.
    EXPECT_EQ(filter->GetSharedMesh()->GetVertexCount(), 24u);
    const MeshRenderer* renderer = static_cast<MeshRenderer*>(box->FindComponentOfType(TypeOf<MeshRenderer>()));
    ASSERT_NE(renderer, nullptr);
    // The count is asserted before slots 0 and 1 are read.
    ASSERT_EQ(renderer->GetMaterialCount(), 2);
    Material* red = renderer->GetMaterial(0);
    Material* blue = renderer->GetMaterial(1);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    EXPECT_STREQ(red->GetName(), "Red");
    // Saved properties are keyed by the interned number of a name and not by its text, so the name
    // has to be interned before the lookup.
    const int32_t colour = InternPropertyName("_Color");
    // Asserted first, because at() on the next line throws when the colour is absent.
    ASSERT_EQ(red->GetSavedProperties().m_Colors.count(colour), 1u);
    EXPECT_EQ(red->GetSavedProperties().m_Colors.at(colour), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(blue->GetSavedProperties().m_Colors.at(colour), ColorRGBAf(0, 0, 1, 0.5f));
    Shader* shader = red->GetShader();
    ASSERT_NE(shader, nullptr);
    // Both materials must lead to the same shader instance: the file holds one shader that is
    // referred to twice, not a copy for each material.
    EXPECT_EQ(blue->GetShader(), shader);
    EXPECT_STREQ(shader->GetName(), kColourShaderName);
    // The colour shader casts shadows through its third pass.
    int casterPass = -1;
    // The start value -1 is no pass index, so the 2 expected below must have been written by this
    // call. Passes count from zero, which makes 2 the third pass.
    EXPECT_NE(shader->GetShadowCasterPassToUse(0, &casterPass), nullptr);
    EXPECT_EQ(casterPass, 2);

    // The users go before what they use: first the object with its renderer, then the materials,
    // then the shader and the mesh.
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
    // Names may contain blanks: on the texture line the property name ends at the first blank, and
    // the rest, "Etc2 Pattern", is the texture's name. The material is called just "Pattern", so
    // the two must not be confused.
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
    // Looked up with find, and the iterator is asserted before it is dereferenced: a material that
    // lost its texture fails here and does not crash the run.
    const auto found = textures.find(InternPropertyName("_MainTex"));
    ASSERT_NE(found, textures.end());
    Texture* stored = found->second.m_Texture;
    // The slot holds a plain Texture of whatever kind. The dynamic_cast gives null for one that is
    // not a Texture2D, and the assertion catches that.
    Texture2D* texture = dynamic_cast<Texture2D*>(stored);
    ASSERT_NE(texture, nullptr);
    // The same instance as the texture fetched by its own local ID, so the material refers to the
    // file's object and not to a copy.
    EXPECT_EQ(texture, load(kEtc2CheckTextureName));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatETC2_RGBA8);
    EXPECT_EQ(texture->GetDataWidth(), kEtc2CheckSize);
    EXPECT_EQ(texture->GetDataHeight(), kEtc2CheckSize);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    // With nearest filtering a sample shows one decoded texel and never a blend with its
    // neighbours.
    EXPECT_EQ(texture->GetSettings().m_FilterMode, kTexFilterNearest);
    // The blocks are made anew by the shared function and compared byte for byte, so a builder
    // that decoded and encoded them again, or changed their order, would be noticed.
    const Etc2CheckBlocks blocks = MakeEtc2CheckBlocks();
    const SharedTextureData* data = texture->GetSharedTextureData();
    ASSERT_NE(data, nullptr);
    // Asserted before the memcmp, which reads blocks.size() bytes from both buffers.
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
    // The checks below read a complete built bundle, so the copy comes first and a failure ends
    // the test.
    ASSERT_TRUE(CopyBuiltPlayerData(m_Bundle));
    EXPECT_TRUE(fs::exists(m_Data / kResourcesFileName));
    ResourceManager* resources = static_cast<ResourceManager*>(LoadWrittenManager(kManagerResource));
    ASSERT_NE(resources, nullptr);
    // The resources file holds the two script assets (local IDs 1 and 2), the capsule and the colour shader (3, 4),
    // the nine characters' materials (5 to 13), the jumpers' pose clips and their controller, then each prefab's
    // root game object followed by its objects.
    PathNamePersistentManager& manager = *GetPersistentManager();
    const int64_t clipCount = static_cast<int64_t>(GetJumperPoseClipNames().size()) + 1; // and the rest pose
    // The first root follows the 13 fixed entries, the clips and the one controller, hence the 2.
    // With four named clips, clipCount is 5, the clips take local IDs 14 to 18, the controller 19,
    // and the first root is 13 + 5 + 2 = 20.
    const int64_t firstRoot = 13 + clipCount + 2;
    std::vector<InstanceID> roots;
    for (int character = 0; character < KorvaGame::kCharacterCount; ++character)
    {
        // The lookup gives a range because several objects can be listed under one path. Exactly
        // one entry is expected, so a texture or material listed beside the prefab would fail the
        // size check.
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
    // Measures the size of a prefab by stepping through the local IDs from the first root until
    // the second root is met. With roots at 20 and 50 it ends at 30. The bound of 1000 ends the
    // search when the second root is never found, and the comparison below then fails.
    while (prefabObjects < 1000 && manager.PathAndLocalIDToInstanceID(kResourcesFileName, firstRoot + prefabObjects) != roots[1])
        ++prefabObjects;
    // With the distance known, each root's ID can be predicted: for a first root at 20 and 30
    // objects a prefab, character 3 starts at 20 + 3 x 30 = 110.
    for (int character = 1; character < KorvaGame::kCharacterCount; ++character)
        EXPECT_EQ(roots[static_cast<size_t>(character)],
                  manager.PathAndLocalIDToInstanceID(kResourcesFileName, firstRoot + character * prefabObjects));
    // One record for each prefab, in the order of the characters. It is asserted because the loop
    // uses the character's number as an index into the list.
    ASSERT_EQ(resources->GetDependentAssets().size(), roots.size());
    for (size_t character = 0; character < roots.size(); ++character)
    {
        SCOPED_TRACE(character);
        const ResourceManager_Dependency& dependency = resources->GetDependentAssets()[character];
        EXPECT_EQ(dependency.m_Object.GetInstanceID(), roots[character]);
        // A set drops repeated IDs, so the size check below, set against list, fails when a
        // dependency is listed twice.
        std::set<InstanceID> dependencies;
        for (const PPtr<Object>& object : dependency.m_Dependencies)
            dependencies.insert(object.GetInstanceID());
        EXPECT_EQ(dependencies.size(), dependency.m_Dependencies.size());
        const int64_t root = firstRoot + static_cast<int64_t>(character) * prefabObjects;
        // The firstRoot - 1 shared assets and the prefab's own objects without its root, which
        // does not depend on itself. For a first root at 20 and 30 objects a prefab that is 19 +
        // 29 = 48. This exact count and the two membership loops together leave no room for an
        // object of another character.
        EXPECT_EQ(dependencies.size(), static_cast<size_t>(firstRoot - 1 + prefabObjects - 1));
        for (int64_t localID = 1; localID < firstRoot; ++localID)
            EXPECT_EQ(dependencies.count(manager.PathAndLocalIDToInstanceID(kResourcesFileName, localID)), 1u) << localID;
        // Starts one past the root, which is the object that has the dependencies and is not among
        // them.
        for (int64_t localID = root + 1; localID < root + prefabObjects; ++localID)
            EXPECT_EQ(dependencies.count(manager.PathAndLocalIDToInstanceID(kResourcesFileName, localID)), 1u) << localID;
    }
}

// Goes through the file writer directly, without a scene description, so it covers the texture's
// own serialization alone.
TEST_F(DataBuilderTest, TexturesWrittenByTheBuilderLoadBackThroughThePersistentManager)
{
    Texture2D* texture = CreateTexture2D(kMemTexture, 4);
    // A size of 4 x 2 halves to 2 x 1 and then 1 x 1, which gives the three mip levels expected
    // after loading: 8 + 2 + 1 = 11 texels of four bytes.
    ASSERT_TRUE(texture->InitTexture(4, 2, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1));
    texture->SetName("Checker");
    texture->SetWrapMode(kTexWrapClamp);
    SharedTextureData* data = texture->GetSharedTextureData();
    // Neighbouring bytes differ by 3, so shifted data or swapped channels show up in the
    // comparison. The cast keeps the low eight bits: the values would wrap from i = 86 on, where
    // 258 becomes 2.
    for (size_t i = 0; i < data->GetTotalImageSize(); ++i)
        data->GetData()[i] = static_cast<uint8_t>(i * 3);
    // Copied now, because the texture and its pixel data are gone before the file is read back.
    const std::vector<uint8_t> expected(data->GetData(), data->GetData() + data->GetTotalImageSize());
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    // The local ID given here is the one the lookup asks for after the file is written.
    ASSERT_TRUE(writer.AddObject(1, *texture));
    // Deleted before loading, so the texture found later can only come from the file. This order
    // relies on AddObject having taken over what Write needs.
    DeleteObjectInstance(texture);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    ASSERT_TRUE(writer.Write(bytes));
    fs::create_directories(m_Data);
    const fs::path path = m_Data / "textures.assets";
    {
        // The inner block closes the stream, so all bytes are written out before the persistent
        // manager opens the file.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(path.c_str(), 1));
    ASSERT_NE(object, nullptr);
    // The type is asserted first, since the static_cast that follows checks nothing.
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
    // The last four numbers of a drawing line are the colour, from 0 to 1. The star's 1 0.5 0 1
    // becomes the bytes 255, 128, 0, 255, and the landscape's 0.2 0.6 0.2 1 becomes 51, 153, 51,
    // 255; the cases below expect these values.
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
    // The star's clear corner keeps the star's red, green and blue and has only its alpha at zero,
    // so filtering across the edge mixes in no foreign colour.
    const Case cases[] = {
        // The star's middle in its colour, the corner clear.
        {"Star", 32, 32, 16, 15, ColorRGBA32(255, 128, 0, 255), 0, 31, ColorRGBA32(255, 128, 0, 0)},
        // The landscape's bottom row is ground in its colour, its top row sky.
        {"Picture", 64, 32, 10, 0, ColorRGBA32(51, 153, 51, 255), 10, 31, ColorRGBA32(203, 229, 255, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Asserted before localIDs[c.name] is used: on a map, operator[] would quietly add a
        // missing name with the ID 0.
        ASSERT_EQ(localIDs.count(c.name), 1u);
        Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(path.c_str(), localIDs[c.name]));
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->Is<Sprite>());
        const Sprite& sprite = static_cast<const Sprite&>(*object);
        EXPECT_EQ(sprite.GetRect(), Rectf(0, 0, static_cast<float>(c.width), static_cast<float>(c.height)));
        EXPECT_EQ(sprite.GetPivot(), Vector2f(0.5f, 0.5f));
        // The sprite covers its whole texture, since each one has a texture to itself and shares
        // no atlas.
        EXPECT_EQ(sprite.GetRenderData().textureRect, Rectf(0, 0, static_cast<float>(c.width), static_cast<float>(c.height)));
        const Texture2D* texture = sprite.GetRenderData().texture;
        ASSERT_NE(texture, nullptr);
        // The scene text never names the texture; the builder derives the name from the sprite's,
        // as in "Star Texture".
        EXPECT_EQ(std::string(texture->GetName()), std::string(c.name) + " Texture");
        ASSERT_EQ(texture->GetDataWidth(), c.width);
        ASSERT_EQ(texture->GetDataHeight(), c.height);
        const ColorRGBA32* texels = reinterpret_cast<const ColorRGBA32*>(texture->GetSharedTextureData()->GetData());
        // Texels lie row by row from the bottom, so the index is y x width + x: the star's middle
        // (16, 15) is 15 x 32 + 16 = 496, and its corner (0, 31) is 31 x 32 = 992.
        EXPECT_EQ(texels[c.insideY * c.width + c.insideX], c.inside);
        EXPECT_EQ(texels[c.outsideY * c.width + c.outsideX], c.outside);

        // Drawn again: the same texels.
        Sprite* again = static_cast<Sprite*>(
            Object::CreateByType(TypeOf<Sprite>(), TypeOf<Sprite>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        // Left without a size here. BuildDrawnSprite has to give it its dimensions and texels,
        // which the size check below confirms.
        Texture2D* againTexture = CreateTexture2D(kMemTexture, 1);
        again->SetName(c.name);
        std::string reason;
        const SceneObjectDescription* description = nullptr;
        // Finds the sprite's description by name; a candidate that does not match leaves the
        // earlier result in place, and null remains if none matches.
        for (const SceneObjectDescription& candidate : scene.objects)
            description = candidate.name == c.name ? &candidate : description;
        ASSERT_NE(description, nullptr);
        ASSERT_TRUE(BuildDrawnSprite(*again, *againTexture, description->drawing, reason)) << reason;
        const size_t size = texture->GetSharedTextureData()->GetTotalImageSize();
        // The sizes must agree before std::equal runs, because it reads size bytes from the second
        // buffer without knowing where that ends.
        ASSERT_EQ(againTexture->GetSharedTextureData()->GetTotalImageSize(), size);
        EXPECT_TRUE(std::equal(texture->GetSharedTextureData()->GetData(), texture->GetSharedTextureData()->GetData() + size,
                               againTexture->GetSharedTextureData()->GetData()));
        // The sprite goes before the texture it was drawn with. Both belong to this pass of the
        // loop and not to the file.
        DeleteObjectInstance(again);
        DeleteObjectInstance(againTexture);
    }
    // Unloaded once, after the loop, because both sprites are read from this one file.
    GetPersistentManager()->UnloadFile(path.c_str(), true);
}
