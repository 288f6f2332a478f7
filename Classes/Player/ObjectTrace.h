// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's "--trace-object NAME FILE": after each frame, one line per active game object of that name, in
// instance-ID order:
//   frame F id I steps S position X Y Z rotation QX QY QZ QW
// F is the frame (counting from 0, as the taps do), I the game object's instance ID, S the physics steps the
// frame ran, then the transform's world position and rotation (quaternion). Numbers are written exactly, the
// floats as hexadecimal ("%a"), so the traces of two runs compare byte for byte. Main thread.
#pragma once

#include <cstdio>
#include <string>

class ObjectTrace
{
public:
    ObjectTrace() = default;
    ObjectTrace(const ObjectTrace&) = delete;
    ObjectTrace& operator=(const ObjectTrace&) = delete;
    /// Closes the file when still open.
    ~ObjectTrace();

    /// Creates (or empties) the file at `path`. False with the reason in `outError` when it cannot be created.
    bool Open(const char* objectName, const char* path, std::string& outError);
    bool IsOpen() const { return m_File != nullptr; }

    /// Starts counting physics steps, once the start-up has installed the physics step; before the first frame.
    /// Does nothing when the trace is not open.
    void BeginFrames();

    /// Writes the lines of the frame that just ended and starts counting the next frame's physics steps.
    void WriteFrame(long frame);

    /// Stops counting and closes the file. False with the reason in `outError` when a write failed.
    bool Close(std::string& outError);

private:
    std::string m_ObjectName;
    std::string m_Path;
    std::FILE* m_File = nullptr;
};
