/*
 * Keeps the diagram views in one table row per admission and view file name, and decodes what it
 * reads back. A store first writes the image as a 24-bit bitmap through a temporary file and reads
 * it back. Then, inside a transaction that serializes writers for the admission, it compares the
 * row's TransDate with the one the window showed, updates or inserts only on a match, and writes
 * an audit row before the commit. A load reads the picture either in pieces through the dialect's
 * value address or as one whole column. Every decode checks format, claimed size and truncation
 * before any pixels are allocated.
 */
#include "diagram/picturestore.h"

#include "audit/audittrail.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "startup/admissionlock.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

namespace ward::diagram {

namespace {
// kDatabase and kTableName stay separate because openValue takes database, table and column apart;
// kTable joins them for SQL text.
const QString kDatabase = QStringLiteral("patient_files");
const QString kTableName = QStringLiteral("tbpatientimage");
const QString kTable = kDatabase + u'.' + kTableName;
const QString kPictureColumn = QStringLiteral("PatImage");

// No view is anywhere near this; a picture claiming more is refused before it is decoded.
constexpr qint64 kMaxPicturePixels = 6000LL * 6000LL;

// Assembles `size` bytes starting at `at`, least significant first: bytes 54 and 1 read with size
// 2 give 54 + 256 = 310. Callers keep at + size within the 54 header bytes they read.
quint32 littleEndian(const QByteArray& bytes, int at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// Where the picture's bytes end once the zero bytes some writers pad it with are left off; -1
// when they cannot be read.
qint64 endBeforePadding(QIODevice& picture) {
    // Scans backwards in 4096-byte chunks, so memory stays bounded however long the zero run is.
    // Example: in a 10000-byte picture whose bytes from 5000 on are zero, the chunk 5904..10000 is
    // all zero, so end becomes 5904. In 1808..5904 the last non-zero byte is at 4999, giving 1808
    // + 3192 = 5000.
    constexpr qint64 kChunk = 4096;
    for (qint64 end = picture.size(); end > 0;) {
        const qint64 from = qMax<qint64>(0, end - kChunk);
        if (!picture.seek(from)) return -1;
        const QByteArray chunk = picture.read(end - from);
        if (chunk.size() != end - from) return -1;
        qsizetype last = chunk.size();
        while (last > 0 && chunk.at(last - 1) == '\0') --last;
        if (last > 0) return from + last;
        end = from;
    }
    // Every byte was zero: 0, which the JPEG check then refuses.
    return 0;
}

// The decoders fill a picture whose bytes end early with whatever they have, so a cut-off row
// would show as a damaged but plausible diagram. Both formats say where they end; check it.
bool isComplete(QIODevice& picture, const QByteArray& format) {
    const qint64 size = picture.size();
    if (format == "jpeg") {
        const qint64 end = endBeforePadding(picture);
        // end >= 4 turns away both an all-zero picture (0) and a failed read (-1) before any seek;
        // the last two bytes before the padding must be the JPEG end marker.
        return end >= 4 && picture.seek(end - 2) && picture.read(2) == QByteArray("\xFF\xD9", 2);
    }
    // The BMP path needs the first 54 bytes and refuses a picture shorter than that.
    constexpr int kHeaders = 54;
    if (!picture.seek(0)) return false;
    const QByteArray bytes = picture.read(kHeaders);
    if (bytes.size() < kHeaders) return false;
    // A declared file size larger than the bytes at hand means the end was cut off.
    const quint32 declaredSize = littleEndian(bytes, 2, 4);
    if (declaredSize > size) return false;
    // Only the two layouts with fixed-length rows get the row-by-row size check below.
    const quint32 compression = littleEndian(bytes, 30, 4);
    if (compression != 0 && compression != 3) return true; // run-length data: the declared size is the check
    const qint64 width = qint32(littleEndian(bytes, 18, 4));
    const qint64 height = qAbs(qint64(qint32(littleEndian(bytes, 22, 4))));
    const qint64 bitsPerPixel = littleEndian(bytes, 28, 2);
    // Rows are padded to whole 4-byte words: width 101 at 24 bits gives (2424 + 31) / 32 = 76
    // words, 304 bytes, one more than the 303 the pixels need.
    const qint64 stride = ((width * bitsPerPixel + 31) / 32) * 4;
    // The start offset read at byte 10 plus all rows must fit in the device; bytes beyond them are
    // allowed, and a negative height counts by its magnitude.
    return littleEndian(bytes, 10, 4) + stride * height <= size;
}

// One observer for the whole process, held in a function-local static; observeLoadSteps replaces
// it and load calls it only when one is set.
PictureStore::StepObserver& LoadObserver() {
    static PictureStore::StepObserver observer;
    return observer;
}

// The moment a store stamps its row with: now, but always later than the stamp it replaces, so two
// stores within one second (or from a workstation whose clock is behind) still differ.
QDateTime NextStamp(const PictureVersion& replaced) {
    // Fractions of a second are dropped before comparing. Example: replaced at 10:00:05 and now
    // 10:00:05.7 becomes 10:00:05, which is not later, so 10:00:06 is used.
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const QDateTime before = replaced.storedAt();
    return before.isValid() && now <= before ? before.addSecs(1) : now;
}

QString fileError(const QString& what, const QFileDevice& file) {
    return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(file.fileName()), file.errorString());
}
} // namespace

// A stamp the driver returns as a QDateTime is used as is; any other value is parsed as
// seconds-precision text, and text in another form gives an invalid QDateTime, which NextStamp
// then ignores.
QDateTime PictureVersion::storedAt() const {
    if (stamp.metaType().id() == QMetaType::QDateTime) return stamp.toDateTime();
    return QDateTime::fromString(stamp.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

InvalidPictureFile::InvalidPictureFile() : Error(ErrorNumber::BadFileFormat, QStringLiteral("Invalid Picture File!")) {}

PictureStore::PictureStore(const DbConnection& connection, QString temporaryFolder)
    : m_connection(connection), m_temporaryFolder(std::move(temporaryFolder)) {}

QByteArray PictureStore::writeBitmap(const QImage& image, const QString& fileName) const {
    // An empty folder is what PrepareTemporaryFolder returns for an empty base.
    if (m_temporaryFolder.isEmpty())
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("There is no private folder for temporary picture files."));
    // QTemporaryFile makes the file readable by its owner only and removes it when it goes.
    QTemporaryFile file(QDir(m_temporaryFolder).filePath(fileName + QStringLiteral("-XXXXXX.jpg")));
    if (!file.open())
        throw Error(ErrorNumber::FileNotFound, QStringLiteral("Cannot create a temporary picture file in %1: %2")
                                                   .arg(QDir::toNativeSeparators(m_temporaryFolder), file.errorString()));

    // Converting to RGB888 gives a 24-bit bitmap whatever format the view's image had.
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        throw Error(ErrorNumber::FileNotFound,
                    QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(file.fileName()), writer.errorString()));
    // Flushed first so the read-back through the same handle sees every byte written.
    if (!file.flush()) throw Error(ErrorNumber::FileNotFound, fileError(QStringLiteral("Cannot write"), file));

    // Decoding the file from its start proves the bytes decode before any row is touched; a
    // failure throws InvalidPictureFile.
    file.seek(0);
    QImageReader check(&file, "bmp");
    if (check.read().isNull()) throw InvalidPictureFile();

    file.seek(0);
    // These bytes, not the QImage, are what store writes; the file goes away when `file` leaves
    // scope.
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) throw Error(ErrorNumber::FileNotFound, fileError(QStringLiteral("Cannot read"), file));
    return bytes;
}

// Without a row the result is the default, stored false, which compares equal to the shown version
// of a view never stored.
PictureVersion PictureStore::readVersion(const QString& idNum, const QString& fileName) const {
    Statement query(m_connection,
                    QStringLiteral("select TransDate, DoctorID from %1 where IDNum = :idnum and FileName = :filename").arg(kTable));
    query.bind(QStringLiteral(":idnum"), idNum).bind(QStringLiteral(":filename"), fileName).exec();
    if (!query.next()) return {};
    return PictureVersion{true, query.value(0), query.text(1)};
}

PictureWrite PictureStore::store(const QImage& image, const QString& fileName, const PictureOwner& owner,
                                 const PictureVersion& shown) {
    // The bitmap is made before the transaction opens, so file work and its failures happen
    // outside it and leave the row as it was.
    const QByteArray bytes = writeBitmap(image, fileName);

    Transaction transaction(m_connection);
    // Serializing on the admission makes this read of the current version and the write below one
    // step against other stores and removes of the same admission.
    transaction.serializeWriters(AdmissionLockKey(owner.idNum));
    const PictureVersion current = readVersion(owner.idNum, fileName);
    // A mismatch, including a row that appeared or vanished since the window read it, returns the
    // current version unwritten.
    if (!(current == shown)) return {false, current};

    const SqlDialect& dialect = m_connection.dialect();
    const QString values = QStringLiteral(
        "HospNum = :hospnum, DoctorID = :doctorid, TransDate = :transdate, FileType = 'image/jpg', "
        "FileSize = 100, imgnote = 'Photo', PatImage = :patimage"); // FileSize: what the hospital's other modules expect
    // An existing row is updated only where TransDate still equals the shown stamp, a second guard
    // inside the statement itself; a missing row is inserted with the same fixed FileType,
    // FileSize and imgnote.
    Statement write(m_connection,
                    current.stored
                        ? QStringLiteral("update %1 set %2 where IDNum = :idnum and FileName = :filename and %3")
                              .arg(kTable, values, dialect.equalsOriginal(QStringLiteral("TransDate"), QStringLiteral(":shown"), shown.stamp))
                        : QStringLiteral("insert into %1 (HospNum, IDNum, DoctorID, TransDate, FileName, FileType, FileSize, "
                                         "imgnote, PatImage) values (:hospnum, :idnum, :doctorid, :transdate, :filename, "
                                         "'image/jpg', 100, 'Photo', :patimage)")
                              .arg(kTable));
    // The new stamp comes from `shown`, which equals `current` here, so it is later than the stamp
    // being replaced.
    write.bind(QStringLiteral(":hospnum"), owner.hospNum)
        .bind(QStringLiteral(":idnum"), owner.idNum)
        .bind(QStringLiteral(":doctorid"), owner.doctorId)
        .bind(QStringLiteral(":transdate"), dialect.dateTimeValue(NextStamp(shown)))
        .bind(QStringLiteral(":filename"), fileName)
        .bind(QStringLiteral(":patimage"), bytes);
    if (current.stored && !shown.stamp.isNull()) write.bind(QStringLiteral(":shown"), shown.stamp);
    write.exec();
    // Anything but exactly one changed row returns without a commit, with the version as it reads
    // now.
    if (write.rowsAffected() != 1) return {false, readVersion(owner.idNum, fileName)};

    // Read back so the caller holds the stamp in the form the database returns it, ready to
    // compare on the next store.
    const PictureVersion written = readVersion(owner.idNum, fileName);
    // The audit row is written before the commit, inside the same transaction as the picture.
    audit::Append(m_connection, {owner.doctorId, audit::Action::DiagramStored, owner.idNum, fileName});
    transaction.commit();
    return {true, written};
}

PictureWrite PictureStore::remove(const QString& idNum, const QString& fileName, const PictureVersion& shown,
                                  const QString& employeeCode) {
    Transaction transaction(m_connection);
    transaction.serializeWriters(AdmissionLockKey(idNum));
    const PictureVersion current = readVersion(idNum, fileName);
    // A view already gone counts as removed even when the window showed a stored row; the caller
    // gets the empty version.
    if (!current.stored) return {true, current};
    if (!(current == shown)) return {false, current};
    // The delete matches every row of the admission and view, not only the one whose stamp was
    // compared.
    Statement(m_connection, QStringLiteral("delete from %1 where IDNum = :idnum and FileName = :filename").arg(kTable))
        .bind(QStringLiteral(":idnum"), idNum)
        .bind(QStringLiteral(":filename"), fileName)
        .exec();
    audit::Append(m_connection, {employeeCode, audit::Action::DiagramDeleted, idNum, fileName});
    transaction.commit();
    return {true, {}};
}

void PictureStore::observeLoadSteps(StepObserver observer) { LoadObserver() = std::move(observer); }

std::optional<StoredPicture> PictureStore::load(const QString& idNum, const QString& fileName) {
    const SqlDialect& dialect = m_connection.dialect();
    const QString address = dialect.valueAddress();
    // A non-empty value address means the dialect can open the picture column as a device and read
    // it in pieces.
    if (!address.isEmpty()) {
        Statement row(m_connection,
                      QStringLiteral("select %2 from %1 where IDnum = :idnum and FileName = :filename").arg(kTable, address));
        row.bind(QStringLiteral(":idnum"), idNum).bind(QStringLiteral(":filename"), fileName).exec();
        if (!row.next()) return std::nullopt;
        // When openValue returns nothing, control falls through to the whole-row read below.
        if (const std::unique_ptr<QIODevice> picture =
                dialect.openValue(m_connection, kDatabase, kTableName, kPictureColumn, row.value(0).toLongLong())) {
            if (LoadObserver()) LoadObserver()("opened");
            // Read while the picture is open, the row is as stored with it.
            Statement version(m_connection, QStringLiteral("select FileName, TransDate, DoctorID from %1 where "
                                                           "%2 = :address and IDnum = :idnum and FileName = :filename")
                                                .arg(kTable, address));
            // The version query repeats the address together with admission and file name, so a
            // row deleted or replaced since the first select yields nothing and the picture just
            // opened is not returned with a wrong version.
            version.bind(QStringLiteral(":address"), row.value(0))
                .bind(QStringLiteral(":idnum"), idNum)
                .bind(QStringLiteral(":filename"), fileName)
                .exec();
            if (version.next())
                return StoredPicture{DecodeStoredPicture(*picture), version.text(0),
                                     PictureVersion{true, version.value(1), version.text(2)}};
        }
        // Removed or replaced since, or not to be read in pieces (no picture stored in it): read
        // whole.
    }
    // Picture and version come from one row here, so they always belong together.
    Statement query(m_connection, QStringLiteral("select %2, FileName, TransDate, DoctorID from %1 "
                                                 "where IDnum = :idnum and FileName = :filename")
                                      .arg(kTable, kPictureColumn));
    query.bind(QStringLiteral(":idnum"), idNum).bind(QStringLiteral(":filename"), fileName).exec();
    if (!query.next()) return std::nullopt;
    const QByteArray bytes = query.value(0).toByteArray();
    return StoredPicture{DecodeStoredPicture(bytes), query.text(1), PictureVersion{true, query.value(2), query.text(3)}};
}

// Wraps the bytes in a read-only QBuffer so both overloads share one set of checks.
QImage DecodeStoredPicture(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodeStoredPicture(buffer);
}

QImage DecodeStoredPicture(QIODevice& picture) {
    const auto unreadable = [](const QString& why) {
        return Error(ErrorNumber::BadFileFormat, QStringLiteral("The stored picture cannot be shown: %1").arg(why));
    };
    // The format comes from the bytes themselves, not from a file name or the stored FileType.
    const QByteArray format = QImageReader::imageFormat(&picture);
    if (format != "bmp" && format != "jpeg") throw unreadable(QStringLiteral("it is not a BMP or JPEG picture."));
    // Completeness is checked first because it moves the device, hence the seek back to 0; its
    // result is acted on only after the size checks, so an oversized picture reports its size.
    const bool complete = isComplete(picture, format);
    if (!picture.seek(0)) throw unreadable(picture.errorString());

    QImageReader reader(&picture, format);
    // Autodetection is off so the reader decodes with the format already checked.
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) throw unreadable(QStringLiteral("its size cannot be read."));
    // The claim is checked before any pixels are allocated: 6001 x 6000 = 36,006,000 exceeds
    // 36,000,000 and is refused, while 6000 x 6000 passes.
    if (qint64(size.width()) * size.height() > kMaxPicturePixels)
        throw unreadable(QStringLiteral("it claims %1 x %2 pixels.").arg(size.width()).arg(size.height()));
    if (!complete) throw unreadable(QStringLiteral("its bytes end before the picture does."));

    QImage decoded;
    if (!reader.read(&decoded)) throw unreadable(reader.errorString());
    return decoded;
}

// An empty base gives an empty path, which makes writeBitmap throw.
QString PrepareTemporaryFolder(const QString& base) {
    if (base.isEmpty()) return QString();
    const QString folder = QDir(base).filePath(QStringLiteral("temp"));
    // mkpath also succeeds on an existing folder, so its permissions are reset to owner-only each
    // time; the result of setPermissions is not checked.
    if (QDir().mkpath(folder)) QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

} // namespace ward::diagram
