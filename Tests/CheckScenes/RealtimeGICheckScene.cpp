// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/RealtimeGICheckScene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GI/GIKitDataWriter.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Tools/DataBuilder/CheckSceneData.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/MeshAssets.h"

namespace
{
// The system's hashes: its files' names, its GUID (the scene mapping's key) and its atlas.
constexpr uint64_t kRealtimeGIRadiosityHash[2] = {0x4b6f7276615247ull, 0x1ull};
constexpr uint64_t kRealtimeGISystemGuid[2] = {0x4b6f727661474cull, 0x2ull};
// Goes only into the scene mapping's atlas record; the system's files are built without it.
constexpr uint64_t kRealtimeGIAtlasHash[2] = {0x4b6f727661414cull, 0x3ull};

Hash128 RealtimeGIHash(const uint64_t (&words)[2])
{
    Hash128 hash;
    hash.u64[0] = words[0];
    hash.u64[1] = words[1];
    return hash;
}

// The GI folder the next scene's data goes to; empty outside the check's build (a standard string: it outlives the
// engine's allocators).
std::string s_RealtimeGIFolder;

// One object that takes realtime GI. The pointers are borrowed from the scene's objects, and
// `world` is a copy taken when the receiver is collected, so a transform moved later would not be
// seen.
struct RealtimeGIReceiver
{
    Renderer* renderer;
    Mesh* mesh;
    Matrix4x4f world;
};

// One input point per output texel whose centre lies in one of the receiver's triangles (the first triangle takes a
// centre on a shared edge), placed by the triangle's realtime lightmap coordinates and `st` (its scale-offset in
// the system), with the triangle's outward normal. `covered` marks the system's texels that have their point.
void AddRealtimeGIPoints(const RealtimeGIReceiver& receiver, const Vector4f& st, std::vector<bool>& covered,
                         std::vector<gikit::InputPoint>& points)
{
    const Mesh& mesh = *receiver.mesh;
    const uint32_t vertexCount = mesh.GetVertexCount();
    std::vector<Vector3f> positions(vertexCount), normals(vertexCount);
    std::vector<float> uvs(static_cast<size_t>(vertexCount) * 2);
    mesh.ExtractVertexArray(positions.data());
    mesh.ExtractNormalArray(normals.data());
    // Reads UV channel 2 as two floats per vertex. BakeSceneRealtimeGI makes sure that the mesh
    // has this channel before a receiver gets here.
    mesh.ExtractUVArray(2, uvs.data(), 2);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh.GetAllTriangles(indices);
    // Testing t + 2 against the size skips an incomplete last triangle and copes with an empty
    // index list without unsigned wrap-around.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        Vector3f world[3];
        double x[3], y[3];
        for (int i = 0; i < 3; ++i)
        {
            const uint32_t vertex = indices[t + i];
            world[i] = receiver.world.MultiplyPoint3(positions[vertex]);
            // From the receiver's 0..1 square to texels of the system. With two receivers the
            // second has st = (0.5, 1, 0.5, 0), so its u = 0.5 lands at 0.75 of the system's
            // width.
            x[i] = (uvs[vertex * 2] * st.x + st.z) * kRealtimeGISystemWidth;
            y[i] = (uvs[vertex * 2 + 1] * st.y + st.w) * kRealtimeGISystemHeight;
        }
        // The cross product's direction depends on the winding and on mirroring scales, so the
        // first corner's vertex normal decides the side. Only the sign of the dot product counts,
        // so that normal need not have unit length.
        Vector3f normal = Normalize(Cross(world[1] - world[0], world[2] - world[0]));
        if (Dot(normal, receiver.world.MultiplyVector3(normals[indices[t]])) < 0.0f)
            normal = -normal;
        // Twice the triangle's signed area in texels. The sign is kept: dividing by it makes the
        // weights below positive inside the triangle for either winding.
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        // A triangle without area in the lightmap holds no texel centre and would make the weights
        // divide by zero.
        if (std::fabs(area) < 1e-12)
            continue;
        // The texel bounds are clamped to the system so that `covered` is never indexed outside
        // it. They may reach a texel too far; the weight test rejects those.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({x[0], x[1], x[2]}))));
        const int x1 = std::min(kRealtimeGISystemWidth - 1, static_cast<int>(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({y[0], y[1], y[2]}))));
        const int y1 = std::min(kRealtimeGISystemHeight - 1, static_cast<int>(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx)
            {
                double w[3];
                for (int i = 0; i < 3; ++i)
                {
                    const int j = (i + 1) % 3, k = (i + 2) % 3;
                    // Barycentric weight of corner i at the texel's centre; the three add up to 1.
                    // For corners (0, 0), (4, 0), (0, 4) the area is 16, and texel (0, 0) with its
                    // centre at (0.5, 0.5) gets 0.75, 0.125 and 0.125.
                    w[i] = ((x[j] - (tx + 0.5)) * (y[k] - (ty + 0.5)) - (x[k] - (tx + 0.5)) * (y[j] - (ty + 0.5))) / area;
                }
                const size_t texel = static_cast<size_t>(ty) * kRealtimeGISystemWidth + static_cast<size_t>(tx);
                // A weight of exactly 0 counts as inside, so both triangles of a shared edge
                // accept a centre on it; `covered` then keeps the second from adding another
                // point.
                if (w[0] < 0.0 || w[1] < 0.0 || w[2] < 0.0 || covered[texel])
                    continue;
                covered[texel] = true;
                // The weights found in lightmap space place the point on the triangle in world
                // space.
                const Vector3f p = world[0] * static_cast<float>(w[0]) + world[1] * static_cast<float>(w[1]) +
                                   world[2] * static_cast<float>(w[2]);
                points.push_back({{p.x, p.y, p.z}, {normal.x, normal.y, normal.z}, tx, ty});
            }
    }
}

// The sun starts at 30 degrees about x (sin 15 = 0.2588), the rotation RotateSun also sets in
// frame 0. Its culling mask is empty and the ambient light black, which leaves the GI to light the
// floor and wall; both set "m_LightProbeUsage 0", which BakeSceneRealtimeGI requires of a
// receiver.
const char kRealtimeGICheckScene[] =
    R"(# The realtime GI check: a white floor beside a red wall, lit through the GI by a rising sun.
object Main Camera
position 0 3 -3
rotation 0.25881905 0 0 0.96592583
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0.19215687 0.3019608 0.4745098 1

asset RenderSettings Lighting
property m_AmbientMode 3
property m_AmbientSkyColor 0 0 0 1

asset LightmapSettings Realtime Lighting
property m_GISettings.m_BounceScale 2
asset Mesh Cube
asset Shader Korva/Colour
asset Material Floor Material
property m_Shader Korva/Colour
colour _Color 0.8 0.8 0.8 1
asset Material Red Wall Material
property m_Shader Korva/Colour
colour _Color 0.9 0.05 0.05 1

object Floor
position 0 -0.5 2
scale 10 1 10
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Floor Material
property m_LightProbeUsage 0

object Red Wall
position 0 1.5 4.5
scale 10 3 1
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Red Wall Material
property m_LightProbeUsage 0

object Sun
rotation 0.25881905 0 0 0.96592583
component Light
property m_Type 1
property m_Lightmapping 4
property m_CullingMask.m_Bits 0
script KorvaLightingCheck.dll Korva.LightingCheck RotateSun
)";
} // namespace

// Gives each receiver a column of one GI system, records the layout in the LightmapSettings and
// the renderers, and writes the system's files. It changes the live objects and possibly their
// mesh, so it must run before they are serialized. Scenes with nothing to bake return true
// untouched; `error` is set only when it returns false.
bool BakeSceneRealtimeGI(const dynamic_array<GameObject*>& objects, dynamic_array<Object*>& assets, std::string& error)
{
    // An empty folder is the off switch: other scenes' builds pass through here unchanged.
    if (s_RealtimeGIFolder.empty())
        return true;
    LightmapSettings* settings = nullptr;
    for (Object* asset : assets)
        if (asset->Is<LightmapSettings>())
            settings = static_cast<LightmapSettings*>(asset);
    // Without settings there is nowhere to keep the scene mapping. If a scene has several, the
    // loop above picks the last.
    if (settings == nullptr)
        return true;
    std::vector<RealtimeGIReceiver> receivers;
    for (GameObject* object : objects)
    {
        Renderer* renderer = static_cast<Renderer*>(object->FindComponentOfType(TypeOf<Renderer>()));
        const MeshFilter* filter = static_cast<const MeshFilter*>(object->FindComponentOfType(TypeOf<MeshFilter>()));
        Mesh* mesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
        if (renderer == nullptr || mesh == nullptr || renderer->GetLightProbeUsage() != 0)
            continue;
        // The floor and the wall share one cube mesh: the first receiver adds the channel and the
        // second finds it there.
        if (!mesh->GetVertexData().HasChannel(kShaderChannelTexCoord2) && !AddUnitCubeLightmapUVs(*mesh, 2))
        {
            error = core::FormatString("the realtime GI receiver '%s' is not the cube", renderer->GetName()).c_str();
            return false;
        }
        receivers.push_back(
            {renderer, mesh, static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->GetLocalToWorldMatrix()});
    }
    if (receivers.empty())
        return true;

    GIKitSystemFiles files;
    files.radiosityHash = RealtimeGIHash(kRealtimeGIRadiosityHash);
    files.systemGuid = RealtimeGIHash(kRealtimeGISystemGuid);
    files.outputWidth = kRealtimeGISystemWidth;
    files.outputHeight = kRealtimeGISystemHeight;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    // The indices 0 used below for the system and its first renderer hold only when the lists
    // start empty.
    mapping.Clear();
    // The system is split into equal columns side by side: two receivers get half the width each.
    const float share = 1.0f / static_cast<float>(receivers.size());
    std::vector<bool> covered(static_cast<size_t>(kRealtimeGISystemWidth) * kRealtimeGISystemHeight, false);
    for (size_t i = 0; i < receivers.size(); ++i)
    {
        const Vector4f st(share, 1.0f, share * static_cast<float>(i), 0.0f);
        // `covered` is shared by the receivers, so a texel on the border of two columns still gets
        // one point at most.
        AddRealtimeGIPoints(receivers[i], st, covered, files.points);
        EnlightenRendererInformation info;
        info.renderer = receivers[i].renderer;
        info.dynamicLightmapSTInSystem = st;
        info.systemId = 0;
        mapping.GetRenderers().push_back(info);
        // The atlas holds the system at (0, 0): the system's 0..1 square covers width / size by height / size of it.
        RendererRenderData& data = receivers[i].renderer->GetRenderDataForWriting();
        constexpr float kAcross = static_cast<float>(kRealtimeGISystemWidth) / kRealtimeGIAtlasSize;
        constexpr float kUp = static_cast<float>(kRealtimeGISystemHeight) / kRealtimeGIAtlasSize;
        data.lightmapIndexDynamic = 0;
        // Offsets are scaled as well as sizes, because the whole system square shrinks towards the
        // atlas's origin.
        data.lightmapSTDynamic = Vector4f(st.x * kAcross, st.y * kUp, st.z * kAcross, st.w * kUp);
    }
    EnlightenSystemInformation system;
    system.rendererIndex = 0;
    // The system owns a run of the mapping's renderer list, here all of it: start 0 and length 2
    // for the floor and the wall.
    system.rendererSize = static_cast<uint32_t>(receivers.size());
    // These must be the hashes given to `files`, or the mapping would name a system other than the
    // one written.
    system.inputSystemHash = files.systemGuid;
    system.radiositySystemHash = files.radiosityHash;
    mapping.GetSystems().push_back(system);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kRealtimeGIAtlasSize;
    atlas.atlasHash = RealtimeGIHash(kRealtimeGIAtlasHash);
    mapping.GetSystemAtlases().push_back(atlas);
    // Comes after the pushes so that the index is built from the complete lists.
    mapping.RebuildRendererIndex();
    for (const GIKitFile& file : BuildGIKitSystemFiles(files))
    {
        const std::filesystem::path path = std::filesystem::path(s_RealtimeGIFolder) / file.relativePath.c_str();
        std::error_code failure;
        // A folder that already exists is no failure, so several files can share one.
        std::filesystem::create_directories(path.parent_path(), failure);
        if (failure || !WriteFileAtomically(path.string().c_str(), file.bytes.data(), file.bytes.size()))
        {
            error = "the GI file '" + path.string() + "' could not be written";
            return false;
        }
    }
    return true;
}

// The folder stays set for each later scene build until it is changed; pass an empty string to
// turn the bake off.
void SetRealtimeGIDataFolder(const std::string& folder)
{
    s_RealtimeGIFolder = folder;
}

const char* GetRealtimeGICheckSceneDescription()
{
    return kRealtimeGICheckScene;
}

bool BuildRealtimeGICheckData(const char* bundleFolder)
{
    // Set before the build, since BakeSceneRealtimeGI reads it while the scene is made; for the
    // bundle "out" the files go below "out/Data/Assets/Scenes/GI/Main".
    SetRealtimeGIDataFolder((std::filesystem::path(bundleFolder) / "Data" / "Assets/Scenes/GI/Main").string());
    const bool built = BuildCheckSceneData(bundleFolder, kRealtimeGICheckScene);
    // The result is held in `built` so that the folder is cleared after a failed build too; left
    // set, it would send a later scene's GI into this bundle.
    SetRealtimeGIDataFolder(std::string());
    return built;
}
