// Files, folders, find handles, paths and the system folders (kernel32).
#pragma once

#include <win/base.h>

#include <cstdio>

// ---- Access, sharing, creation -----------------------------------------------
#define FILE_READ_DATA 0x0001u
// Shares its bit with FILE_READ_DATA; whether the right means reading bytes or listing names
// depends on the object opened. FILE_ADD_FILE and FILE_WRITE_DATA pair up the same way.
#define FILE_LIST_DIRECTORY 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_ADD_FILE 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_EXECUTE 0x0020u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define FILE_ALL_ACCESS 0x001F01FFu
#define FILE_GENERIC_READ 0x00120089u
// The low part 0x0116 is write data, append, write EA and write attributes. The upper 0x00120000
// is also in FILE_GENERIC_READ, so a nonzero AND with this mask does not prove write access;
// compare the masked value with the whole mask.
#define FILE_GENERIC_WRITE 0x00120116u
#define FILE_GENERIC_EXECUTE 0x001200A0u

// Sharing bits combine, and a share mode of 0 refuses further opens until the handle is closed.
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

// Dispositions are consecutive numbers and must not be ORed: CREATE_NEW | CREATE_ALWAYS is 3,
// which is OPEN_EXISTING.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_DEVICE 0x00000040u
// Meaningful only by itself; it stands for a file with none of the other attributes set.
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
// All bits are set, so a test for FILE_ATTRIBUTE_DIRECTORY succeeds on it. Compare with this value
// before looking at single bits, or a missing path looks like a folder.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// The FILE_FLAG_ values sit in the high bits because CreateFile takes them in the same DWORD as
// the attributes above, where they do not overlap.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
// Needed to open a handle on a directory.
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// Also a possible low half of a real position, such as 0x1FFFFFFFF. When the high half is
// requested, clear the last error before the call and treat this value as failure only if
// GetLastError is then nonzero.
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
// Cannot be combined with MOVEFILE_COPY_ALLOWED. With a null new name the file is deleted at the
// next start instead of moved.
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define COPY_FILE_FAIL_IF_EXISTS 0x00000001u
#define COPY_FILE_RESTARTABLE 0x00000002u

#define PROGRESS_CONTINUE 0
// Cancel ends the copy and removes the destination, while stop ends it and leaves the partial file
// so that a restartable copy can resume. Quiet carries on without calling the routine again.
#define PROGRESS_CANCEL 1
#define PROGRESS_STOP 2
#define PROGRESS_QUIET 3
#define CALLBACK_CHUNK_FINISHED 0x00000000
#define CALLBACK_STREAM_SWITCH 0x00000001

#ifndef ERROR_REQUEST_ABORTED
#define ERROR_REQUEST_ABORTED 1235L
#endif

// For an asynchronous request the record and the data buffer must stay in place until the request
// has finished, including after a cancel.
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      // Low half of the 64-bit file offset. An offset of 5 GiB, 0x140000000, is stored as Offset
      // 0x40000000 and OffsetHigh 1.
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The high half comes first, so the pair cannot be read as one little-endian 64-bit number.
  // Build the size as ((ULONGLONG)nFileSizeHigh << 32) | nFileSizeLow.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  // The bare name without its folder; join it to the searched folder before opening the file. The
  // entries . and .. also turn up here.
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
// 44 bytes come before the names, then 260 and 14 two-byte characters: 44 + 520 + 28 = 592.
static_assert(sizeof(WIN32_FIND_DATAW) == 592, "WIN32_FIND_DATAW layout");

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
// 44 + 260 + 14 is 318, which DWORD alignment pads to 320.
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "WIN32_FIND_DATAA layout");

typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;

// GetFileExMaxInfoLevel only marks the end of the range; GetFileExInfoStandard is the level to
// pass, and it fills a WIN32_FILE_ATTRIBUTE_DATA.
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

// Same members in the same order as the first 36 bytes of the find records.
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36, "WIN32_FILE_ATTRIBUTE_DATA layout");

// Returns one of the PROGRESS_ values, which decides whether the copy goes on. lpData is the
// pointer given to CopyFileExW, handed through unchanged.
typedef DWORD(CALLBACK* LPPROGRESS_ROUTINE)(LARGE_INTEGER TotalFileSize, LARGE_INTEGER TotalBytesTransferred,
                                            LARGE_INTEGER StreamSize, LARGE_INTEGER StreamBytesTransferred,
                                            DWORD dwStreamNumber, DWORD dwCallbackReason, HANDLE hSourceFile,
                                            HANDLE hDestinationFile, LPVOID lpData);

typedef int errno_t;

VX_BEGIN_C
// ---- Handles on files ----------------------------------------------------------
VX_EXPORT HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                    DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Failure is INVALID_HANDLE_VALUE, not null, so a plain null test misses it.
VX_EXPORT HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                    DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// On every handle with a Read/Write (files, pipes, the console). An
// OVERLAPPED on a file gives the offset; the call still completes at once.
VX_EXPORT BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                               LPOVERLAPPED lpOverlapped);
// lpNumberOfBytesWritten may be null only when lpOverlapped is given.
VX_EXPORT BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// Devices: a control code to the device behind the handle (files answer
// ERROR_INVALID_FUNCTION). Reads of a device opened with FILE_FLAG_OVERLAPPED
// may end ERROR_IO_PENDING; GetOverlappedResult waits for them or says
// ERROR_IO_INCOMPLETE, CancelIoEx ends them with ERROR_OPERATION_ABORTED.
VX_EXPORT BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                      LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                      LPOVERLAPPED lpOverlapped);
// With bWait false, a request still running gives FALSE and ERROR_IO_INCOMPLETE, which means ask
// again, not that the transfer failed.
VX_EXPORT BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped,
                                          LPDWORD lpNumberOfBytesTransferred, BOOL bWait);
// A null lpOverlapped cancels every request of this process on the handle, whereas CancelIo covers
// just those issued by the calling thread. Either one merely asks; wait for completion before
// freeing the OVERLAPPED or the buffer.
VX_EXPORT BOOL WINAPI CancelIoEx(HANDLE hFile, LPOVERLAPPED lpOverlapped);
VX_EXPORT BOOL WINAPI CancelIo(HANDLE hFile);
// With a null lpDistanceToMoveHigh the distance is a signed 32-bit number. Otherwise that pointer
// supplies the high half and receives the high half of the new position.
VX_EXPORT DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                      DWORD dwMoveMethod);
VX_EXPORT BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                       DWORD dwMoveMethod);
// Cuts or extends the file at the current position, so move the file pointer first.
VX_EXPORT BOOL WINAPI SetEndOfFile(HANDLE hFile);
VX_EXPORT DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
VX_EXPORT BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
VX_EXPORT BOOL WINAPI FlushFileBuffers(HANDLE hFile);
VX_EXPORT DWORD WINAPI GetFileType(HANDLE hFile);

// ---- Files and folders by name ---------------------------------------------------
VX_EXPORT BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
VX_EXPORT BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
VX_EXPORT BOOL WINAPI CopyFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                  LPPROGRESS_ROUTINE lpProgressRoutine, LPVOID lpData, LPBOOL pbCancel,
                                  DWORD dwCopyFlags);
VX_EXPORT BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
// Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail, as with MoveFileW.
VX_EXPORT BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
VX_EXPORT BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
VX_EXPORT BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
// Creates the last folder of the path only; its parents must exist already.
VX_EXPORT BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
VX_EXPORT BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
VX_EXPORT BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
VX_EXPORT DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
VX_EXPORT DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
VX_EXPORT BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
VX_EXPORT BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                           LPVOID lpFileInformation);

// ---- Finding files -----------------------------------------------------------------
VX_EXPORT HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// The first match arrives together with the handle, so process it before calling FindNextFile, as
// a do-while loop does. Finding nothing gives INVALID_HANDLE_VALUE, which must not go to
// FindClose.
VX_EXPORT HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES is the normal end of the list; any other error means it was cut
// short.
VX_EXPORT BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
VX_EXPORT BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
// Search handles are closed here, not with CloseHandle.
VX_EXPORT BOOL WINAPI FindClose(HANDLE hFindFile);

// ---- Paths and system folders ---------------------------------------------------------
// The size protocol: the length copied without the terminator, or, when the
// buffer is too small, the size needed with it; 0 on failure.
VX_EXPORT DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
// For a current folder C:\Temp, a buffer of 8 returns 7 and one of 7 returns 8. The call has
// succeeded when the result is nonzero and less than nBufferLength.
VX_EXPORT DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
VX_EXPORT BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName);
VX_EXPORT BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName);
// lpFilePart is set to point into lpBuffer, so it is valid only as long as that buffer; it becomes
// null when the path ends in a backslash.
VX_EXPORT DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
// From here on the order of size and buffer differs between functions: this one takes the buffer
// first, GetTempPathW the size.
VX_EXPORT DWORD WINAPI GetLongPathNameW(LPCWSTR lpszShortPath, LPWSTR lpszLongPath, DWORD cchBuffer);
VX_EXPORT DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
VX_EXPORT DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// With uUnique 0 a free name is found and an empty file created, which the caller must delete. Any
// other value only builds the name and does not check for a clash. The buffer needs MAX_PATH
// characters.
VX_EXPORT UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique,
                                       LPWSTR lpTempFileName);
VX_EXPORT UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
VX_EXPORT UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
VX_EXPORT UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
VX_EXPORT UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
VX_EXPORT UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
VX_EXPORT UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
// Initialisation files (INF files too): a value, or with a null key the
// section's key names, or with a null section the section names.
VX_EXPORT DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
// Sets a value; a null value deletes the key, a null key the section.
VX_EXPORT BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                 LPCWSTR lpFileName);
VX_EXPORT UINT WINAPI GetSystemWow64DirectoryW(LPWSTR lpBuffer, UINT uSize);
// The first figure respects the user's quota and may be smaller than the last one, the free space
// of the whole volume; test the first before writing.
VX_EXPORT BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                          PULARGE_INTEGER lpTotalNumberOfBytes,
                                          PULARGE_INTEGER lpTotalNumberOfFreeBytes);
VX_EXPORT BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                          PULARGE_INTEGER lpTotalNumberOfBytes,
                                          PULARGE_INTEGER lpTotalNumberOfFreeBytes);
// Bytes are the product of three DWORDs, so multiply in 64 bits: 8 sectors of 512 bytes and
// 1,048,576 free clusters give 4 GiB, which is 0 in 32 bits.
VX_EXPORT BOOL WINAPI GetDiskFreeSpaceW(LPCWSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                                        LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);
VX_EXPORT BOOL WINAPI GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                                        LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);

// ---- C runtime over the same translation -------------------------------------------
VX_EXPORT FILE* _wfopen(const WCHAR* filename, const WCHAR* mode);
// Returns 0 on success or an error number, with the stream going to the first argument, unlike
// _wfopen, which returns null on failure.
VX_EXPORT errno_t _wfopen_s(FILE** stream, const WCHAR* filename, const WCHAR* mode);
VX_END_C
