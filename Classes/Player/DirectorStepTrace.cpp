// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/Player/DirectorStepTrace.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Modules/DefaultPlayerLoopStepTypes.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"

namespace
{
// The traced slots: the fixed phase's script step as the reference count of fixed passes, then the director's ten.
constexpr PlayerLoopStep kDirectorTraceSteps[] = {
    kFixedUpdateScriptRunBehaviourFixedUpdate,  kEarlyUpdateDirectorSampleTime,
    kFixedUpdateDirectorFixedSampleTime,        kFixedUpdateDirectorFixedUpdate,
    kFixedUpdateDirectorFixedUpdatePostPhysics, kUpdateDirectorUpdate,
    kPreLateUpdateDirectorUpdateAnimationBegin, kPreLateUpdateDirectorUpdateAnimationEnd,
    kPreLateUpdateDirectorDeferredEvaluate,     kPostLateUpdateDirectorLateUpdate,
    kPostLateUpdateDirectorRenderImage,
};
constexpr int kDirectorTraceStepCount = static_cast<int>(std::size(kDirectorTraceSteps));

// Index i means the same step in this table, in the counts, in kDirectorTraceSteps and in
// kDirectorTraceWrappers.
PlayerLoopStepFunction s_DirectorTraceWrapped[kDirectorTraceStepCount] = {};
int s_DirectorTraceCounts[kDirectorTraceStepCount] = {};

// A loop slot is a plain function pointer without arguments, so a step cannot be told which
// counter is its own. One instantiation per index solves that. The wrapped pointer must be set
// before the wrapper goes into a slot, as it is called without a null check.
template <int Index> void DirectorTraceCountedStep()
{
    ++s_DirectorTraceCounts[Index];
    s_DirectorTraceWrapped[Index]();
}

template <int... Indices> constexpr auto MakeDirectorTraceWrappers(std::integer_sequence<int, Indices...>)
{
    // The pack expands to one address per index: for 0, 1, 2 the array holds the functions for
    // steps 0, 1 and 2.
    return std::array<PlayerLoopStepFunction, sizeof...(Indices)>{&DirectorTraceCountedStep<Indices>...};
}
constexpr auto kDirectorTraceWrappers = MakeDirectorTraceWrappers(std::make_integer_sequence<int, kDirectorTraceStepCount>());

unsigned long long DirectorTraceRenderedCount()
{
    const DirectorManager* director = GetDirectorManagerPtr();
    return director != nullptr ? director->GetStageStepRunCount(kDirectorStageRenderImage) : 0;
}
} // namespace

DirectorStepTrace::~DirectorStepTrace()
{
    // A destructor cannot report a failed write; callers who need the result call Close
    // themselves, after which this call finds no file and does nothing.
    std::string ignored;
    Close(ignored);
}

bool DirectorStepTrace::Open(const char* path, std::string& outError)
{
    m_File = std::fopen(path, "w");
    if (m_File == nullptr)
    {
        outError = std::string("cannot write the director trace file '") + path + "': " + std::strerror(errno);
        return false;
    }
    m_Path = path;
    return true;
}

void DirectorStepTrace::BeginFrames()
{
    if (m_File == nullptr)
        return;
    PlayerLoopStepFunction* slots = PlayerLoopCallbacks::Get().stepFunctions;
    for (int i = 0; i < kDirectorTraceStepCount; ++i)
    {
        s_DirectorTraceCounts[i] = 0;
        // A reference, so the assignment below changes the loop's own table. A slot that already
        // holds this wrapper is skipped: saving it as the wrapped step would make the wrapper call
        // itself without end.
        PlayerLoopStepFunction& slot = slots[kDirectorTraceSteps[i]];
        // An empty slot stays empty (and counts 0): the trace shows a step that was never installed.
        if (slot == nullptr || slot == kDirectorTraceWrappers[i])
            continue;
        s_DirectorTraceWrapped[i] = slot;
        slot = kDirectorTraceWrappers[i];
    }
    // The baseline for the first line, so that evaluations made during start-up are not counted in
    // it.
    m_RenderedBefore = DirectorTraceRenderedCount();
}

void DirectorStepTrace::WriteFrame(long frame)
{
    if (m_File == nullptr)
        return;
    // Entry 0 is the fixed phase's script step and is printed as the "fixed" count, which is why
    // the loop after it starts at 1.
    std::fprintf(m_File, "frame %ld fixed %d", frame, s_DirectorTraceCounts[0]);
    for (int i = 1; i < kDirectorTraceStepCount; ++i)
        std::fprintf(m_File, " %s %d", GetDefaultPlayerLoopStepName(kDirectorTraceSteps[i]), s_DirectorTraceCounts[i]);
    const unsigned long long rendered = DirectorTraceRenderedCount();
    // The director keeps a running total, so the frame's share is the difference: 12 before and 13
    // now prints 1.
    std::fprintf(m_File, " rendered %llu\n", rendered - m_RenderedBefore);
    m_RenderedBefore = rendered;
    for (int& count : s_DirectorTraceCounts)
        count = 0;
}

bool DirectorStepTrace::Close(std::string& outError)
{
    if (m_File == nullptr)
        return true;
    // Modules clear their slots when they shut down; a cleared slot stays cleared.
    PlayerLoopStepFunction* slots = PlayerLoopCallbacks::Get().stepFunctions;
    for (int i = 0; i < kDirectorTraceStepCount; ++i)
    {
        // The original step goes back only where the wrapper is still installed; a slot that was
        // changed since keeps its new value.
        if (slots[kDirectorTraceSteps[i]] == kDirectorTraceWrappers[i])
            slots[kDirectorTraceSteps[i]] = s_DirectorTraceWrapped[i];
        s_DirectorTraceWrapped[i] = nullptr;
    }
    // The error flag has to be read before fclose, which ends the stream's life. fclose writes out
    // buffered data and can fail on its own, so both results count.
    const bool failed = std::ferror(m_File) != 0;
    const bool closeFailed = std::fclose(m_File) != 0;
    // Cleared on failure too, so that a second Close, such as the destructor's, returns true
    // without touching the closed stream.
    m_File = nullptr;
    if (failed || closeFailed)
    {
        outError = "cannot write the director trace file '" + m_Path + "'";
        return false;
    }
    return true;
}
