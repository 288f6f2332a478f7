// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shadow call stack: per thread, the managed methods being run, for stack traces. Invokes push a frame
// for the method they run; managed methods called directly from other script code push theirs with
// VELMIR_METHOD_FRAME at the top of their body. A method entered through an invoke shares the invoke's frame.
#pragma once

#include "Platform/Velmir/VelmirThunk.h"

struct VelmirMethod;

class VelmirCallStackScope
{
public:
    struct FromInvoke
    {
    };

    /// Pushes a frame for a method body; a null method (function not registered) pushes nothing. `file` and
    /// `line` name the source of the body (the frame macro passes its own place); null when unknown.
    explicit VelmirCallStackScope(const VelmirMethod* method, const char* file = nullptr, int line = 0);
    /// Pushes the frame of an invoke.
    VelmirCallStackScope(const VelmirMethod* method, FromInvoke);
    ~VelmirCallStackScope();
    VelmirCallStackScope(const VelmirCallStackScope&) = delete;
    VelmirCallStackScope& operator=(const VelmirCallStackScope&) = delete;

private:
    bool m_Pushed;
};

/// First statement of a managed method implemented in C++: VELMIR_METHOD_FRAME(&Shape::Area);
#define VELMIR_METHOD_FRAME(...) VelmirCallStackScope velmirMethodFrame(VelmirMethodOf<__VA_ARGS__>, __FILE__, __LINE__)

/// Copies up to `capacity` methods of the calling thread's stack, innermost first, after skipping `skip`
/// innermost frames; returns the number copied; calling thread.
int VelmirCallStackGetFrames(const VelmirMethod** frames, int capacity, int skip);
// One recorded frame with its source place (null file and line 0 when the body did not declare its frame).
struct VelmirCallStackLocation
{
    const VelmirMethod* method;
    const char* file;
    int line;
};
/// Like VelmirCallStackGetFrames, with the source place of each frame.
int VelmirCallStackGetLocations(VelmirCallStackLocation* frames, int capacity, int skip);
/// Frames currently on the calling thread's stack, including those too deep to be recorded.
int VelmirCallStackGetDepth();
