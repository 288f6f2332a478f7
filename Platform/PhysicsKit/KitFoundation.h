// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The kit's foundation: the host's allocator and error callbacks, the error-level mask, and the byte streams
// that cooked meshes travel through. One foundation exists per process; every other kit object is made
// under it and reports its errors through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/KitTypes.h"

namespace physkit
{
/// Memory for kit objects. allocate returns 16-byte aligned memory or null; any thread may call either.
class AllocatorCallback
{
public:
    virtual ~AllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

/// Receives every error the kit reports whose code is in the foundation's error level. Called on the
/// thread that found the error, which is a dispatcher worker while a step runs.
class ErrorCallback
{
public:
    virtual ~ErrorCallback() = default;
    virtual void reportError(uint32_t code, const char* message, const char* file, int line) = 0;
};

/// Bytes out (cooking). write returns the number of bytes taken.
class OutputStream
{
public:
    virtual ~OutputStream() = default;
    virtual uint32_t write(const void* src, uint32_t count) = 0;
};

/// Bytes in (loading cooked meshes). read returns the number of bytes copied, less at the end.
class InputStream
{
public:
    virtual ~InputStream() = default;
    virtual uint32_t read(void* dest, uint32_t count) = 0;
};

/// A growing byte buffer to cook into; readable again through ByteInputStream.
class ByteOutputStream : public OutputStream
{
public:
    uint32_t write(const void* src, uint32_t count) override;
    const uint8_t* getData() const { return m_Bytes.data(); }
    uint32_t getSize() const { return static_cast<uint32_t>(m_Bytes.size()); }

private:
    std::vector<uint8_t> m_Bytes;
};

/// Reads caller bytes (not owned, must outlive the stream).
class ByteInputStream : public InputStream
{
public:
    ByteInputStream(const void* data, uint32_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}
    uint32_t read(void* dest, uint32_t count) override;

private:
    const uint8_t* m_Data;
    uint32_t m_Size;
    uint32_t m_Position = 0;
};

struct KitAccess;

class Foundation
{
public:
    /// Codes outside the mask are dropped before the error callback sees them; all codes by default.
    void setErrorLevel(uint32_t mask);
    uint32_t getErrorLevel() const;
    AllocatorCallback& getAllocatorCallback() const;
    ErrorCallback& getErrorCallback() const;
    /// Destroys the foundation; refused (error, nothing happens) while a physics object still exists.
    void release();

private:
    friend Foundation* createFoundation(uint32_t, AllocatorCallback&, ErrorCallback&);
    friend struct KitAccess;
    Foundation() = default;
    ~Foundation() = default;

public:
    struct Data; // kit-private

private:
    Data* m_Data = nullptr;
};

/// Creates the process's foundation. Null (reported to errorCallback) when the version differs from
/// kKitVersion or a foundation already exists. Main thread.
Foundation* createFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errorCallback);
/// The foundation, or null before createFoundation / after release.
Foundation* getFoundation();
} // namespace physkit
