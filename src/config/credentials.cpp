/*
 * Keeps the session's secrets in one Session guarded by a mutex. It holds a store made on first
 * use (QtKeychain unless replaced), a map of every value read or written, and a status that moves
 * to SYSTEM when the store answers or to MEMORY_ONLY on a failure. read_credential and
 * write_credential look in the map first and call the store only when needed. They turn store
 * exceptions into the memory-only fallback. Each keychain operation is a QtKeychain job that
 * run_job waits for in a local event loop with a timeout.
 */
#include "config/credentials.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <map>
#include <mutex>
#include <type_traits>

namespace corvalith::config {
namespace {

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString error_text;
    QString text;
};

// Starts a QtKeychain job and waits for it in a local event loop, then deletes it. A job that outlives the wait (a
// keyring prompt left open past the timeout) deletes itself whenever it finishes.
template <typename Job> JobOutcome run_job(Job* job, int timeout_ms)
{
    JobOutcome outcome;
    bool done = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The loop is the context of this connection. Once run_job returns and the loop is gone, a
    // late finish no longer reaches these captured locals.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job*) {
        done = true;
        outcome.error = job->error();
        outcome.error_text = job->errorString();
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            outcome.text = job->textData();
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Auto-delete is off while waiting, so the job's error and text can still be read after it
    // finishes.
    job->setAutoDelete(false);
    job->start();
    timer.start(timeout_ms);
    // If the job already finished during start(), the loop is not entered.
    if (!done)
        loop.exec();
    if (done) {
        delete job;
    } else {
        job->setAutoDelete(true);
        // The message counts whole seconds: the default 60000 ms reads "60 seconds".
        throw CredentialStoreError("the credential store did not answer within " + std::to_string(timeout_ms / 1000) +
                                   " seconds");
    }
    return outcome;
}

void require_application()
{
    if (!QCoreApplication::instance())
        throw CredentialStoreError("the credential store needs a running Qt application");
}

std::string describe(const JobOutcome& outcome)
{
    const std::string text = outcome.error_text.toStdString();
    // Uses the numeric error code when QtKeychain gives no message.
    return text.empty() ? "credential store error " + std::to_string(static_cast<int>(outcome.error)) : text;
}

// Secrets of this process: the store, what it has answered so far, and whether it still answers.
struct Session {
    std::mutex mutex;
    std::unique_ptr<CredentialStore> store;
    std::map<std::string, std::string> known;
    // Only set_credential_store turns MEMORY_ONLY back. While MEMORY_ONLY holds, the store is not
    // asked.
    CredentialStatus::Kind kind = CredentialStatus::Kind::NOT_USED;
    std::string reason;

    CredentialStore& active_store()
    {
        // The system store is made on first use, and again after set_credential_store(nullptr).
        if (!store)
            store = std::make_unique<KeychainCredentialStore>();
        return *store;
    }

    void fall_back(const std::string& why)
    {
        kind = CredentialStatus::Kind::MEMORY_ONLY;
        reason = why;
    }
};

Session& session()
{
    static Session instance;
    return instance;
}

// Key used only to find out whether the store answers; it is read, never written.
constexpr const char* PROBE_KEY = "corvalith-availability-check";

} // namespace

KeychainCredentialStore::KeychainCredentialStore(std::string service, int timeout_ms)
    : _service(std::move(service)), _timeout_ms(timeout_ms)
{
}

std::optional<std::string> KeychainCredentialStore::read(const std::string& key)
{
    require_application();
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(_service));
    job->setKey(QString::fromStdString(key));
    const JobOutcome outcome = run_job(job, _timeout_ms);
    // A missing entry is an answer, not a failure, so the store stays in use.
    if (outcome.error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw CredentialStoreError(describe(outcome));
    return outcome.text.toStdString();
}

void KeychainCredentialStore::write(const std::string& key, const std::string& value)
{
    require_application();
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(_service));
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(value));
    const JobOutcome outcome = run_job(job, _timeout_ms);
    if (outcome.error != QKeychain::NoError)
        throw CredentialStoreError(describe(outcome));
}

void KeychainCredentialStore::remove(const std::string& key)
{
    require_application();
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(_service));
    job->setKey(QString::fromStdString(key));
    const JobOutcome outcome = run_job(job, _timeout_ms);
    // Deleting a key that has no entry counts as success.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw CredentialStoreError(describe(outcome));
}

std::string read_credential(const std::string& key)
{
    Session& s = session();
    const std::lock_guard lock(s.mutex);
    // The map is checked first, so the store is read at most once for each key in a session.
    if (const auto it = s.known.find(key); it != s.known.end())
        return it->second;
    std::string value;
    if (s.kind != CredentialStatus::Kind::MEMORY_ONLY) {
        try {
            value = s.active_store().read(key).value_or("");
            s.kind = CredentialStatus::Kind::SYSTEM;
        } catch (const std::exception& e) {
            s.fall_back(e.what());
        }
    }
    // The empty text from a missing entry or a failed read is remembered too, so the store is not
    // asked again.
    s.known[key] = value;
    return value;
}

void write_credential(const std::string& key, const std::string& value)
{
    Session& s = session();
    const std::lock_guard lock(s.mutex);
    // An unchanged value needs no round trip to the keychain.
    if (const auto it = s.known.find(key); it != s.known.end() && it->second == value)
        return;
    // Memory is updated before the store is tried, so the value survives a store failure.
    s.known[key] = value;
    if (s.kind == CredentialStatus::Kind::MEMORY_ONLY)
        return;
    try {
        if (value.empty())
            s.active_store().remove(key);
        else
            s.active_store().write(key, value);
        s.kind = CredentialStatus::Kind::SYSTEM;
    } catch (const std::exception& e) {
        s.fall_back(e.what());
    }
}

CredentialStatus credential_status()
{
    Session& s = session();
    const std::lock_guard lock(s.mutex);
    if (s.kind == CredentialStatus::Kind::NOT_USED) {
        try {
            // Only whether the read throws matters. An absent probe entry still shows that the
            // store answers.
            s.active_store().read(PROBE_KEY);
            s.kind = CredentialStatus::Kind::SYSTEM;
        } catch (const std::exception& e) {
            s.fall_back(e.what());
        }
    }
    CredentialStatus status;
    status.kind = s.kind;
    switch (s.kind) {
    case CredentialStatus::Kind::SYSTEM:
        status.text = CREDENTIAL_STATUS_SYSTEM;
        break;
    case CredentialStatus::Kind::MEMORY_ONLY:
        status.text = CREDENTIAL_STATUS_MEMORY;
        status.reason = s.reason;
        break;
    case CredentialStatus::Kind::NOT_USED:
        status.text = CREDENTIAL_STATUS_NOT_USED;
        break;
    }
    return status;
}

void set_credential_store(std::unique_ptr<CredentialStore> store)
{
    Session& s = session();
    const std::lock_guard lock(s.mutex);
    s.store = std::move(store);
    // The cached values are forgotten, so the next read goes to the new store.
    s.known.clear();
    s.kind = CredentialStatus::Kind::NOT_USED;
    s.reason.clear();
}

} // namespace corvalith::config
