// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Text.RegularExpressions.Regex: a pattern compiled once with the default options (ECMAScript syntax,
// case-sensitive) and searched for in texts. Patterns and texts are matched as Unicode code points (UTF-16
// surrogate pairs joined). The compiled form is native memory that the finalizer frees.
#include <regex>
#include <string>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// UTF-16 to code points; an unpaired surrogate stays as it is.
std::u32string RegexCodePoints(const VelmirString* text)
{
    std::u32string points;
    points.reserve(static_cast<size_t>(text->m_Length));
    for (int32_t i = 0; i < text->m_Length; ++i)
    {
        const char16_t c = text->m_Chars[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text->m_Length && text->m_Chars[i + 1] >= 0xDC00 &&
            text->m_Chars[i + 1] < 0xE000)
        {
            points.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text->m_Chars[i + 1] - 0xDC00));
            ++i;
        }
        else
            points.push_back(c);
    }
    return points;
}

// The standard library's wide regular expressions work on wchar_t, which holds a whole code point here.
static_assert(sizeof(wchar_t) == sizeof(char32_t));
std::wstring RegexWide(const VelmirString* text)
{
    const std::u32string points = RegexCodePoints(text);
    return std::wstring(points.begin(), points.end());
}

struct RegexObject : VelmirObject
{
    VelmirString* m_Pattern;
    std::wregex* m_Compiled; // owned; null until constructed, and after the finalizer ran

    void Construct(VelmirString* pattern)
    {
        if (pattern == nullptr)
            BaseRaiseArgumentNull("pattern");
        std::wregex* compiled = nullptr;
        try
        {
            compiled = new std::wregex(RegexWide(pattern), std::regex_constants::ECMAScript);
        }
        catch (const std::regex_error& error)
        {
            const std::string message = "Invalid pattern '" + VelmirStringToUTF8(pattern) + "': " + error.what();
            BaseRaiseArgument(message.c_str(), "pattern");
        }
        delete m_Compiled;
        m_Compiled = compiled;
        m_Pattern = pattern;
    }
    bool IsMatch(VelmirString* input)
    {
        if (input == nullptr)
            BaseRaiseArgumentNull("input");
        return m_Compiled != nullptr && std::regex_search(RegexWide(input), *m_Compiled);
    }
    VelmirString* GetPattern() { return m_Pattern; }
    static void Finalize(VelmirObject* object)
    {
        auto* regex = static_cast<RegexObject*>(object);
        delete regex->m_Compiled;
        regex->m_Compiled = nullptr;
    }
};
} // namespace

VelmirObject* VelmirRegexNew(VelmirString* pattern)
{
    auto* regex = static_cast<RegexObject*>(VelmirObjectNew(VelmirGetBaseClasses().regex));
    regex->Construct(pattern);
    return regex;
}

bool VelmirRegexIsMatch(VelmirObject* regex, VelmirString* input)
{
    return static_cast<RegexObject*>(NullCheck(regex))->IsMatch(input);
}

void VelmirBaseRegisterRegex(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    c.regex = BaseAddClass(image, "System.Text.RegularExpressions", "Regex", sizeof(RegexObject));
    VelmirClassBuilder(c.regex)
        .Field("pattern", stringType, &RegexObject::m_Pattern, kVelmirFieldAttributeFamily)
        .Method<&RegexObject::Construct>(".ctor", voidType, {{stringType, "pattern"}}, kBaseConstructor)
        .Method<&RegexObject::IsMatch>("IsMatch", boolType, {{stringType, "input"}}, kBasePublic)
        .Method<&RegexObject::GetPattern>("ToString", stringType, {}, kBaseVirtual)
        .Finalizer(&RegexObject::Finalize);
}
