// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/Tests/DrawingStandIns.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace EffectsTests
{
namespace
{
// Replaces the drawing natives with functions that append text lines to one shared log, so a test
// can compare a drawing sequence as a list of strings. RegisterDrawingStandIns connects the
// functions by native name and then resets the state they share. A texture coordinate for unit 0
// adds no line of its own; it is kept until a vertex is recorded, which prints both together. The
// numbers pass through DrawingNumber, so expected lines can be written by hand.
std::vector<std::string> s_DrawingCalls;
// Only DrawingPasses reads this; DrawingSetPass records any index it is given.
int s_DrawingPassCount = 2;
float s_DrawingU = 0.0f;
float s_DrawingV = 0.0f;

// The target is ignored, so the log shows that one was activated but not which.
void DrawingSetActive(const void*)
{
    s_DrawingCalls.push_back("SetActive");
}
void DrawingPush()
{
    s_DrawingCalls.push_back("Push");
}
void DrawingPop()
{
    s_DrawingCalls.push_back("Pop");
}
void DrawingIdentity()
{
    s_DrawingCalls.push_back("Identity");
}
void DrawingOrtho()
{
    s_DrawingCalls.push_back("Ortho");
}
void DrawingProjection(const KorvaEngine::Matrix4x4* matrix)
{
    // One element is enough to tell projections apart in the log; the matrix is read through the
    // pointer, so it must not be null.
    s_DrawingCalls.push_back("Projection " + DrawingNumber(matrix->m00));
}
int32_t DrawingPasses(const void*)
{
    return s_DrawingPassCount;
}
bool DrawingSetPass(const void*, int32_t pass)
{
    s_DrawingCalls.push_back("Pass " + std::to_string(pass));
    // Success is always reported, so callers that test the result go on to draw.
    return true;
}
void DrawingBegin(int32_t mode)
{
    s_DrawingCalls.push_back("Begin " + std::to_string(mode));
}
void DrawingEnd()
{
    s_DrawingCalls.push_back("End");
}
void DrawingTexCoord(float u, float v, float)
{
    // Stays in force for all following vertices until the next unit-0 coordinate.
    s_DrawingU = u;
    s_DrawingV = v;
}
void DrawingMultiTexCoord(int32_t unit, float u, float v, float)
{
    // Unit 0 behaves exactly like DrawingTexCoord. Any other unit is logged at once without its
    // number: unit 1 with (1, 0) gives "Corner 1,0".
    if (unit == 0)
        DrawingTexCoord(u, v, 0.0f);
    else
        s_DrawingCalls.push_back("Corner " + DrawingNumber(u) + "," + DrawingNumber(v));
}
void DrawingVertex(float x, float y, float z)
{
    // With (0, 1) set before it, a vertex at (0.5, 0, 0.1) gives "Vertex 0,1 0.5,0,0.1".
    s_DrawingCalls.push_back("Vertex " + DrawingNumber(s_DrawingU) + "," + DrawingNumber(s_DrawingV) + " " + DrawingNumber(x) +
                             "," + DrawingNumber(y) + "," + DrawingNumber(z));
}
} // namespace

std::vector<std::string>& DrawingCalls()
{
    return s_DrawingCalls;
}

int& DrawingPassCount()
{
    return s_DrawingPassCount;
}

std::string DrawingNumber(float value)
{
    char text[32];
    // Rounding noise such as 4e-7 and negative zero both print as "0"; 1/1920 prints as
    // "0.0005208".
    std::snprintf(text, sizeof(text), "%.4g", static_cast<double>(std::fabs(value) < 5e-7f ? 0.0f : value));
    return text;
}

void RegisterDrawingStandIns()
{
    VelmirAddInternalCall("KorvaEngine.RenderTexture::SetActive", reinterpret_cast<const void*>(&DrawingSetActive));
    VelmirAddInternalCall("KorvaEngine.GL::PushMatrix", reinterpret_cast<const void*>(&DrawingPush));
    VelmirAddInternalCall("KorvaEngine.GL::PopMatrix", reinterpret_cast<const void*>(&DrawingPop));
    VelmirAddInternalCall("KorvaEngine.GL::LoadIdentity", reinterpret_cast<const void*>(&DrawingIdentity));
    VelmirAddInternalCall("KorvaEngine.GL::LoadOrtho", reinterpret_cast<const void*>(&DrawingOrtho));
    VelmirAddInternalCall("KorvaEngine.GL::LoadProjectionMatrix_Injected", reinterpret_cast<const void*>(&DrawingProjection));
    VelmirAddInternalCall("KorvaEngine.GL::Begin", reinterpret_cast<const void*>(&DrawingBegin));
    VelmirAddInternalCall("KorvaEngine.GL::End", reinterpret_cast<const void*>(&DrawingEnd));
    VelmirAddInternalCall("KorvaEngine.GL::TexCoord3", reinterpret_cast<const void*>(&DrawingTexCoord));
    VelmirAddInternalCall("KorvaEngine.GL::MultiTexCoord3", reinterpret_cast<const void*>(&DrawingMultiTexCoord));
    VelmirAddInternalCall("KorvaEngine.GL::Vertex3", reinterpret_cast<const void*>(&DrawingVertex));
    VelmirAddInternalCall("KorvaEngine.Material::get_passCount", reinterpret_cast<const void*>(&DrawingPasses));
    VelmirAddInternalCall("KorvaEngine.Material::SetPass", reinterpret_cast<const void*>(&DrawingSetPass));
    // The log outlives a single test, so leftovers of an earlier one are removed here.
    s_DrawingCalls.clear();
    s_DrawingPassCount = 2;
    s_DrawingU = 0.0f;
    s_DrawingV = 0.0f;
}
} // namespace EffectsTests
