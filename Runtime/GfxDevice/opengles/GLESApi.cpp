// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/GLESApi.h"

#include <GLES3/gl32.h>
// The extension header needs the core header first.
#include <GLES2/gl2ext.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GLESShell.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

// Finds the OpenGL ES functions at run time and wraps them so that calls repeating the current GL
// state are dropped. OpenGLESLibrary opens the driver library, LoadCoreEntryPoints fills the
// function table from it, Init adds extension names and detects caps, and ResetState then puts GL
// and the recorded state (the shadow) into one known condition. After that the setters compare
// with the shadow and call GL only on a difference, so GL state changed around this class makes
// later calls vanish wrongly. The value 0xFFFFFFFF marks a name as unknown or deleted; gGL points
// to the object initialised last.
GLESApi* gGL = nullptr;

namespace
{
using EglGetProcAddressFunction = void* (*)(const char*);

// The OpenGL ES library the entry points come from, opened by name: nothing in the executable needs to reference a
// GL symbol for it to be there. Libraries opened once stay open for the process (drivers do not unload cleanly).
std::mutex s_GLLibraryMutex;
// Guarded by s_GLLibraryMutex together with the name. Null means that no library is open, and
// GetGLProcAddress then answers null for every name.
void* s_GLLibrary = nullptr;
std::string s_GLLibraryName; // outlives the memory manager, like the handle

// Null when no EGL loader has been loaded into the process; both callers test for that before they
// call the result.
EglGetProcAddressFunction FindEglGetProcAddress()
{
    // The shell loads the EGL loader (globally) for its contexts.
    return reinterpret_cast<EglGetProcAddressFunction>(dlsym(RTLD_DEFAULT, "eglGetProcAddress"));
}

// The OpenGL ES 2.0 names of the table: every context level calls them, so the device cannot start without them.
// Sorted, for the binary search.
constexpr const char* kGLESRequiredEntryPoints[] = {
    "glActiveTexture",
    "glAttachShader",
    "glBindAttribLocation",
    "glBindBuffer",
    "glBindFramebuffer",
    "glBindRenderbuffer",
    "glBindTexture",
    "glBlendEquation",
    "glBlendEquationSeparate",
    "glBlendFuncSeparate",
    "glBufferData",
    "glBufferSubData",
    "glCheckFramebufferStatus",
    "glClear",
    "glClearColor",
    "glClearDepthf",
    "glClearStencil",
    "glColorMask",
    "glCompileShader",
    "glCompressedTexImage2D",
    "glCompressedTexSubImage2D",
    "glCopyTexSubImage2D",
    "glCreateProgram",
    "glCreateShader",
    "glCullFace",
    "glDeleteBuffers",
    "glDeleteFramebuffers",
    "glDeleteProgram",
    "glDeleteRenderbuffers",
    "glDeleteShader",
    "glDeleteTextures",
    "glDepthFunc",
    "glDepthMask",
    "glDetachShader",
    "glDisable",
    "glDisableVertexAttribArray",
    "glDrawArrays",
    "glDrawElements",
    "glEnable",
    "glEnableVertexAttribArray",
    "glFinish",
    "glFlush",
    "glFramebufferRenderbuffer",
    "glFramebufferTexture2D",
    "glFrontFace",
    "glGenBuffers",
    "glGenFramebuffers",
    "glGenRenderbuffers",
    "glGenTextures",
    "glGenerateMipmap",
    "glGetActiveAttrib",
    "glGetActiveUniform",
    "glGetAttribLocation",
    "glGetBooleanv",
    "glGetError",
    "glGetFloatv",
    "glGetIntegerv",
    "glGetProgramInfoLog",
    "glGetProgramiv",
    "glGetShaderInfoLog",
    "glGetShaderPrecisionFormat",
    "glGetShaderiv",
    "glGetString",
    "glGetTexParameteriv",
    "glGetUniformLocation",
    "glGetUniformiv",
    "glLinkProgram",
    "glPixelStorei",
    "glPolygonOffset",
    "glReadPixels",
    "glRenderbufferStorage",
    "glScissor",
    "glShaderSource",
    "glStencilFuncSeparate",
    "glStencilMask",
    "glStencilOpSeparate",
    "glTexImage2D",
    "glTexParameteri",
    "glTexSubImage2D",
    "glUniform1fv",
    "glUniform1i",
    "glUniform1iv",
    "glUniform2fv",
    "glUniform2iv",
    "glUniform3fv",
    "glUniform3iv",
    "glUniform4fv",
    "glUniform4iv",
    "glUniformMatrix3fv",
    "glUniformMatrix4fv",
    "glUseProgram",
    "glVertexAttrib4fv",
    "glVertexAttribPointer",
    "glViewport",
};

// Tells the names the device cannot start without from the optional ones. The search compares with
// strcmp, so a new name has to go in at its byte order, where capitals come before small letters:
// glGenTextures stands before glGenerateMipmap. A misplaced name may not be found and would then
// be treated as optional.
bool IsRequiredEntryPoint(const char* name)
{
    return std::binary_search(std::begin(kGLESRequiredEntryPoints), std::end(kGLESRequiredEntryPoints), name,
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

// Takes the mutex itself, and std::mutex is not recursive, so this must not be called by code that
// already holds the lock. The same goes for FindInGLLibrary.
bool IsGLLibraryOpen()
{
    std::lock_guard<std::mutex> lock(s_GLLibraryMutex);
    return s_GLLibrary != nullptr;
}

// Looks in the opened library only, without the EGL loader. Null therefore really means that the
// library does not export the name, which makes the answer usable as a test for optional entries.
void* FindInGLLibrary(const char* name)
{
    std::lock_guard<std::mutex> lock(s_GLLibraryMutex);
    return s_GLLibrary != nullptr ? dlsym(s_GLLibrary, name) : nullptr;
}

// The EGL loader answers non-null stubs for any name, so extension names are asked for only when listed.
void* GetExtensionProcAddress(const char* name)
{
    // The library's own export comes first; the EGL loader is asked only for names the library
    // does not export. Since the loader may answer with a stub, a non-null result does not prove
    // that the extension exists: the caller must have checked QueryExtension before.
    if (void* address = FindInGLLibrary(name))
        return address;
    const EglGetProcAddressFunction eglGetProcAddress = FindEglGetProcAddress();
    return eglGetProcAddress != nullptr ? eglGetProcAddress(name) : nullptr;
}

// An extension's name for an entry: fills an empty entry, or replaces the core one when `replace` is set.
template <typename Function> void LoadInto(Function& entry, const char* name, bool replace = false)
{
    // An entry that is already filled stays, so the order of the LoadInto calls is an order of
    // preference: core name first, then the extensions in the order they are tried.
    if (entry != nullptr && !replace)
        return;
    // A failed lookup leaves the entry as it was, even with `replace` set, so a working core
    // function is not lost to an extension name that cannot be found.
    void* address = GetExtensionProcAddress(name);
    if (address != nullptr)
        entry = reinterpret_cast<Function>(address);
}

const char* ErrorText(uint32_t error)
{
    switch (error)
    {
    case 0x500:
        return "GL_INVALID_ENUM: enum argument out of range";
    case 0x501:
        return "GL_INVALID_VALUE: Numeric argument out of range";
    case 0x502:
        return "GL_INVALID_OPERATION: Operation illegal in current state";
    case 0x503:
        return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
    case 0x504:
        return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
    case 0x505:
        return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
    case 0x506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
    default:
        return "Unknown error";
    }
}

// Indexed by GLESCapability, so the order here must follow that enum. A shorter list would be
// filled up with zeros, so a new capability needs its value here at the same position. Enable and
// Disable keep one bit per index in a 32-bit mask, which limits the table to 32 entries; it holds
// 18.
constexpr uint32_t kCapabilityEnums[kGLCapCount] = {GL_BLEND,
                                                    GL_CULL_FACE,
                                                    GL_DEBUG_OUTPUT,
                                                    GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                                    GL_DEPTH_TEST,
                                                    GL_DITHER,
                                                    0x8DB9 /* GL_FRAMEBUFFER_SRGB */,
                                                    0x0B20 /* GL_LINE_SMOOTH */,
                                                    0x809D /* GL_MULTISAMPLE */,
                                                    GL_POLYGON_OFFSET_FILL,
                                                    0x2A02 /* GL_POLYGON_OFFSET_LINE */,
                                                    GL_RASTERIZER_DISCARD,
                                                    GL_SAMPLE_ALPHA_TO_COVERAGE,
                                                    GL_SCISSOR_TEST,
                                                    GL_STENCIL_TEST,
                                                    0x884F /* GL_TEXTURE_CUBE_MAP_SEAMLESS */,
                                                    0x8642 /* GL_PROGRAM_POINT_SIZE */,
                                                    0x864F /* GL_DEPTH_CLAMP */};
static_assert(sizeof(kCapabilityEnums) / sizeof(kCapabilityEnums[0]) == kGLCapCount);

// Indexed by the kGLBuffer... targets, in the same order as m_BufferBindings. Uniform, storage,
// atomic counter and transform feedback buffers are missing on purpose of the indexed setters:
// glBindBufferBase also changes the general binding of its target, and since none of those targets
// is recorded here, the shadow stays right.
constexpr uint32_t kBufferTargetEnums[kGLBufferTargetCount] = {GL_ELEMENT_ARRAY_BUFFER,     GL_ARRAY_BUFFER,
                                                               GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
                                                               GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER};
static_assert(sizeof(kBufferTargetEnums) / sizeof(kBufferTargetEnums[0]) == kGLBufferTargetCount);

// Indexed by the stage number given to CompileShader: 0 vertex, 1 hull, 2 domain, 3 geometry, 4
// fragment, 5 compute. CompileShader does not check the range.
constexpr uint32_t kShaderStageEnums[6] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                           GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};

// The GL types of the vertex channel formats: float, half, colour and unorm8, snorm8, unorm16, snorm16 (normalised,
// formats 2 to 6), then uint8, sint8, uint16, sint16, uint32, sint32 (integer, formats 7 to 12).
constexpr int kVertexFormatCount = 13;
// The GL type alone does not tell how a channel is read: formats 2 and 7 both give
// GL_UNSIGNED_BYTE, but 2 is normalised to 0..1 while 7 is an integer. SetVertexAttrib makes that
// choice from the two bounds below, so formats have to stay grouped as float, normalised, integer.
constexpr uint32_t kVertexFormatEnums[kVertexFormatCount] = {
    GL_FLOAT, GL_HALF_FLOAT,     GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_SHORT, GL_SHORT, GL_UNSIGNED_BYTE,
    GL_BYTE,  GL_UNSIGNED_SHORT, GL_SHORT,         GL_UNSIGNED_INT,  GL_INT};
constexpr int kFirstNormalizedVertexFormat = 2;
constexpr int kFirstIntegerVertexFormat = 7;
} // namespace

// The gles-library argument takes precedence over the built-in name; an absent or empty argument
// gives the built-in one.
core::string GetGLESLibraryName()
{
    const core::string named = GetFirstValueForArgument("gles-library");
    return named.empty() ? core::string(kGLESLibraryName) : named;
}

// Opens the library by name and keeps it for later lookups. Asking again for the library that is
// already open costs nothing. Another name replaces the handle without closing the old library,
// and a failed open leaves no library at all, even if one was open before.
bool OpenGLESLibrary(const char* fileName)
{
    // The reason is copied under the lock because the text of dlerror lives only until the next dl
    // call. The message itself is logged after the lock is released, so logging does not run with
    // the mutex held.
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(s_GLLibraryMutex);
        if (s_GLLibrary != nullptr && s_GLLibraryName == fileName)
            return true;
        // RTLD_NOW resolves the library's symbols here, so a broken library fails at this point
        // and not at the first draw. RTLD_LOCAL keeps its GL names out of the global lookup.
        s_GLLibrary = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
        s_GLLibraryName = s_GLLibrary != nullptr ? fileName : "";
        if (s_GLLibrary != nullptr)
            return true;
        const char* error = dlerror();
        reason = error != nullptr ? error : "unknown reason";
    }
    KORVA_ERROR("The OpenGL ES library '%s' could not be loaded: %s", fileName, reason.c_str());
    return false;
}

// The lookup for core entries. Unlike GetExtensionProcAddress it asks the EGL loader only for
// required names: a stub for an optional name would make a missing feature look present, because
// other methods test optional entries against null.
void* GetGLProcAddress(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (void* address = FindInGLLibrary(name))
        return address;
    if (!IsGLLibraryOpen() || !IsRequiredEntryPoint(name))
        return nullptr;
    const EglGetProcAddressFunction eglGetProcAddress = FindEglGetProcAddress();
    return eglGetProcAddress != nullptr ? eglGetProcAddress(name) : nullptr;
}

// Clears the shadow without touching GL, so an object can be made before any context exists. The
// zeros are only placeholders; ResetState gives the records their real meaning.
GLESApi::GLESApi()
{
    std::memset(m_BufferBindings, 0, sizeof(m_BufferBindings));
    std::memset(m_IndexedUniformBindings, 0, sizeof(m_IndexedUniformBindings));
    std::memset(m_StorageBindings, 0, sizeof(m_StorageBindings));
    std::memset(m_AtomicCounterBindings, 0, sizeof(m_AtomicCounterBindings));
    std::memset(m_TransformFeedbackBindings, 0, sizeof(m_TransformFeedbackBindings));
    std::memset(m_TextureNames, 0, sizeof(m_TextureNames));
    for (uint32_t& target : m_TextureTargets)
        target = GL_TEXTURE_2D;
    std::memset(m_Samplers, 0, sizeof(m_Samplers));
}

// Clears the global pointer only if it still refers to this object, so destroying an older
// instance does not take away a newer one.
GLESApi::~GLESApi()
{
    if (gGL == this)
        gGL = nullptr;
}

// Must run with the context current and after LoadCoreEntryPoints: without glGetString, or
// glGetStringi at higher levels, QueryExtension answers false for each name and no extension entry
// is loaded. The shadow is not made valid here; ResetState does that.
void GLESApi::Init(int& level)
{
    // The shell hook may be absent. Then, or when it reports no context, the owner is recorded as
    // kNoGLContext, and new framebuffers and vertex arrays would carry that owner.
    void* context = GetGLESShellHooks().getCurrentContext != nullptr ? GetGLESShellHooks().getCurrentContext() : nullptr;
    m_CurrentContext = context != nullptr ? context : kNoGLContext;
    gGL = this;
    // The flags are only ever switched on here; a value set before Init survives when the argument
    // is missing.
    m_NoExtensions = m_NoExtensions || HasCommandLineArgument("no-extensions");
    m_ForceClamped = m_ForceClamped || HasCommandLineArgument("force-clamped");
    m_ForceDesktopContext = m_ForceDesktopContext || HasCommandLineArgument("force-desktop-glcontext");
    // Has to be stored before the entry points are loaded, because QueryExtension reads the level
    // from the caps to choose between the single extension string and the indexed list.
    GetGLESCaps().contextLevel = level;
    LoadEntryPoints(level);
    DetectCapsGLES(*this, GetGraphicsCaps(), level);
    for (uint32_t& target : m_TextureTargets)
        target = GL_TEXTURE_2D;
}

// Fills the table through the given lookup and gathers all missing required names into one
// message, such as "glClear, glFlush", so that one run shows the whole list. Missing optional
// names are not reported; their entries stay null for the users to test. The result is false if a
// required entry is still empty.
bool GLESApi::LoadCoreEntryPoints(GLProcAddressLookup lookup)
{
    core::string missing;
    const auto load = [&missing, lookup](auto& entry, const char* name)
    {
        // A name the lookup cannot find does not erase an entry filled earlier, so a second pass
        // with another lookup can complete the table.
        if (void* address = lookup(name))
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
        if (entry == nullptr && IsRequiredEntryPoint(name))
            missing += missing.empty() ? name : core::string(", ") + name;
    };
// Makes the member and the looked-up string from the same token, so the two cannot differ.
#define KORVA_GLES_LOAD_CORE(name, ret, params) load(gl.name, #name);
    KORVA_GLES_ENTRY_POINTS(KORVA_GLES_LOAD_CORE)
#undef KORVA_GLES_LOAD_CORE
    if (!missing.empty())
        KORVA_ERROR("The OpenGL ES library lacks the entry points the device needs: %s", missing.c_str());
    return missing.empty();
}

// Fills gaps in the core table with extension functions, each only when its extension is listed,
// because the EGL loader may return an address for any name. It runs after the core names are
// loaded: LoadInto leaves filled entries alone, so on a newer context most core functions stay in
// use.
void GLESApi::LoadEntryPoints(int level)
{
    if (QueryExtension("GL_ARB_draw_buffers_blend"))
    {
        LoadInto(gl.glBlendEquationi, "glBlendEquationiARB");
        LoadInto(gl.glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
        LoadInto(gl.glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
    }
    // Multisample names: the EXT render-buffer storage replaces the core one when its extension is listed.
    if (QueryExtension("GL_EXT_multisampled_render_to_texture"))
    {
        // Replacing is needed here even where the core function exists: storage for a render
        // buffer used with multisampled render-to-texture has to come from the extension's own
        // function.
        LoadInto(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT", true);
        LoadInto(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
    }
    // Without `replace`, the IMG names are taken only where neither the core nor the EXT function
    // has filled the entry.
    if (QueryExtension("GL_IMG_multisampled_render_to_texture"))
    {
        LoadInto(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
        LoadInto(gl.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
    }
    if (QueryExtension("GL_APPLE_framebuffer_multisample"))
        LoadInto(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    if (QueryExtension("GL_NV_framebuffer_multisample"))
        LoadInto(gl.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    // OpenGL ES exposes this extension with a KHR suffix, desktop GL without one, so the suffixed
    // names are looked up only at ES levels.
    if (IsGLESLevel(level) && QueryExtension("GL_KHR_debug"))
    {
        LoadInto(gl.glObjectLabel, "glObjectLabelKHR");
        LoadInto(gl.glGetObjectLabel, "glGetObjectLabelKHR");
        LoadInto(gl.glDebugMessageInsert, "glDebugMessageInsertKHR");
    }
    if (QueryExtension("GL_OES_vertex_array_object"))
    {
        LoadInto(gl.glBindVertexArray, "glBindVertexArrayOES");
        LoadInto(gl.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        LoadInto(gl.glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (QueryExtension("GL_EXT_draw_buffers"))
        LoadInto(gl.glDrawBuffers, "glDrawBuffersEXT");
    else if (QueryExtension("GL_NV_draw_buffers"))
        LoadInto(gl.glDrawBuffers, "glDrawBuffersNV");
    if (QueryExtension("GL_NV_read_buffer"))
        LoadInto(gl.glReadBuffer, "glReadBufferNV");
    if (QueryExtension("GL_NV_framebuffer_blit"))
        LoadInto(gl.glBlitFramebuffer, "glBlitFramebufferNV");
    // The discard function takes the same parameters as glInvalidateFramebuffer (target, count,
    // attachments), so it can stand in the same entry.
    if (QueryExtension("GL_EXT_discard_framebuffer"))
        LoadInto(gl.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (QueryExtension("GL_EXT_map_buffer_range"))
    {
        LoadInto(gl.glMapBufferRange, "glMapBufferRangeEXT");
        LoadInto(gl.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        LoadInto(gl.glUnmapBuffer, "glUnmapBufferOES");
        // Does nothing when the OES name was found just before; it matters only where that lookup
        // failed.
        LoadInto(gl.glUnmapBuffer, "glUnmapBufferEXT");
    }
    else if (QueryExtension("GL_OES_map_buffer"))
        LoadInto(gl.glUnmapBuffer, "glUnmapBufferOES");
    if (QueryExtension("GL_OES_get_program_binary"))
    {
        LoadInto(gl.glGetProgramBinary, "glGetProgramBinaryOES");
        LoadInto(gl.glProgramBinary, "glProgramBinaryOES");
    }
    if (QueryExtension("GL_OES_copy_image"))
        LoadInto(gl.glCopyImageSubData, "glCopyImageSubDataOES");
    else if (QueryExtension("GL_EXT_copy_image"))
        LoadInto(gl.glCopyImageSubData, "glCopyImageSubDataEXT");
    if (QueryExtension("GL_OES_draw_elements_base_vertex"))
    {
        LoadInto(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        LoadInto(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (QueryExtension("GL_EXT_draw_elements_base_vertex"))
    {
        LoadInto(gl.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        LoadInto(gl.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (QueryExtension("GL_OES_texture_buffer"))
        LoadInto(gl.glTexBuffer, "glTexBufferOES");
    else if (QueryExtension("GL_EXT_texture_buffer"))
        LoadInto(gl.glTexBuffer, "glTexBufferEXT");
    if (QueryExtension("GL_OES_texture_3D"))
    {
        LoadInto(gl.glTexImage3D, "glTexImage3DOES");
        LoadInto(gl.glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (QueryExtension("GL_EXT_texture_storage"))
    {
        LoadInto(gl.glTexStorage2D, "glTexStorage2DEXT");
        LoadInto(gl.glTexStorage3D, "glTexStorage3DEXT");
    }
    // Texture views: the core name only at the desktop levels that have it (or with the ARB extension), else the
    // ES extensions. Sparse textures exist only as extensions.
    if (!(level >= 10 && level <= 12) && !QueryExtension("GL_ARB_texture_view"))
        gl.glTextureView = nullptr;
    // At most levels the entry was emptied just above, so the extension function can fill it.
    // Where the core function was kept, LoadInto leaves it in place.
    if (QueryExtension("GL_OES_texture_view"))
        LoadInto(gl.glTextureView, "glTextureViewOES");
    else if (QueryExtension("GL_EXT_texture_view"))
        LoadInto(gl.glTextureView, "glTextureViewEXT");
    if (QueryExtension("GL_ARB_sparse_texture"))
        LoadInto(gl.glTexPageCommitment, "glTexPageCommitmentARB");
    else if (QueryExtension("GL_EXT_sparse_texture"))
        LoadInto(gl.glTexPageCommitment, "glTexPageCommitmentEXT");
}

// Answers whether the current context lists the extension under exactly this name. It walks the
// whole list on each call, so it suits start-up and not per-draw code. With m_NoExtensions set the
// answer is false throughout, which also stops LoadEntryPoints from adding extension functions.
bool GLESApi::QueryExtension(const char* name) const
{
    if (m_NoExtensions || name == nullptr)
        return false;
    const int level = GetGLESCaps().contextLevel;
    if (level == kGLContextES20)
    {
        if (gl.glGetString == nullptr)
            return false;
        const char* list = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        if (list == nullptr)
            return false;
        const size_t length = std::strlen(name);
        // The list is one string with spaces between names, so a hit counts only as a whole word.
        // Searching GL_EXT_draw_buffers also hits the start of GL_EXT_draw_buffers_indexed; the
        // character after the match is then '_' and the search goes on one character further.
        for (const char* found = std::strstr(list, name); found != nullptr; found = std::strstr(found + 1, name))
        {
            const bool startsEntry = found == list || found[-1] == ' ';
            const char after = found[length];
            if (startsEntry && (after == ' ' || after == '\0'))
                return true;
        }
        return false;
    }
    // Above ES 2.0 the names are read one by one, because core desktop contexts no longer accept
    // GL_EXTENSIONS in glGetString.
    if (gl.glGetStringi == nullptr)
        return false;
    const int count = GetInteger(GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        const char* entry = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<uint32_t>(i)));
        if (entry != nullptr && std::strcmp(entry, name) == 0)
            return true;
    }
    return false;
}

// For display and logging. In the indexed form each name gets a space in front, so the result
// starts with one; a null entry adds only its space.
core::string GLESApi::GetExtensionsString() const
{
    if (GetGLESCaps().contextLevel == kGLContextES20)
        return core::string(GetDriverString(3));
    core::string result;
    if (gl.glGetStringi == nullptr)
        return result;
    const int count = GetInteger(GL_NUM_EXTENSIONS);
    for (int i = 0; i < count; ++i)
    {
        const char* entry = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<uint32_t>(i)));
        result.append(" ");
        result.append(entry != nullptr ? entry : "");
    }
    return result;
}

// Counts from GL_VENDOR through the consecutive GL values: 0 vendor, 1 renderer, 2 version, 3
// extensions. A null answer becomes an empty string, so callers can use the result without a test.
const char* GLESApi::GetDriverString(int index) const
{
    if (gl.glGetString == nullptr)
        return "";
    const char* text = reinterpret_cast<const char*>(gl.glGetString(GL_VENDOR + static_cast<uint32_t>(index)));
    return text != nullptr ? text : "";
}

// GL leaves the variable untouched when it rejects the name, so the initial zero is the answer for
// unknown names as well as for a missing function. The extension loops rely on it: a count of 0
// ends them at once.
int GLESApi::GetInteger(uint32_t name) const
{
    int32_t value = 0;
    if (gl.glGetIntegerv != nullptr)
        gl.glGetIntegerv(name, &value);
    return value;
}

// Empties GL's error queue and logs what it finds, true meaning that nothing was pending. Errors
// raised earlier by other code are reported here too, under this caller's prefix and line.
bool GLESApi::CheckErrors(const char* prefix, const char* file, int line)
{
    if (gl.glGetError == nullptr)
        return true;
    int reported = 0;
    for (uint32_t error = gl.glGetError(); error != GL_NO_ERROR; error = gl.glGetError())
    {
        // GL can hold several errors, so the loop reads until none is left; this limit ends it if
        // the driver keeps returning errors.
        if (reported == 11)
        {
            PrintConsole("GLES: error count exceeds %i, stop reporting errors\n", 10);
            return false;
        }
        core::string message =
            prefix != nullptr ? core::FormatString("%s: %s", prefix, ErrorText(error)) : core::string(ErrorText(error));
        LogMessageRecord record;
        record.message = message.c_str();
        record.file = file != nullptr ? file : "";
        record.line = line;
        record.mode = kLogModeAssert;
        ReportLogMessage(record);
        ++reported;
    }
    return reported == 0;
}

// Brings the context and the shadow into agreement, needed after a context is made or after
// foreign code has changed GL state. With m_ShadowValid false the setters skip their comparison,
// so the calls below reach GL whatever the records hold; the flag is set again only at the end. A
// setter moved behind that point could be dropped as redundant.
void GLESApi::ResetState(const GLContextObject& defaultFramebuffer, const GLContextObject& defaultVertexArray)
{
    const GLESCaps& caps = GetGLESCaps();
    const GraphicsCaps& graphicsCaps = GetGraphicsCaps();
    const int level = caps.contextLevel;
    // 1. Owner, shadow invalid.
    void* context = GetGLESShellHooks().getCurrentContext != nullptr ? GetGLESShellHooks().getCurrentContext() : nullptr;
    // Without a context from the shell the earlier owner is kept.
    if (context != nullptr)
        m_CurrentContext = context;
    m_ShadowValid = false;
    m_EnabledCaps = 0;
    // 2. Capabilities.
    Disable(kGLCapDepthTest);
    Disable(kGLCapBlend);
    Disable(kGLCapSampleAlphaToCoverage);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    if (caps.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    if (IsDesktopGLLevel(level) && caps.maxSamples > 1)
        Enable(kGLCapMultisample);
    if (caps.enableSeamlessCubemaps)
        Enable(kGLCapTextureCubeMapSeamless);
    if (caps.hasProgramPointSize)
        Enable(kGLCapProgramPointSize);
    // 3. Fixed-function defaults.
    gl.glDepthMask(GL_FALSE);
    // The depth test ends up enabled but without effect: GL_ALWAYS passes every fragment and depth
    // writes are off. Code that wants to write or clear depth must switch the depth mask on first.
    Enable(kGLCapDepthTest);
    gl.glDepthFunc(GL_ALWAYS);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (uint32_t face : {GL_FRONT, GL_BACK})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xff);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(0xff);
    // Forgetting the state object and reference makes the next SetStencilState send everything,
    // since that method does not look at m_ShadowValid.
    m_StencilState = nullptr;
    m_StencilReference = -1;
    // A value no caller uses, so the record cannot match by chance; the call below then sets
    // back-face culling, with clockwise triangles as front faces.
    m_CullMode = -1;
    SetCullMode(2);
    gl.glFrontFace(GL_CW);
    m_PolygonMode = -1;
    if (caps.hasPolygonMode)
        SetPolygonMode(false);
    SetClipDistances(0);
    // 4. Samplers.
    const int units = graphicsCaps.maxTexUnits < kMaxTextureUnits ? graphicsCaps.maxTexUnits : kMaxTextureUnits;
    // All records become unknown first, including units beyond the device's limit, and only units
    // really reset in GL are then recorded as 0.
    for (uint32_t& sampler : m_Samplers)
        sampler = 0xFFFFFFFFu;
    if (caps.hasSamplerObjects && gl.glBindSampler != nullptr)
        for (int unit = 0; unit < units; ++unit)
        {
            gl.glBindSampler(static_cast<uint32_t>(unit), 0);
            m_Samplers[unit] = 0;
        }
    // 5. Buffers.
    for (uint32_t& binding : m_BufferBindings)
        binding = 0xFFFFFFFFu;
    BindBuffer(kGLBufferArray, 0);
    BindBuffer(kGLBufferElementArray, 0);
    if (caps.hasDrawIndirect)
        BindBuffer(kGLBufferDrawIndirect, 0);
    if (caps.hasCopyBuffer)
    {
        BindBuffer(kGLBufferCopyRead, 0);
        BindBuffer(kGLBufferCopyWrite, 0);
    }
    for (int i = 0; i < kMaxUniformBufferBindings; ++i)
    {
        m_IndexedUniformBindings[i] = 0xFFFFFFFFu;
        if (i < caps.maxUniformBufferBindings)
            BindUniformBuffer(i, 0);
    }
    // This target exists only with compute support; binding it elsewhere would raise a GL error.
    if ((caps.featureMask & kGLESFeatureCompute) != 0)
        BindBuffer(kGLBufferDispatchIndirect, 0);
    // Indexed compute and capture bindings: unknown, so the next bind reaches GL.
    std::fill(std::begin(m_StorageBindings), std::end(m_StorageBindings), 0xFFFFFFFFu);
    std::fill(std::begin(m_AtomicCounterBindings), std::end(m_AtomicCounterBindings), 0xFFFFFFFFu);
    std::fill(std::begin(m_TransformFeedbackBindings), std::end(m_TransformFeedbackBindings), 0xFFFFFFFFu);
    // 6. Program.
    m_CurrentProgram = 0;
    gl.glUseProgram(0);
    // 7. Textures.
    m_ActiveUnit = -1;
    // Counting down leaves unit 0 active at the end. Only the GL_TEXTURE_2D binding of each unit
    // is cleared; the record holds one name and target per unit.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        m_TextureNames[unit] = 0xFFFFFFFFu;
        BindTexture(unit, 0, GL_TEXTURE_2D);
    }
    // 8. Pixel store.
    if (level >= 2)
        gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // 9. Framebuffers.
    m_DrawFramebuffer = GLContextObject{};
    m_ReadFramebuffer = GLContextObject{};
    BindFramebuffer(0, defaultFramebuffer);
    BindFramebuffer(1, GLContextObject{0, m_CurrentContext});
    // 10. Vertex arrays and attributes.
    m_DefaultVertexArray = defaultVertexArray;
    // The default vertex array is bound before the attribute arrays are disabled below, because
    // glDisableVertexAttribArray acts on the vertex array bound at that moment.
    if (caps.useVertexArrayObjects)
    {
        m_VertexArray = GLContextObject{};
        BindVertexArray(defaultVertexArray);
    }
    for (GLVertexAttributeRecord& attribute : m_Attributes)
        attribute = GLVertexAttributeRecord{};
    const int attributes = caps.maxVertexAttribs;
    for (int i = 0; i < attributes; ++i)
        gl.glDisableVertexAttribArray(static_cast<uint32_t>(i));
    m_EnabledArrays = 0;
    // 11.
    m_ShadowValid = true;
}

// Changes only the recorded owner and makes nothing current itself. The owner decides which
// framebuffers and vertex arrays PassContextName lets through, so it has to match the context that
// is really current.
bool GLESApi::SetCurrentContext(void* context)
{
    if (context == kNoGLContext)
        return false;
    m_CurrentContext = context;
    return true;
}

// Mode 0 hands the queued commands to the driver without waiting, mode 1 waits until the GPU has
// finished them, and other values do nothing.
void GLESApi::Submit(int mode)
{
    if (mode == 0)
        gl.glFlush();
    else if (mode == 1)
        gl.glFinish();
}

void GLESApi::LogDebugMessage(const char* text)
{
    if (GetGLESCaps().hasDebugKHR && gl.glDebugMessageInsert != nullptr)
        gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
}

// Kinds 0, 1 and 9 are buffer, texture and framebuffer; any other kind is labelled as a program,
// so a new kind needs its own case. The length -1 tells GL that the text ends with a zero.
void GLESApi::SetObjectLabel(int kind, uint32_t name, const char* text)
{
    if (!GetGLESCaps().hasDebugLabel || gl.glObjectLabel == nullptr)
        return;
    const uint32_t type = kind == 0 ? GL_BUFFER : kind == 9 ? GL_FRAMEBUFFER : kind == 1 ? GL_TEXTURE : GL_PROGRAM;
    gl.glObjectLabel(type, name, -1, text);
}

// The bit is recorded before the call, and with an invalid shadow the call is made in any case.
// Capabilities switched by a direct glEnable elsewhere would leave the bit wrong.
void GLESApi::Enable(GLESCapability capability)
{
    const uint32_t bit = 1u << capability;
    if (m_ShadowValid && (m_EnabledCaps & bit) != 0)
        return;
    m_EnabledCaps |= bit;
    gl.glEnable(kCapabilityEnums[capability]);
}

void GLESApi::Disable(GLESCapability capability)
{
    const uint32_t bit = 1u << capability;
    if (m_ShadowValid && (m_EnabledCaps & bit) == 0)
        return;
    m_EnabledCaps &= ~bit;
    gl.glDisable(kCapabilityEnums[capability]);
}

// Mode 0 turns culling off, 1 culls front faces, and any other value culls back faces. Turning it
// off leaves the chosen face in GL, which does no harm since each other mode sets the face again.
void GLESApi::SetCullMode(int mode)
{
    if (m_ShadowValid && mode == m_CullMode)
        return;
    m_CullMode = mode;
    if (mode == 0)
    {
        Disable(kGLCapCullFace);
        return;
    }
    gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
    Enable(kGLCapCullFace);
}

// States are compared by address, not by content: a state object must not be changed after it has
// been set, or the change does not reach GL. Null only clears the record and leaves GL as it is,
// so the next real state is sent in full.
void GLESApi::SetStencilState(const GLStencilStateGLES* state, int reference)
{
    if (state == m_StencilState && reference == m_StencilReference)
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    if (state == nullptr)
        return;
    if (state->description[0] != 0)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    const uint32_t readMask = state->description[1];
    gl.glStencilFuncSeparate(GL_FRONT, state->gl[0], reference, readMask);
    // glStencilOpSeparate takes stencil fail, depth fail, pass in that order, while the array
    // holds the pass operation first: gl[1] pass, gl[2] stencil fail, gl[3] depth fail after the
    // comparison in gl[0]. The back face repeats this layout from gl[4].
    gl.glStencilOpSeparate(GL_FRONT, state->gl[2], state->gl[3], state->gl[1]);
    gl.glStencilFuncSeparate(GL_BACK, state->gl[4], reference, readMask);
    gl.glStencilOpSeparate(GL_BACK, state->gl[6], state->gl[7], state->gl[5]);
    gl.glStencilMask(state->description[2]);
}

void GLESApi::SetPolygonMode(bool wireframe)
{
    // Polygon modes exist only at desktop levels; OpenGL ES has no glPolygonMode.
    if (!GetGLESCaps().hasPolygonMode)
        return;
    const int mode = wireframe ? 1 : 0;
    if (m_ShadowValid && mode == m_PolygonMode)
        return;
    m_PolygonMode = mode;
    if (wireframe)
        Enable(kGLCapPolygonOffsetLine);
    else
        Disable(kGLCapPolygonOffsetLine);
}

void GLESApi::SetClipDistances(uint32_t mask)
{
    if (!GetGLESCaps().hasClipDistance)
        return;
    // Only bits that differ are sent: going from mask 0b0011 to 0b0110 gives 0b0101, so bit 0 is
    // disabled, bit 2 enabled and bit 1 left alone. With an invalid shadow all eight are sent.
    const uint32_t changed = m_ShadowValid ? (mask ^ m_ClipDistances) : 0xFFu;
    for (int bit = 0; bit < 8; ++bit)
        if ((changed & (1u << bit)) != 0)
        {
            if ((mask & (1u << bit)) != 0)
                gl.glEnable(0x3000 + static_cast<uint32_t>(bit));
            else
                gl.glDisable(0x3000 + static_cast<uint32_t>(bit));
        }
    m_ClipDistances = mask;
}

// Starts the compilation and returns without asking for the result, since a status query would
// make the driver finish the work first. The caller passes the name to CheckShader later. The
// source must end with a zero, because no length is given.
uint32_t GLESApi::CompileShader(int stage, const char* source)
{
    const uint32_t shader = gl.glCreateShader(kShaderStageEnums[stage]);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    m_CompiledSinceRelease = true;
    return shader;
}

// Lets the driver free its compiler, but only if something was compiled since the last release.
// True tells that the release was made. A later CompileShader is still allowed; the driver brings
// the compiler back.
bool GLESApi::ReleaseShaderCompiler()
{
    if (!m_CompiledSinceRelease || gl.glReleaseShaderCompiler == nullptr)
        return false;
    gl.glReleaseShaderCompiler();
    m_CompiledSinceRelease = false;
    return true;
}

// Waits for the compilation and answers whether it succeeded. On failure the log is printed, the
// shader deleted and the caller's variable set to 0xFFFFFFFF, a value that the attach, detach and
// delete methods skip.
bool GLESApi::CheckShader(uint32_t& shader)
{
    int32_t status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    int32_t length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length != 0)
    {
        // One zeroed byte more than the reported length keeps the text terminated, whatever the
        // driver writes.
        std::vector<char> log(static_cast<size_t>(length) + 1, 0);
        gl.glGetShaderInfoLog(shader, length, nullptr, log.data());
        PrintConsole("%s\n", log.data());
    }
    else
        KORVA_ERROR("GLSL compilation failed, no infolog provided");
    gl.glDeleteShader(shader);
    shader = 0xFFFFFFFFu;
    return false;
}

// The counterpart of CheckShader for linking, to be called after glLinkProgram. A failed program
// is deleted and the caller's variable becomes 0xFFFFFFFF.
bool GLESApi::CheckProgram(uint32_t& program)
{
    int32_t status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    int32_t length = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length != 0)
    {
        std::vector<char> log(static_cast<size_t>(length) + 1, 0);
        gl.glGetProgramInfoLog(program, length, nullptr, log.data());
        KORVA_ERROR("-------- GLSL link error: %s\n\n", log.data());
    }
    else
        KORVA_ERROR("-------- GLSL link failed, no info log provided.");
    // GL keeps a deleted program alive while it is in use, so it is taken out of use first.
    // Clearing the record also matters because GL may give the same name to a new program, which
    // UseProgram would then take as already current.
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = 0;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(program);
    program = 0xFFFFFFFFu;
    return false;
}

// Creates the program and attaches the stages that exist (0 and 0xFFFFFFFF mean none) but does not
// link it. That leaves room for attribute locations, which take effect only at the next link; the
// binary hint likewise has to be set before linking.
uint32_t GLESApi::CreateGraphicsProgram(uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry, uint32_t fragment)
{
    const uint32_t program = gl.glCreateProgram();
    if (GetGLESCaps().useProgramBinary && gl.glProgramParameteri != nullptr)
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0 && shader != 0xFFFFFFFFu)
            gl.glAttachShader(program, shader);
    return program;
}

// To be called after linking, with the same stages that were attached. A shader that is deleted
// while attached stays in memory until it is detached.
void GLESApi::DetachShaders(uint32_t program, uint32_t vertex, uint32_t hull, uint32_t domain, uint32_t geometry,
                            uint32_t fragment)
{
    for (uint32_t shader : {vertex, hull, domain, geometry, fragment})
        if (shader != 0 && shader != 0xFFFFFFFFu)
            gl.glDetachShader(program, shader);
}

// The patch flag is stored only when the program changes, so a program must be passed with the
// same `usesPatches` value each time. GLTopology reads the flag for the draws that follow.
void GLESApi::UseProgram(uint32_t program, bool usesPatches)
{
    if (m_ShadowValid && program == m_CurrentProgram)
        return;
    m_CurrentProgram = program;
    m_ProgramUsesPatches = usesPatches;
    gl.glUseProgram(program);
}

void GLESApi::DeleteShader(uint32_t& shader)
{
    if (shader == 0 || shader == 0xFFFFFFFFu)
        return;
    gl.glDeleteShader(shader);
    shader = 0xFFFFFFFFu;
}

// Takes the program out of use before deleting it, for the same reason as CheckProgram. Names 0
// and 0xFFFFFFFF are ignored, so a second call on the same variable does nothing.
void GLESApi::DeleteProgram(uint32_t& program)
{
    if (program == 0 || program == 0xFFFFFFFFu)
        return;
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = 0;
        gl.glUseProgram(0);
    }
    gl.glDeleteProgram(program);
    program = 0xFFFFFFFFu;
}

// With a tessellation program current the mesh topology is ignored, since such a program accepts
// only patches. The answer therefore depends on the last UseProgram, which has to come before the
// draw.
uint32_t GLESApi::GLTopology(int topology) const
{
    if (m_ProgramUsesPatches)
        return GL_PATCHES;
    switch (topology)
    {
    case kPrimitiveTriangles:
        return GL_TRIANGLES;
    case kPrimitiveTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case kPrimitiveLines:
        return GL_LINES;
    case kPrimitiveLineStrip:
        return GL_LINE_STRIP;
    case kPrimitivePoints:
        return GL_POINTS;
    default:
        return 0xFFFFFFFFu; // quads and unknown values have no GL primitive
    }
}

void GLESApi::DrawArrays(int topology, int first, int count, int instances)
{
    const uint32_t mode = GLTopology(topology);
    if (mode == 0xFFFFFFFFu)
    {
        // GL reads the quad entry of the table (0) as points; callers must convert quads first.
        static bool s_Reported = false;
        if (!s_Reported)
            KORVA_ERROR("OpenGL: quad topology cannot be drawn directly; skipped draw call");
        s_Reported = true;
        return;
    }
    // Counts of 0 and 1 both take the plain call and draw once. Without instancing support larger
    // counts also draw a single instance.
    if (instances >= 2 && (GetGLESCaps().featureMask & kGLESFeatureInstancing) != 0)
        gl.glDrawArraysInstanced(mode, first, count, instances);
    else
        gl.glDrawArrays(mode, first, count);
}

// `indexOffset` is a byte offset into the bound element array buffer, passed as a pointer because
// GL's signature demands one. An index size of 4 means 32-bit indices; any other size is read as
// 16-bit.
void GLESApi::DrawElements(int topology, uintptr_t indexOffset, int count, int baseVertex, int instances, int indexSize)
{
    if (indexSize == 4 && GetGraphicsCaps().has32BitIndexBuffer == 0)
    {
        KORVA_WARNING("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call");
        return;
    }
    const uint32_t mode = GLTopology(topology);
    if (mode == 0xFFFFFFFFu)
    {
        static bool s_Reported = false;
        if (!s_Reported)
            KORVA_ERROR("OpenGL: quad topology cannot be drawn directly; skipped draw call");
        s_Reported = true;
        return;
    }
    const uint32_t type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const void* offset = reinterpret_cast<const void*>(indexOffset);
    const bool instanced = instances >= 2 && (GetGLESCaps().featureMask & kGLESFeatureInstancing) != 0;
    // A zero base vertex takes the plain calls, so contexts without the base-vertex functions are
    // still served for such meshes.
    if (baseVertex != 0 && GetGLESCaps().hasBaseVertex)
    {
        if (instanced)
            gl.glDrawElementsInstancedBaseVertex(mode, count, type, offset, instances, baseVertex);
        else
            gl.glDrawElementsBaseVertex(mode, count, type, offset, baseVertex);
        return;
    }
    if (instanced)
        gl.glDrawElementsInstanced(mode, count, type, offset, instances);
    else
        gl.glDrawElements(mode, count, type, offset);
}

// GL clears respect the write masks and the scissor, so the caller must have the depth and stencil
// masks open and the scissor set as wanted. Only the clear values named in `mask` are sent.
void GLESApi::Clear(uint32_t mask, const float color[4], bool alphaOnly, int stencil, float depth)
{
    if (mask == 0)
        return;
    if (alphaOnly)
        gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
        gl.glClearDepthf(depth);
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0)
        gl.glClearStencil(stencil);
    gl.glClear(mask);
    // Restores the mask to all channels and not to its earlier value; callers that use another
    // colour mask must set it again after an alpha-only clear.
    if (alphaOnly)
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// `target` is an index into kBufferTargetEnums, not a GL enum. The element array binding belongs
// to the bound vertex array, so binding that target also changes the vertex array.
void GLESApi::BindBuffer(int target, uint32_t buffer)
{
    if (m_ShadowValid && m_BufferBindings[target] == buffer)
        return;
    m_BufferBindings[target] = buffer;
    gl.glBindBuffer(kBufferTargetEnums[target], buffer);
}

void GLESApi::BindUniformBuffer(int binding, uint32_t buffer)
{
    if (binding < 0 || binding >= kMaxUniformBufferBindings)
        return;
    if (m_ShadowValid && m_IndexedUniformBindings[binding] == buffer)
        return;
    m_IndexedUniformBindings[binding] = buffer;
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<uint32_t>(binding), buffer);
}

// Shared by the three setters below, each with its own record array and size. A binding outside
// the range is ignored, which protects the array; the comparison then works as in
// BindUniformBuffer.
void GLESApi::BindIndexedBuffer(uint32_t target, uint32_t* shadow, int count, int binding, uint32_t buffer)
{
    if (binding < 0 || binding >= count)
        return;
    if (m_ShadowValid && shadow[binding] == buffer)
        return;
    shadow[binding] = buffer;
    gl.glBindBufferBase(target, static_cast<uint32_t>(binding), buffer);
}

void GLESApi::BindShaderStorageBuffer(int binding, uint32_t buffer)
{
    BindIndexedBuffer(GL_SHADER_STORAGE_BUFFER, m_StorageBindings, kMaxStorageBindings, binding, buffer);
}

void GLESApi::BindAtomicCounterBuffer(int binding, uint32_t buffer)
{
    BindIndexedBuffer(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBindings, kMaxAtomicCounterBindings, binding, buffer);
}

void GLESApi::BindTransformFeedbackBuffer(int binding, uint32_t buffer)
{
    BindIndexedBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBindings, kMaxTransformFeedbackBindings, binding, buffer);
}

// Links at once, since a compute program has a single stage and no attributes to place. The shader
// is detached so that deleting it really frees it. The link result is not read here; CheckProgram
// does that.
uint32_t GLESApi::CreateComputeProgram(uint32_t shader)
{
    const uint32_t program = gl.glCreateProgram();
    gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    gl.glDetachShader(program, shader);
    return program;
}

void GLESApi::DispatchCompute(uint32_t x, uint32_t y, uint32_t z)
{
    if (gl.glDispatchCompute != nullptr)
        gl.glDispatchCompute(x, y, z);
}

// The group counts are read by the GPU from the buffer at the byte offset, so earlier shader
// writes to them need a MemoryBarrier first.
void GLESApi::DispatchComputeIndirect(uint32_t buffer, uintptr_t offset)
{
    if (gl.glDispatchComputeIndirect == nullptr)
        return;
    BindBuffer(kGLBufferDispatchIndirect, buffer);
    gl.glDispatchComputeIndirect(static_cast<intptr_t>(offset));
}

// Shader writes to buffers and images are not ordered with later reads by themselves; the bits
// name the kinds of later access that must see them. Zero is skipped as nothing to wait for.
void GLESApi::MemoryBarrier(uint32_t bits)
{
    if (gl.glMemoryBarrier != nullptr && bits != 0)
        gl.glMemoryBarrier(bits);
}

// Binds mip level 0 with all its layers, for writing only. There is no record for image units, so
// each call reaches GL.
void GLESApi::BindImageTexture(int unit, uint32_t texture, uint32_t format)
{
    if (gl.glBindImageTexture != nullptr)
        gl.glBindImageTexture(static_cast<uint32_t>(unit), texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, format);
}

// Runs the current program once per point and captures its outputs into the buffers set with
// BindTransformFeedbackBuffer. The primitive of the draw must match the one given to the begin
// call, hence GL_POINTS in both and no use of GLTopology.
void GLESApi::DrawCapture(int count)
{
    if (gl.glBeginTransformFeedback == nullptr || count <= 0)
        return;
    gl.glBeginTransformFeedback(GL_POINTS);
    gl.glDrawArrays(GL_POINTS, 0, count);
    gl.glEndTransformFeedback();
}

// Vertex and instance counts come from the buffer at the byte offset. Unlike DrawArrays, a
// topology without a GL primitive is skipped without a message.
void GLESApi::DrawArraysIndirect(int topology, uint32_t buffer, uintptr_t offset)
{
    const uint32_t mode = GLTopology(topology);
    if (mode == 0xFFFFFFFFu || gl.glDrawArraysIndirect == nullptr)
        return;
    BindBuffer(kGLBufferDrawIndirect, buffer);
    gl.glDrawArraysIndirect(mode, reinterpret_cast<const void*>(offset));
}

void GLESApi::DrawElementsIndirect(int topology, uint32_t buffer, uintptr_t offset, int indexSize)
{
    const uint32_t mode = GLTopology(topology);
    if (mode == 0xFFFFFFFFu || gl.glDrawElementsIndirect == nullptr)
        return;
    BindBuffer(kGLBufferDrawIndirect, buffer);
    gl.glDrawElementsIndirect(mode, indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset));
}

// Leaves the new buffer bound to `target`, as BufferData does. With null data the storage is
// allocated but its content is undefined.
uint32_t GLESApi::CreateBuffer(int target, size_t size, const void* data, uint32_t usageHint)
{
    uint32_t buffer = 0;
    gl.glGenBuffers(1, &buffer);
    BufferData(buffer, target, size, data, usageHint);
    return buffer;
}

// Gives the buffer new storage of this size and drops the old content; BufferSubData writes into
// existing storage and must stay within it.
void GLESApi::BufferData(uint32_t buffer, int target, size_t size, const void* data, uint32_t usageHint)
{
    BindBuffer(target, buffer);
    gl.glBufferData(kBufferTargetEnums[target], static_cast<intptr_t>(size), data, usageHint);
}

void GLESApi::BufferSubData(uint32_t buffer, int target, size_t offset, size_t size, const void* data)
{
    BindBuffer(target, buffer);
    gl.glBufferSubData(kBufferTargetEnums[target], static_cast<intptr_t>(offset), static_cast<intptr_t>(size), data);
}

// Writes zeros from a temporary block of the same size in main memory, so a large range costs an
// allocation and an upload.
void GLESApi::ClearBuffer(uint32_t buffer, int target, size_t offset, size_t size)
{
    std::vector<uint8_t> zeros(size, 0);
    BufferSubData(buffer, target, offset, size, zeros.data());
}

// The buffer stays bound to `target` only until the next bind, so the flush and unmap methods take
// buffer and target again and rebind. The pointer is valid until UnmapBuffer.
void* GLESApi::MapBuffer(uint32_t buffer, int target, size_t offset, size_t size, uint32_t access)
{
    BindBuffer(target, buffer);
    return gl.glMapBufferRange(kBufferTargetEnums[target], static_cast<intptr_t>(offset), static_cast<intptr_t>(size), access);
}

// The offset counts from the start of the mapped range, not of the buffer: after mapping from byte
// 256, offset 0 flushes byte 256. The mapping must have been made with explicit flushing.
void GLESApi::FlushMappedBuffer(uint32_t buffer, int target, size_t offset, size_t size)
{
    BindBuffer(target, buffer);
    gl.glFlushMappedBufferRange(kBufferTargetEnums[target], static_cast<intptr_t>(offset), static_cast<intptr_t>(size));
}

void GLESApi::UnmapBuffer(uint32_t buffer, int target)
{
    BindBuffer(target, buffer);
    gl.glUnmapBuffer(kBufferTargetEnums[target]);
}

// The two copy targets exist for this purpose, so the vertex and index bindings are not disturbed.
void GLESApi::CopyBufferSubData(uint32_t source, uint32_t destination, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    BindBuffer(kGLBufferCopyRead, source);
    BindBuffer(kGLBufferCopyWrite, destination);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<intptr_t>(sourceOffset),
                           static_cast<intptr_t>(destinationOffset), static_cast<intptr_t>(size));
}

// Removes the buffer from the records before GL forgets it. GL may hand the same name to the next
// buffer, and a record still holding it would make the first bind of the new buffer look
// redundant.
void GLESApi::DeleteBuffer(uint32_t& buffer)
{
    if (buffer == 0 || buffer == 0xFFFFFFFFu)
        return;
    for (int target = 0; target < kGLBufferTargetCount; ++target)
        if (m_BufferBindings[target] == buffer)
            BindBuffer(target, 0);
    for (int binding = 0; binding < kMaxUniformBufferBindings; ++binding)
        if (m_IndexedUniformBindings[binding] == buffer)
            BindUniformBuffer(binding, 0);
    // Cleared for the same reason: otherwise an attribute set from a new buffer with the reused
    // name and equal layout would be skipped.
    for (GLVertexAttributeRecord& attribute : m_Attributes)
        if (attribute.buffer == buffer)
            attribute = GLVertexAttributeRecord{};
    // GL drops a deleted buffer from the indexed bindings of the current context.
    const auto forget = [buffer](uint32_t* bindings, int count) { std::replace(bindings, bindings + count, buffer, 0u); };
    forget(m_StorageBindings, kMaxStorageBindings);
    forget(m_AtomicCounterBindings, kMaxAtomicCounterBindings);
    forget(m_TransformFeedbackBindings, kMaxTransformFeedbackBindings);
    gl.glDeleteBuffers(1, &buffer);
    buffer = 0xFFFFFFFFu;
}

void GLESApi::DisableVertexAttrib(int location)
{
    // The impossible stride 0xFFFFFFFF makes the record differ from any real layout, so the next
    // SetVertexAttrib for this location is sent in full.
    m_Attributes[location] = GLVertexAttributeRecord{0, 0, 0, 0xFFFFFFFFu, 0};
    const uint32_t bit = 1u << location;
    if (m_ShadowValid && (m_EnabledArrays & bit) == 0)
        return;
    m_EnabledArrays &= ~bit;
    gl.glDisableVertexAttribArray(static_cast<uint32_t>(location));
}

// Describes where one shader input gets its data. A nonzero stride reads from the buffer; a zero
// stride switches the array off and supplies one constant for all vertices. Locations outside the
// range are ignored, which also keeps the bit shift below in range.
void GLESApi::SetVertexAttrib(int location, uint32_t buffer, int format, int dimension, uint32_t stride, uintptr_t offset)
{
    if (location < 0 || location >= kMaxVertexAttributes)
        return;
    const uint32_t bit = 1u << location;
    if (stride != 0)
    {
        if (!m_ShadowValid || (m_EnabledArrays & bit) == 0)
        {
            m_EnabledArrays |= bit;
            gl.glEnableVertexAttribArray(static_cast<uint32_t>(location));
        }
    }
    else
        DisableVertexAttrib(location);
    GLVertexAttributeRecord& record = m_Attributes[location];
    // The format is compared with its integer-as-float flag still set, so the same data read once
    // as integers and once as floats counts as two layouts.
    if (m_ShadowValid && record.buffer == buffer && record.format == format && record.dimension == dimension &&
        record.stride == stride && record.offset == offset)
        return;
    record = GLVertexAttributeRecord{buffer, static_cast<uint16_t>(format), static_cast<uint8_t>(dimension), stride, offset};
    // glVertexAttribPointer takes its buffer from the array binding at the time of the call, so
    // the bind has to come before it.
    BindBuffer(kGLBufferArray, buffer);
    const bool integerAsFloat = (format & kVertexAttribIntegerAsFloat) != 0;
    format &= ~kVertexAttribIntegerAsFloat;
    if (stride == 0)
    {
        float constant[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GetStrideZeroAttributeConstant(format, offset, constant);
        gl.glVertexAttrib4fv(static_cast<uint32_t>(location), constant);
        return;
    }
    const uint32_t type = kVertexFormatEnums[format >= 0 && format < kVertexFormatCount ? format : 0];
    const bool integer = format >= kFirstIntegerVertexFormat && format < kVertexFormatCount && !integerAsFloat;
    const bool normalized = format >= kFirstNormalizedVertexFormat && format < kFirstIntegerVertexFormat;
    if (integer)
        gl.glVertexAttribIPointer(static_cast<uint32_t>(location), dimension, type, static_cast<int32_t>(stride),
                                  reinterpret_cast<const void*>(offset));
    else
        gl.glVertexAttribPointer(static_cast<uint32_t>(location), dimension, type, normalized ? GL_TRUE : GL_FALSE,
                                 static_cast<int32_t>(stride), reinterpret_cast<const void*>(offset));
}

// With a zero stride the offset addresses no memory but selects a constant. Format 0 has two:
// offset 0 gives (0, 0, -1, 0), any other (1, 0, 0, -1). The other formats use offsets 0, 4 and 8
// for rows 2, 3 and 4, so format 2 with offset 8 gives (1, 1, 1, 1); further offsets give zeros.
void GetStrideZeroAttributeConstant(int format, uintptr_t offset, float out[4])
{
    static constexpr float kConstants[6][4] = {{0, 0, -1, 0}, {1, 0, 0, -1}, {0, 0, 1, 0},
                                               {1, 0, 0, 1},  {1, 1, 1, 1},  {0, 0, 0, 0}};
    int row;
    if (format == 0)
        row = offset == 0 ? 0 : 1;
    else
        row = offset == 0 ? 2 : offset == 4 ? 3 : offset == 8 ? 4 : 5;
    for (int i = 0; i < 4; ++i)
        out[i] = kConstants[row][i];
}

// The owner is stored with the name because vertex arrays are not shared between contexts. Without
// vertex array support the name stays 0.
GLContextObject GLESApi::CreateVertexArray()
{
    uint32_t name = 0;
    if (gl.glGenVertexArrays != nullptr)
        gl.glGenVertexArrays(1, &name);
    return GLContextObject{name, m_CurrentContext};
}

void GLESApi::BindVertexArray(const GLContextObject& vertexArray)
{
    if (m_ShadowValid && vertexArray == m_VertexArray)
        return;
    m_VertexArray = vertexArray;
    if (gl.glBindVertexArray != nullptr)
        gl.glBindVertexArray(PassContextName(vertexArray));
    // Attribute records belong to the vertex array.
    for (GLVertexAttributeRecord& attribute : m_Attributes)
        attribute = GLVertexAttributeRecord{};
    m_EnabledArrays = 0;
    // The element array binding is part of the vertex array, so after a switch the old record says
    // nothing about GL. Marking it unknown makes the next index buffer bind reach GL.
    m_BufferBindings[kGLBufferElementArray] = 0xFFFFFFFFu;
}

// GL falls back to vertex array 0 when the bound one is deleted, and the record follows. Delete it
// while its own context is current: otherwise PassContextName gives 0xFFFFFFFF and GL deletes
// nothing.
void GLESApi::DeleteVertexArray(GLContextObject& vertexArray)
{
    if (vertexArray.name == 0 || vertexArray.name == 0xFFFFFFFFu)
        return;
    const uint32_t name = PassContextName(vertexArray);
    if (gl.glDeleteVertexArrays != nullptr)
        gl.glDeleteVertexArrays(1, &name);
    if (vertexArray == m_VertexArray)
        m_VertexArray = GLContextObject{0, kNoGLContext};
    vertexArray = GLContextObject{};
}

bool GLESApi::IsVertexArray(const GLContextObject& vertexArray)
{
    return gl.glIsVertexArray != nullptr && gl.glIsVertexArray(PassContextName(vertexArray)) != 0;
}

// Framebuffer and vertex array names mean something only in the context that made them; the same
// number may be another object elsewhere. An object of another context therefore becomes
// 0xFFFFFFFF instead of a name that might match by chance. Name 0 is the default object in every
// context and passes unchanged.
uint32_t GLESApi::PassContextName(const GLContextObject& object) const
{
    if (object.name == 0)
        return 0;
    return object.context == m_CurrentContext ? object.name : 0xFFFFFFFFu;
}

GLContextObject GLESApi::CreateFramebuffer()
{
    uint32_t name = 0;
    gl.glGenFramebuffers(1, &name);
    return GLContextObject{name, m_CurrentContext};
}

// Binding 0 is for drawing, anything else for reading. Two framebuffers named 0 count as equal
// whatever their context. The comparison does not look at m_ShadowValid, so the records themselves
// have to be reset when they can no longer be relied on.
void GLESApi::BindFramebuffer(int binding, const GLContextObject& framebuffer)
{
    GLContextObject& record = binding == 0 ? m_DrawFramebuffer : m_ReadFramebuffer;
    if ((record.name == 0 && framebuffer.name == 0) || record == framebuffer)
        return;
    const uint32_t drawTarget = GetGLESCaps().drawFramebufferTarget != 0 ? GetGLESCaps().drawFramebufferTarget : GL_FRAMEBUFFER;
    const uint32_t target = binding == 0 ? drawTarget : GL_READ_FRAMEBUFFER;
    // Binding GL_FRAMEBUFFER sets the draw and read framebuffers together, so both records must
    // change; updating one would leave the other naming a framebuffer that is no longer bound.
    if (target == GL_FRAMEBUFFER)
    {
        m_DrawFramebuffer = framebuffer;
        m_ReadFramebuffer = framebuffer;
    }
    else
        record = framebuffer;
    gl.glBindFramebuffer(target, PassContextName(framebuffer));
}

void GLESApi::DeleteFramebuffer(GLContextObject& framebuffer, const GLContextObject& defaultFramebuffer)
{
    if (framebuffer.name == 0 || framebuffer.name == 0xFFFFFFFFu)
        return;
    // Both bindings move off the framebuffer before GL forgets it: otherwise the shadow would still hold its name,
    // and a new framebuffer given the same name by GL would be taken as bound already.
    const GLContextObject replacement = framebuffer == defaultFramebuffer ? GLContextObject{0, kNoGLContext} : defaultFramebuffer;
    if (m_DrawFramebuffer == framebuffer)
        BindFramebuffer(0, replacement);
    if (m_ReadFramebuffer == framebuffer)
        BindFramebuffer(1, replacement);
    // The name is resolved against the current context, so a framebuffer must be deleted while its
    // owner is current; for another owner GL receives 0xFFFFFFFF and ignores it.
    const uint32_t name = PassContextName(framebuffer);
    gl.glDeleteFramebuffers(1, &name);
    framebuffer = GLContextObject{};
}

void GLESApi::DrawBuffers(int count, const uint32_t* buffers)
{
    if (gl.glDrawBuffers != nullptr)
        gl.glDrawBuffers(count, buffers);
}

// Units run from 0 to the smaller of the device's limit and the size of the records: a device with
// 96 units and records for 32 would allow 0 to 31. False means that the active unit has not
// changed, and the caller must not bind.
bool GLESApi::ActivateTextureUnit(int unit)
{
    const int units = GetGraphicsCaps().maxTexUnits < kMaxTextureUnits ? GetGraphicsCaps().maxTexUnits : kMaxTextureUnits;
    if (unit < 0 || unit >= units)
    {
        KORVA_ERROR("OpenGL Error: Invalid texture unit!");
        return false;
    }
    if (m_ShadowValid && unit == m_ActiveUnit)
        return true;
    m_ActiveUnit = unit;
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<uint32_t>(unit));
    return true;
}

void GLESApi::BindTexture(int unit, uint32_t texture, uint32_t target)
{
    // Checked before the records are read, because the index would otherwise run outside the
    // arrays. ActivateTextureUnit applies the device's own, possibly lower, limit.
    if (unit < 0 || unit >= kMaxTextureUnits)
    {
        KORVA_ERROR("OpenGL Error: Invalid texture unit!");
        return;
    }
    if (m_ShadowValid && m_TextureNames[unit] == texture && m_TextureTargets[unit] == target)
        return;
    // The records are written only after the unit is active, so a refused unit leaves them
    // matching GL. A redundant bind returns earlier and does not activate the unit; code that
    // needs the unit active calls ActivateTextureUnit itself.
    if (!ActivateTextureUnit(unit))
        return;
    m_TextureNames[unit] = texture;
    m_TextureTargets[unit] = target;
    gl.glBindTexture(target, texture);
}

// glBindSampler names the unit directly, so the active texture unit is left alone. Sampler 0 gives
// the unit back to the texture's own parameters.
void GLESApi::BindSampler(int unit, uint32_t sampler)
{
    if (unit < 0 || unit >= kMaxTextureUnits || gl.glBindSampler == nullptr)
        return;
    if (m_ShadowValid && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    gl.glBindSampler(static_cast<uint32_t>(unit), sampler);
}

uint32_t GLESApi::CreateTexture()
{
    uint32_t name = 0;
    gl.glGenTextures(1, &name);
    return name;
}

void GLESApi::DeleteTexture(uint32_t& texture)
{
    if (texture == 0 || texture == 0xFFFFFFFFu)
        return;
    // GL unbinds a deleted texture from the current context by itself. Marking the units unknown
    // is enough and saves the bind calls: the next BindTexture reaches GL, even if the new texture
    // has been given the same name.
    for (int unit = 0; unit < kMaxTextureUnits; ++unit)
        if (m_TextureNames[unit] == texture)
            m_TextureNames[unit] = 0xFFFFFFFFu;
    gl.glDeleteTextures(1, &texture);
    texture = 0xFFFFFFFFu;
}
