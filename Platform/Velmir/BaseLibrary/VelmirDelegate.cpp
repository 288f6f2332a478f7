// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Delegate, System.MulticastDelegate and delegate types.
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool VelmirDelegateIsValueShape(const VelmirClass* klass)
{
    return klass->shape == VelmirClassShape::ValueType || klass->shape == VelmirClassShape::Enum;
}

BaseTracedVector<VelmirDelegate*> EntriesOf(const VelmirDelegate* d)
{
    BaseTracedVector<VelmirDelegate*> entries;
    if (d == nullptr)
        return entries;
    if (d->m_InvocationList == nullptr)
    {
        entries.push_back(const_cast<VelmirDelegate*>(d));
        return entries;
    }
    uintptr_t count = VelmirArrayGetLength(d->m_InvocationList);
    entries.resize(count);
    std::memcpy(entries.data(), VelmirArrayAddressAt(d->m_InvocationList, sizeof(void*), 0), count * sizeof(void*));
    return entries;
}

bool SameEntry(const VelmirDelegate* a, const VelmirDelegate* b)
{
    return a->m_Target == b->m_Target && a->m_Method == b->m_Method;
}

// A delegate of the class over the entries: the single entry itself, or a new combined delegate.
VelmirDelegate* FromEntries(VelmirClass* klass, const BaseTracedVector<VelmirDelegate*>& entries)
{
    if (entries.empty())
        return nullptr;
    if (entries.size() == 1)
        return entries[0];
    auto* combined = static_cast<VelmirDelegate*>(VelmirObjectNew(klass));
    VelmirArray* list = VelmirArrayNew(VelmirBase().classes.delegate, entries.size());
    if (combined == nullptr || list == nullptr)
        BaseRaiseInvalidOperation("Out of memory combining delegates.");
    std::memcpy(VelmirArrayAddressAt(list, sizeof(void*), 0), entries.data(), entries.size() * sizeof(void*));
    combined->m_Target = entries.back()->m_Target;
    combined->m_Method = entries.back()->m_Method;
    combined->m_InvocationList = list;
    return combined;
}

// Exact types, or for references a parameter the method accepts more widely and a result it gives more narrowly.
bool ParameterFits(const VelmirType* invokeParameter, const VelmirType* methodParameter)
{
    if (VelmirTypeEquals(invokeParameter, methodParameter))
        return true;
    return !invokeParameter->byRef && !methodParameter->byRef && !VelmirDelegateIsValueShape(invokeParameter->klass) &&
           !VelmirDelegateIsValueShape(methodParameter->klass) &&
           VelmirClassIsSubclassOf(invokeParameter->klass, methodParameter->klass, true);
}

std::string Mismatch(const VelmirMethod* invoke, const VelmirMethod* method)
{
    if (method->genericDefinition)
        return "it is a generic method definition";
    if (invoke->parameters.size() != method->parameters.size())
        return "the parameter counts differ";
    for (size_t i = 0; i < invoke->parameters.size(); ++i)
    {
        if (!ParameterFits(invoke->parameters[i].type, method->parameters[i].type))
            return "parameter " + std::to_string(i) + " differs";
    }
    const VelmirType* want = invoke->returnType;
    const VelmirType* have = method->returnType;
    if (!VelmirTypeEquals(want, have) &&
        (VelmirDelegateIsValueShape(want->klass) || VelmirDelegateIsValueShape(have->klass) || want->code == kVelmirTypeVoid ||
         have->code == kVelmirTypeVoid || !VelmirClassIsSubclassOf(have->klass, want->klass, true)))
        return "the return types differ";
    return "";
}

VelmirObject* CallEntry(VelmirDelegate* entry, void** arguments)
{
    const VelmirMethod* method = entry->m_Method;
    void* receiver = nullptr;
    if ((method->flags & kVelmirMethodAttributeStatic) == 0)
    {
        receiver = entry->m_Target;
        if (receiver != nullptr && VelmirDelegateIsValueShape(method->klass))
            receiver = VelmirObjectUnbox(entry->m_Target);
    }
    return BaseInvoke(method, receiver, arguments);
}

VelmirObject* InvokeAll(VelmirDelegate* d, void** arguments)
{
    if (d == nullptr)
        VelmirRaiseNullReferenceException();
    if (d->m_InvocationList == nullptr)
        return CallEntry(d, arguments);
    // Copy the list first: the delegate is immutable, but a target may replace the field that held it.
    BaseTracedVector<VelmirDelegate*> entries = EntriesOf(d);
    VelmirObject* result = nullptr;
    for (VelmirDelegate* entry : entries)
        result = CallEntry(entry, arguments);
    return result;
}

// Invoke of every delegate type: the receiver is the delegate.
VelmirObject* InvokeThunk(const VelmirMethod*, void* self, void** arguments)
{
    return InvokeAll(static_cast<VelmirDelegate*>(self), arguments);
}

struct BaseDelegate : VelmirDelegate
{
    VelmirObject* GetTarget() { return m_Target; }
    VelmirArray* GetInvocationList()
    {
        BaseTracedVector<VelmirDelegate*> entries = EntriesOf(this);
        VelmirArray* array = VelmirArrayNew(VelmirBase().classes.delegate, entries.size());
        if (array != nullptr)
            std::memcpy(VelmirArrayAddressAt(array, sizeof(void*), 0), entries.data(), entries.size() * sizeof(void*));
        return array;
    }
    bool Equals(VelmirObject* other)
    {
        return other != nullptr && VelmirClassHasParent(other->m_Class, VelmirBase().classes.delegate) &&
               VelmirDelegateEquals(this, static_cast<VelmirDelegate*>(other));
    }
    int32_t GetHashCode()
    {
        uint64_t bits = reinterpret_cast<uintptr_t>(m_Method) * 31u + static_cast<uint32_t>(BaseIdentityHash(m_Target));
        return static_cast<int32_t>(bits ^ (bits >> 32)) ^ static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_Class) >> 4);
    }
    static VelmirDelegate* Combine(VelmirDelegate* a, VelmirDelegate* b) { return VelmirDelegateCombine(a, b); }
    static VelmirDelegate* Remove(VelmirDelegate* source, VelmirDelegate* value) { return VelmirDelegateRemove(source, value); }
    static VelmirDelegate* RemoveAll(VelmirDelegate* source, VelmirDelegate* value)
    {
        VelmirDelegate* current = source;
        for (;;)
        {
            VelmirDelegate* next = VelmirDelegateRemove(current, value);
            if (next == current)
                return current;
            current = next;
        }
    }
    static bool OpEquality(VelmirDelegate* a, VelmirDelegate* b) { return VelmirDelegateEquals(a, b); }
    static bool OpInequality(VelmirDelegate* a, VelmirDelegate* b) { return !VelmirDelegateEquals(a, b); }
};
} // namespace

VelmirClass* VelmirDelegateTypeRegister(VelmirImage* image, VelmirClassDefinition definition, const VelmirType* returnType,
                                        std::initializer_list<VelmirParameterDefinition> parameters)
{
    definition.kind = kVelmirClassKindReference;
    definition.parent = VelmirBase().classes.multicastDelegate;
    definition.size = sizeof(VelmirDelegate);
    definition.flags |= kVelmirTypeAttributeSealed;
    KORVA_FAIL_COND_V(definition.parent == nullptr, nullptr, "Cannot register a delegate type before the base library");
    VelmirClass* klass = VelmirImageAddClass(image, definition);
    if (klass != nullptr)
        VelmirClassBuilder(klass).RawMethod("Invoke", returnType, parameters, &InvokeThunk, kBaseVirtual);
    return klass;
}

const VelmirMethod* VelmirDelegateTypeGetInvoke(const VelmirClass* delegateClass)
{
    if (delegateClass == nullptr || !VelmirClassHasParent(delegateClass, VelmirBase().classes.multicastDelegate))
        return nullptr;
    for (const VelmirMethod* method : delegateClass->methods)
    {
        if (method->name == "Invoke" && (method->flags & kVelmirMethodAttributeStatic) == 0)
            return method;
    }
    return nullptr;
}

VelmirDelegate* VelmirDelegateCreate(VelmirClass* delegateClass, VelmirObject* target, const VelmirMethod* method)
{
    if (method == nullptr)
        BaseRaiseArgumentNull("method");
    const VelmirMethod* invoke = VelmirDelegateTypeGetInvoke(delegateClass);
    if (invoke == nullptr)
        BaseRaiseArgument(("Type must derive from Delegate: " + VelmirClassFullName(delegateClass)).c_str(), "type");
    std::string problem = Mismatch(invoke, method);
    if (!problem.empty())
        BaseRaiseArgument(
            ("Cannot bind to the target method because its signature is not compatible with that of the delegate type (" +
             VelmirMethodFullName(method) + ": " + problem + ").")
                .c_str(),
            "method");
    bool isStatic = (method->flags & kVelmirMethodAttributeStatic) != 0;
    if (!isStatic && target == nullptr)
        BaseRaiseArgument("Delegate to an instance method cannot have null 'this'.", "target");
    if (!isStatic && !VelmirClassIsSubclassOf(target->m_Class, method->klass, true))
        BaseRaiseArgument("The target is not an instance of the method's class.", "target");
    auto* d = static_cast<VelmirDelegate*>(VelmirObjectNew(delegateClass));
    if (d == nullptr)
        BaseRaiseInvalidOperation("Out of memory creating a delegate.");
    d->m_Target = isStatic ? nullptr : target;
    d->m_Method = method;
    return d;
}

VelmirDelegate* VelmirDelegateCombine(VelmirDelegate* a, VelmirDelegate* b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    if (a->m_Class != b->m_Class)
        BaseRaiseArgument("Delegates must be of the same type.");
    BaseTracedVector<VelmirDelegate*> entries = EntriesOf(a);
    BaseTracedVector<VelmirDelegate*> tail = EntriesOf(b);
    entries.insert(entries.end(), tail.begin(), tail.end());
    return FromEntries(a->m_Class, entries);
}

VelmirDelegate* VelmirDelegateRemove(VelmirDelegate* source, VelmirDelegate* value)
{
    if (source == nullptr || value == nullptr || source->m_Class != value->m_Class)
        return source;
    BaseTracedVector<VelmirDelegate*> entries = EntriesOf(source);
    BaseTracedVector<VelmirDelegate*> run = EntriesOf(value);
    if (run.size() > entries.size())
        return source;
    for (size_t start = entries.size() - run.size() + 1; start-- > 0;)
    {
        bool match = true;
        for (size_t i = 0; i < run.size() && match; ++i)
            match = SameEntry(entries[start + i], run[i]);
        if (!match)
            continue;
        entries.erase(entries.begin() + static_cast<ptrdiff_t>(start),
                      entries.begin() + static_cast<ptrdiff_t>(start + run.size()));
        return FromEntries(source->m_Class, entries);
    }
    return source;
}

bool VelmirDelegateEquals(const VelmirDelegate* a, const VelmirDelegate* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->m_Class != b->m_Class)
        return false;
    BaseTracedVector<VelmirDelegate*> left = EntriesOf(a);
    BaseTracedVector<VelmirDelegate*> right = EntriesOf(b);
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
    {
        if (!SameEntry(left[i], right[i]))
            return false;
    }
    return true;
}

int VelmirDelegateGetInvocationCount(const VelmirDelegate* d)
{
    if (d == nullptr)
        return 0;
    return d->m_InvocationList == nullptr ? 1 : static_cast<int>(VelmirArrayGetLength(d->m_InvocationList));
}

VelmirDelegate* VelmirDelegateGetInvocationEntry(const VelmirDelegate* d, int index)
{
    if (index < 0 || index >= VelmirDelegateGetInvocationCount(d))
        return nullptr;
    if (d->m_InvocationList == nullptr)
        return const_cast<VelmirDelegate*>(d);
    VelmirDelegate* entry;
    std::memcpy(&entry, VelmirArrayAddressAt(d->m_InvocationList, sizeof(void*), static_cast<uintptr_t>(index)), sizeof(entry));
    return entry;
}

VelmirObject* VelmirDelegateInvoke(VelmirDelegate* d, void** arguments, VelmirException** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    try
    {
        return InvokeAll(d, arguments);
    }
    catch (const VelmirRaisedException& raised)
    {
        if (exception != nullptr)
            *exception = raised.GetException();
        else
            VelmirUnhandledException(raised.GetException());
    }
    return nullptr;
}

void VelmirBaseRegisterDelegates(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    c.delegate = BaseAddClass(image, "System", "Delegate", sizeof(VelmirDelegate), nullptr,
                              kBaseClassFlags | kVelmirTypeAttributeAbstract);
    c.multicastDelegate = BaseAddClass(image, "System", "MulticastDelegate", sizeof(VelmirDelegate), c.delegate,
                                       kBaseClassFlags | kVelmirTypeAttributeAbstract);
    const VelmirType* delegateType = BaseType(c.delegate);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    VelmirClassBuilder(c.delegate)
        .Field("_target", objectType, &VelmirDelegate::m_Target, kVelmirFieldAttributePrivate)
        .Field("_method", BaseType(kVelmirCorlibIntPtr), VelmirOffsetOf(&VelmirDelegate::m_Method), kVelmirFieldAttributePrivate)
        .Field("_invocationList", BaseArrayType(c.delegate), &VelmirDelegate::m_InvocationList, kVelmirFieldAttributePrivate)
        .Method<&BaseDelegate::GetTarget>("get_Target", objectType, {})
        .Method<&BaseDelegate::GetInvocationList>("GetInvocationList", BaseArrayType(c.delegate), {}, kBaseVirtual)
        .Method<&BaseDelegate::Equals>("Equals", boolType, {{objectType, "obj"}}, kBaseVirtual)
        .Method<&BaseDelegate::GetHashCode>("GetHashCode", BaseType(kVelmirCorlibInt32), {}, kBaseVirtual)
        .Method<&BaseDelegate::Combine>("Combine", delegateType, {{delegateType, "a"}, {delegateType, "b"}}, kBaseStatic)
        .Method<&BaseDelegate::Remove>("Remove", delegateType, {{delegateType, "source"}, {delegateType, "value"}}, kBaseStatic)
        .Method<&BaseDelegate::RemoveAll>("RemoveAll", delegateType, {{delegateType, "source"}, {delegateType, "value"}},
                                          kBaseStatic)
        .Method<&BaseDelegate::OpEquality>("op_Equality", boolType, {{delegateType, "d1"}, {delegateType, "d2"}},
                                           kBaseStatic | kVelmirMethodAttributeSpecialName)
        .Method<&BaseDelegate::OpInequality>("op_Inequality", boolType, {{delegateType, "d1"}, {delegateType, "d2"}},
                                             kBaseStatic | kVelmirMethodAttributeSpecialName)
        .Property("Target", "get_Target", nullptr);

    c.action = VelmirDelegateTypeRegister(image, {.nameSpace = "System", .name = "Action", .flags = kBaseClassFlags},
                                          BaseType(kVelmirCorlibVoid), {});
}
