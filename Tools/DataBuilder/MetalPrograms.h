// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal programs of a shader made by code: its GLSL ES 3.00 program (vertex and fragment stage in one text,
// picked by the VERTEX and FRAGMENT macros) rewritten as the shading source of the Metal device (GLSL 4.50 for
// Vulkan, one "#pragma korva_function" section per stage) with the reflection the device binds it by. The text is
// preprocessed with KORVA_REVERSED_Z and KORVA_UV_STARTS_AT_TOP defined: the Metal device's depth runs from 1 (near)
// to 0 (far), its window origin is the top left and render textures are drawn with a flipped projection. Pure
// function of its text; any thread.
//
// Binding model (the device's and its layer's): the loose uniforms of both stages become one constant buffer,
// "KorvaGlobals", at buffer index 0 of each stage (a read-only storage buffer at set = stage, binding 0, scalar
// layout, every member at the explicit offset the reflection states); each sampler of a stage is texture and
// sampler slot i (set 3 + stage, texture at binding i, sampler at 32 + i); vertex inputs sit at the location of
// their vertex channel; stage outputs and inputs at locations given by the vertex stage's order. A storage buffer
// declared at binding n is buffer index n of its stage (set = stage, binding n, scalar layout), its block led by the
// 4-byte counter every compute buffer of the device keeps in front of its data; an atomic counter at binding n is
// that counter (a counter without a storage buffer at n gets a block of the counter alone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char kMetalConstantBufferName[] = "KorvaGlobals";
inline constexpr const char kMetalVertexEntryName[] = "korvaVertex";
inline constexpr const char kMetalFragmentEntryName[] = "korvaFragment";

// One member of the constant buffer, as the sub-program's reflection states it.
struct MetalProgramConstant
{
    std::string name;
    uint32_t dataType = 0; // 0 float, 1 int
    uint32_t rows = 1;     // 4 for matrices
    uint32_t columns = 1;
    bool matrix = false;
    uint32_t arraySize = 0; // 0: not an array
    uint32_t offset = 0;
};

struct MetalProgramTexture
{
    std::string name;
    uint32_t slot = 0;      // texture and sampler slot of its stage
    uint32_t dimension = 2; // the engine's texture dimension: 2 2D, 3 3D, 4 cube
};

struct MetalProgramBuffer
{
    std::string name;     // the block's name (the buffer property the engine binds it by)
    uint32_t index = 0;   // buffer index of its stage
    bool counter = false; // the stage uses its counter
};

struct MetalProgramStage
{
    std::string source; // the library text: one section, no #version (the device's compiler adds it)
    std::vector<MetalProgramTexture> textures;
    std::vector<MetalProgramBuffer> buffers;
    std::vector<uint32_t> inputChannels; // vertex stage: the vertex channels read (location = channel)
};

struct MetalProgramPair
{
    MetalProgramStage vertex;
    MetalProgramStage fragment;
    std::vector<MetalProgramConstant> constants; // shared by both stages; empty: no constant buffer
    uint32_t constantBufferSize = 0;             // a multiple of 16
};

/// Rewrites `glsl` into `pair`; false with `error` naming the construct it cannot carry over (a uniform of a
/// type the constant buffer does not hold, a fragment input without a vertex output, a storage buffer other than
/// one array of a type laid out alike in both layouts, a counter at an offset, a preprocessing error).
bool WriteMetalPrograms(const std::string& glsl, MetalProgramPair& pair, std::string& error);
/// Compiles both sections as the device does and compares each constant-buffer member's offset in the compiled
/// code with the reflection; false with `error` naming the section and what differs.
bool CheckMetalPrograms(const MetalProgramPair& pair, std::string& error);

struct SerializedShader;
struct ShaderBlobContainer;

/// Test switch: the Metal fragment programs of the shader named `shaderName` that write a colour (none: empty name)
/// are replaced by one writing constant magenta, so that a comparison of Metal frames with OpenGL ES ones can be
/// shown to fail. Main thread, before the build.
void SetMetalConstantColourShader(const std::string& shaderName);

/// The Metal block of a shader made by code: entry 2i of its program blob is the vertex program (type 23) and
/// entry 2i + 1 the fragment program (type 24) of `programs[i]`, with `programKeywords[i]`; each OpenGL ES
/// sub-program of `parsed` (type 4, entry i) gets its Metal twins beside it. Every program is checked with
/// CheckMetalPrograms. False with `error` naming the program when one cannot be rewritten or fails the check;
/// `parsed` and `container` are then unchanged.
bool AddMetalProgramBlock(SerializedShader& parsed, ShaderBlobContainer& container, const std::vector<std::string>& programs,
                          const std::vector<std::vector<std::string>>& programKeywords, std::string& error);
