/*
 * Reads the optional CA file from the environment and cuts an address down to the part a message
 * may show.
 */
#include "share/transfer.h"

#include <cstdlib>

#include "share/curl_request.h"

namespace corvalith::share {

TlsOptions tls_from_environment()
{
    TlsOptions options;
    if (const char* path = std::getenv(CA_FILE_VARIABLE))
        options.ca_file = path;
    return options;
}

std::string redact_url(const std::string& url)
{
    const detail::UrlParts parts(url);
    if (!parts.valid())
        return {};
    const std::string port = parts.part(CURLUPART_PORT);
    // The colon and port are added only when part returns a non-empty port.
    return parts.part(CURLUPART_SCHEME) + "://" + parts.part(CURLUPART_HOST) + (port.empty() ? "" : ":" + port);
}

} // namespace corvalith::share
