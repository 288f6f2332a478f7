// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace ScriptingTests
{
namespace
{
// Checks how arguments, results and exceptions pass between a ScriptingCall and the managed method
// it invokes. The fixture fills a call to Probe.Record with eleven arguments, one per kind, and
// ExpectRecorded compares what the method stored in the probe record with the same constants, so
// those two helpers must change together. The other tests use small Probe methods for out
// references, boxed results, raised exceptions, argument counts and converting invokes. Several
// arguments are addresses of test locals or fixture fields, which have to stay alive until Invoke
// returns.
class ScriptingCallTest : public ScriptingTest
{
protected:
    // Prepares Probe.Record with one argument of every kind; `numbers` and `point` must outlive the call.
    void AddRecordArguments(ScriptingCallArguments& call, ScriptingArrayPtr numbers, Point& point, ScriptingObjectPtr item)
    {
        // The order matters twice: it has to follow the parameters of Record, and expectedKinds in
        // the first test lists the kinds by the same index.
        call.AddBoolean(true);
        call.AddInt(-42);
        call.AddFloat(2.5f);
        // The two escaped bytes are the UTF-8 form of one accented letter, so the text has six
        // bytes but five characters. Treating each byte as a character on the way to the managed
        // string would make the comparison in ExpectRecorded fail.
        call.AddString("h\xC3\xA9llo");
        call.AddObject(item);
        call.AddStruct(&point);
        call.AddArray(numbers);
        call.AddEnum(static_cast<int32_t>(Color::Blue));
        // The cast comes before the shift because shifting a 32-bit int by 40 is undefined. Cut to
        // 32 bits, the value would become 0, so a lost upper half shows up.
        call.AddInt64(int64_t(1) << 40);
        // The two pointer kinds get different addresses, so swapping them on the way to the method
        // would be noticed.
        call.AddIntPtr(&m_IntPtrTarget);
        call.AddPointerValue(&m_PointerTarget);
    }
    ScriptingArrayPtr MakeNumbers()
    {
        ScriptingArrayPtr numbers = ScriptingArrayNew(VelmirGetCorlibClass(kVelmirCorlibInt32), sizeof(int32_t), 3);
        // For i = 0, 1, 2 this stores 10, 20 and 30, the list that ExpectRecorded compares with.
        for (uint32_t i = 0; i < 3; ++i)
            *static_cast<int32_t*>(ScriptingArrayElementAddress(numbers, i, sizeof(int32_t))) = int32_t(10 * (i + 1));
        return numbers;
    }
    void ExpectRecorded(ScriptingObjectPtr item)
    {
        const ProbeRecord& r = GetProbeRecord();
        // A count of one rules out both a method that never ran and one that ran twice.
        EXPECT_EQ(r.calls, 1);
        EXPECT_TRUE(r.flag);
        EXPECT_EQ(r.number, -42);
        EXPECT_FLOAT_EQ(r.real, 2.5f);
        EXPECT_EQ(r.text, "h\xC3\xA9llo");
        EXPECT_EQ(r.object, item);
        EXPECT_EQ(r.point.x, 3);
        EXPECT_EQ(r.point.y, -4);
        EXPECT_EQ(r.numbers, (std::vector<int32_t>{10, 20, 30}));
        EXPECT_EQ(r.color, Color::Blue);
        EXPECT_EQ(r.big, int64_t(1) << 40);
        EXPECT_EQ(r.intPtr, &m_IntPtrTarget);
        EXPECT_EQ(r.pointerValue, &m_PointerTarget);
    }

    // Just the addresses of these two fields matter. As fixture fields they outlive any call made
    // in a test body and can be compared again in ExpectRecorded.
    int m_IntPtrTarget = 0;
    int m_PointerTarget = 0;
};

TEST_F(ScriptingCallTest, ArgumentsOfEveryKindReachTheMethodWithTheirCodes)
{
    ScriptingCall call(FindOwnMethod(C().probe, "Record"));
    Point point = {3, -4};
    ScriptingObjectPtr item = ScriptingInstantiateObject(C().probe);
    AddRecordArguments(call, MakeNumbers(), point, item);
    const ScriptingArgumentKind expectedKinds[] = {
        kScriptingArgumentBoolean, kScriptingArgumentInt,    kScriptingArgumentFloat,        kScriptingArgumentString,
        kScriptingArgumentObject,  kScriptingArgumentStruct, kScriptingArgumentArray,        kScriptingArgumentEnum,
        kScriptingArgumentInt64,   kScriptingArgumentIntPtr, kScriptingArgumentPointerValue,
    };
    // An assertion that ends the test, since the loop below indexes expectedKinds by the count of
    // the call and would read past the array if more arguments were stored.
    ASSERT_EQ(call.GetCount(), static_cast<int>(std::size(expectedKinds)));
    for (int i = 0; i < call.GetCount(); ++i)
        EXPECT_EQ(call.GetKind(i), expectedKinds[i]) << "argument " << i;
    EXPECT_TRUE(call.ArgumentCountMatches());

    ScriptingExceptionPtr exception = nullptr;
    // A null result alone does not mean success, because a raising method gives null too. The
    // check of the exception settles which case it was.
    EXPECT_EQ(call.Invoke(&exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    ExpectRecorded(item);
}

TEST_F(ScriptingCallTest, CopiedCallStillPassesItsInlineArgumentsAfterTheSourceIsGone)
{
    Point point = {3, -4};
    ScriptingObjectPtr item = ScriptingInstantiateObject(C().probe);
    ScriptingArrayPtr numbers = MakeNumbers();
    // The cast gives the null a definite pointer type for the choice of constructor. Starting
    // without a method means that the one invoked below can come only from the assignment.
    ScriptingCall copy(static_cast<ScriptingMethodPtr>(nullptr));
    {
        ScriptingCall source(FindOwnMethod(C().probe, "Record"));
        AddRecordArguments(source, numbers, point, item);
        source.SetLogContext(77);
        // Values kept inside the source object must end up inside the copy. If the copy held
        // pointers into the source instead, Invoke would read the 0xCD bytes written on the next
        // line.
        copy = source;
        std::memset(static_cast<void*>(&source), 0xCD, sizeof(source)); // what a dead stack frame may look like
    }
    EXPECT_EQ(copy.GetLogContext(), 77);
    ScriptingExceptionPtr exception = nullptr;
    copy.Invoke(&exception);
    EXPECT_EQ(exception, nullptr);
    ExpectRecorded(item);

    ScriptingCall selfAssigned(FindOwnMethod(C().probe, "AddInts"));
    selfAssigned.AddInt(2);
    selfAssigned.AddInt(3);
    ScriptingCall& alias = selfAssigned;
    // Self-assignment must keep the method and both stored arguments, so that the sum is still 2 +
    // 3 = 5.
    selfAssigned = alias;
    EXPECT_EQ(selfAssigned.InvokeInt(), 5);
}

TEST_F(ScriptingCallTest, OutReferencesLetTheMethodSetTheCallersVariable)
{
    ScriptingStringPtr text = nullptr;
    ScriptingCall setText(FindOwnMethod(C().probe, "SetText"));
    // The call receives the address of the local variable, so the method replaces the pointer
    // itself and the new string is read from `text` after Invoke.
    setText.AddOutReference(&text);
    ScriptingExceptionPtr exception = nullptr;
    setText.Invoke(&exception);
    EXPECT_STREQ(ScriptingStringToCoreString(text).c_str(), "set by script");

    // Starting at 4 and ending at 5 shows that the method also reads the old value through the
    // reference and does not just write to it.
    int32_t counter = 4;
    ScriptingCall increment(FindOwnMethod(C().probe, "Increment"));
    increment.AddOutReference(&counter);
    increment.Invoke(&exception);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(increment.GetKind(0), kScriptingArgumentOutReference);
}

TEST_F(ScriptingCallTest, ResultsComeBackBoxed)
{
    EXPECT_TRUE(ScriptingCall(FindOwnMethod(C().probe, "ReturnsTrue")).InvokeBool());
    EXPECT_EQ(ScriptingCall(FindOwnMethod(C().probe, "ReturnsSeven")).InvokeInt(), 7);

    ScriptingObjectPtr probe = ScriptingInstantiateObject(C().probe);
    // The tag is written straight into the managed object through its native layout, so the 12
    // read back by GetTag shows that the call ran on this very object.
    static_cast<Probe*>(probe)->m_Tag = 12;
    ScriptingCall byName(probe, "GetTag");
    EXPECT_EQ(byName.GetMethod(), FindOwnMethod(C().probe, "GetTag"));
    EXPECT_EQ(byName.InvokeInt(), 12);

    ScriptingCall alternate(FindOwnMethod(C().probe, "GetTag"));
    // A call built from a method alone has no object to run on. The instance method GetTag gets it
    // here.
    alternate.SetAlternateTarget(probe);
    EXPECT_EQ(alternate.InvokeInt(), 12);

    EXPECT_EQ(ScriptingCall(kAssemblyFile, "KorvaEngine", "Probe", "ReturnsSeven").InvokeInt(), 7);
    EXPECT_EQ(ScriptingCall(C().probe, "ReturnsSeven").InvokeInt(), 7);
    // An unknown name leaves the method null at construction, without failing there.
    EXPECT_EQ(ScriptingCall(probe, "Missing").GetMethod(), nullptr);
}

TEST_F(ScriptingCallTest, RaisingMethodIsLoggedOnceWithTheContextUnlessTheCallerTakesTheException)
{
    LogCapture log;
    ScriptingCall call(FindOwnMethod(C().probe, "Raise"));
    call.AddString("went wrong");
    call.SetLogContext(-24);
    ScriptingExceptionPtr exception = nullptr;
    // Taking the exception through the pointer does not silence the log: one record is still
    // written. It takes SetLogExceptions(false), as below, to keep the count unchanged.
    EXPECT_EQ(call.Invoke(&exception), nullptr);
    ASSERT_NE(exception, nullptr);
    // Ends the test when no record exists, because the next lines index Records()[0].
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(GetLogTypeFromMode(Records()[0].mode), kLogTypeException);
    EXPECT_EQ(Records()[0].instanceID, -24);
    EXPECT_EQ(Records()[0].message, "ArgumentException: went wrong");
    EXPECT_TRUE(log.Contains("ArgumentException: went wrong"));

    call.SetLogExceptions(false);
    EXPECT_EQ(call.Invoke(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(Records().size(), 1u);
}

TEST_F(ScriptingCallTest, InvokeBoolAndIntGiveFalseAndZeroWhenTheMethodRaises)
{
    LogCapture log;
    EXPECT_FALSE(ScriptingCall(FindOwnMethod(C().probe, "RaiseBool")).InvokeBool());
    ScriptingCall raise(FindOwnMethod(C().probe, "Raise"));
    raise.AddString("no number");
    // Callers cannot tell this 0 from a method that really returned 0, nor the false above from a
    // real false. The log records are the trace that remains, one for each of the two invokes.
    EXPECT_EQ(raise.InvokeInt(), 0);
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(ScriptingCallTest, CheckedInvokeRunsOnlyWithTheRightArgumentCount)
{
    LogCapture log;
    ScriptingCall missing(static_cast<ScriptingMethodPtr>(nullptr));
    EXPECT_FALSE(missing.ArgumentCountMatches());
    EXPECT_EQ(missing.InvokeChecked(), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function because it was null"));

    ScriptingCall add(FindOwnMethod(C().probe, "AddInts"));
    add.AddInt(1);
    EXPECT_EQ(add.InvokeChecked(), nullptr); // one argument short: nothing runs
    add.AddInt(2);
    add.AddInt(3);
    EXPECT_FALSE(add.ArgumentCountMatches());
    // Three arguments, 1, 2 and 3, are stored for a method that takes two. Clamping drops the last
    // one, so the method adds 1 + 2 = 3; keeping the last two would give 5.
    add.ClampArgumentCount();
    EXPECT_EQ(add.GetCount(), 2);
    ScriptingObjectPtr result = add.InvokeChecked();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(result)), 3);
}

TEST_F(ScriptingCallTest, ConvertingInvokeTakesBoxedArguments)
{
    ScriptingCall add(FindOwnMethod(C().probe, "AddInts"));
    const int32_t a = 20;
    const int32_t b = 22;
    add.AddObject(VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &a));
    add.AddObject(VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &b));
    ScriptingExceptionPtr exception = nullptr;
    // The second parameter turns on conversion, so the boxed Int32 objects can serve as the plain
    // int parameters of AddInts: 20 + 22 = 42.
    ScriptingObjectPtr result = add.Invoke(&exception, true);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(result)), 42);
}
} // namespace
} // namespace ScriptingTests
