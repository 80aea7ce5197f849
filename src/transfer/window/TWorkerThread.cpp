#include "TWorkerThread.h"

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <thread>

bool TWorkerThread::OnWorker() const { return running_.load() && QThread::currentThread() != thread(); }

void TWorkerThread::Run(const TTask& work) {
    QEventLoop loop;
    std::exception_ptr raised;
    running_ = true;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            raised = std::current_exception();
        }
        // Queued, so it quits the loop even when the work ends before the loop starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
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

void TWorkerThread::Call(const TTask& task) {
    if (!OnWorker()) {
        if (!running_.load()) RunPosted();
        return task();
    }
    // The worker waits here, so the posted tasks are the GUI thread's meanwhile.
    QMetaObject::invokeMethod(
        this,
        [&] {
            inCall_ = true;
            ++calls_;
            RunPosted();
            task();
            inCall_ = false;
        },
        Qt::BlockingQueuedConnection);
    std::unique_lock<std::mutex> lock(mutex_);
    resumed_.wait(lock, [this] { return !paused_; });
}

void TWorkerThread::Pause() {
    const std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

void TWorkerThread::Resume() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    resumed_.notify_all();
}
