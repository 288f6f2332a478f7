// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Refuses engine calls for the duration of a callback: physics contact and trigger dispatch, animation events and
// text mesh generation open one, so that a handler cannot destroy objects immediately (bit 1) or send messages to
// components (bit 4) while the engine walks its own data. Scopes nest; each restores the word it found.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Object.h"

class DisallowedCallsScope
{
public:
    /// ORs `refusedCalls` (CallbackRestrictionBits) into the global word. Main thread.
    explicit DisallowedCallsScope(uint32_t refusedCalls)
        : m_Previous(SetCallbackRestrictions(GetCallbackRestrictions() | refusedCalls))
    {
    }
    ~DisallowedCallsScope() { SetCallbackRestrictions(m_Previous); }
    DisallowedCallsScope(const DisallowedCallsScope&) = delete;
    DisallowedCallsScope& operator=(const DisallowedCallsScope&) = delete;

private:
    uint32_t m_Previous;
};
