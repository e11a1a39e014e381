#pragma once

#include <QString>
#include <QVariant>

namespace ward::admission {

// What a save does with one stored column, from three versions of it: what the window loaded
// (the base, as ComparableText), what the window holds now (mine) and what is stored now (theirs).
enum class FieldMerge {
    Nothing,    // nobody changed it, or both changed it to the same text
    WriteMine,  // only this window changed it
    KeepTheirs, // only another workstation changed it: the stored value stays
    Conflict,   // both changed it, to different texts: the nurse decides
};

// `mineChanged` says whether the nurse changed the box since the load; a box she left alone never
// overwrites a stored value, also one the box could not show whole.
FieldMerge MergeField(bool mineChanged, const QString& mine, const QString& base, const QVariant& theirs);

} // namespace ward::admission
