// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"

#include <GLES3/gl32.h>

#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

// Generates GLSL text for a textured full-screen draw and turns it, once, into a linked program
// with its geometry, uniform locations and device states. The text builder makes no GL calls and
// picks the dialect from the context level, while Prepare compiles its output and fills the public
// fields. A nonzero program field is the sign that the object is built, so Release resets the
// whole object to let a later Prepare start over.
void BuildBlitProgramTexts(int level, bool keepAlpha, bool convertToSRGB, core::string& vertex, core::string& fragment)
{
    const char* version = (level >= 2 && level <= 4) ? "#version 300 es" : level == 1 ? "" : "#version 150";
    // Macros let one shader body serve both dialects. Level 1 writes gl_FragColor and leaves
    // DECLARE_FRAG_COLOR undefined, so the #ifdef in the fragment text drops the output
    // declaration there.
    const char* defines = level == 1 ? "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                                       "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n"
                                     : "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                                       "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
                                       "#define SAMPLE_TEXTURE_2D texture\n";
    // Each vertex packs the position in xy and the texture coordinate in zw. An uvOffsetAndScale
    // of (0, 1, 1, -1) flips the image vertically: v = 1 becomes 1 * -1 + 1 = 0.
    vertex = core::FormatString("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                                "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                                "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                                version, defines);
    // step() picks the branch per channel: 0.002 takes the linear one and gives 0.02584, while 1.0
    // takes the power one and gives 1.055 - 0.055 = 1.0.
    const char* conversion = convertToSRGB
                                 ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - "
                                   "vec3(0.055), step(vec3(0.003130), c));\n}\n"
                                 : "";
    // Alpha is never converted: it is passed through as sampled or replaced by 1.0.
    const char* output = convertToSRGB ? (keepAlpha ? "vec4(LinearToSRGB(c.rgb), c.a)" : "vec4(LinearToSRGB(c.rgb), 1.0)")
                                       : (keepAlpha ? "c" : "vec4(c.rgb, 1.0)");
    fragment = core::FormatString("%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                                  "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
                                  "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
                                  version, defines, conversion, output);
}

bool BlitProgramGLES::Prepare(bool keepAlpha, bool convertToSRGB)
{
    if (program != 0)
        return true;
    if (gGL == nullptr)
        return false;
    GLESApi& api = *gGL;
    core::string vertexText, fragmentText;
    BuildBlitProgramTexts(GetGLESCaps().contextLevel, keepAlpha, convertToSRGB, vertexText, fragmentText);
    uint32_t vertexShader = api.CompileShader(0, vertexText.c_str());
    uint32_t fragmentShader = api.CompileShader(4, fragmentText.c_str());
    program = api.CreateGraphicsProgram(vertexShader, 0, 0, 0, fragmentShader);
    // Attribute bindings take effect only at the next link, so this must come before
    // glLinkProgram.
    api.gl.glBindAttribLocation(program, 0, "vertex");
    api.gl.glLinkProgram(program);
    // GL keeps a deleted shader alive while it is attached to a program, so the linked program is
    // unaffected.
    api.gl.glDeleteShader(vertexShader);
    api.gl.glDeleteShader(fragmentShader);
    if (program == 0)
        return false;
    textureLocation = api.gl.glGetUniformLocation(program, "tex");
    uvOffsetAndScaleLocation = api.gl.glGetUniformLocation(program, "uvOffsetAndScale");
    // One oversized triangle covers the whole clip square without a diagonal seam. Texture
    // coordinates follow (x + 1) / 2, so the screen corner (1, 1) gets exactly (1, 1).
    static const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    static const uint16_t kIndices[3] = {0, 1, 2};
    vertexBuffer = api.CreateBuffer(kGLBufferArray, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    indexBuffer = api.CreateBuffer(kGLBufferElementArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    GfxDevice& device = GetRealGfxDevice();
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    depthState = device.CreateDepthState(depth);
    GfxStencilState stencil;
    stencil.enabled = 0;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8;
    stencilState = device.CreateStencilState(stencil);
    blendState = device.CreateBlendState(GfxBlendState{});
    GfxRasterState raster;
    raster.cullMode = 0;
    rasterState = device.CreateRasterState(raster);
    return true;
}

// Without an API object the GL names are just forgotten. The state pointers are dropped, not
// destroyed.
void BlitProgramGLES::Release()
{
    if (gGL != nullptr)
    {
        gGL->DeleteProgram(program);
        gGL->DeleteBuffer(vertexBuffer);
        gGL->DeleteBuffer(indexBuffer);
    }
    *this = BlitProgramGLES{};
}
