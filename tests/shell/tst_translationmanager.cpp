/*
 * Runs one shared translation manager through its language switches and checks what follows: the
 * current code, the texts of live widgets and file-dialog filters, and the choice of translated
 * files. Setup stores German as the setting before the manager is installed, so the first test
 * sees German without asking for it. The tests share that manager and the stored setting, and run
 * in declaration order, so those that change the language put German back before they end. The
 * checks on command-line arguments and on language matching call static functions and depend on
 * none of this state.
 */
#include "applicationresources.h"
#include "gfiledialog.h"
#include "gsettings.h"
#include "gtranslationmanager.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The translations compiled into the program, switched at run time.
class TestTranslationManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsGermanFromTheSetting();
    void switchingRetranslatesLiveWidgets();
    void commandLineLanguage_data();
    void commandLineLanguage();
    void settingDecidesWithoutCommandLine();
    void malformedCodesFallBackToEnglish_data();
    void malformedCodesFallBackToEnglish();
    void codeIsWrittenWithUnderscore();
    void bestLanguage_data();
    void bestLanguage();
    void availableLanguages();
    void localizedFileName();
    void cleanupTestCase();

private:
    static QString saveButtonText(const QDialogButtonBox &box);
    // The shared instance, fetched in initTestCase and not deleted here; the non-static checks
    // depend on that slot having run.
    GTranslationManager *m_manager = nullptr;
};

// Drops the mnemonic marker, which may sit in a different place or be absent depending on style
// and translation, so that plain words can be compared. The box must have been built with a Save
// button, or button() returns null.
QString TestTranslationManager::saveButtonText(const QDialogButtonBox &box)
{
    return box.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&'));
}

void TestTranslationManager::initTestCase()
{
    initApplicationResources();
    // Qt derives the default settings location from these two names, so they are set before the
    // first GSettings is made.
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_translationmanager"));
    // Stored before install(), because the next test expects German without any call to
    // setLanguage.
    GSettings().setUiLanguage(QStringLiteral("de"));
    m_manager = GTranslationManager::instance();
    QCOMPARE(GTranslationManager::instance(), m_manager);
    m_manager->install(qApp);
}

void TestTranslationManager::installsGermanFromTheSetting()
{
    QCOMPARE(m_manager->language(), QString("de"));
    // Framework, application and Qt's own texts each come from their translator.
    QCOMPARE(GFileDialog::filterString(GFileTypeList(), true, false), QString("Alle Dateien (*.*)"));
    QCOMPARE(QCoreApplication::translate("Publisher", "no output folder given"),
             QString("kein Ausgabeordner angegeben"));
    // Built after the manager is installed, so the button takes its German text at construction;
    // no event has to be processed.
    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QCOMPARE(saveButtonText(box), QString("Speichern"));
}

void TestTranslationManager::switchingRetranslatesLiveWidgets()
{
    // One box lives through both switches. A new box would get the right text anyway and would
    // prove nothing about retranslation.
    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QCOMPARE(saveButtonText(box), QString("Speichern"));

    // The toolkit posts its language-change events to the top-level widgets.
    m_manager->setLanguage(QStringLiteral("en"));
    // Delivers the posted events; until the box has handled its own, the button keeps the old
    // text.
    QCoreApplication::processEvents();
    QCOMPARE(m_manager->language(), QString("en"));
    QCOMPARE(saveButtonText(box), QString("Save"));
    QCOMPARE(GFileDialog::filterString(GFileTypeList(), true, false), QString("All files (*.*)"));

    // Checks that German can be loaded again after English, and leaves the language as the later
    // tests expect it.
    m_manager->setLanguage(QStringLiteral("de"));
    QCoreApplication::processEvents();
    QCOMPARE(saveButtonText(box), QString("Speichern"));
    QCOMPARE(GFileDialog::filterString(GFileTypeList(), true, false), QString("Alle Dateien (*.*)"));
}

// The given column keeps a missing option apart from an empty one: "--language=" yields a value
// that holds an empty string, while "--gui" alone yields no value.
void TestTranslationManager::commandLineLanguage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("given");
    QTest::addColumn<QString>("language");
    QTest::newRow("none") << QStringList{"ostrel", "--gui"} << false << QString();
    QTest::newRow("code") << QStringList{"ostrel", "--language=de"} << true << QString("de");
    QTest::newRow("empty code") << QStringList{"ostrel", "--language="} << true << QString();
    QTest::newRow("first wins") << QStringList{"ostrel", "--language=fr", "--language=de"} << true << QString("fr");
    // The search covers index 0 too, so the list need not begin with a program name.
    QTest::newRow("in program position") << QStringList{"--language=ja"} << true << QString("ja");
    QTest::newRow("case-sensitive") << QStringList{"ostrel", "--Language=de"} << false << QString();
    // Only the first equals sign separates, so the code becomes "a=b", neither cut to "a" nor
    // rejected here.
    QTest::newRow("text after first =") << QStringList{"ostrel", "--language=a=b"} << true << QString("a=b");
}

void TestTranslationManager::commandLineLanguage()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, given);
    QFETCH(QString, language);
    const std::optional<QString> result = GTranslationManager::commandLineLanguage(arguments);
    QCOMPARE(result.has_value(), given);
    // Dereferencing an empty optional is undefined, so the text is compared only in rows that
    // expect one.
    if (given)
        QCOMPARE(*result, language);
}

void TestTranslationManager::settingDecidesWithoutCommandLine()
{
    // Changing the setting alone does not switch the manager; chooseLanguage() reads it again.
    GSettings().setUiLanguage(QStringLiteral("fr"));
    m_manager->chooseLanguage();
    // Kept although nothing translates it: the untranslated texts show.
    QCOMPARE(m_manager->language(), QString("fr"));

    // An empty setting hands the choice to the system. The expected value comes from
    // systemLanguage(), since it differs between machines.
    GSettings().setUiLanguage(QString());
    m_manager->chooseLanguage();
    QCOMPARE(m_manager->language(), m_manager->systemLanguage());
    // Restores the stored setting only; the manager stays on the system language until the next
    // setLanguage() or chooseLanguage().
    GSettings().setUiLanguage(QStringLiteral("de"));
}

// A code becomes part of a file name, so path characters must not pass. The other rows break the
// form itself: a third part, a trailing blank that is not trimmed to "de", and a seven-letter
// language.
void TestTranslationManager::malformedCodesFallBackToEnglish_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("parent folders") << QString("../../tmp/evil");
    QTest::newRow("folder inside") << QString("de/../de");
    QTest::newRow("absolute path") << QString("/tmp/de");
    QTest::newRow("resource prefix") << QString(":/other/de");
    QTest::newRow("two regions") << QString("de_DE_x");
    QTest::newRow("blank") << QString("de ");
    QTest::newRow("too long") << QString("deutsch");
}

void TestTranslationManager::malformedCodesFallBackToEnglish()
{
    QFETCH(QString, code);
    QVERIFY(!GTranslationManager::isWellFormedCode(code));

    // A code can arrive through the setting or directly through setLanguage(), and both routes
    // must end at English.
    GSettings().setUiLanguage(code);
    m_manager->chooseLanguage();
    QCOMPARE(m_manager->language(), QString("en"));

    m_manager->setLanguage(code);
    QCOMPARE(m_manager->language(), QString("en"));
    QCOMPARE(GFileDialog::filterString(GFileTypeList(), true, false), QString("All files (*.*)"));
    // In English the plain name is returned, although German has its own :/tracking.de.html, as
    // localizedFileName() shows.
    QCOMPARE(m_manager->localizedFileName(QStringLiteral(":/tracking.html")), QString(":/tracking.html"));

    GSettings().setUiLanguage(QStringLiteral("de"));
    m_manager->setLanguage(QStringLiteral("de"));
}

// Both separators are accepted, but language() reports the underscore form: "pt-BR" goes in and
// "pt_BR" comes out, even though no such translation is available.
void TestTranslationManager::codeIsWrittenWithUnderscore()
{
    QVERIFY(GTranslationManager::isWellFormedCode(QStringLiteral("pt-BR")));
    QVERIFY(GTranslationManager::isWellFormedCode(QStringLiteral("pt_BR")));
    m_manager->setLanguage(QStringLiteral("pt-BR"));
    QCOMPARE(m_manager->language(), QString("pt_BR"));
    m_manager->setLanguage(QStringLiteral("zh-CN"));
    QCOMPARE(m_manager->language(), QString("zh_CN"));
    m_manager->setLanguage(QStringLiteral("de"));
}

// The result keeps the spelling of the available list, so "zh-TW" stays hyphenated. With no match
// the answer is "en", whether or not the list holds it.
void TestTranslationManager::bestLanguage_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("language");
    // The script part does not prevent a match: zh-Hant-TW finds zh-TW and not zh-CN, which stands
    // earlier in the list.
    QTest::newRow("traditional Chinese") << QStringList{"zh-Hant-TW"} << QStringList{"en", "zh-CN", "zh-TW"} << QString("zh-TW");
    QTest::newRow("traditional Chinese missing") << QStringList{"zh-Hant-TW"} << QStringList{"de"} << QString("en");
    QTest::newRow("simplified Chinese") << QStringList{"zh-Hans-CN"} << QStringList{"zh-TW", "zh-CN"} << QString("zh-CN");
    QTest::newRow("region of German") << QStringList{"de-AT"} << QStringList{"de"} << QString("de");
    QTest::newRow("second preference") << QStringList{"sv-SE", "de-DE"} << QStringList{"de"} << QString("de");
    // The user's order decides: French is preferred first and wins, although German leads the
    // available list.
    QTest::newRow("order of preferences") << QStringList{"fr-FR", "de-DE"} << QStringList{"de", "fr"} << QString("fr");
    QTest::newRow("Brazilian Portuguese") << QStringList{"pt-BR"} << QStringList{"pt-BR"} << QString("pt-BR");
    QTest::newRow("no match") << QStringList{"en-US"} << QStringList{"de"} << QString("en");
    QTest::newRow("nothing preferred") << QStringList() << QStringList{"de"} << QString("en");
}

void TestTranslationManager::bestLanguage()
{
    QFETCH(QStringList, preferred);
    QFETCH(QStringList, available);
    QFETCH(QString, language);
    QCOMPARE(GTranslationManager::bestLanguage(preferred, available), language);
}

void TestTranslationManager::availableLanguages()
{
    // English is not listed, though it is the language that malformed codes fall back to.
    QCOMPARE(m_manager->availableLanguages(), QStringList{"de"});
}

void TestTranslationManager::localizedFileName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Leaves an empty file, closed as the lambda returns; the lookup is tested on names alone.
    const auto touch = [&dir](const QString &name) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("LicenseAgreement.html"));
    touch(QStringLiteral("LicenseAgreement.de.html"));
    touch(QStringLiteral("Acknowledgements.html"));
    touch(QStringLiteral("README.de"));

    // The code goes before the extension, and the German file is chosen because it exists.
    QCOMPARE(m_manager->localizedFileName(dir.filePath("LicenseAgreement.html")),
             dir.filePath("LicenseAgreement.de.html"));
    QCOMPARE(m_manager->localizedFileName(dir.filePath("Acknowledgements.html")),
             dir.filePath("Acknowledgements.html"));
    // Without an extension the code is appended. No plain README was created, so the German file
    // is found without it.
    QCOMPARE(m_manager->localizedFileName(dir.filePath("README")), dir.filePath("README.de"));
    QCOMPARE(m_manager->localizedFileName(QStringLiteral(":/tracking.html")), QString(":/tracking.de.html"));

    // No French file exists, so the lookup returns the plain name and not the German one.
    m_manager->setLanguage(QStringLiteral("fr"));
    QCOMPARE(m_manager->localizedFileName(dir.filePath("LicenseAgreement.html")),
             dir.filePath("LicenseAgreement.html"));
    m_manager->setLanguage(QStringLiteral("de"));
}

void TestTranslationManager::cleanupTestCase()
{
    // Stored settings outlive the process, so the language is taken out again at the end.
    GSettings().remove(QStringLiteral("uiLanguage"));
}

// Creates the application object that initTestCase passes to install() as qApp, then runs the
// slots.
QTEST_MAIN(TestTranslationManager)
#include "tst_translationmanager.moc"
