// vxrc: compiles a resource description into a resource module.
//   vxrc <description.rc> <module-file>
#include <cstdio>
#include <string>

#include "res_module.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vxrc <description> <module>\n");
    return 2;
  }
  std::string error;
  if (!plat::res::CompileModule(argv[1], argv[2], &error)) {
    fprintf(stderr, "vxrc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
