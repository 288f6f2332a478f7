// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Builders of parsed shaders for the shader runtime tests, and registered test shaders.
#pragma once

#include <vector>

#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"

class Object;
class Shader;

/// A variant of type 5 with the given keywords and code.
SerializedSubProgram MakeVariant(const std::vector<const char*>& keywords, const char* code = "ok");
/// A normal pass with a vertex and a fragment stage, one variant each (no keywords), and a LightMode tag unless
/// `lightMode` is null.
SerializedPass MakeNormalPass(const char* name, const char* lightMode);
SerializedPass MakeGrabPass(const char* textureName);
SerializedPass MakeUsePass(const char* useName);
SerializedSubShader MakeSubShader(std::vector<SerializedPass> passes, int lod = 0);
void SetTag(SerializedTagMap& tags, const char* key, const char* value);

/// A registered shader whose parsed form is `parsed`; not built yet.
Shader* CreateTestShader(const SerializedShader& parsed);
/// The same, then built (post-load).
Shader* CreateBuiltShader(const SerializedShader& parsed);
void DestroyTestObject(Object* object);
/// A built error shader (one subshader, one pass) installed as the error shader; destroyed by the caller with
/// DestroyTestObject.
Shader* CreateErrorShader();
