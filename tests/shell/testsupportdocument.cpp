/*
 * Holds a document as one string that loading and saving move between memory and a UTF-8 file,
 * while counters and a list record the calls for tests to check. An edit sets the modified flag
 * and only a successful load or save clears it, so a failure leaves text and flag as they were.
 */
#include "testsupportdocument.h"

#include "gdocumenttyperegistry.h"
#include "gsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

TextWindow::TextWindow(QWidget *parent)
    : GMainWindow(parent)
{
}

bool TextWindow::loadDocument(const QString &fileName)
{
    // Counted before the file is opened, so failed attempts count too.
    ++loads;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // The whole content must match: "broken" followed by a line break still loads.
    if (text == QLatin1String("broken"))
        return false;
    m_text = text;
    m_modified = false;
    return true;
}

bool TextWindow::writeDocument(const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(m_text.toUtf8());
    // The target file is replaced only here; if that fails, its old content stays and the path is
    // not recorded.
    if (!file.commit())
        return false;
    written.append(fileName);
    m_modified = false;
    return true;
}

void TextWindow::modify(const QString &text)
{
    m_text = text;
    m_modified = true;
}

void TextWindow::saveExtraWindowSettings(GSettings &settings)
{
    ++extraSaved;
    settings.setValue(QStringLiteral("extra"), m_text);
}

void TextWindow::restoreExtraWindowSettings(GSettings &)
{
    ++extraRestored;
}

TestApplication::TestApplication(int &argc, char **argv, bool commandLineMode)
    : GApplication(argc, argv, "OstrelShellTest", "OstrelTests", QStringLiteral("vk"), commandLineMode)
{
}

void registerTextDocumentType()
{
    GDocumentTypeRegistry *registry = GDocumentTypeRegistry::instance();
    // A type already found for this extension ends the call, so repeated calls are harmless.
    if (registry->typeForFile(QStringLiteral("a.txd")))
        return;
    registry->registerType(QStringLiteral("Test.Text"), QStringLiteral("Text document"),
                           QStringLiteral(".txd"), QString(), true, false, true,
                           TextWindow::staticMetaObject);
}

QString writeTextDocument(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text.toUtf8());
    file.close();
    // Resolved after writing, because canonicalFilePath() returns an empty string for a file that
    // does not exist.
    return QFileInfo(path).canonicalFilePath();
}
