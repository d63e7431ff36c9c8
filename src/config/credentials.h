#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// Secrets of the sharing settings (the Slack webhook address, the SMTP password) live in the operating system's
// per-user credential store, never in a file. Where no store answers, they are kept in memory for the rest of the
// process and the status says so.
namespace corvalith::config {

// A store that could not be reached or refused the operation; the message says why.
class CredentialStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One place that keeps secrets by key. Operations either succeed or throw CredentialStoreError.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The stored secret, or nothing when the key has no entry.
    virtual std::optional<std::string> read(const std::string& key) = 0;
    // Creates or replaces the entry.
    virtual void write(const std::string& key, const std::string& value) = 0;
    // Removes the entry; a key without one is no error.
    virtual void remove(const std::string& key) = 0;
};

// The operating system's store through QtKeychain (Secret Service on Linux, Keychain on macOS, Credential Manager on
// Windows), entries named by key under `service`. Each operation waits for its job in a local event loop, which
// needs a QCoreApplication; without one, or when no job finishes within `timeout_ms`, the operation fails.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(std::string service = "Corvalith", int timeout_ms = 60000);

    std::optional<std::string> read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

private:
    std::string _service;
    int _timeout_ms;
};

// Where the secrets of this session are kept.
struct CredentialStatus {
    enum class Kind {
        NOT_USED,    // no secret has been read or written yet
        SYSTEM,      // the system store answers
        MEMORY_ONLY, // no store answered: secrets last until the program ends
    };
    Kind kind = Kind::NOT_USED;
    std::string text;   // a line the user can read, e.g. "stored in the system keyring"
    std::string reason; // with MEMORY_ONLY, the store's own error message; empty otherwise
};

inline constexpr const char* CREDENTIAL_STATUS_SYSTEM = "stored in the system keyring";
inline constexpr const char* CREDENTIAL_STATUS_MEMORY =
    "kept in memory for this session only: no credential store available";
inline constexpr const char* CREDENTIAL_STATUS_NOT_USED = "not used yet";

// The secret under `key` for this session: from the store on first use, then as last read or written; empty text
// when there is none or no store answers. Never throws.
std::string read_credential(const std::string& key);

// Keeps `value` under `key` (empty text removes the entry). When the store fails, the value is kept in memory for
// the rest of the process and the status turns to MEMORY_ONLY; the store is not asked again. Never throws.
void write_credential(const std::string& key, const std::string& value);

// Where secrets are kept in this session. Before any read or write it asks the store once, so the answer holds.
CredentialStatus credential_status();

// Replaces the store used by this process (tests, or a program that must not touch the system store) and forgets
// every secret and status of the session. Null restores the system store.
void set_credential_store(std::unique_ptr<CredentialStore> store);

} // namespace corvalith::config
