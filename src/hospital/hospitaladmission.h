#pragma once

#include "startup/components.h"

#include <QVariantHash>
#include <memory>

namespace ward::hospital {

// One admission as the hospital tables hold it, read whole when the admission is chosen. A member
// whose column is NULL (no civil status recorded, say) throws ward::Error "Invalid use of Null".
// The history texts never do: an admission without notes yet has empty notes.
class HospitalAdmission : public AdmissionObject {
public:
    // The statement that reads one admission, its number bound to :idnum.
    static QString SelectStatement();

    // The admission with exactly this number, or nullptr when there is none.
    static std::unique_ptr<HospitalAdmission> read(const DbConnection& connection, const QString& admissionNumber);

    explicit HospitalAdmission(QVariantHash values); // by lower-case column alias
    ~HospitalAdmission() override;

    QString IDNumber() const override;
    QString HospitalNumber() const override;
    QString Age() const override;
    const RoomObject& Room() const override;
    const HistoryObject& History() const override;
    const PatientObject& Patient() const override;

    // The value of a column alias; throws for NULL.
    QString required(const QString& alias) const;
    // The first of the aliases that is not NULL, or the empty text.
    QString firstPresent(std::initializer_list<const char*> aliases) const;

private:
    class RoomPart;
    class HistoryPart;
    class PatientPart;

    QVariantHash m_values;
    std::unique_ptr<RoomPart> m_room;
    std::unique_ptr<HistoryPart> m_history;
    std::unique_ptr<PatientPart> m_patient;
};

} // namespace ward::hospital
