// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/KorvaLogWriter.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Routes the base library's console output into the engine log. Install creates a writer and
// passes it to the console's SetOut through the runtime; from then on the write methods turn their
// input into a managed string where needed and hand it to WriteToLog, the one place that calls the
// log binding. Nothing is buffered here, so text written in several calls also reaches the binding
// in several calls.
void KorvaLogWriter::Install()
{
    VelmirObject* writer = VelmirObjectNew(GetCoreModuleClasses().korvaLogWriter);
    const VelmirMethod* setOut = nullptr;
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(VelmirGetBaseClasses().console, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), "SetOut") == 0)
            setOut = method;
    void* arguments[] = {writer};
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(setOut, nullptr, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

void KorvaLogWriter::WriteToLog(VelmirString* text)
{
    static Binding<void(VelmirString*)> s_Write("KorvaEngine.KorvaLogWriter::WriteStringToKorvaLogImpl(System.String)");
    if (text != nullptr)
        s_Write(text);
}

void KorvaLogWriter::WriteChar(char16_t value)
{
    WriteToLog(VelmirStringNewUTF16(&value, 1));
}

void KorvaLogWriter::WriteString(VelmirString* value)
{
    WriteToLog(value);
}

void KorvaLogWriter::WriteChars(VelmirArray* buffer, int32_t index, int32_t count)
{
    if (buffer == nullptr)
        VelmirRaiseException(VelmirExceptionArgumentNull("buffer"));
    const uintptr_t length = VelmirArrayGetLength(buffer);
    // Both values are known to be non-negative before the casts, and two 32-bit values of at most
    // 2^31-1 cannot wrap in uintptr_t. With a length of 10, index 8 and count 2 pass, while index
    // 8 and count 3 raise.
    if (index < 0 || count < 0 || static_cast<uintptr_t>(index) + static_cast<uintptr_t>(count) > length)
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException",
                                                            "The index and count do not lie within the buffer."));
    // The pointer is to element 0 and then moves by index in UTF-16 units, not bytes. Index may
    // equal the length, but only with a count of 0.
    const char16_t* units = static_cast<const char16_t*>(VelmirArrayAddressAt(buffer, sizeof(char16_t), 0)) + index;
    WriteToLog(VelmirStringNewUTF16(units, count));
}
} // namespace KorvaEngine
