// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Checks the creation of GPU programs from a type number, the list of unsupported types, the
// defaults of programs and create info, the extraction of shader stage source and the readers of
// binding sections. The table test sweeps renderers and types against two hand-written functions,
// one for the creation result and one for the support query. Stub factories supply the program
// objects, so creation needs no real shader code. The factories are global state: they must be
// installed before the first creation, and the test clears them when it is done.
const char* const kUnrecognised = "GpuProgram creation error: shader program type is unrecognised. You might have a "
                                  "precompiled shader asset from an old Korva version.";

// The kind 6 differs from the -1 of a plain GpuProgram, so the table test can tell that an object
// came from MakeGlsl.
class TestGlslProgram : public GpuProgram
{
public:
    TestGlslProgram() { m_ProgramKind = 6; }
};
GpuProgram* MakeGlsl(int, const dynamic_array<uint8_t>&, GpuProgramCreateInfo&)
{
    return new TestGlslProgram();
}
// Ignores the create info, so the channel mask and values that the table test finds on this
// program must have been copied by the code that calls the factory.
GpuProgram* MakeMetal(int, const dynamic_array<uint8_t>&, GpuProgramCreateInfo&)
{
    return new GpuProgram();
}

enum Outcome
{
    kNone,    // null, no message
    kWarning, // null with the unrecognised-type warning
    kProgram, // a program
    kDummy,   // the dummy Metal program
};

// Types 0, 13, 14 and 26 of the tested range match no branch and so expect the warning. On
// renderer 16, type 23 gives the dummy for empty code and a factory program for one byte, while
// type 24 gives a factory program in both cases.
Outcome Expected(int renderer, int type, bool emptyCode)
{
    if (type >= 2 && type <= 8)
        return ((renderer == 11) && (type == 5 || type == 6)) ? kProgram : kNone;
    if (type >= 15 && type <= 22)
        return kNone;
    if (type == 23 || type == 24)
        return renderer != 16 ? kNone : (type == 23 && emptyCode ? kDummy : kProgram);
    if (type == 1 || (type >= 9 && type <= 12) || type == 25)
        return kNone;
    return kWarning;
}

// Not the inverse of Expected. Types 13 and 14 count as unsupported here although creating them
// warns, types 0 and 26 are not reported although creating them gives null, and renderer 4 reports
// nothing although it creates nothing.
bool ExpectedUnsupported(int renderer, int type)
{
    if (renderer == 4)
        return false;
    if (type >= 2 && type <= 8)
        return !(renderer == 11 && (type == 5 || type == 6));
    if (type >= 15 && type <= 22)
        return true;
    if (type == 23 || type == 24)
        return renderer != 16;
    if (type == 1 || (type >= 9 && type <= 14) || type == 25)
        return true;
    return false;
}
} // namespace

TEST(GpuProgram, CreationAndSupportTable)
{
    SetGpuProgramFactories(MakeGlsl, MakeMetal);
    // Renderer 4 yields no program for any type, 11 yields one for types 5 and 6, and 16 for types
    // 23 and 24.
    for (int renderer : {4, 11, 16})
    {
        ScopedTestGfxDevice device(static_cast<GfxDeviceRenderer>(renderer));
        GetGraphicsCaps().AddSupportedProgramType(5);
        GetGraphicsCaps().AddSupportedProgramType(6);
        for (int type = 0; type <= 26; ++type)
        {
            for (bool emptyCode : {true, false})
            {
                SCOPED_TRACE(testing::Message() << "renderer " << renderer << " type " << type << " empty " << emptyCode);
                dynamic_array<uint8_t> code;
                if (!emptyCode)
                    code.push_back(1);
                GpuProgramCreateInfo info;
                info.inputChannelMask = 0x13;
                // With index 2 alone set, the later checks show that 7 reaches the program and
                // that an unset entry arrives as -1.
                info.channelValues[2] = 7;
                LogCapture log;
                GpuProgram* program = device->CreateGpuProgram(type, code, info);
                const Outcome expected = Expected(renderer, type, emptyCode);
                EXPECT_EQ(program != nullptr, expected == kProgram || expected == kDummy);
                EXPECT_EQ(log.Contains(kUnrecognised), expected == kWarning);
                if (expected == kDummy)
                {
                    EXPECT_NE(dynamic_cast<GpuProgramDummyMetal*>(program), nullptr);
                    EXPECT_TRUE(program->IsSupported());
                }
                if (program != nullptr && (type == 23 || type == 24))
                {
                    EXPECT_EQ(program->m_InputChannelMask, 0x13);
                    EXPECT_EQ(program->m_ChannelValues[2], 7);
                    EXPECT_EQ(program->m_ChannelValues[3], -1);
                }
                // Up to type 8 a program exists just for types 5 and 6 on renderer 11, which is
                // the MakeGlsl case.
                if (program != nullptr && type <= 8)
                {
                    EXPECT_EQ(program->m_ProgramKind, 6);
                }
                // This also runs with null, the result for all but 8 of the 162 combinations.
                device->DestroyGpuProgram(program);
            }
            // The query takes no code, so it runs once per type, outside the loop over empty and
            // non-empty code.
            EXPECT_EQ(IsGpuProgramTypeUnsupported(renderer, type), ExpectedUnsupported(renderer, type))
                << "renderer " << renderer << " type " << type;
        }
    }
    SetGpuProgramFactories(nullptr, nullptr);
}

TEST(GpuProgram, BaseValuesAndCreateInfo)
{
    GpuProgram program;
    EXPECT_EQ(program.m_ProgramKind, -1);
    EXPECT_EQ(program.m_Value, 1u);
    EXPECT_EQ(program.m_InputChannelMask, -1);
    EXPECT_TRUE(program.IsSupported());
    program.m_NotSupported = 1;
    EXPECT_FALSE(program.IsSupported());
    GpuProgramCreateInfo info;
    EXPECT_EQ(info.outputParameters, nullptr);
    EXPECT_TRUE(info.keywords.IsEmpty());
    GpuProgramParameters* output = info.CreateOutputParameters();
    EXPECT_EQ(info.outputParameters, output);
    output->AddVectorParam("_Reflected", 0, 0, 0, 4, -1, -1, nullptr);
}

TEST(GpuProgram, ExtractShaderStageSource)
{
    struct Case
    {
        const char* source;
        const char* expected;
        const char* common;
    };
    // The line break after a removed #endif goes with the section, while the one after the stage
    // name stays in the result. That is why the first case gives "\nv\n" and joins B and C
    // directly.
    const Case kCases[] = {
        // A prefix name is skipped; the later real section is taken.
        {"A\n#ifdef VERTEXLIGHT\nx\n#endif\nB\n#ifdef VERTEX\nv\n#endif\nC\n", "\nv\n",
         "A\n#ifdef VERTEXLIGHT\nx\n#endif\nB\nC\n"},
        // A nested #if pair stays inside the section.
        {"#ifdef VERTEX\na\n#if X\nb\n#endif\nc\n#endif\nrest", "\na\n#if X\nb\n#endif\nc\n", "rest"},
        // A missing #endif ends the extraction with what was found before.
        {"#ifdef VERTEX\nv1\n#endif\n#ifdef VERTEX\nv2\n", "\nv1\n", "#ifdef VERTEX\nv2\n"},
        // No section: empty result, the whole source as common text.
        {"#ifdef FRAGMENT\nf\n#endif\n", "", "#ifdef FRAGMENT\nf\n#endif\n"},
        // Two sections, common text between them.
        {"h\n#ifdef VERTEX v1\n#endif\nmid\n#ifdef VERTEX\tv2\n#endif\n", " v1\n\tv2\n", "h\nmid\n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.source);
        core::string common;
        const core::string result = ExtractShaderStageSource("VERTEX", core::string(c.source), &common);
        EXPECT_STREQ(result.c_str(), c.expected);
        EXPECT_STREQ(common.c_str(), c.common);
        EXPECT_STREQ(ExtractShaderStageSource("VERTEX", core::string(c.source), nullptr).c_str(), c.expected);
    }
}

TEST(GpuProgram, TextureAndSamplerSectionReaders)
{
    ScopedTestGfxDevice device;
    uint32_t section[32] = {};
    const uint8_t* start = reinterpret_cast<const uint8_t*>(section);
    EXPECT_EQ(ApplyTextureBindings(start, *device, kShaderFragment), start + 4);
    EXPECT_EQ(device->CountCalls("SetTextures"), 0);
    // Each reader returns the address just past its section, a 4-byte count followed by the
    // entries. Two textures advance 4 + 2 * 16 = 36 bytes, two samplers 4 + 2 * 8 = 20. A count of
    // 0 advances 4 bytes and makes no device call.
    section[0] = 2;
    EXPECT_EQ(ApplyTextureBindings(start, *device, kShaderFragment), start + 4 + 32);
    EXPECT_EQ(device->CountCalls("SetTextures(2, 2)"), 1);
    EXPECT_EQ(ApplySamplerBindings(start, *device, kShaderVertex), start + 4 + 16);
    EXPECT_EQ(device->CountCalls("SetSamplers(1, 2)"), 1);
    section[0] = 0;
    EXPECT_EQ(ApplySamplerBindings(start, *device, kShaderVertex), start + 4);
    EXPECT_EQ(device->CountCalls("SetSamplers"), 1);
}
