// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The one path by which instances of generic classes are made.
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"

#include <string>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Held while an instance is looked up or made: makers add classes and members to the definition's image,
// which other threads may be doing for another instance at the same time.
Mutex& GenericMutex()
{
    // A local static is built on the first call, and the language makes that safe between threads,
    // so the mutex exists however early a generic instance is asked for.
    static Mutex mutex;
    return mutex;
}

// Expects as many arguments as the instance has, which InstanceOf has checked against the
// definition. Comparing with VelmirTypeEquals instead of by pointer lets different descriptors of
// an equal type find the same class.
bool SameArguments(const VelmirClass* instance, std::span<const VelmirType* const> arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        if (!VelmirTypeEquals(instance->genericArguments[i], arguments[i]))
            return false;
    }
    return true;
}

// Builds the text for failure messages, such as "Name<A,B>". It runs before the arguments are
// known to be valid, so a null one is written as "null".
std::string Describe(const VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    std::string text = VelmirClassFullName(definition) + "<";
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        if (i != 0)
            text += ",";
        text += arguments[i] != nullptr ? VelmirClassFullName(arguments[i]->klass) : "null";
    }
    return text + ">";
}

// Checks the request, then looks for an existing instance and makes one only if there is none, so
// equal arguments give the same class pointer each time. Each refusal logs its reason and returns
// null, which callers must expect.
VelmirClass* InstanceOf(VelmirClass* definition, std::span<const VelmirType* const> arguments, bool allowValueTypes)
{
    KORVA_FAIL_COND_V(definition == nullptr || definition->genericParameterCount == 0, nullptr,
                      "Cannot make a generic instance of %s: it is not a generic definition",
                      VelmirClassFullName(definition).c_str());
    KORVA_FAIL_COND_V(arguments.size() != static_cast<size_t>(definition->genericParameterCount), nullptr,
                      "Cannot make %s: it takes %d type arguments", Describe(definition, arguments).c_str(),
                      definition->genericParameterCount);
    bool valueArgument = false;
    for (const VelmirType* argument : arguments)
    {
        // Has to come before the value-type test on the same argument, which reads through the
        // pointer.
        KORVA_FAIL_COND_V(argument == nullptr || argument->byRef || argument->code == kVelmirTypeVoid, nullptr,
                          "Cannot make %s: invalid type argument", Describe(definition, arguments).c_str());
        valueArgument = valueArgument || VelmirClassIsValueType(argument->klass);
    }

    // Held from the lookup to the push_back, with the maker running in between. Released earlier,
    // two threads could both miss and make the same instance twice.
    Mutex::ScopedLock lock(GenericMutex());
    VelmirBaseState& state = VelmirBase();
    // The first request for a definition creates its empty list here.
    std::vector<VelmirClass*>& instances = state.instances[definition];
    for (VelmirClass* instance : instances)
    {
        if (SameArguments(instance, arguments))
            return instance;
    }
    // Comes after the search on purpose: an instance with value-type arguments that was registered
    // earlier is found by anyone, and only making a new one is refused.
    KORVA_FAIL_COND_V(valueArgument && !allowValueTypes, nullptr,
                      "%s was not registered ahead: instances with value-type arguments are made at registration",
                      Describe(definition, arguments).c_str());
    auto maker = state.makers.find(definition);
    KORVA_FAIL_COND_V(maker == state.makers.end(), nullptr, "Cannot make %s: the generic definition has no maker",
                      Describe(definition, arguments).c_str());
    VelmirClass* instance = maker->second(definition, arguments);
    // A failed maker leaves nothing in the list, so a later request tries again.
    if (instance != nullptr)
        instances.push_back(instance);
    return instance;
}
} // namespace

void VelmirGenericSetMaker(VelmirClass* definition, VelmirGenericMaker maker)
{
    KORVA_FAIL_COND(definition == nullptr || definition->genericParameterCount == 0 || maker == nullptr,
                    "Cannot set the maker of %s: not a generic definition or no maker", VelmirClassFullName(definition).c_str());
    Mutex::ScopedLock lock(GenericMutex());
    // Setting a maker again replaces the earlier one; instances already made stay in their list
    // and are still returned.
    VelmirBase().makers[definition] = maker;
}

// Instances over reference types are made on demand; those with a value-type argument must have
// been made before.
VelmirClass* VelmirGenericInstanceGet(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    return InstanceOf(definition, arguments, false);
}

VelmirClass* VelmirGenericInstanceGet(VelmirClass* definition, std::initializer_list<const VelmirType*> arguments)
{
    // The span views the list's own array, which lives until the caller's full expression ends. A
    // maker must copy any argument pointers it keeps.
    return InstanceOf(definition, std::span<const VelmirType* const>(arguments.begin(), arguments.size()), false);
}

VelmirClass* VelmirGenericInstanceRegister(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    // Checked before InstanceOf, so even a request for an existing instance is refused on another
    // thread.
    KORVA_FAIL_COND_V(!Thread::CurrentThreadIsMainThread(), nullptr,
                      "Generic instances with value-type arguments are registered on the main thread");
    return InstanceOf(definition, arguments, true);
}

VelmirClass* VelmirGenericInstanceRegister(VelmirClass* definition, std::initializer_list<const VelmirType*> arguments)
{
    return VelmirGenericInstanceRegister(definition, std::span<const VelmirType* const>(arguments.begin(), arguments.size()));
}

// Allows value-type arguments as registration does but has no main-thread check, so the mutex in
// InstanceOf alone keeps concurrent callers in order.
VelmirClass* BaseGenericInstance(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    return InstanceOf(definition, arguments, true);
}
