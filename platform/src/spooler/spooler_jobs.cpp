// Documents and raw writes of the simulated spooler: each job keeps every
// byte written to it.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool.h>
#include <winspool_jobs.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "spooler_db.h"

namespace plat {
namespace {

// Aborting (state 2) clears the queued flag in the same update, so the job leaves the queue even
// while it is held. Any other state leaves the flag alone, and ReleaseEndedJobs decides later. The
// state is bound twice because the CASE has its own placeholder.
void SetJobState(DWORD job, int state) {
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt u(db, "UPDATE jobs SET state = ?, queued = CASE WHEN ? = 2 THEN 0 ELSE queued END WHERE id = ?");
    u.Bind(1, (int64_t)state).Bind(2, (int64_t)state).Bind(3, (int64_t)job).Run();
  });
}

// The new job is queued from the start. Returns its id, or 0 when the row could not be inserted,
// which StartDocPrinterW tests before it makes a file.
DWORD InsertJob(const PrinterRow& row, const std::u16string& doc, const std::u16string& datatype,
                const std::string& devmode, int state) {
  DWORD id = 0;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt ins(db,
                  "INSERT INTO jobs(printer, document, state, user, datatype, driver, devmode, queued, submitted)"
                  " VALUES(?, ?, ?, ?, ?, ?, ?, 1, ?)");
    ins.Bind(1, row.name).Bind(2, doc).Bind(3, (int64_t)state).Bind(4, Utf16(MachineSetting("UserName", "User")));
    ins.Bind(5, datatype).Bind(6, row.driver).BindBlob(7, devmode.data(), devmode.size());
    ins.Bind(8, (int64_t)ClockNowMs());
    // The rowid is read only after a successful insert; after a failed one SQLite would still give
    // the id of an earlier row on this connection.
    if (ins.Run()) id = (DWORD)sqlite3_last_insert_rowid(db);
  });
  return id;
}

// A queued job as read from the database, except bytes, which is the size of its spool file.
struct JobRow {
  DWORD id = 0;
  std::u16string printer, document, user, datatype, driver;
  std::string devmode;
  int state = 0;
  uint64_t submitted = 0;
  size_t bytes = 0;
};

// The order by id is the queue order: EnumJobsW and GetJobW derive a job's position from its index
// in this list.
std::vector<JobRow> QueuedJobs(const std::u16string& printer) {
  std::vector<JobRow> jobs;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db,
                "SELECT id, printer, document, user, datatype, driver, devmode, state, submitted"
                " FROM jobs WHERE printer = ? AND queued = 1 ORDER BY id");
    q.Bind(1, printer);
    while (q.Step()) {
      JobRow j;
      j.id = (DWORD)q.Int(0);
      j.printer = q.Text(1);
      j.document = q.Text(2);
      j.user = q.Text(3);
      j.datatype = q.Text(4);
      j.driver = q.Text(5);
      j.devmode = q.Blob(6);
      j.state = (int)q.Int(7);
      j.submitted = (uint64_t)q.Int(8);
      jobs.push_back(std::move(j));
    }
  });
  // Sizes are looked up once the database work is over. A job with no file, such as one from
  // QueueTestJob, counts as 0 bytes.
  for (JobRow& j : jobs) {
    struct stat st;
    j.bytes = stat(JobFilePath(j.id).c_str(), &st) == 0 ? (size_t)st.st_size : 0;
  }
  return jobs;
}

// Fixed fields go into the record itself, while texts go through the packer and the record keeps
// pointers to them. Any level but 1 is filled as level 2, so callers must check the level first.
void PackJob(const JobRow& j, DWORD position, DWORD level, BYTE* record, Packer& pack) {
  // State 0 is a document still being written. Every other state shows as printed and complete,
  // which is how an ended job looks while a held queue keeps it.
  DWORD status = j.state == 0 ? JOB_STATUS_SPOOLING : JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE;
  std::u16string machine = u"\\\\" + Utf16(MachineSetting("ComputerName", "VXPC"));
  if (level == 1) {
    auto* ji = reinterpret_cast<JOB_INFO_1W*>(record);
    ji->JobId = j.id;
    ji->pPrinterName = pack.Text(j.printer);
    ji->pMachineName = pack.Text(machine);
    ji->pUserName = pack.Text(j.user);
    ji->pDocument = pack.Text(j.document);
    ji->pDatatype = pack.Text(j.datatype);
    ji->Status = status;
    ji->Priority = 1;
    ji->Position = position;
    return;
  }
  auto* ji = reinterpret_cast<JOB_INFO_2W*>(record);
  ji->JobId = j.id;
  ji->pPrinterName = pack.Text(j.printer);
  ji->pMachineName = pack.Text(machine);
  ji->pUserName = pack.Text(j.user);
  ji->pDocument = pack.Text(j.document);
  ji->pNotifyName = pack.Text(j.user);
  ji->pDatatype = pack.Text(j.datatype);
  ji->pPrintProcessor = pack.Text(u"WinPrint");
  ji->pParameters = pack.Text(u"");
  ji->pDriverName = pack.Text(j.driver);
  // A job without a devmode gets a null pointer, not a pointer to empty data.
  ji->pDevMode = j.devmode.empty() ? nullptr : static_cast<LPDEVMODEW>(pack.Data(j.devmode));
  ji->Status = status;
  ji->Priority = 1;
  ji->Position = position;
  ji->Size = (DWORD)j.bytes;
}

// Record i gets position firstPosition + i. With a first position of 3, two jobs are numbered 3
// and 4.
BOOL CopyOutJobs(const std::vector<JobRow>& jobs, DWORD firstPosition, DWORD level, LPBYTE out, DWORD cbBuf,
                 LPDWORD pcbNeeded) {
  return CopyOutRecords(
      jobs.size(), level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W),
      [&](size_t i, BYTE* record, Packer& pack) { PackJob(jobs[i], firstPosition + (DWORD)i, level, record, pack); },
      out, cbBuf, pcbNeeded);
}

// A new spool file for job `id`; one left by an earlier machine with that
// number is emptied. -1 when it cannot be made.
int OpenJobFile(DWORD id) {
  const std::string path = JobFilePath(id);
  // Makes only the last directory of the path, so the machine's root must exist already. The
  // result is ignored because the directory is usually there; if it is missing after all, the open
  // below fails and gives -1.
  mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Takes a job that could not begin out of the spooler again.
void DropJob(DWORD id) {
  // Also serves when the file was never made, since a failing unlink is ignored.
  WithSpoolDb([&](sqlite3* db) { SpoolStmt(db, "DELETE FROM jobs WHERE id = ?").Bind(1, (int64_t)id).Run(); });
  unlink(JobFilePath(id).c_str());
}

}  // namespace

// A positive count arms that many failures for WritePrinter, which asks for them through
// CallFails. Zero or less clears them.
void SpoolerFailWrites(int count) {
  if (count <= 0)
    ClearCallFailures("WritePrinter");
  else
    FailCallTimes("WritePrinter", ERROR_WRITE_FAULT, (unsigned)count);
}

// Takes ended and aborted jobs off the queue unless the printer's row says held. Open documents
// (state 0) stay queued, and a printer without a row counts as not held.
void ReleaseEndedJobs(const std::u16string& printer) {
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt(db,
              "UPDATE jobs SET queued = 0 WHERE printer = ? AND state <> 0 AND"
              " NOT EXISTS (SELECT 1 FROM printers WHERE name = ? AND held = 1)")
        .Bind(1, printer).Bind(2, printer).Run();
  });
  // Must follow the update, so that it finds the ended jobs already out of the queue.
  FinishPendingDeletion(printer);
}

void HoldPrintQueue(const std::u16string& printerName, bool hold) {
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt(db, "UPDATE printers SET held = ? WHERE name = ?").Bind(1, (int64_t)hold).Bind(2, printerName).Run();
  });
  // The held flag is cleared before this call, because the release skips printers that are still
  // held. Jobs that ended during the hold leave the queue here.
  if (!hold) ReleaseEndedJobs(printerName);
}

// Returns 0 for an unknown printer. The job is inserted as already ended (state 1), so the queue
// is held first; otherwise the next ReleaseEndedJobs would take it out. The hold lasts until
// HoldPrintQueue lifts it. No spool file is made.
DWORD QueueTestJob(const std::u16string& printerName, const std::u16string& document, const void* devmode,
                   size_t bytes) {
  PrinterRow row = ReadPrinter(printerName);
  if (!row.found) return 0;
  HoldPrintQueue(row.name, true);
  return InsertJob(row, document, row.datatype.empty() ? u"RAW" : row.datatype,
                   devmode ? std::string(static_cast<const char*>(devmode), bytes) : PrinterDevmode(row), 1);
}

// Writers and readers both find a job's file through this path, so they stay in step. Job 7 is
// spool-jobs/7.spl under the machine's root.
std::string JobFilePath(DWORD id) { return MachineRoot() + "/spool-jobs/" + std::to_string(id) + ".spl"; }

// Covers a handle dropped with its document still open. CloseDocument sets jobFile to -1, so a
// descriptor it closed is not closed again here.
PrinterHandle::~PrinterHandle() {
  if (jobFile >= 0) close(jobFile);
}

// A failed read is not reported here: the result holds what arrived before it. Use
// ReadSpoolJobBytes where the difference matters.
std::vector<uint8_t> SpoolJobBytes(DWORD jobId) {
  std::vector<uint8_t> out;
  ReadSpoolJobBytes(jobId, [&](const uint8_t* data, size_t length) {
    out.insert(out.end(), data, data + length);
    return true;
  });
  return out;
}

// The spool file is read a part at a time into one small buffer: a job is
// never held whole on the way. A job that wrote nothing has no bytes.
bool ReadSpoolJobBytes(DWORD jobId, const std::function<bool(const uint8_t*, size_t)>& chunk) {
  constexpr size_t kPartBytes = 256 << 10;
  const int fd = open(JobFilePath(jobId).c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file means a job without bytes and succeeds without calling the callback. Any other
  // open error is a failure.
  if (fd < 0) return errno == ENOENT;
  std::vector<uint8_t> part(kPartBytes);
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, part.data(), part.size());
    // A read interrupted by a signal is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!chunk(part.data(), (size_t)n)) {
      ok = false;
      break;
    }
  }
  // Every way out of the loop is a break, so the descriptor is closed exactly once.
  close(fd);
  return ok;
}

// Lists jobs in every state, including those no longer queued. An empty printer name selects the
// jobs of all printers.
std::vector<SpoolJob> SpoolJobs(const std::u16string& printerName) {
  std::vector<SpoolJob> jobs;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT id, printer, document, state, queued FROM jobs ORDER BY id");
    while (q.Step()) {
      SpoolJob j;
      j.id = (DWORD)q.Int(0);
      j.printer = q.Text(1);
      j.document = q.Text(2);
      j.state = (int)q.Int(3);
      j.queued = q.Int(4) != 0;
      jobs.push_back(j);
    }
  });
  std::vector<SpoolJob> out;
  for (auto& j : jobs) {
    // Filtering comes before the read below, so the spool files of other printers' jobs are not
    // loaded.
    if (!printerName.empty() && Utf8(j.printer) != Utf8(printerName)) continue;
    j.bytes = SpoolJobBytes(j.id);
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace plat

using namespace plat;

// Begins a document and returns its job id, or 0 with the last error set. A handle carries one
// document at a time, so a second start is refused until EndDocPrinter or AbortPrinter.
VX_EXTERN_C DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return 0;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  if (p->job) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  PrinterRow row = ReadPrinter(p->printer);
  // A printer waiting to be deleted takes no new documents and is reported as deleted; one with no
  // row is an invalid name.
  if (!row.found || row.pending) {
    SpoolRefuse("StartDocPrinter", p->printer, row.found ? ERROR_PRINTER_DELETED : ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  auto* di = reinterpret_cast<DOC_INFO_1W*>(pDocInfo);
  std::u16string doc = di && di->pDocName ? di->pDocName : u"";
  // The first datatype that is not empty wins: the caller's, then the handle's, then the
  // printer's, then RAW. A null document record is allowed and gives an empty name as well.
  std::u16string datatype = di && di->pDatatype && *di->pDatatype ? std::u16string(di->pDatatype)
                            : !p->datatype.empty()                ? p->datatype
                            : !row.datatype.empty()               ? row.datatype
                                                                  : u"RAW";
  std::string devmode = !p->devmode.empty() ? p->devmode : PrinterDevmode(row);
  DWORD id = InsertJob(row, doc, datatype, devmode, 0);
  // The row comes first because its id names the file. Without an id no file is opened.
  const int file = id ? OpenJobFile(id) : -1;
  if (file < 0) {
    // A job whose bytes have nowhere to go is not begun.
    if (id) DropJob(id);
    SetLastError(ERROR_CANTWRITE);
    return 0;
  }
  {
    // The descriptor and byte count change under the same lock that StoreJobChunk and
    // CloseDocument take. The count starts at 0 to match the freshly emptied file.
    std::lock_guard<std::mutex> g(p->jobLock);
    p->job = id;
    p->jobFile = file;
    p->jobBytes = 0;
  }
  SpoolJournal("StartDocPrinter", p->printer, {{"job", std::to_string(id)}, {"datatype", Utf8(datatype)}});
  return id;
}

VX_EXTERN_C BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                                  DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  // Cleared before any check, so every failing return leaves a count of 0.
  if (pcReturned) *pcReturned = 0;
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::vector<JobRow> all = QueuedJobs(p->printer), chosen;
  // FirstJob is a zero-based index, not a job id. With five jobs queued, FirstJob 1 and NoJobs 2
  // choose indexes 1 and 2, reported as positions 2 and 3. A start past the end chooses nothing.
  for (size_t i = FirstJob; i < all.size() && chosen.size() < NoJobs; ++i) chosen.push_back(all[i]);
  if (!CopyOutJobs(chosen, FirstJob + 1, Level, pJob, cbBuf, pcbNeeded)) return FALSE;
  if (pcReturned) *pcReturned = (DWORD)chosen.size();
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                                LPDWORD pcbNeeded) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (Level != 1 && Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // Only the queue of the handle's own printer is searched, so a job of another printer, or one
  // that has left the queue, is an invalid parameter. The whole queue is read because the position
  // comes from the index.
  std::vector<JobRow> all = QueuedJobs(p->printer);
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].id == JobId) return CopyOutJobs({all[i]}, (DWORD)i + 1, Level, pJob, cbBuf, pcbNeeded);
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace {

// Ends the handle's document in the given state (1 ended, 2 aborted). An
// ended job leaves the queue unless the queue is held; an aborted one always.
BOOL CloseDocument(HANDLE hPrinter, int state, const char* call) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (!p->job) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  {
    // The job's bytes reach the disk before the job is marked ended.
    std::lock_guard<std::mutex> g(p->jobLock);
    if (p->jobFile >= 0) {
      fdatasync(p->jobFile);
      close(p->jobFile);
    }
    // From here on StoreJobChunk refuses further bytes, and the handle's destructor has nothing
    // left to close.
    p->jobFile = -1;
  }
  // The state must be set before ReleaseEndedJobs, which passes over jobs in state 0. The handle's
  // job id is cleared only after the update and the journal entry have used it.
  SetJobState(p->job, state);
  SpoolJournal(call, p->printer, {{"job", std::to_string(p->job)}});
  p->job = 0;
  ReleaseEndedJobs(p->printer);
  return TRUE;
}

}  // namespace

VX_EXTERN_C BOOL WINAPI EndDocPrinter(HANDLE hPrinter) { return CloseDocument(hPrinter, 1, "EndDocPrinter"); }

// What was already written stays in the spool file; only the job's state and its place in the
// queue change.
VX_EXTERN_C BOOL WINAPI AbortPrinter(HANDLE hPrinter) { return CloseDocument(hPrinter, 2, "AbortPrinter"); }

// Pages are not tracked. The call only checks that a document is open, and EndPagePrinter makes
// the same check, so it also succeeds without a page having been started.
VX_EXTERN_C BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (!p->job) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI EndPagePrinter(HANDLE hPrinter) { return StartPagePrinter(hPrinter); }

namespace {

// Appends a chunk to the job's spool file. A chunk is written whole or not
// at all: what a failed write left of it is cut off again.
bool StoreJobChunk(PrinterHandle& p, const void* data, DWORD length) {
  std::lock_guard<std::mutex> g(p.jobLock);
  // WritePrinter checks the job without this lock, so another thread may have closed the document
  // in between.
  if (p.jobFile < 0) return false;
  const char* at = static_cast<const char*>(data);
  size_t left = length;
  while (left > 0) {
    const ssize_t n = write(p.jobFile, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // With 1000 bytes stored and 200 of a 500-byte chunk written before the failure, the file is
      // cut back to 1000 and the offset moved from 1200 to 1000. Without the seek, the next chunk
      // would leave a gap of zero bytes.
      if (ftruncate(p.jobFile, (off_t)p.jobBytes) == 0) lseek(p.jobFile, (off_t)p.jobBytes, SEEK_SET);
      return false;
    }
    at += n;
    left -= (size_t)n;
  }
  // Advanced only after a whole chunk, so it is always the length to cut back to.
  p.jobBytes += length;
  return true;
}

}  // namespace

VX_EXTERN_C BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  if (pcWritten) *pcWritten = 0;
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (!p->job) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  // A null buffer is accepted only with a length of 0.
  if (!pBuf && cbBuf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A failure a test asked for keeps the bytes it says were taken (none by
  // default) and reports them; code 0 makes it a short write that succeeds.
  DWORD take = cbBuf;
  CallFailure failure;
  const bool failing = CallFails("WritePrinter", &failure);
  // The failure never takes more than was offered: 10 bytes taken of a 4-byte write become 4. Zero
  // or a negative number takes none.
  if (failing) take = failure.bytesTaken > 0 ? (DWORD)std::min<int64_t>(failure.bytesTaken, cbBuf) : 0;
  // Nothing to store counts as stored, and the file is not touched.
  bool ok = take == 0;
  // A chunk is not forced to disk on its own: the job's bytes reach it at
  // the end of its document.
  if (!ok) ok = StoreJobChunk(*p, pBuf, take);
  if (!ok) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  // Set before the requested failure is returned, so a failing call still reports its partial
  // count. With 100 bytes taken of 400, code 0 returns TRUE with 100 written; any other code
  // returns FALSE with the same 100.
  if (pcWritten) *pcWritten = take;
  if (failing && failure.code != 0) {
    SetLastError(failure.code);
    return FALSE;
  }
  return TRUE;
}
