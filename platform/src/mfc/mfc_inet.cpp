// The framework's internet classes over WinInet.
#include <afxinet.h>

// Wraps WinInet handles: a session opens a URL into a newly allocated file object, and the status
// and body are then read through that one request handle. Failure to open is thrown as an
// exception, while later calls report it through their return value. Closing clears the handle, so
// closing again does nothing.
CInternetSession::CInternetSession(LPCWSTR agent, DWORD_PTR, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass,
                                   DWORD flags)
    : m_hSession(InternetOpenW(agent, accessType, proxy, bypass, flags)) {}

CHttpFile* CInternetSession::OpenURL(LPCWSTR url, DWORD_PTR context, DWORD flags, LPCWSTR headers,
                                     DWORD headersLength) {
  HINTERNET request = InternetOpenUrlW(m_hSession, url, headers, headersLength, flags, context);
  if (!request) throw new CInternetException(GetLastError());
  return new CHttpFile(request);
}

void CInternetSession::Close() {
  if (m_hSession) InternetCloseHandle(m_hSession);
  m_hSession = nullptr;
}

BOOL CHttpFile::SendRequest(LPCWSTR, DWORD, LPVOID optional, DWORD optionalLength) {
  return m_hFile && plat::inet::SendRequest(m_hFile, "GET", optional, optionalLength);
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& status) const {
  DWORD size = sizeof status;
  return m_hFile && HttpQueryInfoW(m_hFile, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
}

UINT CHttpFile::Read(void* buffer, UINT count) {
  DWORD got = 0;
  // Zero means the end of the body, a failed read or a closed file alike.
  if (!m_hFile || !InternetReadFile(m_hFile, buffer, count, &got)) return 0;
  return got;
}

void CHttpFile::Close() {
  if (m_hFile) InternetCloseHandle(m_hFile);
  m_hFile = nullptr;
}
