#include "forkedchild.h"
#include "headerfields.h"

#include <QTest>

// The merge of repeated header fields, alone: without the reply's bound on their number, so a
// merge that grows faster than the fields shows on an answer no server could send through it.
class TestHeaderFields : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void manyDistinctNames();
};

namespace {

// "Name: value" lines, one field each.
QList<HeaderField> fieldsOf(const QStringList &lines)
{
    QList<HeaderField> fields;
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        fields.append({line.left(colon).toLatin1(), line.mid(colon + 1).trimmed().toLatin1()});
    }
    return fields;
}

} // namespace

void TestHeaderFields::merge_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("merged");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("each once") << QStringList{"B: 1", "A: 2"} << QStringList{"B: 1", "A: 2"};
    QTest::newRow("twice, in order") << QStringList{"X: 2", "X: 1"} << QStringList{"X: 2, 1"};
    QTest::newRow("case differs") << QStringList{"x-Tag: a", "X-TAG: b", "x-tag: c"}
                                  << QStringList{"x-Tag: a, b, c"};
    QTest::newRow("interleaved") << QStringList{"A: 1", "B: 2", "a: 3", "C: 4", "b: 5"}
                                 << QStringList{"A: 1, 3", "B: 2, 5", "C: 4"};
    QTest::newRow("a list joins a list") << QStringList{"Vary: a, b", "Vary: c"} << QStringList{"Vary: a, b, c"};
}

void TestHeaderFields::merge()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, merged);
    QCOMPARE(mergeHeaderFields(fieldsOf(lines)), fieldsOf(merged));
}

// A hundred thousand distinct names, each twice, the second time in capitals: a merge that looks
// through the names kept so far for each field takes billions of steps and is killed at the
// child's bound; one that finds each name at once ends in a fraction of a second.
void TestHeaderFields::manyDistinctNames()
{
    constexpr int names = 100000;
    QList<HeaderField> fields;
    QList<HeaderField> expected;
    fields.reserve(2 * names);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < names; ++i) {
            const QByteArray number = QByteArray::number(i);
            fields.append({(pass == 0 ? "x-field-" : "X-FIELD-") + number, "v" + number + "." + QByteArray::number(pass)});
        }
    }
    for (int i = 0; i < names; ++i) {
        const QByteArray number = QByteArray::number(i);
        expected.append({"x-field-" + number, "v" + number + ".0, v" + number + ".1"});
    }

    const ForkedChild::Result result = ForkedChild::run([] {}, [&] {
        const QList<HeaderField> merged = mergeHeaderFields(fields);
        if (merged.size() != expected.size())
            return QStringLiteral("%1 fields where %2 were expected").arg(merged.size()).arg(expected.size());
        for (qsizetype i = 0; i < merged.size(); ++i) {
            if (merged[i] != expected[i])
                return QStringLiteral("field %1 is \"%2: %3\" where \"%4: %5\" was expected")
                        .arg(i)
                        .arg(QString::fromLatin1(merged[i].first), QString::fromLatin1(merged[i].second),
                             QString::fromLatin1(expected[i].first), QString::fromLatin1(expected[i].second));
        }
        return QString();
    });
    QVERIFY2(result.exitCode != -1, "the merge did not end within its bound");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.text, QString());
}

QTEST_MAIN(TestHeaderFields)
#include "tst_headerfields.moc"
