/*
 * Settles one stored column of a save by a three-way compare of the loaded base, the window's text
 * and the stored value.
 */
#include "admission/recordmerge.h"

#include "admission/storedsections.h"

namespace ward::admission {

FieldMerge MergeField(bool mineChanged, const QString& mine, const QString& base, const QVariant& theirs) {
    const QString stored = ComparableText(theirs);
    // The base is already comparable text, so only the stored side needs normalising.
    const bool theirsChanged = stored != base;
    if (!mineChanged)
        return theirsChanged ? FieldMerge::KeepTheirs : FieldMerge::Nothing;
    if (!theirsChanged)
        return FieldMerge::WriteMine;
    return ComparableText(mine) == stored ? FieldMerge::Nothing : FieldMerge::Conflict;
}

} // namespace ward::admission
