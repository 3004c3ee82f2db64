// A program folder of its own for one test (a scratch folder made the way mkdtemp makes one),
// with the settings file and shipped sounds a test puts into it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings_file.h"
#include "tests/support/scratch_dir.h"

namespace hv::test {

class ScratchFolder : public ScratchDir {
public:
    using ScratchDir::ScratchDir;

    void writeSettings(const SettingsRecord& r) const {
        const auto bytes = SerializeSettings(r);
        std::ofstream(file("halvane.ini"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Copies a shipped sound into the folder.
    void installSound(const std::string& name) const {
        std::filesystem::copy_file(std::string(HALVANE_SOURCE_DIR) + "/resources/" + name, file(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

}  // namespace hv::test
