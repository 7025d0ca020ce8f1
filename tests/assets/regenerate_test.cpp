// Running the generators again gives the committed files byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>

#include "embedded.h"
#include "image.h"

namespace {

namespace fs = std::filesystem;

// Runs an asset generator into an empty temporary directory and compares its output with the
// committed resources. SetUp and TearDown surround each test, so neither generator sees the
// other's files, and RunAndCompare does the work for both.
class Regenerate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("assetgen_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void RunAndCompare(const char* generator, const char* listName)
    {
        // The single quotes keep paths with spaces together as one shell argument.
        std::string command = "'";
        command.append(generator).append("' '").append(dir_.string()).append("'");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string committedList = std::string(LR_RESOURCES_DIR "/") + listName;
        EXPECT_EQ(assetgen::ReadFileBytes((dir_ / listName).string()), assetgen::ReadFileBytes(committedList))
            << listName;
        // The committed list decides which files are compared; its paths are relative to both
        // directories.
        for (const ListedResource& r : ReadResourceList(committedList)) {
            EXPECT_EQ(assetgen::ReadFileBytes((dir_ / r.path).string()),
                      assetgen::ReadFileBytes(std::string(LR_RESOURCES_DIR "/") + r.path))
                << r.path << " differs from a fresh run of " << generator;
        }
    }

    fs::path dir_;
};

TEST_F(Regenerate, MeshesComeOutByteIdentical) { RunAndCompare(LR_ASSETGEN_MESHES, "meshes.list"); }

TEST_F(Regenerate, TexturesComeOutByteIdentical) { RunAndCompare(LR_ASSETGEN_TEXTURES, "textures.list"); }

}  // namespace
