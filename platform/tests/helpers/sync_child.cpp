// Second process for the cross-process synchronisation tests.
//   sync_child hold-mutex NAME   create NAME owned, print "ready <error>",
//                                wait for a byte on stdin, exit still owning it
//   sync_child set-event NAME    open the event NAME and set it
#include <plat/machine.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::u16string name = plat::Utf16(argv[2]);
  if (strcmp(argv[1], "hold-mutex") == 0) {
    HANDLE m = CreateMutexW(nullptr, TRUE, name.c_str());
    printf("ready %u\n", static_cast<unsigned>(m ? GetLastError() : 0xFFFFFFFFu));
    fflush(stdout);
    char c;
    if (read(0, &c, 1) < 0) return 3;
    return 0;  // ends without ReleaseMutex: the mutex is abandoned
  }
  if (strcmp(argv[1], "set-event") == 0) {
    HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (!e) return 4;
    return SetEvent(e) ? 0 : 5;
  }
  return 2;
}
