#pragma once

#include "base/error.h"
#include "db/connection.h"

#include <QByteArray>
#include <QImage>
#include <QString>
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

struct StoredPicture {
    QImage picture;
    QString fileName; // as the row spells it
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

    // Writes `image` as a 24-bit bitmap into the first row of the admission and view, or a new row.
    // Throws InvalidPictureFile or ward::Error; on failure the row stays as it was.
    void store(const QImage& image, const QString& fileName, const PictureOwner& owner);

    // Deletes every row of the admission and view. Throws ward::Error.
    void remove(const QString& idNum, const QString& fileName);

    // The first stored picture of the admission and view; nothing when none is stored. Throws
    // ward::Error when the row cannot be read or holds no readable picture.
    std::optional<StoredPicture> load(const QString& idNum, const QString& fileName);

private:
    QByteArray writeBitmap(const QImage& image, const QString& fileName) const;

    const DbConnection& m_connection;
    QString m_temporaryFolder;
};

// Decodes stored picture bytes (BMP or JPEG). A damaged, truncated or oversized picture throws
// ward::Error instead of allocating or crashing.
QImage DecodeStoredPicture(const QByteArray& bytes);

// Creates the private temporary folder under `base` (mode 0700); returns its path. Failures are
// left for the store to report.
QString PrepareTemporaryFolder(const QString& base);

} // namespace ward::diagram
