// How values travel to and from the database on both backends: every kind of value comes back as
// it was written, text the databases cannot hold back is changed the same way on both before it
// is stored, placeholders are found only where they are placeholders, and each statement is
// prepared once per connection. Dates and times read back are written as the workstation's locale
// writes them, with the whole year and the seconds.

#include "base/datetimetext.h"
#include "base/error.h"
#include "db/placeholders.h"
#include "db/recordset.h"
#include "db/statement.h"
#include "db/values.h"
#include "datelocale.h"
#include "testhospital.h"

#include <QRandomGenerator>
#include <QTest>

using ward::test::Backend;
using ward::test::TestHospital;

namespace {

// A file-scope object that lives for the whole run. storedDateTimeText passes no locale, and its
// expected texts are in the en_US form.
const ward::test::DateLocale kDates("en_US");

// Chooses how valuesComeBackAsWritten compares the value it reads back. Null also skips looking
// the row up again by that value.
enum class Kind { Text, Bytes, Number, DateTime, Null };

// Every byte value from 0 to 255 appears once, including NUL and bytes that are not valid UTF-8 on
// their own. A bytes column that passed through text would not give them back unchanged.
QByteArray everyByte() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes.append(char(i));
    return bytes;
}

// Two MiB of pseudo-random bytes. The fixed seed gives the same bytes on every run. The buffer's
// size is a multiple of 4, so filling size/4 32-bit words, 524288 of them, covers every byte.
QByteArray picture() {
    QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// Accepts either form a backend gives back: a QDateTime, or text in the yyyy-MM-dd HH:mm:ss
// pattern. Text in any other pattern gives an invalid QDateTime, so the comparison that uses it
// fails.
QDateTime asDateTime(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
    return QDateTime::fromString(value.toString(), u"yyyy-MM-dd HH:mm:ss"_qs);
}

} // namespace

// Kind must be registered as a metatype before it can be a QTest column and be read with QFETCH.
Q_DECLARE_METATYPE(Kind)

class TestDbValues : public QObject {
    Q_OBJECT

private slots:
    void dateTimeText_data();
    void dateTimeText();
    void storedDateTimeText_data();
    void storedDateTimeText();
    void storableText_data();
    void storableText();
    void placeholders_data();
    void placeholders();
    void valuesComeBackAsWritten_data();
    void valuesComeBackAsWritten();
    void textTheDatabaseCannotHoldIsLeftOutOnBothBackends_data() { ward::test::AddBackendRows(); }
    void textTheDatabaseCannotHoldIsLeftOutOnBothBackends();
    void storedUnreadableTextNeverBlocksAnUpdate_data();
    void storedUnreadableTextNeverBlocksAnUpdate();
    void statementsArePreparedOncePerConnection();
};

// Two readings a few seconds apart must read differently, and no year may lose its century. In
// the C locale the short formats carry both already: the locales that drop them are the test.
void TestDbValues::dateTimeText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    // en_US's short date format has a two-digit year and its short time format no seconds. The
    // expected text has the full 2021 and :07.
    QTest::newRow("en_US") << u"en_US"_qs << u"5/18/2021 2:44:07 PM"_qs << u"5/18/2021"_qs << u"2:44:07 PM"_qs;
    QTest::newRow("en_PH") << u"en_PH"_qs << u"5/18/2021 2:44:07 PM"_qs << u"5/18/2021"_qs << u"2:44:07 PM"_qs;
    QTest::newRow("de_DE") << u"de_DE"_qs << u"18.05.2021 14:44:07"_qs << u"18.05.2021"_qs << u"14:44:07"_qs;
    QTest::newRow("en_GB, whole year already") << u"en_GB"_qs << u"18/05/2021 14:44:07"_qs << u"18/05/2021"_qs << u"14:44:07"_qs;
    // The Finnish time uses dots between hours, minutes and seconds, and the seconds must still be
    // there.
    QTest::newRow("fi_FI, seconds after a dot") << u"fi_FI"_qs << u"18.5.2021 14.44.07"_qs << u"18.5.2021"_qs << u"14.44.07"_qs;
    // This row and the Bulgarian one keep the locale's own layout around the numbers. The expected
    // texts are written with their original escapes.
    QTest::newRow("ko_KR, AM/PM first") << u"ko_KR"_qs << u"2021. 5. 18. \uC624\uD6C4 2:44:07"_qs << u"2021. 5. 18."_qs
                                        << u"\uC624\uD6C4 2:44:07"_qs;
    QTest::newRow("bg_BG, quoted words kept") << u"bg_BG"_qs << u"18.05.2021 \u0433. 14:44:07 \u0447."_qs
                                              << u"18.05.2021 \u0433."_qs << u"14:44:07 \u0447."_qs;
    QTest::newRow("C") << u"C"_qs << u"18 May 2021 14:44:07"_qs << u"18 May 2021"_qs << u"14:44:07"_qs;
}

void TestDbValues::dateTimeText() {
    QFETCH(QString, locale);
    QFETCH(QString, dateTime);
    QFETCH(QString, date);
    QFETCH(QString, time);
    const QLocale workstation(locale);
    const QDateTime when(QDate(2021, 5, 18), QTime(14, 44, 7));
    // The expected texts use ordinary spaces. Each result passes through ward::test::PlainSpaces
    // before it is compared.
    QCOMPARE(ward::test::PlainSpaces(ward::DateTimeText(when, workstation)), dateTime);
    QCOMPARE(ward::test::PlainSpaces(ward::DateText(when.date(), workstation)), date);
    QCOMPARE(ward::test::PlainSpaces(ward::TimeText(when.time(), workstation)), time);
    // Read back by the same formats, the text gives the same moment again.
    QCOMPARE(workstation.toDateTime(ward::DateTimeText(when, workstation),
                                    ward::DateFormatWithFullYear(workstation) + u' ' + ward::TimeFormatWithSeconds(workstation)),
             when);
}

// As either backend gives a date and time back: a date-time value, or text as SQLite keeps it.
void TestDbValues::storedDateTimeText_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    const QDateTime when(QDate(2026, 3, 14), QTime(8, 30, 5));
    QTest::newRow("date-time value") << QVariant(when) << u"3/14/2026 8:30:05 AM"_qs;
    QTest::newRow("SQLite text") << QVariant(u"2026-03-14 08:30:05"_qs) << u"3/14/2026 8:30:05 AM"_qs;
    // A typed but null date-time value gives a null QString, not a formatted text.
    QTest::newRow("NULL") << QVariant(QMetaType(QMetaType::QDateTime)) << QString();
    // Text that does not parse as a date is shown as it is.
    QTest::newRow("text that is no date") << QVariant(u"on arrival"_qs) << u"on arrival"_qs;
}

void TestDbValues::storedDateTimeText() {
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QCOMPARE(ward::test::PlainSpaces(ward::DateTimeText(stored)), shown);
}

// Removed: NUL, the noncharacters U+FDD0 to U+FDEF, the last two code points of every plane, and
// surrogates without a partner. Kept: valid surrogate pairs, U+FFFD, the code points just outside
// the removed range, and control characters other than NUL.
void TestDbValues::storableText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << u"Fever, 39.2 °C"_qs << u"Fever, 39.2 °C"_qs;
    QTest::newRow("empty") << u""_qs << u""_qs;
    QTest::newRow("NUL") << QString(u"a\0b"_qs) << u"ab"_qs;
    QTest::newRow("U+FFFE and U+FFFF") << u"a\uFFFEb\uFFFFc"_qs << u"abc"_qs;
    QTest::newRow("noncharacters U+FDD0..U+FDEF") << u"\uFDD0x\uFDEF"_qs << u"x"_qs;
    // U+1FFFE and U+10FFFF each take a surrogate pair in a QString, and the whole pair is removed.
    QTest::newRow("noncharacter beyond the first plane") << QString::fromUcs4(U"a\U0001FFFEb\U0010FFFF") << u"ab"_qs;
    QTest::newRow("lone high surrogate") << u"a"_qs + QChar(0xD83E) + u"b"_qs << u"ab"_qs;
    // A low surrogate at the very end has no partner before it, so it is removed too.
    QTest::newRow("lone low surrogate") << u"a"_qs + QChar(0xDD7A) << u"a"_qs;
    // U+FDCF and U+FDF0 sit just outside the noncharacter range and must survive, as must the
    // replacement character U+FFFD.
    QTest::newRow("pairs and neighbours kept") << QString::fromUcs4(U"\U0001FA7A \uFFFD \uFDCF \uFDF0 \uFFFD")
                                               << QString::fromUcs4(U"\U0001FA7A \uFFFD \uFDCF \uFDF0 \uFFFD");
    QTest::newRow("control characters kept") << u"a\tb\x01\x1f"_qs << u"a\tb\x01\x1f"_qs;
}

void TestDbValues::storableText() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(ward::StorableText(text), stored);
    // Cleaning the cleaned text again changes nothing, so text that is stored and then saved again
    // stays the same.
    QCOMPARE(ward::StorableText(stored), stored);
}

// names lists each placeholder once, in the order first seen. render replaces every occurrence
// with the text the callback returns for that name's index.
void TestDbValues::placeholders_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("rendered");
    QTest::newRow("two names, one used twice")
        << u"SELECT * FROM t WHERE a = :id OR b = :other OR c = :id"_qs << QStringList{u":id"_qs, u":other"_qs}
        << u"SELECT * FROM t WHERE a = $1 OR b = $2 OR c = $1"_qs;
    // Single-quoted text, double-quoted identifiers, line comments and block comments are skipped;
    // :no inside any of them stays as written.
    QTest::newRow("quoted text, quoted name, comments")
        << u"SELECT ':no', \"x:no\", a -- :no\n FROM t /* :no */ WHERE a = :yes"_qs << QStringList{u":yes"_qs}
        << u"SELECT ':no', \"x:no\", a -- :no\n FROM t /* :no */ WHERE a = $1"_qs;
    // Two apostrophes inside a quote are an escaped apostrophe, not the end of the text, so the
    // :no after them is still quoted.
    QTest::newRow("doubled quote stays inside") << u"SELECT 'it''s :no' || :yes"_qs << QStringList{u":yes"_qs}
                                                << u"SELECT 'it''s :no' || $1"_qs;
    // In SQL this reads E'\' :no'. Inside E-text, a backslash escapes the apostrophe, so the
    // string ends only at the second one.
    QTest::newRow("backslash escapes in E-text") << u"SELECT E'\\' :no', :yes"_qs << QStringList{u":yes"_qs}
                                                 << u"SELECT E'\\' :no', $1"_qs;
    // A name ends where :: begins, so :v::text gives $1::text, and a::int has no placeholder.
    QTest::newRow("cast is no placeholder") << u"SELECT :v::text, a::int"_qs << QStringList{u":v"_qs}
                                            << u"SELECT $1::text, a::int"_qs;
    // Both the tagged $body$ and the bare $$ forms quote their contents.
    QTest::newRow("dollar quoting") << u"CREATE FUNCTION f() AS $body$ SELECT :no $body$; SELECT $$:no$$, :yes"_qs
                                    << QStringList{u":yes"_qs}
                                    << u"CREATE FUNCTION f() AS $body$ SELECT :no $body$; SELECT $$:no$$, $1"_qs;
    QTest::newRow("names with digits and underscores") << u"VALUES (:v0,:v_10)"_qs << QStringList{u":v0"_qs, u":v_10"_qs}
                                                       << u"VALUES ($1,$2)"_qs;
    // A quote that never closes runs to the end of the text. Nothing after it counts as a
    // placeholder, and the text is left unchanged.
    QTest::newRow("unterminated quote") << u"SELECT ':no"_qs << QStringList{} << u"SELECT ':no"_qs;
}

void TestDbValues::placeholders() {
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QFETCH(QString, rendered);
    const ward::PlaceholderSql parsed(sql);
    QCOMPARE(parsed.names(), names);
    // Indexes start at 0, so the first distinct name becomes $1.
    QCOMPARE(parsed.render([](int name) { return u'$' + QString::number(name + 1); }), rendered);
}

void TestDbValues::valuesComeBackAsWritten_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<QString>("column");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariant>("value");
    const QList<std::tuple<const char*, QString, Kind, QVariant>> cases = {
        {"quotes and backslashes", u"imgnote"_qs, Kind::Text, u"O'Brien said \"no\" \\ E'\\n' \\x00"_qs},
        {"text that looks like SQL", u"imgnote"_qs, Kind::Text, u":id $1 ? -- not a comment /* */ ; DROP TABLE x"_qs},
        {"letters of every script", u"imgnote"_qs, Kind::Text, QString::fromUcs4(U"Ünïcödé 患者 Ελληνικά 🩺")},
        {"long text", u"imgnote"_qs, Kind::Text, QString(100'000, u'x')},
        {"empty text", u"imgnote"_qs, Kind::Text, u""_qs},
        {"every byte", u"PatImage"_qs, Kind::Bytes, everyByte()},
        {"a picture of 2 MB", u"PatImage"_qs, Kind::Bytes, picture()},
        {"zero", u"FileSize"_qs, Kind::Number, 0},
        {"negative", u"FileSize"_qs, Kind::Number, -1},
        {"largest", u"FileSize"_qs, Kind::Number, 2147483647},
        {"date and time", u"TransDate"_qs, Kind::DateTime, QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7))},
        {"null number", u"FileSize"_qs, Kind::Null, QVariant(QMetaType(QMetaType::Int))},
        {"null text", u"imgnote"_qs, Kind::Null, QVariant(QMetaType(QMetaType::QString))},
        {"null bytes", u"PatImage"_qs, Kind::Null, QVariant(QMetaType(QMetaType::QByteArray))},
    };
    // The same fourteen cases run on each backend, named like "sqlite every byte".
    for (const auto& [backendName, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}})
        for (const auto& [name, column, kind, value] : cases)
            QTest::newRow(QByteArray(backendName) + ' ' + name) << backend << column << kind << value;
}

void TestDbValues::valuesComeBackAsWritten() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(QString, column);
    QFETCH(Kind, kind);
    QFETCH(QVariant, value);
    TestHospital hospital(backend);
    const ward::SqlDialect& dialect = hospital.connection().dialect();
    const QString table = dialect.table(u"patient_files"_qs, u"tbpatientimage"_qs);
    // Dates are bound through the dialect, as the application binds them. Every other kind is
    // bound exactly as given.
    const QVariant bound = kind == Kind::DateTime ? dialect.dateTimeValue(value.toDateTime()) : value;
    // The column name is spliced into the SQL text because a name cannot be bound. Only the value
    // is a placeholder.
    ward::Statement(hospital.connection(), QStringLiteral("INSERT INTO %1 (IDNum, FileName, %2) VALUES ('A1', 'F', :v)").arg(table, column))
        .bind(u":v"_qs, bound)
        .exec();

    ward::Statement read(hospital.connection(), QStringLiteral("SELECT %2 FROM %1 WHERE IDNum = :id").arg(table, column));
    QVERIFY(read.bind(u":id"_qs, u"A1"_qs).exec().next());
    const QVariant back = read.value(0);
    switch (kind) {
    case Kind::Text: QCOMPARE(back.toString(), value.toString()); break;
    // The bytes are compared with == inside QVERIFY rather than QCOMPARE; a mismatch is reported
    // only as failed.
    case Kind::Bytes: QVERIFY(back.toByteArray() == value.toByteArray()); break;
    // Both sides are compared as 64-bit numbers, so the check does not depend on the integer type
    // each driver returns.
    case Kind::Number: QCOMPARE(back.toLongLong(), value.toLongLong()); break;
    case Kind::DateTime: QCOMPARE(asDateTime(back), value.toDateTime()); break;
    case Kind::Null: QVERIFY(back.isNull()); break;
    }

    // The value read back finds its row again: what an optimistic update compares with.
    if (kind != Kind::Null) {
        // The value is bound exactly as it was read back. This stands for the comparison an
        // optimistic update makes. In SQL, = never matches a NULL, which is why Null cases skip
        // this check.
        ward::Statement again(hospital.connection(), QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = :v").arg(table, column));
        QVERIFY(again.bind(u":v"_qs, back).exec().next());
        QCOMPARE(again.value(0).toInt(), 1);
    }
}

// A pasted U+FFFE once came back from SQLite as U+FFFD and blocked every later save of the row;
// NUL was refused by the server. Both backends now store and give back the same text.
void TestDbValues::textTheDatabaseCannotHoldIsLeftOutOnBothBackends() {
    WARD_FETCH_BACKEND(backend);
    TestHospital hospital(backend);
    const QString table = hospital.connection().dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
    // Tracing the removal: the NUL, U+FFFE, U+FFFF, U+FDD0, the lone U+D800 and U+1FFFF are
    // dropped. The blanks and the valid pair stay, which leaves "Fever", two blanks, "cough", a
    // blank and the pair.
    const QString typed = QString(u"Fever\0 \uFFFE\uFFFF\uFDD0 cough"_qs) + QChar(0xD800) + QString::fromUcs4(U" \U0001FFFF🩺");
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, ChiefComplaint) VALUES ('A1', :v)").arg(table), {{u":v"_qs, typed}});
    const QString stored = hospital.scalar(QStringLiteral("SELECT ChiefComplaint FROM %1").arg(table));
    QCOMPARE(stored, QString::fromUcs4(U"Fever  cough 🩺"));
    // The typed text, characters and all, still names the stored value.
    QCOMPARE(hospital.count(QStringLiteral("SELECT count(*) FROM %1 WHERE ChiefComplaint = :v").arg(table), {{u":v"_qs, typed}}), 1);
}

void TestDbValues::storedUnreadableTextNeverBlocksAnUpdate_data() {
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<bool>("changedMeanwhile");
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::SQLite}, std::pair{"postgresql", Backend::PostgreSQL}}) {
        QTest::addRow("%s: unchanged since read", name) << backend << false;
        QTest::addRow("%s: changed by another connection since read", name) << backend << true;
    }
}

// A row written before such characters were left out (or by another of the hospital's programs)
// still holds them, and the value read from it never equals it: the row stays open to updates,
// and a change another connection made since the read is still refused.
void TestDbValues::storedUnreadableTextNeverBlocksAnUpdate() {
    WARD_FETCH_BACKEND(backend);
    QFETCH(bool, changedMeanwhile);
    TestHospital hospital(backend);
    const QString table = hospital.connection().dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
    // (PostgreSQL refuses NUL in text: no program can have stored one there.)
    const QString unreadable = backend == Backend::SQLite ? u"'cough' || char(0, 65534, 65535)"_qs : u"U&'cough\\FFFE\\FFFF'"_qs;
    hospital.exec(QStringLiteral("INSERT INTO %1 (IDNum, ChiefComplaint, CourseWard) VALUES ('A1', %2, 'stable')").arg(table, unreadable));

    ward::RecordSet rows(hospital.connection(), table, {u"IDNum"_qs});
    // The read row's ChiefComplaint can never equal the stored one. The update has to work anyway.
    rows.open(QStringLiteral("SELECT * FROM %1 WHERE IDNum = 'A1'").arg(table));
    if (changedMeanwhile) {
        const auto other = hospital.openSecondConnection();
        // The other connection changes CourseWard between our read and our update.
        ward::Statement(*other, QStringLiteral("UPDATE %1 SET CourseWard = 'worse'").arg(table)).exec();
    }
    rows.setValue(u"ChiefComplaint"_qs, u"cough, worse at night"_qs);
    rows.setValue(u"CourseWard"_qs, u"improving"_qs);
    // Reads both columns as one text joined by '|', so one comparison covers the two values.
    const auto stored = [&] { return hospital.scalar(QStringLiteral("SELECT ChiefComplaint || '|' || CourseWard FROM %1").arg(table)); };
    const QString before = stored();
    // Stays 0 when the update goes through. Otherwise it holds the error number of the refusal.
    long refused = 0;
    try {
        rows.update();
    } catch (const ward::Error& error) {
        refused = error.number();
    }
    if (changedMeanwhile) {
        QCOMPARE(refused, ward::ErrorNumber::RowChanged);
        // The refused update left both columns as the other connection wrote them.
        QCOMPARE(stored(), before);
        QVERIFY(before.endsWith(u"|worse"_qs));
    } else {
        // Unchanged since the read, the row takes the update even though its stored complaint
        // cannot be read back as it is.
        QCOMPARE(refused, 0L);
        QCOMPARE(stored(), u"cough, worse at night|improving"_qs);
    }
}

void TestDbValues::statementsArePreparedOncePerConnection() {
    if (!TestHospital::postgresAvailable()) QSKIP("No PostgreSQL test server (run through test.sh)");
    TestHospital hospital(Backend::PostgreSQL);
    const QString table = hospital.connection().dialect().table(u"Patient_Data"_qs, u"tbPatientHistory"_qs);
    const QString select = QStringLiteral("SELECT count(*) FROM %1 WHERE ChiefComplaint = :complaint").arg(table);
    // Each run binds a different value to a new Statement built from the same SQL text. One value
    // contains an apostrophe.
    for (const QString& complaint : {u"O'Brien's cough"_qs, u"fever"_qs, u"rash"_qs})
        ward::Statement(hospital.connection(), select).bind(u":complaint"_qs, complaint).exec();

    // pg_prepared_statements lists the statements prepared in this session, with their
    // placeholders as $n. The second condition drops this lookup itself, whose own text contains
    // the pattern.
    ward::Statement prepared(hospital.connection(),
                             u"SELECT statement FROM pg_prepared_statements WHERE statement LIKE '%ChiefComplaint = $1%'"
                             " AND statement NOT LIKE '%pg_prepared_statements%'"_qs);
    prepared.exec();
    QVERIFY(prepared.next());
    // The apostrophe value is not in the prepared text, so values are sent apart from the
    // statement rather than spliced in.
    QVERIFY2(!prepared.text(0).contains(u"O'Brien"_qs), qPrintable(prepared.text(0)));
    // A second matching row would mean a run had prepared its own copy of the statement.
    QVERIFY(!prepared.next()); // the three runs shared one prepared statement
}

QTEST_GUILESS_MAIN(TestDbValues)
#include "tst_dbvalues.moc"
