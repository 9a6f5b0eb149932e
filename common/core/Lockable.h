#pragma once

#include <mutex>

namespace rurovaz {

// An abstract lock, so that code can hold "some lock" without knowing its kind.
class Lockable {
public:
    virtual ~Lockable() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// A lock over one in-process critical section.
class LocalMutex final : public Lockable {
public:
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Locks a Lockable for the lifetime of the holder.
class AutoLock {
public:
    explicit AutoLock(Lockable& lockable) : lockable_(lockable) { lockable_.lock(); }
    ~AutoLock() { lockable_.unlock(); }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    Lockable& lockable_;
};

}  // namespace rurovaz
