// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Rendering.CommandBuffer as script code uses it: recording through the managed class, attaching the
// buffer to a camera's event, the argument checks and disposal.
#include "Runtime/Camera/CommandBuffers/CommandBufferBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CommandBuffer.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
using ManagedCommandBuffer = KorvaEngine::CommandBuffer;

// Exercises the managed command buffer and camera classes on a live scripting runtime and compares
// what they do with the native RenderingCommandBuffer behind them. The fixture registers the
// managed assembly, starts the domain, registers the bindings and wraps a native camera, and takes
// this down in reverse for each test. The tests record through a managed buffer, then read the
// native object through m_Ptr to check stream size, draw lists and reference counts. Errors come
// back as VelmirRaisedException, which carries the managed exception object whose class name is
// compared.
class CommandBufferBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The assembly is registered before the runtime starts, because the open further down asks
        // the new domain for it by name.
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        // The managed methods reach native code through these bindings, so both sets are
        // registered before a test calls one.
        RegisterCameraBindings();
        RegisterCommandBufferBindings();
        m_Camera = CreateTestCameraObject("script camera");
        m_ManagedCamera =
            reinterpret_cast<KorvaEngine::Camera*>(CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().camera, m_Camera));
    }
    void TearDown() override
    {
        // The link to the managed wrapper is cut first, so the native camera is destroyed without
        // one; the runtime that holds the wrapper goes last.
        m_Camera->SetScriptWrapper(nullptr);
        DestroyTestGameObject(m_Camera->GetGameObjectPtr());
        ScriptingRuntimeShutdown();
    }
    // Returns a managed buffer whose constructor has run. It holds one native reference, which
    // Dispose gives up.
    ManagedCommandBuffer* NewBuffer()
    {
        auto* buffer =
            reinterpret_cast<ManagedCommandBuffer*>(VelmirObjectNew(KorvaEngine::GetCoreModuleClasses().commandBuffer));
        // VelmirObjectNew only allocates the object; Construct creates the native buffer and
        // stores it in m_Ptr.
        buffer->Construct();
        return buffer;
    }

    // The native camera; it goes with its game object in TearDown.
    Camera* m_Camera = nullptr;
    KorvaEngine::Camera* m_ManagedCamera = nullptr;
};

TEST_F(CommandBufferBindingsTest, ScriptsRecordCommandsAndAttachTheBufferToACameraEvent)
{
    ManagedCommandBuffer* buffer = NewBuffer();
    ASSERT_NE(buffer->m_Ptr, nullptr);
    // A borrowed pointer. It outlives the script's Dispose below because the camera holds a
    // reference by then.
    auto* native = static_cast<RenderingCommandBuffer*>(buffer->m_Ptr);
    buffer->set_name(VelmirStringNew("glow"));
    EXPECT_EQ(VelmirStringToUTF8(buffer->get_name()), "glow");
    buffer->GetTemporaryRT(12, -1, -1, 0, 1);
    buffer->SetGlobalFloat(13, 0.5f);
    KorvaEngine::RenderTargetIdentifier temporary{};
    // The same name ID as in GetTemporaryRT, so the blit's destination is that temporary.
    temporary.ConstructNameID(12);
    KorvaEngine::RenderTargetIdentifier cameraTarget{};
    cameraTarget.ConstructBuiltin(kRenderTargetCameraTarget);
    buffer->Blit(cameraTarget, temporary);
    buffer->ReleaseTemporaryRT(12);
    // GetTemporaryRT 4 + 56, SetGlobalFloat 4 + 8, Blit 4 + 48, ReleaseTemporaryRT 4 + 4.
    EXPECT_EQ(buffer->get_sizeInBytes(), 132);
    // 60 + 12 + 52 + 8 = 132 without padding: each payload is a multiple of 4, and the blit's
    // starts at 76, which is no multiple of 8.
    EXPECT_EQ(native->GetStream().m_Size, 132u);

    m_ManagedCamera->AddCommandBuffer(kCameraEventAfterForwardOpaque, buffer);
    EXPECT_EQ(m_ManagedCamera->get_commandBufferCount(), 1);
    ASSERT_EQ(m_Camera->GetRenderEvents().GetBuffers(kCameraEventAfterForwardOpaque).size(), 1u);
    // The camera holds the same native object, not a copy of it.
    EXPECT_EQ(m_Camera->GetRenderEvents().GetBuffers(kCameraEventAfterForwardOpaque)[0], native);
    // Disposing the script's buffer leaves the camera's reference.
    buffer->Dispose();
    EXPECT_EQ(buffer->m_Ptr, nullptr);
    // The script and the camera made two references; Dispose dropped the script's.
    EXPECT_EQ(native->GetRefCount(), 1);
    // This drops the last reference, so the native pointer must not be read after it.
    m_ManagedCamera->RemoveAllCommandBuffers();
    EXPECT_EQ(m_ManagedCamera->get_commandBufferCount(), 0);
}

TEST_F(CommandBufferBindingsTest, ANullBufferAndADisposedBufferRaise)
{
    // Stays empty if nothing is raised, which makes the comparison below fail.
    std::string raised;
    try
    {
        m_ManagedCamera->AddCommandBuffer(kCameraEventAfterEverything, nullptr);
    }
    catch (const VelmirRaisedException& exception)
    {
        VelmirClass* klass = VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception.GetException()));
        raised = VelmirClassGetName(klass);
    }
    EXPECT_EQ(raised, "ArgumentNullException");
    ManagedCommandBuffer* buffer = NewBuffer();
    buffer->Dispose();
    buffer->Dispose(); // a second dispose does nothing
    // Without this the name from the first check would satisfy the second.
    raised.clear();
    try
    {
        // Dispose left m_Ptr null, and a call on such a buffer raises the same class as a null
        // argument.
        buffer->Clear();
    }
    catch (const VelmirRaisedException& exception)
    {
        VelmirClass* klass = VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception.GetException()));
        raised = VelmirClassGetName(klass);
    }
    EXPECT_EQ(raised, "ArgumentNullException");
}

// The class name of what the call raised; empty when it raised nothing.
template <typename Call> std::string CommandBufferRaisedClass(Call call)
{
    // Other C++ exceptions are not caught here and fail the test that made the call.
    try
    {
        call();
    }
    catch (const VelmirRaisedException& exception)
    {
        return VelmirClassGetName(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception.GetException())));
    }
    return {};
}

TEST_F(CommandBufferBindingsTest, ScriptsDrawRenderersAndMeshesWithRequiredArguments)
{
    const KorvaEngine::CoreModuleClasses& classes = KorvaEngine::GetCoreModuleClasses();
    RenderTestRenderer* renderer = CreateTestRendererObject("script drawn");
    Shader* shader = CreateTestShaderWithCaster("Test/ScriptDraw", false);
    Material* material = Material::CreateMaterial(*shader, 0);
    auto* managedRenderer = reinterpret_cast<KorvaEngine::Renderer*>(CreateScriptingWrapper(classes.renderer, renderer));
    auto* managedMaterial = reinterpret_cast<KorvaEngine::Material*>(CreateScriptingWrapper(classes.material, material));
    ManagedCommandBuffer* buffer = NewBuffer();
    auto* native = static_cast<RenderingCommandBuffer*>(buffer->m_Ptr);

    // The command keeps instance IDs, not pointers: the renderer's in the draw entry and the
    // material's in a separate list.
    buffer->DrawRenderer(managedRenderer, managedMaterial, 1, -1);
    ASSERT_EQ(native->GetDrawEntries().size(), 1u);
    EXPECT_EQ(native->GetDrawEntries()[0].rendererID, static_cast<int32_t>(renderer->GetInstanceID()));
    ASSERT_EQ(native->GetMaterials().size(), 1u);
    EXPECT_EQ(native->GetMaterials()[0], static_cast<int32_t>(material->GetInstanceID()));
    EXPECT_EQ(buffer->get_sizeInBytes(), 16); // type word and a 12-byte payload

    KorvaEngine::Matrix4x4 matrix{};
    // The arguments are checked before anything is appended, so the entry count and the 16 bytes
    // below stay as they were.
    EXPECT_EQ(CommandBufferRaisedClass([&] { buffer->DrawRenderer(nullptr, managedMaterial, 0, -1); }), "ArgumentNullException");
    EXPECT_EQ(CommandBufferRaisedClass([&] { buffer->DrawRenderer(managedRenderer, nullptr, 0, -1); }), "ArgumentNullException");
    EXPECT_EQ(CommandBufferRaisedClass([&] { buffer->DrawMesh(nullptr, matrix, managedMaterial, 0, -1); }),
              "ArgumentNullException");
    EXPECT_EQ(native->GetDrawEntries().size(), 1u) << "a refused draw records nothing";
    EXPECT_EQ(buffer->get_sizeInBytes(), 16);

    buffer->Dispose();
    // As in TearDown, the wrappers are detached before their native objects go. The material is
    // destroyed before the shader it was created from.
    renderer->SetScriptWrapper(nullptr);
    material->SetScriptWrapper(nullptr);
    DestroyTestObject(material);
    DestroyTestObject(shader);
    DestroyTestGameObject(renderer->GetGameObjectPtr());
}
} // namespace
