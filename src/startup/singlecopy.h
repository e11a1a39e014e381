#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace ward {

// Keeps a second copy of the program from running for the same user: a lock file in the user's
// private runtime folder. A lock left behind by a crashed copy is taken over.
class SingleCopyLock {
public:
    // The lock file every copy of this user competes for.
    static QString defaultLockPath();

    // True when this copy now holds the lock; false when another running copy holds it.
    bool acquire(const QString& lockPath = defaultLockPath());
    void release();
    bool isHeld() const { return m_lock != nullptr; }

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace ward
