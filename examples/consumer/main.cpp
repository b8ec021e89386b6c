// A program outside the framework's tree, built against the installed package.
#include <cstdio>

#include "math/Vector3.h"
#include "resources/Paths.h"

int main() {
    Vector3 up = cross(Vector3(1, 0, 0), Vector3(0, 1, 0));
    std::string joined = buildPath("data", "tex/a.bmp");
    std::printf("%g %g %g %s\n", up.x, up.y, up.z, joined.c_str());
    return up.z == 1 && joined == "data\\tex\\a.bmp" ? 0 : 1;
}
