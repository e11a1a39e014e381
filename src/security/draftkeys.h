#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace ward::security {

// The key of an employee's drafts: derived from her password (Argon2id) with a random salt kept in
// her drafts folder, so that a draft opens only with her password. Kept in memory for the run,
// never written anywhere.
using DraftKey = std::array<unsigned char, 32>;

class DraftKeys {
public:
    // Derives and keeps `employeeCode`'s key; the salt is made on first use. False when the salt
    // cannot be read or written (drafts are then not kept for her).
    static bool derive(const QString& draftFolder, const QString& employeeCode, const QString& password);
    static std::optional<DraftKey> keyOf(const QString& employeeCode);
    // The salt (not secret) that also names her draft files.
    static QByteArray saltOf(const QString& employeeCode);
    static void forgetAll();

    // The folder of one employee's drafts inside the drafts folder.
    static QString employeeFolder(const QString& draftFolder, const QString& employeeCode);
};

} // namespace ward::security
