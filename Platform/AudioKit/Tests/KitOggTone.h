// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An Ogg Vorbis tone made with libvorbisenc, for the tests of the kit and of the audio module (link "vorbisenc").
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// An Ogg Vorbis stream of a sine tone of amplitude 0.5 (quality 0.4); with `framesPerPage`, a page ends as soon as
/// it holds that many frames (else libogg's page sizes).
std::vector<uint8_t> MakeOggVorbisTone(int channels, int rate, int frames, float frequency, int framesPerPage = 0);
/// How many leading bytes of an Ogg Vorbis stream a page decoder needs before its headers are in (to 64 bytes).
size_t OggVorbisHeaderBytes(const std::vector<uint8_t>& ogg);
