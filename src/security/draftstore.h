#pragma once

#include "security/draft.h"

#include <QString>
#include <functional>

namespace ward::security {

// The drafts on this workstation: one private folder per employee (0700) inside the drafts folder,
// one encrypted file per admission (0600), written whole or not at all. A file's name is a salted
// hash of the admission number, so the folder does not list which patients had drafts.
class DraftStore {
public:
    // $XDG_STATE_HOME/admission-record/drafts, beside the program's log.
    static QString defaultFolder();

    explicit DraftStore(QString folder = defaultFolder());
    const QString& folder() const { return m_folder; }

    // Empty when the employee has no key this run.
    QString pathOf(const QString& employeeCode, const QString& admission) const;

    bool write(const Draft& draft) const;
    enum class Found { None, Opened, Unreadable };
    Found read(const QString& employeeCode, const QString& admission, Draft& draft) const;
    void remove(const QString& employeeCode, const QString& admission) const;
    // An unreadable draft is moved out of the way (it is told once and removed with age).
    void setAside(const QString& employeeCode, const QString& admission) const;
    // Every employee's drafts (and those set aside) last written more than `days` days ago.
    int removeOlderThan(int days) const;

    // Drafts are encrypted and written one after another on a thread of their own, never on the
    // window's; what is posted later is done later.
    static void post(std::function<void()> work);
    static void waitForPosted();

private:
    QString m_folder;
};

} // namespace ward::security
