// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/SmokeTestScripts.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Utilities/BasicString.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace
{
// A serializable class of the behaviour's fields.
struct SmokeTestSettings : VelmirObject
{
    float gravity;
};

// Each field and method here is listed again in LoadSmokeTestScripts with a pointer to the member,
// so a rename, a new type or a new member has to be made in both places.
struct SmokeTestBehaviour : KorvaEngine::ScriptBehaviour
{
    // Fields the level sets (scene text "field" lines), printed at Awake.
    VelmirString* greeting;
    int32_t jumps;
    // Registered below as a one-dimensional array of single-precision floats. Awake reads the
    // elements as raw floats, so the registration and that cast must agree.
    VelmirArray* heights;
    SmokeTestSettings* settings;
    SmokeTestBehaviour* partner;

    void Awake()
    {
        core::string heightList;
        // The null test comes before the length is asked for, so an unset array leaves the list
        // empty. Element i is read at byte 32 + 4 * i of the array object, the third at byte 40.
        // Each entry brings its own leading space, so 1 and 2.5 give " 1.0 2.5" and the message
        // below needs none after "heights".
        for (uint32_t i = 0; heights != nullptr && i < ScriptingArrayLength(heights); ++i)
            heightList += core::FormatString(" %.1f", reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(heights) + 32)[i]);
        PrintConsole("SmokeTestBehaviour: Awake\n");
        // An unset settings object prints gravity 0.0, the same as a stored zero. The partner is
        // compared with this object first, because a level may point the field back at its own
        // component.
        PrintConsole("SmokeTestBehaviour: fields '%s', %d jumps, heights%s, gravity %.1f, partner %s\n",
                     ScriptingStringToCoreString(greeting).c_str(), jumps, heightList.c_str(),
                     settings != nullptr ? settings->gravity : 0.0f, partner == this ? "itself" : partner != nullptr ? "other" : "none");
    }
    void Start()
    {
        PrintConsole("SmokeTestBehaviour: Start\n");
        // The run count in the preferences: written at shutdown, read back by the next run.
        const core::string key("SmokeTest@Runs");
        // A missing key reads as 0, so the first run prints 1; a stored 4 makes this run 5.
        const int32_t runs = PlayerPrefsGetInt(key, 0) + 1;
        PlayerPrefsSetInt(key, runs);
        PrintConsole("SmokeTestBehaviour: run %d\n", runs);
    }
    void Update()
    {
        // One counter for the whole process, not one per object: two behaviours in a level would
        // share the three printed lines.
        static int s_Updates = 0;
        if (++s_Updates <= 3)
            PrintConsole("SmokeTestBehaviour: Update %d\n", s_Updates);
    }
    void OnApplicationQuit() { PrintConsole("SmokeTestBehaviour: OnApplicationQuit\n"); }
};

// Describes both classes to the runtime, which gets this function as a callback from
// RegisterSmokeTestScripts. The settings class is added first, because its type is needed for the
// behaviour's "settings" field.
void LoadSmokeTestScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    VelmirClass* settings = VelmirImageAddClass(image, {.nameSpace = "Korva.SmokeTest", .name = "SmokeTestSettings",
                                                        .size = sizeof(SmokeTestSettings),
                                                        .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(settings).Field("gravity", VelmirCorlibType(kVelmirCorlibSingle), offsetof(SmokeTestSettings, gravity));
    VelmirClass* behaviour = VelmirImageAddClass(image, {.nameSpace = "Korva.SmokeTest", .name = "SmokeTestBehaviour",
                                                         .parent = core.scriptBehaviour, .size = sizeof(SmokeTestBehaviour)});
    // The fields are added after the class exists, which lets "partner" use the behaviour's own
    // type. Each registered type has to match the C++ member's layout, such as Int32 for the
    // int32_t jumps.
    VelmirClassBuilder(behaviour)
        .Field("greeting", VelmirCorlibType(kVelmirCorlibString), &SmokeTestBehaviour::greeting)
        .Field("jumps", VelmirCorlibType(kVelmirCorlibInt32), &SmokeTestBehaviour::jumps)
        .Field("heights", VelmirClassGetType(ScriptingArrayClassOf(VelmirClassFromType(VelmirCorlibType(kVelmirCorlibSingle)), 1)),
               &SmokeTestBehaviour::heights)
        .Field("settings", VelmirClassGetType(settings), &SmokeTestBehaviour::settings)
        .Field("partner", VelmirClassGetType(behaviour), &SmokeTestBehaviour::partner)
        .Method<&SmokeTestBehaviour::Awake>("Awake", voidType, {})
        .Method<&SmokeTestBehaviour::Start>("Start", voidType, {})
        .Method<&SmokeTestBehaviour::Update>("Update", voidType, {})
        .Method<&SmokeTestBehaviour::OnApplicationQuit>("OnApplicationQuit", voidType, {});
}
} // namespace

void RegisterSmokeTestScripts()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the registration, so the assembly is handed over once however often this function
    // is called.
    registered = true;
    VelmirRegisterAssembly(kSmokeTestAssembly, &LoadSmokeTestScripts);
}
