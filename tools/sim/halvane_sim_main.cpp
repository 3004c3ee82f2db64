// halvane-sim: runs the clock program on the simulator from a script file or standard input.
// SIGINT, SIGTERM and SIGHUP end it the ordinary way, so its temporary folder goes with it.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/sim/script.h"

namespace {

std::atomic<bool> gStop{false};

void OnStopSignal(int) { gStop.store(true); }

// Without SA_RESTART, so a read of the script from a terminal returns at once too.
void CatchStopSignals() {
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace hv::sim;
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    if (argc > 2) {
        std::fprintf(stderr, "halvane-sim: one script at most\n%s", ScriptUsage());
        return kScriptError;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(ScriptUsage(), stdout);
        return kScriptOk;
    }
    if (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0') {
        std::fprintf(stderr, "halvane-sim: unknown option %s (halvane-sim --help)\n", ShowWord(argv[1]).c_str());
        return kScriptError;
    }
    try {
        ScriptRunner runner(stdout, stderr);
        CatchStopSignals();
        runner.setInterrupt(&gStop);
        if (argc == 2 && std::strcmp(argv[1], "-") != 0) {
            std::ifstream in(argv[1], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "halvane-sim: cannot open script %s: %s\n", ShowWord(argv[1]).c_str(),
                             std::strerror(errno));
                return kScriptError;
            }
            return runner.run(in);
        }
        return runner.run(std::cin);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "halvane-sim: %s\n", ShowMessage(e.what()).c_str());
        return kScriptError;
    }
}
