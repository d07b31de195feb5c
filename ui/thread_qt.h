#pragma once
// A worker thread for work that runs Qt's event loop or Qt Network off the interface thread.
// Qt starts and ends it itself, so the thread's event dispatcher is made and destroyed inside
// the thread's run, not in the system's thread-exit clean-up, where GLib's data for the thread
// may already be gone (GLib then reports a failed assertion on standard error).
// Used like std::thread: one body, joined by its owner before the owner goes.
#include <QThread>

#include <cerrno>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

namespace ui {

class ThreadQt {
public:
    ThreadQt() = default;
    // Starts `corpo` on a new thread; throws std::system_error when no thread can be made.
    // The body must not let an exception out.
    explicit ThreadQt(std::function<void()> corpo) : t_(QThread::create(std::move(corpo))) {
        t_->start();
        if (!t_->isRunning() && !t_->isFinished()) {
            t_.reset();
            throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread");
        }
    }
    ThreadQt(ThreadQt&&) noexcept = default;
    ThreadQt& operator=(ThreadQt&& outro) noexcept {
        join();
        t_ = std::move(outro.t_);
        return *this;
    }
    ThreadQt(const ThreadQt&) = delete;
    ThreadQt& operator=(const ThreadQt&) = delete;
    // A QThread destroyed while it runs aborts the program: an owner that forgot to join waits.
    ~ThreadQt() { join(); }

    bool joinable() const { return static_cast<bool>(t_); }
    void join() {
        if (t_) {
            t_->wait();
            t_.reset();
        }
    }

private:
    std::unique_ptr<QThread> t_;
};

}  // namespace ui
