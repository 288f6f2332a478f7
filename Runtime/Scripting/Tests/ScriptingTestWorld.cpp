// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"

#include <cstring>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace ScriptingTests
{
// Builds the small managed world that the scripting tests run against. Loader functions describe
// C++ structs and functions as classes, fields and methods of a test assembly and keep the results
// in s_Classes. A global test environment sets up the type registry and message table once and
// registers the loaders; ScriptingTest::SetUp then starts a runtime for each test, opens the
// assembly and installs hooks that answer class and method lookups from s_Classes. Tests and
// script bodies talk through file-wide state, which SetUp resets: the probe record, the stack
// trace behaviour, the two presence switches and the log records.
VelmirObject* Probe::s_Held = nullptr;
}

namespace ScriptingTests
{
namespace
{
// Refilled each time the test assembly is loaded, so pointers taken from it belong to the current
// runtime only.
Classes s_Classes;
ProbeRecord s_ProbeRecord;
StackTraceBehaviour s_StackTraceBehaviour;
// Filled by RecordLogMessage while a test runs; the texts are copies.
std::vector<LoggedRecord> s_Records;
// While false, the hooks for the two stack trace methods answer null.
bool s_CoreMethodsPresent = true;
// While false, FindLoadedAssemblyImage answers null for the core module; FindClass does not look
// at it.
bool s_CoreModuleLoaded = true;

// Method bodies of the test assembly, written as script code would be.
struct ThingMirror : EngineObject
{
    // Counts its runs; raises while the probe record's flag is set.
    void Construct()
    {
        // Counted before the raise, so a constructor that fails still shows up as one run.
        ++s_ProbeRecord.calls;
        if (s_ProbeRecord.flag)
            VelmirRaiseException(
                VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", "constructor failed"));
    }
};

// The bodies are empty because these methods serve as targets for method lookup. LoadTestAssembly
// registers several under shared names: TakeInt becomes "Take", DescribeStatic "Describe", and
// PickInt a second "Pick".
struct SearchBase : VelmirObject
{
    void TakeInt(int32_t) {}
    void BaseOnly() {}
    void PickInt(int32_t) {}
    void Pick() {}
    static void DescribeStatic(int32_t) {}
    static void Convert() {}
};

// Repeats two names of the base with other shapes: "Take" with a float instead of an int, and
// "Describe" as an instance method without parameters where the base has a static one taking an
// int.
struct SearchDerived : SearchBase
{
    void TakeFloat(float) {}
    void Describe() {}
};

std::string UTF8(const VelmirString* string)
{
    return VelmirStringToUTF8(string);
}

// Stores what arrived so that a test can compare it with what it sent. The text and the numbers
// are copied out of managed memory, while object, intPtr and pointerValue are kept as bare
// pointers. After two calls the record holds the values of the second and a count raised by two.
void Record(bool flag, int32_t number, float real, VelmirString* text, VelmirObject* object, Point point, VelmirArray* numbers,
            Color color, int64_t big, void* intPtr, void* pointerValue)
{
    ProbeRecord& r = s_ProbeRecord;
    r.flag = flag;
    r.number = number;
    r.real = real;
    r.text = UTF8(text);
    r.object = object;
    r.point = point;
    // The record outlives a single call, so numbers from an earlier one would otherwise stay in
    // front of the new ones.
    r.numbers.clear();
    for (uintptr_t i = 0; i < VelmirArrayGetLength(numbers); ++i)
        r.numbers.push_back(*static_cast<int32_t*>(VelmirArrayAddressAt(numbers, sizeof(int32_t), i)));
    r.color = color;
    r.big = big;
    r.intPtr = intPtr;
    r.pointerValue = pointerValue;
    ++r.calls;
}

// The C++ reference matches the by-ref int in the method table, so the caller's own variable
// changes: 4 becomes 5.
void Increment(int32_t& counter)
{
    ++counter;
}

// Replaces the caller's reference with a new string; the string passed in is not modified.
void SetText(VelmirString*& text)
{
    text = VelmirStringNew("set by script");
}

bool ReturnsTrue()
{
    return true;
}

int32_t ReturnsSeven()
{
    return 7;
}

void RaiseArgument(VelmirString* message)
{
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", UTF8(message).c_str()));
}

// Has a return type but never returns: the raise leaves the function, so a caller gets an
// exception and no result value.
bool RaiseBool()
{
    VelmirRaiseNullReferenceException();
}

int32_t AddInts(int32_t a, int32_t b)
{
    return a + b;
}

// Script code reaches bindings by their full signature, as the managed binding wrappers do.
template <typename Function> Function Binding(const char* fullName)
{
    // Looked up on every call, so a binding registered by a test after the assembly was loaded is
    // found as well.
    void* function = VelmirLookupInternalCall(fullName);
    // A missing binding becomes a managed exception carrying the full name, which a test can read,
    // instead of a call through a null pointer.
    if (function == nullptr)
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "MissingMethodException", fullName));
    // The type is not checked here: the template argument must be the exact signature of the
    // registered function.
    return reinterpret_cast<Function>(const_cast<void*>(function));
}

int32_t CallIntBinding(VelmirString* name, VelmirObject* self)
{
    return Binding<int32_t (*)(VelmirObject*)>(UTF8(name).c_str())(self);
}

// An exception raised by the binding passes through here to whoever invoked this method, which is
// how RaiseFromScript receives it.
VelmirString* CallStringBinding(VelmirString* name, VelmirString* argument)
{
    return Binding<VelmirString* (*)(VelmirString*)>(UTF8(name).c_str())(argument);
}

VelmirArray* CallArrayBinding(VelmirString* name, VelmirArray* argument)
{
    return Binding<VelmirArray* (*)(VelmirArray*)>(UTF8(name).c_str())(argument);
}

VelmirString* ExtractStackTrace()
{
    if (s_StackTraceBehaviour.extractRaises)
        VelmirRaiseNullReferenceException();
    return VelmirStringNew(s_StackTraceBehaviour.stackTrace.c_str());
}

// The flag parameter is ignored. "trace" comes back as "stripped: trace", so tests can tell
// postprocessed text from the original.
VelmirString* PostprocessStacktrace(VelmirString* stackTrace, bool)
{
    if (s_StackTraceBehaviour.postprocessRaises)
        VelmirRaiseNullReferenceException();
    return VelmirStringNew(("stripped: " + UTF8(stackTrace)).c_str());
}

// Both outputs are by-ref strings, written only after the raise check, so a failing run leaves the
// caller's values alone. An ArgumentException with message "bad 1" gives "ArgumentException: bad
// 1".
void ExtractStringFromExceptionInternal(VelmirObject* exception, VelmirString*& message, VelmirString*& stackTrace)
{
    if (s_StackTraceBehaviour.extractStringRaises)
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentNullException", "again"));
    // Unchecked cast: the parameter is declared as a plain object, but the caller has to pass an
    // exception.
    VelmirException* managed = static_cast<VelmirException*>(exception);
    message = VelmirStringNew(
        (std::string(VelmirClassGetName(VelmirObjectGetClass(exception))) + ": " + UTF8(managed->m_Message)).c_str());
    stackTrace = VelmirStringNew(s_StackTraceBehaviour.stackTrace.c_str());
}

// The base library's own List`1 stands in for lists passed to bindings.
void LoadBaseLibraryAdditions(VelmirImage* image)
{
    s_Classes.list = VelmirClassFromName(image, "System.Collections.Generic", "List`1");
}

void LoadTestAssembly(VelmirImage* image)
{
    // The list class was found by the base library's loader, so it is set aside before the reset
    // below would wipe it. All other entries are dropped, as they may come from an earlier
    // runtime.
    VelmirClass* list = s_Classes.list;
    Classes& c = s_Classes;
    c = Classes{};
    c.list = list;
    c.image = image;
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* longType = VelmirCorlibType(kVelmirCorlibInt64);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    // By-ref type for parameters that C++ takes as VelmirString*&, as in SetText.
    const VelmirType* stringRefType = VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibString));
    constexpr uint32_t kConstructorFlags =
        kVelmirMethodAttributePublic | kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeRTSpecialName;
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;

    // Comes first because most engine classes below name it as their parent. Sizes are taken from
    // the C++ structs, so a field added to a struct is covered by its size but still needs its own
    // Field entry to be visible to script code.
    c.object = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(EngineObject)});
    VelmirClassBuilder(c.object).Field("m_CachedPtr", intPtrType, &EngineObject::m_CachedPtr);
    c.thing = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ScriptingThing", .parent = c.object, .size = sizeof(ThingMirror)});
    VelmirClassBuilder(c.thing).Method<&ThingMirror::Construct>(".ctor", voidType, {}, kConstructorFlags);
    c.scriptBehaviour = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ScriptBehaviour", .parent = c.object, .size = sizeof(EngineObject)});
    c.scriptableObject = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "ScriptableObject", .parent = c.object, .size = sizeof(EngineObject)});
    c.engineCamera = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Camera", .parent = c.object, .size = sizeof(EngineObject)});
    // A second class called Camera, told apart by namespace alone. It descends from
    // ScriptBehaviour, while the engine's Camera descends directly from Object.
    c.gameCamera = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "Camera", .parent = c.scriptBehaviour, .size = sizeof(EngineObject)});
    c.gameSettings = VelmirImageAddClass(
        image, {.nameSpace = "Game", .name = "Settings", .parent = c.scriptableObject, .size = sizeof(EngineObject)});
    c.rectOffset =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "RectOffset", .size = sizeof(NativePointerObject)});
    VelmirClassBuilder(c.rectOffset).Field("m_Ptr", intPtrType, &NativePointerObject::m_Ptr);
    // Adds no fields to the base library's exception, so VelmirException describes its memory
    // completely.
    c.korvaException = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                   .name = "KorvaException",
                                                   .parent = VelmirGetCorlibClass(kVelmirCorlibException),
                                                   .size = sizeof(VelmirException)});

    c.stackTraceUtility =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "StackTraceUtility", .size = sizeof(VelmirObject)});
    // These names are the ones the hooks search for; a changed name would make FindOwnMethod
    // return null and the hook report the method as absent.
    VelmirClassBuilder(c.stackTraceUtility)
        .Method<&ExtractStackTrace>("ExtractStackTrace", stringType, {}, kStatic)
        .Method<&PostprocessStacktrace>("PostprocessStacktrace", stringType,
                                        {{stringType, "oldString"}, {boolType, "stripEngineInternalInformation"}}, kStatic)
        .Method<&ExtractStringFromExceptionInternal>(
            "ExtractStringFromExceptionInternal", voidType,
            {{objectType, "exceptiono"}, {stringRefType, "message"}, {stringRefType, "stackTrace"}}, kStatic);

    c.outer = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Outer", .size = sizeof(VelmirObject)});
    // Outer, Inner and Deepest form a chain of three, each naming the previous one as its
    // declaring class, so nested names can be tested beyond one level.
    c.inner = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                          .name = "Inner",
                                          .declaringClass = c.outer,
                                          .size = sizeof(VelmirObject),
                                          .flags = kVelmirTypeAttributeNestedPublic});
    c.deepest = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                            .name = "Deepest",
                                            .declaringClass = c.inner,
                                            .size = sizeof(VelmirObject),
                                            .flags = kVelmirTypeAttributeNestedPublic});

    // A value type, so its size is that of the bare data. It has to exist before the probe class,
    // whose method table uses its type and its array type.
    c.point = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Point", .kind = kVelmirClassKindValueType, .size = sizeof(Point)});
    VelmirClassBuilder(c.point).Field("x", intType, &Point::x).Field("y", intType, &Point::y);
    c.color = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Color", .kind = kVelmirClassKindEnum});

    c.probe = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Probe", .size = sizeof(Probe)});
    // The parameter lists are written by hand and must follow the C++ functions in order and type:
    // Record has eleven of them. The script-side name may differ, as with RaiseArgument, which
    // script code knows as "Raise".
    VelmirClassBuilder(c.probe)
        .Field("m_Tag", intType, &Probe::m_Tag)
        .StaticField("s_Held", objectType, &Probe::s_Held)
        .Method<&Record>("Record", voidType,
                         {{boolType, "flag"},
                          {intType, "number"},
                          {floatType, "real"},
                          {stringType, "text"},
                          {objectType, "item"},
                          {VelmirClassGetType(c.point), "point"},
                          {VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibInt32), 1)), "numbers"},
                          {VelmirClassGetType(c.color), "color"},
                          {longType, "big"},
                          {intPtrType, "intPtr"},
                          {intPtrType, "pointerValue"}},
                         kStatic)
        .Method<&Increment>("Increment", voidType,
                            {{VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibInt32)), "counter"}}, kStatic)
        .Method<&SetText>("SetText", voidType, {{stringRefType, "text"}}, kStatic)
        .Method<&ReturnsTrue>("ReturnsTrue", boolType, {}, kStatic)
        .Method<&ReturnsSeven>("ReturnsSeven", intType, {}, kStatic)
        .Method<&RaiseArgument>("Raise", voidType, {{stringType, "message"}}, kStatic)
        .Method<&RaiseBool>("RaiseBool", boolType, {}, kStatic)
        .Method<&AddInts>("AddInts", intType, {{intType, "a"}, {intType, "b"}}, kStatic)
        .Method<&Probe::GetTag>("GetTag", intType, {})
        .Method<&CallIntBinding>("CallIntBinding", intType, {{stringType, "name"}, {objectType, "self"}}, kStatic)
        .Method<&CallStringBinding>("CallStringBinding", stringType, {{stringType, "name"}, {stringType, "argument"}}, kStatic)
        .Method<&CallArrayBinding>("CallArrayBinding", objectType,
                                   {{stringType, "name"}, {VelmirClassGetType(VelmirArrayClassGet(c.point, 1)), "argument"}},
                                   kStatic);

    c.searchBase = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "SearchBase", .size = sizeof(SearchBase)});
    // Gives lookups something to choose between: "Convert" exists as a generic definition and as a
    // plain method, and "Pick" with one int and with no parameter.
    VelmirClassBuilder(c.searchBase)
        .Method<&SearchBase::TakeInt>("Take", voidType, {{intType, "value"}})
        .Method<&SearchBase::DescribeStatic>("Describe", voidType, {{intType, "value"}}, kStatic)
        .Method<&SearchBase::BaseOnly>("BaseOnly", voidType, {})
        .GenericMethodDefinition("Convert", objectType, {}, kStatic)
        .Method<&SearchBase::Convert>("Convert", voidType, {}, kStatic)
        .Method<&SearchBase::PickInt>("Pick", voidType, {{intType, "value"}})
        .Method<&SearchBase::Pick>("Pick", voidType, {});
    c.searchDerived = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "SearchDerived", .parent = c.searchBase, .size = sizeof(SearchDerived)});
    VelmirClassBuilder(c.searchDerived)
        .Method<&SearchDerived::TakeFloat>("Take", voidType, {{floatType, "value"}})
        .Method<&SearchDerived::Describe>("Describe", voidType, {});
}

// Three file names stand for the one test assembly, so engine code asking for either engine
// library finds the classes defined here.
bool IsTestAssembly(const char* assemblyFileName)
{
    return std::strcmp(assemblyFileName, kAssemblyFile) == 0 || std::strcmp(assemblyFileName, "KorvaEngine.dll") == 0 ||
           std::strcmp(assemblyFileName, "KorvaEngine.CoreModule.dll") == 0;
}

// Base library requests go to the corlib image, the test assembly's names to its image, and any
// other file name gives null.
ScriptingClassPtr FindClass(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    if (std::strcmp(assemblyFileName, "mscorlib.dll") == 0)
        return ScriptingClassFromName(ScriptingGetCorlibImage(), nameSpace, className);
    return IsTestAssembly(assemblyFileName) ? ScriptingClassFromName(s_Classes.image, nameSpace, className) : nullptr;
}

// Maps native types to their script classes. A type without an entry gives null;
// ScriptingThingChild is registered as a type but has no entry here.
ScriptingClassPtr ClassForRuntimeTypeIndex(uint32_t index)
{
    if (index == TypeOf<ScriptingThing>()->runtimeTypeIndex)
        return s_Classes.thing;
    if (index == TypeOf<ScriptingTestCamera>()->runtimeTypeIndex)
        return s_Classes.engineCamera;
    if (index == TypeOf<ScriptingTestScriptBehaviour>()->runtimeTypeIndex)
        return s_Classes.scriptBehaviour;
    return nullptr;
}

ScriptingImagePtr FindLoadedAssemblyImage(const char* assemblyFileName)
{
    // Knows the core module's name only, and answers null for it too once a test has marked the
    // module as not loaded.
    return s_CoreModuleLoaded && std::strcmp(assemblyFileName, "KorvaEngine.CoreModule.dll") == 0 ? s_Classes.image : nullptr;
}

// Filled by position, so the order has to follow the fields of ScriptingManagerHooks. The lambdas
// read s_Classes and the switches when they are called, so a switch flipped in the middle of a
// test counts from the next lookup on.
const ScriptingManagerHooks kManagerHooks = {
    &FindClass,
    &ClassForRuntimeTypeIndex,
    &FindLoadedAssemblyImage,
    [] { return s_Classes.object; },
    [] { return s_Classes.scriptBehaviour; },
    [] { return s_Classes.scriptableObject; },
    []
    { return s_CoreMethodsPresent ? FindOwnMethod(s_Classes.stackTraceUtility, "ExtractStringFromExceptionInternal") : nullptr; },
    [] { return s_CoreMethodsPresent ? FindOwnMethod(s_Classes.stackTraceUtility, "PostprocessStacktrace") : nullptr; },
};

void RecordLogMessage(const LogMessageRecord& record, int, bool)
{
    // Null texts become empty strings, because a std::string must not be built from a null
    // pointer. Copying them lets a test read the record after the log call has returned.
    s_Records.push_back({record.message != nullptr ? record.message : "", record.stackTrace != nullptr ? record.stackTrace : "",
                         record.strippedStackTrace != nullptr ? record.strippedStackTrace : "",
                         record.file != nullptr ? record.file : "", record.line, record.mode, record.instanceID});
}

// Starts the object model the way the engine does, with the test classes beside the real ones.
class ScriptingTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        TypeRegistry& registry = GetTypeRegistry();
        // The test types have to be registered before the registry is initialised below, and
        // ScriptingThing stands before the child type that names it as its base.
        registry.RegisterType(
            MakeTypeRegistrationRecord<ScriptingThing, Object>(9101, "ScriptingThing", "", "Test", kTypeConcrete));
        registry.RegisterType(
            MakeTypeRegistrationRecord<ScriptingThingChild, ScriptingThing>(9102, "ScriptingThingChild", "", "Test", kTypeFinal));
        registry.RegisterType(
            MakeTypeRegistrationRecord<ScriptingTestScriptBehaviour, Object>(9103, "ScriptBehaviour", "", "Test", kTypeConcrete));
        registry.RegisterType(MakeTypeRegistrationRecord<ScriptingTestCamera, Object>(9104, "Camera", "", "Test", kTypeFinal));
        registry.Initialize();
        // The dispatch table gets its base type before the class callbacks run and is initialised
        // after them.
        GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
        registry.CallInitializeClass();
        registry.CallPostInitializeClass();
        GetMessageDispatchTable().Initialize();
        // This only registers the loaders. They need a running runtime, which each test starts for
        // itself in ScriptingTest::SetUp.
        VelmirRegisterAssembly("mscorlib.dll", &LoadBaseLibraryAdditions);
        VelmirRegisterAssembly(kAssemblyFile, &LoadTestAssembly);
    }
    void TearDown() override
    {
        // Undone in reverse: the message table first, then the classes, then the general clean-up.
        GetMessageDispatchTable().Clear();
        GetTypeRegistry().CallCleanupClass();
        ExecuteCleanup();
    }
};

// Initialising this variable is what registers the environment, before main() runs, so main()
// needs no knowledge of it. GoogleTest takes ownership and deletes the object.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ScriptingTestEnvironment);
} // namespace

int32_t Probe::GetTag()
{
    return m_Tag;
}

// Returned as a changeable reference, so a test can also set the flag that makes ThingMirror's
// constructor raise.
ProbeRecord& GetProbeRecord()
{
    return s_ProbeRecord;
}

StackTraceBehaviour& GetStackTraceBehaviour()
{
    return s_StackTraceBehaviour;
}

const Classes& GetClasses()
{
    return s_Classes;
}

// Returns the first method with this name whose parameter count fits; a negative count accepts
// any. On SearchBase, "Pick" with 0 skips the version taking an int and finds the one without
// parameters. Null means no match.
ScriptingMethodPtr FindOwnMethod(ScriptingClassPtr klass, const char* name, int parameterCount)
{
    // A null iterator starts the walk, and each call moves it on until no method is left.
    void* iterator = nullptr;
    while (ScriptingMethodPtr method = VelmirClassGetMethods(klass, &iterator))
    {
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 &&
            (parameterCount < 0 || VelmirMethodGetParamCount(method) == parameterCount))
            return method;
    }
    return nullptr;
}

void ScriptingTest::SetUp()
{
    const char* arguments[] = {""};
    // A failed ASSERT leaves SetUp at once, so nothing below runs without a runtime and its test
    // assembly.
    ASSERT_NE(ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments), nullptr);
    ASSERT_NE(ScriptingDomainOpenAssembly(ScriptingGetCurrentDomain(), kAssemblyFile), nullptr);
    // These values are file-wide and would otherwise carry over from the previous test.
    s_ProbeRecord = ProbeRecord{};
    s_StackTraceBehaviour = StackTraceBehaviour{};
    s_CoreMethodsPresent = true;
    s_CoreModuleLoaded = true;
    SetScriptingManagerHooks(&kManagerHooks);
    // Objects unbind their wrappers on destruction only while a scripting manager exists.
    SetManagerInTable(kManagerScriptAssembly, Create<ScriptingThing>());
    // Cleared and connected last, so messages logged during the set-up do not count in tests that
    // expect an exact number of records.
    s_Records.clear();
    EngineCallbacks::Get().logMessage.Register(&RecordLogMessage);
}

void ScriptingTest::TearDown()
{
    // Disconnected first, so nothing logged while the test's objects are destroyed is recorded.
    EngineCallbacks::Get().logMessage.Unregister(&RecordLogMessage);
    for (size_t i = m_Objects.size(); i-- > 0;) // the manager stand-in goes last
        DeleteObjectInstance(m_Objects[i]);
    m_Objects.clear();
    // The table is emptied only after the objects are gone, as their destruction still needs a
    // manager there. The runtime goes last because unbinding wrappers touches managed objects.
    SetManagerInTable(kManagerScriptAssembly, nullptr);
    SetScriptingManagerHooks(nullptr);
    ScriptingRuntimeShutdown();
}

void ScriptingTest::Destroy(Object* object)
{
    // Taken off the list first, or TearDown would delete the object a second time.
    std::erase(m_Objects, object);
    DeleteObjectInstance(object);
}

const std::vector<LoggedRecord>& ScriptingTest::Records() const
{
    return s_Records;
}

// Affects the hooks for extracting exception texts and postprocessing traces; the managed methods
// themselves stay in the assembly.
void ScriptingTest::SetCoreMethodsPresent(bool present)
{
    s_CoreMethodsPresent = present;
}

void ScriptingTest::SetCoreModuleLoaded(bool loaded)
{
    s_CoreModuleLoaded = loaded;
}
} // namespace ScriptingTests
