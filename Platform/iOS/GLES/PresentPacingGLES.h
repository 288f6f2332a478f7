// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The pace of the OpenGL ES shell's presents: a present returns once the frame presented before it has been drawn,
// as a display's swap of two buffers does. Without it a driver that draws behind the submitting thread (Mesa's
// software rasterizer) queues every frame the engine submits and holds the commands and vertices of each until it
// draws it: tens of MiB for a level that is drawn a frame behind anyway.
#pragma once

#include <deque>

class GLESApi;

class PresentPacingGLES
{
public:
    /// Frames presented and not yet drawn, at most, once `Presented` returns.
    static constexpr int kFramesInFlight = 1;
    /// A frame not drawn within this time no longer holds the present back (a stuck driver does not stop the loop).
    static constexpr unsigned long long kWaitNanoseconds = 2000000000ull;

    /// After a present, on the thread whose context is current: fences the frame, then waits for the fences beyond
    /// `kFramesInFlight` and deletes them. Nothing without sync objects (OpenGL ES 2.0).
    void Presented(GLESApi& api);
    /// Forgets the fences without a GL call: they go with the context that is being destroyed.
    void Forget() { m_Fences.clear(); }

private:
    std::deque<void*> m_Fences;
};
