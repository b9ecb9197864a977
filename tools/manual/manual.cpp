// Writes the manual page dravex(6) from the program's command-line table.
// usage: dravex_manual FILE

#include "core/BuildInfo.h"
#include "core/CommandLine.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dravex_manual FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << CommandLineManual(DravexVersion, DravexCommitDate);
    out.close();
    if (!out) {
        std::fprintf(stderr, "error: cannot write \"%s\"\n", argv[1]);
        return 2;
    }
    return 0;
}
