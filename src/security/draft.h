#pragma once

#include "security/draftkeys.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace ward::security {

// One box of a window as the draft keeps it: its control name, its caption and its text.
struct DraftEntry {
    QString name;
    QString caption;
    QString text;
    bool operator==(const DraftEntry&) const = default;
};

// A view of the anatomical diagram drawn on and not stored, by its stored name ("ER_side").
struct DraftView {
    QString name;
    QImage image;
};

// What one employee had typed into one admission and not saved.
struct Draft {
    QString employeeCode;
    QString admission;
    QDateTime writtenAt;   // UTC
    QString loadedStamp;   // who last saved the admission, as the window showed it when loaded
    QList<DraftEntry> entries;
    QList<DraftView> views;
};

// The draft encrypted with its employee's key (XChaCha20-Poly1305); the employee code and the
// admission are bound to it, so a file copied under another name does not open.
QByteArray SealDraft(const Draft& draft, const DraftKey& key);
// Nothing when the bytes are damaged, belong to another employee or admission, or the key differs.
std::optional<Draft> OpenDraft(const QByteArray& sealed, const QString& employeeCode, const QString& admission,
                               const DraftKey& key);

} // namespace ward::security
