#ifndef MESSAGEBOX_H
#define MESSAGEBOX_H

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

// The message boxes of the online services: modal, parented to the active window, no window
// title, the kind's icon from the icon catalogue. Running a box goes through one replaceable
// runner, so tests answer boxes without a modal loop.

enum class MessageKind { Critical = 0, Warning = 1, Information = 2, Question = 3 };

std::unique_ptr<QMessageBox> createMessageBox(MessageKind kind);
int showMessageBox(MessageKind kind, const QString &message, const QString &details);
int showCriticalMessage(const QString &message, const QString &details);
int showWarningMessage(const QString &message, const QString &details);
int showInformationMessage(const QString &message, const QString &details);
int showQuestionMessage(const QString &message, const QString &details);
void setMessageBoxButtons(QMessageBox &box, QMessageBox::StandardButtons buttons,
                          QMessageBox::StandardButton defaultButton);
void setMessageBoxTexts(QMessageBox &box, const QString &message, const QString &details);
QPushButton *addMessageBoxButton(QMessageBox &box, const QString &text, QMessageBox::ButtonRole role);
QMessageBox::ButtonRole clickedButtonRole(const QMessageBox &box);

// Text that came from a server, cut to what a box can show: a very long text keeps its start and
// end, and so does every run of characters without a space longer than a line.
QString elidedBoxText(const QString &text);

// Runs a filled box and returns the standard button that closed it; the default runs it modally.
// Its texts are elided first and shown as plain text, since most of them carry a server's words.
using MessageBoxRunner = std::function<int(QMessageBox &box)>;
void setMessageBoxRunner(const MessageBoxRunner &runner);
int runMessageBox(QMessageBox &box);

#endif
