// A printer's hotspot for the hotspot route tests, run inside a test
// namespace: an HTTP server that takes the link request and answers the
// status query. Writes "ready", then one line per request:
// "<verb> <path> <body>".
//   hotspot_printer ADDRESS PORT LINK_STATUS MODE
// MODE "echo": the status names the last link request's owner and SSID as
// connected; "other": another owner's; "never": status "connecting".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ValueOf(const std::string& body, const std::string& key) {
  std::string mark = "\"" + key + "\":\"";
  size_t at = body.find(mark);
  if (at == std::string::npos) return {};
  at += mark.size();
  size_t end = body.find('"', at);
  return end == std::string::npos ? std::string() : body.substr(at, end - at);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  int linkStatus = atoi(argv[3]);
  std::string mode = argv[4];
  int s = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(atoi(argv[2])));
  inet_pton(AF_INET, argv[1], &a.sin_addr);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0) return 3;
  printf("ready\n");
  fflush(stdout);
  std::string owner, ssid;
  for (;;) {
    int c = accept(s, nullptr, nullptr);
    if (c < 0) continue;
    std::string request;
    char buffer[4096];
    size_t need = std::string::npos;
    while (request.size() < need) {
      ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
      size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos && need == std::string::npos) {
        size_t length = 0;
        size_t at = request.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = strtoul(request.c_str() + at + 16, nullptr, 10);
        need = end + 4 + length;
      }
    }
    size_t end = request.find("\r\n\r\n");
    std::string line = request.substr(0, request.find("\r\n"));
    std::string body = end == std::string::npos ? std::string() : request.substr(end + 4);
    std::string verb = line.substr(0, line.find(' '));
    std::string path = line.substr(verb.size() + 1, line.find(' ', verb.size() + 1) - verb.size() - 1);
    printf("%s %s %s\n", verb.c_str(), path.c_str(), body.c_str());
    fflush(stdout);
    int status = 200;
    std::string answer;
    if (path == "/WifiControlbyAPP") {
      if (!body.empty()) {
        owner = ValueOf(body, "owner");
        ssid = ValueOf(body, "ssid");
        status = linkStatus;
      }
      answer = "{\"code\":2001}";
    } else {
      std::string who = mode == "other" ? "wlanset000000" : owner;
      std::string state = mode == "never" ? "connecting" : "connected";
      answer = "{\"owner\":\"" + who + "\",\"status\":\"" + state + "\",\"reason\":\"none\",\"bonjour_name\":\"VXPRINTER\",\"ssid\":\"" + ssid + "\"}";
    }
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer;
    send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(c);
  }
}
