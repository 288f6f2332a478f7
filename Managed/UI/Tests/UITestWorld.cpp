// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_managed_ui_tests (UITestWorld.h), started once as a global test environment. The scripting
// runtime's collector is initialised by the executable's start-up step (korva_velmir_test_startup).
#include "Managed/UI/Tests/UITestWorld.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Tests/PhysicsScriptingClasses.h"
#include "Runtime/Export/PhysicsBindings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/PlatformClock.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestMain.h"
#include "Runtime/Transform/Transform.h"

namespace UITests
{
namespace
{
std::vector<std::string> s_Calls;
std::vector<KorvaEngine::Color> s_Colors;
std::vector<float> s_Floats;
int s_ProfilerSamples = 0;
double s_ClockSeconds = 0.0;

double WorldClock()
{
    return s_ClockSeconds;
}

void WorldProfilerSample(int32_t)
{
    ++s_ProfilerSamples;
}

void Note(int32_t id, const std::string& call)
{
    s_Calls.push_back(std::to_string(id) + ":" + call);
}

[[noreturn]] void RaiseTestFailure(const char* what)
{
    VelmirBaseRaise(VelmirGetBaseClasses().invalidOperationException, what);
}

void LoadUITestAssembly(VelmirImage* image)
{
    using namespace KorvaEngine;
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const KorvaUI::UIClasses& u = KorvaUI::GetUIClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* passType = VelmirClassGetType(u.rebuildPass);
    constexpr uint32_t kImplementation = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                         kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;

    VelmirClass* element = VelmirImageAddClass(
        image, {.nameSpace = kUITestNamespace, .name = "TestElement", .parent = c.scriptBehaviour, .size = sizeof(TestElement)});
    VelmirClassBuilder(element)
        .Field("m_Id", intType, &TestElement::m_Id)
        .Field("m_Mode", intType, &TestElement::m_Mode)
        .Field("m_Other", objectType, &TestElement::m_Other)
        .Method<&TestElement::Rebuild>("Rebuild", voidType, {{passType, "executing"}}, kImplementation)
        .Method<&TestElement::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kImplementation)
        .Method<&TestElement::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kImplementation)
        .Method<&TestElement::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kImplementation)
        .Method<&TestElement::IsDestroyed>("IsDestroyed", boolType, {}, kImplementation)
        .Implements(u.canvasElement);

    VelmirClass* plain =
        VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TestPlainElement", .size = sizeof(TestPlainElement)});
    VelmirClassBuilder(plain)
        .Field("m_Id", intType, &TestPlainElement::m_Id)
        .Method<&TestPlainElement::Rebuild>("Rebuild", voidType, {{passType, "executing"}}, kImplementation)
        .Method<&TestPlainElement::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kImplementation)
        .Method<&TestPlainElement::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kImplementation)
        .Method<&TestPlainElement::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kImplementation)
        .Method<&TestPlainElement::IsDestroyed>("IsDestroyed", boolType, {}, kImplementation)
        .Implements(u.canvasElement);

    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TestClipper", .size = sizeof(TestClipper)}))
        .Field("m_Calls", intType, &TestClipper::m_Calls)
        .Method<&TestClipper::ApplyClipping>("ApplyClipping", voidType, {}, kImplementation)
        .Implements(u.clipProvider);

    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TweenListener", .size = sizeof(VelmirObject)}))
        .Method<&TweenListener::OnColor>("OnColor", voidType, {{VelmirClassGetType(c.color), "color"}},
                                           kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic)
        .Method<&TweenListener::OnFloat>("OnFloat", voidType, {{VelmirCorlibType(kVelmirCorlibSingle), "value"}},
                                           kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);

    const VelmirType* rectType = VelmirClassGetType(c.rect);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TestMask", .size = sizeof(TestMask)}))
        .Field("m_Rect", rectType, &TestMask::m_Rect)
        .Method<&TestMask::get_canvasRect>("get_canvasRect", rectType, {});
}

class UIEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartPhysicsScriptingClasses();
        KorvaUI::RegisterUIAssembly();
        VelmirRegisterAssembly(kUITestAssembly, &LoadUITestAssembly);
        RegisterPhysicsBindings();
        const char* const arguments[] = {""};
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaUI::kUIAssembly), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), kUITestAssembly), nullptr);
        // The UI profiler's samples are counted (after the start, which registers the engine's bindings).
        VelmirAddInternalCall("KorvaEngine.UISystemProfilerApi::BeginSample(KorvaEngine.UISystemProfilerApi/SampleType)",
                              reinterpret_cast<const void*>(&WorldProfilerSample));
        VelmirAddInternalCall("KorvaEngine.UISystemProfilerApi::EndSample(KorvaEngine.UISystemProfilerApi/SampleType)",
                              reinterpret_cast<const void*>(&WorldProfilerSample));
    }
    void TearDown() override
    {
        SetPlatformTimeSource(nullptr);
        StopPhysicsScriptingWorld();
    }
};

template <class T> T* WorldCreateManager()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void TestElement::Rebuild(int32_t pass)
{
    Note(m_Id, "rebuild" + std::to_string(pass));
    if ((m_Mode & kTestElementThrowInRebuild) != 0)
        RaiseTestFailure("rebuild failed");
    if ((m_Mode & kTestElementQueueOtherInPass1) != 0 && pass == 1)
        KorvaUI::CanvasRebuildRegistry::TryRegisterForLayoutRebuild(m_Other);
    if ((m_Mode & kTestElementQueueOtherGraphic) != 0 && (pass == 0 || pass == 3))
        Note(m_Id, std::string("graphicQueued") + (KorvaUI::CanvasRebuildRegistry::TryRegisterForGraphicRebuild(m_Other) ? "1" : "0"));
}

KorvaEngine::Transform* TestElement::GetTransform()
{
    return get_transform();
}

void TestElement::LayoutRebuildFinished()
{
    Note(m_Id, "layoutDone");
    if ((m_Mode & kTestElementThrowInLayoutFinished) != 0)
        RaiseTestFailure("layout done failed");
}

void TestElement::GraphicRebuildFinished()
{
    Note(m_Id, "graphicDone");
    if ((m_Mode & kTestElementThrowInGraphicFinished) != 0)
        RaiseTestFailure("graphic done failed");
}

bool TestElement::IsDestroyed()
{
    if ((m_Mode & kTestElementThrowInIsDestroyed) != 0)
        RaiseTestFailure("destroyed query failed");
    return !KorvaUI::IsAlive(this);
}

void TestPlainElement::Rebuild(int32_t pass)
{
    Note(m_Id, "rebuild" + std::to_string(pass));
}

void TestPlainElement::LayoutRebuildFinished()
{
    Note(m_Id, "layoutDone");
}

void TestPlainElement::GraphicRebuildFinished()
{
    Note(m_Id, "graphicDone");
}

void TweenListener::OnColor(KorvaEngine::Color color)
{
    s_Colors.push_back(color);
}

void TweenListener::OnFloat(float value)
{
    s_Floats.push_back(value);
}

std::vector<KorvaEngine::Color>& UITestColors()
{
    return s_Colors;
}

std::vector<float>& UITestFloats()
{
    return s_Floats;
}

VelmirDelegate* UITestColorListener()
{
    const VelmirType* color = VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().color);
    VelmirClass* action = VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {color});
    return VelmirDelegateCreate(action, nullptr, KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnColor"));
}

VelmirDelegate* UITestFloatListener()
{
    VelmirClass* action = VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1],
                                                   {VelmirCorlibType(kVelmirCorlibSingle)});
    return VelmirDelegateCreate(action, nullptr, KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnFloat"));
}

std::vector<std::string>& UITestCalls()
{
    return s_Calls;
}

int UITestProfilerSamples()
{
    return s_ProfilerSamples;
}

VelmirClass* UITestClass(const char* nameSpace, const char* name)
{
    const char* assembly = std::string(nameSpace) == kUITestNamespace ? kUITestAssembly : KorvaUI::kUIAssembly;
    VelmirAssembly* opened = VelmirDomainAssemblyOpen(VelmirDomainGet(), assembly);
    return VelmirClassFromName(VelmirAssemblyGetImage(opened), nameSpace, name);
}

void UITest::SetUp()
{
    InitializeJobSystem(2);
    s_ClockSeconds = 0.0;
    SetPlatformTimeSource(&WorldClock);
    m_Physics = WorldCreateManager<PhysicsManager>();
    SetManagerInTable(kManagerPhysics, m_Physics);
    m_Time = WorldCreateManager<TimeManager>();
    SetManagerInTable(kManagerTime, m_Time);
    m_Time->ResetTime(true);
    m_Calls = WorldCreateManager<DelayedCallManager>();
    SetManagerInTable(kManagerDelayedCall, m_Calls);
    m_Scripts = WorldCreateManager<ScriptAssemblyManager>();
    dynamic_array<core::string> names(kMemTempAlloc);
    dynamic_array<int32_t> types(kMemTempAlloc);
    for (const char* name : {KorvaEngine::kEngineFacadeAssembly, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kPhysicsModuleAssembly,
                             KorvaEngine::kUIModuleAssembly, KorvaEngine::kTextRenderingModuleAssembly})
    {
        names.push_back(core::string(name));
        types.push_back(2);
    }
    for (const char* name : {KorvaUI::kUIAssembly, kUITestAssembly})
    {
        names.push_back(core::string(name));
        types.push_back(1);
    }
    m_Scripts->SetAssemblyList(names, types);
    {
        // The engine's assemblies here lack classes that other subsystems bring; their lookups log.
        LogCapture log;
        m_Scripts->AwakeAfterLoad(0);
    }
    s_Calls.clear();
    s_Colors.clear();
    s_Floats.clear();
    s_ProfilerSamples = 0;
    KorvaEngine::Canvas::willRenderCanvases = nullptr;
    KorvaUI::CanvasRebuildRegistry::Reset();
    KorvaUI::ClipProviderRegistry::Reset();
    KorvaUI::ListRecycler::Reset();
}

void UITest::TearDown()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
            DestroyObjectWithRules(object, true);
    m_Objects.clear();
    m_Calls->ClearAll();
    dynamic_array<Object*> scripts(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<ScriptAsset>(), scripts, false);
    for (Object* script : scripts)
        DeleteObjectInstance(script);
    KorvaEngine::Canvas::willRenderCanvases = nullptr;
    KorvaUI::CanvasRebuildRegistry::Reset();
    KorvaUI::ClipProviderRegistry::Reset();
    KorvaUI::ListRecycler::Reset();
    SetManagerInTable(kManagerDelayedCall, nullptr);
    DeleteObjectInstance(m_Calls);
    DeleteObjectInstance(m_Scripts);
    SetManagerInTable(kManagerPhysics, nullptr);
    DeleteObjectInstance(m_Physics);
    SetManagerInTable(kManagerTime, nullptr);
    DeleteObjectInstance(m_Time);
    SetPlatformTimeSource(nullptr);
    ShutdownJobSystem();
    CleanupJobSystem();
}

GameObject* UITest::Make(const char* name, GameObject* parent)
{
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
    m_Objects.push_back(object->GetInstanceID());
    if (parent != nullptr)
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))
            ->SetParent(static_cast<Transform*>(parent->FindComponentOfType(TypeOf<Transform>())), false);
    return object;
}

VelmirObject* UITest::AddScript(GameObject& gameObject, VelmirClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptAsset* script = CreateScriptAssetForClass(klass);
    ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(
        Object::CreateByType(TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentNoAwake(behaviour);
    behaviour->SetScript(script->GetInstanceID());
    behaviour->AwakeAfterLoad(0);
    return reinterpret_cast<VelmirObject*>(behaviour->GetInstance());
}

VelmirObject* UITest::Wrap(const void* object)
{
    return reinterpret_cast<VelmirObject*>(GetOrCreateScriptingWrapper(const_cast<Object*>(static_cast<const Object*>(object))));
}

void UITest::Destroy(GameObject* gameObject)
{
    DestroyObjectWithRules(gameObject, true);
}

void UITest::AdvanceClockTo(double seconds)
{
    s_ClockSeconds = seconds;
    m_Time->Update();
}

void UITest::Frame(double seconds)
{
    AdvanceClockTo(seconds);
    m_Calls->Update(kRunDynamicFrameRate);
}
} // namespace UITests

void TestStartupBeforeTests()
{
    testing::AddGlobalTestEnvironment(new UITests::UIEnvironment);
}
