// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/Skybox.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/ForwardLighting.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Draws a camera's sky, either as six textured cube faces, one shader pass per face, or as a
// finely divided sphere drawn once per suitable pass. DrawSkybox saves the device matrices,
// installs a projection without a far limit and a world matrix centred on the camera, sets the sun
// and ambient values, picks the shape from the pass count and restores the matrices. The geometry
// is sent in immediate mode, and the sphere is rebuilt for each draw. Lighting has to be set
// before the passes, because SetPass takes the same shader context whose keywords it changes.
constexpr int kSkyboxFaceCount = 6;
constexpr int kSkyboxSubdivisions = 3;

// Corners c0..c3 of each face and their uvs (0, 1), (1, 1), (1, 0), (0, 0); triangles (c0, c1, c2), (c0, c2, c3).
constexpr float kSkyboxFaceCorners[kSkyboxFaceCount][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
constexpr float kSkyboxFaceUVs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
// Expands the four corners of a face into the six vertices of its two triangles; the same index
// picks position and uv.
constexpr int kSkyboxFaceOrder[6] = {0, 1, 2, 0, 2, 3};

// The halfway point of the chord lies inside the sphere, so it is pushed back out to length 1.
// Opposite points would give a zero vector with no direction; the triangles used here start with
// corners 90 degrees apart and only shrink.
Vector3f SkyboxMidpoint(const Vector3f& a, const Vector3f& b)
{
    return Normalize(a * 0.5f + b * 0.5f);
}

// Cuts triangles near the horizon into three and copies the others unchanged. `in` and `out` must
// be different arrays, since `out` is cleared before `in` is read.
void SkyboxRefineHorizon(const dynamic_array<Vector3f>& in, dynamic_array<Vector3f>& out, float threshold)
{
    out.clear();
    out.reserve(in.size() * 4);
    for (size_t i = 0; i + 2 < in.size(); i += 3)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[i + 1];
        const Vector3f& c = in[i + 2];
        // A single corner above or below the band is enough to leave the triangle whole; it is
        // split only when all three heights lie within the threshold.
        if (std::max(std::fabs(a.y), std::max(std::fabs(b.y), std::fabs(c.y))) > threshold)
        {
            out.push_back(a), out.push_back(b), out.push_back(c);
            continue;
        }
        // Split the two edges that leave the vertex o whose opposite edge is the flattest in height.
        const float ab = std::fabs(b.y - a.y), bc = std::fabs(b.y - c.y), ca = std::fabs(c.y - a.y);
        // Each assignment below is a rotation of (a, b, c), never a swap, so (o, p, q) keeps the
        // winding of the source triangle and the pieces face the same way.
        Vector3f o, p, q;
        if (ab < bc && ab < ca)
            o = c, p = a, q = b;
        else if (bc < ab && bc < ca)
            o = a, p = b, q = c;
        else
            o = b, p = c, q = a;
        const Vector3f s = SkyboxMidpoint(o, p);
        const Vector3f r = SkyboxMidpoint(o, q);
        out.push_back(o), out.push_back(s), out.push_back(r);
        // Cutting off the tip at o leaves the four-sided piece s, p, q, r. It is divided along its
        // shorter diagonal, s to q here and r to p otherwise, which avoids needlessly thin
        // triangles.
        if (SqrMagnitude(r - p) > SqrMagnitude(s - q))
        {
            out.push_back(s), out.push_back(p), out.push_back(q);
            out.push_back(r), out.push_back(s), out.push_back(q);
        }
        else
        {
            out.push_back(r), out.push_back(s), out.push_back(p);
            out.push_back(r), out.push_back(p), out.push_back(q);
        }
    }
}

// The sphere draws the sky's own passes: normal passes of light mode "Always", "Vertex" or "ForwardBase"; a shadow
// caster, deferred or additive pass of the same subshader would draw the sphere again with the wrong state.
bool DrawsSkyboxSpherePass(const Glimstack::Pass& pass)
{
    const bool skyLightMode = pass.m_LightMode == kShaderLightModeAlways || pass.m_LightMode == kShaderLightModeVertex ||
                              pass.m_LightMode == kShaderLightModeForwardBase;
    return skyLightMode && pass.m_Kind == Glimstack::kPassNormal;
}

// The sun's values and the ambient SH for the sky's shaders; no vertex lights. A reflection probe's capture gets
// no sun colour: a sun disc drawn into the probe would be reflected besides the sun's own highlight.
void SetSkyboxLighting(GfxDevice& device, ShaderKeywordSet& keywords)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    const ReflectionProbes* probes = GetReflectionProbesPtr();
    const bool capturingProbe = probes != nullptr && probes->IsRenderingProbe();
    // Probe capture removes the sun's colour but not its direction, which is still set below, so a
    // sky shader can shade by sun position during a capture.
    if (sun != nullptr && !capturingProbe)
    {
        const SharedLightData& data = sun->GetSharedLightData();
        SetBuiltinVector(device, BuiltinVectorSlot("_LightColor0"), data.finalColor.r, data.finalColor.g, data.finalColor.b,
                         data.finalColor.a);
    }
    else
        SetBuiltinVector(device, BuiltinVectorSlot("_LightColor0"), 0.0f, 0.0f, 0.0f, 0.0f);
    if (sun != nullptr)
    {
        // The light shines along its Z axis, so the negated axis points towards the sun; w 0 marks
        // a direction rather than a position. A sun shining straight down, (0, -1, 0), gives (0,
        // 1, 0, 0). The fallback without a sun equals that of an unrotated light.
        const Vector3f forward = sun->GetSharedLightData().localToWorld.GetAxisZ();
        SetBuiltinVector(device, BuiltinVectorSlot("_WorldSpaceLightPos0"), -forward.x, -forward.y, -forward.z, 0.0f);
    }
    else
        SetBuiltinVector(device, BuiltinVectorSlot("_WorldSpaceLightPos0"), 0.0f, 0.0f, -1.0f, 0.0f);
    keywords.Disable(kShaderKeywordVertexLightOn);
    SHShaderConstants sh;
    if (settings != nullptr)
        settings->GetAmbientProbeInUse().GetShaderConstants(sh);
    // One slot is looked up and the rest are reached by counting on from it, so the SH vectors
    // must occupy consecutive slots in the order of sh.vectors.
    const int first = BuiltinVectorSlot("korva_SHAr");
    for (int i = 0; i < SHShaderConstants::kCount; ++i)
        SetBuiltinVector(device, first + i, sh.vectors[i].x, sh.vectors[i].y, sh.vectors[i].z, sh.vectors[i].w);
    keywords.Disable(16); // "LIGHTPROBE_SH"
}
} // namespace

// Produces a plain triangle list with three directions per triangle and no shared vertices. The 8
// octahedron faces grow fourfold per level, to 32, 128 and then 512 triangles, or 1536 directions,
// before any horizon refinement.
void BuildSkyboxSphere(dynamic_array<Vector3f>& outDirections, bool refineHorizon)
{
    const Vector3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const Vector3f octahedron[8][3] = {{y, -z, x},  {y, x, z},  {y, z, -x},  {y, -x, -z},
                                       {-y, x, -z}, {-y, z, x}, {-y, -x, z}, {-y, -z, -x}};
    dynamic_array<Vector3f> current(kMemTempAlloc);
    current.reserve(24);
    for (const auto& triangle : octahedron)
        for (const Vector3f& corner : triangle)
            current.push_back(Normalize(corner));
    dynamic_array<Vector3f> next(kMemTempAlloc);
    for (int level = 0; level < kSkyboxSubdivisions; ++level)
    {
        next.clear();
        next.reserve(current.size() * 4);
        for (size_t i = 0; i + 2 < current.size(); i += 3)
        {
            // The three edge midpoints divide the triangle into one piece per corner and one in
            // the middle. The order in the list below keeps the winding of (a, b, c) in all four.
            const Vector3f a = current[i], b = current[i + 1], c = current[i + 2];
            const Vector3f ab = SkyboxMidpoint(a, b), ac = SkyboxMidpoint(a, c), bc = SkyboxMidpoint(b, c);
            for (const Vector3f& v : {a, ab, ac, ab, b, bc, bc, ac, ab, c, ac, bc})
                next.push_back(v);
        }
        // Makes this level's output the next level's input without copying; the stale contents
        // left in `next` are cleared before it is filled again.
        current.swap(next);
    }
    if (refineHorizon)
        for (float threshold : {0.5f, 0.25f})
        {
            SkyboxRefineHorizon(current, next, threshold);
            current.swap(next);
        }
    outDirections.assign(current.begin(), current.end());
}

// Builds a projection in which nothing is too far away. In perspective, a point at distance d in
// front of the camera gets depth (1 - epsilon) * d - nearPlane * (2 - epsilon), divided by d. That
// is -1 at the near plane and approaches 1 - epsilon as d grows, so the sky stays just short of
// the farthest depth instead of being clipped.
Matrix4x4f CalculateSkyboxProjection(const Matrix4x4f& projectionWithNear, float nearPlane, bool orthographic)
{
    // An orthographic camera would see the sky in one single direction. Starting from identity and
    // still dividing by distance gives it a perspective sky, about 90 degrees wide and high in
    // clip space.
    Matrix4x4f projection = orthographic ? Matrix4x4f::identity : projectionWithNear;
    const float epsilon = kSkyboxProjectionEpsilon;
    projection.m_Data[10] = epsilon - 1.0f;
    projection.m_Data[11] = -1.0f;
    projection.m_Data[14] = nearPlane * (epsilon - 2.0f);
    return projection;
}

bool DrawsSkyboxAsSixFaces(int passCount, uint32_t runtimeShaderFlags)
{
    // Six passes with bit 0 clear select the faces; six passes with bit 0 set, or any other pass
    // count, select the sphere.
    return passCount == kSkyboxFaceCount && (runtimeShaderFlags & 1u) == 0;
}

void DrawSkyboxFace(Material& material, int face)
{
    Shader* shader = material.GetShader();
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (runtime == nullptr || context == nullptr || runtime->GetSubShaderCount() == 0 || face < 0 || face >= kSkyboxFaceCount)
        return;
    Glimstack::SubShader& subShader = runtime->GetActiveSubShader();
    // The face number doubles as the pass index, so the count is checked before the pass is
    // fetched. A pass of another kind leaves that face undrawn.
    if (face >= subShader.GetPassCount() || subShader.GetPass(face)->m_Kind != Glimstack::kPassNormal)
        return;
    const int channels = material.SetPass(face, *context, runtime->GetActiveSubShaderIndex());
    // Must be tested before the cast below, which would turn -1 into a mask with all bits set.
    if (channels == -1)
        return;
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveTriangles, static_cast<uint32_t>(channels));
    for (int corner : kSkyboxFaceOrder)
    {
        const float* p = kSkyboxFaceCorners[face][corner];
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        device.ImmediateTexCoordAll(kSkyboxFaceUVs[corner][0], kSkyboxFaceUVs[corner][1], 0.0f);
        device.ImmediateVertex(p[0], p[1], p[2]);
    }
    device.ImmediateEnd();
}

void DrawSkyboxSphere(Material& material)
{
    Shader* shader = material.GetShader();
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (runtime == nullptr || context == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    const int subShaderIndex = runtime->GetActiveSubShaderIndex();
    Glimstack::SubShader& subShader = runtime->GetActiveSubShader();
    GfxDevice& device = GetGfxDevice();
    dynamic_array<Vector3f> sphere(kMemTempAlloc);
    // Built once per call and reused by the passes below; it lives in temporary memory that is
    // released on return.
    BuildSkyboxSphere(sphere, true);
    for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
    {
        if (!DrawsSkyboxSpherePass(*subShader.GetPass(pass)))
            continue;
        const int channels = material.SetPass(pass, *context, subShaderIndex);
        // A pass that cannot be set is skipped and the later ones still draw.
        if (channels == -1)
            continue;
        device.ImmediateBegin(kPrimitiveTriangles, static_cast<uint32_t>(channels));
        for (const Vector3f& direction : sphere)
        {
            device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
            // The sphere is centred on its own origin, so a vertex position is also the view
            // direction, and shaders can use it directly to look up the sky.
            device.ImmediateTexCoordAll(direction.x, direction.y, direction.z);
            device.ImmediateVertex(direction.x, direction.y, direction.z);
        }
        device.ImmediateEnd();
    }
}

void DrawSkybox(Material* material, Camera& camera)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    ShaderGlobalContext* context = GetShaderGlobalContext();
    // Returning here leaves the device untouched. Past this point the material and context are
    // known to be non-null, and no later return skips the restoring of the matrices.
    if (runtime == nullptr || context == nullptr || runtime->GetSubShaderCount() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    const float farPlane = camera.GetFar();
    const Vector3f position = camera.GetCameraToWorldMatrix().GetPosition();
    Matrix4x4f world;
    // With the camera at the centre, moving it never brings the sky nearer. The size of ten times
    // the far distance, 10000 for a far plane of 1000, would be cut off by the camera's own
    // projection and depends on the special one set below.
    world.SetScale(Vector3f(10.0f * farPlane, 10.0f * farPlane, 10.0f * farPlane));
    world.m_Data[12] = position.x, world.m_Data[13] = position.y, world.m_Data[14] = position.z;
    // The reduced near distance, 0.003 for a camera near of 0.3, must go into both calls below, so
    // that the camera's matrix and the rewritten depth terms agree.
    const float nearPlane = camera.GetNear() * 0.01f;
    device.SetProjectionMatrix(
        CalculateSkyboxProjection(camera.GetSkyboxProjectionMatrix(nearPlane), nearPlane, camera.GetOrthographic()));
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(world);
    SetSkyboxLighting(device, context->keywords);

    // No runtime shader of this system asks for the sphere by its flag word: the pass count decides.
    if (DrawsSkyboxAsSixFaces(runtime->GetActiveSubShader().GetPassCount(), 0))
    {
        for (int face = 0; face < kSkyboxFaceCount; ++face)
            DrawSkyboxFace(*material, face);
    }
    else
        DrawSkyboxSphere(*material);
    // Only the three matrices are put back. The sun and ambient vectors and the disabled keywords
    // keep the values set for the sky.
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}
