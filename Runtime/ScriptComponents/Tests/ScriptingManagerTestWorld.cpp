// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"

#include "Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.h"
#include "Runtime/ScriptComponents/Tests/ScriptingTestBehaviour.h"

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Resources/ResourcesRegistration.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

#include <cstring>

namespace ScriptingManagerTests
{
namespace
{
// Stands in for the engine's managed assemblies so the scripting manager's tests can run against
// small, known classes. Native functions play the managed helpers and note their calls in this one
// shared record, while a loader per assembly fills an image with classes. A global test
// environment registers the loaders and only then starts the root domain. The fixture clears the
// record and creates a manager before each test. That manager has no assembly list from the
// fixture, so a test passes it to one of the list functions first.
ManagedCalls s_Calls;

// The runtime's object header followed by one pointer. Its size is handed to the class
// registrations below, so a field added here also grows the managed instances of those classes.
struct EngineObject : VelmirObject
{
    void* m_CachedPtr;
};

void InitializeSynchronizationContext()
{
    ++s_Calls.initializeSynchronizationContext;
}

void ExecuteTasks()
{
    ++s_Calls.executeTasks;
}

void RegisterUECatcher()
{
    ++s_Calls.registerUECatcher;
}

// Keeps the folder as UTF-8 text in a std::string, so tests can compare it after the managed
// string is gone.
void SetProjectFolder(VelmirString* folder)
{
    s_Calls.projectFolder = VelmirStringToUTF8(folder);
}

bool WantsToQuit()
{
    // The answer starts as true after each reset. A test that wants the quit refused sets it to
    // false through GetManagedCalls first.
    return s_Calls.wantsToQuitAnswer;
}

void ApplicationQuit()
{
    // Raises on each call and records nothing, so a caller of Internal_ApplicationQuit meets a
    // managed ArgumentException instead of a normal return.
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", "quit refused"));
}

int32_t GetDefaultExecutionOrderFor(VelmirObject* type)
{
    // Two distinct answers show whether a type object arrived: 42 for a non-null type, -1 for
    // null.
    return type != nullptr ? 42 : -1;
}

void StartupRun()
{
    s_Calls.startupMethods.push_back("Run");
}

void StartupInherited()
{
    s_Calls.startupMethods.push_back("Inherited");
}

void StartupThrow()
{
    // The name is recorded before the raise. With the order swapped the exception would leave the
    // function first, and the list would not show that the method ran.
    s_Calls.startupMethods.push_back("Throw");
    VelmirRaiseException(
        VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidOperationException", "start-up failed"));
}

// Adds no classes, so a search of this image finds nothing of its own and has to go on to another
// assembly.
void LoadFacade(VelmirImage*) {}

// Builds the core image from the bottom of the hierarchy up: a parent is passed as the class
// pointer its own registration returned, so Object comes before Component, and Component before
// Transform and ScriptBehaviour.
void LoadCoreModule(VelmirImage* image)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* typeType = VelmirCorlibType(kVelmirCorlibType);
    // Public static, as the helpers bound below are free functions that take no instance.
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;

    VelmirClass* object =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(EngineObject)});
    VelmirClass* component = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Component", .parent = object, .size = sizeof(EngineObject)});
    VelmirImageAddClass(image,
                        {.nameSpace = "KorvaEngine", .name = "Transform", .parent = component, .size = sizeof(EngineObject)});
    VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "TextAsset", .parent = object, .size = sizeof(EngineObject)});
    VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ScriptBehaviour", .parent = component, .size = sizeof(EngineObject)});
    VelmirImageAddClass(image,
                        {.nameSpace = "KorvaEngine", .name = "ScriptableObject", .parent = object, .size = sizeof(EngineObject)});
    VelmirImageAddClass(image,
                        {.nameSpace = "KorvaEngine", .name = "RenderTexture", .parent = object, .size = sizeof(EngineObject)});
    // Named like a native type but no engine object: never mapped.
    VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "GameObject"});

    // Each helper class gets its methods by binding a native function to a managed name and
    // signature. The names have to match the rows of the core slot table letter by letter, or the
    // slot stays null.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "KorvaSynchronizationContext"}))
        .Method<&InitializeSynchronizationContext>("InitializeSynchronizationContext", voidType, {}, kStatic)
        .Method<&ExecuteTasks>("ExecuteTasks", voidType, {}, kStatic);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "UnhandledExceptionHandler"}))
        .Method<&RegisterUECatcher>("RegisterUECatcher", voidType, {}, kStatic);
    // Only SetProjectFolder is given. The other StackTraceUtility rows of the core slot table find
    // no method here.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "StackTraceUtility"}))
        .Method<&SetProjectFolder>("SetProjectFolder", voidType, {{stringType, "folder"}}, kStatic);
    // Internal_ApplicationWantsToQuit and Internal_ApplicationQuit only: the other Application slots stay empty.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Application"}))
        .Method<&WantsToQuit>("Internal_ApplicationWantsToQuit", boolType, {}, kStatic)
        .Method<&ApplicationQuit>("Internal_ApplicationQuit", voidType, {}, kStatic);
    // The parameter is declared as System.Type, which reaches the native function as a plain
    // VelmirObject pointer.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "AttributeHelperEngine"}))
        .Method<&GetDefaultExecutionOrderFor>("GetDefaultExecutionOrderFor", intType, {{typeType, "klass"}}, kStatic);

    // Kept in a variable because the nested step class needs it as its declaring class.
    VelmirClass* earlyUpdate =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Experimental.PlayerLoop", .name = "EarlyUpdate"});
    // Nested in EarlyUpdate rather than placed beside it, so that the slot name
    // "EarlyUpdate/ClearLines" can be resolved. The other steps of the player loop have no class
    // in this image.
    VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Experimental.PlayerLoop",
                                .name = "ClearLines",
                                .declaringClass = earlyUpdate,
                                .flags = kVelmirTypeAttributeNestedPublic});
    ScriptBehaviourTests::AddCoreModuleCoroutineClasses(image);
}

void LoadTestModule(VelmirImage* image)
{
    VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "TestOnlyClass"});
    // Start-up methods of the runtime-initialize-on-load lists: one inherited from a base class, one that throws.
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
    // Inherited sits on the base class alone. StartupHooks gets only Run and Throw, so a search
    // for Inherited that starts at StartupHooks has to climb to the parent.
    VelmirClass* startupBase = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "StartupBase"});
    VelmirClassBuilder(startupBase).Method<&StartupInherited>("Inherited", voidType, {}, kStatic);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "StartupHooks", .parent = startupBase}))
        .Method<&StartupRun>("Run", voidType, {}, kStatic)
        .Method<&StartupThrow>("Throw", voidType, {}, kStatic);
}

void LoadGame(VelmirImage* image)
{
    // Has neither a parent nor a size given, so Player is a plain class and not a ScriptBehaviour.
    VelmirImageAddClass(image, {.nameSpace = "Game", .name = "Player"});
}

// Script classes with message methods; their bodies never run, the caches only look at their signatures.
struct ScriptMirror : EngineObject
{
    // These members supply only the native side of a signature: the return type and parameters fit
    // the managed types declared beside them, so one member can serve several messages.
    void Plain() {}
    VelmirObject* Routine() { return nullptr; }
    void TakeInt(int32_t) {}
    void TakeInts(int32_t, int32_t) {}
    void TakeString(VelmirString*) {}
    void TakeObjects(VelmirObject*, VelmirObject*) {}
    void TakeAudio(VelmirArray*, int32_t) {}
};

// Lists the core module first, so its classes are there to derive from.
void LoadGameScripts(VelmirImage* image)
{
    // Opens the core module by name in the current domain, so that assembly must already be
    // registered and the domain must exist when this loader runs.
    VelmirImage* coreModule =
        ScriptingAssemblyGetImage(ScriptingDomainOpenAssembly(ScriptingGetCurrentDomain(), "KorvaEngine.CoreModule.dll"));
    VelmirClass* behaviour = VelmirClassFromName(coreModule, "KorvaEngine", "ScriptBehaviour");
    VelmirClass* scriptableObject = VelmirClassFromName(coreModule, "KorvaEngine", "ScriptableObject");
    const VelmirType* renderTexture = VelmirClassGetType(VelmirClassFromName(coreModule, "KorvaEngine", "RenderTexture"));
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* enumerator =
        VelmirClassGetType(VelmirClassFromName(VelmirGetCorlib(), "System.Collections", "IEnumerator"));
    // The managed float[]: a one-dimensional array class over System.Single, used as the first
    // parameter of a well-formed OnAudioFilterRead.
    const VelmirType* floats = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibSingle), 1));
    // Shared shape of the script classes: namespace Game, the given parent and public by default.
    // ScriptMirror adds no fields to EngineObject, so these classes carry just the cached pointer.
    auto script = [image](const char* name, VelmirClass* parent, uint32_t flags = kVelmirTypeAttributePublic)
    {
        return VelmirImageAddClass(
            image, {.nameSpace = "Game", .name = name, .parent = parent, .size = sizeof(ScriptMirror), .flags = flags});
    };

    // Plain Start, well-formed image and audio filters, engine messages.
    VelmirClass* mover = script("Mover", behaviour);
    // The pointer is kept in mover because Runner and Sitter derive from it below.
    VelmirClassBuilder(mover)
        .Method<&ScriptMirror::Plain>("Update", voidType, {})
        .Method<&ScriptMirror::Plain>("Start", voidType, {})
        .Method<&ScriptMirror::TakeObjects>("OnRenderImage", voidType, {{renderTexture, "source"}, {renderTexture, "target"}})
        .Method<&ScriptMirror::TakeAudio>("OnAudioFilterRead", voidType, {{floats, "data"}, {intType, "channels"}})
        .Method<&ScriptMirror::TakeInt>("OnTestHit", voidType, {{intType, "strength"}})
        .Method<&ScriptMirror::Plain>("OnTestPoke", voidType, {})
        .Method<&ScriptMirror::Plain>("OnTestQuiet", voidType, {});
    // Coroutine Start and Update.
    VelmirClassBuilder(script("Walker", behaviour))
        .Method<&ScriptMirror::Routine>("Start", enumerator, {})
        .Method<&ScriptMirror::Routine>("Update", enumerator, {})
        .Method<&ScriptMirror::Plain>("LateUpdate", voidType, {});
    // A derived class hides its base's Update; another one inherits it.
    VelmirClassBuilder(script("Runner", mover)).Method<&ScriptMirror::Plain>("Update", voidType, {});
    // Declares no methods, so an Update found for Sitter can only be Mover's.
    script("Sitter", mover);
    // Rejected shapes of the parameter rules.
    VelmirClassBuilder(script("Broken", behaviour))
        .Method<&ScriptMirror::TakeInt>("Awake", voidType, {{intType, "value"}})
        .Method<&ScriptMirror::TakeInt>("OnRenderImage", voidType, {{intType, "only"}})
        .Method<&ScriptMirror::TakeInts>("OnAudioFilterRead", voidType, {{intType, "data"}, {intType, "channels"}})
        .Method<&ScriptMirror::TakeString>("OnTestHit", voidType, {{stringType, "strength"}})
        .Method<&ScriptMirror::TakeInt>("OnTestPoke", voidType, {{intType, "extra"}})
        .Method<&ScriptMirror::TakeInts>("OnTestQuiet", voidType, {{intType, "a"}, {intType, "b"}});
    // Has a valid Update but is abstract, so the class flag alone sets it apart from a usable
    // script.
    VelmirClassBuilder(script("AbstractScript", behaviour, kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract))
        .Method<&ScriptMirror::Plain>("Update", voidType, {});
    // Settings derives from ScriptableObject and Unrelated from nothing given, which covers two
    // kinds of class that are not behaviours.
    script("Settings", scriptableObject);
    script("Unrelated", nullptr);
    // Registered directly because the helper above has no way to pass a generic parameter count.
    // The suffix `1 is the usual metadata spelling for one type parameter.
    VelmirImageAddClass(
        image,
        {.nameSpace = "Game", .name = "Pool`1", .parent = behaviour, .size = sizeof(ScriptMirror), .genericParameterCount = 1});
    VelmirClass* outer = script("Outer", behaviour);
    // Also a behaviour, but nested: it is reached through Outer as its declaring class and has the
    // nested-public flag instead of the plain public one.
    VelmirImageAddClass(image, {.nameSpace = "Game",
                                .name = "Inner",
                                .parent = behaviour,
                                .declaringClass = outer,
                                .size = sizeof(ScriptMirror),
                                .flags = kVelmirTypeAttributeNestedPublic});
}

// The object model and the scripting classes as the engine starts them, the test assemblies made known, and
// the root domain running for the whole executable.
class ScriptingManagerTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterScriptingClasses();
        RegisterResourceClasses();
        // The test behaviour has to be registered before InitializeRegisteredClasses, together
        // with the engine's own classes, so that its type is set up in the same pass.
        GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<ScriptingTestBehaviour, Behaviour>(
            9801, "ScriptingTestBehaviour", "", "Test", kTypeFinal));
        InitializeRegisteredClasses();

        // Registration ties an assembly name to its loader. It comes before the domain starts, and
        // the names are the same strings the assembly lists below use.
        VelmirRegisterAssembly("KorvaEngine.dll", &LoadFacade);
        VelmirRegisterAssembly("KorvaEngine.CoreModule.dll", &LoadCoreModule);
        VelmirRegisterAssembly("KorvaEngine.TestModule.dll", &LoadTestModule);
        VelmirRegisterAssembly("Game.dll", &LoadGame);
        VelmirRegisterAssembly("GameScripts.dll", &LoadGameScripts);
        const char* const arguments[] = {""};
        // A fatal assertion, so googletest runs no tests when the domain could not be started.
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp: the scripting runtime goes first, while the registered
        // classes still exist, and the basic cleanup comes last.
        ShutdownScriptingRuntime();
        CleanupRegisteredClasses();
        ExecuteCleanup();
    }
};
// The initializer is what matters, as it adds the environment before RUN_ALL_TESTS is called.
// Googletest takes ownership of the object, so nothing here deletes it.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ScriptingManagerTestEnvironment);
} // namespace

// Returns the live record and not a copy. The fixture resets it by assignment, so the address
// stays the same from test to test.
ManagedCalls& GetManagedCalls()
{
    return s_Calls;
}

uint64_t ReadObjectBytesWithTypeTree(Object& source, Object& target, const std::vector<uint8_t>& bytes, TransferFlags flags)
{
    TypeTree tree(kMemTypeTree);
    // The tree is built from source and not from target, so it describes the layout the bytes were
    // written with.
    TypeTreeBuildTransfer build(tree, flags, &source, source.GetType()->size);
    source.TransferVirtual(build);

    constexpr size_t kBlockSize = 256;
    // Rounds up to whole blocks and adds a spare one: 600 bytes give 3 + 1 = 4 blocks, 256 bytes
    // give 1 + 1 = 2, and empty input still gets 1.
    const size_t blockCount = (bytes.size() + kBlockSize - 1) / kBlockSize + 1;
    // Zero-filled, so the padding after the last real byte has a defined value. The blocks are
    // pointers into this buffer, so it must not be resized or freed until the read has ended.
    std::vector<uint8_t> storage(blockCount * kBlockSize, 0);
    if (!bytes.empty())
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    std::vector<const uint8_t*> blocks;
    for (size_t i = 0; i < blockCount; ++i)
        blocks.push_back(storage.data() + i * kBlockSize);
    // The provider is told the true byte count and not the padded size, so the spare block does
    // not count as data.
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kBlockSize);
    TypeTreeReadTransfer read;
    read.InitRead(TypeTreeIterator(&tree, 0), 0, bytes.size(), flags, target.GetMemoryLabel()).Init(provider, 0, bytes.size());
    target.TransferVirtual(read);
    return read.GetStream().End();
}

void UseStandardAssemblyList(ScriptAssemblyManager& manager)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    for (const char* name : {"KorvaEngine.dll", "KorvaEngine.CoreModule.dll", "KorvaEngine.TestModule.dll", "Game.dll"})
        names.push_back(core::string(name));
    dynamic_array<int32_t> types(kMemTempAlloc);
    // Entry i belongs to name i: the core module gets 2, Game.dll gets 1 and the other two get 0.
    // Both lists must keep the same length and order.
    for (int32_t type : {0, 2, 0, 1})
        types.push_back(type);
    manager.SetAssemblyList(names, types);
}

void UseScriptAssemblyList(ScriptAssemblyManager& manager)
{
    dynamic_array<core::string> names(kMemTempAlloc);
    for (const char* name :
         {"KorvaEngine.dll", "KorvaEngine.CoreModule.dll", "KorvaEngine.TestModule.dll", "Game.dll", "GameScripts.dll"})
        names.push_back(core::string(name));
    dynamic_array<int32_t> types(kMemTempAlloc);
    // The same pairing with a fifth entry, the last 1, for GameScripts.dll.
    for (int32_t type : {0, 2, 0, 1, 1})
        types.push_back(type);
    manager.SetAssemblyList(names, types);
}

void ScriptingManagerTest::SetUp()
{
    // Cleared before the manager is created, so counts and start-up names from an earlier test
    // cannot leak into this one.
    s_Calls = ManagedCalls{};
    m_Manager = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
        TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void ScriptingManagerTest::TearDown()
{
    // Destroys the manager made in SetUp. Googletest builds a new fixture object for each test, so
    // the old pointer is not used again.
    DeleteObjectInstance(m_Manager);
}
} // namespace ScriptingManagerTests
