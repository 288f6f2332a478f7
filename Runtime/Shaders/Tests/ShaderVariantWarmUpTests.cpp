// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The graphics settings' preloaded variant collections: queued at graphics start-up, warmed just before the first
// scene, drawn with the warm-up layout's vertex declaration.
#include "Runtime/Shaders/ShaderVariantWarmUp.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderRuntimeTestSupport.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The declaration requests warm-up draws make, and the one declaration handed back for all of them.
struct DeclarationRequest
{
    VertexFormat* format;
    uint32_t channels;
};
std::vector<DeclarationRequest> s_Requests;
VertexDeclaration s_Declaration{VertexChannelsInfo{}};

VertexDeclaration* RecordDeclaration(GfxDevice&, VertexFormat* format, uint32_t channels)
{
    s_Requests.push_back({format, channels});
    return &s_Declaration;
}

template <typename T> T* CreateRegistered(MemLabelId label)
{
    T* object = KORVA_NEW(T, label)(label);
    Object::AllocateAndRegisterInstanceID(object);
    return object;
}

// Vertex channels 0 (position) and 4 (first texture coordinate).
constexpr uint32_t kPositionAndUV = (1u << 0) | (1u << 4);

// A shader of one ForwardBase pass whose vertex program reads positions and the first texture coordinate.
Shader* CreatePositionAndUVShader()
{
    SerializedPass pass = MakeNormalPass("P", "ForwardBase");
    SerializedSubProgram& vertex = pass.m_Programs[1].m_SubPrograms[0];
    vertex.m_Channels.Bind(0, 13);
    vertex.m_Channels.Bind(4, 17);
    SerializedShader parsed;
    parsed.m_Name = "Test/WarmAtStart";
    parsed.m_SubShaders.push_back(MakeSubShader({pass}));
    return CreateBuiltShader(parsed);
}
} // namespace

TEST(ShaderWarmUp, PreloadedCollectionsWarmBeforeTheFirstSceneWithTheWarmUpDeclaration)
{
    ScopedShaderTestDevice device;
    SetWarmUpVertexDeclarationFunction(&RecordDeclaration);
    s_Requests.clear();
    CallbackArray<>& beforeFirstScene = EngineCallbacks::Get().beforeFirstSceneLoad;
    const uint32_t callbacksBefore = beforeFirstScene.GetNumRegistered();

    // Without graphics settings graphics start-up queues nothing.
    ASSERT_EQ(GetGraphicsSettingsPtr(), nullptr);
    RegisterPreloadedShaderWarmUp();
    EXPECT_EQ(beforeFirstScene.GetNumRegistered(), callbacksBefore);

    Shader* shader = CreatePositionAndUVShader();
    auto* collection = CreateRegistered<ShaderVariantCollection>(kMemShader);
    collection->m_Shaders[PPtr<Shader>(shader)] = {
        ShaderVariantCollection::Variant{ShaderKeywordSet(), kShaderLightModeForwardBase}};
    auto* settings = CreateRegistered<GraphicsSettings>(kMemBaseObject);
    // A null entry and one whose object is gone are skipped; the collection is listed twice and warms once.
    dynamic_array<ShaderVariantCollectionReference> preloaded(kMemTempAlloc);
    preloaded.push_back(ShaderVariantCollectionReference());
    preloaded.push_back(ShaderVariantCollectionReference(collection->GetInstanceID()));
    preloaded.push_back(ShaderVariantCollectionReference(collection->GetInstanceID() + 1000002));
    preloaded.push_back(ShaderVariantCollectionReference(collection->GetInstanceID()));
    settings->SetPreloadedShaders(preloaded);
    SetManagerInTable(kManagerGraphicsSettings, settings);

    // A second graphics start-up finds the warm-up queued and adds nothing.
    RegisterPreloadedShaderWarmUp();
    RegisterPreloadedShaderWarmUp();
    EXPECT_EQ(beforeFirstScene.GetNumRegistered(), callbacksBefore + 1);
    EXPECT_TRUE(device->drawInstanceCounts.empty()) << "nothing is warmed before the first scene";

    beforeFirstScene.Invoke();
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(device->CountCalls("SetShadersThreadable"), 1);
    EXPECT_EQ(device->drawInstanceCounts, (std::vector<int>{0}));
    EXPECT_EQ(device->drawDeclarations, (std::vector<VertexDeclaration*>{&s_Declaration}));
    ASSERT_EQ(s_Requests.size(), 1u);
    EXPECT_EQ(s_Requests[0].channels, kPositionAndUV);

    UnregisterPreloadedShaderWarmUp();
    EXPECT_EQ(beforeFirstScene.GetNumRegistered(), callbacksBefore);
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    SetWarmUpVertexDeclarationFunction(nullptr);
    DestroyTestObject(settings);
    DestroyTestObject(collection);
    DestroyTestObject(shader);
}

TEST(ShaderWarmUp, WithoutTheDeclarationFunctionThereIsNoDeclaration)
{
    ScopedShaderTestDevice device;
    SetWarmUpVertexDeclarationFunction(nullptr);
    EXPECT_EQ(GetWarmUpVertexDeclaration(*device, 1u), nullptr);
}

TEST(ShaderWarmUp, CollectionsAreObjectsOfTheirOwnClass)
{
    const Type* type = TypeOf<ShaderVariantCollection>();
    EXPECT_STREQ(type->className, "ShaderVariantCollection");
    EXPECT_EQ(type->persistentTypeID, kShaderVariantCollectionClassID);
    EXPECT_TRUE(type->IsDerivedFrom(TypeOf<NamedObject>()));
    EXPECT_STREQ(ShaderVariantCollectionReference::GetTypeString(), PPtr<ShaderVariantCollection>::GetTypeString());
}

namespace
{
std::vector<float> Elements(const Matrix4x4f& matrix)
{
    return std::vector<float>(matrix.GetPtr(), matrix.GetPtr() + 16);
}
} // namespace

TEST(ShaderWarmUp, TheDeviceMatricesAreTheSameAfterwards)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        size_t draws;
    };
    // The warm-up draws under its own matrices and puts the caller's back; a device of kind 4 draws nothing.
    for (const Case& c : {Case{kGfxRendererOpenGLES3x, 1}, Case{kGfxRendererNull, 0}})
    {
        SCOPED_TRACE(static_cast<int>(c.renderer));
        ScopedShaderTestDevice device(c.renderer);
        SerializedShader parsed;
        parsed.m_Name = "Test/WarmMatrices";
        parsed.m_SubShaders.push_back(MakeSubShader({MakeNormalPass("A", "ForwardBase")}));
        Shader* shader = CreateBuiltShader(parsed);
        Matrix4x4f world, view, projection;
        world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
        view.SetTranslate(Vector3f(-4.0f, 5.0f, -6.0f));
        projection.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 20.0f);
        // Setting the view resets the world matrix, so the world comes last.
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
        device->SetWorldMatrix(world);

        ShaderVariantCollection collection;
        collection.m_Shaders[PPtr<Shader>(shader)] = {
            ShaderVariantCollection::Variant{ShaderKeywordSet(), kShaderLightModeForwardBase}};
        collection.WarmUp();
        EXPECT_EQ(device->drawInstanceCounts.size(), c.draws);
        EXPECT_EQ(Elements(device->GetWorldMatrix()), Elements(world));
        EXPECT_EQ(Elements(device->GetViewMatrix()), Elements(view));
        EXPECT_EQ(Elements(device->GetProjectionMatrix()), Elements(projection));
        DestroyTestObject(shader);
    }
}
