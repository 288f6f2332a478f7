// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the frame benchmark's plain OpenGL ES program draws: the meshes of the frame the engine drew (positions,
// normals, triangles, each with its world matrix), the camera's world-to-clip matrix and the direction of the main
// directional light, copied out of the running engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LandingMesh
{
    std::vector<float> positions; // three floats a vertex, object space
    std::vector<float> normals;   // three floats a vertex; zeros when the mesh has none
    std::vector<uint32_t> indices;
    float localToWorld[16] = {}; // column-major
};

struct LandingScene
{
    std::vector<LandingMesh> meshes;
    float worldToClip[16] = {};                    // column-major, the camera that draws the world
    float lightDirection[3] = {0.0f, -1.0f, 0.0f}; // where the light shines to, world space, unit length
    int width = 0;                                 // of the frame the engine draws, in pixels
    int height = 0;
};

/// The meshes every enabled mesh renderer of an active game object in view of the world camera draws (the enabled
/// camera of the lowest depth that draws to the screen), with that camera and the first enabled directional
/// light; false, with the reason in `outError`, without such a camera or without meshes whose data the engine kept
/// readable. Main thread, between frames.
bool CopyLandingScene(LandingScene* outScene, std::string* outError);
