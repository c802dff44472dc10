/*
 * Makes one data row per .ts file for each of two checks. The first reads the file as an XML
 * stream and judges each translation against its source text. The second lets lupdate work on a
 * temporary copy, then compares the message sets of copy and original, so the source tree is never
 * written to. Both gather all their findings before failing, so one run lists everything there is
 * to translate.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// The translation sources are complete: every text of the code is in them (lupdate, run over a
// copy as the update_translations target runs it, adds nothing), and every text of every
// language has a finished translation that keeps the placeholders of its source, so no dialog
// shows half a language.
class TestTranslationFiles : public QObject
{
    Q_OBJECT

private slots:
    void complete_data();
    void complete();
    void holdEveryTextOfTheCode_data();
    void holdEveryTextOfTheCode();
};

namespace {

// Collects the numbered markers of a text, "%1" to "%99". The "L" for localised numbers is
// dropped, so "%L1 of %2" gives %1 and %2 and matches a translation that writes "%1". Being a set,
// it ignores order and repetition, as languages may need either.
QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression expression(QStringLiteral("%L?[1-9][0-9]?"));
    QSet<QString> found;
    auto it = expression.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured().remove(QLatin1Char('L')));
    return found;
}

// Every "context: source" of a .ts file.
QSet<QString> messagesOf(const QString &path)
{
    QSet<QString> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    // A context's name comes before its messages in a .ts file, so the last name read applies to
    // each source that follows.
    QString context;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QLatin1String("source"))
            messages.insert(context + QStringLiteral(": ") + xml.readElementText());
    }
    return messages;
}

QStringList translationFiles()
{
    const QDir dir(QStringLiteral(OSTREL_SOURCE_DIR "/resources/translations"));
    return dir.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
}

} // namespace

void TestTranslationFiles::complete_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(OSTREL_SOURCE_DIR "/resources/translations"));
    const QStringList files = dir.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    // A wrong or empty folder would yield no rows and so nothing to check. Asking for one known
    // file of each family makes that a failure.
    QVERIFY(files.contains("tov_de.ts"));
    QVERIFY(files.contains("ostrel_de.ts"));
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

void TestTranslationFiles::complete()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    int messages = 0;
    QStringList problems;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            ++messages;
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            // Plural translations sit in child elements, which the default mode would report as an
            // error. Here their texts are read together as one.
            const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            const QString where = context + QStringLiteral(": ") + source;
            // Any type attribute, such as "unfinished", is a problem in itself. It is tested first
            // so that an entry is listed once, under its main reason.
            if (!type.isEmpty())
                problems.append(type + QStringLiteral(" - ") + where);
            else if (translation.isEmpty())
                problems.append(QStringLiteral("empty - ") + where);
            else if (placeholders(translation) != placeholders(source))
                problems.append(QStringLiteral("placeholders differ - ") + where);
        }
    }
    // The loop also ends at a parse error, so a broken file would otherwise pass with only its
    // first part checked. The next line likewise refuses a file without messages.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(messages > 0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestTranslationFiles::holdEveryTextOfTheCode_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sources");
    // The framework's texts go to tov_*.ts, the application's to ostrel_*.ts.
    for (const QString &file : translationFiles()) {
        const QString folder = file.startsWith(QLatin1String("tov_")) ? QStringLiteral("framework") : QStringLiteral("app");
        QTest::newRow(qPrintable(file)) << file << QStringLiteral(OSTREL_SOURCE_DIR "/") + folder;
    }
}

void TestTranslationFiles::holdEveryTextOfTheCode()
{
    QFETCH(QString, file);
    QFETCH(QString, sources);
    const QString original = QStringLiteral(OSTREL_SOURCE_DIR "/resources/translations/") + file;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(file);
    QVERIFY(QFile::copy(original, copy));
    // A copy takes over the permissions of its original; from a read-only source tree, lupdate
    // could not write to it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    QProcess lupdate;
    // Error output joins normal output, so the exit code check below can print whatever lupdate
    // had to say.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // The options arrive as one string and are split at spaces, so no single option may contain
    // one.
    QStringList arguments = QStringLiteral(OSTREL_LUPDATE_OPTIONS).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    arguments << sources << QStringLiteral("-ts") << copy;
    lupdate.start(QStringLiteral(OSTREL_LUPDATE), arguments);
    // Also false when the program could not be started, in which case errorString gives the
    // reason.
    QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

    const QSet<QString> known = messagesOf(original);
    QStringList missing;
    // Only additions count. Entries that lupdate drops or marks as no longer used do not fail this
    // test.
    for (const QString &message : messagesOf(copy)) {
        if (!known.contains(message))
            missing.append(message);
    }
    // A QSet has no fixed order; sorting keeps the message the same from run to run.
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("Texts of the code missing from %1 (run the "
                                                          "update_translations target and translate them):\n")
                                                   .arg(file)
                                           + missing.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestTranslationFiles)
#include "tst_translationfiles.moc"
