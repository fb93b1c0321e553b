// Fetches the address given as its argument through the shared client, returns from main, and
// fetches it once more from a handler that runs once the statics made after it are destroyed, as a
// detached run may while the process exits. Prints each status and body.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/httpclient/http_client.h"

namespace {

std::string url;

void fetch() {
  platform::httpclient::Request request;
  request.url = url;
  const auto r = platform::httpclient::SharedExchange(request);
  std::printf("%ld %s %s\n", r.status, r.body.c_str(), r.err.text().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 3;
  url = argv[1];
  // Registered before the client's cache exists, so it runs after anything destroyed at exit.
  if (std::atexit(fetch) != 0) return 3;
  fetch();
  return 0;
}
