// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The exception classes: constructors, Message, InnerException, HResult, ParamName and the stack-trace text
// of the frames recorded when the exception was first raised.
#include <cstring>
#include <string>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Exception codes of the classes (the nearest base with a code applies to classes without one).
constexpr int32_t kHResultException = static_cast<int32_t>(0x80131500);
// The literal is above the largest int32_t, so it is unsigned; the cast keeps the bits and yields
// the negative number managed code reads: 0x80131501 becomes -2146233087.
constexpr int32_t kHResultSystem = static_cast<int32_t>(0x80131501);
constexpr int32_t kHResultArgument = static_cast<int32_t>(0x80070057);
constexpr int32_t kHResultArgumentOutOfRange = static_cast<int32_t>(0x80131502);
// Shared by two rows of the exception table: NullReferenceException and ArgumentNullException
// report the same code, so the code alone cannot tell them apart.
constexpr int32_t kHResultNullPointer = static_cast<int32_t>(0x80004003);
constexpr int32_t kHResultNotImplemented = static_cast<int32_t>(0x80004001);
// Reported by InvalidCastException, in the row that fills the invalidCastException slot.
constexpr int32_t kHResultNoInterface = static_cast<int32_t>(0x80004002);
constexpr int32_t kHResultIndexOutOfRange = static_cast<int32_t>(0x80131508);
constexpr int32_t kHResultInvalidOperation = static_cast<int32_t>(0x80131509);
constexpr int32_t kHResultObjectDisposed = static_cast<int32_t>(0x80131622);
constexpr int32_t kHResultMemberAccess = static_cast<int32_t>(0x8013151A);
constexpr int32_t kHResultMissingMember = static_cast<int32_t>(0x80131512);
constexpr int32_t kHResultMissingMethod = static_cast<int32_t>(0x80131513);
constexpr int32_t kHResultFormat = static_cast<int32_t>(0x80131537);
constexpr int32_t kHResultArithmetic = static_cast<int32_t>(0x80070216);
constexpr int32_t kHResultOverflow = static_cast<int32_t>(0x80131516);
constexpr int32_t kHResultDivideByZero = static_cast<int32_t>(0x80020012);
constexpr int32_t kHResultKeyNotFound = static_cast<int32_t>(0x80131577);
constexpr int32_t kHResultNotSupported = static_cast<int32_t>(0x80131515);

// Native bodies for the managed members of System.Exception. Objects are allocated as the managed
// class and only viewed through this type, so it must add no fields or virtual functions: the
// casts from VelmirException rely on the layouts being the same.
struct BaseException : VelmirException
{
    // The code comes from the class of the object, not from the class whose constructor is
    // running. A subclass that chains to a base constructor therefore still gets the code nearest
    // to itself.
    void Construct() { m_HResult = VelmirBaseExceptionDefaultHResult(m_Class); }
    void ConstructMessage(VelmirString* message)
    {
        // Each longer constructor builds on the shorter one, so the HResult is set on every path.
        // A null message is stored as it is, and GetMessage then supplies a text.
        Construct();
        m_Message = message;
    }
    void ConstructInner(VelmirString* message, VelmirException* inner)
    {
        ConstructMessage(message);
        m_InnerException = inner;
    }
    VelmirString* GetMessage()
    {
        if (m_Message != nullptr)
            return m_Message;
        // The fallback text is built anew on each call and is not stored, so m_Message stays null
        // and two calls need not return the same string object.
        return VelmirStringNew(("Exception of type '" + VelmirClassFullName(m_Class) + "' was thrown.").c_str());
    }
    VelmirException* GetInnerException() { return m_InnerException; }
    // Zero counts as "not set", which covers objects whose HResult was never written. As a result,
    // storing 0 through SetHResult reads back as the default of the class, not as 0.
    int32_t GetHResult() { return m_HResult != 0 ? m_HResult : VelmirBaseExceptionDefaultHResult(m_Class); }
    void SetHResult(int32_t value) { m_HResult = value; }
    VelmirString* GetStackTrace()
    {
        // An exception without recorded frames has a null trace, not an empty string.
        if (m_StackFrames == nullptr)
            return nullptr;
        return VelmirStringNew(StackTraceText(this).c_str());
    }
    // Builds "Class: message", then the whole text of the inner exception, then this exception's
    // own frames. With an inner exception it reads "A: outer ---> B: inner", the end marker on its
    // own line, then the "  at" lines of A. The inner text comes from a recursive call, so a chain
    // of three nests twice.
    VelmirString* ToString()
    {
        std::string text = VelmirClassFullName(m_Class);
        std::string message = VelmirStringToUTF8(GetMessage());
        // A null message has already become the generated text in GetMessage, so only a stored
        // empty string gets here as empty; the class name then stands without a colon.
        if (!message.empty())
            text += ": " + message;
        if (m_InnerException != nullptr)
            text += " ---> " + VelmirStringToUTF8(static_cast<BaseException*>(m_InnerException)->ToString()) +
                    "\n  --- End of inner exception stack trace ---";
        if (m_StackFrames != nullptr)
            text += "\n" + StackTraceText(this);
        return VelmirStringNew(text.c_str());
    }
    // Follows the inner links to the innermost exception. An exception without an inner one is its
    // own base, so the result is never null.
    VelmirException* GetBaseException()
    {
        VelmirException* current = this;
        while (current->m_InnerException != nullptr)
            current = current->m_InnerException;
        return current;
    }

    // Expects m_StackFrames to be set; GetStackTrace and ToString both test it before calling.
    // Lines are joined by newlines with none at the end, so callers add their own separator.
    static std::string StackTraceText(const VelmirException* exception)
    {
        std::string text;
        VelmirArray* frames = exception->m_StackFrames;
        for (uintptr_t i = 0; i < VelmirArrayGetLength(frames); ++i)
        {
            const VelmirMethod* method;
            // The elements are native method pointers of pointer size, not managed references. The
            // pointer is copied out as bytes because the element address is untyped storage.
            std::memcpy(&method, VelmirArrayAddressAt(frames, sizeof(void*), i), sizeof(method));
            if (i != 0)
                text += '\n';
            // One frame becomes one line. A method Run of class N.C with a by-reference
            // System.Int32 named count and an unnamed System.String gives "  at N.C.Run
            // (System.Int32& count, System.String)".
            text += "  at " + VelmirClassFullName(method->klass) + "." + method->name + " (";
            for (size_t p = 0; p < method->parameters.size(); ++p)
            {
                if (p != 0)
                    text += ", ";
                text += VelmirClassFullName(method->parameters[p].type->klass);
                if (method->parameters[p].type->byRef)
                    text += '&';
                // Metadata may lack parameter names; the type then stands alone, without a
                // trailing space.
                if (!method->parameters[p].name.empty())
                    text += " " + method->parameters[p].name;
            }
            text += ")";
        }
        return text;
    }
};

// The same kind of view for classes that carry m_ParamName. It must not add fields either, since
// objects are allocated with the size of VelmirArgumentException.
struct BaseArgumentException : VelmirArgumentException
{
    void ConstructParam(VelmirString* message, VelmirString* paramName)
    {
        // BaseException and this struct are siblings under VelmirException, so the cast goes up to
        // the common base first and then down to the other view.
        static_cast<BaseException*>(static_cast<VelmirException*>(this))->ConstructMessage(message);
        m_ParamName = paramName;
    }
    void ConstructParamInner(VelmirString* message, VelmirString* paramName, VelmirException* inner)
    {
        ConstructParam(message, paramName);
        m_InnerException = inner;
    }
    // ArgumentNullException(paramName) and ArgumentOutOfRangeException(paramName).
    void ConstructNamed(VelmirString* paramName)
    {
        // Two classes share this constructor, so the text is picked from the class of the object
        // at run time. A class derived from ArgumentNullException gets the null text too;
        // everything else gets the range text.
        ConstructParam(VelmirStringNew(VelmirClassHasParent(m_Class, VelmirGetCorlibClass(kVelmirCorlibArgumentNullException))
                                           ? "Value cannot be null."
                                           : "Specified argument was out of the range of valid values."),
                       paramName);
    }
    // ArgumentNullException(paramName, message) and ArgumentOutOfRangeException(paramName, message).
    void ConstructNamedMessage(VelmirString* paramName, VelmirString* message) { ConstructParam(message, paramName); }
    VelmirString* GetParamName() { return m_ParamName; }
};

// System.ObjectDisposedException: the name of the disposed object.
struct BaseObjectDisposedException : VelmirException
{
    // Lies behind the VelmirException fields, so the class must be registered with the size of
    // this struct; sizeof(VelmirException) would leave no room for it.
    VelmirString* m_ObjectName;

    void ConstructName(VelmirString* objectName)
    {
        static_cast<BaseException*>(static_cast<VelmirException*>(this))
            ->ConstructMessage(VelmirStringNew("Cannot access a disposed object."));
        m_ObjectName = objectName;
    }
    void ConstructNameMessage(VelmirString* objectName, VelmirString* message)
    {
        // Runs first for the HResult and the name; its fixed message is then replaced. A null
        // message replaces it as well, and GetMessage falls back to the generated text.
        ConstructName(objectName);
        m_Message = message;
    }
    VelmirString* GetObjectName() { return m_ObjectName; }
};

// One row of the registration table. A row either names a class the runtime already has, which
// only gains a code and constructors, or describes a class to create and the slot that keeps it.
struct ExceptionEntry
{
    VelmirClass* VelmirBaseClasses::*slot; // null for the runtime's own classes
    const char* nameSpace;
    const char* name;
    // Names a parent that is itself created from this table. It is read when the row is processed,
    // so the parent's row must come earlier.
    VelmirClass* VelmirBaseClasses::*parentSlot;
    // In a row without a slot this is the id of the class itself, not of its parent.
    VelmirCorlibClass parentId; // used when parentSlot is null
    // Read only for classes that are created; rows for the runtime's own classes leave it 0.
    uint32_t size;
    int32_t hresult;
};

enum class ConstructorStyle
{
    Plain,    // (), (message), (message, inner)
    Argument, // those and (message, paramName)
    Named,    // (), (message, inner); the class adds its own one-text constructors (a name, not a message)
};

// Adds the constructors that can be shared between classes. Those particular to
// ArgumentNullException, ArgumentOutOfRangeException and ObjectDisposedException are added at the
// end of VelmirBaseRegisterExceptions.
void AddConstructors(VelmirClass* klass, ConstructorStyle style)
{
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    const VelmirType* exceptionType = BaseType(kVelmirCorlibException);
    VelmirClassBuilder builder(klass);
    builder.Method<&BaseException::Construct>(".ctor", voidType, {}, kBaseConstructor);
    // For a Named class the single string is a parameter or object name. Adding this one too would
    // give the class two constructors with the same signature and opposite meanings.
    if (style != ConstructorStyle::Named)
        builder.Method<&BaseException::ConstructMessage>(".ctor", voidType, {{stringType, "message"}}, kBaseConstructor);
    builder.Method<&BaseException::ConstructInner>(
        ".ctor", voidType, {{stringType, "message"}, {exceptionType, "innerException"}}, kBaseConstructor);
    // Named classes are left out here as well: their own two-string constructor takes the name
    // first and the message second, and the signatures would be identical.
    if (style == ConstructorStyle::Argument)
        builder.Method<&BaseArgumentException::ConstructParam>(
            ".ctor", voidType, {{stringType, "message"}, {stringType, "paramName"}}, kBaseConstructor);
}
} // namespace

// Walks from the class towards the root and takes the first code found. A user class derived from
// FormatException has no entry, so the walk moves up one step and returns 0x80131537. A null
// class, or a chain without any entry, gives the code of System.Exception.
int32_t VelmirBaseExceptionDefaultHResult(const VelmirClass* exceptionClass)
{
    const VelmirBaseState& state = VelmirBase();
    for (const VelmirClass* current = exceptionClass; current != nullptr; current = current->parent)
    {
        auto found = state.hresults.find(current);
        if (found != state.hresults.end())
            return found->second;
    }
    return kHResultException;
}

VelmirException* VelmirBaseExceptionNew(VelmirClass* exceptionClass, const char* message, const char* paramName)
{
    // A null class or one outside the System.Exception hierarchy yields null, so callers must test
    // the result, as VelmirBaseRaise does.
    KORVA_FAIL_COND_V(exceptionClass == nullptr ||
                          !VelmirClassHasParent(exceptionClass, VelmirGetCorlibClass(kVelmirCorlibException)),
                      nullptr, "Cannot create an exception of %s", VelmirClassFullName(exceptionClass).c_str());
    auto* exception = static_cast<VelmirException*>(VelmirObjectNew(exceptionClass));
    if (exception == nullptr)
        return nullptr;
    // No managed constructor runs for this object, so the fields a constructor would fill are
    // written here. With a null message the field is left alone and GetMessage makes up the text.
    exception->m_HResult = VelmirBaseExceptionDefaultHResult(exceptionClass);
    if (message != nullptr)
        exception->m_Message = VelmirStringNew(message);
    // Only ArgumentException and its subclasses have this field. Without the test the write would
    // land outside the fields of a plain exception, or on m_ObjectName of an
    // ObjectDisposedException. For other classes the name is dropped.
    if (paramName != nullptr && VelmirClassHasParent(exceptionClass, VelmirGetCorlibClass(kVelmirCorlibArgumentException)))
        static_cast<VelmirArgumentException*>(exception)->m_ParamName = VelmirStringNew(paramName);
    return exception;
}

// The BaseRaise helpers are declared noreturn and end in this call, so it must not come back: it
// either unwinds with the exception or stops the program.
void VelmirBaseRaise(VelmirClass* exceptionClass, const char* message, const char* paramName)
{
    VelmirException* exception = VelmirBaseExceptionNew(exceptionClass, message, paramName);
    // Without an exception object there is nothing to unwind with; carrying on would lose the failure.
    if (exception == nullptr)
        KORVA_FATAL("Cannot raise a managed exception: creating it failed");
    VelmirRaiseException(exception);
}

void BaseRaiseArgument(const char* message, const char* paramName)
{
    VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), message, paramName);
}

// The text matches the one ConstructNamed picks, so a failure raised natively reads like one
// raised by managed code. Change both together.
void BaseRaiseArgumentNull(const char* paramName)
{
    VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), "Value cannot be null.", paramName);
}

// Takes the parameter name first, the reverse of BaseRaiseArgument; both are C strings, so the
// compiler will not notice a swap.
void BaseRaiseArgumentOutOfRange(const char* paramName, const char* message)
{
    // This class and those of the helpers below come from slots that VelmirBaseRegisterExceptions
    // fills, so these helpers depend on that step having run.
    VelmirBaseRaise(VelmirBase().classes.argumentOutOfRangeException,
                    message != nullptr ? message : "Specified argument was out of the range of valid values.", paramName);
}

void BaseRaiseInvalidOperation(const char* message)
{
    VelmirBaseRaise(VelmirBase().classes.invalidOperationException, message);
}

void BaseRaiseInvalidCast(const char* message)
{
    VelmirBaseRaise(VelmirBase().classes.invalidCastException, message);
}

void BaseRaiseFormat(const char* message)
{
    VelmirBaseRaise(VelmirBase().classes.formatException, message);
}

void BaseRaiseOverflow(const char* message)
{
    VelmirBaseRaise(VelmirBase().classes.overflowException, message);
}

void BaseRaiseNotSupported(const char* message)
{
    VelmirBaseRaise(VelmirBase().classes.notSupportedException, message);
}

void BaseRaiseKeyNotFound(const char* message)
{
    VelmirBaseRaise(VelmirBase().classes.keyNotFoundException, message);
}

// Goes through the table once to create classes, record codes and add shared constructors, then
// adds the members that differ by class. The second part uses slots filled by the first.
void VelmirBaseRegisterExceptions(VelmirImage* image, VelmirBaseState& state)
{
    using C = VelmirBaseClasses;
    constexpr uint32_t kException = sizeof(VelmirException);
    constexpr uint32_t kArgument = sizeof(VelmirArgumentException);
    // Order matters: InvalidOperationException must precede ObjectDisposedException, and
    // ArithmeticException must precede OverflowException and DivideByZeroException. With an
    // unfilled parent slot, BaseAddClass would get a null parent, which stands for System.Object,
    // and the class would no longer be an exception.
    const ExceptionEntry entries[] = {
        {nullptr, "System", "Exception", nullptr, kVelmirCorlibException, 0, kHResultException},
        {nullptr, "System", "SystemException", nullptr, kVelmirCorlibSystemException, 0, kHResultSystem},
        {nullptr, "System", "NullReferenceException", nullptr, kVelmirCorlibNullReferenceException, 0, kHResultNullPointer},
        {nullptr, "System", "ArgumentException", nullptr, kVelmirCorlibArgumentException, 0, kHResultArgument},
        {nullptr, "System", "ArgumentNullException", nullptr, kVelmirCorlibArgumentNullException, 0, kHResultNullPointer},
        {nullptr, "System", "MemberAccessException", nullptr, kVelmirCorlibMemberAccessException, 0, kHResultMemberAccess},
        {nullptr, "System", "MissingMemberException", nullptr, kVelmirCorlibMissingMemberException, 0, kHResultMissingMember},
        {nullptr, "System", "MissingMethodException", nullptr, kVelmirCorlibMissingMethodException, 0, kHResultMissingMethod},
        {&C::argumentOutOfRangeException, "System", "ArgumentOutOfRangeException", nullptr, kVelmirCorlibArgumentException,
         kArgument, kHResultArgumentOutOfRange},
        {&C::indexOutOfRangeException, "System", "IndexOutOfRangeException", nullptr, kVelmirCorlibSystemException, kException,
         kHResultIndexOutOfRange},
        {&C::notImplementedException, "System", "NotImplementedException", nullptr, kVelmirCorlibSystemException, kException,
         kHResultNotImplemented},
        {&C::notSupportedException, "System", "NotSupportedException", nullptr, kVelmirCorlibSystemException, kException,
         kHResultNotSupported},
        {&C::invalidCastException, "System", "InvalidCastException", nullptr, kVelmirCorlibSystemException, kException,
         kHResultNoInterface},
        {&C::invalidOperationException, "System", "InvalidOperationException", nullptr, kVelmirCorlibSystemException, kException,
         kHResultInvalidOperation},
        {&C::objectDisposedException, "System", "ObjectDisposedException", &C::invalidOperationException, kVelmirCorlibException,
         sizeof(BaseObjectDisposedException), kHResultObjectDisposed},
        {&C::formatException, "System", "FormatException", nullptr, kVelmirCorlibSystemException, kException, kHResultFormat},
        {&C::arithmeticException, "System", "ArithmeticException", nullptr, kVelmirCorlibSystemException, kException,
         kHResultArithmetic},
        {&C::overflowException, "System", "OverflowException", &C::arithmeticException, kVelmirCorlibException, kException,
         kHResultOverflow},
        {&C::divideByZeroException, "System", "DivideByZeroException", &C::arithmeticException, kVelmirCorlibException,
         kException, kHResultDivideByZero},
        {&C::keyNotFoundException, "System.Collections.Generic", "KeyNotFoundException", nullptr, kVelmirCorlibSystemException,
         kException, kHResultKeyNotFound},
    };

    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* exceptionType = BaseType(kVelmirCorlibException);
    VelmirClass* argumentException = VelmirGetCorlibClass(kVelmirCorlibArgumentException);
    for (const ExceptionEntry& entry : entries)
    {
        VelmirClass* klass = nullptr;
        if (entry.slot == nullptr)
            klass = VelmirGetCorlibClass(entry.parentId);
        else
        {
            VelmirClass* parent =
                entry.parentSlot != nullptr ? state.classes.*entry.parentSlot : VelmirGetCorlibClass(entry.parentId);
            klass = BaseAddClass(image, entry.nameSpace, entry.name, entry.size, parent);
            // Stored at once, because later rows may use it as their parent and the style choice
            // below compares against the slots.
            state.classes.*entry.slot = klass;
        }
        // A class that could not be found or created is skipped, so it gets neither a code nor
        // shared constructors.
        if (klass == nullptr)
            continue;
        // From here on VelmirBaseExceptionDefaultHResult finds the class, and its subclasses
        // without an entry inherit the code.
        state.hresults[klass] = entry.hresult;
        ConstructorStyle style =
            VelmirClassHasParent(klass, argumentException) ? ConstructorStyle::Argument : ConstructorStyle::Plain;
        // Overrides the choice by ancestry. ArgumentNullException and ArgumentOutOfRangeException
        // descend from ArgumentException and would otherwise get its (message) and (message,
        // paramName) constructors.
        if (klass == VelmirGetCorlibClass(kVelmirCorlibArgumentNullException) ||
            klass == state.classes.argumentOutOfRangeException || klass == state.classes.objectDisposedException)
            style = ConstructorStyle::Named;
        AddConstructors(klass, style);
    }

    // Registered once on the root, so the other exception classes inherit them. The virtual ones
    // can be overridden by managed subclasses; set_HResult has family access, so only the class
    // and its subclasses can call it.
    VelmirClassBuilder(VelmirGetCorlibClass(kVelmirCorlibException))
        .Method<&BaseException::GetMessage>("get_Message", stringType, {}, kBaseVirtual)
        .Method<&BaseException::GetInnerException>("get_InnerException", exceptionType, {})
        .Method<&BaseException::GetHResult>("get_HResult", intType, {})
        .Method<&BaseException::SetHResult>("set_HResult", voidType, {{intType, "value"}},
                                            kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig)
        .Method<&BaseException::GetStackTrace>("get_StackTrace", stringType, {}, kBaseVirtual)
        .Method<&BaseException::ToString>("ToString", stringType, {}, kBaseVirtual)
        .Method<&BaseException::GetBaseException>("GetBaseException", exceptionType, {}, kBaseVirtual)
        .Property("Message", "get_Message", nullptr)
        .Property("InnerException", "get_InnerException", nullptr)
        .Property("HResult", "get_HResult", "set_HResult")
        .Property("StackTrace", "get_StackTrace", nullptr);
    // ArgumentNullException and ArgumentOutOfRangeException inherit this property, so it is not
    // repeated for them.
    VelmirClassBuilder(argumentException)
        .Method<&BaseArgumentException::GetParamName>("get_ParamName", stringType, {}, kBaseVirtual)
        .Property("ParamName", "get_ParamName", nullptr);
    for (VelmirClass* named :
         {VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), state.classes.argumentOutOfRangeException})
    {
        // Here the name comes before the message, while ArgumentException takes the message first.
        // Both parameters are strings, so only this order keeps the two apart.
        VelmirClassBuilder(named)
            .Method<&BaseArgumentException::ConstructNamed>(".ctor", voidType, {{stringType, "paramName"}}, kBaseConstructor)
            .Method<&BaseArgumentException::ConstructNamedMessage>(
                ".ctor", voidType, {{stringType, "paramName"}, {stringType, "message"}}, kBaseConstructor);
    }
    // The name has its own field and property and is not worked into the message:
    // ConstructName("stream") leaves Message as the fixed text and returns "stream" from
    // ObjectName.
    VelmirClassBuilder(state.classes.objectDisposedException)
        .Field("_objectName", stringType, &BaseObjectDisposedException::m_ObjectName, kVelmirFieldAttributePrivate)
        .Method<&BaseObjectDisposedException::ConstructName>(".ctor", voidType, {{stringType, "objectName"}}, kBaseConstructor)
        .Method<&BaseObjectDisposedException::ConstructNameMessage>(
            ".ctor", voidType, {{stringType, "objectName"}, {stringType, "message"}}, kBaseConstructor)
        .Method<&BaseObjectDisposedException::GetObjectName>("get_ObjectName", stringType, {})
        .Property("ObjectName", "get_ObjectName", nullptr);
}
