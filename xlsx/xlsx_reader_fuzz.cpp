// libFuzzer target: any bytes given as a workbook must either read or fail with WorkbookError.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/os.h"
#include "xlsx/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader opens files (libzip seeks); a per-process file on tmpfs keeps it cheap.
  static const std::string path = "/dev/shm/xlsx_reader_fuzz_" + std::to_string(core::os::process_id()) + ".xlsx";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  try {
    auto workbook = xlsx::Workbook::open(path);
    for (const auto& name : workbook.sheet_names()) {
      workbook.read_cells(name);
      workbook.read_sheet(name, 50);
    }
  } catch (const xlsx::WorkbookError&) {
  }
  return 0;
}
