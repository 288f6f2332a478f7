// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"

#include <cstring>
#include <string>

#include "Platform/iOS/Pasteboard.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
UnhandledExceptionTexts s_ExceptionTexts = {false, nullptr, nullptr, nullptr};

const char* CopyText(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(KORVA_MALLOC(kMemDefault, length + 1));
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void ReplaceText(const char*& slot, const char* text)
{
    const char* copy = CopyText(text);
    if (slot != nullptr)
        KORVA_FREE(kMemDefault, const_cast<char*>(slot));
    slot = copy;
}
} // namespace

core::string GetClipboardText()
{
    const std::string text = Pasteboard::General().GetString();
    return core::string(text.data(), text.size());
}

void SetClipboardText(const core::string& text)
{
    Pasteboard::General().SetString(std::string(text.c_str(), text.size()));
}

void ToLowerASCII(core::string& text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
}

void StoreUnhandledExceptionTexts(const char* typeName, const char* message, const char* stackTrace)
{
    ReplaceText(s_ExceptionTexts.typeName, typeName);
    ReplaceText(s_ExceptionTexts.message, message);
    ReplaceText(s_ExceptionTexts.stackTrace, stackTrace);
    s_ExceptionTexts.stored = true;
}

const UnhandledExceptionTexts& GetUnhandledExceptionTexts()
{
    return s_ExceptionTexts;
}
