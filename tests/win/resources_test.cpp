// Resource lookup by name without regard to case, by integer id and by type.
#include <gtest/gtest.h>

#include <cstring>

#include "win_api.h"
#include "win_testing.h"

namespace {

const char kTorus[] = "xof 0303txt 0032";
const unsigned char kImage[] = {0xFF, 0xD8, 0xFF, 0x00, 0x10};
// The columns are name, integer id, type, data and size. Type 10 is RT_RCDATA and 5 is RT_DIALOG.
// The entry without a name can be found only by its id, 300, and exposes just three of the five
// image bytes. TORUS01 leaves out the string's terminator.
const WinResourceEntry kTable[] = {
    {"TORUS01", 0, 10, kTorus, sizeof kTorus - 1},
    {"METAL05", 0, 10, kImage, sizeof kImage},
    {nullptr, 300, 10, kImage, 3},
    {"DIALOGNAME", 0, 5, kImage, 1},
};

// The table is installed before each test and replaced by an empty one after it, so tests outside
// this fixture see no resources whatever the order they run in.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override { WinAddResources(kTable, std::size(kTable)); }
  void TearDown() override { WinAddResources(nullptr, 0); }
};

}  // namespace

TEST_F(Resources, NamesMatchWithoutRegardToCase) {
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  for (const char* name : {"TORUS01", "Torus01", "torus01"}) {
    HRSRC r = FindResourceA(self, name, RT_RCDATA);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(SizeofResource(self, r), sizeof kTorus - 1);
    const void* p = LockResource(LoadResource(self, r));
    EXPECT_EQ(memcmp(p, kTorus, sizeof kTorus - 1), 0);
  }
  // A null module is the program itself.
  EXPECT_NE(FindResourceA(nullptr, "metal05", RT_RCDATA), nullptr);
}

TEST_F(Resources, MissingNamesWrongTypesAndOtherModulesFindNothing) {
  HMODULE self = GetModuleHandleA(nullptr);
  EXPECT_EQ(FindResourceA(self, "METAL04", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(self, "TORUS0", RT_RCDATA), nullptr);   // no prefix match
  EXPECT_EQ(FindResourceA(self, "TORUS01 ", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(self, "TORUS01", RT_DIALOG), nullptr);
  EXPECT_EQ(FindResourceA(self, "DIALOGNAME", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(self, nullptr, RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(0x1234), "TORUS01", RT_RCDATA), nullptr);
  // Null passes through each step, so a failed lookup can be chained into the later calls and ends
  // as size 0 or a null pointer.
  EXPECT_EQ(SizeofResource(self, nullptr), 0u);
  EXPECT_EQ(LoadResource(self, nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST_F(Resources, IntegerIdsAndStringTypes) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC r = FindResourceA(self, MAKEINTRESOURCE(300), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(self, r), 3u);
  // The text form "#300" reaches the very same entry as the integer id. "#3000" must miss, which
  // shows that the whole number is compared and not its first digits.
  EXPECT_EQ(FindResourceA(self, "#300", RT_RCDATA), r);
  EXPECT_EQ(FindResourceA(self, "#3000", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(self, MAKEINTRESOURCE(301), RT_RCDATA), nullptr);
  // A type may also be given as text: "RCDATA" matches the entry stored with type 10, while
  // "BITMAP" names another type and finds nothing.
  EXPECT_NE(FindResourceA(self, "Metal05", "RCDATA"), nullptr);
  EXPECT_EQ(FindResourceA(self, "Metal05", "BITMAP"), nullptr);
}

TEST(ResourcesWithoutTables, NothingIsFoundAndNothingCrashes) {
  // This program does not link the embedded resources.
  EXPECT_EQ(FindResourceA(nullptr, "SOUND", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(101), RT_DIALOG), nullptr);
}
