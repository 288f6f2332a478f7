// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace KorvaEngine
{
// Builds a managed exception from a class name and a message, then raises it through the runtime.
// The System exceptions come from the corlib image, while the engine's own comes from the image of
// the registered KorvaException class, so RaiseKorvaException needs the core module's classes to
// be registered first. Control does not come back from any of these functions.
void RaiseIndexOutOfRangeException(const char* message)
{
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "IndexOutOfRangeException", message));
}

void RaiseArgumentException(const char* message)
{
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", message));
}

void RaiseInvalidCastException(const char* message)
{
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidCastException", message));
}

void RaiseInvalidOperationException(const char* message)
{
    VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidOperationException", message));
}

void RaiseKorvaException(const char* message)
{
    VelmirException* exception = VelmirExceptionFromNameMessage(VelmirClassGetImage(GetCoreModuleClasses().korvaException),
                                                                "KorvaEngine", "KorvaException", message);
    // The result code has to be stored before the raise, since nothing after that call runs.
    if (exception != nullptr)
        exception->m_HResult = kKorvaExceptionResult;
    VelmirRaiseException(exception);
}
} // namespace KorvaEngine
