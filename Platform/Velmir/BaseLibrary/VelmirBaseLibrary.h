// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base class library ("mscorlib.dll") beyond the runtime's own bootstrap classes: collections, delegates,
// attributes, exceptions, formatting, reflection, regular expressions, threads and streams, written in C++ against
// the runtime's core layer. The runtime calls VelmirLoadBaseLibrary when it opens the base image, before any other loader
// of that image runs; the classes then stay until the runtime shuts down.
#pragma once

#include <cstdint>

struct VelmirClass;
struct VelmirImage;
struct VelmirException;
struct VelmirObject;
struct VelmirString;

// The base library classes that native code and the library itself refer to, filled by the loader.
struct VelmirBaseClasses
{
    // System
    VelmirClass* attribute = nullptr;
    VelmirClass* attributeUsageAttribute = nullptr;
    VelmirClass* attributeTargets = nullptr;
    VelmirClass* iDisposable = nullptr;
    VelmirClass* delegate = nullptr;
    VelmirClass* multicastDelegate = nullptr;
    VelmirClass* decimal = nullptr;
    VelmirClass* dateTime = nullptr;
    VelmirClass* dateTimeKind = nullptr;
    VelmirClass* timeSpan = nullptr;
    VelmirClass* guid = nullptr;
    VelmirClass* math = nullptr;
    VelmirClass* gc = nullptr;
    VelmirClass* console = nullptr;
    VelmirClass* appDomain = nullptr;
    VelmirClass* eventArgs = nullptr;
    VelmirClass* unhandledExceptionEventArgs = nullptr;
    VelmirClass* unhandledExceptionEventHandler = nullptr;
    VelmirClass* action = nullptr;
    // System.Runtime.CompilerServices
    VelmirClass* fixedBufferAttribute = nullptr;
    // Exceptions not among the runtime's bootstrap classes
    VelmirClass* argumentOutOfRangeException = nullptr;
    VelmirClass* indexOutOfRangeException = nullptr;
    VelmirClass* notImplementedException = nullptr;
    VelmirClass* notSupportedException = nullptr;
    VelmirClass* invalidCastException = nullptr;
    VelmirClass* invalidOperationException = nullptr;
    VelmirClass* objectDisposedException = nullptr;
    VelmirClass* formatException = nullptr;
    VelmirClass* arithmeticException = nullptr;
    VelmirClass* overflowException = nullptr;
    VelmirClass* divideByZeroException = nullptr;
    VelmirClass* keyNotFoundException = nullptr;
    // System.Collections
    VelmirClass* iEnumerable = nullptr;
    VelmirClass* iEnumerator = nullptr;
    VelmirClass* iCollection = nullptr;
    VelmirClass* iList = nullptr;
    VelmirClass* iDictionary = nullptr;
    VelmirClass* arrayList = nullptr;
    VelmirClass* arrayEnumerator = nullptr;
    VelmirClass* hashtable = nullptr;
    VelmirClass* hashtableEnumerator = nullptr;
    VelmirClass* stack = nullptr;
    VelmirClass* dictionaryEntry = nullptr;
    // System.Collections.Generic (generic definitions)
    VelmirClass* iEnumerableOfT = nullptr;
    VelmirClass* iEnumeratorOfT = nullptr;
    VelmirClass* iCollectionOfT = nullptr;
    VelmirClass* iListOfT = nullptr;
    VelmirClass* iDictionaryOfT = nullptr;
    VelmirClass* list = nullptr;
    VelmirClass* listEnumerator = nullptr;
    VelmirClass* dictionary = nullptr;
    VelmirClass* dictionaryEnumerator = nullptr;
    VelmirClass* keyValuePair = nullptr;
    VelmirClass* queue = nullptr;
    // System.Text
    VelmirClass* stringBuilder = nullptr;
    // System.Text.RegularExpressions
    VelmirClass* regex = nullptr;
    // System.Threading
    VelmirClass* thread = nullptr;
    VelmirClass* monitor = nullptr;
    VelmirClass* interlocked = nullptr;
    VelmirClass* synchronizationContext = nullptr;
    VelmirClass* sendOrPostCallback = nullptr;
    VelmirClass* manualResetEvent = nullptr;
    VelmirClass* synchronizationLockException = nullptr;
    // System.IO
    VelmirClass* ioException = nullptr;
    VelmirClass* textWriter = nullptr;
    VelmirClass* standardOutputWriter = nullptr;
    VelmirClass* seekOrigin = nullptr;
    VelmirClass* stream = nullptr;
    VelmirClass* memoryStream = nullptr;
    // System.Diagnostics
    VelmirClass* stackTrace = nullptr;
    VelmirClass* stackFrame = nullptr;
    VelmirClass* stopwatch = nullptr;
    // System.Reflection
    VelmirClass* bindingFlags = nullptr;
    VelmirClass* binder = nullptr;
    VelmirClass* parameterModifier = nullptr;
    VelmirClass* memberInfo = nullptr;
    VelmirClass* methodBase = nullptr;
    VelmirClass* methodInfo = nullptr;
    VelmirClass* constructorInfo = nullptr;
    VelmirClass* fieldInfo = nullptr;
    VelmirClass* propertyInfo = nullptr;
    VelmirClass* parameterInfo = nullptr;
    VelmirClass* typeLoadException = nullptr;
    VelmirClass* ambiguousMatchException = nullptr;
    VelmirClass* targetException = nullptr;
    VelmirClass* memberAccessException = nullptr;
    VelmirClass* fieldAccessException = nullptr;
};

/// Registers the base library into the base image; the runtime calls it once per start; main thread.
void VelmirLoadBaseLibrary(VelmirImage* image);
/// Frees the library's own bookkeeping (class table, generic makers and instances); the runtime calls it when it
/// shuts down, while the memory manager still takes blocks back; main thread.
void VelmirUnloadBaseLibrary();
/// The classes of the running base library; all null while the runtime is not initialised; any thread.
const VelmirBaseClasses& VelmirGetBaseClasses();

/// A new System.Text.RegularExpressions.Regex for `pattern` (default options); an invalid pattern raises
/// ArgumentException, null ArgumentNullException. Attached threads.
VelmirObject* VelmirRegexNew(VelmirString* pattern);
/// Whether the regex finds a match anywhere in `input`; null input raises ArgumentNullException.
bool VelmirRegexIsMatch(VelmirObject* regex, VelmirString* input);

/// New exception of the class (a System.Exception subclass) with the message and, for argument exceptions,
/// the parameter name (null: none), its HResult set to the class's code. Null when it cannot be made;
/// attached threads.
VelmirException* VelmirBaseExceptionNew(VelmirClass* exceptionClass, const char* message, const char* paramName = nullptr);
/// Raises a new exception made as above; never returns. The raise records the shadow call stack.
[[noreturn]] void VelmirBaseRaise(VelmirClass* exceptionClass, const char* message, const char* paramName = nullptr);
/// Adds a member (a public static literal field) to an enum registered with kVelmirClassKindEnum; Enum's
/// ToString and IsDefined read the members. Main thread, while the assembly loads.
void VelmirEnumAddMember(VelmirClass* enumClass, const char* name, int64_t value);
/// The HResult an exception of the class carries unless set otherwise (the nearest base with a code).
int32_t VelmirBaseExceptionDefaultHResult(const VelmirClass* exceptionClass);
