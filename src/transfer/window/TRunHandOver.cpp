/*
 * Lets the worker wait for the window's thread, hand tasks over without waiting, or go straight
 * on.
 */
#include "TRunHandOver.h"

void TRunHandOver::LetThrough() {
    if (due_ || worker_.CallWanted() || !waited_.isValid() || waited_.hasExpired(WaitEveryMs)) return Wait();
    if (!handed_.hasExpired(EveryMs)) return;
    worker_.Hand();
    handed_.start();
}

void TRunHandOver::Wait() {
    due_ = false;
    worker_.Call(task_);
    waited_.start();
    handed_.start();
}
