#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ward {

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, SaveDiscardCancel };
enum class MsgIcon { None, Information, Question, Exclamation, Critical };
enum class MsgAnswer { Ok, Cancel, Yes, No, Save, Discard };

// The program's own title, carried by every message box that names no title of its own.
inline const QString kProgramTitle = QStringLiteral("Admission Record");

struct MessageBoxRequest {
    QString text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QString title; // already resolved: the program's title when the caller gave none
    QStringList captions; // the buttons' own captions, in order, where the standard ones would not say it
    std::optional<MsgAnswer> defaultAnswer; // the answer of Enter; none: the first button's
};

// Every message box of the program goes through this one function. A title of std::nullopt means
// "no title of its own" and shows the program's title; an empty QString shows an empty title.
// `captions` relabel the buttons in order (Yes, No, Cancel); the answers stay the standard ones.
MsgAnswer MsgBox(const QString& text, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                 const std::optional<QString>& title = std::nullopt, const QStringList& captions = {});

// A box described in full, for a question whose Enter must not give the first answer. The request's
// title is shown as it is.
MsgAnswer MsgBox(const MessageBoxRequest& request);

// A short non-blocking notice (for example where a printout was saved). It never waits for an answer
// and stays on screen after the window that was active has closed.
void ShowNotice(const QString& text);

// Test seam: a responder replaces the real boxes. It sees each box and gives the answer.
class MessageBoxSeam {
public:
    using Responder = std::function<MsgAnswer(const MessageBoxRequest&)>;
    using NoticeSink = std::function<void(const QString&)>;
    static void setResponder(Responder responder);
    static void setNoticeSink(NoticeSink sink);
    static void reset();
};

} // namespace ward
