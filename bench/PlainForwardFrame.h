// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The frame benchmark's peer: a plain OpenGL ES 3 program of its own, on its own EGL display and context, that draws
// a landing scene as a small forward renderer would: one depth-only shadow map of the game's size from the
// directional light, then one lit forward pass (diffuse light with the shadow compared in hardware, plus ambient)
// into an offscreen target of the frame's size. No engine code runs in it.
#pragma once

#include <memory>
#include <string>

struct LandingScene;

class PlainForwardFrame
{
public:
    /// Makes the context current on the calling thread and uploads the scene's meshes; null, with the reason in
    /// `outError`, when EGL or OpenGL ES 3 is missing or a shader does not build. The calling thread draws.
    static std::unique_ptr<PlainForwardFrame> Create(const LandingScene& scene, int shadowMapSize, std::string* outError);
    ~PlainForwardFrame();
    PlainForwardFrame(const PlainForwardFrame&) = delete;
    PlainForwardFrame& operator=(const PlainForwardFrame&) = delete;

    /// Draws one frame and waits until the driver has finished it; false when the driver reported an error.
    bool Draw();

private:
    struct State;
    explicit PlainForwardFrame(std::unique_ptr<State> state);
    std::unique_ptr<State> m_State;
};
