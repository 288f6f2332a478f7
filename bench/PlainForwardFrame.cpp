// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "bench/PlainForwardFrame.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/LandingScene.h"

namespace
{
// Create brings up EGL, builds the two programs below, fits the light's clip matrix to the scene
// and uploads the meshes; Draw then renders from what Create stored in State. Draw runs a depth
// pass into the shadow map first, because the lit pass samples that map. Both passes reuse the
// same vertex arrays and matrices, so a point gets the same light-space position in each. GL calls
// act on the context current on the calling thread, so Draw and destruction belong on the thread
// that called Create. An early return from Create destroys the partly filled State, which releases
// what had been made.
constexpr char kShadowVertexShader[] = R"(#version 300 es
uniform mat4 u_LightClip;
uniform mat4 u_Model;
in vec3 a_Position;
void main() { gl_Position = u_LightClip * u_Model * vec4(a_Position, 1.0); }
)";

// The body is empty because the depth written is the rasterised one; OpenGL ES 3 still needs a
// fragment shader to link a program.
constexpr char kShadowFragmentShader[] = R"(#version 300 es
precision mediump float;
void main() {}
)";

// The normal goes through the upper 3 x 3 of the model matrix, which keeps it perpendicular under
// rotation and uniform scale; the fragment shader restores its length.
constexpr char kLitVertexShader[] = R"(#version 300 es
uniform mat4 u_WorldToClip;
uniform mat4 u_LightClip;
uniform mat4 u_Model;
in vec3 a_Position;
in vec3 a_Normal;
out vec3 v_Normal;
out vec4 v_Shadow;
void main()
{
    vec4 world = u_Model * vec4(a_Position, 1.0);
    v_Normal = mat3(u_Model) * a_Normal;
    v_Shadow = u_LightClip * world;
    gl_Position = u_WorldToClip * world;
}
)";

// Diffuse light from the directional light, shadowed by the map (a 2 x 2 comparison filtered by the hardware),
// over a constant ambient term.
constexpr char kLitFragmentShader[] = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
uniform sampler2DShadow u_ShadowMap;
uniform vec3 u_ToLight;
uniform vec3 u_Albedo;
in vec3 v_Normal;
in vec4 v_Shadow;
out vec4 o_Colour;
void main()
{
    vec3 shadowCoord = v_Shadow.xyz / v_Shadow.w * 0.5 + 0.5;
    shadowCoord.z -= 0.002;
    float lit = texture(u_ShadowMap, shadowCoord);
    float diffuse = max(dot(normalize(v_Normal), u_ToLight), 0.0) * lit;
    o_Colour = vec4(u_Albedo * (0.35 + 0.65 * diffuse), 1.0);
}
)";

// Fixed slots, bound in LinkProgram before linking, let one vertex array serve both programs.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kNormalAttribute = 1;

// Plain handles without a destructor, so copying one into State's vector is harmless; ~State
// deletes the GL objects.
struct UploadedMesh
{
    GLuint vertexArray = 0;
    GLuint buffers[3] = {}; // positions, normals, indices
    GLsizei indexCount = 0;
    // Column-major, with the translation in elements 12 to 14, as GL reads it without a transpose.
    float localToWorld[16] = {};
};

// Scales v to unit length in place. The vector must not be zero, since the division would give NaN
// or infinity.
void Normalize(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

// Writes a x b; (1,0,0) x (0,1,0) gives (0,0,1). The output must not alias an input, because
// components are written while the inputs are still being read.
void Cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The light's clip matrix: an orthographic box along the light's direction around every vertex of the scene, so
// that the shadow map covers all casters and receivers.
void ComputeLightClip(const LandingScene& scene, float* outLightClip)
{
    float forward[3] = {scene.lightDirection[0], scene.lightDirection[1], scene.lightDirection[2]};
    Normalize(forward);
    float up[3] = {0.0f, 1.0f, 0.0f};
    // With the light within about 8 degrees of vertical, the Y axis is nearly parallel to it and
    // the cross product below shrinks towards zero, so X takes over as the reference.
    if (std::fabs(forward[1]) > 0.99f)
        up[0] = 1.0f, up[1] = 0.0f;
    float right[3];
    Cross(up, forward, right);
    // The product's length is the sine of the angle between the two vectors, so it needs
    // normalizing. The next product is of two perpendicular unit vectors and already has unit
    // length.
    Normalize(right);
    float lightUp[3];
    Cross(forward, right, lightUp);
    const float* axes[3] = {right, lightUp, forward};

    // Inverted limits make the first vertex set both ends on each axis.
    float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    // The bound on v + 2 skips a trailing incomplete triple: with 7 floats, v takes 0 and 3 and
    // the last float is ignored.
    for (const LandingMesh& mesh : scene.meshes)
        for (size_t v = 0; v + 2 < mesh.positions.size(); v += 3)
        {
            const float local[4] = {mesh.positions[v], mesh.positions[v + 1], mesh.positions[v + 2], 1.0f};
            float world[3];
            for (int row = 0; row < 3; ++row)
                world[row] = mesh.localToWorld[row] * local[0] + mesh.localToWorld[row + 4] * local[1] +
                             mesh.localToWorld[row + 8] * local[2] + mesh.localToWorld[row + 12];
            for (int axis = 0; axis < 3; ++axis)
            {
                // Distance along the light axis. For the third axis it grows away from the light,
                // so smaller depths in the map are nearer the light.
                const float d = axes[axis][0] * world[0] + axes[axis][1] * world[1] + axes[axis][2] * world[2];
                low[axis] = std::min(low[axis], d);
                high[axis] = std::max(high[axis], d);
            }
        }
    // Clip coordinate of axis a: 2 (d - low) / (high - low) - 1, with d the dot product of the world point and the axis.
    std::fill(outLightClip, outLightClip + 16, 0.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        // The floor avoids a division by zero when the scene is flat along an axis, such as a
        // ground plane lit from straight above.
        const float scale = 2.0f / std::max(high[axis] - low[axis], 1e-4f);
        for (int i = 0; i < 3; ++i)
            outLightClip[axis + i * 4] = axes[axis][i] * scale;
        // For low -10 and high 30, the scale is 0.05 and this offset is -0.5, so -10 maps to -1
        // and 30 maps to 1.
        outLightClip[axis + 12] = -low[axis] * scale - 1.0f;
    }
    outLightClip[15] = 1.0f;
}

// Returns a shader the caller must delete, or 0 with the driver's log in outError.
GLuint CompileShader(GLenum kind, const char* source, std::string* outError)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    *outError = std::string("a shader of the plain program does not compile: ") + log;
    glDeleteShader(shader);
    return 0;
}

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string* outError)
{
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, outError);
    // The fragment stage is skipped after a vertex failure, so outError keeps the first message
    // and one test below covers both failures.
    const GLuint fragment = vertex != 0 ? CompileShader(GL_FRAGMENT_SHADER, fragmentSource, outError) : 0;
    if (fragment == 0)
    {
        // GL ignores the name 0, so this is also right when the vertex shader itself failed.
        glDeleteShader(vertex);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute locations take effect at the next link, so they must be bound first. The shadow
    // program has no a_Normal, and GL accepts a binding for a name the shader does not use.
    glBindAttribLocation(program, kPositionAttribute, "a_Position");
    glBindAttribLocation(program, kNormalAttribute, "a_Normal");
    glLinkProgram(program);
    // Attached shaders are only marked for deletion here and go away with the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    *outError = std::string("the plain program does not link: ") + log;
    glDeleteProgram(program);
    return 0;
}
} // namespace

// Owns the display, the context and the GL objects made in it. Handles start at zero or the EGL
// "none" values, so the destructor can run on a State that Create filled only in part.
struct PlainForwardFrame::State
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    int width = 0;
    int height = 0;
    int shadowMapSize = 0;
    GLuint shadowProgram = 0;
    GLuint litProgram = 0;
    GLuint shadowMap = 0;
    GLuint shadowTarget = 0;
    GLuint frameTarget = 0;
    GLuint frameSurfaces[2] = {}; // colour and depth renderbuffers
    float worldToClip[16] = {};
    float lightClip[16] = {};
    float toLight[3] = {};
    std::vector<UploadedMesh> meshes;

    ~State()
    {
        // The GL objects go while the context still exists; the context is then unbound, since
        // destroying a current one is deferred, and the display is terminated last.
        if (context != EGL_NO_CONTEXT)
        {
            for (UploadedMesh& mesh : meshes)
            {
                glDeleteVertexArrays(1, &mesh.vertexArray);
                glDeleteBuffers(3, mesh.buffers);
            }
            glDeleteFramebuffers(1, &frameTarget);
            glDeleteRenderbuffers(2, frameSurfaces);
            glDeleteFramebuffers(1, &shadowTarget);
            glDeleteTextures(1, &shadowMap);
            glDeleteProgram(shadowProgram);
            glDeleteProgram(litProgram);
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        if (display != EGL_NO_DISPLAY)
            eglTerminate(display);
    }
};

PlainForwardFrame::PlainForwardFrame(std::unique_ptr<State> state) : m_State(std::move(state)) {}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
PlainForwardFrame::~PlainForwardFrame() = default;

std::unique_ptr<PlainForwardFrame> PlainForwardFrame::Create(const LandingScene& scene, int shadowMapSize, std::string* outError)
{
    auto state = std::make_unique<State>();
    state->display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (state->display == EGL_NO_DISPLAY || !eglInitialize(state->display, nullptr, nullptr))
    {
        // Keeps ~State from terminating a display that was never initialized.
        state->display = EGL_NO_DISPLAY;
        *outError = "no surfaceless EGL display";
        return nullptr;
    }
    // EGL_SURFACE_TYPE defaults to window support, which a surfaceless display does not offer, so
    // pbuffer support is requested instead. No pbuffer is created.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // eglChooseConfig can succeed with no match, hence the separate test of the count.
    if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(state->display, configAttributes, &config, 1, &configCount) ||
        configCount == 0)
    {
        *outError = "no EGL configuration for OpenGL ES 3";
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    state->context = eglCreateContext(state->display, config, EGL_NO_CONTEXT, contextAttributes);
    // Without a surface there is no usable default framebuffer, so both passes draw into
    // framebuffer objects.
    if (state->context == EGL_NO_CONTEXT || !eglMakeCurrent(state->display, EGL_NO_SURFACE, EGL_NO_SURFACE, state->context))
    {
        *outError = "no current OpenGL ES 3 context without a surface";
        return nullptr;
    }
    state->shadowProgram = LinkProgram(kShadowVertexShader, kShadowFragmentShader, outError);
    state->litProgram = state->shadowProgram != 0 ? LinkProgram(kLitVertexShader, kLitFragmentShader, outError) : 0;
    if (state->litProgram == 0)
        return nullptr;

    state->width = scene.width;
    state->height = scene.height;
    state->shadowMapSize = shadowMapSize;
    std::copy(scene.worldToClip, scene.worldToClip + 16, state->worldToClip);
    ComputeLightClip(scene, state->lightClip);
    // The lit shader does not normalize this vector, so the scene's light direction must have unit
    // length for the diffuse term to be at full strength; ComputeLightClip normalizes its own
    // copy.
    for (int i = 0; i < 3; ++i)
        state->toLight[i] = -scene.lightDirection[i];

    // 16-bit depth, as the engine's shadow map on this device, so that both sides clear and write the same bytes.
    glGenTextures(1, &state->shadowMap);
    glBindTexture(GL_TEXTURE_2D, state->shadowMap);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT16, shadowMapSize, shadowMapSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // OpenGL ES 3 allows linear filtering of a depth texture only with comparison on; without this
    // mode the texture would be incomplete and the shadow sampler's result undefined.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    // A receiver is lit when its biased depth is at most the stored one. With 0.400 stored, a
    // receiver at 0.401 is compared as 0.399 and lit, while one at 0.5 is compared as 0.498 and
    // shadowed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &state->shadowTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, state->shadowTarget);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, state->shadowMap, 0);
    const GLenum noColour = GL_NONE;
    // Draw buffers are state of the bound framebuffer, so this must run while the shadow target is
    // bound.
    glDrawBuffers(1, &noColour);

    glGenRenderbuffers(2, state->frameSurfaces);
    glBindRenderbuffer(GL_RENDERBUFFER, state->frameSurfaces[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, state->width, state->height);
    glBindRenderbuffer(GL_RENDERBUFFER, state->frameSurfaces[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, state->width, state->height);
    glGenFramebuffers(1, &state->frameTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, state->frameTarget);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, state->frameSurfaces[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, state->frameSurfaces[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        *outError = "the plain program's frame target is incomplete";
        return nullptr;
    }

    for (const LandingMesh& mesh : scene.meshes)
    {
        UploadedMesh uploaded;
        glGenVertexArrays(1, &uploaded.vertexArray);
        // The vertex array must be bound first, as it records the attribute pointers and the index
        // buffer binding made below.
        glBindVertexArray(uploaded.vertexArray);
        glGenBuffers(3, uploaded.buffers);
        glBindBuffer(GL_ARRAY_BUFFER, uploaded.buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.positions.size() * sizeof(float)), mesh.positions.data(),
                     GL_STATIC_DRAW);
        // The pointer captures the buffer bound to GL_ARRAY_BUFFER at this call, so each buffer is
        // bound before its attribute is described.
        glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(kPositionAttribute);
        glBindBuffer(GL_ARRAY_BUFFER, uploaded.buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.normals.size() * sizeof(float)), mesh.normals.data(),
                     GL_STATIC_DRAW);
        glVertexAttribPointer(kNormalAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(kNormalAttribute);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uploaded.buffers[2]);
        // glBufferData copies the data, so the scene's arrays are not needed by Draw.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                     mesh.indices.data(), GL_STATIC_DRAW);
        uploaded.indexCount = static_cast<GLsizei>(mesh.indices.size());
        std::copy(mesh.localToWorld, mesh.localToWorld + 16, uploaded.localToWorld);
        state->meshes.push_back(uploaded);
    }
    // Unbinding keeps a later index buffer binding from altering the last mesh's vertex array.
    glBindVertexArray(0);
    // Also catches errors from the texture and renderbuffer storage calls above, such as running
    // out of memory.
    if (glGetError() != GL_NO_ERROR)
    {
        *outError = "the plain program's set-up failed in the driver";
        return nullptr;
    }
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<PlainForwardFrame>(new PlainForwardFrame(std::move(state)));
}

bool PlainForwardFrame::Draw()
{
    State& s = *m_State;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW); // the engine's meshes wind their front faces clockwise

    // The shadow map: depth only, every mesh a caster.
    glBindFramebuffer(GL_FRAMEBUFFER, s.shadowTarget);
    // The viewport is not part of a framebuffer's state, so each pass sets its own size.
    glViewport(0, 0, s.shadowMapSize, s.shadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(s.shadowProgram);
    glUniformMatrix4fv(glGetUniformLocation(s.shadowProgram, "u_LightClip"), 1, GL_FALSE, s.lightClip);
    const GLint shadowModel = glGetUniformLocation(s.shadowProgram, "u_Model");
    for (const UploadedMesh& mesh : s.meshes)
    {
        glUniformMatrix4fv(shadowModel, 1, GL_FALSE, mesh.localToWorld);
        glBindVertexArray(mesh.vertexArray);
        // The null pointer is byte offset 0 in the index buffer recorded by the vertex array;
        // indices are 32-bit, as uploaded.
        glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    }

    // The lit forward pass.
    glBindFramebuffer(GL_FRAMEBUFFER, s.frameTarget);
    glViewport(0, 0, s.width, s.height);
    glClearColor(0.45f, 0.6f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(s.litProgram);
    glActiveTexture(GL_TEXTURE0);
    // Sampling is valid here because the map is attached to the shadow target, which is no longer
    // bound for drawing.
    glBindTexture(GL_TEXTURE_2D, s.shadowMap);
    glUniform1i(glGetUniformLocation(s.litProgram, "u_ShadowMap"), 0);
    glUniformMatrix4fv(glGetUniformLocation(s.litProgram, "u_WorldToClip"), 1, GL_FALSE, s.worldToClip);
    glUniformMatrix4fv(glGetUniformLocation(s.litProgram, "u_LightClip"), 1, GL_FALSE, s.lightClip);
    glUniform3fv(glGetUniformLocation(s.litProgram, "u_ToLight"), 1, s.toLight);
    glUniform3f(glGetUniformLocation(s.litProgram, "u_Albedo"), 0.8f, 0.75f, 0.7f);
    const GLint litModel = glGetUniformLocation(s.litProgram, "u_Model");
    for (const UploadedMesh& mesh : s.meshes)
    {
        glUniformMatrix4fv(litModel, 1, GL_FALSE, mesh.localToWorld);
        glBindVertexArray(mesh.vertexArray);
        glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
    // Blocks until the GPU work is complete, so a caller's timing includes the rendering as well
    // as the submission.
    glFinish();
    return glGetError() == GL_NO_ERROR;
}
