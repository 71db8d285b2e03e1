// Documents and raw writes of the simulated spooler: each job keeps every
// byte written to it.
#include <plat/failcall.h>
#include <plat/machine.h>
#include <plat/spooler.h>
#include <winspool.h>

#include <algorithm>
#include <cstring>

#include "spooler_db.h"

namespace plat {
namespace {

// Records print jobs and their data in the database and lets tests read them back or make writes
// fail. StartDocPrinterW inserts a job and stores its id in the handle; WritePrinter appends
// chunks under that id, and ending or aborting sets the final state and clears the id. Page and
// write calls therefore need an open document on the same handle. SpoolJobs and SpoolJobBytes
// reassemble the stored result.
void SetJobState(DWORD job, int state) {
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt u(db, "UPDATE jobs SET state = ? WHERE id = ?");
    u.Bind(1, (int64_t)state).Bind(2, (int64_t)job).Run();
  });
}

}  // namespace

// A positive count arms failures that WritePrinter picks up through CallFails; zero or less
// removes those still pending.
void SpoolerFailWrites(int count) {
  if (count <= 0)
    ClearCallFailures("WritePrinter");
  else
    FailCallTimes("WritePrinter", ERROR_WRITE_FAULT, (unsigned)count);
}

// Joins the chunks in seq order, so the result matches the order of the writes. A job without
// data, or an unknown id, gives an empty vector.
std::vector<uint8_t> SpoolJobBytes(DWORD jobId) {
  std::vector<uint8_t> out;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT bytes FROM job_data WHERE job = ? ORDER BY seq");
    q.Bind(1, (int64_t)jobId);
    while (q.Step()) {
      std::string b = q.Blob(0);
      out.insert(out.end(), b.begin(), b.end());
    }
  });
  return out;
}

std::vector<SpoolJob> SpoolJobs(const std::u16string& printerName) {
  std::vector<SpoolJob> jobs;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt q(db, "SELECT id, printer, document, state FROM jobs ORDER BY id");
    while (q.Step()) {
      SpoolJob j;
      j.id = (DWORD)q.Int(0);
      j.printer = q.Text(1);
      j.document = q.Text(2);
      j.state = (int)q.Int(3);
      jobs.push_back(j);
    }
  });
  // The bytes are fetched after the query above has finished, because SpoolJobBytes enters the
  // database itself.
  std::vector<SpoolJob> out;
  for (auto& j : jobs) {
    // An empty name selects every printer; otherwise the name must match exactly, case included.
    if (!printerName.empty() && Utf8(j.printer) != Utf8(printerName)) continue;
    j.bytes = SpoolJobBytes(j.id);
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace plat

using namespace plat;

VX_EXTERN_C DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return 0;
  if (Level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  // One document per handle: the open one must be ended or aborted first, or its id would be lost.
  if (p->job) {
    SetLastError(ERROR_INVALID_PRINTER_STATE);
    return 0;
  }
  auto* di = reinterpret_cast<DOC_INFO_1W*>(pDocInfo);
  std::u16string doc = di && di->pDocName ? di->pDocName : u"";
  DWORD id = 0;
  WithSpoolDb([&](sqlite3* db) {
    SpoolStmt ins(db, "INSERT INTO jobs(printer, document, state) VALUES(?, ?, 0)");
    ins.Bind(1, p->printer).Bind(2, doc);
    // The row id is read inside the same callback as the insert, before another insert on this
    // connection can change it. The id stays 0 when the database or the insert fails, and 0 is
    // also the call's failure result.
    if (ins.Run()) id = (DWORD)sqlite3_last_insert_rowid(db);
  });
  if (!id) {
    SetLastError(ERROR_CANTWRITE);
    return 0;
  }
  p->job = id;
  JournalAdd("spooler", "StartDocPrinter " + Utf8(p->printer) + " job=" + std::to_string(id));
  return id;
}

namespace {

// Ends the handle's document in the given state (1 ended, 2 aborted).
BOOL CloseDocument(HANDLE hPrinter, int state, const char* call) {
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (!p->job) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  // The state and the journal entry need the job id, so it is cleared last. After that the handle
  // can start a new document.
  SetJobState(p->job, state);
  JournalAdd("spooler", std::string(call) + " job=" + std::to_string(p->job));
  p->job = 0;
  return TRUE;
}

}  // namespace

VX_EXTERN_C BOOL WINAPI EndDocPrinter(HANDLE hPrinter) { return CloseDocument(hPrinter, 1, "EndDocPrinter"); }

VX_EXTERN_C BOOL WINAPI AbortPrinter(HANDLE hPrinter) { return CloseDocument(hPrinter, 2, "AbortPrinter"); }

// Pages leave no trace in the job; the call only checks that a document is open. EndPagePrinter
// shares it, so a start and an end are not matched against each other.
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

VX_EXTERN_C BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  // Set first, so each early failure reports zero bytes written.
  if (pcWritten) *pcWritten = 0;
  auto p = LookupPrinter(hPrinter);
  if (!p) return FALSE;
  if (!p->job) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return FALSE;
  }
  if (!pBuf && cbBuf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A failure a test asked for keeps the bytes it says were taken (none by
  // default) and reports them; code 0 makes it a short write that succeeds.
  DWORD take = cbBuf;
  CallFailure failure;
  const bool failing = CallFails("WritePrinter", &failure);
  // An injected failure can still take part of the data. With 100 bytes offered and bytesTaken 40,
  // 40 are stored and reported; code 0 then returns TRUE, any other code returns FALSE with that
  // error. The minimum keeps the count within the caller's buffer.
  if (failing) take = failure.bytesTaken > 0 ? (DWORD)std::min<int64_t>(failure.bytesTaken, cbBuf) : 0;
  // With nothing to store there is no insert that could fail, so an empty write succeeds without
  // adding a row.
  bool ok = take == 0;
  if (!ok) {
    WithSpoolDb([&](sqlite3* db) {
      SpoolStmt ins(db, "INSERT INTO job_data(job, bytes) VALUES(?, ?)");
      ins.Bind(1, (int64_t)p->job).BindBlob(2, pBuf, take);
      ok = ins.Run();
    });
  }
  if (!ok) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (pcWritten) *pcWritten = take;
  if (failing && failure.code != 0) {
    SetLastError(failure.code);
    return FALSE;
  }
  return TRUE;
}
