// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TextRendering/TextGenerator/RichTextTags.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "Runtime/Utilities/BasicString.h"

namespace TextRendering
{
namespace
{
// Turns the markup of a UTF-16 string into a flat list of tag records in two passes. The first
// tries ReadTag at each position and jumps past a tag it finds; a quad also gets a closing record
// of length 0. The second replays the records on a stack of flags and empties the list when a
// closing tag does not match the innermost open one or a tag stays open. The enumerators index
// kTagNames and kOpeningFlags, so all three must keep the same order.
enum TagName
{
    kNameB,
    kNameI,
    kNameColor,
    kNameSize,
    kNameMaterial,
    kNameQuad,
    kNameX,
    kNameY,
    kNameWidth,
    kNameHeight,
    kNameCount,
};
constexpr const char* kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
// Catches a missing or surplus entry, but not two entries in the wrong order.
static_assert(std::size(kTagNames) == kNameCount);
// The last four names are attributes of a quad. Used as tags they carry kTagClosing alone, which
// matches no entry on the stack, so a single `<x>` makes the whole string literal.
constexpr int kOpeningFlags[] = {kTagBold, kTagItalic,  kTagColor,   kTagSize,    kTagMaterial,
                                 kTagQuad, kTagClosing, kTagClosing, kTagClosing, kTagClosing};
static_assert(std::size(kOpeningFlags) == kNameCount);

// Units are compared by their low byte, with ASCII capitals folded.
char Fold(uint16_t unit)
{
    char c = static_cast<char>(unit & 0xFF);
    if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c + 32);
    return c;
}

// Length of `name` when it is spelled at `pos` and a character follows it; else 0.
int NameLengthAt(const uint16_t* text, int length, int pos, const char* name)
{
    const int nameLength = static_cast<int>(std::strlen(name));
    // The test is >= so that callers may read the unit after the name without a bounds check of
    // their own.
    if (pos + nameLength >= length)
        return 0;
    for (int k = 0; k < nameLength; ++k)
    {
        if (Fold(text[pos + k]) != name[k])
            return 0;
    }
    return nameLength;
}

// Returns `length` when the unit does not occur; ReadTag pulls that back to the last character.
int FindChar(const uint16_t* text, int length, int pos, uint16_t wanted)
{
    while (pos < length && text[pos] != wanted)
        ++pos;
    return pos;
}

// The low bytes of [begin, end), without one pair of matching outer quotes when longer than 2.
core::string ValueText(const uint16_t* text, int begin, int end)
{
    core::string value;
    for (int i = begin; i < end; ++i)
        value.push_back(static_cast<char>(text[i] & 0xFF));
    // `"red"` becomes red, while a value of just two quotes keeps them.
    if (value.size() > 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    return value;
}

// Decimal integer: leading blanks and a sign allowed, the first non-digit ends it, empty is 0. Saturates.
int ParseInteger(const core::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // 64 bits hold the step before the clamp: at most 2147483647 * 10 + 9. So 99999999999 ends as
    // 2147483647, and with a minus sign as -2147483647.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// Serves both a tag's own value and the attributes of a quad, which is why flags are added and not
// set: `<quad size=20 material=1>` ends with the quad, size and material bits.
void ApplyValue(RichTextTag& tag, int name, const core::string& value)
{
    switch (name)
    {
    case kNameColor:
        tag.flags |= kTagColor;
        ParseHtmlColorString(value, &tag.color); // white when it does not parse
        break;
    case kNameSize:
        tag.flags |= kTagSize;
        tag.size = ParseInteger(value);
        break;
    case kNameMaterial:
        tag.flags |= kTagMaterial;
        tag.material = ParseInteger(value);
        break;
    default:
    {
        float number = 0.0f;
        // Text that is not a number leaves the field at its default: 0 for x and y, 1 for width
        // and height.
        if (std::sscanf(value.c_str(), "%f", &number) != 1)
            break;
        if (name == kNameX)
            tag.quadX = number;
        else if (name == kNameY)
            tag.quadY = number;
        else if (name == kNameWidth)
            tag.quadWidth = number;
        else if (name == kNameHeight)
            tag.quadHeight = number;
        break;
    }
    }
}

// Reads the attributes of a quad from `pos`; returns the position of its '>' (or the length).
int ReadQuadAttributes(const uint16_t* text, int length, int pos, RichTextTag& tag)
{
    while (pos < length && text[pos] != '>')
    {
        bool matched = false;
        for (int name = 0; name < kNameCount && !matched; ++name)
        {
            const int nameLength = NameLengthAt(text, length, pos, kTagNames[name]);
            if (nameLength == 0 || text[pos + nameLength] != '=')
                continue;
            const int valueStart = pos + nameLength + 1;
            int valueEnd = valueStart;
            // A blank ends the value even between quotes, as the next attribute starts after it.
            while (valueEnd < length && text[valueEnd] != ' ' && text[valueEnd] != '>')
                ++valueEnd;
            ApplyValue(tag, name, ValueText(text, valueStart, valueEnd));
            pos = valueEnd;
            matched = true;
        }
        // Blanks and unknown text are stepped over one unit at a time until a known `name=` or the
        // '>' turns up.
        if (!matched)
            ++pos;
    }
    return pos;
}

// Reads one tag at `start` (a '<'); false when no tag starts there.
bool ReadTag(const uint16_t* text, int length, int start, RichTextTag* outTag)
{
    if (text[start] != '<' || start + 1 >= length)
        return false;
    const bool closing = text[start + 1] == '/';
    const int namePos = start + 1 + (closing ? 1 : 0);
    int name = -1;
    int nameLength = 0;
    for (int candidate = 0; candidate < kNameCount; ++candidate)
    {
        nameLength = NameLengthAt(text, length, namePos, kTagNames[candidate]);
        if (nameLength == 0)
            continue;
        const uint16_t next = text[namePos + nameLength];
        // An opening name needs '=' or '>' after it, a closing one '>', and only a quad may be
        // followed by a blank. `<b >` and `</color=red>` therefore stay plain text.
        if ((!closing && next == '=') || next == '>' || (next == ' ' && candidate == kNameQuad))
        {
            name = candidate;
            break;
        }
    }
    if (name < 0)
        return false;

    RichTextTag tag;
    tag.start = start;
    const int afterName = namePos + nameLength;
    int end = afterName;
    if (closing)
    {
        // A closing tag repeats the flags of its opening tag, so that with kTagClosing masked off
        // it can be compared with the stack directly.
        tag.flags = (kOpeningFlags[name] == kTagClosing ? 0 : kOpeningFlags[name]) | kTagClosing;
        end = FindChar(text, length, afterName, '>');
    }
    else
    {
        tag.flags = kOpeningFlags[name];
        switch (name)
        {
        case kNameB:
        case kNameI:
            end = afterName;
            break;
        case kNameColor:
        case kNameSize:
        case kNameMaterial:
        {
            end = FindChar(text, length, afterName, '>');
            // In `<color=red>` at 0 the name ends at 6, the value covers 7 to 9 and `end` is 10.
            const int valueStart = text[afterName] == '=' ? afterName + 1 : end;
            ApplyValue(tag, name, ValueText(text, valueStart, end));
            break;
        }
        case kNameQuad:
            end = ReadQuadAttributes(text, length, afterName, tag);
            break;
        default: // an attribute name used as a tag: a closing tag of nothing
            end = FindChar(text, length, afterName, '>');
            break;
        }
    }
    // Without a '>' the tag takes the rest of the string; the clamp keeps start + length within
    // the text.
    if (end >= length)
        end = length - 1;
    tag.length = end - start + 1;
    *outTag = tag;
    return true;
}
} // namespace

void ParseRichTextTags(const uint16_t* text, int length, dynamic_array<RichTextTag>& outTags)
{
    outTags.clear();
    for (int pos = 0; pos < length;)
    {
        RichTextTag tag;
        if (!ReadTag(text, length, pos, &tag))
        {
            ++pos;
            continue;
        }
        outTags.push_back(tag);
        if ((tag.flags & (kTagQuad | kTagClosing)) == kTagQuad)
        {
            // A quad closes itself.
            RichTextTag closing = tag;
            // The record shares the quad's start, so the layout pops the quad's format as soon as
            // it has passed the quad's characters.
            closing.flags |= kTagClosing;
            closing.length = 0;
            outTags.push_back(closing);
        }
        pos = tag.start + tag.length;
    }

    dynamic_array<int> stack(kMemTempAlloc);
    bool valid = true;
    for (const RichTextTag& tag : outTags)
    {
        // The whole flag set must match the top of the stack: `<b><i></b></i>` fails at `</b>`,
        // where italic is on top.
        if ((tag.flags & kTagClosing) == 0)
            stack.push_back(tag.flags);
        else if (!stack.empty() && stack.back() == (tag.flags & ~kTagClosing))
            stack.pop_back();
        else
        {
            valid = false;
            break;
        }
    }
    // A tag left open rejects everything too: `<b>text` yields no records.
    if (!valid || !stack.empty())
        outTags.clear();
}
} // namespace TextRendering
