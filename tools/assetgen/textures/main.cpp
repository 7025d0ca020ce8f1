// Writes every texture of the show under <resources>/textures and the list <resources>/textures.list.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "textures.h"

using namespace assetgen;

namespace {

struct Texture {
    const char* name;
    const char* file;
    std::function<Image()> make;
    bool grey = false;
};

std::vector<Texture> AllTextures()
{
    return {
        {"CONCRETE01", "concrete01.jpg", MakeConcrete},
        {"TEKNO01", "tekno01.jpg", MakeTechPanels},
        {"METAL01", "metal01.jpg", MakeBrushedMetal, true},
        {"METAL02", "metal02.jpg", MakeMetalPlates},
        {"METAL05", "metal05.jpg", MakeTreadPlate},
        {"METAL07", "metal07.jpg", MakeColumnMetal},
        {"WARN01", "warn01.jpg", MakeWarningPlate},
        {"PARTICLE01", "particle01.jpg", MakeParticle, true},
        {"ENV01", "env01.jpg", [] { return MakeSphereMap(Environment::Sunset, 256); }},
        {"ENV02", "env02.jpg", [] { return MakeSphereMap(Environment::Forest, 256); }},
        {"ENV03", "env03.jpg", [] { return MakeSphereMap(Environment::Studio, 256); }},
        {"ENV04", "env04.jpg", [] { return MakeSphereMap(Environment::Night, 256); }},
        {"ENV05", "env05.jpg", [] { return MakeSphereMap(Environment::TechHall, 256); }},
        {"ENV06", "env06.jpg", [] { return MakeSphereMap(Environment::Foundry, 256); }},
        {"KESTRIN", "kestrin.png", MakeLogo},
        {"RESTRICTED", "restricted.png", MakeRestrictedBanner},
        {"TEXT1", "text1.png", [] { return MakeTextPicture("KESTRIN", true); }},
        {"TEXT2", "text2.png", [] { return MakeTextPicture("release", false); }},
        {"TEXT3", "text3.png", [] { return MakeTextPicture("candidate", false); }},
        {"TEXT4", "text4.png", [] { return MakeTextPicture("version 2.0", false); }},
        {"TEXT5", "text5.png", [] { return MakeTextPicture("the end", false); }},
    };
}

bool EndsWith(const std::string& s, const char* suffix)
{
    std::string t = suffix;
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path root = argv[1];
        std::filesystem::create_directories(root / "textures");
        std::string list = "# Textures made by tools/assetgen/textures; do not edit by hand.\n";
        for (const Texture& t : AllTextures()) {
            const std::string path = (root / "textures" / t.file).string();
            Image img = t.make();
            if (EndsWith(path, ".png"))
                WritePng(path, img);
            else
                WriteJpeg(path, img, 92, t.grey);
            char line[128];
            std::snprintf(line, sizeof line, "%-12s RCDATA  textures/%s\n", t.name, t.file);
            list += line;
        }
        std::ofstream out(root / "textures.list", std::ios::binary);
        out << list;
        if (!out) throw std::runtime_error("cannot write textures.list");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen_textures: %s\n", e.what());
        return 1;
    }
    return 0;
}
