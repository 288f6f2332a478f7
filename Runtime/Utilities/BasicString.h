// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's byte string: memory-labelled, 15 characters inline, copy on first write of external text.
#pragma once

#include <cstddef>
#include <cstring>
#include <iosfwd>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/StringFwd.h"
#include "Runtime/Utilities/TriviallyRelocatable.h"

namespace core
{
// Field layout shared by every engine string (40 bytes for char):
//
//   +0  data      null while the characters are inline
//   +8  union     capacity (data non-null) | inline characters + NUL (data null)
//   +24 size      characters, terminator excluded
//   +32 label     memory label of the heap buffer
//
// States: inline (data null, capacity counts as 15), owned heap (data non-null, capacity > 0; the buffer
// holds capacity + 1 bytes, 16-byte aligned) and external (data non-null, capacity 0: the characters
// belong to someone else; they are never written or freed, and the first write copies them).
template <typename TChar> struct StringStorageDefault
{
    static constexpr size_t kInlineBufferSize = 16 / sizeof(TChar);
    static constexpr size_t kInlineCapacity = kInlineBufferSize - 1;

    TChar* m_data;
    union
    {
        size_t m_capacity;
        TChar m_buffer[kInlineBufferSize];
    };
    size_t m_size;
    MemLabelId m_label;
};

// Not thread-safe; strings that share one external buffer may be read from several threads.
template <typename TChar, typename TStorage> class basic_string : private TStorage
{
public:
    using value_type = TChar;
    using size_type = size_t;
    using iterator = TChar*;
    using const_iterator = const TChar*;
    static constexpr size_type npos = static_cast<size_type>(-1);

    /// Empty inline string under the String label.
    basic_string() { init(kMemString); }
    explicit basic_string(MemLabelId label) { init(label); }
    basic_string(const TChar* text)
    {
        init(kMemString);
        assign(text);
    }
    basic_string(const TChar* text, MemLabelId label)
    {
        init(label);
        assign(text);
    }
    // Keeps `string(text, kMemFoo)` from converting the label to a length.
    basic_string(const TChar* text, MemLabelIdentifier label)
    {
        init(label);
        assign(text);
    }
    basic_string(const TChar* text, size_type length, MemLabelId label = kMemString)
    {
        init(label);
        assign(text, length);
    }
    /// Takes the source's label; an external source stays shared (no copy).
    basic_string(const basic_string& other)
    {
        init(other.m_label);
        assign(other);
    }
    basic_string(const basic_string& other, MemLabelId label)
    {
        init(label);
        assign(other);
    }
    /// Takes over the source's buffer and label; the source is left empty.
    basic_string(basic_string&& other) noexcept
    {
        init(other.m_label);
        take(other);
    }
    template <typename TTraits, typename TAlloc>
    basic_string(const std::basic_string<TChar, TTraits, TAlloc>& text, MemLabelId label)
    {
        init(label);
        assign(text.data(), text.size());
    }
    ~basic_string();

    basic_string& operator=(const basic_string& other) { return assign(other); }
    basic_string& operator=(basic_string&& other) noexcept;
    basic_string& operator=(const TChar* text) { return assign(text); }

    /// Self-assignment does nothing; an external source makes this string external too.
    basic_string& assign(const basic_string& other);
    basic_string& assign(const TChar* text) { return assign(text, length_of(text)); }
    /// Copies `length` characters; a source inside this string's own characters is handled.
    basic_string& assign(const TChar* text, size_type length);
    /// Refers to `length` characters the caller keeps alive; they are copied on the first write.
    basic_string& assign_external(const TChar* text, size_type length);
    basic_string& assign_external(const TChar* text) { return assign_external(text, length_of(text)); }

    // Read access never copies. An external string may lack a terminator after its characters.
    const TChar* c_str() const { return chars(); }
    const TChar* data() const { return chars(); }
    size_type size() const { return this->m_size; }
    size_type length() const { return this->m_size; }
    bool empty() const { return this->m_size == 0; }
    /// 15 while inline, the size while external.
    size_type capacity() const;
    MemLabelId get_memory_label() const { return this->m_label; }
    /// True while the characters live in a heap buffer this string owns.
    bool owns_data() const { return this->m_data != nullptr && this->m_capacity != 0; }
    bool is_external() const { return this->m_data != nullptr && this->m_capacity == 0; }

    const_iterator begin() const { return chars(); }
    const_iterator end() const { return chars() + this->m_size; }
    const TChar& operator[](size_type index) const { return chars()[index]; }
    const TChar& front() const { return chars()[0]; }
    const TChar& back() const { return chars()[this->m_size - 1]; }

    // Write access: an external string is first copied into storage of its own. data() stays read-only
    // so that reading never copies; write through begin().
    iterator begin();
    iterator end() { return begin() + this->m_size; }
    TChar& operator[](size_type index) { return begin()[index]; }

    /// Exact growth to at least `count` characters.
    void reserve(size_type count);
    /// Sets the size; new characters are not initialised. `geometric` doubles the capacity when that suffices.
    void resize(size_type count, bool geometric = false);
    /// Empty, keeping an owned buffer.
    void clear();
    /// Empty and inline, freeing an owned buffer.
    void clear_dealloc();

    basic_string& append(const TChar* text, size_type length);
    basic_string& append(const TChar* text) { return append(text, length_of(text)); }
    basic_string& append(const basic_string& other) { return append(other.data(), other.size()); }
    basic_string& append(size_type count, TChar character);
    /// Appends the characters of [first, last) one at a time.
    template <typename TIterator> basic_string& append(TIterator first, TIterator last)
    {
        for (; first != last; ++first)
            push_back(static_cast<TChar>(*first));
        return *this;
    }
    void push_back(TChar character) { append(&character, 1); }
    basic_string& operator+=(const basic_string& other) { return append(other.data(), other.size()); }
    basic_string& operator+=(const TChar* text) { return append(text); }
    basic_string& operator+=(TChar character) { return append(&character, 1); }

    /// Removes up to `count` characters from `position` (which must not exceed the size).
    basic_string& erase(size_type position, size_type count = npos);

    /// Mode 1 compares ASCII case-insensitively, any other mode byte-wise (bytes unsigned).
    int compare(const basic_string& other, int mode = 0) const;
    int compare(const TChar* text, int mode = 0) const;

    /// First position at or after `position` where the needle starts; npos when absent. An empty needle gives `position`.
    size_type find(const TChar* needle, size_type position, size_type needleLength) const;
    size_type find(const TChar* needle, size_type position = 0) const { return find(needle, position, length_of(needle)); }
    size_type find(const basic_string& needle, size_type position = 0) const
    {
        return find(needle.data(), position, needle.size());
    }
    size_type find(TChar character, size_type position = 0) const { return find(&character, position, 1); }
    /// Searches by a set of characters given as a C string; npos when none qualifies (also for an empty string).
    size_type find_first_not_of(const TChar* set, size_type position = 0) const;
    size_type find_last_not_of(const TChar* set, size_type position = npos) const;
    size_type find_last_of(const TChar* set, size_type position = npos) const;

    /// Characters [position, position + min(count, size - position)) under this string's label.
    basic_string substr(size_type position, size_type count = npos) const;

    void swap(basic_string& other) noexcept;

private:
    static size_type length_of(const TChar* text);
    const TChar* chars() const { return this->m_data != nullptr ? this->m_data : this->m_buffer; }
    TChar* owned_chars() { return this->m_data != nullptr ? this->m_data : this->m_buffer; }
    bool is_inside(const TChar* pointer) const { return pointer >= chars() && pointer < chars() + this->m_size; }

    void init(MemLabelId label)
    {
        this->m_data = nullptr;
        this->m_buffer[0] = 0;
        this->m_size = 0;
        this->m_label = label;
    }
    void take(basic_string& other);
    void free_owned();
    bool allocate(size_type length);
    bool reallocate(size_type count);
    void make_owned();
};

extern template class basic_string<char>;

template <typename TChar, typename TStorage>
bool operator==(const basic_string<TChar, TStorage>& left, const basic_string<TChar, TStorage>& right)
{
    return left.size() == right.size() && std::memcmp(left.data(), right.data(), left.size() * sizeof(TChar)) == 0;
}
template <typename TChar, typename TStorage> bool operator==(const basic_string<TChar, TStorage>& left, const TChar* right)
{
    return left.compare(right) == 0;
}
/// Byte-wise order with an equal shorter string first: the key order of the engine's ordered maps.
template <typename TChar, typename TStorage>
bool operator<(const basic_string<TChar, TStorage>& left, const basic_string<TChar, TStorage>& right)
{
    return left.compare(right) < 0;
}

/// The result takes the left operand's label.
string operator+(const string& left, const string& right);
string operator+(const string& left, const char* right);
string operator+(const string& left, char right);
/// The result takes the string operand's label.
string operator+(const char* left, const string& right);

/// A copy with 'A'..'Z' lowered; all other bytes unchanged; the source's label.
string ToLower(const string& text);

/// printf into a stack buffer; up to 10240 characters under TempAlloc (longer results are cut), an empty
/// String-labelled string when formatting fails or yields nothing; any thread.
string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace core

template <typename TChar, typename TStorage> struct IsTriviallyRelocatable<core::basic_string<TChar, TStorage>> : std::true_type
{
};
