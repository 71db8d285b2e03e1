// Second process for the cross-process synchronisation tests.
//   sync_child hold-mutex NAME   create NAME owned, print "ready <error>",
//                                wait for a byte on stdin, exit still owning it
//   sync_child set-event NAME    open the event NAME and set it
//   sync_child semaphore NAME    get the semaphore NAME with CreateSemaphoreW
//                                (count 0, maximum 10), release it once and
//                                then by 5, take one through OpenSemaphoreW,
//                                open NAMEEvent and NAMEMissing as semaphores,
//                                print "create <error> release <previous> over
//                                <error> take <wait result> kind <error>
//                                missing <error>", wait for a byte on stdin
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
  if (strcmp(argv[1], "semaphore") == 0) {
    SetLastError(0);
    HANDLE s = CreateSemaphoreW(nullptr, 0, 10, name.c_str());
    if (!s) return 6;
    const DWORD created = GetLastError();
    LONG previous = -1;
    if (!ReleaseSemaphore(s, 1, &previous)) return 7;
    SetLastError(0);
    const DWORD over = ReleaseSemaphore(s, 5, nullptr) ? 0 : GetLastError();
    HANDLE opened = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, name.c_str());
    if (!opened) return 8;
    const DWORD took = WaitForSingleObject(opened, 0);
    SetLastError(0);
    const DWORD kind = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, (name + u"Event").c_str()) ? 0 : GetLastError();
    SetLastError(0);
    const DWORD missing = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, (name + u"Missing").c_str()) ? 0 : GetLastError();
    printf("create %u release %ld over %u take %u kind %u missing %u\n", static_cast<unsigned>(created),
           static_cast<long>(previous), static_cast<unsigned>(over), static_cast<unsigned>(took),
           static_cast<unsigned>(kind), static_cast<unsigned>(missing));
    fflush(stdout);
    char c;
    if (read(0, &c, 1) < 0) return 3;
    return 0;
  }
  if (strcmp(argv[1], "set-event") == 0) {
    HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (!e) return 4;
    return SetEvent(e) ? 0 : 5;
  }
  return 2;
}
