/*
 * Performs one blocking HTTP request per call on a libcurl easy handle made for it. Both public
 * exchanges end in exchange(), which sets the options, runs the transfer and returns the Response;
 * they differ in whether connections, DNS results and TLS sessions are shared between calls. While
 * curl_easy_perform runs, libcurl calls onHeader and onBody in the same thread, and these fill the
 * Transfer on exchange()'s stack. The process-wide limits are read as a transfer is set up, so a
 * later change does not touch one already running.
 */
#include "platform/httpclient/http_client.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/base/no_destructor.h"
#include "platform/base/process_setting.h"
#include "platform/curl/curl_handles.h"

namespace platform::httpclient {

namespace {

using curl::Append;
using curl::EasyHandle;
using curl::EnsureCurlStarted;
using curl::ShareHandle;
using curl::StringList;
using curl::VerifyPeer;

constinit ProcessSetting<TimeLimits> time_limits{TimeLimits{}};
constinit ProcessSetting<std::size_t> body_limit{kDefaultBodyLimit};

// The connection cache shared by every transfer of SharedExchange.
// Its locks guard libcurl's shared data, one mutex per kind of data (connections, DNS, TLS sessions).
class SharedCache {
 public:
  // libcurl keeps `this` for the lock callbacks, so the object must stay at its address. The
  // callbacks are set before any kind of data is shared. If no share handle can be made, get()
  // returns null and requests go on without the cache.
  SharedCache() {
    EnsureCurlStarted();
    share_.reset(curl_share_init());
    if (!share_) return;
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &SharedCache::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &SharedCache::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  CURLSH* get() const { return share_.get(); }

 private:
  // Shared and exclusive access are treated alike: each takes the whole mutex.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedCache*>(self)->mutexFor(data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedCache*>(self)->mutexFor(data).unlock();
  }
  std::mutex& mutexFor(curl_lock_data data) {
    auto i = static_cast<std::size_t>(data);
    // An index outside the array falls back to the first mutex, for locking and unlocking alike,
    // so the pairs still match.
    return mutexes_[i < mutexes_.size() ? i : 0];
  }

  // Declared before `share_` and so destroyed after it: curl_share_cleanup still calls the lock
  // callbacks.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  ShareHandle share_;
};

SharedCache& sharedCache() {
  static NoDestructor<SharedCache> cache;  // detached runs may still make requests while the process exits
  return *cache;
}

struct Transfer {
  CURL* handle = nullptr;  // the transfer's own, to read the announced length
  Response response;
  std::size_t body_limit = 0;
  bool too_large = false;
  std::chrono::steady_clock::time_point started;
  long head_status = 0;  // status of the head being read; 1xx heads are followed by another
};

// Receives the body in pieces, after libcurl has undone any gzip coding, so the limit applies to
// decoded bytes. With a limit of 100 and 90 held, a piece of 20 is refused and the 90 stay; a body
// of exactly 100 passes.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->response.body.size() + size * count > t->body_limit) {
    t->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  if (t->response.body.empty()) {
    // One allocation for an announced length (within the limit): growing a large body step by step
    // leaves the buffers it outgrew resident, about one more body.
    curl_off_t announced = -1;
    if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0) {
      // The announced length is the server's word, so the limit caps what is reserved for it.
      t->response.body.reserve(std::min(static_cast<std::size_t>(announced), t->body_limit));
    }
  }
  t->response.body.append(data, size * count);
  return size * count;
}

// Called once per header line. A status line starts a new head, and the blank line ending a head
// of status 200 or above marks the response as arrived. After "HTTP/1.1 100 Continue" the blank
// line is passed over, and the next status line replaces the 100.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    auto blank = line.find(' ');
    // In "HTTP/1.1 200 OK" the blank is at 8, so the three characters from 9 give 200.
    t->head_status = blank == std::string_view::npos ? 0 : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
  } else if ((line == "\r\n" || line == "\n") && t->head_status >= 200) {
    t->response.arrived = true;
    t->response.status = t->head_status;
    t->response.elapsed = std::chrono::steady_clock::now() - t->started;
  }
  return size * count;
}

Error curlError(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && detail[0] != '\0') {
    // Trailing line breaks are cut so that the message can stand within a line of text.
    std::string_view d(detail);
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.remove_suffix(1);
    text += ": ";
    text += d;
  }
  return Error(text);
}

enum class Reuse { kShared, kNever };

Response exchange(const Request& request, CURLSH* share, Reuse reuse) {
  EnsureCurlStarted();
  Transfer t;
  t.body_limit = body_limit.Get();
  EasyHandle easy(curl_easy_init());
  if (!easy) {
    t.response.err = Error("cannot create an HTTP transfer");
    return t.response;
  }
  CURL* h = easy.get();
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  // Keeps libcurl from using signals for its timeouts, which would be unfit for a process with
  // many threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is handed back to the caller as an ordinary response with its 3xx status.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Limits given with the request replace the process-wide ones as a whole, not field by field.
  const TimeLimits limits = request.limits.value_or(GetTimeLimits());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  VerifyPeer(h);
  if (reuse == Reuse::kShared) {
    if (share != nullptr) curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  } else {
    // Takes no existing connection and closes the new one afterwards, so nothing is left for
    // another request.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }

  CURLcode set = curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  if (set != CURLE_OK) {
    t.response.err = curlError(set, nullptr);
    return std::move(t.response);
  }

  StringList headers;
  for (const auto& line : request.headers) Append(headers, line);
  if (request.method == "POST") {
    // The body goes in the first write; no "Expect: 100-continue" round trip.
    Append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    // libcurl keeps only the pointer, so `request.body` must stay unchanged until the transfer
    // ends. The size set above lets the body contain zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  t.handle = h;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);

  // Taken just before the transfer, so `elapsed` runs from connecting to the end of the response
  // head, without the body.
  t.started = std::chrono::steady_clock::now();
  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // A refused piece reaches libcurl as a mere write error; `too_large` tells it apart and gives
    // the caller the real reason.
    t.response.err = t.too_large ? Error("response body larger than " + std::to_string(t.body_limit) + " bytes")
                                 : curlError(code, detail);
    // Once a head has arrived, a failed transfer keeps its status and the part of the body
    // received, alongside `err`.
    if (!t.response.arrived) t.response.body.clear();
  }
  return std::move(t.response);  // a member is not moved on its own: the body would be copied
}

}  // namespace

TimeLimits GetTimeLimits() { return time_limits.Get(); }

void SetTimeLimits(TimeLimits limits) { time_limits.Set(limits); }

void SetBodyLimit(std::size_t bytes) { body_limit.Set(bytes); }

Response SharedExchange(const Request& request) { return exchange(request, sharedCache().get(), Reuse::kShared); }

Response FreshExchange(const Request& request) { return exchange(request, nullptr, Reuse::kNever); }

}  // namespace platform::httpclient
