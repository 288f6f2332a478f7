// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the terrain and tree module sets up at runtime start-up and frees at exit, although no terrain or tree
// renderer exists in this build yet: its three memory pools, the 16 vertex-buffer records, the tree wind manager
// with the two tree wind property sheet layouts, the interned shader property names and the "OnTerrainChanged"
// message. Everything is made by the runtime initialisation list (pools at orders -1 and 1, records at 0, the wind
// manager at 1) and freed by its clean-up in reverse. Main thread only; the pools are made thread-safe for workers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

class MemoryPool;
class MessageDescriptor;
struct FastPropertyName;

// One of the module's pools as it asks for it (the pool rounds the bubble up to whole pages).
struct TerrainPoolDescription
{
    const char* name;
    int blockSize;
    int bubbleSize;
    MemLabelIdentifier label;
    int order;
};

enum TerrainPool
{
    kTerrainPoolQuadTreeNodeRenderer,
    kTerrainPoolSpeedTreeLocalWind,
    kTerrainPoolMemPoolAlloc, // also in the process-wide pool list, registered once
    kTerrainPoolCount
};

/// The pools in the table's order.
const TerrainPoolDescription* GetTerrainPoolDescriptions();
/// The pool, or null outside its start-up and exit steps.
MemoryPool* GetTerrainPool(TerrainPool pool);

// A vertex-buffer record: an int (0 at start-up) and a buffer (label kMemVertexData) freed at exit when present.
struct TerrainVertexRecord
{
    int32_t value;
    void* buffer;
};
inline constexpr int kTerrainVertexRecordCount = 16;
/// The 16 records (label kMemDefault), or null outside start-up and exit.
TerrainVertexRecord* GetTerrainVertexRecords();

// The tree wind property sheet layouts: "_WindEnabled" (float) then the wind vectors, all zero.
inline constexpr int kTreeWindFullLayoutPropertyCount = 16;
inline constexpr int kTreeWindReducedLayoutPropertyCount = 4;
/// Property names in layout order.
const char* const* GetTreeWindFullLayoutNames();
const char* const* GetTreeWindReducedLayoutNames();
/// The layouts' identifiers (the sheets' layout hashes), 0 before start-up.
uint32_t GetTreeWindFullLayoutID();
uint32_t GetTreeWindReducedLayoutID();

/// The other shader property names the module interns, in the order it interns them, and their identifiers
/// (index -1 before start-up).
const char* const* GetTerrainPropertyNames(size_t& outCount);
const FastPropertyName* GetTerrainPropertyIDs();

/// "OnTerrainChanged", parameter type "TerrainChangedFlags".
const MessageDescriptor& GetTerrainChangedMessage();

// The start-up and exit steps the runtime initialisation list runs, exposed for the tests. Each start step is
// idempotent; the shared pool is made and registered by whichever of its two users starts first.
void StartTerrainNodePool(); // order -1
void StopTerrainNodePool();
void StartTerrainVertexRecords(); // order 0
void StopTerrainVertexRecords();
void StartTreeWindModule(); // order 1: the wind pool, the wind manager, its layouts and the property names
void StopTreeWindModule();
void StartSharedPoolAllocPool(); // order 1, asked for by two units
void StopSharedPoolAllocPool();

/// Puts the wind step ("PreUpdate/WindUpdate") into the player loop; the player's engine start-up calls it.
void InstallWindUpdateStep();
