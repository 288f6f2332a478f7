// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GL entry points the OpenGL ES device calls, as one X-macro list: X(name, return type, (parameter types)).
// Parameter types are the plain C types GL's own types are defined as on this platform (GLenum, GLbitfield and
// GLuint are 32-bit unsigned, GLint and GLsizei 32-bit signed, GLboolean 8-bit, GLintptr and GLsizeiptr
// pointer-sized, GLsync an opaque pointer), so that no GL header is needed outside the .cpp files.
// The order is the lookup order; entries the device never calls are left out.
#pragma once

#include <cstdint>

// Expands the caller's X once per GL function and declares nothing itself, so one list can produce
// function pointers, name strings or lookup code that stay in step. Parameter types sit in their
// own parentheses so that their commas do not split the argument: X(glDepthFunc, void, (uint32_t))
// passes three arguments, and a body of "ret (*name) params;" yields void
// (*glDepthFunc)(uint32_t);. Nothing separates the expansions, so X must supply its own semicolon
// or comma. Each line but the last needs its trailing backslash, and a // comment inside would
// swallow the entries after it. No GL header checks these signatures here, so widths and
// signedness must be matched by hand.
#define KORVA_GLES_ENTRY_POINTS(X)                                                                                               \
    X(glBindAttribLocation, void, (uint32_t, uint32_t, const char*))                                                             \
    X(glBlendEquation, void, (uint32_t))                                                                                         \
    X(glBlendEquationi, void, (uint32_t, uint32_t))                                                                              \
    X(glBlendEquationSeparate, void, (uint32_t, uint32_t))                                                                       \
    X(glBlendEquationSeparatei, void, (uint32_t, uint32_t, uint32_t))                                                            \
    X(glBlendFuncSeparate, void, (uint32_t, uint32_t, uint32_t, uint32_t))                                                       \
    X(glBlendFuncSeparatei, void, (uint32_t, uint32_t, uint32_t, uint32_t, uint32_t))                                            \
    X(glColorMask, void, (uint8_t, uint8_t, uint8_t, uint8_t))                                                                   \
    X(glColorMaski, void, (uint32_t, uint8_t, uint8_t, uint8_t, uint8_t))                                                        \
    X(glDepthFunc, void, (uint32_t))                                                                                             \
    X(glDepthMask, void, (uint8_t))                                                                                              \
    X(glFinish, void, ())                                                                                                        \
    X(glFlush, void, ())                                                                                                         \
    X(glFramebufferRenderbuffer, void, (uint32_t, uint32_t, uint32_t, uint32_t))                                                 \
    X(glFramebufferTexture2D, void, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t))                                           \
    X(glFramebufferTextureLayer, void, (uint32_t, uint32_t, uint32_t, int32_t, int32_t))                                         \
    X(glFramebufferTexture, void, (uint32_t, uint32_t, uint32_t, int32_t))                                                       \
    X(glFrontFace, void, (uint32_t))                                                                                             \
    X(glGetActiveAttrib, void, (uint32_t, uint32_t, int32_t, int32_t*, int32_t*, uint32_t*, char*))                              \
    X(glGetActiveUniform, void, (uint32_t, uint32_t, int32_t, int32_t*, int32_t*, uint32_t*, char*))                             \
    X(glGetAttribLocation, int32_t, (uint32_t, const char*))                                                                     \
    X(glGetError, uint32_t, ())                                                                                                  \
    X(glGetIntegerv, void, (uint32_t, int32_t*))                                                                                 \
    X(glGetProgramiv, void, (uint32_t, uint32_t, int32_t*))                                                                      \
    X(glGetUniformLocation, int32_t, (uint32_t, const char*))                                                                    \
    X(glPolygonOffset, void, (float, float))                                                                                     \
    X(glReadPixels, void, (int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*))                                       \
    X(glScissor, void, (int32_t, int32_t, int32_t, int32_t))                                                                     \
    X(glUniform1fv, void, (int32_t, int32_t, const float*))                                                                      \
    X(glUniform1i, void, (int32_t, int32_t))                                                                                     \
    X(glUniform1iv, void, (int32_t, int32_t, const int32_t*))                                                                    \
    X(glUniform2fv, void, (int32_t, int32_t, const float*))                                                                      \
    X(glUniform2iv, void, (int32_t, int32_t, const int32_t*))                                                                    \
    X(glUniform3fv, void, (int32_t, int32_t, const float*))                                                                      \
    X(glUniform3iv, void, (int32_t, int32_t, const int32_t*))                                                                    \
    X(glUniform4fv, void, (int32_t, int32_t, const float*))                                                                      \
    X(glUniform4iv, void, (int32_t, int32_t, const int32_t*))                                                                    \
    X(glUniformMatrix3fv, void, (int32_t, int32_t, uint8_t, const float*))                                                       \
    X(glUniformMatrix4fv, void, (int32_t, int32_t, uint8_t, const float*))                                                       \
    X(glViewport, void, (int32_t, int32_t, int32_t, int32_t))                                                                    \
    X(glTexImage2D, void, (uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*))              \
    X(glTexParameteri, void, (uint32_t, uint32_t, int32_t))                                                                      \
    X(glCompressedTexImage2D, void, (uint32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, const void*))              \
    X(glCopyTexSubImage2D, void, (uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t))                      \
    X(glReadBuffer, void, (uint32_t))                                                                                            \
    X(glGetActiveUniformsiv, void, (uint32_t, int32_t, const uint32_t*, uint32_t, int32_t*))                                     \
    X(glGetUniformBlockIndex, uint32_t, (uint32_t, const char*))                                                                 \
    X(glGetUniformIndices, void, (uint32_t, int32_t, const char* const*, uint32_t*))                                             \
    X(glGetActiveUniformBlockiv, void, (uint32_t, uint32_t, uint32_t, int32_t*))                                                 \
    X(glGetActiveUniformBlockName, void, (uint32_t, uint32_t, int32_t, int32_t*, char*))                                         \
    X(glUniformBlockBinding, void, (uint32_t, uint32_t, uint32_t))                                                               \
    X(glGetProgramBinary, void, (uint32_t, int32_t, int32_t*, uint32_t*, void*))                                                 \
    X(glProgramBinary, void, (uint32_t, uint32_t, const void*, int32_t))                                                         \
    X(glProgramParameteri, void, (uint32_t, uint32_t, int32_t))                                                                  \
    X(glInvalidateFramebuffer, void, (uint32_t, int32_t, const uint32_t*))                                                       \
    X(glFenceSync, void*, (uint32_t, uint32_t))                                                                                  \
    X(glClientWaitSync, uint32_t, (void*, uint32_t, uint64_t))                                                                   \
    X(glDeleteSync, void, (void*))                                                                                               \
    X(glGetShaderPrecisionFormat, void, (uint32_t, uint32_t, int32_t*, int32_t*))                                                \
    X(glFramebufferTexture2DMultisampleEXT, void, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t))                    \
    X(glObjectLabel, void, (uint32_t, uint32_t, int32_t, const char*))                                                           \
    X(glGetObjectLabel, void, (uint32_t, uint32_t, int32_t, int32_t*, char*))                                                    \
    X(glDebugMessageInsert, void, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t, const char*))                                \
    X(glCopyImageSubData, void,                                                                                                  \
      (uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,  \
       int32_t, int32_t))                                                                                                        \
    X(glDrawArrays, void, (uint32_t, int32_t, int32_t))                                                                          \
    X(glDrawArraysInstanced, void, (uint32_t, int32_t, int32_t, int32_t))                                                        \
    X(glDrawElements, void, (uint32_t, int32_t, uint32_t, const void*))                                                          \
    X(glDrawElementsBaseVertex, void, (uint32_t, int32_t, uint32_t, const void*, int32_t))                                       \
    X(glDrawElementsInstanced, void, (uint32_t, int32_t, uint32_t, const void*, int32_t))                                        \
    X(glDrawElementsInstancedBaseVertex, void, (uint32_t, int32_t, uint32_t, const void*, int32_t, int32_t))                     \
    X(glClear, void, (uint32_t))                                                                                                 \
    X(glClearColor, void, (float, float, float, float))                                                                          \
    X(glClearDepthf, void, (float))                                                                                              \
    X(glClearStencil, void, (int32_t))                                                                                           \
    X(glCreateShader, uint32_t, (uint32_t))                                                                                      \
    X(glShaderSource, void, (uint32_t, int32_t, const char* const*, const int32_t*))                                             \
    X(glReleaseShaderCompiler, void, ())                                                                                         \
    X(glCompileShader, void, (uint32_t))                                                                                         \
    X(glDeleteShader, void, (uint32_t))                                                                                          \
    X(glGetShaderiv, void, (uint32_t, uint32_t, int32_t*))                                                                       \
    X(glGetShaderInfoLog, void, (uint32_t, int32_t, int32_t*, char*))                                                            \
    X(glCreateProgram, uint32_t, ())                                                                                             \
    X(glDeleteProgram, void, (uint32_t))                                                                                         \
    X(glDetachShader, void, (uint32_t, uint32_t))                                                                                \
    X(glUseProgram, void, (uint32_t))                                                                                            \
    X(glLinkProgram, void, (uint32_t))                                                                                           \
    X(glAttachShader, void, (uint32_t, uint32_t))                                                                                \
    X(glGetProgramInfoLog, void, (uint32_t, int32_t, int32_t*, char*))                                                           \
    X(glGenFramebuffers, void, (int32_t, uint32_t*))                                                                             \
    X(glDeleteFramebuffers, void, (int32_t, const uint32_t*))                                                                    \
    X(glBindFramebuffer, void, (uint32_t, uint32_t))                                                                             \
    X(glBlitFramebuffer, void, (int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t))     \
    X(glCheckFramebufferStatus, uint32_t, (uint32_t))                                                                            \
    X(glDrawBuffers, void, (int32_t, const uint32_t*))                                                                           \
    X(glTexImage3D, void, (uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*))     \
    X(glCompressedTexImage3D, void, (uint32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*))     \
    X(glTexSubImage2D, void, (uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*))           \
    X(glTexSubImage3D, void,                                                                                                     \
      (uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*))                \
    X(glTexStorage2D, void, (uint32_t, int32_t, uint32_t, int32_t, int32_t))                                                     \
    X(glTexStorage2DMultisample, void, (uint32_t, int32_t, uint32_t, int32_t, int32_t, uint8_t))                                 \
    X(glTexBuffer, void, (uint32_t, uint32_t, uint32_t))                                                                         \
    X(glTexStorage3D, void, (uint32_t, int32_t, uint32_t, int32_t, int32_t, int32_t))                                            \
    X(glCompressedTexSubImage2D, void, (uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, const void*))  \
    X(glCompressedTexSubImage3D, void,                                                                                           \
      (uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, const void*))                 \
    X(glGetInternalformativ, void, (uint32_t, uint32_t, uint32_t, int32_t, int32_t*))                                            \
    X(glGetTexParameteriv, void, (uint32_t, uint32_t, int32_t*))                                                                 \
    X(glTexPageCommitment, void, (uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t))             \
    X(glTextureView, void, (uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t))                     \
    X(glGenerateMipmap, void, (uint32_t))                                                                                        \
    X(glGenRenderbuffers, void, (int32_t, uint32_t*))                                                                            \
    X(glDeleteRenderbuffers, void, (int32_t, const uint32_t*))                                                                   \
    X(glBindRenderbuffer, void, (uint32_t, uint32_t))                                                                            \
    X(glRenderbufferStorage, void, (uint32_t, uint32_t, int32_t, int32_t))                                                       \
    X(glRenderbufferStorageMultisample, void, (uint32_t, int32_t, uint32_t, int32_t, int32_t))                                   \
    X(glGenBuffers, void, (int32_t, uint32_t*))                                                                                  \
    X(glDeleteBuffers, void, (int32_t, const uint32_t*))                                                                         \
    X(glBindBuffer, void, (uint32_t, uint32_t))                                                                                  \
    X(glBindBufferBase, void, (uint32_t, uint32_t, uint32_t))                                                                    \
    X(glBufferData, void, (uint32_t, intptr_t, const void*, uint32_t))                                                           \
    X(glBufferSubData, void, (uint32_t, intptr_t, intptr_t, const void*))                                                        \
    X(glMapBufferRange, void*, (uint32_t, intptr_t, intptr_t, uint32_t))                                                         \
    X(glUnmapBuffer, uint8_t, (uint32_t))                                                                                        \
    X(glFlushMappedBufferRange, void, (uint32_t, intptr_t, intptr_t))                                                            \
    X(glCopyBufferSubData, void, (uint32_t, uint32_t, intptr_t, intptr_t, intptr_t))                                             \
    X(glBindVertexArray, void, (uint32_t))                                                                                       \
    X(glIsVertexArray, uint8_t, (uint32_t))                                                                                      \
    X(glVertexAttrib4fv, void, (uint32_t, const float*))                                                                         \
    X(glVertexAttribPointer, void, (uint32_t, int32_t, uint32_t, uint8_t, int32_t, const void*))                                 \
    X(glVertexAttribIPointer, void, (uint32_t, int32_t, uint32_t, int32_t, const void*))                                         \
    X(glDisableVertexAttribArray, void, (uint32_t))                                                                              \
    X(glEnableVertexAttribArray, void, (uint32_t))                                                                               \
    X(glDeleteVertexArrays, void, (int32_t, const uint32_t*))                                                                    \
    X(glGenVertexArrays, void, (int32_t, uint32_t*))                                                                             \
    X(glCullFace, void, (uint32_t))                                                                                              \
    X(glStencilMask, void, (uint32_t))                                                                                           \
    X(glStencilFuncSeparate, void, (uint32_t, uint32_t, int32_t, uint32_t))                                                      \
    X(glStencilOpSeparate, void, (uint32_t, uint32_t, uint32_t, uint32_t))                                                       \
    X(glEnable, void, (uint32_t))                                                                                                \
    X(glDisable, void, (uint32_t))                                                                                               \
    X(glPixelStorei, void, (uint32_t, int32_t))                                                                                  \
    X(glGenTextures, void, (int32_t, uint32_t*))                                                                                 \
    X(glActiveTexture, void, (uint32_t))                                                                                         \
    X(glBindTexture, void, (uint32_t, uint32_t))                                                                                 \
    X(glDeleteTextures, void, (int32_t, const uint32_t*))                                                                        \
    X(glGenSamplers, void, (int32_t, uint32_t*))                                                                                 \
    X(glDeleteSamplers, void, (int32_t, const uint32_t*))                                                                        \
    X(glBindSampler, void, (uint32_t, uint32_t))                                                                                 \
    X(glSamplerParameteri, void, (uint32_t, uint32_t, int32_t))                                                                  \
    X(glGetStringi, const uint8_t*, (uint32_t, uint32_t))                                                                        \
    X(glGetString, const uint8_t*, (uint32_t))                                                                                   \
    X(glGetFloatv, void, (uint32_t, float*))                                                                                     \
    X(glGetBooleanv, void, (uint32_t, uint8_t*))                                                                                 \
    X(glDispatchCompute, void, (uint32_t, uint32_t, uint32_t))                                                                   \
    X(glDispatchComputeIndirect, void, (intptr_t))                                                                               \
    X(glMemoryBarrier, void, (uint32_t))                                                                                         \
    X(glBindImageTexture, void, (uint32_t, uint32_t, int32_t, uint8_t, int32_t, uint32_t, uint32_t))                             \
    X(glGetProgramInterfaceiv, void, (uint32_t, uint32_t, uint32_t, int32_t*))                                                   \
    X(glGetProgramResourceName, void, (uint32_t, uint32_t, uint32_t, int32_t, int32_t*, char*))                                  \
    X(glGetProgramResourceiv, void, (uint32_t, uint32_t, uint32_t, int32_t, const uint32_t*, int32_t, int32_t*, int32_t*))       \
    X(glGetUniformiv, void, (uint32_t, int32_t, int32_t*))                                                                       \
    X(glProgramUniform1fv, void, (uint32_t, int32_t, int32_t, const float*))                                                     \
    X(glProgramUniform2fv, void, (uint32_t, int32_t, int32_t, const float*))                                                     \
    X(glProgramUniform3fv, void, (uint32_t, int32_t, int32_t, const float*))                                                     \
    X(glProgramUniform4fv, void, (uint32_t, int32_t, int32_t, const float*))                                                     \
    X(glProgramUniform1iv, void, (uint32_t, int32_t, int32_t, const int32_t*))                                                   \
    X(glProgramUniform2iv, void, (uint32_t, int32_t, int32_t, const int32_t*))                                                   \
    X(glProgramUniform3iv, void, (uint32_t, int32_t, int32_t, const int32_t*))                                                   \
    X(glProgramUniform4iv, void, (uint32_t, int32_t, int32_t, const int32_t*))                                                   \
    X(glProgramUniform1uiv, void, (uint32_t, int32_t, int32_t, const uint32_t*))                                                 \
    X(glProgramUniform2uiv, void, (uint32_t, int32_t, int32_t, const uint32_t*))                                                 \
    X(glProgramUniform3uiv, void, (uint32_t, int32_t, int32_t, const uint32_t*))                                                 \
    X(glProgramUniform4uiv, void, (uint32_t, int32_t, int32_t, const uint32_t*))                                                 \
    X(glProgramUniformMatrix2fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                      \
    X(glProgramUniformMatrix3fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                      \
    X(glProgramUniformMatrix4fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                      \
    X(glProgramUniformMatrix2x3fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                    \
    X(glProgramUniformMatrix3x2fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                    \
    X(glProgramUniformMatrix2x4fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                    \
    X(glProgramUniformMatrix4x2fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                    \
    X(glProgramUniformMatrix3x4fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                    \
    X(glProgramUniformMatrix4x3fv, void, (uint32_t, int32_t, int32_t, uint8_t, const float*))                                    \
    X(glTransformFeedbackVaryings, void, (uint32_t, int32_t, const char* const*, uint32_t))                                      \
    X(glBeginTransformFeedback, void, (uint32_t))                                                                                \
    X(glEndTransformFeedback, void, ())                                                                                          \
    X(glDrawArraysIndirect, void, (uint32_t, const void*))                                                                       \
    X(glDrawElementsIndirect, void, (uint32_t, uint32_t, const void*))
