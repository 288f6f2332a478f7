// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

// Checks the tables that map built-in shader names to indices and back, for per-draw matrices,
// vectors, matrices and texture environments, along with array sizes and the shader level derived
// from a requirement mask. The tables are shared state: the init call fills them, cleanup empties
// them, and a lookup after cleanup fills them again. Aliases lead to one index, and an array
// element is found at the array's first index plus its number, so korva_World2Shadow3 is 6 + 3 =
// 9.
TEST(BuiltinShaderParamNames, LookupsFindNamesAliasesAndArrays)
{
    InitBuiltinShaderPropertyNames();
    InitBuiltinShaderPropertyNames(); // a second call does nothing
    struct Case
    {
        bool (*find)(const char*, int*);
        const char* name;
        int index; // -1: not found
    };
    const Case kCases[] = {
        {FindBuiltinPerDrawMatrix, "_Object2World", 0},
        {FindBuiltinPerDrawMatrix, "korva_WorldToObject", 1},
        {FindBuiltinPerDrawMatrix, "_World2Object", 1},
        {FindBuiltinPerDrawMatrix, "korva_MatrixVP", 5},
        {FindBuiltinPerDrawMatrix, "korva_MatrixVPX", -1},
        {FindBuiltinVector, "glstate_light2_position", 10},
        {FindBuiltinVector, "_ProjectionParams", 38},
        {FindBuiltinVector, "_Time", 74},
        {FindBuiltinVector, "korva_LightPosition", 8},
        {FindBuiltinVector, "korva_HalfStereoSeparation", 119},
        {FindBuiltinVector, "glstate_light3_spotDirection", 19},
        {FindBuiltinVector, "korva_CameraWorldClipPlanes", 89},
        {FindBuiltinVector, "korva_ObjectToWorld", -1},
        {FindBuiltinMatrix, "korva_World2Shadow3", 9},
        {FindBuiltinMatrix, "korva_WorldToShadow", 6},
        {FindBuiltinMatrix, "_World2Shadow", 6},
        {FindBuiltinMatrix, "_LightMatrix0", 15},
        {FindBuiltinMatrix, "korva_MatrixPreviousMI", 20},
        {FindBuiltinTexEnv, "white", 0},
        {FindBuiltinTexEnv, "korva_ProbeVolumeSH", 22},
        {FindBuiltinTexEnv, "", -1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // No table yields -7, so an index that a successful lookup forgot to write is noticed.
        int index = -7;
        EXPECT_EQ(c.find(c.name, &index), c.index >= 0);
        if (c.index >= 0)
        {
            EXPECT_EQ(index, c.index);
        }
        // The index pointer is optional; with null the lookup only tells whether the name exists.
        EXPECT_EQ(c.find(c.name, nullptr), c.index >= 0);
    }
}

TEST(BuiltinShaderParamNames, ArraySizes)
{
    EXPECT_EQ(GetBuiltinVectorArraySize(8), 8);
    // The size belongs to an array's first index alone. Index 9 lies inside the array that starts
    // at 8, yet reports 1.
    EXPECT_EQ(GetBuiltinVectorArraySize(9), 1);
    EXPECT_EQ(GetBuiltinVectorArraySize(48), 4);
    EXPECT_EQ(GetBuiltinVectorArraySize(89), 6);
    EXPECT_EQ(GetBuiltinMatrixArraySize(6), 4);
    EXPECT_EQ(GetBuiltinMatrixArraySize(7), 1);
}

TEST(BuiltinShaderParamNames, NamesAndNoninitPastEachTable)
{
    EXPECT_STREQ(GetBuiltinPerDrawMatrixName(4), "glstate_matrix_projection");
    // Index 6 is one past the last per-draw matrix. Indices outside a table, negative ones
    // included, give the placeholder text instead of null.
    EXPECT_STREQ(GetBuiltinPerDrawMatrixName(6), "<noninit>");
    EXPECT_STREQ(GetBuiltinVectorName(38), "_ProjectionParams");
    EXPECT_STREQ(GetBuiltinVectorName(120), "<noninit>");
    EXPECT_STREQ(GetBuiltinVectorName(-1), "<noninit>");
    EXPECT_STREQ(GetBuiltinMatrixName(3), "korva_MatrixVP");
    EXPECT_STREQ(GetBuiltinMatrixName(21), "<noninit>");
    EXPECT_STREQ(GetBuiltinTexEnvName(8), "blackCube");
    EXPECT_STREQ(GetBuiltinTexEnvName(23), "<noninit>");
}

TEST(BuiltinShaderParamNames, CleanupThenLookupRebuilds)
{
    CleanupBuiltinShaderPropertyNames();
    int index = -1;
    // No init call comes in between, so the lookup itself has to rebuild the tables.
    EXPECT_TRUE(FindBuiltinTexEnv("bump", &index));
    EXPECT_EQ(index, 7);
}

TEST(BuiltinShaderParamNames, ShaderLevelFromRequirements)
{
    struct Case
    {
        uint32_t mask;
        int level;
    };
    // The values 0 to 7 of k stand for levels 20, 25, 30, 35, 40, 45, 46 and 50. Some single bits
    // set a lower limit for k even when lower requirements are missing: 0x1 alone gives 20, but
    // with bit 12 added k is at least 4 and the level is 40.
    const Case kCases[] = {
        {0x0, 30},      // nothing: k = -1 becomes 2
        {0x13DEEB, 50}, // every bit of the full set
        {0xFFFFFFFF, 50},
        {0x1, 20},              // bit 0 alone: k = 0
        {0x21, 25},             // no bit of 0x21 missing: k = 1
        {0xE3, 30},             // k = 2
        {0xEEB, 35},            // k = 3
        {0x1EEB, 40},           // k = 4
        {0x10CEEB, 45},         // step 2 raises k to 5
        {0x131EEB, 46},         // step 3: k = 6
        {0x24000 | 0x1, 50},    // step 3: nothing of 0x24000 missing gives 7
        {0x1 | (1u << 3), 30},  // at least 2
        {0x1 | (1u << 10), 35}, // at least 3
        {0x1 | (1u << 12), 40}, // at least 4
        {0x1 | (1u << 14), 45}, // at least 5
        {0x1 | (1u << 20), 45},
        {0x1 | (1u << 17), 46}, // at least 6
        {0x1 | (1u << 18), 50}, // 7
    };
    // The mask is printed in hexadecimal on failure, because many rows share the same level and it
    // alone tells them apart.
    for (const Case& c : kCases)
        EXPECT_EQ(GetShaderLevelFromRequirements(c.mask), c.level) << std::hex << c.mask;
}
