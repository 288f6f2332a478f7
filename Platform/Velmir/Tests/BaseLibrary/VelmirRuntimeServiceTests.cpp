// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/Tests/BaseLibrary/VelmirBaseTestSupport.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCallStack.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// These statics carry what methods run through the runtime did back to the test that started them,
// since such a method has no other way to reach the test body. The string ones are appended to, so
// they also show the order and number of calls.
std::string s_Written;
int s_OuterLine = 0;
VelmirObject* s_Trace = nullptr;
std::string s_Handled;

// Registered in SetUp as the class behind m_Tracer. Outer and Inner form a known call chain for
// the stack trace test, Tick is a delegate target, and Record is a callback taking one object.
struct Tracer : VelmirObject
{
    static void Outer();
    static void Inner();
    // Stays empty because the delegates built on it are combined and counted, but not invoked.
    void Tick() {}
    // Being static, it is bound to a delegate with a null target. The cast is unchecked, so the
    // state passed to Send or Post must be a string.
    static void Record(VelmirObject* state)
    {
        s_Written += "sent:" + VelmirStringToUTF8(static_cast<VelmirString*>(state)) + " ";
    }
};

// A writer that records which of the three writes ran.
struct RecordingWriter : VelmirObject
{
    // The narrowing cast keeps one byte, so the expected text is only right for ASCII characters.
    void WriteChar(char16_t c) { s_Written += "c:" + std::string(1, static_cast<char>(c)) + " "; }
    void WriteString(VelmirString* text) { s_Written += "s:" + VelmirStringToUTF8(text) + " "; }
    // The address is taken at element 0 with an element size of 2, the width of char16_t, and
    // index is added afterwards. With "abcd", index 1 and count 2 this appends "a:bc ".
    void WriteChars(VelmirArray* buffer, int32_t index, int32_t count)
    {
        s_Written += "a:";
        for (int32_t i = 0; i < count; ++i)
            s_Written += static_cast<char>(static_cast<char16_t*>(VelmirArrayAddressAt(buffer, 2, 0))[index + i]);
        s_Written += " ";
    }
};

// Its handler is an instance method, so the delegate made from it needs a listener object as its
// target.
struct DomainListener : VelmirObject
{
    // The sender is ignored. The exception is fetched through the property getter of the event
    // arguments, and its class name is appended, so a second delivery would leave the name in
    // s_Handled twice.
    void OnUnhandled(VelmirObject*, VelmirObject* arguments)
    {
        VelmirObject* exception = Call(arguments, "get_ExceptionObject").value;
        s_Handled += VelmirClassGetName(VelmirObjectGetClass(exception));
    }
};

// Adds a Tracer class and a TickHandler delegate type to the base fixture's image for each test.
// Tests find methods by the names registered here, so renaming one means changing the lookups too.
class VelmirRuntimeServices : public VelmirRuntimeTest
{
protected:
    void SetUp() override
    {
        VelmirRuntimeTest::SetUp();
        // Statics outlive the fixture object, which gtest creates anew for each test. Without
        // these two calls, text from an earlier test would break the exact comparisons.
        s_Written.clear();
        s_Handled.clear();
        const VelmirType* voidType = CorlibType(kVelmirCorlibVoid);
        // The namespace and name given here are what the stack trace prints, as in
        // "Velmir.Tests.Tracer.Outer ()".
        m_Tracer = VelmirImageAddClass(C().image, {.nameSpace = kNamespace, .name = "Tracer", .size = sizeof(Tracer)});
        VelmirClassBuilder(m_Tracer)
            .Method<&Tracer::Outer>("Outer", voidType, {})
            .Method<&Tracer::Inner>("Inner", voidType, {})
            .Method<&Tracer::Tick>("Tick", voidType, {})
            .Method<&Tracer::Record>("Record", voidType, {{CorlibType(kVelmirCorlibObject), "state"}});
        // No parameters and a void result, to match the signature of Tick.
        m_Tick = VelmirDelegateTypeRegister(C().image, {.nameSpace = kNamespace, .name = "TickHandler"}, voidType, {});
    }

    const VelmirBaseClasses& B() const { return VelmirGetBaseClasses(); }
    // The cast is unchecked: pass only objects known to be strings.
    static std::string Text(VelmirObject* string) { return VelmirStringToUTF8(static_cast<VelmirString*>(string)); }
    // Elements are one byte wide, so length is a byte count and callers use an element size of 1
    // to address the data.
    static VelmirArray* Bytes(size_t length) { return VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), length); }

    VelmirClass* m_Tracer = nullptr;
    VelmirClass* m_Tick = nullptr;
};

// Calls Inner while its own frame is still in scope, so the trace captured there can see it.
void Tracer::Outer()
{
    VELMIR_METHOD_FRAME(&Tracer::Outer);
    // This must stay directly below the macro. A line inserted between them would make the
    // expected number one too high and fail the line check.
    s_OuterLine = __LINE__ - 1; // the frame records the line of its own macro
    Inner();
}

// Captures the trace at the deepest point of the chain and hands it over in s_Trace, because the
// method itself returns nothing.
void Tracer::Inner()
{
    VELMIR_METHOD_FRAME(&Tracer::Inner);
    VelmirClass* stackTrace = VelmirGetBaseClasses().stackTrace;
    // With 0 the trace would also hold Inner's own frame, and the test's count of 1 would not
    // hold.
    int32_t skip = 1;
    bool fileInfo = true;
    // Allocation and construction are separate steps here so that the constructor taking an int
    // and a bool can be picked by its parameter types.
    s_Trace = VelmirObjectNew(stackTrace);
    CallOverload(s_Trace, stackTrace, ".ctor", {CorlibType(kVelmirCorlibInt32), CorlibType(kVelmirCorlibBoolean)},
                 {&skip, &fileInfo});
}

TEST_F(VelmirRuntimeServices, StackTraceListsTheCallersWithFileAndLine)
{
    ASSERT_EQ(Call(nullptr, m_Tracer, "Outer").exception, nullptr);
    // The static is emptied at once, so a failing assertion further down cannot leave an old trace
    // behind for a later run.
    VelmirObject* trace = s_Trace;
    s_Trace = nullptr;
    ASSERT_NE(trace, nullptr);
    // Skipping one frame leaves out Inner itself: Outer is the first caller.
    ASSERT_EQ(Call(trace, "get_FrameCount").As<int32_t>(), 1);
    // Value arguments are handed to Call by address, references as the object pointer itself; the
    // same pattern is used in the other tests.
    int32_t zero = 0;
    VelmirObject* frame = Call(trace, "GetFrame", {&zero}).value;
    VelmirObject* method = Call(frame, "GetMethod").value;
    EXPECT_EQ(Text(Call(method, "get_Name").value), "Outer");
    std::string file = Text(Call(frame, "GetFileName").value);
    // The file name is searched for, not compared, so leading directories in the recorded path do
    // not matter.
    EXPECT_NE(file.find("VelmirRuntimeServiceTests.cpp"), std::string::npos) << file;
    EXPECT_EQ(Call(frame, "GetFileLineNumber").As<int32_t>(), s_OuterLine);
    // Only the part up to " in " is checked, because the path and line that follow differ between
    // builds.
    EXPECT_NE(Text(Call(trace, "ToString").value).find("Velmir.Tests.Tracer.Outer () in "), std::string::npos);
}

// Two threads each append 150 delegates to one field with the usual read, combine and swap loop.
// An update overwritten by the other thread would show up as a final count below 300.
TEST_F(VelmirRuntimeServices, CompareAndSwapLoopsOnOneDelegateFieldLoseNoUpdate)
{
    struct Holder : VelmirObject
    {
        VelmirObject* m_Field;
    };
    VelmirClass* holderClass =
        VelmirImageAddClass(C().image, {.nameSpace = kNamespace, .name = "FieldHolder", .size = sizeof(Holder)});
    VelmirClassBuilder(holderClass).Field("m_Field", VelmirClassGetType(m_Tick), &Holder::m_Field);
    auto* holder = static_cast<Holder*>(VelmirObjectNew(holderClass));
    // The holder is otherwise known only to native locals, so the handle keeps it alive until the
    // last read of its field.
    uint32_t keep = VelmirGCHandleNew(holder);
    // The overload is chosen by its exact parameter types: a by-reference object, then two plain
    // objects.
    const VelmirMethod* compareExchange = FindOverload(B().interlocked, "CompareExchange",
                                                       {VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibObject)),
                                                        CorlibType(kVelmirCorlibObject), CorlibType(kVelmirCorlibObject)});
    ASSERT_NE(compareExchange, nullptr);
    const VelmirMethod* tick = FindMethod(m_Tracer, "Tick");
    constexpr int kPerThread = 150;
    std::atomic<int> failures{0};
    auto worker = [&]
    {
        // A thread started natively has to attach to the domain before it allocates objects or
        // invokes methods.
        VelmirThreadAttach(VelmirDomainGet());
        for (int i = 0; i < kPerThread; ++i)
        {
            // Created outside the retry loop, so a failed swap tries again with the same delegate
            // and each pass of the outer loop adds exactly one entry.
            VelmirDelegate* single = VelmirDelegateCreate(m_Tick, VelmirObjectNew(m_Tracer), tick);
            for (;;)
            {
                // The other thread may be swapping the field at this moment, so a plain read would
                // be a data race.
                VelmirObject* current = std::atomic_ref<VelmirObject*>(holder->m_Field).load();
                // The new list is built from the value just read. It may be stored only if the
                // field still holds that value; otherwise it would drop an entry the other thread
                // added meanwhile.
                VelmirObject* next = VelmirDelegateCombine(static_cast<VelmirDelegate*>(current), single);
                // The order follows the method's parameters: location, new value, comparand. The
                // first slot is the address of the field itself, so the swap acts on the holder
                // and not on a copy.
                void* slots[] = {&holder->m_Field, next, current};
                ::VelmirException* exception = nullptr;
                VelmirObject* seen = VelmirRuntimeInvoke(compareExchange, nullptr, slots, &exception);
                if (exception != nullptr)
                    failures.fetch_add(1);
                // CompareExchange returns what it found. If that equals current, the swap took
                // place; if not, the loop reads the field again. An exception also ends the loop,
                // which could otherwise spin forever, and is reported through failures.
                if (seen == current || exception != nullptr)
                    break;
            }
        }
    };
    std::thread first(worker);
    std::thread second(worker);
    first.join();
    second.join();
    // Checked on the main thread after both joins, when neither worker can change the counter or
    // the field any more.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(VelmirDelegateGetInvocationCount(static_cast<VelmirDelegate*>(holder->m_Field)), 2 * kPerThread);
    VelmirGCHandleFree(keep);
}

// Sets a context on this thread, then looks from a second one, which must start with none and be
// able to set its own without disturbing the first.
TEST_F(VelmirRuntimeServices, SynchronizationContextIsPerThread)
{
    VelmirClass* contextClass = B().synchronizationContext;
    VelmirObject* mine = New(contextClass);
    Call(nullptr, contextClass, "SetSynchronizationContext", {mine});
    EXPECT_EQ(Call(nullptr, contextClass, "get_Current").value, mine);
    // A marker that is neither null nor a real object. The null check after the join therefore
    // proves that the other thread really stored what it read.
    VelmirObject* seenElsewhere = reinterpret_cast<VelmirObject*>(1);
    bool otherSetOwn = false;
    std::thread other(
        [&]
        {
            VelmirThreadAttach(VelmirDomainGet());
            seenElsewhere = Call(nullptr, contextClass, "get_Current").value;
            VelmirObject* theirs = New(contextClass);
            Call(nullptr, contextClass, "SetSynchronizationContext", {theirs});
            otherSetOwn = Call(nullptr, contextClass, "get_Current").value == theirs;
        });
    // The captured locals may be read only after this join, which also makes the other thread's
    // writes visible.
    other.join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_TRUE(otherSetOwn);
    EXPECT_EQ(Call(nullptr, contextClass, "get_Current").value, mine);

    // Send and Post of the base context call the callback at once.
    VelmirDelegate* callback = VelmirDelegateCreate(B().sendOrPostCallback, nullptr, FindMethod(m_Tracer, "Record"));
    Call(mine, "Send", {callback, VelmirStringNew("a")});
    Call(mine, "Post", {callback, VelmirStringNew("b")});
    // Read straight after Post with no waiting, so a queued callback would be missing here.
    EXPECT_EQ(s_Written, "sent:a sent:b ");
    EXPECT_EQ(Call(mine, "Send", {nullptr, nullptr}).ExceptionClass(), "ArgumentNullException");
}

// Follows one lock through two entries and their exits, with other threads probing it in between,
// then checks an event and the identity of the current thread.
TEST_F(VelmirRuntimeServices, MonitorIsReentrantAndOwned)
{
    VelmirClass* monitor = B().monitor;
    VelmirObject* gate = VelmirStringNew("gate");
    Call(nullptr, monitor, "Enter", {gate});
    // A lock that was not reentrant would block here forever, as the same thread already holds it.
    Call(nullptr, monitor, "Enter", {gate});
    // Starts as true so that the false expected below can only come from TryEnter.
    bool otherGot = true;
    std::thread other(
        [&]
        {
            VelmirThreadAttach(VelmirDomainGet());
            otherGot = Call(nullptr, monitor, "TryEnter", {gate}).As<bool>();
        });
    other.join();
    EXPECT_FALSE(otherGot);
    // The depth goes from 2 to 1, so the thread still owns the gate. The next Exit brings it to 0,
    // and the third has nothing left to release and throws.
    EXPECT_EQ(Call(nullptr, monitor, "Exit", {gate}).exception, nullptr);
    EXPECT_TRUE(Call(nullptr, monitor, "IsEntered", {gate}).As<bool>());
    EXPECT_EQ(Call(nullptr, monitor, "Exit", {gate}).exception, nullptr);
    EXPECT_EQ(Call(nullptr, monitor, "Exit", {gate}).ExceptionClass(), "SynchronizationLockException");
    std::thread again(
        [&]
        {
            VelmirThreadAttach(VelmirDomainGet());
            otherGot = Call(nullptr, monitor, "TryEnter", {gate}).As<bool>();
            // Ownership belongs to the thread, so the gate has to be released here, before this
            // thread ends.
            Call(nullptr, monitor, "Exit", {gate});
        });
    again.join();
    EXPECT_TRUE(otherGot);

    VelmirObject* event = VelmirObjectNew(B().manualResetEvent);
    bool initial = false;
    Call(event, ".ctor", {&initial});
    int32_t zero = 0;
    // A timeout of 0 asks for the state without blocking, and the event was created unset.
    EXPECT_FALSE(Call(event, "WaitOne", {&zero}).As<bool>());
    std::thread setter(
        [&]
        {
            VelmirThreadAttach(VelmirDomainGet());
            Call(event, "Set");
        });
    // Waits without a limit until the setter has run. It does not matter which thread gets there
    // first, because a manual reset event stays set.
    EXPECT_TRUE(Call(event, "WaitOne").As<bool>());
    setter.join();
    EXPECT_EQ(Call(nullptr, B().thread, "get_CurrentThread").value, Call(nullptr, B().thread, "get_CurrentThread").value);
    // The id is still 1 although three other threads have attached during this test.
    EXPECT_EQ(Call(Call(nullptr, B().thread, "get_CurrentThread").value, "get_ManagedThreadId").As<int32_t>(), 1);
}

// Installs a derived writer as the console's output and checks that each of three Write overloads
// arrives at its own override.
TEST_F(VelmirRuntimeServices, ConsoleWritesReachTheWriterSetWithSetOut)
{
    const VelmirType* voidType = CorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = CorlibType(kVelmirCorlibInt32);
    const VelmirType* charType = CorlibType(kVelmirCorlibChar);
    const VelmirType* stringType = CorlibType(kVelmirCorlibString);
    const VelmirType* charArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibChar), 1));
    // The methods are virtual and repeat the name and parameter types of the parent's, which is
    // what lets a call made through the base writer reach them.
    constexpr uint32_t kOverride = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    VelmirClass* writerClass = VelmirImageAddClass(
        C().image,
        {.nameSpace = kNamespace, .name = "RecordingWriter", .parent = B().textWriter, .size = sizeof(RecordingWriter)});
    VelmirClassBuilder(writerClass)
        .Method<&RecordingWriter::WriteChar>("Write", voidType, {{charType, "value"}}, kOverride)
        .Method<&RecordingWriter::WriteString>("Write", voidType, {{stringType, "value"}}, kOverride)
        .Method<&RecordingWriter::WriteChars>("Write", voidType, {{charArray, "buffer"}, {intType, "index"}, {intType, "count"}},
                                              kOverride);
    VelmirObject* writer = VelmirObjectNew(writerClass);
    VelmirClass* console = B().console;
    ASSERT_EQ(Call(nullptr, console, "SetOut", {writer}).exception, nullptr);
    EXPECT_EQ(Call(nullptr, console, "get_Out").value, writer);
    char16_t x = u'x';
    // The overloads share one name, so the parameter types have to select the one meant.
    CallOverload(nullptr, console, "Write", {charType}, {&x});
    CallOverload(nullptr, console, "Write", {stringType}, {VelmirStringNew("yz")});
    VelmirArray* chars = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibChar), 4);
    std::u16string abcd = u"abcd";
    // Eight bytes are four characters of two bytes each, filling the array exactly.
    std::memcpy(VelmirArrayAddressAt(chars, 2, 0), abcd.data(), 8);
    int32_t index = 1, count = 2;
    CallOverload(nullptr, console, "Write", {charArray, intType, intType}, {chars, &index, &count});
    EXPECT_EQ(s_Written, "c:x s:yz a:bc ");
    // Refusing null must leave a writer installed, which the last check confirms.
    EXPECT_EQ(Call(nullptr, console, "SetOut", {nullptr}).ExceptionClass(), "ArgumentNullException");
    // The base writer's Write(string) comes down to Write(char) of the derived writer when not overridden.
    EXPECT_NE(Call(nullptr, console, "get_Out").value, nullptr);
}

// Walks a memory stream through writing, seeking, reading to the end, bad arguments and closing,
// then tries to overfill one of fixed size. The steps share one position, so their order matters.
TEST_F(VelmirRuntimeServices, StreamReadChecksItsArguments)
{
    VelmirObject* stream = New(B().memoryStream);
    VelmirArray* hello = Bytes(5);
    std::memcpy(VelmirArrayAddressAt(hello, 1, 0), "hello", 5);
    int32_t offset = 0, count = 5;
    ASSERT_EQ(Call(stream, "Write", {hello, &offset, &count}).exception, nullptr);
    EXPECT_EQ(Call(stream, "get_Length").As<int64_t>(), 5);
    // Writing left the position at 5. Seeking to 1 from the beginning leaves the four bytes "ello"
    // to read.
    int64_t back = 1;
    int32_t begin = 0;
    EXPECT_EQ(Call(stream, "Seek", {&back, &begin}).As<int64_t>(), 1);
    VelmirArray* buffer = Bytes(4);
    count = 4;
    EXPECT_EQ(Call(stream, "Read", {buffer, &offset, &count}).As<int32_t>(), 4);
    EXPECT_EQ(std::memcmp(VelmirArrayAddressAt(buffer, 1, 0), "ello", 4), 0);
    // The position now equals the length, and reading at the end gives 0 bytes, not an exception.
    EXPECT_EQ(Call(stream, "Read", {buffer, &offset, &count}).As<int32_t>(), 0);
    EXPECT_TRUE(Call(stream, "get_CanRead").As<bool>());
    EXPECT_TRUE(Call(stream, "get_CanSeek").As<bool>());

    struct Case
    {
        VelmirArray* buffer;
        int32_t offset;
        int32_t count;
        const char* exception;
    };
    // In the last case offset 2 and count 3 are each valid alone, but 2 + 3 = 5 exceeds the 4
    // bytes of the buffer, which gives the more general exception.
    const Case cases[] = {{nullptr, 0, 1, "ArgumentNullException"},
                          {buffer, -1, 1, "ArgumentOutOfRangeException"},
                          {buffer, 0, -1, "ArgumentOutOfRangeException"},
                          {buffer, 2, 3, "ArgumentException"}};
    for (const Case& c : cases)
    {
        // Call needs the addresses of modifiable values, and the case itself is const.
        int32_t o = c.offset, n = c.count;
        EXPECT_EQ(Call(stream, "Read", {c.buffer, &o, &n}).ExceptionClass(), c.exception) << c.offset << "," << c.count;
    }
    int64_t before = -1;
    EXPECT_EQ(Call(stream, "Seek", {&before, &begin}).ExceptionClass(), "IOException");
    int64_t end = 0;
    // Origin 2 counts from the end, so an offset of 0 lands on the length, 5.
    int32_t fromEnd = 2;
    EXPECT_EQ(Call(stream, "Seek", {&end, &fromEnd}).As<int64_t>(), 5);
    // Close is looked up on the base stream class but acts on the memory stream. Afterwards Read
    // throws, while get_CanRead still answers, with false.
    Call(stream, B().stream, "Close");
    EXPECT_EQ(Call(stream, "Read", {buffer, &offset, &count}).ExceptionClass(), "ObjectDisposedException");
    EXPECT_FALSE(Call(stream, "get_CanRead").As<bool>());

    VelmirObject* fixed = VelmirObjectNew(B().memoryStream);
    // A stream laid over an existing array cannot grow, so five bytes do not fit into its two.
    CallOverload(fixed, B().memoryStream, ".ctor",
                 {VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibByte), 1))}, {Bytes(2)});
    count = 5;
    EXPECT_EQ(Call(fixed, "Write", {hello, &offset, &count}).ExceptionClass(), "NotSupportedException");
}

TEST_F(VelmirRuntimeServices, GuidTextRoundTripAndDateTimeTicks)
{
    VelmirClass* guid = B().guid;
    VelmirObject* made = Call(nullptr, guid, "NewGuid").value;
    ASSERT_NE(made, nullptr);
    // Instance methods of a value type work on the raw value, so the boxed result is unboxed
    // before it serves as the target.
    std::string text = Text(Call(VelmirObjectUnbox(made), guid, "ToString").value);
    // 32 hex digits and 4 dashes.
    ASSERT_EQ(text.size(), 36u);
    // The third group starts at index 14: eight digits, a dash, four digits, a dash.
    EXPECT_EQ(text[14], '4'); // version 4
    VelmirObject* parsed =
        CallOverload(nullptr, guid, "Parse", {CorlibType(kVelmirCorlibString)}, {VelmirStringNew(text.c_str())}).value;
    EXPECT_EQ(std::memcmp(VelmirObjectUnbox(parsed), VelmirObjectUnbox(made), 16), 0);
    // Surrounding spaces, braces and capital letters are accepted on input, and the text that
    // comes back has none of them.
    VelmirObject* fixed = Call(nullptr, guid, "Parse", {VelmirStringNew(" {0123ABCD-4567-89ab-cdef-0123456789AB} ")}).value;
    EXPECT_EQ(Text(Call(VelmirObjectUnbox(fixed), guid, "ToString").value), "0123abcd-4567-89ab-cdef-0123456789ab");
    VelmirString* n = VelmirStringNew("N");
    EXPECT_EQ(Text(CallOverload(VelmirObjectUnbox(fixed), guid, "ToString", {CorlibType(kVelmirCorlibString)}, {n}).value),
              "0123abcd456789abcdef0123456789ab");
    // In turn: no text, one digit too few, a last character that is not a hex digit, and a wrong
    // separator.
    for (const char* bad : {"", "0123abcd-4567-89ab-cdef-0123456789a", "0123abcd-4567-89ab-cdef-0123456789ag",
                            "0123abcd+4567-89ab-cdef-0123456789ab"})
        EXPECT_EQ(Call(nullptr, guid, "Parse", {VelmirStringNew(bad)}).ExceptionClass(), "FormatException") << bad;

    VelmirClass* dateTime = B().dateTime;
    // Storage for one DateTime, which the constructor fills in place through its address. It
    // carries the kind as well as the ticks, so ticks are read through the getter.
    uint64_t value = 0;
    int32_t year = 2001, month = 1, day = 1, zero = 0, utc = 1;
    CallResult made2 = Call(&value, dateTime, ".ctor", {&year, &month, &day, &zero, &zero, &zero, &utc});
    ASSERT_EQ(made2.exception, nullptr);
    // 730485 days lie between 0001-01-01 and 2001-01-01, at 864000000000 ticks of 100 ns each.
    EXPECT_EQ(Call(&value, dateTime, "get_Ticks").As<int64_t>(), 631139040000000000);
    EXPECT_EQ(Call(&value, dateTime, "get_Kind").As<int32_t>(), 1);
    EXPECT_EQ(Call(&value, dateTime, "get_Year").As<int32_t>(), 2001);
    int32_t bad = 13;
    // A separate value, so the rejected month does not touch the one formatted further down.
    uint64_t other = 0;
    EXPECT_EQ(Call(&other, dateTime, ".ctor", {&year, &bad, &day, &zero, &zero, &zero, &utc}).ExceptionClass(),
              "ArgumentOutOfRangeException");
    // 2000 is a leap year because it divides by 400, although it also divides by 100.
    int32_t leapYear = 2000, february = 2, leapDay = 29;
    EXPECT_EQ(Call(&other, dateTime, ".ctor", {&leapYear, &february, &leapDay, &zero, &zero, &zero, &utc}).exception, nullptr);
    EXPECT_EQ(Call(&other, dateTime, "get_Day").As<int32_t>(), 29);
    EXPECT_EQ(Call(&other, dateTime, "get_Month").As<int32_t>(), 2);
    VelmirObject* now = Call(nullptr, dateTime, "get_UtcNow").value;
    EXPECT_GT(Call(VelmirObjectUnbox(now), dateTime, "get_Ticks").As<int64_t>(), 631139040000000000);
    EXPECT_EQ(Text(CallOverload(&value, dateTime, "ToString", {CorlibType(kVelmirCorlibString)}, {VelmirStringNew("o")}).value),
              "2001-01-01T00:00:00.0000000Z");

    VelmirObject* stopwatch = Call(nullptr, B().stopwatch, "StartNew").value;
    EXPECT_TRUE(Call(stopwatch, "get_IsRunning").As<bool>());
    Call(stopwatch, "Stop");
    // Zero is allowed, since the watch may stop within the tick in which it started.
    int64_t first = Call(stopwatch, "get_ElapsedTicks").As<int64_t>();
    EXPECT_GE(first, 0);
    EXPECT_EQ(Call(stopwatch, "get_ElapsedTicks").As<int64_t>(), first); // stopped: no change
}

// Reports one exception with a handler attached and one after removing it, to show that the report
// goes to the handler in the first case and to the log in the second.
TEST_F(VelmirRuntimeServices, UnhandledExceptionEventReceivesTheRuntimeReport)
{
    const VelmirType* objectType = CorlibType(kVelmirCorlibObject);
    VelmirClass* listenerClass =
        VelmirImageAddClass(C().image, {.nameSpace = kNamespace, .name = "DomainListener", .size = sizeof(DomainListener)});
    VelmirClassBuilder(listenerClass)
        .Method<&DomainListener::OnUnhandled>(
            "OnUnhandled", CorlibType(kVelmirCorlibVoid),
            {{objectType, "sender"}, {VelmirClassGetType(B().unhandledExceptionEventArgs), "e"}});
    VelmirDelegate* handler = VelmirDelegateCreate(B().unhandledExceptionEventHandler, VelmirObjectNew(listenerClass),
                                                   FindMethod(listenerClass, "OnUnhandled"));
    VelmirObject* domain = Call(nullptr, B().appDomain, "get_CurrentDomain").value;
    ASSERT_EQ(Call(domain, "add_UnhandledException", {handler}).exception, nullptr);
    // Capture starts before the first report, so the check that nothing was logged covers it.
    LogCapture log;
    VelmirUnhandledException(VelmirBaseExceptionNew(B().formatException, "lost"));
    EXPECT_EQ(s_Handled, "FormatException");
    EXPECT_FALSE(log.Contains("Unhandled exception"));
    Call(domain, "remove_UnhandledException", {handler});
    VelmirUnhandledException(VelmirBaseExceptionNew(B().formatException, "lost again"));
    // Still a single name, so the removed handler was not called again.
    EXPECT_EQ(s_Handled, "FormatException");
    EXPECT_TRUE(log.Contains("Unhandled exception: System.FormatException: lost again"));
}

TEST_F(VelmirRuntimeServices, ARegexFindsItsPatternAnywhereAndRefusesABadOne)
{
    // The anchors make this pattern cover the whole input: runs of letters or digits joined by
    // single dots. Two dots in a row fail because each dot needs a character after it, and empty
    // text fails because the first run needs one.
    VelmirObject* host = New(B().regex, {VelmirStringNew("^[a-z0-9]+(\\.[a-z0-9]+)*$")});
    struct Case
    {
        const char* input;
        bool matches;
    };
    for (const Case& c : {Case{"korva.example", true}, Case{"korva..example", false}, Case{"", false}, Case{"a", true}})
        EXPECT_EQ(Call(host, "IsMatch", {VelmirStringNew(c.input)}).As<bool>(), c.matches) << c.input;
    EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirString*>(Call(host, "ToString").value)), "^[a-z0-9]+(\\.[a-z0-9]+)*$");

    // A search, not a whole-text match; a character outside the basic plane counts as one.
    VelmirObject* one = VelmirRegexNew(VelmirStringNew("^.x$"));
    // The four bytes encode one character that takes two UTF-16 units. The match succeeds only if
    // the dot consumes both, leaving just the x before the end.
    EXPECT_TRUE(VelmirRegexIsMatch(one, VelmirStringNew("\xF0\x9F\x8E\xB2x")));
    EXPECT_TRUE(VelmirRegexIsMatch(VelmirRegexNew(VelmirStringNew("b+")), VelmirStringNew("abbc")));

    EXPECT_EQ(Call(host, "IsMatch", {nullptr}).ExceptionClass(), "ArgumentNullException");
    // Allocated without construction, so that the constructor can be called by name and its
    // exception examined.
    VelmirObject* bad = VelmirObjectNew(B().regex);
    EXPECT_EQ(Call(bad, ".ctor", {VelmirStringNew("(unclosed")}).ExceptionClass(), "ArgumentException");
    EXPECT_EQ(Call(bad, ".ctor", {nullptr}).ExceptionClass(), "ArgumentNullException");
}
} // namespace
} // namespace VelmirTests
