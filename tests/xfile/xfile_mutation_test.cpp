// Mutated .X files through the reader and the mesh loader, built with AddressSanitizer: every
// input must end in a result code, without a memory error or a hang.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "files.h"
#include "xconv.h"
#include "xfile_exercise.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& name) { return ReadFileBytes(std::string(LR_XFILE_DATA) + "/" + name); }

void Mutate(Bytes& b, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng) : 0; };
  const int edits = 1 + static_cast<int>(pick(4));
  for (int e = 0; e < edits && !b.empty(); ++e) {
    const std::size_t at = pick(b.size());
    switch (pick(7)) {
      case 0: b[at] ^= static_cast<std::uint8_t>(1u << pick(8)); break;
      case 1: {
        static constexpr std::uint8_t kValues[] = {0, 1, 0x7F, 0x80, 0xFF, '{', '}', ';', ',', '"', '<'};
        b[at] = kValues[pick(sizeof kValues)];
        break;
      }
      case 2: {  // a large 32-bit count
        const std::uint32_t v = pick(2) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rng());
        for (int k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
        break;
      }
      case 3: b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + pick(16))); break;
      case 4: b.insert(b.begin() + at, static_cast<std::uint8_t>(rng())); break;
      case 5: {  // repeat a slice
        const std::size_t n = std::min(b.size() - at, 1 + pick(64));
        const Bytes slice(b.begin() + at, b.begin() + at + n);
        b.insert(b.begin() + pick(b.size()), slice.begin(), slice.end());
        break;
      }
      default: b.resize(at); break;
    }
  }
}

TEST(XFileMutation, MutatedFilesEndInAResult) {
  const Bytes text = ReadFile("frames.x");
  std::vector<Bytes> seeds = {text, ReadFile("test_cube_text.x"), ReadFile("test_cube_binary.x"),
                              ReadFile("test_cube_compressed.x"),
                              ReadFile("kwxport_test_cubewithvcolors.x"),
                              // faults once found: the loader must end on each and on its mutants
                              ReadFile("self_reference_twice.x"), ReadFile("self_reference.x"),
                              ReadFile("shared_mesh.x"), ReadFile("skinned_mesh.x"),
                              ReadFile("unknown_template.x")};
  xconv::Options o;
  seeds.push_back(xconv::Convert(text, o).bytes);
  o.floatBits = 64;
  seeds.push_back(xconv::Convert(text, o).bytes);
  const Bytes binary = seeds[2];

  std::mt19937 rng(20261218);
  int accepted = 0, total = 0;
  for (int round = 0; round < 2500; ++round) {
    for (const Bytes& seed : seeds) {
      Bytes b = seed;
      Mutate(b, rng);
      const HRESULT hr = xfile_test::Exercise(b.data(), b.size());
      EXPECT_TRUE(hr == S_OK || FAILED(hr)) << hr;
      accepted += hr == S_OK;
      ++total;
    }
    // A damaged binary body behind intact compression: the parser sees it through inflate.
    Bytes b = binary;
    Mutate(b, rng);
    if (b.size() >= 16) {
      std::memcpy(b.data(), "xof 0303bin 0032", 16);
      const xconv::Result packed = xconv::Compress(b);
      ASSERT_TRUE(packed.ok());
      const HRESULT hr = xfile_test::Exercise(packed.bytes.data(), packed.bytes.size());
      EXPECT_TRUE(hr == S_OK || FAILED(hr));
    }
  }
  // The mutations reach past the header checks: some files still parse.
  EXPECT_GT(accepted, total / 50);
}

}  // namespace
