// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.IO.TextWriter, System.Console (standard output by default), System.IO.Stream, SeekOrigin and
// MemoryStream.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// Looks only at the methods declared on `klass` itself, not at its bases. Overloads are told apart
// by name, parameter count and the type of the first parameter, so two overloads that differ only
// in a later parameter would yield the first one in the list. `parameter0` is ignored when
// `parameterCount` is 0, and the result is null when nothing matches.
const VelmirMethod* FindOwn(const VelmirClass* klass, const char* name, const VelmirType* parameter0, int parameterCount)
{
    for (const VelmirMethod* method : klass->methods)
    {
        if (method->name == name && static_cast<int>(method->parameters.size()) == parameterCount &&
            (parameterCount == 0 || VelmirTypeEquals(method->parameters[0].type, parameter0)))
            return method;
    }
    return nullptr;
}

// The TextWriter methods every write ends up in, looked up once per start.
struct WriterMethods
{
    const VelmirMethod* writeChar = nullptr;
    const VelmirMethod* writeString = nullptr;
    const VelmirMethod* writeChars = nullptr;
    const VelmirMethod* flush = nullptr;
};
// Filled by VelmirBaseRegisterConsoleIO after TextWriter's methods have been added; the CallWrite
// helpers must not run before that. The entries name TextWriter's own declarations, and the invoke
// picks the override of the actual writer.
WriterMethods s_Writer;

// Goes through the managed method rather than a C++ call, because the structs here have no C++
// virtual functions: a plain call to `WriteChar` would skip any override.
void CallWriteChar(VelmirObject* writer, char16_t c)
{
    // A value type is passed as the address of its data, while a reference such as the string
    // below is passed as the pointer itself. `c` is a local copy that lives until the invoke
    // returns.
    void* arguments[] = {&c};
    BaseInvoke(s_Writer.writeChar, NullCheck(writer), arguments);
}

void CallWriteString(VelmirObject* writer, VelmirString* text)
{
    void* arguments[] = {text};
    BaseInvoke(s_Writer.writeString, NullCheck(writer), arguments);
}

// Shared argument check for a range in an array. `indexName` is the managed parameter name to
// report, "index" for writers and "offset" for streams. Callers touch the buffer straight
// afterwards, so they rely on every raise leaving the function.
void CheckBuffer(VelmirArray* buffer, int32_t index, int32_t count, const char* indexName)
{
    if (buffer == nullptr)
        BaseRaiseArgumentNull("buffer");
    if (index < 0)
        BaseRaiseArgumentOutOfRange(indexName, "Non-negative number required.");
    if (count < 0)
        BaseRaiseArgumentOutOfRange("count", "Non-negative number required.");
    // Subtracting in 64 bits keeps `index + count` from overflowing. With length 10, index 8 and
    // count 3, 2 < 3 raises. Index 10 with count 0 passes as an empty range, while index 12 with
    // count 0 gives -2 < 0 and raises.
    if (static_cast<int64_t>(VelmirArrayGetLength(buffer)) - index < count)
        BaseRaiseArgument("Offset and length were out of bounds for the array or count is greater than the number of elements "
                          "from index to the end of the source collection.");
}

void CallWriteChars(VelmirObject* writer, VelmirArray* buffer, int32_t index, int32_t count)
{
    void* arguments[] = {buffer, &index, &count};
    BaseInvoke(s_Writer.writeChars, NullCheck(writer), arguments);
}

// System.IO.TextWriter: Write(string) and Write(char[], int, int) come down to Write(char) unless overridden.
struct TextWriter : VelmirObject
{
    void Construct() {}
    void WriteChar(char16_t) {}
    // One managed call per UTF-16 code unit, so a writer that overrides only Write(char) still
    // receives whole strings, with a surrogate pair arriving as two calls.
    void WriteString(VelmirString* text)
    {
        for (char16_t c : VelmirStringView(text))
            CallWriteChar(this, c);
    }
    void WriteChars(VelmirArray* buffer, int32_t index, int32_t count)
    {
        // Checked before the first character goes out, so a bad range writes nothing at all.
        CheckBuffer(buffer, index, count, "index");
        for (int32_t i = 0; i < count; ++i)
            CallWriteChar(this, static_cast<const char16_t*>(VelmirArrayAddressAt(buffer, 2, 0))[index + i]);
    }
    // Null writes nothing, not even an empty string. Anything else is turned into text and sent
    // through Write(string), which lets a subclass catch objects by overriding that one method.
    void WriteObject(VelmirObject* value)
    {
        if (value != nullptr)
            CallWriteString(this, BaseObjectToString(value));
    }
    // The line break is "\n" on every platform and goes through Write(string), so overriding
    // Write(string) also captures line ends. `GetNewLine` reports the same text; the two must stay
    // in step.
    void WriteLine() { CallWriteString(this, VelmirStringNew("\n")); }
    void WriteLineString(VelmirString* text)
    {
        CallWriteString(this, text);
        WriteLine();
    }
    // A null value still produces the line break, since only `WriteObject` skips null.
    void WriteLineObject(VelmirObject* value)
    {
        WriteObject(value);
        WriteLine();
    }
    void Flush() {}
    void Dispose() {}
    VelmirString* GetNewLine() { return VelmirStringNew("\n"); }
};

// The default console output: UTF-8 to the process's standard output.
std::mutex s_StandardOutputMutex;
// Every write of the default writer ends here. The text is copied into a managed string first
// because the UTF-8 conversion takes one. The byte count is passed explicitly, so embedded zero
// characters are written as well.
void PutStandardOutput(std::u16string_view text)
{
    VelmirString* string = VelmirStringNewUTF16(text.data(), static_cast<int32_t>(text.size()));
    std::string bytes = VelmirStringToUTF8(string);
    // Taken only after the allocation and conversion are done, so the lock covers just the output.
    // It keeps the bytes of one call together; the text and the line break of a WriteLine are two
    // calls.
    std::lock_guard<std::mutex> lock(s_StandardOutputMutex);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// Hides the base methods in C++ without overriding them; the override takes effect through the
// registration below, where the same names and signatures are added as virtual methods. It adds no
// fields, and the object and line forms are inherited because they already end in Write(string).
struct StandardOutputWriter : TextWriter
{
    void WriteChar(char16_t c) { PutStandardOutput(std::u16string_view(&c, 1)); }
    void WriteString(VelmirString* text) { PutStandardOutput(VelmirStringView(text)); }
    void WriteChars(VelmirArray* buffer, int32_t index, int32_t count)
    {
        // Must precede the pointer arithmetic below, which would otherwise form an address outside
        // the array.
        CheckBuffer(buffer, index, count, "index");
        PutStandardOutput(std::u16string_view(static_cast<const char16_t*>(VelmirArrayAddressAt(buffer, 2, 0)) + index,
                                              static_cast<size_t>(count)));
    }
    void Flush()
    {
        std::lock_guard<std::mutex> lock(s_StandardOutputMutex);
        std::fflush(stdout);
    }
};

// System.Console: Out lives in a program-data global that the collector scans.
VelmirObject* s_ConsoleOut = nullptr;

// Creates the default writer on first use. The global is a plain pointer, so concurrent access
// goes through `atomic_ref` here and in `SetOut`.
VelmirObject* ConsoleOut()
{
    std::atomic_ref<VelmirObject*> out(s_ConsoleOut);
    VelmirObject* current = out.load();
    if (current != nullptr)
        return current;
    VelmirObject* standard = VelmirObjectNew(VelmirBase().classes.standardOutputWriter);
    if (standard == nullptr)
        BaseRaiseInvalidOperation("Cannot create the console output.");
    VelmirObject* expected = nullptr;
    // Several threads may get here with a writer of their own, but only the first exchange from
    // null succeeds. On failure `expected` has been overwritten with the stored writer, so the
    // losers return that one and drop theirs. A writer set by `SetOut` in the meantime is likewise
    // kept and returned.
    return out.compare_exchange_strong(expected, standard) ? standard : expected;
}

// Static methods of the managed Console class. Each write asks `ConsoleOut` for the current writer
// instead of caching it, so a `SetOut` takes effect from the next write on.
struct ConsoleFunctions
{
    static VelmirObject* GetOut() { return ConsoleOut(); }
    // Null is refused because a null global means "not created yet" to `ConsoleOut`, which would
    // then quietly bring back the default writer. The previous writer is neither flushed nor
    // disposed.
    static void SetOut(VelmirObject* writer)
    {
        if (writer == nullptr)
            BaseRaiseArgumentNull("newOut");
        std::atomic_ref<VelmirObject*>(s_ConsoleOut).store(writer);
    }
    static void WriteChar(char16_t c) { CallWriteChar(ConsoleOut(), c); }
    static void WriteString(VelmirString* text) { CallWriteString(ConsoleOut(), text); }
    static void WriteChars(VelmirArray* buffer, int32_t index, int32_t count)
    {
        CallWriteChars(ConsoleOut(), buffer, index, count);
    }
    static void WriteObject(VelmirObject* value)
    {
        if (value != nullptr)
            CallWriteString(ConsoleOut(), BaseObjectToString(value));
    }
    static void WriteFormat(VelmirString* format, VelmirObject* arg0)
    {
        // The formatter takes an array of references and a count; with one entry, only the `arg0`
        // placeholder has a value.
        VelmirObject* arguments[] = {arg0};
        CallWriteString(ConsoleOut(), VelmirStringFormat(format, arguments, 1));
    }
    static void WriteLine() { CallWriteString(ConsoleOut(), VelmirStringNew("\n")); }
    static void WriteLineString(VelmirString* text)
    {
        CallWriteString(ConsoleOut(), text);
        WriteLine();
    }
    static void WriteLineObject(VelmirObject* value)
    {
        WriteObject(value);
        WriteLine();
    }
    static void WriteLineFormat(VelmirString* format, VelmirObject* arg0)
    {
        WriteFormat(format, arg0);
        WriteLine();
    }
};

// Stream's own Dispose(bool) declaration, set during registration. `Close` invokes it so that the
// concrete stream's override runs.
const VelmirMethod* s_StreamDispose = nullptr;

// System.IO.Stream's shared members; MemoryStream implements the abstract ones.
struct Stream : VelmirObject
{
    void Construct() {}
    // Dispose(bool) of the concrete stream runs through the virtual call.
    void Close()
    {
        bool disposing = true;
        // The bool is a value type, so its address is passed; `disposing` has to outlive the
        // invoke.
        void* arguments[] = {&disposing};
        BaseInvoke(s_StreamDispose, this, arguments);
    }
    void Dispose() { Close(); }
    void DisposeBool(bool) {}
};

// Derives from VelmirObject in C++ although its managed parent is Stream. The layouts agree only
// because Stream has no fields; a field added there would need room here too. Between calls
// `m_Length` stays within the capacity, but `m_Position` may lie beyond `m_Length`. The
// constructors do not set every field and `Allocate` reads `m_Buffer` first, so a new object has
// to arrive zeroed.
struct MemoryStream : VelmirObject
{
    // Replaced whenever the stream grows, so an address taken from `Bytes` must not be kept across
    // `EnsureCapacity` or `Allocate`.
    VelmirArray* m_Buffer;
    int32_t m_Position;
    int32_t m_Length;
    // True when the stream allocated its own array; false when it wraps the caller's array, which
    // it can never replace.
    bool m_Expandable;
    bool m_Writable;
    bool m_Open;

    uint8_t* Bytes() { return static_cast<uint8_t*>(VelmirArrayAddressAt(m_Buffer, 1, 0)); }
    int32_t Capacity() const { return static_cast<int32_t>(VelmirArrayGetLength(m_Buffer)); }
    void CheckOpen()
    {
        if (!m_Open)
            VelmirBaseRaise(VelmirBase().classes.objectDisposedException, "Cannot access a closed Stream.");
    }
    // Swaps in a new array holding the first `m_Length` bytes of the old one; length and position
    // stay as they are. `capacity` must not be below `m_Length`, or the copy would run past the
    // new array.
    void Allocate(int32_t capacity)
    {
        VelmirArray* buffer = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), static_cast<uintptr_t>(capacity));
        if (buffer == nullptr)
            BaseRaiseInvalidOperation("Out of memory growing a MemoryStream.");
        if (m_Buffer != nullptr && m_Length > 0)
            std::memcpy(VelmirArrayAddressAt(buffer, 1, 0), Bytes(), static_cast<size_t>(m_Length));
        // Assigned last: `Bytes` above still has to read the old array, and a failed allocation
        // leaves the stream as it was.
        m_Buffer = buffer;
    }

    void Construct()
    {
        // Starts with an empty array rather than null, since `Capacity` and `Bytes` use `m_Buffer`
        // without a null test. The first write that needs room grows it to at least 256 bytes.
        Allocate(0);
        m_Expandable = m_Writable = m_Open = true;
    }
    void ConstructCapacity(int32_t capacity)
    {
        if (capacity < 0)
            BaseRaiseArgumentOutOfRange("capacity", "Capacity must be positive.");
        Allocate(capacity);
        m_Expandable = m_Writable = m_Open = true;
    }
    void ConstructBuffer(VelmirArray* buffer) { ConstructBufferWritable(buffer, true); }
    // Wraps the caller's array without copying, so writes to the stream show up in that array. The
    // whole array counts as content from the start: for 16 bytes, length and capacity are both 16
    // and writing begins by overwriting byte 0.
    void ConstructBufferWritable(VelmirArray* buffer, bool writable)
    {
        if (buffer == nullptr)
            BaseRaiseArgumentNull("buffer");
        m_Buffer = buffer;
        m_Length = Capacity();
        m_Writable = writable;
        m_Expandable = false;
        m_Open = true;
    }
    bool GetCanRead() { return m_Open; }
    bool GetCanSeek() { return m_Open; }
    bool GetCanWrite() { return m_Open && m_Writable; }
    int64_t GetLength()
    {
        CheckOpen();
        return m_Length;
    }
    int64_t GetPosition()
    {
        CheckOpen();
        return m_Position;
    }
    // A position past the end is accepted and changes neither length nor buffer. Reads there
    // return nothing, and the next write fills the gap with zeros.
    void SetPosition(int64_t position)
    {
        CheckOpen();
        if (position < 0)
            BaseRaiseArgumentOutOfRange("value", "Non-negative number required.");
        if (position > 0x7FFFFFFF)
            BaseRaiseArgumentOutOfRange("value", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
        m_Position = static_cast<int32_t>(position);
    }
    int32_t Read(VelmirArray* buffer, int32_t offset, int32_t count)
    {
        CheckBuffer(buffer, offset, count, "offset");
        CheckOpen();
        // Cannot overflow, as both values are non-negative. With length 10, position 7 and count
        // 5, 3 bytes are copied. With position 20 the result is -10, which the test below turns
        // into 0 bytes read.
        int32_t available = m_Length - m_Position;
        if (available > count)
            available = count;
        if (available <= 0)
            return 0;
        std::memcpy(static_cast<uint8_t*>(VelmirArrayAddressAt(buffer, 1, 0)) + offset, Bytes() + m_Position,
                    static_cast<size_t>(available));
        m_Position += available;
        return available;
    }
    int32_t ReadByte()
    {
        CheckOpen();
        // Bytes come back as 0 to 255, which leaves -1 free to mean the end. The position advances
        // only when a byte was read.
        return m_Position < m_Length ? Bytes()[m_Position++] : -1;
    }
    // Makes room for `needed` bytes in total, not `needed` more. It changes only the buffer;
    // callers update length and position themselves.
    void EnsureCapacity(int64_t needed)
    {
        if (needed > 0x7FFFFFFF)
            VelmirBaseRaise(VelmirBase().classes.ioException, "Stream was too long.");
        // Tested before `m_Expandable`, so a stream over a fixed array can still be written within
        // its bounds and raises only when it would have to grow.
        if (needed <= Capacity())
            return;
        if (!m_Expandable)
            BaseRaiseNotSupported("Memory stream is not expandable.");
        // Doubling keeps the number of copies low over many small writes. From capacity 0, needing
        // 10 gives 256; from 256, needing 300 gives 512 and needing 5000 gives exactly 5000. The
        // 64-bit type matters, as doubling a capacity above 2^30 would overflow 32 bits.
        int64_t capacity = Capacity() < 256 ? 256 : int64_t(Capacity()) * 2;
        if (capacity < needed)
            capacity = needed;
        // Capping cannot drop below `needed`, which was held to the same limit at the top.
        if (capacity > 0x7FFFFFFF)
            capacity = 0x7FFFFFFF;
        Allocate(static_cast<int32_t>(capacity));
    }
    void Write(VelmirArray* buffer, int32_t offset, int32_t count)
    {
        CheckBuffer(buffer, offset, count, "offset");
        CheckOpen();
        if (!m_Writable)
            BaseRaiseNotSupported("Stream does not support writing.");
        // Computed in 64 bits because position plus count can exceed the 32-bit range;
        // `EnsureCapacity` then rejects it before anything is copied or moved.
        int64_t end = int64_t(m_Position) + count;
        EnsureCapacity(end);
        // Clears the gap left by a position past the end, since the array may still hold bytes
        // from before a `SetLength` that shortened the stream. With length 4, position 10 and
        // count 2, bytes 4 to 9 become zero, the data lands in 10 and 11, and the length becomes
        // 12.
        if (m_Position > m_Length)
            std::memset(Bytes() + m_Length, 0, static_cast<size_t>(m_Position - m_Length));
        std::memcpy(Bytes() + m_Position, static_cast<const uint8_t*>(VelmirArrayAddressAt(buffer, 1, 0)) + offset,
                    static_cast<size_t>(count));
        m_Position = static_cast<int32_t>(end);
        // The length only grows here; overwriting in the middle keeps the tail. A write of 0 bytes
        // past the end still extends the length to the position.
        if (m_Position > m_Length)
            m_Length = m_Position;
    }
    void WriteByte(uint8_t value)
    {
        VelmirArray* one = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), 1);
        *static_cast<uint8_t*>(VelmirArrayAddressAt(one, 1, 0)) = value;
        Write(one, 0, 1);
    }
    int64_t Seek(int64_t offset, int32_t origin)
    {
        CheckOpen();
        // Bounding the offset from above keeps `base + offset` within 64 bits. Negative offsets
        // need no such test, because `base` is never negative.
        if (offset > 0x7FFFFFFF)
            BaseRaiseArgumentOutOfRange("offset", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
        int64_t base = 0;
        // The cases are the values given to SeekOrigin at registration: Begin, Current and End.
        // For length 10, an offset of -3 from End gives position 7.
        switch (origin)
        {
        case 0:
            base = 0;
            break;
        case 1:
            base = m_Position;
            break;
        case 2:
            base = m_Length;
            break;
        default:
            BaseRaiseArgument("Invalid seek origin.", "loc");
        }
        int64_t position = base + offset;
        // Both range tests run before `m_Position` is assigned, so a failed seek leaves the
        // position where it was. Landing beyond the length is allowed, as in `SetPosition`.
        if (position < 0)
            VelmirBaseRaise(VelmirBase().classes.ioException,
                            "An attempt was made to move the position before the beginning of the stream.");
        if (position > 0x7FFFFFFF)
            BaseRaiseArgumentOutOfRange("offset", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
        m_Position = static_cast<int32_t>(position);
        return position;
    }
    void SetLength(int64_t length)
    {
        CheckOpen();
        if (length < 0 || length > 0x7FFFFFFF)
            BaseRaiseArgumentOutOfRange("value", "Stream length must be non-negative and less than 2^31 - 1 - origin.");
        if (!m_Writable)
            BaseRaiseNotSupported("Stream does not support writing.");
        // Acts only when growing past the capacity. Shortening keeps the array, so the capacity
        // does not shrink.
        EnsureCapacity(length);
        // Old bytes can remain above the length: after writing 100 bytes, SetLength(10) and then
        // SetLength(50) must show zeros in bytes 10 to 49, not the earlier data.
        if (length > m_Length)
            std::memset(Bytes() + m_Length, 0, static_cast<size_t>(length - m_Length));
        m_Length = static_cast<int32_t>(length);
        // A position beyond the new length is pulled back to it; growing the stream does not move
        // the position.
        if (m_Position > m_Length)
            m_Position = m_Length;
    }
    void Flush() {}
    // Copies the first `m_Length` bytes, whatever the position, and leaves out spare capacity.
    // There is no open check, and closing keeps the buffer, so the content can still be fetched
    // after the stream is closed.
    VelmirArray* ToArray()
    {
        VelmirArray* copy = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibByte), static_cast<uintptr_t>(m_Length));
        if (copy == nullptr)
            BaseRaiseInvalidOperation("Out of memory copying a MemoryStream.");
        if (m_Length > 0)
            std::memcpy(VelmirArrayAddressAt(copy, 1, 0), Bytes(), static_cast<size_t>(m_Length));
        return copy;
    }
    int32_t GetCapacity()
    {
        CheckOpen();
        return Capacity();
    }
    // Only clears the flag, so closing twice does no harm. The buffer and length stay in place for
    // `ToArray`.
    void DisposeBool(bool) { m_Open = false; }
};
} // namespace

// Builds the managed classes and ties them to the native methods above. Order matters: a base
// class comes before its subclasses, a class before any signature that uses its type, and methods
// before the lookups that search for them. `c.iDisposable` and the corlib classes must already
// exist.
void VelmirBaseRegisterConsoleIO(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const char* io = "System.IO";
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* longType = BaseType(kVelmirCorlibInt64);
    const VelmirType* charType = BaseType(kVelmirCorlibChar);
    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    const VelmirType* charArray = BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibChar));
    const VelmirType* byteArray = BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibByte));

    // Drops a writer left from an earlier start, whose class would not belong to the image being
    // built now. The next use creates a new one.
    s_ConsoleOut = nullptr;
    c.ioException =
        BaseAddClass(image, io, "IOException", sizeof(VelmirException), VelmirGetCorlibClass(kVelmirCorlibSystemException));
    state.hresults[c.ioException] = static_cast<int32_t>(0x80131620);

    c.textWriter =
        BaseAddClass(image, io, "TextWriter", sizeof(TextWriter), nullptr, kBaseClassFlags | kVelmirTypeAttributeAbstract);
    VelmirClassBuilder writer(c.textWriter);
    writer.Method<&TextWriter::Construct>(".ctor", voidType, {}, kBaseProtectedConstructor)
        .Method<&TextWriter::WriteChar>("Write", voidType, {{charType, "value"}}, kBaseVirtual)
        .Method<&TextWriter::WriteString>("Write", voidType, {{stringType, "value"}}, kBaseVirtual)
        .Method<&TextWriter::WriteChars>("Write", voidType, {{charArray, "buffer"}, {intType, "index"}, {intType, "count"}},
                                         kBaseVirtual)
        .Method<&TextWriter::WriteObject>("Write", voidType, {{objectType, "value"}}, kBaseVirtual)
        .Method<&TextWriter::WriteLine>("WriteLine", voidType, {}, kBaseVirtual)
        .Method<&TextWriter::WriteLineString>("WriteLine", voidType, {{stringType, "value"}}, kBaseVirtual)
        .Method<&TextWriter::WriteLineObject>("WriteLine", voidType, {{objectType, "value"}}, kBaseVirtual)
        .Method<&TextWriter::Flush>("Flush", voidType, {}, kBaseVirtual)
        .Method<&TextWriter::Dispose>("Dispose", voidType, {}, kBaseVirtual)
        .Method<&TextWriter::GetNewLine>("get_NewLine", stringType, {}, kBaseVirtual)
        .Property("NewLine", "get_NewLine", nullptr)
        .Implements(c.iDisposable);
    // TextWriter has three one-parameter Write overloads (char, string and object), so the
    // parameter type decides which is found.
    s_Writer.writeChar = FindOwn(c.textWriter, "Write", charType, 1);
    s_Writer.writeString = FindOwn(c.textWriter, "Write", stringType, 1);
    s_Writer.writeChars = FindOwn(c.textWriter, "Write", charArray, 3);

    c.standardOutputWriter = BaseAddClass(image, io, "StandardOutputWriter", sizeof(StandardOutputWriter), c.textWriter,
                                          kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed);
    // Names, parameter types and the virtual flag match TextWriter's entries, which is what makes
    // these overrides instead of additional methods.
    VelmirClassBuilder(c.standardOutputWriter)
        .Method<&StandardOutputWriter::WriteChar>("Write", voidType, {{charType, "value"}}, kBaseVirtual)
        .Method<&StandardOutputWriter::WriteString>("Write", voidType, {{stringType, "value"}}, kBaseVirtual)
        .Method<&StandardOutputWriter::WriteChars>("Write", voidType,
                                                   {{charArray, "buffer"}, {intType, "index"}, {intType, "count"}}, kBaseVirtual)
        .Method<&StandardOutputWriter::Flush>("Flush", voidType, {}, kBaseVirtual);

    using K = ConsoleFunctions;
    const VelmirType* writerType = BaseType(c.textWriter);
    // Abstract and sealed together mark a static class, so the instance size is just the object
    // header.
    c.console = BaseAddClass(image, "System", "Console", kVelmirObjectHeaderSize, nullptr,
                             kBaseClassFlags | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed);
    VelmirClassBuilder(c.console)
        .Method<&K::GetOut>("get_Out", writerType, {}, kBaseStatic)
        .Method<&K::SetOut>("SetOut", voidType, {{writerType, "newOut"}}, kBaseStatic)
        .Method<&K::WriteChar>("Write", voidType, {{charType, "value"}}, kBaseStatic)
        .Method<&K::WriteString>("Write", voidType, {{stringType, "value"}}, kBaseStatic)
        .Method<&K::WriteChars>("Write", voidType, {{charArray, "buffer"}, {intType, "index"}, {intType, "count"}}, kBaseStatic)
        .Method<&K::WriteObject>("Write", voidType, {{objectType, "value"}}, kBaseStatic)
        .Method<&K::WriteFormat>("Write", voidType, {{stringType, "format"}, {objectType, "arg0"}}, kBaseStatic)
        .Method<&K::WriteLine>("WriteLine", voidType, {}, kBaseStatic)
        .Method<&K::WriteLineString>("WriteLine", voidType, {{stringType, "value"}}, kBaseStatic)
        .Method<&K::WriteLineObject>("WriteLine", voidType, {{objectType, "value"}}, kBaseStatic)
        .Method<&K::WriteLineFormat>("WriteLine", voidType, {{stringType, "format"}, {objectType, "arg0"}}, kBaseStatic)
        .Property("Out", "get_Out", nullptr);

    c.seekOrigin = VelmirImageAddClass(
        image, {.nameSpace = io, .name = "SeekOrigin", .kind = kVelmirClassKindEnum, .flags = kBaseClassFlags});
    // These values are what `MemoryStream::Seek` switches on; change both together.
    VelmirEnumAddMember(c.seekOrigin, "Begin", 0);
    VelmirEnumAddMember(c.seekOrigin, "Current", 1);
    VelmirEnumAddMember(c.seekOrigin, "End", 2);
    const VelmirType* originType = BaseType(c.seekOrigin);

    c.stream = BaseAddClass(image, io, "Stream", sizeof(Stream), nullptr, kBaseClassFlags | kVelmirTypeAttributeAbstract);
    // The abstract entries have no native code and must be matched by signature in each concrete
    // stream. ReadByte and WriteByte are not among them, so MemoryStream introduces those itself.
    VelmirClassBuilder(c.stream)
        .Method<&Stream::Construct>(".ctor", voidType, {}, kBaseProtectedConstructor)
        .AbstractMethod("get_CanRead", boolType, {})
        .AbstractMethod("get_CanSeek", boolType, {})
        .AbstractMethod("get_CanWrite", boolType, {})
        .AbstractMethod("get_Length", longType, {})
        .AbstractMethod("get_Position", longType, {})
        .AbstractMethod("set_Position", voidType, {{longType, "value"}})
        .AbstractMethod("Read", intType, {{byteArray, "buffer"}, {intType, "offset"}, {intType, "count"}})
        .AbstractMethod("Write", voidType, {{byteArray, "buffer"}, {intType, "offset"}, {intType, "count"}})
        .AbstractMethod("Seek", longType, {{longType, "offset"}, {originType, "origin"}})
        .AbstractMethod("SetLength", voidType, {{longType, "value"}})
        .AbstractMethod("Flush", voidType, {})
        .Method<&Stream::DisposeBool>("Dispose", voidType, {{boolType, "disposing"}}, kBaseProtectedVirtual)
        .Method<&Stream::Close>("Close", voidType, {}, kBaseVirtual)
        .Method<&Stream::Dispose>("Dispose", voidType, {}, kBaseVirtual)
        .Property("CanRead", "get_CanRead", nullptr)
        .Property("CanSeek", "get_CanSeek", nullptr)
        .Property("CanWrite", "get_CanWrite", nullptr)
        .Property("Length", "get_Length", nullptr)
        .Property("Position", "get_Position", "set_Position")
        .Implements(c.iDisposable);
    // The bool parameter picks the protected Dispose(bool) over the public parameterless Dispose.
    s_StreamDispose = FindOwn(c.stream, "Dispose", boolType, 1);

    using S = MemoryStream;
    c.memoryStream = BaseAddClass(image, io, "MemoryStream", sizeof(MemoryStream), c.stream);
    // The three registered fields take their offsets from the native members, so struct and
    // managed layout agree. The three flags are not registered and are used by native code only.
    VelmirClassBuilder(c.memoryStream)
        .Field("_buffer", byteArray, &S::m_Buffer, kVelmirFieldAttributePrivate)
        .Field("_position", intType, &S::m_Position, kVelmirFieldAttributePrivate)
        .Field("_length", intType, &S::m_Length, kVelmirFieldAttributePrivate)
        .Method<&S::Construct>(".ctor", voidType, {}, kBaseConstructor)
        .Method<&S::ConstructCapacity>(".ctor", voidType, {{intType, "capacity"}}, kBaseConstructor)
        .Method<&S::ConstructBuffer>(".ctor", voidType, {{byteArray, "buffer"}}, kBaseConstructor)
        .Method<&S::ConstructBufferWritable>(".ctor", voidType, {{byteArray, "buffer"}, {boolType, "writable"}}, kBaseConstructor)
        .Method<&S::GetCanRead>("get_CanRead", boolType, {}, kBaseVirtual)
        .Method<&S::GetCanSeek>("get_CanSeek", boolType, {}, kBaseVirtual)
        .Method<&S::GetCanWrite>("get_CanWrite", boolType, {}, kBaseVirtual)
        .Method<&S::GetLength>("get_Length", longType, {}, kBaseVirtual)
        .Method<&S::GetPosition>("get_Position", longType, {}, kBaseVirtual)
        .Method<&S::SetPosition>("set_Position", voidType, {{longType, "value"}}, kBaseVirtual)
        .Method<&S::Read>("Read", intType, {{byteArray, "buffer"}, {intType, "offset"}, {intType, "count"}}, kBaseVirtual)
        .Method<&S::ReadByte>("ReadByte", intType, {}, kBaseVirtual)
        .Method<&S::Write>("Write", voidType, {{byteArray, "buffer"}, {intType, "offset"}, {intType, "count"}}, kBaseVirtual)
        .Method<&S::WriteByte>("WriteByte", voidType, {{BaseType(kVelmirCorlibByte), "value"}}, kBaseVirtual)
        .Method<&S::Seek>("Seek", longType, {{longType, "offset"}, {originType, "loc"}}, kBaseVirtual)
        .Method<&S::SetLength>("SetLength", voidType, {{longType, "value"}}, kBaseVirtual)
        .Method<&S::Flush>("Flush", voidType, {}, kBaseVirtual)
        .Method<&S::ToArray>("ToArray", byteArray, {}, kBaseVirtual)
        .Method<&S::GetCapacity>("get_Capacity", intType, {}, kBaseVirtual)
        .Method<&S::DisposeBool>("Dispose", voidType, {{boolType, "disposing"}}, kBaseProtectedVirtual);
}
