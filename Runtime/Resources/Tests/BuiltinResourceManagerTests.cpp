// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/Tests/ResourcesTestWorld.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"

// A class nobody registers: rows of classes missing from this test world ("Mesh", "Shader") have no type either.
class UnregisteredAsset;

namespace
{
std::string LoadErrorOf(const char* name)
{
    return std::string("The resource ") + name + " could not be loaded from the resource file!";
}

// A built-in resources file in the application folder's "Data", reached through the start-up's path redirect, and
// a manager of its own per test.
class BuiltinResourceManagerTest : public ResourcesFileTest
{
protected:
    void SetUp() override
    {
        ResourcesFileTest::SetUp();
        RegisterBuiltinPathRemaps(core::string(m_Root.c_str()));
    }

    void WriteBuiltinFile()
    {
        WriteAssetFile("Data/korva default resources", {
                                                           {17, TypeOf<TestTexture2D>(), 17},     // a shader row
                                                           {10001, TypeOf<TestTexture2D>(), 1},   // "Soft.psd"
                                                           {10100, TypeOf<TestMaterial>(), 100},  // "Arial.ttf"
                                                           {10102, TypeOf<TestFont>(), 102},      // "Arial.ttf"
                                                           {10103, TypeOf<TestTexture2D>(), 103}, // "Arial.ttf"
                                                           {10403, TypeOf<TestTexture2D>(), 403}, // "KorvaSplash-cube.png"
                                                           {10404, TypeOf<TestSprite>(), 404},    // "KorvaSplash-cube.png"
                                                           {11001, TypeOf<TestMaterial>(), 0}, // "GameSkin/box.png", wrong class
                                                       });
    }

    int32_t ValueOf(Object* object) const { return object != nullptr ? static_cast<ResourceTestAsset*>(object)->m_Value : -1; }

    BuiltinResourceManager m_Builtins;
};
} // namespace

TEST_F(BuiltinResourceManagerTest, RegistrationFillsTheSortedTableWithoutLoadingAnything)
{
    EXPECT_TRUE(m_Builtins.GetEntries().empty());
    EXPECT_TRUE(m_Builtins.GetResourceFilePath().empty());
    EXPECT_FALSE(m_Builtins.IsAccessAllowed());

    m_Builtins.InitializeResources();
    EXPECT_STREQ(m_Builtins.GetResourceFilePath().c_str(), "Library/korva default resources");
    EXPECT_TRUE(m_Builtins.IsAccessAllowed());
    const auto& entries = m_Builtins.GetEntries();
    ASSERT_EQ(entries.size(), 61u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), &BuiltinResourceEntryLess));
    EXPECT_TRUE(ResourceTestAsset::Instances().empty());
    // The shaders (4), meshes (13), the GUI skin behaviour and the compute shader have no class in this world.
    EXPECT_EQ(
        std::count_if(entries.begin(), entries.end(), [](const BuiltinResourceEntry& entry) { return entry.type == nullptr; }),
        19);

    // Each row has the persistent manager's ID of its local ID in the file; rows of unregistered classes no type.
    struct Case
    {
        const char* name;
        const Type* type;
        int64_t localFileID;
    };
    const Case cases[] = {
        {"Arial.ttf", TypeOf<TestMaterial>(), 10100},          {"Arial.ttf", TypeOf<TestFont>(), 10102},
        {"Arial.ttf", TypeOf<TestTexture2D>(), 10103},         {"Soft.psd", TypeOf<TestTexture2D>(), 10001},
        {"KorvaSplash-cube.png", TypeOf<TestSprite>(), 10404}, {"GameSkin/textfield hover.png", TypeOf<TestTexture2D>(), 11026},
        {"TileBase", TypeOf<TestScriptAsset>(), 13313},        {"Cube.fbx", TypeOf<UnregisteredAsset>(), 10202},
        {"internalskinning.compute", nullptr, 17000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_Builtins.GetResourceInstanceID(c.type, c.name),
                  m_Manager->PathAndLocalIDToInstanceID("library/korva default resources", c.localFileID));
    }
    EXPECT_EQ(m_Builtins.GetResourceInstanceID(TypeOf<TestSprite>(), "Arial.ttf"), kInstanceIDNone);
    EXPECT_EQ(m_Builtins.GetResourceInstanceID(TypeOf<TestFont>(), "arial.ttf"), kInstanceIDNone);

    // A row registered later takes its sorted place and is found at once.
    const InstanceID extra = m_Builtins.RegisterBuiltinResource(10500, "Arial.ttf", TypeOf<TestSprite>());
    EXPECT_EQ(extra, m_Manager->PathAndLocalIDToInstanceID("library/korva default resources", 10500));
    EXPECT_EQ(m_Builtins.GetEntries().size(), 62u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), &BuiltinResourceEntryLess));
    EXPECT_EQ(m_Builtins.GetResourceInstanceID(TypeOf<TestSprite>(), "Arial.ttf"), extra);
}

TEST(BuiltinResourceEntryOrder, NamesFirstThenRowsWithoutTypeThenClassID)
{
    const BuiltinResourceEntry fontless{"Arial.ttf", nullptr, 0, 0};
    const BuiltinResourceEntry material{"Arial.ttf", TypeOf<TestMaterial>(), 0, 0};
    const BuiltinResourceEntry font{"Arial.ttf", TypeOf<TestFont>(), 0, 0};
    const BuiltinResourceEntry cube{"Cube.fbx", nullptr, 0, 0};
    const BuiltinResourceEntry lower{"arial.ttf", nullptr, 0, 0};
    EXPECT_TRUE(BuiltinResourceEntryLess(fontless, material));
    EXPECT_FALSE(BuiltinResourceEntryLess(material, fontless));
    EXPECT_FALSE(BuiltinResourceEntryLess(fontless, fontless));
    EXPECT_TRUE(BuiltinResourceEntryLess(material, font)); // class ID 21 before 128
    EXPECT_FALSE(BuiltinResourceEntryLess(font, font));
    EXPECT_TRUE(BuiltinResourceEntryLess(font, cube));  // names decide first
    EXPECT_TRUE(BuiltinResourceEntryLess(cube, lower)); // byte-wise: upper case before lower case
}

TEST_F(BuiltinResourceManagerTest, ResourcesSharingANameAreToldApartByTypeAndLoadedOnce)
{
    WriteBuiltinFile();
    m_Builtins.InitializeResources();
    Object* material = m_Builtins.GetResource(TypeOf<TestMaterial>(), "Arial.ttf");
    Object* font = m_Builtins.GetResource(TypeOf<TestFont>(), "Arial.ttf");
    Object* texture = m_Builtins.GetResource(TypeOf<TestTexture2D>(), "Arial.ttf");
    EXPECT_EQ(ValueOf(material), 100);
    EXPECT_EQ(ValueOf(font), 102);
    EXPECT_EQ(ValueOf(texture), 103);
    EXPECT_EQ(ValueOf(m_Builtins.GetResource(TypeOf<TestSprite>(), "KorvaSplash-cube.png")), 404);
    EXPECT_EQ(ValueOf(m_Builtins.GetResource(TypeOf<TestTexture2D>(), "KorvaSplash-cube.png")), 403);

    // A second request answers the live object.
    EXPECT_EQ(m_Builtins.GetResource(TypeOf<TestFont>(), "Arial.ttf"), font);
    EXPECT_EQ(ResourceTestAsset::AwakeOrder().size(), 5u);
}

TEST_F(BuiltinResourceManagerTest, FailedRequestsLogTheResourceNameAndAnswerNull)
{
    WriteBuiltinFile();
    m_Builtins.InitializeResources();
    struct Case
    {
        const char* name;
        const Type* type;
    };
    const Case cases[] = {
        {"Arial.ttf", TypeOf<Object>()},                              // a base class is no match: the class must be exact
        {"arial.ttf", TypeOf<TestFont>()},                            // names are case-sensitive
        {"Nothing.png", TypeOf<TestTexture2D>()},                     // not in the table
        {"GameSkin/box.png", TypeOf<TestTexture2D>()},                // the file stores an object of another class
        {"Cube.fbx", TypeOf<UnregisteredAsset>()},                    // the file lacks the object
        {"Internal-ErrorShader.shader", TypeOf<UnregisteredAsset>()}, // a row without type, object of another class
        {"Internal-Clear.shader", TypeOf<TestTexture2D>()},           // the row has no type: no match
        {"Arial.ttf", nullptr},                                       // no type asked for
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(m_Builtins.GetResource(c.type, c.name), nullptr);
        EXPECT_TRUE(log.Contains(LoadErrorOf(c.name).c_str())) << log.Text();
    }
}

TEST_F(BuiltinResourceManagerTest, RequestsAndRowsWithoutNameAreRefused)
{
    m_Builtins.InitializeResources();
    LogCapture log;
    EXPECT_EQ(m_Builtins.GetResource(TypeOf<TestFont>(), nullptr), nullptr);
    EXPECT_TRUE(log.Contains("A built-in resource was requested without a name")) << log.Text();
    EXPECT_EQ(m_Builtins.RegisterBuiltinResource(42, nullptr, TypeOf<TestFont>()), kInstanceIDNone);
    EXPECT_TRUE(log.Contains("A built-in resource needs a name (local ID 42)")) << log.Text();
    EXPECT_EQ(m_Builtins.GetEntries().size(), 61u);
    EXPECT_EQ(m_Builtins.GetResourceInstanceID(TypeOf<TestFont>(), nullptr), kInstanceIDNone);
    m_Builtins.UnloadResource(TypeOf<TestFont>(), nullptr);
}

TEST_F(BuiltinResourceManagerTest, MissingResourceFileReportsEveryRequest)
{
    m_Builtins.InitializeResources();
    LogCapture log;
    EXPECT_EQ(m_Builtins.GetResource(TypeOf<TestFont>(), "Arial.ttf"), nullptr);
    EXPECT_TRUE(log.Contains(LoadErrorOf("Arial.ttf").c_str())) << log.Text();
}

TEST_F(BuiltinResourceManagerTest, BeforeRegistrationOnlyTheSoftTextureRequestIsReported)
{
    WriteBuiltinFile();
    {
        LogCapture log;
        EXPECT_EQ(m_Builtins.GetResource(TypeOf<TestFont>(), "Arial.ttf"), nullptr);
        EXPECT_EQ(log.Text(), "");
    }
    LogCapture log;
    EXPECT_EQ(m_Builtins.GetResource(TypeOf<TestTexture2D>(), "Soft.psd"), nullptr);
    EXPECT_TRUE(log.Contains(LoadErrorOf("Soft.psd").c_str())) << log.Text();
    // After registration the soft texture loads like any other.
    m_Builtins.InitializeResources();
    EXPECT_EQ(ValueOf(m_Builtins.GetResource(TypeOf<TestTexture2D>(), "Soft.psd")), 1);
}

TEST_F(BuiltinResourceManagerTest, UnloadedResourceIsLoadedAgainOnTheNextRequest)
{
    WriteBuiltinFile();
    m_Builtins.InitializeResources();
    Object* cube = m_Builtins.GetResource(TypeOf<TestSprite>(), "KorvaSplash-cube.png");
    ASSERT_NE(cube, nullptr);
    const InstanceID id = cube->GetInstanceID();

    m_Builtins.UnloadResource(TypeOf<TestSprite>(), "KorvaSplash-cube.png");
    EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr);
    m_Builtins.UnloadResource(TypeOf<TestSprite>(), "KorvaSplash-cube.png"); // not loaded: nothing
    m_Builtins.UnloadResource(TypeOf<TestSprite>(), "Nothing.png");          // no row: nothing

    Object* again = m_Builtins.GetResource(TypeOf<TestSprite>(), "KorvaSplash-cube.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInstanceID(), id);
    EXPECT_EQ(ValueOf(again), 404);
    EXPECT_EQ(ResourceTestAsset::AwakeOrder(), (std::vector<InstanceID>{id, id}));
}

TEST_F(BuiltinResourceManagerTest, DestroyAllResourcesDestroysLoadedObjectsAndEmptiesTheTable)
{
    WriteBuiltinFile();
    m_Builtins.InitializeResources();
    ASSERT_NE(m_Builtins.GetResource(TypeOf<TestFont>(), "Arial.ttf"), nullptr);
    ASSERT_NE(m_Builtins.GetResource(TypeOf<TestMaterial>(), "Arial.ttf"), nullptr);
    m_Builtins.DestroyAllResources();
    EXPECT_TRUE(ResourceTestAsset::Instances().empty());
    EXPECT_TRUE(m_Builtins.GetEntries().empty());

    LogCapture log;
    EXPECT_EQ(m_Builtins.GetResource(TypeOf<TestFont>(), "Arial.ttf"), nullptr);
    EXPECT_TRUE(log.Contains(LoadErrorOf("Arial.ttf").c_str())) << log.Text();
}

TEST(BuiltinResourceManagerGlobal, TheProcessManagerExistsFromRuntimeInitialisation)
{
    BuiltinResourceManager& manager = GetBuiltinResourceManager();
    EXPECT_EQ(&GetBuiltinResourceManager(), &manager);
    EXPECT_FALSE(manager.IsAccessAllowed());
}
