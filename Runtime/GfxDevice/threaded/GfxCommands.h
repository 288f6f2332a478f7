// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The vocabulary of the graphics command stream: one id per device operation the client records, the control
// commands, and per id whether writing it publishes at once, waits for the worker, or makes the recording it lands
// in non-reusable. Ids 10001..10208; the gaps are unassigned and the worker treats them as a broken stream.
#pragma once

#include <cstdint>

enum GfxCommand : uint32_t
{
    kGfxCmd_InvalidateState = 10001,
    kGfxCmd_SetDeviceSetting = 10002,
    kGfxCmd_Clear = 10003,
    kGfxCmd_SetGlobalInvertCulling = 10004,
    kGfxCmd_SetForceCullMode = 10005,
    kGfxCmd_SetInvertProjectionMatrix = 10006,
    kGfxCmd_BlendBarrier = 10007,
    kGfxCmd_CreateBlendState = 10008,
    kGfxCmd_CreateDepthState = 10009,
    kGfxCmd_CreateStencilState = 10010,
    kGfxCmd_CreateRasterState = 10011,
    kGfxCmd_SetBlendState = 10012,
    kGfxCmd_SetDepthState = 10013,
    kGfxCmd_SetStencilState = 10014,
    kGfxCmd_SetRasterState = 10015,
    kGfxCmd_SetSRGBWrite = 10016,
    kGfxCmd_SetWorldMatrix = 10017,
    kGfxCmd_SetViewMatrix = 10018,
    kGfxCmd_SetProjectionMatrix = 10019,
    kGfxCmd_UpdateViewProjectionMatrix = 10020,
    kGfxCmd_SetStereoMatrix = 10021,
    kGfxCmd_RecomputeStereoViewProjection = 10022,
    kGfxCmd_SetStereoActiveEye = 10023,
    kGfxCmd_SaveStereoConstants = 10024,
    kGfxCmd_RestoreStereoConstants = 10025,
    kGfxCmd_SetObjectInvertCulling = 10026,
    kGfxCmd_SetViewport = 10027,
    kGfxCmd_SetStereoViewport = 10028,
    kGfxCmd_SetStereoScissorRects = 10029,
    kGfxCmd_SetScissorRect = 10030,
    kGfxCmd_DisableScissor = 10031,
    kGfxCmd_SetTextures = 10032,
    kGfxCmd_SetSamplers = 10033,
    kGfxCmd_SetTextureParams = 10034,
    kGfxCmd_ApplyShaderProperties = 10035,
    kGfxCmd_ApplyShaderPropertiesCopy = 10036,
    kGfxCmd_SetShaders = 10037,
    kGfxCmd_DestroySubProgram = 10038,
    kGfxCmd_UpdateConstantBuffer = 10039,
    kGfxCmd_BindConstantBuffers = 10040,
    kGfxCmd_UpdateConstantBuffersFromData = 10041,
    kGfxCmd_SetStereoParameters = 10042,
    kGfxCmd_FinishAllBufferFillJobs = 10043,
    kGfxCmd_FinishFrameFillJobsAndFences = 10044,
    kGfxCmd_FinishBufferFillJob = 10045,
    kGfxCmd_ScheduleBufferFillJobs = 10046,
    kGfxCmd_ScheduleBufferFillJobsWithCallback = 10047,
    kGfxCmd_ScheduleBufferFillJobsWithCallbacks = 10048,
    // 10049: not assigned
    kGfxCmd_BeginDynamicBatching = 10050,
    kGfxCmd_AppendDynamicBatchMesh = 10051,
    kGfxCmd_EndDynamicBatching = 10052,
    kGfxCmd_RecordSetPassCall = 10053,
    kGfxCmd_ReleaseSharedMeshData = 10054,
    kGfxCmd_ReleaseSharedTextureData = 10055,
    kGfxCmd_ReleaseAsyncCommandArg = 10056,
    kGfxCmd_NotifySkinPoseBuffer = 10057,
    kGfxCmd_DeleteGPUSkinPoseBuffer = 10058,
    kGfxCmd_UpdateSkinPoseBuffer = 10059,
    kGfxCmd_SkinOnGPU = 10060,
    kGfxCmd_UpdateSkinPoseBufferCompute = 10061,
    kGfxCmd_CreateColorRenderSurfacePlatform = 10062,
    kGfxCmd_CreateDepthRenderSurfacePlatform = 10063,
    kGfxCmd_SetColorSurfaceOption = 10064,
    kGfxCmd_SetDepthSurfaceOption = 10065,
    kGfxCmd_SetColorSurfaceSampling = 10066,
    kGfxCmd_SetDepthSurfaceSampling = 10067,
    kGfxCmd_ScaleRenderSurface = 10068,
    kGfxCmd_RefreshRenderSurfaceTexture = 10069,
    kGfxCmd_DestroyRenderSurfacePlatform = 10070,
    kGfxCmd_UpdateScalableBufferScale = 10071,
    kGfxCmd_DiscardContents = 10072,
    kGfxCmd_SetRenderTargets = 10073,
    kGfxCmd_ResolveColorSurface = 10074,
    kGfxCmd_ResolveDepthIntoTexture = 10075,
    kGfxCmd_SetBackBufferColorDepthSurface = 10076,
    kGfxCmd_SetRenderSurfaceFlags = 10077,
    kGfxCmd_GenerateMips = 10078,
    kGfxCmd_RegisterNativeTexture = 10079,
    kGfxCmd_UnregisterNativeTexture = 10080,
    kGfxCmd_UploadTexture2D = 10081,
    kGfxCmd_UploadTextureSubData2D = 10082,
    kGfxCmd_UploadTextureCube = 10083,
    kGfxCmd_UploadTexture3D = 10084,
    kGfxCmd_UploadTexture2DArray = 10085,
    kGfxCmd_UploadTextureCubeArray = 10086,
    kGfxCmd_DeleteTexture = 10087,
    kGfxCmd_CreateSparseTexture = 10088,
    kGfxCmd_UploadSparseTextureTile = 10089,
    kGfxCmd_CopyTexture = 10090,
    kGfxCmd_CopyTextureElement = 10091,
    kGfxCmd_CopyTextureRegion = 10092,
    kGfxCmd_BeginFrame = 10093,
    kGfxCmd_EndFrame = 10094,
    kGfxCmd_PresentFrame = 10095,
    kGfxCmd_Reserved10096 = 10096, // known to the worker, emitted by nothing
    kGfxCmd_FlushCommands = 10097,
    kGfxCmd_FinishRendering = 10098,
    kGfxCmd_InsertCPUFence = 10099,
    kGfxCmd_ImmediateVertex = 10100,
    kGfxCmd_ImmediateNormal = 10101,
    kGfxCmd_ImmediateColor = 10102,
    kGfxCmd_ImmediateTexCoordAll = 10103,
    kGfxCmd_ImmediateTexCoord = 10104,
    kGfxCmd_ImmediateBegin = 10105,
    kGfxCmd_ImmediateEnd = 10106,
    kGfxCmd_CaptureScreenshot = 10107,
    kGfxCmd_ReadbackImage = 10108,
    kGfxCmd_GrabIntoRenderTexture = 10109,
    kGfxCmd_UpdateBackBuffer = 10110,
    kGfxCmd_ResetFrameStats = 10111,
    kGfxCmd_BeginFrameStats = 10112,
    kGfxCmd_EndFrameStats = 10113,
    kGfxCmd_SaveDrawStats = 10114,
    kGfxCmd_RestoreDrawStats = 10115,
    kGfxCmd_SyncFrameStats = 10116,
    kGfxCmd_SetGlobalDepthBias = 10117,
    kGfxCmd_SetWireframe = 10118,
    kGfxCmd_Quit = 10119,
    kGfxCmd_InitializeBuffer = 10120,
    kGfxCmd_DeleteBuffer = 10121,
    kGfxCmd_UpdateBuffer = 10122,
    kGfxCmd_EndBufferWrite = 10123,
    kGfxCmd_DrawBatch = 10124,
    // 10125: not assigned
    kGfxCmd_DrawBuffers = 10126,
    kGfxCmd_DrawBuffersIndirect = 10127,
    kGfxCmd_DynamicVBOReleaseChunk = 10128,
    kGfxCmd_DynamicVBODrawChunk = 10129,
    kGfxCmd_AdvanceDynamicVBOFrame = 10130,
    kGfxCmd_CallDisplayList = 10131,
    kGfxCmd_EndDisplayList = 10132,
    // 10133: not assigned
    // 10134: not assigned
    // 10135: not assigned
    // 10136: not assigned
    // 10137: not assigned
    // 10138: not assigned
    // 10139: not assigned
    // 10140: not assigned
    kGfxCmd_AllocRenderSurface = 10141,
    kGfxCmd_CopyRenderSurfaceDesc = 10142,
    kGfxCmd_DeallocRenderSurface = 10143,
    kGfxCmd_ReleaseThreadOwnership = 10144,
    kGfxCmd_AcquireThreadOwnership = 10145,
    // 10146: not assigned
    // 10147: not assigned
    // 10148: not assigned
    // 10149: not assigned
    // 10150: not assigned
    // 10151: not assigned
    // 10152: not assigned
    // 10153: not assigned
    // 10154: not assigned
    // 10155: not assigned
    kGfxCmd_SendRenderEventToPlugins = 10156,
    kGfxCmd_IssuePluginTextureUpdate = 10157,
    kGfxCmd_IssuePluginEvent = 10158,
    kGfxCmd_IssuePluginEventAndData = 10159,
    kGfxCmd_IssuePluginCallback = 10160,
    kGfxCmd_SetComputeBufferData = 10161,
    kGfxCmd_GetComputeBufferData = 10162,
    kGfxCmd_SetComputeBufferCounterValue = 10163,
    kGfxCmd_CopyComputeBufferCount = 10164,
    kGfxCmd_CreateAsyncReadbackData = 10165,
    kGfxCmd_DeleteAsyncReadbackData = 10166,
    kGfxCmd_SubmitAsyncReadback = 10167,
    kGfxCmd_UpdateAsyncReadbackData = 10168,
    kGfxCmd_SetRandomWriteTargetTexture = 10169,
    kGfxCmd_SetRandomWriteTargetBuffer = 10170,
    kGfxCmd_ClearRandomWriteTargets = 10171,
    kGfxCmd_CreateComputeProgram = 10172,
    kGfxCmd_DestroyComputeProgram = 10173,
    kGfxCmd_ResolveComputeProgramResources = 10174,
    kGfxCmd_CreateComputeConstantBuffers = 10175,
    kGfxCmd_DestroyComputeConstantBuffers = 10176,
    kGfxCmd_UpdateComputeConstantBuffers = 10177,
    kGfxCmd_SetActiveComputeProgram = 10178,
    kGfxCmd_UpdateComputeResources = 10179,
    kGfxCmd_DispatchComputeProgram = 10180,
    kGfxCmd_DispatchComputeProgramIndirect = 10181,
    kGfxCmd_DrawNullGeometry = 10182,
    kGfxCmd_DrawNullGeometryIndirect = 10183,
    kGfxCmd_DrawIndexedNullGeometry = 10184,
    kGfxCmd_DrawIndexedNullGeometryIndirect = 10185,
    // 10186: not assigned
    kGfxCmd_DestroyGpuProgram = 10187,
    kGfxCmd_SetStereoDisplayTarget = 10188,
    kGfxCmd_ResetDisplayTarget = 10189,
    kGfxCmd_SetSinglePassStereo = 10190,
    kGfxCmd_SetXRDisplaySetting = 10191,
    kGfxCmd_BeginRenderPass = 10192,
    kGfxCmd_NextSubPass = 10193,
    kGfxCmd_EndRenderPass = 10194,
    kGfxCmd_Reserved10195 = 10195, // known to the worker, emitted by nothing
    kGfxCmd_Reserved10196 = 10196, // known to the worker, emitted by nothing
    kGfxCmd_Reserved10197 = 10197, // known to the worker, emitted by nothing
    kGfxCmd_CreateGpuProgram = 10198,
    kGfxCmd_SetTextureName = 10199,
    kGfxCmd_SetRenderSurfaceName = 10200,
    kGfxCmd_SetBufferName = 10201,
    kGfxCmd_SetGpuProgramName = 10202,
    kGfxCmd_SetCurrentDisplay = 10203,
    kGfxCmd_AsyncResourceUploadUpdate = 10204,
    kGfxCmd_SyncAsyncResourceUpload = 10205,
    kGfxCmd_NotifyCommandBufferExecution = 10206,
    kGfxCmd_InsertGPUFence = 10207,
    kGfxCmd_WaitOnGPUFence = 10208,
};

constexpr uint32_t kGfxCommandFirst = 10001;
constexpr uint32_t kGfxCommandLast = 10208;
constexpr uint32_t kGfxCommandCount = kGfxCommandLast - kGfxCommandFirst + 1;

// How a command travels. A synchronous command is also published; reserved and unassigned ids have no writer.
enum GfxCommandFlags : uint8_t
{
    kGfxCmdP = 1 << 0,                 // published (and a waiting reader woken) right after being written
    kGfxCmdSync = (1 << 1) | kGfxCmdP, // the writer then blocks until the worker has executed it
    kGfxCmdNR = 1 << 2,                // the display list being recorded cannot be replayed twice
    kGfxCmdReserved = 1 << 3,          // known to the worker, written by nothing
    kGfxCmdUnassigned = 1 << 4,        // not a command: reading it means the stream is broken
};

// Indexed by id - kGfxCommandFirst. Destroying or freeing a render surface record runs once: a list replayed
// twice would free it twice; a GPU fence command carries one reference to its fence record, which its execution
// drops; a batched draw (10124) frees its items array when it runs. 10037 is published; its writer adds the
// not-reusable mark only when some prepared values cannot be patched. 10168 is synchronous only when it waits, which
// its writer decides. 10205 waits: its caller reads the upload request's state when the call returns.
inline constexpr uint8_t kGfxCommandFlagTable[kGfxCommandCount] = {
    0,
    0,
    kGfxCmdP,
    0, // 10001..10004
    0,
    0,
    0,
    kGfxCmdP, // 10005..10008
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    0, // 10009..10012
    0,
    0,
    0,
    0, // 10013..10016
    0,
    0,
    0,
    0, // 10017..10020
    0,
    0,
    0,
    0, // 10021..10024
    0,
    0,
    0,
    0, // 10025..10028
    0,
    0,
    0,
    0, // 10029..10032
    0,
    kGfxCmdP,
    0,
    0, // 10033..10036
    kGfxCmdP,
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP,
    0, // 10037..10040
    0,
    0,
    kGfxCmdP,
    kGfxCmdP, // 10041..10044
    0,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP, // 10045..10048
    kGfxCmdUnassigned,
    0,
    kGfxCmdP,
    kGfxCmdP, // 10049..10052
    0,
    0,
    0,
    0, // 10053..10056
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP, // 10057..10060
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    0, // 10061..10064
    0,
    0,
    0,
    0, // 10065..10068
    0,
    kGfxCmdP | kGfxCmdNR,
    0,
    kGfxCmdP, // 10069..10072
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP, // 10073..10076
    0,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP, // 10077..10080
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP | kGfxCmdNR, // 10081..10084
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP,
    kGfxCmdSync | kGfxCmdNR, // 10085..10088
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdP | kGfxCmdNR, // 10089..10092
    0,
    0,
    kGfxCmdP,
    kGfxCmdReserved, // 10093..10096
    kGfxCmdP,
    kGfxCmdSync,
    kGfxCmdP,
    kGfxCmdP, // 10097..10100
    0,
    0,
    0,
    0, // 10101..10104
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdSync,
    kGfxCmdSync, // 10105..10108
    kGfxCmdP,
    kGfxCmdSync,
    0,
    0, // 10109..10112
    0,
    0,
    0,
    0, // 10113..10116
    0,
    0,
    kGfxCmdSync,
    kGfxCmdP, // 10117..10120
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP | kGfxCmdNR, // 10121..10124
    kGfxCmdUnassigned,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP, // 10125..10128
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    0, // 10129..10132
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned, // 10133..10136
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned, // 10137..10140
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdSync, // 10141..10144
    kGfxCmdSync,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned, // 10145..10148
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned, // 10149..10152
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdUnassigned,
    kGfxCmdP, // 10153..10156
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP, // 10157..10160
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdSync,
    0,
    0, // 10161..10164
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP, // 10165..10168
    0,
    0,
    0,
    kGfxCmdP | kGfxCmdNR, // 10169..10172
    kGfxCmdP,
    kGfxCmdSync,
    kGfxCmdP,
    kGfxCmdP, // 10173..10176
    kGfxCmdP,
    0,
    0,
    kGfxCmdP, // 10177..10180
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdP, // 10181..10184
    kGfxCmdP,
    kGfxCmdUnassigned,
    kGfxCmdP | kGfxCmdNR,
    0, // 10185..10188
    0,
    0,
    kGfxCmdP,
    kGfxCmdP, // 10189..10192
    kGfxCmdP,
    kGfxCmdP,
    kGfxCmdReserved,
    kGfxCmdReserved, // 10193..10196
    kGfxCmdReserved,
    kGfxCmdSync,
    kGfxCmdNR,
    kGfxCmdNR, // 10197..10200
    kGfxCmdNR,
    kGfxCmdNR,
    kGfxCmdP,
    kGfxCmdP, // 10201..10204
    kGfxCmdSync,
    0,
    kGfxCmdP | kGfxCmdNR,
    kGfxCmdNR, // 10205..10208
};

/// The flags of `id`; an id outside 10001..10208 counts as unassigned.
constexpr uint8_t GetGfxCommandFlags(uint32_t id)
{
    return id < kGfxCommandFirst || id > kGfxCommandLast ? uint8_t{kGfxCmdUnassigned}
                                                         : kGfxCommandFlagTable[id - kGfxCommandFirst];
}

/// True for the ids the worker executes (reserved ones included).
constexpr bool IsKnownGfxCommand(uint32_t id)
{
    return (GetGfxCommandFlags(id) & kGfxCmdUnassigned) == 0;
}
