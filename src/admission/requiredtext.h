#pragma once

class QPlainTextEdit;

namespace ward::admission {

// True when the box holds no real text: spaces trimmed at both ends, then every carriage return
// and line feed deleted, leaves nothing. Such a box is emptied; any other box is left untouched
// (spaces between line breaks survive the trim and count as text).
bool ValidateTextIsNull(QPlainTextEdit& box);

} // namespace ward::admission
