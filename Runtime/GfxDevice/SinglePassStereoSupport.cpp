// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h" // clip-space convention of device projections
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MatrixBatch.h"

namespace
{
// Keeps the matrices, rectangles and constant blocks of two eyes and steers each draw through
// m_Impl, which falls back to this shared do-nothing object so that calls need no null check.
// Initialize comes first, then the setters store state in m_Copies and m_Blocks and upload it. For
// a draw, BeforeDrawCall picks the starting eye and DispatchDraw relies on that choice to decide
// when to flip eyes or double the instances. m_AppliedEye ties these steps together: it is the eye
// whose rectangles were last applied, or 2 for none.
ISinglePassStereoImpl s_DefaultStereoImpl;

const float kMonoScaleOffset[4] = {1, 1, 0, 0};
const float kEyeScaleOffset[2][4] = {{0.5f, 1, 0, 0}, {0.5f, 1, 0.5f, 0}};

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    Matrix4x4Multiply(&a, &b, &out);
    return out;
}
} // namespace

SinglePassStereoSupport::SinglePassStereoSupport()
    : m_EyeViewports{}, m_EyeScissors{}, m_ActiveEye(kStereoscopicEyeMono), m_Enabled(0), m_Impl(&s_DefaultStereoImpl),
      m_Device(nullptr), m_AppliedEye(2), m_Mode(0), m_Saved(0), m_EyeIndexMode(1)
{
    // The blocks stay zero, scale and offset included, until Initialize; the matrix copies start
    // as identity, so GetStereoMatrix gives a usable matrix before any is set.
    std::memset(m_Blocks, 0, sizeof(m_Blocks));
    std::memset(m_SavedBlock, 0, sizeof(m_SavedBlock));
    for (auto& copy : m_Copies)
        copy[0] = copy[1] = Matrix4x4f::identity;
}

void SinglePassStereoSupport::Initialize(GfxDevice* device, ISinglePassStereoImpl* impl)
{
    m_Device = device;
    m_Impl = impl != nullptr ? impl : &s_DefaultStereoImpl;
    for (int eye = 0; eye < 2; ++eye)
    {
        // Written before the blocks are registered below, because registration passes their
        // contents as the initial data. The right eye's entry starts at byte 1056 + 16 = 1072 and
        // ends the 1088-byte block.
        std::memcpy(m_Blocks[0] + kStereoBlockScaleOffset + 16 * eye, kMonoScaleOffset, 16);
        std::memcpy(m_Blocks[1] + kStereoBlockScaleOffset + 16 * eye, kEyeScaleOffset[eye], 16);
    }
    // Shaders read the stereo globals under the name of block 0; while an eye is drawn, block 1 (both eyes'
    // values side by side) stands in for it, and each eye's index buffer for the shared eye-index name.
    if (GetStereoConstantBufferNames()[0].name == -1)
        InitializeStereoConstantBufferNames();
    const StereoConstantBufferName* names = GetStereoConstantBufferNames();
    const int32_t globals = names[0].name;
    const int32_t globalsLeftRight = names[1].name;
    m_Impl->RegisterStereoConstantBlock(kStereoSlotBlock0, globals, kStereoBlockSize, m_Blocks[0]);
    m_Impl->RegisterStereoConstantBlock(kStereoSlotBlock1, globalsLeftRight, kStereoBlockSize, m_Blocks[1]);
    // Left and right variant carry the same name, because block 1 already holds both eyes' values;
    // switching eyes needs no other buffer here.
    if (m_Device != nullptr)
        m_Device->RegisterStereoConstantBuffer(globalsLeftRight, globalsLeftRight, globals, kStereoBlockSize);
    if (m_Impl->UsesStereoInstancing())
    {
        // Both eyes' indices in one buffer: the shader picks by instance.
        const float indices[8] = {0, 0, 0, 0, 1, 0, 0, 0};
        // Two entries of four floats: index 0 at byte 0, index 1 at byte 16.
        m_Impl->RegisterStereoConstantBlock(kStereoSlotEyeIndices, names[6].name, 32, indices);
        if (m_Device != nullptr)
            m_Device->RegisterStereoConstantBuffer(names[6].name, names[6].name, names[5].name, 32);
    }
    else
    {
        // One 16-byte buffer per eye, the eye number in the first component.
        const float left[4] = {0, 0, 0, 0};
        const float right[4] = {1, 0, 0, 0};
        m_Impl->RegisterStereoConstantBlock(kStereoSlotEyeIndexLeft, names[3].name, 16, left);
        m_Impl->RegisterStereoConstantBlock(kStereoSlotEyeIndexRight, names[4].name, 16, right);
        // Here the two variants differ, so these are the buffers that an eye flip has to rebind.
        if (m_Device != nullptr)
            m_Device->RegisterStereoConstantBuffer(names[3].name, names[4].name, names[2].name, 16);
    }
    m_Mode = -1; // forces the mode-0 transition below
    // Coming from -1, this call only stores mode 0. The device viewport is restored only when the
    // old mode is 1, and the applied eye is not reset either, which is why it is set next.
    SetSinglePassStereo(0);
    m_AppliedEye = 2;
    m_ActiveEye = kStereoscopicEyeMono;
    m_Saved = 0;
    m_Enabled = 0;
}

// The eye indexes both arrays and must be 0 or 1. The scissor is passed on only while the device
// has scissoring enabled.
void SinglePassStereoSupport::ApplyEyeRectangles(int eye)
{
    m_AppliedEye = eye;
    m_Impl->SetViewportForStereo(m_EyeViewports[eye]);
    if (m_Device != nullptr && m_Device->IsScissorEnabled())
        m_Impl->SetScissorRectForStereo(m_EyeScissors[eye]);
}

void SinglePassStereoSupport::BeforeDrawCall()
{
    if (!IsDrawingStereo())
    {
        // Eye 2 stands for neither eye, so the draw uses the ordinary constants.
        m_Impl->UpdateStereoConstants(kStereoscopicEyeNone, false);
        return;
    }
    if (m_Mode == 1)
    {
        // A draw of both eyes starts from the right eye's rectangles: the draw loop flips to the left one first.
        ApplyEyeRectangles(m_ActiveEye == kStereoscopicEyeLeft ? kStereoscopicEyeLeft : kStereoscopicEyeRight);
        // A full update for the starting eye; later flips within the draw can then limit
        // themselves to the eye index.
        m_Impl->UpdateStereoConstants(m_AppliedEye, false);
        return;
    }
    // DispatchDraw reads this flag to choose the instance factor, so this method has to run before
    // each dispatch. With both eyes active, the left eye's constants are bound.
    m_EyeIndexMode = m_ActiveEye == kStereoscopicEyeBoth ? 1 : 0;
    m_Impl->UpdateStereoConstants(m_ActiveEye == kStereoscopicEyeRight ? kStereoscopicEyeRight : kStereoscopicEyeLeft, false);
}

void SinglePassStereoSupport::FlipStereoEye()
{
    // Sets m_AppliedEye to the new eye, which the next line then passes on; the order of the two
    // calls matters. If no eye was applied, the left one becomes the applied one.
    ApplyEyeRectangles(m_AppliedEye == kStereoscopicEyeLeft ? kStereoscopicEyeRight : kStereoscopicEyeLeft);
    m_Impl->UpdateStereoConstants(m_AppliedEye, true);
}

void SinglePassStereoSupport::DispatchDraw()
{
    if (!IsDrawingStereo())
    {
        m_Impl->DrawWithInstanceFactor(1);
        return;
    }
    if (m_Mode == 1)
    {
        // Bit 0 is the left eye and bit 1 the right. For both eyes the mask is 3: the right eye
        // was applied beforehand, so the loop flips to left, draws, flips to right and draws
        // again. For one eye, the applied eye already matches and it draws once without a flip.
        const int mask = m_ActiveEye == kStereoscopicEyeBoth ? 3 : (m_ActiveEye == kStereoscopicEyeRight ? 2 : 1);
        for (int eye = kStereoscopicEyeLeft; eye <= kStereoscopicEyeRight; ++eye)
        {
            if ((mask & (1 << eye)) == 0)
                continue;
            if (m_AppliedEye != eye)
                FlipStereoEye();
            m_Impl->DrawWithInstanceFactor(1);
        }
        return;
    }
    // Both eyes come from one call with twice the instances; a single active eye keeps the factor
    // 1.
    m_Impl->DrawWithInstanceFactor(m_EyeIndexMode != 0 ? 2 : 1);
}

// Writes the CPU copy of the block and uploads to the same byte offset, so the two stay equal. The
// right eye's view, for example, lies at 128 + 64 = 192.
void SinglePassStereoSupport::StoreBlockMatrix(int block, uint32_t offset, int eye, const Matrix4x4f& matrix)
{
    std::memcpy(m_Blocks[block] + offset + 64 * eye, matrix.m_Data, 64);
    Matrix4x4f copy;
    std::memcpy(copy.m_Data, matrix.m_Data, 64);
    m_Impl->UploadStereoMatrix(block, offset + 64 * eye, copy);
}

Matrix4x4f SinglePassStereoSupport::BlockMatrix(int block, uint32_t offset, int eye) const
{
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, m_Blocks[block] + offset + 64 * eye, 64);
    return matrix;
}

// Converts a projection to the device's clip-space convention. The real device does the conversion
// when there is one, else m_Device, but the invert flag comes from m_Device in both cases. With no
// device at all the matrix is returned unchanged.
Matrix4x4f SinglePassStereoSupport::DeviceProjection(const Matrix4x4f& matrix) const
{
    Matrix4x4f adjusted = matrix;
    const GfxDevice* real = IsGfxDevice() ? &GetRealGfxDevice() : m_Device;
    if (real == nullptr)
        real = m_Device;
    if (real != nullptr)
        real->CalculateDeviceProjectionMatrix(adjusted, GetGraphicsCaps().usesOpenGLConventions != 0,
                                              m_Device != nullptr && m_Device->IsInvertProjectionMatrix());
    return adjusted;
}

void SinglePassStereoSupport::RecomputeEyeViewProjection(int eye)
{
    // Uses the converted projection, not the one the caller passed, so the result suits the
    // device.
    m_Copies[kCopyViewProjection][eye] = Multiply(m_Copies[kCopyDeviceProjection][eye], m_Copies[kCopyView][eye]);
}

void SinglePassStereoSupport::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    // Accepts 0, 1 and 2; the mono value 3 is rejected before it could index the arrays.
    if (eye < kStereoscopicEyeLeft || eye > kStereoscopicEyeBoth)
    {
        KORVA_ERROR("Invalid param to SetStereoMatrix()");
        return;
    }
    const int e = eye == kStereoscopicEyeBoth ? 0 : eye;
    const Matrix4x4f adjusted = kind == kStereoMatrixProjection ? DeviceProjection(matrix) : matrix;

    // The per-eye copies.
    switch (kind)
    {
    case kStereoMatrixProjection:
        // Setting a projection leaves the view-projection as it was. It is renewed when a view is
        // set or UpdateViewProjection runs, so set the projection before the view.
        m_Copies[kCopyProjection][e] = matrix;
        m_Copies[kCopyDeviceProjection][e] = adjusted;
        break;
    case kStereoMatrixView:
        m_Copies[kCopyView][e] = matrix;
        RecomputeEyeViewProjection(e);
        break;
    case kStereoMatrixExtraA:
        m_Copies[kCopyExtraA][e] = matrix;
        break;
    case kStereoMatrixCameraToWorld:
        m_Copies[kCopyCameraToWorld][e] = matrix;
        break;
    case kStereoMatrixExtraB:
        m_Copies[kCopyExtraB][e] = matrix;
        break;
    case kStereoMatrixExtraC:
        m_Copies[kCopyExtraC][e] = matrix;
        break;
    // Kind 3, the computed view-projection, also ends here. Such a kind logs a second error in the
    // switch below and changes no matrix.
    default:
        KORVA_ERROR("Trying to set an unsupported stereo matrix.");
        break;
    }
    // A view for both eyes is every eye's view.
    if (eye == kStereoscopicEyeBoth && kind == kStereoMatrixView && m_Enabled != 0)
    {
        for (int i = 0; i < 2; ++i)
        {
            m_Copies[kCopyView][i] = matrix;
            RecomputeEyeViewProjection(i);
        }
    }

    // The constant block: block 0 for both eyes, block 1 per eye.
    const int block = eye == kStereoscopicEyeBoth ? 0 : 1;
    switch (kind)
    {
    case kStereoMatrixProjection:
        StoreBlockMatrix(block, kStereoBlockProjection, e, adjusted);
        break;
    case kStereoMatrixView:
    {
        StoreBlockMatrix(block, kStereoBlockView, e, matrix);
        Matrix4x4f inverse;
        // The affine inverse holds only for a view without a projective part.
        Matrix4x4f::InvertAffine(matrix, inverse);
        StoreBlockMatrix(block, kStereoBlockInverseView, e, inverse);
        // Multiplies the block's own projection and view, not the per-eye copies: block 0's
        // projection may have come from UploadMonoProjection, which leaves the copies alone. The
        // view has to be stored first, as it is read back here.
        StoreBlockMatrix(block, kStereoBlockViewProjection, e,
                         Multiply(BlockMatrix(block, kStereoBlockProjection, e), BlockMatrix(block, kStereoBlockView, e)));
        break;
    }
    case kStereoMatrixExtraA:
        StoreBlockMatrix(block, kStereoBlockExtraA, e, matrix);
        break;
    case kStereoMatrixExtraB:
        StoreBlockMatrix(block, kStereoBlockExtraB, e, matrix);
        break;
    case kStereoMatrixExtraC:
        StoreBlockMatrix(block, kStereoBlockExtraC, e, matrix);
        break;
    case kStereoMatrixCameraToWorld:
    {
        StoreBlockMatrix(block, kStereoBlockCameraToWorld, e, matrix);
        // Elements 12 to 14 hold the translation. A camera at (2, 3, 5) gives {2, 3, 5, 1}, stored
        // for the right eye at byte 1024 + 16 = 1040.
        const float position[4] = {matrix.m_Data[12], matrix.m_Data[13], matrix.m_Data[14], 1.0f};
        std::memcpy(m_Blocks[block] + kStereoBlockCameraPosition + 16 * e, position, 16);
        m_Impl->UploadStereoVector(block, kStereoBlockCameraPosition + 16 * e, position);
        break;
    }
    default:
        KORVA_ERROR("Invalid param to SetStereoMatrix()");
        break;
    }
}

// Fills both eye slots with the same matrix, so a shader reads the same value whichever eye it
// indexes. The per-eye copies stay unchanged, and GetStereoMatrix does not see this projection.
void SinglePassStereoSupport::UploadMonoProjection(const Matrix4x4f& deviceProjection)
{
    for (int eye = 0; eye < 2; ++eye)
        StoreBlockMatrix(0, kStereoBlockProjection, eye, deviceProjection);
}

// The caller supplies the inverse and the product; unlike SetStereoMatrix, nothing is derived
// here, so the three matrices must belong together.
void SinglePassStereoSupport::UploadMonoViewMatrices(const Matrix4x4f& view, const Matrix4x4f& inverseView,
                                                     const Matrix4x4f& viewProjection)
{
    for (int eye = 0; eye < 2; ++eye)
    {
        StoreBlockMatrix(0, kStereoBlockView, eye, view);
        StoreBlockMatrix(0, kStereoBlockInverseView, eye, inverseView);
        StoreBlockMatrix(0, kStereoBlockViewProjection, eye, viewProjection);
    }
}

void SinglePassStereoSupport::UploadMonoViewProjection(const Matrix4x4f& viewProjection)
{
    for (int eye = 0; eye < 2; ++eye)
        StoreBlockMatrix(0, kStereoBlockViewProjection, eye, viewProjection);
}

// View and inverse view in block 0 keep their values, so the product passed in should be built
// from the view already there.
void SinglePassStereoSupport::UploadMonoProjectionAndViewProjection(const Matrix4x4f& deviceProjection,
                                                                    const Matrix4x4f& viewProjection)
{
    UploadMonoProjection(deviceProjection);
    UploadMonoViewProjection(viewProjection);
}

bool SinglePassStereoSupport::GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const
{
    // Any eye other than 1 reads the left slot, which is also where matrices set for both eyes are
    // stored.
    const int e = eye == kStereoscopicEyeRight ? 1 : 0;
    switch (kind)
    {
    case kStereoMatrixProjection:
        out = m_Copies[kCopyProjection][e];
        return true;
    case kStereoMatrixView:
        out = m_Copies[kCopyView][e];
        return true;
    case kStereoMatrixViewProjection:
        // Built from the converted projection, so it can differ from the product of what kinds 0
        // and 1 return.
        out = m_Copies[kCopyViewProjection][e];
        return true;
    case kStereoMatrixExtraA:
        out = m_Copies[kCopyExtraA][e];
        return true;
    case kStereoMatrixCameraToWorld:
        out = m_Copies[kCopyCameraToWorld][e];
        return true;
    case kStereoMatrixExtraB:
        out = m_Copies[kCopyExtraB][e];
        return true;
    case kStereoMatrixExtraC:
        out = m_Copies[kCopyExtraC][e];
        return true;
    default:
        KORVA_ERROR("Trying to get an unsupported stereo matrix.");
        return false;
    }
}

// Completes a projection change made after the view was set. It writes block 1 only, and the
// reference returned points into the copies, so a later update of that eye changes what it shows.
const Matrix4x4f& SinglePassStereoSupport::UpdateViewProjection(int eye)
{
    const int e = eye == kStereoscopicEyeRight ? 1 : 0;
    RecomputeEyeViewProjection(e);
    StoreBlockMatrix(1, kStereoBlockViewProjection, e, m_Copies[kCopyViewProjection][e]);
    return m_Copies[kCopyViewProjection][e];
}

void SinglePassStereoSupport::SetStereoViewport(int eye, const RectInt& rect)
{
    if (eye != kStereoscopicEyeLeft && eye != kStereoscopicEyeRight)
        return;
    m_EyeViewports[eye] = rect;
    // Sent at once only if this eye is the applied one in mode 1. Otherwise the rectangle waits
    // until the eye is applied.
    if (m_Mode == 1 && eye == m_AppliedEye)
        m_Impl->SetViewportForStereo(rect);
}

void SinglePassStereoSupport::SetStereoScissorRects(const RectInt rects[2])
{
    m_Impl->SetBothStereoScissorRects(rects);
    m_EyeScissors[0] = rects[0];
    m_EyeScissors[1] = rects[1];
    // An applied eye of 2 means no eye's rectangles are current, so the rectangles are only stored
    // for later.
    if (m_AppliedEye == 0 || m_AppliedEye == 1)
        m_Impl->SetScissorRectForStereo(m_EyeScissors[m_AppliedEye]);
}

// There is one save slot: a second save replaces the first.
void SinglePassStereoSupport::SaveStereoConstants()
{
    std::memcpy(m_SavedBlock, m_Blocks[1], kStereoBlockSize);
    m_Saved = 1;
}

// Needs an earlier save. Only block 1 returns to its old contents and is uploaded whole; the
// per-eye copies keep their newer values, and so does GetStereoMatrix.
void SinglePassStereoSupport::RestoreStereoConstants()
{
    std::memcpy(m_Blocks[1], m_SavedBlock, kStereoBlockSize);
    m_Impl->UploadStereoBlock(1, m_Blocks[1]);
    m_Saved = 0;
}

void SinglePassStereoSupport::SetSinglePassStereo(int mode)
{
    if (mode == m_Mode)
        return;
    if (mode == 1)
    {
        m_Impl->SetViewportForStereo(m_EyeViewports[0]);
        m_AppliedEye = 0;
    }
    else if (mode == 2)
    {
        // By instancing no eye viewport is set here; the left eye just counts as applied.
        m_AppliedEye = 0;
    }
    else if (mode == 0 && m_Mode == 1)
    {
        if (m_Device != nullptr)
            m_Impl->SetViewportForStereo(m_Device->GetEyeViewport());
        m_AppliedEye = 2;
    }
    m_Mode = mode;
}

bool SinglePassStereoSupport::ShouldDrawEye(int eye, int eyeMask, bool swap) const
{
    if (m_Mode != 1)
        return true;
    int bit = eye == kStereoscopicEyeRight ? 2 : 1;
    // The exclusive or with 3 exchanges 1 and 2. For the right eye with mask 1 and swap, bit 2
    // becomes 1 and the eye is drawn.
    if (swap)
        bit ^= 3;
    return (eyeMask & bit) != 0;
}
