// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support of korva_text: fonts made in code and the installed fonts the tests read (the build machine's
// Debian font package). The world of korva_text_tests is TextTestEnvironment.cpp.
#pragma once

#include <string>
#include <vector>

#include "Modules/TextRendering/Public/Font.h"

inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuSansBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* kDejaVuSansObliquePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";

/// The file's bytes; empty when it cannot be read.
std::vector<char> ReadTestFile(const char* path);

/// A registered, reset font; destroyed by the owner.
TextRendering::Font* NewTestFont();
void DestroyTestFont(TextRendering::Font* font);

// A static font whose glyphs are easy to follow: size 10, ascent 8, descent -2, line spacing 12; every printable
// ASCII character (33..126) has vert (1, 7, 4, -9) and advance 6, 'W' has advance 10; space has advance 4 and
// no rectangle. uv = (code / 128, 0, 1 / 128, 1).
TextRendering::Font* NewStaticTestFont();
inline constexpr float kTestGlyphAdvance = 6.0f;
inline constexpr float kTestWideAdvance = 10.0f;
inline constexpr float kTestSpaceAdvance = 4.0f;

/// A dynamic font over the bytes of `path` (size 16, faces loaded); null when the file is missing.
TextRendering::Font* NewDynamicTestFont(const char* path, int fontSize = 16);

// Owns a test font for one scope.
class ScopedTestFont
{
public:
    explicit ScopedTestFont(TextRendering::Font* font) : m_Font(font) {}
    ~ScopedTestFont() { DestroyTestFont(m_Font); }
    ScopedTestFont(const ScopedTestFont&) = delete;
    ScopedTestFont& operator=(const ScopedTestFont&) = delete;
    TextRendering::Font* operator->() const { return m_Font; }
    TextRendering::Font& operator*() const { return *m_Font; }
    TextRendering::Font* get() const { return m_Font; }

private:
    TextRendering::Font* m_Font;
};
