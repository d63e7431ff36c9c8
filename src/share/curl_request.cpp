/*
 * Wraps three libcurl handles (a transfer, a string list and a parsed address) so each is freed
 * with its owner, and adds the small text helpers the senders share. Every CurlRequest runs the
 * one-time global setup, turns peer and host-name checks on, forbids redirects and watches a
 * cancel token through the progress callback. perform() turns an abort by that callback into
 * Cancelled, and error_text() prefers the detail libcurl wrote into the handle's error buffer. The
 * free functions recognise loopback hosts, hide secrets in messages, shorten server answers and
 * word durations and TLS failures.
 */
#include "share/curl_request.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <new>

#include "common/errors.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/text.h"

namespace corvalith::share::detail {
namespace {

// std::call_once marks the flag done only when the lambda returns, so after a failed start the
// next request tries again.
void global_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw UserError("The network library could not be started.");
    });
}

// Progress callback: a non-zero result makes libcurl abort the transfer with
// CURLE_ABORTED_BY_CALLBACK, which perform() then checks against the same token.
int watch_cancel(void* token, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const CancelToken*>(token)->cancelled() ? 1 : 0;
}

// libcurl's CA file option replaces the system bundle instead of adding to it, so the extra certificates travel
// together with the system bundle's in one block of memory. The system's certificate folder, which libcurl also
// reads, stays as it is.
std::string trusted_certificates(CURL* curl, const std::string& ca_file)
{
    require_regular_file(ca_file, "CA file");
    std::string bundle;
    char* system_bundle = nullptr;
    // CURLINFO_CAINFO gives the bundle path libcurl would use by default; it is read only when the
    // path is set and names a usable file, otherwise only the extra certificates go into the
    // block.
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &system_bundle) == CURLE_OK && system_bundle &&
        not_a_file_reason(system_bundle).empty())
        bundle = read_file_bytes(system_bundle);
    // The newline keeps the last line of the system bundle and the first line of the extra file
    // apart.
    bundle += '\n';
    bundle += read_file_bytes(ca_file);
    return bundle;
}

} // namespace

// The progress callback gets the address of the member `_cancel`, so the handle depends on this
// object staying where it is; copying is deleted for that reason.
CurlRequest::CurlRequest(const TlsOptions& tls) : _cancel(tls.cancel)
{
    global_init();
    _curl = curl_easy_init();
    if (!_curl)
        throw std::bad_alloc();
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, _error);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &watch_cancel);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&_cancel));
    if (!tls.ca_file.empty()) {
        std::string bundle = trusted_certificates(_curl, tls.ca_file);
        // CURL_BLOB_COPY makes libcurl keep its own copy, so `bundle` may be destroyed at the end
        // of this block.
        curl_blob blob{bundle.data(), bundle.size(), CURL_BLOB_COPY};
        set(CURLOPT_CAINFO_BLOB, &blob);
    }
}

CurlRequest::~CurlRequest()
{
    curl_easy_cleanup(_curl);
}

void CurlRequest::direct_to_loopback(std::string_view host)
{
    // "*" turns proxies off for every host this handle contacts.
    if (is_loopback_host(host))
        set(CURLOPT_NOPROXY, "*");
}

CURLcode CurlRequest::perform()
{
    // Cleared so error_text() never shows the detail of an earlier transfer on the same handle.
    _error[0] = '\0';
    const CURLcode code = curl_easy_perform(_curl);
    // An abort counts as cancelling only when the token says so; any other abort is returned as a
    // plain code.
    if (code == CURLE_ABORTED_BY_CALLBACK && _cancel.cancelled())
        throw Cancelled();
    return code;
}

std::string CurlRequest::error_text(CURLcode code) const
{
    const std::string text = _error[0] ? std::string(_error) : std::string(curl_easy_strerror(code));
    return std::string(trim_blanks(text));
}

long CurlRequest::response_code() const
{
    long code = 0;
    // Stays 0 when no reply code was received.
    curl_easy_getinfo(_curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

void CurlRequest::check(CURLcode code) const
{
    if (code != CURLE_OK)
        throw UserError(std::string("The network library refused a setting: ") + curl_easy_strerror(code));
}

void CurlList::append(const std::string& text)
{
    // On failure libcurl returns null and leaves the old list alone, so `_list` is replaced only
    // on success and the destructor still frees everything.
    curl_slist* longer = curl_slist_append(_list, text.c_str());
    if (!longer)
        throw std::bad_alloc();
    _list = longer;
}

UrlParts::UrlParts(const std::string& url) : _url(curl_url())
{
    if (!_url)
        throw std::bad_alloc();
    // Parsing alone is not enough: an address must also yield a non-empty scheme and host, so
    // part() returning "" on failure makes either miss count as invalid.
    _valid = curl_url_set(_url, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK && !part(CURLUPART_SCHEME).empty() &&
             !part(CURLUPART_HOST).empty();
}

UrlParts::~UrlParts()
{
    curl_url_cleanup(_url);
}

std::string UrlParts::part(CURLUPart which) const
{
    char* text = nullptr;
    if (curl_url_get(_url, which, &text, 0) != CURLUE_OK)
        return {};
    const std::unique_ptr<char, decltype(&curl_free)> owned(text, &curl_free);
    // The std::string is built from `text` before `owned` frees it with curl_free.
    return text;
}

bool is_loopback_host(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::string lower(host);
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "localhost" || lower == "::1")
        return true;
    if (!lower.starts_with("127."))
        return false;
    int dots = 0;
    for (const char c : lower) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

std::string scrub(std::string text, const std::vector<std::string>& secrets)
{
    for (const std::string& secret : secrets) {
        // An empty secret is skipped; searching for "" would match at every position.
        if (secret.empty())
            continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "[hidden]");
    }
    return text;
}

std::string short_piece(std::string_view answer, std::size_t limit)
{
    std::string piece;
    std::size_t i = 0;
    // The limit is checked before each character is added, so a multi-byte character is never
    // split.
    while (i < answer.size() && piece.size() < limit) {
        unsigned code = 0;
        std::size_t length = 1;
        // Unreadable bytes and control characters (below 0x20, and DEL) each become one blank,
        // keeping the result on one line.
        if (!next_code_point(answer, i, code, length) || code < 0x20 || code == 0x7F)
            piece += ' ';
        else
            piece.append(answer.substr(i, length));
        i += length;
    }
    std::string text(trim_blanks(piece));
    // "..." marks input left unread; e.g. limit 5 and "abc\ndefgh" give "abc d...".
    if (i < answer.size())
        text += "...";
    return text;
}

std::string duration_text(std::chrono::milliseconds duration)
{
    const double seconds = static_cast<double>(duration.count()) / 1000.0;
    // Only exactly 1000 ms takes the singular; 1500 ms gives 1.5 and " seconds".
    return general(seconds) + (seconds == 1.0 ? " second" : " seconds");
}

std::string tls_failure(CURLcode code, const std::string& error_text, const std::string& peer,
                        const std::string& ca_file)
{
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return "The certificate of " + peer + " could not be verified: " + error_text;
    case CURLE_SSL_CACERT_BADFILE:
        return "The CA file " + ca_file + " could not be used: " + error_text;
    case CURLE_SSL_CONNECT_ERROR:
        return "The secure connection to " + peer + " failed: " + error_text;
    default:
        // The empty text tells the caller to use its own message.
        return {};
    }
}

} // namespace corvalith::share::detail
