// WinInet over real sockets: plain HTTP/1.1 by URL, one connection per
// request ("Connection: close"), the whole answer read at once. Every
// request is journalled ("http") with its verb, address and status; bodies
// never are, since they may carry keys.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wininet.h>

#include <plat/machine.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// Applies to one wait at a time, so a whole request may take a multiple of it.
constexpr int kWaitMs = 5000;             // connect and each read, real time
// Compared before a read, headers included, so an answer can pass the limit by less than one
// 4096-byte buffer.
constexpr size_t kMaxAnswer = 1u << 20;   // bytes kept of one answer

// One type serves two kinds of handle. A session carries just the agent; a request also carries
// the split URL and the answer. The handle given to the caller is the object's address, and
// `session` tells the kinds apart.
struct InetHandle {
  bool session = false;
  std::string agent;
  std::string url, host, path;
  int port = 80;
  DWORD status = 0;
  std::string body;
  // Offset in `body` of the next byte to hand out. It must not pass body.size(), or the
  // subtraction in InternetReadFile would wrap.
  size_t readAt = 0;
};

std::mutex g_lock;
// Allocated once and not freed, so the set still exists while static objects are destroyed at
// exit.
std::set<InetHandle*>& Live() {
  static auto* live = new std::set<InetHandle*>;
  return *live;
}

// The value is compared with the live handles before anything reads through it, so null, a closed
// handle or a foreign pointer gives null.
InetHandle* Find(HINTERNET h) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto* p = static_cast<InetHandle*>(h);
  return Live().count(p) ? p : nullptr;
}

// From here the object belongs to the set and lives until InternetCloseHandle.
HINTERNET Keep(InetHandle* h) {
  std::lock_guard<std::mutex> hold(g_lock);
  Live().insert(h);
  return h;
}

bool SplitUrl(const std::string& url, InetHandle* h) {
  const std::string scheme = "http://";
  if (url.size() < scheme.size() || strncasecmp(url.c_str(), scheme.c_str(), scheme.size()) != 0) return false;
  std::string rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  h->path = slash == std::string::npos ? "/" : rest.substr(slash);
  size_t colon = authority.rfind(':');
  h->port = 80;
  if (colon != std::string::npos) {
    h->port = atoi(authority.c_str() + colon + 1);
    authority.resize(colon);
  }
  h->host = authority;
  return !h->host.empty() && h->port > 0 && h->port < 65536;
}

// True also for an error or a hang-up, which poll reports unasked; the socket call that follows
// finds out which it was. A signal starts the wait afresh.
bool WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  int n;
  do n = poll(&p, 1, kWaitMs);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

// Connects, sends, and reads the whole answer into `h`. Sets the last error.
bool Exchange(InetHandle* h, const char* verb, const void* body, DWORD bodyLength) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  std::string port = std::to_string(h->port);
  if (getaddrinfo(h->host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return false;
  }
  // Non-blocking, so that connect returns at once and WaitFor sets the time limit.
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool connected = false;
  if (fd >= 0) {
    int rc = connect(fd, found->ai_addr, found->ai_addrlen);
    if (rc == 0) {
      connected = true;
    } else if (errno == EINPROGRESS && WaitFor(fd, POLLOUT)) {
      // A writable socket says that the attempt has ended, not that it succeeded; SO_ERROR holds
      // the outcome.
      int err = 0;
      socklen_t len = sizeof err;
      connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  // Not earlier: connect reads the address out of this list.
  freeaddrinfo(found);
  if (!connected) {
    if (fd >= 0) close(fd);
    SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    return false;
  }
  std::string request = std::string(verb) + " " + h->path + " HTTP/1.1\r\nHost: " + h->host +
                        (h->port != 80 ? ":" + port : std::string()) + "\r\n";
  if (!h->agent.empty()) request += "User-Agent: " + h->agent + "\r\n";
  request += "Connection: close\r\n";
  if (body && bodyLength) request += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
  request += "\r\n";
  if (body && bodyLength) request.append(static_cast<const char*>(body), bodyLength);
  size_t sent = 0;
  while (sent < request.size()) {
    if (!WaitFor(fd, POLLOUT)) break;
    // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which ends the process by
    // default. A short send is normal, and the loop goes on from `sent`.
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // The text includes the caller's body, so it is overwritten before its memory is released. The
  // size stays as it was, and the next check needs it.
  for (char& c : request) c = 0;
  if (sent < request.size()) {
    close(fd);
    SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
    return false;
  }
  std::string answer;
  char buffer[4096];
  // The server closing the connection marks the end of the answer. Silence for kWaitMs or a full
  // buffer ends the loop too, and what has arrived is then judged as it stands.
  while (answer.size() < kMaxAnswer && WaitFor(fd, POLLIN)) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  size_t end = answer.find("\r\n\r\n");
  unsigned code = 0;
  // "HTTP/1.1 404 Not Found" yields 404. Such a status still counts as a successful exchange.
  // Until this check has passed `h` is unchanged, so a failure keeps its earlier answer.
  if (answer.compare(0, 5, "HTTP/") != 0 || end == std::string::npos ||
      sscanf(answer.c_str(), "HTTP/%*u.%*u %u", &code) != 1) {
    SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    return false;
  }
  h->status = code;
  h->body = answer.substr(end + 4);
  // A stated length cuts what follows it.
  std::string head = answer.substr(0, end);
  for (char& c : head) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The leading line break ties the match to the start of a header line; 17 is the length of the
  // text searched for. With a stated 5 and 8 bytes received, 5 remain; a body shorter than stated
  // is kept whole.
  if (size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
    size_t length = strtoul(head.c_str() + at + 17, nullptr, 10);
    if (length < h->body.size()) h->body.resize(length);
  }
  h->readAt = 0;
  return true;
}

// The line reads like "GET host:80/a 200", or ends in "failed" when there was no valid answer.
void Journal(const char* verb, const InetHandle* h, bool ok) {
  std::string line = std::string(verb) + " " + h->host + ":" + std::to_string(h->port) + h->path + " " +
                     (ok ? std::to_string(h->status) : std::string("failed"));
  plat::JournalAdd("http", line);
}

}  // namespace

VX_EXTERN_C HINTERNET WINAPI InternetOpenW(LPCWSTR agent, DWORD, LPCWSTR, LPCWSTR, DWORD) {
  auto* h = new InetHandle;
  h->session = true;
  h->agent = agent ? plat::Utf8(agent) : std::string();
  return Keep(h);
}

// The whole exchange is over before this returns; InternetReadFile then serves from memory.
VX_EXTERN_C HINTERNET WINAPI InternetOpenUrlW(HINTERNET internet, LPCWSTR url, LPCWSTR, DWORD, DWORD, DWORD_PTR) {
  InetHandle* session = Find(internet);
  if (!session || !session->session || !url) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* h = new InetHandle;
  h->agent = session->agent;
  h->url = plat::Utf8(url);
  if (!SplitUrl(h->url, h)) {
    delete h;
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  bool ok = Exchange(h, "GET", nullptr, 0);
  Journal("GET", h, ok);
  if (!ok) {
    // Freeing the object may change the last error, so it is taken first and set again.
    DWORD error = GetLastError();
    delete h;
    SetLastError(error);
    return nullptr;
  }
  return Keep(h);
}

// The end of the body is TRUE with *read at 0. A body of 10 bytes read 4 at a time gives 4, 4, 2
// and then 0.
VX_EXTERN_C BOOL WINAPI InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read) {
  InetHandle* h = Find(file);
  if (!h || h->session || !read) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  size_t n = std::min<size_t>(toRead, h->body.size() - h->readAt);
  if (n) memcpy(buffer, h->body.data() + h->readAt, n);
  h->readAt += n;
  *read = static_cast<DWORD>(n);
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                                       LPDWORD) {
  InetHandle* h = Find(request);
  if (!h || h->session || !bufferLength) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The low 16 bits choose the item; modifiers such as the number flag sit above them.
  if ((infoLevel & 0xFFFF) != HTTP_QUERY_STATUS_CODE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    if (*bufferLength < sizeof(DWORD) || !buffer) {
      *bufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    memcpy(buffer, &h->status, sizeof(DWORD));
    *bufferLength = sizeof(DWORD);
    return TRUE;
  }
  std::u16string text = plat::Utf16(std::to_string(h->status));
  // The size asked for includes the terminator, the size reported on success does not: "200" needs
  // 8 bytes and returns 6.
  DWORD need = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
  if (*bufferLength < need || !buffer) {
    *bufferLength = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  memcpy(buffer, text.c_str(), need);
  *bufferLength = need - sizeof(WCHAR);
  return TRUE;
}

VX_EXTERN_C BOOL WINAPI InternetCloseHandle(HINTERNET handle) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto* h = static_cast<InetHandle*>(handle);
  // Erasing and deleting under one lock lets just one of two competing closes succeed; the other
  // finds nothing to erase.
  if (!Live().erase(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  for (char& c : h->body) c = 0;
  delete h;
  return TRUE;
}

namespace plat::inet {

// Repeats an exchange on an open request handle, with the host, path and agent it already has.
// Success replaces the status and body and rewinds reading.
bool SendRequest(HINTERNET request, const char* verb, const void* body, DWORD bodyLength) {
  InetHandle* h = Find(request);
  if (!h || h->session) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  bool ok = Exchange(h, verb, body, bodyLength);
  Journal(verb, h, ok);
  return ok;
}

}  // namespace plat::inet
