// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/SocialCheckScripts.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
using namespace KorvaEngine::SocialPlatforms;

// Runs a chain of Game Center calls from one script component, each step started by the answer to
// the one before. Start asks for the sign-in, OnSignedIn asks for the leaderboard's scores,
// OnScores sends the reports, and their answers arrive in OnReported. Update works beside that
// chain and asks for the screenshots on a fixed frame, whatever the sign-in answers. The three
// callbacks are static, so what the steps share is the set of method handles that the loader fills
// while it adds the class, before an instance of it can exist.
constexpr char kSocialCheckLeaderboard[] = "korva.total";
constexpr char kSocialCheckAchievement[] = "korva.first";
constexpr int64_t kSocialCheckScore = 1234;
constexpr int32_t kSocialCheckCaptureFrame = 10;

// Handles of the registered callbacks, null until LoadSocialCheckScripts has run. A delegate is
// made from the runtime's method record, not from a C++ function pointer, so these are kept for
// later use.
const VelmirMethod* s_OnSignedIn = nullptr;
const VelmirMethod* s_OnScores = nullptr;
const VelmirMethod* s_OnReported = nullptr;

// The target is null because the callbacks are static. `type` must be the delegate class whose
// parameters match those of `method`, such as a bool and a string for OnSignedIn.
VelmirDelegate* SocialCheckCallback(VelmirClass* type, const VelmirMethod* method)
{
    return VelmirDelegateCreate(type, nullptr, method);
}

struct SocialCheckReporter : KorvaEngine::ScriptBehaviour
{
    int32_t frame;

    void Start()
    {
        const KorvaEngine::GameCenterModuleClasses& g = KorvaEngine::GetGameCenterModuleClasses();
        PrintConsole("SocialCheck: signing in\n");
        ActiveSocialPlatform::get_Instance()->AuthenticateWithError(SocialService::GetLocalPlayer(),
                                                                    SocialCheckCallback(g.authenticationCallback, s_OnSignedIn));
    }

    void Update()
    {
        // The count goes up before the test, and the test is for equality, so calls 1 to 9 return,
        // call 10 asks for the pictures and call 11 onwards returns again.
        if (++frame != kSocialCheckCaptureFrame)
            return;
        // The path with ".." goes first, so the run also shows that a valid request still works
        // after it. The line printed below tells that both were asked for, not how they ended.
        KorvaEngine::ScreenCapture::CaptureScreenshot(VelmirStringNew("../escape.png"), 2);
        KorvaEngine::ScreenCapture::CaptureScreenshot(VelmirStringNew("shot.png"), 2);
        PrintConsole("SocialCheck: screenshot asked for\n");
    }

    static void OnSignedIn(bool success, VelmirString* error)
    {
        // `error` may be null, so the separator and the text are each chosen by a test: a failure
        // with the error "x" prints "signed in false x", a success without one ends after "true".
        // The converted string lives until the call ends, which keeps its c_str() valid.
        PrintConsole("SocialCheck: signed in %s%s%s\n", success ? "true" : "false", error != nullptr ? " " : "",
                     error != nullptr ? VelmirStringToUTF8(error).c_str() : "");
        if (!success)
            return;
        const KorvaEngine::GameCenterModuleClasses& g = KorvaEngine::GetGameCenterModuleClasses();
        ActiveSocialPlatform::get_Instance()->LoadScores(VelmirStringNew(kSocialCheckLeaderboard),
                                                         SocialCheckCallback(g.leaderboardScoresCallback, s_OnScores));
    }

    static void OnScores(VelmirArray* scores)
    {
        const KorvaEngine::GameCenterModuleClasses& g = KorvaEngine::GetGameCenterModuleClasses();
        bool reported = false;
        // A null array counts as an empty leaderboard, so the score is then reported. Once a match
        // is found the remaining entries are no longer read: the values 900, 1234, 50 give false,
        // true, true.
        for (uintptr_t i = 0; scores != nullptr && i < VelmirArrayGetLength(scores); ++i)
            reported = reported || static_cast<LeaderboardScore*>(ReferenceAt(scores, i))->get_value() == kSocialCheckScore;
        if (reported)
            PrintConsole("SocialCheck: the score is reported already\n");
        else
            SocialService::ReportScore(kSocialCheckScore, VelmirStringNew(kSocialCheckLeaderboard),
                                       SocialCheckCallback(g.successCallback, s_OnReported));
        // Stands outside the branch, so the achievement is sent whether or not the score was. Both
        // reports share OnReported, so their printed answers look the same.
        SocialService::ReportProgress(VelmirStringNew(kSocialCheckAchievement), 100.0,
                                      SocialCheckCallback(g.successCallback, s_OnReported));
    }

    static void OnReported(bool success) { PrintConsole("SocialCheck: report answered %s\n", success ? "true" : "false"); }
};

void LoadSocialCheckScripts(VelmirImage* image)
{
    // Opened before its class table is read below, as the callback types and the leaderboard score
    // class come from that assembly.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kGameCenterModuleAssembly);
    const KorvaEngine::GameCenterModuleClasses& g = KorvaEngine::GetGameCenterModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    VelmirClass* reporter = VelmirImageAddClass(image, {.nameSpace = "Korva.SocialCheck",
                                                        .name = "Reporter",
                                                        .parent = KorvaEngine::GetCoreModuleClasses().scriptBehaviour,
                                                        .size = sizeof(SocialCheckReporter)});
    VelmirClassBuilder builder(reporter);
    builder.Field("frame", VelmirCorlibType(kVelmirCorlibInt32), &SocialCheckReporter::frame, kVelmirFieldAttributePrivate)
        .Method<&SocialCheckReporter::Start>("Start", voidType, {})
        .Method<&SocialCheckReporter::Update>("Update", voidType, {})
        .Method<&SocialCheckReporter::OnSignedIn>(
            "OnSignedIn", voidType, {{boolType, "success"}, {VelmirCorlibType(kVelmirCorlibString), "error"}}, kStatic);
    // GetLastMethod gives the method added last, so each handle must be read straight after its
    // own Method call. Another method added in between would end up in the handle.
    s_OnSignedIn = builder.GetLastMethod();
    builder.Method<&SocialCheckReporter::OnScores>(
        "OnScores", voidType, {{VelmirClassGetType(VelmirArrayClassGet(g.leaderboardScore, 1)), "scores"}}, kStatic);
    s_OnScores = builder.GetLastMethod();
    builder.Method<&SocialCheckReporter::OnReported>("OnReported", voidType, {{boolType, "success"}}, kStatic);
    s_OnReported = builder.GetLastMethod();
}
} // namespace

void RegisterSocialCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kSocialCheckAssembly, &LoadSocialCheckScripts);
}
