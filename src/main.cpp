// dravex: the game and its command-line tools.

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "dravex: nothing to run yet\n");
    return 2;
}
