// The jobs of a printer's queue.
#pragma once

#include <winspool.h>

// Job states are bits that can be combined, so test them with a mask rather than by equality.
#define JOB_STATUS_PAUSED 0x00000001u
#define JOB_STATUS_ERROR 0x00000002u
#define JOB_STATUS_DELETING 0x00000004u
#define JOB_STATUS_SPOOLING 0x00000008u
#define JOB_STATUS_PRINTING 0x00000010u
#define JOB_STATUS_PRINTED 0x00000080u
#define JOB_STATUS_DELETED 0x00000100u
#define JOB_STATUS_COMPLETE 0x00001000u

// Level 1 record, returned with its strings in the same caller buffer.
typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  // When this text is not null it describes the state in place of the Status bits.
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  // The time is in UTC; convert it before showing it to a user.
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;

// Level 2 adds the devmode, driver and security data. Its fields are ordered differently from
// level 1, so the two levels cannot share a cast.
typedef struct _JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  LPDEVMODEW pDevMode;
  LPWSTR pStatus;
  PVOID pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W, *LPJOB_INFO_2W;

#ifdef __cplusplus
#if __SIZEOF_POINTER__ == 4
// JobId and six pointers take 28 bytes, five DWORDs lead to 48, and the 16-byte SYSTEMTIME ends at
// 64.
static_assert(sizeof(JOB_INFO_1W) == 64 && offsetof(JOB_INFO_1W, Status) == 28 && offsetof(JOB_INFO_1W, Submitted) == 48,
              "JOB_INFO_1W of the 32-bit build");
static_assert(sizeof(JOB_INFO_2W) == 104 && offsetof(JOB_INFO_2W, pDevMode) == 40 &&
                  offsetof(JOB_INFO_2W, Status) == 52 && offsetof(JOB_INFO_2W, Submitted) == 80,
              "JOB_INFO_2W of the 32-bit build");
#else
static_assert(sizeof(JOB_INFO_1W) == 96 && offsetof(JOB_INFO_1W, Status) == 56 && offsetof(JOB_INFO_1W, Submitted) == 76,
              "JOB_INFO_1W of the 64-bit build");
// Twelve pointers after the padded JobId put Status at 8 + 96 = 104; seven DWORDs later Submitted
// starts at 132, which its 2-byte alignment allows.
static_assert(sizeof(JOB_INFO_2W) == 160 && offsetof(JOB_INFO_2W, pDevMode) == 80 &&
                  offsetof(JOB_INFO_2W, Status) == 104 && offsetof(JOB_INFO_2W, Submitted) == 132,
              "JOB_INFO_2W of the 64-bit build");
#endif
#endif

VX_BEGIN_C
// Levels 1 and 2: the jobs at positions FirstJob .. FirstJob + NoJobs - 1.
VX_EXPORT BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned);
// Takes the JobId, as StartDocPrinterW returns it, not a queue position, and uses the same size
// protocol as GetPrinterW.
VX_EXPORT BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                              LPDWORD pcbNeeded);
VX_END_C

#define EnumJobs EnumJobsW
#define GetJob GetJobW
typedef JOB_INFO_1W JOB_INFO_1;
typedef JOB_INFO_2W JOB_INFO_2;
