// Files the program reads from disk (the sounds), opened so that nothing can hold it up: never
// blocking in open() (a FIFO or a device of that name would wait there for ever, deaf even to
// the signals that close the clock) and only when it is an ordinary file.
#pragma once

#include <string>

#include "sound/wav.h"

namespace hv::posix {

// An ordinary file at `path` open for reading (close it with ::close), or -1 with the reason in
// *error: "missing", "not a file" or "unreadable".
int OpenOrdinaryFile(const std::string& path, std::string* error);

// The WAV header of a file opened by OpenOrdinaryFile; false with the reason in *error.
bool ReadWavHeaderOf(int fd, WavInfo& out, std::string* error);

// The WAV header of the ordinary file at `path`; false with the reason in *error (as above, or
// the header's fault).
bool ReadWavFile(const std::string& path, WavInfo& out, std::string* error);

}  // namespace hv::posix
