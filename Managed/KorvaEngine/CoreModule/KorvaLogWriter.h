// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.KorvaLogWriter: the base library's console output once installed, so that text script code writes
// to the console reaches the engine log (through "WriteStringToKorvaLogImpl"). Any attached thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirString;

namespace KorvaEngine
{
struct KorvaLogWriter : VelmirObject // derives from System.IO.TextWriter, which has no fields
{
    /// Makes a new writer the console output.
    static void Install();
    /// Hands the text to the engine log; null writes nothing.
    static void WriteToLog(VelmirString* text);

    void WriteChar(char16_t value);
    void WriteString(VelmirString* value);
    void WriteChars(VelmirArray* buffer, int32_t index, int32_t count);
};
} // namespace KorvaEngine
