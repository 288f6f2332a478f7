// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.String's operations (ordinal: every comparison is by UTF-16 unit) and System.Text.StringBuilder.
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseThunk.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
using VelmirStringsView = std::u16string_view;

// The view borrows the string's characters, so it is usable only while that string stays in place.
// Null gives an empty view, which is why concatenation, Join separators and replacement text
// accept null as empty. Methods that must reject null go through Self or Required first.
VelmirStringsView ViewOf(const VelmirString* string)
{
    return string != nullptr ? VelmirStringsView(string->m_Chars, static_cast<size_t>(string->m_Length)) : VelmirStringsView();
}

// Common exit for the functions here that build a new string. A raise must not return to its
// caller, since the code after such checks goes on to use the value that was just rejected.
VelmirString* Make(VelmirStringsView text)
{
    // The size is tested while still a size_t, because the cast to int32_t below could otherwise
    // cut a huge length down to a wrong small or negative one.
    if (text.size() > static_cast<size_t>(kVelmirMaxStringLength))
        BaseRaiseOverflow("The string would be too long.");
    VelmirString* string = VelmirStringNewUTF16(text.data(), static_cast<int32_t>(text.size()));
    if (string == nullptr)
        BaseRaiseInvalidOperation("Out of memory creating a string.");
    return string;
}

VelmirClass* CharClass()
{
    return VelmirGetCorlibClass(kVelmirCorlibChar);
}

// Views a char[] without copying it. A null array and an empty one become the same empty view, so
// callers that must tell them apart test the pointer themselves, as IndexOfAny and FromChars do.
VelmirStringsView CharsOf(VelmirArray* array)
{
    if (array == nullptr)
        return VelmirStringsView();
    return VelmirStringsView(static_cast<const char16_t*>(VelmirArrayAddressAt(array, sizeof(char16_t), 0)),
                             VelmirArrayGetLength(array));
}

// Tests one UTF-16 unit against a fixed list that depends on no locale. The first range covers tab
// to carriage return, 0x09 to 0x0D. Trimming and splitting reach this through InSet when they get
// no characters of their own.
bool IsWhiteSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x00A0 || c == 0x0085 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Instance methods are plain functions taking the receiver as their first parameter, so each
// passes it through here before first reading it.
VelmirString* Self(VelmirString* self)
{
    return NullCheck(self);
}

int32_t GetStringLength(VelmirString* self)
{
    return Self(self)->m_Length;
}

char16_t GetChars(VelmirString* self, int32_t index)
{
    // Self is evaluated as part of the range test, so the plain self-> read after it needs no
    // second check. The index counts UTF-16 units, so it can land on half of a surrogate pair.
    if (index < 0 || index >= Self(self)->m_Length)
        VelmirBaseRaise(VelmirBase().classes.indexOutOfRangeException, "Index was outside the bounds of the array.");
    return self->m_Chars[index];
}

bool IsNullOrEmpty(VelmirString* value)
{
    return value == nullptr || value->m_Length == 0;
}

// Null needs no test of its own: it becomes an empty view, the loop body does not run and the
// answer is true, just as for a zero-length string.
bool IsNullOrWhiteSpace(VelmirString* value)
{
    for (char16_t c : ViewOf(value))
    {
        if (!IsWhiteSpace(c))
            return false;
    }
    return true;
}

// Only the receiver is checked for null. The other string goes to BaseStringEquals as it is, like
// both arguments of the static forms.
bool EqualsString(VelmirString* self, VelmirString* other)
{
    return BaseStringEquals(Self(self), other);
}

bool StaticEquals(VelmirString* a, VelmirString* b)
{
    return BaseStringEquals(a, b);
}

bool NotEquals(VelmirString* a, VelmirString* b)
{
    return !BaseStringEquals(a, b);
}

// Orders null before any string, even an empty one, and treats two nulls as equal through the
// pointer test, which also spares comparing a string with itself.
int32_t CompareOrdinal(VelmirString* a, VelmirString* b)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    // The view's compare promises only a sign, so the result is folded to exactly -1, 0 or 1. A
    // prefix sorts first: "a" against "ab" gives -1.
    int result = ViewOf(a).compare(ViewOf(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Null operands count as empty. The text is gathered in native memory first, so one managed string
// is made for the final result and none for the steps between; the longer overloads work the same
// way.
VelmirString* Concat2(VelmirString* a, VelmirString* b)
{
    std::u16string text(ViewOf(a));
    text += ViewOf(b);
    return Make(text);
}

VelmirString* Concat3(VelmirString* a, VelmirString* b, VelmirString* c)
{
    std::u16string text(ViewOf(a));
    text += ViewOf(b);
    text += ViewOf(c);
    return Make(text);
}

VelmirString* Concat4(VelmirString* a, VelmirString* b, VelmirString* c, VelmirString* d)
{
    std::u16string text(ViewOf(a));
    text += ViewOf(b);
    text += ViewOf(c);
    text += ViewOf(d);
    return Make(text);
}

// Each operand is turned into text by VelmirFormatObject, so the operands need not be strings.
VelmirString* ConcatObjects2(VelmirObject* a, VelmirObject* b)
{
    return Make(VelmirFormatObject(a, "") + VelmirFormatObject(b, ""));
}

VelmirString* ConcatObjects3(VelmirObject* a, VelmirObject* b, VelmirObject* c)
{
    return Make(VelmirFormatObject(a, "") + VelmirFormatObject(b, "") + VelmirFormatObject(c, ""));
}

// Copies the references out in one block, so callers walk a private list and later writes to the
// array do not change what they see. The array must be non-null, which the callers check, and must
// hold references: its elements are read as pointers.
BaseObjectList VelmirStringsObjectsOf(VelmirArray* array)
{
    BaseObjectList objects(VelmirArrayGetLength(array));
    // An empty array has no element 0 to take the address of, so the copy is skipped.
    if (!objects.empty())
        std::memcpy(objects.data(), VelmirArrayAddressAt(array, sizeof(void*), 0), objects.size() * sizeof(void*));
    return objects;
}

VelmirString* ConcatArray(VelmirArray* values)
{
    if (values == nullptr)
        BaseRaiseArgumentNull("values");
    std::u16string text;
    for (VelmirObject* value : VelmirStringsObjectsOf(values))
        text += VelmirFormatObject(value, "");
    return Make(text);
}

// A null separator joins the values with nothing between them.
VelmirString* Join(VelmirString* separator, VelmirArray* values)
{
    if (values == nullptr)
        BaseRaiseArgumentNull("value");
    std::u16string text;
    bool first = true;
    for (VelmirObject* value : VelmirStringsObjectsOf(values))
    {
        // The separator goes before each value except the first, so n values get n - 1 separators.
        // A flag is used rather than testing whether text is empty, since a first value that
        // formats to nothing must still be followed by a separator.
        if (!first)
            text += ViewOf(separator);
        first = false;
        text += VelmirFormatObject(value, "");
    }
    return Make(text);
}

// The fixed-argument overloads put their arguments in a local array, so they share
// VelmirStringFormat with the array form. That array lives only until the call returns.
VelmirString* Format1(VelmirString* format, VelmirObject* a)
{
    VelmirObject* arguments[] = {a};
    return VelmirStringFormat(format, arguments, 1);
}

VelmirString* Format2(VelmirString* format, VelmirObject* a, VelmirObject* b)
{
    VelmirObject* arguments[] = {a, b};
    return VelmirStringFormat(format, arguments, 2);
}

VelmirString* Format3(VelmirString* format, VelmirObject* a, VelmirObject* b, VelmirObject* c)
{
    VelmirObject* arguments[] = {a, b, c};
    return VelmirStringFormat(format, arguments, 3);
}

// The array itself must not be null, but it may be empty, in which case the formatter is given a
// count of 0.
VelmirString* FormatArray(VelmirString* format, VelmirArray* arguments)
{
    if (arguments == nullptr)
        BaseRaiseArgumentNull("args");
    BaseObjectList objects = VelmirStringsObjectsOf(arguments);
    return VelmirStringFormat(format, objects.data(), static_cast<int>(objects.size()));
}

// An empty set stands for white space. This gives Trim and Split their default when the caller
// passes a null or empty char[].
bool InSet(char16_t c, VelmirStringsView set)
{
    return set.empty() ? IsWhiteSpace(c) : set.find(c) != VelmirStringsView::npos;
}

// Moves two marks inwards from the ends and cuts once at the finish. For "  a " with both ends on,
// first stops at 2 and last at 3, leaving "a".
VelmirString* TrimWith(VelmirString* self, VelmirStringsView set, bool start, bool end)
{
    VelmirStringsView text = ViewOf(Self(self));
    size_t first = 0;
    size_t last = text.size();
    // Comparing first with last keeps the marks from crossing. In a string made up only of trimmed
    // characters, this loop uses it all up, the next one stops at once and the result is empty.
    while (start && first < last && InSet(text[first], set))
        ++first;
    while (end && last > first && InSet(text[last - 1], set))
        --last;
    // Nothing was trimmed, so the same object is returned and no string is allocated. Callers may
    // therefore get the receiver itself back.
    if (first == 0 && last == text.size())
        return self;
    return Make(text.substr(first, last - first));
}

VelmirString* VelmirStringsTrim(VelmirString* self)
{
    return TrimWith(self, VelmirStringsView(), true, true);
}

VelmirString* TrimChars(VelmirString* self, VelmirArray* chars)
{
    return TrimWith(self, CharsOf(chars), true, true);
}

VelmirString* TrimStart(VelmirString* self, VelmirArray* chars)
{
    return TrimWith(self, CharsOf(chars), true, false);
}

VelmirString* TrimEnd(VelmirString* self, VelmirArray* chars)
{
    return TrimWith(self, CharsOf(chars), false, true);
}

// Options is 0 to keep empty pieces or 1 to drop them, matching the StringSplitOptions members
// registered below. Splitting ",a,,b" on a comma gives "", "a", "", "b" with 0, and "a", "b" with
// 1. An empty text gives one empty piece with 0 and an empty array with 1.
VelmirArray* SplitBy(VelmirString* self, VelmirStringsView separators, int32_t options)
{
    if (options != 0 && options != 1)
        BaseRaiseArgument("Illegal enum value.", "options");
    VelmirStringsView text = ViewOf(Self(self));
    // The number of pieces is known only after the scan, so they are collected here before the
    // array is sized.
    BaseTracedVector<VelmirString*> parts;
    size_t start = 0;
    // The loop runs one step past the last character so that the end of the text acts as a
    // separator and the final piece is emitted too.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && !InSet(text[i], separators))
            continue;
        // The piece is [start, i), and i == start means two separators touch or one stands at an
        // edge of the text.
        if (options == 0 || i > start)
            parts.push_back(Make(text.substr(start, i - start)));
        start = i + 1;
    }
    VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibString), parts.size());
    if (array == nullptr)
        BaseRaiseInvalidOperation("Out of memory splitting a string.");
    if (!parts.empty())
        std::memcpy(VelmirArrayAddressAt(array, sizeof(void*), 0), parts.data(), parts.size() * sizeof(void*));
    return array;
}

VelmirArray* Split(VelmirString* self, VelmirArray* separators)
{
    return SplitBy(self, CharsOf(separators), 0);
}

VelmirArray* SplitOptions(VelmirString* self, VelmirArray* separators, int32_t options)
{
    return SplitBy(self, CharsOf(separators), options);
}

// Replaces matches from left to right without overlap and does not search the inserted text again.
// Replacing "aa" by "b" in "aaa" matches at 0, resumes at 2 and gives "ba". A null newValue
// deletes the matches.
VelmirString* ReplaceString(VelmirString* self, VelmirString* oldValue, VelmirString* newValue)
{
    if (oldValue == nullptr)
        BaseRaiseArgumentNull("oldValue");
    // An empty search text would be found at start each time without moving it on, so the loop
    // below would not end.
    if (oldValue->m_Length == 0)
        BaseRaiseArgument("String cannot be of zero length.", "oldValue");
    VelmirStringsView text = ViewOf(Self(self));
    VelmirStringsView from = ViewOf(oldValue);
    VelmirStringsView to = ViewOf(newValue);
    std::u16string out;
    size_t start = 0;
    for (size_t found = text.find(from); found != VelmirStringsView::npos; found = text.find(from, start))
    {
        out += text.substr(start, found - start);
        out += to;
        start = found + from.size();
    }
    // A match moves start on by at least one unit because oldValue is not empty, so 0 here means
    // that nothing was found and the receiver can be returned unchanged.
    if (start == 0)
        return self;
    out += text.substr(start);
    return Make(out);
}

VelmirString* ReplaceChar(VelmirString* self, char16_t oldChar, char16_t newChar)
{
    std::u16string text(ViewOf(Self(self)));
    for (char16_t& c : text)
    {
        if (c == oldChar)
            c = newChar;
    }
    return Make(text);
}

// Null check for string arguments. The name given here is the one reported in the raised
// exception.
VelmirStringsView Required(VelmirString* value, const char* name)
{
    if (value == nullptr)
        BaseRaiseArgumentNull(name);
    return ViewOf(value);
}

bool StartsWith(VelmirString* self, VelmirString* value)
{
    VelmirStringsView text = ViewOf(Self(self));
    VelmirStringsView prefix = Required(value, "value");
    // substr shortens its count to what is there, so a prefix longer than the text simply compares
    // unequal. An empty prefix matches any text.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(VelmirString* self, VelmirString* value)
{
    VelmirStringsView text = ViewOf(Self(self));
    VelmirStringsView suffix = Required(value, "value");
    // The size test must come first: the subtraction is unsigned and would wrap for a suffix
    // longer than the text, giving substr a start far out of range.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool VelmirStringsContains(VelmirString* self, VelmirString* value)
{
    return ViewOf(Self(self)).find(Required(value, "value")) != VelmirStringsView::npos;
}

// Turns the view's npos into the -1 that callers expect. Other positions fit, since a string's
// length is itself an int32_t.
int32_t Position(size_t found)
{
    return found == VelmirStringsView::npos ? -1 : static_cast<int32_t>(found);
}

int32_t IndexOfChar(VelmirString* self, char16_t value)
{
    return Position(ViewOf(Self(self)).find(value));
}

int32_t IndexOfCharFrom(VelmirString* self, char16_t value, int32_t startIndex)
{
    // A start equal to the length is allowed and finds nothing, giving -1. Self runs here for any
    // non-negative start, so the search below can use self directly.
    if (startIndex < 0 || startIndex > Self(self)->m_Length)
        BaseRaiseArgumentOutOfRange("startIndex",
                                    "Index was out of range. Must be non-negative and less than the size of the collection.");
    return Position(ViewOf(self).find(value, static_cast<size_t>(startIndex)));
}

int32_t IndexOfString(VelmirString* self, VelmirString* value)
{
    return Position(ViewOf(Self(self)).find(Required(value, "value")));
}

int32_t IndexOfStringFrom(VelmirString* self, VelmirString* value, int32_t startIndex)
{
    if (startIndex < 0 || startIndex > Self(self)->m_Length)
        BaseRaiseArgumentOutOfRange("startIndex",
                                    "Index was out of range. Must be non-negative and less than the size of the collection.");
    // An empty value is found at startIndex itself, even when that equals the length.
    return Position(ViewOf(self).find(Required(value, "value"), static_cast<size_t>(startIndex)));
}

int32_t LastIndexOfChar(VelmirString* self, char16_t value)
{
    return Position(ViewOf(Self(self)).rfind(value));
}

int32_t LastIndexOfString(VelmirString* self, VelmirString* value)
{
    VelmirStringsView text = ViewOf(Self(self));
    VelmirStringsView needle = Required(value, "value");
    // An empty needle yields the last index rather than the length that rfind would give: 2 for
    // "abc", and 0 for an empty text.
    if (needle.empty())
        return text.empty() ? 0 : static_cast<int32_t>(text.size()) - 1;
    return Position(text.rfind(needle));
}

int32_t IndexOfAny(VelmirString* self, VelmirArray* chars)
{
    if (chars == nullptr)
        BaseRaiseArgumentNull("anyOf");
    // An empty set finds nothing and gives -1. It does not stand for white space here, unlike in
    // trimming and splitting.
    return Position(ViewOf(Self(self)).find_first_of(CharsOf(chars)));
}

VelmirString* Substring(VelmirString* self, int32_t startIndex)
{
    // A start equal to the length is valid and gives an empty string.
    if (startIndex < 0 || startIndex > Self(self)->m_Length)
        BaseRaiseArgumentOutOfRange("startIndex", "startIndex cannot be larger than length of string.");
    return Make(ViewOf(self).substr(static_cast<size_t>(startIndex)));
}

VelmirString* SubstringLength(VelmirString* self, int32_t startIndex, int32_t length)
{
    if (startIndex < 0 || startIndex > Self(self)->m_Length)
        BaseRaiseArgumentOutOfRange("startIndex", "startIndex cannot be larger than length of string.");
    // The start has been checked already, so the subtraction cannot go negative, and it avoids the
    // overflow that startIndex + length could cause. With 5 characters and a start of 3, lengths 0
    // to 2 pass.
    if (length < 0 || length > self->m_Length - startIndex)
        BaseRaiseArgumentOutOfRange("length", "Index and length must refer to a location within the string.");
    return Make(ViewOf(self).substr(static_cast<size_t>(startIndex), static_cast<size_t>(length)));
}

// Maps one UTF-16 unit to one unit, so the length stays the same and surrogate halves pass through
// unchanged. A new string is made even when no character changes.
VelmirString* ToLower(VelmirString* self)
{
    std::u16string text(ViewOf(Self(self)));
    for (char16_t& c : text)
        c = VelmirCharToLower(c);
    return Make(text);
}

VelmirString* ToUpper(VelmirString* self)
{
    std::u16string text(ViewOf(Self(self)));
    for (char16_t& c : text)
        c = VelmirCharToUpper(c);
    return Make(text);
}

// The width is that of the whole result, not of the padding: "42" at width 5 gets three padding
// characters.
VelmirString* Pad(VelmirString* self, int32_t totalWidth, char16_t c, bool left)
{
    // This must precede the cast to size_t below, which would turn a negative width into an
    // enormous one.
    if (totalWidth < 0)
        BaseRaiseArgumentOutOfRange("totalWidth", "Non-negative number required.");
    VelmirStringsView text = ViewOf(Self(self));
    // A string that is already wide enough is returned as the same object; it is not cut down.
    if (static_cast<size_t>(totalWidth) <= text.size())
        return self;
    std::u16string padding(static_cast<size_t>(totalWidth) - text.size(), c);
    return Make(left ? padding + std::u16string(text) : std::u16string(text) + padding);
}

VelmirString* PadLeft(VelmirString* self, int32_t totalWidth)
{
    return Pad(self, totalWidth, u' ', true);
}

VelmirString* PadRight(VelmirString* self, int32_t totalWidth)
{
    return Pad(self, totalWidth, u' ', false);
}

VelmirArray* ToCharArray(VelmirString* self)
{
    VelmirStringsView text = ViewOf(Self(self));
    VelmirArray* array = VelmirArrayNew(CharClass(), text.size());
    if (array == nullptr)
        BaseRaiseInvalidOperation("Out of memory copying a string.");
    if (!text.empty())
        std::memcpy(VelmirArrayAddressAt(array, sizeof(char16_t), 0), text.data(), text.size() * sizeof(char16_t));
    return array;
}

VelmirString* FromChars(VelmirArray* chars, int32_t startIndex, int32_t length)
{
    if (chars == nullptr)
        BaseRaiseArgumentNull("value");
    VelmirStringsView all = CharsOf(chars);
    // Negative values are ruled out before the casts, and the sum is made in size_t because two
    // large int32_t values would overflow when added.
    if (startIndex < 0 || length < 0 || static_cast<size_t>(startIndex) + static_cast<size_t>(length) > all.size())
        BaseRaiseArgumentOutOfRange("startIndex", "Index and length must refer to a location within the string.");
    return Make(all.substr(static_cast<size_t>(startIndex), static_cast<size_t>(length)));
}

// Unlike the overload with a range, this one accepts a null array and makes an empty string from
// it.
VelmirString* FromCharArray(VelmirArray* chars)
{
    return Make(CharsOf(chars));
}

VelmirString* FromRepeat(char16_t c, int32_t count)
{
    if (count < 0)
        BaseRaiseArgumentOutOfRange("count", "Non-negative number required.");
    return Make(std::u16string(static_cast<size_t>(count), c));
}

// System.Text.StringBuilder: a char[] buffer and the used length.
struct StringBuilder : VelmirObject
{
    // Replaced by a larger array on growth, so addresses taken from Data() before a Reserve must
    // not be used after it.
    VelmirArray* m_Chars;
    // Units in use, at most Capacity(). What lies beyond them is leftover content and must not be
    // read as text.
    int32_t m_Length;

    char16_t* Data() { return static_cast<char16_t*>(VelmirArrayAddressAt(m_Chars, sizeof(char16_t), 0)); }
    int32_t Capacity() const { return static_cast<int32_t>(VelmirArrayGetLength(m_Chars)); }
    // Makes room for `needed` units in total, not in addition, and leaves m_Length as it was. The
    // argument is 64-bit so that callers can add a length and a count without overflow.
    void Reserve(int64_t needed)
    {
        if (needed > kVelmirMaxStringLength)
            BaseRaiseArgumentOutOfRange("requiredLength", "Capacity exceeds the maximum string length.");
        if (m_Chars != nullptr && needed <= Capacity())
            return;
        // Doubling keeps the number of copies low over many small appends. From a capacity of 16,
        // needing 20 gives 32, while needing 50 gives exactly 50 through the next test.
        int64_t capacity = Capacity() < 16 ? 16 : int64_t(Capacity()) * 2;
        if (capacity < needed)
            capacity = needed;
        // Cutting back to the limit cannot go below `needed`, which was checked against the same
        // limit at the top.
        if (capacity > kVelmirMaxStringLength)
            capacity = kVelmirMaxStringLength;
        VelmirArray* chars = VelmirArrayNew(CharClass(), static_cast<uintptr_t>(capacity));
        if (chars == nullptr)
            BaseRaiseInvalidOperation("Out of memory growing a StringBuilder.");
        // Only the used part is carried over. The new array is stored after the copy, so an
        // allocation that fails leaves the builder with its old buffer and text.
        if (m_Length > 0)
            std::memcpy(VelmirArrayAddressAt(chars, sizeof(char16_t), 0), Data(),
                        sizeof(char16_t) * static_cast<size_t>(m_Length));
        m_Chars = chars;
    }
    // The append overloads all end here. The text must not be a view of this builder's own buffer,
    // since Reserve may replace that buffer; Insert therefore makes a native copy first. Returning
    // this lets calls be chained.
    StringBuilder* AppendView(VelmirStringsView text)
    {
        Reserve(int64_t(m_Length) + static_cast<int64_t>(text.size()));
        // Data() is asked for after Reserve, so that it points into the current array.
        if (!text.empty())
            std::memcpy(Data() + m_Length, text.data(), text.size() * sizeof(char16_t));
        m_Length += static_cast<int32_t>(text.size());
        return this;
    }
    // The view covers the used units only and goes stale once the buffer is replaced. With no
    // buffer it is empty.
    VelmirStringsView Text()
    {
        return m_Chars != nullptr ? VelmirStringsView(Data(), static_cast<size_t>(m_Length)) : VelmirStringsView();
    }

    void Construct() { Reserve(16); }
    void ConstructCapacity(int32_t capacity)
    {
        if (capacity < 0)
            BaseRaiseArgumentOutOfRange("capacity", "Capacity must be positive.");
        Reserve(capacity);
    }
    // A null value gives an empty builder with a buffer ready for use.
    void ConstructString(VelmirString* value)
    {
        Reserve(16);
        AppendView(ViewOf(value));
    }
    StringBuilder* AppendString(VelmirString* value) { return AppendView(ViewOf(value)); }
    // Views the parameter itself as a text of length 1. This works because AppendView copies the
    // unit before the parameter goes away.
    StringBuilder* AppendChar(char16_t value) { return AppendView(VelmirStringsView(&value, 1)); }
    // The formatted text is a temporary that lives until the whole expression ends, which is long
    // enough for AppendView to copy from it.
    StringBuilder* AppendObject(VelmirObject* value) { return AppendView(VelmirFormatObject(value, "")); }
    StringBuilder* AppendInt(int32_t value) { return AppendView(std::u16string(u"") + ToU16(std::to_string(value))); }
    StringBuilder* AppendSingle(float value) { return AppendView(ToU16(VelmirFormatSingle(value))); }
    StringBuilder* AppendDouble(double value) { return AppendView(ToU16(VelmirFormatDouble(value))); }
    StringBuilder* AppendChars(VelmirArray* chars, int32_t startIndex, int32_t count)
    {
        VelmirStringsView all = CharsOf(chars);
        // Null is accepted only together with a zero start and count, where it appends nothing.
        // CharsOf has already turned it into an empty view, so the range test below passes for
        // that case.
        if (chars == nullptr && (startIndex != 0 || count != 0))
            BaseRaiseArgumentNull("value");
        if (startIndex < 0 || count < 0 || static_cast<size_t>(startIndex) + static_cast<size_t>(count) > all.size())
            BaseRaiseArgumentOutOfRange("startIndex", "Index and count must refer to a location within the buffer.");
        return AppendView(all.substr(static_cast<size_t>(startIndex), static_cast<size_t>(count)));
    }
    // The line end is a single "\n" on all platforms.
    StringBuilder* AppendLine() { return AppendView(u"\n"); }
    StringBuilder* AppendLineString(VelmirString* value)
    {
        AppendView(ViewOf(value));
        return AppendView(u"\n");
    }
    // Formats into a managed string first and then appends it, so a raise while formatting leaves
    // the builder's text untouched.
    StringBuilder* AppendFormat1(VelmirString* format, VelmirObject* a) { return AppendView(ViewOf(Format1(format, a))); }
    StringBuilder* AppendFormat2(VelmirString* format, VelmirObject* a, VelmirObject* b)
    {
        return AppendView(ViewOf(Format2(format, a, b)));
    }
    StringBuilder* AppendFormat3(VelmirString* format, VelmirObject* a, VelmirObject* b, VelmirObject* c)
    {
        return AppendView(ViewOf(Format3(format, a, b, c)));
    }
    StringBuilder* AppendFormatArray(VelmirString* format, VelmirArray* arguments)
    {
        return AppendView(ViewOf(FormatArray(format, arguments)));
    }
    // Rebuilds the whole text, so the cost grows with the builder's length and not only with the
    // inserted part. Inserting "XY" at 2 into "abcd" gives "abXYcd". An index equal to the length
    // appends.
    StringBuilder* Insert(int32_t index, VelmirString* value)
    {
        if (index < 0 || index > m_Length)
            BaseRaiseArgumentOutOfRange("index",
                                        "Index was out of range. Must be non-negative and less than the size of the collection.");
        std::u16string text(Text());
        text.insert(static_cast<size_t>(index), ViewOf(value));
        // With the length at 0, AppendView writes the rebuilt text from the start of the buffer
        // instead of after the old text.
        m_Length = 0;
        return AppendView(text);
    }
    StringBuilder* Remove(int32_t startIndex, int32_t length)
    {
        // The sum is 64-bit, so a large start and length cannot wrap round to a small value and
        // pass.
        if (startIndex < 0 || length < 0 || int64_t(startIndex) + length > m_Length)
            BaseRaiseArgumentOutOfRange("startIndex", "Index and length must refer to a location within the string.");
        // Source and target can overlap, which memmove allows and memcpy does not. Removing 2
        // units at 1 from "abcdef" moves the 3 units from index 3 down to index 1, giving "adef".
        std::memmove(Data() + startIndex, Data() + startIndex + length,
                     sizeof(char16_t) * static_cast<size_t>(m_Length - startIndex - length));
        m_Length -= length;
        return this;
    }
    // The buffer and its capacity are kept for reuse, and the old characters stay in it beyond the
    // used length.
    StringBuilder* Clear()
    {
        m_Length = 0;
        return this;
    }
    int32_t GetLength() { return m_Length; }
    // Shortening only lowers the used length; lengthening adds zero units at the end.
    void SetLength(int32_t length)
    {
        if (length < 0)
            BaseRaiseArgumentOutOfRange("value", "Length cannot be less than zero.");
        Reserve(length);
        // The added part has to be cleared because it may still hold characters left by Remove,
        // Clear or an earlier shortening. Going from "abc" to length 1 and back to 3 must give 'a'
        // and two zeros, not "abc".
        if (length > m_Length)
            std::memset(Data() + m_Length, 0, sizeof(char16_t) * static_cast<size_t>(length - m_Length));
        m_Length = length;
    }
    int32_t GetCapacity() { return Capacity(); }
    // A bad index raises IndexOutOfRangeException here, while SetChar raises an argument exception
    // for the same mistake.
    char16_t GetChar(int32_t index)
    {
        if (index < 0 || index >= m_Length)
            VelmirBaseRaise(VelmirBase().classes.indexOutOfRangeException, "Index was outside the bounds of the array.");
        return Data()[index];
    }
    void SetChar(int32_t index, char16_t value)
    {
        if (index < 0 || index >= m_Length)
            BaseRaiseArgumentOutOfRange("index",
                                        "Index was out of range. Must be non-negative and less than the size of the collection.");
        Data()[index] = value;
    }
    VelmirString* ToString() { return Make(Text()); }

    // Widens byte by byte, which is right only for ASCII such as the digits and signs of formatted
    // numbers. UTF-8 text would come out wrong.
    static std::u16string ToU16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
};

// Case mapping ranges: [first, last] map by `delta`; `alternate` ranges map even<->odd pairs.
struct CaseRange
{
    // Both bounds are inclusive. In plain ranges they enclose the upper case letters only; in
    // paired ranges they enclose both cases.
    char16_t first;
    char16_t last;
    // Distance from upper to lower case, so lowering adds it and raising subtracts it. It is 0 and
    // unused in paired ranges.
    int delta;  // for plain ranges
    bool pairs; // upper case on even code points (or odd when `oddUpper`)
    bool oddUpper;
};

// Shared by both directions, so a new row affects lowering and raising alike. Neither the ranges
// nor their shifted lower case images overlap, so the order of rows does not matter. Gaps are
// deliberate: 0x00D7, the multiplication sign, lies between two rows and has no case. Letters that
// fit no row are handled by the switches in the two functions.
constexpr CaseRange kUpperRanges[] = {
    {u'A', u'Z', 32, false, false},     {0x00C0, 0x00D6, 32, false, false}, {0x00D8, 0x00DE, 32, false, false},
    {0x0100, 0x012F, 0, true, false},   {0x0132, 0x0137, 0, true, false},   {0x0139, 0x0148, 0, true, true},
    {0x014A, 0x0177, 0, true, false},   {0x0179, 0x017E, 0, true, true},    {0x0391, 0x03A1, 32, false, false},
    {0x03A3, 0x03AB, 32, false, false}, {0x0388, 0x038A, 37, false, false}, {0x0400, 0x040F, 80, false, false},
    {0x0410, 0x042F, 32, false, false}, {0x0460, 0x0481, 0, true, false},   {0x048A, 0x04BF, 0, true, false},
};
} // namespace

// Tries ASCII first, then single exceptions, then the table. A character that none of them covers
// is returned unchanged.
char16_t VelmirCharToLower(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    // These letters are not at the distance their neighbours use, or have no neighbour to pair
    // with. 0x0130 becomes a plain 'i', which raises to 'I', so lowering and then raising does not
    // always give the first letter back.
    switch (c)
    {
    case 0x0130:
        return u'i';
    case 0x0178:
        return 0x00FF;
    case 0x0386:
        return 0x03AC;
    case 0x038C:
        return 0x03CC;
    case 0x038E:
        return 0x03CD;
    case 0x038F:
        return 0x03CE;
    default:
        break;
    }
    for (const CaseRange& range : kUpperRanges)
    {
        if (c < range.first || c > range.last)
            continue;
        if (!range.pairs)
            return static_cast<char16_t>(c + range.delta);
        // In a paired range, parity tells the case. 0x0139 is odd in an odd-upper range, so it is
        // upper case and becomes 0x013A; 0x013A is even and stays.
        bool upper = ((c & 1) != 0) == range.oddUpper;
        return upper ? static_cast<char16_t>(c + 1) : c;
    }
    return c;
}

// The reverse lookup over the same table, with its own exceptions. It is not an exact inverse of
// VelmirCharToLower, because several lower case letters can share one upper case letter.
char16_t VelmirCharToUpper(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    // 0x00B5 and 0x03C2 exist only in this direction. 0x03C2, the final sigma, becomes 0x03A3,
    // which lowers to the ordinary sigma 0x03C3.
    switch (c)
    {
    case 0x00FF:
        return 0x0178;
    case 0x00B5:
        return 0x039C;
    case 0x03AC:
        return 0x0386;
    case 0x03CC:
        return 0x038C;
    case 0x03CD:
        return 0x038E;
    case 0x03CE:
        return 0x038F;
    case 0x03C2:
        return 0x03A3;
    case 0x0131:
        return u'I';
    default:
        break;
    }
    for (const CaseRange& range : kUpperRanges)
    {
        if (!range.pairs)
        {
            // The range is shifted to where its lower case letters are. For 0x00C0 to 0x00D6 with
            // delta 32 that is 0x00E0 to 0x00F6, so 0x00E9 becomes 0x00C9.
            if (c >= range.first + range.delta && c <= range.last + range.delta)
                return static_cast<char16_t>(c - range.delta);
            continue;
        }
        if (c < range.first || c > range.last + 1)
            continue;
        bool lower = ((c & 1) != 0) != range.oddUpper;
        // The upper case partner comes directly before the lower case letter; the second test
        // keeps the result from falling below the range.
        if (lower && c - 1 >= range.first)
            return static_cast<char16_t>(c - 1);
    }
    return c;
}

// Adds the string members to the existing corlib class, then creates StringBuilder. The names,
// parameter types and order given here are what managed code binds to, and overloads differ only
// in their parameter lists.
void VelmirBaseRegisterStrings(VelmirImage* image, VelmirBaseState& state)
{
    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* charType = BaseType(kVelmirCorlibChar);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* charArray = BaseArrayType(CharClass());
    const VelmirType* stringArray = BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibString));
    const VelmirType* objectArray = BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibObject));

    // Created before the string methods because the second Split overload names it as a parameter
    // type. The values 0 and 1 must agree with the options that SplitBy accepts.
    VelmirClass* splitOptions = VelmirImageAddClass(
        image, {.nameSpace = "System", .name = "StringSplitOptions", .kind = kVelmirClassKindEnum, .flags = kBaseClassFlags});
    VelmirEnumAddMember(splitOptions, "None", 0);
    VelmirEnumAddMember(splitOptions, "RemoveEmptyEntries", 1);

    // The methods added through VelmirSelfMethod take the string as their first native parameter.
    // That parameter is left out of the lists below, which describe only the managed ones.
    VelmirClassBuilder s(VelmirGetCorlibClass(kVelmirCorlibString));
    VelmirSelfMethod<&GetStringLength>(s, "get_Length", intType, {});
    VelmirSelfMethod<&GetChars>(s, "get_Chars", charType, {{intType, "index"}});
    VelmirSelfMethod<&EqualsString>(s, "Equals", boolType, {{stringType, "value"}});
    VelmirSelfMethod<&TrimChars>(s, "Trim", stringType, {{charArray, "trimChars"}});
    VelmirSelfMethod<&VelmirStringsTrim>(s, "Trim", stringType, {});
    VelmirSelfMethod<&TrimStart>(s, "TrimStart", stringType, {{charArray, "trimChars"}});
    VelmirSelfMethod<&TrimEnd>(s, "TrimEnd", stringType, {{charArray, "trimChars"}});
    VelmirSelfMethod<&Split>(s, "Split", stringArray, {{charArray, "separator"}});
    VelmirSelfMethod<&SplitOptions>(s, "Split", stringArray, {{charArray, "separator"}, {BaseType(splitOptions), "options"}});
    VelmirSelfMethod<&ReplaceString>(s, "Replace", stringType, {{stringType, "oldValue"}, {stringType, "newValue"}});
    VelmirSelfMethod<&ReplaceChar>(s, "Replace", stringType, {{charType, "oldChar"}, {charType, "newChar"}});
    VelmirSelfMethod<&StartsWith>(s, "StartsWith", boolType, {{stringType, "value"}});
    VelmirSelfMethod<&EndsWith>(s, "EndsWith", boolType, {{stringType, "value"}});
    VelmirSelfMethod<&VelmirStringsContains>(s, "Contains", boolType, {{stringType, "value"}});
    VelmirSelfMethod<&IndexOfChar>(s, "IndexOf", intType, {{charType, "value"}});
    VelmirSelfMethod<&IndexOfString>(s, "IndexOf", intType, {{stringType, "value"}});
    VelmirSelfMethod<&IndexOfCharFrom>(s, "IndexOf", intType, {{charType, "value"}, {intType, "startIndex"}});
    VelmirSelfMethod<&IndexOfStringFrom>(s, "IndexOf", intType, {{stringType, "value"}, {intType, "startIndex"}});
    VelmirSelfMethod<&IndexOfAny>(s, "IndexOfAny", intType, {{charArray, "anyOf"}});
    VelmirSelfMethod<&LastIndexOfChar>(s, "LastIndexOf", intType, {{charType, "value"}});
    VelmirSelfMethod<&LastIndexOfString>(s, "LastIndexOf", intType, {{stringType, "value"}});
    VelmirSelfMethod<&Substring>(s, "Substring", stringType, {{intType, "startIndex"}});
    VelmirSelfMethod<&SubstringLength>(s, "Substring", stringType, {{intType, "startIndex"}, {intType, "length"}});
    VelmirSelfMethod<&ToLower>(s, "ToLower", stringType, {});
    VelmirSelfMethod<&ToUpper>(s, "ToUpper", stringType, {});
    // The invariant names share the functions of the plain ones, since the case mapping uses no
    // culture.
    VelmirSelfMethod<&ToLower>(s, "ToLowerInvariant", stringType, {});
    VelmirSelfMethod<&ToUpper>(s, "ToUpperInvariant", stringType, {});
    VelmirSelfMethod<&PadLeft>(s, "PadLeft", stringType, {{intType, "totalWidth"}});
    VelmirSelfMethod<&PadRight>(s, "PadRight", stringType, {{intType, "totalWidth"}});
    VelmirSelfMethod<&ToCharArray>(s, "ToCharArray", charArray, {});
    // Properties refer to their accessors by name, so these strings must match the methods added
    // above. A null setter makes the property read-only. The methods that follow are static and
    // have no receiver.
    s.Property("Length", "get_Length", nullptr)
        .Property("Chars", "get_Chars", nullptr)
        .Method<&IsNullOrEmpty>("IsNullOrEmpty", boolType, {{stringType, "value"}}, kBaseStatic)
        .Method<&IsNullOrWhiteSpace>("IsNullOrWhiteSpace", boolType, {{stringType, "value"}}, kBaseStatic)
        .Method<&StaticEquals>("Equals", boolType, {{stringType, "a"}, {stringType, "b"}}, kBaseStatic)
        .Method<&StaticEquals>("op_Equality", boolType, {{stringType, "a"}, {stringType, "b"}},
                               kBaseStatic | kVelmirMethodAttributeSpecialName)
        .Method<&NotEquals>("op_Inequality", boolType, {{stringType, "a"}, {stringType, "b"}},
                            kBaseStatic | kVelmirMethodAttributeSpecialName)
        .Method<&CompareOrdinal>("CompareOrdinal", intType, {{stringType, "strA"}, {stringType, "strB"}}, kBaseStatic)
        .Method<&Concat2>("Concat", stringType, {{stringType, "str0"}, {stringType, "str1"}}, kBaseStatic)
        .Method<&Concat3>("Concat", stringType, {{stringType, "str0"}, {stringType, "str1"}, {stringType, "str2"}}, kBaseStatic)
        .Method<&Concat4>("Concat", stringType,
                          {{stringType, "str0"}, {stringType, "str1"}, {stringType, "str2"}, {stringType, "str3"}}, kBaseStatic)
        .Method<&ConcatObjects2>("Concat", stringType, {{objectType, "arg0"}, {objectType, "arg1"}}, kBaseStatic)
        .Method<&ConcatObjects3>("Concat", stringType, {{objectType, "arg0"}, {objectType, "arg1"}, {objectType, "arg2"}},
                                 kBaseStatic)
        .Method<&ConcatArray>("Concat", stringType, {{objectArray, "args"}}, kBaseStatic)
        .Method<&Join>("Join", stringType, {{stringType, "separator"}, {objectArray, "values"}}, kBaseStatic)
        .Method<&Format1>("Format", stringType, {{stringType, "format"}, {objectType, "arg0"}}, kBaseStatic)
        .Method<&Format2>("Format", stringType, {{stringType, "format"}, {objectType, "arg0"}, {objectType, "arg1"}}, kBaseStatic)
        .Method<&Format3>("Format", stringType,
                          {{stringType, "format"}, {objectType, "arg0"}, {objectType, "arg1"}, {objectType, "arg2"}}, kBaseStatic)
        .Method<&FormatArray>("Format", stringType, {{stringType, "format"}, {objectArray, "args"}}, kBaseStatic)
        .Method<&FromCharArray>("CreateString", stringType, {{charArray, "value"}}, kBaseStatic)
        .Method<&FromChars>("CreateString", stringType, {{charArray, "value"}, {intType, "startIndex"}, {intType, "length"}},
                            kBaseStatic)
        .Method<&FromRepeat>("CreateString", stringType, {{charType, "c"}, {intType, "count"}}, kBaseStatic);
    (void)voidType;

    VelmirBaseClasses& c = state.classes;
    // The native struct's size is passed so that instances have room for its two fields. The class
    // is kept in the shared state and must exist before builderType is taken from it, which the
    // chaining methods use as their return type.
    c.stringBuilder = BaseAddClass(image, "System.Text", "StringBuilder", sizeof(StringBuilder), nullptr,
                                   kBaseClassFlags | kVelmirTypeAttributeSealed);
    const VelmirType* builderType = BaseType(c.stringBuilder);
    // The managed field names differ from the native ones, and the member pointers connect the
    // two. The accessors come before the properties that name them at the end.
    VelmirClassBuilder(c.stringBuilder)
        .Field("m_ChunkChars", charArray, &StringBuilder::m_Chars, kVelmirFieldAttributePrivate)
        .Field("m_ChunkLength", intType, &StringBuilder::m_Length, kVelmirFieldAttributePrivate)
        .Method<&StringBuilder::Construct>(".ctor", voidType, {}, kBaseConstructor)
        .Method<&StringBuilder::ConstructCapacity>(".ctor", voidType, {{intType, "capacity"}}, kBaseConstructor)
        .Method<&StringBuilder::ConstructString>(".ctor", voidType, {{stringType, "value"}}, kBaseConstructor)
        .Method<&StringBuilder::AppendString>("Append", builderType, {{stringType, "value"}})
        .Method<&StringBuilder::AppendChar>("Append", builderType, {{charType, "value"}})
        .Method<&StringBuilder::AppendObject>("Append", builderType, {{objectType, "value"}})
        .Method<&StringBuilder::AppendInt>("Append", builderType, {{intType, "value"}})
        .Method<&StringBuilder::AppendSingle>("Append", builderType, {{BaseType(kVelmirCorlibSingle), "value"}})
        .Method<&StringBuilder::AppendDouble>("Append", builderType, {{BaseType(kVelmirCorlibDouble), "value"}})
        .Method<&StringBuilder::AppendChars>("Append", builderType,
                                             {{charArray, "value"}, {intType, "startIndex"}, {intType, "charCount"}})
        .Method<&StringBuilder::AppendLine>("AppendLine", builderType, {})
        .Method<&StringBuilder::AppendLineString>("AppendLine", builderType, {{stringType, "value"}})
        .Method<&StringBuilder::AppendFormat1>("AppendFormat", builderType, {{stringType, "format"}, {objectType, "arg0"}})
        .Method<&StringBuilder::AppendFormat2>("AppendFormat", builderType,
                                               {{stringType, "format"}, {objectType, "arg0"}, {objectType, "arg1"}})
        .Method<&StringBuilder::AppendFormat3>(
            "AppendFormat", builderType,
            {{stringType, "format"}, {objectType, "arg0"}, {objectType, "arg1"}, {objectType, "arg2"}})
        .Method<&StringBuilder::AppendFormatArray>("AppendFormat", builderType, {{stringType, "format"}, {objectArray, "args"}})
        .Method<&StringBuilder::Insert>("Insert", builderType, {{intType, "index"}, {stringType, "value"}})
        .Method<&StringBuilder::Remove>("Remove", builderType, {{intType, "startIndex"}, {intType, "length"}})
        .Method<&StringBuilder::Clear>("Clear", builderType, {})
        .Method<&StringBuilder::GetLength>("get_Length", intType, {})
        .Method<&StringBuilder::SetLength>("set_Length", voidType, {{intType, "value"}})
        .Method<&StringBuilder::GetCapacity>("get_Capacity", intType, {})
        .Method<&StringBuilder::GetChar>("get_Chars", charType, {{intType, "index"}})
        .Method<&StringBuilder::SetChar>("set_Chars", voidType, {{intType, "index"}, {charType, "value"}})
        .Method<&StringBuilder::ToString>("ToString", stringType, {}, kBaseVirtual)
        .Property("Length", "get_Length", "set_Length")
        .Property("Capacity", "get_Capacity", nullptr)
        .Property("Chars", "get_Chars", "set_Chars");
}
