// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stereo block of every device: per-eye matrices and rectangles, two 1088-byte stereo constant blocks laid
// out as the shaders' stereo constant buffers expect (block 0 for both eyes and the device's own matrices, block 1
// per eye), a saved copy of block 1, and the back end's ISinglePassStereoImpl that uploads and draws. The default
// implementation does nothing, so the device keeps and computes all stereo state while nothing is drawn twice.
// Without stereo a draw goes once through the implementation with the constants of neither eye (2); side by side
// (mode 1) it goes once per eye with that eye's viewport, scissor and eye index; by instancing (mode 2 and 3) once
// with twice the instances when both eyes are drawn.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

enum StereoscopicEye : int32_t
{
    kStereoscopicEyeLeft = 0,
    kStereoscopicEyeRight = 1,
    kStereoscopicEyeBoth = 2, // matrices set for both eyes are stored as the left eye's
    kStereoscopicEyeNone = 2, // what the per-draw constant update receives without stereo
    kStereoscopicEyeMono = 3, // the device's initial active eye
};

// The two eyes, left first, for the passes that set each eye's state.
inline constexpr StereoscopicEye kStereoscopicEyes[] = {kStereoscopicEyeLeft, kStereoscopicEyeRight};

enum StereoMatrixType : int32_t
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3, // computed, read only
    kStereoMatrixExtraA = 4,
    kStereoMatrixCameraToWorld = 5, // its translation is also the eye's camera position
    kStereoMatrixExtraB = 16,
    kStereoMatrixExtraC = 17,
};

// Byte offsets in a stereo constant block; every entry is a pair, left eye then right eye.
enum StereoBlockOffset : uint32_t
{
    kStereoBlockProjection = 0,
    kStereoBlockView = 128,
    kStereoBlockInverseView = 256,
    kStereoBlockViewProjection = 384,
    kStereoBlockExtraB = 512,
    kStereoBlockExtraC = 640,
    kStereoBlockExtraA = 768,
    kStereoBlockCameraToWorld = 896,
    kStereoBlockCameraPosition = 1024, // 2 x 4 floats
    kStereoBlockScaleOffset = 1056,    // 2 x 4 floats
    kStereoBlockSize = 1088,
};

// Slots of the stereo constant buffers a back end keeps: the two blocks, the per-eye eye-index buffers (drawing
// once per eye) and the buffer holding both eye indices (drawing both eyes by instancing).
enum StereoConstantBufferSlot : int
{
    kStereoSlotBlock0 = 0,
    kStereoSlotBlock1 = 1,
    kStereoSlotEyeIndexLeft = 2,
    kStereoSlotEyeIndexRight = 3,
    kStereoSlotEyeIndices = 4,
    kStereoSlotCount = 5,
};

// Second base of each back-end device: what the stereo block asks of it. Every operation defaults to nothing.
class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() = default;
    virtual void SetViewportForStereo(const RectInt& rect) { (void)rect; }
    virtual void EnableScissorForStereo(bool enable) { (void)enable; }
    virtual void SetScissorRectForStereo(const RectInt& rect) { (void)rect; }
    /// Uploads and binds the constant buffers for a draw of `eye` (0, 1; 2 without stereo): a stereo buffer binds its
    /// variant of the eye. `onlyEyeIndex` rebinds only buffers whose two variants differ (an eye switch mid-draw).
    virtual void UpdateStereoConstants(int eye, bool onlyEyeIndex)
    {
        (void)eye;
        (void)onlyEyeIndex;
    }
    virtual void CreateStereoConstantBuffers() {}
    virtual void DestroyStereoConstantBuffers() {}
    virtual void BindStereoConstantBuffers() {}
    virtual void UnbindStereoConstantBuffers() {}
    virtual void DrawWithInstanceFactor(int instanceFactor) { (void)instanceFactor; }
    // Constant blocks and eyes.
    virtual void SetBothStereoScissorRects(const RectInt rects[2]) { (void)rects; }
    virtual void SetStereoActiveEyeImpl(int eye, bool flag)
    {
        (void)eye;
        (void)flag;
    }
    /// Makes the constant buffer of a slot (`name` a property name ID, `size` bytes, filled from `data`).
    virtual void RegisterStereoConstantBlock(int slot, int32_t name, int size, const void* data)
    {
        (void)slot;
        (void)name;
        (void)size;
        (void)data;
    }
    virtual void UploadStereoBlock(int block, const void* data)
    {
        (void)block;
        (void)data;
    }
    virtual void UploadStereoMatrix(int block, uint32_t offset, const Matrix4x4f& matrix)
    {
        (void)block;
        (void)offset;
        (void)matrix;
    }
    virtual void UploadStereoVector(int block, uint32_t offset, const float vector[4])
    {
        (void)block;
        (void)offset;
        (void)vector;
    }
    /// Whether both eyes are drawn by instancing (one buffer of both eye indices) rather than once per eye.
    virtual bool UsesStereoInstancing() const { return false; }
};

class SinglePassStereoSupport
{
public:
    SinglePassStereoSupport();

    /// Writes the scale-and-offset values, registers both blocks and the eye-index buffers with the implementation,
    /// declares them to the device (when one is given), mode 0, applied eye 2, active eye 3, nothing saved, stereo
    /// disabled.
    void Initialize(GfxDevice* device, ISinglePassStereoImpl* impl);
    /// Per-draw step: applies the first eye's rectangles side by side and uploads the stereo constants for the eye
    /// drawn (2 without stereo).
    void BeforeDrawCall();
    /// Runs the draw through the implementation: once, once per eye of the active eye (side by side), or with
    /// twice the instances (instancing both eyes).
    void DispatchDraw();
    /// Side by side: the other eye becomes the applied one; its rectangles and eye index are applied.
    void FlipStereoEye();
    void AfterDrawCall() {}

    /// Eye 0, 1 or 2 (both, stored as the left eye); logs "Trying to set an unsupported stereo matrix." and
    /// "Invalid param to SetStereoMatrix()" for kinds other than 0, 1, 4, 5, 16, 17.
    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix);
    /// False, output unchanged, after "Trying to get an unsupported stereo matrix." for other kinds than 0, 1, 3,
    /// 4, 5, 16, 17. Kind 0 gives the projection as passed.
    bool GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const;
    // Hooks of the back ends' own matrix setters: the device's matrices go into both eye slots of block 0, which
    // shaders read without stereo, and are uploaded.
    void UploadMonoProjection(const Matrix4x4f& deviceProjection);
    void UploadMonoViewMatrices(const Matrix4x4f& view, const Matrix4x4f& inverseView, const Matrix4x4f& viewProjection);
    void UploadMonoViewProjection(const Matrix4x4f& viewProjection);
    void UploadMonoProjectionAndViewProjection(const Matrix4x4f& deviceProjection, const Matrix4x4f& viewProjection);
    /// Recomputes and uploads that eye's view-projection.
    const Matrix4x4f& UpdateViewProjection(int eye);
    void SetStereoViewport(int eye, const RectInt& rect);
    void SetStereoScissorRects(const RectInt rects[2]);
    void SaveStereoConstants();
    void RestoreStereoConstants();
    /// Nothing when unchanged; mode 1 applies eye 0's viewport, leaving mode 1 restores the device viewport.
    void SetSinglePassStereo(int mode);
    /// Whether `eye` is drawn for an eye mask (1 left, 2 right; swapped with `swap`): always outside mode 1.
    bool ShouldDrawEye(int eye, int eyeMask, bool swap) const;
    bool IsStereoEnabled() const { return m_Enabled != 0; }
    void SetStereoEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }
    /// Block 0 or 1 (block index + eye x 1088 in one array of two blocks).
    uint8_t* GetStereoBlockForEye(int eye) { return m_Blocks[0] + eye * kStereoBlockSize; }
    const uint8_t* GetBlock(int block) const { return m_Blocks[block]; }
    int GetMode() const { return m_Mode; }
    int GetAppliedEye() const { return m_AppliedEye; }
    uint8_t GetEyeIndexMode() const { return m_EyeIndexMode; }
    bool IsSaved() const { return m_Saved != 0; }

    RectInt m_EyeViewports[2];
    RectInt m_EyeScissors[2];
    int32_t m_ActiveEye;
    uint8_t m_Enabled; // single-pass stereo active
    ISinglePassStereoImpl* m_Impl;
    GfxDevice* m_Device;

private:
    // Per-eye copies read by GetStereoMatrix.
    enum Copy
    {
        kCopyDeviceProjection,
        kCopyView,
        kCopyUnused,
        kCopyViewProjection,
        kCopyExtraB,
        kCopyExtraC,
        kCopyExtraA,
        kCopyCameraToWorld,
        kCopyProjection,
        kCopyCount
    };
    void StoreBlockMatrix(int block, uint32_t offset, int eye, const Matrix4x4f& matrix);
    Matrix4x4f BlockMatrix(int block, uint32_t offset, int eye) const;
    void RecomputeEyeViewProjection(int eye);
    Matrix4x4f DeviceProjection(const Matrix4x4f& matrix) const;
    void ApplyEyeRectangles(int eye);
    bool IsDrawingStereo() const { return m_Enabled != 0 && m_Mode != 0 && m_ActiveEye != kStereoscopicEyeMono; }

    uint8_t m_Blocks[2][kStereoBlockSize];
    uint8_t m_SavedBlock[kStereoBlockSize];
    Matrix4x4f m_Copies[kCopyCount][2];
    int32_t m_AppliedEye;
    int32_t m_Mode;
    uint8_t m_Saved;
    uint8_t m_EyeIndexMode;
};
