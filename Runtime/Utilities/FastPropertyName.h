// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The interned identifier of a shader property name, as units declare it before `main`.
#pragma once

#include <cstdint>

/// Turns a property name into its identifier (the shader system's name registry); any thread.
using FastPropertyNameResolver = int32_t (*)(const char* name);

// A name resolved before the registry exists is queued and resolved, in the order queued, when the registry
// installs its resolver. Queued names are kept by pointer: pass text that lives until start-up (a literal).
struct FastPropertyName
{
    static constexpr int kMaxDeferredNames = 256;

    int32_t index = -1; // -1 until resolved

    /// Resolves `name` now, or when the registry is installed; any thread once it is, start-up only before.
    void Init(const char* name);
    /// The text of this id: "<noninit>" for -1, for ids never handed out and while no registry is installed.
    const char* GetName() const;
};

/// Answers the text of an id (the shader system's name registry); null when the id names nothing. Any thread.
using FastPropertyNameTextLookup = const char* (*)(int32_t id);
/// Installs (or with null removes) the reverse look-up used by `FastPropertyName::GetName`; main thread.
void SetFastPropertyNameTextLookup(FastPropertyNameTextLookup lookup);

/// Installs the registry's resolver and resolves every queued name; main thread, at start-up.
void InstallFastPropertyNameResolver(FastPropertyNameResolver resolver);
/// Removes the resolver: later `Init` calls queue again; main thread, at shutdown.
void RemoveFastPropertyNameResolver();
/// Names queued until the resolver is installed.
int GetDeferredFastPropertyNameCount();
/// The id of `name` through the installed resolver, without queueing; -1 when no resolver is installed. For code
/// that interns names into short-lived records (a queued record must live until start-up). Any thread.
int32_t ResolveFastPropertyNameNow(const char* name);
