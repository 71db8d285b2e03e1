// The framework's internet classes over WinInet: a session, an HTTP file
// opened by URL, a request sent on it with a body, its status and its
// answer, and the exception they throw.
#pragma once

#include <afxwin.h>
#include <wininet.h>

class CInternetException : public CObject {
 public:
  explicit CInternetException(DWORD error) : m_dwError(error) {}
  void Delete() { delete this; }
  DWORD m_dwError;
};

class CHttpFile : public CObject {
 public:
  explicit CHttpFile(HINTERNET request) : m_hFile(request) {}
  ~CHttpFile() override { Close(); }
  CHttpFile(const CHttpFile&) = delete;
  CHttpFile& operator=(const CHttpFile&) = delete;

  // Sends the request again with `optional` as its body; FALSE on failure
  // (the framework's form that does not throw for a refused send).
  BOOL SendRequest(LPCWSTR headers = nullptr, DWORD headersLength = 0, LPVOID optional = nullptr,
                   DWORD optionalLength = 0);
  BOOL QueryInfoStatusCode(DWORD& status) const;
  UINT Read(void* buffer, UINT count);
  void Close();
  HINTERNET m_hFile;
};

class CInternetSession : public CObject {
 public:
  explicit CInternetSession(LPCWSTR agent = nullptr, DWORD_PTR context = 1,
                            DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, LPCWSTR proxy = nullptr,
                            LPCWSTR bypass = nullptr, DWORD flags = 0);
  ~CInternetSession() override { Close(); }
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // Opens an "http://" URL with a GET request. Throws CInternetException*
  // when the server cannot be reached.
  CHttpFile* OpenURL(LPCWSTR url, DWORD_PTR context = 1, DWORD flags = INTERNET_FLAG_TRANSFER_ASCII,
                     LPCWSTR headers = nullptr, DWORD headersLength = 0);
  void Close();
  HINTERNET m_hSession = nullptr;
};
