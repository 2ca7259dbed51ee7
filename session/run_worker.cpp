#include "session/run_worker.h"

#include <exception>

RunWorker::~RunWorker() {
    AskStop();
    Wait();
}

void RunWorker::Start(Read read, Done done) {
    Wait();
    gate_.Open();
    thread_ = std::thread([this, read = std::move(read), done = std::move(done)] {
        Outcome outcome;
        try {
            outcome.failure = read(gate_);
        } catch (const Stopped&) {
            // A stopped file ends as its end would: the decoder's open page is handled.
            gate_.EndOfInput();
            outcome.stopped = true;
        } catch (const std::exception& error) {
            outcome.failure = error.what();
        }
        done(outcome);
    });
}

void RunWorker::Wait() {
    if (thread_.joinable()) thread_.join();
}
