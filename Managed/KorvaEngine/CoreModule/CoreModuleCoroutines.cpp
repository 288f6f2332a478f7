// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of the coroutine machinery's classes (yield instructions, Coroutine, AsyncOperation,
// ScriptedYieldInstruction, WaitForSecondsRealtime, SetupCoroutine) and of the ScriptBehaviour operations that
// take or return its types.
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Coroutines.h"
#include "Managed/KorvaEngine/CoreModule/KorvaSynchronizationContext.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Describes the classes that coroutines wait on, the helpers that step them, and the context that
// queues work for the main thread. Classes are added parent first: the yield instructions hang off
// YieldInstruction, while ScriptedYieldInstruction starts a second family that is an enumerator
// itself. The synchronization context and its WorkRequest struct depend on each other and are
// therefore built in alternating steps. Last, methods are added to ScriptBehaviour, which must
// already be in the class record; they wait until here because their signatures use the Coroutine
// class.
void RegisterCoreCoroutineClasses(VelmirImage* image, CoreModuleClasses& c)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    // Kept as a class as well as a type: Implements takes the class, while the StartCoroutine and
    // StopCoroutine signatures take the type.
    VelmirClass* enumeratorInterface = VelmirGetBaseClasses().iEnumerator;
    const VelmirType* enumeratorType = VelmirClassGetType(enumeratorInterface);
    // The common base of .NET delegates, used where a field does not commit to one particular
    // delegate signature.
    const VelmirType* delegateType = VelmirClassGetType(VelmirGetBaseClasses().multicastDelegate);
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;
    // Shortens the common case of a top-level class in one namespace, public unless flags are
    // passed. It has no way to set a kind or a declaring class, so the nested WorkRequest struct
    // calls VelmirImageAddClass directly.
    auto addClass = [image](const char* name, VelmirClass* parent, uint32_t size, uint32_t flags = kVelmirTypeAttributePublic)
    {
        return VelmirImageAddClass(image,
                                   {.nameSpace = "KorvaEngine", .name = name, .parent = parent, .size = size, .flags = flags});
    };

    // Root of the first family, passed with a null parent. It has to be added before the classes
    // below that hand it on as theirs.
    c.yieldInstruction = addClass("YieldInstruction", nullptr, sizeof(YieldInstruction));
    VelmirClassBuilder(c.yieldInstruction).Method<&YieldInstruction::Construct>(".ctor", voidType, {}, kCoreConstructor);
    c.waitForSeconds = addClass("WaitForSeconds", c.yieldInstruction, sizeof(WaitForSeconds));
    // Has a constructor of its own because it takes the number of seconds as a float, the type
    // that m_Seconds is registered with.
    VelmirClassBuilder(c.waitForSeconds)
        .Field("m_Seconds", floatType, &WaitForSeconds::m_Seconds)
        .Method<&WaitForSeconds::Construct>(".ctor", voidType, {{floatType, "seconds"}}, kCoreConstructor);
    c.waitForFixedUpdate = addClass("WaitForFixedUpdate", c.yieldInstruction, sizeof(WaitForFixedUpdate));
    // Constructors are not inherited in .NET, so this class needs its own .ctor entry even though
    // it adds nothing to construct. It binds the base class's Construct, as WaitForEndOfFrame,
    // Coroutine and AsyncOperation also do.
    VelmirClassBuilder(c.waitForFixedUpdate).Method<&YieldInstruction::Construct>(".ctor", voidType, {}, kCoreConstructor);
    c.waitForEndOfFrame = addClass("WaitForEndOfFrame", c.yieldInstruction, sizeof(WaitForEndOfFrame));
    VelmirClassBuilder(c.waitForEndOfFrame).Method<&YieldInstruction::Construct>(".ctor", voidType, {}, kCoreConstructor);

    c.coroutine =
        addClass("Coroutine", c.yieldInstruction, sizeof(Coroutine), kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed);
    // The native coroutine is held as an IntPtr, which the garbage collector does not follow. The
    // finalizer gives the class a hook that runs when the managed wrapper itself is collected.
    VelmirClassBuilder(c.coroutine)
        .Field("m_CoroutinePtr", intPtrType, &Coroutine::m_CoroutinePtr)
        .Method<&YieldInstruction::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Finalizer(&Coroutine::Finalize);
    c.asyncOperation = addClass("AsyncOperation", c.yieldInstruction, sizeof(AsyncOperation));
    // Same pattern of native pointer and finalizer as Coroutine. The completion callback is typed
    // as the delegate base class, so its registered type does not tell which arguments it takes.
    VelmirClassBuilder(c.asyncOperation)
        .Field("m_OperationPtr", intPtrType, &AsyncOperation::m_OperationPtr)
        .Field("m_CompletionCallback", delegateType, &AsyncOperation::m_CompletionCallback)
        .Method<&YieldInstruction::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&AsyncOperation::InvokeCompletionEvent>("InvokeCompletionEvent", voidType, {})
        .Finalizer(&AsyncOperation::Finalize);

    // Not derived from YieldInstruction, so a type test for that class does not match it; it is
    // recognisable by the IEnumerator interface instead. Abstract, since keepWaiting has no body
    // here.
    c.scriptedYieldInstruction = addClass("ScriptedYieldInstruction", nullptr, sizeof(ScriptedYieldInstruction),
                                          kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract);
    // get_keepWaiting is the single abstract member, and a derived class supplies it. The
    // keepWaiting property is declared here against that abstract getter, so
    // WaitForSecondsRealtime registers just the getter and no property of its own.
    VelmirClassBuilder(c.scriptedYieldInstruction)
        .Method<&ScriptedYieldInstruction::get_Current>("get_Current", objectType, {}, kCoreSpecialMethod)
        .Method<&ScriptedYieldInstruction::MoveNext>("MoveNext", boolType, {})
        .Method<&ScriptedYieldInstruction::Reset>("Reset", voidType, {})
        .AbstractMethod("get_keepWaiting", boolType, {}, kCoreSpecialMethod)
        .Property("Current", "get_Current", nullptr)
        .Property("keepWaiting", "get_keepWaiting", nullptr)
        .Implements(enumeratorInterface);
    c.waitForSecondsRealtime = addClass("WaitForSecondsRealtime", c.scriptedYieldInstruction, sizeof(WaitForSecondsRealtime));
    // Virtual with the same name and signature as the abstract getter makes this an override, so a
    // call through ScriptedYieldInstruction arrives here. Without that flag the abstract slot
    // would stay unfilled.
    VelmirClassBuilder(c.waitForSecondsRealtime)
        .Field("m_WaitUntil", floatType, &WaitForSecondsRealtime::m_WaitUntil)
        .Method<&WaitForSecondsRealtime::Construct>(".ctor", voidType, {{floatType, "time"}}, kCoreConstructor)
        .Method<&WaitForSecondsRealtime::get_keepWaiting>("get_keepWaiting", boolType, {},
                                                          kCoreSpecialMethod | kVelmirMethodAttributeVirtual);

    // Abstract plus sealed marks a static class. The size is that of a plain VelmirObject because
    // there are no instance fields to add.
    c.setupCoroutine = addClass("SetupCoroutine", nullptr, sizeof(VelmirObject),
                                kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed);
    // The two helpers hand back results differently: InvokeMoveNext is declared void and takes an
    // address as IntPtr, while InvokeMember returns an object.
    VelmirClassBuilder(c.setupCoroutine)
        .Method<&SetupCoroutine::InvokeMoveNext>("InvokeMoveNext", voidType,
                                                 {{objectType, "enumerator"}, {intPtrType, "returnValueAddress"}}, kStatic)
        .Method<&SetupCoroutine::InvokeMember>(
            "InvokeMember", objectType, {{objectType, "behaviour"}, {stringType, "name"}, {objectType, "variable"}}, kStatic);

    // The main thread's synchronization context and its work requests.
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    // Added without members for now. WorkRequest needs this class as its declaring class, the
    // queue type needs WorkRequest, and the context's m_AsyncWorkQueue field needs the queue type,
    // so the fields can be described only after the other two exist.
    c.korvaSynchronizationContext = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                                .name = "KorvaSynchronizationContext",
                                                                .parent = base.synchronizationContext,
                                                                .size = sizeof(KorvaSynchronizationContext),
                                                                .flags = kVelmirTypeAttributeSealed});
    // A struct private to the context.
    c.workRequest = VelmirImageAddClass(image, {.name = "WorkRequest",
                                                .kind = kVelmirClassKindValueType,
                                                .declaringClass = c.korvaSynchronizationContext,
                                                .size = sizeof(WorkRequest),
                                                .flags = kVelmirTypeAttributeNestedPrivate | kVelmirTypeAttributeSealed});
    // Pairs a callback with its state object and an event handle. The field names are registered
    // exactly as the C++ members spell them, and lookups by name have to use that spelling.
    VelmirClassBuilder(c.workRequest)
        .Field("m_DelagateCallback", VelmirClassGetType(base.sendOrPostCallback), &WorkRequest::m_DelagateCallback)
        .Field("m_DelagateState", objectType, &WorkRequest::m_DelagateState)
        .Field("m_WaitHandle", VelmirClassGetType(base.manualResetEvent), &WorkRequest::m_WaitHandle)
        .Method<&WorkRequest::Invoke>("Invoke", voidType, {});
    // Closes the generic Queue over WorkRequest. The element is a value type, so the queue stores
    // whole requests and not references to them.
    const VelmirType* queueType =
        VelmirClassGetType(VelmirGenericInstanceRegister(base.queue, {VelmirClassGetType(c.workRequest)}));
    // Second half of the class begun above, now that the queue type is known. Exec works on one
    // context and is private, while InitializeSynchronizationContext and ExecuteTasks are static
    // and can be called without an instance.
    VelmirClassBuilder(c.korvaSynchronizationContext)
        .Field("m_AsyncWorkQueue", queueType, &KorvaSynchronizationContext::m_AsyncWorkQueue)
        .Field("m_MainThreadID", VelmirCorlibType(kVelmirCorlibInt32), &KorvaSynchronizationContext::m_MainThreadID)
        .Method<&KorvaSynchronizationContext::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&KorvaSynchronizationContext::Exec>("Exec", voidType, {},
                                                    kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&KorvaSynchronizationContext::InitializeSynchronizationContext>("InitializeSynchronizationContext", voidType, {},
                                                                                kStatic)
        .Method<&KorvaSynchronizationContext::ExecuteTasks>("ExecuteTasks", voidType, {}, kStatic);

    using StartByName = Coroutine* (ScriptBehaviour::*)(VelmirString*);
    using StartByNameWithValue = Coroutine* (ScriptBehaviour::*)(VelmirString*, VelmirObject*);
    using StartFromEnumerator = Coroutine* (ScriptBehaviour::*)(VelmirObject*);
    using StopFromEnumerator = void (ScriptBehaviour::*)(VelmirObject*);
    using StopHandle = void (ScriptBehaviour::*)(Coroutine*);
    const VelmirType* coroutineType = VelmirClassGetType(c.coroutine);
    // Reopens a class that was added elsewhere, so c.scriptBehaviour must be set before this
    // function runs. The casts choose among overloads: StartCoroutine has three, taking a name, a
    // name with a value, or an enumerator. The C++ enumerator overloads accept a plain
    // VelmirObject pointer, but the managed signature says IEnumerator, so the restriction exists
    // on the managed side and not in the C++ type. The return type given to StartCoroutine is also
    // the handle type that one StopCoroutine overload accepts.
    VelmirClassBuilder(c.scriptBehaviour)
        .Method<static_cast<StartByName>(&ScriptBehaviour::StartCoroutine)>("StartCoroutine", coroutineType,
                                                                            {{stringType, "methodName"}})
        .Method<static_cast<StartByNameWithValue>(&ScriptBehaviour::StartCoroutine)>(
            "StartCoroutine", coroutineType, {{stringType, "methodName"}, {objectType, "value"}})
        .Method<static_cast<StartFromEnumerator>(&ScriptBehaviour::StartCoroutine)>("StartCoroutine", coroutineType,
                                                                                    {{enumeratorType, "routine"}})
        .Method<&ScriptBehaviour::StartCoroutine_Auto>("StartCoroutine_Auto", coroutineType, {{enumeratorType, "routine"}})
        .Method<static_cast<StopFromEnumerator>(&ScriptBehaviour::StopCoroutine)>("StopCoroutine", voidType,
                                                                                  {{enumeratorType, "routine"}})
        .Method<static_cast<StopHandle>(&ScriptBehaviour::StopCoroutine)>("StopCoroutine", voidType, {{coroutineType, "routine"}})
        .Method<&ScriptBehaviour::print>("print", voidType, {{objectType, "message"}}, kStatic);
}
} // namespace KorvaEngine
