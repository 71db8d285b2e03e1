// Fuzz target of the INF model reader: any bytes as the package's printer
// INF file: every model has a name, names and IDs are cut to the reader's
// bounds, a refused INF gives no models, a second read of the file gives
// what the first gave, and an INF with models for this Windows lists models.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "inf_models.h"
#include "package_check.h"

namespace {

bool SameModels(const std::vector<InfModel>& a, const std::vector<InfModel>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].hardwareIds != b[i].hardwareIds) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::WriteMachineFile(u"C:\\fuzz\\printer.inf", data, size);
  std::vector<InfModel> models;
  const bool read = InfModelsOfFile(u"C:\\fuzz\\printer.inf", &models);
  vxfuzz::Check(read || models.empty(), "a refused INF gave models");
  for (const InfModel& m : models) {
    vxfuzz::Check(!m.name.empty(), "empty model name");
    vxfuzz::Check(m.name.size() <= kPackageModelChars + 1, "a name beyond the reader's bound");
    for (const std::u16string& id : m.hardwareIds)
      vxfuzz::Check(id.size() <= kInfHardwareIdChars + 1, "an ID beyond the reader's bound");
  }
  std::vector<InfModel> again;
  bool listsModels = false;
  vxfuzz::Check(InfModelsOfFile(u"C:\\fuzz\\printer.inf", &again, &listsModels) == read && SameModels(again, models),
                "a second read of the file gives other models");
  vxfuzz::Check(models.empty() || listsModels, "an INF with models for this Windows lists none");
  return 0;
}
