#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace ward {

// Dates and times as the workstation writes them: the locale's short date with the year in four
// digits, and its time with seconds ("5/18/2021 2:44:07 PM", "18.05.2021 14:44:07"). Two readings
// taken in the same minute must be told apart, and a date must name its century.
QString DateTimeText(const QDateTime& when, const QLocale& locale = QLocale::system());
QString DateText(const QDate& date, const QLocale& locale = QLocale::system());
QString TimeText(const QTime& time, const QLocale& locale = QLocale::system());

// The formats behind them, built from the locale's short formats.
QString DateFormatWithFullYear(const QLocale& locale);
QString TimeFormatWithSeconds(const QLocale& locale);

} // namespace ward
