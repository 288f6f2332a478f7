// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Attributes.h"

#include <cstring>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace KorvaEngine
{
namespace
{
// Answers questions about script classes from the attributes declared along their inheritance
// chain. A type object is first turned into its class, with null staying null, so the walks that
// follow simply find nothing. Some look-ups stop before the behaviour base, while the search for a
// first attribute can follow the parents to the root. Where presence is enough the runtime is
// asked directly; where the data matters, VisitOwnAttributes creates instances, and the small
// Construct methods are what fills such attributes.
VelmirClass* ClassOf(VelmirObject* type)
{
    return type != nullptr ? VelmirClassFromType(VelmirTypeFromObject(type)) : nullptr;
}

// The class and its bases, stopping before the behaviour base or at the end of the chain.
std::vector<VelmirClass*> ClassesUpToBehaviourBase(VelmirClass* klass)
{
    // Ordered from the given class toward its bases. For C deriving from B deriving from the
    // behaviour base the result is {C, B}; for the behaviour base itself it is empty.
    std::vector<VelmirClass*> chain;
    VelmirClass* behaviourBase = GetCoreModuleClasses().scriptBehaviour;
    for (; klass != nullptr && klass != behaviourBase; klass = VelmirClassGetParent(klass))
        chain.push_back(klass);
    return chain;
}

// The number of attributes of `attributeClass` (or derived) that `klass` itself declares.
int CountOwnAttributes(VelmirClass* klass, VelmirClass* attributeClass)
{
    // Counted from the metadata, without creating an instance.
    int count = 0;
    void* iterator = nullptr;
    while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
        count += VelmirClassHasParent(VelmirAttributeGetClass(attribute), attributeClass) ? 1 : 0;
    return count;
}

// Calls `visit` with a new instance of each attribute of `attributeClass` (or derived) that `klass` itself
// declares, in order, until it answers false. The instance lives on the stack only (the collector scans it
// there, not in native containers).
template <typename Visit> void VisitOwnAttributes(VelmirClass* klass, VelmirClass* attributeClass, Visit&& visit)
{
    void* iterator = nullptr;
    while (const VelmirAttribute* attribute = VelmirClassGetAttributes(klass, &iterator))
    {
        // Filtered before creation, so the constructors of unrelated attributes do not run.
        if (!VelmirClassHasParent(VelmirAttributeGetClass(attribute), attributeClass))
            continue;
        // An exception from the attribute's creation ends the visit and goes to the caller.
        VelmirException* exception = nullptr;
        VelmirObject* instance = VelmirAttributeCreateInstance(attribute, &exception);
        if (exception != nullptr)
            VelmirRaiseException(exception);
        // An attribute that yields no instance is passed over without stopping the walk.
        if (instance != nullptr && !visit(instance))
            return;
    }
}

} // namespace

void RequiredComponents::Construct(VelmirObject* requiredComponent)
{
    // The other two fields are not written. GetRequiredComponents treats a null entry as no
    // requirement.
    m_Type0 = requiredComponent;
}

void RequiredComponents::Construct(VelmirObject* requiredComponent, VelmirObject* requiredComponent2)
{
    m_Type0 = requiredComponent;
    m_Type1 = requiredComponent2;
}

void RequiredComponents::Construct(VelmirObject* requiredComponent, VelmirObject* requiredComponent2,
                                   VelmirObject* requiredComponent3)
{
    m_Type0 = requiredComponent;
    m_Type1 = requiredComponent2;
    m_Type2 = requiredComponent3;
}

void ComponentMenuPath::Construct(VelmirString* menuName)
{
    Construct(menuName, 0);
}

void ComponentMenuPath::Construct(VelmirString* menuName, int32_t order)
{
    m_ComponentMenu = menuName;
    m_Ordering = order;
}

void ParameterDefaultValue::Construct(VelmirString* value)
{
    // Held as a plain object, so comparison and hashing can go through the value's own virtual
    // methods.
    m_Value = reinterpret_cast<VelmirObject*>(value);
}

bool ParameterDefaultValue::Equals(VelmirObject* other)
{
    // The class check comes first because the cast below is unchecked.
    if (other == nullptr || !VelmirClassHasParent(VelmirObjectGetClass(other), GetCoreModuleClasses().parameterDefaultValue))
        return false;
    VelmirObject* otherValue = static_cast<ParameterDefaultValue*>(other)->m_Value;
    // Handled apart, since there is no object to ask: a null value equals only another null value.
    if (m_Value == nullptr)
        return otherValue == nullptr;
    return ObjectEquals(m_Value, otherValue);
}

int32_t ParameterDefaultValue::GetHashCode()
{
    VelmirObject* target = m_Value != nullptr ? m_Value : this;
    if (m_Value == nullptr)
    {
        // The base object hash: the identity of this attribute.
        const uint64_t address = reinterpret_cast<uintptr_t>(target) >> 3;
        // The upper half is folded into the lower one before the cut to 32 bits. An attribute at
        // address 0x1000 gives 0x200 after the shift, hence the hash 512.
        return static_cast<int32_t>(static_cast<uint32_t>(address ^ (address >> 32)));
    }
    // From here on the target is the stored value, as the null case has returned.
    VelmirObject* result = InvokeObjectVirtual(target, "GetHashCode", 0, nullptr);
    return result != nullptr ? *static_cast<const int32_t*>(VelmirObjectUnbox(result)) : 0;
}

VelmirObject* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(VelmirObject* type)
{
    // With the marker on both B and its subclass C, the reverse walk meets B first and returns B's
    // type object, the topmost class that carries it.
    const std::vector<VelmirClass*> chain = ClassesUpToBehaviourBase(ClassOf(type));
    VelmirClass* marker = GetCoreModuleClasses().singleInstanceComponent;
    // From the class nearest the behaviour base toward the given one.
    for (auto klass = chain.rbegin(); klass != chain.rend(); ++klass)
        if (VelmirClassHasAttribute(*klass, marker))
            return TypeObjectOf(*klass);
    return nullptr;
}

VelmirArray* AttributeHelperEngine::GetRequiredComponents(VelmirObject* type)
{
    VelmirClass* klass = ClassOf(type);
    if (klass == nullptr)
        return nullptr;
    const CoreModuleClasses& core = GetCoreModuleClasses();
    VelmirClass* typeClass = VelmirGetCorlibClass(kVelmirCorlibType);
    // Type objects live until shutdown, so a native list may hold them.
    std::vector<VelmirObject*> collected;
    bool found = false;
    VelmirArray* whole = nullptr;
    for (VelmirClass* current : ClassesUpToBehaviourBase(klass))
    {
        // Decided before the visit, because the visitor sees one attribute at a time and cannot
        // know whether more follow.
        const bool single = CountOwnAttributes(current, core.requiredComponents) == 1;
        VisitOwnAttributes(current, core.requiredComponents,
                           [&](VelmirObject* object)
                           {
                               auto* required = static_cast<RequiredComponents*>(object);
                               VelmirObject* entries[] = {required->m_Type0, required->m_Type1, required->m_Type2};
                               // The short cut needs three things: nothing found on a more derived
                               // class, exactly one attribute here, and a class directly below the
                               // behaviour base. That class is the last in the chain, so stopping
                               // loses nothing.
                               if (!found && single && VelmirClassGetParent(current) == core.scriptBehaviour)
                               {
                                   // This form keeps its three slots, nulls included: one
                                   // attribute naming just A gives {A, null, null}. Two attributes
                                   // naming A and B take the other path and give {A, B}.
                                   whole = VelmirArrayNew(typeClass, 3);
                                   for (uintptr_t i = 0; i < 3; ++i)
                                       *static_cast<VelmirObject**>(VelmirArrayAddressAt(whole, sizeof(VelmirObject*), i)) =
                                           entries[i];
                                   return false;
                               }
                               // Set even when all three entries are null. The result is then an
                               // empty array, not null.
                               found = true;
                               for (VelmirObject* entry : entries)
                                   if (entry != nullptr)
                                       collected.push_back(entry);
                               return true;
                           });
        if (whole != nullptr)
            return whole;
    }
    // Null tells the caller that no class in the chain declares the attribute.
    if (!found)
        return nullptr;
    // Entries keep the order of the walk, the given class before its bases, and a type named twice
    // appears twice.
    VelmirArray* result = VelmirArrayNew(typeClass, collected.size());
    for (uintptr_t i = 0; i < collected.size(); ++i)
        *static_cast<VelmirObject**>(VelmirArrayAddressAt(result, sizeof(VelmirObject*), i)) = collected[i];
    return result;
}

bool AttributeHelperEngine::CheckIsEditorScript(VelmirObject* type)
{
    // An attribute on a base below the behaviour base is enough, so a subclass counts as well.
    for (VelmirClass* klass : ClassesUpToBehaviourBase(ClassOf(type)))
        if (VelmirClassHasAttribute(klass, GetCoreModuleClasses().runInEditMode))
            return true;
    return false;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(VelmirObject* type)
{
    // The nearest declaration wins: with 100 on a base and -50 on the class itself, the answer is
    // -50. Without a declaration the order is 0.
    VelmirObject* attribute = GetFirstAttributeOfType(ClassOf(type), GetCoreModuleClasses().defaultExecutionOrder, true);
    return attribute != nullptr ? static_cast<DefaultExecutionOrder*>(attribute)->m_Order : 0;
}

VelmirObject* AttributeHelperEngine::GetFirstAttributeOfType(VelmirClass* klass, VelmirClass* attributeClass, bool inherit)
{
    // Without `inherit` the step yields null, so just the given class is examined. A null class
    // skips the loop.
    for (; klass != nullptr; klass = inherit ? VelmirClassGetParent(klass) : nullptr)
    {
        VelmirObject* first = nullptr;
        // The visitor answers false at once, so attributes after the first match are not created.
        VisitOwnAttributes(klass, attributeClass,
                           [&](VelmirObject* instance)
                           {
                               first = instance;
                               return false;
                           });
        if (first != nullptr)
            return first;
    }
    return nullptr;
}
} // namespace KorvaEngine
