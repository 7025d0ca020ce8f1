// Every resource the scenes and the loaders ask for is embedded, under the spelling they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "embedded.h"

namespace {

// The names as the program's code writes them (any letter case), plus the embedded extras
// that nothing loads.
const char* const kUsedNames[] = {
    "BAND01",     "KESTRIN",  "STAR",      "Star",       "ENV01",      "ENV03",    "ENV05",
    "ENV06",      "CONCRETE01", "TEKNO01", "PARTICLE01", "SAUELE01",   "SAUELE02", "METAL07",
    "METAL05",    "ROHR01",   "HUELSE01",  "Rotor",      "ROTOR",      "text1",    "text2",
    "text3",      "text4",    "text5",     "TEXT1",      "TEXT5",      "WARN01",   "Restricted",
    "RESTRICTED", "GLAS_BOX", "LIFE",      "LIFE_GRP",   "TORUS01",    "Torus01",  "METAL01",
    "MTORUS01",   "MTORUS01_GRP", "METAL02", "ROUNDBOX", "SPHERE",     "SPHERE_GRP", "ROUNDQUAD",
    "2Torus",     "2TORUS",   "ENV02",     "ENV04",      "TUNNEL_BOX", "BOX",
};

// Looks up each spelling as written. The table holds variants such as STAR and Star, so the lookup
// has to accept both. The ASSERT comes before the size check because an empty optional must not be
// dereferenced.
TEST(ResourceNames, EveryNameTheShowUsesIsEmbedded)
{
    for (const char* name : kUsedNames) {
        auto bytes = EmbeddedResource(name);
        ASSERT_TRUE(bytes.has_value()) << name;
        EXPECT_GT(bytes->size(), 16u) << name;
    }
}

TEST(ResourceNames, TheMissingMetalTextureStaysMissing)
{
    // An absent name must give an empty optional in any letter case, not some substitute.
    for (const char* name : {"METAL04", "metal04", "Metal04"}) EXPECT_FALSE(EmbeddedResource(name).has_value()) << name;
}

TEST(ResourceNames, ListsNameEachResourceOnceAndEveryListedFileIsEmbeddedWithItsBytes)
{
    // Declared outside the loop over the lists, so a name that appears in both meshes.list and
    // textures.list also counts as a duplicate.
    std::set<std::string> seen;
    for (const char* list : {"meshes.list", "textures.list"}) {
        for (const ListedResource& r : ReadResourceList(std::string(LR_RESOURCES_DIR "/") + list)) {
            std::string upper = r.name;
            // Names are compared in upper case, so Star and STAR would collide. The lambda takes
            // unsigned char because toupper is undefined for negative values other than EOF.
            std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
            EXPECT_TRUE(seen.insert(upper).second) << r.name << " listed twice";
            auto bytes = EmbeddedResource(r.name.c_str());
            ASSERT_TRUE(bytes.has_value()) << r.name;
            std::ifstream file(std::string(LR_RESOURCES_DIR "/") + r.path, std::ios::binary);
            // The extra parentheses around the first argument keep this from being parsed as a
            // function declaration.
            std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_EQ(*bytes, onDisk) << r.name;
        }
    }
}

}  // namespace
