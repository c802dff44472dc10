#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

// The translation sources are complete: every text of every language has a finished
// translation that keeps the placeholders of its source, so no dialog shows half a language.
class TestTranslationFiles : public QObject
{
    Q_OBJECT

private slots:
    void complete_data();
    void complete();
};

namespace {

QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression expression(QStringLiteral("%L?[1-9][0-9]?"));
    QSet<QString> found;
    auto it = expression.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured().remove(QLatin1Char('L')));
    return found;
}

} // namespace

void TestTranslationFiles::complete_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(OSTREL_SOURCE_DIR "/resources/translations"));
    const QStringList files = dir.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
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
            const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            const QString where = context + QStringLiteral(": ") + source;
            if (!type.isEmpty())
                problems.append(type + QStringLiteral(" - ") + where);
            else if (translation.isEmpty())
                problems.append(QStringLiteral("empty - ") + where);
            else if (placeholders(translation) != placeholders(source))
                problems.append(QStringLiteral("placeholders differ - ") + where);
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(messages > 0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestTranslationFiles)
#include "tst_translationfiles.moc"
