// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Measures how far traced objects turned about the z axis, from a korva-player --trace-object file:
//   korva-check-trace-turn TRACE
// prints one line per instance, in the order of their first lines: "id ID frames FIRST-LAST turn DEGREES most DEGREES",
// the sum of the signed turns about z between consecutive lines, each the shortest way (a turn of at most 180 degrees
// between two frames, which a body spinning at the physics' most of 7 radians a second never nears), and the largest
// size that sum reached (a landed body eases back towards its start rotation afterwards). Exit 0, or 2 when the
// file cannot be read or a line has not the trace's form.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct InstanceTurn
{
    long id = 0;
    long firstFrame = 0;
    long lastFrame = 0;
    double lastAngle = 0;
    double turn = 0;
    double most = 0;
};

// The angle (degrees) about z of the up axis of a rotation (x, y, z, w), turned in the x-y plane: the plane in which
// the jumper's body flips, whichever way the body faces.
double AngleAboutZ(const double q[4])
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double upX = 2.0 * (x * y - w * z);
    const double upY = 1.0 - 2.0 * (x * x + z * z);
    return std::atan2(-upX, upY) * 180.0 / 3.14159265358979323846;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: korva-check-trace-turn TRACE\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<InstanceTurn> instances;
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string frameWord, idWord, stepsWord, positionWord, rotationWord, steps;
        long frame = 0, id = 0;
        std::string position[3], rotation[4];
        words >> frameWord >> frame >> idWord >> id >> stepsWord >> steps >> positionWord >> position[0] >> position[1] >>
            position[2] >> rotationWord >> rotation[0] >> rotation[1] >> rotation[2] >> rotation[3];
        if (!words || frameWord != "frame" || idWord != "id" || positionWord != "position" || rotationWord != "rotation")
        {
            std::fprintf(stderr, "a line has not the trace's form: '%s'\n", line.c_str());
            return 2;
        }
        double q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = std::strtod(rotation[i].c_str(), nullptr);
        const double angle = AngleAboutZ(q);
        InstanceTurn* instance = nullptr;
        for (InstanceTurn& known : instances)
            if (known.id == id)
                instance = &known;
        if (instance == nullptr)
        {
            instances.push_back({id, frame, frame, angle, 0, 0});
            continue;
        }
        instance->turn += std::remainder(angle - instance->lastAngle, 360.0);
        instance->most = std::max(instance->most, std::fabs(instance->turn));
        instance->lastAngle = angle;
        instance->lastFrame = frame;
    }
    for (const InstanceTurn& instance : instances)
        std::printf("id %ld frames %ld-%ld turn %.1f most %.1f\n", instance.id, instance.firstFrame, instance.lastFrame,
                    instance.turn, instance.most);
    return 0;
}
