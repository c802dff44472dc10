/*
 * Builds message boxes by kind and runs them with long texts cut short and shown as plain text.
 * The show functions share one path: createMessageBox sets icon and buttons, setMessageBoxTexts
 * fills in the words, and runMessageBox elides them and passes the box to boxRunner or, when that
 * is empty, to exec(). A caller that needs other buttons can take these steps itself, but should
 * end with runMessageBox, since the cutting and the plain text format are applied in that step.
 */
#include "messagebox.h"

#include "gsvgpixmap.h"
#include "widgetresources.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {

MessageBoxRunner boxRunner;

const int maxBoxTextLength = 1200;
const int maxBoxRunLength = 80;
const QChar ellipsis(0x2026);

// Keeps the start and end of the text around one ellipsis, at most length UTF-16 units in all. The
// text must be longer than length, and length at least 3, so that both cuts fall inside the text.
QString elidedMiddle(QStringView text, int length)
{
    // A length of 80 gives a head of 39 and a tail of 40, which make 80 with the ellipsis.
    qsizetype head = (length - 1) / 2;
    qsizetype tail = length - 1 - head;
    // A cut never splits a character in two.
    if (text.at(head - 1).isHighSurrogate())
        --head;
    if (text.at(text.size() - tail).isLowSurrogate())
        --tail;
    QString elided = text.left(head).toString();
    elided += ellipsis;
    elided += text.right(tail);
    return elided;
}

QString iconPath(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Critical:
        return QStringLiteral(":tov_icons/messagebox/critical.svg");
    case MessageKind::Warning:
        return QStringLiteral(":tov_icons/messagebox/warning.svg");
    case MessageKind::Information:
        return QStringLiteral(":tov_icons/messagebox/info.svg");
    case MessageKind::Question:
        return QStringLiteral(":tov_icons/messagebox/question.svg");
    }
    return QString();
}

} // namespace

std::unique_ptr<QMessageBox> createMessageBox(MessageKind kind)
{
    initWidgetResources();
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setWindowTitle(QString());
    const QString icon = iconPath(kind);
    // A kind outside the enum has no icon path; its box is returned without icon or buttons.
    if (icon.isEmpty())
        return box;
    box->setIconPixmap(GSvgPixmap(icon));
    // No is the default of a question, so pressing Enter at once does not agree to it.
    if (kind == MessageKind::Question)
        setMessageBoxButtons(*box, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    else
        setMessageBoxButtons(*box, QMessageBox::Ok, QMessageBox::Ok);
    return box;
}

int showMessageBox(MessageKind kind, const QString &message, const QString &details)
{
    const std::unique_ptr<QMessageBox> box = createMessageBox(kind);
    setMessageBoxTexts(*box, message, details);
    return runMessageBox(*box);
}

int showCriticalMessage(const QString &message, const QString &details)
{
    return showMessageBox(MessageKind::Critical, message, details);
}

int showWarningMessage(const QString &message, const QString &details)
{
    return showMessageBox(MessageKind::Warning, message, details);
}

int showInformationMessage(const QString &message, const QString &details)
{
    return showMessageBox(MessageKind::Information, message, details);
}

int showQuestionMessage(const QString &message, const QString &details)
{
    return showMessageBox(MessageKind::Question, message, details);
}

void setMessageBoxButtons(QMessageBox &box, QMessageBox::StandardButtons buttons,
                          QMessageBox::StandardButton defaultButton)
{
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
}

void setMessageBoxTexts(QMessageBox &box, const QString &message, const QString &details)
{
    box.setText(message);
    // The newline keeps the informative text from being empty even without details.
    box.setInformativeText(details + QLatin1Char('\n'));
}

QPushButton *addMessageBoxButton(QMessageBox &box, const QString &text, QMessageBox::ButtonRole role)
{
    return box.addButton(text, role);
}

QMessageBox::ButtonRole clickedButtonRole(const QMessageBox &box)
{
    // While no button has been clicked, clickedButton() is null and the role is InvalidRole.
    return box.buttonRole(box.clickedButton());
}

void setMessageBoxRunner(const MessageBoxRunner &runner)
{
    boxRunner = runner;
}

QString elidedBoxText(const QString &text)
{
    const QString whole = text.size() > maxBoxTextLength ? elidedMiddle(text, maxBoxTextLength) : text;
    QString elided;
    elided.reserve(whole.size());
    qsizetype runStart = 0;
    // Runs one step past the end so that the last run, which no space follows, is added too.
    for (qsizetype i = 0; i <= whole.size(); ++i) {
        if (i < whole.size() && !whole.at(i).isSpace())
            continue;
        // Adjacent spaces give an empty run, so whitespace is kept as it was. A run of 100
        // characters becomes its first 39, the ellipsis and its last 40.
        const QStringView run = QStringView(whole).mid(runStart, i - runStart);
        elided += run.size() > maxBoxRunLength ? elidedMiddle(run, maxBoxRunLength) : run.toString();
        if (i < whole.size())
            elided += whole.at(i);
        runStart = i + 1;
    }
    return elided;
}

int runMessageBox(QMessageBox &box)
{
    box.setText(elidedBoxText(box.text()));
    box.setInformativeText(elidedBoxText(box.informativeText()));
    // Server words shown as markup could name local files as images; the box's own text format
    // does not reach its informative text.
    box.setTextFormat(Qt::PlainText);
    // Qt creates this label in setInformativeText, so it is looked up only after that call.
    if (auto *informative = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (boxRunner)
        return boxRunner(box);
    return box.exec();
}
