// The file calls against the Windows contract: creation dispositions, sharing,
// attributes, copy/move/delete, folders, finding, temporary names.
#include <gtest/gtest.h>
#include <plat/files.h>
#include <plat/machine.h>
#include <windows.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

// Gives each test its own folder on drive C. There is no TearDown, so the folder and whatever a
// test leaves in it stay behind; the counter in SetUp keeps tests of one process apart.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    // The first test gets C:\t1, the next C:\t2. The assertion below also demands that the folder
    // did not exist before.
    dir_ = u"C:\\t" + plat::Utf16(std::to_string(++n));
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
  }
  // The name may itself hold a backslash, as in "sub\\f.txt", since it is simply appended to the
  // folder.
  std::u16string P(const char16_t* name) const { return dir_ + u"\\" + name; }
  // Creates the file or replaces its contents, and closes it again so that later opens meet no
  // sharing conflict. The assertions return from this helper only, so a failure here is reported
  // but the calling test runs on.
  void Make(const char16_t* name, const std::string& content = "data") const {
    HANDLE h = CreateFileW(P(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &done, nullptr));
    CloseHandle(h);
  }
  // Returns at most the first 256 bytes, enough for the short contents used here. Any failure to
  // open, a sharing conflict included, comes back as "<missing>", which no test writes as content,
  // so a comparison then fails visibly.
  std::string Read(const std::u16string& path) const {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[256];
    DWORD done = 0;
    ReadFile(h, buf, sizeof buf, &done, nullptr);
    CloseHandle(h);
    return std::string(buf, done);
  }
  std::u16string dir_;
};

TEST_F(Files, CreationDispositionsFollowTheirRules) {
  // The rows run in order against one file and depend on each other. The first two find nothing,
  // the third creates it, and the rest meet an existing file. Moving a row changes what the
  // following ones should see.
  struct Step {
    DWORD disposition;
    bool ok;
    DWORD error;  // last error after the call
  } steps[] = {
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {CREATE_NEW, true, 0},
      {CREATE_NEW, false, ERROR_FILE_EXISTS},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {OPEN_EXISTING, true, 0},
      {TRUNCATE_EXISTING, true, 0},
  };
  for (const auto& s : steps) {
    // A marker value no row expects. It proves that the call itself sets the last error, including
    // the rows where success must reset it to 0.
    SetLastError(12345);
    HANDLE h = CreateFileW(P(u"d.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, s.disposition, 0, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, s.ok) << s.disposition;
    EXPECT_EQ(GetLastError(), s.error) << s.disposition;
    // The handle shares nothing, so leaving it open would make the next row fail with a sharing
    // violation instead of its own result.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // A missing folder on the way is a missing path, not a missing file.
  EXPECT_EQ(CreateFileW(P(u"nodir\\x.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Attribute queries draw the same line between a missing folder and a missing file as opening
  // does.
  EXPECT_EQ(GetFileAttributesW(P(u"nodir\\x.bin").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(P(u"none.bin").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, ReadWriteSeekAndSize) {
  HANDLE h = CreateFileW(P(u"rw.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  // Five back from the end of 11 bytes is position 6, the "w" of "world".
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
  EXPECT_EQ(std::string(buf, done), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(done, 0u);
  // A seek to before the start is refused with its own error.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER to, now;
  // Cuts the file at the current position: after seeking to 5, SetEndOfFile leaves "hello".
  to.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 5);
  OVERLAPPED ov = {};
  // The OVERLAPPED offset decides where this read starts, not the file pointer, which stands at 5,
  // the end of the file. Three bytes from offset 1 of "hello" are "ell".
  ov.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buf, 3, &done, &ov));
  EXPECT_EQ(std::string(buf, done), "ell");
  EXPECT_EQ(GetFileType(h), static_cast<DWORD>(FILE_TYPE_DISK));
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);

  // Access is honoured per handle.
  h = CreateFileW(P(u"rw.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

TEST_F(Files, BadHandlesGiveInvalidHandle) {
  // A value that no call returned, used to show that file, find and close calls all reject an
  // unknown handle.
  HANDLE bad = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FF0));
  DWORD done;
  char buf[4];
  EXPECT_FALSE(ReadFile(bad, buf, 4, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, buf, 4, &done, nullptr));
  EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindClose(bad));
  EXPECT_FALSE(CloseHandle(bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, SharingModesBetweenHandles) {
  Make(u"s.bin");
  const std::u16string f = P(u"s.bin");
  // An open succeeds only when both sides agree: the share mode of the first handle must permit
  // the access of the second, and the share mode of the second must permit the access the first
  // already holds.
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},   // first denies writers
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},   // second denies the writer
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {0, 0, GENERIC_READ | GENERIC_WRITE, 0, true},  // no data access: takes no part
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
  };
  for (const auto& c : cases) {
    // The first open meets no other handle, so it must succeed in every row; both handles are
    // closed before the next row starts.
    HANDLE a = CreateFileW(f.c_str(), c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = CreateFileW(f.c_str(), c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.secondOpens) << c.access1 << "/" << c.share1 << " " << c.access2 << "/" << c.share2;
    if (b == INVALID_HANDLE_VALUE)
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    else
      CloseHandle(b);
    CloseHandle(a);
  }
  // A refused CREATE_ALWAYS leaves the contents alone.
  HANDLE a = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Opening for writing conflicts with the handle that shares reading only, and the refusal has to
  // come before the truncation that CREATE_ALWAYS would do.
  EXPECT_EQ(CreateFileW(f.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  // Still the four bytes of "data" that Make wrote.
  EXPECT_EQ(GetFileSize(a, nullptr), 4u);
  // Delete needs FILE_SHARE_DELETE from every open handle.
  EXPECT_FALSE(DeleteFileW(f.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // A move takes the name away just as a delete does, so it is held to the same sharing rule.
  EXPECT_FALSE(MoveFileW(f.c_str(), P(u"moved.bin").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(a);
  // With FILE_SHARE_DELETE granted, the delete succeeds although this handle is still open.
  a = CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_TRUE(DeleteFileW(f.c_str()));
  CloseHandle(a);
}

// A child process holds the file open without sharing while the parent tries to open and delete
// it. Two pipes set the order: the child reports on the first that it has the file, then waits on
// the second until the parent has finished checking.
TEST_F(Files, SharingHoldsAcrossProcesses) {
  Make(u"x.bin");
  const std::u16string f = P(u"x.bin");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The result of the open travels to the parent as one byte, because a gtest assertion failing
    // in the child would not reach the parent's report.
    char c = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
    // The child leaves through _exit, which skips the exit handlers and stream buffers inherited
    // from the parent. The codes 2 and 3 tell which pipe step failed when the parent checks the
    // status.
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(done[0], &c, 1) != 1) _exit(3);
    _exit(0);  // the process's locks go with it
  }
  char c = 0;
  // Blocks until the child has tried its open, so the checks below cannot run too early.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // Sharing everything on this side does not help, since the child's handle allows no one else.
  EXPECT_EQ(CreateFileW(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(f.c_str()));
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  // Waiting for the child to end matters: its hold on the file goes with the process, and only
  // then can the open below succeed.
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  HANDLE h = CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(Files, DeleteOnCloseRemovesTheFile) {
  // The name stays visible while the handle is open and disappears when the last handle is closed,
  // without a DeleteFileW call.
  HANDLE h = CreateFileW(P(u"tmp.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(PathFileExistsW(P(u"tmp.bin").c_str()));
  CloseHandle(h);
  EXPECT_FALSE(PathFileExistsW(P(u"tmp.bin").c_str()));
}

TEST_F(Files, ReadOnlyAndHiddenAttributesAreHonoured) {
  Make(u"ro.txt");
  const std::u16string f = P(u"ro.txt");
  // A freshly written file reports the archive attribute even though Make asked for
  // FILE_ATTRIBUTE_NORMAL.
  EXPECT_EQ(GetFileAttributesW(f.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributesW(f.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Read-only blocks both deleting and opening for writing, and both report access denied rather
  // than a sharing violation.
  EXPECT_FALSE(DeleteFileW(f.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(CopyFileW(P(u"ro.txt").c_str(), f.c_str(), FALSE));
  // Drops read-only and keeps hidden, so the refusal that follows can come only from the hidden
  // attribute.
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_HIDDEN));
  // Replacing a hidden file must ask for a hidden file.
  EXPECT_EQ(CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // FILE_ATTRIBUTE_NORMAL stands for no other attribute, so setting it clears hidden and the
  // delete goes through.
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(f.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(f.c_str()));
  WIN32_FILE_ATTRIBUTE_DATA d;
  ASSERT_TRUE(GetFileAttributesExW(dir_.c_str(), GetFileExInfoStandard, &d));
  EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Files, CopyMoveAndDelete) {
  Make(u"a.txt", "alpha");
  Make(u"b.txt", "beta");
  // Forgets the entries of the two files made above, so that the list compared at the end starts
  // with the first copy.
  plat::JournalClear();
  // TRUE means fail if the target exists, and the target must keep its old contents.
  EXPECT_FALSE(CopyFileW(P(u"a.txt").c_str(), P(u"b.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Read(P(u"b.txt")), "beta");
  // The source is named in another case than it was created with; lookups ignore case.
  EXPECT_TRUE(CopyFileW(P(u"A.TXT").c_str(), P(u"b.txt").c_str(), FALSE));
  EXPECT_EQ(Read(P(u"b.txt")), "alpha");
  EXPECT_FALSE(CopyFileW(P(u"none.txt").c_str(), P(u"c.txt").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(P(u"a.txt").c_str(), P(u"nodir\\c.txt").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  Make(u"c.txt", "gamma");
  // Without the replace flag an existing target stops the move. The error is ERROR_ALREADY_EXISTS,
  // where the copy above gives ERROR_FILE_EXISTS.
  EXPECT_FALSE(MoveFileExW(P(u"c.txt").c_str(), P(u"b.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(P(u"c.txt").c_str(), P(u"b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read(P(u"b.txt")), "gamma");
  EXPECT_FALSE(PathFileExistsW(P(u"c.txt").c_str()));
  // Source and target name the same file here, which must not count as an existing target.
  EXPECT_TRUE(MoveFileW(P(u"b.txt").c_str(), P(u"B.txt").c_str()));  // a change of case only
  EXPECT_TRUE(MoveFileExW(P(u"a.txt").c_str(), P(u"gone.txt").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_TRUE(PathFileExistsW(P(u"a.txt").c_str()));  // only recorded
  EXPECT_TRUE(DeleteFileW(P(u"a.txt").c_str()));
  EXPECT_FALSE(DeleteFileW(P(u"a.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // DeleteFileW does not remove folders, and says access denied rather than not found.
  EXPECT_FALSE(DeleteFileW(dir_.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // Only the first word of each entry is kept. Calls that failed left none, so the list reads: the
  // copy over b.txt, the making of c.txt, the two moves, the postponed move and the one delete
  // that worked.
  std::vector<std::string> verbs;
  for (const auto& e : plat::JournalEntries("file")) verbs.push_back(e.text.substr(0, e.text.find(' ')));
  EXPECT_EQ(verbs, (std::vector<std::string>{"copy", "create", "move", "move", "move-at-reboot", "delete"}));
}

TEST_F(Files, FoldersCreateAndRemove) {
  EXPECT_FALSE(CreateDirectoryW(dir_.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // CreateDirectoryW makes one level only, so a missing parent is a missing path.
  EXPECT_FALSE(CreateDirectoryW(P(u"x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryW(P(u"sub").c_str(), nullptr));
  Make(u"sub\\f.txt");
  EXPECT_FALSE(RemoveDirectoryW(P(u"sub").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // Removing a file as though it were a folder has its own error, distinct from a folder that is
  // not empty.
  EXPECT_FALSE(RemoveDirectoryW(P(u"sub\\f.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  ASSERT_TRUE(DeleteFileW(P(u"sub\\f.txt").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(P(u"SUB").c_str()));
  EXPECT_FALSE(RemoveDirectoryW(P(u"sub").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The doubled separator is deliberate: the path has to come out as p\q\r, with the missing
  // parents created on the way. This call returns its error code directly, so GetLastError is not
  // consulted.
  std::u16string deep = P(u"p\\\\q\\r");
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(PathIsDirectoryW(P(u"p\\q\\r").c_str()));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative\\x", nullptr), ERROR_BAD_PATHNAME);

  // Three characters for the root plus 250 make 253, below MAX_PATH (260) but above the 248 that
  // Windows allows a folder, which keeps room for a short file name inside.
  std::u16string longDir = u"C:\\" + std::u16string(250, u'z');
  EXPECT_FALSE(CreateDirectoryW(longDir.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(Files, AJunctionIsAReparsePointAndGoesByItself) {
  ASSERT_TRUE(CreateDirectoryW(P(u"docs").c_str(), nullptr));
  Make(u"docs\\mine.txt", "kept");
  ASSERT_TRUE(plat::CreateJunction(P(u"link"), P(u"docs")));
  // A link is not replaced once its name is taken, and the target must be a folder, as the attempt
  // on mine.txt shows.
  EXPECT_FALSE(plat::CreateJunction(P(u"link"), P(u"docs")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(plat::CreateJunction(P(u"other"), P(u"docs\\mine.txt")));

  // Attributes describe the link itself and not the folder it leads to; docs stays an ordinary
  // folder.
  DWORD a = GetFileAttributesW(P(u"LINK").c_str());
  EXPECT_EQ(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_FALSE(GetFileAttributesW(P(u"docs").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  // A search has to show the reparse mark too, as code walking a tree relies on it to avoid
  // following the link.
  WIN32_FIND_DATAW fd = {};
  HANDLE find = FindFirstFileW(P(u"li*").c_str(), &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  FindClose(find);
  EXPECT_EQ(Read(P(u"link\\mine.txt")), "kept");

  // Removing the link succeeds although the folder behind it is not empty, and the file there
  // survives.
  EXPECT_TRUE(RemoveDirectoryW(P(u"link").c_str()));
  EXPECT_EQ(GetFileAttributesW(P(u"link").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Read(P(u"docs\\mine.txt")), "kept");
}

TEST_F(Files, FindFirstFileMatchesWindowsWildcards) {
  for (const char16_t* n : {u"Setup.INF", u"readme.txt", u"data.bin", u"noext", u"a1.txt", u"a22.txt"}) Make(n);
  ASSERT_TRUE(CreateDirectoryW(P(u"folder").c_str(), nullptr));
  struct Case {
    const char16_t* pattern;
    std::set<std::string> names;
  } cases[] = {
      {u"*", {".", "..", "Setup.INF", "readme.txt", "data.bin", "noext", "a1.txt", "a22.txt", "folder"}},
      {u"*.*", {".", "..", "Setup.INF", "readme.txt", "data.bin", "noext", "a1.txt", "a22.txt", "folder"}},
      {u"*.txt", {"readme.txt", "a1.txt", "a22.txt"}},
      {u"setup.inf", {"Setup.INF"}},
      {u"a?.txt", {"a1.txt"}},
      {u"a??.txt", {"a1.txt", "a22.txt"}},
      {u"*.", {".", "..", "noext", "folder"}},
      {u"*D*", {"readme.txt", "data.bin", "folder"}},
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(P(c.pattern).c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << plat::Utf8(c.pattern);
    // A set, because the order in which names are returned is not part of the check.
    std::set<std::string> got;
    do got.insert(plat::Utf8(fd.cFileName));
    while (FindNextFileW(h, &fd));
    // This error tells a finished search from one that broke off, so it is read before FindClose
    // can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(got, c.names) << plat::Utf8(c.pattern);
  }
  WIN32_FIND_DATAW fd;
  // A pattern without a match reports a missing file, while a missing folder reports a missing
  // path.
  EXPECT_EQ(FindFirstFileW(P(u"*.xyz").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(P(u"nodir\\*").c_str(), &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A plain name without wildcards works as a lookup of one file, giving its size and attributes.
  HANDLE h = FindFirstFileW(P(u"data.bin").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.nFileSizeLow, 4u);
  EXPECT_EQ(fd.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  FindClose(h);
}

TEST_F(Files, TempFileNamesAreUniqueAndCreated) {
  WCHAR a[MAX_PATH], b[MAX_PATH];
  // Number 0 lets the call choose a number and create the file. That file occupies the name, so
  // the second call has to arrive at a different one.
  UINT ua = GetTempFileNameW(dir_.c_str(), u"head", 0, a);
  UINT ub = GetTempFileNameW(dir_.c_str(), u"head", 0, b);
  ASSERT_NE(ua, 0u);
  ASSERT_NE(ub, 0u);
  EXPECT_NE(std::u16string(a), std::u16string(b));
  EXPECT_TRUE(PathFileExistsW(a));
  std::u16string name = PathFindFileNameW(a);
  // Only the first three characters of the prefix are used: "head" becomes "hea".
  EXPECT_EQ(name.substr(0, 3), u"hea");
  EXPECT_EQ(name.substr(name.size() - 4), u".TMP");
  // A given number is written in hexadecimal after the prefix, so 0x1AB yields ps1AB.TMP, and is
  // returned unchanged.
  EXPECT_EQ(GetTempFileNameW(dir_.c_str(), u"ps", 0x1AB, a), 0x1ABu);
  EXPECT_EQ(std::u16string(a), P(u"ps1AB.TMP"));
  EXPECT_FALSE(PathFileExistsW(a));  // a given number makes no file
  EXPECT_EQ(GetTempFileNameW(P(u"nodir").c_str(), u"ps", 0, a), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// These calls return two different lengths. If the buffer is too small, the result is the size
// needed with the terminating null; on success it is the length without it. For
// C:\Windows\System32 that is 20 and 19.
TEST(FilePaths, SizeProtocolOfTheFolderCalls) {
  WCHAR small[4];
  const std::u16string sys = u"C:\\Windows\\System32";
  EXPECT_EQ(GetSystemDirectoryW(small, 4), sys.size() + 1);
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), sys.size());
  EXPECT_EQ(std::u16string(buf), sys);
  EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
  // Only a 64-bit Windows has a 32-bit system folder.
  EXPECT_EQ(GetSystemWow64DirectoryW(buf, MAX_PATH), plat::NativeIs64() ? 19u : 0u);
  // A size of 0 only asks for the room needed, null included, hence one less on the real call.
  DWORD need = GetTempPathW(0, nullptr);
  ASSERT_GT(need, 1u);
  EXPECT_EQ(GetTempPathW(MAX_PATH, buf), need - 1);
  EXPECT_EQ(plat::Utf8(buf), "C:\\Users\\" + plat::MachineSetting("UserName", "User") + "\\AppData\\Local\\Temp\\");
  EXPECT_TRUE(PathIsDirectoryW(buf));

  // The folder is reported back with the capitals it has on disk, not as typed here.
  ASSERT_TRUE(SetCurrentDirectoryW(u"c:\\windows"));
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, buf), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  LPWSTR part = nullptr;
  // The relative name is joined to the current folder: 10 + 1 + 14 = 25 characters. The last
  // argument receives a pointer into buf, at the file name.
  EXPECT_EQ(GetFullPathNameW(u"system32\\x.dll", MAX_PATH, buf, &part), 25u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\system32\\x.dll");
  EXPECT_EQ(std::u16string(part), u"x.dll");
  // Too small a buffer again counts the null: 16 characters and one more.
  EXPECT_EQ(GetFullPathNameW(u"x.dll", 3, buf, nullptr), 17u);
  EXPECT_FALSE(SetCurrentDirectoryW(u"C:\\nowhere"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The current folder belongs to the whole process, so it is moved off the Windows folder before
  // later tests run.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\"));
  ULARGE_INTEGER freeBytes, total;
  EXPECT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &freeBytes, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);
}

TEST(FilePaths, ShellPathHelpers) {
  WCHAR buf[MAX_PATH];
  // An absolute second part replaces the first, one starting with a backslash keeps only the
  // drive, and ".." is resolved in the result.
  struct Combine {
    const char16_t *dir, *file, *out;
  } combines[] = {
      {u"C:\\a", u"b.txt", u"C:\\a\\b.txt"},
      {u"C:\\a\\", u"b.txt", u"C:\\a\\b.txt"},
      {u"C:\\a\\b", u"..\\c", u"C:\\a\\c"},
      {u"C:\\a", u"D:\\x", u"D:\\x"},
      {u"C:\\a\\b", u"\\x", u"C:\\x"},
  };
  for (const auto& c : combines) {
    ASSERT_NE(PathCombineW(buf, c.dir, c.file), nullptr);
    EXPECT_EQ(plat::Utf8(buf), plat::Utf8(c.out));
  }
  std::u16string p = u"C:\\Program Files";
  // PathAppendW edits the buffer in place, so the text is copied with its null, at two bytes per
  // character.
  memcpy(buf, p.c_str(), (p.size() + 1) * 2);
  // Unlike in PathCombineW, a leading backslash on the appended part does not send the path back
  // to the root.
  ASSERT_TRUE(PathAppendW(buf, u"\\Vendor\\app.exe"));
  EXPECT_EQ(std::u16string(buf), u"C:\\Program Files\\Vendor\\app.exe");
  EXPECT_EQ(std::u16string(PathFindFileNameW(buf)), u"app.exe");
  EXPECT_EQ(std::u16string(PathFindExtensionW(buf)), u".exe");
  ASSERT_TRUE(PathRemoveFileSpecW(buf));
  EXPECT_EQ(std::u16string(buf), u"C:\\Program Files\\Vendor");
  // Each call cuts one component: first Vendor, then Program Files. At the root nothing is left to
  // cut, and the next call returns false.
  ASSERT_TRUE(PathRemoveFileSpecW(buf));
  ASSERT_TRUE(PathRemoveFileSpecW(buf));
  EXPECT_EQ(std::u16string(buf), u"C:\\");
  EXPECT_FALSE(PathRemoveFileSpecW(buf));
  EXPECT_TRUE(PathFileExistsW(u"c:\\WINDOWS\\system32"));
  EXPECT_FALSE(PathFileExistsW(u"C:\\Windows\\nothing.dll"));
  EXPECT_FALSE(PathFileExistsW(nullptr));
}

// The C runtime calls and the Windows calls must resolve a path to the same file, whatever the
// case of its letters, so the file is written, looked up and read under three spellings.
TEST(FilePaths, WfopenUsesTheSameFiles) {
  FILE* f = nullptr;
  ASSERT_EQ(_wfopen_s(&f, u"C:\\Users\\Public\\Documents\\note.txt", u"wb"), 0);
  fputs("note", f);
  fclose(f);
  EXPECT_TRUE(PathFileExistsW(u"c:\\users\\public\\documents\\NOTE.TXT"));
  f = _wfopen(u"C:\\USERS\\PUBLIC\\Documents\\Note.txt", u"rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  // With an item size of 1, fread counts bytes: the four of "note", although eight were asked for.
  EXPECT_EQ(fread(buf, 1, 8, f), 4u);
  fclose(f);
  EXPECT_EQ(_wfopen(u"C:\\missing\\x.txt", u"rb"), nullptr);
}

}  // namespace

// Follows drive C through three states: the figures of the real volume, figures set by the test,
// and an error set by the test. It ends by clearing the setting, since that would otherwise carry
// over to later tests.
TEST(DiskSpace, EachDriveReportsWhatTheMachineSetsForIt) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
  ULARGE_INTEGER caller{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\Work", &caller, &total, &free));  // the Linux volume's figures
  EXPECT_GT(total.QuadPart, 0u);

  // 150 MiB free of 40 GiB. The drive letter is given in lower case here and in upper case further
  // down, and both mean the same drive.
  plat::SetDriveFreeSpace('c', 150ull << 20, 40ull << 30);
  // The drive alone, its root and a folder on it must give the same figures.
  for (const char* query : {"C:", "C:\\", "c:\\work"}) {
    ASSERT_TRUE(GetDiskFreeSpaceExA(query, &caller, &total, &free)) << query;
    EXPECT_EQ(caller.QuadPart, 150ull << 20) << query;
    EXPECT_EQ(free.QuadPart, 150ull << 20) << query;
    EXPECT_EQ(total.QuadPart, 40ull << 30) << query;
  }
  DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"C:\\", &sectors, &bytes, &freeClusters, &clusters));
  // The older call splits the sizes into factors, which have to multiply back to the exact
  // figures. The cast comes first because 40 GiB does not fit in 32 bits.
  EXPECT_EQ(static_cast<ULONGLONG>(sectors) * bytes * freeClusters, 150ull << 20);
  EXPECT_EQ(static_cast<ULONGLONG>(sectors) * bytes * clusters, 40ull << 30);

  // The error takes precedence over the sizes set before, for both query calls.
  plat::SetDriveSpaceError('C', ERROR_NOT_READY);
  SetLastError(0);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"C:\\", &caller, &total, &free));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_FALSE(GetDiskFreeSpaceW(u"C:\\", &sectors, &bytes, &freeClusters, &clusters));

  // A drive that does not exist fails whatever is set; a cleared one reports its volume again.
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"Q:\\", &caller, &total, &free));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  plat::ClearDriveSpace('C');
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"C:\\", &caller, &total, &free));
  // Shows that the set total no longer applies once cleared.
  EXPECT_NE(total.QuadPart, 40ull << 30);
}
