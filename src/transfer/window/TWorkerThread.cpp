#include "TWorkerThread.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

namespace {

// Asked before every row: the worker's own flag, not the GUI thread's data.
thread_local const TWorkerThread* currentWork = nullptr;

}  // namespace

bool TWorkerThread::OnWorker() const { return currentWork == this; }

void TWorkerThread::Keep(TKept& kept) { kept_.push_back(&kept); }

void TWorkerThread::Forget(TKept& kept) { kept_.erase(std::remove(kept_.begin(), kept_.end(), &kept), kept_.end()); }

void TWorkerThread::PostKept() {
    for (TKept* kept : kept_) kept->PostKept();
}

void TWorkerThread::Run(const TTask& work) {
    QEventLoop loop;
    std::exception_ptr raised;
    running_ = true;
    std::thread worker([&] {
        currentWork = this;
        try {
            work();
        } catch (...) {
            raised = std::current_exception();
        }
        PostKept();
        currentWork = nullptr;
        // Queued, so it quits the loop even when the work ends before the loop starts.
        QMetaObject::invokeMethod(
            this,
            [this, &loop] {
                if (parkWait_) parkWait_->quit();
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    running_ = false;
    RunPosted();
    if (raised) std::rethrow_exception(raised);
}

void TWorkerThread::RunPosted() {
    std::vector<TTask> tasks;
    tasks.swap(posted_);
    for (const TTask& task : tasks) task();
}

void TWorkerThread::Post(TTask task) {
    if (!OnWorker()) return task();
    posted_.push_back(std::move(task));
}

void TWorkerThread::Hand() {
    // Elsewhere Post has run every task already.
    if (!OnWorker()) return;
    PostKept();
    if (posted_.empty()) return;
    auto tasks = std::make_shared<std::vector<TTask>>();
    tasks->swap(posted_);
    // Queued to this object as a Call's tasks are, so they keep their order.
    QMetaObject::invokeMethod(
        this,
        [tasks] {
            for (const TTask& task : *tasks) task();
        },
        Qt::QueuedConnection);
}

void TWorkerThread::Call(const TTask& task) {
    if (!OnWorker()) {
        if (!running_.load()) RunPosted();
        return task();
    }
    PostKept();
    // The worker waits here, so the posted tasks are the GUI thread's meanwhile.
    QMetaObject::invokeMethod(
        this,
        [&] {
            inCall_ = true;
            ++calls_;
            RunPosted();
            task();
            inCall_ = false;
            if (parkWait_) parkWait_->quit();
        },
        Qt::BlockingQueuedConnection);
    std::unique_lock<std::mutex> lock(mutex_);
    resumed_.wait(lock, [this] { return !paused_; });
}

void TWorkerThread::Pause() {
    const std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

bool TWorkerThread::Park(int timeoutMs) {
    Pause();
    if (!running_.load() || inCall_) return true;
    const quint64 calls = calls_;
    QEventLoop wait;
    QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
    parkWait_ = &wait;
    callWanted_ = true;
    // A click meanwhile would ask again.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    callWanted_ = false;
    parkWait_ = nullptr;
    return calls_ != calls;
}

void TWorkerThread::Resume() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    resumed_.notify_all();
}
