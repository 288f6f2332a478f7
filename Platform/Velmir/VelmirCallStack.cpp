// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirCallStack.h"

#include "Platform/Velmir/VelmirConfig.h"

namespace
{
struct CallStackFrame
{
    const VelmirMethod* method;
    const char* file;
    int line;
    bool fromInvoke;
    // Set when the invoked method's own VELMIR_METHOD_FRAME took this frame over instead of pushing another.
    bool claimed;
};

// Plain data, so each thread's stack is zero-initialised without any set-up.
struct CallStack
{
    CallStackFrame frames[kVelmirMaxCallStackDepth];
    int depth;
};

thread_local CallStack t_CallStack;

void Push(const VelmirMethod* method, const char* file, int line, bool fromInvoke)
{
    CallStack& stack = t_CallStack;
    if (stack.depth < kVelmirMaxCallStackDepth)
        stack.frames[stack.depth] = {method, file, line, fromInvoke, false};
    ++stack.depth;
}
} // namespace

VelmirCallStackScope::VelmirCallStackScope(const VelmirMethod* method, const char* file, int line) : m_Pushed(false)
{
    if (method == nullptr)
        return;
    CallStack& stack = t_CallStack;
    if (stack.depth > 0 && stack.depth <= kVelmirMaxCallStackDepth)
    {
        CallStackFrame& top = stack.frames[stack.depth - 1];
        if (top.method == method && top.fromInvoke && !top.claimed)
        {
            top.claimed = true;
            top.file = file;
            top.line = line;
            return;
        }
    }
    Push(method, file, line, false);
    m_Pushed = true;
}

VelmirCallStackScope::VelmirCallStackScope(const VelmirMethod* method, FromInvoke) : m_Pushed(true)
{
    Push(method, nullptr, 0, true);
}

VelmirCallStackScope::~VelmirCallStackScope()
{
    if (m_Pushed)
        --t_CallStack.depth;
}

int VelmirCallStackGetFrames(const VelmirMethod** frames, int capacity, int skip)
{
    const CallStack& stack = t_CallStack;
    int recorded = stack.depth < kVelmirMaxCallStackDepth ? stack.depth : kVelmirMaxCallStackDepth;
    int count = 0;
    for (int index = recorded - 1 - (skip > 0 ? skip : 0); index >= 0 && count < capacity; --index)
        frames[count++] = stack.frames[index].method;
    return count;
}

int VelmirCallStackGetLocations(VelmirCallStackLocation* frames, int capacity, int skip)
{
    const CallStack& stack = t_CallStack;
    int recorded = stack.depth < kVelmirMaxCallStackDepth ? stack.depth : kVelmirMaxCallStackDepth;
    int count = 0;
    for (int index = recorded - 1 - (skip > 0 ? skip : 0); index >= 0 && count < capacity; --index)
    {
        const CallStackFrame& frame = stack.frames[index];
        frames[count++] = {frame.method, frame.file, frame.line};
    }
    return count;
}

int VelmirCallStackGetDepth()
{
    return t_CallStack.depth;
}
