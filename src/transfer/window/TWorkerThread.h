#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class QEventLoop;

// One piece of work on a thread of its own while the window's (GUI) thread
// goes on with its events, so that the window repaints and takes a click
// while the work waits on a database:
//   1. Run(work) starts the thread, processes events until the work has
//      ended and rethrows what it raised;
//   2. the work never touches a widget: Post queues a task for the GUI
//      thread, Call runs the queued tasks and then its own there and waits
//      for them (a question, a message box, a look at the window's state),
//      Hand sends the queued tasks there without waiting (they run in
//      order, before those of a later Hand or Call);
//   3. while Paused (a question of the window's own is open) the work waits
//      at its next Call until Resume; Park also asks the work for that Call
//      now (CallWanted, read by the work between its steps) and waits for it.
// On the GUI thread, and while no work runs, Post and Call run the task at
// once. InCall tells the GUI thread that the work waits on a Call now, so it
// is between statements, not in one.
//
// What the work tells before every row and the GUI thread shows only the
// newest of (the row in progress, the status text) is a TKept: a post per
// row would cost more than the row, so it is kept on the worker's side and
// posted once at each Hand and Call, after the tasks posted before, and at
// the work's end.
class TWorkerThread : public QObject {
public:
    using TTask = std::function<void()>;

    class TKept {
    public:
        virtual ~TKept() = default;
        // The worker's: Posts the newest value kept since the last time, if any.
        virtual void PostKept() = 0;
    };

    void Run(const TTask& work);
    void Post(TTask task);
    void Call(const TTask& task);
    void Hand();
    // While no work runs.
    void Keep(TKept& kept);
    void Forget(TKept& kept);
    // On the work's own thread, where posts wait for the GUI thread.
    bool OnWorker() const;

    bool Running() const { return running_.load(); }
    bool InCall() const { return inCall_; }
    quint64 Calls() const { return calls_; }  // the work's Calls so far (GUI thread)
    void Pause();
    // Pauses, and waits (taking the events but the user's) until the work
    // stops at a Call, at most timeoutMs: true once it waits there.
    bool Park(int timeoutMs);
    void Resume();
    // The work's: the GUI thread waits in Park for its next Call.
    bool CallWanted() const { return callWanted_.load(std::memory_order_relaxed); }

private:
    void RunPosted();
    void PostKept();

    std::atomic<bool> running_ = false;
    std::atomic<bool> callWanted_ = false;
    QEventLoop* parkWait_ = nullptr;  // GUI thread only: Park's, until a Call or the work's end
    bool inCall_ = false;             // GUI thread only
    quint64 calls_ = 0;               // GUI thread only
    std::vector<TTask> posted_;       // the worker's until a Call or Hand hands them over
    std::vector<TKept*> kept_;
    std::mutex mutex_;
    std::condition_variable resumed_;
    bool paused_ = false;
};
