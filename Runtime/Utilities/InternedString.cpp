// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/InternedString.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CommonStrings.h"

namespace
{
// Each handle is a bare character pointer, and the address alone tells whether the text is
// counted. Assign prefers a common string and otherwise builds a counted heap block; copying adds
// a reference, moving hands it over and Release drops it. Whoever drops the last reference frees
// the block under the label kept in its header. The empty text is recognised by address, so empty
// handles must point at this one array.
const char kEmptyInternedText[1] = "";

struct HeapTextHeader
{
    std::atomic<int> referenceCount;
    MemLabelId label;
};
static_assert(sizeof(HeapTextHeader) == 8);

bool IsHeapText(const char* chars)
{
    return chars != kEmptyInternedText && !IsCommonString(chars);
}

HeapTextHeader* HeaderOf(const char* chars)
{
    return reinterpret_cast<HeapTextHeader*>(const_cast<char*>(chars) - sizeof(HeapTextHeader));
}

void AddReference(const char* chars)
{
    // Relaxed order is enough: the caller's existing reference keeps the block alive, and the
    // increment publishes no other data.
    if (IsHeapText(chars))
        HeaderOf(chars)->referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void RemoveReference(const char* chars)
{
    if (!IsHeapText(chars))
        return;
    HeapTextHeader* header = HeaderOf(chars);
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes earlier releases on other threads happen before the block is
    // freed.
    if (header->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first, because the header holding the label is destroyed before FreeMemory
        // needs it.
        const MemLabelId label = header->label;
        header->~HeapTextHeader();
        FreeMemory(header, label);
    }
}

const char* CreateHeapText(const char* text, MemLabelId label)
{
    const size_t length = std::strlen(text);
    // "abc" takes 8 + 3 + 1 = 12 bytes. The count starts at 1, for the handle that receives the
    // pointer.
    void* block = AllocateMemory(sizeof(HeapTextHeader) + length + 1, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    HeapTextHeader* header = new (block) HeapTextHeader{{1}, label};
    char* chars = reinterpret_cast<char*>(header + 1);
    std::memcpy(chars, text, length + 1);
    return chars;
}
} // namespace

InternedString::InternedString() : m_Chars(kEmptyInternedText) {}

InternedString::InternedString(const InternedString& other) : m_Chars(other.m_Chars)
{
    AddReference(m_Chars);
}

InternedString::InternedString(InternedString&& other) noexcept : m_Chars(other.m_Chars)
{
    other.m_Chars = kEmptyInternedText;
}

InternedString& InternedString::operator=(InternedString&& other) noexcept
{
    // Without this test, a self-move would release the text and leave the handle empty.
    if (this != &other)
    {
        Release();
        m_Chars = other.m_Chars;
        other.m_Chars = kEmptyInternedText;
    }
    return *this;
}

// The new text is taken before the old one is released: `text` may be this handle's own characters.
void InternedString::Assign(const char* text, MemLabelId label)
{
    if (text == nullptr)
    {
        Reset();
        return;
    }
    const char* common = FindCommonString(text);
    const char* chars = common != nullptr ? common : CreateHeapText(text, label);
    Release();
    m_Chars = chars;
}

void InternedString::Assign(const InternedString& other)
{
    const char* chars = other.m_Chars; // `other` may be this handle
    // Counting first protects self-assignment: a count of 1 goes to 2 and back to 1, never to 0.
    AddReference(chars);
    Release();
    m_Chars = chars;
}

void InternedString::Reset()
{
    Release();
    m_Chars = kEmptyInternedText;
}

void InternedString::Release()
{
    RemoveReference(m_Chars);
    m_Chars = kEmptyInternedText;
}

bool operator==(const InternedString& left, const InternedString& right)
{
    return left.c_str() == right.c_str() || std::strcmp(left.c_str(), right.c_str()) == 0;
}

bool operator==(const InternedString& left, const char* right)
{
    return right != nullptr && std::strcmp(left.c_str(), right) == 0;
}
