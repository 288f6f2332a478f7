// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/Tests/UITestEnvironment.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderClassRegistration.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Sets up one object world for the whole UI test run and gives tests helpers to build objects in
// it. A GoogleTest environment registers the classes, then installs a recording graphics device
// and a screen of adjustable size. Objects made by CreateUITestObjectInactive carry a recorder
// component, whose callbacks append to the one message list that tests read, count and clear. The
// screen and device pointers are set in SetUp and deleted in TearDown, so the helpers that use
// them work only between the two.
class UITestScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    int32_t width = 1024;
    int32_t height = 768;
};
UITestScreen* s_UITestScreen = nullptr;
GfxDeviceRecording* s_UITestDevice = nullptr;

// One callback serves every message the recorder registers for. The index is turned back into a
// name through the dispatch table, so an entry for an object called Panel reads "Panel." followed
// by that message's name.
void RecordUITestMessage(Component* receiver, int messageIndex, MessageData&)
{
    UITestMessages().push_back(std::string(receiver->GetName()) + "." + MessageDispatchTable::GetMessage(messageIndex).name);
}

class UITestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        InitializeJobSystem(2);
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
        RegisterRenderClasses();
        RegisterPhysicsClasses();
        RegisterMeshClasses();
        RegisterUIClasses();
        TypeRegistrationRecord recorder =
            MakeTypeRegistrationRecord<UITestRecorder, Component>(9901, "UITestRecorder", "", "Test", kTypeConcrete);
        recorder.initializeClass = &UITestRecorder::InitializeClass;
        GetTypeRegistry().RegisterType(recorder);
        // Runs after the last registration, so the recorder is handled together with the engine
        // and UI classes.
        InitializeRegisteredClasses();
        s_UITestDevice = new GfxDeviceRecording();
        SetGfxDevice(s_UITestDevice);
        s_UITestScreen = new UITestScreen();
        SetScreenManagerInstance(s_UITestScreen);
    }
    void TearDown() override
    {
        // The global is cleared before the delete, so it does not point at a deleted screen. The
        // device below follows the same order.
        SetScreenManagerInstance(nullptr);
        delete s_UITestScreen;
        SetGfxDevice(nullptr);
        delete s_UITestDevice;
        CleanupRegisteredClasses();
        ShutdownJobSystem();
        CleanupJobSystem();
    }
};

// Registration happens during static initialization, ahead of the test run. GoogleTest takes
// ownership of the environment, so nothing here may delete it.
[[maybe_unused]] const testing::Environment* const s_UIEnvironment = testing::AddGlobalTestEnvironment(new UITestEnvironment);
} // namespace

// A message reaches the test list only if it is registered here; to record another one, add a line
// with the same callback.
void UITestRecorder::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<UITestRecorder>(), kOnCanvasGroupChanged, &RecordUITestMessage, nullptr);
    table.RegisterCallback(TypeOf<UITestRecorder>(), kOnCanvasHierarchyChanged, &RecordUITestMessage, nullptr);
    table.RegisterCallback(TypeOf<UITestRecorder>(), kOnRectTransformDimensionsChange, &RecordUITestMessage, nullptr);
}

std::vector<std::string>& UITestMessages()
{
    // A function-local static is constructed on first use, so callers do not depend on the
    // initialization order of globals.
    static std::vector<std::string> messages;
    return messages;
}

void ClearUITestMessages()
{
    UITestMessages().clear();
}

// Compares whole entries, so the object name and the message must both match; a bare message name
// counts nothing.
int CountUITestMessages(const std::string& entry)
{
    return static_cast<int>(std::count(UITestMessages().begin(), UITestMessages().end(), entry));
}

// Only changes what the screen reports from now on; it sends no message itself. The size stays for
// later tests until it is set again.
void SetUITestScreenSize(int32_t width, int32_t height)
{
    s_UITestScreen->width = width;
    s_UITestScreen->height = height;
}

// The lookup asks for the base type, and CreateUITestObjectInactive relies on it to find the
// RectTransform it has just created.
Transform* TransformOf(GameObject* object)
{
    return static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
}

namespace
{
// Stops short of activation so that callers can finish the setup first. The component name list
// has to end with nullptr.
GameObject* CreateUITestObjectInactive(const char* name, GameObject* parent)
{
    GameObject* object = CreateGameObject(core::string(name), false, 0, "RectTransform", "UITestRecorder", nullptr);
    if (parent != nullptr)
        TransformOf(object)->SetParent(TransformOf(parent), false);
    return object;
}
} // namespace

GameObject* CreateUITestObject(const char* name, GameObject* parent)
{
    GameObject* object = CreateUITestObjectInactive(name, parent);
    object->Activate();
    return object;
}

UI::Canvas* CreateTestCanvas(const char* name, int32_t mode, GameObject* parent)
{
    GameObject* object = CreateUITestObjectInactive(name, parent);
    // The cast is unchecked, so the name must be that of the registered UI::Canvas class.
    UI::Canvas* canvas = static_cast<UI::Canvas*>(AddComponentByName(*object, "Canvas", nullptr));
    canvas->SetRenderMode(mode);
    // Activation comes last, when the parent, canvas and render mode are already in place.
    object->Activate();
    return canvas;
}

UI::CanvasGroup* AddTestCanvasGroup(GameObject* object, float alpha)
{
    UI::CanvasGroup* group = static_cast<UI::CanvasGroup*>(AddComponentByName(*object, "CanvasGroup", nullptr));
    group->SetAlpha(alpha);
    return group;
}

UI::CanvasRenderer* AddTestCanvasRenderer(GameObject* object)
{
    return static_cast<UI::CanvasRenderer*>(AddComponentByName(*object, "CanvasRenderer", nullptr));
}

// Camera objects get no recorder, so they add nothing to the message list.
Camera* CreateUITestCamera(const char* name)
{
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", "Camera", nullptr);
    return static_cast<Camera*>(object->FindComponentOfType(TypeOf<Camera>()));
}

void DestroyUITestObject(GameObject* object)
{
    DestroyObjectWithRules(object, true);
}

Mesh* CreateUITestQuadMesh(const char* name, int subMeshCount)
{
    Mesh* mesh = KORVA_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(mesh);
    mesh->SetName(name);
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
    mesh->SetVertices(corners, 4);
    // The sub-meshes must exist before the loop fills them by index. A count of 0 skips the loop
    // and leaves vertices without triangles.
    mesh->SetSubMeshCount(static_cast<uint32_t>(subMeshCount), false);
    // Two triangles share the diagonal from corner 0 to corner 2: (0,0), (0,10), (10,10) and
    // (10,10), (10,0), (0,0).
    const uint32_t quad[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < subMeshCount; ++i)
        mesh->SetIndicesWithBounds(quad, 6, static_cast<uint32_t>(i), kMeshTopologyTriangles, true, 0);
    return mesh;
}

void DestroyUITestMesh(Mesh* mesh)
{
    DeleteObjectInstance(mesh);
}

GfxDeviceRecording& UITestDevice()
{
    return *s_UITestDevice;
}

// Catches raised managed exceptions only; other C++ exceptions pass through to the test. When
// nothing is raised, the caller's message string keeps its old content.
std::optional<std::string> CatchUITestException(const std::function<void()>& call, std::string* message)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirException* exception = raised.GetException();
        VelmirClass* klass = VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception));
        // A managed exception may have no message string; that case is reported as empty text.
        if (message != nullptr)
            *message = exception->m_Message != nullptr ? VelmirStringToUTF8(exception->m_Message) : std::string();
        // Joined with a dot, as in "System.NullReferenceException".
        return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass);
    }
    return std::nullopt;
}
