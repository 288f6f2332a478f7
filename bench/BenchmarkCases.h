// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The benchmark groups of korva_benchmarks. Each registers cases named "<case>/<implementation>", where "korva" is
// the engine's path and the other implementations are its plain-library peers, measured in the same process.
#pragma once

/// Allocate and free through the memory manager against glibc malloc and mimalloc (loaded with dlopen, so it does
/// not replace malloc for the whole process; its cases are left out when the library is missing).
void RegisterAllocationBenchmarks();
/// Archive blocks decoded, and an archive entry read through the file system, against liblz4 and liblzma alone.
void RegisterArchiveBenchmarks();
/// The binary read of serialized plain-data objects against memcpy of the same bytes.
void RegisterSerializeBenchmarks();
/// Single-job groups and a parallel-for over many cheap items against oneTBB and the serial loop.
void RegisterJobBenchmarks();
/// One step of the ragdoll through the engine, the physics kit and Bullet alone at equal solver iterations, and
/// destroying 1k, 10k and 100k rigid bodies. Starts the object model with the physics classes on first use;
/// CleanupPhysicsBenchmarks stops it again (after the run, before the job system stops).
void RegisterPhysicsBenchmarks();
void CleanupPhysicsBenchmarks();
