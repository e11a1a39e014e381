// The rule a save merges each stored column by: the window's value, whether the nurse changed
// the box, what the window loaded and what is stored now.
#include "admission/recordmerge.h"
#include "admission/storedsections.h"

#include <QtTest>

using ward::admission::FieldMerge;

Q_DECLARE_METATYPE(FieldMerge)

class TestRecordMerge : public QObject {
    Q_OBJECT

private slots:
    void mergeField_data();
    void mergeField();
};

void TestRecordMerge::mergeField_data() {
    QTest::addColumn<bool>("mineChanged");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("loaded"); // as stored then; the base is its ComparableText
    QTest::addColumn<QVariant>("theirs");
    QTest::addColumn<FieldMerge>("merge");
    const QVariant null(QMetaType(QMetaType::QString));
    const auto text = [](const char* value) { return QVariant(QString::fromUtf8(value)); };

    QTest::newRow("nobody changed it") << false << "warm" << "warm" << text("warm") << FieldMerge::Nothing;
    QTest::newRow("only mine") << true << "moist" << "warm" << text("warm") << FieldMerge::WriteMine;
    QTest::newRow("only theirs") << false << "warm" << "warm" << text("dry") << FieldMerge::KeepTheirs;
    QTest::newRow("both, the same text") << true << "dry" << "warm" << text("dry") << FieldMerge::Nothing;
    QTest::newRow("both, different texts") << true << "moist" << "warm" << text("dry") << FieldMerge::Conflict;
    // NULL reads as the empty text.
    QTest::newRow("NULL loaded, empty stored") << false << "" << "" << text("") << FieldMerge::Nothing;
    QTest::newRow("empty loaded, NULL stored") << true << "x" << "" << null << FieldMerge::WriteMine;
    QTest::newRow("NULL stored over a text") << false << "warm" << "warm" << null << FieldMerge::KeepTheirs;
    QTest::newRow("both emptied it") << true << "" << "warm" << null << FieldMerge::Nothing;
    // Line breaks compare alike in any form; apostrophes and backticks are different characters.
    QTest::newRow("CR+LF mine, LF stored") << true << "fever\r\ncough" << "fever" << text("fever\ncough")
                                           << FieldMerge::Nothing;
    QTest::newRow("LF loaded, CR+LF stored") << false << "fever\r\ncough" << "fever\ncough" << text("fever\r\ncough")
                                             << FieldMerge::Nothing;
    QTest::newRow("line break added elsewhere") << true << "fever cough" << "fever" << text("fever\r\ncough")
                                                << FieldMerge::Conflict;
    QTest::newRow("apostrophe, stored backtick") << true << "patient's" << "patient" << text("patient`s")
                                                 << FieldMerge::Conflict;
    QTest::newRow("backtick loaded stays") << false << "patient`s" << "patient`s" << text("patient`s")
                                           << FieldMerge::Nothing;
    // A box that could not show the whole stored value and was left alone never overwrites it.
    QTest::newRow("cut off on load, untouched") << false << "120/80" << "1200/80" << text("1200/80")
                                                << FieldMerge::Nothing;
    QTest::newRow("characters no database keeps") << false << "stable" << QStringLiteral("stable\uFFFE")
                                                  << text("stable") << FieldMerge::Nothing;
}

void TestRecordMerge::mergeField() {
    QFETCH(bool, mineChanged);
    QFETCH(QString, mine);
    QFETCH(QString, loaded);
    QFETCH(QVariant, theirs);
    QFETCH(FieldMerge, merge);
    QCOMPARE(ward::admission::MergeField(mineChanged, mine, ward::admission::ComparableText(loaded), theirs), merge);
}

QTEST_MAIN(TestRecordMerge)
#include "tst_recordmerge.moc"
