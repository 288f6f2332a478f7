// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Immutable, reference-counted name handle of one pointer.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"

// A handle points at one of three kinds of text:
// - the shared empty text;
// - a text of the common-strings block (never counted, never freed; costs no allocation);
// - a heap text, in a block allocated 16-byte aligned under the label given at assignment:
//
//     +0 reference count (atomic int)   +4 label   +8 characters, NUL
//
//   the handle points at the characters. Counts change atomically, so handles of one heap text may be
//   copied and released on different threads; a single handle is not thread-safe.
class InternedString
{
public:
    InternedString();
    InternedString(const char* text, MemLabelId label) : InternedString() { Assign(text, label); }
    InternedString(const InternedString& other);
    InternedString(InternedString&& other) noexcept;
    ~InternedString() { Release(); }
    InternedString& operator=(const InternedString& other)
    {
        Assign(other);
        return *this;
    }
    InternedString& operator=(InternedString&& other) noexcept;

    /// Points at the common-strings copy of `text` when there is one, else at a new heap text under
    /// `label`; null makes the handle empty.
    void Assign(const char* text, MemLabelId label);
    /// Shares the other handle's text.
    void Assign(const InternedString& other);
    /// Releases the text and points at the shared empty text.
    void Reset();

    const char* c_str() const { return m_Chars; }
    bool empty() const { return m_Chars[0] == 0; }

private:
    void Release();

    const char* m_Chars;
};

bool operator==(const InternedString& left, const InternedString& right);
bool operator==(const InternedString& left, const char* right);
