#ifndef FEEDBACKDIALOG_H
#define FEEDBACKDIALOG_H

#include "boundedreplybody.h"

#include <QDialog>
#include <QList>
#include <QSslError>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class HttpAccessManager;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QNetworkReply;
class QPushButton;
class QTabWidget;
class QTextEdit;
class SimpleXmlWriter;

// The modal dialog through which the user sends feedback, a support question, a feature request
// or a bug report to the maker, one tab each; given a crash log it is the crash reporter
// instead. Send posts one XML message to the feedback address and the dialog closes on the
// server's "OK"; a failure keeps it open with the user's input. Its caller owns and runs it.
class FeedbackDialog : public QDialog
{
    Q_OBJECT

public:
    FeedbackDialog(QWidget *parent, const QVariantMap &additionalValues,
                   const QStringList &extraDataNames, const QString &crashLog);
    FeedbackDialog(QWidget *parent, const QVariantMap &additionalValues, const QStringList &extraDataNames);
    explicit FeedbackDialog(QWidget *parent = nullptr);
    ~FeedbackDialog() override;

    // Offers the first crash log written since the last look, in crash mode.
    static void reportCrashes();
    static void addXmlTextElement(SimpleXmlWriter &writer, const QString &name, const QString &text);

    // How reportCrashes runs its dialog; modally by default, tests answer it directly.
    using DialogRunner = std::function<int(FeedbackDialog &dialog)>;
    static void setDialogRunner(const DialogRunner &runner);

    // The message a send would post now, as it would be written.
    QByteArray message() const;
    bool isCrashMode() const { return !m_crashLog.isNull(); }
    bool isSending() const { return m_sending; }
    // A send whose answer has not arrived by then fails.
    void setTransferTimeout(int milliseconds) { m_transferTimeoutMs = milliseconds; }

    void showSendingProgress();
    void hideSendingProgress();

    static constexpr int maxRedirects = 5;
    static constexpr qint64 maxAnswerBytes = 64 * 1024;

public slots:
    void replyFinished(QNetworkReply *reply);
    void sendFeedback(const QUrl &url);
    void updateSendButton();
    void includeMailAddress(Qt::CheckState state);
    void currentTabChanged(int index);
    void sslErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    void accept() override;

private:
    void buildTabs(QLayout *mainLayout);
    void buildCrashPage(QLayout *mainLayout);
    void addMailRow(QLayout *layout);
    QString mailAddress() const;
    QString kind() const;
    // Posts the document built now to url; after a redirect, as the next link of its chain.
    void send(const QUrl &url, const std::optional<BoundedReplyBody::Chain> &chain);
    void failed(const QString &text, QWidget *parent);

    HttpAccessManager *m_network;
    QVariantMap m_additionalValues;
    QStringList m_extraDataNames;
    QString m_crashLog;
    QTabWidget *m_tabs = nullptr;
    QCheckBox *m_mailCheckBox = nullptr;
    QLineEdit *m_mailEdit = nullptr;
    QTextEdit *m_feedbackText = nullptr;
    QLineEdit *m_supportTopic = nullptr;
    QTextEdit *m_supportQuestion = nullptr;
    QComboBox *m_featureUrgency = nullptr;
    QTextEdit *m_featureRequest = nullptr;
    QLineEdit *m_featureTopic = nullptr;
    QLineEdit *m_bugTopic = nullptr;
    QTextEdit *m_bugExpectation = nullptr;
    QTextEdit *m_bugReproduction = nullptr;
    QCheckBox *m_bugCritical = nullptr;
    QTextEdit *m_crashDescription = nullptr;
    QTextEdit *m_crashInformation = nullptr;
    QPushButton *m_abortButton = nullptr;
    QPushButton *m_sendButton = nullptr;
    QDialog *m_progress = nullptr;
    bool m_sending = false;
    int m_transferTimeoutMs = 30000;
};

#endif
