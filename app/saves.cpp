// Saves made away from the frames: what is saved is copied as the key is pressed, and
// encoded and written on a worker thread, one save after another in the order asked. Where
// there are no threads (the page), each is made as it is asked for.
#include <system_error>
#include <utility>

#include "app.h"

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define NOISELIFE_SAVES_ON_A_THREAD 1
#endif

Saves::~Saves() {
    Finish();
}

bool Saves::Ask(Job job) {
#if defined(NOISELIFE_SAVES_ON_A_THREAD)
    std::unique_lock lock(guard);
    if (waiting.size() >= mostWaiting) return false;
    waiting.push_back(std::move(job));
    if (working) return true;
    working = true;
    lock.unlock();
    if (worker.joinable()) worker.join();  // the last one, which has ended or is about to
    try {
        worker = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        Work();  // no thread to be had: made here, as the page makes them
    }
#else
    Done done = Make(job);
    finished.push_back(std::move(done));
#endif
    return true;
}

Saves::Done Saves::Make(Job& job) {
    Done done;
    done.what = job.what;
    std::string bytes = job.encode();
    done.folder = job.files != nullptr ? job.files->PicturesFolder() : "";
    done.why = "this program cannot reach files here";
    if (bytes.empty()) done.why = "it could not be encoded";
    else if (job.files != nullptr) done.saved = job.files->WriteNew(done.folder, job.name, job.extension, bytes, done.path, done.why);
    return done;
}

void Saves::Work() {
    for (std::unique_lock lock(guard);;) {
        if (waiting.empty()) {
            working = false;
            return;
        }
        Job job = std::move(waiting.front());
        waiting.pop_front();
        lock.unlock();
        Done done = Make(job);
        job = Job{};  // what was copied for it goes as soon as it is written
        lock.lock();
        finished.push_back(std::move(done));
    }
}

bool Saves::Take(Done& done) {
    std::lock_guard lock(guard);
    if (finished.empty()) return false;
    done = std::move(finished.front());
    finished.pop_front();
    return true;
}

void Saves::Finish() {
    if (worker.joinable()) {
        // The worker ends once nothing waits, and nothing is asked meanwhile.
        worker.join();
    }
}
