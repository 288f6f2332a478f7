// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/Fuzz/FuzzSupport.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

struct Type;

namespace
{
bool FormatAndDrop(int, const char* format, va_list args)
{
    char buffer[2048];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return false;
}

// The harnesses read no class references: any class ID names no type.
const Type* NoTypeForClassID(int32_t)
{
    return nullptr;
}
} // namespace

void FuzzInitialize()
{
    static const bool initialized = []
    {
        SetMainThreadID();
        InitializeMemory();
        ExecuteInitializations();
        RegisterBasicTypeConversions(&NoTypeForClassID);
        SetLogMessageCallback(&FormatAndDrop);
        return true;
    }();
    (void)initialized;
}

void FuzzUseMemoryOnlyFileSystem()
{
    static const bool created = []
    {
        CreateMemoryOnlyFileSystem();
        // Guard against a file system someone created before: it must have no local handler.
        if (GetFileSystem()->GetLocalFileSystem() != nullptr)
            __builtin_trap();
        return true;
    }();
    (void)created;
}
