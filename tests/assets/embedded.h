// The program's embedded resources, as the tests read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The bytes of the RCDATA resource `name` (looked up without regard to case), or nothing.
std::optional<std::vector<uint8_t>> EmbeddedResource(const char* name);

// The NAME and path columns of a resource list under the source tree's resources/ folder.
struct ListedResource {
    std::string name, path;
};
std::vector<ListedResource> ReadResourceList(const std::string& listFile);
