#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/cancel.h"

// Work on pool threads whose outcome comes back to an object's own thread, if that object still exists.
namespace corvalith::ui {

// What a job produced: its value, the message of its failure, or neither when it was cancelled.
template <typename T> struct Outcome {
    std::optional<T> value;
    QString error;
    bool cancelled = false;
};

// The address results are posted to. Its owner closes it in its destructor; a job that ends later finds it closed
// and drops its result, so no job ever posts to a destroyed object and no owner waits for a job.
class Mailbox
{
public:
    explicit Mailbox(QObject* owner) : _owner(owner) {}

    void close()
    {
        const std::lock_guard guard(_lock);
        _owner = nullptr;
    }

    template <typename Fn> void post(Fn&& deliver)
    {
        const std::lock_guard guard(_lock); // the owner cannot be destroyed while the event is posted
        if (_owner)
            QMetaObject::invokeMethod(_owner, std::forward<Fn>(deliver), Qt::QueuedConnection);
    }

private:
    std::mutex _lock;
    QObject* _owner;
};

// Runs `job()` on a pool thread and hands its Outcome to `done` on the mailbox owner's thread (a job that throws
// Cancelled hands over a cancelled outcome).
// Gives the calling thread a nice value of 10 (threads it starts afterwards inherit it); nothing where the system
// refuses.
void lower_this_thread_priority();

template <typename Job, typename Done> void run_on_pool(const std::shared_ptr<Mailbox>& mailbox, Job job, Done done)
{
    using T = std::invoke_result_t<Job&>;
    QThreadPool::globalInstance()->start([mailbox, job = std::move(job), done = std::move(done)]() mutable {
        auto outcome = std::make_shared<Outcome<T>>();
        try {
            outcome->value.emplace(job());
        } catch (const Cancelled&) {
            outcome->cancelled = true;
        } catch (const std::exception& e) {
            outcome->error = QString::fromUtf8(e.what());
        } catch (...) {
            outcome->error = QStringLiteral("Unexpected failure");
        }
        mailbox->post([done = std::move(done), outcome]() mutable { done(std::move(*outcome)); });
    });
}

// Runs `job()` on a thread of its own at a lower scheduling priority and returns what it returns (or throws what it
// throws). Threads the job starts inherit the priority, so a computation that keeps every core busy (the Monte Carlo
// passes) still leaves the window's thread its turn at once on a machine with few cores.
template <typename Job> auto at_background_priority(Job job) -> std::invoke_result_t<Job&>
{
    std::optional<std::invoke_result_t<Job&>> value;
    std::exception_ptr failure;
    std::thread runner([&] {
        lower_this_thread_priority();
        try {
            value.emplace(job());
        } catch (...) {
            failure = std::current_exception();
        }
    });
    runner.join();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}

// Drops `value` on a pool thread: freeing the last hold on a large schedule's documents takes long enough to be
// felt in the window.
template <typename T> void release_elsewhere(T value)
{
    if (value)
        QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { value = T{}; });
}

} // namespace corvalith::ui
