// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The per-draw constant buffer layout a shader's variants declare: the built-in per-draw values form nine
// blocks of 16-byte rows; a variant's buffer is usable when every block sits at one start offset. Used by the
// shader after its build (Shader.cpp); one thread.
#pragma once

#include <cstdint>

inline constexpr int kPerDrawBlockCount = 9;
inline constexpr int kPerDrawRowCount = 64;

enum PerDrawLayoutError : int
{
    kPerDrawLayoutOK = 0,
    kPerDrawLayoutBadShape = 1,    // column count other than 3 or 4, or another row count than the entry's
    kPerDrawLayoutBadType = 2,     // not a float parameter
    kPerDrawLayoutMisaligned = 3,  // offset not a multiple of 16
    kPerDrawLayoutOutOfBuffer = 4, // past the buffer's end
    kPerDrawLayoutConflict = 5,    // a row already holds another value
    kPerDrawLayoutSizeMismatch = 6 // another buffer size than the first
};

class PerDrawLayout
{
public:
    PerDrawLayout();
    /// The buffer's size: the first sets it, a different one later is error 6.
    void AddBuffer(int32_t size);
    /// Places a parameter when its name is a built-in per-draw value (ignored otherwise); nothing after an error.
    void AddParameter(const char* name, int32_t type, int32_t rows, int32_t columns, int32_t offset);
    /// True when every used block has one start offset; fills `starts` (-1 for unused blocks).
    bool IsConsistent(int32_t starts[kPerDrawBlockCount]) const;

    int32_t GetError() const { return m_Error; }
    uint32_t GetBlockMask() const { return m_BlockMask; }
    int32_t GetBufferSize() const { return m_BufferSize; }

private:
    struct Row
    {
        int8_t block;
        int8_t entry;
        int32_t expectedOffset;
    };
    uint32_t m_BlockMask;
    int32_t m_Error;
    int32_t m_BufferSize;
    Row m_Rows[kPerDrawRowCount];
};

/// True when `name` is one of the built-in per-draw values.
bool IsBuiltinPerDrawName(const char* name);
