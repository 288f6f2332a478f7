// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's "--log-animator-states", for end-to-end checks of animation: after each frame, one log line per
// Animator whose base layer heads for another state than after the frame before (the next state while a transition
// runs, else the current one):
//   Korva.Animator: NAME enters state STATE in frame F
// NAME is the Animator's game object, STATE the state's name from its controller (its hexadecimal name hash when the
// controller does not know the name), F the frame counting from 0 as the taps do. Animators are visited in
// instance-ID order. Main thread.
#pragma once

#include <cstdint>
#include <map>

class AnimatorStateLog
{
public:
    void Enable() { m_Enabled = true; }

    /// Logs the state changes of the frame that just ended; does nothing unless enabled.
    void WriteFrame(long frame);

private:
    bool m_Enabled = false;
    // Per Animator instance ID the name hash of the state its base layer headed for after the last frame.
    std::map<int32_t, int32_t> m_States;
};
