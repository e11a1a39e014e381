#pragma once

#include <QString>
#include <functional>

namespace ward::admission {

// The window's own error rule: runs one step; when it fails, a message box with an OK button shows
// `prefix` followed by the error's description, and the caller goes on with its next step.
// Returns false when the step failed.
bool RunReportedStep(const std::function<void()>& step, const QString& prefix = QString());

} // namespace ward::admission
