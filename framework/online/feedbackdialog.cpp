/*
 * Builds a dialog that turns what the user typed into an XML document, posts it and stays open
 * until the server's answer is known. The constructor fills the window with either four tabs or a
 * crash page. Pressing Send goes through accept, sendFeedback and send; the reply comes back to
 * replyFinished, which follows a redirect by calling send again, closes the dialog on success, or
 * hands the text to failed so that the user can retry. The m_sending flag spans that whole trip
 * and keeps Send disabled. reportCrashes is the entry that opens the crash variant when there are
 * new crash dumps.
 */
#include "feedbackdialog.h"

#include "boundedreplybody.h"
#include "feedbackpage.h"
#include "gapplicationhooks.h"
#include "gcrashlogcollector.h"
#include "gfiledialog.h"
#include "glogstream.h"
#include "gsettings.h"
#include "gspinner.h"
#include "gurlprovider.h"
#include "httpaccessmanager.h"
#include "messagebox.h"
#include "simplexmlwriter.h"
#include "systeminquiry.h"
#include "widgethelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// These are tab positions, so they must match the order of the addTab calls in buildTabs.
// updateSendButton and kind both switch on them: a tab inserted elsewhere would check the wrong
// fields and send the wrong type.
enum Tab { QuickFeedbackTab = 0, SupportTab = 1, FeatureTab = 2, BugTab = 3 };

// Shared by the whole process. While it is empty, reportCrashes runs the dialog with exec.
FeedbackDialog::DialogRunner dialogRunner;

// Whitespace alone counts as blank, so a field holding just spaces or line breaks does not enable
// Send.
bool isBlank(const QTextEdit *edit)
{
    return edit->toPlainText().trimmed().isEmpty();
}

bool isBlank(const QLineEdit *edit)
{
    return edit->text().trimmed().isEmpty();
}

QLabel *addLabel(QLayout *layout, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

// Rich text is refused, so pasted formatting is dropped on entry and the user sees the same plain
// text that message reads out.
QTextEdit *addTextEdit(QLayout *layout, QWidget *parent)
{
    auto *edit = new QTextEdit(parent);
    edit->setAcceptRichText(false);
    edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(edit);
    return edit;
}

QLineEdit *addLineEdit(QLayout *layout, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    layout->addWidget(edit);
    return edit;
}

// A tab that asks for a topic and answers one question in a text box; the caller adds the rest.
struct TopicPage
{
    FeedbackPage *page;
    QVBoxLayout *column;
    QLineEdit *topic;
    QTextEdit *answer;
};

// Creates the page but leaves adding it to the tab widget to the caller, once the extra fields are
// in place. The returned pointers are borrowed: the widgets belong to their Qt parents. Labels go
// through FeedbackDialog::tr because a free function has no translation context of its own.
TopicPage addTopicPage(QTabWidget *tabs, const QString &icon, const QString &question)
{
    TopicPage made;
    made.page = new FeedbackPage(tabs, icon);
    made.column = made.page->fieldColumn();
    addLabel(made.column, FeedbackDialog::tr("Topic:"), made.page);
    made.topic = addLineEdit(made.column, made.page);
    addLabel(made.column, question, made.page);
    made.answer = addTextEdit(made.column, made.page);
    return made;
}

} // namespace

// The page is built first, since widgets stack in the order they enter the main layout: page,
// privacy notice, buttons. It also has to exist before the closing updateSendButton call, which
// reads the tabs and their fields.
FeedbackDialog::FeedbackDialog(QWidget *parent, const QVariantMap &additionalValues,
                               const QStringList &extraDataNames, const QString &crashLog)
    : QDialog(parent),
      m_network(new HttpAccessManager),
      m_additionalValues(additionalValues),
      m_extraDataNames(extraDataNames),
      m_crashLog(crashLog)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *mainLayout = new QVBoxLayout(this);
    // setModal on its own makes the dialog block the whole application. The following line narrows
    // that to the parent's window, so it has to come second.
    setModal(true);
    setWindowModality(Qt::WindowModal);

    if (isCrashMode())
        buildCrashPage(mainLayout);
    else
        buildTabs(mainLayout);

    // The names of extra data continue the sentence in the notice: "A" and "B" become ", A, B"
    // right after "operating system", and no names add nothing.
    const GApplicationHooks &hooks = GApplicationHooks::instance();
    const QString extra = m_extraDataNames.isEmpty()
            ? QString() : QStringLiteral(", ") + m_extraDataNames.join(QStringLiteral(", "));
    const QString privacy = hooks.currentUrlProvider()->redirectUrl(QStringLiteral("privacy"), {}).toString();
    // The label shows markup, so both inserted values are escaped. They go into one arg call,
    // which replaces both markers in a single pass; with two chained calls, a "%2" inside an extra
    // name would be taken for the link's marker.
    auto *notice = new QLabel(
            tr("By clicking 'Send' you agree that the data entered above (including application name "
               "and version and operating system%1) is sent to and stored by us for answering your "
               "request. It is transmitted over an encrypted connection and processed according to our "
               "<a href='%2'>privacy policy</a>. You can withdraw your consent at any time with effect "
               "for the future.")
                    .arg(extra.toHtmlEscaped(), privacy.toHtmlEscaped()),
            this);
    notice->setWordWrap(true);
    notice->setOpenExternalLinks(true);
    mainLayout->addWidget(notice);

    auto *buttons = new QDialogButtonBox(this);
    m_sendButton = buttons->addButton(tr("Send"), QDialogButtonBox::AcceptRole);
    m_abortButton = buttons->addButton(QDialogButtonBox::Abort);
    connect(buttons, &QDialogButtonBox::accepted, this, &FeedbackDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FeedbackDialog::reject);
    mainLayout->addWidget(buttons);

    // Queued: a reply that its bounds abort finishes inside the abort, and the failure box runs
    // a loop of its own.
    connect(m_network, &QNetworkAccessManager::finished, this, &FeedbackDialog::replyFinished,
            Qt::QueuedConnection);
    connect(m_network, &QNetworkAccessManager::sslErrors, this, &FeedbackDialog::sslErrors);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    // Wide enough for the mail address and the lines of the crash information.
    setMinimumWidth(560);
    // The extra 100 pixels of height give the text boxes room. A hint narrower than the minimum
    // width is raised by resize: a hint of 400 by 300 opens at 560 by 400.
    const QSize hint = minimumSizeHint();
    resize(hint.width(), hint.height() + 100);
    // Sets the first state of Send: enabled on the crash page, disabled on the tabs until
    // something is typed.
    updateSendButton();
}

FeedbackDialog::FeedbackDialog(QWidget *parent, const QVariantMap &additionalValues,
                               const QStringList &extraDataNames)
    : FeedbackDialog(parent, additionalValues, extraDataNames, QString())
{
}

FeedbackDialog::FeedbackDialog(QWidget *parent) : FeedbackDialog(parent, QVariantMap(), QStringList())
{
}

// The network manager was created without a parent, so it is deleted here. This body runs before
// QDialog destroys the child widgets.
FeedbackDialog::~FeedbackDialog()
{
    delete m_network;
}

// Each addTab call fixes a tab's index, so the order of the four blocks is part of the contract
// with the Tab enum. The change signals are connected after all fields exist, because
// updateSendButton reads them through the member pointers.
void FeedbackDialog::buildTabs(QLayout *mainLayout)
{
    setWindowTitle(tr("Send Feedback"));
    m_tabs = new QTabWidget(this);
    // Every tab title stays readable.
    m_tabs->setUsesScrollButtons(false);
    installWheelEater(m_tabs->tabBar());
    mainLayout->addWidget(m_tabs);

    auto *feedbackPage = new FeedbackPage(m_tabs, QStringLiteral("feedback.svg"));
    QVBoxLayout *column = feedbackPage->fieldColumn();
    addLabel(column, tr("What do you like, what can we do better?"), feedbackPage);
    m_feedbackText = addTextEdit(column, feedbackPage);
    m_tabs->addTab(feedbackPage, tr("Quick Feedback"));

    const TopicPage support = addTopicPage(m_tabs, QStringLiteral("question.svg"), tr("Your question:"));
    m_supportTopic = support.topic;
    m_supportQuestion = support.answer;
    const QString supportUrl = GApplicationHooks::instance().currentUrlProvider()->supportUrl().toString();
    QLabel *knowledgeBase = addLabel(
            support.column,
            tr("Have you checked our <a href='%1'>knowledge base</a>?").arg(supportUrl.toHtmlEscaped()),
            support.page);
    knowledgeBase->setOpenExternalLinks(true);
    m_tabs->addTab(support.page, tr("Support Question"));

    const TopicPage feature = addTopicPage(m_tabs, QStringLiteral("idea.svg"),
                                           tr("What feature would you like to see added or improved?"));
    m_featureTopic = feature.topic;
    m_featureRequest = feature.answer;
    auto *urgencyRow = new QHBoxLayout;
    urgencyRow->addWidget(new QLabel(tr("How important is this to you?"), feature.page));
    m_featureUrgency = new QComboBox(feature.page);
    m_featureUrgency->addItems({tr("Nice to have"), tr("Very important"), tr("Deal breaker")});
    urgencyRow->addWidget(m_featureUrgency);
    feature.column->addLayout(urgencyRow);
    m_tabs->addTab(feature.page, tr("Feature Request"));

    const TopicPage bug = addTopicPage(m_tabs, QStringLiteral("bug.svg"),
                                       tr("What did you expect to happen? What happened instead?"));
    m_bugTopic = bug.topic;
    m_bugExpectation = bug.answer;
    addLabel(bug.column, tr("What steps will reproduce this problem?"), bug.page);
    m_bugReproduction = addTextEdit(bug.column, bug.page);
    m_bugCritical = new QCheckBox(tr("This is a critical bug"), bug.page);
    bug.column->addWidget(m_bugCritical);
    m_tabs->addTab(bug.page, tr("Bug Report"));

    // Only the text fields drive the Send button. Urgency and the critical mark are left out
    // because they do not count as content: a bug report with just the box ticked stays
    // unsendable.
    for (QTextEdit *edit : {m_feedbackText, m_supportQuestion, m_featureRequest, m_bugExpectation, m_bugReproduction})
        connect(edit, &QTextEdit::textChanged, this, &FeedbackDialog::updateSendButton);
    // textEdited reports typing by the user but not setText calls. Code that fills a topic itself
    // must call updateSendButton afterwards.
    for (QLineEdit *edit : {m_supportTopic, m_featureTopic, m_bugTopic})
        connect(edit, &QLineEdit::textEdited, this, &FeedbackDialog::updateSendButton);
    connect(m_tabs, &QTabWidget::currentChanged, this, &FeedbackDialog::currentTabChanged);
    addMailRow(mainLayout);
}

// Leaves the tab widget and its fields uncreated, so code that may run in crash mode has to test
// isCrashMode before touching them.
void FeedbackDialog::buildCrashPage(QLayout *mainLayout)
{
    const QString name = QGuiApplication::applicationDisplayName();
    setWindowTitle(tr("%1 crash reporter").arg(name));
    setWindowIcon(QIcon());
    auto *page = new FeedbackPage(this, QStringLiteral("bug.svg"));
    mainLayout->addWidget(page);
    QVBoxLayout *column = page->fieldColumn();
    addLabel(column,
             tr("<b>Sorry, %1 crashed!</b><br><br>Please describe what you did just before the crash. (optional)")
                     .arg(name.toHtmlEscaped()),
             page);
    m_crashDescription = addTextEdit(column, page);
    m_crashDescription->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    addLabel(column, tr("You are sending the following information:"), page);
    m_crashInformation = addTextEdit(column, page);
    m_crashInformation->setReadOnly(true);
    m_crashInformation->setLineWrapMode(QTextEdit::NoWrap);
    // Sizes below 1024 are shown as they are and larger ones are divided as integers, rounding
    // down: 1023 gives "1023 bytes", 2047 gives "1 kB". The count is the length of the log string.
    m_crashInformation->setPlainText(
            tr("Compressed crash record (size %1)\n\nContaining:\n"
               "  - the signal that stopped the program and the address it hit\n"
               "  - the call stack of the crashing thread\n"
               "  - the program's load address and version\n"
               "  - the process and thread numbers and the time of the crash\n"
               "Does not contain project data!\n")
                    .arg(m_crashLog.size() < 1024 ? tr("%1 bytes").arg(m_crashLog.size())
                                                  : tr("%1 kB").arg(m_crashLog.size() / 1024)));
    addMailRow(column);
}

// Both page builders call this, since mailAddress reads the two widgets in either mode. The stored
// address is filled in but greyed out beside an unticked box, so it is not sent until the user
// ticks it.
void FeedbackDialog::addMailRow(QLayout *layout)
{
    auto *row = new QHBoxLayout;
    m_mailCheckBox = new QCheckBox(tr("Include email address:"), this);
    m_mailEdit = new QLineEdit(this);
    m_mailEdit->setText(GSettings().feedbackMail());
    m_mailEdit->setEnabled(false);
    row->addWidget(m_mailCheckBox);
    row->addWidget(m_mailEdit);
    // QLayout itself has no addLayout, hence the cast. A layout that is not a box layout would
    // leave the row out of the window.
    if (auto *box = qobject_cast<QBoxLayout *>(layout))
        box->addLayout(row);
    connect(m_mailCheckBox, &QCheckBox::stateChanged, this,
            [this](int state) { includeMailAddress(Qt::CheckState(state)); });
}

// Unticking disables the field but keeps its text, so ticking again brings the address back. What
// gets sent depends on the check box, not on whether the field is enabled.
void FeedbackDialog::includeMailAddress(Qt::CheckState state)
{
    if (state == Qt::Checked) {
        m_mailEdit->setEnabled(true);
        m_mailEdit->setFocus();
    } else if (state == Qt::Unchecked) {
        m_mailEdit->setEnabled(false);
    }
}

// Each tab has its own test for being empty, so moving from a filled tab to a blank one has to
// disable Send.
void FeedbackDialog::currentTabChanged(int)
{
    updateSendButton();
}

// Decides in order of precedence: a message under way disables Send, crash mode enables it because
// the description is optional, and otherwise the current tab needs some text. Call it after each
// change of m_sending.
void FeedbackDialog::updateSendButton()
{
    // The pages are built before the constructor creates the button, so a call during that time
    // has nothing to update.
    if (!m_sendButton)
        return;
    // One click sends one message: Send waits for the answer.
    if (m_sending) {
        m_sendButton->setEnabled(false);
        return;
    }
    if (isCrashMode()) {
        m_sendButton->setEnabled(true);
        return;
    }
    // Starting from true keeps Send disabled when no tab is current and the index is -1.
    bool empty = true;
    switch (m_tabs->currentIndex()) {
    case QuickFeedbackTab:
        empty = isBlank(m_feedbackText);
        break;
    case SupportTab:
        // One filled field is enough: the topic "Printing" with no question can be sent. The
        // feature and bug tabs work the same way.
        empty = isBlank(m_supportQuestion) && isBlank(m_supportTopic);
        break;
    case FeatureTab:
        empty = isBlank(m_featureRequest) && isBlank(m_featureTopic);
        break;
    case BugTab:
        empty = isBlank(m_bugExpectation) && isBlank(m_bugReproduction) && isBlank(m_bugTopic);
        break;
    }
    m_sendButton->setEnabled(!empty);
}

// Overrides the dialog's accept so that Send starts a transfer instead of closing the window. The
// disabled button already stops clicks; the guard covers other calls of this slot while an answer
// is pending.
void FeedbackDialog::accept()
{
    if (m_sending)
        return;
    sendFeedback(GApplicationHooks::instance().currentUrlProvider()->feedbackUrl());
}

// Empty both when the box is unticked and when it is ticked with a blank field. send treats the
// two cases alike.
QString FeedbackDialog::mailAddress() const
{
    return m_mailCheckBox->isChecked() ? m_mailEdit->text().trimmed() : QString();
}

// The result is both the type element of the message and the key by which message picks its
// section and send decides on the mail reminder. A new kind has to be handled in all three places.
QString FeedbackDialog::kind() const
{
    if (isCrashMode())
        return QStringLiteral("crash");
    switch (m_tabs->currentIndex()) {
    case SupportTab:
        return QStringLiteral("question");
    case FeatureTab:
        return QStringLiteral("feature");
    case BugTab:
        return QStringLiteral("bug");
    default:
        return QStringLiteral("feedback");
    }
}

void FeedbackDialog::addXmlTextElement(SimpleXmlWriter &writer, const QString &name, const QString &text)
{
    writer.addTextElement(name, text);
}

// Reads the widgets afresh on each call, so a repeat after a redirect is built again from the
// form. The document has a common head, the additional values, the type and then exactly one
// section that depends on the type.
QByteArray FeedbackDialog::message() const
{
    QByteArray document;
    SimpleXmlWriter writer(&document, QStringLiteral("feedback"), {{QStringLiteral("version"), QStringLiteral("1.0")}});
    writer.addTextElement(QStringLiteral("os"), SystemInquiry::instance()->osDescription());
    writer.addTextElement(QStringLiteral("mail"), mailAddress());
    writer.addTextElement(QStringLiteral("appName"), QCoreApplication::applicationName());
    writer.addTextElement(QStringLiteral("appVersion"), QCoreApplication::applicationVersion());
    writer.startElement(QStringLiteral("additional"));
    // Keys and values are written as alternating siblings in the map's key order: a=1 and b=2 give
    // key a, value 1, key b, value 2. A reader has to pair them by position.
    for (auto it = m_additionalValues.cbegin(); it != m_additionalValues.cend(); ++it) {
        writer.addTextElement(QStringLiteral("key"), it.key());
        writer.addElement(QStringLiteral("value"), it.value());
    }
    writer.endElement();
    const QString type = kind();
    addXmlTextElement(writer, QStringLiteral("type"), type);
    if (type == QLatin1String("feedback")) {
        writer.startElement(QStringLiteral("feedback"));
        writer.addTextElement(QStringLiteral("message"), m_feedbackText->toPlainText());
    } else if (type == QLatin1String("question")) {
        // The section is named "support" although the type says "question"; the other kinds use
        // the same word for both.
        writer.startElement(QStringLiteral("support"));
        writer.addTextElement(QStringLiteral("question"), m_supportQuestion->toPlainText());
        writer.addTextElement(QStringLiteral("topic"), m_supportTopic->text());
    } else if (type == QLatin1String("feature")) {
        writer.startElement(QStringLiteral("feature"));
        writer.addTextElement(QStringLiteral("request"), m_featureRequest->toPlainText());
        writer.addTextElement(QStringLiteral("urgency"), m_featureUrgency->currentText());
        writer.addTextElement(QStringLiteral("topic"), m_featureTopic->text());
    } else if (type == QLatin1String("bug")) {
        writer.startElement(QStringLiteral("bug"));
        writer.addTextElement(QStringLiteral("expected"), m_bugExpectation->toPlainText());
        writer.addTextElement(QStringLiteral("reproduce"), m_bugReproduction->toPlainText());
        addXmlTextElement(writer, QStringLiteral("critical"),
                          m_bugCritical->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
        writer.addTextElement(QStringLiteral("topic"), m_bugTopic->text());
    } else {
        writer.startElement(QStringLiteral("crash"));
        writer.addTextElement(QStringLiteral("description"),
                              m_crashDescription->toPlainText() + QStringLiteral("\n\nOverlayIcons: ")
                                      + GFileDialog::shellIconOverlayHandlers().join(QStringLiteral(", ")));
        writer.addTextElement(QStringLiteral("log"), m_crashLog);
    }
    writer.endElement();
    writer.close();
    return document;
}

void FeedbackDialog::sendFeedback(const QUrl &url)
{
    send(url, std::nullopt);
}

// Sends one hop of the message. Without a chain it is the first hop, which sets the limits on
// size, time and redirects; with one it continues after a redirect and passes the chain in place
// of those limits.
void FeedbackDialog::send(const QUrl &url, const std::optional<BoundedReplyBody::Chain> &chain)
{
    const QString mail = mailAddress();
    // An empty address is not stored, so sending without one keeps the address remembered from
    // earlier.
    if (!mail.isEmpty())
        GSettings().setFeedbackMail(mail);
    const QByteArray document = message();

    const QString type = kind();
    // Questions, feature requests and bug reports may need an answer, so a missing address prompts
    // a reminder. Ok goes back to the form, while No sends the message without an address.
    if (mail.isEmpty() && type != QLatin1String("feedback") && type != QLatin1String("crash")) {
        QMessageBox box(QMessageBox::Warning, tr("Please add your mail address"),
                        tr("Please consider adding your mail address so I can answer your request."),
                        QMessageBox::Ok | QMessageBox::No, this);
        if (runMessageBox(box) == QMessageBox::Ok) {
            // On a hop after a redirect the flag is still set and the progress window still
            // visible, so both are reset before the user gets the form back.
            m_sending = false;
            hideSendingProgress();
            updateSendButton();
            // Ticking the box enables and focuses the field through includeMailAddress. If it was
            // already ticked with a blank address, no signal comes, so the focus is also set
            // directly.
            m_mailCheckBox->setChecked(true);
            m_mailEdit->setEnabled(true);
            m_mailEdit->setFocus();
            return;
        }
    }

    showSendingProgress();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (chain) {
        BoundedReplyBody::post(*m_network, request, document, *chain);
    } else {
        QNetworkReply *reply =
                BoundedReplyBody::post(*m_network, request, document, maxAnswerBytes, m_transferTimeoutMs);
        BoundedReplyBody::of(reply)->setRedirectLimit(maxRedirects);
    }
    // Setting the flag after the post is early enough: the finished signal is connected as queued,
    // so replyFinished cannot run before control is back in the event loop.
    m_sending = true;
    updateSendButton();
}

// Handles the three outcomes in order: a redirect starts the next hop with m_sending still set, a
// failed transfer is reported, and a completed one is judged by its answer text.
void FeedbackDialog::replyFinished(QNetworkReply *reply)
{
    // Deletion is deferred because the reply and its body are still read below.
    reply->deleteLater();
    BoundedReplyBody *body = BoundedReplyBody::of(reply);
    // Whatever the status, the target gets the message as a post: the endpoint relies on it.
    const QUrl target = body->redirectTarget();
    if (target.isValid()) {
        send(target, body->chainAfterRedirect());
        return;
    }
    if (!body->succeeded()) {
        failed(body->failureText(BoundedReplyBody::Subject::Message), nullptr);
        return;
    }
    // An empty answer or "OK" means the message was accepted, and trimming lets "OK" with a line
    // break pass. Other text is taken as the server's explanation of a refusal, even though the
    // transfer itself succeeded.
    const QString answer = QString::fromUtf8(body->take()).trimmed();
    if (answer.isEmpty() || answer == QLatin1String("OK")) {
        m_sending = false;
        hideSendingProgress();
        // Calls the base class by name: the override in this class would try to send again instead
        // of closing.
        QDialog::accept();
        return;
    }
    failed(answer, this);
}

// Resets the sending state before the box opens, so the form is ready for another try with its
// text intact once the box is closed.
void FeedbackDialog::failed(const QString &text, QWidget *parent)
{
    m_sending = false;
    hideSendingProgress();
    updateSendButton();
    // Server and network texts are shown as they are, never as markup.
    QMessageBox box(QMessageBox::Critical, tr("Sending message failed"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    runMessageBox(box);
}

// Writes the errors to the log and does not tell the reply to ignore them, so this slot leaves
// Qt's default of failing the request in place.
void FeedbackDialog::sslErrors(QNetworkReply *, const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        G_WARN(Q_FUNC_INFO).nospace() << "SSL-ERROR: " << error.errorString();
}

// The window is created on the first send and reused for retries and redirect hops. As a child of
// the dialog it is destroyed along with it.
void FeedbackDialog::showSendingProgress()
{
    if (!m_progress) {
        m_progress = new QDialog(this, Qt::Sheet);
        m_progress->setWindowTitle(tr("Sending feedback"));
        auto *layout = new QHBoxLayout(m_progress);
        layout->addWidget(new QLabel(tr("Sending feedback..."), m_progress));
        auto *spinner = new GSpinner(m_progress);
        layout->addWidget(spinner);
        spinner->start();
    }
    m_progress->show();
}

void FeedbackDialog::hideSendingProgress()
{
    if (m_progress)
        m_progress->hide();
}

void FeedbackDialog::setDialogRunner(const DialogRunner &runner)
{
    dialogRunner = runner;
}

// Offers the first of the new dumps and shows nothing when there are none. The offer is recorded
// before the dialog opens, so it counts even if the user aborts.
void FeedbackDialog::reportCrashes()
{
    GCrashLogCollector collector;
    const QStringList logs = collector.newCrashDumps();
    if (logs.isEmpty())
        return;
    GApplicationHooks::instance().markCrashReportOffered();
    // The dialog lives on the stack, so a runner must be done with it when it returns and must not
    // keep the reference.
    FeedbackDialog dialog(nullptr, QVariantMap(), QStringList(), logs.first());
    if (dialogRunner)
        dialogRunner(dialog);
    else
        dialog.exec();
}
