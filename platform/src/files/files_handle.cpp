// File handles: CreateFile and the calls on an open file. A file is a KObject
// over a Linux descriptor; its share record lives as long as the object.
#include <win/files.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "devices_file.h"
#include "files_internal.h"
#include "files_share.h"
#include "kobject.h"
#include "paths.h"
#include "plat/failcall.h"
#include "plat/machine.h"

namespace plat {
namespace {

// Gives the Windows open-file calls over Linux descriptors. An open turns the name into a Linux
// path, tests disposition, stored attributes and sharing in that order, and only then empties the
// file, writes its records and puts the object behind a handle. Later calls look the handle up
// again and work on that object, which remembers the access granted at open and refuses what it
// does not cover. Failures are reported through the last error beside a failing return value,
// while the fopen pair at the end makes no handle and reports through errno.
constexpr DWORD kReadAccess = GENERIC_READ | GENERIC_ALL | MAXIMUM_ALLOWED | FILE_READ_DATA | FILE_EXECUTE | GENERIC_EXECUTE;
// Append access counts as writing here, so an append-only open still gets a writable descriptor;
// FileObject narrows it afterwards.
constexpr DWORD kWriteAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
// The flags argument of an open mixes attributes with FILE_FLAG_ bits; this mask picks the
// attributes that may be stored with the file.
constexpr DWORD kCreateAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// One open of a file or folder. It owns the descriptor from construction on, and the access bits
// are reduced once to yes/no members that the calls test. Lookups hand out a shared_ptr, so a call
// in progress keeps the descriptor open even if the handle goes meanwhile.
class FileObject : public KObject {
 public:
  // FILE_APPEND_DATA alone sets both canWrite_ and appendOnly_; with GENERIC_WRITE added,
  // appendOnly_ is false and writes may go to any offset. MAXIMUM_ALLOWED grants reading but not
  // writing.
  FileObject(int fd, std::string linuxPath, std::u16string winPath, DWORD access, bool directory, bool deleteOnClose)
      : fd_(fd),
        linuxPath_(std::move(linuxPath)),
        winPath_(std::move(winPath)),
        canRead_((access & kReadAccess) != 0),
        canWrite_((access & kWriteAccess) != 0),
        appendOnly_((access & FILE_APPEND_DATA) && !(access & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL))),
        directory_(directory),
        deleteOnClose_(deleteOnClose) {}

  ~FileObject() override {
    close(fd_);
    share.Release();
    // The journal line depends on unlink succeeding, so a name that is already gone leaves no
    // second delete entry.
    if (deleteOnClose_ && unlink(linuxPath_.c_str()) == 0) JournalFile("delete", winPath_);
  }

  KType Type() const override { return KType::File; }

  // The offset -1 selects read and write instead of pread and pwrite, so these two advance the
  // descriptor's own file pointer.
  BOOL Read(void* buffer, DWORD bytes, DWORD* done) override { return ReadAt(buffer, bytes, -1, done); }
  BOOL Write(const void* buffer, DWORD bytes, DWORD* done) override { return WriteAt(buffer, bytes, -1, done); }

  // Positional I/O for OVERLAPPED offsets; offset -1 uses the file pointer.
  BOOL ReadAt(void* buffer, DWORD bytes, int64_t offset, DWORD* done) {
    // Cleared before any check, so a refused call reports 0 bytes and not whatever the caller had
    // there.
    if (done) *done = 0;
    if (!canRead_ || directory_) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && bytes) return Fail(ERROR_NOACCESS);
    DWORD total = 0;
    // Linux may return fewer bytes than asked, so the loop goes on until the request is filled or
    // the file ends. With offset 100 and a first pread of 30 bytes, the next one starts at 130.
    while (total < bytes) {
      char* p = static_cast<char*>(buffer) + total;
      ssize_t n = offset < 0 ? read(fd_, p, bytes - total) : pread(fd_, p, bytes - total, offset + total);
      // A signal arrived before anything was transferred; the same piece is simply asked for
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Fail(ErrnoToWin(errno, linuxPath_));
      if (n == 0) break;  // end of file: success with fewer bytes
      total += static_cast<DWORD>(n);
    }
    if (done) *done = total;
    return TRUE;
  }

  BOOL WriteAt(const void* buffer, DWORD bytes, int64_t offset, DWORD* done) {
    if (done) *done = 0;
    if (!canWrite_ || directory_) return Fail(ERROR_ACCESS_DENIED);
    if (!buffer && bytes) return Fail(ERROR_NOACCESS);
    // An append-only handle ignores the offset of an OVERLAPPED: the pointer goes to the end and
    // offset -1 makes the loop write from there.
    if (appendOnly_) {
      offset = -1;
      lseek(fd_, 0, SEEK_END);
    }
    DWORD total = 0;
    // A test's full drive: the bytes it takes, then the failure.
    CallFailure full;
    // The failure is looked up once per call, before the loop, because it shortens the request. If
    // bytesTaken is 30 and the request is 100, the loop writes 30 bytes.
    bool failing = CallFails("DiskWrite", &full);
    if (failing && full.bytesTaken >= 0 && static_cast<uint64_t>(full.bytesTaken) < bytes)
      bytes = static_cast<DWORD>(full.bytesTaken);
    else if (failing)
      bytes = 0;
    while (total < bytes) {
      const char* p = static_cast<const char*>(buffer) + total;
      ssize_t n = offset < 0 ? write(fd_, p, bytes - total) : pwrite(fd_, p, bytes - total, offset + total);
      if (n < 0 && errno == EINTR) continue;
      // A write that takes nothing without an error would loop forever, so zero is treated as a
      // full disk.
      if (n <= 0) return Fail(n < 0 ? ErrnoToWin(errno, linuxPath_) : ERROR_DISK_FULL);
      total += static_cast<DWORD>(n);
    }
    // Set before the simulated failure is returned, so the caller sees both the error and the
    // bytes that did reach the file.
    if (done) *done = total;
    if (failing) return Fail(full.code);
    return TRUE;
  }

  // Works out an absolute target first and moves the pointer only once that target is known to be
  // valid. On failure *result is not written.
  bool Seek(int64_t distance, DWORD method, int64_t* result) {
    if (directory_) return Fail(ERROR_INVALID_FUNCTION);
    int64_t base;
    if (method == FILE_BEGIN) {
      base = 0;
    } else if (method == FILE_CURRENT) {
      base = lseek(fd_, 0, SEEK_CUR);
    } else if (method == FILE_END) {
      struct stat st;
      if (fstat(fd_, &st) != 0) return Fail(ErrnoToWin(errno, linuxPath_));
      base = st.st_size;
    } else {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    // From base 10 a distance of -20 gives -10 and is refused with the pointer unmoved. A target
    // past the end is accepted, and the file does not grow until something is written there.
    int64_t target = base + distance;
    if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
    if (lseek(fd_, target, SEEK_SET) < 0) return Fail(ErrnoToWin(errno, linuxPath_));
    *result = target;
    return true;
  }

  bool SetEnd() {
    if (!canWrite_ || directory_) return Fail(ERROR_ACCESS_DENIED);
    // The new length is the current file pointer, so callers seek first. This cuts the file or
    // extends it with zeros.
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (ftruncate(fd_, pos) != 0) return Fail(ErrnoToWin(errno, linuxPath_));
    return true;
  }

  // Asks the descriptor and not the path, so the answer stays right after a rename. Folders report
  // 0 because their Linux size has no Windows meaning.
  bool Size(int64_t* size) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return Fail(ErrnoToWin(errno, linuxPath_));
    *size = directory_ ? 0 : st.st_size;
    return true;
  }

  bool Flush() {
    if (!canWrite_) return Fail(ERROR_ACCESS_DENIED);
    fsync(fd_);
    return true;
  }

  // Public because OpenFileHandle acquires it after the object exists. It is held until the
  // destructor, which makes the object's lifetime the time the file counts as open.
  ShareLock share;

 private:
  // Inside the class this hides the namespace's Fail, which returns INVALID_HANDLE_VALUE.
  // Returning that from a BOOL method would read as success.
  static BOOL Fail(DWORD e) {
    SetLastError(e);
    return FALSE;
  }

  int fd_;
  std::string linuxPath_;
  std::u16string winPath_;
  bool canRead_, canWrite_, appendOnly_, directory_, deleteOnClose_;
};

// Gives an empty pointer for a handle that is not a file, so callers must test it before use.
std::shared_ptr<FileObject> FileOf(HANDLE h) { return LookupAs<FileObject>(h, KType::File); }

// For the functions that return a handle: a failed CreateFile gives INVALID_HANDLE_VALUE, not
// null.
HANDLE Fail(DWORD e) {
  SetLastError(e);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// Open files that CreateFileW does not handle: "\\.\" names (pipes, devices).
namespace {
// Guards the opener pointer and is also held while the opener runs, so the opener cannot be
// deleted under a call.
std::mutex g_devLock;
DeviceOpener* g_devOpener = nullptr;
}  // namespace

// Replaces the opener; an empty function removes it, after which device names are not found. Must
// not be called from inside an opener, since the lock is not recursive.
void SetDeviceOpener(DeviceOpener opener) {
  std::lock_guard<std::mutex> g(g_devLock);
  delete g_devOpener;
  g_devOpener = opener ? new DeviceOpener(std::move(opener)) : nullptr;
}

// Opens or creates the named file and returns its handle. On success the last error is also set,
// because callers use it to learn whether the file was already there.
HANDLE OpenFileHandle(const WCHAR* name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND);
  std::u16string_view nv(name);
  auto sep = [](WCHAR c) { return c == u'\\' || c == u'/'; };
  // Either slash is accepted in each position, so "//./name" is recognised just like the backslash
  // form.
  bool prefixed = nv.size() >= 4 && sep(nv[0]) && sep(nv[1]) && (nv[2] == u'.' || nv[2] == u'?') && sep(nv[3]);
  // "\\?\C:\..." and "\\?\UNC\..." name files; other "\\?\" names are device paths.
  bool filePath = prefixed && nv[2] == u'?' &&
                  ((nv.size() >= 6 && nv[5] == u':') || (nv.size() >= 8 && (nv[4] == u'U' || nv[4] == u'u') &&
                                                          (nv[5] == u'N' || nv[5] == u'n') &&
                                                          (nv[6] == u'C' || nv[6] == u'c') && sep(nv[7])));
  // "\\.\pipe\a" comes here. "\\?\C:\a" does not, having its colon at index 5, and neither does
  // "\\?\UNC\srv\a", with UNC at indexes 4 to 6 and a separator at 7.
  if (prefixed && !filePath) {
    std::lock_guard<std::mutex> g(g_devLock);
    if (!g_devOpener) return Fail(ERROR_FILE_NOT_FOUND);
    return (*g_devOpener)(nv, access, share, disposition, flags);
  }
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
  // Append access alone is not enough to empty a file, although kWriteAccess counts it as writing.
  if (disposition == TRUNCATE_EXISTING && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)))
    return Fail(ERROR_INVALID_PARAMETER);

  std::u16string full;
  std::string linux;
  DWORD err;
  if (!ToLinuxPath(nv, &full, &linux, &err)) return Fail(err);
  bool deleteOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // Added before the share check, so that the check sees this open as one that will delete the
  // file.
  if (deleteOnClose) access |= DELETE;
  bool wantsWrite = (access & kWriteAccess) != 0;
  bool wantsRead = (access & kReadAccess) != 0;

  struct stat st;
  bool exists = stat(linux.c_str(), &st) == 0;
  // Only a plain "not there" may go on to creation. Other errors, such as no permission on a
  // parent folder, say nothing about whether the file exists.
  if (!exists && errno != ENOENT) return Fail(ErrnoToWin(errno, linux));

  if (exists && S_ISDIR(st.st_mode)) {
    // Folders open only for their handle (backup semantics), never as files.
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
        disposition == TRUNCATE_EXISTING || wantsWrite)
      return Fail(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    int fd = open(linux.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(ErrnoToWin(errno, linux));
    // The read bits are dropped as well, so the handle can be queried but not read. No share
    // record is acquired for a folder.
    auto dir = std::make_shared<FileObject>(fd, linux, full, access & ~kReadAccess, true, false);
    SetLastError(disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return InsertHandle(dir);
  }

  if (exists) {
    if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
    // Starts at 0, so a file without stored attributes counts as having none.
    DWORD stored = 0;
    ReadStoredAttributes(linux, &stored);
    bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // A read-only file still opens for plain reading; GENERIC_READ with OPEN_EXISTING passes, but
    // adding FILE_FLAG_DELETE_ON_CLOSE makes it fail.
    if ((stored & FILE_ATTRIBUTE_READONLY) && (wantsWrite || truncates || deleteOnClose))
      return Fail(ERROR_ACCESS_DENIED);
    // Replacing a hidden or system file must say so in the new attributes.
    if (disposition == CREATE_ALWAYS && (stored & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~flags))
      return Fail(ERROR_ACCESS_DENIED);
  } else {
    // ErrnoToWin is given the path so that a missing folder and a missing file get different
    // errors.
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return Fail(ErrnoToWin(ENOENT, linux));
  }

  // O_TRUNC is left out on purpose: the contents must survive until sharing has been granted. An
  // access of only DELETE gives O_RDONLY, yet the object still refuses reads because canRead_ is
  // false.
  int oflags = O_CLOEXEC | (wantsWrite ? (wantsRead ? O_RDWR : O_WRONLY) : O_RDONLY);
  // O_EXCL makes open fail if another process creates the file after the stat above, so the code
  // below can rely on `exists`.
  if (!exists) oflags |= O_CREAT | O_EXCL;
  int fd = open(linux.c_str(), oflags, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return Fail(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
    return Fail(ErrnoToWin(errno, linux));
  }
  if (fstat(fd, &st) != 0) {
    close(fd);
    return Fail(ErrnoToWin(errno, linux));
  }
  // The descriptor belongs to the object from here on; the later returns must not close it
  // themselves.
  auto file = std::make_shared<FileObject>(fd, linux, full, access, false, deleteOnClose);
  // Sharing is checked before anything of the file changes.
  if (!file->share.Acquire(st.st_dev, st.st_ino, access, share)) {
    DWORD e = GetLastError();
    // The file was made by this very call, so a refused open must not leave an empty one behind.
    if (!exists) unlink(linux.c_str());
    return Fail(e);
  }
  bool truncates = exists && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
  if (truncates && ftruncate(fd, 0) != 0) return Fail(ErrnoToWin(errno, linux));
  // A version record describes the file's contents: emptied contents carry none.
  if (truncates) WriteStoredVersion(linux, std::string());
  // CREATE_ALWAYS replaces the attributes even of an existing file, while OPEN_ALWAYS and
  // TRUNCATE_EXISTING leave them alone.
  if (!exists || disposition == CREATE_ALWAYS) {
    DWORD attrs = (flags & kCreateAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    WriteStoredAttributes(linux, attrs);
  }
  if (!exists)
    JournalFile("create", full);
  else if (truncates)
    JournalFile("truncate", full);
  // Set last, after the calls above that may change it. CREATE_ALWAYS over an old file succeeds
  // with ERROR_ALREADY_EXISTS.
  SetLastError(exists && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                     : ERROR_SUCCESS);
  return InsertHandle(file);
}

// A device handle given with an OVERLAPPED (devices complete such calls themselves).
std::shared_ptr<DeviceObject> OverlappedDevice(HANDLE h, LPOVERLAPPED ov) {
  // Null means "not this case": the caller then goes on to FileIo, which looks the handle up again
  // and deals with a bad one.
  if (!ov) return nullptr;
  KRef o = LookupHandle(h);
  if (!o || o->Type() != KType::Device) return nullptr;
  return std::static_pointer_cast<DeviceObject>(o);
}

// ReadFile and WriteFile: an OVERLAPPED on a file gives the offset and takes
// the result; every other handle goes through its own Read/Write.
template <class Stream, class At>
BOOL FileIo(HANDLE h, LPOVERLAPPED ov, DWORD* done, Stream stream, At at) {
  // `stream` calls the object's virtual Read or Write, `at` the positional call of FileObject. The
  // cast below is valid only because the type has been tested.
  KRef o = LookupHandle(h);
  if (!o) return FALSE;
  if (!ov || o->Type() != KType::File) return stream(*o, done);
  // The two halves make one 64-bit offset: OffsetHigh 1 and Offset 0x10 give 0x100000010.
  int64_t offset = (static_cast<int64_t>(ov->OffsetHigh) << 32) | ov->Offset;
  DWORD n = 0;
  BOOL ok = at(static_cast<FileObject&>(*o), offset, &n);
  // The result is stored for success and failure alike, so a caller that looks only at the
  // OVERLAPPED sees how the call ended.
  ov->Internal = ok ? 0 : GetLastError();
  ov->InternalHigh = n;
  if (done) *done = n;
  return ok;
}

}  // namespace plat

using plat::FileOf;

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                          DWORD flags, HANDLE) {
  HANDLE h = plat::OpenFileHandle(name, access, share, disposition, flags);
  // Inheritance is a property of the handle, not of the file, so it is set once the handle exists.
  if (h != INVALID_HANDLE_VALUE && sa && sa->bInheritHandle) plat::SetHandleInheritable(h, true);
  return h;
}

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                          DWORD flags, HANDLE tmpl) {
  // Tested before the conversion, with the same error the wide call gives for a null name.
  if (!name) return plat::Fail(ERROR_PATH_NOT_FOUND);
  std::u16string w = plat::Wide(name);
  return CreateFileW(w.c_str(), access, share, sa, disposition, flags, tmpl);
}

BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD bytes, LPDWORD done, LPOVERLAPPED ov) {
  if (auto device = plat::OverlappedDevice(h, ov)) return device->ReadOverlapped(buffer, bytes, done, ov);
  return plat::FileIo(h, ov, done, [&](plat::KObject& o, DWORD* n) { return o.Read(buffer, bytes, n); },
                      [&](plat::FileObject& f, int64_t at, DWORD* n) { return f.ReadAt(buffer, bytes, at, n); });
}

BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD bytes, LPDWORD done, LPOVERLAPPED ov) {
  if (auto device = plat::OverlappedDevice(h, ov)) return device->WriteOverlapped(buffer, bytes, done, ov);
  return plat::FileIo(h, ov, done, [&](plat::KObject& o, DWORD* n) { return o.Write(buffer, bytes, n); },
                      [&](plat::FileObject& f, int64_t at, DWORD* n) { return f.WriteAt(buffer, bytes, at, n); });
}

DWORD WINAPI SetFilePointer(HANDLE h, LONG distance, PLONG high, DWORD method) {
  auto f = FileOf(h);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With `high`, the halves are joined unsigned so that the low one does not spread its sign: high
  // 1 and distance 0x10 give 0x100000010. Without it, `distance` is a signed 32-bit value, so -5
  // moves back by 5.
  int64_t d = high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                          static_cast<uint32_t>(distance))
                   : distance;
  int64_t result;
  if (!f->Seek(d, method, &result)) return INVALID_SET_FILE_POINTER;
  if (high) {
    *high = static_cast<LONG>(result >> 32);
  } else if (result > 0xFFFFFFFELL) {
    // The position does not fit the one value the caller can see.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // With `high` given, a low half of 0xFFFFFFFF is a valid position that looks like
  // INVALID_SET_FILE_POINTER; the cleared error tells them apart.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(result);
}

BOOL WINAPI SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD method) {
  auto f = FileOf(h);
  if (!f) return FALSE;
  int64_t result;
  if (!f->Seek(distance.QuadPart, method, &result)) return FALSE;
  if (newPointer) newPointer->QuadPart = result;
  return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE h) {
  auto f = FileOf(h);
  return f && f->SetEnd();
}

DWORD WINAPI GetFileSize(HANDLE h, LPDWORD high) {
  auto f = FileOf(h);
  int64_t size;
  if (!f || !f->Size(&size)) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
  // A size whose low half is 0xFFFFFFFF equals INVALID_FILE_SIZE, so success must clear the last
  // error.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size);
}

BOOL WINAPI GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  auto f = FileOf(h);
  int64_t s;
  if (!f) return FALSE;
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->Size(&s)) return FALSE;
  size->QuadPart = s;
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE h) {
  plat::KRef o = plat::LookupHandle(h);
  if (!o) return FALSE;
  if (o->Type() == plat::KType::File) return std::static_pointer_cast<plat::FileObject>(o)->Flush();
  // Nothing is buffered for these at this level, so the call succeeds without doing anything.
  if (o->Type() == plat::KType::Pipe || o->Type() == plat::KType::Console) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

DWORD WINAPI GetFileType(HANDLE h) {
  plat::KRef o = plat::LookupHandle(h);
  if (!o) return FILE_TYPE_UNKNOWN;
  // Cleared so that FILE_TYPE_UNKNOWN for another kind of object differs from the same value for a
  // bad handle.
  SetLastError(NO_ERROR);
  switch (o->Type()) {
    case plat::KType::File: return FILE_TYPE_DISK;
    case plat::KType::Pipe: return FILE_TYPE_PIPE;
    case plat::KType::Console: return FILE_TYPE_CHAR;
    default: return FILE_TYPE_UNKNOWN;
  }
}

// The C runtime's fopen over the same translation; new files get the
// attributes CreateFile gives them.
FILE* _wfopen(const WCHAR* filename, const WCHAR* mode) {
  if (!filename || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  // Only mode letters that the Linux fopen takes are kept: "rt" becomes "r", and "rb,ccs=UTF-8"
  // becomes "rb".
  std::string m;
  for (const WCHAR* p = mode; *p && *p != u','; ++p)  // ",ccs=..." asks for a text encoding: not kept
    if (*p == u'r' || *p == u'w' || *p == u'a' || *p == u'+' || *p == u'b' || *p == u'x') m += static_cast<char>(*p);
  if (m.empty() || (m[0] != 'r' && m[0] != 'w' && m[0] != 'a')) {
    errno = EINVAL;
    return nullptr;
  }
  std::u16string full;
  std::string linux;
  DWORD err;
  if (!plat::ToLinuxPath(filename, &full, &linux, &err)) {
    SetLastError(err);
    errno = ENOENT;
    return nullptr;
  }
  struct stat st;
  // Must be asked before fopen, which may create the file; afterwards a new file could not be told
  // from an old one.
  bool existed = stat(linux.c_str(), &st) == 0;
  DWORD stored = 0;
  if (existed && m[0] != 'r' && plat::ReadStoredAttributes(linux, &stored) && (stored & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return nullptr;
  }
  FILE* f = fopen(linux.c_str(), m.c_str());
  // Attributes and the journal line are for new files only; reopening an old one keeps what it
  // has.
  if (f && !existed) {
    plat::WriteStoredAttributes(linux, FILE_ATTRIBUTE_ARCHIVE);
    plat::JournalFile("create", full);
  }
  return f;
}

errno_t _wfopen_s(FILE** stream, const WCHAR* filename, const WCHAR* mode) {
  // Without a place for the result there is nothing to open. Otherwise *stream is always written,
  // with null on failure.
  if (!stream) return EINVAL;
  *stream = _wfopen(filename, mode);
  return *stream ? 0 : errno;
}

}  // extern "C"
