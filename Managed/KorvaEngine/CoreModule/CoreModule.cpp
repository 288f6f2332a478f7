// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"

#include "Managed/KorvaEngine/CoreModule/CommandBuffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GUILayer.h"
#include "Managed/KorvaEngine/CoreModule/RenderPipelineManager.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/SpriteAtlas.h"
#include "Managed/KorvaEngine/CoreModule/SupportedRenderingFeatures.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/DefaultPlayerLoopStepTypes.h"
#include "Runtime/Threads/Thread.h"

namespace KorvaEngine
{
namespace
{
// Registers the engine's managed assemblies with the scripting runtime and keeps the table of
// their classes. RegisterCoreModuleAssembly hands over loader functions; when the core image is
// loaded, LoadCoreModule resets the table and lets each group of classes register in turn. Other
// modules come in through RegisterModuleAssemblyOnce, which puts the core assemblies first, and
// can build their enums with AddModuleEnum. Everything shares this one table, which
// GetCoreModuleClasses exposes read-only.
CoreModuleClasses s_CoreModuleClasses;

// The marker classes of the default player loop, as the engine's step table names them: a class per phase in
// KorvaEngine.Experimental.PlayerLoop and, nested in it, a class per step ("EarlyUpdate/ClearLines" is ClearLines
// nested in EarlyUpdate). Scripts name steps by these types; the engine looks its steps up by them.
void RegisterCorePlayerLoopClasses(VelmirImage* image)
{
    constexpr const char kNamespace[] = "KorvaEngine.Experimental.PlayerLoop";
    for (int phaseIndex = 0; phaseIndex < kPlayerLoopPhaseCount; ++phaseIndex)
    {
        const PlayerLoopPhaseRange& phase = GetDefaultPlayerLoopPhase(static_cast<PlayerLoopPhase>(phaseIndex));
        // The phase class must exist before the inner loop, since each step names it as its
        // declaring class.
        VelmirClass* phaseClass = VelmirImageAddClass(
            image,
            {.nameSpace = kNamespace, .name = phase.name, .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
        // Steps of all phases share one index range, and a phase owns a contiguous slice of it. A
        // phase with firstIndex 10 and stepCount 3 covers steps 10, 11 and 12; one with no steps
        // gets only its own class.
        for (int step = phase.firstIndex; step < phase.firstIndex + phase.stepCount; ++step)
        {
            // Skips the phase prefix: in "EarlyUpdate/ClearLines" the slash is at offset 11, so
            // the name starts at offset 12. Every step name in the table must contain a slash,
            // because strchr returns null without one.
            const char* stepName = std::strchr(GetDefaultPlayerLoopStepName(step), '/') + 1;
            VelmirImageAddClass(image, {.nameSpace = kNamespace,
                                        .name = stepName,
                                        .declaringClass = phaseClass,
                                        .flags = kVelmirTypeAttributeNestedPublic | kVelmirTypeAttributeSealed});
        }
    }
}

void LoadCoreModule(VelmirImage* image)
{
    // A fresh struct nulls every pointer left from an earlier load, so no group can pick up a
    // class of the previous image.
    s_CoreModuleClasses = CoreModuleClasses{};
    s_CoreModuleClasses.image = image;
    // The order matters: a group may use classes that earlier groups stored in the table, as the
    // command buffer classes do with the camera and rendering ones. A new group belongs after
    // everything it refers to.
    RegisterCoreObjectClasses(image, s_CoreModuleClasses);
    RegisterCoreMathClasses(image, s_CoreModuleClasses);
    RegisterCoreGeometryClasses(image, s_CoreModuleClasses);
    RegisterCoreSpriteClasses(image, s_CoreModuleClasses);
    RegisterCoreSpriteAtlasClasses(image, s_CoreModuleClasses);
    RegisterCoreCoroutineClasses(image, s_CoreModuleClasses);
    RegisterCoreInputClasses(image, s_CoreModuleClasses);
    RegisterCoreLoggingClasses(image, s_CoreModuleClasses);
    RegisterCoreTransformClasses(image, s_CoreModuleClasses);
    RegisterCorePreferenceClasses(image, s_CoreModuleClasses);
    RegisterCorePlayableClasses(image, s_CoreModuleClasses);
    RegisterCoreGameObjectClasses(image, s_CoreModuleClasses);
    RegisterCorePlayableAssetClasses(image, s_CoreModuleClasses);
    RegisterCoreCameraClasses(image, s_CoreModuleClasses);
    RegisterCoreRenderingClasses(image, s_CoreModuleClasses);
    RegisterCoreSceneRenderingClasses(image, s_CoreModuleClasses);
    RegisterCoreSpriteTextureMembers(s_CoreModuleClasses);
    RegisterCommandBufferClasses(image, s_CoreModuleClasses);
    RegisterCoreRenderPipelineClasses(image, s_CoreModuleClasses);
    RegisterCoreRenderPipelineManagerClasses(image, s_CoreModuleClasses);
    RegisterCoreGUILayerClasses(image, s_CoreModuleClasses);
    RegisterCoreAttributeClasses(image, s_CoreModuleClasses);
    RegisterCoreBindingAttributeClasses(image);
    RegisterCoreEventClasses(image, s_CoreModuleClasses);
    RegisterCoreApplicationClasses(image, s_CoreModuleClasses);
    RegisterCorePlatformClasses(image, s_CoreModuleClasses);
    RegisterCoreConnectionClasses(image, s_CoreModuleClasses);
    // Receives only the image: the marker classes are not kept in the table and have to be found
    // by name.
    RegisterCorePlayerLoopClasses(image);
}

// The base library exceptions the engine API raises that the runtime does not register itself. Another
// loader of the base library may have added them first.
void LoadBaseLibraryExceptions(VelmirImage* image)
{
    if (VelmirClassFromName(image, "System", "IndexOutOfRangeException") == nullptr)
    {
        // Deriving from SystemException lets script handlers for that base catch it too. The size
        // is that of VelmirException because the class adds no fields.
        VelmirImageAddClass(
            image, {.nameSpace = "System",
                    .name = "IndexOutOfRangeException",
                    .parent = VelmirGetCorlibClass(kVelmirCorlibSystemException),
                    .size = sizeof(VelmirException),
                    .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed | kVelmirTypeAttributeSerializable});
    }
}
// The facade carries no classes of its own.
void LoadEngineFacade(VelmirImage*) {}
} // namespace

void RegisterCoreModuleAssembly()
{
    // The flag below is a plain bool without a lock, so calls have to stay on one thread.
    KORVA_ASSERT_MAIN_THREAD();
    static bool registered = false;
    if (registered)
        return;
    // Set before the registrations, so a nested call would return at once instead of registering
    // the assemblies twice.
    registered = true;
    // These calls pass on loader functions without running them here; the class table is filled
    // when LoadCoreModule runs.
    VelmirRegisterAssembly("mscorlib.dll", &LoadBaseLibraryExceptions);
    VelmirRegisterAssembly(kCoreModuleAssembly, &LoadCoreModule);
    VelmirRegisterAssembly(kEngineFacadeAssembly, &LoadEngineFacade);
}

VelmirClass* AddModuleEnum(VelmirImage* image, const char* nameSpace, const char* name,
                           std::initializer_list<std::pair<const char*, int64_t>> members)
{
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = nameSpace, .name = name, .kind = kVelmirClassKindEnum});
    // Members are added in list order with the values given. {{"Off", 0}, {"On", 1}} makes two
    // members; repeated names or values are not checked here.
    for (const auto& [member, value] : members)
        VelmirEnumAddMember(klass, member, value);
    return klass;
}

void RegisterModuleAssemblyOnce(const char* fileName, void (*loader)(VelmirImage* image))
{
    KORVA_ASSERT_MAIN_THREAD();
    // A handful of module assemblies: a list of the names already registered is enough.
    static std::vector<std::string> registered;
    // Compares the text of the names, case included, not the pointers. Registering "A.dll",
    // "B.dll" and "A.dll" again adds two entries, and the loader passed with the third call is
    // ignored.
    if (std::find(registered.begin(), registered.end(), fileName) != registered.end())
        return;
    registered.emplace_back(fileName);
    // Its own flag makes this cheap to repeat, so a module need not care whether the core
    // assemblies are already registered.
    RegisterCoreModuleAssembly();
    VelmirRegisterAssembly(fileName, loader);
}

const CoreModuleClasses& GetCoreModuleClasses()
{
    // Returns a reference to the table itself. A kept reference sees the classes of a later load,
    // whereas a class pointer copied out of it would still belong to the earlier one.
    return s_CoreModuleClasses;
}
} // namespace KorvaEngine
