// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player benchmark's script assembly "KorvaBenchmark.dll": the class "Korva.Benchmark.BodyProbe" is the small
// per-frame script each body of the benchmark scenes carries (korva-build-data --benchmark-scene). Every Update it
// reads its transform's position and keeps the lowest height seen, the work a game script does on each object.
#pragma once

inline constexpr char kBenchmarkAssembly[] = "KorvaBenchmark.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterBenchmarkScripts();
