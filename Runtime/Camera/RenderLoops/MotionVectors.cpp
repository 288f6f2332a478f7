// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Runs the motion-vector pass for one camera. RenderMotionVectors fills a template record with
// view-projections, shader, pass and material, draws a full-screen quad for the camera's motion,
// then hands the template to DrawMotionVectorObjects. That step copies the opaque list, builds one
// record per object to redraw, sorts the records in a job and draws them in chunks through the
// device. The chunks share one MotionVectorRun, which they read but do not write, while each chunk
// has its own shader context. The material is cached between calls by instance ID. The bindings of
// the quad must be finished before the object draws start.
constexpr int kMotionVectorLightMode = 12;       // the "MOTIONVECTORS" pass type
constexpr int kMotionVectorMinPasses = 3;        // camera pass 1, camera pass 2 with depth, an object pass
constexpr int kMotionVectorTextureFormat = 13;   // two half-float channels
constexpr int kMotionVectorGraphicsFormat = 46;  // its graphics format, checked for rendering
constexpr uint32_t kMotionVectorRenderUsage = 3; // the usage bit of being rendered into
constexpr int kMotionVectorDepthBits = 24;
constexpr uint32_t kMotionVectorHideFlags = 61;

// Held as an instance ID rather than a pointer, so a material that no longer exists shows up as a
// failed lookup in MotionVectorMaterial instead of a dangling pointer.
InstanceID s_MotionVectorMaterial = kInstanceIDNone;

struct MotionVectorNames
{
    int hasLastPositionData{InternPropertyName("_HasLastPositionData")};
    int forceNoMotion{InternPropertyName("_ForceNoMotion")};
    int previousM{InternPropertyName("_PreviousM")};
    int previousVP{InternPropertyName("_PreviousVP")};
    int nonJitteredVP{InternPropertyName("_NonJitteredVP")};
    int depthBias{InternPropertyName("_MotionVectorDepthBias")};
    int stereoPreviousVP{InternPropertyName("_StereoPreviousVP")};
    int stereoNonJitteredVP{InternPropertyName("_StereoNonJitteredVP")};
    TexturePropertyName texture{InternPropertyName("_CameraMotionVectorsTexture")};
};
// The names are interned on the first call, not during static initialisation. The render jobs call
// this too; initialisation of a function-local static is thread-safe in C++.
const MotionVectorNames& GetMotionVectorNames()
{
    static const MotionVectorNames s_Names;
    return s_Names;
}

// Looks the shader up from the graphics settings on each call, so a changed setting takes effect
// at the next camera. Mode 0 means off; an ID that resolves to nothing or to an object of another
// type gives null, as does an unsupported shader.
Shader* MotionVectorShader()
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kMotionVectors);
    Object* object = setting.m_Mode != 0 ? InstanceIDToObject(setting.m_Shader.GetInstanceID()) : nullptr;
    Shader* shader = object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

// The cached material of the motion-vector shader; null when the shader has fewer than three passes.
Material* MotionVectorMaterial(Shader& shader)
{
    if (s_MotionVectorMaterial != kInstanceIDNone)
    {
        Object* cached = InstanceIDToObject(s_MotionVectorMaterial);
        // The cached material is reused only while it still belongs to the shader passed in. After
        // a change of the shader setting the ID is dropped and a new material is made below.
        if (cached != nullptr && cached->Is<Material>() && static_cast<Material*>(cached)->GetShader() == &shader)
            return static_cast<Material*>(cached);
        s_MotionVectorMaterial = kInstanceIDNone;
    }
    const Glimstack::RuntimeShader* runtime = shader.GetGlimstackShader();
    // RenderMotionVectors uses pass indices 1 and 2 without a check of its own, so this count is
    // what keeps them in range.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 ||
        runtime->GetActiveSubShader().GetPassCount() < kMotionVectorMinPasses)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kMotionVectorHideFlags);
    if (material == nullptr)
        return nullptr;
    s_MotionVectorMaterial = material->GetInstanceID();
    return material;
}

bool MatricesDiffer(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > kMotionVectorMatrixEpsilon)
            return true;
    return false;
}

// Extracts the two-bit mode from the renderer flags. With the mode in bits 10-11, flags of 0x800
// give 0x800 >> 10 = 2, kMotionVectorsForceZero. The value 3 has no enumerator;
// BuildMotionVectorRecords then treats it like kMotionVectorsObject, since it tests just for 0 and
// 2.
uint32_t MotionVectorModeOf(const RenderNode& node)
{
    return (node.renderData.rendererFlags >> kRendererFlagMotionVectorsShift) & 3u;
}

// Single-pass stereo draws both eyes at once: the matrices go to the shaders as two-element arrays.
bool MotionVectorsForBothEyes()
{
    return GetGfxDevice().GetDeviceFlags().singlePassStereo != 0;
}

// The eye a stereo camera drawn eye by eye is drawing now.
int MotionVectorActiveEye()
{
    return GetGfxDevice().GetDeviceFlags().stereoActiveEye == kStereoscopicEyeRight ? 1 : 0;
}

// The view-projections of the template into the sheet: both eyes' arrays under single-pass stereo, else one pair.
void SetMotionVectorMatrices(ShaderPropertySheet& sheet, const MotionVectorObjectData& record, bool bothEyes)
{
    const MotionVectorNames& names = GetMotionVectorNames();
    if (bothEyes)
    {
        sheet.SetArray(names.stereoNonJitteredVP, kShaderPropMatrix, record.stereoNonJitteredViewProjection, 2);
        sheet.SetArray(names.stereoPreviousVP, kShaderPropMatrix, record.stereoPreviousViewProjection, 2);
    }
    else
    {
        sheet.SetMatrix(names.nonJitteredVP, record.nonJitteredViewProjection.m_Data);
        sheet.SetMatrix(names.previousVP, record.previousViewProjection.m_Data);
    }
}

// Takes the sign and the upper seven exponent bits of an IEEE float, so for positive distances one
// bucket spans a factor of four. 2.0 is 0x40000000 and 7.9 also starts with 0x40, while 1.0 is
// 0x3F800000 and 8.0 is 0x41000000, so they fall into the neighbouring buckets.
uint32_t DistanceTopByte(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits >> 24;
}

// One pass execution: the records, the copied opaque list, the drawing state shared with the jobs.
struct MotionVectorRun : GfxAsyncCommandArg
{
    MotionVectorRun() : objects(kMemTempJobAlloc), records(kMemTempJobAlloc) {}
    // Gives back the reference taken in DrawMotionVectorObjects. The run must therefore outlive
    // every job that reads visibleNodes through the context.
    ~MotionVectorRun() override
    {
        if (context != nullptr)
            context->Release();
    }

    RenderLoopContext* context = nullptr; // +1 ref while the run lives
    // A copy in the original list order. Sorting moves the records and never this array, so each
    // record's objectIndex stays valid.
    dynamic_array<RenderObjectData> objects;
    dynamic_array<MotionVectorObjectData> records;
    // Signalled when the records are in draw order; the render jobs depend on it.
    JobFence sortFence;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    float depthBias = 0.0f;
    bool dynamicBatching = false;
    // Read from the device once, before the jobs start, so all chunks pick the same set of
    // matrices.
    bool bothEyes = false; // single-pass stereo: the records carry both eyes' matrices
};

// One chunk's job argument: the half-open record range [start, end) and a private copy of the
// global shader state, which lets chunks set per-object properties in parallel.
struct MotionVectorScratch : GfxAsyncCommandArg
{
    ShaderGlobalContext shaderContext;
    uint32_t start = 0;
    uint32_t end = 0;
};

// Reorders run.records in place. Nothing else may read the record contents until sortFence has
// completed, though their number does not change.
void SortMotionVectorRecordsJob(void* userData)
{
    auto& run = *static_cast<MotionVectorRun*>(userData);
    const RenderNode* nodes = run.context->visibleNodes;
    std::sort(run.records.begin(), run.records.end(),
              [&run, nodes](const MotionVectorObjectData& a, const MotionVectorObjectData& b)
              { return MotionVectorObjectSorter(run.objects, nodes, a, b); });
}

void MotionVectorRenderLoopJob(GfxAsyncCommandArg* argument, void* userData)
{
    auto& scratch = *static_cast<MotionVectorScratch*>(argument);
    auto& run = *static_cast<MotionVectorRun*>(userData);
    GfxDevice& device = *scratch.m_Device;
    const RenderNode* nodes = run.context->visibleNodes;
    const MotionVectorNames& names = GetMotionVectorNames();
    ShaderPropertySheet& properties = scratch.shaderContext.properties;
    device.SetViewMatrix(run.worldToCamera);
    DrawBatcher batcher(device, nodes, run.dynamicBatching, false, true);
    for (uint32_t index = scratch.start; index < scratch.end; ++index)
    {
        // Emits the previous object's draw before any state changes. The previous matrices and
        // flags below differ per object, so a draw still pending here would otherwise pick up the
        // next object's values.
        batcher.Flush();
        const MotionVectorObjectData& record = run.records[index];
        const RenderObjectData& object = run.objects[static_cast<size_t>(record.objectIndex)];
        const RenderNode& node = nodes[object.nodeIndex];
        // An object with its own motion-vector pass can have a material slot without shared
        // material data, which leaves this null; such an object is left out.
        if (record.materialData == nullptr || record.pass == nullptr)
            continue;
        SetLODFadeDirect(device, scratch.shaderContext.keywords, node.lodFade);
        SetWindingSign(device, (node.transformType & 4) != 0);
        // Tells the shader whether the mesh carries last frame's positions, in which case vertices
        // can move even though the object's matrix did not.
        properties.SetFloat(names.hasLastPositionData,
                            (node.renderData.rendererFlags & kRendererFlagKeepsLastFramePositions) != 0 ? 1.0f : 0.0f);
        properties.SetFloat(names.forceNoMotion, MotionVectorModeOf(node) == kMotionVectorsForceZero ? 1.0f : 0.0f);
        properties.SetFloat(names.depthBias, run.depthBias);
        // These properties have to be in the sheet before ApplyShaderPass is called with this
        // shader context.
        SetMotionVectorMatrices(properties, record, run.bothEyes);
        properties.SetMatrix(names.previousM, record.previousObjectToWorld.m_Data);
        batcher.ApplyShaderPass(scratch.shaderContext, *record.materialData, record.shader, *record.pass, record.passIndex,
                                !run.dynamicBatching);
        batcher.AddDraw(object.nodeIndex, object.subMeshIndex);
    }
    // The loop flushes at its start, so the last object of the chunk is still pending here.
    batcher.Flush();
}

// The object half: records for the moving opaque objects, sorted by a job, drawn in chunks of at least 128.
void DrawMotionVectorObjects(RenderLoopContext& context, const MotionVectorObjectData& templateRecord,
                             ShaderGlobalContext& globals)
{
    // Freed through ReleaseAsyncCommandArg at the end, not with delete, because the device also
    // receives it as the jobs' user data.
    auto* run = new MotionVectorRun();
    context.AddRef();
    run->context = &context;
    run->worldToCamera = context.camera->GetWorldToCameraMatrix();
    const BuildSettings* build = GetBuildSettingsPtr();
    run->dynamicBatching = build != nullptr && build->IsDynamicBatchingEnabled();
    // The bias is non-zero only when dynamic batching is enabled, and it then applies to every
    // object of the pass, batched or not.
    run->depthBias = run->dynamicBatching ? -0.001f : 0.0f;
    run->bothEyes = MotionVectorsForBothEyes();
    run->objects = context.opaqueObjects;
    // Each object yields at most one record, so this capacity is enough and the appends never
    // reallocate.
    run->records.reserve(run->objects.size());
    BuildMotionVectorRecords(context.visibleNodes, run->objects, templateRecord, run->records);
    if (IsJobQueueCreated())
        ScheduleJob(&run->sortFence, &SortMotionVectorRecordsJob, run);
    else
        SortMotionVectorRecordsJob(run);

    GfxDevice& device = GetGfxDevice();
    // The sort job may still be running. Reading the size is fine because sorting only permutes
    // the records; their contents must not be touched here.
    const uint32_t recordCount = static_cast<uint32_t>(run->records.size());
    const int workers = IsJobQueueCreated() ? GetJobQueueWorkerCount() : 1;
    const uint32_t jobCount = static_cast<uint32_t>(std::max(1, workers));
    // The + 1 keeps the number of chunks at or below jobCount, and the floor of 128 avoids tiny
    // jobs. With 4 workers, 1000 records give 1000 / 4 + 1 = 251 and four chunks, the last one 753
    // to 1000; 300 records give 76, raised to 128, so three chunks.
    const uint32_t chunk = std::max<uint32_t>(128, recordCount / jobCount + 1);
    dynamic_array<GfxAsyncCommandArg*> scratches(kMemTempJobAlloc);
    for (uint32_t start = 0; start < recordCount; start += chunk)
    {
        auto* scratch = new MotionVectorScratch();
        scratch->shaderContext.CopyFrom(globals);
        scratch->start = start;
        scratch->end = std::min(recordCount, start + chunk);
        scratches.push_back(scratch);
    }
    if (!scratches.empty())
        device.ExecuteAsync(static_cast<int>(scratches.size()), &MotionVectorRenderLoopJob, scratches.data(), run,
                            &run->sortFence);
    // Needed even when there were no records: no draw job was issued then, but the scheduled sort
    // job still uses the run that is released below.
    SyncFence(run->sortFence);
    for (GfxAsyncCommandArg* scratch : scratches)
        device.ReleaseAsyncCommandArg(scratch);
    device.ReleaseAsyncCommandArg(run);
}
} // namespace

// Writes outIndex only on success, so a caller's initial -1 survives a null result. The search
// covers the active subshader alone; a matching pass in another subshader is not found.
Glimstack::Pass* FindMotionVectorPass(Shader* shader, int* outIndex)
{
    Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    Glimstack::SubShader& subShader = runtime->GetActiveSubShader();
    const int index = subShader.FindPassByLightMode(kShaderTagLightModeNames[kMotionVectorLightMode]);
    if (index < 0)
        return nullptr;
    *outIndex = index;
    return subShader.GetPass(index);
}

// Appends without clearing `out`. Each record starts as a copy of the template and so carries this
// frame's view-projections along with the default material and pass. The material data pointers
// are borrowed: no reference is taken here.
void BuildMotionVectorRecords(const RenderNode* nodes, const dynamic_array<RenderObjectData>& objects,
                              const MotionVectorObjectData& templateRecord, dynamic_array<MotionVectorObjectData>& out)
{
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& object = objects[i];
        const RenderNode& node = nodes[object.nodeIndex];
        const uint32_t mode = MotionVectorModeOf(node);
        // Camera mode wins over everything below, even for an object that moved or whose shader
        // has its own motion-vector pass.
        if (mode == kMotionVectorsCamera)
            continue;
        int ownPassIndex = -1;
        Glimstack::Pass* ownPass = FindMotionVectorPass(object.shader, &ownPassIndex);
        // One reason is enough. A static object in object mode with no own pass and no kept
        // positions is skipped, leaving the camera's motion in its pixels; the same object in
        // force-zero mode is redrawn so that its shader sees `_ForceNoMotion` as 1.
        const bool include = (node.renderData.rendererFlags & kRendererFlagKeepsLastFramePositions) != 0 || ownPass != nullptr ||
                             MatricesDiffer(node.worldMatrix, node.previousWorldMatrix) || mode == kMotionVectorsForceZero;
        if (!include)
            continue;
        MotionVectorObjectData record = templateRecord;
        record.objectIndex = static_cast<int32_t>(i);
        if (ownPass != nullptr)
        {
            // Material data, shader, pass and index are replaced together, because the pass index
            // is meaningful only for the shader it was found in.
            record.materialData = node.materials[object.GetMaterialSlot()].sharedMaterialData;
            record.shader = object.shader;
            record.pass = ownPass;
            record.passIndex = ownPassIndex;
        }
        record.previousObjectToWorld = node.previousWorldMatrix;
        out.push_back(record);
    }
}

// Coarse distance runs near to far, but inside one bucket the farther object comes first.
// Distances 1, 3 and 7 with otherwise equal keys draw as 1, 7, 3: 1 has top byte 0x3F, while 3 and
// 7 share 0x40.
bool MotionVectorObjectSorter(const dynamic_array<RenderObjectData>& objects, const RenderNode* nodes,
                              const MotionVectorObjectData& a, const MotionVectorObjectData& b)
{
    const RenderObjectData& oa = objects[static_cast<size_t>(a.objectIndex)];
    const RenderObjectData& ob = objects[static_cast<size_t>(b.objectIndex)];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.queueIndex != ob.queueIndex)
        return oa.queueIndex < ob.queueIndex;
    if (DistanceTopByte(oa.sortDistance) != DistanceTopByte(ob.sortDistance))
        return DistanceTopByte(oa.sortDistance) < DistanceTopByte(ob.sortDistance);
    // Objects of one static batch (the same combined mesh) follow each other.
    if (oa.instancingKey != ob.instancingKey)
        return oa.instancingKey > ob.instancingKey;
    if (oa.sortDistance != ob.sortDistance)
        return oa.sortDistance > ob.sortDistance;
    const uint16_t la = nodes[oa.nodeIndex].renderData.lightmapIndexDynamic;
    const uint16_t lb = nodes[ob.nodeIndex].renderData.lightmapIndexDynamic;
    if (la != lb)
        return la > lb;
    // The index is unique per record, so no two records compare equal and the order is the same on
    // every run although std::sort is not stable.
    return a.objectIndex < b.objectIndex;
}

bool SupportsMotionVectors()
{
    return MotionVectorShader() != nullptr &&
           GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(kMotionVectorGraphicsFormat), kMotionVectorRenderUsage,
                                               0);
}

// The projection is converted in place to the device's conventions first and then multiplied by
// the view, so the product takes world positions straight to device clip space.
Matrix4x4f CalculateNonJitteredViewProjection(const Camera& camera)
{
    Matrix4x4f projection = camera.GetNonJitteredProjection();
    const bool reversed = GetGraphicsCaps().usesReverseZ != 0;
    GetGfxDevice().CalculateDeviceProjectionMatrix(projection, reversed, !reversed);
    return MatrixProduct(projection, camera.GetWorldToCameraMatrix());
}

Matrix4x4f CalculateNonJitteredViewProjection(const Camera& camera, int eye)
{
    Matrix4x4f projection = camera.GetStereoNonJitteredProjection(eye);
    const bool reversed = GetGraphicsCaps().usesReverseZ != 0;
    GetGfxDevice().CalculateDeviceProjectionMatrix(projection, reversed, !reversed);
    return MatrixProduct(projection, camera.GetStereoViewMatrix(eye));
}

// Fills just one of the two sets of fields: the stereo arrays under single-pass stereo, otherwise
// the single pair. The other set keeps its identity defaults, so consumers have to choose by the
// same device flag, as SetMotionVectorMatrices does through its bothEyes argument.
void PrepareMotionVectorMatrices(const Camera& camera, MotionVectorObjectData& templateRecord)
{
    if (MotionVectorsForBothEyes())
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            templateRecord.stereoPreviousViewProjection[eye] = camera.GetStereoPreviousViewProjectionMatrix(eye);
            templateRecord.stereoNonJitteredViewProjection[eye] = CalculateNonJitteredViewProjection(camera, eye);
        }
    }
    else if (camera.GetStereoEnabled())
    {
        // Only the eye being drawn is prepared, so the device's active eye has to be set before
        // the pass runs.
        const int eye = MotionVectorActiveEye();
        templateRecord.previousViewProjection = camera.GetStereoPreviousViewProjectionMatrix(eye);
        templateRecord.nonJitteredViewProjection = CalculateNonJitteredViewProjection(camera, eye);
    }
    else
    {
        templateRecord.previousViewProjection = camera.GetPreviousViewProjectionMatrix();
        templateRecord.nonJitteredViewProjection = CalculateNonJitteredViewProjection(camera);
    }
}

void StoreMotionVectorMatrices(Camera& camera, const MotionVectorObjectData& templateRecord)
{
    if (MotionVectorsForBothEyes())
    {
        for (int eye = 0; eye < 2; ++eye)
            camera.SetStereoNonJitteredViewProjection(eye, templateRecord.stereoNonJitteredViewProjection[eye]);
    }
    else if (camera.GetStereoEnabled())
        camera.SetStereoNonJitteredViewProjection(MotionVectorActiveEye(), templateRecord.nonJitteredViewProjection);
    else
        StoreMotionVectorMatrices(camera, templateRecord);
}

void RenderMotionVectors(RenderLoopContext& context)
{
    Camera& camera = *context.camera;
    const uint32_t needed = kDepthTextureDepth | kDepthTextureMotionVectors;
    // Both bits are required: a camera that asks for depth alone, or for motion vectors alone,
    // leaves here before anything is allocated or bound.
    if ((camera.GetDepthTextureMode() & needed) != needed || !SupportsMotionVectors())
        return;
    Shader* shader = MotionVectorShader();
    Material* material = shader != nullptr ? MotionVectorMaterial(*shader) : nullptr;
    ShaderGlobalContext* globals = GetShaderGlobalContext();
    if (material == nullptr || globals == nullptr)
        return;
    MotionVectorObjectData templateRecord;
    PrepareMotionVectorMatrices(camera, templateRecord);
    // Done before the material data is acquired, so this early return has nothing to release.
    templateRecord.pass = FindMotionVectorPass(shader, &templateRecord.passIndex);
    if (templateRecord.pass == nullptr)
        return;
    // This holds a reference that each later exit must release: the failed texture below and the
    // normal end after the object draws.
    SharedMaterialData* materialData = material->AcquireSharedMaterialData();
    if (materialData == nullptr)
        return;
    templateRecord.materialData = materialData;
    templateRecord.shader = shader;

    // A multisampled target cannot lend its depth buffer to a single-sampled motion texture.
    RenderTexture* target = camera.GetCurrentTargetRenderTexture();
    // A null target, meaning the back buffer, also needs an own depth buffer. When this is false
    // the target is known to be non-null, which the depth selection below relies on.
    const bool ownDepth = target == nullptr || target->GetAntiAliasing() >= 2;
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* texture =
        camera.AcquireMotionVectorsTexture(pool, ownDepth ? kMotionVectorDepthBits : 0, kMotionVectorTextureFormat);
    if (texture == nullptr)
    {
        materialData->Release();
        return;
    }
    // A camera drawing into explicit target buffers keeps its explicit depth buffer for the pass.
    const bool explicitBuffers = camera.RendersIntoExplicitTargetBuffers();
    RenderSurfaceBase* color = texture->GetColorSurface();
    // Explicit buffers take precedence, then the texture's own depth, then the target's. The last
    // case allocated the texture with 0 depth bits, so the target's depth is the one to bind.
    RenderSurfaceBase* depth = explicitBuffers ? camera.GetTargetDepthBuffer()
                               : ownDepth      ? texture->GetDepthSurface()
                                               : target->GetDepthSurface();
    RenderTexture::SetActiveSurfaces(1, &color, depth, texture, 0, -1, 0, 0);

    GfxDevice& device = GetGfxDevice();
    const MotionVectorNames& names = GetMotionVectorNames();
    {
        // The inner block ends this object's life before the object draws, keeping the
        // orthographic setup to the quad. The jobs set the view matrix themselves but no
        // projection.
        DeviceViewProjMatricesState matrices(device);
        LoadOrthoMatrices(device, 0.0f, camera.GetFar());
        const bool bothEyes = MotionVectorsForBothEyes();
        if (bothEyes)
        {
            // Passes the first element's data with a count of 2, which relies on the two eye
            // matrices lying contiguously in the array.
            material->SetMatrixArray(names.stereoPreviousVP, templateRecord.stereoPreviousViewProjection[0].m_Data, 2);
            material->SetMatrixArray(names.stereoNonJitteredVP, templateRecord.stereoNonJitteredViewProjection[0].m_Data, 2);
        }
        else
        {
            material->SetMatrix(names.previousVP, templateRecord.previousViewProjection.m_Data);
            material->SetMatrix(names.nonJitteredVP, templateRecord.nonJitteredViewProjection.m_Data);
        }
        // The active subshader's pass, as the objects' template pass is (subshader -1 applies nothing).
        const int channels = material->SetPass(ownDepth ? 2 : 1, *globals, shader->GetActiveSubShaderIndex());
        if (channels != -1)
        {
            // Under single-pass stereo the quad is drawn once per eye, each while that eye is the active one.
            const StereoscopicEye activeEye = device.GetDeviceFlags().stereoActiveEye;
            for (int eye = 0; eye < (bothEyes ? 2 : 1); ++eye)
            {
                if (bothEyes)
                    device.SetStereoActiveEye(static_cast<StereoscopicEye>(eye));
                // Puts the quad at the near plane distance, within the orthographic range from 0
                // to far. With near 0.3 and far 1000, z is -0.3. The corners and their texture
                // coordinates both run from 0 to 1.
                const float z = -camera.GetNear();
                device.ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
                device.ImmediateTexCoordAll(0.0f, 0.0f, 0.0f);
                device.ImmediateVertex(0.0f, 0.0f, z);
                device.ImmediateTexCoordAll(0.0f, 1.0f, 0.0f);
                device.ImmediateVertex(0.0f, 1.0f, z);
                device.ImmediateTexCoordAll(1.0f, 1.0f, 0.0f);
                device.ImmediateVertex(1.0f, 1.0f, z);
                device.ImmediateTexCoordAll(1.0f, 0.0f, 0.0f);
                device.ImmediateVertex(1.0f, 0.0f, z);
                device.ImmediateEnd();
            }
            // The loop leaves the right eye active, so the eye found at the start is put back for
            // the drawing that follows.
            if (bothEyes)
                device.SetStereoActiveEye(activeEye);
        }
    }

    DrawMotionVectorObjects(context, templateRecord, *globals);
    // Records without an own pass point at this material data, so the reference is kept until the
    // object draws have been issued.
    materialData->Release();

    if (explicitBuffers)
    {
        // SetActive alone would not name the camera's explicit depth buffer, so colour and depth
        // are bound again one by one. Without a target texture the colour is the back buffer's.
        RenderSurfaceBase* targetColor = target != nullptr ? target->GetColorSurface() : device.GetBackBufferColorSurface();
        RenderTexture::SetActiveSurfaces(1, &targetColor, depth, target, 0, -1, 0, 0);
    }
    else
        RenderTexture::SetActive(target, 0, -1, 0, 0);
    // Published after the camera's target is bound again, so the texture is no longer a render
    // target when later shaders sample it.
    globals->properties.SetTexture(names.texture, texture);
    camera.SetNonJitteredViewProjection(templateRecord.nonJitteredViewProjection);
}

void ClearMotionVectorMaterial()
{
    // Drops the ID and leaves the material object itself alone; the next pass that needs a
    // material creates a new one.
    s_MotionVectorMaterial = kInstanceIDNone;
}
