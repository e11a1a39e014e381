#pragma once

#include <QString>

namespace ward {

// Patient data on disk is the owner's alone: folders the program creates are 0700 and files it
// creates are 0600, whatever the umask. Folders that already exist are left as their owner set them.

// Creates the folder and any missing parent, each private. True when the folder exists afterwards.
bool MakePrivateFolder(const QString& path);

// Creates an empty private file where none exists yet. True when it was created or already there.
bool CreatePrivateFile(const QString& path);

// Whether others than the owner (its group or everyone) may read the file.
bool ReadableByOthers(const QString& path);

} // namespace ward
