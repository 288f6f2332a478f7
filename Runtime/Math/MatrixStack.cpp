// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/MatrixStack.h"

#include "Runtime/Logging/LogAssert.h"

// Push stores at index depth - 1 and then raises the depth; Pop only lowers it, which makes that
// stored matrix readable again through GetTop.
MatrixStack::MatrixStack()
{
    for (Matrix4x4f& entry : m_Entries)
        entry = Matrix4x4f::identity;
    Reset();
}

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Entries[0] = Matrix4x4f::identity;
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    // Stopping at depth 16 keeps GetTop's index, depth - 1, within 0 to 15.
    if (m_Depth >= kMaxDepth)
    {
        KORVA_ERROR("Matrix stack full depth reached");
        return;
    }
    m_Entries[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        KORVA_ERROR("Matrix stack empty");
        return;
    }
    --m_Depth;
}
