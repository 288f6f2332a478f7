// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The test world of the managed engine API: the runtime started as the player starts it, with
// "KorvaEngine.CoreModule.dll" opened, and helpers to catch the managed exceptions script code raises.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Velmir/VelmirException.h"

struct VelmirClass;
struct VelmirMethod;
struct VelmirString;

namespace KorvaEngine
{
struct Object;
}

namespace CoreModuleTests
{
std::string VelmirExceptionClassName(VelmirException* exception);
std::string VelmirExceptionMessage(VelmirException* exception);

/// The method of `klass` named `name`, with `parameterCount` parameters unless that is -1;
/// null when there is none.
const VelmirMethod* FindMethod(const VelmirClass* klass, const char* name, int parameterCount = -1);

// A managed exception that left a call: its full class name and message.
struct Raised
{
    std::string className;
    std::string message;
};

/// Runs `call`; the managed exception it raised, or nothing.
template <typename F> std::optional<Raised> CatchManaged(F&& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        return Raised{VelmirExceptionClassName(raised.GetException()), VelmirExceptionMessage(raised.GetException())};
    }
    return std::nullopt;
}

// One line that script code logged through DebugLog: its log type (0 error, 2 warning, 3 log) and text.
struct ManagedLogLine
{
    int32_t type;
    std::string text;
};

// Every test of the world runs with one stand-in of the engine's log binding (binding slots keep the first
// function they resolve for the process's life, so tests share it): it records each line DebugLog hands it,
// then passes it to the hook a test set. SetUp forgets the lines and the hook.
using ManagedLogHook = void (*)(int32_t type, VelmirString* text, KorvaEngine::Object* context);
void SetManagedLogHook(ManagedLogHook hook);
/// The lines logged since the test began.
const std::vector<ManagedLogLine>& RecordedManagedLog();

/// Whether the class has a method of that name (the engine's class tables look their entry points up by name).
bool HasMethodNamed(VelmirClass* klass, const char* name);

class CoreModuleTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A new wrapper of `klass` bound to a stand-in native object (any non-null address).
    KorvaEngine::Object* NewLiveWrapper(VelmirClass* klass);

    // What the loader logged while the assembly opened.
    std::string m_LoadLog;
};
} // namespace CoreModuleTests
