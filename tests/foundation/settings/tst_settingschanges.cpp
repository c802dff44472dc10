#include "settingschanges.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// A key as Qt keeps it, in the plain words of the rule: not empty, no slash at either end and no
// two slashes in a row.
bool isNormalByRule(const QString &key)
{
    return !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
            && !key.contains(QLatin1String("//"));
}

} // namespace

class TestSettingsChanges : public QObject
{
    Q_OBJECT

private slots:
    void normalKey_data();
    void normalKey();
    void normalKeyAsTheRule();
};

void TestSettingsChanges::normalKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("normal");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("slash") << "/" << false;
    QTest::newRow("plain") << "uiLanguage" << true;
    QTest::newRow("group") << "updater/skippedversions" << true;
    QTest::newRow("leading") << "/a" << false;
    QTest::newRow("trailing") << "a/" << false;
    QTest::newRow("double") << "a//b" << false;
    QTest::newRow("deep") << "a/b/c" << true;
    QTest::newRow("backslash") << "a\\b" << true;
}

void TestSettingsChanges::normalKey()
{
    QFETCH(QString, key);
    QFETCH(bool, normal);
    QCOMPARE(SettingsChanges::isNormalKey(key), normal);
    QCOMPARE(SettingsChanges::normalizedKey(key) == key, normal || key.isEmpty());
}

// Every key of up to eight characters of "a", "/" and "é", then seeded longer ones.
void TestSettingsChanges::normalKeyAsTheRule()
{
    const QString letters = QStringLiteral("a/\u00e9");
    QList<QString> keys{QString()};
    for (qsizetype from = 0, length = 0; length < 8; ++length) {
        const qsizetype to = keys.size();
        for (qsizetype i = from; i < to; ++i) {
            for (const QChar c : letters)
                keys.append(keys.at(i) + c);
        }
        from = to;
    }
    QRandomGenerator random(89);
    for (int i = 0; i < 20000; ++i) {
        QString key;
        const int length = int(random.bounded(40));
        for (int j = 0; j < length; ++j)
            key += letters.at(random.bounded(int(letters.size())));
        keys.append(key);
    }
    for (const QString &key : std::as_const(keys))
        QVERIFY2(SettingsChanges::isNormalKey(key) == isNormalByRule(key), qPrintable(key));
}

QTEST_GUILESS_MAIN(TestSettingsChanges)
#include "tst_settingschanges.moc"
