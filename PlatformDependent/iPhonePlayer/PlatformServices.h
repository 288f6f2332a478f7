// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small services of the platform layer: the system clipboard for the immediate-mode GUI, ASCII lower-casing of
// engine strings, and the texts kept about an unhandled script exception. Main thread unless said otherwise.
#pragma once

#include "Runtime/Utilities/StringFwd.h"

/// The general pasteboard's string; empty when it holds none.
core::string GetClipboardText();
/// Puts the text on the general pasteboard.
void SetClipboardText(const core::string& text);

/// Lower-cases 'A'..'Z' in place; every other byte, including non-ASCII ones, stays. Any thread.
void ToLowerASCII(core::string& text);

// The unhandled exception's texts, copied when the exception handler stores them.
struct UnhandledExceptionTexts
{
    bool stored;
    const char* typeName; // owned copies, null until stored
    const char* message;
    const char* stackTrace;
};

/// Keeps copies of the three texts (null counts as empty) and sets the stored flag; replaces earlier ones.
void StoreUnhandledExceptionTexts(const char* typeName, const char* message, const char* stackTrace);
/// The texts kept by StoreUnhandledExceptionTexts; valid until the next store.
const UnhandledExceptionTexts& GetUnhandledExceptionTexts();
