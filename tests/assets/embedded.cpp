/*
 * Gives the tests a resource's bytes from the running program and the entries of a resource list
 * file.
 */
#include "embedded.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "win_api.h"

std::optional<std::vector<uint8_t>> EmbeddedResource(const char* name)
{
    HRSRC res = FindResourceA(nullptr, name, RT_RCDATA);
    if (!res) return std::nullopt;
    DWORD size = SizeofResource(nullptr, res);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, res)));
    if (!data) return std::nullopt;
    // The data belongs to the loaded module, so the caller gets a copy of its own.
    return std::vector<uint8_t>(data, data + size);
}

std::vector<ListedResource> ReadResourceList(const std::string& listFile)
{
    std::ifstream in(listFile);
    if (!in) throw std::runtime_error("cannot read " + listFile);
    std::vector<ListedResource> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, type, path;
        // Blank lines and lines starting with # are skipped. Others need three words, with RCDATA
        // as the second; further words are ignored.
        if (!(words >> name) || name[0] == '#') continue;
        if (!(words >> type >> path) || type != "RCDATA")
            throw std::runtime_error(listFile + ": bad line '" + line + "'");
        out.push_back({name, path});
    }
    return out;
}
