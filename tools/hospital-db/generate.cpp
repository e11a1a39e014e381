// Synthetic hospital data at the scale of a hospital that has used the system for decades, for
// measuring how the program behaves on a large database. Every name, address and reading is made
// up; no row describes a real person.

#include "generate.h"

#include "base/error.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "generatebulk.h"
#include "toolarguments.h"
#include "hospital/database/hospitaldatabase.h"
#include "hospital/database/schema.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <random>

namespace ward::hospital {

namespace {

// Last names: lastName() draws from these with a skew toward the front, and writePatients() also
// draws middle names from them without the skew.
const char* const LastNames[] = {
    "Abrenica", "Bautero", "Calindas", "Dumalag", "Espiritu", "Fajardo", "Galvero", "Hilario", "Ilagan", "Jumawan",
    "Kalinaw", "Lacsamana", "Magbanua", "Nalundasan", "Ocampero", "Pagdanganan", "Quisumbang", "Rabago", "Salvacion",
    "Tolentada", "Umali", "Villaruz", "Yambao", "Zaragosa", "Alcantaro", "Buenconsejo", "Catacutan", "Dimaculangan",
    "Evangelio", "Florendo", "Gatchalian", "Hernaez", "Ibarrientos", "Javellana", "Katigbak", "Lualhati", "Macaraeg",
    "Navarrete", "Olandesca", "Panganiban", "Quiambao", "Regalado", "Sarmenta", "Tabuena", "Ungson", "Valenzona",
    "Wenceslao", "Ybañez", "Zamorano", "Agbayani", "Bacungan", "Cabatbat", "Dagohoy", "Ebarle", "Fetalvero",
    "Gonzaga", "Hizon", "Isidro", "Jardiolin", "Kapunan", "Ledesma", "Montemayor", "Nepomuceno", "Ordoñez",
    "Pimentero", "Quirino", "Rosales", "Sumulong", "Tiongco", "Urbano", "Villafuerte", "Yulo", "Zialcita"};
const char* const FirstNames[] = {"Ana", "Benito", "Carmela", "Danilo", "Elena", "Felipe", "Gloria", "Hector",
                                  "Imelda", "Jose", "Karina", "Leandro", "Marites", "Nestor", "Ofelia", "Pedro",
                                  "Rosario", "Santiago", "Teresita", "Victor", "Wilma", "Xandro", "Yolanda", "Zaldy"};
// Each street is joined after a house number of 1 to 400 in writePatients().
const char* const Streets[] = {"Mabini St.", "Rizal Ave.", "Luna St.", "Bonifacio Rd.", "Del Pilar St.", "Burgos St.",
                               "Aguinaldo Hwy.", "Mango Lane", "Acacia Drive", "Sampaguita St."};
const char* const Barangays[] = {"Barangay Uno", "Barangay Dos", "San Isidro", "Poblacion", "Santa Cruz",
                                 "San Roque", "Malinis", "Bagong Silang", "Maligaya", "Masagana"};
// Towns and provinces go to zip codes in turn, by the zip code's index modulo each pool's size.
const char* const Towns[] = {"Demo City", "Sample Town", "Testville", "Mockburgh", "Placeholder Bay", "Example Hills"};
const char* const Provinces[] = {"Province One", "Province Two", "Province Three"};
// Diagnoses and Complaints are parallel: writeAdmissions() picks one index and uses it for both,
// so each admission's complaint matches its diagnosis.
const char* const Diagnoses[] = {"Community-acquired pneumonia", "Acute gastroenteritis", "Dengue fever",
                                 "Hypertensive urgency", "Urinary tract infection", "Bronchial asthma in exacerbation",
                                 "Acute appendicitis", "Closed fracture, left radius", "Type 2 diabetes, uncontrolled",
                                 "Congestive heart failure"};
const char* const Complaints[] = {"Fever and productive cough for 3 days", "Loose watery stools, vomiting",
                                  "High-grade fever, body malaise", "Severe headache, blurred vision",
                                  "Dysuria and flank pain", "Difficulty of breathing", "Right lower quadrant pain",
                                  "Pain and swelling of the left wrist after a fall", "Polyuria and weakness",
                                  "Shortness of breath on exertion, leg swelling"};
const char* const Findings[] = {"Warm, no rashes", "Anicteric sclerae, pink palpebral conjunctivae",
                                "Symmetrical chest expansion, clear breath sounds", "Soft, non-tender",
                                "Full and equal pulses", "Not palpable", "Grossly normal", "Deferred",
                                "Conscious, coherent", "Crackles on the right base", "Mild pitting edema, both legs",
                                "Awake, not in cardiorespiratory distress", "Improving; tolerating diet"};
// writeLookups() also writes these to tbRoom, so every RoomID on an admission exists there.
const char* const Rooms[] = {"201", "202", "203", "204", "305-A", "305-B", "ICU-1", "ICU-2", "Ward A-3", "PEDIA-2"};
const char* const Employees[] = {"N0001", "N0002", "N0003", "N0004", "N0005", "D0001", "D0002"};

// Readings given to each long-stay admission; PlannedCounts() leaves room for them in the
// vital-sign total.
constexpr qint64 LongStayReadings = 500;

// A picture of the size the diagram window stores, with a body outline and a few marks on it.
QByteArray diagramBitmap(int variant) {
    // Drawn in 32-bit RGB and converted to RGB888 for the BMP encoder, so each picture holds 1000
    // × 752 × 3 = 2,256,000 bytes of pixels.
    QImage image(1000, 752, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 2));
        // Two figures side by side, centred at x = 250 and x = 750: head, trunk, arms and legs.
        for (int body = 0; body < 2; ++body) {
            const int x = 250 + body * 500;
            painter.drawEllipse(QPoint(x, 90), 45, 55);
            painter.drawRect(x - 90, 150, 180, 300);
            painter.drawLine(x - 90, 160, x - 170, 420);
            painter.drawLine(x + 90, 160, x + 170, 420);
            painter.drawLine(x - 50, 450, x - 70, 720);
            painter.drawLine(x + 50, 450, x + 70, 720);
        }
        painter.setPen(QPen(Qt::red, 4));
        // The red mark moves 40 pixels to the right per variant, so variant 0 spans x 200 to 260
        // and variant 1 spans x 240 to 300.
        painter.drawLine(200 + variant * 40, 300, 260 + variant * 40, 340);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    // An encoding failure is thrown instead of returning an empty picture.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        throw Error(ErrorNumber::Internal, QStringLiteral("Cannot encode the synthetic diagram: ") + writer.errorString());
    return buffer.data();
}

// Reports progress on standard error, rewriting a single line with a carriage return.
class Progress {
public:
    // A total of at least 1 keeps the percentage from dividing by zero.
    explicit Progress(qint64 total) : m_total(qMax<qint64>(1, total)) { m_clock.start(); }

    void advance(const char* what, qint64 rows = 1) {
        m_done += rows;
        const int percent = static_cast<int>(100 * m_done / m_total);
        // Prints only when the whole percentage changes or two seconds have passed since the last
        // print, so millions of calls make little output; m_shown starts at -1 so the first call
        // always prints.
        if (percent == m_shown && m_clock.elapsed() - m_lastPrint < 2000) return;
        m_shown = percent;
        m_lastPrint = m_clock.elapsed();
        std::fprintf(stderr, "\rgenerate: %3d%%  %-22s %6.0f s", percent, what, m_clock.elapsed() / 1000.0);
        std::fflush(stderr);
    }
    void done() {
        // The newline ends the rewritten line, so later output starts on a line of its own.
        std::fprintf(stderr, "\rgenerate: 100%%  %-22s %6.0f s\n", "done", m_clock.elapsed() / 1000.0);
    }

private:
    qint64 m_total;
    qint64 m_done = 0;
    int m_shown = -1;
    qint64 m_lastPrint = 0;
    QElapsedTimer m_clock;
};

// Texts drawn from small pools, shared rather than copied for every row.
class TextPool {
public:
    // Builds a pool from a string array of any length, decoding each item as UTF-8.
    template <std::size_t N>
    explicit TextPool(const char* const (&items)[N]) {
        for (const char* item : items) m_values << QVariant(QString::fromUtf8(item));
    }
    TextPool(QVector<QVariant> values) : m_values(std::move(values)) {}
    // Both pick() and at() reduce the number modulo the pool size, so a pool must not be empty;
    // at() also needs a nonnegative index.
    const QVariant& pick(std::mt19937_64& random) const { return m_values.at(random() % m_values.size()); }
    const QVariant& at(qsizetype index) const { return m_values.at(index % m_values.size()); }
    qsizetype size() const { return m_values.size(); }

private:
    QVector<QVariant> m_values;
};

// Every whole number from `from` to `to` inclusive as text. With a divisor, each is divided and
// shown with one decimal, so numbers(355, 405, 10) gives 51 values from 35.5 to 40.5.
QVector<QVariant> numbers(int from, int to, int divisor = 1) {
    QVector<QVariant> values;
    for (int n = from; n <= to; ++n)
        values << QVariant(divisor == 1 ? QString::number(n) : QString::number(n / double(divisor), 'f', 1));
    return values;
}

// Writes the tables in the order run() calls them. Later steps depend on earlier ones: pictures
// need m_hospitalNumbers from the admissions, and admissions use codes the lookups hold. Every
// random choice comes from one generator seeded with options.seed, and the draws are made in a
// fixed order.
class Generator {
public:
    // The progress total counts three rows per admission, matching writeAdmissions(); lookup rows
    // are not counted.
    Generator(DbConnection& connection, const GenerateOptions& options)
        : m_connection(connection), m_counts(PlannedCounts(options.scale)), m_random(options.seed),
          m_progress(m_counts.patients + m_counts.admissions * 3 + m_counts.vitalSigns + m_counts.pictures) {}

    GeneratedCounts run() {
        writeLookups();
        writePatients();
        writeAdmissions();
        writeVitalSigns();
        writePictures();
        m_progress.done();
        return m_counts;
    }

private:
    // Timestamps go through the dialect so each backend gets a value it can bind; a null QDateTime
    // stands for a missing discharge date.
    QVariant when(const QDateTime& at) const { return m_connection.dialect().dateTimeValue(at); }
    // A null value typed as a string, for text columns left empty.
    static QVariant nullText() { return QVariant(QMetaType(QMetaType::QString)); }

    // The admission's date: admissions are spread evenly over the last thirty years, in order.
    QDateTime admitted(qint64 admission) const {
        // Thirty years of 365 days is 946,080,000 seconds. Admission a of N falls a × span / N
        // seconds after m_firstDay, so with N = 1,000,000, admission 500,000 falls 473,040,000
        // seconds in. The product stays far inside qint64 even at scale 10.
        const qint64 span = 30LL * 365 * 24 * 3600;
        return m_firstDay.addSecs(span * admission / qMax<qint64>(1, m_counts.admissions));
    }
    // Admission numbers start at 10000000 and hospital numbers at 1000000, so at scale 10 they
    // reach at most 19999999 and 3999999 and keep their digit counts.
    QString admissionNumber(qint64 admission) const { return QString::number(10000000 + admission); }
    QString hospitalNumber(qint64 patient) const { return QString::number(1000000 + patient); }
    // Long stays sit in the middle of each interval of m_longStayEvery admissions. With 1,000,000
    // admissions and 1,000 long stays the interval is 1000, so admissions 500, 1500, 2500 and so
    // on are long stays.
    bool isLongStay(qint64 admission) const { return admission % m_longStayEvery == m_longStayEvery / 2; }

    void writeLookups() {
        Transaction transaction(m_connection);
        // Zip codes 1000 to 2499, the same range writePatients() draws from.
        BulkInsert zips(m_connection, u"Build_File"_qs, u"tbCoAddress"_qs, {u"ZipCode"_qs, u"Town"_qs, u"Province"_qs});
        for (int z = 0; z < ZipCodeCount; ++z)
            zips.add({QString::number(1000 + z), QString::fromUtf8(Towns[z % std::size(Towns)]),
                      QString::fromUtf8(Provinces[z % std::size(Provinces)])});
        zips.finish();
        // Each lookup table gets Code and Description pairs; the codes are the ones the
        // civil-status, nationality and religion pools hand out.
        const auto lookup = [this](const QString& table, std::initializer_list<std::pair<const char*, const char*>> rows) {
            BulkInsert out(m_connection, u"Build_File"_qs, table, {u"Code"_qs, u"Description"_qs});
            for (const auto& [code, description] : rows) out.add({QString::fromUtf8(code), QString::fromUtf8(description)});
            out.finish();
        };
        lookup(u"tbCivilStatus"_qs, {{"S", "Single"}, {"M", "Married"}, {"W", "Widowed"}, {"X", "Separated"}});
        lookup(u"tbNationality"_qs, {{"FIL", "Filipino"}, {"OTH", "Other"}});
        lookup(u"tbReligion"_qs, {{"RC", "Roman Catholic"}, {"OT", "Other"}, {"NA", "None stated"}});
        BulkInsert rooms(m_connection, u"Build_File"_qs, u"tbRoom"_qs, {u"RoomID"_qs, u"Station"_qs});
        // Every room is put on station NS.
        for (const char* room : Rooms) rooms.add({QString::fromUtf8(room), u"NS"_qs});
        rooms.finish();
        // The zip codes, lookups and rooms commit together, after each writer has flushed.
        transaction.commit();
    }

    // Last names follow a long-tailed distribution, as in a real population: a few are very
    // common, so a search by their first letters finds tens of thousands of admissions.
    const QVariant& lastName() {
        // Raising u to the power 2.5 pushes draws toward the front of the pool: u = 0.5 gives
        // about 0.177, so half of all draws land in the first 18% of the names.
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
        const auto index = static_cast<qsizetype>(std::pow(u, 2.5) * m_lastNames.size());
        // The distribution stays below 1, and qMin keeps the index inside the pool even at the
        // edge.
        return m_lastNames.at(qMin(index, m_lastNames.size() - 1));
    }

    void writePatients() {
        Transaction transaction(m_connection);
        BulkInsert out(m_connection, u"Patient_Data"_qs, u"tbMaster"_qs,
                       {u"HospNum"_qs, u"LastName"_qs, u"FirstName"_qs, u"MiddleName"_qs, u"HouseStreet"_qs,
                        u"Barangay"_qs, u"ZipCode"_qs});
        for (qint64 p = 0; p < m_counts.patients; ++p) {
            // The zip code is drawn from 1000 to 2499, matching the tbCoAddress rows.
            out.add({hospitalNumber(p), lastName(), m_firstNames.pick(m_random), m_lastNames.pick(m_random),
                     QStringLiteral("%1 %2").arg(1 + m_random() % 400).arg(QString::fromUtf8(Streets[m_random() % std::size(Streets)])),
                     m_barangays.pick(m_random), QString::number(1000 + m_random() % ZipCodeCount)});
            m_progress.advance("patients");
        }
        out.finish();
        transaction.commit();
    }

    // Relies on admissions being at least as many as patients, which PlannedCounts() ensures, so
    // admission p below the patient count belongs to patient p.
    qint64 patientOf(qint64 admission) {
        // Every patient has an admission; the rest go to patients at random, so some have many.
        return admission < m_counts.patients ? admission : static_cast<qint64>(m_random() % m_counts.patients);
    }

    void writeAdmissions() {
        Transaction transaction(m_connection);
        // Wider tables get fewer rows per statement: 11 columns × 100, 7 × 100 and 17 × 50 rows
        // bind 1100, 700 and 850 values.
        BulkInsert admissions(m_connection, u"Patient_Data"_qs, u"tbPatient"_qs,
                              {u"IDNum"_qs, u"HospNum"_qs, u"AdmDate"_qs, u"DischargeDate"_qs, u"Age"_qs, u"RoomID"_qs,
                               u"CivilStatusCode"_qs, u"NationalityCode"_qs, u"ReligionCode"_qs, u"AdmDiagnosis"_qs,
                               u"ChiefComplaint"_qs},
                              100);
        BulkInsert histories(m_connection, u"Patient_Data"_qs, u"tbPatientHistory"_qs,
                             {u"IDNum"_qs, u"ChiefComplaint"_qs, u"AdmDiagnosis"_qs, u"AdmImpression"_qs,
                              u"CourseWard"_qs, u"UserID"_qs, u"TransDate"_qs},
                             100);
        BulkInsert profiles(m_connection, u"Station"_qs, u"tbNurseProfile"_qs,
                            {u"IDNum"_qs, u"HospNum"_qs, u"BriefHistory"_qs, u"PESkin"_qs, u"PEHeadNeck"_qs,
                             u"PEThorax"_qs, u"PEAbdomen"_qs, u"PEExtremeties"_qs, u"PELympNodes"_qs,
                             u"PEGenitalia"_qs, u"PERectal"_qs, u"PENeurological"_qs, u"Others"_qs,
                             u"GeneralSurvey"_qs, u"CourseWard"_qs, u"ChangeBy"_qs, u"ChangeDate"_qs},
                            50);
        // Stores each admission's patient index rather than its hospital number, so
        // writePictures() can rebuild the number later; qint32 holds up to the 3,000,000 patients
        // of scale 10.
        m_hospitalNumbers.resize(m_counts.admissions);
        // The last admissions stay open: 1 in 2000, at least one, so 500 of 1,000,000 have no
        // discharge date.
        const qint64 stillAdmitted = qMax<qint64>(1, m_counts.admissions / 2000);
        for (qint64 a = 0; a < m_counts.admissions; ++a) {
            const qint64 patient = patientOf(a);
            m_hospitalNumbers[a] = static_cast<qint32>(patient);
            const QString idnum = admissionNumber(a);
            const QString hospnum = hospitalNumber(patient);
            const QDateTime in = admitted(a);
            // One diagnosis index feeds the admission, its history and its nurse profile, together
            // with the matching complaint.
            const qsizetype diagnosis = m_random() % m_diagnoses.size();
            const bool discharged = a < m_counts.admissions - stillAdmitted;
            // Discharge falls 2 to 11 days after admission, and age is 1 to 90. Civil status,
            // nationality and religion depend only on the patient index, so a patient's admissions
            // agree. Every 17th patient gets the second nationality code.
            admissions.add({idnum, hospnum, when(in), discharged ? when(in.addDays(2 + m_random() % 10)) : when(QDateTime()),
                            QString::number(1 + m_random() % 90), m_rooms.pick(m_random),
                            m_civilStatus.at(patient), m_nationality.at(patient % 17 == 0 ? 1 : 0),
                            m_religion.at(patient), m_diagnoses.at(diagnosis), m_complaints.at(diagnosis)});
            // The history is timed two hours after admission, and the nurse profile 90 minutes
            // after.
            histories.add({idnum, m_complaints.at(diagnosis), m_diagnoses.at(diagnosis),
                           QVariant(QStringLiteral("To consider ") + m_diagnoses.at(diagnosis).toString()),
                           m_findings.pick(m_random), m_employees.pick(m_random), when(in.addSecs(7200))});
            // The profile's 17 values follow the column list: 3 identifying values, 9 examination
            // regions, a null Others, then survey, course, author and time.
            QVector<QVariant> profile{idnum, hospnum, m_complaints.at(diagnosis)};
            for (int region = 0; region < 9; ++region) profile << m_findings.pick(m_random);
            profile << nullText() << m_findings.pick(m_random) << m_findings.pick(m_random) << m_employees.pick(m_random)
                    << when(in.addSecs(5400));
            profiles.add(profile);
            // Three rows per admission, as counted in the progress total.
            m_progress.advance("admissions", 3);
        }
        // All three writers flush before the single commit.
        admissions.finish();
        histories.finish();
        profiles.finish();
        transaction.commit();
    }

    // A long stay gets exactly LongStayReadings. Any other admission gets the regular average plus
    // a uniform spread of up to average − 1 either way, rounded and at least 1; an average near
    // 9.51 gives 1 to about 18 readings.
    qint64 readingsOf(qint64 admission) {
        if (isLongStay(admission)) return LongStayReadings;
        const double spread = std::uniform_real_distribution<double>(-1.0, 1.0)(m_random) * (m_regularAverage - 1.0);
        return qMax<qint64>(1, std::llround(m_regularAverage + spread));
    }

    // Readings are taken on all wards at once, so the rows of one admission lie between the rows
    // of the admissions beside it, as they do in a database filled over years.
    void writeVitalSigns() {
        // Spreads the readings left after the long stays over the other admissions: at scale 1,
        // (10,000,000 − 1,000 × 500) / (1,000,000 − 1,000) ≈ 9.51.
        m_regularAverage = qMax(1.0, double(m_counts.vitalSigns - m_counts.longStays * LongStayReadings) /
                                         double(qMax<qint64>(1, m_counts.admissions - m_counts.longStays)));
        Transaction transaction(m_connection);
        BulkInsert out(m_connection, u"Station"_qs, u"tbNurseVitalSigns"_qs,
                       {u"IDNum"_qs, u"TransDate"_qs, u"BP"_qs, u"Temperature"_qs, u"PulseRate"_qs, u"RespRate"_qs,
                        u"O2Sat"_qs, u"Protocol"_qs, u"Remarks"_qs, u"Ninitial"_qs, u"Marker"_qs},
                       150);
        constexpr qint64 Ward = 200; // admissions on the wards at the same time
        qint64 written = 0;
        // Admissions are taken 200 at a time. Each round writes one reading for every admission in
        // the block that still has some, so the block's readings alternate between its admissions.
        for (qint64 first = 0; first < m_counts.admissions && written < m_counts.vitalSigns; first += Ward) {
            const qint64 last = qMin(first + Ward, m_counts.admissions);
            QVector<qint64> remaining;
            for (qint64 a = first; a < last; ++a) remaining << readingsOf(a);
            // open counts the admissions that still have readings after the round; the block ends
            // when none do or the planned total is reached.
            for (qint64 round = 0, open = last - first; open > 0 && written < m_counts.vitalSigns; ++round) {
                open = 0;
                for (qint64 a = first; a < last && written < m_counts.vitalSigns; ++a) {
                    qint64& left = remaining[a - first];
                    if (left == 0) continue;
                    --left;
                    open += left > 0;
                    out.add(reading(a, round));
                    ++written;
                    m_progress.advance("vital signs");
                }
            }
        }
        out.finish();
        transaction.commit();
        // The random counts only approximate the plan, and writing stops at the planned total, so
        // the number actually written replaces the plan.
        m_counts.vitalSigns = written;
    }

    // One 64-bit draw feeds the whole reading: different shifts of it pick the blood pressure,
    // temperature, pulse, respiration, saturation and author through the pools' wrapping at().
    QVector<QVariant> reading(qint64 admission, qint64 round) {
        const std::uint64_t r = m_random();
        // Marker is 2 for 1 draw in 50, null for 1 in 10 of the others (r % 10 == 1), and 0
        // otherwise.
        QVariant marker = 0;
        if (r % 50 == 0) marker = 2; // set aside by another module
        else if (r % 10 == 1) marker = QVariant(QMetaType(QMetaType::Int));
        // One reading in 20 records the blood pressure as not taken.
        const QVariant bp = (r >> 8) % 20 == 0 ? QVariant(u"Not taken"_qs) : m_bloodPressures.at(r >> 12);
        // Round n is taken 10 minutes plus 4n hours after admission, so a long stay's 500 readings
        // span 1,996 hours. Only round 0 carries the protocol text, and 1 reading in 25 notes the
        // arm.
        return {admissionNumber(admission), when(admitted(admission).addSecs(600 + round * 4 * 3600)), bp,
                m_temperatures.at(r >> 20), m_pulses.at(r >> 28), m_respirations.at(r >> 36), m_saturations.at(r >> 44),
                round == 0 ? QVariant(u"Admission vital signs"_qs) : nullText(),
                (r >> 50) % 25 == 0 ? QVariant(u"Taken on the right arm"_qs) : nullText(), m_employees.at(r >> 54),
                marker};
    }

    // Both views of the long stays carry a stored diagram.
    void writePictures() {
        // The two bitmaps are built once and reused for every picture row.
        const QByteArray views[] = {diagramBitmap(0), diagramBitmap(1)};
        const QString names[] = {u"ER_frontback"_qs, u"ER_side"_qs};
        Transaction transaction(m_connection);
        // One row per statement, since each row carries a whole bitmap of more than 2 MB.
        BulkInsert out(m_connection, u"patient_files"_qs, u"tbpatientimage"_qs,
                       {u"IDNum"_qs, u"FileName"_qs, u"HospNum"_qs, u"DoctorID"_qs, u"TransDate"_qs, u"FileType"_qs,
                        u"FileSize"_qs, u"imgnote"_qs, u"PatImage"_qs},
                       1);
        qint64 written = 0;
        // Pictures go only to long stays, two per admission, until the planned count is reached.
        for (qint64 a = 0; a < m_counts.admissions && written < m_counts.pictures; ++a) {
            if (!isLongStay(a)) continue;
            for (int view = 0; view < 2 && written < m_counts.pictures; ++view, ++written) {
                out.add({admissionNumber(a), names[view], hospitalNumber(m_hospitalNumbers.at(a)), u"D0001"_qs,
                         when(admitted(a).addSecs(3600)), u"image/jpg"_qs, 100, u"Photo"_qs, views[view]});
                m_progress.advance("diagram pictures");
            }
        }
        out.finish();
        transaction.commit();
        m_counts.pictures = written;
    }

    // The 1500 zip codes, 1000 to 2499, shared by writeLookups() and writePatients().
    static constexpr int ZipCodeCount = 1500;

    DbConnection& m_connection;
    GeneratedCounts m_counts;
    std::mt19937_64 m_random;
    Progress m_progress;
    // The start of the thirty-year span that admitted() spreads admissions over.
    const QDateTime m_firstDay{QDate(1995, 1, 2), QTime(7, 30)};
    // Declared after m_counts so it is computed from the planned counts; both the divisor and the
    // result are kept at least 1.
    qint64 m_longStayEvery = qMax<qint64>(1, m_counts.admissions / qMax<qint64>(1, m_counts.longStays));
    // Set by writeVitalSigns() before readingsOf() is first called.
    double m_regularAverage = 1.0;
    QVector<qint32> m_hospitalNumbers;

    TextPool m_lastNames{LastNames};
    TextPool m_firstNames{FirstNames};
    TextPool m_barangays{Barangays};
    TextPool m_diagnoses{Diagnoses};
    TextPool m_complaints{Complaints};
    TextPool m_findings{Findings};
    TextPool m_rooms{Rooms};
    TextPool m_employees{Employees};
    // Repeated codes weight the choice: M is 2 in 5 and RC is 2 in 4, picked by patient index
    // modulo the pool size.
    TextPool m_civilStatus{QVector<QVariant>{u"S"_qs, u"M"_qs, u"M"_qs, u"W"_qs, u"X"_qs}};
    TextPool m_nationality{QVector<QVariant>{u"FIL"_qs, u"OTH"_qs}};
    TextPool m_religion{QVector<QVariant>{u"RC"_qs, u"RC"_qs, u"OT"_qs, u"NA"_qs}};
    TextPool m_temperatures{numbers(355, 405, 10)};
    TextPool m_pulses{numbers(55, 130)};
    TextPool m_respirations{numbers(12, 32)};
    TextPool m_saturations{numbers(85, 100)};
    // Systolic 90 to 180 and diastolic 60 to 110 in steps of 10 give 10 × 6 = 60 values such as
    // 120/80.
    TextPool m_bloodPressures{[] {
        QVector<QVariant> values;
        for (int systolic = 90; systolic <= 180; systolic += 10)
            for (int diastolic = 60; diastolic <= 110; diastolic += 10)
                values << QVariant(QStringLiteral("%1/%2").arg(systolic).arg(diastolic));
        return values;
    }()};
};

// Runs SQL directly on the connection and puts the statement in front of any error text, keeping
// the error's number.
void runUnprepared(DbConnection& connection, const QString& sql) {
    try {
        connection.execute(sql);
    } catch (const Error& error) {
        throw Error(error.number(), sql + QStringLiteral(": ") + error.description());
    }
}

bool holdsAdmissions(DbConnection& connection) {
    Statement count(connection, QStringLiteral("SELECT count(*) FROM ") +
                                    connection.dialect().table(u"Patient_Data"_qs, u"tbPatient"_qs));
    count.exec();
    // No row, or a count of zero, means no admissions.
    return count.next() && count.value(0).toLongLong() > 0;
}

// Secondary indexes are built once after the load: far faster than keeping them up to date row by
// row. CreateSchema puts them back.
void dropSecondaryIndexes(DbConnection& connection) {
    // Each index name is qualified by its table's database, and IF EXISTS lets an index that is
    // absent pass.
    for (const TableDefinition& table : HospitalTables())
        for (const IndexDefinition& index : table.indexes)
            runUnprepared(connection, QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(table.database, index.name));
}

// The load needs neither a rollback journal nor durable writes: a failed load is thrown away.
void setBulkLoadMode(DbConnection& connection, bool bulk) {
    // Only SQLite is switched; other backends keep their own settings.
    if (connection.dialect().name() != u"sqlite") return;
    QStringList schemas{u"main"_qs};
    schemas += HospitalDatabases();
    for (const QString& schema : schemas) {
        // Leaving bulk mode sets journal_mode to DELETE and synchronous to FULL.
        runUnprepared(connection, QStringLiteral("PRAGMA %1.journal_mode = %2").arg(schema, bulk ? u"OFF"_qs : u"DELETE"_qs));
        runUnprepared(connection, QStringLiteral("PRAGMA %1.synchronous = %2").arg(schema, bulk ? u"OFF"_qs : u"FULL"_qs));
    }
}

} // namespace

GeneratedCounts PlannedCounts(double scale) {
    // Each count is the full-scale figure times the scale, rounded and never below 1.
    const auto scaled = [scale](double full) { return qMax<qint64>(1, std::llround(full * scale)); };
    GeneratedCounts counts;
    counts.patients = scaled(300'000);
    // Admissions never fall below patients, so patientOf() can give every patient an admission.
    counts.admissions = qMax(counts.patients, scaled(1'000'000));
    counts.histories = counts.admissions;
    counts.nurseProfiles = counts.admissions;
    counts.longStays = qMin(counts.admissions, scaled(1'000));
    // Leaves room for every long-stay reading plus one per admission. At scale 0.0001 there is 1
    // long stay and there are 100 admissions, which need 600, so the scaled 1000 is kept.
    counts.vitalSigns = qMax(scaled(10'000'000), counts.longStays * LongStayReadings + counts.admissions);
    counts.pictures = 2 * counts.longStays;
    return counts;
}

GeneratedCounts GenerateHospitalData(const DatabaseSettings& settings, const GenerateOptions& options) {
    // The negated test also refuses NaN.
    if (!(options.scale > 0.0) || options.scale > 10.0)
        throw Error(ErrorNumber::Internal, QStringLiteral("The scale must be above 0 and at most 10."));
    // A new connection name for each run.
    const QString name = QStringLiteral("hospital-generate-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    GeneratedCounts counts;
    {
        auto connection = CreateHospitalDatabase(settings, name);
        // Checked before any index is dropped or the journal turned off, so a refused database is
        // left as it was.
        if (holdsAdmissions(*connection))
            throw Error(ErrorNumber::Database,
                        QStringLiteral("The hospital database already holds admissions; synthetic data is only "
                                       "generated into an empty database."));
        dropSecondaryIndexes(*connection);
        setBulkLoadMode(*connection, true);
        counts = Generator(*connection, options).run();
        setBulkLoadMode(*connection, false);
        std::fputs("generate: building indexes\n", stderr);
        CreateSchema(*connection);
        // Statistics for the query planner, as the server's maintenance keeps them on a live system.
        if (connection->dialect().name() != u"sqlite") runUnprepared(*connection, u"ANALYZE"_qs);
    }
    return counts;
}

int RunGenerateCommand(QStringList arguments) {
    GenerateOptions options;
    const QString scale = TakeOption(arguments, QStringLiteral("--scale"));
    const QString seed = TakeOption(arguments, QStringLiteral("--seed"));
    RefuseLeftovers(arguments);
    bool ok = true;
    // ok stays true when an option is absent, so the defaults pass. A finite scale above 10 passes
    // here and is refused by GenerateHospitalData().
    if (!scale.isEmpty()) options.scale = scale.toDouble(&ok);
    if (!ok || !(options.scale > 0) || !qIsFinite(options.scale))
        throw UsageError(QStringLiteral("--scale wants a number above 0, not \"%1\".").arg(scale.left(40)));
    if (!seed.isEmpty()) options.seed = seed.toULongLong(&ok);
    if (!ok) throw UsageError(QStringLiteral("--seed wants a whole number, not \"%1\".").arg(seed.left(40)));
    // The plan is printed before any row is written; the vital-sign and picture counts reported at
    // the end can differ from it.
    const GeneratedCounts planned = PlannedCounts(options.scale);
    std::fprintf(stderr, "generate: scale %g: %lld patients, %lld admissions, about %lld vital signs, %lld pictures\n",
                 options.scale, planned.patients, planned.admissions, planned.vitalSigns, planned.pictures);
    const GeneratedCounts counts = GenerateHospitalData(HospitalSettings::database(), options);
    std::printf("Generated %lld patients, %lld admissions (each with a patient history and a nurse profile), "
                "%lld vital-sign readings (%lld admissions with %lld readings) and %lld diagram pictures.\n",
                counts.patients, counts.admissions, counts.vitalSigns, counts.longStays, LongStayReadings,
                counts.pictures);
    return 0;
}

} // namespace ward::hospital
