// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The general pasteboard of the platform layer: one text shared by everything in the process (the headless
// player has no other application to exchange text with).
#pragma once

#include <string>

#include "Runtime/Threads/Mutex.h"

// Thread-safe: every operation takes the pasteboard's lock.
class Pasteboard
{
public:
    /// The process-wide general pasteboard, empty at start; any thread.
    static Pasteboard& General();

    /// True when a string was set.
    bool HasString() const;
    /// The string; empty when none was set.
    std::string GetString() const;
    void SetString(const std::string& text);
    /// Forgets the string: the pasteboard holds none again.
    void Clear();

private:
    std::string m_String;
    bool m_HasString = false;
    mutable Mutex m_Lock;
};
