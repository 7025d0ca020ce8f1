// libFuzzer entry: arbitrary bytes through the .X reader and the mesh loader.
#include <cstddef>
#include <cstdint>

#include "../../tests/xfile/xfile_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xfile_test::Exercise(data, size);
  return 0;
}
