// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Thread.h"

#include <unistd.h>

#include "core/Log.h"
#include "core/Mutex.h"
#include "core/MutexLock.h"
#include "core/ThreadRoot.h"

namespace {

struct Registry {
    Mutex countLock;
    int count GUARDED_BY(countLock) = 0;
    int nextNumber GUARDED_BY(countLock) = 0;
    pthread_key_t currentKey;
    Thread* mainThread = nullptr;

    Registry() {
        nextNumber = static_cast<int>(::getpid());
        pthread_key_create(&currentKey, nullptr);
    }
};

Registry& registry() {
    static Registry* r = new Registry();  // never destroyed: threads may outlive static destruction
    return *r;
}

// The thread running the program entry gets its object before main().
struct MainThreadInit {
    MainThreadInit() {
        Registry& r = registry();
        r.mainThread = new Thread();
        pthread_setspecific(r.currentKey, r.mainThread);
    }
} mainThreadInit;

}  // namespace

Thread::Thread() : id_(pthread_self()) {
    Registry& r = registry();
    MutexLock guard(r.countLock);
    ++r.count;
    number_ = r.nextNumber++;
}

Thread::~Thread() {
    Registry& r = registry();
    MutexLock guard(r.countLock);
    --r.count;
}

int Thread::start() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_t handle;
    int rc = pthread_create(&handle, &attributes, &Thread::entry, this);
    pthread_attr_destroy(&attributes);
    // The local handle is used because the new thread may already have finished and deleted this
    // object.
    if (rc == 0) pthread_detach(handle);
    return rc;
}

void* Thread::entry(void* self) {
    auto* thread = static_cast<Thread*>(self);
    Registry& r = registry();
    pthread_setspecific(r.currentKey, thread);
    thread->id_ = pthread_self();
    int pid = static_cast<int>(::getpid());
    if (r.mainThread != nullptr && pid != r.mainThread->number_) thread->number_ = pid;
    // whatever run() throws ends this thread only
    if (std::optional<ThreadRoot::Failure> failure = ThreadRoot::run([thread] { thread->run(); }))
        log(1, failure->logLine());
    pthread_setspecific(r.currentKey, nullptr);
    delete thread;
    return nullptr;
}

Thread* Thread::currentThread() {
    Registry& r = registry();
    {
        MutexLock guard(r.countLock);
        if (r.count == 0) return nullptr;
    }
    return static_cast<Thread*>(pthread_getspecific(r.currentKey));
}

Thread* Thread::mainThread() {
    return registry().mainThread;
}

void Thread::afterFork(pid_t pid) {
    Registry& r = registry();
    {
        MutexLock guard(r.countLock);
        if (r.count != 1 || r.mainThread == nullptr || r.mainThread->number_ == pid) return;
    }
    delete r.mainThread;
    {
        MutexLock guard(r.countLock);
        r.nextNumber = static_cast<int>(pid);
    }
    r.mainThread = new Thread();
    pthread_setspecific(r.currentKey, r.mainThread);
}

int Thread::count() {
    Registry& r = registry();
    MutexLock guard(r.countLock);
    return r.count;
}
