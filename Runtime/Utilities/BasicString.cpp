// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/BasicString.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Allocator/MemoryMacros.h"

namespace core
{
namespace
{
// Implements a byte string that moves between three states told apart by m_data and m_capacity:
// inline characters, an owned heap buffer, or a reference to external characters. Read paths go
// through chars() and leave the state alone, while writers first turn an external string into an
// owned one through make_owned() and then write through owned_chars(). Growth funnels through
// reallocate(), which keeps the characters, and fresh contents go through allocate(), which does
// not. Every buffer is freed under the label it was allocated with, so label and buffer have to
// change hands together. The free functions at the end build new strings from these members.
constexpr size_t kStringAlignment = 16;
constexpr size_t kFormatStringMaxLength = 10240;

// Shifts only 'A'..'Z', so 'K' (75) becomes 'k' (107), while bytes from 128 up pass through and
// multi-byte UTF-8 sequences stay intact.
unsigned char FoldAsciiByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
} // namespace

template <typename TChar, typename TStorage> basic_string<TChar, TStorage>::~basic_string()
{
    free_owned();
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::operator=(basic_string&& other) noexcept
{
    // Without this test a self-move would free the very buffer that take() is about to adopt.
    if (this != &other)
    {
        // The old buffer must go first, while m_label still names the label it was allocated
        // under.
        free_owned();
        this->m_label = other.m_label;
        take(other);
    }
    return *this;
}

template <typename TChar, typename TStorage>
typename basic_string<TChar, TStorage>::size_type basic_string<TChar, TStorage>::length_of(const TChar* text)
{
    size_type length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// Expects this string to hold nothing that needs freeing; the label travels with the buffer.
template <typename TChar, typename TStorage> void basic_string<TChar, TStorage>::take(basic_string& other)
{
    // Works for all three states: inline text is copied as a whole buffer, while a heap or
    // external pointer moves together with its capacity, so a capacity of 0 keeps marking the
    // result as external.
    this->m_label = other.m_label;
    this->m_size = other.m_size;
    if (other.m_data == nullptr)
    {
        this->m_data = nullptr;
        std::memcpy(this->m_buffer, other.m_buffer, sizeof(this->m_buffer));
    }
    else
    {
        this->m_data = other.m_data;
        this->m_capacity = other.m_capacity;
    }
    // Resetting the source leaves one owner for the buffer; otherwise both destructors would free
    // it.
    other.init(other.m_label);
}

// Leaves m_size and the union as they were, so a caller that goes on using the string must follow
// up with allocate(), init() or its own assignments. An external pointer is merely forgotten.
template <typename TChar, typename TStorage> void basic_string<TChar, TStorage>::free_owned()
{
    if (owns_data())
        FreeMemory(this->m_data, this->m_label);
    this->m_data = nullptr;
}

template <typename TChar, typename TStorage>
typename basic_string<TChar, TStorage>::size_type basic_string<TChar, TStorage>::capacity() const
{
    // m_capacity shares its bytes with the inline characters, so it may be read only once m_data
    // is known to be non-null.
    if (this->m_data == nullptr)
        return TStorage::kInlineCapacity;
    return this->m_capacity != 0 ? this->m_capacity : this->m_size;
}

// Bytes for `count` characters and the terminator; a count too large to express asks for SIZE_MAX bytes,
// which the memory manager refuses with its overflow report.
template <typename TChar> size_t StorageBytes(size_t count)
{
    return count >= SIZE_MAX / sizeof(TChar) - 1 ? SIZE_MAX : (count + 1) * sizeof(TChar);
}

// New storage for `length` characters; whatever was held before is dropped without being read. When the
// memory cannot be had (the memory manager has reported it) the string is left empty and false returned.
template <typename TChar, typename TStorage> bool basic_string<TChar, TStorage>::allocate(size_type length)
{
    // Sets up storage only: the caller still has to write the characters, the terminator and
    // m_size. Up to 15 chars stay inline; 16 ask for 17 bytes on the heap.
    if (length <= TStorage::kInlineCapacity)
    {
        this->m_data = nullptr;
        return true;
    }
    TChar* buffer = static_cast<TChar*>(
        AllocateMemory(StorageBytes<TChar>(length), kStringAlignment, this->m_label, kAllocateOptionNone, __FILE__, __LINE__));
    if (buffer == nullptr)
    {
        // The callers have already let go of the previous contents but not of the old m_size, so a
        // full reset is needed to get a valid empty string.
        init(this->m_label);
        return false;
    }
    this->m_data = buffer;
    this->m_capacity = length;
    return true;
}

// Room for `count` characters, keeping the current ones. False, with the string unchanged, when the memory
// cannot be had (the memory manager has reported it).
template <typename TChar, typename TStorage> bool basic_string<TChar, TStorage>::reallocate(size_type count)
{
    // Callers pass a count no smaller than the current size, since the copies below move all
    // current characters. m_size itself is never changed here.
    const size_type size = this->m_size;
    if (this->m_data == nullptr)
    {
        if (count <= TStorage::kInlineCapacity)
            return true;
        TChar* buffer = static_cast<TChar*>(
            AllocateMemory(StorageBytes<TChar>(count), kStringAlignment, this->m_label, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return false;
        // The inline characters have to be copied out before m_capacity is set, because both
        // occupy the same union bytes. The extra character is the terminator.
        std::memcpy(buffer, this->m_buffer, (size + 1) * sizeof(TChar));
        this->m_data = buffer;
        this->m_capacity = count;
        return true;
    }
    if (this->m_capacity != 0)
    {
        if (count > TStorage::kInlineCapacity)
        {
            // The result is held in a local, so a null return leaves m_data and m_capacity
            // describing the old buffer.
            TChar* buffer = static_cast<TChar*>(ReallocateMemory(this->m_data, StorageBytes<TChar>(count), kStringAlignment,
                                                                 this->m_label, kAllocateOptionNone, __FILE__, __LINE__));
            if (buffer == nullptr)
                return false;
            this->m_data = buffer;
            this->m_capacity = count;
            return true;
        }
        TChar* heap = this->m_data;
        std::memcpy(this->m_buffer, heap, (size + 1) * sizeof(TChar));
        FreeMemory(heap, this->m_label);
        this->m_data = nullptr;
        return true;
    }
    // External: copy out, never touch the source buffer.
    const TChar* external = this->m_data;
    if (count <= TStorage::kInlineCapacity)
    {
        // Filling m_buffer overwrites m_capacity, which is why the source pointer and size were
        // read into locals first. The terminator is written separately because external text may
        // not have one.
        std::memcpy(this->m_buffer, external, size * sizeof(TChar));
        this->m_buffer[size] = 0;
        this->m_data = nullptr;
        return true;
    }
    TChar* buffer = static_cast<TChar*>(
        AllocateMemory(StorageBytes<TChar>(count), kStringAlignment, this->m_label, kAllocateOptionNone, __FILE__, __LINE__));
    if (buffer == nullptr)
        return false;
    std::memcpy(buffer, external, size * sizeof(TChar));
    buffer[size] = 0;
    this->m_data = buffer;
    this->m_capacity = count;
    return true;
}

// External characters are never written: without memory for an own copy the string becomes empty.
template <typename TChar, typename TStorage> void basic_string<TChar, TStorage>::make_owned()
{
    if (!reallocate(this->m_size))
        init(this->m_label);
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::assign(const basic_string& other)
{
    if (this == &other)
        return *this;
    // Sharing copies just the pointer and size, so the external characters must outlive this
    // string as well. The label stays this string's own and is used once a write forces a copy.
    if (other.is_external())
    {
        free_owned();
        this->m_data = other.m_data;
        this->m_capacity = 0;
        this->m_size = other.m_size;
        return *this;
    }
    return assign(other.data(), other.size());
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::assign(const TChar* text, size_type length)
{
    // A sub-range of the own characters is moved down in place. External characters are never
    // written, so an external string copies such a range into new storage below instead.
    if (!is_external() && is_inside(text))
    {
        // Source and destination may overlap, hence memmove. With "abcdef", a source at offset 2
        // and length 3 gives "cde", and the buffer keeps its capacity.
        TChar* start = owned_chars();
        if (length > this->m_size)
            length = this->m_size;
        std::memmove(start, text, length * sizeof(TChar));
        start[length] = 0;
        this->m_size = length;
        return *this;
    }
    if (!is_external())
    {
        // A large enough buffer is reused, so assigning shorter text does not give memory back;
        // clear_dealloc() does that.
        if (capacity() >= length)
        {
            TChar* start = owned_chars();
            std::memmove(start, text, length * sizeof(TChar));
            start[length] = 0;
            this->m_size = length;
            return *this;
        }
        free_owned();
    }
    // The old contents are already gone here, so a failed allocation leaves an empty string,
    // whereas a failed resize() of an owned string keeps its text.
    if (!allocate(length))
        return *this;
    TChar* start = owned_chars();
    std::memcpy(start, text, length * sizeof(TChar));
    start[length] = 0;
    this->m_size = length;
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::assign_external(const TChar* text, size_type length)
{
    free_owned();
    if (text == nullptr)
    {
        init(this->m_label);
        return *this;
    }
    // The const_cast is only for storage: a capacity of 0 makes each writer copy before it touches
    // these characters.
    this->m_data = const_cast<TChar*>(text);
    this->m_capacity = 0;
    this->m_size = length;
    return *this;
}

template <typename TChar, typename TStorage>
typename basic_string<TChar, TStorage>::iterator basic_string<TChar, TStorage>::begin()
{
    // Even a caller that only reads triggers the copy when it uses the non-const overload, and
    // pointers taken earlier from c_str() then still refer to the external text, not to this
    // string's characters.
    if (is_external())
        make_owned();
    return owned_chars();
}

template <typename TChar, typename TStorage> void basic_string<TChar, TStorage>::reserve(size_type count)
{
    // For an external string capacity() is its size, so reserving at least that much also turns it
    // into an owned copy. A smaller count does nothing, and an owned buffer is never shrunk.
    if (count >= capacity())
        reallocate(count);
}

// Geometric growth keeps repeated appends cheap: going from inline capacity 15 to size 16 reserves
// 30, while going to 40 reserves exactly 40. Shrinking only moves the terminator. There is no
// return value, so callers detect a failure by comparing the size afterwards.
template <typename TChar, typename TStorage> void basic_string<TChar, TStorage>::resize(size_type count, bool geometric)
{
    if (is_external())
        make_owned();
    const size_type current = capacity();
    // Without the memory (reported by the memory manager) the string stays as it was.
    if (current < count && !reallocate(geometric && count < 2 * current ? 2 * current : count))
        return;
    this->m_size = count;
    owned_chars()[count] = 0;
}

template <typename TChar, typename TStorage> void basic_string<TChar, TStorage>::clear()
{
    // Writing a terminator into external text is not allowed, so the reference is dropped instead.
    if (is_external())
    {
        init(this->m_label);
        return;
    }
    this->m_size = 0;
    owned_chars()[0] = 0;
}

template <typename TChar, typename TStorage> void basic_string<TChar, TStorage>::clear_dealloc()
{
    free_owned();
    init(this->m_label);
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::append(const TChar* text, size_type length)
{
    // The limit keeps size plus length plus terminator from wrapping around. Returning early for
    // length 0 also leaves an external string shared.
    if (length == 0 || length > SIZE_MAX - 1 - this->m_size)
        return *this;
    const size_type oldSize = this->m_size;
    // A source inside the own characters is found again at the same offset after the resize.
    const bool inside = is_inside(text);
    // Growing may move the characters and leave the passed pointer dangling, so the offset has to
    // be taken before the resize.
    const size_type offset = inside ? static_cast<size_type>(text - chars()) : 0;
    resize(oldSize + length, true);
    // An unchanged size means the memory could not be had; writing on would run past the old
    // buffer.
    if (this->m_size != oldSize + length)
        return *this;
    TChar* start = owned_chars();
    if (inside)
        text = start + offset;
    std::memmove(start + oldSize, text, length * sizeof(TChar));
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::append(size_type count, TChar character)
{
    if (count == 0 || count > SIZE_MAX - 1 - this->m_size)
        return *this;
    const size_type oldSize = this->m_size;
    resize(oldSize + count, true);
    if (this->m_size != oldSize + count)
        return *this;
    TChar* start = owned_chars();
    for (size_type i = 0; i < count; ++i)
        start[oldSize + i] = character;
    return *this;
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage>& basic_string<TChar, TStorage>::erase(size_type position, size_type count)
{
    // Needs position <= size, or the subtraction wraps. Erasing 2 at position 1 of "abcdef" has 5
    // available and moves the last 3 down, giving "adef"; the npos default is cut to whatever is
    // left.
    const size_type available = this->m_size - position;
    if (count > available)
        count = available;
    // Leaving before begin() keeps an external string from being copied for nothing.
    if (count == 0)
        return *this;
    TChar* start = begin();
    std::memmove(start + position, start + position + count, (available - count) * sizeof(TChar));
    this->m_size -= count;
    start[this->m_size] = 0;
    return *this;
}

template <typename TChar, typename TStorage> int basic_string<TChar, TStorage>::compare(const basic_string& other, int mode) const
{
    const size_type common = this->m_size < other.m_size ? this->m_size : other.m_size;
    const TChar* a = chars();
    const TChar* b = other.chars();
    for (size_type i = 0; i < common; ++i)
    {
        // Bytes compare as unsigned, so 0xE9 sorts after 'z' even where char is signed. Mode 1
        // folds to lower case, which puts '_' (95) before 'Z' (now 122), although byte-wise it
        // comes after 'Z' (90).
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (mode == 1)
        {
            x = FoldAsciiByte(x);
            y = FoldAsciiByte(y);
        }
        if (x != y)
            return static_cast<int>(x) - static_cast<int>(y);
    }
    // With an equal common part the length decides: "abc" against "abcd" gives -1.
    return static_cast<int>(this->m_size - other.m_size);
}

template <typename TChar, typename TStorage> int basic_string<TChar, TStorage>::compare(const TChar* text, int mode) const
{
    const TChar* a = chars();
    for (size_type i = 0; i < this->m_size; ++i)
    {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(text[i]);
        if (mode == 1)
        {
            x = FoldAsciiByte(x);
            y = FoldAsciiByte(y);
        }
        // Also ends the loop when the C string is shorter, since its terminator differs from any
        // non-NUL character here; text is never read past its NUL.
        if (x != y)
            return static_cast<int>(x) - static_cast<int>(y);
        if (y == 0)
            return 1; // an embedded NUL where the C string ends
    }
    // Zero when the C string ends here too, otherwise negative: "ab" against "abc" gives -99, the
    // negated 'c'.
    return -static_cast<int>(static_cast<unsigned char>(text[this->m_size]));
}

template <typename TChar, typename TStorage>
typename basic_string<TChar, TStorage>::size_type basic_string<TChar, TStorage>::find(const TChar* needle, size_type position,
                                                                                      size_type needleLength) const
{
    if (needleLength == 0)
        return position;
    const size_type size = this->m_size;
    // Testing position first keeps size - position from wrapping in the second test.
    if (position > size || needleLength > size - position)
        return npos;
    const TChar* text = chars();
    // The last start that still fits the needle, inclusive: "hello" with "lo" gives 5 - 2 = 3,
    // which is also where it matches.
    const size_type last = size - needleLength;
    for (size_type i = position; i <= last; ++i)
    {
        if (text[i] == needle[0] && std::memcmp(text + i, needle, needleLength * sizeof(TChar)) == 0)
            return i;
    }
    return npos;
}

namespace
{
template <typename TChar> bool IsInCharacterSet(const TChar* set, TChar c)
{
    // The set ends at its NUL, so a NUL character in the searched string never counts as a member.
    for (; *set != 0; ++set)
    {
        if (*set == c)
            return true;
    }
    return false;
}
} // namespace

template <typename TChar, typename TStorage>
typename basic_string<TChar, TStorage>::size_type basic_string<TChar, TStorage>::find_first_not_of(const TChar* set,
                                                                                                   size_type position) const
{
    const TChar* text = chars();
    for (size_type i = position; i < this->m_size; ++i)
    {
        if (!IsInCharacterSet(set, text[i]))
            return i;
    }
    return npos;
}

template <typename TChar, typename TStorage>
typename basic_string<TChar, TStorage>::size_type basic_string<TChar, TStorage>::find_last_not_of(const TChar* set,
                                                                                                  size_type position) const
{
    if (this->m_size == 0)
        return npos;
    const TChar* text = chars();
    // Starts at the last character when position is npos or too large, then walks down: "ab  "
    // with a set of one space tests 3 and 2 and returns 1. The index is unsigned, so zero is
    // tested inside the loop before the decrement.
    for (size_type i = position < this->m_size ? position : this->m_size - 1;; --i)
    {
        if (!IsInCharacterSet(set, text[i]))
            return i;
        if (i == 0)
            return npos;
    }
}

template <typename TChar, typename TStorage>
typename basic_string<TChar, TStorage>::size_type basic_string<TChar, TStorage>::find_last_of(const TChar* set,
                                                                                              size_type position) const
{
    if (this->m_size == 0)
        return npos;
    const TChar* text = chars();
    // Same downward walk, stopping at a member instead: "a/b/c" with "/" starts at 4 and returns
    // 3.
    for (size_type i = position < this->m_size ? position : this->m_size - 1;; --i)
    {
        if (IsInCharacterSet(set, text[i]))
            return i;
        if (i == 0)
            return npos;
    }
}

template <typename TChar, typename TStorage>
basic_string<TChar, TStorage> basic_string<TChar, TStorage>::substr(size_type position, size_type count) const
{
    // Position may equal the size, which gives an empty string, but not exceed it. For "abcdef",
    // substr(4, 10) has 2 available and returns "ef". The result is a copy even when this string
    // is external.
    const size_type available = this->m_size - position;
    return basic_string(chars() + position, count < available ? count : available, this->m_label);
}

template <typename TChar, typename TStorage> void basic_string<TChar, TStorage>::swap(basic_string& other) noexcept
{
    // Each take() needs a target with nothing to free: the move empties other, and
    // other.take(*this) then empties this string for the last step. Labels are swapped along with
    // the buffers.
    basic_string temporary(static_cast<basic_string&&>(other));
    other.take(*this);
    take(temporary);
}

// The member definitions live in this source file, so this instantiation supplies the code that
// the header's extern template declaration promises; another character type would need its own
// line.
template class basic_string<char>;

string operator+(const string& left, const string& right)
{
    string result(left.get_memory_label());
    // Reserving the total up front means at most one allocation, since the assign and the append
    // below then fit; totals up to 15 stay inline.
    result.reserve(left.size() + right.size());
    result.assign(left.data(), left.size());
    result.append(right.data(), right.size());
    return result;
}

string operator+(const string& left, const char* right)
{
    const size_t rightLength = std::strlen(right);
    string result(left.get_memory_label());
    result.reserve(left.size() + rightLength);
    result.assign(left.data(), left.size());
    result.append(right, rightLength);
    return result;
}

string operator+(const string& left, char right)
{
    // The character has no terminator after it, so the length of 1 is passed explicitly.
    return left + string(&right, 1, left.get_memory_label());
}

string operator+(const char* left, const string& right)
{
    const size_t leftLength = std::strlen(left);
    string result(right.get_memory_label());
    result.reserve(leftLength + right.size());
    result.assign(left, leftLength);
    result.append(right.data(), right.size());
    return result;
}

string ToLower(const string& text)
{
    // Copying by pointer and size gives the result its own characters, where the copy constructor
    // would share external ones.
    string result(text.data(), text.size(), text.get_memory_label());
    for (char& c : result)
        c = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
    return result;
}

string FormatString(const char* format, ...)
{
    char buffer[kFormatStringMaxLength + 1];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written <= 0)
        return string(kMemString);
    // vsnprintf returns the length it wanted, not what it stored. A result of 12000 characters
    // must be cut to 10240 here, or the string would read past the buffer.
    const size_t length =
        static_cast<size_t>(written) < kFormatStringMaxLength ? static_cast<size_t>(written) : kFormatStringMaxLength;
    // The TempAlloc label travels with a move, while copy assignment keeps the target's label, so
    // text meant to be kept should be copied into a string with a lasting label.
    return string(buffer, length, kMemTempAlloc);
}
} // namespace core
