// halvane-sim: runs the clock program on the simulator from a script file or standard input.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/sim/script.h"

int main(int argc, char** argv) {
    using namespace hv::sim;
    if (argc > 2) {
        std::fprintf(stderr, "halvane-sim: one script at most\n%s", ScriptUsage());
        return kScriptError;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(ScriptUsage(), stdout);
        return kScriptOk;
    }
    if (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0') {
        std::fprintf(stderr, "halvane-sim: unknown option %s (halvane-sim --help)\n", argv[1]);
        return kScriptError;
    }
    try {
        ScriptRunner runner(stdout, stderr);
        if (argc == 2 && std::strcmp(argv[1], "-") != 0) {
            std::ifstream in(argv[1], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "halvane-sim: cannot open script %s: %s\n", argv[1], std::strerror(errno));
                return kScriptError;
            }
            return runner.run(in);
        }
        return runner.run(std::cin);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halvane-sim: %s\n", e.what());
        return kScriptError;
    }
}
