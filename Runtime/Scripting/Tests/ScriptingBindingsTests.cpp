// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/Jobs/TolvarCompilerService.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace ScriptingTests
{
namespace
{
// One call of one hook. The name is copied, since the pointer a hook receives need not outlive the
// call; `runtimeHadIt` keeps the answer the runtime gave at that very moment, which could not be
// found out later.
struct HookCall
{
    std::string name;
    const void* function;
    bool runtimeHadIt;
    int hook;
};
// At namespace scope because hooks are plain function pointers without a context argument.
std::vector<HookCall> s_HookCalls;
// Hooks stay installed after their test, so this flag keeps registrations by other tests out of
// the list.
bool s_Recording = false;
// Counted up by the destructor of the local object in ProbeMissingElement and reset in SetUp.
int s_TemporariesReleased = 0;

// The template argument makes two separate functions from one body and lets each tell its number,
// which the hook signature has no room for.
template <int Hook> void RecordingHook(const char* name, const void* function)
{
    if (s_Recording)
        s_HookCalls.push_back({name, function, VelmirLookupInternalCall(name) != nullptr, Hook});
}

// Bindings written to the conventions.
int32_t ThingGetSerial(ScriptingObjectPtr self)
{
    // For a null or destroyed self ScriptingGetSelf raises NullReferenceException, so the member
    // is not read in that case.
    return ScriptingGetSelf<ScriptingThing>(self).m_Serial;
}

int32_t RectOffsetGetLeft(ScriptingObjectPtr self)
{
    // The managed object here holds a plain native pointer instead of wrapping an engine object. A
    // null self and a null pointer inside it both raise ArgumentNullException for "_korva_self".
    return ScriptingGetNativeSelf<int32_t>(self);
}

int32_t ProbeRequireThing(ScriptingObjectPtr thing)
{
    // Comes first so that a null argument is reported under its own name. A wrapper whose object
    // was destroyed passes this check and raises NullReferenceException in the next line.
    ScriptingCheckArgumentNotNull(thing, "parent");
    // The downcast is unchecked, so callers must pass a ScriptingThing.
    return static_cast<ScriptingThing&>(ScriptingGetRequiredObjectArgument(thing)).m_Serial;
}

VelmirString* ProbeGreet(VelmirString* name)
{
    ScriptingStringArgument argument(name);
    // A null string reads as empty text, and IsNull() tells the two apart: null gives "Hello
    // (0)", while an empty string would give "Hello  (1)".
    const core::string greeting = Format("Hello %s (%d)", argument.ToCoreString().c_str(), argument.IsNull() ? 0 : 1);
    return ScriptingStringNew(greeting.c_str());
}

VelmirArray* ProbeMirrorPoints(VelmirArray* points)
{
    // The elements are copied out, so the swap below leaves the caller's array as it was.
    dynamic_array<Point> values(kMemTempAlloc);
    ScriptingArrayToDynamicArray(points, values);
    for (Point& point : values)
        point = Point{point.y, point.x};
    // Finds the element class by name and copies the values into a new managed array: {1,2},{3,4}
    // comes back as {2,1},{4,3}.
    return ScriptingArrayFromValues(kAssemblyFile, "KorvaEngine", "Point", values.data(), static_cast<uint32_t>(values.size()),
                                    sizeof(Point));
}

VelmirArray* ProbeMissingElement(VelmirArray* points)
{
    // Makes the release of locals visible: its destructor has to run although the function is left
    // by a managed exception.
    struct Temporary
    {
        ~Temporary() { ++s_TemporariesReleased; }
    } temporary;
    dynamic_array<Point> values(kMemTempAlloc);
    ScriptingArrayToDynamicArray(points, values);
    // No class of this name exists, so this call raises instead of returning an array.
    return ScriptingArrayFromValues(kAssemblyFile, "KorvaEngine", "Missing", values.data(), static_cast<uint32_t>(values.size()),
                                    sizeof(Point));
}

// Fixture for calls that cross from script code into native bindings. SetUp registers the
// functions above by name; the helpers run a managed method of the probe class, which calls the
// binding whose name it is given. What a binding raises therefore arrives as it would in real
// script code, and the helpers hand it to the test.
class ScriptingBindings : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        s_TemporariesReleased = 0;
        // Runs before each test although registrations last for the life of the process; that
        // works because registering the same pair again is accepted.
        RegisterBinding("KorvaEngine.ScriptingThing::get_serial", reinterpret_cast<const void*>(&ThingGetSerial));
        RegisterBinding("KorvaEngine.RectOffset::get_left", reinterpret_cast<const void*>(&RectOffsetGetLeft));
        RegisterBinding("KorvaEngine.Probe::RequireThing", reinterpret_cast<const void*>(&ProbeRequireThing));
        RegisterBinding("KorvaEngine.Probe::Greet", reinterpret_cast<const void*>(&ProbeGreet));
        RegisterBinding("KorvaEngine.Probe::MirrorPoints", reinterpret_cast<const void*>(&ProbeMirrorPoints));
        RegisterBinding("KorvaEngine.Probe::MissingElement", reinterpret_cast<const void*>(&ProbeMissingElement));
    }

    // Calls an int binding with one object from script code; gives the exception script code received.
    int32_t CallIntBinding(const char* name, ScriptingObjectPtr argument, ScriptingExceptionPtr* exception)
    {
        ScriptingCall call(FindOwnMethod(C().probe, "CallIntBinding"));
        // The arguments go in the order the managed method declares them: binding name first, then
        // the object.
        call.AddString(name);
        call.AddObject(argument);
        // The exception is handed to the test, so logging it as well would put noise into captured
        // logs.
        call.SetLogExceptions(false);
        ScriptingObjectPtr result = call.Invoke(exception);
        // The int comes back boxed and has to be unboxed. When the binding raised there is no
        // result, and -1 stands in, so tests check the exception and not this value.
        return result != nullptr ? *static_cast<int32_t*>(ScriptingObjectUnbox(result)) : -1;
    }
    // Like CallIntBinding, but the managed method is chosen by the caller and its result, a
    // reference, is returned as it is.
    ScriptingObjectPtr CallBinding(const char* method, const char* name, ScriptingObjectPtr argument,
                                   ScriptingExceptionPtr* exception)
    {
        ScriptingCall call(FindOwnMethod(C().probe, method));
        call.AddString(name);
        call.AddObject(argument);
        call.SetLogExceptions(false);
        return call.Invoke(exception);
    }
    // Accepts null and answers "none", so a call that raised nothing fails a comparison with a
    // readable text instead of crashing.
    static std::string ClassOf(ScriptingExceptionPtr exception)
    {
        return exception != nullptr ? ScriptingClassGetName(ScriptingObjectGetClass(exception)) : "none";
    }
    static std::string MessageOf(ScriptingExceptionPtr exception)
    {
        // Reads the field directly, so unlike ClassOf it needs an exception that is not null.
        return ScriptingStringToCoreString(exception->m_Message).c_str();
    }
};

TEST_F(ScriptingBindings, HooksSeeEveryPairInOrderBeforeTheRuntimeDoes)
{
    // Keeps a repeated run in the same process from adding the hooks again, which would double the
    // recorded calls.
    static bool added = false;
    if (!added)
    {
        AddBindingHook(&RecordingHook<1>);
        AddBindingHook(&RecordingHook<2>);
        added = true;
    }
    // Fresh names on every run: the runtime keeps registrations for the life of the process.
    static int run = 0;
    ++run;
    const std::string first = "KorvaEngine.HookTest::First" + std::to_string(run);
    const std::string second = "KorvaEngine.HookTest::Second" + std::to_string(run);
    s_HookCalls.clear();
    s_Recording = true;
    // Both registrations happen while recording is on; the flag goes off before the checks, so
    // nothing else gets into the list.
    RegisterBinding(first.c_str(), reinterpret_cast<const void*>(&ThingGetSerial));
    RegisterBinding(second.c_str(), reinterpret_cast<const void*>(&ProbeGreet));
    s_Recording = false;
    // 2 names times 2 hooks make 4 records.
    ASSERT_EQ(s_HookCalls.size(), 4u);
    // The hooks are called in turn for one name before the next name is handled, so each name
    // appears twice in a row.
    const std::string expectedNames[] = {first, first, second, second};
    for (size_t i = 0; i < s_HookCalls.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_HookCalls[i].name, expectedNames[i]);
        // Even records come from hook 1 and odd ones from hook 2, for example i = 3 gives 3 % 2 +
        // 1 = 2.
        EXPECT_EQ(s_HookCalls[i].hook, int(i % 2) + 1);
        // The runtime must not know the name yet while the hooks run.
        EXPECT_FALSE(s_HookCalls[i].runtimeHadIt);
    }
    // Record 2 is the first hook's call for the second name, so it must carry that name's
    // function.
    EXPECT_EQ(s_HookCalls[2].function, reinterpret_cast<const void*>(&ProbeGreet));
    // The name was registered without a parameter list; a lookup that adds one still finds it.
    EXPECT_EQ(VelmirLookupInternalCall((second + "(System.String)").c_str()), reinterpret_cast<const void*>(&ProbeGreet));
    // The job compiler's table finds each pair by its plain binding name.
    EXPECT_EQ(GetTolvarCompilerService().FindFunction(core::string(second.c_str())),
              reinterpret_cast<TolvarFunction>(&ProbeGreet));
    EXPECT_EQ(GetTolvarCompilerService().FindFunction(core::string(first.c_str())),
              reinterpret_cast<TolvarFunction>(&ThingGetSerial));
}

TEST_F(ScriptingBindings, ASecondImplementationOfANameIsRefusedWithAnError)
{
    static int run = 0;
    // A name left over from an earlier run would already be bound, so the counter makes a new one
    // each time.
    const std::string name = "KorvaEngine.TwiceTest::Method" + std::to_string(++run);
    EXPECT_TRUE(RegisterBinding(name.c_str(), reinterpret_cast<const void*>(&ThingGetSerial)));
    EXPECT_TRUE(RegisterBinding(name.c_str(), reinterpret_cast<const void*>(&ThingGetSerial))); // the same pair again

    LogCapture log;
    EXPECT_FALSE(RegisterBinding(name.c_str(), reinterpret_cast<const void*>(&ProbeGreet)));
    // Compares the complete log, so the accepted repetition above and the refusal together produce
    // exactly this one message.
    EXPECT_EQ(log.Messages(),
              "The binding '" + name + "' is registered twice with different functions; the first one is kept.\n");
    EXPECT_EQ(VelmirLookupInternalCall(name.c_str()), reinterpret_cast<const void*>(&ThingGetSerial));
    // The refusal has to hold in both tables; otherwise compiled jobs and script code would call
    // different functions for one name.
    EXPECT_EQ(GetTolvarCompilerService().FindFunction(core::string(name.c_str())),
              reinterpret_cast<TolvarFunction>(&ThingGetSerial));
}

TEST_F(ScriptingBindings, EngineObjectSelfThatIsNullOrDestroyedRaisesNullReference)
{
    ScriptingThing* thing = Create<ScriptingThing>();
    thing->m_Serial = 41;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(thing);
    ScriptingExceptionPtr exception = nullptr;
    // The name carries an empty parameter list here but was registered without one; the lookup
    // accepts both forms.
    EXPECT_EQ(CallIntBinding("KorvaEngine.ScriptingThing::get_serial()", wrapper, &exception), 41);
    EXPECT_EQ(exception, nullptr);

    // The wrapper lives on with its native pointer cleared, which script code has to see in the
    // same way as a null self.
    Destroy(thing);
    for (ScriptingObjectPtr self : {wrapper, static_cast<ScriptingObjectPtr>(nullptr)})
    {
        CallIntBinding("KorvaEngine.ScriptingThing::get_serial()", self, &exception);
        EXPECT_EQ(ClassOf(exception), "NullReferenceException");
        EXPECT_EQ(MessageOf(exception), "");
    }
}

TEST_F(ScriptingBindings, NativePointerSelfThatIsNullRaisesArgumentNullNamingKorvaSelf)
{
    int32_t left = 9;
    // A new object is zeroed, so its native pointer is null although the object itself is not. The
    // loop covers both ways of having no native self.
    ScriptingObjectPtr offset = ScriptingInstantiateObject(C().rectOffset);
    ScriptingExceptionPtr exception = nullptr;
    for (ScriptingObjectPtr self : {offset, static_cast<ScriptingObjectPtr>(nullptr)})
    {
        CallIntBinding("KorvaEngine.RectOffset::get_left()", self, &exception);
        // An ASSERT, since the cast in the next line holds only for this exception class.
        ASSERT_EQ(ClassOf(exception), "ArgumentNullException");
        EXPECT_STREQ(ScriptingStringToCoreString(static_cast<VelmirArgumentException*>(exception)->m_ParamName).c_str(),
                     "_korva_self");
    }
    // Points the managed object at a local variable, which stays valid for the one call that reads
    // it.
    static_cast<NativePointerObject*>(offset)->m_Ptr = &left;
    EXPECT_EQ(CallIntBinding("KorvaEngine.RectOffset::get_left()", offset, &exception), 9);
    // The variable still held the exception of the last loop pass, so null here shows that a call
    // without an exception clears it.
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ScriptingBindings, RequiredArgumentsRaiseWithTheirOwnNames)
{
    ScriptingExceptionPtr exception = nullptr;
    CallIntBinding("KorvaEngine.Probe::RequireThing", nullptr, &exception);
    ASSERT_EQ(ClassOf(exception), "ArgumentNullException");
    // The name is the one the binding passed to its null check, not the fixed self name.
    EXPECT_STREQ(ScriptingStringToCoreString(static_cast<VelmirArgumentException*>(exception)->m_ParamName).c_str(), "parent");

    ScriptingThing* thing = Create<ScriptingThing>();
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(thing);
    Destroy(thing);
    // The wrapper is not null but its object is gone, so the null check lets it through and the
    // exception is a different one.
    CallIntBinding("KorvaEngine.Probe::RequireThing", wrapper, &exception);
    EXPECT_EQ(ClassOf(exception), "NullReferenceException");
    // The form that does not require an object gives null for the same wrapper instead of raising,
    // leaving the decision to the caller.
    EXPECT_EQ(ScriptingGetObjectArgument(wrapper), nullptr);
}

TEST_F(ScriptingBindings, StringArgumentsConvertOnFirstUseAndNullReadsAsEmpty)
{
    struct Case
    {
        const char* argument;
        const char* expected;
    };
    // The second expected text has two spaces, as the null name adds nothing between them.
    const Case cases[] = {{"W\xC3\xB6rld", "Hello W\xC3\xB6rld (1)"}, {nullptr, "Hello  (0)"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        ScriptingCall call(FindOwnMethod(C().probe, "CallStringBinding"));
        call.AddString("KorvaEngine.Probe::Greet");
        // Null has to be passed as a managed null, because turning it into a string first would
        // lose the difference the binding reports.
        call.AddManagedString(c.argument != nullptr ? ScriptingStringNew(c.argument) : nullptr);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = call.Invoke(&exception);
        EXPECT_STREQ(ScriptingStringToCoreString(static_cast<ScriptingStringPtr>(result)).c_str(), c.expected);
    }

    ScriptingStringArgument argument(ScriptingStringNew("once"));
    const core::string& first = argument.ToCoreString();
    // The same address on the second call shows that the converted text is kept in the argument
    // object; the reference is valid as long as that object.
    EXPECT_EQ(&argument.ToCoreString(), &first);
    EXPECT_STREQ(first.c_str(), "once");
}

TEST_F(ScriptingBindings, ValueArraysCrossAsRawBytesBothWays)
{
    const Point points[] = {{1, 2}, {3, 4}};
    ScriptingArrayPtr in = ScriptingArrayFromValues(kAssemblyFile, "KorvaEngine", "Point", points, 2, sizeof(Point));
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr out = CallBinding("CallArrayBinding", "KorvaEngine.Probe::MirrorPoints", in, &exception);
    // An ASSERT, because after an exception there would be no array to examine below.
    ASSERT_EQ(exception, nullptr);
    ScriptingArrayPtr mirrored = static_cast<ScriptingArrayPtr>(out);
    ASSERT_EQ(ScriptingArrayLength(mirrored), 2u);
    EXPECT_EQ(ScriptingObjectGetClass(mirrored), ScriptingArrayClassOf(C().point, 1));
    const Point* values = static_cast<const Point*>(ScriptingArrayElementAddress(mirrored, 0, sizeof(Point)));
    // The points return as {2,1} and {4,3}, so the first x is 2 and the second y is 3.
    EXPECT_EQ(values[0].x, 2);
    EXPECT_EQ(values[1].y, 3);

    dynamic_array<Point> none(kMemTempAlloc);
    // A null array becomes an empty list without raising, so bindings need no check of their own.
    ScriptingArrayToDynamicArray(nullptr, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ScriptingBindings, MissingElementClassRaisesCannotUnmarshalAfterReleasingTemporaries)
{
    LogCapture log;
    ScriptingExceptionPtr exception = nullptr;
    // Passing null for the points is fine: they convert to an empty list, and the call fails on
    // the element class alone.
    CallBinding("CallArrayBinding", "KorvaEngine.Probe::MissingElement", nullptr, &exception);
    ASSERT_EQ(ClassOf(exception), "ArgumentException");
    EXPECT_EQ(MessageOf(exception), "Cannot unmarshal. No scripting class type for element!");
    // The failed lookup is logged in its own right, in addition to the exception that script code
    // receives.
    EXPECT_TRUE(log.Contains("Unable to find type [KorvaEngine.ScriptingTests.dll]KorvaEngine.Missing"));
    // Exactly 1: the local was destroyed, and not twice, although the binding did not return
    // normally.
    EXPECT_EQ(s_TemporariesReleased, 1);
}

TEST_F(ScriptingBindings, ObjectArraysHoldTheWrappers)
{
    ScriptingThing* thing = Create<ScriptingThing>();
    // The null entry checks that a missing object keeps its place as a null element, so indexes
    // match on both sides.
    Object* const objects[] = {thing, nullptr};
    ScriptingArrayPtr array = ScriptingArrayFromObjects(kAssemblyFile, "KorvaEngine", "ScriptingThing", objects, 2);
    ASSERT_EQ(ScriptingArrayLength(array), 2u);
    ScriptingObjectPtr* elements =
        static_cast<ScriptingObjectPtr*>(ScriptingArrayElementAddress(array, 0, sizeof(ScriptingObjectPtr)));
    // Asking again for the wrapper gives the same object, so the array holds that wrapper and not
    // a second one.
    EXPECT_EQ(elements[0], GetOrCreateScriptingWrapper(thing));
    EXPECT_EQ(elements[1], nullptr);
}
TEST_F(ScriptingBindings, CloneSingleReturnsTheWrapperOfANewObjectAndRefusesNull)
{
    RegisterObjectBindings();
    ScriptingThing* thing = Create<ScriptingThing>();
    ScriptingExceptionPtr exception = nullptr;
    // The managed helper declares arrays, but it merely passes references along, so it serves for
    // a binding that takes and returns an object.
    ScriptingObjectPtr clone = CallBinding("CallArrayBinding", "KorvaEngine.Object::Internal_CloneSingle",
                                           GetOrCreateScriptingWrapper(thing), &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(clone, nullptr);
    // Goes from the clone's wrapper back to the native object, to compare it with the original.
    Object* copy = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(clone));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, thing);
    EXPECT_EQ(copy->GetType(), TypeOf<ScriptingThing>());
    EXPECT_EQ(ScriptingObjectGetClass(clone), C().thing);
    // The clone was not made through the fixture's Create, so the test deletes it itself.
    DeleteObjectInstance(copy);

    // Null is refused with a managed exception and a message of its own instead of the general
    // null-argument one.
    CallBinding("CallArrayBinding", "KorvaEngine.Object::Internal_CloneSingle", nullptr, &exception);
    ASSERT_EQ(ClassOf(exception), "ArgumentException");
    EXPECT_EQ(MessageOf(exception), "The Object you want to instantiate is null.");
}
// An operation that is finished from the start, so reference counting can be tested without any
// loading behind it.
class DoneOperation final : public AsyncOperation
{
public:
    DoneOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};

TEST_F(ScriptingBindings, FinalisedOperationWrapperDropsOneReference)
{
    DoneOperation* operation = KORVA_NEW(DoneOperation, kMemDefault)();
    operation->AddRef();
    // A new operation starts with one reference, and AddRef makes it 2: one stands for the native
    // holder, the other for the script wrapper.
    ASSERT_EQ(operation->GetRefCount(), 2);
    AsyncOperation_InternalDestroy(operation);
    EXPECT_EQ(operation->GetRefCount(), 1);
    // Null is accepted and does nothing, so a wrapper without an operation can be finalised as
    // well.
    AsyncOperation_InternalDestroy(nullptr);
    // The count goes from 1 to 0 here, so `operation` must not be used after this line.
    AsyncOperation_InternalDestroy(operation); // the last reference: the operation goes
}
} // namespace
} // namespace ScriptingTests
