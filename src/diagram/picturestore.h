#pragma once

#include "base/error.h"
#include "db/connection.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace ward::diagram {

// The two stored views of an admission's diagram.
inline const QString kFrontBackFile = QStringLiteral("ER_frontback");
inline const QString kSideFile = QStringLiteral("ER_side");

// The bitmap written for a view did not read back as a picture.
class InvalidPictureFile : public Error {
public:
    InvalidPictureFile();
};

// Which stored state of a view a window shows: nothing stored, or the row with this TransDate.
// Every store gives the row a newer TransDate, so a row another workstation stored since never
// compares equal to the one the window read.
struct PictureVersion {
    bool stored = false;
    QVariant stamp;   // TransDate as the database gives it
    QString storedBy; // DoctorID
    QDateTime storedAt() const;
    bool operator==(const PictureVersion& other) const { return stored == other.stored && stamp == other.stamp; }
};

struct StoredPicture {
    QImage picture;
    QString fileName; // as the row spells it
    PictureVersion version;
};

// A store or delete that compares with what the window showed first. Not written: another
// workstation changed the view since, and `current` is what it left.
struct PictureWrite {
    bool written = false;
    PictureVersion current; // after the write, or the other workstation's
};

// Who stores which view of which admission.
struct PictureOwner {
    QString idNum;
    QString hospNum;
    QString doctorId;
};

// The diagram's pictures in patient_files.tbpatientimage, one row per admission and view. The
// bitmap passes through a private temporary file on its way in, which is always removed again.
class PictureStore {
public:
    // `temporaryFolder` must be private to the user (C5); the store fails when it cannot write there.
    PictureStore(const DbConnection& connection, QString temporaryFolder);

    // Writes `image` as a 24-bit bitmap into the row of the admission and view, or a new row, when
    // the row is still as `shown`; the old picture is never read. Its audit row is written in the
    // same transaction. Throws InvalidPictureFile or ward::Error; on failure or a conflict the row
    // stays as it was.
    PictureWrite store(const QImage& image, const QString& fileName, const PictureOwner& owner,
                       const PictureVersion& shown);

    // Deletes the rows of the admission and view when they are still as `shown` (a row already gone
    // counts as deleted), with an audit row by `employeeCode` in the same transaction. Throws
    // ward::Error.
    PictureWrite remove(const QString& idNum, const QString& fileName, const PictureVersion& shown,
                        const QString& employeeCode);

    // The first stored picture of the admission and view; nothing when none is stored. Throws
    // ward::Error when the row cannot be read or holds no readable picture.
    std::optional<StoredPicture> load(const QString& idNum, const QString& fileName);

    // A seam for tests that make a store come between the steps of a load: called with "opened"
    // once the picture is open for reading and before its version is read. May be called from
    // any thread.
    using StepObserver = std::function<void(const char* step)>;
    static void observeLoadSteps(StepObserver observer);

private:
    PictureVersion readVersion(const QString& idNum, const QString& fileName) const;
    QByteArray writeBitmap(const QImage& image, const QString& fileName) const;

    const DbConnection& m_connection;
    QString m_temporaryFolder;
};

// Decodes a stored picture (BMP or JPEG), its bytes or a device open for reading them. A damaged,
// truncated or oversized picture throws ward::Error instead of allocating or crashing.
QImage DecodeStoredPicture(const QByteArray& bytes);
QImage DecodeStoredPicture(QIODevice& picture);

// Creates the private temporary folder under `base` (mode 0700); returns its path. Failures are
// left for the store to report.
QString PrepareTemporaryFolder(const QString& base);

} // namespace ward::diagram
