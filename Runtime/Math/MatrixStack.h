// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A fixed-depth stack of saved matrices behind the immediate-mode push and pop of the device matrices: one stack
// each for world, view and projection (and per eye for stereo). Entry 0 is the bottom; at most 15 pushes can be
// outstanding. One thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    static constexpr int kMaxDepth = 16;

    MatrixStack();

    /// Empty stack whose top is the identity.
    void Reset();
    /// Saves `matrix` as the new top; logs "Matrix stack full depth reached" and changes nothing when full.
    void Push(const Matrix4x4f& matrix);
    /// Drops the top; logs "Matrix stack empty" and changes nothing when nothing was pushed.
    void Pop();
    /// Entry depth - 1: after a Pop, the matrix saved by the matching Push (entry 0 on an empty stack).
    const Matrix4x4f& GetTop() const { return m_Entries[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Entries[kMaxDepth];
    int32_t m_Depth; // entries in use plus one; 1 when empty
};
