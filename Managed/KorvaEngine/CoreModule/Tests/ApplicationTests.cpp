// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Application.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Application;
using KorvaEngine::BeforeRenderCallbacks;
using KorvaEngine::BeforeRenderOrderBlock;
using KorvaEngine::Display;
using KorvaEngine::GetCoreModuleClasses;

std::vector<std::string> s_ApplicationCalls;
VelmirClass* s_Handlers = nullptr;
VelmirClass* s_TestLogHandler = nullptr;

// The test's handlers, static methods of "Tests.AppHandlers".
bool AnswerTrue()
{
    s_ApplicationCalls.push_back("true");
    return true;
}
bool AnswerFalse()
{
    s_ApplicationCalls.push_back("false");
    return false;
}
bool AnswerRaising()
{
    s_ApplicationCalls.push_back("raise");
    VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), "handler failed");
}
void OnLogMainThread(VelmirString* message, VelmirString* stackTrace, int32_t type)
{
    s_ApplicationCalls.push_back("main:" + VelmirStringToUTF8(message) + "|" + VelmirStringToUTF8(stackTrace) + "|" +
                                 std::to_string(type));
}
void OnLogAnyThread(VelmirString* message, VelmirString*, int32_t type)
{
    s_ApplicationCalls.push_back("any:" + VelmirStringToUTF8(message) + "|" + std::to_string(type));
}
void OnBeforeRender()
{
    // The list is locked while its callbacks run.
    void* arguments[] = {BeforeRenderCallbacks::GetList()};
    VelmirException* exception = nullptr;
    VelmirObject* entered =
        VelmirRuntimeInvoke(FindMethod(VelmirGetBaseClasses().monitor, "IsEntered"), nullptr, arguments, &exception);
    s_ApplicationCalls.push_back(*static_cast<const bool*>(VelmirObjectUnbox(entered)) ? "render:locked" : "render:unlocked");
}
void AddBlockWhileRendering();
void OnQuit()
{
    s_ApplicationCalls.push_back("quit");
}
void OnLowMemory()
{
    s_ApplicationCalls.push_back("low memory");
}

// A log handler standing in for the debug log handler behind DebugLog's logger.
struct TestLogHandler : VelmirObject
{
    void LogFormat(int32_t type, KorvaEngine::Object*, VelmirString* format, VelmirArray*)
    {
        s_ApplicationCalls.push_back("log " + std::to_string(type) + ":" + VelmirStringToUTF8(format));
    }
    void LogException(VelmirException* exception, KorvaEngine::Object*)
    {
        s_ApplicationCalls.push_back("logged exception:" + VelmirStringToUTF8(exception->m_Message));
    }
};

void LoadApplicationTestTypes(VelmirImage* image)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* logType = VelmirClassGetType(GetCoreModuleClasses().logType);
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    s_Handlers = VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "AppHandlers"});
    VelmirClassBuilder(s_Handlers)
        .Method<&AnswerTrue>("AnswerTrue", boolType, {}, kStatic)
        .Method<&AnswerFalse>("AnswerFalse", boolType, {}, kStatic)
        .Method<&AnswerRaising>("AnswerRaising", boolType, {}, kStatic)
        .Method<&OnLogMainThread>("OnLogMainThread", voidType, {{stringType, "m"}, {stringType, "s"}, {logType, "t"}}, kStatic)
        .Method<&OnLogAnyThread>("OnLogAnyThread", voidType, {{stringType, "m"}, {stringType, "s"}, {logType, "t"}}, kStatic)
        .Method<&OnBeforeRender>("OnBeforeRender", voidType, {}, kStatic)
        .Method<&AddBlockWhileRendering>("AddBlockWhileRendering", voidType, {}, kStatic)
        .Method<&OnQuit>("OnQuit", voidType, {}, kStatic)
        .Method<&OnLowMemory>("OnLowMemory", voidType, {}, kStatic);

    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* engineObject = VelmirClassGetType(c.object);
    const VelmirType* objectArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1));
    s_TestLogHandler =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "TestLogHandler", .size = sizeof(TestLogHandler)});
    constexpr uint32_t kVirtual = kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual;
    VelmirClassBuilder(s_TestLogHandler)
        .Method<&TestLogHandler::LogFormat>(
            "LogFormat", voidType, {{logType, "t"}, {engineObject, "c"}, {stringType, "f"}, {objectArray, "a"}}, kVirtual)
        .Method<&TestLogHandler::LogException>("LogException", voidType,
                                               {{VelmirCorlibType(kVelmirCorlibException), "e"}, {engineObject, "c"}}, kVirtual)
        .Implements(c.iLogHandler);
}

VelmirDelegate* Handler(VelmirClass* delegateType, const char* name)
{
    return VelmirDelegateCreate(delegateType, nullptr, FindMethod(s_Handlers, name));
}

VelmirDelegate* Combine(std::initializer_list<VelmirDelegate*> entries)
{
    VelmirDelegate* combined = nullptr;
    for (VelmirDelegate* entry : entries)
        combined = VelmirDelegateCombine(combined, entry);
    return combined;
}

void AddBlock(const char* callbackName)
{
    BeforeRenderOrderBlock block{0, Handler(VelmirGetBaseClasses().action, callbackName)};
    VelmirListAdd(BeforeRenderCallbacks::GetList(), &block);
}

void AddBlockWhileRendering()
{
    s_ApplicationCalls.push_back("adding");
    AddBlock("OnQuit");
}

struct RelativeMouseCall
{
    int32_t x;
    int32_t y;
};
std::vector<RelativeMouseCall> s_RelativeMouseCalls;

int32_t RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* outX, int32_t* outY)
{
    s_RelativeMouseCalls.push_back({x, y});
    *outX = 0;
    *outY = 0;
    return 0;
}

void GetRenderingExt(void* handle, int32_t* width, int32_t* height)
{
    *width = static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)) * 100;
    *height = 7;
}

class ApplicationTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("ApplicationTests.dll", &LoadApplicationTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "ApplicationTests.dll"), nullptr);
        s_ApplicationCalls.clear();
        s_RelativeMouseCalls.clear();
        VelmirAddInternalCall("KorvaEngine.Display::RelativeMouseAtImpl", reinterpret_cast<const void*>(&RelativeMouseAtImpl));
        VelmirAddInternalCall("KorvaEngine.Display::GetRenderingExtImpl", reinterpret_cast<const void*>(&GetRenderingExt));
        // DebugLog's messages come to the test through its logger's handler.
        KorvaEngine::DebugLog::get_logger()->set_logHandler(VelmirObjectNew(s_TestLogHandler));
    }
};

TEST_F(ApplicationTest, WantsToQuitIsTrueWithoutHandlersAndFalseAtTheFirstRefusal)
{
    EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());
    VelmirClass* type = GetCoreModuleClasses().applicationWantsToQuitCallback;
    Application::s_WantsToQuitHandlers =
        Combine({Handler(type, "AnswerTrue"), Handler(type, "AnswerFalse"), Handler(type, "AnswerTrue")});
    EXPECT_FALSE(Application::Internal_ApplicationWantsToQuit());
    EXPECT_EQ(s_ApplicationCalls, (std::vector<std::string>{"true", "false"}));
}

TEST_F(ApplicationTest, ARaisingQuitHandlerIsLoggedAndTheWalkGoesOn)
{
    VelmirClass* type = GetCoreModuleClasses().applicationWantsToQuitCallback;
    Application::s_WantsToQuitHandlers = Combine({Handler(type, "AnswerRaising"), Handler(type, "AnswerTrue")});
    EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());
    EXPECT_EQ(s_ApplicationCalls, (std::vector<std::string>{"raise", "logged exception:handler failed", "true"}));
}

TEST_F(ApplicationTest, LogCallbacksHonourTheMainThreadFlag)
{
    VelmirClass* type = GetCoreModuleClasses().applicationLogCallback;
    // Without handlers nothing happens.
    Application::CallLogCallback(VelmirStringNew("quiet"), VelmirStringNew(""), 3, true);
    EXPECT_TRUE(s_ApplicationCalls.empty());

    Application::s_LogHandlerMainThread = Handler(type, "OnLogMainThread");
    Application::s_LogHandlerAnyThread = Handler(type, "OnLogAnyThread");
    Application::CallLogCallback(VelmirStringNew("a"), VelmirStringNew("trace"), 2, true);
    Application::CallLogCallback(VelmirStringNew("b"), VelmirStringNew("trace"), 0, false);
    EXPECT_EQ(s_ApplicationCalls, (std::vector<std::string>{"main:a|trace|2", "any:a|2", "any:b|0"}));
}

TEST_F(ApplicationTest, QuitAndLowMemoryCallTheirHandlersWhenSet)
{
    Application::CallLowMemory();
    Application::Internal_ApplicationQuit();
    EXPECT_TRUE(s_ApplicationCalls.empty());
    Application::s_LowMemoryHandler = Handler(GetCoreModuleClasses().applicationLowMemoryCallback, "OnLowMemory");
    Application::s_QuittingHandlers =
        Combine({Handler(VelmirGetBaseClasses().action, "OnQuit"), Handler(VelmirGetBaseClasses().action, "OnQuit")});
    Application::CallLowMemory();
    Application::Internal_ApplicationQuit();
    EXPECT_EQ(s_ApplicationCalls, (std::vector<std::string>{"low memory", "quit", "quit"}));
    EXPECT_FALSE(Application::get_isEditor());
}

TEST_F(ApplicationTest, BeforeRenderCallbacksRunUnderTheListLockAndSeeBlocksAddedMeanwhile)
{
    Application::InvokeOnBeforeRender();
    EXPECT_TRUE(s_ApplicationCalls.empty());
    AddBlock("OnBeforeRender");
    BeforeRenderOrderBlock empty{1, nullptr};
    VelmirListAdd(BeforeRenderCallbacks::GetList(), &empty);
    AddBlock("AddBlockWhileRendering");
    Application::InvokeOnBeforeRender();
    // The block added by the third callback runs in the same pass: the count is read at every step.
    EXPECT_EQ(s_ApplicationCalls, (std::vector<std::string>{"render:locked", "adding", "quit"}));
    // The lock is released afterwards.
    s_ApplicationCalls.clear();
    OnBeforeRender();
    EXPECT_EQ(s_ApplicationCalls, (std::vector<std::string>{"render:unlocked"}));
}

VelmirObject* ConsoleOut()
{
    VelmirException* exception = nullptr;
    VelmirObject* out = VelmirRuntimeInvoke(FindMethod(VelmirGetBaseClasses().console, "get_Out"), nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    return out;
}

TEST_F(ApplicationTest, ClassLibraryInitializerInstallsTheLogWriter)
{
    ASSERT_NE(ConsoleOut(), nullptr);
    EXPECT_NE(VelmirObjectGetClass(ConsoleOut()), GetCoreModuleClasses().korvaLogWriter);
    KorvaEngine::ClassLibraryInitializer::Init();
    ASSERT_NE(ConsoleOut(), nullptr);
    EXPECT_EQ(VelmirObjectGetClass(ConsoleOut()), GetCoreModuleClasses().korvaLogWriter);
}

TEST_F(ApplicationTest, BootConfigDataRefusesAZeroAddress)
{
    std::optional<Raised> raised = CatchManaged([] { KorvaEngine::BootConfigData::WrapBootConfigData(nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.ArgumentException");
    EXPECT_EQ(raised->message, KorvaEngine::kBootConfigNullMessage);
    int store = 0;
    EXPECT_EQ(KorvaEngine::BootConfigData::WrapBootConfigData(&store)->m_BootConfigPtr, &store);
}

VelmirArray* Handles(std::initializer_list<uintptr_t> handles)
{
    VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibIntPtr), handles.size());
    uintptr_t index = 0;
    for (uintptr_t handle : handles)
        *static_cast<uintptr_t*>(VelmirArrayAddressAt(array, sizeof(uintptr_t), index++)) = handle;
    return array;
}

Display* DisplayAt(uintptr_t index)
{
    return *static_cast<Display**>(VelmirArrayAddressAt(Display::get_displays(), sizeof(Display*), index));
}

TEST_F(ApplicationTest, ThePlaceholderDisplayIsMainUntilTheEngineSendsAList)
{
    ASSERT_NE(Display::get_main(), nullptr);
    EXPECT_EQ(Display::get_main()->m_DisplayHandle, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(Display::get_displays()), 1u);
    EXPECT_EQ(DisplayAt(0), Display::get_main());

    std::optional<Raised> raised = CatchManaged([] { Display::RecreateDisplayList(nullptr); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");

    Display* placeholder = Display::get_main();
    Display::RecreateDisplayList(Handles({}));
    EXPECT_EQ(Display::get_main(), placeholder);
    EXPECT_EQ(VelmirArrayGetLength(Display::get_displays()), 1u);

    Display::RecreateDisplayList(Handles({0x10, 0x20, 0x30}));
    ASSERT_EQ(VelmirArrayGetLength(Display::get_displays()), 3u);
    for (uintptr_t i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(DisplayAt(i)->m_DisplayHandle), 0x10 * (i + 1));
    EXPECT_EQ(Display::get_main(), DisplayAt(0));
    EXPECT_EQ(DisplayAt(1)->get_renderingWidth(), 0x20 * 100);
    EXPECT_EQ(DisplayAt(1)->get_renderingHeight(), 7);
}

TEST_F(ApplicationTest, RelativeMouseAtTruncatesTowardZero)
{
    const KorvaEngine::Vector3 result = Display::RelativeMouseAt(KorvaEngine::Vector3(10.9f, -3.7f, 0.0f));
    ASSERT_EQ(s_RelativeMouseCalls.size(), 1u);
    EXPECT_EQ(s_RelativeMouseCalls[0].x, 10);
    EXPECT_EQ(s_RelativeMouseCalls[0].y, -3);
    EXPECT_EQ(result.x, 0.0f);
    EXPECT_EQ(result.y, 0.0f);
    EXPECT_EQ(result.z, 0.0f);
}
} // namespace
} // namespace CoreModuleTests
