// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Turns a shader's parsed form and program blob into its runtime form: property defaults, subshaders, passes
// with their render state, the variants that suit the device, the fallback's subshaders and the referenced
// shaders; unsupported passes and subshaders are removed. Main thread (a shader's post-load); looking up other
// shaders may build them first, on the same thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"

class Shader;
struct SerializedPass;
struct SerializedProgram;
struct SerializedShader;
struct SerializedSubProgram;
struct SerializedSubShader;

namespace Glimstack
{
class Pass;
class Program;
class RuntimeShader;
class SubProgram;
class SubShader;
} // namespace Glimstack

/// The runtime form, or null (after the console message unless the parsed form disables it) when no subshader
/// survives. Without baking the dependency list is rebuilt from the look-ups.
Glimstack::RuntimeShader* BuildRuntimeShader(const SerializedShader& parsed, std::vector<PPtr<Shader>>& dependencies, bool baked,
                                             Shader* shader);
/// The same without the final emptiness test.
Glimstack::RuntimeShader* CreateRuntimeShader(const SerializedShader& parsed, std::vector<PPtr<Shader>>& dependencies, bool baked,
                                              Shader* shader);
/// True when the device accepts programs of the type.
bool CheckProgramType(int programType, const Shader* shader);
