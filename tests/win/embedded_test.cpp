// The program's embedded resources: every listed file is found by its name, in any case, with
// exactly the file's bytes; the dialog templates are there too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs.h"
#include "win_api.h"
#include "win_resources.h"

namespace {

struct Listed {
  std::string name, path;
};

// Each entry line is split at white space: the first word is the name, the second a type that is
// read only to step over it, the third a path below LR_RESOURCES_DIR. Blank lines and lines
// starting with # are skipped, and a list that cannot be opened adds nothing.
std::vector<Listed> ReadLists() {
  std::vector<Listed> out;
  for (const char* list : {"sound.list", "meshes.list", "textures.list"}) {
    std::ifstream in(std::string(LR_RESOURCES_DIR) + "/" + list);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string name, type, path;
      if (!(words >> name) || name[0] == '#') continue;
      words >> type >> path;
      out.push_back({name, std::string(LR_RESOURCES_DIR) + "/" + path});
    }
  }
  return out;
}

// A file that cannot be opened gives an empty string, which then fails the size comparison against
// a resource that has bytes.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
  // have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TEST(Embedded, EveryListedFileIsFoundWithItsExactBytes) {
  std::vector<Listed> listed = ReadLists();
  ASSERT_FALSE(listed.empty());
  HMODULE self = GetModuleHandleA(nullptr);
  for (const Listed& r : listed) {
    std::string bytes = FileBytes(r.path);
    for (const std::string& name : {r.name, Lower(r.name)}) {
      HRSRC res = FindResourceA(self, name.c_str(), RT_RCDATA);
      ASSERT_NE(res, nullptr) << name;
      // The size is asserted first, so that the memcmp below never reads past the end of the
      // resource.
      ASSERT_EQ(SizeofResource(self, res), bytes.size()) << name;
      const void* data = LockResource(LoadResource(self, res));
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(memcmp(data, bytes.data(), bytes.size()), 0) << name;
    }
  }
  EXPECT_EQ(FindResourceA(self, "METAL04", RT_RCDATA), nullptr);
}

TEST(Embedded, DialogTemplatesAreDialogResources) {
  HMODULE self = GetModuleHandleA(nullptr);
  struct Case {
    int id;
    const char* title;
    short cx, cy;
    int items;
  } cases[] = {{IDD_SETUP, "D3Kestrin Setup", 162, 93, 6}, {IDD_ABOUT, "About...", 211, 122, 8}};
  for (const Case& c : cases) {
    HRSRC res = FindResourceA(self, MAKEINTRESOURCE(c.id), RT_DIALOG);
    ASSERT_NE(res, nullptr) << c.id;
    // The type is part of the key: the same id asked for as raw data must find nothing.
    EXPECT_EQ(FindResourceA(self, MAKEINTRESOURCE(c.id), RT_RCDATA), nullptr);
    // The resource's bytes are the WinDialogTemplate struct itself, so its fields are read in
    // place without parsing.
    const auto* t = static_cast<const WinDialogTemplate*>(LockResource(LoadResource(self, res)));
    EXPECT_STREQ(t->title, c.title);
    EXPECT_EQ(t->cx, c.cx);
    EXPECT_EQ(t->cy, c.cy);
    EXPECT_EQ(t->itemCount, c.items);
    EXPECT_STREQ(t->fontFace, "MS Shell Dlg");
    EXPECT_EQ(t->pointSize, 8);
  }
}
