#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

#include "share/transfer.h"

// One libcurl transfer with the settings every sender uses. Internal to the sharing library.
namespace corvalith::share::detail {

class CurlRequest
{
public:
    // A fresh handle: no signals, peer and host-name verification on, the extra CA of `tls` trusted besides the
    // system store, and the cancel token watched. Throws UserError when the CA file cannot be read.
    explicit CurlRequest(const TlsOptions& tls);
    ~CurlRequest();
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    template <typename T> void set(CURLoption option, T value) { check(curl_easy_setopt(_curl, option, value)); }
    // A loopback peer is reached directly, whatever proxy the environment names.
    void direct_to_loopback(std::string_view host);

    // Runs the transfer and returns libcurl's result. Throws Cancelled when the token stopped it.
    CURLcode perform();
    // libcurl's own words for the last failure.
    std::string error_text(CURLcode code) const;
    long response_code() const;

private:
    void check(CURLcode code) const;

    CURL* _curl;
    CancelToken _cancel;
    char _error[CURL_ERROR_SIZE] = {};
};

// A libcurl list of strings (headers, recipients), freed with its owner.
class CurlList
{
public:
    CurlList() = default;
    ~CurlList() { curl_slist_free_all(_list); }
    CurlList(const CurlList&) = delete;
    CurlList& operator=(const CurlList&) = delete;

    void append(const std::string& text);
    curl_slist* get() const { return _list; }

private:
    curl_slist* _list = nullptr;
};

// An address as libcurl reads it: scheme, host and the rest, each part "" when absent or when the text is no
// address.
class UrlParts
{
public:
    explicit UrlParts(const std::string& url);
    ~UrlParts();
    UrlParts(const UrlParts&) = delete;
    UrlParts& operator=(const UrlParts&) = delete;

    // Whether the text is an address with a scheme and a host.
    bool valid() const { return _valid; }
    std::string part(CURLUPart which) const;

private:
    CURLU* _url;
    bool _valid;
};

// Whether `host` names this machine: localhost, 127.x.x.x or ::1 (with or without brackets).
bool is_loopback_host(std::string_view host);

// `text` with every occurrence of each non-empty secret replaced by "[hidden]".
std::string scrub(std::string text, const std::vector<std::string>& secrets);

// A server's answer cut to a short single line for a message: control characters become blanks, at most `limit`
// bytes (whole characters) and "..." when cut.
std::string short_piece(std::string_view answer, std::size_t limit = 200);

// "15 seconds", "1 second", "0.3 seconds".
std::string duration_text(std::chrono::milliseconds duration);

// The message of a failure to set up or verify TLS (a bad CA file, a certificate that does not verify), naming
// `peer`; "" for other failures.
std::string tls_failure(CURLcode code, const std::string& error_text, const std::string& peer,
                        const std::string& ca_file);

} // namespace corvalith::share::detail
