#ifndef TESTSUPPORTDOCUMENT_H
#define TESTSUPPORTDOCUMENT_H

#include "gapplication.h"
#include "gmainwindow.h"

#include <QStringList>

// A tiny document type for the shell's tests: a window whose document is one line of text in a
// file ending in ".txd". Files whose text is "broken" fail to load.
class TextWindow : public GMainWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TextWindow(QWidget *parent = nullptr);

    bool loadDocument(const QString &fileName) override;
    bool writeDocument(const QString &fileName) override;
    bool isModified() const override { return m_modified; }
    QString exporterName() const override { return QStringLiteral("generic-json"); }

    void modify(const QString &text);
    QString text() const { return m_text; }

    int loads = 0;
    QStringList written;
    int extraSaved = 0;
    int extraRestored = 0;

protected:
    void saveExtraWindowSettings(GSettings &settings) override;
    void restoreExtraWindowSettings(GSettings &settings) override;

private:
    QString m_text;
    bool m_modified = false;
};

// The shell's application object with the three operations an application must supply; counts
// what was asked of it.
class TestApplication : public GApplication
{
    Q_OBJECT

public:
    TestApplication(int &argc, char **argv, bool commandLineMode = false);

    int feedbackShown = 0;
    int preferencesShown = 0;
    int updateChecks = 0;

public slots:
    void showFeedbackDialog() override { ++feedbackShown; }
    void showPreferences() override { ++preferencesShown; }
    void updateCheck() override { ++updateChecks; }
};

// Registers the ".txd" type once, with TextWindow as its window class.
void registerTextDocumentType();

// Writes a text document; returns its canonical path.
QString writeTextDocument(const QString &path, const QString &text);

#endif
