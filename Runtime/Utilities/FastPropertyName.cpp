// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/FastPropertyName.h"

#include <atomic>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Turns shader property names into integer ids through a resolver installed at run time. Names
// initialised earlier wait in a fixed table of object and text pointers, and installing the
// resolver walks that table and writes each id back into its object. The resolver and the reverse
// look-up are atomic pointers, but the table and its count are plain data, so queueing must not
// overlap with other queueing or with the installation.
struct DeferredName
{
    FastPropertyName* property;
    const char* name;
};

// Constant-initialised so that static constructors of any unit can queue into it.
constinit std::atomic<FastPropertyNameResolver> s_Resolver{nullptr};
constinit DeferredName s_DeferredNames[FastPropertyName::kMaxDeferredNames] = {};
constinit int s_DeferredNameCount = 0;
constinit std::atomic<FastPropertyNameTextLookup> s_TextLookup{nullptr};
} // namespace

void FastPropertyName::Init(const char* name)
{
    FastPropertyNameResolver resolver = s_Resolver.load(std::memory_order_acquire);
    if (resolver != nullptr)
    {
        index = resolver(name);
        return;
    }
    if (s_DeferredNameCount >= kMaxDeferredNames)
        KORVA_FATAL("More than %d shader property names resolved before the shader system started", kMaxDeferredNames);
    // Only the address of this object is stored, so it must neither move nor be destroyed before
    // the resolver is installed.
    s_DeferredNames[s_DeferredNameCount++] = {this, name};
}

void InstallFastPropertyNameResolver(FastPropertyNameResolver resolver)
{
    KORVA_FAIL_COND(resolver == nullptr, "No shader property name resolver given");
    s_Resolver.store(resolver, std::memory_order_release);
    for (int i = 0; i < s_DeferredNameCount; ++i)
        s_DeferredNames[i].property->index = resolver(s_DeferredNames[i].name);
    // Emptying the queue keeps a later installation from writing through these pointers again.
    s_DeferredNameCount = 0;
}

void RemoveFastPropertyNameResolver()
{
    s_Resolver.store(nullptr, std::memory_order_release);
}

int GetDeferredFastPropertyNameCount()
{
    return s_DeferredNameCount;
}

int32_t ResolveFastPropertyNameNow(const char* name)
{
    FastPropertyNameResolver resolver = s_Resolver.load(std::memory_order_acquire);
    return resolver != nullptr ? resolver(name) : -1;
}

const char* FastPropertyName::GetName() const
{
    FastPropertyNameTextLookup lookup = s_TextLookup.load(std::memory_order_acquire);
    // -1 is filtered out here, so the look-up is never asked about an unresolved id.
    const char* text = (index != -1 && lookup != nullptr) ? lookup(index) : nullptr;
    return text != nullptr ? text : "<noninit>";
}

void SetFastPropertyNameTextLookup(FastPropertyNameTextLookup lookup)
{
    s_TextLookup.store(lookup, std::memory_order_release);
}
