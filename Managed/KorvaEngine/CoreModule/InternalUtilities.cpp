// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Implements the module's small helpers: releasing native notification records from finalizers,
// comparing tracked pointers, turning an enumeration value into text, and reaching base library
// delegates and native bindings. Both Finalize methods go through ReleaseFromFinalizer, which
// stops a managed exception, whereas the delegate methods go through CallBase, which lets it
// propagate. CallBase searches for its method on each call and caches nothing.
int64_t LocalNotification::s_NSReferenceDateTicks = kNotificationReferenceDateTicks;

namespace
{
// A finalizer's release: a managed exception of the binding is reported as unhandled, never thrown into the
// collector's finalizer pass; System.Object's finalizer, which runs after, does nothing.
void ReleaseFromFinalizer(Binding<void(void*)>& release, void* pointer)
{
    try
    {
        release(pointer);
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirUnhandledException(raised.GetException());
    }
}

// Calls a base library method by name and parameter count; its managed exception propagates.
VelmirObject* CallBase(const VelmirClass* klass, const char* name, void* self, std::initializer_list<void*> arguments)
{
    void* iterator = nullptr;
    const VelmirMethod* found = nullptr;
    // Name and parameter count are the whole key: parameter types are not compared, and the first
    // match the iterator yields is taken.
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 &&
            VelmirMethodGetParamCount(method) == static_cast<int>(arguments.size()))
        {
            found = method;
            break;
        }
    // The search finds the method as declared on klass; for an instance call it is replaced by the
    // override that self's own class provides. Static calls pass a null self and skip this.
    if (self != nullptr && VelmirMethodIsInstance(found))
        found = VelmirObjectGetVirtualMethod(static_cast<VelmirObject*>(self), found);
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(found, self, const_cast<void**>(arguments.begin()), &exception);
    // The invoke hands a managed exception back through the out parameter, so it must be raised
    // again here or the caller would take the result as valid.
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}
} // namespace

void LocalNotification::Finalize(VelmirObject* object)
{
    static Binding<void(void*)> s_Destroy("KorvaEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)");
    ReleaseFromFinalizer(s_Destroy, static_cast<LocalNotification*>(object)->m_NotificationWrapper);
}

void RemoteNotification::Finalize(VelmirObject* object)
{
    static Binding<void(void*)> s_Destroy("KorvaEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)");
    ReleaseFromFinalizer(s_Destroy, static_cast<RemoteNotification*>(object)->m_NotificationWrapper);
}

bool TrackedReference::op_Equality(TrackedReference* x, TrackedReference* y)
{
    // The both-null case has to be settled first, because the next test reads through y as soon as
    // x is null.
    if (x == nullptr && y == nullptr)
        return true;
    // A null reference equals a wrapper of a null pointer: with x null, y holding 0 gives true and
    // y holding 0x10 gives false.
    if (x == nullptr)
        return y->m_Ptr == nullptr;
    if (y == nullptr)
        return x->m_Ptr == nullptr;
    return x->m_Ptr == y->m_Ptr;
}

bool TrackedReference::Equals(VelmirObject* other)
{
    // The null test comes before the object's class is read, and the parent test makes the cast
    // below valid. A derived object with the same pointer counts as equal, since only m_Ptr is
    // compared.
    if (other == nullptr || !VelmirClassHasParent(VelmirObjectGetClass(other), GetCoreModuleClasses().trackedReference))
        return false;
    return op_Equality(this, static_cast<TrackedReference*>(other));
}

void TypeInferenceHintAttribute::ConstructFromEnum(VelmirObject* rule)
{
    // Raising before any text is made leaves m_Rule untouched when there is no value.
    if (rule == nullptr)
        VelmirRaiseNullReferenceException();
    const std::u16string text = VelmirFormatObject(rule, "");
    m_Rule = VelmirStringNewUTF16(text.data(), static_cast<int32_t>(text.size()));
}

VelmirDelegate* DelegateUtility::CreateDelegate(VelmirObject* method, VelmirObject* delegateType, VelmirObject* target)
{
    // The arguments change order: this method receives method, type, target, while the base
    // library expects type, target, method. Passing three of them also picks the overload that
    // binds a target.
    return static_cast<VelmirDelegate*>(
        CallBase(VelmirGetBaseClasses().delegate, "CreateDelegate", nullptr, {delegateType, target, method}));
}

VelmirDelegate* DelegateUtility::CreateDelegate(VelmirObject* delegateType, VelmirObject* method)
{
    // Two arguments pick the overload without a target; the null self marks the factory itself as
    // a static call.
    return static_cast<VelmirDelegate*>(
        CallBase(VelmirGetBaseClasses().delegate, "CreateDelegate", nullptr, {delegateType, method}));
}

VelmirObject* DelegateUtility::GetMethodInfo(VelmirDelegate* callback)
{
    // With a null self, CallBase would skip the override lookup and invoke an instance getter
    // without an object, so null is stopped here.
    if (callback == nullptr)
        VelmirRaiseNullReferenceException();
    return CallBase(VelmirGetBaseClasses().delegate, "get_Method", callback, {});
}

VelmirArray* NoAllocHelpers::ExtractArrayFromList(VelmirObject* list)
{
    static Binding<VelmirArray*(VelmirObject*)> s_Binding("KorvaEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)");
    return s_Binding(list);
}

int32_t UnsafeUtility::SizeOf(VelmirObject* type)
{
    // The parameter is typed as a plain object, but the bound signature requires a System.Type.
    static Binding<int32_t(VelmirObject*)> s_Binding("Korva.Collections.LowLevel.Unsafe.UnsafeUtility::SizeOf(System.Type)");
    return s_Binding(type);
}

bool UnsafeUtility::IsBlittable(VelmirObject* type)
{
    static Binding<bool(VelmirObject*)> s_Binding("Korva.Collections.LowLevel.Unsafe.UnsafeUtility::IsBlittable(System.Type)");
    return s_Binding(type);
}
} // namespace KorvaEngine
